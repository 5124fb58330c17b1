// The name dialog's two folder commands under Wine, on the selected item of a folder tree that
// lists a scratch folder: the caption and name offered, the folders on disk after OK, and the
// refusals.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win/error_message.h"
#include "shell/folder_tree.h"
#include "tests/dialogs/comment_dialog_driver_win.h"
#include "tests/dialogs/comment_test_views_win.h"

namespace {

using dialog_driver::click;
using dialog_driver::dialog_was_shown;
using dialog_driver::item_text;
using dialog_driver::on_next_dialog;
using dialog_views::exists;

// Opens rename_dialog_proc straight from dialog template 5500 with DialogBoxParamW, passing the
// folder command as its parameter. It acts on the selected item of a tree view that the fixture
// installs as g_shell.tree. SetUp creates that tree and sets its folder-tree context, and TearDown
// puts the previous tree back. select_folder and on_next_dialog must both run before open. Tests
// check the returned code, the caption, the offered name, the folders on disk and
// dialog_views::boxes.
constexpr int kNameEdit = 5520;
constexpr int kFolderRename = 7631;
constexpr int kFolderCreate = 7632;

class RenameFolder : public dialog_views::ViewsTest {
protected:
    void SetUp() override {
        dialog_views::ViewsTest::SetUp();
        // A top-level popup tree view; it needs no main window.
        tree_ = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 300, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(tree_, nullptr);
        // Saved so TearDown can restore it. While the test runs, code reading g_shell.tree sees
        // this tree.
        previous_tree_ = g_shell.tree;
        g_shell.tree = tree_;
        // registered_ is a fixture member, so the list handed over by address lives as long as the
        // tree does.
        set_folder_tree_context(tree_, nullptr, 0, &registered_);
    }

    void TearDown() override {
        // The global is restored before the window goes, so it never names a destroyed tree.
        g_shell.tree = previous_tree_;
        DestroyWindow(tree_);
        dialog_views::ViewsTest::TearDown();
    }

    void select_folder(const std::wstring& folder) {
        // The item is inserted at the root as a registered subfolder and then selected. An ASSERT
        // here leaves only this helper, not the test.
        HTREEITEM item = insert_folder_item(folder.c_str(), TVI_ROOT, kRegisteredSubfolder);
        ASSERT_NE(item, nullptr);
        TreeView_SelectItem(tree_, item);
    }

    // The dialog as the tree's context menu opens it: view 0, the command in the low word.
    INT_PTR open(int command) {
        // Gives the dialog's end value: IDOK after OK, and 0 in the refusal test, where no dialog
        // was shown.
        return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(5500), nullptr, rename_dialog_proc,
                               command);
    }

    HWND tree_ = nullptr;
    HWND previous_tree_ = nullptr;
    std::vector<std::u16string> registered_;
};

TEST_F(RenameFolder, CreatesAFolderAndReportsOneThatExists) {
    select_folder(folder_);
    // Non-empty at the start, so the empty offer checked below proves the script ran.
    std::wstring offered = L"?";
    on_next_dialog([&](HWND dialog) {
        offered = item_text(dialog, kNameEdit);
        SetDlgItemTextW(dialog, kNameEdit, L"新しいフォルダ");
        click(dialog, IDOK);
    });
    EXPECT_EQ(open(kFolderCreate), IDOK);
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_EQ(offered, L"");
    const std::wstring last = folder_.substr(folder_.rfind(L'\\') + 1);
    EXPECT_EQ(dialog_driver::script().caption, last + L"～フォルダ作成");
    EXPECT_TRUE(exists(path(L"新しいフォルダ")));
    EXPECT_TRUE(dialog_views::boxes().empty());

    on_next_dialog([](HWND dialog) {
        SetDlgItemTextW(dialog, kNameEdit, L"新しいフォルダ");
        click(dialog, IDOK);
    });
    // The dialog still ends with IDOK when the folder exists; the failure comes as one message
    // box.
    EXPECT_EQ(open(kFolderCreate), IDOK);
    ASSERT_EQ(dialog_views::boxes().size(), 1u);
    EXPECT_EQ(dialog_views::boxes()[0], error_message_text(kErrorFolderCreate));
}

TEST_F(RenameFolder, RenamesTheSelectedFolder) {
    ASSERT_TRUE(CreateDirectoryW(path(L"old").c_str(), nullptr));
    select_folder(path(L"old"));
    std::wstring offered;
    on_next_dialog([&](HWND dialog) {
        offered = item_text(dialog, kNameEdit);
        SetDlgItemTextW(dialog, kNameEdit, L"renamed");
        click(dialog, IDOK);
    });
    EXPECT_EQ(open(kFolderRename), IDOK);
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_EQ(offered, L"old");
    // For a rename the caption is fixed and does not carry the folder's name.
    EXPECT_EQ(dialog_driver::script().caption, L"フォルダ名変更");
    EXPECT_TRUE(exists(path(L"renamed")));
    EXPECT_FALSE(exists(path(L"old")));
}

TEST_F(RenameFolder, RefusesAFolderAConversionOrABusyViewUses) {
    ASSERT_TRUE(CreateDirectoryW(path(L"busy").c_str(), nullptr));
    select_folder(path(L"busy"));
    dialog_views::conversion_folder() = path(L"busy\\out");  // a conversion writes inside it
    on_next_dialog([](HWND dialog) { click(dialog, IDCANCEL); });
    // Refused before any dialog is built: 0 comes back and nothing is shown.
    EXPECT_EQ(open(kFolderRename), 0);
    EXPECT_FALSE(dialog_was_shown());

    dialog_views::conversion_folder().clear();
    // View 1 now lists the folder itself and is marked as building, which is the second refusal.
    list_view(1, {L"a.jpg"}, {}, path(L"busy"));
    view_state(1).busy = kViewBuilding;
    on_next_dialog([](HWND dialog) { click(dialog, IDCANCEL); });
    EXPECT_EQ(open(kFolderRename), 0);
    EXPECT_FALSE(dialog_was_shown());
    EXPECT_TRUE(exists(path(L"busy")));
    // Neither refusal shows a message box.
    EXPECT_TRUE(dialog_views::boxes().empty());
}

}  // namespace
