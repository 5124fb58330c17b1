// Histogram correction's rules: black and white point clamps, the automatic setting, the
// graph's heights (with counts that overflow a 32-bit product), marker zones and neutrality.
#include "tools/core/histogram_rules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HistogramRules, BlackAndWhitePointsStayApartAndInRange) {
    struct Case {
        int32_t value;
        int32_t white, want_black;  // the value as a black point against this white point
        int32_t black, want_white;  // the value as a white point against this black point
    } cases[] = {
        {-5, 255, 0, 0, 1},        {0, 255, 0, 0, 1},       {100, 255, 100, 0, 100},
        {254, 255, 254, 0, 254},   {255, 255, 254, 0, 255}, {300, 255, 254, 0, 255},
        {120, 120, 119, 120, 121}, {256, 10, 9, 9, 255},    {3, 1, 0, 254, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(clamp_histogram_min(c.value, c.white), c.want_black);
        EXPECT_EQ(clamp_histogram_max(c.value, c.black), c.want_white);
    }
}

TEST(HistogramRules, AutomaticSettingOnOneColourPutsMaxJustAboveMin) {
    for (int32_t v : {0, 37, 128, 254, 255}) {
        SCOPED_TRACE(v);
        uint32_t table[256] = {};
        table[v] = 3 * 10 * 10;  // a 10 x 10 image of one grey, RGB sum table
        const HistogramAuto found = histogram_auto_levels(table, histogram_auto_threshold(10, 10));
        EXPECT_EQ(found.min, v);
        EXPECT_EQ(found.max, v);
        // Written into the fields in that order: Min against the old Max (255), then Max.
        const int32_t min = clamp_histogram_min(found.min, 255);
        const int32_t max = clamp_histogram_max(found.max, min);
        EXPECT_EQ(min, v == 255 ? 254 : v);
        EXPECT_EQ(max, min + 1);
    }
}

TEST(HistogramRules, AutomaticThresholdCutsTheTailsBeyondAbout039PercentOfSamples) {
    // 100 x 100 pixels: 30000 samples in the sum table, threshold 117.
    EXPECT_EQ(histogram_auto_threshold(100, 100), 117);
    EXPECT_EQ(histogram_auto_threshold(40000, 40000), (int64_t(40000) * 40000 * 3) >> 8)
        << "no 32-bit overflow";
    uint32_t table[256] = {};
    table[3] = 117;  // exactly the threshold: not beyond it
    table[4] = 1;
    table[200] = 29764;
    table[250] = 118;
    const HistogramAuto found = histogram_auto_levels(table, 117);
    EXPECT_EQ(found.min, 4);
    EXPECT_EQ(found.max, 250);
    const uint32_t empty[256] = {};
    const HistogramAuto none = histogram_auto_levels(empty, 0);
    EXPECT_EQ(none.min, 256);
    EXPECT_EQ(none.max, -1);
}

TEST(HistogramRules, HeightsScaleToTheLargestInnerBinWith64BitProducts) {
    static uint32_t counts[4][256];
    static int32_t heights[4][256];
    std::memset(counts, 0, sizeof counts);
    // A 30-megapixel image: count x 99 needs more than 32 bits.
    counts[0][100] = 30000000;
    counts[1][100] = 15000000;
    counts[2][50] = 7500000;
    counts[0][0] = 60000000;  // bins 0 and 255 are outside the scale
    for (int i = 0; i < 256; ++i) counts[3][i] = counts[0][i] + counts[1][i] + counts[2][i];
    scale_histogram_heights(counts, heights);
    EXPECT_EQ(heights[0][100], 0);
    EXPECT_EQ(heights[1][100], 99 - 49);  // half the shared maximum
    EXPECT_EQ(heights[2][50], 99 - 24);
    EXPECT_EQ(heights[2][51], 99);
    EXPECT_EQ(heights[0][0], 99 - 198) << "above the top, cut by the window";
    EXPECT_EQ(heights[3][100], 0) << "the sum table has a scale of its own";
    EXPECT_EQ(heights[3][50], 99 - int32_t(int64_t(7500000) * 99 / 45000000));

    // An empty image: every bar at the bottom, no division by zero.
    std::memset(counts, 0, sizeof counts);
    scale_histogram_heights(counts, heights);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(heights[c][128], 99);

    static uint32_t luma[256];
    static int32_t luma_heights[256];
    std::memset(luma, 0, sizeof luma);
    luma[7] = 40000000;
    luma[8] = 10000000;
    scale_luminance_heights(luma, luma_heights);
    EXPECT_EQ(luma_heights[7], 0);
    EXPECT_EQ(luma_heights[8], 149 - 37);
    EXPECT_EQ(luma_heights[9], 149);
}

TEST(HistogramRules, MarkerZonesAndDragsFollowTheNearestPointFirst) {
    EXPECT_EQ(histogram_marker_zone(10, 10, 200), 1);
    EXPECT_EQ(histogram_marker_zone(12, 10, 200), 1);
    EXPECT_EQ(histogram_marker_zone(13, 10, 200), 0);
    EXPECT_EQ(histogram_marker_zone(198, 10, 200), 2);
    EXPECT_EQ(histogram_marker_zone(11, 10, 12), 1) << "Min is tested first";
    EXPECT_EQ(histogram_drag_value(1, -4, 10, 200), 0);
    EXPECT_EQ(histogram_drag_value(1, 250, 10, 200), 199);
    EXPECT_EQ(histogram_drag_value(2, 5, 10, 200), 11);
    EXPECT_EQ(histogram_drag_value(2, 300, 10, 200), 255);
    EXPECT_EQ(histogram_drag_value(2, 120, 10, 200), 120);
}

TEST(HistogramRules, NeutralityDependsOnTheModeShown) {
    int32_t min[4] = {0, 0, 0, 0};
    int32_t max[4] = {255, 255, 255, 255};
    EXPECT_TRUE(histogram_levels_neutral(3, min, max));
    EXPECT_TRUE(histogram_levels_neutral(1, min, max));
    min[2] = 5;  // a channel's own point: RGB mode does not apply it
    EXPECT_TRUE(histogram_levels_neutral(3, min, max));
    EXPECT_FALSE(histogram_levels_neutral(0, min, max));
    min[2] = 0;
    max[3] = 254;
    EXPECT_FALSE(histogram_levels_neutral(3, min, max));
    EXPECT_TRUE(histogram_levels_neutral(2, min, max));
}

}  // namespace
