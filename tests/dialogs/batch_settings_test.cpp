/*
 * Tests the batch conversion settings. These cover loading and clamping them from a settings file,
 * reading the same values through the shell's ConversionSettings group, and saving and reading
 * them back. They also cover the rules for which depths, details, edits and summary entries each
 * format allows. load_from writes a SettingsFileBuilder's bytes to a scratch file and loads them
 * with load_batch_settings, so every value passes through the same reader as a real file. Slots
 * are addressed by number, and a file holding one slot leaves every other field at its default,
 * which lets each case check a single field.
 */
#include "dialogs/core/batch_settings.h"

#include <gtest/gtest.h>

#include "tests/shell/settings_file_builder.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

// The reader is closed before returning, so callers only see the loaded BatchSettings.
BatchSettings load_from(SettingsFileBuilder& file, const std::string& name) {
    const std::u16string path = unique_scratch_path(name);
    EXPECT_TRUE(write_bytes(path, file.bytes()));
    SettingsReader reader = settings_open_read(path);
    BatchSettings s;
    load_batch_settings(reader, &s);
    settings_close_read(reader);
    return s;
}

// A default SettingsReader takes the place of a missing file. format and history are set to other
// values first, to show that loading replaces them with the defaults instead of leaving them.
TEST(BatchSettings, AbsentFileGivesTheDefaults) {
    BatchSettings s;
    s.format = 0;
    s.history = {u"x"};
    load_batch_settings(SettingsReader{}, &s);
    EXPECT_EQ(s.format, kBatchFormatJpeg);
    EXPECT_EQ(s.png_level, 9);
    EXPECT_EQ(s.jpeg_quality, 75);
    EXPECT_EQ(s.size_target_kb, 100);
    EXPECT_EQ(s.markers, 2);
    EXPECT_EQ(s.reduce_size, 100);
    EXPECT_EQ(s.digits, 2);
    EXPECT_EQ(s.recycle, 1);
    EXPECT_EQ(s.completion_box, 1);
    EXPECT_EQ(s.subfolder, u"Output");
    EXPECT_TRUE(s.history.empty());
}

// Stored values outside their limits, read from a settings file on disk.
TEST(BatchSettings, StoredValuesAreClampedOnRead) {
    // Each case writes one slot into a new file and reads the named field through a pointer to
    // member, so one loop can check any int32_t field.
    struct Case {
        int slot;
        int32_t stored;
        int32_t BatchSettings::*field;
        int32_t expected;
    };
    // Many values go to the nearest limit: quality 0 becomes 1 and 250 becomes 100, start 12345
    // becomes 9999, and hue -181 becomes -180. Others are replaced: format 6 reads as JPEG,
    // sampling 1 as 0 and reduce_mode 9 as 0. In-range values such as sampling 2, rotation 3 and
    // completion_box 0 are kept.
    const Case cases[] = {
        {94, 6, &BatchSettings::format, kBatchFormatJpeg},  // above 5 reads as JPEG
        {94, 4, &BatchSettings::format, kBatchFormatGif},
        {95, 12, &BatchSettings::png_level, 9},
        {96, 0, &BatchSettings::jpeg_quality, 1},
        {96, 250, &BatchSettings::jpeg_quality, 100},
        {97, 1, &BatchSettings::jpeg_sampling, 0},
        {97, 2, &BatchSettings::jpeg_sampling, 2},
        {98, 7, &BatchSettings::size_target_on, 1},
        {99, 40000, &BatchSettings::size_target_kb, 32767},
        {100, 3, &BatchSettings::markers, 2},
        {101, 9, &BatchSettings::reduce_mode, 0},
        {103, -1, &BatchSettings::sharpen, 0},
        {104, 3, &BatchSettings::rotation, 3},
        {106, 9, &BatchSettings::digits, 5},
        {106, 0, &BatchSettings::digits, 1},
        {107, 12345, &BatchSettings::start, 9999},
        {123, -300, &BatchSettings::brightness, -100},
        {127, 300, &BatchSettings::saturation, 255},
        {129, -181, &BatchSettings::hue, -180},
        {136, 0, &BatchSettings::completion_box, 0},
    };
    for (const Case& c : cases) {
        SettingsFileBuilder file;
        file.integer(c.slot, c.stored);
        const BatchSettings s = load_from(file, "batch_clamp.ini");
        // The message names the slot and the stored value, so a failing row can be found in the
        // table.
        EXPECT_EQ(s.*c.field, c.expected) << "slot " << c.slot << " stored " << c.stored;
    }
}

// The comment text in slot 120 keeps its non-ASCII characters. An empty subfolder in slot 113
// reads as the default Output, and trim slot 133 clamps -5 to 0. A 2-bit depth is kept because PNG
// can write it. The entry in slot 167, with slot 166 unwritten, is not among the history read
// back.
TEST(BatchSettings, TextsMarginsAndHistoryComeFromTheFile) {
    SettingsFileBuilder file;
    file.integer(94, kBatchFormatPng).integer(116, kBatchDepth2).integer(133, -5).integer(134, 12);
    file.text(110, u"x_").text(113, u"").text(120, u"コメント");
    file.text(164, u"C:\\a").text(165, u"D:\\b").text(167, u"E:\\skipped");
    const BatchSettings s = load_from(file, "batch_texts.ini");
    EXPECT_EQ(s.prefix, u"x_");
    EXPECT_EQ(s.subfolder, u"Output");
    EXPECT_EQ(s.comment, u"コメント");
    EXPECT_EQ(s.bit_depth, kBatchDepth2);
    EXPECT_EQ(s.trim[2], 0);
    EXPECT_EQ(s.trim[3], 12);
    EXPECT_EQ(s.history, (std::vector<std::u16string>{u"C:\\a", u"D:\\b"}));
}

// The edits take 20 characters: a file edited by hand with longer texts gives their first 20,
// through the batch group's own table and through the shell's copy that the batch window reads.
TEST(BatchSettings, PrefixSuffixAndSubfolderKeepTwentyCharacters) {
    const std::u16string thirty = u"abcdefghijklmnopqrstuvwxyz0123";
    // A character outside the BMP across the cut is dropped whole, never halved.
    const std::u16string pair_at_cut = u"0123456789012345678\U0001F600xyz";
    // Each case stores one text in the prefix (110), suffix (111) and subfolder (113) slots.
    // pair_at_cut has 19 units followed by a surrogate pair at units 19 and 20, so keeping 20
    // units would split the pair, and only 19 are kept.
    struct Case {
        std::u16string stored;
        std::u16string read;
    } const cases[] = {
        {thirty, thirty.substr(0, 20)},
        {thirty.substr(0, 20), thirty.substr(0, 20)},
        {thirty.substr(0, 21), thirty.substr(0, 20)},
        {u"短い", u"短い"},
        {u"二十文字を超える日本語の接頭辞はここで切れてしまう", u"二十文字を超える日本語の接頭辞はここで切"},
        {pair_at_cut, pair_at_cut.substr(0, 19)},
    };
    for (const Case& c : cases) {
        SettingsFileBuilder file;
        file.text(110, c.stored).text(111, c.stored).text(113, c.stored);
        const std::u16string path = unique_scratch_path("batch_name_texts.ini");
        ASSERT_TRUE(write_bytes(path, file.bytes()));
        SettingsReader reader = settings_open_read(path);
        BatchSettings own;
        load_batch_settings(reader, &own);
        ConversionSettings group;
        load_conversion_settings(reader, &group);
        settings_close_read(reader);
        // Both reading paths must give the same cut texts: the batch loader, and
        // load_conversion_settings followed by batch_settings_from_group.
        for (const BatchSettings& s : {own, batch_settings_from_group(group)}) {
            EXPECT_EQ(s.prefix, c.read) << c.stored.size();
            EXPECT_EQ(s.suffix, c.read) << c.stored.size();
            EXPECT_EQ(s.subfolder, c.read) << c.stored.size();
        }
    }
}

// BMP cannot write a 2-bit depth (see the table in BitDepthAndDetailEnablingByFormat), so the
// stored kBatchDepth2 reads as the source depth.
TEST(BatchSettings, ADepthTheFormatCannotWriteReadsAsSourceDepth) {
    SettingsFileBuilder file;
    file.integer(94, kBatchFormatBmp).integer(116, kBatchDepth2);
    EXPECT_EQ(load_from(file, "batch_depth.ini").bit_depth, kBatchDepthSource);
}

// Saves through save_batch_settings, then reads the one file both ways. Passing the group copy
// through batch_settings_to_group puts the depth back in slot 116, trim[3] = 4 in slot 134, and
// the suffix.
TEST(BatchSettings, SavedGroupReadsBackAndMatchesTheShellsCopy) {
    BatchSettings s;
    s.format = kBatchFormatTiff;
    s.bit_depth = kBatchDepthGrey;
    s.hue_on = 1;
    s.hue = -45;
    s.trim = {1, 2, 3, 4};
    s.suffix = u"_s";
    s.history = {u"C:\\out", u"D:\\photos"};
    const std::u16string path = unique_scratch_path("batch_save.ini");
    SettingsWriter writer = settings_open_write(path);
    ASSERT_TRUE(writer.ok);
    save_batch_settings(writer, s);
    ASSERT_TRUE(settings_close_write(writer));

    SettingsReader reader = settings_open_read(path);
    BatchSettings back;
    load_batch_settings(reader, &back);
    ConversionSettings group;
    load_conversion_settings(reader, &group);
    settings_close_read(reader);
    EXPECT_EQ(back.format, kBatchFormatTiff);
    EXPECT_EQ(back.bit_depth, kBatchDepthGrey);
    EXPECT_EQ(back.hue, -45);
    EXPECT_EQ(back.trim, (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(back.suffix, u"_s");
    EXPECT_EQ(back.history, s.history);

    const BatchSettings via_group = batch_settings_from_group(group);
    EXPECT_EQ(via_group.hue, -45);
    EXPECT_EQ(via_group.trim, back.trim);
    EXPECT_EQ(via_group.history, back.history);
    ConversionSettings written;
    batch_settings_to_group(via_group, &written);
    EXPECT_EQ(written.at(116), kBatchDepthGrey);
    EXPECT_EQ(written.at(134), 4);
    EXPECT_EQ(written.suffix, u"_s");
}

// The group path clamps like the file path: format 9 reads as JPEG, quality 0 as 1, contrast in
// slot 125 goes from 500 to 100, and an empty subfolder gives Output.
TEST(BatchSettings, GroupValuesOutOfRangeAreClampedToo) {
    ConversionSettings group;
    default_conversion_settings(&group);
    group.at(94) = 9;
    group.at(96) = 0;
    group.at(125) = 500;
    group.subfolder.clear();
    const BatchSettings s = batch_settings_from_group(group);
    EXPECT_EQ(s.format, kBatchFormatJpeg);
    EXPECT_EQ(s.jpeg_quality, 1);
    EXPECT_EQ(s.contrast, 100);
    EXPECT_EQ(s.subfolder, u"Output");
}

// Depth d + 1 is checked for each of the six columns, in the order of the comment above. The
// source depth must be allowed for each format in the table. Only the JPEG, PNG, lossless
// transform and GIF control panels are checked.
TEST(BatchSettings, BitDepthAndDetailEnablingByFormat) {
    // 24, 8, 4, 2, 1, grey; interlace, progressive, comment.
    struct Row {
        int32_t format;
        bool depths[6];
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
        EXPECT_TRUE(batch_bit_depth_allowed(r.format, kBatchDepthSource));
        for (int d = 0; d < 6; ++d)
            EXPECT_EQ(batch_bit_depth_allowed(r.format, d + 1), r.depths[d])
                << r.format << " depth " << d + 1;
        const BatchDetailChecks c = batch_detail_checks(r.format);
        EXPECT_EQ(c.interlace, r.interlace) << r.format;
        EXPECT_EQ(c.progressive, r.progressive) << r.format;
        EXPECT_EQ(c.comment, r.comment) << r.format;
    }
    EXPECT_EQ(batch_format_controls(kBatchFormatJpeg), BatchFormatControls::jpeg);
    EXPECT_EQ(batch_format_controls(kBatchFormatPng), BatchFormatControls::png);
    EXPECT_EQ(batch_format_controls(kBatchFormatJpegTransform), BatchFormatControls::jpeg_transform);
    EXPECT_EQ(batch_format_controls(kBatchFormatGif), BatchFormatControls::note_only);
}

// Default settings enable the reduction mode but not its size, and enable quality; the size
// target, sequence and recycle stay off. Turning on a reduction, the size target, sequence names,
// prefix, subfolder and input deletion enables their edits and disables quality, while the suffix
// edit stays off. The lossless transform then disables reduction, sharpening, corrections and
// trimming.
TEST(BatchSettings, EnablingFollowsTheOtherControls) {
    BatchSettings s;
    BatchEnabling e = batch_enabling(s);
    EXPECT_TRUE(e.reduce_mode);
    EXPECT_FALSE(e.reduce_size);
    EXPECT_TRUE(e.quality);
    EXPECT_FALSE(e.size_target);
    EXPECT_FALSE(e.sequence);
    EXPECT_FALSE(e.recycle);
    s.reduce_mode = kBatchReduceLongSide;
    s.size_target_on = 1;
    s.naming_mode = kBatchNameFromSequence;
    s.prefix_on = s.subfolder_on = s.delete_inputs = 1;
    e = batch_enabling(s);
    EXPECT_TRUE(e.reduce_size);
    EXPECT_FALSE(e.quality);
    EXPECT_TRUE(e.size_target);
    EXPECT_TRUE(e.sequence);
    EXPECT_TRUE(e.prefix_text);
    EXPECT_FALSE(e.suffix_text);
    EXPECT_TRUE(e.subfolder_text);
    EXPECT_TRUE(e.recycle);
    s.format = kBatchFormatJpegTransform;
    e = batch_enabling(s);
    EXPECT_FALSE(e.reduce_mode);
    EXPECT_FALSE(e.reduce_size);
    EXPECT_FALSE(e.sharpen);
    EXPECT_FALSE(e.corrections);
    EXPECT_FALSE(e.trimming);
}

// BMP cannot write the old 2-bit depth, so set_batch_format moves the depth to the source depth.
TEST(BatchSettings, FormatChangeResetsTheDepth) {
    BatchSettings s;
    s.format = kBatchFormatPng;
    s.bit_depth = kBatchDepth2;
    set_batch_format(&s, kBatchFormatBmp);
    EXPECT_EQ(s.format, kBatchFormatBmp);
    EXPECT_EQ(s.bit_depth, kBatchDepthSource);
    EXPECT_FALSE(batch_bit_depth_allowed(s.format, kBatchDepth2));
}

// The summary lists only details the format can use. PNG leaves out progressive, JPEG leaves out
// interlace, and GIF leaves out progressive and comment. The transform leaves out auto levels, hue
// and trimming. BMP with depth 0 lists neither depth nor interlace, progressive or comment, but
// does list every correction.
TEST(BatchSettings, SummaryNamesTheDetailsInEffect) {
    BatchSettings s;
    EXPECT_EQ(detail_summary(s), u"設定なし");
    s.format = kBatchFormatPng;
    s.bit_depth = kBatchDepth8;
    s.interlace = s.progressive = s.comment_on = 1;
    s.hue_on = s.trim_on = 1;
    EXPECT_EQ(detail_summary(s), u"深度, インターレース, コメント, 色相, トリミング");
    s.format = kBatchFormatJpeg;
    EXPECT_EQ(detail_summary(s), u"深度, プログレッシブ, コメント, 色相, トリミング");
    s.format = kBatchFormatGif;
    EXPECT_EQ(detail_summary(s), u"深度, インターレース, 色相, トリミング");
    s.format = kBatchFormatJpegTransform;
    s.auto_levels = 1;
    EXPECT_EQ(detail_summary(s), u"深度, プログレッシブ, コメント");
    s.format = kBatchFormatBmp;
    s.bit_depth = 0;
    s.brightness_on = s.contrast_on = s.saturation_on = 1;
    EXPECT_EQ(detail_summary(s), u"自動補正, 明るさ, コントラスト, 彩度, 色相, トリミング");
}

// Only the depth and the on flags are cleared; brightness, trim margins and comment text keep
// their values, so the summary is back to the empty entry.
TEST(BatchSettings, ResetTurnsDetailFlagsOffAndKeepsAmounts) {
    BatchSettings s;
    s.format = kBatchFormatPng;
    s.bit_depth = kBatchDepth4;
    s.interlace = s.progressive = s.comment_on = s.auto_levels = 1;
    s.brightness_on = s.contrast_on = s.saturation_on = s.hue_on = s.trim_on = 1;
    s.brightness = 30;
    s.trim = {1, 0, 0, 0};
    s.comment = u"c";
    reset_detail_settings(&s);
    EXPECT_EQ(s.bit_depth, 0);
    EXPECT_EQ(s.interlace + s.progressive + s.comment_on + s.auto_levels + s.brightness_on + s.contrast_on +
                  s.saturation_on + s.hue_on + s.trim_on,
              0);
    EXPECT_EQ(s.brightness, 30);
    EXPECT_EQ(s.trim[0], 1);
    EXPECT_EQ(s.comment, u"c");
    EXPECT_EQ(detail_summary(s), u"設定なし");
}

// settle_edit_text moves typed text into the edit's range when focus leaves it, for example 150 to
// 100 for quality and 9 to 5 for digits. An empty quality becomes 1 and an empty start becomes 0,
// a plus sign is dropped, and an empty hue stays empty.
TEST(BatchSettings, EditsSettleWhenTheyLoseTheFocus) {
    struct Case {
        BatchEdit edit;
        const char16_t* typed;
        const char16_t* settled;
    };
    const Case cases[] = {
        {BatchEdit::quality, u"0", u"1"},
        {BatchEdit::quality, u"150", u"100"},
        {BatchEdit::quality, u"", u"1"},
        {BatchEdit::digits, u"9", u"5"},
        {BatchEdit::digits, u"0", u"1"},
        {BatchEdit::start, u"", u"0"},
        {BatchEdit::start, u"42", u"42"},
        {BatchEdit::hue, u"150", u"150"},
        {BatchEdit::hue, u"250", u"180"},
        {BatchEdit::hue, u"-999", u"-180"},
        {BatchEdit::brightness, u"-101", u"-100"},
        {BatchEdit::saturation, u"300", u"255"},
        {BatchEdit::contrast, u"+20", u"20"},
        {BatchEdit::trim, u"-3", u"0"},
        {BatchEdit::hue, u"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(settle_edit_text(c.edit, c.typed), c.settled) << int(c.edit);
    // batch_edit_value reads a lone minus sign as 0 and returns -12 as typed.
    EXPECT_EQ(batch_edit_value(BatchEdit::hue, u"-"), 0);
    EXPECT_EQ(batch_edit_value(BatchEdit::saturation, u"-12"), -12);
}

// settle_read_controls turns off settings that would do nothing: a reduction to size 0, a
// brightness of 0, and trimming with all four margins 0. Contrast 5 stays on, digits 7 drops to 5,
// and a single nonzero margin keeps trimming on.
TEST(BatchSettings, ReadingTheControlsSwitchesOffWhatDoesNothing) {
    BatchSettings s;
    s.reduce_mode = kBatchReduceWidth;
    s.reduce_size = 0;
    s.brightness_on = 1;
    s.brightness = 0;
    s.contrast_on = 1;
    s.contrast = 5;
    s.trim_on = 1;
    s.digits = 7;
    settle_read_controls(&s);
    EXPECT_EQ(s.reduce_mode, kBatchReduceNone);
    EXPECT_EQ(s.brightness_on, 0);
    EXPECT_EQ(s.contrast_on, 1);
    EXPECT_EQ(s.trim_on, 0);
    EXPECT_EQ(s.digits, 5);
    s.trim_on = 1;
    s.trim = {0, 0, 0, 2};
    settle_read_controls(&s);
    EXPECT_EQ(s.trim_on, 1);
}

}  // namespace
