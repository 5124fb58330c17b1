/*
 * Checks the batch-run rules as plain functions, with no window or file: which records a run
 * targets, which output folders it accepts, the depth each format and setting give, the reduce and
 * trim sizes, the auto-level points, the sharpen amount and the report texts. Each test feeds a
 * table of cases or single values straight to one function and compares results; the only helper
 * builds a fresh five-record list per call, so no test shares state with another.
 */
#include "dialogs/core/batch_run_rules.h"

#include <gtest/gtest.h>

namespace {

// Name, a number and a mark; the counts below follow from the last two: the .jpg and .jpeg names
// carry 3, and a.jpg, b.png and e.jpeg are marked.
std::vector<BatchInputRecord> folder() {
    return {{u"a.jpg", 3, true},
            {u"b.png", 2, true},
            {u"c.jpg", 3, false},
            {u"d.gif", 5, false},
            {u"e.jpeg", 3, true}};
}

TEST(BatchRunRules, TargetsByInputChoiceAndFormat) {
    struct Case {
        int32_t format;
        bool selected_only;
        int32_t count;
    };
    // PNG counts every record (5) or the marked three (a, b, e); the lossless transform counts the
    // three records carrying 3 (a, c, e), or their marked two (a, e).
    const Case cases[] = {
        {kBatchFormatPng, false, 5},
        {kBatchFormatPng, true, 3},
        {kBatchFormatJpegTransform, false, 3},
        {kBatchFormatJpegTransform, true, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(batch_target_count(folder(), c.format, c.selected_only), c.count);
    // Only PNG files marked: nothing for the lossless transform.
    const std::vector<BatchInputRecord> pngs = {
        {u"a.png", 2, true}, {u"b.png", 2, true}, {u"c.jpg", 3, false}};
    EXPECT_EQ(batch_target_count(pngs, kBatchFormatJpegTransform, true), 0);
    // c.jpg qualifies by format but is unmarked, so it drops out only when selected_only is true.
    EXPECT_FALSE(batch_record_eligible(pngs[2], kBatchFormatJpegTransform, true));
    EXPECT_TRUE(batch_record_eligible(pngs[2], kBatchFormatJpegTransform, false));
}

TEST(BatchRunRules, OnlyCompleteFolderPathsAreOutputFolders) {
    // Accepted: a drive letter with a backslash or slash, and a server with a share. Refused:
    // relative paths, a drive with no separator, a rooted path with no drive, the empty string, a
    // server alone, three leading backslashes, and a digit as drive.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"C:\\photos", true}, {u"c:\\", true},        {u"D:/out", true},   {u"\\\\server\\share", true},
        {u"photos", false},    {u"C:photos", false},   {u"..\\out", false}, {u"\\out", false},
        {u"", false},          {u"\\\\server", false}, {u"\\\\\\x", false}, {u"1:\\x", false},
    };
    for (const auto& [folder, ok] : cases)
        EXPECT_EQ(batch_output_folder_acceptable(folder), ok) << std::u16string_view(folder).size();
}

TEST(BatchRunRules, TargetDepthPerFormatAndSetting) {
    // Settings 0-6 for BMP, PNG, JPEG, TIFF, GIF: bits (0 keeps the source) and greyscale.
    struct Row {
        int32_t format;
        int32_t bits[7];
        bool grey_at_6;
    };
    const Row rows[] = {
        {kBatchFormatBmp, {0, 24, 8, 4, 0, 1, 0}, false},
        {kBatchFormatPng, {0, 24, 8, 4, 2, 1, 8}, true},
        {kBatchFormatJpeg, {24, 24, 24, 24, 24, 24, 24}, true},
        {kBatchFormatTiff, {0, 24, 8, 4, 0, 1, 8}, true},
        {kBatchFormatGif, {8, 8, 8, 4, 2, 1, 8}, false},
    };
    // Every format is tried with all seven settings; allowed ones give their column value, with
    // greyscale exactly at 6.
    for (const Row& r : rows)
        for (int32_t setting = 0; setting <= 6; ++setting) {
            const BatchTargetDepth d = batch_target_depth(r.format, setting);
            if (batch_bit_depth_allowed(r.format, setting)) {
                EXPECT_EQ(d.bits, r.bits[setting]) << r.format << "/" << setting;
                EXPECT_EQ(d.grey, setting == 6) << r.format << "/" << setting;
            } else {
                // A combination the pages never allow keeps the source depth (8 for GIF).
                EXPECT_EQ(d.bits, r.bits[0]) << r.format << "/" << setting;
                EXPECT_FALSE(d.grey);
            }
        }
    // The lossless transform has no row; of its settings only 6 and 1 are checked, 6 giving
    // greyscale.
    EXPECT_TRUE(batch_target_depth(kBatchFormatJpegTransform, 6).grey);
    EXPECT_FALSE(batch_target_depth(kBatchFormatJpegTransform, 1).grey);
}

TEST(BatchRunRules, ReduceGeometry) {
    struct Case {
        int32_t w, h, mode, size;
        std::optional<BatchSize> out;
    };
    // 1000x750 to long side 800 scales by 0.8 to 800x600; 640x480 to height 100 gives 133.3, kept
    // as 133; 1000x4 to width 100 gives a height of 0.4, kept as 1 rather than 0; a picture
    // already within the size or equal to it gives none, as do kBatchReduceNone and size 0.
    const Case cases[] = {
        {1000, 1000, kBatchReduceLongSide, 400, BatchSize{400, 400}},
        {300, 200, kBatchReduceLongSide, 400, std::nullopt},
        {1000, 4, kBatchReduceWidth, 100, BatchSize{100, 1}},
        {1000, 750, kBatchReduceLongSide, 800, BatchSize{800, 600}},
        {750, 600, kBatchReduceLongSide, 800, std::nullopt},
        {1600, 1200, kBatchReduceLongSide, 800, BatchSize{800, 600}},
        {1200, 1600, kBatchReduceLongSide, 800, BatchSize{600, 800}},
        {1000, 3, kBatchReduceWidth, 500, BatchSize{500, 2}},  // 1.5 rounds up
        {640, 480, kBatchReduceHeight, 100, BatchSize{133, 100}},
        {640, 480, kBatchReduceHeight, 480, std::nullopt},
        {640, 480, kBatchReduceNone, 100, std::nullopt},
        {640, 480, kBatchReduceWidth, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto out = batch_reduce_size(c.w, c.h, c.mode, c.size);
        ASSERT_EQ(out.has_value(), c.out.has_value()) << c.w << "x" << c.h;
        if (out) {
            EXPECT_EQ(out->width, c.out->width) << c.w << "x" << c.h;
            EXPECT_EQ(out->height, c.out->height) << c.w << "x" << c.h;
        }
    }
    // Width and height modes bound one side and give 1 for the other; long side bounds both.
    EXPECT_TRUE(*batch_decode_box(kBatchReduceWidth, 800) == (BatchSize{800, 1}));
    EXPECT_TRUE(*batch_decode_box(kBatchReduceHeight, 800) == (BatchSize{1, 800}));
    EXPECT_TRUE(*batch_decode_box(kBatchReduceLongSide, 800) == (BatchSize{800, 800}));
    EXPECT_FALSE(batch_decode_box(kBatchReduceNone, 800));
}

TEST(BatchRunRules, TrimGeometry) {
    // The first and third values come off the width, the second and fourth off the height:
    // 100-10-20=70, 50-5-15=30.
    EXPECT_TRUE(*batch_trim_size(100, 50, {10, 5, 20, 15}) == (BatchSize{70, 30}));
    // Margins that take the whole width, or more than the height, give no size.
    EXPECT_FALSE(batch_trim_size(100, 50, {50, 0, 50, 0}));
    EXPECT_FALSE(batch_trim_size(100, 50, {0, 9999, 0, 9999}));
    EXPECT_TRUE(*batch_trim_size(1, 1, {0, 0, 0, 0}) == (BatchSize{1, 1}));
}

TEST(BatchRunRules, AutoLevelPoints) {
    std::array<uint64_t, 256> h{};
    // 10 x 10 pixels, three channels: threshold (300 >> 8) = 1.
    h[20] = 1;
    h[30] = 100;
    h[200] = 198;
    h[250] = 1;
    auto p = batch_auto_level_points(h, 10, 10);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->black, 30);
    EXPECT_EQ(p->white, 200);
    // A flat image keeps its values instead of turning black.
    std::array<uint64_t, 256> flat{};
    // All 300 counts sit in bin 128, putting both points on one value, so no points come back.
    flat[128] = 300;
    EXPECT_FALSE(batch_auto_level_points(flat, 10, 10));
    // A picture of no pixels gives no points either.
    EXPECT_FALSE(batch_auto_level_points(std::array<uint64_t, 256>{}, 0, 0));
}

TEST(BatchRunRules, SharpenAmountsAndSmallImages) {
    // The amount is twice the setting, 0 to 6.
    EXPECT_EQ(batch_sharpen_amount(0), 0);
    EXPECT_EQ(batch_sharpen_amount(1), 2);
    EXPECT_EQ(batch_sharpen_amount(2), 4);
    EXPECT_EQ(batch_sharpen_amount(3), 6);
    // A side under 5 pixels skips sharpening; 5x5 is the smallest picture that gets it.
    EXPECT_FALSE(batch_sharpen_applies(4, 100));
    EXPECT_FALSE(batch_sharpen_applies(100, 4));
    EXPECT_TRUE(batch_sharpen_applies(5, 5));
}

TEST(BatchRunRules, ReportTexts) {
    EXPECT_EQ(batch_completion_text(12, 10), u"入力ファイル数  12\n出力ファイル数  10\n    ");
    // The title puts outputs before inputs: 0 of 12 shows as 0/12.
    EXPECT_EQ(batch_completion_title(12, 0), u"変換完了    0/12 （出力ファイル数/入力ファイル数）");
}

}  // namespace
