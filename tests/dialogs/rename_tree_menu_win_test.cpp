// The name dialog's folder commands as a user reaches them under Wine: the folder tree pane's
// context menu on a folder, "new folder" (7630) or "rename" (7631) chosen from it, the name typed
// into the program's own dialog and OK pressed; the folders are then checked on disk and in the
// tree.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "shell/core/key_table.h"
#include "shell/folder_tree.h"
#include "shell/main_menus.h"
#include "shell/shell_helpers.h"
#include "shell/thumbnail_view.h"
#include "tests/dialogs/comment_dialog_driver_win.h"
#include "tests/dialogs/comment_test_views_win.h"

namespace {

using dialog_driver::click;
using dialog_driver::dialog_was_shown;
using dialog_driver::item_text;
using dialog_driver::on_next_dialog;
using dialog_views::exists;

// Builds a small host for the real folder tree pane and drives its context menu the way a user
// does. SetUp creates the UI font, COM, the window classes and the main menus. It swaps in
// settings whose only registered folder is a fresh base_ holding inner, and puts the pane and two
// view frames in a hidden client window. TearDown undoes all of it and restores the saved
// settings. Tests find items with item_of, choose a command with menu_command, and script the name
// dialog with on_next_dialog.
constexpr int kNameEdit = 5520;
constexpr int kCmdCreateFolder = 7630;
constexpr int kCmdRenameFolder = 7631;

// Fired by menu_command's timer: it ends the menu loop the context menu starts, so the sending
// call can return.
void CALLBACK end_open_menu(HWND, UINT, UINT_PTR, DWORD) noexcept {
    EndMenu();
}

// Replaces the edit's text key by key, as a user selects it and types over it.
void type_over(HWND edit, const std::wstring& text) {
    // Selecting all first makes the first character replace the old text; lParam 1 is a repeat
    // count of one.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : text) SendMessageW(edit, WM_CHAR, WPARAM(c), 1);
}

std::wstring tree_text(HTREEITEM item) {
    wchar_t text[MAX_PATH] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = MAX_PATH;
    TreeView_GetItem(g_shell.tree, &tv);
    return text;
}

// The child items' texts of `parent`, once it is expanded.
std::vector<std::wstring> children_of(HTREEITEM parent) {
    // Expanding first makes the tree list the children it holds for this item; the texts come back
    // in tree order.
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    std::vector<std::wstring> names;
    for (HTREEITEM child = TreeView_GetChild(g_shell.tree, parent); child;
         child = TreeView_GetNextSibling(g_shell.tree, child))
        names.push_back(tree_text(child));
    return names;
}

class RenameTreeMenu : public dialog_views::ViewsTest {
protected:
    void SetUp() override {
        dialog_views::ViewsTest::SetUp();
        if (!g_shell.ui_font.valid()) create_ui_font();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        WNDCLASSEXW existing = {sizeof existing};
        // Registered only when no earlier test left the class behind. TearDown unregisters the
        // pane's class but keeps the frame class.
        if (!GetClassInfoExW(g_shell.instance, L"Pexaron_trbase_class", &existing))
            register_window_class(tree_pane_proc, nullptr, LoadCursorW(nullptr, IDC_ARROW), COLOR_BTNFACE + 1,
                                  L"Pexaron_trbase_class");
        if (!GetClassInfoExW(g_shell.instance, L"rename_tree_frame", &existing))
            register_window_class(DefWindowProcW, nullptr, LoadCursorW(nullptr, IDC_ARROW), COLOR_WINDOW + 1,
                                  L"rename_tree_frame");
        KeyTable keys;
        keys.count = kMainKeyCount;
        fill_default_main_keys(keys.entries);
        // Menus are built from the default key table, and TearDown frees them with
        // delete_menu_resources.
        init_main_menus(keys);
        saved_settings_ = g_shell.main_settings;
        g_shell.main_settings = MainSettings{};
        g_shell.main_settings.tree_width = 180;
        // A folder of its own per run: Wine reuses process ids and so the scratch folder.
        base_ = path(L"tree-" + std::to_wstring(GetTickCount()));
        ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((base_ + L"\\inner").c_str(), nullptr));
        // base_ becomes the one registered folder; its 16-bit units copy across unchanged.
        g_shell.main_settings.folders.push_back(std::u16string(base_.begin(), base_.end()));
        // A hidden popup becomes g_shell.client_window and the parent of the pane and both frames.
        client_ = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP, 0, 0, 600, 600, nullptr, nullptr,
                                  g_shell.instance, nullptr);
        ASSERT_NE(client_, nullptr);
        g_shell.client_window = client_;
        create_folder_tree_pane(client_);
        ASSERT_NE(g_shell.tree, nullptr);
        // The pane spans x 0 to 200, and the view frames follow at x 200 and 400, each 200 wide.
        SetWindowPos(g_shell.tree_pane, nullptr, 0, 0, 200, 600, SWP_NOZORDER | SWP_NOACTIVATE);
        for (int v = 0; v < 2; ++v)
            g_shell.view_frame[v] =
                CreateWindowExW(0, L"rename_tree_frame", nullptr, WS_CHILD | WS_VISIBLE, 200 + v * 200, 0,
                                200, 600, client_, nullptr, g_shell.instance, nullptr);
        // item_of searches under this root, so SetUp stops here if the registered folder gave no
        // item.
        ASSERT_NE(registered_root_item(), nullptr);
    }

    void TearDown() override {
        for (int v = 0; v < 2; ++v) {
            // Each view is emptied before its frame handle is dropped.
            open_folder_in_view(v, L"");
            g_shell.view_frame[v] = nullptr;
        }
        // Destroying the client also destroys its child windows, the pane and frames; the globals
        // naming them are cleared after.
        if (client_) DestroyWindow(client_);
        UnregisterClassW(L"Pexaron_trbase_class", g_shell.instance);
        g_shell.client_window = nullptr;
        g_shell.tree_pane = nullptr;
        g_shell.tree = nullptr;
        g_shell.info_list = nullptr;
        g_shell.main_settings = saved_settings_;
        delete_menu_resources();
        CoUninitialize();
        // Empty folders under inner, then under base_, then base_ itself are removed.
        // RemoveDirectoryW leaves any folder that still holds files.
        dialog_views::remove_empty_subfolders(base_ + L"\\inner");
        dialog_views::remove_empty_subfolders(base_);
        RemoveDirectoryW(base_.c_str());
        dialog_views::ViewsTest::TearDown();
    }

    HTREEITEM item_of(const std::wstring& folder, HTREEITEM parent = nullptr) {
        return find_child_by_path(folder.c_str(), parent ? parent : registered_root_item());
    }

    // Right click on `item`: the tree's context menu comes up and is read, then `command` is
    // chosen from it.
    UINT menu_command(HTREEITEM item, int command) {
        RECT rc = {};
        // The label's centre in client coordinates, turned into screen ones as WM_CONTEXTMENU
        // expects.
        TreeView_GetItemRect(g_shell.tree, item, &rc, TRUE);
        POINT at = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ClientToScreen(g_shell.tree, &at);
        // Set before the send: the menu runs inside it, and the timer's EndMenu after 100 ms lets
        // it return.
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, end_open_menu);
        SendMessageW(g_shell.tree_pane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(g_shell.tree),
                     MAKELPARAM(at.x, at.y));
        KillTimer(nullptr, timer);
        // Read after the menu closed. UINT(-1), which GetMenuState gives for a missing item, also
        // marks a missing popup.
        HMENU popup = folder_tree_context_popup();
        const UINT state = popup ? GetMenuState(popup, UINT(command), MF_BYCOMMAND) : UINT(-1);
        // The command goes to the pane as a menu choice would send it. The dialog it opens runs
        // within this call.
        SendMessageW(g_shell.tree_pane, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        return state;
    }

    std::wstring base_;
    HWND client_ = nullptr;
    MainSettings saved_settings_;
};

TEST_F(RenameTreeMenu, NewFolderFromTheMenuAppearsOnDiskAndUnderItsItem) {
    HTREEITEM base_item = item_of(base_);
    ASSERT_NE(base_item, nullptr);
    // Expanded beforehand, the item shows the new folder only if the dialog's follow-up adds it.
    ASSERT_EQ(children_of(base_item), std::vector<std::wstring>{L"inner"});
    std::wstring offered = L"?";
    on_next_dialog([&](HWND dialog) {
        offered = item_text(dialog, kNameEdit);
        type_over(GetDlgItem(dialog, kNameEdit), L"新しいフォルダ");
        click(dialog, IDOK);
    });
    const UINT state = menu_command(base_item, kCmdCreateFolder);
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_EQ(state & MF_GRAYED, 0u);
    EXPECT_EQ(offered, L"");
    const std::wstring last = base_.substr(base_.rfind(L'\\') + 1);
    EXPECT_EQ(dialog_driver::script().caption, last + L"～フォルダ作成");
    EXPECT_TRUE(exists(base_ + L"\\新しいフォルダ"));
    EXPECT_TRUE(dialog_views::boxes().empty());
    // Looked up again, so the check does not rest on a handle taken before the folder was added.
    base_item = item_of(base_);
    ASSERT_NE(base_item, nullptr);
    EXPECT_EQ(children_of(base_item), (std::vector<std::wstring>{L"inner", L"新しいフォルダ"}));

    // Cancel makes nothing.
    on_next_dialog([](HWND dialog) {
        type_over(GetDlgItem(dialog, kNameEdit), L"cancelled");
        click(dialog, IDCANCEL);
    });
    menu_command(item_of(base_), kCmdCreateFolder);
    ASSERT_TRUE(dialog_was_shown());
    // Cancel leaves no folder behind, though a name was typed.
    EXPECT_FALSE(exists(base_ + L"\\cancelled"));
}

TEST_F(RenameTreeMenu, RenameFromTheMenuRenamesTheFolderOnDiskAndInTheTree) {
    HTREEITEM base_item = item_of(base_);
    ASSERT_NE(base_item, nullptr);
    ASSERT_EQ(children_of(base_item), std::vector<std::wstring>{L"inner"});
    HTREEITEM inner_item = item_of(base_ + L"\\inner", base_item);
    ASSERT_NE(inner_item, nullptr);
    std::wstring offered;
    on_next_dialog([&](HWND dialog) {
        offered = item_text(dialog, kNameEdit);
        type_over(GetDlgItem(dialog, kNameEdit), L"名前変更後");
        click(dialog, IDOK);
    });
    const UINT state = menu_command(inner_item, kCmdRenameFolder);
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_EQ(state & MF_GRAYED, 0u);
    // A folder is offered its whole name.
    EXPECT_EQ(offered, L"inner");
    EXPECT_EQ(dialog_driver::script().caption, L"フォルダ名変更");
    EXPECT_TRUE(exists(base_ + L"\\名前変更後"));
    EXPECT_FALSE(exists(base_ + L"\\inner"));
    EXPECT_TRUE(dialog_views::boxes().empty());
    base_item = item_of(base_);
    ASSERT_NE(base_item, nullptr);
    EXPECT_EQ(children_of(base_item), std::vector<std::wstring>{L"名前変更後"});
    EXPECT_NE(item_of(base_ + L"\\名前変更後", base_item), nullptr);

    // A name with a reserved character is refused and the folder keeps its name.
    on_next_dialog([](HWND dialog) {
        type_over(GetDlgItem(dialog, kNameEdit), L"a:b");
        click(dialog, IDOK);
        // If the refused name left the dialog open, Cancel ends it; IsWindow keeps a closed dialog
        // from being clicked.
        if (IsWindow(dialog)) click(dialog, IDCANCEL);
    });
    menu_command(item_of(base_ + L"\\名前変更後", item_of(base_)), kCmdRenameFolder);
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_TRUE(exists(base_ + L"\\名前変更後"));
    // The refusal is reported in a message box.
    EXPECT_FALSE(dialog_views::boxes().empty());
    // Removes the empty renamed folder under base_ before TearDown runs.
    dialog_views::remove_empty_subfolders(base_);
}

}  // namespace
