// Marked files dragged with the mouse in the running program, as the user drags them: the button
// goes down on a thumbnail cell, the pointer moves past the drag threshold and the button comes
// up over a folder of the tree or over the other view.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/folder_tree.h"
#include "shell/thumbnail_view.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/shell/running_app.h"
#include "tests/support/win_input.h"

namespace {

using running_app::pump_for;
using running_app::pump_until;

using test_input::send_mouse;

// The pointer moves to `to` in a few steps, each taken by whichever thread it belongs to.
void glide(POINT from, POINT to) {
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) {
        send_mouse(0, POINT{from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps});
        pump_for(40);
    }
}

POINT centre_on_screen(HWND window) {
    RECT rc = {};
    GetWindowRect(window, &rc);
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

POINT offset(POINT p, int dx, int dy) {
    return POINT{p.x + dx, p.y + dy};
}

// The middle of an item's text, on the screen.
POINT item_on_screen(HTREEITEM item) {
    RECT rc = {};
    TreeView_GetItemRect(g_shell.tree, item, &rc, TRUE);
    POINT p = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(g_shell.tree, &p);
    return p;
}

// The item's expand button, on the screen: the first point left of its text that the control
// says is on the button; (-1, -1) when there is none.
POINT expand_button_on_screen(HTREEITEM item) {
    RECT rc = {};
    TreeView_GetItemRect(g_shell.tree, item, &rc, TRUE);
    TVHITTESTINFO hit = {};
    for (hit.pt = {0, (rc.top + rc.bottom) / 2}; hit.pt.x < rc.left; ++hit.pt.x) {
        if (TreeView_HitTest(g_shell.tree, &hit) == item && (hit.flags & TVHT_ONITEMBUTTON)) {
            POINT p = hit.pt;
            ClientToScreen(g_shell.tree, &p);
            return p;
        }
    }
    return POINT{-1, -1};
}

bool expanded(HTREEITEM item) {
    return (TreeView_GetItemState(g_shell.tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring shown_in(int view) {
    wchar_t folder[MAX_PATH] = {};
    view_folder(view, folder);
    return folder;
}

bool view_idle(int view) {
    return view_state(view).busy == 0 && g_shell.view_busy[view] == 0;
}

std::vector<std::wstring> names_in(int view) {
    std::vector<std::wstring> names;
    const ViewState& state = view_state(view);
    for (int i = 0; state.entries && i < state.count; ++i)
        names.push_back(reinterpret_cast<const wchar_t*>(state.entries[i].name));
    return names;
}

// Every menu that opens is ended at once and noted: a menu left open would hold this thread,
// which is the program's main thread, in its modal loop.
std::vector<int> g_menus_seen;

void CALLBACK end_any_menu(HWND, UINT, UINT_PTR, DWORD) noexcept {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (g_shell.open_menu == -1 && !(menu && IsWindowVisible(menu))) return;
    if (g_menus_seen.empty() || g_menus_seen.back() != g_shell.open_menu)
        g_menus_seen.push_back(g_shell.open_menu);
    EndMenu();
}

class FileDragTest : public running_app::RunningAppTest {
protected:
    void SetUp() override {
        RunningAppTest::SetUp();
        g_menus_seen.clear();
        // The tree shown beside both views, side by side.
        SettingsFileBuilder settings;
        settings.integer(1, 40).integer(2, 40).integer(3, 1000).integer(4, 700);
        settings.integer(6, 200).integer(7, 0).integer(16, 0);
        start_app(settings);
        SetForegroundWindow(g_shell.main_window);
        SendMessageW(g_shell.main_window, WM_ACTIVATE, WA_ACTIVE, 0);
        menu_timer_ = SetTimer(nullptr, 0, 50, end_any_menu);
        base_ = running_app::make_scratch_folder("drag");
    }

    void TearDown() override {
        // A button a failed step left down would start something in the next test.
        POINT at = {};
        GetCursorPos(&at);
        if (GetAsyncKeyState(VK_LBUTTON) < 0) send_mouse(MOUSEEVENTF_LEFTUP, at);
        if (GetAsyncKeyState(VK_RBUTTON) < 0) send_mouse(MOUSEEVENTF_RIGHTUP, at);
        pump_for(100);
        KillTimer(nullptr, menu_timer_);
        RunningAppTest::TearDown();
    }

    std::wstring folder(const std::wstring& name) {
        const std::wstring path = base_ + L"\\" + name;
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }

    // Clicks the menu bar's File button and says whether its popup opened.
    bool file_menu_opens_on_a_click() {
        g_menus_seen.clear();
        RECT r = {};
        SendMessageW(g_shell.menu_toolbar, TB_GETRECT, 7000, reinterpret_cast<LPARAM>(&r));
        POINT at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(g_shell.menu_toolbar, &at);
        send_mouse(0, at);
        pump_for(50);
        send_mouse(MOUSEEVENTF_LEFTDOWN, at);
        send_mouse(MOUSEEVENTF_LEFTUP, at);
        return pump_until(
            [] { return std::find(g_menus_seen.begin(), g_menus_seen.end(), 7000) != g_menus_seen.end(); },
            3000);
    }

    UINT_PTR menu_timer_ = 0;
    std::wstring base_;
};

// A left drag moves the marked file and its view drops the entry; a right drag copies it; both
// release the pointer, so that the menu bar answers the next click.
TEST_F(FileDragTest, MarkedFilesDraggedOntoATreeFolderOrTheOtherViewAreMovedOrCopied) {
    const struct Case {
        const char* what;
        int button;  // 1 left, 2 right
        bool onto_other_view;
    } cases[] = {
        {"left onto a tree folder", 1, false},
        {"right onto a tree folder", 2, false},
        {"left onto the other view", 1, true},
        {"right onto the other view", 2, true},
    };
    const std::u16string picture = fixture_path("shell/formats/c.jpg");
    const std::vector<std::wstring> names = {L"a.jpg", L"b.jpg", L"c.jpg"};
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++serial;
        const bool move = c.button == 1;
        const std::wstring source = folder(L"src" + std::to_wstring(serial));
        const std::wstring target = folder(L"dst" + std::to_wstring(serial));
        // A folder inside, so that the target has an expand button to hover.
        folder(L"dst" + std::to_wstring(serial) + L"\\inner");
        for (const std::wstring& n : names)
            ASSERT_TRUE(CopyFileW(reinterpret_cast<const wchar_t*>(picture.c_str()),
                                  (source + L"\\" + n).c_str(), FALSE));
        ASSERT_TRUE(go_to_path(target.c_str()));
        ASSERT_TRUE(go_to_path(source.c_str()));
        open_folder_in_view(1, c.onto_other_view ? target.c_str() : L"");
        ASSERT_TRUE(pump_until([&] {
            const ViewState& state = view_state(0);
            if (shown_in(0) != source || !view_idle(0) || !view_idle(1) || state.count != 3 || !state.entries)
                return false;
            for (int i = 0; i < 3; ++i)
                if (!state.entries[i].thumbnail_bits) return false;
            HWND cell = GetDlgItem(view_base_window(0), 10001);
            return cell && IsWindowVisible(cell) && shown_in(1) == (c.onto_other_view ? target : L"");
        }));
        HTREEITEM target_item = find_child_by_path(target.c_str(), registered_root_item());
        ASSERT_NE(target_item, nullptr);

        // Pressed on b.jpg's thumbnail; three pixels are not a drag yet, twenty are.
        const POINT press = centre_on_screen(GetDlgItem(view_base_window(0), 10001));
        ASSERT_EQ(WindowFromPoint(press), GetDlgItem(view_base_window(0), 10001));
        const DWORD down = c.button == 1 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
        const DWORD up = c.button == 1 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
        send_mouse(0, press);
        pump_for(50);
        send_mouse(down, press);
        send_mouse(0, offset(press, 2, 1));
        pump_for(100);
        send_mouse(0, offset(press, 12, 8));
        EXPECT_TRUE(pump_until([] { return GetCapture() == g_shell.tree; }, 3000));

        const TreeCursor drop_cursor = move ? TreeCursor::move : TreeCursor::copy;
        POINT release = {};
        if (c.onto_other_view) {
            release = centre_on_screen(view_base_window(1));
            glide(offset(press, 12, 8), release);
            EXPECT_TRUE(pump_until([&] { return GetCursor() == tree_cursor(drop_cursor); }, 3000));
        } else {
            // Held over the expand button the folder opens; over its name it is the drop target.
            const POINT button = expand_button_on_screen(target_item);
            ASSERT_GE(button.x, 0);
            glide(offset(press, 12, 8), button);
            EXPECT_TRUE(pump_until([&] { return expanded(target_item); }, 3000));
            release = item_on_screen(target_item);
            glide(button, release);
            EXPECT_TRUE(pump_until(
                [&] {
                    return TreeView_GetDropHilight(g_shell.tree) == target_item &&
                           GetCursor() == tree_cursor(drop_cursor);
                },
                3000));
        }
        send_mouse(up, release);

        EXPECT_TRUE(pump_until([&] {
            return exists(target + L"\\b.jpg") && exists(source + L"\\b.jpg") != move && view_idle(0) &&
                   view_idle(1);
        }));
        for (const wchar_t* other : {L"a.jpg", L"c.jpg"}) {
            EXPECT_TRUE(exists(source + L"\\" + other));
            EXPECT_FALSE(exists(target + L"\\" + other));
        }
        const std::vector<std::wstring> kept = move ? std::vector<std::wstring>{L"a.jpg", L"c.jpg"} : names;
        EXPECT_TRUE(pump_until([&] { return view_idle(0) && names_in(0) == kept; }, 5000));
        pump_for(200);
        EXPECT_EQ(names_in(0), kept);
        if (c.onto_other_view) {
            EXPECT_TRUE(pump_until(
                [&] { return view_idle(1) && names_in(1) == std::vector<std::wstring>{L"b.jpg"}; }));
        }
        EXPECT_EQ(TreeView_GetDropHilight(g_shell.tree), nullptr);
        EXPECT_EQ(file_drag_state(), 0);
        // A pointer the tree kept would take the next press on a cell into the tree's own
        // tracking loop, which waits for input this thread could no longer send.
        ASSERT_NE(GetCapture(), g_shell.tree);
        // The release opened no menu.
        EXPECT_EQ(g_menus_seen, std::vector<int>{});
        EXPECT_TRUE(file_menu_opens_on_a_click());
        pump_for(100);
        g_menus_seen.clear();
    }
}

}  // namespace
