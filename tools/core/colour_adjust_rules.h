// The rules of the colour adjustment tools that need no window: their saved settings with the
// ranges each slot is held to, the ranges of their panel fields, when a tool's values leave
// the image as it was, and when equalize has nothing to do.
#pragma once

#include <cstdint>

#include "shell/core/settings_table.h"

// ---- Value ranges ----

struct ValueRange {
    int32_t low;
    int32_t high;
};

constexpr int32_t clamp_to_range(int32_t value, ValueRange range) {
    return value < range.low ? range.low : value > range.high ? range.high : value;
}

constexpr ValueRange kHueShiftRange = {-180, 180};
constexpr ValueRange kHslDeltaRange = {-255, 255};  // lightness and saturation
constexpr ValueRange kColourRangeRange = {0, 150};
constexpr ValueRange kReplaceStrengthRange = {0, 255};
constexpr ValueRange kShadowHighlightRange = {0, 50};
constexpr ValueRange kPosterizeLevelRange = {2, 32};
constexpr ValueRange kFilterDensityRange = {0, 255};
constexpr ValueRange kFilterColourIndexRange = {0, 4};
constexpr ValueRange kBalanceRange = {-255, 255};

// Colours of the settings store are 0x00BBGGRR; the tools keep them as red, green, blue bytes.
void colour_slot_to_rgb(int32_t stored, uint8_t* rgb);
int32_t rgb_to_colour_slot(const uint8_t* rgb);

// ---- Hue/saturation ----

// The value that the trackbar and field 1521 edit, as the radio buttons choose it.
enum HueSaturationValue : int32_t { kChosenHue = 0, kChosenLightness = 1, kChosenSaturation = 2 };
ValueRange hue_saturation_value_range(int32_t chosen);

struct HueSaturationSettings {
    int32_t chosen = kChosenSaturation;
    int32_t reference_colour = 0xFFFFFF;
    int32_t colour_range = 50;
};

inline constexpr SettingsSlot<HueSaturationSettings> kHueSaturationSlots[] = {
    // A choice outside the three radio buttons is no choice: the default one.
    {302, &HueSaturationSettings::chosen, kChosenSaturation, kChosenHue, kChosenSaturation,
     SlotRule::in_range},
    {303, &HueSaturationSettings::reference_colour, 0xFFFFFF, SlotRule::colour},
    {304, &HueSaturationSettings::colour_range, 50, kColourRangeRange.low, kColourRangeRange.high},
};

// The colour-range flag alone changes nothing.
constexpr bool hue_saturation_is_neutral(int32_t hue, int32_t lightness, int32_t saturation) {
    return hue == 0 && lightness == 0 && saturation == 0;
}

// ---- Colour replace ----

struct ColourReplaceSettings {
    int32_t source_colour = 0xFFA060;
    int32_t target_colour = 0x8000FF;
    int32_t colour_range = 75;
    int32_t strength = 100;
};

inline constexpr SettingsSlot<ColourReplaceSettings> kColourReplaceSlots[] = {
    {305, &ColourReplaceSettings::source_colour, 0xFFA060, SlotRule::colour},
    {306, &ColourReplaceSettings::target_colour, 0x8000FF, SlotRule::colour},
    {307, &ColourReplaceSettings::colour_range, 75, kColourRangeRange.low, kColourRangeRange.high},
    {308, &ColourReplaceSettings::strength, 100, kReplaceStrengthRange.low, kReplaceStrengthRange.high},
};

// A strength of 0 pulls nothing; any other commits, even when no pixel was near the colour.
constexpr bool colour_replace_is_neutral(int32_t strength) {
    return strength == 0;
}

// ---- Shadow/highlight ----

constexpr bool shadow_highlight_is_neutral(int32_t shadow, int32_t highlight) {
    return shadow == 0 && highlight == 0;
}

// ---- Posterize ----

struct PosterizeSettings {
    int32_t levels = 5;
};

inline constexpr SettingsSlot<PosterizeSettings> kPosterizeSlots[] = {
    {309, &PosterizeSettings::levels, 5, kPosterizeLevelRange.low, kPosterizeLevelRange.high},
};

// Posterize always changes the image: every level count merges tones.
constexpr bool posterize_is_neutral() {
    return false;
}

// ---- Colour filter ----

constexpr int32_t kFilterColourCount = 5;

struct ColourFilterSettings {
    int32_t density = 100;
    int32_t chosen = 0;
    int32_t colours[kFilterColourCount] = {0x144270, 0x0080FF, 0x80FFFF, 0x800000, 0xFFFF80};
};

inline constexpr auto kFilterColourField = [](auto& s, int i) -> decltype(auto) { return (s.colours[i]); };

inline constexpr SettingsSlot<ColourFilterSettings> kColourFilterSlots[] = {
    {310, &ColourFilterSettings::density, 100, kFilterDensityRange.low, kFilterDensityRange.high},
    {311, &ColourFilterSettings::chosen, 0, kFilterColourIndexRange.low, kFilterColourIndexRange.high,
     SlotRule::in_range},
    {312, {kFilterColourField, 0}, 0x144270, SlotRule::colour},  // R 112, G 66, B 20
    {313, {kFilterColourField, 1}, 0x0080FF, SlotRule::colour},  // R 255, G 128, B 0
    {314, {kFilterColourField, 2}, 0x80FFFF, SlotRule::colour},  // R 255, G 255, B 128
    {315, {kFilterColourField, 3}, 0x800000, SlotRule::colour},  // R 0, G 0, B 128
    {316, {kFilterColourField, 4}, 0xFFFF80, SlotRule::colour},  // R 128, G 255, B 255
};

constexpr bool colour_filter_is_neutral(int32_t density) {
    return density == 0;
}

// ---- Colour balance ----

constexpr bool colour_balance_is_neutral(int32_t yellow_blue, int32_t magenta_green, int32_t cyan_red) {
    return yellow_blue == 0 && magenta_green == 0 && cyan_red == 0;
}

// ---- Equalize ----

// The equalisation spreads the lumas of the image between its darkest and its brightest; an
// image of one luma has no spread to work with, and is left as it is, with no undo step (the
// depth of an 8-bit image too is kept). `histogram` counts the pixels of each luma 0..255.
bool equalize_changes_image(const int32_t* histogram);
