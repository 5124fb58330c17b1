/*
 * Holds the brush tools' pure rules, which need no window. They cover the square a dab covers and
 * when a mouse point earns a new dab. They cover how a stroke's dirty rectangle grows from an
 * inverted empty start while staying clamped to the image, and how typed sizes and strengths are
 * clamped. They also map each partial correction mode to its kernel level and its saved strength
 * slot.
 */
#include "tools/core/brush_rules.h"

#include <algorithm>
#include <cstdlib>

BrushRect brush_square(int32_t x, int32_t y, int32_t size) {
    BrushRect r;
    // Size 5 at x 10 gives columns 8..12 with x in the middle; an even size 4 gives 8..11, two
    // columns left of x and one right.
    r.left = x - (size >> 1);
    r.top = y - (size >> 1);
    r.right = r.left + size;
    r.bottom = r.top + size;
    return r;
}

bool brush_point_gets_dab(int32_t last_x, int32_t last_y, int32_t x, int32_t y, int32_t spacing) {
    // The distance is computed in 64 bits so far-apart coordinates cannot overflow; a point
    // exactly at the spacing gets no dab.
    const int64_t distance = std::llabs(int64_t(x) - last_x) + std::llabs(int64_t(y) - last_y);
    return distance > spacing;
}

BrushRect empty_dirty_rect(int32_t width, int32_t height) {
    // Left and top start past any square and right and bottom before it, so the first grow takes
    // the square's own edges.
    return BrushRect{width + 1, height + 1, -1, -1};
}

bool dirty_rect_empty(const BrushRect& rect) {
    return rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0;
}

void grow_dirty_rect(BrushRect* dirty, const BrushRect& square, int32_t width, int32_t height) {
    dirty->left = std::max(std::min(dirty->left, square.left), 0);
    dirty->top = std::max(std::min(dirty->top, square.top), 0);
    dirty->right = std::min(std::max(dirty->right, square.right), width);
    dirty->bottom = std::min(std::max(dirty->bottom, square.bottom), height);
}

int32_t brush_size_entry(int32_t typed) {
    return std::clamp(typed, kBrushSizeLow, kBrushSizeHigh);
}

int32_t correction_strength_entry(int32_t typed) {
    return std::clamp(typed, 1, 100);
}

// Modes 4 and 5 double the strength (50 gives level 100); 1 and 3 negate it; 6 and 7 give 0.
int32_t correction_level(int32_t mode, int32_t strength) {
    switch (mode) {
        case 0:
        case 2: return strength;
        case 1:
        case 3: return -strength;
        case 4:
        case 5: return 2 * strength;
        default: return 0;
    }
}

int32_t* correction_strength(CorrectionSettings* s, int32_t mode) {
    switch (mode) {
        case 0: return &s->strength0;
        case 1: return &s->strength1;
        case 2: return &s->strength2;
        case 3: return &s->strength3;
        case 4: return &s->strength4;
        case 5: return &s->strength5;
        default: return nullptr;
    }
}
