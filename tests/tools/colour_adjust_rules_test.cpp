/*
 * Checks the rules the colour adjustment tools share, with no window involved. It covers how each
 * settings slot is read, with its default or a clamped value, and that saves rewrite only their
 * own slots. It also covers the clamping of typed field values, the value range that follows the
 * chosen hue/saturation radio, how a colour slot splits into bytes, and which values count as
 * neutral. The settings cases write a file with SettingsFileBuilder and read it back through
 * load_all. field_of maps a slot number onto the loaded field, so one table of cases can drive
 * every slot. The equalize case checks that the histogram test agrees with what equalize_rgb
 * actually does to the pixels.
 */
#include "tools/core/colour_adjust_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "kernels/colour_adjust.h"
#include "kernels/colour_model.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

// ---- Settings: every slot held to its range when read ----

// Which field of which tool's settings a case reads.
enum class Tool { hue, replace, posterize, filter };

// One settings struct per tool, all filled from the same file, so a slot case can be checked
// whichever tool owns that slot.
struct LoadedSettings {
    HueSaturationSettings hue;
    ColourReplaceSettings replace;
    PosterizeSettings posterize;
    ColourFilterSettings filter;
};

// Each load is expected to report success even when the file does not exist (the no-file test
// relies on this), so defaults arrive by the same path as stored values.
LoadedSettings load_all(const std::u16string& path) {
    LoadedSettings s;
    EXPECT_TRUE(load_settings_file(path, kHueSaturationSlots, &s.hue));
    EXPECT_TRUE(load_settings_file(path, kColourReplaceSlots, &s.replace));
    EXPECT_TRUE(load_settings_file(path, kPosterizeSlots, &s.posterize));
    EXPECT_TRUE(load_settings_file(path, kColourFilterSlots, &s.filter));
    return s;
}

// Slots 302 to 311 map onto named fields, and anything from 312 up indexes the filter colours, so
// slot 316 reads colours[4]. There is no bounds check, so callers keep slots within 302..316, as
// the case table and the round-trip loop do.
int32_t field_of(const LoadedSettings& s, int slot) {
    switch (slot) {
        case 302: return s.hue.chosen;
        case 303: return s.hue.reference_colour;
        case 304: return s.hue.colour_range;
        case 305: return s.replace.source_colour;
        case 306: return s.replace.target_colour;
        case 307: return s.replace.colour_range;
        case 308: return s.replace.strength;
        case 309: return s.posterize.levels;
        case 310: return s.filter.density;
        case 311: return s.filter.chosen;
        default: return s.filter.colours[slot - 312];
    }
}

// When stored is false the file holds nothing at slot and value is ignored; expected is what the
// load must give either way.
struct SlotCase {
    int slot;
    bool stored;
    int32_t value;
    int32_t expected;
};

// Absent slots give their defaults; stored ones are clamped to what the panels and
// kernels can take (an index past the radio buttons, a level count that divides by zero).
const SlotCase kSlotCases[] = {
    {302, false, 0, 2},
    {302, true, 1, 1},
    {302, true, 0, 0},
    {302, true, 3, 2},
    {302, true, -1, 2},
    {302, true, INT32_MIN, 2},
    {303, false, 0, 0xFFFFFF},
    {303, true, static_cast<int32_t>(0xFF102030), 0x102030},
    {304, false, 0, 50},
    {304, true, 151, 150},
    {304, true, -9, 0},
    {305, false, 0, 0xFFA060},
    {305, true, 0x123456, 0x123456},
    {306, false, 0, 0x8000FF},
    {306, true, -1, 0xFFFFFF},
    {307, false, 0, 75},
    {307, true, 1000, 150},
    {307, true, INT32_MIN, 0},
    {308, false, 0, 100},
    {308, true, 256, 255},
    {308, true, -1, 0},
    {309, false, 0, 5},
    {309, true, 0, 2},
    {309, true, 1, 2},
    {309, true, 33, 32},
    {309, true, 17, 17},
    {310, false, 0, 100},
    {310, true, 300, 255},
    {310, true, -300, 0},
    {311, false, 0, 0},
    {311, true, 5, 0},
    {311, true, -2, 0},
    {311, true, 4, 4},
    {311, true, 3, 3},
    {312, false, 0, 0x144270},
    {313, false, 0, 0x0080FF},
    {314, false, 0, 0x80FFFF},
    {315, false, 0, 0x800000},
    {316, false, 0, 0xFFFF80},
    {316, true, static_cast<int32_t>(0x80ABCDEF), 0xABCDEF},
};

// Every case gets a fresh builder and its own scratch path, so no earlier case's slot is in the
// file. The trace names the failing slot and value; for example, slot 309 stored as 0 must read
// back as 2.
TEST(ColourAdjustSettings, EverySlotReadsItsDefaultOrAValueInItsRange) {
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " value " << c.value);
        SettingsFileBuilder file;
        if (c.stored) file.integer(c.slot, c.value);
        const std::u16string path = unique_scratch_path("colour-adjust-slot.ini");
        // An empty builder is still written for the absent cases, so those check a slot missing
        // from a file that exists, not a missing file.
        ASSERT_TRUE(write_bytes(path, file.bytes()));
        EXPECT_EQ(field_of(load_all(path), c.slot), c.expected);
    }
}

// The path is never written, so every tool must fall back to its defaults while load_all still
// expects each load to succeed.
TEST(ColourAdjustSettings, WithoutAFileEveryToolTakesItsDefaults) {
    const LoadedSettings s = load_all(unique_scratch_path("colour-adjust-none.ini"));
    EXPECT_EQ(s.hue.chosen, 2);
    EXPECT_EQ(s.replace.strength, 100);
    EXPECT_EQ(s.posterize.levels, 5);
    EXPECT_EQ(s.filter.colours[0], 0x144270);
}

// Slots 301 and 317 lie just outside the 302..316 that the four tools use; they are written before
// the saves and checked after them to show that each save touches only its own slots.
TEST(ColourAdjustSettings, WrittenValuesComeBackAndOtherSlotsStay) {
    const std::u16string path = unique_scratch_path("colour-adjust-round.ini");
    SettingsFileBuilder file;
    file.integer(301, 77).integer(317, 12);
    ASSERT_TRUE(write_bytes(path, file.bytes()));

    LoadedSettings in;
    // Values sit at the edges of their ranges (range 0 and 150, strength 0, 32 levels, density 0,
    // filter index 4), where a save or load that clamped wrongly would show.
    in.hue = {kChosenHue, 0x010203, 0};
    in.replace = {0x0A0B0C, 0x0D0E0F, 150, 0};
    in.posterize.levels = 32;
    in.filter.density = 0;
    in.filter.chosen = 4;
    // The multiples 0x111111 to 0x555555 give each filter colour slot a distinct value, so swapped
    // slots are caught.
    for (int i = 0; i < kFilterColourCount; ++i) in.filter.colours[i] = 0x111111 * (i + 1);
    ASSERT_TRUE(save_settings_file(path, kHueSaturationSlots, in.hue));
    ASSERT_TRUE(save_settings_file(path, kColourReplaceSlots, in.replace));
    ASSERT_TRUE(save_settings_file(path, kPosterizeSlots, in.posterize));
    ASSERT_TRUE(save_settings_file(path, kColourFilterSlots, in.filter));

    const LoadedSettings out = load_all(path);
    // Every tool slot read back must equal what was saved, compared through the same field_of
    // mapping.
    for (int slot = 302; slot <= 316; ++slot) EXPECT_EQ(field_of(out, slot), field_of(in, slot)) << slot;

    // The raw file holds each slot in 8 bytes: a 32-bit flag at 4 + 8 * slot that is 1 when the
    // slot is stored, then the value at 8 + 8 * slot. For slot 301 that puts the flag at byte 2412
    // and the value at byte 2416.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_bytes(path, &bytes));
    EXPECT_EQ(le32_at(bytes, 4 + 8 * 301), 1u);
    EXPECT_EQ(le32_at(bytes, 8 + 8 * 301), 77u);
    EXPECT_EQ(le32_at(bytes, 8 + 8 * 317), 12u);
}

// ---- Fields and trackbars ----

// The ranges the panels' fields are built with.
struct FieldCase {
    const char* what;
    int32_t typed;
    ValueRange range;
    int32_t value;
};

// Each entry is a typed value, the range the panel builds that field with, and what clamp_to_range
// must give. For example, "filter index" 7 falls to 4, the top of kFilterColourIndexRange.
const FieldCase kFieldCases[] = {
    {"posterize 1 gives 2", 1, kPosterizeLevelRange, 2},
    {"posterize 40 gives 32", 40, kPosterizeLevelRange, 32},
    {"posterize in range", 17, kPosterizeLevelRange, 17},
    {"shadow 60 gives 50", 60, kShadowHighlightRange, 50},
    {"negative balance", -300, kBalanceRange, -255},
    {"replace range below zero", -1, kColourRangeRange, 0},
    {"replace range 151", 151, kColourRangeRange, 150},
    {"strength 256", 256, kReplaceStrengthRange, 255},
    {"hue in range", -90, kHueShiftRange, -90},
    {"hue beyond", -181, kHueShiftRange, -180},
    {"density 0", 0, kFilterDensityRange, 0},
    {"filter index", 7, kFilterColourIndexRange, 4},
};

TEST(ColourAdjustFields, TypedValuesAreClampedToTheFieldsRanges) {
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clamp_to_range(c.typed, c.range), c.value);
    }
}

// The field's range depends on the chosen radio: hue runs from -180 to 180, while lightness and
// saturation run to ±255.
TEST(ColourAdjustFields, HueRangeFollowsTheChosenValue) {
    EXPECT_EQ(hue_saturation_value_range(kChosenHue).low, -180);
    EXPECT_EQ(hue_saturation_value_range(kChosenHue).high, 180);
    EXPECT_EQ(hue_saturation_value_range(kChosenLightness).low, -255);
    EXPECT_EQ(hue_saturation_value_range(kChosenSaturation).high, 255);
}

// A colour slot keeps red in its low byte. 0xFFA060 splits into R 0x60 = 96, G 0xA0 = 160, B 0xFF
// = 255 and packs back unchanged. 0xFF000080 has its top byte set; the split drops that byte, so
// the round trip gives 0x80.
TEST(ColourAdjustFields, ColoursSplitIntoRedGreenBlueAndBack) {
    uint8_t rgb[3];
    colour_slot_to_rgb(0xFFA060, rgb);
    EXPECT_EQ(rgb[0], 96);
    EXPECT_EQ(rgb[1], 160);
    EXPECT_EQ(rgb[2], 255);
    EXPECT_EQ(rgb_to_colour_slot(rgb), 0xFFA060);
    colour_slot_to_rgb(static_cast<int32_t>(0xFF000080), rgb);
    EXPECT_EQ(rgb_to_colour_slot(rgb), 0x80);
}

// ---- Neutral values ----

TEST(ColourAdjustNeutral, OnlyValuesThatChangeNothingAreNeutral) {
    // Any single non-zero argument makes a tool non-neutral, whether negative or at the top of its
    // range. posterize_is_neutral takes no value and is false here, so posterize has no neutral
    // setting.
    EXPECT_TRUE(hue_saturation_is_neutral(0, 0, 0));
    EXPECT_FALSE(hue_saturation_is_neutral(1, 0, 0));
    EXPECT_FALSE(hue_saturation_is_neutral(0, -1, 0));
    EXPECT_FALSE(hue_saturation_is_neutral(0, 0, 255));
    EXPECT_TRUE(colour_replace_is_neutral(0));
    EXPECT_FALSE(colour_replace_is_neutral(1));
    EXPECT_TRUE(shadow_highlight_is_neutral(0, 0));
    EXPECT_FALSE(shadow_highlight_is_neutral(0, 1));
    EXPECT_FALSE(shadow_highlight_is_neutral(50, 0));
    EXPECT_FALSE(posterize_is_neutral());
    EXPECT_TRUE(colour_filter_is_neutral(0));
    EXPECT_FALSE(colour_filter_is_neutral(255));
    EXPECT_TRUE(colour_balance_is_neutral(0, 0, 0));
    EXPECT_FALSE(colour_balance_is_neutral(0, 0, -1));
    EXPECT_FALSE(colour_balance_is_neutral(0, 7, 0));
    EXPECT_FALSE(colour_balance_is_neutral(-255, 0, 0));
}

// ---- Equalize ----

struct LumaImage {
    const char* what;
    // Pixels in blue, green, red byte order, three to a row, so each row is 9 bytes.
    std::vector<uint8_t> bgr;  // width 3, height 2, unpadded
    bool changes;
};

// For each image, the test copies the rows into a padded buffer, counts the luma histogram, and
// checks that equalize_changes_image predicts whether equalize_rgb really leaves the used bytes of
// every row unchanged.
TEST(Equalize, OnlyAnImageOfOneLumaIsLeftAlone) {
    const LumaImage kImages[] = {
        {"one grey", {90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90}, false},
        // Pure blue, green 49 and the grey 29 all have luma 29.
        {"different colours of one luma",
         {29, 29, 29, 255, 0, 0, 0, 49, 0, 29, 29, 29, 255, 0, 0, 0, 49, 0},
         false},
        {"two greys", {40, 40, 40, 60, 60, 60, 40, 40, 40, 60, 60, 60, 40, 40, 40, 60, 60, 60}, true},
        {"a ramp", {0, 0, 0, 40, 40, 40, 80, 80, 80, 120, 120, 120, 160, 160, 160, 200, 200, 200}, true},
    };
    uint8_t tb[256], tg[256], tr[256];
    build_rounded_luma_tables(tb, tg, tr);
    static HslTables hsl;
    std::vector<uint8_t> blend(kBlendTableSize);
    build_blend_table(blend.data());
    for (const LumaImage& image : kImages) {
        SCOPED_TRACE(image.what);
        // A row of 3 pixels × 3 bytes is 9 bytes, rounded up to a stride of 12; the 3 pad bytes
        // stay zero, and the final comparison reads only the 9 used bytes.
        const int w = 3, h = 2, stride = 12;
        std::vector<uint8_t> src(stride * h, 0), dst(stride * h, 0);
        for (int y = 0; y < h; ++y) std::memcpy(&src[y * stride], &image.bgr[y * 9], 9);
        AdjustContext c;
        set_adjust_image(&c, w, h, 24, src.data(), dst.data(), nullptr, nullptr, nullptr);
        c.blend = blend.data();
        install_hsl_tables_for_adjust(&hsl, &c);
        int32_t histogram[256] = {};
        count_luma_histogram_rgb(&c, histogram);
        EXPECT_EQ(equalize_changes_image(histogram), image.changes);
        // The kernel agrees: where no step is recorded it would have copied the image, and
        // elsewhere it changes it.
        equalize_rgb(&c);
        // Starts true and turns false on the first row whose 9 used bytes differ between source
        // and destination.
        bool same = true;
        for (int y = 0; y < h; ++y) same = same && std::memcmp(&src[y * stride], &dst[y * stride], 9) == 0;
        EXPECT_EQ(same, !image.changes);
    }
}

}  // namespace
