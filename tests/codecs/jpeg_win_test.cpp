/*
 * Tests the Windows JPEG code in two ways. First, show_jpeg_error turns a codec error code and the
 * shared library message into at most one error-icon message box, which a hook records instead of
 * showing. Second, the reader, with in-memory mode off, decodes straight into a DIB section that
 * free_loaded_image destroys. The first test swaps the hook in for all its cases and puts the old
 * one back at the end. It also clears the shared message buffer so later tests start empty.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/jpeg/jpeg.h"
#include "codecs/jpeg/win/jpeg_error_box.h"
#include "common/win/message_box.h"
#include "tests/codecs/jpeg_test_util.h"
#include "tests/support/test_support.h"

namespace {

struct Box {
    std::wstring text, caption;
    UINT style;
};
// Filled by the hook and cleared before each case, so each case sees only the boxes its own call
// made.
std::vector<Box> g_jpeg_boxes;

// Returning IDOK makes the error code behave as if the user had dismissed the box.
int record_jpeg_box(HWND, const wchar_t* text, const wchar_t* caption, UINT style) {
    g_jpeg_boxes.push_back({text, caption, style});
    return IDOK;
}

struct ErrorCase {
    int32_t code;
    const char16_t* library_text;
    const wchar_t* shown;  // null: no box
    const wchar_t* caption;
};

TEST(JpegErrorBox, CodecTextsLibraryTextOrNothing) {
    // Read together, the rows show the rule. Code 0 shows the library text only when there is
    // some. Codes 2 and 6 prefer the library text when present, and code 2 falls back to its own
    // message. Codes 4 and 7 always use their own message, even when library text exists. Code 9
    // shows nothing.
    const ErrorCase cases[] = {
        {0, u"", nullptr, nullptr},
        {0, u"Not a JPEG file", L"Not a JPEG file", L"JPEG Library Error"},
        {6, u"Bogus marker length", L"Bogus marker length", L"JPEG Library Error"},
        {4, u"ignored", L"ファイルから読み取りに失敗しました。", L"Error"},
        {7, u"", L"画像の保存に失敗しました。", L"Error"},
        // A file refused for its size has no library message and still says why.
        {2, u"", L"未対応の形式です。", L"Error"},
        {2, u"Unsupported color conversion request", L"Unsupported color conversion request",
         L"JPEG Library Error"},
        {9, u"", nullptr, nullptr},
    };
    MessageBoxHook old = set_message_box_hook(record_jpeg_box);
    for (const ErrorCase& c : cases) {
        g_jpeg_boxes.clear();
        // The library message comes from the shared g_jpeg_error_text buffer, not from the
        // context, so each case copies its text there and writes the terminating zero itself.
        std::u16string text = c.library_text;
        text.copy(g_jpeg_error_text, text.size());
        g_jpeg_error_text[text.size()] = 0;
        CodecContext context;
        context.error = c.code;
        show_jpeg_error(nullptr, &context);
        if (!c.shown) {
            EXPECT_TRUE(g_jpeg_boxes.empty()) << c.code;
            continue;
        }
        ASSERT_EQ(g_jpeg_boxes.size(), 1u) << c.code;
        EXPECT_EQ(g_jpeg_boxes[0].text, c.shown);
        EXPECT_EQ(g_jpeg_boxes[0].caption, c.caption);
        // Only the error-icon bit is checked, so other style bits may vary.
        EXPECT_NE(g_jpeg_boxes[0].style & MB_ICONERROR, 0u);
    }
    set_message_box_hook(old);
    clear_jpeg_error_text();
}

TEST(JpegReaderWin, DibSectionModeHoldsTheRowsInABitmap) {
    const std::vector<uint8_t> jpeg = jpeg_test::encode(jpeg_test::make_picture(13, 7));
    const std::u16string path = scratch_path("dib.jpg");
    ASSERT_TRUE(write_bytes(path, jpeg));
    JpegReaderContext context;
    init_codec_context(&context, 0);
    jpeg_reader_reset(&context);
    // Turning in-memory mode off selects the DIB section path.
    context.in_memory = 0;
    LoadedImage* image = read_jpeg_image(&context, path, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->bitmap, 0);
    DIBSECTION section = {};
    ASSERT_EQ(GetObjectW(reinterpret_cast<HBITMAP>(image->bitmap), sizeof section, &section),
              static_cast<int>(sizeof section));
    // The image's pixel pointer is the section's own bits, so the rows live inside the bitmap
    // rather than in a separate copy.
    EXPECT_EQ(section.dsBm.bmBits, image->pixels);
    EXPECT_EQ(section.dsBmih.biWidth, 13);
    // A positive height means a bottom-up DIB.
    EXPECT_EQ(section.dsBmih.biHeight, 7);
    EXPECT_EQ(section.dsBmih.biBitCount, 24);
    const HBITMAP bitmap = reinterpret_cast<HBITMAP>(image->bitmap);
    free_loaded_image(image);
    EXPECT_EQ(GetObjectW(bitmap, sizeof section, &section), 0);  // the section is gone
    jpeg_reader_release(&context);
}

}  // namespace
