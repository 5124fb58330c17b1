// The transform tools' pure rules: the preset tables with their settings slots and combo texts,
// the trimming rectangle's hit test, ratio split and ratio-keeping placement, the resize
// limits and aspect rules, the rotation angle's text and the reference line, the size of a
// rotated image, and the orientation state that the fixed rotations keep.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/settings_table.h"

// ---- Presets ----

// Entry 0 of each array stands for the combo's first item and is always 0; entries 1-8 are
// the user's presets, 0 meaning not set.
constexpr int32_t kPresetCount = 8;
constexpr int32_t kPresetMaxValue = 9999;

struct TransformPresets {
    int32_t widths[kPresetCount + 1] = {};
    int32_t heights[kPresetCount + 1] = {};
};

struct TrimmingSettings {
    TransformPresets presets;
    int32_t chosen_ratio = 0;  // 0..8
};

struct ResizeSettings {
    TransformPresets presets;
};

struct RotationSettings {
    int32_t grid = 1;
    int32_t line_mode = 0;
    int32_t background = 0xFFFFFF;  // COLORREF 0x00BBGGRR
};

// Presets 1-5 in slots base .. base + 9, presets 6-8 in extra .. extra + 5, each a (width,
// height) pair; every value clamped to 0..9999 on read, the chosen ratio to 0..8.
extern const SettingsSlot<TrimmingSettings> kTrimmingSlots[17];
extern const SettingsSlot<ResizeSettings> kResizeSlots[16];
extern const SettingsSlot<RotationSettings> kRotationSlots[3];

// The slot of preset i's width (i 1..8); the height is the next slot.
int32_t preset_width_slot(int32_t base, int32_t extra, int32_t i);

// A preset edit's text as the dialog reads it: its leading decimal digits (none gives 0), above
// 9999 becoming 9999.
int32_t parse_preset_value(const std::u16string& text);
// Trimming keeps a pair only when both are set, resize when either is; otherwise both become 0.
void store_ratio_preset(TransformPresets* presets, int32_t i, int32_t width, int32_t height);
void store_size_preset(TransformPresets* presets, int32_t i, int32_t width, int32_t height);
// The combo item of preset i: "1024:768" or "-"; "W:1024 H:768", "W:240 ", "H:120" or "-".
std::u16string ratio_preset_text(const TransformPresets& presets, int32_t i);
std::u16string size_preset_text(const TransformPresets& presets, int32_t i);
// The preset dialog's edit text for one value: trimming fills both only when both are set,
// resize each that is set; empty otherwise.
std::u16string ratio_dialog_text(const TransformPresets& presets, int32_t i, bool height);
std::u16string size_dialog_text(const TransformPresets& presets, int32_t i, bool height);
// Preset i is a width:height ratio (both set; i in 1..8).
bool preset_is_ratio(const TransformPresets& presets, int32_t i);

// ---- Rounding ----

// Half away from zero.
int32_t round_half_out(double value);

// ---- Trimming ----

struct TrimRect {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

constexpr int32_t kHitMargin = 7;
// 0 outside, 1 left, 2 top, 3 right, 4 bottom, 5 top-left, 6 top-right, 7 bottom-right,
// 8 bottom-left, 9 inside, for the view point (x, y) and the frame left, top, right, bottom.
int32_t trimming_hit_zone(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom);

struct SplitLength {
    int32_t w = 0;
    int32_t h = 0;
};
// L split in the ratio W:H, each part rounded half away from zero; zero parts without a ratio.
SplitLength ratio_split_length(int32_t length, int32_t ratio_w, int32_t ratio_h);

struct Span {
    int32_t low = 0;
    int32_t high = 0;
    bool fits = false;
};
// A span of extent t about `centre` (low = centre - (t - t/2), high = centre + t/2), pushed back
// inside 0..limit - 1 when it sticks out at one end; fits is false when it is longer than the image.
Span place_span(int32_t centre, int32_t t, int32_t limit);

// A corner drag with a ratio: the corner of `zone` (5-8) moved to the image point (X, Y) keeping
// (x2 - x1):(y2 - y1) at W:H about the fixed corner; false when it would leave the image.
bool ratio_corner(int32_t zone, int32_t x, int32_t y, const TrimRect& rect, int32_t ratio_w, int32_t ratio_h,
                  int32_t width, int32_t height, int32_t* corner_x, int32_t* corner_y);

// The set rectangle moved by (dx, dy), pinned to the image at its edges with its size kept.
TrimRect move_trim_rect(const TrimRect& rect, int32_t dx, int32_t dy, int32_t width, int32_t height);

// ---- Resize ----

// Twice the image's size, at most 25,000.
int32_t resize_limit(int32_t image_size);
// The other axis for a typed value with the aspect ratio kept, clamped to 1..limit.
int32_t resize_follow(int32_t value, int32_t image_this, int32_t image_other, int32_t other_limit);
// The track bar position for a value: round(value x 100 / image size).
int32_t resize_percent(int32_t value, int32_t image_size);
// A size for the percent p: round(image size x p / 100), at least 1.
int32_t resize_from_percent(int32_t image_size, int32_t percent);

// ---- Rotation ----

constexpr int32_t kAngleLimit = 1800;  // tenths of a degree

// The angle field's text (up to 8 characters) as tenths of a degree in -1800..1800: read as a
// decimal number (its leading number; none gives 0), clamped in floating point to +-180.0 and
// rounded half away from zero. False, the stored angle staying, for a text that is no number of
// tenths at all: "inf", "nan", and a magnitude whose tenths no 32-bit integer holds ("1e300").
bool parse_angle_text(const std::u16string& text, int32_t* tenths);
// Degrees as the field shows them: "%.1f".
std::u16string format_degrees(double degrees);
// A stored angle (0..3599) shown in the signed range: "%.1f" of degrees.
std::u16string format_angle(int32_t stored);
// The text for a signed number of tenths.
std::u16string format_tenths(int32_t tenths);
int32_t stored_angle(int32_t signed_tenths);
int32_t signed_angle(int32_t stored);

// The correction in degrees that a reference line of (dx, dy) view pixels (y downwards) asks for
// at the stored angle, for line mode 0 (becomes horizontal) or 1 (vertical); false for a line
// shorter than 9 pixels in both directions.
bool reference_line_angle(int32_t dx, int32_t dy, int32_t line_mode, int32_t stored, double* degrees);

struct RotatedSize {
    int32_t width = 0;
    int32_t height = 0;
};
// floor(|W cos| + |H sin|) + 5 by floor(|W sin| + |H cos|) + 5.
RotatedSize rotated_size(int32_t width, int32_t height, int32_t stored);

// ---- Fixed rotations ----

// The orientation state after operation `type` (1-5) from `state` (0-5); -1 when none fits.
int32_t next_orientation_state(int32_t state, int32_t type);
