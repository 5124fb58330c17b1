// The folder tree pane under Wine on scratch folders in the registered branch: selections into
// the views, the context commands, file drops, folder deletion, the name dialog's follow-ups
// and the information list.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec_context.h"
#include "codecs/conversion_context.h"
#include "codecs/file_type.h"
#include "codecs/jpeg/exif.h"
#include "codecs/jpeg/jpeg.h"
#include "codecs/png/png.h"
#include "common/win/app_messages.h"
#include "shell/core/folder_listing.h"
#include "shell/entry_points.h"
#include "shell/folder_tree.h"
#include "shell/main_menus.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/shell/drag_source_cell.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Widens each UTF-16 code unit one by one; since wchar_t is 16 bits on Windows, the text comes
// through unchanged.
std::wstring wide_of(const std::u16string& s) {
    return std::wstring(s.begin(), s.end());
}

// The reverse of wide_of, needed to compare with the u16string folder list in main_settings and to
// call write_bytes.
std::u16string u16_of(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}

// Any attributes at all count, so a folder and a file both exist; a missing path gives
// INVALID_FILE_ATTRIBUTES.
bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ASSERT_TRUE inside a void helper only leaves this helper on failure, not the calling test; the
// default content is the single byte 'x'.
void make_file(const std::wstring& path, const Bytes& bytes = {'x'}) {
    ASSERT_TRUE(write_bytes(u16_of(path), bytes));
}

// Reads the view's folder into a zeroed MAX_PATH buffer; a view with no folder comes back as an
// empty string, which the tests compare against L"".
std::wstring shown_in(int view) {
    wchar_t folder[MAX_PATH] = {};
    view_folder(view, folder);
    return folder;
}

// The codes each stand-in view frame received.
std::vector<WPARAM> g_frame_codes[2];

// Records the wparam of every kAppMessage that reaches either view frame, in that view's list, so
// tests can check the last code, such as kViewRemoveMarked; every other message goes to the
// default handling.
LRESULT CALLBACK frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == kAppMessage) {
        for (int v = 0; v < 2; ++v)
            if (window == g_shell.view_frame[v]) g_frame_codes[v].push_back(wparam);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Drains every queued message of this thread, so posted notices reach frame_proc and timers fire
// before a test checks its results.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Changes only this thread's key state table: the high bit 0x80 marks Shift as down for
// GetKeyState without any real key event, and TearDown clears it so a failing test cannot leave
// Shift held.
void set_shift(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Ends a context menu that the main menus may have opened, so that the test goes on.
void CALLBACK end_open_menu(HWND, UINT, UINT_PTR, DWORD) {
    // Runs from a 100 ms timer that the menu's modal loop dispatches; without it the menu would
    // wait for a user and the sending call would not return.
    EndMenu();
}

class TreePaneWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // g_shell is global and shared by every test, so SetUp resets each field the pane reads
        // before building anything.
        g_shell.instance = GetModuleHandleW(nullptr);
        if (!g_shell.ui_font.valid()) create_ui_font();
        // Paired with the CoUninitialize at the end of TearDown.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW existing = {sizeof existing};
        // The pane's class is unregistered after each test, so it is registered again here each
        // time; the frame class stays registered, and the lookup skips it on later tests.
        if (!GetClassInfoExW(g_shell.instance, L"Pexaron_trbase_class", &existing))
            register_window_class(tree_pane_proc, nullptr, LoadCursorW(nullptr, IDC_ARROW), COLOR_BTNFACE + 1,
                                  L"Pexaron_trbase_class");
        if (!GetClassInfoExW(g_shell.instance, L"tree_test_frame", &existing))
            register_window_class(frame_proc, nullptr, LoadCursorW(nullptr, IDC_ARROW), COLOR_WINDOW + 1,
                                  L"tree_test_frame");
        // Fresh settings with a fixed tree width and info column widths, so the layout numbers
        // checked below do not depend on an earlier test.
        g_shell.main_settings = MainSettings{};
        g_shell.main_settings.tree_width = 180;
        g_shell.main_settings.info_column_width[0] = 60;
        g_shell.main_settings.info_column_width[1] = 100;
        g_shell.active_view = 0;
        g_shell.view_busy[0] = g_shell.view_busy[1] = 0;
        for (auto& codes : g_frame_codes) codes.clear();
        // A folder unique to this test; every folder made by sub() lies under it.
        base_ = wide_of(unique_scratch_path("pane"));
        CreateDirectoryW(base_.c_str(), nullptr);
        // The drop tests start their file drags from this cell, so it must have a window.
        cell_ = std::make_unique<DragSourceCell>();
        ASSERT_NE(cell_->window(), nullptr);
    }

    void TearDown() override {
        // View state is cleared before entries_ is destroyed with the fixture; otherwise
        // state.entries would point into freed vectors for the next test.
        for (int v = 0; v < 2; ++v) {
            open_folder_in_view(v, L"");
            ViewState& state = view_state(v);
            state.entries = nullptr;
            state.count = state.marked_count = 0;
            state.folder[0] = 0;
            g_shell.view_frame[v] = nullptr;
        }
        cell_.reset();
        // A drag left unfinished by a failing test may still hold the mouse capture.
        ReleaseCapture();
        set_shift(false);
        // Empty entry points remove any dialog proc or Exif formatter a test installed.
        install_shell_entry_points(ShellEntryPoints{});
        // Destroying the client also destroys its child windows, which is why the global window
        // handles are nulled right after.
        if (client_) DestroyWindow(client_);
        // The program registers the pane's class itself when it starts: a later test that
        // starts it must not find this one.
        UnregisterClassW(L"Pexaron_trbase_class", g_shell.instance);
        g_shell.client_window = nullptr;
        g_shell.tree_pane = nullptr;
        g_shell.tree = nullptr;
        g_shell.info_list = nullptr;
        g_shell.active_view = 0;
        g_shell.view_busy[0] = g_shell.view_busy[1] = 0;
        g_shell.main_settings = MainSettings{};
        CoUninitialize();
    }

    // The pane left of two view frames, as the main window lays them out side by side.
    void create_pane(const std::vector<std::wstring>& folders) {
        // The folders are put in the registered list before the pane exists, so the pane finds
        // them when it builds its registered root.
        for (const std::wstring& f : folders) g_shell.main_settings.folders.push_back(u16_of(f));
        // WS_POPUP without WS_VISIBLE: the client is never shown, and the tests send their
        // messages straight to its windows.
        client_ = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP, 0, 0, 600, 600, nullptr, nullptr,
                                  g_shell.instance, nullptr);
        ASSERT_NE(client_, nullptr);
        g_shell.client_window = client_;
        create_folder_tree_pane(client_);
        ASSERT_NE(g_shell.tree, nullptr);
        // A tree without height crashes the control when it discards a root item's children.
        SetWindowPos(g_shell.tree_pane, nullptr, 0, -30, 200, 660, SWP_NOZORDER | SWP_NOACTIVATE);
        // The frames sit right of the pane at x 200 and 400, each 200 wide; a point over view 2's
        // frame is later taken from its window rectangle.
        for (int v = 0; v < 2; ++v)
            g_shell.view_frame[v] =
                CreateWindowExW(0, L"tree_test_frame", nullptr, WS_CHILD | WS_VISIBLE, 200 + v * 200, 0, 200,
                                600, client_, nullptr, g_shell.instance, nullptr);
        // Every item lookup starts at the registered root, so setup stops here when the pane built
        // none.
        ASSERT_NE(registered_root_item(), nullptr);
    }

    std::wstring sub(const std::wstring& name) {
        // A failing CreateDirectoryW is ignored, so calling sub twice with one name returns the
        // same existing folder.
        const std::wstring path = base_ + L"\\" + name;
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }

    HTREEITEM item_of(const std::wstring& path, HTREEITEM parent = nullptr) {
        // Looks only among the direct children of parent, or of the registered root when none is
        // given; the tests expand a parent before looking up a subfolder under it.
        return find_child_by_path(path.c_str(), parent ? parent : registered_root_item());
    }

    // The middle of an item's text, in the tree's client coordinates.
    static POINT point_on(HTREEITEM item) {
        RECT rc = {};
        // TRUE asks for the rectangle of the text alone, so the centre lies on the label and not
        // on the indent or the expand button.
        TreeView_GetItemRect(g_shell.tree, item, &rc, TRUE);
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }

    // The context menu on `item`, then `command` from it.
    void menu_command(HTREEITEM item, int command) {
        POINT at = point_on(item);
        ClientToScreen(g_shell.tree, &at);
        // Started before the send, because WM_CONTEXTMENU may run a modal menu loop, which this
        // timer ends after about 100 ms.
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, end_open_menu);
        SendMessageW(g_shell.tree_pane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(g_shell.tree),
                     MAKELPARAM(at.x, at.y));
        KillTimer(nullptr, timer);
        // The command goes as its own message once the menu has closed; tests pass 0 when they
        // only want the menu's item states brought up to date.
        SendMessageW(g_shell.tree_pane, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    }

    // Publishes `names` as view `view`'s entries in `folder`, marking those in `marked`.
    void publish(int view, const std::wstring& folder, const std::vector<std::wstring>& names,
                 const std::vector<bool>& marked) {
        // marked must be as long as names. Each entry is zeroed, named and flagged; for marked
        // {true, false, true} the loop leaves marked_count at 2.
        entries_[view].assign(names.size(), FileEntry{});
        int32_t count = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            FileEntry& e = entries_[view][i];
            std::memset(&e, 0, sizeof e);
            lstrcpynW(reinterpret_cast<wchar_t*>(e.name), names[i].c_str(), kViewPathChars);
            e.marked = marked[i] ? kEntryMarked : 0;
            count += marked[i] ? 1 : 0;
        }
        ViewState& state = view_state(view);
        // The view state points into entries_, which the fixture keeps alive until TearDown clears
        // the pointer.
        state.entries = entries_[view].data();
        state.count = static_cast<int32_t>(names.size());
        state.marked_count = count;
        lstrcpynW(reinterpret_cast<wchar_t*>(state.folder), folder.c_str(), kViewPathChars);
        // The folder is written into the state and then also opened in the view.
        open_folder_in_view(view, folder.c_str());
    }

    std::wstring base_;
    HWND client_ = nullptr;
    std::vector<FileEntry> entries_[2];
    // Where the file drags start.
    std::unique_ptr<DragSourceCell> cell_;
};

TEST_F(TreePaneWinTest, SelectionOpensInTheActiveViewAndWithShiftInTheOther) {
    const std::wstring a = sub(L"a");
    const std::wstring b = sub(L"b");
    create_pane({a, b});
    // With view 0 active, the selection moves from a down to b, and only view 0 follows it.
    ASSERT_TRUE(go_to_path(a.c_str()));
    SendMessageW(g_shell.tree, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(shown_in(0), b);
    EXPECT_EQ(shown_in(1), L"");

    // With Shift held the next selection change opens in view 1 instead, while view 0 keeps b and
    // each view is linked to its own item.
    set_shift(true);
    SendMessageW(g_shell.tree, WM_KEYDOWN, VK_UP, 0);
    set_shift(false);
    EXPECT_EQ(shown_in(1), a);
    EXPECT_EQ(shown_in(0), b);
    EXPECT_EQ(tree_linked_item(1), item_of(a));
    EXPECT_EQ(tree_linked_item(0), item_of(b));

    // Shift over the tree: the other view is the target and the selection goes, no view moves.
    set_tree_target_view(true, false);
    EXPECT_EQ(tree_target_view_now(), 1);
    EXPECT_EQ(TreeView_GetSelection(g_shell.tree), nullptr);
    // Released: the active view's folder is selected again without reopening anything.
    open_folder_in_view(0, L"");
    set_tree_target_view(false, true);
    EXPECT_EQ(tree_target_view_now(), 0);
    EXPECT_EQ(TreeView_GetSelection(g_shell.tree), item_of(b));
    EXPECT_EQ(shown_in(0), L"");
}

TEST_F(TreePaneWinTest, ContextCommandsShowInEitherViewAndRegister) {
    const std::wstring a = sub(L"a");
    const std::wstring inner = a + L"\\inner";
    CreateDirectoryW(inner.c_str(), nullptr);
    create_pane({a});
    HTREEITEM a_item = item_of(a);
    // Expanding a fills in its children, so inner can then be found under a_item.
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a_item));
    HTREEITEM inner_item = item_of(inner, a_item);
    ASSERT_NE(inner_item, nullptr);

    // Here 7611 shows the item in view 1 and 7610 in view 0; neither command leaves a selection in
    // the tree.
    menu_command(inner_item, 7611);
    EXPECT_EQ(shown_in(1), inner);
    EXPECT_EQ(shown_in(0), L"");
    EXPECT_EQ(TreeView_GetSelection(g_shell.tree), nullptr);
    EXPECT_EQ(tree_linked_item(1), inner_item);
    menu_command(a_item, 7610);
    EXPECT_EQ(shown_in(0), a);
    EXPECT_EQ(TreeView_GetSelection(g_shell.tree), nullptr);

    // The registered root offers no menu: a command afterwards has no item to act on.
    open_folder_in_view(0, L"");
    menu_command(registered_root_item(), 7610);
    EXPECT_EQ(shown_in(0), L"");

    // 7620 appends inner to the registered list after a; 7621 on a then removes a and keeps inner.
    menu_command(inner_item, 7620);
    EXPECT_EQ(g_shell.main_settings.folders, (std::vector<std::u16string>{u16_of(a), u16_of(inner)}));
    // a's item is looked up again, since registering inner may have replaced the root's items.
    menu_command(item_of(a), 7621);
    EXPECT_EQ(g_shell.main_settings.folders, std::vector<std::u16string>{u16_of(inner)});
}

// Only fills rename_dialog_proc: having one installed, not what it does, is what makes 7630 and
// 7631 available.
INT_PTR CALLBACK unused_dialog_proc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

bool greyed(HMENU popup, int id) {
    // Reads the grey state by command id in the shared popup, whose states the last menu_command
    // set for its item.
    return (GetMenuState(popup, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED) != 0;
}

TEST_F(TreePaneWinTest, TheContextMenuIsTheTreePopupWithTheTargetItemsStates) {
    // The main menus are built from the default key table; the tree popup comes from them and is
    // released with delete_menu_resources at the end.
    KeyTable keys;
    keys.count = kMainKeyCount;
    fill_default_main_keys(keys.entries);
    init_main_menus(keys);
    const std::wstring a = sub(L"a");
    const std::wstring inner = a + L"\\inner";
    CreateDirectoryW(inner.c_str(), nullptr);
    create_pane({a});
    HMENU popup = folder_tree_context_popup();
    ASSERT_NE(popup, nullptr);
    HTREEITEM a_item = item_of(a);
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a_item));
    struct Case {
        HTREEITEM item;
        bool add_greyed;
        bool remove_greyed;
    } cases[] = {{item_of(inner, a_item), false, true}, {a_item, true, false}};
    for (const Case& c : cases) {
        // The command that follows the menu is one that changes nothing.
        menu_command(c.item, 0);
        EXPECT_EQ(greyed(popup, 7620), c.add_greyed);
        EXPECT_EQ(greyed(popup, 7621), c.remove_greyed);
        EXPECT_FALSE(greyed(popup, 7610));
        EXPECT_FALSE(greyed(popup, 7632));
        // No name dialog is installed: creating and renaming are unavailable.
        EXPECT_TRUE(greyed(popup, 7630));
        EXPECT_TRUE(greyed(popup, 7631));
    }
    // Installing a rename dialog proc is enough for creating and renaming to be offered on the
    // next menu.
    ShellEntryPoints table;
    table.rename_dialog_proc = unused_dialog_proc;
    install_shell_entry_points(table);
    menu_command(a_item, 0);
    EXPECT_FALSE(greyed(popup, 7630));
    EXPECT_FALSE(greyed(popup, 7631));
    install_shell_entry_points(ShellEntryPoints{});
    delete_menu_resources();
}

TEST_F(TreePaneWinTest, HiddenFoldersToggleOnlyWhileBothViewsAreIdle) {
    create_pane({});
    // The mask starts with the hidden attribute; command 7160 clears it to 0, and the item then
    // reads as checked.
    g_shell.main_settings.hidden_mask = FILE_ATTRIBUTE_HIDDEN;
    EXPECT_EQ(tree_context_item_state(7160), static_cast<UINT>(MF_ENABLED));
    SendMessageW(g_shell.tree_pane, WM_COMMAND, 7160, 0);
    EXPECT_EQ(g_shell.main_settings.hidden_mask, 0);
    EXPECT_EQ(tree_context_item_state(7160), static_cast<UINT>(MF_ENABLED | MF_CHECKED));
    // One busy view greys the command, and the command sent anyway leaves the mask at 0.
    g_shell.view_busy[1] = 1;
    EXPECT_EQ(tree_context_item_state(7160), static_cast<UINT>(MF_GRAYED));
    SendMessageW(g_shell.tree_pane, WM_COMMAND, 7160, 0);
    EXPECT_EQ(g_shell.main_settings.hidden_mask, 0);
}

RECT rect_in_pane(HWND child) {
    RECT rc;
    GetWindowRect(child, &rc);
    // Maps both corners of the child's screen rectangle into the pane's client coordinates.
    MapWindowPoints(nullptr, g_shell.tree_pane, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

TEST_F(TreePaneWinTest, TheInformationListTogglesAndTheTreeMakesRoomForIt) {
    create_pane({});
    RECT pane;
    GetClientRect(g_shell.tree_pane, &pane);
    const RECT before = rect_in_pane(g_shell.tree);
    // The tree starts 56 pixels down and stops 30 above the pane's bottom, so its height is
    // pane.bottom - 86.
    EXPECT_EQ(before.top, 56);
    EXPECT_EQ(before.bottom - before.top, pane.bottom - 86);
    for (int shown : {1, 0}) {
        // Shown, the list is 199 tall and starts 2 pixels below the tree, so with the tree's top
        // at 56, list.top is height + 58 and the tree gives up 201 pixels (287 - 86); hidden, the
        // tree gets its height back while the list keeps its size.
        toggle_info_list();
        EXPECT_EQ(g_shell.main_settings.info_list_shown, shown);
        const RECT tree = rect_in_pane(g_shell.tree);
        const RECT list = rect_in_pane(g_shell.info_list);
        EXPECT_EQ(tree.bottom - tree.top, pane.bottom - (shown ? 287 : 86)) << shown;
        EXPECT_EQ(list.top, tree.bottom - tree.top + 58) << shown;
        EXPECT_EQ(list.bottom - list.top, 199) << shown;
    }
}

HDROP make_drop(const std::wstring& path) {
    // The DROPFILES header is followed by one wide path and two zero characters, one ending the
    // name and one ending the list; GHND zeroes the block, so only the path needs copying.
    const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The file list starts right after the header.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), path.c_str(),
                path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(TreePaneWinTest, FilesDroppedOnTheTreeGoToTheirFolderUnlessAViewIsBusy) {
    const std::wstring a = sub(L"a");
    make_file(a + L"\\pic.jpg");
    create_pane({});
    // With view 2 busy the drop is ignored: nothing is registered, and view 0 shows nothing.
    g_shell.view_busy[1] = 1;
    SendMessageW(g_shell.tree, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(a + L"\\pic.jpg")), 0);
    EXPECT_TRUE(g_shell.main_settings.folders.empty());
    EXPECT_EQ(shown_in(0), L"");
    g_shell.view_busy[1] = 0;
    // Idle, the dropped file's folder a is registered and opened in the active view.
    SendMessageW(g_shell.tree, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop(a + L"\\pic.jpg")), 0);
    EXPECT_EQ(g_shell.main_settings.folders, std::vector<std::u16string>{u16_of(a)});
    EXPECT_EQ(shown_in(0), a);
}

TEST_F(TreePaneWinTest, DeletingAFolderRemovesItsItemsAndResetsTheViewsInsideIt) {
    const std::wstring a = sub(L"a");
    const std::wstring inner = a + L"\\inner";
    CreateDirectoryW(inner.c_str(), nullptr);
    make_file(inner + L"\\pic.jpg");
    const std::wstring b = sub(L"b");
    g_shell.main_settings.delete_silently = 1;
    create_pane({a, b});
    HTREEITEM a_item = item_of(a);
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a_item));
    // View 0 now shows inner, inside a; view 1 shows b, outside it.
    menu_command(item_of(inner, a_item), 7610);
    menu_command(item_of(b), 7611);
    ASSERT_EQ(shown_in(0), inner);

    // A busy view inside the folder keeps it.
    g_shell.view_busy[0] = 1;
    // The busy view showing inner greys the delete command, and the command sent anyway leaves a
    // on disk.
    EXPECT_EQ(tree_context_item_state(7632), static_cast<UINT>(MF_GRAYED));
    menu_command(a_item, 7632);
    EXPECT_TRUE(exists(a));
    // A busy view elsewhere does not.
    g_shell.view_busy[0] = 0;
    g_shell.view_busy[1] = 1;
    menu_command(a_item, 7632);
    g_shell.view_busy[1] = 0;
    // After the delete a is gone from disk, from the registered list and from the tree; view 0,
    // which was inside it, is emptied and linked to the registered root, while view 1 keeps b.
    EXPECT_FALSE(exists(a));
    EXPECT_EQ(g_shell.main_settings.folders, std::vector<std::u16string>{u16_of(b)});
    EXPECT_EQ(item_of(a), nullptr);
    EXPECT_EQ(shown_in(0), L"");
    EXPECT_EQ(tree_linked_item(0), registered_root_item());
    EXPECT_EQ(shown_in(1), b);

    // A subfolder found inside a registered folder goes with TVM_DELETEITEM, and its parent
    // loses the expand button with its last child.
    const std::wstring only = b + L"\\only";
    CreateDirectoryW(only.c_str(), nullptr);
    HTREEITEM b_item = item_of(b);
    // The collapse-reset drops b's child items; set_children_flag gives b its expand button again,
    // so the expansion reads the disk and finds only.
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET,
                 reinterpret_cast<LPARAM>(b_item));
    set_children_flag(b_item, 1);
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(b_item));
    menu_command(item_of(only, b_item), 7632);
    EXPECT_FALSE(exists(only));
    // only was b's last child: b keeps no child item, its children flag reads 0, and view 1 still
    // shows b.
    EXPECT_EQ(TreeView_GetChild(g_shell.tree, b_item), nullptr);
    TVITEMW tv = {};
    tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
    tv.hItem = b_item;
    SendMessageW(g_shell.tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    EXPECT_EQ(tv.cChildren, 0);
    EXPECT_EQ(shown_in(1), b);
}

TEST_F(TreePaneWinTest, RenameAndCreateFollowUpsRelinkTheViews) {
    const std::wstring a = sub(L"a");
    const std::wstring x = a + L"\\x";
    CreateDirectoryW(x.c_str(), nullptr);
    const std::wstring b = sub(L"b");
    create_pane({a, b});
    // View 0 shows b, and x, a's child, is then shown in view 1.
    ASSERT_TRUE(go_to_path(b.c_str()));
    HTREEITEM a_item = item_of(a);
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a_item));
    menu_command(item_of(x, a_item), 7611);
    ASSERT_EQ(shown_in(1), x);

    // A new folder in a: a's children are read again and view 2 is linked to x's new item.
    const std::wstring made = a + L"\\made";
    CreateDirectoryW(made.c_str(), nullptr);
    // Called once the folder exists on disk; a's children are read again, so x's item is looked up
    // afresh before the link is compared.
    tree_after_folder_create(a.c_str());
    EXPECT_NE(item_of(made, a_item), nullptr);
    HTREEITEM x_item = item_of(x, a_item);
    ASSERT_NE(x_item, nullptr);
    EXPECT_EQ(tree_linked_item(1), x_item);
    EXPECT_EQ(shown_in(1), x);

    // b, shown in the active view, renamed: the registered list, the item and the view follow.
    const std::wstring renamed = base_ + L"\\b2";
    // The folder is moved on disk first; tree_after_folder_rename then takes the new path and the
    // old one, in that order.
    ASSERT_TRUE(MoveFileW(b.c_str(), renamed.c_str()));
    tree_after_folder_rename(renamed.c_str(), b.c_str());
    // The renamed folder keeps its second place in the registered list.
    EXPECT_EQ(g_shell.main_settings.folders, (std::vector<std::u16string>{u16_of(a), u16_of(renamed)}));
    HTREEITEM renamed_item = item_of(renamed);
    ASSERT_NE(renamed_item, nullptr);
    EXPECT_EQ(item_of(b), nullptr);
    EXPECT_EQ(shown_in(0), renamed);
    EXPECT_EQ(tree_linked_item(0), renamed_item);
    // View 2 showed a folder beside the renamed one, whose items were read again: it is reset.
    EXPECT_EQ(shown_in(1), L"");

    // A subfolder shown in view 2 renamed: view 2 follows it to its new item.
    a_item = item_of(a);
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a_item));
    menu_command(item_of(x, a_item), 7611);
    ASSERT_EQ(shown_in(1), x);
    const std::wstring y = a + L"\\y";
    ASSERT_TRUE(MoveFileW(x.c_str(), y.c_str()));
    // Same order as before: new path first, then the old one; only x's item under a is replaced,
    // and view 0 keeps the renamed folder.
    tree_after_folder_rename(y.c_str(), x.c_str());
    EXPECT_EQ(item_of(x, a_item), nullptr);
    ASSERT_NE(item_of(y, a_item), nullptr);
    EXPECT_EQ(shown_in(1), y);
    EXPECT_EQ(tree_linked_item(1), item_of(y, a_item));
    EXPECT_EQ(shown_in(0), renamed);
}

TEST_F(TreePaneWinTest, AFolderThatGainedASubfolderCanBeExpanded) {
    const std::wstring a = sub(L"a");
    create_pane({a});
    HTREEITEM a_item = item_of(a);
    // Reads a's cChildren, the flag that decides whether the control offers an expand button.
    auto children_flag = [&] {
        TVITEMW tv = {};
        tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
        tv.hItem = a_item;
        SendMessageW(g_shell.tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        return tv.cChildren;
    };
    // A fresh folder without subfolders has no expand button.
    ASSERT_EQ(children_flag(), 0);
    const std::wstring out = a + L"\\out";
    CreateDirectoryW(out.c_str(), nullptr);
    // A path whose parent has no item in the tree changes nothing; only the path inside a gives a
    // its flag, after which expanding a lists out.
    tree_mark_parent_expandable((base_ + L"\\elsewhere").c_str());
    EXPECT_EQ(children_flag(), 0);
    tree_mark_parent_expandable(out.c_str());
    EXPECT_EQ(children_flag(), 1);
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a_item));
    EXPECT_NE(item_of(out, a_item), nullptr);
}

// One drop scenario: how the drag starts (1 for left, 2 for right here), the mouse messages that
// end it, which files are marked and what should happen to them.
struct DropCase {
    const char* name;
    int drag_state;
    UINT button_up;
    WPARAM buttons;
    std::vector<bool> marked;  // of a.jpg, b.jpg, c.jpg
    bool moves;
    // The shell may refuse or cancel a move of several files; then what stayed must stay shown.
    bool must_arrive;
};

TEST_F(TreePaneWinTest, LeftDropMovesAndRightDropCopiesTheMarkedFiles) {
    const DropCase cases[] = {
        {"left, one file", 1, WM_LBUTTONUP, MK_LBUTTON, {true, false, false}, true, true},
        {"left, two files", 1, WM_LBUTTONUP, MK_LBUTTON, {true, false, true}, true, false},
        {"right, two files", 2, WM_RBUTTONUP, MK_RBUTTON, {true, false, true}, false, true},
    };
    // All three files exist in each source; only the marked ones may change place.
    const std::vector<std::wstring> names = {L"a.jpg", L"b.jpg", L"c.jpg"};
    // Each case gets its own folders, src1 and dst1 for the first and so on, so files left over
    // from one case cannot touch the next.
    int serial = 0;
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++serial;
        const std::wstring source = sub(L"src" + std::to_wstring(serial));
        const std::wstring target = sub(L"dst" + std::to_wstring(serial));
        for (const std::wstring& n : names) make_file(source + L"\\" + n);
        // The pane is created once, on the first case; later cases only register their new
        // folders.
        if (!g_shell.tree) create_pane({});
        ASSERT_NE(add_registered_folder(target.c_str()), nullptr);
        ASSERT_NE(add_registered_folder(source.c_str()), nullptr);
        publish(0, source, names, c.marked);
        // Cleared after publish, so only the codes that the drop sends are checked.
        g_frame_codes[0].clear();

        // Over the folder the view shows: refused, nothing happens.
        cell_->start_drag(c.drag_state);
        // The drag captures the mouse for the tree, so the tree receives the mouse messages that
        // follow.
        ASSERT_EQ(GetCapture(), g_shell.tree);
        const POINT own = point_on(item_of(source));
        SendMessageW(g_shell.tree, WM_MOUSEMOVE, c.buttons, MAKELPARAM(own.x, own.y));
        SendMessageW(g_shell.tree, c.button_up, 0, MAKELPARAM(own.x, own.y));
        EXPECT_TRUE(exists(source + L"\\a.jpg"));
        EXPECT_FALSE(exists(target + L"\\a.jpg"));
        EXPECT_EQ(file_drag_state(), 0);
        EXPECT_NE(GetCapture(), g_shell.tree);

        cell_->start_drag(c.drag_state);
        const POINT at = point_on(item_of(target));
        SendMessageW(g_shell.tree, WM_MOUSEMOVE, c.buttons, MAKELPARAM(at.x, at.y));
        SendMessageW(g_shell.tree, c.button_up, 0, MAKELPARAM(at.x, at.y));
        // Lets any notice posted to view 0's frame arrive before the checks.
        pump();
        EXPECT_EQ(file_drag_state(), 0);
        bool all_left = true;
        for (size_t i = 0; i < names.size(); ++i) {
            const bool in_source = exists(source + L"\\" + names[i]);
            const bool in_target = exists(target + L"\\" + names[i]);
            if (!c.marked[i]) {
                EXPECT_TRUE(in_source) << i;
                EXPECT_FALSE(in_target) << i;
                continue;
            }
            if (c.must_arrive) {
                EXPECT_TRUE(in_target) << i;
            }
            if (c.moves) {
                // A moved file is in exactly one of the two folders, whether or not the shell
                // completed the whole move.
                EXPECT_NE(in_source, in_target) << i;
                all_left = all_left && !in_source;
            } else {
                EXPECT_TRUE(in_source) << i;
            }
        }
        // The view dropped its marked entries only if the last code its frame got is
        // kViewRemoveMarked; that must happen exactly when a move took every marked file out of
        // the source.
        const bool removed = !g_frame_codes[0].empty() && g_frame_codes[0].back() == kViewRemoveMarked;
        EXPECT_EQ(removed, c.moves && all_left);
    }
}

TEST_F(TreePaneWinTest, ADropOnTheOtherViewMovesThereAndAPartialMoveKeepsWhatStayed) {
    const std::wstring source = sub(L"src");
    const std::wstring target = sub(L"dst");
    make_file(source + L"\\a.jpg");
    make_file(source + L"\\b.jpg");
    create_pane({});
    publish(0, source, {L"a.jpg", L"b.jpg"}, {true, false});
    // View 2 shows the target, which is where a drop over its frame goes.
    open_folder_in_view(1, target.c_str());

    // An auto-shown pane stays up for the drag and auto-show comes back after the drop.
    g_shell.main_settings.tree_auto_show = 1;
    // The drag start turns auto-show off for as long as the drag lasts.
    tree_pane_drag_starts();
    EXPECT_EQ(g_shell.main_settings.tree_auto_show, 0);
    // Off the tree's items, over view 2's frame.
    cell_->start_drag(1);
    RECT frame;
    GetWindowRect(g_shell.view_frame[1], &frame);
    // The centre of view 2's frame, turned into the tree's client coordinates, because the mouse
    // messages go to the tree that holds the capture.
    POINT over = {(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
    ScreenToClient(g_shell.tree, &over);
    SendMessageW(g_shell.tree, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(over.x, over.y));
    SendMessageW(g_shell.tree, WM_LBUTTONUP, 0, MAKELPARAM(over.x, over.y));
    pump();
    EXPECT_TRUE(exists(target + L"\\a.jpg"));
    EXPECT_FALSE(exists(source + L"\\a.jpg"));
    ASSERT_FALSE(g_frame_codes[0].empty());
    EXPECT_EQ(g_frame_codes[0].back(), kViewRemoveMarked);
    EXPECT_EQ(g_shell.main_settings.tree_auto_show, 1);

    // One marked file is already gone: whatever the shell reports, the view drops its marked
    // entries only when none of them is left in the folder.
    g_frame_codes[0].clear();
    make_file(source + L"\\c.jpg");
    // ghost.jpg is marked but never created; c.jpg is marked and exists; b.jpg is not marked.
    publish(0, source, {L"b.jpg", L"ghost.jpg", L"c.jpg"}, {false, true, true});
    cell_->start_drag(1);
    // The missing file counts as gone from the folder, so the destination always changed.
    EXPECT_TRUE(move_or_copy_marked_files(target.c_str(), 0));
    pump();
    const bool removed = !g_frame_codes[0].empty() && g_frame_codes[0].back() == kViewRemoveMarked;
    // kViewRemoveMarked must come exactly when c.jpg has left the source, and the unmarked b.jpg
    // stays where it is.
    EXPECT_EQ(removed, !exists(source + L"\\c.jpg"));
    EXPECT_TRUE(exists(source + L"\\b.jpg"));

    // No drag, no operation.
    cell_->lift();
    ReleaseCapture();
    EXPECT_FALSE(move_or_copy_marked_files(target.c_str(), 0));
}

TEST_F(TreePaneWinTest, AFileDragHoveringTheExpandButtonExpandsTheFolder) {
    const std::wstring a = sub(L"a");
    CreateDirectoryW((a + L"\\inner").c_str(), nullptr);
    const std::wstring b = sub(L"b");
    CreateDirectoryW((b + L"\\inner").c_str(), nullptr);
    create_pane({a, b});
    cell_->start_drag(1);
    // Moves the mouse onto the item and then pumps messages for 1.2 seconds, so anything the tree
    // does on a timer during the hover has run before the check.
    auto hover = [](HTREEITEM item, bool on_button) {
        POINT at = point_on(item);
        if (on_button) {
            // The expand button lies left of the text: the first point the control says is on it.
            TVHITTESTINFO hit = {};
            // Scans from the row's left edge toward the text centre; the first hit on the item's
            // button ends the loop, and the ASSERT fails the lambda when none is found before the
            // text.
            for (hit.pt = {0, at.y}; hit.pt.x < at.x; ++hit.pt.x)
                if (TreeView_HitTest(g_shell.tree, &hit) == item && (hit.flags & TVHT_ONITEMBUTTON)) break;
            ASSERT_LT(hit.pt.x, at.x);
            at = hit.pt;
        }
        SendMessageW(g_shell.tree, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 1200) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            pump();
        }
    };
    auto expanded = [](HTREEITEM item) {
        return (TreeView_GetItemState(g_shell.tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    };
    // Hovering b's text does not expand b; hovering a's button expands a, and b stays collapsed.
    hover(item_of(b), false);
    EXPECT_FALSE(expanded(item_of(b)));
    hover(item_of(a), true);
    EXPECT_TRUE(expanded(item_of(a)));
    EXPECT_FALSE(expanded(item_of(b)));
    // Releases the mouse capture the drag took, since the drag is never dropped.
    ReleaseCapture();
}

// --- information list ---------------------------------------------------------------------

std::vector<std::vector<std::wstring>> info_rows() {
    std::vector<std::vector<std::wstring>> rows;
    // Reads both columns of every row, label first and value second; a text longer than 1099
    // characters would be cut short.
    const int n = static_cast<int>(SendMessageW(g_shell.info_list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        std::vector<std::wstring> row;
        for (int column = 0; column < 2; ++column) {
            wchar_t text[1100] = {};
            LVITEMW item = {};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 1100;
            SendMessageW(g_shell.info_list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            row.push_back(text);
        }
        rows.push_back(row);
    }
    return rows;
}

void write_le16(Bytes* b, uint16_t v) {
    // Low byte first, as the 'II' TIFF header requires.
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
void write_le32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An Exif APP1 segment: IFD0 with Make and the Exif IFD pointer, the Exif IFD with ISO speed and
// the original date-time (little-endian TIFF block).
Bytes exif_segment() {
    const std::string maker = "Maker";  // 6 bytes with its zero: stored after the IFDs
    const std::string date = "2024:05:06 07:08:09";
    // "II", 42 and the offset 8 form the TIFF header, with IFD0 right after it.
    Bytes tiff = {'I', 'I', 42, 0};
    write_le32(&tiff, 8);
    const uint32_t ifd0 = 8;
    // Each IFD is a 2-byte count, 2 entries of 12 bytes and a 4-byte next offset: IFD0 runs from 8
    // to 38, where the Exif IFD starts, and the string data starts at 68.
    const uint32_t exif_ifd = ifd0 + 2 + 2 * 12 + 4;
    const uint32_t data = exif_ifd + 2 + 2 * 12 + 4;
    write_le16(&tiff, 2);
    // Make, type ASCII, 6 bytes, stored at offset 68 because it does not fit in the 4-byte value
    // field.
    write_le16(&tiff, 0x010F);
    write_le16(&tiff, 2);
    write_le32(&tiff, static_cast<uint32_t>(maker.size() + 1));
    write_le32(&tiff, data);
    // The Exif IFD pointer: one LONG whose value is 38.
    write_le16(&tiff, 0x8769);
    write_le16(&tiff, 4);
    write_le32(&tiff, 1);
    write_le32(&tiff, exif_ifd);
    // No IFD follows IFD0.
    write_le32(&tiff, 0);
    write_le16(&tiff, 2);
    // ISO speed: one SHORT held in the value field itself, 400 followed by two padding bytes.
    write_le16(&tiff, 0x8827);
    write_le16(&tiff, 3);
    write_le32(&tiff, 1);
    write_le16(&tiff, 400);
    write_le16(&tiff, 0);
    // The original date-time: 20 ASCII bytes with its zero, stored right after Make's 6 bytes, at
    // offset 74.
    write_le16(&tiff, 0x9003);
    write_le16(&tiff, 2);
    write_le32(&tiff, 20);
    write_le32(&tiff, data + static_cast<uint32_t>(maker.size() + 1));
    write_le32(&tiff, 0);
    tiff.insert(tiff.end(), maker.begin(), maker.end());
    tiff.push_back(0);
    tiff.insert(tiff.end(), date.begin(), date.end());
    tiff.push_back(0);
    Bytes segment = {0xFF, 0xE1};
    // The length counts its own 2 bytes, the 6-byte Exif header and the 94-byte TIFF block, 102 in
    // all; the FF E1 marker is not counted.
    const size_t length = 2 + 6 + tiff.size();
    segment.push_back(static_cast<uint8_t>(length >> 8));
    segment.push_back(static_cast<uint8_t>(length));
    const char header[6] = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), header, header + 6);
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

// Writes a 2 by 2 grey JPEG with the codec's writer; with with_exif the file is read back and the
// APP1 segment inserted right after the 2-byte start-of-image marker.
bool write_jpeg(const std::wstring& path, bool with_exif) {
    JpegWriterContext context;
    init_codec_context(&context, 0);
    jpeg_writer_reset(&context);
    context.conversion.width = 2;
    context.conversion.height = 2;
    context.conversion.source_bits = 24;
    jpeg_set_save_options(&context, 90, 0, 0, 2);
    const Bytes pixels(2 * 8, 0x80);
    const bool written = write_jpeg_image(&context, u16_of(path), nullptr, pixels.data());
    jpeg_writer_release(&context);
    if (!written || !with_exif) return written;
    Bytes file;
    // A file shorter than that marker cannot take the segment.
    if (!read_bytes(u16_of(path), &file) || file.size() < 2) return false;
    const Bytes segment = exif_segment();
    file.insert(file.begin() + 2, segment.begin(), segment.end());
    return write_bytes(u16_of(path), file);
}

// Writes a 1 by 1 PNG whose settings carry comment, which the information list later shows as a
// text chunk.
bool write_png_with_comment(const std::wstring& path, const char* comment) {
    PngWriterContext context;
    init_codec_context(&context, 0);
    png_build_crc_table(&context);
    png_writer_reset(&context);
    context.conversion.width = 1;
    context.conversion.height = 1;
    context.conversion.source_bits = 24;
    context.conversion.target_bits = 24;
    compute_row_sizes(&context.conversion);
    context.settings.comment = comment;
    const Bytes pixels(4, 0x40);
    const bool written = write_png_file(u16_of(path), &context, nullptr, pixels.data());
    png_writer_release(&context);
    return written;
}

// Stands in for the Exif dialog's formatter: the values the reader found, as plain numbers.
void plain_exif_texts(const ExifSummary* summary, wchar_t (*texts)[64]) {
    // Fills only slots 0, 5 and 11; the test expects exactly those values in rows 0, 5 and 11, and
    // an empty value in row 1.
    MultiByteToWideChar(CP_ACP, 0, summary->maker, -1, texts[0], 64);
    wsprintfW(texts[5], L"%u", static_cast<unsigned>(summary->iso_speed));
    MultiByteToWideChar(CP_ACP, 0, summary->date_time_original, -1, texts[11], 64);
}

// A zeroed entry with only its name, format and text count set; show_entry_info gets its address
// as the LPARAM.
FileEntry entry_for(const wchar_t* name, int32_t format, int32_t text_count) {
    FileEntry e;
    std::memset(&e, 0, sizeof e);
    lstrcpynW(reinterpret_cast<wchar_t*>(e.name), name, kViewPathChars);
    e.load_info.format = format;
    e.load_info.text_count = text_count;
    return e;
}

TEST_F(TreePaneWinTest, InformationListShowsExifRowsOrTextChunks) {
    const std::wstring folder = sub(L"info");
    ASSERT_TRUE(write_jpeg(folder + L"\\shot.jpg", true));
    ASSERT_TRUE(write_jpeg(folder + L"\\plain.jpg", false));
    ASSERT_TRUE(write_png_with_comment(folder + L"\\note.png", "hello there"));
    ShellEntryPoints table;
    table.format_exif_fields = plain_exif_texts;
    install_shell_entry_points(table);
    create_pane({});
    // View 2 shows the info folder, so names reported by view 2 are read there.
    open_folder_in_view(1, folder.c_str());

    const FileEntry shot = entry_for(L"shot.jpg", kFileJpeg, 1);
    // A JPEG with Exif and a nonzero text count gives twelve rows with fixed labels, filled from
    // plain_exif_texts.
    show_entry_info(1, reinterpret_cast<LPARAM>(&shot));
    const wchar_t* const labels[12] = {L"メーカー",   L"機種",     L"シャッター", L"絞り値",
                                       L"露出制御",   L"ISO感度",  L"露出補正",   L"測光方式",
                                       L"フラッシュ", L"焦点距離", L"開放Ｆ値",   L"撮影日時"};
    std::vector<std::vector<std::wstring>> rows = info_rows();
    ASSERT_EQ(rows.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rows[i][0], labels[i]) << i;
    EXPECT_EQ(rows[0][1], L"Maker");
    EXPECT_EQ(rows[1][1], L"");
    EXPECT_EQ(rows[5][1], L"400");
    EXPECT_EQ(rows[11][1], L"2024:05:06 07:08:09");

    // The PNG gives one row for its text chunk, labelled Comment.
    const FileEntry note = entry_for(L"note.png", kFilePng, 1);
    show_entry_info(1, reinterpret_cast<LPARAM>(&note));
    rows = info_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], L"Comment");
    EXPECT_EQ(rows[0][1], L"hello there");

    // Each of these empties the list and adds nothing.
    const FileEntry plain = entry_for(L"plain.jpg", kFileJpeg, 1);
    const FileEntry counted_none = entry_for(L"shot.jpg", kFileJpeg, 0);
    const FileEntry missing = entry_for(L"gone.png", kFilePng, 1);
    // Before each case the list is filled again with shot.jpg's twelve rows, so an empty result
    // proves the case cleared it: a JPEG without Exif, a text count of 0, a missing file and a
    // null entry all leave it empty.
    const FileEntry* const empty_cases[] = {&plain, &counted_none, &missing, nullptr};
    for (const FileEntry* e : empty_cases) {
        show_entry_info(1, reinterpret_cast<LPARAM>(&shot));
        ASSERT_EQ(info_rows().size(), 12u);
        show_entry_info(1, reinterpret_cast<LPARAM>(e));
        EXPECT_TRUE(info_rows().empty()) << (e ? wide_of(e->name).c_str() : L"null");
    }
    // The name is read in the folder of the view that reported it.
    open_folder_in_view(0, base_.c_str());
    // View 0 shows base_, where no shot.jpg exists, so the list stays empty.
    show_entry_info(0, reinterpret_cast<LPARAM>(&shot));
    EXPECT_TRUE(info_rows().empty());
}

}  // namespace
