// The pure rules of histogram correction: the black and white points of each channel, the
// automatic setting, the graph's bar heights and marker zones, and when applying changes
// nothing.
#pragma once

#include <cstdint>

// Channels 0 blue, 1 green, 2 red; 3 all three at once ("RGB").
constexpr int32_t kHistogramRgb = 3;
constexpr int32_t kHistogramGraphBottom = 99;   // the correction graph's baseline
constexpr int32_t kLuminanceGraphBottom = 149;  // dialog 6100's

// A typed or dragged black point against the channel's white point: negative -> 0, else at
// most max - 1.
int32_t clamp_histogram_min(int32_t value, int32_t max);
// A white point against the black point: at most min -> min + 1, 256 and above -> 255.
int32_t clamp_histogram_max(int32_t value, int32_t min);

// The automatic setting on one table: the smallest v whose running count from 0 exceeds
// `threshold` (256 when none) and the largest v whose running count from 255 down exceeds it
// (-1 when none). The caller writes them through the field rules.
struct HistogramAuto {
    int32_t min;
    int32_t max;
};
HistogramAuto histogram_auto_levels(const uint32_t* table, int64_t threshold);
// (width x height x 3) >> 8: about 0.39 % of the samples of the sum table.
int64_t histogram_auto_threshold(int32_t width, int32_t height);

// Bar tops of the four tables: channels 0-2 share the largest count of bins 1-254 over the
// three of them, table 3 uses its own; each scale at least 1. Products are 64-bit: a count of
// a large image times 99 does not fit 32 bits.
void scale_histogram_heights(const uint32_t (&counts)[4][256], int32_t (&heights)[4][256]);
// The luminance dialog's tops: 149 - count x 149 / largest of bins 1-254.
void scale_luminance_heights(const uint32_t (&counts)[256], int32_t (&heights)[256]);

// 0 none, 1 the black point's marker, 2 the white point's (the black point is tested first).
int32_t histogram_marker_zone(int32_t x, int32_t min, int32_t max);
// A marker dragged to x: the value written into its field.
int32_t histogram_drag_value(int32_t zone, int32_t x, int32_t min, int32_t max);

// RGB mode: its own pair at 0 and 255; channel mode: all three pairs at 0 and 255.
bool histogram_levels_neutral(int32_t channel, const int32_t (&min)[4], const int32_t (&max)[4]);
