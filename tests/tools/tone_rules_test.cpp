// The tone tools' ranges and neutrality.
#include "tools/core/tone_rules.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// INT_MIN checks that the low end is reached without overflow, 300 lies above every high end, and
// -7 lies inside all three ranges, so it must come back unchanged.
TEST(ToneRules, EachKindClampsToItsRangeAndOnlyZeroesAreNeutral) {
    struct Case {
        int32_t kind, low, high;
    } cases[] = {{kToneGamma, -100, 100}, {kToneBrightness, -255, 255}, {kToneContrast, -100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_TRUE(tone_kind_valid(c.kind));
        EXPECT_EQ(clamp_tone_value(c.kind, INT_MIN), c.low);
        EXPECT_EQ(clamp_tone_value(c.kind, 300), c.high);
        EXPECT_EQ(clamp_tone_value(c.kind, -7), -7);
    }
    EXPECT_FALSE(tone_kind_valid(3));
    EXPECT_FALSE(tone_kind_valid(-1));
    // The values only count as neutral when all three are zero; one nonzero value in the first or
    // last place is enough to fail.
    EXPECT_TRUE(tone_values_neutral({0, 0, 0}));
    EXPECT_FALSE(tone_values_neutral({0, 0, 1}));
    EXPECT_FALSE(tone_values_neutral({-1, 0, 0}));
}

}  // namespace
