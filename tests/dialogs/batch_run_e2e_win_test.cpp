// Batch conversion runs in the running program, from "変換" to the files on disk: marked files
// into a new sub-folder with names, a comment and the HTML index; the refusals before a run;
// stopping with Esc; a run whose every file fails; and closing the program during a run.
#include "tests/dialogs/batch_window_test_support.h"

namespace {

using namespace batch_test;

class BatchRunE2E : public BatchWindowTest {};

// Bytes that start like a PNG file and are nothing else: every reader refuses them.
bool write_broken(const std::wstring& path) {
    return write_bytes(u16w(path), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 1, 'x'});
}

std::vector<uint8_t> bytes_of(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    (void)read_bytes(u16w(path), &bytes);
    return bytes;
}

// The text of the JPEG file's comment segment, empty when it has none.
std::string jpeg_comment(const std::wstring& path) {
    const std::vector<uint8_t> b = bytes_of(path);
    for (size_t i = 2; i + 4 <= b.size() && b[i] == 0xFF;) {
        const uint8_t marker = b[i + 1];
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (marker == 0xFE) return std::string(b.begin() + long(i + 4), b.begin() + long(i + 2 + length));
        if (marker == 0xDA) break;
        i += 2 + length;
    }
    return {};
}

std::wstring report(int inputs, int outputs) {
    return L"入力ファイル数  " + std::to_wstring(inputs) + L"\n出力ファイル数  " + std::to_wstring(outputs) +
           L"\n    ";
}

TEST_F(BatchRunE2E, MarkedFilesGoIntoANewSubfolderWithTheirNamesCommentAndIndex) {
    const struct {
        const wchar_t* name;
        int32_t width, height, format;
    } files[] = {{L"a&b.png", 320, 240, kBatchFormatPng},
                 {L"b.bmp", 640, 480, kBatchFormatBmp},
                 {L"c.png", 400, 400, kBatchFormatPng},
                 {L"d.png", 401, 300, kBatchFormatPng},
                 {L"e.png", 50, 50, kBatchFormatPng}};
    for (const auto& f : files) ASSERT_TRUE(write_picture(in(f.name), f.width, f.height, f.format));
    SettingsFileBuilder settings;
    settings.integer(94, kBatchFormatJpeg).integer(135, 1).integer(112, 1).integer(108, 1).text(110, u"x_");
    settings.integer(119, 1).text(120, u"old note");
    start(settings);
    list_input(5, {0, 1, 2, 3});
    ASSERT_NE(open_batch_window(), nullptr);
    EXPECT_TRUE(checked(3105));
    set_output_folder(output_);
    // "作成" opens the comment dialog on the comment the run writes.
    click_page(3213);
    HWND comment = wait_for_dialog(L"コメント作成");
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(text_of(GetDlgItem(comment, 5910)), L"old note");
    SendMessageW(GetDlgItem(comment, 5910), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"一括 note"));
    PostMessageW(comment, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(pump_until([&] { return !IsWindow(comment); }));

    ASSERT_TRUE(run_and_wait(0));
    const std::vector<Box> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, L"変換完了");
    EXPECT_EQ(shown[0].text, report(4, 4));
    EXPECT_EQ(text_of(batch_window()), L"一括変換");
    EXPECT_EQ(combo_item(0), output_);

    const std::wstring sub = out(L"Output");
    EXPECT_EQ(folder_names(sub),
              (std::vector<std::wstring>{L"Output.html", L"x_a&b.jpg", L"x_b.jpg", L"x_c.jpg", L"x_d.jpg"}));
    EXPECT_EQ(picture_size(sub + L"\\x_a&b.jpg"), std::make_pair(320, 240));
    EXPECT_EQ(picture_size(sub + L"\\x_b.jpg"), std::make_pair(640, 480));
    EXPECT_EQ(picture_size(sub + L"\\x_d.jpg"), std::make_pair(401, 300));
    // The comment in the system code page (932 on this test bed).
    EXPECT_EQ(jpeg_comment(sub + L"\\x_c.jpg"), "\x88\xea\x8a\x87 note");
    const std::vector<uint8_t> html = bytes_of(sub + L"\\Output.html");
    EXPECT_EQ(std::string(html.begin(), html.end()),
              "<img src=\"x_a&amp;b.jpg\" width=\"320\" height=\"240\" alt=\"\">\r\n"
              "<img src=\"x_c.jpg\" width=\"400\" height=\"400\" alt=\"\">\r\n");
    // The inputs are where they were, untouched.
    EXPECT_EQ(folder_names(input_),
              (std::vector<std::wstring>{L"a&b.png", L"b.bmp", L"c.png", L"d.png", L"e.png"}));
}

TEST_F(BatchRunE2E, RefusalsComeBeforeAnythingIsWritten) {
    ASSERT_TRUE(write_picture(in(L"a.png"), 30, 20, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"b.png"), 30, 20, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"c.jpg"), 30, 20, kBatchFormatJpeg));
    SettingsFileBuilder settings;
    start(settings);
    list_input(3, {0, 1});
    ASSERT_NE(open_batch_window(), nullptr);
    struct Case {
        std::wstring folder;
        int format;
        std::wstring text;
    };
    const Case cases[] = {
        {L"relative\\out", kBatchFormatPng, L"出力フォルダが無効です。"},
        {output_ + L"\\missing", kBatchFormatPng, L"出力フォルダが無効です。"},
        // The marked files are PNG files: nothing for the lossless transform.
        {output_, kBatchFormatJpegTransform, L"対象ファイルがありません。"},
    };
    for (const Case& c : cases) {
        clear_boxes();
        set_output_folder(c.folder);
        choose(3102, c.format);
        click_panel(3013);
        ASSERT_TRUE(wait_for_boxes(1));
        EXPECT_EQ(boxes()[0].text, c.text);
        EXPECT_EQ(boxes()[0].caption, L"Error");
        EXPECT_TRUE(folder_names(output_).empty());
    }
    // A sub-folder whose name a file already holds cannot be made.
    choose(3102, kBatchFormatPng);
    set_output_folder(output_);
    ASSERT_TRUE(write_bytes(u16w(out(L"taken")), {'x'}));
    click_page(3174);
    ASSERT_TRUE(pump_until([&] { return checked(3174) && enabled(3175); }));
    type(3175, L"taken");
    clear_boxes();
    click_panel(3013);
    ASSERT_TRUE(wait_for_boxes(1));
    EXPECT_EQ(boxes()[0].text, L"フォルダ作成に失敗しました。");
    EXPECT_EQ(boxes()[0].caption, L"Error");
    EXPECT_EQ(folder_names(output_), std::vector<std::wstring>{L"taken"});
    click_page(3174);
    ASSERT_TRUE(pump_until([&] { return !checked(3174); }));
    ASSERT_TRUE(DeleteFileW(out(L"taken").c_str()));
    // A file deleted from the input folder: the next run warns, the one after runs.
    ASSERT_TRUE(DeleteFileW(in(L"b.png").c_str()));
    clear_boxes();
    click_panel(3013);
    ASSERT_TRUE(wait_for_boxes(1));
    EXPECT_EQ(boxes()[0].text, L"入力フォルダの内容が変更されました。\n入力設定を確認してください。");
    EXPECT_EQ(boxes()[0].caption, L"Pexaron");
    EXPECT_TRUE(folder_names(output_).empty());
    clear_boxes();
    ASSERT_TRUE(run_and_wait(0));
    EXPECT_EQ(boxes()[0].text, report(2, 1));
    EXPECT_EQ(folder_names(output_), std::vector<std::wstring>{L"a.png"});
}

// Esc between files asks; "no" goes on, "yes" ends the run after the current file with the
// index of the outputs made so far.
TEST_F(BatchRunE2E, EscAsksAndYesEndsTheRunWithTheIndexOfWhatWasDone) {
    for (const wchar_t* name : {L"a.png", L"b.png", L"c.png", L"d.png"})
        ASSERT_TRUE(write_picture(in(name), 60, 40, kBatchFormatPng));
    SettingsFileBuilder settings;
    settings.integer(94, kBatchFormatBmp).integer(135, 1);
    start(settings);
    list_input(4);
    ASSERT_NE(open_batch_window(), nullptr);
    const std::wstring first = running_app::make_scratch_folder("batch-esc-no");
    const std::wstring second = running_app::make_scratch_folder("batch-esc-yes");
    struct Case {
        std::wstring folder;
        int answer;
        std::vector<std::wstring> outputs;
    };
    const Case cases[] = {
        {first, IDNO, {L"a.bmp", L"b.bmp", L"c.bmp", L"d.bmp"}},
        {second, IDYES, {L"a.bmp"}},
    };
    for (const Case& c : cases) {
        clear_boxes();
        g_yes_no_answer = c.answer;
        set_output_folder(c.folder);
        // The key waits in the window's queue until the run looks between its first two files.
        click_panel(3013);
        PostMessageW(batch_window(), WM_KEYDOWN, VK_ESCAPE, 0);
        ASSERT_TRUE(wait_for_boxes(2));
        ASSERT_TRUE(pump_until([] { return !batch_conversion_running(); }));
        const std::vector<Box> shown = boxes();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].text, L"変換処理を中止しますか？");
        EXPECT_EQ(shown[0].caption, L"一括変換");
        EXPECT_EQ(shown[1].text, report(4, int(c.outputs.size())));
        const std::wstring index = c.folder.substr(c.folder.rfind(L'\\') + 1) + L".html";
        std::vector<std::wstring> names = c.outputs;
        names.push_back(index);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_names(c.folder), names);
        std::string lines;
        for (const std::wstring& name : c.outputs)
            lines += "<img src=\"" + std::string(name.begin(), name.end()) +
                     "\" width=\"60\" height=\"40\" alt=\"\">\r\n";
        const std::vector<uint8_t> html = bytes_of(c.folder + L"\\" + index);
        EXPECT_EQ(std::string(html.begin(), html.end()), lines);
    }
}

// Every file fails: the sub-folder the run made goes again and the report says 0.
TEST_F(BatchRunE2E, ARunWhoseEveryFileFailsRemovesTheFolderItMade) {
    ASSERT_TRUE(write_picture(in(L"a.png"), 30, 20, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"b.png"), 30, 20, kBatchFormatPng));
    SettingsFileBuilder settings;
    settings.integer(112, 1).text(113, u"Made").integer(136, 0);
    start(settings);
    list_input(2);
    // Both spoilt after the view listed them.
    ASSERT_TRUE(write_broken(in(L"a.png")));
    ASSERT_TRUE(write_broken(in(L"b.png")));
    ASSERT_NE(open_batch_window(), nullptr);
    set_output_folder(output_);
    click_panel(3013);
    // Without the completion box the title reports.
    ASSERT_TRUE(pump_until([] { return text_of(batch_window()).find(L"変換完了") == 0; }, 60000));
    EXPECT_EQ(text_of(batch_window()), L"変換完了    0/2 （出力ファイル数/入力ファイル数）");
    EXPECT_FALSE(exists(out(L"Made")));
    EXPECT_EQ(box_count(), 0u);
}

// Closing the program during a run asks there; yes ends the run after the file it is on, with
// no second question, and both windows stay.
TEST_F(BatchRunE2E, ClosingTheProgramDuringARunStopsItAfterTheCurrentFile) {
    // The first is no PNG file: a PNG file's display options are read under the lock.
    ASSERT_TRUE(write_picture(in(L"a.bmp"), 60, 40, kBatchFormatBmp));
    ASSERT_TRUE(write_picture(in(L"b.png"), 60, 40, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"c.png"), 60, 40, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"d.png"), 60, 40, kBatchFormatPng));
    SettingsFileBuilder settings;
    settings.integer(94, kBatchFormatPng);
    start(settings);
    list_input(4);
    // Spoilt after the view listed it, b.png waits for the process-wide lock the test holds (for
    // its display options, then for the plug-in loader once no reader takes it), so the run
    // stays on this file until the test lets go.
    ASSERT_TRUE(write_broken(in(L"b.png")));
    ASSERT_NE(open_batch_window(), nullptr);
    set_output_folder(output_);
    process_lock_enter();
    click_panel(3013);
    const bool on_second = pump_until([&] { return batch_conversion_running() && exists(out(L"a.png")); });
    PostMessageW(g_shell.main_window, WM_CLOSE, 0, 0);
    const bool asked = wait_for_boxes(1, 20000);
    process_lock_leave();
    ASSERT_TRUE(on_second);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(wait_for_boxes(2));
    ASSERT_TRUE(pump_until([] { return !batch_conversion_running(); }));
    const std::vector<Box> shown = boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, L"変換処理を中止しますか？");
    EXPECT_EQ(shown[1].text, report(4, 1));
    EXPECT_EQ(folder_names(output_), std::vector<std::wstring>{L"a.png"});
    EXPECT_NE(g_shell.main_window, nullptr);
    EXPECT_NE(batch_window(), nullptr);
}

}  // namespace
