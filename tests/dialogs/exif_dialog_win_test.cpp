// The Exif and PNG text dialogs under Wine, opened by the image windows' text data command on
// the image on show: the rows they list for the fixtures, the clipboard copy, and the message
// for a file without the data.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win/error_message.h"
#include "imagewin/edit_state.h"
#include "imagewin/image_commands.h"
#include "tests/dialogs/comment_dialog_driver_win.h"
#include "tests/dialogs/comment_test_views_win.h"

namespace {

using dialog_driver::click;
using dialog_driver::dialog_was_shown;
using dialog_driver::list_cell;
using dialog_driver::list_rows;
using dialog_driver::on_next_dialog;

// Column 0 and column 1 of every list row, kept as two lists in row order, so labels and values
// each compare as a whole.
struct Rows {
    std::vector<std::wstring> first, second;
};

Rows read_rows(HWND list) {
    Rows rows;
    for (int i = 0; i < list_rows(list); ++i) {
        rows.first.push_back(list_cell(list, i, 0));
        rows.second.push_back(list_cell(list, i, 1));
    }
    return rows;
}

// Returns an empty string when the clipboard cannot be opened or holds no Unicode text. The memory
// is unlocked before the clipboard is closed.
std::wstring clipboard_text() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = locked;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

class TextDataDialogs : public dialog_views::ViewsTest {
protected:
    // Sets up g_edit_state as an image on show: a 4×4 screen-compatible bitmap, the file's path
    // cut to kEditPathChars, the given format and the metadata flag. Then it runs the command. The
    // bitmap is deleted and the pointer cleared after the command returns, so the next test finds
    // no stale handle.
    void text_data_command(const std::wstring& file, int32_t format) {
        EditState& s = g_edit_state;
        HDC screen = GetDC(nullptr);
        s.bitmap = CreateCompatibleBitmap(screen, 4, 4);
        ReleaseDC(nullptr, screen);
        lstrcpynW(reinterpret_cast<wchar_t*>(s.image.path), file.c_str(), kEditPathChars);
        s.image.source_format = format;
        s.image.flag_metadata = 1;
        show_text_data_for_image();
        DeleteObject(s.bitmap);
        s.bitmap = nullptr;
    }
};

TEST_F(TextDataDialogs, ExifDialogListsTheFixturesShootingDataAndCopiesIt) {
    const std::wstring file = path(L"e.jpg");
    ASSERT_TRUE(dialog_views::copy_fixture("jpeg/exif_le.jpg", file));
    Rows rows;
    // The handler reads list 5420, clicks 5410 and closes with OK. The clipboard is read only
    // after the command has returned.
    on_next_dialog([&](HWND dialog) {
        rows = read_rows(GetDlgItem(dialog, 5420));
        click(dialog, 5410);
        click(dialog, IDOK);
    });
    text_data_command(file, 3);
    ASSERT_TRUE(dialog_was_shown());
    // The values exiftool -n reads from the fixture: 0.004 s, f/2.8, program 2, ISO 200, -0.7,
    // metering 5, flash 16, 35 mm, max aperture f/2.8, 2021:03:04 05:06:07.
    const std::vector<std::wstring> labels = {L"メーカー",   L"機種",     L"シャッター", L"絞り値",
                                              L"露出制御",   L"ISO感度",  L"露出補正",   L"測光方式",
                                              L"フラッシュ", L"焦点距離", L"開放Ｆ値",   L"撮影日時"};
    const std::vector<std::wstring> values = {
        L"PXCam", L"Model L1", L"1/250秒", L"2.8",    L"プログラムAE", L"200",
        L"-0.7",  L"分割測光", L"OFF",     L"35.0mm", L"2.8",          L"2021:03:04 05:06:07"};
    EXPECT_EQ(rows.first, labels);
    EXPECT_EQ(rows.second, values);
    std::wstring expected;
    // Each row is the label and its value joined by a colon and ended by a newline, so the first
    // line is "メーカー:PXCam" followed by a newline.
    for (size_t i = 0; i < labels.size(); ++i) expected += labels[i] + L":" + values[i] + L"\n";
    EXPECT_EQ(clipboard_text(), expected);
}

TEST_F(TextDataDialogs, PngTextDialogListsTheFirstSixteenChunks) {
    const std::wstring file = path(L"t.png");
    ASSERT_TRUE(dialog_views::copy_fixture("shell/texts.png", file));
    Rows rows;
    on_next_dialog([&](HWND dialog) {
        rows = read_rows(GetDlgItem(dialog, 5310));
        click(dialog, IDOK);
    });
    text_data_command(file, 2);
    ASSERT_TRUE(dialog_was_shown());
    // pngcheck -vv lists a zTXt chunk (not listed: not tEXt) and seventeen tEXt chunks.
    ASSERT_EQ(rows.first.size(), 16u);
    // The 79-character keyword must come through whole in row 0, and rows 1 and 15 must be note01
    // and note15.
    EXPECT_EQ(rows.first[0], std::wstring(79, L'K'));
    EXPECT_EQ(rows.first[1], L"note01");
    EXPECT_EQ(rows.first[15], L"note15");
    for (const std::wstring& text : rows.second) EXPECT_FALSE(text.empty());
}

TEST_F(TextDataDialogs, AFileWithoutExifShowsTheReadMessageAndNoDialog) {
    const std::wstring file = path(L"plain.jpg");
    // Only the start and end markers, so the file has no Exif segment at all. The handler set
    // below would close a dialog if one opened, which keeps the test from hanging. The test
    // expects no dialog and exactly one box, recorded by ViewsTest's hook.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_TRUE(write_bytes(std::u16string(file.begin(), file.end()), jpeg));
    on_next_dialog([](HWND dialog) { click(dialog, IDOK); });
    text_data_command(file, 3);
    EXPECT_FALSE(dialog_was_shown());
    ASSERT_EQ(dialog_views::boxes().size(), 1u);
    EXPECT_EQ(dialog_views::boxes()[0], error_message_text(kErrorDataRead));
}

}  // namespace
