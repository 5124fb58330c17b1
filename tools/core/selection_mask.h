// The pixel work of the selection: how a shape, a lasso, a colour range or a brush dab is
// written into the selection mask, how the mask is filled, inverted and softened, and the
// overlay that shows it (selected pixels in colour, the rest in a muted grey).
//
// The mask is one byte per pixel, rows bottom-up like the bitmap's, rows NOT padded: 0 =
// selected (full effect), 255 = not selected, between = partly selected. Shape geometry comes
// in image coordinates with y counted from the TOP row and may lie partly or wholly outside the
// image (the pane's mapping does not clamp); every writer clips to the image.
#pragma once

#include <cstdint>

#include "common/win_types.h"

// One writer per outcome; an operation calls the outside writer for every pixel outside its
// shape and the inside writer for every pixel inside.
using MaskWriter = void (*)(uint8_t& byte);
void mask_write_selected(uint8_t& byte);
void mask_write_unselected(uint8_t& byte);
// Leaves the byte as it is (the idle writer).
void empty_callback(uint8_t& byte);

struct MaskWriters {
    MaskWriter inside = mask_write_selected;
    MaskWriter outside = mask_write_unselected;
};

// Creation methods of the selection tool.
constexpr int32_t kSelectionNew = 0;
constexpr int32_t kSelectionAdd = 1;
constexpr int32_t kSelectionExclude = 2;

// `prior`: the image had a selection when the tool opened, or the mask changed since. Without
// one an exclusion means "everything but the shape".
MaskWriters selection_choose_writers(int32_t method, bool prior);

struct SelectionMask {
    uint8_t* bytes = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// An inclusive box, y from the top.
struct MaskBox {
    int32_t min_x = 0;
    int32_t min_y = 0;
    int32_t max_x = 0;
    int32_t max_y = 0;
};

// The box of two corners in either order.
MaskBox normalised_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

void selection_fill_rectangle(const SelectionMask& mask, const MaskBox& box, const MaskWriters& writers);
// The ellipse inscribed in the box, judged by the distances to its foci; the box keeps its
// whole geometry even where only part of it lies on the image.
void selection_fill_ellipse(const SelectionMask& mask, const MaskBox& box, const MaskWriters& writers);

void selection_fill_mask(const SelectionMask& mask, uint8_t value);
void selection_invert_mask(const SelectionMask& mask);

// The two width x height buffers of the lasso and the contiguous colour range: the labels and
// the flood fill's direction stack (at most one entry per pixel).
struct SelectionWorkBuffers {
    uint8_t* labels = nullptr;
    uint8_t* directions = nullptr;
};
// False (nothing held) when either cannot be had.
[[nodiscard]] bool selection_alloc_work_buffers(int32_t width, int32_t height, SelectionWorkBuffers* out);
void selection_free_work_buffers(SelectionWorkBuffers* buffers);

// Writes `value` into the 4-connected component of label-1 pixels around the start (whose
// label must be 1), walking with the explicit direction stack: no recursion however large or
// winding the region.
void mask_flood_fill(uint8_t* labels, uint8_t* directions, int32_t width, int32_t height, int32_t start_x,
                     int32_t start_row, uint8_t value);

// The lasso's recorded points: image coordinates, y from the top, consecutive points
// 8-adjacent (the outline is walked pixel by pixel).
struct LassoPoint {
    int32_t x;
    int32_t y;
};

// The 8-adjacent walk from one point to another: `lasso_segment_length` pixels after `from`,
// the last being `to`; pixel i (1..length) rounds each offset times i / length to the nearest,
// halves away from `from`.
int32_t lasso_segment_length(const LassoPoint& from, const LassoPoint& to);
LassoPoint lasso_segment_point(const LassoPoint& from, const LassoPoint& to, int32_t i, int32_t length);

// Even-odd (alternate) rule for the polygon through `points`; exact for integer points that
// are not themselves on the outline.
bool lasso_contains(const LassoPoint* points, int32_t count, int32_t x, int32_t y);

// Outline pixels (the points clamped into the image) and the even-odd inside get the inside
// writer, the rest the outside writer. The outline is closed here, from the last point back to
// the first, so a list that filled up far from its start still encloses what it surrounds.
// False when the work buffers cannot be had: the mask is then untouched.
[[nodiscard]] bool selection_apply_lasso(const SelectionMask& mask, const LassoPoint* points, int32_t count,
                                         const MaskWriters& writers);

// The 24-bit working copy the colour range reads: bottom-up rows padded to 4 bytes, B, G, R.
struct WorkingRows {
    const uint8_t* bits = nullptr;
    int32_t stride = 0;
};

// Colour ranges: a pixel belongs when dB^2 + dG^2 + dR^2 <= 3 r^2 against `picked` (R, G, B),
// the squares read from `squares` (the centre of a SquaresTable).
void selection_colour_range_global(const SelectionMask& mask, const WorkingRows& rows,
                                   const uint8_t picked[3], int32_t range, const int32_t* squares,
                                   const MaskWriters& writers);
// Only the 4-connected region of the seed (x, bottom-up row), which always belongs. False
// when the work buffers cannot be had: the mask is then untouched.
[[nodiscard]] bool selection_colour_range_contiguous(const SelectionMask& mask, const WorkingRows& rows,
                                                     const uint8_t picked[3], int32_t range,
                                                     const int32_t* squares, int32_t seed_x, int32_t seed_row,
                                                     const MaskWriters& writers);

// The tables behind the overlay and the brush: the process-wide blend table and, built once,
// the three grey tables and the display ramp (i >> 1) + 64, which keeps unselected greys in
// 64..191 so they read as muted whatever the image.
struct SelectionTables {
    const uint8_t* blend = nullptr;
    const uint8_t* grey = nullptr;  // blue, green, red tables of GreyTables256
    const uint8_t* ramp = nullptr;  // 256 entries
};
SelectionTables selection_tables(const uint8_t* blend);

// The image the overlay shows: bottom-up rows padded to 4 bytes, 24-bit (B, G, R) or 8-bit
// indices into `palette` (256 entries).
struct OverlaySource {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bit_count = 24;
    const RgbQuad* palette = nullptr;
};

// The whole overlay (24-bit rows padded to 4 bytes) from the mask; a null mask shows the image
// as it is. An 8-bit source is read through its palette, never as 24-bit rows.
void render_selection_overlay(const SelectionTables& tables, const uint8_t* mask, uint8_t* overlay,
                              const OverlaySource& source);

// The overlay pixels of the inclusive box only (y from the top, clipped), after a dab.
void render_selection_overlay_box(const SelectionTables& tables, const uint8_t* mask, uint8_t* overlay,
                                  const OverlaySource& source, const MaskBox& box);

// Brush stroke. The painted value and whether the mask was reset (the caller then refreshes
// the whole overlay).
struct BrushStroke {
    uint8_t paint_value = 0;
    bool mask_reset = false;
};
BrushStroke selection_begin_brush_stroke(const SelectionMask& mask, int32_t method, bool prior);

// One dab of the round tip of `diameter` (3..128, `tips` as build_brush_tips gives them) whose
// square starts at (left, top), y from the top: m := blend(255 - c, m) + blend(c, v) for the
// tip's coverage c. The overlay pixels under the square are recomputed when `overlay` is set.
void selection_brush_dab(const SelectionTables& tables, const SelectionMask& mask, uint8_t* const* tips,
                         int32_t diameter, int32_t left, int32_t top, uint8_t value, uint8_t* overlay,
                         const OverlaySource& source);

// Separable Gaussian over the mask with the radius min(amount, (min(w, h) - 1) / 2); radius 0
// leaves it alone. `work` holds width x height bytes.
int32_t selection_blur_radius(int32_t amount, int32_t width, int32_t height);
void blur_selection_edge(const SelectionMask& mask, int32_t amount, uint8_t* work);

// The normalised weights w[0..r] and the shift s of the blur (exposed for its tests).
struct BlurWeights {
    int32_t radius = 0;
    int32_t shift = 0;  // the binary digits of the unnormalised sum
    int32_t weights[101] = {};
};
BlurWeights selection_blur_weights(int32_t radius);
