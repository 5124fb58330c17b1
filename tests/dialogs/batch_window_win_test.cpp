// The batch conversion window in the running program: opened by its command on a listed
// folder, its help, its output folder history, its pages and their rules as clicks and typing
// drive them, and what its close leaves in the settings file.
#include "tests/dialogs/batch_window_test_support.h"
#include "tests/dialogs/comment_dialog_driver_win.h"

namespace {

using namespace batch_test;

class BatchWindowWin : public BatchWindowTest {};

std::wstring history_folder(int i) {
    return L"C:\\history\\" + std::to_wstring(i);
}

// The window opens from the command with the view's folder at the top of the output history,
// shows its help as the setting asks, and gives its help, page values and history back to the
// settings file when its close box closes it.
TEST_F(BatchWindowWin, OpensWithTheHelpAndHistoryAndItsCloseKeepsThem) {
    ASSERT_TRUE(write_picture(in(L"a.png"), 40, 30, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"b.png"), 40, 30, kBatchFormatPng));
    SettingsFileBuilder settings;
    for (int i = 0; i < 32; ++i) settings.text(164 + i, u16w(history_folder(i)));
    settings.integer(94, kBatchFormatPng).integer(96, 55).integer(105, 2).integer(107, 12);
    start(settings, true);
    list_input(2);
    PostMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(kCommandBatchConversion, 0), 0);
    // The help comes up over the new window; its box turns the help off for the next time.
    HWND help = wait_for_dialog(L"一括変換操作");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(SendMessageW(GetDlgItem(help, 6791), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageW(GetDlgItem(help, 6791), BM_SETCHECK, BST_CHECKED, 0);
    PostMessageW(help, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(pump_until([&] { return !IsWindow(help); }));
    EXPECT_EQ(g_shell.main_settings.help_at_start[4], 0);

    HWND batch = batch_window();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(text_of(batch), L"一括変換");
    wchar_t cls[64] = {};
    GetClassNameW(batch, cls, 64);
    EXPECT_STREQ(cls, L"Pexaron_cvtmain_class");
    RECT client = {};
    GetClientRect(batch, &client);
    EXPECT_EQ(client.right, 540);
    EXPECT_EQ(client.bottom, 496);
    // Placed from the main window's rectangle with the client size, not the outer one.
    RECT main = {};
    RECT at = {};
    GetWindowRect(g_shell.main_window, &main);
    GetWindowRect(batch, &at);
    EXPECT_EQ(at.left, main.left + ((main.right - main.left - 540) >> 1));
    EXPECT_EQ(at.top, main.top + ((main.bottom - main.top - 496) >> 1));
    EXPECT_EQ(text_of(GetDlgItem(panel(), 3002)), input_);
    // The view's folder went on top; the oldest of the 32 went.
    ASSERT_EQ(combo_count(), 32);
    EXPECT_EQ(combo_item(0), input_);
    EXPECT_EQ(combo_item(1), history_folder(0));
    EXPECT_EQ(combo_item(31), history_folder(30));
    EXPECT_EQ(text_of(GetDlgItem(panel(), 3004)), input_);
    // Nothing is marked: "選択済み" cannot be chosen.
    EXPECT_TRUE(checked(3104));
    EXPECT_FALSE(enabled(3105));
    EXPECT_EQ(SendMessageW(page(3102), CB_GETCURSEL, 0, 0), kBatchFormatPng);
    EXPECT_EQ(text_of(page(3121)), L"55");
    EXPECT_TRUE(checked(3163));
    EXPECT_EQ(text_of(page(3168)), L"12");

    // Changes on both pages, then the close box.
    type(3121, L"88");
    click_page(3170);
    type(3171, L"x_", false);
    choose(3150, 2);
    hold_for_screenshot(L"general_page");
    SendMessageW(tab(), TCM_SETCURSEL, 1, 0);
    NMHDR change = {tab(), 3020, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(panel(), WM_NOTIFY, 3020, reinterpret_cast<LPARAM>(&change));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(tab(), 3023)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(tab(), 3021)));
    click_page(3240);
    type(3241, L"-35");
    hold_for_screenshot(L"detail_page");
    ASSERT_TRUE(close_batch_window());

    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    const std::pair<int, int32_t> slots[] = {
        {46, 0}, {94, kBatchFormatPng}, {96, 88}, {104, 2}, {108, 1}, {124, 1}, {125, -35}};
    for (const auto& [slot, expected] : slots) EXPECT_EQ(settings_int(file, slot, -9999), expected) << slot;
    EXPECT_EQ(settings_string(file, 110), u"x_");
    EXPECT_EQ(settings_string(file, 164), u16w(input_));
    EXPECT_EQ(settings_string(file, 165), u16w(history_folder(0)));
    EXPECT_EQ(settings_string(file, 195), u16w(history_folder(30)));
    settings_close_read(file);
}

// Opened again on a folder that is already the top entry, the history stays as it was; marks
// on some files choose "選択済み"; the help stays shut when the setting says so, and the main
// window's help menu shows it.
TEST_F(BatchWindowWin, ATopFolderKeepsTheHistoryAndMarksChooseTheSelection) {
    for (const wchar_t* name : {L"a.png", L"b.png", L"c.png"})
        ASSERT_TRUE(write_picture(in(name), 30, 20, 1));
    SettingsFileBuilder settings;
    settings.text(164, u16w(input_)).text(165, u"C:\\second");
    start(settings);
    list_input(3, {0, 2});
    ASSERT_NE(open_batch_window(), nullptr);
    EXPECT_EQ(batch_thread_window(L"#32770"), nullptr);
    ASSERT_EQ(combo_count(), 2);
    EXPECT_EQ(combo_item(0), input_);
    EXPECT_EQ(combo_item(1), L"C:\\second");
    EXPECT_TRUE(checked(3105));
    EXPECT_TRUE(enabled(3105));
    // A second command while the window exists starts nothing.
    HWND batch = batch_window();
    PostMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(kCommandBatchConversion, 0), 0);
    pump_for(200);
    EXPECT_EQ(batch_window(), batch);
    ASSERT_TRUE(close_batch_window());

    // All marked: "選択済み" adds nothing and is disabled.
    ctrl_click_cell(1);
    ASSERT_TRUE(pump_until([] { return view_state(0).marked_count == 3; }));
    ASSERT_NE(open_batch_window(), nullptr);
    EXPECT_TRUE(checked(3104));
    EXPECT_FALSE(enabled(3105));
    ASSERT_TRUE(close_batch_window());

    // The help from the main window's help menu, run in the main window's own modal loop.
    int was_checked = -1;
    dialog_driver::on_next_dialog([&](HWND help) {
        was_checked = SendMessageW(GetDlgItem(help, 6791), BM_GETCHECK, 0, 0) == BST_CHECKED;
        SendMessageW(GetDlgItem(help, 6791), BM_SETCHECK, BST_UNCHECKED, 0);
        PostMessageW(help, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    PostMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(kCommandHelpBatch, 0), 0);
    ASSERT_TRUE(pump_until([] { return dialog_driver::script().ran; }));
    pump_for(100);
    EXPECT_TRUE(dialog_driver::dialog_was_shown());
    EXPECT_EQ(dialog_driver::script().caption, L"一括変換操作");
    EXPECT_EQ(was_checked, 1);
    EXPECT_EQ(g_shell.main_settings.help_at_start[4], 1);
}

// The pages' rules as a user meets them: the format picks the option group, the depths and the
// detail checks; a new format resets the depth; the lossless transform disables every pixel
// step; typed amounts settle in range with the trackbar following; reading the controls turns
// off what would do nothing.
TEST_F(BatchWindowWin, PagesFollowTheFormatAndSettleWhatIsTyped) {
    ASSERT_TRUE(write_picture(in(L"a.png"), 30, 20, kBatchFormatPng));
    SettingsFileBuilder settings;
    start(settings);
    list_input(1);
    ASSERT_NE(open_batch_window(), nullptr);
    // Every amount is 0: each trackbar's thumb stands in the middle of its channel.
    for (int bar : {3233, 3243, 3253, 3263}) {
        RECT thumb = {};
        RECT channel = {};
        SendMessageW(page(bar), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        SendMessageW(page(bar), TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        EXPECT_NEAR((thumb.left + thumb.right) / 2, (channel.left + channel.right) / 2, 2) << bar;
    }
    // JPEG by default: quality shown, size target off.
    EXPECT_TRUE(IsWindowVisible(page(3121)));
    EXPECT_FALSE(IsWindowVisible(page(3112)));
    EXPECT_TRUE(enabled(3121));
    EXPECT_FALSE(enabled(3127));
    click_page(3126);
    ASSERT_TRUE(pump_until([&] { return enabled(3127) && !enabled(3121); }));

    choose(3102, kBatchFormatPng);
    EXPECT_TRUE(IsWindowVisible(page(3112)));
    EXPECT_FALSE(IsWindowVisible(page(3121)));
    EXPECT_TRUE(enabled(3206));
    click_page(3206);  // 2bit
    ASSERT_TRUE(pump_until([&] { return checked(3206); }));
    EXPECT_EQ(text_of(page(3191)), L"深度");
    choose(3102, kBatchFormatBmp);
    EXPECT_TRUE(checked(3202));
    EXPECT_FALSE(checked(3206));
    EXPECT_FALSE(enabled(3206));
    EXPECT_TRUE(IsWindowVisible(page(3115)));
    EXPECT_EQ(text_of(page(3191)), L"設定なし");

    // Depth radios and detail checks per format, as the table of the pages has them.
    struct Row {
        int format;
        bool depth[6];  // 24, 8, 4, 2, 1, grey
        bool interlace, progressive, comment;
    };
    const Row rows[] = {
        {kBatchFormatBmp, {1, 1, 1, 0, 1, 0}, 0, 0, 0},
        {kBatchFormatPng, {1, 1, 1, 1, 1, 1}, 1, 0, 1},
        {kBatchFormatJpeg, {1, 0, 0, 0, 0, 1}, 0, 1, 1},
        {kBatchFormatTiff, {1, 1, 1, 0, 1, 1}, 0, 0, 0},
        {kBatchFormatGif, {0, 1, 1, 1, 1, 0}, 1, 0, 0},
        {kBatchFormatJpegTransform, {1, 0, 0, 0, 0, 1}, 0, 1, 1},
    };
    for (const Row& r : rows) {
        choose(3102, r.format);
        for (int d = 0; d < 6; ++d) EXPECT_EQ(enabled(3203 + d), r.depth[d]) << r.format << "/" << d;
        EXPECT_EQ(enabled(3210), r.interlace) << r.format;
        EXPECT_EQ(enabled(3211), r.progressive) << r.format;
        EXPECT_EQ(enabled(3212), r.comment) << r.format;
        EXPECT_EQ(enabled(3213), r.comment) << r.format;
        const bool pixels = r.format != kBatchFormatJpegTransform;
        EXPECT_EQ(enabled(3142), pixels) << r.format;
        EXPECT_EQ(enabled(3148), pixels) << r.format;
        EXPECT_EQ(enabled(3221), pixels) << r.format;
        EXPECT_EQ(enabled(3263), pixels) << r.format;
        EXPECT_EQ(enabled(3271), pixels) << r.format;
        EXPECT_EQ(enabled(3282), pixels) << r.format;
        EXPECT_EQ(IsWindowVisible(page(3131)) != FALSE, r.format == kBatchFormatJpegTransform) << r.format;
    }
    choose(3102, kBatchFormatPng);

    // Typing 150 into the hue moves the trackbar to 180 at once; leaving the edit shows 180.
    type(3261, L"150", false);
    SendMessageW(page(3260), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetParent(page(3261)), WM_COMMAND, MAKEWPARAM(3261, EN_CHANGE),
                 reinterpret_cast<LPARAM>(page(3261)));
    EXPECT_EQ(SendMessageW(page(3263), TBM_GETPOS, 0, 0), 150);
    type(3261, L"250", false);
    SendMessageW(GetParent(page(3261)), WM_COMMAND, MAKEWPARAM(3261, EN_CHANGE),
                 reinterpret_cast<LPARAM>(page(3261)));
    EXPECT_EQ(SendMessageW(page(3263), TBM_GETPOS, 0, 0), 180);
    type(3261, L"250");
    EXPECT_EQ(text_of(page(3261)), L"180");
    // The trackbar writes its end position into the edit.
    SendMessageW(page(3253), TBM_SETPOS, TRUE, -40);
    SendMessageW(GetParent(page(3253)), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                 reinterpret_cast<LPARAM>(page(3253)));
    EXPECT_EQ(text_of(page(3251)), L"-40");
    type(3121, L"0");
    EXPECT_EQ(text_of(page(3121)), L"1");
    type(3165, L"9");
    EXPECT_EQ(text_of(page(3165)), L"5");
    type(3168, L"");
    EXPECT_EQ(text_of(page(3168)), L"0");

    // A brightness of 0 with its box checked, a reduce mode of size 0 and trimming with four zero
    // margins are all turned off when the controls are read (here by the close).
    click_page(3230);
    type(3231, L"0");
    choose(3142, 3);
    type(3144, L"0", false);
    click_page(3271);
    ASSERT_TRUE(pump_until([&] { return checked(3230) && checked(3271); }));
    EXPECT_TRUE(enabled(3144));
    click_page(3192);  // "リセット" keeps the amounts
    ASSERT_TRUE(pump_until([&] { return !checked(3260) && !checked(3230); }));
    EXPECT_EQ(text_of(page(3261)), L"180");
    EXPECT_EQ(text_of(page(3191)), L"設定なし");
    click_page(3230);
    click_page(3271);
    ASSERT_TRUE(pump_until([&] { return checked(3230) && checked(3271); }));
    EXPECT_EQ(text_of(page(3191)), L"明るさ, トリミング");
    ASSERT_TRUE(close_batch_window());
    SettingsReader file = close_and_read_settings();
    const std::pair<int, int32_t> slots[] = {{101, 0}, {122, 0}, {130, 0}, {129, 180}, {127, -40}, {98, 1}};
    for (const auto& [slot, expected] : slots) EXPECT_EQ(settings_int(file, slot, -9999), expected) << slot;
    settings_close_read(file);
}

// Keys as the keyboard gives them, to whichever window has the focus.
void press_key(WORD key) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = key;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// The prefix, suffix and sub-folder take 20 characters: longer texts in the settings file come
// up as their first 20 and name the run's folder and files so; typing past 20 keeps 20, which
// the close writes back.
TEST_F(BatchWindowWin, NameTextsTakeTwentyCharactersFromTheFileAndFromTheKeys) {
    ASSERT_TRUE(write_picture(in(L"a.png"), 30, 20, kBatchFormatPng));
    const std::wstring prefix = L"PREFIX-abcdefghijklmnopqrstuvw";
    const std::wstring suffix = L"-suffix_0123456789ABCDEFGHIJKL";
    const std::wstring sub = L"sub folder 0123456789 abcdefgh";
    ASSERT_EQ(prefix.size(), 30u);
    ASSERT_EQ(suffix.size(), 30u);
    ASSERT_EQ(sub.size(), 30u);
    SettingsFileBuilder settings;
    settings.integer(94, kBatchFormatPng).integer(108, 1).integer(109, 1).integer(112, 1);
    settings.text(110, u16w(prefix)).text(111, u16w(suffix)).text(113, u16w(sub));
    start(settings);
    list_input(1);
    ASSERT_NE(open_batch_window(), nullptr);
    const std::pair<int, std::wstring> edits[] = {{3171, prefix}, {3173, suffix}, {3175, sub}};
    for (const auto& [id, stored] : edits) {
        EXPECT_EQ(text_of(page(id)), stored.substr(0, 20)) << id;
        EXPECT_EQ(SendMessageW(page(id), EM_GETLIMITTEXT, 0, 0), 20) << id;
    }
    set_output_folder(output_);
    ASSERT_TRUE(run_and_wait(0));
    ASSERT_EQ(box_count(), 1u);
    EXPECT_EQ(boxes()[0].caption, L"変換完了");
    EXPECT_EQ(folder_names(out(sub.substr(0, 20))),
              std::vector<std::wstring>{prefix.substr(0, 20) + L"a" + suffix.substr(0, 20) + L".png"});

    // Keys typed over the prefix: 25 letters, then Home, whose caret at the start tells that the
    // edit has handled every key before it.
    HWND edit = page(3171);
    HWND batch = batch_window();
    const DWORD batch_thread = GetWindowThreadProcessId(batch, nullptr);
    ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), batch_thread, TRUE));
    SendMessageW(batch, WM_ACTIVATE, WA_ACTIVE, 0);
    SetForegroundWindow(batch);
    SetFocus(edit);
    ASSERT_EQ(GetFocus(), edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (int i = 0; i < 25; ++i) press_key('Q');
    press_key(VK_HOME);
    const bool handled = pump_until([&] {
        DWORD start = 1, end = 1;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return start == 0 && end == 0;
    });
    AttachThreadInput(GetCurrentThreadId(), batch_thread, FALSE);
    const std::wstring typed = text_of(edit);
    ASSERT_TRUE(handled) << "the keys did not reach the edit: " << std::string(typed.begin(), typed.end());
    EXPECT_EQ(typed, std::wstring(20, L'q'));
    ASSERT_TRUE(close_batch_window());
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(settings_string(file, 110), std::u16string(20, u'q'));
    EXPECT_EQ(settings_string(file, 111), u16w(suffix.substr(0, 20)));
    EXPECT_EQ(settings_string(file, 113), u16w(sub.substr(0, 20)));
    settings_close_read(file);
}

// "設定" opens the folder chooser; the folder it returns goes to the top of the history, in
// front of the folders that were there.
TEST_F(BatchWindowWin, TheFolderChooserPutsItsFolderOnTop) {
    ASSERT_TRUE(write_picture(in(L"a.png"), 30, 20, kBatchFormatPng));
    SettingsFileBuilder settings;
    settings.text(164, u"C:\\first");
    start(settings);
    list_input(1);
    ASSERT_NE(open_batch_window(), nullptr);
    set_output_folder(output_);
    click_panel(3005);
    HWND chooser = wait_for_dialog(nullptr);
    ASSERT_NE(chooser, nullptr);
    hold_for_screenshot(L"folder_chooser");
    PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(pump_until([&] { return !IsWindow(chooser); }));
    ASSERT_TRUE(pump_until([&] { return combo_count() == 3; }));
    const std::wstring top = combo_item(0);
    const DWORD attributes = GetFileAttributesW(top.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        << std::string(top.begin(), top.end());
    EXPECT_EQ(text_of(GetDlgItem(panel(), 3004)), top);
    EXPECT_EQ(combo_item(1), input_);
    EXPECT_EQ(combo_item(2), L"C:\\first");
}

}  // namespace
