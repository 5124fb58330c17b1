/*
 * Checks the options dialog's pure rules against tables of cases: list items to stored action
 * codes and back, display gamma text to thousandths and back, clamping a number into a range with
 * a flag for whether it changed, and COLORREF to separate colour bytes. On a failure, each check
 * prints the case it was testing.
 */
#include "dialogs/core/options_rules.h"

#include <gtest/gtest.h>

TEST(OptionsActionCodes, ItemsAndCodesRoundTripWithTheViewerThird) {
    // Items 0 and 1 store their own number, item 2 stores 13, and each later item i stores i − 1,
    // so item 13 stores 12.
    const int32_t expected[kActionItemCount] = {0, 1, 13, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int item = 0; item < kActionItemCount; ++item) {
        EXPECT_EQ(action_code_for_item(item), expected[item]) << item;
        EXPECT_EQ(action_item_for_code(expected[item]), item) << item;
    }
    // A stored 13 shows as item 2 and goes back as 13.
    EXPECT_EQ(action_code_for_item(action_item_for_code(13)), 13);
    // Out-of-range codes show as the last item, which stores tool 8.
    for (int32_t code : {-1, 14, 1000}) EXPECT_EQ(action_item_for_code(code), 13) << code;
    EXPECT_EQ(action_code_for_item(13), 12);
}

// Text is read as a decimal and cut, not rounded, to thousandths. "4.0999" gives 4099 and "2.2009"
// gives 2200. A leading space and trailing letters are accepted. Empty, unreadable, negative or
// too-small text becomes 1.
TEST(OptionsDisplayGamma, TextBecomesThousandthsTruncatedAndAtLeastOne) {
    const struct {
        const char16_t* text;
        int32_t stored;
    } cases[] = {
        {u"2.2", 2200}, {u"2.2009", 2200}, {u"2.200", 2200},     {u"0", 1},       {u"", 1},
        {u"abc", 1},    {u"-3", 1},        {u"0.0009", 1},       {u"0.001", 1},   {u"1", 1000},
        {u".5", 500},   {u"1.", 1000},     {u"99999", 99999000}, {u"2.2x", 2200}, {u" 1.8", 1800},
        {u"0.45", 450}, {u"4.0999", 4099},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_display_gamma(c.text), c.stored)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

// Formatting always writes three decimals, so parsing the text gives back the same stored value.
TEST(OptionsDisplayGamma, ShownWithThreeDecimalsAndReadBackUnchanged) {
    EXPECT_EQ(format_display_gamma(2200), u"2.200");
    EXPECT_EQ(format_display_gamma(1), u"0.001");
    for (int32_t v : {1, 450, 1000, 2200, 4099, 99999})
        EXPECT_EQ(parse_display_gamma(format_display_gamma(v)), v) << v;
}

// The flag is set only when the value lies outside low..high; values equal to either bound stay
// unchanged.
TEST(OptionsNumbers, ClampOnlyRewritesValuesOutOfRange) {
    const struct {
        int32_t value, low, high, result;
        bool changed;
    } cases[] = {
        {50, 100, 1000, 100, true},    {100, 100, 1000, 100, false}, {1000, 100, 1000, 1000, false},
        {9999, 100, 1000, 1000, true}, {0, 1, 60, 1, true},          {61, 1, 60, 60, true},
        {-5, 1, 20, 1, true},          {21, 1, 20, 20, true},        {7, 1, 20, 7, false},
    };
    for (const auto& c : cases) {
        const ClampedNumber n = clamp_option_number(c.value, c.low, c.high);
        EXPECT_EQ(n.value, c.result) << c.value;
        EXPECT_EQ(n.changed, c.changed) << c.value;
    }
}

TEST(OptionsColours, ThreeBytesAreRedFirstAndTheColourrefRedLow) {
    // 0x80FFFF has red 0xFF in the low byte, green 0xFF next, and blue 0x80 (128) in the third
    // byte.
    const RgbBytes selection = rgb_from_colorref(0x80FFFF);
    EXPECT_EQ(selection.red, 255);
    EXPECT_EQ(selection.green, 255);
    EXPECT_EQ(selection.blue, 128);
    EXPECT_EQ(colorref_from_rgb(RgbBytes{0x12, 0x34, 0x56}), 0x563412);
    // The top byte 0x7F has no RgbBytes field, so the round trip drops it: 0x7F00FF01 becomes
    // 0x00FF01.
    EXPECT_EQ(colorref_from_rgb(rgb_from_colorref(0x7F00FF01)), 0x00FF01);
}
