// The edit window started through the main window's own paths under Wine, on fixtures: a view's
// entry opened in the edit window, the single view's hand-over (command 8201, code 180), and the
// program's close refused while a box of the edit window is up.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/win/app_messages.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/single_view.h"
#include "loading/codec_set.h"
#include "shell/launch.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/imagewin/image_window_host_win.h"
#include "tests/support/test_support.h"
#include "tests/support/win_message_pump.h"

namespace {

// Folder the fixture images live in; show_in_view writes it as view 0's folder and each entry name
// is a file inside it.
const std::wstring kFixtureFolder = widen(test_source_dir() + "/tests/loading/browser_fixtures");

// Runs the test's message pump until `done` returns true or `timeout_ms` passes, and returns
// whether `done` came true.
bool pump_until(const std::function<bool()>& done, DWORD timeout_ms = 5000) {
    return test_pump::until(done, timeout_ms);
}

// Text of every box the hook was asked to show, in order; SetUp clears it, so each test sees only
// its own boxes.
std::vector<std::wstring> g_boxes;
HANDLE g_box_release = nullptr;  // while set, a box waits for it
// 1 only while answering_box is blocked on g_box_release; written with interlocked exchanges so
// the test's polling loop sees each change.
volatile LONG g_box_up = 0;

// Installed through set_message_box_hook in place of a real box: records the text, blocks for up
// to 10 s while g_box_release is set, and always answers IDOK.
int answering_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    g_boxes.push_back(text);
    if (g_box_release) {
        InterlockedExchange(&g_box_up, 1);
        WaitForSingleObject(g_box_release, 10000);
        InterlockedExchange(&g_box_up, 0);
    }
    return IDOK;
}

// Reads the window's class name, cut to 63 characters; the tests tell the edit window from the
// single view by it.
std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

class EditThroughShellWin : public ::testing::Test {
protected:
    void SetUp() override {
        // The steps run in order: codec contexts before any load, then the entry points, installed
        // before the main window exists, so open_image_window can start either kind of image
        // window.
        if (!process_lock_exists()) process_lock_init();
        ASSERT_TRUE(create_codec_contexts());
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        g_shell.instance = instance;
        for (int32_t& flag : g_shell.main_settings.help_at_start) flag = 0;
        ShellEntryPoints table;
        fill_image_window_entry_points(&table);
        fill_single_view_entry_points(&table);
        install_shell_entry_points(table);
        g_shell.main_window = image_window_host::make_main_window(instance, L"edit_through_shell_main");
        ASSERT_NE(g_shell.main_window, nullptr);
        g_boxes.clear();
        // Kept so that TearDown can put back the previous hook.
        previous_hook_ = set_message_box_hook(answering_box);
    }

    void TearDown() override {
        // The image window is closed and its thread waited for before the shared state is reset,
        // so no running window reads state cleared under it.
        if (HWND image = shell_entry_points().current_image_window()) PostMessageW(image, WM_CLOSE, 0, 0);
        EXPECT_TRUE(pump_until([] { return !g_shell.image_thread.valid(); }));
        view_state(0) = ViewState{};
        DestroyWindow(g_shell.main_window);
        g_shell.main_window = nullptr;
        install_shell_entry_points(ShellEntryPoints{});
        set_message_box_hook(previous_hook_);
        g_edit_state = EditState{};
        g_shell.single_view = SingleViewSettings{};
        // An unconsumed hand-over path would otherwise carry into the next test.
        handover_path()[0] = 0;
        destroy_codec_contexts();
    }

    // View 0 shows the fixture folder with these entries.
    void show_in_view(const std::vector<std::wstring>& names) {
        // The view keeps a pointer to this array, so the fixture member holds it for as long as
        // the view is used; lstrcpynW cuts names longer than kViewPathChars.
        entries_.assign(names.size(), FileEntry{});
        for (size_t i = 0; i < names.size(); ++i)
            lstrcpynW(reinterpret_cast<wchar_t*>(entries_[i].name), names[i].c_str(), kViewPathChars);
        ViewState& view = view_state(0);
        view = ViewState{};
        view.entries = entries_.data();
        view.count = int32_t(entries_.size());
        lstrcpynW(reinterpret_cast<wchar_t*>(view.folder), kFixtureFolder.c_str(), kViewPathChars);
    }

    // The edit window once its first load is over.
    static HWND edit_window() {
        HWND window = shell_entry_points().current_image_window();
        // Null for the single view, whose class differs; the WM_NULL is sent and answered only
        // once the window's thread is free, so the first load is over on return.
        if (!window || class_of(window) != L"Pexaron_swin_class") return nullptr;
        SendMessageW(window, WM_NULL, 0, 0);
        return window;
    }

    static std::wstring shown_file() {
        return reinterpret_cast<const wchar_t*>(g_edit_state.image.file_name);
    }

    std::vector<FileEntry> entries_;
    MessageBoxHook previous_hook_ = nullptr;
};

TEST_F(EditThroughShellWin, AViewEntryOpensInTheEditWindow) {
    show_in_view({L"bmp_24.bmp", L"png_text.png"});
    ASSERT_TRUE(open_image_window(0, 2, 1));
    EXPECT_TRUE(image_window_running());
    // A second request while an image window runs is refused.
    EXPECT_FALSE(open_image_window(0, 2, 0)) << "one image window at a time";
    HWND window = edit_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(shown_file(), L"png_text.png");
    EXPECT_EQ(g_edit_state.window_kind, 1);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_NE(g_edit_state.navigator.window, nullptr);

    // Closing it ends its thread, which the main window reaps on code 170.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pump_until([] { return !g_shell.image_thread.valid(); }));
    EXPECT_EQ(shell_entry_points().current_image_window(), nullptr);
    EXPECT_EQ(g_edit_state.navigator.window, nullptr);
}

TEST_F(EditThroughShellWin, TheSingleViewHandsItsImageOverBy8201) {
    show_in_view({L"bmp_24.bmp"});
    ASSERT_TRUE(open_image_window(0, 0, 0));
    HWND view = shell_entry_points().current_image_window();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(class_of(view), L"Pexaron_swin_class");
    // The command is posted only once the single view has its image, so there is a file to hand
    // over.
    ASSERT_TRUE(pump_until([] { return edit_image_loaded(); }));
    PostMessageW(view, WM_COMMAND, 8201, 0);
    // Code 170 reaps the single view, then code 180 starts the edit window on the same file.
    ASSERT_TRUE(pump_until([] { return edit_window() != nullptr; }));
    EXPECT_EQ(shown_file(), L"bmp_24.bmp");
    EXPECT_EQ(g_edit_state.window_kind, 1);
    EXPECT_FALSE(IsWindow(view));
    // The hand-over path is emptied once the edit window has taken it.
    EXPECT_EQ(handover_path()[0], L'\0');
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(EditThroughShellWin, TheProgramStaysWhileABoxOfTheEditWindowIsUp) {
    show_in_view({L"bmp_24.bmp"});
    ASSERT_TRUE(open_image_window(0, 2, 0));
    HWND window = edit_window();
    ASSERT_NE(window, nullptr);
    // Manual-reset and unsignalled at first, so the box blocks until SetEvent below.
    g_box_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PostMessageW(window, WM_COMMAND, 8311, 0);  // the colour count's box
    ASSERT_TRUE(pump_until([] { return g_box_up != 0; }));
    EXPECT_TRUE(shell_entry_points().image_window_modal());
    // With the box up, the image window reports itself modal and the main window refuses to shut
    // down, leaving the thread running.
    EXPECT_FALSE(shutdown_main_window());
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(g_shell.image_thread.valid());
    SetEvent(g_box_release);
    EXPECT_TRUE(pump_until([] { return g_box_up == 0; }));
    // Sent after the box returns so the window has finished the command and left its modal state
    // before it is checked.
    SendMessageW(window, WM_NULL, 0, 0);
    EXPECT_FALSE(shell_entry_points().image_window_modal());
    EXPECT_TRUE(IsWindow(window)) << "the refused close leaves nothing pending";
    CloseHandle(g_box_release);
    g_box_release = nullptr;
    // Only the colour count's box was shown; the refused close asked nothing.
    ASSERT_EQ(g_boxes.size(), 1u);
}

}  // namespace
