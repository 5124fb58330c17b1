// Batch rename in the running program under Wine: the main window's "一括リネーム" command on the
// folder the active view lists, the dialog showing the settings file's slots, the list following
// the controls, the files on disk after "リネーム実行" (a file held open by another program is
// reported and the others are renamed), the view listing the new names, and the settings file
// written at exit.
#include "tests/dialogs/comment_running_program_win.h"

namespace {

using file_dialogs_app::file_names;
using file_dialogs_app::item_text;
using file_dialogs_app::press;
using file_dialogs_app::Rows;
using file_dialogs_app::type_over;

// The caption act_on_dialog and find_window use to pick out the rename dialog among the program's
// windows.
constexpr wchar_t kCaption[] = L"一括リネーム";

// True only for BST_CHECKED, so a three-state button left indeterminate counts as unchecked.
bool checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

bool enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// Reads the rows of the list view with id 5001, whose extended styles, column titles and widths
// the first test checks; each row pairs a file's current name with the name the dialog would give
// it.
Rows rows_of(HWND dialog) {
    return file_dialogs_app::list_rows(GetDlgItem(dialog, 5001));
}

// Adds nothing to FileDialogsApp; it gives these tests their own suite name.
class BatchRenameRunning : public file_dialogs_app::FileDialogsApp {};

TEST_F(BatchRenameRunning, SequenceFromTheSettingsFileRenamesOnDiskReportsALockedFileAndKeepsTheSettings) {
    SettingsFileBuilder settings;
    // The expectations below tie each slot to a control: 35=1 checks 5022 and not 5021, 36 and 37
    // fill 5031 and 5034 with 3 and 8, 38=1 checks 5041, 39=0 leaves 5042 clear, and 40 and 41
    // fill the texts 5043 and 5044.
    settings.integer(35, 1).integer(36, 3).integer(37, 8).integer(38, 1).integer(39, 0);
    settings.text(40, u"旅").text(41, u"z");
    // Three copies of one JPEG fixture and one PNG give four files, listed as a, b, c, x; that
    // order fixes which number each file takes.
    for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg"})
        ASSERT_TRUE(copy_fixture("jpeg/exif_be.jpg", name));
    ASSERT_TRUE(copy_fixture("shell/texts.png", L"x.png"));
    // The settings file is built before start_program, so the program runs with these slots.
    start_program(settings);
    show_folder();
    // Another program holds b.jpg open without letting it be renamed.
    HANDLE held = CreateFileW(path(L"b.jpg").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    // The handle shares read access only, so no other open may ask for the delete access a rename
    // needs; it stays open until the dialog has run the renaming.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    // Every default is the opposite of what the test expects, so if the callback never ran, each
    // check below fails rather than passing on a default.
    struct Opened {
        bool sequence = false, all = false, selected_enabled = true, front = false, end = true;
        bool end_edit_enabled = true, sequence_enabled = false, auto_update = false, update_enabled = true;
        std::wstring digits, start, front_text, end_text;
        LONG_PTR list_styles = 0;
        int widths[2] = {};
        std::wstring titles[2];
    } opened;
    // Snapshots of the list as opened, after a new start is typed and after 5042 is pressed, all
    // taken inside the callback before IDOK ends the dialog.
    Rows at_open, after_start, after_end;
    ASSERT_TRUE(act_on_dialog(kCommandBatchRename, kCaption, [&](HWND dialog) {
        opened.sequence = checked(dialog, 5022) && !checked(dialog, 5021);
        opened.all = checked(dialog, 5011);
        opened.selected_enabled = enabled(dialog, 5012);
        opened.sequence_enabled = enabled(dialog, 5031) && enabled(dialog, 5034) && enabled(dialog, 5035);
        opened.digits = item_text(dialog, 5031);
        opened.start = item_text(dialog, 5034);
        opened.front = checked(dialog, 5041);
        opened.end = checked(dialog, 5042);
        opened.front_text = item_text(dialog, 5043);
        opened.end_text = item_text(dialog, 5044);
        opened.end_edit_enabled = enabled(dialog, 5044);
        opened.auto_update = checked(dialog, 5050);
        opened.update_enabled = enabled(dialog, 5051);
        HWND list = GetDlgItem(dialog, 5001);
        opened.list_styles = SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
        for (int c = 0; c < 2; ++c) {
            opened.widths[c] = file_dialogs_app::column_width(list, c);
            opened.titles[c] = file_dialogs_app::column_title(list, c);
        }
        at_open = rows_of(dialog);
        // Start 8 becomes 1: every number shifts down, 旅008 to 旅001, still padded to three digits.
        type_over(dialog, 5034, L"1");
        after_start = rows_of(dialog);
        // Checking 5042 enables the end text, and its z, shown since opening, now goes between the
        // number and the extension.
        press(dialog, 5042);
        after_end = rows_of(dialog);
        press(dialog, IDOK);
    }));
    // Released only after the dialog returned, so the rename of b.jpg was tried while the handle
    // was open.
    CloseHandle(held);

    EXPECT_TRUE(opened.sequence);
    EXPECT_TRUE(opened.all);
    EXPECT_FALSE(opened.selected_enabled) << "nothing marked: all files, and no choice";
    EXPECT_TRUE(opened.sequence_enabled);
    EXPECT_EQ(opened.digits, L"3");
    EXPECT_EQ(opened.start, L"8");
    EXPECT_TRUE(opened.front);
    EXPECT_FALSE(opened.end);
    EXPECT_EQ(opened.front_text, L"旅");
    EXPECT_EQ(opened.end_text, L"z") << "the end text is shown even while it is not added";
    EXPECT_FALSE(opened.end_edit_enabled);
    EXPECT_TRUE(opened.auto_update);
    EXPECT_FALSE(opened.update_enabled);
    // Masked so any other extended style is ignored; both bits must be set.
    EXPECT_EQ(opened.list_styles & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT),
              LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(opened.titles[0], L"現ファイル名");
    EXPECT_EQ(opened.titles[1], L"新ファイル名");
    EXPECT_EQ(opened.widths[0], 135);
    EXPECT_EQ(opened.widths[1], 145);
    // With start 8 and 3 digits the four files take 008 to 011 in list order; x.png keeps its own
    // extension.
    EXPECT_EQ(at_open, (Rows{{L"a.jpg", L"旅008.jpg"},
                             {L"b.jpg", L"旅009.jpg"},
                             {L"c.jpg", L"旅010.jpg"},
                             {L"x.png", L"旅011.png"}}));
    EXPECT_EQ(after_start, (Rows{{L"a.jpg", L"旅001.jpg"},
                                 {L"b.jpg", L"旅002.jpg"},
                                 {L"c.jpg", L"旅003.jpg"},
                                 {L"x.png", L"旅004.png"}}));
    EXPECT_EQ(after_end, (Rows{{L"a.jpg", L"旅001z.jpg"},
                               {L"b.jpg", L"旅002z.jpg"},
                               {L"c.jpg", L"旅003z.jpg"},
                               {L"x.png", L"旅004z.png"}}));

    // b.jpg keeps its name and no file gets 旅002z.jpg, while c.jpg and x.png still get 003 and
    // 004: numbers follow the list, not the renames that succeed.
    const std::vector<std::wstring> on_disk = {L"b.jpg", L"旅001z.jpg", L"旅003z.jpg", L"旅004z.png"};
    EXPECT_EQ(file_names(folder_), on_disk);
    // Exactly one message box, the report of the failed file.
    ASSERT_EQ(options_test::g_boxes.size(), 1u);
    // The held name follows a CRLF, on its own line after the box's opening text.
    EXPECT_NE(options_test::g_boxes[0].text.find(L"\r\nb.jpg"), std::wstring::npos)
        << "the held file is named";
    EXPECT_EQ(options_test::g_boxes[0].text.find(L"a.jpg"), std::wstring::npos)
        << "only the file that kept its name";
    // The view lists the folder again.
    EXPECT_TRUE(running_app::pump_until(
        [&] { return view_state(g_shell.active_view).busy == kViewIdle && entry_names() == on_disk; }));

    // Slots 37 and 39 come back changed by the typed start and the press of 5042; the others keep
    // the values seeded above.
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(settings_int(file, 35, -1), 1);
    EXPECT_EQ(settings_int(file, 36, -1), 3);
    EXPECT_EQ(settings_int(file, 37, -1), 1);
    EXPECT_EQ(settings_int(file, 38, -1), 1);
    EXPECT_EQ(settings_int(file, 39, -1), 1);
    EXPECT_EQ(settings_string(file, 40), u"旅");
    EXPECT_EQ(settings_string(file, 41), u"z");
    settings_close_read(file);
}

TEST_F(BatchRenameRunning, StoredValuesOutOfRangeAreShownAndUsedWithinIt) {
    // Exactly 20 characters; the three appended below are what the dialog must cut.
    const std::u16string front = u"一二三四五六七八九十一二三四五六七八九十";
    SettingsFileBuilder settings;
    // 36=9 and 37=12345 lie beyond what the dialog takes; it shows 5 and 9999 instead.
    settings.integer(35, 1).integer(36, 9).integer(37, 12345).integer(38, 1).integer(39, 0);
    settings.text(40, front + u"超過分");
    ASSERT_TRUE(copy_fixture("jpeg/exif_be.jpg", L"a.jpg"));
    start_program(settings);
    show_folder();
    std::wstring digits, start, front_text;
    Rows rows;
    ASSERT_TRUE(act_on_dialog(kCommandBatchRename, kCaption, [&](HWND dialog) {
        digits = item_text(dialog, 5031);
        start = item_text(dialog, 5034);
        front_text = item_text(dialog, 5043);
        rows = rows_of(dialog);
        press(dialog, IDCANCEL);
    }));
    // The first 20 characters, all the dialog keeps of the stored text.
    const std::wstring cut = file_dialogs_app::wide(front);
    EXPECT_EQ(digits, L"5");
    EXPECT_EQ(start, L"9999");
    EXPECT_EQ(front_text, cut) << "an added text holds at most 20 characters";
    // 9999 padded to 5 digits gives 09999 after the cut front text.
    EXPECT_EQ(rows, (Rows{{L"a.jpg", cut + L"09999.jpg"}}));
    // IDCANCEL renames nothing.
    EXPECT_EQ(file_names(folder_), std::vector<std::wstring>{L"a.jpg"});

    // Controls the user left alone change no slot: the file keeps what it held.
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(settings_int(file, 36, -1), 9);
    EXPECT_EQ(settings_int(file, 37, -1), 12345);
    EXPECT_EQ(settings_string(file, 40), front + u"超過分");
    settings_close_read(file);
}

TEST_F(BatchRenameRunning, ShootingTimeForAllMarkedFilesEnterInTheFrontTextAndThenTheMarkedFileOnly) {
    SettingsFileBuilder settings;  // no rename slots: the defaults
    // Two copies of one JPEG share a shooting time, so the second name collides with the first.
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", L"IMG_0001.JPG"));
    ASSERT_TRUE(copy_fixture("jpeg/exif_le.jpg", L"IMG_0002.JPG"));
    ASSERT_TRUE(copy_fixture("shell/texts.png", L"x.png"));
    const std::vector<std::wstring> before = file_names(folder_);
    start_program(settings);
    show_folder();
    // The pump waits until the view reports all 3 marked before the dialog opens, since the
    // dialog's choice between all and marked files follows the marks.
    command(kCommandSelectAll);
    ASSERT_TRUE(running_app::pump_until([] { return view_state(g_shell.active_view).marked_count == 3; }));

    HWND dialog = nullptr;
    // Defaults again opposite to the expected values, so a step that never ran fails every check.
    bool exif = false, all = false, selected_enabled = true, sequence_enabled = true, stayed = false;
    std::wstring digits, start;
    Rows at_open, with_front;
    // Split into steps so that the keys posted in the first step are handled by the open dialog
    // before the second step checks it is still there.
    ASSERT_TRUE(run_steps([&] { command(kCommandBatchRename); },
                          {
                              [&] {
                                  dialog = file_dialogs_app::find_window(kCaption);
                                  // False while the dialog is not up yet, before any control is
                                  // read.
                                  if (!dialog) return false;
                                  exif = checked(dialog, 5021) && !checked(dialog, 5022);
                                  all = checked(dialog, 5011);
                                  selected_enabled = enabled(dialog, 5012);
                                  // Joined with ||, so the check passes only when both controls
                                  // are disabled.
                                  sequence_enabled = enabled(dialog, 5031) || enabled(dialog, 5034);
                                  digits = item_text(dialog, 5031);
                                  start = item_text(dialog, 5034);
                                  at_open = rows_of(dialog);
                                  // Pressing 5041 turns the front text on; one WM_CHAR then types
                                  // a into 5043, and the list follows at once.
                                  press(dialog, 5041);
                                  HWND edit = GetDlgItem(dialog, 5043);
                                  SetFocus(edit);
                                  SendMessageW(edit, WM_CHAR, L'a', 1);
                                  with_front = rows_of(dialog);
                                  // Enter as the keyboard gives it: the dialog manager turns it
                                  // into the default button, "リネーム実行".
                                  PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
                                  PostMessageW(edit, WM_KEYUP, VK_RETURN, 0xC01C0001);
                                  return true;
                              },
                              [&] {
                                  // Still a window after the posted Enter, so the keys did not
                                  // start the renaming.
                                  stayed = IsWindow(dialog) != FALSE;
                                  // A click on "キャンセル" takes the focus from the text first.
                                  SetFocus(GetDlgItem(dialog, IDCANCEL));
                                  press(dialog, IDCANCEL);
                                  return true;
                              },
                              [&] { return !IsWindow(dialog); },
                          }));
    EXPECT_TRUE(exif);
    EXPECT_TRUE(all);
    EXPECT_FALSE(selected_enabled) << "every file is marked: all files, and no choice";
    EXPECT_FALSE(sequence_enabled);
    // With no rename slots the dialog shows 2 digits and start 0, though those controls are
    // disabled.
    EXPECT_EQ(digits, L"2");
    EXPECT_EQ(start, L"0");
    // Both JPEGs take their shooting time and the second, repeating the first, gets +1; x.png is
    // expected as x+1.png.
    EXPECT_EQ(at_open, (Rows{{L"IMG_0001.JPG", L"20210304_050607.JPG"},
                             {L"IMG_0002.JPG", L"20210304_050607+1.JPG"},
                             {L"x.png", L"x+1.png"}}));
    // The front text goes before every name, the +1 names included.
    EXPECT_EQ(with_front, (Rows{{L"IMG_0001.JPG", L"a20210304_050607.JPG"},
                                {L"IMG_0002.JPG", L"a20210304_050607+1.JPG"},
                                {L"x.png", L"ax.png"}}));
    EXPECT_TRUE(stayed) << "Enter in the front text does not start the renaming";
    // Neither Enter nor the cancel changed the folder.
    EXPECT_EQ(file_names(folder_), before);

    // Only IMG_0002.JPG marked: its new name no longer collides with a name renamed before it.
    ctrl_click_file(L"IMG_0001.JPG");
    ctrl_click_file(L"x.png");
    // Each Ctrl-click toggles one mark, leaving IMG_0002.JPG the only file marked.
    ASSERT_EQ(view_state(g_shell.active_view).marked_count, 1);
    bool selected = false;
    Rows marked_only;
    // The front text a typed in the cancelled dialog still shapes the names here.
    ASSERT_TRUE(act_on_dialog(kCommandBatchRename, kCaption, [&](HWND d) {
        selected = checked(d, 5012) && enabled(d, 5012) && !checked(d, 5011);
        marked_only = rows_of(d);
        press(d, IDOK);
    }));
    EXPECT_TRUE(selected);
    // No +1 now: with IMG_0001.JPG out of the list, nothing before it takes the shooting-time
    // name.
    EXPECT_EQ(marked_only, (Rows{{L"IMG_0002.JPG", L"a20210304_050607.JPG"}}));
    const std::vector<std::wstring> on_disk = {L"IMG_0001.JPG", L"a20210304_050607.JPG", L"x.png"};
    EXPECT_EQ(file_names(folder_), on_disk);
    // No failure box: the one marked file was renamed.
    EXPECT_TRUE(options_test::g_boxes.empty());
    EXPECT_TRUE(running_app::pump_until(
        [&] { return view_state(g_shell.active_view).busy == kViewIdle && entry_names() == on_disk; }));

    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    // Slot 35 holds 0, matching the opening state where 5021 was checked; 38 and 40 keep the front
    // option and its a.
    EXPECT_EQ(settings_int(file, 35, -1), 0);
    EXPECT_EQ(settings_int(file, 38, -1), 1);
    EXPECT_EQ(settings_string(file, 40), u"a");
    settings_close_read(file);
}

}  // namespace
