// The batch window's two dialogs in the running program: the name check with its rows and its
// "変換", and the output preview stepped by clicks and keys.
#include "tests/dialogs/batch_window_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace batch_test;

class BatchChecks : public BatchWindowTest {};

TEST_F(BatchChecks, NameCheckListsWhatARunWritesAndItsConvertWritesIt) {
    ASSERT_TRUE(write_picture(in(L"a.png"), 30, 20, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"b.bmp"), 32, 20, kBatchFormatBmp));
    ASSERT_TRUE(write_picture(in(L"b.png"), 34, 20, kBatchFormatPng));
    ASSERT_TRUE(write_picture(out(L"A.JPG"), 10, 10, kBatchFormatJpeg));
    const std::vector<uint8_t> kept = [&] {
        std::vector<uint8_t> b;
        (void)read_bytes(u16w(out(L"A.JPG")), &b);
        return b;
    }();
    SettingsFileBuilder settings;
    start(settings);
    list_input(3);
    ASSERT_NE(open_batch_window(), nullptr);
    set_output_folder(output_);
    const Rows expected = {{L"a.png", L"a+1.jpg"}, {L"b.bmp", L"b.jpg"}, {L"b.png", L"b+1.jpg"}};
    // "閉じる" writes nothing.
    click_panel(3012);
    HWND check = wait_for_dialog(L"ファイル名確認/変換");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(list_rows(GetDlgItem(check, 6501)), expected);
    RECT at = {};
    RECT tab_at = {};
    GetWindowRect(check, &at);
    GetWindowRect(tab(), &tab_at);
    EXPECT_EQ(at.left, tab_at.left);
    EXPECT_EQ(at.top, tab_at.top);
    hold_for_screenshot(L"name_check");
    PostMessageW(check, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(pump_until([&] { return !IsWindow(check); }));
    EXPECT_EQ(folder_names(output_), std::vector<std::wstring>{L"A.JPG"});
    EXPECT_EQ(box_count(), 0u);

    // "変換" runs with the pages as they are.
    click_panel(3012);
    check = wait_for_dialog(L"ファイル名確認/変換");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(list_rows(GetDlgItem(check, 6501)), expected);
    PostMessageW(check, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(wait_for_boxes(1));
    ASSERT_TRUE(pump_until([] { return !batch_conversion_running(); }));
    EXPECT_EQ(boxes()[0].caption, L"変換完了");
    EXPECT_EQ(folder_names(output_), (std::vector<std::wstring>{L"A.JPG", L"a+1.jpg", L"b+1.jpg", L"b.jpg"}));
    EXPECT_EQ(picture_size(out(L"b.jpg")), std::make_pair(32, 20));
    EXPECT_EQ(picture_size(out(L"b+1.jpg")), std::make_pair(34, 20));
    std::vector<uint8_t> now;
    ASSERT_TRUE(read_bytes(u16w(out(L"A.JPG")), &now));
    EXPECT_EQ(now, kept);
}

// Deleting the inputs from the folder the outputs go to: an input's name is free again once it
// was converted, in the list and on disk alike; a file gone meanwhile gets no row.
TEST_F(BatchChecks, NameCheckInPlaceFreesTheConvertedNames) {
    ASSERT_TRUE(write_picture(in(L"c.jpg"), 30, 20, kBatchFormatJpeg));
    ASSERT_TRUE(write_picture(in(L"c.png"), 34, 20, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"d.png"), 36, 20, kBatchFormatPng));
    SettingsFileBuilder settings;
    settings.integer(114, 1).integer(115, 0);
    start(settings);
    list_input(3);
    ASSERT_NE(open_batch_window(), nullptr);
    ASSERT_TRUE(DeleteFileW(in(L"d.png").c_str()));
    click_panel(3012);
    HWND check = wait_for_dialog(L"ファイル名確認/変換");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(list_rows(GetDlgItem(check, 6501)), (Rows{{L"c.jpg", L"c+1.jpg"}, {L"c.png", L"c.jpg"}}));
    PostMessageW(check, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(wait_for_boxes(1));
    ASSERT_TRUE(pump_until([] { return !batch_conversion_running(); }));
    EXPECT_EQ(boxes()[0].text, L"入力ファイル数  3\n出力ファイル数  2\n    ");
    EXPECT_EQ(folder_names(input_), (std::vector<std::wstring>{L"c+1.jpg", L"c.jpg"}));
    EXPECT_EQ(picture_size(in(L"c+1.jpg")), std::make_pair(30, 20));
    EXPECT_EQ(picture_size(in(L"c.jpg")), std::make_pair(34, 20));
}

// "Exif 日付優先": the JPEG files are named after the date they were taken (the dates as
// exiftool reads them from the fixtures), two photographs of the same second take "+1", and a
// file without Exif keeps its own name; the list and the run agree.
TEST_F(BatchChecks, ExifDateNamesInTheListAndOnDisk) {
    ASSERT_TRUE(
        CopyFileW(batch_test::wide(fixture_path("jpeg/exif_le.jpg")).c_str(), in(L"a1.jpg").c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileW(batch_test::wide(fixture_path("jpeg/exif_be.jpg")).c_str(), in(L"a2.jpg").c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileW(batch_test::wide(fixture_path("jpeg/exif_le.jpg")).c_str(), in(L"a3.jpg").c_str(), FALSE));
    ASSERT_TRUE(write_picture(in(L"c.png"), 30, 20, kBatchFormatPng));
    SettingsFileBuilder settings;
    settings.integer(105, kBatchNameFromExif);
    start(settings);
    list_input(4);
    ASSERT_NE(open_batch_window(), nullptr);
    set_output_folder(output_);
    click_panel(3012);
    HWND check = wait_for_dialog(L"ファイル名確認/変換");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(list_rows(GetDlgItem(check, 6501)), (Rows{{L"a1.jpg", L"20210304_050607.jpg"},
                                                        {L"a2.jpg", L"20191231_235958.jpg"},
                                                        {L"a3.jpg", L"20210304_050607+1.jpg"},
                                                        {L"c.png", L"c.jpg"}}));
    PostMessageW(check, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(wait_for_boxes(1));
    ASSERT_TRUE(pump_until([] { return !batch_conversion_running(); }));
    EXPECT_EQ(boxes()[0].text, L"入力ファイル数  4\n出力ファイル数  4\n    ");
    EXPECT_EQ(folder_names(output_),
              (std::vector<std::wstring>{L"20191231_235958.jpg", L"20210304_050607+1.jpg",
                                         L"20210304_050607.jpg", L"c.jpg"}));
    EXPECT_EQ(picture_size(out(L"c.jpg")), std::make_pair(30, 20));
}

struct PictureSize {
    LONG width;
    LONG height;
    bool operator==(const PictureSize& o) const { return width == o.width && height == o.height; }
};

PictureSize shown_size(HWND preview) {
    RECT r = {};
    GetClientRect(GetDlgItem(preview, 6601), &r);
    return {r.right, r.bottom};
}

void press(WORD key) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = key;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// Presses the key until the preview shows `size` (a fresh window on the X server may miss the
// first press); only keys that cannot overshoot are pressed again.
bool press_until(HWND preview, WORD key, PictureSize size) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        SetForegroundWindow(preview);
        SetFocus(preview);
        press(key);
        if (pump_until([&] { return shown_size(preview) == size; }, 3000)) return true;
    }
    return false;
}

TEST_F(BatchChecks, PreviewStepsThroughTheTargetsByClicksAndKeys) {
    // Turned by 90 degrees, each is shown at its own size: none is narrower than a window can be.
    ASSERT_TRUE(write_picture(in(L"a.png"), 240, 180, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"b.png"), 180, 240, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"c.png"), 500, 160, kBatchFormatPng));
    SettingsFileBuilder settings;
    settings.integer(94, kBatchFormatPng).integer(104, 1);  // turned 90 degrees
    start(settings);
    list_input(3);
    ASSERT_NE(open_batch_window(), nullptr);
    click_panel(3011);
    HWND preview = wait_for_dialog(nullptr);
    ASSERT_NE(preview, nullptr);
    const std::wstring help = L"  (↓=進む,↑=戻る,←=先頭,→=末尾/左クリック=進む,右クリック=終了)";
    const std::wstring title = text_of(preview);
    EXPECT_EQ(title.rfind(L"100% / ", 0), 0u) << title;
    ASSERT_GT(title.size(), help.size() + 2);
    EXPECT_EQ(title.substr(title.size() - help.size() - 2), L"KB" + help) << title;
    EXPECT_TRUE(shown_size(preview) == (PictureSize{180, 240}));
    hold_for_screenshot(L"preview");
    // A left click on the picture goes to the next file.
    PostMessageW(GetDlgItem(preview, 6601), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ASSERT_TRUE(pump_until([&] { return shown_size(preview) == (PictureSize{240, 180}); }));
    // The keys act through the thread's keyboard hook: last, first, and at the ends nothing.
    ASSERT_TRUE(press_until(preview, VK_RIGHT, {160, 500}));
    press(VK_DOWN);
    PostMessageW(GetDlgItem(preview, 6601), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ASSERT_TRUE(press_until(preview, VK_LEFT, {180, 240}));
    press(VK_UP);
    ASSERT_TRUE(press_until(preview, VK_DOWN, {240, 180}));
    // Nothing but the temporary file was written, and it is gone.
    EXPECT_TRUE(folder_names(output_).empty());
    EXPECT_EQ(folder_names(input_), (std::vector<std::wstring>{L"a.png", L"b.png", L"c.png"}));
    // A right click closes it.
    PostMessageW(GetDlgItem(preview, 6601), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
    ASSERT_TRUE(pump_until([&] { return !IsWindow(preview); }));
    EXPECT_EQ(box_count(), 0u);
}

TEST_F(BatchChecks, PreviewFitsALargeResultAndAFailedFirstFileClosesIt) {
    ASSERT_TRUE(write_picture(in(L"big.png"), 4000, 3000, kBatchFormatPng));
    ASSERT_TRUE(write_picture(in(L"a_broken.png"), 30, 20, kBatchFormatPng));
    SettingsFileBuilder settings;
    settings.integer(94, kBatchFormatBmp);
    start(settings);
    list_input(2, {1});
    // Spoilt after the view listed it.
    ASSERT_TRUE(write_bytes(u16w(in(L"a_broken.png")), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}));
    ASSERT_NE(open_batch_window(), nullptr);
    click_panel(3011);
    HWND preview = wait_for_dialog(nullptr, 60000);
    ASSERT_NE(preview, nullptr);
    const std::wstring title = text_of(preview);
    const int percent = std::stoi(title);
    EXPECT_LT(percent, 100) << title;
    EXPECT_GT(percent, 0) << title;
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT at = {};
    GetWindowRect(preview, &at);
    EXPECT_GE(at.left, work.left);
    EXPECT_GE(at.top, work.top);
    EXPECT_LE(at.right, work.right);
    EXPECT_LE(at.bottom, work.bottom);
    PostMessageW(preview, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(pump_until([&] { return !IsWindow(preview); }));

    // "選択済み" off: the broken file is first, its failure is shown and the preview closes.
    click_page(3104);
    ASSERT_TRUE(pump_until([&] { return checked(3104); }));
    clear_boxes();
    click_panel(3011);
    ASSERT_TRUE(wait_for_boxes(1));
    EXPECT_EQ(boxes()[0].text, L"画像の表示に失敗しました。");
    ASSERT_TRUE(pump_until([] { return batch_thread_window(L"#32770") == nullptr; }));
}

}  // namespace
