// The thumbnail views under Wine: the real program's windows and view threads, with entries
// published into a view the way its refresh publishes them.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/win/app_messages.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "loading/browser_load.h"
#include "shell/core/cell_selection.h"
#include "shell/core/settings_store.h"
#include "shell/core/view_grid.h"
#include "shell/entry_points.h"
#include "shell/main_window.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/thumbnail_cache.h"
#include "shell/thumbnail_view.h"
#include "shell/thumbnail_view_parts.h"
#include "shell/thumbnail_view_windows.h"
#include "tests/codecs/flush_failure_win.h"
#include "tests/loading/plugin_test_format.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/shell/stand_in_subsystems.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"
#include "tests/support/win_input.h"

namespace {

// Two application-range messages that running_frame_proc answers before the view's own procedure
// sees them: one runs a std::function on the frame's thread, the other records whether the process
// lock is held there.
constexpr UINT kRunOnViewThread = WM_APP + 77;
constexpr UINT kProbe = WM_APP + 78;
// What the probe saw each time the view served it.
std::vector<bool> g_probe_saw_lock;

// Message box hook that answers OK at once, so a box raised by the program does not leave the
// calling thread waiting for input.
int answer_box(HWND, const wchar_t*, const wchar_t*, UINT) {
    return IDOK;
}

// Checks done(), then waits up to 20 ms for any input and dispatches everything queued on the
// calling thread, so windows owned by that thread keep working while the condition is awaited;
// returns false once timeout_ms passes with done() still false.
bool pump_until(const std::function<bool()>& done, DWORD timeout_ms = 10000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned subtraction keeps the elapsed time right even if GetTickCount wraps past
        // 2^32 during the wait.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeout_ms) return false;
        // Returns as soon as input arrives or 20 ms pass, so the loop neither spins nor oversleeps
        // a posted message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A quit message is skipped rather than dispatched, and the loop goes on until done()
            // or the timeout.
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// The outer limit is 100 ms longer than the wait itself, so the pump ends by its own condition
// rather than by timing out.
void pump_a_while(DWORD ms) {
    const DWORD start = GetTickCount();
    pump_until([&] { return GetTickCount() - start >= ms; }, ms + 100);
}

// What the views posted to the main window; the codes that would open menus or start actions
// are kept from it.
struct Posted {
    // The wparam of the recorded kAppMessage, and below it the lparam it carried.
    WPARAM code;
    LPARAM value;
};
// Recorded messages in arrival order since the last clear; last_posted searches from the end, so a
// repeated code yields the newest.
std::vector<Posted> g_posted;
// The procedures SetUp replaces; the subclass procedures forward every message they do not consume
// to these.
WNDPROC g_main_proc = nullptr;
WNDPROC g_frame_proc = nullptr;

// Records each kAppMessage whose code lies from kMainThumbMenu through kMainShowError, and
// consumes it by returning 0, except for kMainInfo1, kMainInfo2 and kMainActiveView, which are
// recorded and then still reach the real procedure so the main window follows the selection and
// active view.
LRESULT CALLBACK recording_main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kAppMessage && wparam >= kMainThumbMenu && wparam <= kMainShowError) {
        g_posted.push_back(Posted{wparam, lparam});
        if (wparam != kMainInfo1 && wparam != kMainInfo2 && wparam != kMainActiveView) return 0;
    }
    return CallWindowProcW(g_main_proc, window, message, wparam, lparam);
}

// Lets the test run code on a view's own thread, where its windows must be made.
LRESULT CALLBACK running_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The lparam is the address of a std::function on the sender's stack; that address stays valid
    // only because on_view uses SendMessageW, which blocks until this call returns.
    if (message == kRunOnViewThread) {
        (*reinterpret_cast<std::function<void()>*>(lparam))();
        return 0;
    }
    if (message == kProbe) {
        // Records the lock state at the moment the view thread dispatches the probe, one element
        // per dispatch.
        g_probe_saw_lock.push_back(process_lock_held());
        return 0;
    }
    return CallWindowProcW(g_frame_proc, window, message, wparam, lparam);
}

// Callback for EnumChildWindows, which hands it every descendant at any depth, so captions inside
// cells are counted too; returning TRUE keeps the enumeration going.
BOOL CALLBACK count_window(HWND, LPARAM counter) {
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

// Starts the whole program per test: SetUp writes a settings file into a fresh scratch appdata
// folder, starts the single instance, waits for the startup tail and for view 0's base to be
// sized, then subclasses the main window and view 0's frame; TearDown closes the program and
// resets the shared shell state.
class ThumbnailViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_posted.clear();
        // Kept so TearDown can put back whatever hook was installed before this test.
        previous_hook_ = set_message_box_hook(answer_box);
        // Each test gets its own scratch folder as the program's appdata folder, so each starts
        // from the settings file written here.
        const std::u16string scratch = unique_scratch_path("views");
        // Widened one code unit at a time, which matches because wchar_t is 16 bits on Windows.
        appdata_ = std::wstring(scratch.begin(), scratch.end());
        CreateDirectoryW(appdata_.c_str(), nullptr);
        lstrcpynW(g_shell.appdata_folder, appdata_.c_str(), MAX_PATH);
        g_shell.instance = GetModuleHandleW(nullptr);
        g_shell.os_class = detect_os_version();
        // The UI font is made only when missing, so it is created once and kept across tests.
        if (!g_shell.ui_font.valid()) create_ui_font();
        // Balanced by the CoUninitialize at the end of TearDown.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        stand_in::install();
        // One view, wide and high enough for several rows of the default 144 x 108 box.
        const std::wstring folder = appdata_ + L"\\Pexaron";
        CreateDirectoryW(folder.c_str(), nullptr);
        SettingsFileBuilder b;
        // Settings keys and values in the form the settings file stores them; subclasses may
        // append more through more_settings before the bytes are written.
        b.integer(1, 0).integer(2, 0).integer(3, 900).integer(4, 700).integer(16, 1);
        // AutoTreeViewTest adds key 7 here and StoredBoxViewTest the thumbnail box and plug-in
        // folder.
        more_settings(b);
        const std::wstring file = folder + L"\\Pexaron.ini";
        ASSERT_TRUE(write_bytes(std::u16string(file.begin(), file.end()), b.bytes()));
        ASSERT_TRUE(start_single_instance(SW_SHOWNORMAL, L"Pexaron.exe"));
        ASSERT_TRUE(pump_until([] { return startup_tail_done(); }));
        // Waits until view 0's base window has been sized to more than 400 by 300 pixels, which
        // the row and column arithmetic of the scrolling tests relies on.
        ASSERT_TRUE(pump_until([] {
            RECT rc = {};
            GetClientRect(view_base_window(0), &rc);
            return rc.bottom > 300 && rc.right > 400;
        }));
        // Subclassing comes only after startup, so startup's own messages are neither recorded nor
        // consumed; SetWindowLongPtrW returns the previous procedure, which the forwarders call.
        g_main_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            g_shell.main_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recording_main_proc)));
        g_frame_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            view_frame_window(0), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(running_frame_proc)));
    }

    void TearDown() override {
        // Undoes the flags tests set by hand, so the close runs with no other view busy and the
        // main window counted inactive.
        view_state(1).busy = 0;
        g_shell.main_active = 0;
        if (g_shell.main_window) {
            // Posts the close and waits up to 15 seconds for the program to set
            // g_shell.main_window to null.
            PostMessageW(g_shell.main_window, WM_CLOSE, 0, 0);
            pump_until([] { return g_shell.main_window == nullptr; }, 15000);
        }
        // Clears view 0's folder and the appdata path held in the global shell state so they do
        // not carry into the next test.
        view_state(0).folder[0] = 0;
        set_message_box_hook(previous_hook_);
        g_shell.appdata_folder[0] = 0;
        CoUninitialize();
    }

    // Adds nothing by default; called in SetUp after appdata_ is set and before the settings file
    // is written.
    virtual void more_settings(SettingsFileBuilder&) {}

    // Runs work on view 0's thread and returns after it has finished, because SendMessageW to
    // another thread's window blocks until the handler returns; work may therefore capture locals
    // by reference.
    void on_view(std::function<void()> work) {
        SendMessageW(view_frame_window(0), kRunOnViewThread, 0, reinterpret_cast<LPARAM>(&work));
    }

    // `count` entries named f00000.jpg ... with a small thumbnail each, published and laid out
    // on the view's thread as its refresh does.
    void publish(int count) {
        // Clears the view, fills count entries, then hands the array to the view state and builds
        // cells and status text, all on the view's thread so nothing it draws sees a half-built
        // list.
        on_view([count] {
            clear_view(0);
            ViewState& state = view_state(0);
            lstrcpyW(reinterpret_cast<wchar_t*>(state.folder), L"C:\\pictures");
            auto* entries = static_cast<FileEntry*>(
                VirtualAlloc(nullptr, sizeof(FileEntry) * count, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
            for (int i = 0; i < count; ++i) {
                FileEntry& e = entries[i];
                // %05d pads with zeros, so entry 42 is named f00042.jpg and names sort in index
                // order.
                wsprintfW(reinterpret_cast<wchar_t*>(e.name), L"f%05d.jpg", i);
                e.thumbnail_header.size = 40;
                e.thumbnail_header.width = 4;
                e.thumbnail_header.height = 3;
                e.thumbnail_header.planes = 1;
                e.thumbnail_header.bit_count = 24;
                // A 4-pixel 24-bit row is 12 bytes, already a multiple of 4, so 3 rows need 36
                // bytes.
                e.thumbnail_bits = alloc_thumbnail_bits(12 * 3);
                e.thumbnail_width = 4;
                e.thumbnail_height = 3;
                e.display_width = 144;
                e.display_height = 108;
                e.load_info.width = 400;
                e.load_info.height = 300;
                e.load_info.format = 3;
                e.load_info.bit_depth = 24;
            }
            // Entries and count are set only after every entry is filled, and the cells and status
            // text are built after both, since they read the count.
            state.entries = entries;
            state.count = count;
            create_view_cells(0);
            update_view_status_text(0);
        });
    }

    HWND base() { return view_base_window(0); }

    // Clears every mark and the count together so the two stay consistent; callers run it through
    // on_view.
    static void unmark_all_for_test() {
        ViewState& state = view_state(0);
        for (int i = 0; i < state.count; ++i) state.entries[i].marked = kEntryUnmarked;
        state.marked_count = 0;
    }

    // Cells are children of the base whose ids are kFirstCellControlId plus the entry's index; a
    // null result means the entry has no visible cell.
    HWND shown_cell(int index) {
        HWND cell = GetDlgItem(base(), kFirstCellControlId + index);
        return cell && IsWindowVisible(cell) ? cell : nullptr;
    }

    // Reads one part of the frame's status bar, child 502; part 2 holds marked over total, such as
    // "3/10".
    std::wstring status_part(int part) {
        HWND status = GetDlgItem(view_frame_window(0), 502);
        wchar_t text[64] = {};
        SendMessageW(status, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
        return text;
    }

    // One character per entry, 'x' for kEntryMarked and '.' for anything else; entry 3 marked
    // among 10 gives "...x......".
    std::string marks() {
        std::string out;
        const ViewState& state = view_state(0);
        for (int i = 0; i < state.count; ++i) out += state.entries[i].marked == kEntryMarked ? 'x' : '.';
        return out;
    }

    int descendant_windows(HWND parent) {
        int count = 0;
        EnumChildWindows(parent, count_window, reinterpret_cast<LPARAM>(&count));
        return count;
    }

    // The returned pointer points into g_posted and holds only until that vector is next cleared
    // or grows.
    const Posted* last_posted(WPARAM code) {
        for (auto it = g_posted.rbegin(); it != g_posted.rend(); ++it)
            if (it->code == code) return &*it;
        return nullptr;
    }

    // Sends the frame a scroll request carrying a scroll-bar code such as SB_PAGEDOWN in lparam;
    // it completes before the call returns.
    void scroll(WPARAM code) {
        SendMessageW(view_frame_window(0), kAppMessage, kViewScroll, static_cast<LPARAM>(code));
    }

    MessageBoxHook previous_hook_ = nullptr;
    std::wstring appdata_;
};

TEST_F(ThumbnailViewTest, ClicksMarkAndTheStatusCounts) {
    publish(10);
    EXPECT_EQ(status_part(2), L"0/10");
    // Each step clicks a cell or its caption, then checks the marks, the status count and which
    // entry the last kMainInfo1 names; the steps run in order, each starting from the marks the
    // previous one left, so "shift" extends from the anchor at 3 to 6 and gives "...xxxx...".
    struct Step {
        const char* what;
        UINT message;
        WPARAM keys;
        int index;
        bool on_caption;
        const char* marks;
        const wchar_t* status;
        int selected;  // the entry the last 153 names; -1 for 0, -2 when none was posted
    } const steps[] = {
        {"left", WM_LBUTTONDOWN, MK_LBUTTON, 3, false, "...x......", L"1/10", 3},
        {"shift", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 6, false, "...xxxx...", L"4/10", -2},
        {"ctrl off", WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 4, false, "...x.xx...", L"3/10", -2},
        {"ctrl off again", WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 3, false, ".....xx...", L"2/10", -2},
        {"ctrl to one", WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 6, false, ".....x....", L"1/10", 5},
        {"right", WM_RBUTTONDOWN, MK_RBUTTON, 0, false, "x.........", L"1/10", 0},
        {"middle toggles", WM_MBUTTONDOWN, MK_MBUTTON, 9, false, "x........x", L"2/10", -2},
        {"caption", WM_LBUTTONDOWN, MK_LBUTTON, 2, true, "..x.......", L"1/10", 2},
        {"shift from the anchor", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 0, true, "xxx.......", L"3/10", -2},
    };
    for (const Step& s : steps) {
        HWND cell = shown_cell(s.index);
        ASSERT_NE(cell, nullptr) << s.what;
        // The caption is the cell's first child and carries the same control id, as the next
        // assertion requires.
        HWND target = s.on_caption ? GetWindow(cell, GW_CHILD) : cell;
        ASSERT_EQ(GetDlgCtrlID(target), kFirstCellControlId + s.index);
        g_posted.clear();
        SendMessageW(target, s.message, s.keys, MAKELPARAM(5, 5));
        // Right-button steps end with WM_RBUTTONUP and every other step, the middle button
        // included, with WM_LBUTTONUP.
        SendMessageW(target, s.message == WM_RBUTTONDOWN ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        // Recorded messages reach the main window through the queue, so the test pumps before
        // reading them.
        pump_a_while(30);
        EXPECT_EQ(marks(), s.marks) << s.what;
        EXPECT_EQ(status_part(2), s.status) << s.what;
        // The lparam of the newest kMainInfo1 is turned back into an entry with
        // entry_of_selection_message; in "ctrl to one" the Ctrl click on 6 unmarks it, leaving 5
        // alone, and the message names entry 5.
        const Posted* p = last_posted(kMainInfo1);
        if (s.selected == -2) {
            EXPECT_EQ(p, nullptr) << s.what;
        } else {
            ASSERT_NE(p, nullptr) << s.what;
            EXPECT_EQ(entry_of_selection_message(0, p->value), &view_state(0).entries[s.selected]) << s.what;
        }
        // No click moves the active view away from view 0.
        EXPECT_EQ(g_shell.active_view, 0);
    }
    // The right click on a marked entry asked for the context menu at the screen point.
    g_posted.clear();
    // The table leaves entries 0 to 2 marked, so cell 1 is a marked entry.
    HWND marked = shown_cell(1);
    SendMessageW(marked, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(7, 9));
    SendMessageW(marked, WM_RBUTTONUP, 0, MAKELPARAM(7, 9));
    pump_a_while(30);
    const Posted* menu = last_posted(kMainThumbMenu);
    ASSERT_NE(menu, nullptr);
    POINT expected = {7, 9};
    ClientToScreen(marked, &expected);
    // The lparam packs screen x in the low word and y in the high word; the casts to short keep
    // negative coordinates on screens left of or above the primary one.
    EXPECT_EQ(static_cast<short>(LOWORD(menu->value)), expected.x);
    EXPECT_EQ(static_cast<short>(HIWORD(menu->value)), expected.y);

    // While another view is busy, Shift and Ctrl are refused and a plain click still marks.
    view_state(1).busy = 1;
    SendMessageW(shown_cell(7), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 0);
    SendMessageW(shown_cell(8), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 0);
    EXPECT_EQ(marks(), "xxx.......");
    SendMessageW(shown_cell(8), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(marks(), "........x.");
    view_state(1).busy = 0;
}

TEST_F(ThumbnailViewTest, ASelectionMessageOutlivingItsListNamesNothing) {
    publish(4);
    SendMessageW(shown_cell(2), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    pump_a_while(30);
    const Posted* p = last_posted(kMainInfo1);
    ASSERT_NE(p, nullptr);
    // The lparam from a click on entry 2 of the first list, kept across the republish below.
    const LPARAM stale = p->value;
    EXPECT_EQ(entry_of_selection_message(0, stale), &view_state(0).entries[2]);
    publish(4);  // cleared and listed again: same indexes, new list
    EXPECT_EQ(entry_of_selection_message(0, stale), nullptr);
    // A zero lparam names no entry either.
    EXPECT_EQ(entry_of_selection_message(0, 0), nullptr);
}

TEST_F(ThumbnailViewTest, WindowCountDoesNotGrowWithTheEntriesAndScrollingShowsTheRightCells) {
    publish(2000);
    // 2000 entries already reach well beyond the visible rows, so this count is the size of the
    // cell pool rather than one per entry.
    const int windows_for_2000 = descendant_windows(base());
    publish(50000);  // the most a view lists
    EXPECT_EQ(descendant_windows(base()), windows_for_2000);
    // Scrolling to the end of the 50,000 must show the last entry with the same pool.
    scroll(SB_BOTTOM);
    EXPECT_NE(shown_cell(49999), nullptr);
    publish(20000);
    const int windows_for_20000 = descendant_windows(base());
    EXPECT_EQ(windows_for_20000, windows_for_2000);
    EXPECT_LT(windows_for_20000, 200);
    EXPECT_EQ(status_part(2), L"0/20000");

    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(base(), SB_VERT, &si));
    HWND first = shown_cell(0);
    ASSERT_NE(first, nullptr);
    RECT cell = {};
    GetWindowRect(first, &cell);
    const int cell_height = cell.bottom - cell.top;
    RECT client = {};
    GetClientRect(base(), &client);
    const int columns = client.right / (cell.right - cell.left);
    const int rows = client.bottom / cell_height;
    // The range spans whole rows of cells: with 6 columns there are 3334 rows, and at 130 pixels a
    // cell nMax would be 433,419, beyond the 65,535 the next line requires.
    EXPECT_EQ(si.nMax, cell_height * ((20000 + columns - 1) / columns) - 1);
    EXPECT_GT(si.nMax, 65535);
    // The page counts whole rows only, so a partly visible bottom row adds nothing to nPage.
    EXPECT_EQ(static_cast<int>(si.nPage), cell_height * rows);
    // Every partly visible row and one more, a thumbnail and a caption window each.
    const int pool_windows = 2 * columns * ((client.bottom + cell_height - 1) / cell_height + 1);

    // Runs page down, a line down, a line up, bottom and top in order, each step's expected top
    // row following from the one before it.
    struct Step {
        WPARAM code;
        int first_row;  // -1: the last page
    } const steps[] = {
        {SB_PAGEDOWN, rows}, {SB_LINEDOWN, rows + 1}, {SB_LINEUP, rows}, {SB_BOTTOM, -1}, {SB_TOP, 0}};
    // Top row of the last page: the largest position nMax - nPage + 1 divided by the cell height;
    // with nMax 433,419 and a page of five 130-pixel rows, (433419 - 650 + 1) / 130 gives row
    // 3329.
    const int last_row_top = (si.nMax - static_cast<int>(si.nPage) + 1) / cell_height;
    for (const Step& s : steps) {
        scroll(s.code);
        const int row = s.first_row < 0 ? last_row_top : s.first_row;
        const int index = row * columns;
        EXPECT_EQ(view_state(0).first_visible, index) << s.code;
        HWND top_left = shown_cell(index);
        ASSERT_NE(top_left, nullptr) << s.code;
        RECT r = {};
        GetWindowRect(top_left, &r);
        POINT origin = {0, 0};
        ClientToScreen(base(), &origin);
        // The top-left visible cell sits exactly at the base's client origin, so scrolling moves
        // by whole rows.
        EXPECT_EQ(r.left, origin.x) << s.code;
        EXPECT_EQ(r.top, origin.y) << s.code;
        EXPECT_EQ(view_state(0).entries[index].shown, kEntryShown);
        if (index > 0) {
            // The entry just before the first visible one has neither a visible cell nor its shown
            // flag set.
            EXPECT_EQ(shown_cell(index - 1), nullptr) << s.code;
            EXPECT_EQ(view_state(0).entries[index - 1].shown, 0u) << s.code;
        }
        // Scrolling never adds windows beyond the pool bound.
        EXPECT_LE(descendant_windows(base()), pool_windows) << s.code;
    }
    scroll(SB_BOTTOM);
    EXPECT_NE(shown_cell(19999), nullptr);
}

TEST_F(ThumbnailViewTest, RemovingMarkedEntriesKeepsTheOthersUnderTheirNewIds) {
    publish(3);
    // Click on 0, then Ctrl click on 2, leaving "x.x".
    SendMessageW(shown_cell(0), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageW(shown_cell(2), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 0);
    ASSERT_EQ(marks(), "x.x");
    // Removal renumbers the survivor: f00001.jpg becomes entry 0, shown in the cell for index 0,
    // and no cell exists for index 1.
    SendMessageW(view_frame_window(0), kAppMessage, kViewRemoveMarked, 0);
    ASSERT_EQ(view_state(0).count, 1);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(view_state(0).entries[0].name), L"f00001.jpg");
    EXPECT_NE(shown_cell(0), nullptr);
    EXPECT_EQ(shown_cell(1), nullptr);
    EXPECT_EQ(status_part(2), L"0/1");

    // 301 marks all, then unmarks all.
    SendMessageW(view_frame_window(0), kAppMessage, kViewToggleMarks, 0);
    EXPECT_EQ(status_part(2), L"1/1");
    SendMessageW(view_frame_window(0), kAppMessage, kViewToggleMarks, 0);
    EXPECT_EQ(status_part(2), L"0/1");

    // Every entry marked: the view is cleared.
    SendMessageW(view_frame_window(0), kAppMessage, kViewToggleMarks, 0);
    SendMessageW(view_frame_window(0), kAppMessage, kViewRemoveMarked, 0);
    EXPECT_EQ(view_state(0).count, 0);
    // Once nothing is listed the entry array is released and the status count part is empty.
    EXPECT_EQ(view_state(0).entries, nullptr);
    EXPECT_EQ(status_part(2), L"");
}

TEST_F(ThumbnailViewTest, StatusPartOneClearsTheView) {
    publish(5);
    // The notification a status bar sends on a click, built by hand for part 1 of child 502.
    NMMOUSE click = {};
    click.hdr.hwndFrom = GetDlgItem(view_frame_window(0), 502);
    click.hdr.idFrom = 502;
    click.hdr.code = NM_CLICK;
    click.dwItemSpec = 1;
    SendMessageW(view_frame_window(0), WM_NOTIFY, 502, reinterpret_cast<LPARAM>(&click));
    // The clear is not complete when SendMessageW returns, so the count is polled.
    ASSERT_TRUE(pump_until([] { return view_state(0).count == 0; }));
    EXPECT_EQ(descendant_windows(base()), 0);
    EXPECT_EQ(status_part(0), L" 更新  ");
}

// Builds an HDROP by hand: a DROPFILES header whose pFiles offset points just past itself, then
// one wide path and an empty string ending the list; chars adds 2 for those two terminators, which
// GMEM_ZEROINIT supplies, so "C:\dropped" takes 12 characters, 24 bytes.
HDROP make_drop(const wchar_t* path) {
    const size_t chars = lstrlenW(path) + 2;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    lstrcpyW(reinterpret_cast<wchar_t*>(files + 1), path);
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(ThumbnailViewTest, DropsGoToTheMainWindowUnlessAViewIsBusy) {
    HDROP drop = make_drop(L"C:\\dropped");
    SendMessageW(base(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    pump_a_while(30);
    const Posted* p = last_posted(kMainFilesDropped);
    ASSERT_NE(p, nullptr);
    // The main window receives the very same handle, so freeing it falls to the receiver; since
    // recording_main_proc consumes that code, the test frees it here.
    EXPECT_EQ(p->value, reinterpret_cast<LPARAM>(drop));
    DragFinish(drop);

    // Refused while busy, and finished here: nobody else would free it.
    g_posted.clear();
    view_state(1).busy = 1;
    drop = make_drop(L"C:\\dropped");
    SendMessageW(base(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    pump_a_while(30);
    EXPECT_EQ(last_posted(kMainFilesDropped), nullptr);
    // GlobalFlags reports GMEM_INVALID_HANDLE once the memory has been freed, showing the view
    // released the refused drop itself.
    EXPECT_EQ(GlobalFlags(drop), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

// Owners passed to the recycle step, in call order.
std::vector<OsHandle> g_recycle_owners;
// Stands in for recycling: records the owner and deletes the file outright, returning whether
// DeleteFileW succeeded.
bool delete_instead_of_recycling(const std::u16string& path, OsHandle owner) {
    g_recycle_owners.push_back(owner);
    // char16_t and wchar_t are both 16 bits on Windows, so the path's buffer is read as is.
    return DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str())) != 0;
}

// Copies the file's last write time into the program's FileTime as low then high 32 bits; if the
// attributes cannot be read the time stays zero.
FileTime last_write_of(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return FileTime{data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime};
}

// The boxes a view's thread showed.
std::mutex g_view_boxes_lock;
std::vector<std::wstring> g_view_boxes;
// Records each box text and answers OK, so boxes raised during the transform can be counted
// afterwards.
int recording_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    std::lock_guard<std::mutex> hold(g_view_boxes_lock);
    g_view_boxes.push_back(text);
    return IDOK;
}

// A turn whose new file the disk does not confirm leaves every file as it was and says so,
// with the text the image windows show for the same failure, once for the run; a file that
// changed since it was listed is still skipped quietly.
TEST_F(ThumbnailViewTest, ATurnThatCannotBeWrittenLeavesTheFilesAndShowsTheErrorOnce) {
    const std::wstring folder = appdata_ + L"\\full";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string source = test_source_dir() + "/tests/loading/browser_fixtures/rot_420.jpg";
    const std::wstring source_path(source.begin(), source.end());
    const wchar_t* const names[] = {L"a.jpg", L"b.jpg", L"c.jpg"};
    std::vector<std::vector<uint8_t>> before;
    for (const wchar_t* name : names) {
        const std::wstring path = folder + L"\\" + name;
        ASSERT_TRUE(CopyFileW(source_path.c_str(), path.c_str(), FALSE));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(read_bytes(std::u16string(path.begin(), path.end()), &bytes));
        before.push_back(bytes);
    }
    publish(3);
    on_view([&] {
        ViewState& state = view_state(0);
        lstrcpyW(reinterpret_cast<wchar_t*>(state.folder), folder.c_str());
        for (int i = 0; i < 3; ++i) {
            FileEntry& e = state.entries[i];
            lstrcpyW(reinterpret_cast<wchar_t*>(e.name), names[i]);
            e.load_info.width = 100;
            e.load_info.height = 75;
            e.load_info.last_write = last_write_of(folder + L"\\" + names[i]);
            e.marked = kEntryMarked;
        }
        // Flipping the lowest bit makes entry 0's listed time differ from the file's, so it counts
        // as changed since listing and is skipped; that leaves two files to turn, hence two flush
        // attempts below.
        state.entries[0].load_info.last_write.low ^= 1;  // listed before a change
        state.marked_count = 3;
    });
    const InPlaceTransformSteps saved = g_in_place_transform_steps;
    g_in_place_transform_steps.recycle = delete_instead_of_recycling;
    {
        std::lock_guard<std::mutex> hold(g_view_boxes_lock);
        g_view_boxes.clear();
    }
    set_message_box_hook(recording_box);
    {
        // Makes flushes inside the folder fail for as long as this scope lasts; failed() counts
        // the attempts.
        flush_failure::FailIn failing(folder);
        // Sent, not posted, so the whole run over the marked entries ends before the call returns.
        SendMessageW(view_frame_window(0), kAppMessage, kViewTransform, 1);
        EXPECT_EQ(failing.failed(), 2) << "each turned file's flush was tried";
    }
    set_message_box_hook(answer_box);
    g_in_place_transform_steps = saved;
    {
        std::lock_guard<std::mutex> hold(g_view_boxes_lock);
        // Exactly one box for the run, although two files failed.
        EXPECT_EQ(g_view_boxes, std::vector<std::wstring>{L"画像の保存に失敗しました。"});
    }
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> bytes;
        const std::wstring path = folder + L"\\" + names[i];
        ASSERT_TRUE(read_bytes(std::u16string(path.begin(), path.end()), &bytes));
        // Every file keeps its bytes and every entry keeps the width set by hand, so no entry was
        // renewed.
        EXPECT_EQ(bytes, before[size_t(i)]) << i;
        EXPECT_EQ(view_state(0).entries[i].load_info.width, 100) << i;
    }
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int files = 0;
    // "." and ".." are directories and are not counted, so 3 means only the three pictures remain.
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(files, 3) << "nothing is left beside the files";
}

// A folder of every format, each readable once and damaged once, opened as the user opens it:
// the readable files alone are shown, in order, captioned with what their files hold, and the
// status counts them.
TEST_F(ThumbnailViewTest, AFolderOfEveryFormatShowsItsReadableFilesWithTheirCaptions) {
    const std::wstring folder = appdata_ + L"\\formats";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::string source = test_source_dir() + "/tests/data/shell/formats/";
    const std::wstring source_folder(source.begin(), source.end());
    const wchar_t* const files[] = {L"a.bmp", L"b.png", L"c.jpg", L"d.tif", L"e.gif", L"f.bmp",
                                    L"g.png", L"h.jpg", L"i.tif", L"j.gif", L"k.txt"};
    // Each copy is dated noon on 6 May 2024, a date no time zone moves out of its year.
    SYSTEMTIME noon = {};
    noon.wYear = 2024;
    noon.wMonth = 5;
    noon.wDay = 6;
    noon.wHour = 12;
    FILETIME dated = {};
    ASSERT_TRUE(SystemTimeToFileTime(&noon, &dated));
    for (const wchar_t* f : files) {
        const std::wstring copy = folder + L"\\" + f;
        ASSERT_TRUE(CopyFileW((source_folder + f).c_str(), copy.c_str(), FALSE)) << f;
        // A handle with FILE_WRITE_ATTRIBUTES is enough for SetFileTime; only the last write time
        // is changed, creation and access times are passed as null.
        HANDLE file = CreateFileW(copy.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &dated));
        CloseHandle(file);
    }
    // Each of the four caption line settings is set to 1 before the folder is opened, so the
    // captions read below are built with all four lines on.
    for (int i = 0; i < 4; ++i) g_shell.main_settings.caption_lines[i] = 1;

    open_folder_in_view(0, folder.c_str());
    // The view starts empty: entries and an idle view together mean the folder is read. (A
    // poll may never see the busy state between: a loaded machine passes through it.)
    ASSERT_TRUE(pump_until([] { return view_state(0).count > 0 && view_state(0).busy == 0; }));

    // Made by a tool of nobody here: a BMP of 16 colours; an interlaced RGBA PNG with a text
    // chunk, whose rows the reader gives blended at 24 bits; a progressive JPEG with a comment;
    // an uncompressed RGB TIFF; an interlaced GIF with a table of 8 colours, whose interlace
    // flag the reader leaves clear once read. Every picture is 40 x 30.
    struct Shown {
        const wchar_t* name;
        int32_t format;
        const wchar_t* depth;
    } const want[] = {{L"a.bmp", 1, L"4bit"},
                      {L"b.png", 2, L"24bit  A  I  Text"},
                      {L"c.jpg", 3, L"24bit  P  C"},
                      {L"d.tif", 4, L"24bit"},
                      {L"e.gif", 5, L"3bit"}};
    const ViewState& state = view_state(0);
    // Five of the eleven files are listed, a.bmp to e.gif in name order.
    ASSERT_EQ(state.count, 5);
    for (int i = 0; i < 5; ++i) {
        const FileEntry& e = state.entries[i];
        const Shown& w = want[i];
        SCOPED_TRACE(std::string(w.name, w.name + lstrlenW(w.name)));
        EXPECT_EQ(caption_line(e, 0), w.name);
        EXPECT_EQ(e.load_info.format, w.format);
        EXPECT_NE(e.thumbnail_bits, nullptr);
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        ASSERT_TRUE(GetFileAttributesExW((folder + L"\\" + w.name).c_str(), GetFileExInfoStandard, &data));
        // The expected line comes from the same formatter fed with 40 x 30 and the file's size on
        // disk, so the check covers the inputs, not the wording.
        const std::u16string size = caption_size_text(40, 30, data.nFileSizeLow);
        EXPECT_EQ(caption_line(e, 1), std::wstring(size.begin(), size.end()));
        EXPECT_EQ(caption_line(e, 2), w.depth);
        // The date line need only contain the year, whatever format the locale gives it.
        EXPECT_NE(caption_line(e, 3).find(L"2024"), std::wstring::npos) << caption_line(e, 3);
        ASSERT_NE(shown_cell(i), nullptr);
    }
    EXPECT_EQ(status_part(2), L"0/5");
    // Part 3 of the status bar holds the view's folder.
    EXPECT_EQ(status_part(3), folder);
}

// A name with an ampersand is drawn as it is written: no character is taken for a mnemonic.
TEST_F(ThumbnailViewTest, ACaptionShowsAnAmpersandInAFileNameAsItIs) {
    const std::wstring folder = appdata_ + L"\\ampersand";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string source = test_source_dir() + "/tests/data/shell/formats/a.bmp";
    const wchar_t name[] = L"a&b.bmp";
    ASSERT_TRUE(CopyFileW(std::wstring(source.begin(), source.end()).c_str(), (folder + L"\\" + name).c_str(),
                          FALSE));
    // The caption settings are kept here and written back at the end of the test.
    const int32_t kept[4] = {g_shell.main_settings.caption_lines[0], g_shell.main_settings.caption_lines[1],
                             g_shell.main_settings.caption_lines[2], g_shell.main_settings.caption_lines[3]};
    // Only the first caption line is on, so the caption holds one line of kCaptionLineHeight
    // pixels: the name.
    g_shell.main_settings.caption_lines[0] = 1;
    for (int i = 1; i < 4; ++i) g_shell.main_settings.caption_lines[i] = 0;

    open_folder_in_view(0, folder.c_str());
    ASSERT_TRUE(pump_until([] {
        return view_state(0).count == 1 && view_state(0).busy == 0 && view_state(0).entries[0].thumbnail_bits;
    }));
    HWND cell = shown_cell(0);
    ASSERT_NE(cell, nullptr);
    HWND caption = GetWindow(cell, GW_CHILD);
    ASSERT_NE(caption, nullptr);
    RECT client = {};
    GetClientRect(caption, &client);
    const int width = client.right;
    const int height = kCaptionLineHeight;
    ASSERT_GT(width, 0);

    // What the caption window shows, and the name drawn as plain text on the same ground.
    const auto grab = [&](const std::function<void(HDC)>& draw) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, dib);
        draw(memory);
        // GDI may batch drawing, so it is flushed before the section's memory is read.
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        std::vector<uint32_t> pixels(p, p + size_t(width) * height);
        SelectObject(memory, old);
        DeleteObject(dib);
        DeleteDC(memory);
        for (uint32_t& px : pixels) px &= 0xFFFFFF;
        return pixels;
    };
    // Forces the caption to repaint now, so the copy below reads what it currently shows.
    RedrawWindow(caption, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const std::vector<uint32_t> shown = grab([&](HDC memory) {
        HDC dc = GetDC(caption);
        BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
        ReleaseDC(caption, dc);
    });
    const std::vector<uint32_t> plain = grab([&](HDC memory) {
        RECT all = {0, 0, width, height};
        HBRUSH ground = CreateSolidBrush(kCaptionColour);
        FillRect(memory, &all, ground);
        DeleteObject(ground);
        SetBkMode(memory, TRANSPARENT);
        HGDIOBJ old = SelectObject(memory, g_shell.ui_font.get());
        // DT_NOPREFIX draws the ampersand as a character; without it "a&b.bmp" would draw as
        // "ab.bmp" with the b underlined.
        DrawTextW(memory, name, -1, &all,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOPREFIX);
        SelectObject(memory, old);
    });
    // kCaptionColour is a COLORREF laid out 0x00BBGGRR while DIB pixels read 0x00RRGGBB, so red
    // and blue swap: 0x00102030 becomes 0x00302010.
    const uint32_t ground_pixel =
        (kCaptionColour & 0xFF) << 16 | (kCaptionColour & 0xFF00) | (kCaptionColour >> 16 & 0xFF);
    EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), [&](uint32_t p) { return p != ground_pixel; }))
        << "the line holds text";
    // Pixel-for-pixel equality with plain text drawn in the same font on the same ground.
    EXPECT_TRUE(shown == plain) << "the caption differs from the name drawn as text";
    for (int i = 0; i < 4; ++i) g_shell.main_settings.caption_lines[i] = kept[i];
}

// 313 turns the marked JPEG files only, renews their thumbnails and sizes, and serves the
// view's messages between files without holding the lock.
TEST_F(ThumbnailViewTest, TransformTurnsMarkedJpegFilesOneAtATime) {
    const std::wstring folder = appdata_ + L"\\photos";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string source = test_source_dir() + "/tests/loading/browser_fixtures/rot_420.jpg";
    const std::wstring source_path(source.begin(), source.end());
    struct File {
        const wchar_t* name;
        int32_t format;
        bool marked;
        bool turned;
    } const files[] = {{L"a.jpg", 3, true, true},
                       {L"b.jpg", 3, false, false},
                       {L"c.png", 2, true, false},  // marked, but not listed as a JPEG
                       {L"d.jpg", 3, true, true}};
    for (const File& f : files)
        ASSERT_TRUE(CopyFileW(source_path.c_str(), (folder + L"\\" + f.name).c_str(), FALSE));
    publish(4);
    on_view([&] {
        ViewState& state = view_state(0);
        lstrcpyW(reinterpret_cast<wchar_t*>(state.folder), folder.c_str());
        state.marked_count = 0;
        for (int i = 0; i < 4; ++i) {
            FileEntry& e = state.entries[i];
            lstrcpyW(reinterpret_cast<wchar_t*>(e.name), files[i].name);
            e.load_info.format = files[i].format;
            e.load_info.width = 100;
            e.load_info.height = 75;
            e.load_info.last_write = last_write_of(folder + L"\\" + files[i].name);
            e.marked = files[i].marked ? kEntryMarked : kEntryUnmarked;
            // A bool adds 0 or 1, giving 3 for a, c and d.
            state.marked_count += files[i].marked;
        }
    });
    const InPlaceTransformSteps saved = g_in_place_transform_steps;
    g_in_place_transform_steps.recycle = delete_instead_of_recycling;
    g_recycle_owners.clear();
    // The open image window owns the recycle bin's windows.
    HWND image_window =
        CreateWindowExW(0, L"STATIC", L"image", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    stand_in::g_image_window = image_window;
    g_probe_saw_lock.clear();
    // Posted, not sent, so it waits in the view thread's queue and is served only when that thread
    // pumps; a non-empty record after the transform returns shows it pumped during the run.
    PostMessageW(view_frame_window(0), kProbe, 0, 0);
    SendMessageW(view_frame_window(0), kAppMessage, kViewTransform, 3);  // a quarter turn left
    g_in_place_transform_steps = saved;
    stand_in::g_image_window = nullptr;
    DestroyWindow(image_window);
    const OsHandle owner = reinterpret_cast<OsHandle>(image_window);
    // One owner per turned file, a.jpg and d.jpg, both the image window.
    EXPECT_EQ(g_recycle_owners, (std::vector<OsHandle>{owner, owner}));

    ASSERT_FALSE(g_probe_saw_lock.empty());
    for (bool held : g_probe_saw_lock) EXPECT_FALSE(held);
    EXPECT_FALSE(process_lock_held());
    for (int i = 0; i < 4; ++i) {
        const FileEntry& e = view_state(0).entries[i];
        const File& f = files[i];
        // The turned entries carry the size read back from the turned file, not the 100 x 75 set
        // by hand swapped; unturned entries keep 100 x 75.
        EXPECT_EQ(e.load_info.width, f.turned ? 75 : 100) << i;
        EXPECT_EQ(e.load_info.height, f.turned ? 96 : 75) << i;
        EXPECT_NE(e.thumbnail_bits, nullptr) << i;
        if (f.turned) {
            EXPECT_EQ(e.thumbnail_width, 75) << i;
            EXPECT_EQ(e.thumbnail_height, 96) << i;
        }
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        ASSERT_TRUE(GetFileAttributesExW((folder + L"\\" + f.name).c_str(), GetFileExInfoStandard, &data));
        // Files left alone keep the fixture's 4708 bytes, and each turned file has a different
        // size.
        EXPECT_EQ(data.nFileSizeLow == 4708, !f.turned) << i;
    }
}

// Double-clicks and both-button chords mark the entry alone and ask the main window for the
// action with the entry's index; a double-click on a thumbnail whose larger preview the click
// already showed asks for nothing.
TEST_F(ThumbnailViewTest, DoubleClicksAndChordsPostTheirActions) {
    publish(6);
    // Click preview on with a limit of 400, which the first step's thumbnail double-click depends
    // on.
    g_shell.main_settings.preview_enabled = 1;
    g_shell.main_settings.preview_max = 400;
    struct Step {
        const char* what;
        int index;
        bool on_caption;
        bool chord;            // else a double-click
        WPARAM expected_code;  // 0: nothing posted
        const char* marks;
    } const steps[] = {
        {"double on thumbnail, preview shows it", 1, false, false, 0, "......"},
        {"double on caption", 2, true, false, kMainActionInfo1, "..x..."},
        {"chord on thumbnail", 4, false, true, kMainBothImage1, "....x."},
        {"chord on caption", 4, true, true, kMainBothInfo1, "....x."},
    };
    for (const Step& s : steps) {
        HWND cell = shown_cell(s.index);
        ASSERT_NE(cell, nullptr);
        HWND target = s.on_caption ? GetWindow(cell, GW_CHILD) : cell;
        g_posted.clear();
        if (s.chord) {
            // The left button goes down first (the cell becomes the pressed one), then the right
            // button comes up while the left is held.
            on_view([&] { unmark_all_for_test(); });
            SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 0);
            on_view([&] { unmark_all_for_test(); });
            SendMessageW(target, WM_RBUTTONUP, MK_LBUTTON, 0);
        } else {
            SendMessageW(target, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
        }
        pump_a_while(30);
        const Posted* p = s.expected_code ? last_posted(s.expected_code) : nullptr;
        if (s.expected_code) {
            ASSERT_NE(p, nullptr) << s.what;
            // The lparam is the entry's index itself.
            EXPECT_EQ(p->value, s.index) << s.what;
        } else {
            // No code from kMainActionImage1 through kMainBothInfo2 may have been recorded.
            for (WPARAM code = kMainActionImage1; code <= kMainBothInfo2; ++code)
                EXPECT_EQ(last_posted(code), nullptr) << s.what;
        }
        EXPECT_EQ(marks(), s.marks) << s.what;
    }
    // With click preview off the thumbnail's double-click acts too.
    g_shell.main_settings.preview_enabled = 0;
    g_posted.clear();
    SendMessageW(shown_cell(1), WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    pump_a_while(30);
    ASSERT_NE(last_posted(kMainActionImage1), nullptr);
    // The double-click marks entry 1 alone and asks for its image action.
    EXPECT_EQ(marks(), ".x....");
    g_shell.main_settings.preview_enabled = 1;
}

using test_input::send_mouse;

// Dragging the thumb far down a 20,000-entry view, past the 65,535 a scroll message's word can
// carry, lands on the row under the thumb.
TEST_F(ThumbnailViewTest, ThumbDragReachesRowsBeyondSixteenBits) {
    publish(20000);
    // Synthesized mouse input goes to the foreground window's thread, so the main window is
    // brought forward first.
    SetForegroundWindow(g_shell.main_window);
    SCROLLBARINFO bar = {};
    bar.cbSize = sizeof bar;
    ASSERT_TRUE(GetScrollBarInfo(base(), OBJID_VSCROLL, &bar));
    // The centre of the thumb in screen coordinates; xyThumbTop and xyThumbBottom are offsets from
    // the bar's top.
    const POINT thumb = {(bar.rcScrollBar.left + bar.rcScrollBar.right) / 2,
                         bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2};
    // The track is the bar's length less the two arrow buttons at its ends.
    const int track = bar.rcScrollBar.bottom - bar.rcScrollBar.top - 2 * (bar.dxyLineButton);
    const POINT far_down = {thumb.x, thumb.y + track * 3 / 4};
    send_mouse(0, thumb);
    pump_a_while(50);
    send_mouse(MOUSEEVENTF_LEFTDOWN, thumb);
    pump_a_while(50);
    // The pointer moves down in two stages, pumping after each, so tracking positions arrive
    // mid-drag before the release.
    send_mouse(0, POINT{thumb.x, thumb.y + track / 2});
    pump_a_while(50);
    send_mouse(0, far_down);
    pump_a_while(50);
    send_mouse(MOUSEEVENTF_LEFTUP, far_down);
    pump_a_while(200);

    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(base(), SB_VERT, &si));
    // A position above 65,535 is larger than the 16-bit word of a scroll message can hold.
    EXPECT_GT(si.nPos, 65535);
    HWND first = shown_cell(view_state(0).first_visible);
    ASSERT_NE(first, nullptr);
    RECT cell = {};
    GetWindowRect(first, &cell);
    const int cell_height = cell.bottom - cell.top;
    // The position lands on a whole row.
    EXPECT_EQ(si.nPos % cell_height, 0);
    RECT client = {};
    GetClientRect(base(), &client);
    const int columns = client.right / (cell.right - cell.left);
    // The first visible entry is the row number times the column count.
    EXPECT_EQ(view_state(0).first_visible, si.nPos / cell_height * columns);
}

// A move of more than 4 pixels with a button down on a cell hands the pointer to the folder
// tree and tells the main window a drag starts; not while a view is busy.
TEST_F(ThumbnailViewTest, DragStartsPastTheThresholdUnlessAViewIsBusy) {
    publish(3);
    struct Step {
        const char* what;
        int x, y;
        bool busy;
        bool starts;
    } const steps[] = {
        {"two pixels each way", 7, 7, false, false},
        {"busy", 20, 20, true, false},
        {"three and two", 8, 7, false, true},
    };
    for (const Step& s : steps) {
        HWND cell = shown_cell(1);
        SendMessageW(cell, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        // Busy is set after the press and before the move.
        view_state(1).busy = s.busy ? 1 : 0;
        g_posted.clear();
        SendMessageW(cell, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(s.x, s.y));
        pump_a_while(30);
        EXPECT_EQ(last_posted(kMainDragStarts) != nullptr, s.starts) << s.what;
        EXPECT_EQ(GetCapture() == g_shell.tree, s.starts) << s.what;
        view_state(1).busy = 0;
        SendMessageW(cell, WM_LBUTTONUP, 0, MAKELPARAM(s.x, s.y));
        // Capture is released whatever the step did, so the next press starts clean.
        ReleaseCapture();
    }
}

// Same fixture with key 7 set to 1 in the settings file; the test below requires the tree pane
// hidden at start.
class AutoTreeViewTest : public ThumbnailViewTest {
protected:
    void more_settings(SettingsFileBuilder& b) override { b.integer(7, 1); }
};

// With the tree set to hide itself, the pointer at the view's left edge shows it, and any move
// over the view while it is shown hides it again; only while the main window is active.
TEST_F(AutoTreeViewTest, PointerNearTheLeftEdgeShowsTheHiddenTree) {
    ASSERT_FALSE(IsWindowVisible(g_shell.tree_pane));
    POINT origin = {0, 0};
    ClientToScreen(base(), &origin);
    POINT client_origin = {0, 0};
    ClientToScreen(g_shell.client_window, &client_origin);
    const int edge = client_origin.x - origin.x + 15;  // base x that lies at client x 15
    struct Step {
        const char* what;
        bool main_active;
        bool tree_shown;
        int x;
        LPARAM posted;  // -1: nothing
    } const steps[] = {
        {"at the edge", true, false, edge, 1},
        {"one pixel further", true, false, edge + 1, -1},
        {"tree shown", true, true, edge + 200, 0},
        {"main window inactive", false, false, edge, -1},
    };
    for (const Step& s : steps) {
        g_shell.main_active = s.main_active ? 1 : 0;
        ShowWindow(g_shell.tree_pane, s.tree_shown ? SW_SHOWNA : SW_HIDE);
        g_posted.clear();
        SendMessageW(base(), WM_MOUSEMOVE, 0, MAKELPARAM(s.x, 40));
        const Posted* p = last_posted(kMainAutoTree);
        if (s.posted < 0) {
            EXPECT_EQ(p, nullptr) << s.what;
        } else {
            ASSERT_NE(p, nullptr) << s.what;
            EXPECT_EQ(p->value, s.posted) << s.what;
        }
    }
}

const wchar_t* g_conversion_output = L"";
// The input folder never matches the view's, so only the output folder can guard it.
void conversion_input(wchar_t* folder) {
    lstrcpyW(folder, L"C:\\elsewhere");
}
void conversion_output(wchar_t* folder) {
    lstrcpyW(folder, g_conversion_output);
}

// A click on status part 0 refreshes the view, unless a batch conversion writes into its folder.
TEST_F(ThumbnailViewTest, StatusPartZeroWaitsForAConversionIntoTheFolder) {
    ShellEntryPoints table = shell_entry_points();
    table.batch_input_folder = conversion_input;
    table.batch_output_folder = conversion_output;
    install_shell_entry_points(table);
    stand_in::set_batch_state(nullptr, true);
    NMMOUSE click = {};
    click.hdr.hwndFrom = GetDlgItem(view_frame_window(0), 502);
    click.hdr.idFrom = 502;
    click.hdr.code = NM_CLICK;
    click.dwItemSpec = 0;
    // The exact folder, a subfolder of it, and the exact folder in other letter cases; the
    // subfolder is not guarded, so that click clears the view to 0 entries.
    for (const wchar_t* output : {L"C:\\pictures", L"C:\\pictures\\sub", L"c:\\PICTURES"}) {
        g_conversion_output = output;
        // Listed again on each pass, since an unguarded click clears the view.
        publish(5);
        SendMessageW(view_frame_window(0), WM_NOTIFY, 502, reinterpret_cast<LPARAM>(&click));
        pump_a_while(100);
        // Only the very folder is guarded, however its letters are cased.
        const bool guarded = lstrcmpiW(output, L"C:\\pictures") == 0;
        EXPECT_EQ(view_state(0).count, guarded ? 5 : 0);
    }
    stand_in::set_batch_state(nullptr, false);
    stand_in::install();
}

// A right click on the empty base asks for the context menu, except while the preview is shown;
// a keyboard-raised menu opens at the base's corner.
TEST_F(ThumbnailViewTest, BaseContextMenuUnlessThePreviewIsShown) {
    publish(2);
    // The preview window may not exist yet when the test starts, so it is waited for.
    ASSERT_TRUE(pump_until([] { return g_shell.preview_window != nullptr; }));
    for (bool preview_shown : {false, true}) {
        ShowWindow(g_shell.preview_window, preview_shown ? SW_SHOWNA : SW_HIDE);
        g_posted.clear();
        // A point on the base away from the two published cells.
        SendMessageW(base(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(400, 500));
        SendMessageW(base(), WM_RBUTTONUP, 0, MAKELPARAM(400, 500));
        pump_a_while(30);
        EXPECT_EQ(last_posted(kMainThumbMenu) != nullptr, !preview_shown) << preview_shown;
    }
    ShowWindow(g_shell.preview_window, SW_HIDE);
    g_posted.clear();
    // An lparam of -1 puts -1 in both coordinates, the form WM_CONTEXTMENU takes when the menu is
    // raised from the keyboard.
    SendMessageW(base(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(base()), -1);
    pump_a_while(30);
    const Posted* p = last_posted(kMainThumbMenu);
    ASSERT_NE(p, nullptr);
    POINT corner = {0, 0};
    ClientToScreen(base(), &corner);
    EXPECT_EQ(static_cast<short>(LOWORD(p->value)), corner.x);
    EXPECT_EQ(static_cast<short>(HIWORD(p->value)), corner.y);
}

// A 24-bit BMP file of width x height grey pixels.
std::vector<uint8_t> plain_bmp(int32_t width, int32_t height) {
    // Rows are padded to a multiple of 4 bytes: width 300 gives 900 bytes, already aligned, while
    // width 5 gives 15, rounded to 16.
    const uint32_t stride = (3 * static_cast<uint32_t>(width) + 3) & ~3u;
    const uint32_t image = stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> out = {'B', 'M'};
    auto le = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // File size: the 54-byte header (14 for the file header, 40 for the info header) plus the
    // pixel bytes.
    le(54 + image, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(static_cast<uint32_t>(width), 4);
    // A positive height stores rows bottom-up.
    le(static_cast<uint32_t>(height), 4);
    le(1, 2);
    le(24, 2);
    // Compression, image size, both resolutions and both colour counts, all zero.
    for (int i = 0; i < 6; ++i) le(0, 4);
    // Every pixel byte is 0x80, so each pixel is mid grey.
    out.resize(out.size() + image, 0x80);
    return out;
}

// The thumbnail box and the plug-in folder as a settings file stores them.
class StoredBoxViewTest : public ThumbnailViewTest {
protected:
    void more_settings(SettingsFileBuilder& b) override {
        plugins_ = appdata_ + L"\\plugins";
        CreateDirectoryW(plugins_.c_str(), nullptr);
        // The Z: drive maps the Unix root under Wine, so the build tree's plug-in is reached
        // through it.
        const std::string from = "Z:" + test_binary_dir() + "/test_plugins/raw.spi";
        ASSERT_TRUE(CopyFileW(std::wstring(from.begin(), from.end()).c_str(),
                              (plugins_ + L"\\raw.spi").c_str(), FALSE));
        b.integer(11, 60).integer(12, 40).text(139, std::u16string(plugins_.begin(), plugins_.end()));
    }
    std::wstring plugins_;
};

// The build fits every thumbnail into the stored 60 x 40 box, not the default 144 x 108, and
// the cache keeps them at that size; a file that only a plug-in of the stored folder reads is
// listed and shown.
TEST_F(StoredBoxViewTest, ThumbnailsAreBuiltAndCachedInTheStoredBox) {
    const std::wstring folder = appdata_ + L"\\boxed";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::vector<uint8_t> bmp = plain_bmp(300, 100);
    ASSERT_TRUE(write_bytes(std::u16string(folder.begin(), folder.end()) + u"\\a.bmp", bmp));
    // A file in the test plug-in's own format, listed only if the plug-in in the stored folder
    // reads it.
    const std::vector<uint8_t> raw = encode_test_picture(make_test_picture(200, 50, 24));
    ASSERT_TRUE(write_bytes(std::u16string(folder.begin(), folder.end()) + u"\\b.pxr", raw));

    open_folder_in_view(0, folder.c_str());
    bool saw_busy = false;
    // Passes only after the view has been seen busy and then idle again, so the thumbnails are
    // finished before they are read.
    ASSERT_TRUE(pump_until([&] {
        if (view_state(0).busy) saw_busy = true;
        return saw_busy && view_state(0).busy == 0;
    }));

    // 300 x 100 fits to 60 x 20 and 200 x 50 to 60 x 15 (the default box would give 144 x 48 and
    // 144 x 36).
    struct Fit {
        const wchar_t* name;
        int32_t width, height;
    } const fits[] = {{L"a.bmp", 60, 20}, {L"b.pxr", 60, 15}};
    const ViewState& state = view_state(0);
    ASSERT_EQ(state.count, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const FileEntry& e = state.entries[i];
        EXPECT_STREQ(reinterpret_cast<const wchar_t*>(e.name), fits[i].name);
        EXPECT_EQ(e.thumbnail_width, fits[i].width);
        EXPECT_EQ(e.thumbnail_height, fits[i].height);
        EXPECT_NE(e.thumbnail_bits, nullptr);
    }
    CacheFolderData cache;
    {
        // The cache is read while holding the process lock for the scope of the read.
        ProcessLockGuard hold;
        ASSERT_TRUE(read_cache_folder(std::u16string(folder.begin(), folder.end()), &cache));
    }
    ASSERT_EQ(cache.entries.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The cache stores the same fitted sizes as the entries.
        EXPECT_EQ(cache.entries[i].header.thumbnail_width, fits[i].width);
        EXPECT_EQ(cache.entries[i].header.thumbnail_height, fits[i].height);
    }
}

}  // namespace
