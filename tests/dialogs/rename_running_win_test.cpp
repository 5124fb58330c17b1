// The name dialog in the running program under Wine: "ファイル名変更" on the clicked file of the
// active view (placed under its cell, or above it at the bottom of the screen), and the folder
// tree's context menu on the folder the view shows: "フォルダ作成 (実フォルダ)" and
// "フォルダ名変更 (実フォルダ)", the dialog beside the tree; the files and folders are checked on
// disk, in the view and in the tree.
#include <cstdlib>

#include "dialogs/core/dialog_texts.h"
#include "tests/dialogs/comment_running_program_win.h"

namespace {

using file_dialogs_app::exists;
using file_dialogs_app::file_names;
using file_dialogs_app::item_text;
using file_dialogs_app::press;
using file_dialogs_app::type_over;

constexpr int kNameEdit = 5520;
constexpr int kCmdCreateFolder = 7630;
constexpr int kCmdRenameFolder = 7631;

RECT window_rect(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

RECT work_area() {
    RECT area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

void CALLBACK end_open_menu(HWND, UINT, UINT_PTR, DWORD) noexcept {
    EndMenu();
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

std::vector<std::wstring> children_of(HTREEITEM parent) {
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    std::vector<std::wstring> names;
    for (HTREEITEM child = TreeView_GetChild(g_shell.tree, parent); child;
         child = TreeView_GetNextSibling(g_shell.tree, child))
        names.push_back(tree_text(child));
    return names;
}

class RenameRunning : public file_dialogs_app::FileDialogsApp {
protected:
    std::wstring entry_name(int index) const {
        return w(view_state(g_shell.active_view).entries[index].name);
    }

    // A click on the item's label, as the mouse gives it.
    static void click_tree_item(HTREEITEM item) {
        RECT rc = {};
        TreeView_GetItemRect(g_shell.tree, item, &rc, TRUE);
        const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        PostMessageW(g_shell.tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(g_shell.tree, WM_LBUTTONUP, 0, at);
    }

    // The active view lists this folder and is done with it: the tree's commands act on the
    // folder the view shows once the selection reached it.
    bool shows_folder(const std::wstring& folder) const {
        return running_app::pump_until([&] {
            const ViewState& s = view_state(g_shell.active_view);
            return s.busy == kViewIdle && lstrcmpiW(w(s.folder), folder.c_str()) == 0;
        });
    }

    // A right click on the tree's selected item brings up its context menu, which is read and
    // left; then `command` is chosen from it. Gives the item's state in the menu.
    UINT tree_menu_command(int command) {
        HTREEITEM item = TreeView_GetSelection(g_shell.tree);
        RECT rc = {};
        TreeView_GetItemRect(g_shell.tree, item, &rc, TRUE);
        POINT at = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ClientToScreen(g_shell.tree, &at);
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, end_open_menu);
        SendMessageW(g_shell.tree_pane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(g_shell.tree),
                     MAKELPARAM(at.x, at.y));
        KillTimer(nullptr, timer);
        HMENU popup = folder_tree_context_popup();
        const UINT state = popup ? GetMenuState(popup, UINT(command), MF_BYCOMMAND) : UINT(-1);
        SendMessageW(g_shell.tree_pane, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        return state;
    }
};

TEST_F(RenameRunning, TheClickedFileIsRenamedUnderItsCellAndAboveItAtTheBottomOfTheScreen) {
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", L"photo.JPG"));
    ASSERT_TRUE(copy_fixture("jpeg/exif_be.jpg", L"other.jpg"));
    SettingsFileBuilder settings;
    start_program(settings);
    show_folder();
    click_file(L"photo.JPG");
    const int index = entry_index(L"photo.JPG");
    RECT cell = window_rect(cell_of_entry(g_shell.active_view, index));
    std::wstring offered, caption;
    RECT placed = {};
    ASSERT_TRUE(act_on_dialog(kCommandRename, L"ファイル名変更", [&](HWND dialog) {
        offered = item_text(dialog, kNameEdit);
        placed = window_rect(dialog);
        type_over(dialog, kNameEdit, L"trip");
        press(dialog, IDOK);
    }));
    EXPECT_EQ(offered, L"photo") << "the name without its extension";
    EXPECT_EQ(placed.top, cell.bottom) << "under the marked file's cell";
    EXPECT_LE(std::abs((placed.left + placed.right) - (cell.left + cell.right)), 1) << "centred on it";
    EXPECT_EQ(file_names(folder_), (std::vector<std::wstring>{L"other.jpg", L"trip.JPG"}));
    EXPECT_EQ(entry_name(index), L"trip.JPG");
    EXPECT_TRUE(options_test::g_boxes.empty());

    // The main window lowered until the cell nearly reaches the bottom of the work area.
    const RECT area = work_area();
    const RECT main = window_rect(g_shell.main_window);
    SetWindowPos(g_shell.main_window, nullptr, main.left, main.top + (area.bottom - 20) - cell.bottom, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(running_app::pump_until([&] {
        cell = window_rect(cell_of_entry(g_shell.active_view, index));
        return cell.bottom == area.bottom - 20;
    }));
    bool stayed = false;
    size_t boxes_after_con = 0;
    ASSERT_TRUE(act_on_dialog(kCommandRename, L"ファイル名変更", [&](HWND dialog) {
        offered = item_text(dialog, kNameEdit);
        placed = window_rect(dialog);
        // A device name is refused and the dialog stays for another name.
        type_over(dialog, kNameEdit, L"CON");
        press(dialog, IDOK);
        stayed = IsWindowVisible(dialog) != FALSE;
        boxes_after_con = options_test::g_boxes.size();
        type_over(dialog, kNameEdit, L"trip.png");
        press(dialog, IDOK);
    }));
    EXPECT_EQ(offered, L"trip");
    EXPECT_EQ(placed.bottom, cell.top) << "above the cell: below it the dialog would leave the work area";
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes_after_con, 1u);
    EXPECT_EQ(options_test::g_boxes[0].text, reinterpret_cast<const wchar_t*>(kInvalidNameMessage));
    EXPECT_EQ(file_names(folder_), (std::vector<std::wstring>{L"other.jpg", L"trip.png.JPG"}))
        << "a typed extension is part of the name";
    EXPECT_EQ(entry_name(index), L"trip.png.JPG");
}

TEST_F(RenameRunning, TheTreesMenuCreatesAFolderAndRenamesIt) {
    SettingsFileBuilder settings;
    start_program(settings);
    show_folder();
    HTREEITEM item = TreeView_GetSelection(g_shell.tree);
    ASSERT_NE(item, nullptr);
    const std::wstring last = folder_.substr(folder_.rfind(L'\\') + 1);
    ASSERT_EQ(tree_text(item), last);

    UINT state = 0;
    std::wstring offered = L"?";
    RECT placed = {};
    RECT item_rect = {};
    TreeView_GetItemRect(g_shell.tree, item, &item_rect, TRUE);
    POINT item_corner = {item_rect.left, item_rect.top};
    ClientToScreen(g_shell.tree, &item_corner);
    ASSERT_TRUE(act_on_dialog([&] { state = tree_menu_command(kCmdCreateFolder); }, last + L"～フォルダ作成",
                              [&](HWND dialog) {
                                  offered = item_text(dialog, kNameEdit);
                                  placed = window_rect(dialog);
                                  type_over(dialog, kNameEdit, L"新しいフォルダ");
                                  press(dialog, IDOK);
                              }));
    EXPECT_EQ(state & MF_GRAYED, 0u);
    EXPECT_EQ(offered, L"");
    EXPECT_EQ(placed.left, window_rect(g_shell.tree_pane).right) << "at the tree pane's right edge";
    EXPECT_EQ(placed.top, item_corner.y) << "level with the item";
    EXPECT_TRUE(exists(folder_ + L"\\新しいフォルダ"));
    item = TreeView_GetSelection(g_shell.tree);
    EXPECT_EQ(children_of(item), std::vector<std::wstring>{L"新しいフォルダ"});

    // A click on the new folder's item; then it is renamed.
    HTREEITEM child = TreeView_GetChild(g_shell.tree, item);
    ASSERT_NE(child, nullptr);
    click_tree_item(child);
    ASSERT_TRUE(shows_folder(folder_ + L"\\新しいフォルダ"));
    ASSERT_TRUE(act_on_dialog([&] { state = tree_menu_command(kCmdRenameFolder); }, L"フォルダ名変更",
                              [&](HWND dialog) {
                                  offered = item_text(dialog, kNameEdit);
                                  type_over(dialog, kNameEdit, L"改名後");
                                  press(dialog, IDOK);
                              }));
    EXPECT_EQ(state & MF_GRAYED, 0u);
    EXPECT_EQ(offered, L"新しいフォルダ");
    EXPECT_TRUE(exists(folder_ + L"\\改名後"));
    EXPECT_FALSE(exists(folder_ + L"\\新しいフォルダ"));
    EXPECT_EQ(children_of(item), std::vector<std::wstring>{L"改名後"});

    // A name that exists already: code 10, and nothing else changes.
    click_tree_item(item);
    ASSERT_TRUE(shows_folder(folder_));
    ASSERT_TRUE(act_on_dialog([&] { tree_menu_command(kCmdCreateFolder); }, last + L"～フォルダ作成",
                              [&](HWND dialog) {
                                  type_over(dialog, kNameEdit, L"改名後");
                                  press(dialog, IDOK);
                              }));
    ASSERT_EQ(options_test::g_boxes.size(), 1u);
    EXPECT_EQ(options_test::g_boxes[0].text, L"フォルダ作成に失敗しました。");
    RemoveDirectoryW((folder_ + L"\\改名後").c_str());
}

}  // namespace
