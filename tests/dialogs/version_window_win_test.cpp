// The version window opened by its command in the running program.
#include "dialogs/version_window.h"
#include "tests/dialogs/options_dialog_test_support.h"

namespace {

using namespace options_test;

class VersionWindowTest : public SettingsDialogsTest {};

std::vector<std::wstring> g_opened;
DWORD g_open_mask = 0;
int g_open_show = -1;
bool g_open_verb = false;

bool record_open(SHELLEXECUTEINFOW* request) {
    g_opened.push_back(request->lpFile ? request->lpFile : L"");
    g_open_mask = request->fMask;
    g_open_show = request->nShow;
    g_open_verb = request->lpVerb != nullptr;
    return true;
}

// Whether any pixel of the window's client area, as the screen holds it, has this colour.
bool shows_colour(HWND window, COLORREF colour) {
    RECT r = {};
    GetClientRect(window, &r);
    HDC dc = GetDC(window);
    bool found = false;
    for (int y = 0; y < r.bottom && !found; ++y)
        for (int x = 0; x < r.right && !found; ++x) found = GetPixel(dc, x, y) == colour;
    ReleaseDC(window, dc);
    return found;
}

TEST_F(VersionWindowTest, DisablesTheMainWindowUntilEscapeOnOkClosesIt) {
    SettingsFileBuilder settings;
    start(settings);
    command(kCommandVersion);
    ASSERT_TRUE(running_app::pump_until([] { return version_window() != nullptr || !g_boxes.empty(); }));
    for (const Box& b : g_boxes) ADD_FAILURE() << "box: " << std::string(b.text.begin(), b.text.end());
    ASSERT_NE(version_window(), nullptr);
    HWND window = version_window();
    shoot("version");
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
    // The link line is drawn in blue and a click opens its text, with no verb and no error UI.
    HWND link = GetDlgItem(window, 100);
    ASSERT_NE(link, nullptr);
    UpdateWindow(window);
    EXPECT_TRUE(shows_colour(link, RGB(0, 0, 255)));
    g_opened.clear();
    const LinkOpener previous = set_version_link_opener(record_open);
    SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    set_version_link_opener(previous);
    ASSERT_EQ(g_opened.size(), 1u);
    wchar_t link_text[128] = {};
    GetWindowTextW(link, link_text, 128);
    EXPECT_EQ(g_opened[0], link_text);
    EXPECT_NE(g_opened[0], L"");
    EXPECT_EQ(g_open_mask, static_cast<DWORD>(SEE_MASK_FLAG_NO_UI));
    EXPECT_EQ(g_open_show, SW_SHOW);
    EXPECT_FALSE(g_open_verb);
    // Other keys on the button are swallowed; Esc closes.
    HWND ok = GetDlgItem(window, 101);
    SendMessageW(ok, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(IsWindow(window));
    SendMessageW(ok, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(running_app::pump_until([&] { return !IsWindow(window); }));
    EXPECT_EQ(version_window(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(g_shell.main_window));

    // Opened again (its classes were unregistered and are registered anew), closed by OK, then
    // by Enter on the window itself.
    command(kCommandVersion);
    ASSERT_TRUE(running_app::pump_until([] { return version_window() != nullptr; }));
    window = version_window();
    click(window, 101);
    ASSERT_TRUE(running_app::pump_until([&] { return !IsWindow(window); }));
    EXPECT_TRUE(IsWindowEnabled(g_shell.main_window));
    command(kCommandVersion);
    ASSERT_TRUE(running_app::pump_until([] { return version_window() != nullptr; }));
    window = version_window();
    EXPECT_FALSE(IsWindowEnabled(g_shell.main_window));
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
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
