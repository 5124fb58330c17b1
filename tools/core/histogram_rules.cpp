/*
 * Pure integer rules behind histogram correction: clamping black and white points, automatic
 * levels from running counts, bar tops from bin counts, marker hit-testing and dragging, and
 * neutral-level detection. The functions keep no state and work only on caller arrays, so they can
 * be called in any order.
 */
#include "tools/core/histogram_rules.h"

#include <cstdint>

int32_t clamp_histogram_min(int32_t value, int32_t max) {
    if (value < 0) return 0;
    return value < max - 1 ? value : max - 1;
}

int32_t clamp_histogram_max(int32_t value, int32_t min) {
    if (value <= min) return min + 1;
    return value >= 256 ? 255 : value;
}

HistogramAuto histogram_auto_levels(const uint32_t* table, int64_t threshold) {
    // The running sums are 64-bit so that 256 full uint32_t bins cannot wrap. Each scan stops at
    // its first crossing, so min and max come from separate passes.
    HistogramAuto out{256, -1};
    int64_t sum = 0;
    for (int32_t v = 0; v < 256; ++v) {
        sum += table[v];
        if (sum > threshold) {
            out.min = v;
            break;
        }
    }
    sum = 0;
    for (int32_t v = 255; v >= 0; --v) {
        sum += table[v];
        if (sum > threshold) {
            out.max = v;
            break;
        }
    }
    return out;
}

int64_t histogram_auto_threshold(int32_t width, int32_t height) {
    // For 100 x 100 pixels this gives 30000 >> 8 = 117, so a running count must pass 117.
    return (int64_t(width) * height * 3) >> 8;
}

namespace {

uint32_t largest_inner(const uint32_t* table) {
    uint32_t most = 0;
    for (int i = 1; i <= 254; ++i)
        if (table[i] > most) most = table[i];
    return most;
}

int32_t height_of(uint32_t count, uint32_t most, int32_t bottom) {
    // With count 50, most 100 and bottom 99, the top is 99 - 4950 / 100 = 50. A count of 0 gives
    // the bottom itself, which is an empty bar.
    const int64_t top = bottom - int64_t(count) * bottom / most;
    // Bins 0 and 255 are not in the scale and may reach far above the top: the window cuts them.
    return top > bottom ? bottom : top < INT32_MIN ? INT32_MIN : int32_t(top);
}

}  // namespace

void scale_histogram_heights(const uint32_t (&counts)[4][256], int32_t (&heights)[4][256]) {
    // Starting at 1 keeps the divisor non-zero when every inner bin of all three channels is
    // empty.
    uint32_t most3 = 1;
    for (int c = 0; c < 3; ++c) {
        const uint32_t m = largest_inner(counts[c]);
        if (m > most3) most3 = m;
    }
    uint32_t most = largest_inner(counts[3]);
    if (most < 1) most = 1;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            heights[c][i] = height_of(counts[c][i], c == 3 ? most : most3, kHistogramGraphBottom);
}

void scale_luminance_heights(const uint32_t (&counts)[256], int32_t (&heights)[256]) {
    uint32_t most = largest_inner(counts);
    if (most < 1) most = 1;
    for (int i = 0; i < 256; ++i) heights[i] = height_of(counts[i], most, kLuminanceGraphBottom);
}

int32_t histogram_marker_zone(int32_t x, int32_t min, int32_t max) {
    // Each zone spans min - 2 to min + 2; for min 10 that is 8 to 12.
    if (min - 3 < x && x < min + 3) return 1;
    if (max - 3 < x && x < max + 3) return 2;
    return 0;
}

// Any zone other than 1 is dragged as the white point.
int32_t histogram_drag_value(int32_t zone, int32_t x, int32_t min, int32_t max) {
    if (zone == 1) {
        if (x < 0) return 0;
        return x >= max ? max - 1 : x;
    }
    if (x <= min) return min + 1;
    return x >= 256 ? 255 : x;
}

bool histogram_levels_neutral(int32_t channel, const int32_t (&min)[4], const int32_t (&max)[4]) {
    if (channel == kHistogramRgb) return min[3] == 0 && max[3] == 255;
    for (int c = 0; c < 3; ++c)
        if (min[c] != 0 || max[c] != 255) return false;
    return true;
}
