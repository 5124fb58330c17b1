/*
 * Checks the save-settings helpers without any window, one table per helper with each failing row
 * reported by its name or value. The helpers covered decide when a save preview still matches the
 * settings it was made with, and how typed PNG level, JPEG quality, size limit and gamma are
 * clamped or replaced. Others build the bit-depth list for each format, produce format labels,
 * dialog filters and default extensions, and match or rewrite a typed file name for a format. The
 * rest cut a comment at a Shift-JIS character boundary and place preview rows on a canvas.
 */
#include "imagewin/core/save_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/stride.h"

namespace {

// Baseline for the preview test, which relies on each change in its list setting a value other
// than the one held here. Fields not set here keep whatever SavePreviewSettings starts with.
SavePreviewSettings typical_settings() {
    SavePreviewSettings s;
    s.stored.save_format = kSavePng;
    s.stored.target_bits = 24;
    s.stored.png_compression = 9;
    s.stored.gamma = 2200;
    s.stored.transparent_colour = 0xFFFFFF;
    s.stored.jpeg_quality = 75;
    s.stored.jpeg_markers = 2;
    s.stored.jpeg_trim = 1;
    s.stored.jpeg_size_limit_kb = 100;
    // The display block is filled in declaration order, and each of the five display changes below
    // picks a value different from these.
    s.display = {1, 1, 0xFFFFFF, 1, 2200};
    return s;
}

// With the first argument false the preview is never current, even against identical settings.
// With it true, equal settings keep it current and any single field change below makes it stale.
TEST(SaveSettingsTest, PreviewStaysCurrentOnlyWhileNothingItWasMadeWithChanges) {
    const SavePreviewSettings taken = typical_settings();
    EXPECT_TRUE(preview_is_current(true, taken, taken));
    EXPECT_FALSE(preview_is_current(false, taken, taken));

    using Change = std::function<void(SavePreviewSettings&)>;
    // Each entry pairs a field name with a change to exactly that field, and the name is streamed
    // into the failure message. The list covers the stored save settings, the three top-level
    // flags and the display block.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"save_format", [](auto& s) { s.stored.save_format = kSaveJpeg; }},
        {"target_bits", [](auto& s) { s.stored.target_bits = 8; }},
        {"greyscale", [](auto& s) { s.stored.greyscale = 1; }},
        {"dither_mode", [](auto& s) { s.stored.dither_mode = 3; }},
        {"interlace", [](auto& s) { s.stored.interlace = 1; }},
        {"png_compression", [](auto& s) { s.stored.png_compression = 3; }},
        {"write_gamma", [](auto& s) { s.stored.write_gamma = 1; }},
        {"gamma", [](auto& s) { s.stored.gamma = 1000; }},
        {"transparent_colour", [](auto& s) { s.stored.transparent_colour = 0xFF; }},
        {"png_filter", [](auto& s) { s.stored.png_filter = 4; }},
        {"jpeg_quality", [](auto& s) { s.stored.jpeg_quality = 74; }},
        {"jpeg_sampling", [](auto& s) { s.stored.jpeg_sampling = 2; }},
        {"progressive", [](auto& s) { s.stored.progressive = 1; }},
        {"jpeg_markers", [](auto& s) { s.stored.jpeg_markers = 0; }},
        {"jpeg_trim", [](auto& s) { s.stored.jpeg_trim = 0; }},
        {"jpeg_size_limit_on", [](auto& s) { s.stored.jpeg_size_limit_on = 1; }},
        {"jpeg_size_limit_kb", [](auto& s) { s.stored.jpeg_size_limit_kb = 99; }},
        {"transparent", [](auto& s) { s.transparent = 1; }},
        {"insert_comment", [](auto& s) { s.insert_comment = 1; }},
        {"lossless_operation", [](auto& s) { s.lossless_operation = 1; }},
        {"apply_transparency", [](auto& s) { s.display.apply_transparency = 0; }},
        {"use_file_background", [](auto& s) { s.display.use_file_background = 0; }},
        {"background_colour", [](auto& s) { s.display.background_colour = 0x808080; }},
        {"gamma_enabled", [](auto& s) { s.display.gamma_enabled = 0; }},
        {"display_gamma", [](auto& s) { s.display.display_gamma_x1000 = 1800; }},
    };
    // Each field is checked in both argument orders, so the comparison must notice the change
    // whether it sits in the current settings or in the ones the preview was taken with.
    for (const auto& [name, change] : changes) {
        SavePreviewSettings now = taken;
        change(now);
        EXPECT_FALSE(preview_is_current(true, now, taken)) << name;
        EXPECT_FALSE(preview_is_current(true, taken, now)) << name;
    }
}

// Each row gives a typed value and what the PNG level, JPEG quality and size-limit commits make of
// it. The level is held to 0..9, quality to 1..100, and the size limit only to at least 1, so -5
// gives 0, 1, 1 and 40000 gives 9, 100, 40000.
TEST(SaveSettingsTest, FieldCommitsClampAndWriteBack) {
    struct Case {
        int32_t typed, level, quality, size_kb;
    } cases[] = {{-5, 0, 1, 1},   {0, 0, 1, 1},       {1, 1, 1, 1},       {9, 9, 9, 9},
                 {12, 9, 12, 12}, {100, 9, 100, 100}, {101, 9, 100, 101}, {40000, 9, 100, 40000}};
    for (const Case& c : cases) {
        EXPECT_EQ(commit_png_level(c.typed), c.level) << c.typed;
        EXPECT_EQ(commit_jpeg_quality(c.typed), c.quality) << c.typed;
        EXPECT_EQ(commit_size_limit(c.typed), c.size_kb) << c.typed;
    }
}

// commit_gamma reads the text as a decimal in thousandths, truncating extra digits (1.2345 gives
// 1234) and reading past leading spaces and trailing text (" 1.5x" gives 1500). Empty text becomes
// 2200, while values under 0.001, zero, negatives and non-numbers become 1; in those cases
// replaced is set and the text is rewritten. Too large a value saturates at INT32_MAX without a
// rewrite.
TEST(SaveSettingsTest, GammaFieldReadsThousandthsExactly) {
    struct Case {
        const char16_t* text;
        int32_t gamma;
        bool replaced;
        const char16_t* written;
    } cases[] = {
        {u"", 2200, true, u"2.200"},
        {u"2.2", 2200, false, u""},
        {u"1.001", 1001, false, u""},
        {u"0.3", 300, false, u""},
        {u"1.2345", 1234, false, u""},
        {u"2", 2000, false, u""},
        {u".5", 500, false, u""},
        {u"0.001", 1, false, u""},
        {u"0.0009", 1, true, u"0.001"},
        {u"0", 1, true, u"0.001"},
        {u"-2.2", 1, true, u"0.001"},
        {u"abc", 1, true, u"0.001"},
        {u"9999999", INT32_MAX, false, u""},
        {u" 1.5x", 1500, false, u""},
    };
    for (const Case& c : cases) {
        const GammaCommit got = commit_gamma(c.text);
        EXPECT_EQ(got.gamma, c.gamma);
        EXPECT_EQ(got.replaced, c.replaced);
        // The written text only matters when the field is replaced, so it is checked only then.
        if (c.replaced) {
            EXPECT_EQ(got.text, c.written);
        }
    }
    // gamma_text always shows three decimals and keeps the sign, so 45 thousandths reads 0.045.
    EXPECT_EQ(gamma_text(2200), u"2.200");
    EXPECT_EQ(gamma_text(45), u"0.045");
    EXPECT_EQ(gamma_text(-1500), u"-1.500");
}

// At write time the PNG level is held to 0..9 again. The gamma written is 0 when writing gamma is
// off or the gamma is 0, and a negative gamma is written as 1.
TEST(SaveSettingsTest, ValuesAsTheWritersTakeThem) {
    EXPECT_EQ(png_level_to_write(12), 9);
    EXPECT_EQ(png_level_to_write(6), 6);
    EXPECT_EQ(png_level_to_write(-1), 0);
    struct Case {
        int32_t write_gamma, gamma;
        uint32_t written;
    } cases[] = {{0, 2200, 0}, {1, 2200, 2200}, {1, 0, 0}, {1, -40, 1}, {1, 1, 1}};
    for (const Case& c : cases) EXPECT_EQ(png_gamma_to_write(c.write_gamma, c.gamma), c.written) << c.gamma;
    uint8_t rgb[3];
    // The low byte of the colour value goes to rgb[0], the next to rgb[1] and the third to rgb[2].
    transparent_colour_bytes(0x00332211, rgb);
    EXPECT_EQ(rgb[0], 0x11);
    EXPECT_EQ(rgb[1], 0x22);
    EXPECT_EQ(rgb[2], 0x33);
}

// Each row gives the format, the stored depth and grey flag, and the source image's bits, followed
// by the list index, depth and grey flag that rebuild_bit_depth settles on. Depths missing from a
// format's list move to a listed one: BMP 7 becomes item 1 at 8 bits and BMP 2 becomes 1 bit. BMP
// and GIF drop the grey flag, and JPEG keeps the stored depth. For the lossless transform the grey
// flag follows the source: 8 source bits give item 1 with grey, 24 give item 0, and 0 leave the
// stored depth.
TEST(SaveSettingsTest, BitDepthListFollowsTheFormat) {
    struct Case {
        const char* name;
        SaveFormat format;
        int32_t bits, greyscale, source_bits;
        BitDepthState want;
    } cases[] = {
        {"BMP 24", kSaveBmp, 24, 0, 24, {0, 24, 0}},
        {"BMP from GIF 7", kSaveBmp, 7, 0, 24, {1, 8, 0}},
        {"BMP 3", kSaveBmp, 3, 0, 24, {2, 4, 0}},
        {"BMP 2", kSaveBmp, 2, 0, 24, {3, 1, 0}},
        {"BMP drops grey", kSaveBmp, 8, 1, 24, {1, 8, 0}},
        {"PNG from GIF 7", kSavePng, 7, 0, 24, {1, 8, 0}},
        {"PNG 3", kSavePng, 3, 0, 24, {2, 4, 0}},
        {"PNG 2", kSavePng, 2, 0, 24, {3, 2, 0}},
        {"PNG 1", kSavePng, 1, 0, 24, {4, 1, 0}},
        {"PNG grey", kSavePng, 24, 1, 24, {5, 8, 1}},
        {"JPEG keeps the depth", kSaveJpeg, 4, 0, 24, {0, 4, 0}},
        {"JPEG grey", kSaveJpeg, 24, 1, 24, {1, 24, 1}},
        {"TIFF grey", kSaveTiff, 4, 1, 24, {4, 8, 1}},
        {"TIFF 6", kSaveTiff, 6, 0, 24, {1, 8, 0}},
        {"GIF from 24", kSaveGif, 24, 0, 24, {0, 8, 0}},
        {"GIF 5", kSaveGif, 5, 1, 24, {3, 5, 0}},
        {"TRANS colour file", kSaveJpegLossless, 24, 1, 24, {0, 24, 0}},
        {"TRANS grey file", kSaveJpegLossless, 24, 0, 8, {1, 24, 1}},
        {"TRANS without image", kSaveJpegLossless, 8, 0, 0, {0, 8, 0}},
    };
    for (const Case& c : cases) {
        const BitDepthState got = rebuild_bit_depth(c.format, c.bits, c.greyscale, c.source_bits);
        EXPECT_EQ(got.selection, c.want.selection) << c.name;
        EXPECT_EQ(got.target_bits, c.want.target_bits) << c.name;
        EXPECT_EQ(got.greyscale, c.want.greyscale) << c.name;
    }
}

// Choosing any item and rebuilding the list shows that item again, with its label's depth.
TEST(SaveSettingsTest, ChosenItemSurvivesARebuild) {
    // Only the formats from BMP to GIF are walked here; the lossless transform is covered by the
    // table above.
    for (SaveFormat format = kSaveBmp; format <= kSaveGif; ++format) {
        int32_t count = 0;
        const BitDepthItem* items = bit_depth_items(format, &count);
        ASSERT_NE(items, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            int32_t bits = 0, grey = 0;
            // Choosing an item yields the depth and grey flag it stands for. Rebuilding from those
            // with a 24-bit source must land on the same index.
            ASSERT_TRUE(choose_bit_depth(format, i, &bits, &grey));
            const BitDepthState again = rebuild_bit_depth(format, bits, grey, 24);
            EXPECT_EQ(again.selection, i) << format << " " << i;
            const std::u16string label = items[i].label;
            std::u16string depth;
            // Builds the decimal digits of the depth as UTF-16 to compare with the label text
            // before its first 'b', for example "7" for 7bit(128色).
            for (char ch : std::to_string(bits)) depth += char16_t(ch);
            EXPECT_EQ(label.substr(0, label.find(u'b')), depth) << format << " " << i;
        }
        int32_t bits = 0, grey = 0;
        // An index equal to the item count, or below zero, is refused.
        EXPECT_FALSE(choose_bit_depth(format, count, &bits, &grey));
        EXPECT_FALSE(choose_bit_depth(format, -1, &bits, &grey));
    }
    int32_t count = 0;
    EXPECT_EQ(bit_depth_items(kSaveGif, &count)[1].label, std::u16string(u"7bit(128色)"));
    // Format number 6 has no list, so null comes back and the count is set to 0.
    EXPECT_EQ(bit_depth_items(6, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(SaveSettingsTest, FormatListAndDialogTypes) {
    // Five entries come back only when the first argument is true and the second false; the other
    // two shown combinations give six.
    EXPECT_EQ(save_format_item_count(true, false), 5);
    EXPECT_EQ(save_format_item_count(true, true), 6);
    EXPECT_EQ(save_format_item_count(false, false), 6);
    EXPECT_EQ(std::u16string(save_format_label(kSaveJpegLossless)), u"JPEG/TRANS");

    // Splits a filter laid out for the common file dialog: zero-terminated strings alternating
    // description and pattern, closed by an empty string (a second zero). The expectation checks
    // that this closing zero is the filter's last character.
    auto split = [](const std::u16string& filter) {
        std::vector<std::u16string> parts;
        size_t start = 0;
        while (start < filter.size() && filter[start] != 0) {
            const size_t end = filter.find(u'\0', start);
            parts.push_back(filter.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(start + 1, filter.size()) << "the list ends with a second zero";
        return parts;
    };
    const std::vector<std::u16string> five = split(save_dialog_filter(false));
    const std::vector<std::u16string> six = split(save_dialog_filter(true));
    // There are two strings per format, so five formats give ten and six give twelve.
    ASSERT_EQ(five.size(), 10u);
    ASSERT_EQ(six.size(), 12u);
    EXPECT_EQ(five[0], u"BMP ファイル (*.bmp)");
    EXPECT_EQ(five[7], u"*.tif;*.tiff");
    EXPECT_EQ(six[10], u"JPEG/TRANS (*.jpg;*.jpeg;*.jpe)");
    EXPECT_EQ(six[11], u"*.jpg;*.jpeg;*.jpe");
    // Default extensions by format number; the lossless transform also gets .jpg.
    const char16_t* extensions[] = {u".bmp", u".png", u".jpg", u".tif", u".gif", u".jpg"};
    for (SaveFormat f = 0; f < kSaveFormatCount; ++f)
        EXPECT_EQ(std::u16string(save_default_extension(f)), extensions[f]);

    // strip_extension cuts at the last dot of the final path component only. A dot before a
    // backslash stays, and a name whose only dot comes first becomes empty.
    struct Name {
        const char16_t* in;
        const char16_t* out;
    } names[] = {{u"photo.jpg", u"photo"},
                 {u"a.tar.gz", u"a.tar"},
                 {u"noext", u"noext"},
                 {u"dir.d\\file", u"dir.d\\file"},
                 {u".hidden", u""}};
    for (const Name& n : names) EXPECT_EQ(strip_extension(n.in), n.out);
}

// Which format a name says, and whether a save in each format writes what the name says: the
// lossless transform writes a JPEG.
TEST(SaveSettingsTest, ANameSaysOneFormatOrNone) {
    constexpr SaveFormat kNone = kSaveFormatNone;
    struct Case {
        const char16_t* path;
        SaveFormat named;
    } cases[] = {
        {u"C:\\pics\\a.bmp", kSaveBmp},
        {u"C:\\pics\\a.png", kSavePng},
        {u"C:\\pics\\a.jpg", kSaveJpeg},
        {u"C:\\pics\\a.jpeg", kSaveJpeg},
        {u"C:\\pics\\a.jpe", kSaveJpeg},
        {u"C:\\pics\\a.tif", kSaveTiff},
        {u"C:\\pics\\a.tiff", kSaveTiff},
        {u"C:\\pics\\a.gif", kSaveGif},
        {u"C:\\pics\\PHOTO.JPG", kSaveJpeg},
        {u"C:\\pics\\Pal8.GiF", kSaveGif},
        {u"C:\\pics\\a.TIFF", kSaveTiff},
        {u"C:\\pics\\a.png.jpg", kSaveJpeg},
        {u"C:\\pics\\a.jpg.png", kSavePng},
        {u"C:\\pics.png\\a", kNone},
        {u"C:\\pics\\a", kNone},
        {u"C:\\pics\\a.", kNone},
        {u"C:\\pics\\a.jfif", kNone},
        {u"C:\\pics\\a.jp", kNone},
        {u"C:\\pics\\a.jpgx", kNone},
        {u"C:\\pics\\a.pic", kNone},
        {u"", kNone},
    };
    for (const Case& c : cases) {
        const std::u16string path(c.path);
        // The paths here are ASCII, so narrowing each UTF-16 unit is enough for the trace text.
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        EXPECT_EQ(save_format_named_by(path), c.named);
        for (SaveFormat format = 0; format < kSaveFormatCount; ++format) {
            // A named format fits saves in that format, and a JPEG name also fits the lossless
            // transform. A name that says no format fits none.
            const bool fits = c.named != kNone &&
                              (format == c.named || (format == kSaveJpegLossless && c.named == kSaveJpeg));
            EXPECT_EQ(save_format_fits_name(format, path), fits) << "format " << format;
        }
    }
}

// A typed name that says another of the five formats takes the chosen format's extension; a
// name that says the format, or says none, is written as typed.
TEST(SaveSettingsTest, ANameThatSaysAnotherFormatTakesTheChosenOnesExtension) {
    // Only the last extension is swapped, so a.png.gif saved as PNG becomes a.png.png, and the new
    // extension is the chosen format's lower-case default. Quotes and the spaces outside them are
    // kept, while a space inside the closing quote is dropped. A name with ? or *, and format
    // number 9, come back unchanged.
    struct Case {
        const char16_t* typed;
        SaveFormat format;
        const char16_t* written;
    } cases[] = {
        {u"s1.png", kSaveBmp, u"s1.bmp"},
        {u"C:\\pics\\a24.png", kSaveBmp, u"C:\\pics\\a24.bmp"},
        {u"a.jpg", kSavePng, u"a.png"},
        {u"a.JPEG", kSaveTiff, u"a.tif"},
        {u"a.tiff", kSaveGif, u"a.gif"},
        {u"a.gif", kSaveJpeg, u"a.jpg"},
        {u"a.bmp", kSaveJpegLossless, u"a.jpg"},
        {u"a.png.gif", kSavePng, u"a.png.png"},
        {u"\"s1.png\"", kSaveBmp, u"\"s1.bmp\""},
        // The name already says the format.
        {u"a.jpeg", kSaveJpeg, u"a.jpeg"},
        {u"a.JPE", kSaveJpegLossless, u"a.JPE"},
        {u"a.TIFF", kSaveTiff, u"a.TIFF"},
        // No format of the five: the dialog adds its extension or the user meant it so.
        {u"a", kSavePng, u"a"},
        {u"a.jfif", kSavePng, u"a.jfif"},
        {u"C:\\pics.png\\a", kSaveBmp, u"C:\\pics.png\\a"},
        {u"\"a.png", kSaveBmp, u"\"a.bmp"},
        // The extension the file gets: the system drops trailing dots and spaces.
        {u"b.png.", kSaveJpeg, u"b.jpg"},
        {u"j.jpg.", kSaveBmp, u"j.bmp"},
        {u"C:\\pics\\b.png. .", kSaveGif, u"C:\\pics\\b.gif"},
        {u"\"b.png.\"", kSaveJpeg, u"\"b.jpg\""},
        {u"b.png.", kSavePng, u"b.png."},
        {u"b.", kSaveJpeg, u"b."},
        {u"b.png.x", kSaveJpeg, u"b.png.x"},
        // Spaces around a quoted name are not part of it, and stay around the new one.
        {u"\"p.png\" ", kSaveBmp, u"\"p.bmp\" "},
        {u"  \"p.png\"", kSaveBmp, u"  \"p.bmp\""},
        {u"\"p.png \" ", kSaveBmp, u"\"p.bmp\" "},
        // A pattern filters the dialog's list.
        {u"a?b.png", kSaveGif, u"a?b.png"},
        {u"*.png", kSaveJpeg, u"*.png"},
        {u"\"a*.png\" ", kSaveBmp, u"\"a*.png\" "},
        {u"..", kSaveBmp, u".."},
        // A format outside the six changes nothing.
        {u"a.png", 9, u"a.png"},
    };
    for (const Case& c : cases) {
        const std::u16string typed(c.typed);
        SCOPED_TRACE(std::string(typed.begin(), typed.end()));
        EXPECT_EQ(name_for_save_format(typed, c.format), std::u16string(c.written));
    }
}

// The name the file system makes of a typed name, and where the dialog finds a typed name.
TEST(SaveSettingsTest, ATypedNameIsReadAsTheFileSystemWritesIt) {
    // name_as_written drops trailing dots and spaces, and unwraps a name quoted at both ends along
    // with any spaces around the quotes. A lone or unmatched quote stays, as do leading spaces
    // outside quotes, and . and .. stay whole. By contrast, ... collapses to nothing and a final
    // ". ." component collapses to its folder.
    struct Name {
        const char16_t* typed;
        const char16_t* written;
    } names[] = {
        {u"b.png.", u"b.png"},
        {u"b.png. . ", u"b.png"},
        {u"C:\\pics\\j.jpg...", u"C:\\pics\\j.jpg"},
        {u"\"p.png\" ", u"p.png"},
        {u"  \"p.png\"  ", u"p.png"},
        {u"\"p.png. \"", u"p.png"},
        {u"\"p.png", u"\"p.png"},
        {u"\"", u"\""},
        {u"\"\"", u""},
        {u" a.png", u" a.png"},
        {u"sub.png", u"sub.png"},
        {u"...", u""},
        {u"C:\\pics\\. .", u"C:\\pics\\"},
        {u".", u"."},
        {u"..", u".."},
        {u"C:\\pics\\..", u"C:\\pics\\.."},
        {u"pics.\\a", u"pics.\\a"},
        {u"", u""},
    };
    for (const Name& n : names) {
        const std::u16string typed(n.typed);
        SCOPED_TRACE(std::string(typed.begin(), typed.end()));
        EXPECT_EQ(name_as_written(typed), std::u16string(n.written));
    }

    // typed_path_in_folder joins a relative name to the folder with one backslash, adding none
    // when the folder already ends in one. Drive-qualified and \\server paths are taken as typed,
    // and a path rooted at a slash or backslash gets the folder's drive. With an empty folder the
    // name comes back alone.
    struct Path {
        const char16_t* folder;
        const char16_t* typed;
        const char16_t* path;
    } paths[] = {
        {u"C:\\pics", u"sub.png", u"C:\\pics\\sub.png"},
        {u"C:\\", u"sub.png", u"C:\\sub.png"},
        {u"C:\\pics", u"a\\sub.png", u"C:\\pics\\a\\sub.png"},
        {u"C:\\pics", u"..\\sub.png", u"C:\\pics\\..\\sub.png"},
        {u"C:\\pics", u"D:\\other\\sub.png", u"D:\\other\\sub.png"},
        {u"C:\\pics", u"\\other\\sub.png", u"C:\\other\\sub.png"},
        {u"C:\\pics", u"/other/sub.png", u"C:/other/sub.png"},
        {u"C:\\pics", u"\\\\server\\share\\sub.png", u"\\\\server\\share\\sub.png"},
        {u"", u"sub.png", u"sub.png"},
    };
    for (const Path& p : paths) {
        const std::u16string typed(p.typed);
        SCOPED_TRACE(std::string(typed.begin(), typed.end()));
        EXPECT_EQ(typed_path_in_folder(p.folder, typed), std::u16string(p.path));
    }
}

// cut_at_character keeps the longest prefix within the limit that does not split a two-byte
// character, as judged by the lead-byte test. For three two-byte characters a limit of 5 keeps 4
// bytes. A lead byte pairs even with an ASCII trail byte, so limit 3 on kana, kana, lead byte, 'a'
// keeps only the two kana.
TEST(SaveSettingsTest, CommentIsCutAtACharacterBoundary) {
    const std::string a = "\x82\xa0";                      // あ in Shift-JIS
    const std::string kana = "\xb1";                       // half-width katakana: one byte, not a lead byte
    const std::string lead_a = std::string("\x81") + "a";  // a lead byte and an ASCII trail byte
    struct Case {
        std::string text;
        size_t limit;
        std::string want;
    } cases[] = {
        {a + a + a, 5, a + a},
        {a + a + a, 6, a + a + a},
        {"x" + a + a, 4, "x" + a},
        {kana + a, 2, kana},
        {kana + kana + lead_a, 3, kana + kana},
        {kana + kana + lead_a, 4, kana + kana + lead_a},
        {"abc", 0, ""},
        {"abc", 10, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_at_character(c.text, c.limit, shift_jis_lead_byte), c.want);

    // A Japanese comment longer than the writers' limit is kept up to the last whole character.
    std::string long_text;
    // Ten thousand bytes of two-byte characters; with the leading z in front the total is 10,001.
    for (int i = 0; i < 5000; ++i) long_text += a;
    const std::string cut = cut_at_character("z" + long_text, kSaveCommentBytes, shift_jis_lead_byte);
    // With the z in front, whole characters end exactly at the limit. Without it the last
    // character would straddle the limit, so the cut stops one byte under it.
    EXPECT_EQ(cut.size(), kSaveCommentBytes);
    EXPECT_EQ(cut.substr(cut.size() - 2), a);
    const std::string even = cut_at_character(long_text, kSaveCommentBytes, shift_jis_lead_byte);
    EXPECT_EQ(even.size(), kSaveCommentBytes - 1);
}

// Rows bottom-up, `bpp` bytes per pixel, pixel value = its column + 10 * (row + 1).
std::vector<uint8_t> numbered_rows(int32_t width, int32_t height, int32_t bits) {
    const int64_t stride = row_stride_bytes(width, bits);
    std::vector<uint8_t> rows(size_t(stride * height), 0xEE);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t b = 0; b < bits / 8; ++b)
                rows[size_t(y * stride + x * (bits / 8) + b)] = uint8_t(x + 10 * (y + 1));
    return rows;
}

// place_preview_rows copies source rows into canvas rows from the first stored row on, shifted
// right by the canvas width minus the source width, and clips what falls outside. Canvas pixels
// that no source pixel reaches become 0, and the canvas starts as 0x55 so untouched bytes show.
// For "narrower" (2 into 5) canvas column 3 holds source column 0; for "wider" (5 into 3) canvas
// column 0 holds source column 2, dropping the two leftmost.
TEST(SaveSettingsTest, PreviewRowsAreRightAlignedAndClipped) {
    struct Case {
        const char* name;
        int32_t sw, sh, cw, ch, bits;
    } cases[] = {{"same", 3, 2, 3, 2, 24},  {"narrower", 2, 3, 5, 3, 24}, {"shorter", 3, 1, 3, 3, 8},
                 {"wider", 5, 2, 3, 2, 24}, {"taller", 2, 4, 2, 2, 8},    {"turned", 7, 3, 3, 7, 24},
                 {"1 x 1", 1, 1, 1, 1, 8}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> source = numbered_rows(c.sw, c.sh, c.bits);
        const int64_t stride = row_stride_bytes(c.cw, c.bits);
        std::vector<uint8_t> canvas(size_t(stride * c.ch), 0x55);
        place_preview_rows(source.data(), c.sw, c.sh, canvas.data(), c.cw, c.ch, c.bits);
        const int32_t bpp = c.bits / 8;
        for (int32_t y = 0; y < c.ch; ++y) {
            for (int32_t x = 0; x < c.cw; ++x) {
                // Maps a canvas column back to the source column that right alignment puts there;
                // a negative or too large result means no source pixel.
                const int32_t sx = x - (c.cw - c.sw);
                const bool inside = y < c.sh && sx >= 0 && sx < c.sw;
                const uint8_t want = inside ? uint8_t(sx + 10 * (y + 1)) : 0;
                // Only pixel bytes are checked; the canvas row padding is not.
                for (int32_t b = 0; b < bpp; ++b)
                    ASSERT_EQ(canvas[size_t(y * stride + x * bpp + b)], want)
                        << c.name << " " << x << "," << y;
            }
        }
    }
}

}  // namespace
