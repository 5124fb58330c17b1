/*
 * Checks the text built from an image's details. It holds the file name, an asterisk when
 * modified, then in parentheses the format's feature letters, the dimensions, the bit depth and
 * the file size in kilobytes. single_view_title appends the zoom as a percentage, and
 * edit_window_title appends either a file size or just two spaces, depending on its two flags.
 */
#include "view/core/view_titles.h"

#include <gtest/gtest.h>

#include "codecs/file_type.h"
#include "common/utf16.h"

namespace {

ImageInfoFields info_of(const char* name, int32_t format, int32_t width, int32_t height, int32_t bits,
                        int32_t size) {
    ImageInfoFields info;
    info.file_name = utf8_to_utf16(name);
    info.source_format = format;
    info.width = width;
    info.height = height;
    info.source_bits = bits;
    info.file_size = size;
    return info;
}

TEST(ViewTitlesTest, ProgressiveJpegWithExifAtActualSize) {
    ImageInfoFields info = info_of("photo.jpg", kFileJpeg, 640, 480, 24, 123456);
    info.flag_interlaced = true;
    info.flag_metadata = 1;
    const std::u16string text = build_image_info_text(info);
    // 123456 / 1024 is 120.56, shown as 120.5, because the kilobytes keep one decimal, cut rather
    // than rounded.
    EXPECT_EQ(utf16_to_utf8(text), "photo.jpg  ( PE  640x480  24bit  120.5KB )");
    EXPECT_EQ(utf16_to_utf8(single_view_title(text, 10000)),
              "photo.jpg  ( PE  640x480  24bit  120.5KB )  100%");
}

TEST(ViewTitlesTest, FeatureLettersByFormat) {
    struct Case {
        int32_t format;
        bool interlaced, alpha;
        int32_t metadata, comment;
        const char* letters;
    } cases[] = {
        {kFilePng, true, true, 2, 0, "IAT  "},   {kFilePng, false, false, 0, 3, ""},
        {kFileJpeg, true, false, 1, 2, "PCE  "}, {kFileJpeg, false, true, 0, 0, ""},
        {kFileTiff, true, true, 1, 1, "C  "},    {kFileGif, true, true, 0, 1, "IAC  "},
        {kFileGif, false, false, 1, 0, ""},      {kFileBmp, true, true, 1, 1, ""},
        {kFileUnknown, true, true, 1, 1, ""},
    };
    // In these cases JPEG marks interlacing with P where PNG and GIF use I, PNG ignores the
    // comment count, TIFF shows only the comment, and BMP and unknown formats show nothing. Any
    // letters are followed by two spaces.
    for (const Case& c : cases) {
        ImageInfoFields info = info_of("a", c.format, 1, 2, 8, 0);
        info.flag_interlaced = c.interlaced;
        info.flag_alpha_or_transparent = c.alpha;
        info.flag_metadata = c.metadata;
        info.flag_comment = c.comment;
        EXPECT_EQ(utf16_to_utf8(build_image_info_text(info)),
                  std::string("a  ( ") + c.letters + "1x2  8bit  0.0KB )")
            << c.format;
    }
}

TEST(ViewTitlesTest, SizesAndMarks) {
    struct Case {
        int32_t size;
        const char* kilobytes;
    } cases[] = {{0, "0.0KB"},    {1023, "0.9KB"}, {1024, "1.0KB"},
                 {1535, "1.4KB"}, {1536, "1.5KB"}, {INT32_MAX, "2097151.9KB"}};
    // 1023 gives 0.9 and 1535 gives 1.4, which confirms truncation, and INT32_MAX still gives
    // 2097151.9.
    for (const Case& c : cases) {
        const ImageInfoFields info = info_of("b.bmp", kFileBmp, 25000, 1, 1, c.size);
        EXPECT_EQ(utf16_to_utf8(build_image_info_text(info)),
                  std::string("b.bmp  ( 25000x1  1bit  ") + c.kilobytes + " )");
    }
    ImageInfoFields info = info_of("\xE7\x94\xBB\xE5\x83\x8F.png", kFilePng, 3, 3, 32, 10);
    // The asterisk follows the name directly, before the two spaces.
    info.modified = true;
    EXPECT_EQ(utf16_to_utf8(build_image_info_text(info)),
              "\xE7\x94\xBB\xE5\x83\x8F.png*  ( 3x3  32bit  0.0KB )");
}

TEST(ViewTitlesTest, WindowTitles) {
    const std::u16string info = u"x  ( 1x1  8bit  0.0KB )";
    struct Case {
        int32_t zoom;
        const char* percent;
    } zooms[] = {{10000, "100%"},   {5001, "50%"}, {2500, "25%"},
                 {100000, "1000%"}, {1, "0%"},     {45978, "459%"}};
    // The zoom counts hundredths of a percent, cut to a whole percent: 5001 gives 50, 45978 gives
    // 459 and 1 gives 0.
    for (const Case& c : zooms)
        EXPECT_EQ(utf16_to_utf8(single_view_title(info, c.zoom)),
                  "x  ( 1x1  8bit  0.0KB )  " + std::string(c.percent));
    // 12345 / 1024 = 12.06 is cut to 12.0. With the flags set otherwise, the title ends in two
    // spaces only.
    EXPECT_EQ(utf16_to_utf8(edit_window_title(info, false, true, 12345)),
              "x  ( 1x1  8bit  0.0KB )   .... 12.0KB");
    EXPECT_EQ(utf16_to_utf8(edit_window_title(info, true, true, 12345)), "x  ( 1x1  8bit  0.0KB )  ");
    EXPECT_EQ(utf16_to_utf8(edit_window_title(info, false, false, 12345)), "x  ( 1x1  8bit  0.0KB )  ");
}

}  // namespace
