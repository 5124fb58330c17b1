// The brush tools' pure rules: the brush square and the dab spacing, the dirty rectangle a
// stroke grows, the size and strength entries, the partial correction modes' kernel levels,
// and the settings slots of both tools (317-319 paint, 320-327 partial correction).
#pragma once

#include <cstdint>

#include "shell/core/settings_table.h"

constexpr int32_t kBrushSizeLow = 3;
constexpr int32_t kBrushSizeHigh = 128;
constexpr int32_t kCorrectionModeCount = 8;
constexpr int32_t kCorrectionStrengthModes = 6;  // modes 0..5 keep a strength each

// Image coordinates, rows counted from the top; right and bottom exclusive.
struct BrushRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

inline bool operator==(const BrushRect& a, const BrushRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The square of a tip of diameter `size` centred (rounded toward the top left) on x, y.
BrushRect brush_square(int32_t x, int32_t y, int32_t size);
inline int32_t brush_dab_spacing(int32_t size) {
    return size >> 3;
}
// A point of the mouse path gets a dab only when it moved further than the spacing from the
// last dab (Manhattan distance).
bool brush_point_gets_dab(int32_t last_x, int32_t last_y, int32_t x, int32_t y, int32_t spacing);

// The empty dirty rectangle of an image: any square grows it.
BrushRect empty_dirty_rect(int32_t width, int32_t height);
bool dirty_rect_empty(const BrushRect& rect);
// Grows `dirty` by `square`, never beyond the image.
void grow_dirty_rect(BrushRect* dirty, const BrushRect& square, int32_t width, int32_t height);

// A typed brush size: up to 2 gives 3, above 128 gives 128.
int32_t brush_size_entry(int32_t typed);
// A typed strength: up to 0 gives 1, above 100 gives 100.
int32_t correction_strength_entry(int32_t typed);

// The signed level the correction kernels take in `mode` at `strength`; 0 for the two modes
// without a strength.
int32_t correction_level(int32_t mode, int32_t strength);
inline bool correction_mode_has_strength(int32_t mode) {
    return mode >= 0 && mode < kCorrectionStrengthModes;
}

struct PaintSettings {
    int32_t brush_size = 24;
    int32_t opacity = 50;
    int32_t colour = 0xFFFFFF;  // low byte R, then G, then B
};

inline constexpr SettingsSlot<PaintSettings> kPaintSlots[] = {
    {317, &PaintSettings::brush_size, 24, kBrushSizeLow, kBrushSizeHigh},
    {318, &PaintSettings::opacity, 50, 0, 100},
    {319, &PaintSettings::colour, 0xFFFFFF, SlotRule::colour},
};

struct CorrectionSettings {
    int32_t mode = 2;
    int32_t brush_size = 24;
    int32_t strength0 = 20;
    int32_t strength1 = 20;
    int32_t strength2 = 50;
    int32_t strength3 = 50;
    int32_t strength4 = 100;
    int32_t strength5 = 100;
};

// A stored mode outside 0..7 opens in the default mode: the mode picks a kernel from a table.
inline constexpr SettingsSlot<CorrectionSettings> kCorrectionSlots[] = {
    {320, &CorrectionSettings::mode, 2, 0, kCorrectionModeCount - 1, SlotRule::in_range},
    {321, &CorrectionSettings::brush_size, 24, kBrushSizeLow, kBrushSizeHigh},
    {322, &CorrectionSettings::strength0, 20, 1, 100},
    {323, &CorrectionSettings::strength1, 20, 1, 100},
    {324, &CorrectionSettings::strength2, 50, 1, 100},
    {325, &CorrectionSettings::strength3, 50, 1, 100},
    {326, &CorrectionSettings::strength4, 100, 1, 100},
    {327, &CorrectionSettings::strength5, 100, 1, 100},
};

// The strength of a mode with one (0..5); null otherwise.
int32_t* correction_strength(CorrectionSettings* settings, int32_t mode);
