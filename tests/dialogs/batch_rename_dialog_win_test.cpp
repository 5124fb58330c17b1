// The batch rename dialog under Wine, opened by the main window's batch rename command on a
// view of a scratch folder: the list it builds, the names on disk after "リネーム実行", a file
// held open by another program, and the settings its controls change.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/command_rules.h"
#include "shell/main_commands.h"
#include "tests/dialogs/comment_dialog_driver_win.h"
#include "tests/dialogs/comment_test_views_win.h"

namespace {

using dialog_driver::click;
using dialog_driver::dialog_was_shown;
using dialog_driver::list_cell;
using dialog_driver::list_rows;
using dialog_driver::on_next_dialog;
using dialog_views::folder_names;

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Pairs each row's first column, the current name, with its second column, the new name, from list
// control 5001.
Pairs list_pairs(HWND dialog) {
    HWND list = GetDlgItem(dialog, 5001);
    Pairs pairs;
    for (int i = 0; i < list_rows(list); ++i)
        pairs.emplace_back(list_cell(list, i, 0), list_cell(list, i, 1));
    return pairs;
}

class BatchRename : public dialog_views::ViewsTest {
protected:
    // Resets the shared rename settings, because the dialog writes its controls back into them
    // even on cancel. The tests show rename_option 0 as the shooting-time basis. rename_values[0]
    // is the digit count and rename_values[1] is the sequence start.
    void SetUp() override {
        dialog_views::ViewsTest::SetUp();
        MainSettings& s = g_shell.main_settings;
        s.rename_option = 0;
        s.rename_values[0] = 2;
        s.rename_values[1] = 0;
        s.rename_flags[0] = s.rename_flags[1] = 0;
        s.rename_texts[0].clear();
        s.rename_texts[1].clear();
    }

    // Sends the batch rename command straight to the main command handler. Each test reads the
    // dialog's results once this returns.
    void batch_rename_command() { on_main_command(nullptr, MAKEWPARAM(kCommandBatchRename, 0), 0); }
};

TEST_F(BatchRename, RenamesByShootingTimeAndKeepsNamesUnique) {
    ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_le.jpg", path(L"IMG_0001.JPG")));
    ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_le.jpg", path(L"IMG_0002.JPG")));
    ASSERT_TRUE(dialog_views::copy_fixture("shell/texts.png", path(L"x.png")));
    // Nothing is selected in the view, so every file is listed.
    list_view(0, {L"IMG_0001.JPG", L"IMG_0002.JPG", L"x.png"}, {});
    Pairs shown;
    bool selected_enabled = true;
    on_next_dialog([&](HWND dialog) {
        shown = list_pairs(dialog);
        // Check box 5012, the only-selected choice, is disabled when nothing is selected.
        selected_enabled = IsWindowEnabled(GetDlgItem(dialog, 5012)) != FALSE;
        click(dialog, IDOK);
    });
    batch_rename_command();
    ASSERT_TRUE(dialog_was_shown());
    // Both JPEGs carry the same shooting time, so the second one gets +1. x.png has no date and
    // keeps its base name, and it gets +1 because x.png itself is still taken in the folder.
    const Pairs expected = {{L"IMG_0001.JPG", L"20210304_050607.JPG"},
                            {L"IMG_0002.JPG", L"20210304_050607+1.JPG"},
                            {L"x.png", L"x+1.png"}};
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(selected_enabled);
    EXPECT_EQ(folder_names(folder_),
              (std::vector<std::wstring>{L"20210304_050607+1.JPG", L"20210304_050607.JPG", L"x+1.png"}));
    // A rename with no failures raises no message box.
    EXPECT_TRUE(dialog_views::boxes().empty());
}

TEST_F(BatchRename, SequenceWithTextsFollowsTheControlsAndCancelRenamesNothing) {
    for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg"})
        ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_be.jpg", path(name)));
    // Selecting rows 0 and 2 lists only a.jpg and c.jpg, and 5012 starts checked.
    list_view(0, {L"a.jpg", L"b.jpg", L"c.jpg"}, {0, 2});
    Pairs shown;
    bool only_selected = false;
    on_next_dialog([&](HWND dialog) {
        only_selected = IsDlgButtonChecked(dialog, 5012) == BST_CHECKED;
        // These steps choose the sequence basis, set 3 digits and a start of 8, then turn on the
        // front text and fill it in. The settings checks further down show the same values.
        click(dialog, 5022);
        SetDlgItemTextW(dialog, 5031, L"3");
        SetDlgItemTextW(dialog, 5034, L"8");
        click(dialog, 5041);
        SetDlgItemTextW(dialog, 5043, L"旅");
        shown = list_pairs(dialog);
        click(dialog, IDCANCEL);
    });
    batch_rename_command();
    ASSERT_TRUE(dialog_was_shown());
    EXPECT_TRUE(only_selected);
    const Pairs expected = {{L"a.jpg", L"旅008.jpg"}, {L"c.jpg", L"旅009.jpg"}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(folder_names(folder_), (std::vector<std::wstring>{L"a.jpg", L"b.jpg", L"c.jpg"}));
    // The settings stay changed after cancel.
    const MainSettings& s = g_shell.main_settings;
    EXPECT_EQ(s.rename_option, 1);
    EXPECT_EQ(s.rename_values[0], 3);
    EXPECT_EQ(s.rename_values[1], 8);
    EXPECT_EQ(s.rename_flags[0], 1);
    EXPECT_EQ(s.rename_texts[0], u"旅");
}

TEST_F(BatchRename, ALockedFileIsReportedAndTheOthersAreRenamed) {
    for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg"})
        ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_be.jpg", path(name)));
    g_shell.main_settings.rename_option = 1;
    list_view(0, {L"a.jpg", L"b.jpg", L"c.jpg"}, {});
    // Another program holds b.jpg open without letting it be moved.
    HANDLE held = CreateFileW(path(L"b.jpg").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    on_next_dialog([](HWND dialog) { click(dialog, IDOK); });
    batch_rename_command();
    // The handle is closed only after the command, so the lock lasts through the whole rename.
    CloseHandle(held);
    ASSERT_TRUE(dialog_was_shown());
    // The sequence starts at 0 with 2 digits. b.jpg's failed rename still uses up 01, so c.jpg
    // becomes 02.
    EXPECT_EQ(folder_names(folder_), (std::vector<std::wstring>{L"00.jpg", L"02.jpg", L"b.jpg"}));
    ASSERT_EQ(dialog_views::boxes().size(), 1u);
    // The single message box names the failed file on a line of its own.
    EXPECT_NE(dialog_views::boxes()[0].find(L"\r\nb.jpg"), std::wstring::npos);
}

TEST_F(BatchRename, EnterInAnAddedTextDoesNotRename) {
    ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_be.jpg", path(L"a.jpg")));
    g_shell.main_settings.rename_option = 1;
    // This turns on the end text, whose edit control is 5044.
    g_shell.main_settings.rename_flags[1] = 1;
    list_view(0, {L"a.jpg"}, {});
    bool stayed = false;
    on_next_dialog([&](HWND dialog) {
        HWND edit = GetDlgItem(dialog, 5044);
        SetFocus(edit);
        // This tells the dialog that the end-text edit has taken focus.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(5044, EN_SETFOCUS), LPARAM(edit));
        // The dialog manager turns Enter into the default button's command.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
        // The dialog is still open, so the IDOK command did not end it.
        stayed = IsWindow(dialog) != FALSE;
        SetFocus(GetDlgItem(dialog, IDCANCEL));
        click(dialog, IDCANCEL);
    });
    batch_rename_command();
    EXPECT_TRUE(stayed);
    // The file keeps its name.
    EXPECT_EQ(folder_names(folder_), std::vector<std::wstring>{L"a.jpg"});
}

}  // namespace
