// The version window opened by its command in the running program.
#include "dialogs/version_window.h"
#include "tests/dialogs/options_dialog_test_support.h"

namespace {

using namespace options_test;

class VersionWindowTest : public SettingsDialogsTest {};

TEST_F(VersionWindowTest, DisablesTheMainWindowUntilEscapeOnOkClosesIt) {
    SettingsFileBuilder settings;
    start(settings);
    command(kCommandVersion);
    ASSERT_TRUE(running_app::pump_until([] { return version_window() != nullptr || !g_boxes.empty(); }));
    for (const Box& b : g_boxes) ADD_FAILURE() << "box: " << std::string(b.text.begin(), b.text.end());
    ASSERT_NE(version_window(), nullptr);
    HWND window = version_window();
    EXPECT_FALSE(IsWindowEnabled(g_shell.main_window));
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"バージョン情報");
    wchar_t title[64] = {};
    GetWindowTextW(GetDlgItem(window, 102), title, 64);
    EXPECT_STREQ(title, L"Pexaron  version 1.24");
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 235);
    EXPECT_EQ(client.bottom, 104);
    // Movable, but neither sizable, minimisable nor maximisable.
    HMENU menu = GetSystemMenu(window, FALSE);
    for (UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE})
        EXPECT_EQ(GetMenuState(menu, command, MF_BYCOMMAND), static_cast<UINT>(-1)) << command;
    EXPECT_NE(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND), static_cast<UINT>(-1));
    // Other keys on the button are swallowed; Esc closes.
    HWND ok = GetDlgItem(window, 101);
    SendMessageW(ok, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(IsWindow(window));
    SendMessageW(ok, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(running_app::pump_until([&] { return !IsWindow(window); }));
    EXPECT_EQ(version_window(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(g_shell.main_window));

    // Opened again (its classes were unregistered and are registered anew), closed by OK.
    command(kCommandVersion);
    ASSERT_TRUE(running_app::pump_until([] { return version_window() != nullptr; }));
    window = version_window();
    click(window, 101);
    ASSERT_TRUE(running_app::pump_until([&] { return !IsWindow(window); }));
    EXPECT_TRUE(IsWindowEnabled(g_shell.main_window));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(VersionWindowTest, AWindowThatCannotBeMadeLeavesTheOwnerEnabled) {
    SettingsFileBuilder settings;
    start(settings);
    // A class of that name registered by someone else keeps the object from being made.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = g_shell.instance;
    wc.lpszClassName = L"ver_parent_class";
    UnregisterClassW(L"ver_parent_class", g_shell.instance);  // ours, left by an earlier window
    ASSERT_NE(RegisterClassExW(&wc), 0);
    command(kCommandVersion);
    ASSERT_TRUE(running_app::pump_until([] { return !g_boxes.empty(); }));
    EXPECT_EQ(g_boxes[0].text, L"メモリ確保に失敗しました。");
    EXPECT_EQ(version_window(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(g_shell.main_window));
    UnregisterClassW(L"ver_parent_class", g_shell.instance);
}

}  // namespace
