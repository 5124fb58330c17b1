#include "tools/core/selection_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/stride.h"
#include "kernels/lookup_tables.h"

namespace {

// Nearest integer, halves upward.
int64_t rounded(double v) {
    return int64_t(std::floor(v + 0.5));
}

int64_t row_of(const SelectionMask& mask, int32_t y) {
    return int64_t(mask.height - 1 - y) * mask.width;
}

// The part of the box on the image; false when none.
bool clip_box(const SelectionMask& mask, const MaskBox& box, MaskBox* clipped) {
    clipped->min_x = std::max(box.min_x, 0);
    clipped->min_y = std::max(box.min_y, 0);
    clipped->max_x = std::min(box.max_x, mask.width - 1);
    clipped->max_y = std::min(box.max_y, mask.height - 1);
    return clipped->min_x <= clipped->max_x && clipped->min_y <= clipped->max_y;
}

// The outside writer on every pixel of the image outside the clipped box.
void write_outside_box(const SelectionMask& mask, const MaskBox& clipped, bool any, MaskWriter outside) {
    if (outside == empty_callback) return;
    for (int32_t y = 0; y < mask.height; ++y) {
        uint8_t* row = mask.bytes + row_of(mask, y);
        const bool row_in = any && y >= clipped.min_y && y <= clipped.max_y;
        for (int32_t x = 0; x < mask.width; ++x)
            if (!row_in || x < clipped.min_x || x > clipped.max_x) outside(row[x]);
    }
}

void overlay_pixel(const SelectionTables& t, uint8_t m, uint8_t blue, uint8_t green, uint8_t red,
                   uint8_t* out) {
    if (m == 0) {
        out[0] = blue;
        out[1] = green;
        out[2] = red;
        return;
    }
    const uint8_t grey = t.ramp[t.grey[blue] + t.grey[256 + green] + t.grey[512 + red]];
    if (m == 255) {
        out[0] = out[1] = out[2] = grey;
        return;
    }
    const uint8_t* keep = t.blend + (255 - m) * 256;
    const uint8_t mixed = t.blend[m * 256 + grey];
    out[0] = uint8_t(keep[blue] + mixed);
    out[1] = uint8_t(keep[green] + mixed);
    out[2] = uint8_t(keep[red] + mixed);
}

// Overlay rows [row_lo, row_hi] and columns [x_lo, x_hi], bottom-up rows.
void render_rows(const SelectionTables& t, const uint8_t* mask, uint8_t* overlay, const OverlaySource& s,
                 int32_t row_lo, int32_t row_hi, int32_t x_lo, int32_t x_hi) {
    const int64_t out_stride = row_stride_bytes(s.width, 24);
    const int64_t in_stride = row_stride_bytes(s.width, s.bit_count);
    for (int32_t row = row_lo; row <= row_hi; ++row) {
        const uint8_t* in = s.bits + row * in_stride;
        uint8_t* out = overlay + row * out_stride;
        const uint8_t* m = mask ? mask + int64_t(row) * s.width : nullptr;
        for (int32_t x = x_lo; x <= x_hi; ++x) {
            uint8_t blue, green, red;
            if (s.bit_count == 8) {
                const RgbQuad& q = s.palette[in[x]];
                blue = q.blue;
                green = q.green;
                red = q.red;
            } else {
                blue = in[x * 3];
                green = in[x * 3 + 1];
                red = in[x * 3 + 2];
            }
            overlay_pixel(t, m ? m[x] : 0, blue, green, red, out + x * 3);
        }
    }
}

bool overlay_source_ok(const OverlaySource& s) {
    if (!s.bits || s.width <= 0 || s.height <= 0) return false;
    if (s.bit_count == 8) return s.palette != nullptr;
    return s.bit_count == 24;
}

}  // namespace

void mask_write_selected(uint8_t& byte) {
    byte = 0;
}

void mask_write_unselected(uint8_t& byte) {
    byte = 255;
}

void empty_callback(uint8_t&) {}

MaskWriters selection_choose_writers(int32_t method, bool prior) {
    if (method == kSelectionExclude)
        return prior ? MaskWriters{mask_write_unselected, empty_callback}
                     : MaskWriters{mask_write_unselected, mask_write_selected};
    if (method == kSelectionAdd && prior) return MaskWriters{mask_write_selected, empty_callback};
    return MaskWriters{mask_write_selected, mask_write_unselected};
}

MaskBox normalised_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return MaskBox{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

void selection_fill_rectangle(const SelectionMask& mask, const MaskBox& box, const MaskWriters& writers) {
    MaskBox c;
    const bool any = clip_box(mask, box, &c);
    if (any)
        for (int32_t y = c.min_y; y <= c.max_y; ++y) {
            uint8_t* row = mask.bytes + row_of(mask, y);
            for (int32_t x = c.min_x; x <= c.max_x; ++x) writers.inside(row[x]);
        }
    write_outside_box(mask, c, any, writers.outside);
}

void selection_fill_ellipse(const SelectionMask& mask, const MaskBox& box, const MaskWriters& writers) {
    // 64-bit throughout: a box may reach far beyond the image at a small zoom.
    const int64_t dx = int64_t(box.max_x) - box.min_x;
    const int64_t dy = int64_t(box.max_y) - box.min_y;
    const int64_t a = dx >> 1;
    const int64_t b = dy >> 1;
    const int64_t cx = box.min_x + a;
    const int64_t cy = box.min_y + b;
    int64_t f1x = cx, f1y = cy, f2x = cx, f2y = cy, t;
    if (dx > dy) {
        const int64_t f = rounded(std::sqrt(double(a * a - b * b)));
        f1x = cx - f;
        f2x = cx + f;
        t = b * b + f * f;
    } else {
        const int64_t f = rounded(std::sqrt(double(b * b - a * a)));
        f1y = cy - f;
        f2y = cy + f;
        t = a * a + f * f;
    }
    const int64_t u = rounded(2.0 * std::sqrt(double(t)));
    MaskBox c;
    const bool any = clip_box(mask, box, &c);
    if (any)
        for (int32_t y = c.min_y; y <= c.max_y; ++y) {
            uint8_t* row = mask.bytes + row_of(mask, y);
            for (int32_t x = c.min_x; x <= c.max_x; ++x) {
                const int64_t e = (x - f1x) * (x - f1x) + (y - f1y) * (y - f1y);
                const int64_t g = (x - f2x) * (x - f2x) + (y - f2y) * (y - f2y);
                const bool inside =
                    e + g <= 2 * t || rounded(std::sqrt(double(e))) + rounded(std::sqrt(double(g))) <= u;
                (inside ? writers.inside : writers.outside)(row[x]);
            }
        }
    write_outside_box(mask, c, any, writers.outside);
}

void selection_fill_mask(const SelectionMask& mask, uint8_t value) {
    std::memset(mask.bytes, value, size_t(int64_t(mask.width) * mask.height));
}

void selection_invert_mask(const SelectionMask& mask) {
    const int64_t n = int64_t(mask.width) * mask.height;
    for (int64_t i = 0; i < n; ++i) mask.bytes[i] = uint8_t(255 - mask.bytes[i]);
}

bool selection_alloc_work_buffers(int32_t width, int32_t height, SelectionWorkBuffers* out) {
    *out = SelectionWorkBuffers{};
    const int64_t n = int64_t(width) * height;
    if (width <= 0 || height <= 0 || uint64_t(n) > SIZE_MAX) return false;
    out->labels = static_cast<uint8_t*>(std::malloc(size_t(n)));
    out->directions = static_cast<uint8_t*>(std::malloc(size_t(n)));
    if (out->labels && out->directions) return true;
    selection_free_work_buffers(out);
    return false;
}

void selection_free_work_buffers(SelectionWorkBuffers* buffers) {
    std::free(buffers->labels);
    std::free(buffers->directions);
    *buffers = SelectionWorkBuffers{};
}

void mask_flood_fill(uint8_t* labels, uint8_t* directions, int32_t width, int32_t height, int32_t start_x,
                     int32_t start_row, uint8_t value) {
    // Directions 1 left, 2 next row, 3 right, 4 previous row; stepping back undoes one.
    static const int32_t kStepX[5] = {0, -1, 0, 1, 0};
    static const int32_t kStepRow[5] = {0, 0, 1, 0, -1};
    int32_t x = start_x;
    int32_t row = start_row;
    int64_t depth = 0;
    labels[int64_t(row) * width + x] = value;
    for (;;) {
        int32_t d = 1;
        for (; d <= 4; ++d) {
            const int32_t nx = x + kStepX[d];
            const int32_t nrow = row + kStepRow[d];
            if (nx < 0 || nx >= width || nrow < 0 || nrow >= height) continue;
            if (labels[int64_t(nrow) * width + nx] == 1) break;
        }
        if (d <= 4) {
            x += kStepX[d];
            row += kStepRow[d];
            labels[int64_t(row) * width + x] = value;
            directions[depth++] = uint8_t(d);
            continue;
        }
        if (depth == 0) return;
        const uint8_t back = directions[--depth];
        x -= kStepX[back];
        row -= kStepRow[back];
    }
}

int32_t lasso_segment_length(const LassoPoint& from, const LassoPoint& to) {
    const int64_t dx = std::abs(int64_t(to.x) - from.x);
    const int64_t dy = std::abs(int64_t(to.y) - from.y);
    return int32_t(std::min<int64_t>(std::max(dx, dy), INT32_MAX));
}

LassoPoint lasso_segment_point(const LassoPoint& from, const LassoPoint& to, int32_t i, int32_t length) {
    if (length <= 0) return to;
    // Twice the offset plus or minus one step, over twice the steps: C++ division truncates
    // towards zero, so the half rounds away from `from` in both directions alike.
    auto along = [&](int32_t a, int32_t b) {
        const int64_t d = int64_t(b) - a;
        return int32_t(a + (d * i * 2 + (d >= 0 ? length : -length)) / (2 * int64_t(length)));
    };
    return LassoPoint{along(from.x, to.x), along(from.y, to.y)};
}

bool lasso_contains(const LassoPoint* points, int32_t count, int32_t x, int32_t y) {
    bool inside = false;
    for (int32_t i = 0, j = count - 1; i < count; j = i++) {
        const int64_t yi = points[i].y, yj = points[j].y;
        if ((yi > y) == (yj > y)) continue;
        const int64_t xi = points[i].x, xj = points[j].x;
        // x < xi + (y - yi)(xj - xi) / (yj - yi), compared without division.
        const int64_t lhs = (int64_t(x) - xi) * (yj - yi);
        const int64_t rhs = (int64_t(y) - yi) * (xj - xi);
        if (yj > yi ? lhs < rhs : lhs > rhs) inside = !inside;
    }
    return inside;
}

bool selection_apply_lasso(const SelectionMask& mask, const LassoPoint* points, int32_t count,
                           const MaskWriters& writers) {
    if (count <= 0) return true;
    SelectionWorkBuffers work;
    if (!selection_alloc_work_buffers(mask.width, mask.height, &work)) return false;
    const int32_t w = mask.width;
    const int32_t h = mask.height;
    std::memset(work.labels, 1, size_t(int64_t(w) * h));
    auto outline = [&](const LassoPoint& p) {
        const int32_t x = std::clamp(p.x, 0, w - 1);
        const int32_t y = std::clamp(p.y, 0, h - 1);
        work.labels[row_of(mask, y) + x] = 0;
    };
    MaskBox box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int32_t i = 0; i < count; ++i) {
        outline(points[i]);
        box.min_x = std::min(box.min_x, points[i].x);
        box.min_y = std::min(box.min_y, points[i].y);
        box.max_x = std::max(box.max_x, points[i].x);
        box.max_y = std::max(box.max_y, points[i].y);
        // Every edge of the polygon is outline too, the closing one included: a gap in it would
        // join an inside component to an outside one, and the first pixel of the joined
        // component would decide for both. The walk stays in the points' box.
        const LassoPoint& next = points[i + 1 < count ? i + 1 : 0];
        const int32_t length = lasso_segment_length(points[i], next);
        for (int32_t k = 1; k < length; ++k) outline(lasso_segment_point(points[i], next, k, length));
    }
    // Clamped outline points sit on the image's border, so the clipped box holds them all. A
    // lasso wholly beside the image encloses none of it: its clamped points are no outline.
    MaskBox c;
    if (!clip_box(mask, box, &c)) {
        for (int64_t i = 0; i < int64_t(w) * h; ++i) writers.outside(mask.bytes[i]);
        selection_free_work_buffers(&work);
        return true;
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* labels = work.labels + row_of(mask, y);
        uint8_t* row = mask.bytes + row_of(mask, y);
        const bool row_in = y >= c.min_y && y <= c.max_y;
        for (int32_t x = 0; x < w; ++x)
            if (!row_in || x < c.min_x || x > c.max_x) {
                labels[x] = 2;
                writers.outside(row[x]);
            }
    }
    for (int32_t y = c.min_y; y <= c.max_y; ++y) {
        const int32_t r = mask.height - 1 - y;
        for (int32_t x = c.min_x; x <= c.max_x; ++x)
            if (work.labels[int64_t(r) * w + x] == 1)
                mask_flood_fill(work.labels, work.directions, w, h, x, r,
                                lasso_contains(points, count, x, y) ? 3 : 2);
    }
    for (int32_t y = c.min_y; y <= c.max_y; ++y) {
        const uint8_t* labels = work.labels + row_of(mask, y);
        uint8_t* row = mask.bytes + row_of(mask, y);
        for (int32_t x = c.min_x; x <= c.max_x; ++x)
            (labels[x] == 2 ? writers.outside : writers.inside)(row[x]);
    }
    selection_free_work_buffers(&work);
    return true;
}

namespace {

bool colour_within(const uint8_t* pixel, const uint8_t picked[3], const int32_t* squares, int32_t limit) {
    return squares[pixel[0] - picked[2]] + squares[pixel[1] - picked[1]] + squares[pixel[2] - picked[0]] <=
           limit;
}

// The byte a writer leaves, -1 for the idle writer, -2 for one of no known kind (called).
int32_t writer_byte(MaskWriter writer) {
    if (writer == mask_write_selected) return 0;
    if (writer == mask_write_unselected) return 255;
    if (writer == empty_callback) return -1;
    return -2;
}

// The inside writer where `inside[i]` holds, else the outside writer, over n bytes: the known
// writers as plain stores, since a call per pixel costs more than the test that chose it.
void write_where(uint8_t* bytes, int64_t n, const uint8_t* labels, uint8_t inside_label,
                 const MaskWriters& writers) {
    const int32_t in = writer_byte(writers.inside), out = writer_byte(writers.outside);
    if (in == -2 || out == -2) {
        for (int64_t i = 0; i < n; ++i)
            (labels[i] == inside_label ? writers.inside : writers.outside)(bytes[i]);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        const int32_t v = labels[i] == inside_label ? in : out;
        if (v >= 0) bytes[i] = uint8_t(v);
    }
}

// At most 3 x 255^2: an int32_t holds it.
int32_t range_limit(int32_t range) {
    const int32_t r = std::clamp(range, 0, 255);
    return 3 * r * r;
}

}  // namespace

void selection_colour_range_global(const SelectionMask& mask, const WorkingRows& rows,
                                   const uint8_t picked[3], int32_t range, const int32_t* squares,
                                   const MaskWriters& writers) {
    const int32_t limit = range_limit(range);
    uint8_t within[1024];
    for (int32_t r = 0; r < mask.height; ++r) {
        const uint8_t* in = rows.bits + int64_t(r) * rows.stride;
        uint8_t* m = mask.bytes + int64_t(r) * mask.width;
        for (int32_t x0 = 0; x0 < mask.width; x0 += 1024) {
            const int32_t n = std::min(1024, mask.width - x0);
            for (int32_t j = 0; j < n; ++j)
                within[j] = colour_within(in + (x0 + j) * 3, picked, squares, limit);
            write_where(m + x0, n, within, 1, writers);
        }
    }
}

bool selection_colour_range_contiguous(const SelectionMask& mask, const WorkingRows& rows,
                                       const uint8_t picked[3], int32_t range, const int32_t* squares,
                                       int32_t seed_x, int32_t seed_row, const MaskWriters& writers) {
    if (seed_x < 0 || seed_x >= mask.width || seed_row < 0 || seed_row >= mask.height) return true;
    SelectionWorkBuffers work;
    if (!selection_alloc_work_buffers(mask.width, mask.height, &work)) return false;
    const int32_t limit = range_limit(range);
    for (int32_t r = 0; r < mask.height; ++r) {
        const uint8_t* in = rows.bits + int64_t(r) * rows.stride;
        uint8_t* labels = work.labels + int64_t(r) * mask.width;
        for (int32_t x = 0; x < mask.width; ++x)
            labels[x] = colour_within(in + x * 3, picked, squares, limit) ? 1 : 0;
    }
    // The seed belongs by definition even when the picked colour is not exactly its own.
    work.labels[int64_t(seed_row) * mask.width + seed_x] = 1;
    mask_flood_fill(work.labels, work.directions, mask.width, mask.height, seed_x, seed_row, 3);
    write_where(mask.bytes, int64_t(mask.width) * mask.height, work.labels, 3, writers);
    selection_free_work_buffers(&work);
    return true;
}

SelectionTables selection_tables(const uint8_t* blend) {
    static uint8_t grey[kGreyTables256Size];
    static uint8_t ramp[256];
    static bool built = false;
    if (!built) {
        build_luma_tables_256(grey);
        for (int i = 0; i < 256; ++i) ramp[i] = uint8_t((i >> 1) + 64);
        built = true;
    }
    return SelectionTables{blend, grey, ramp};
}

void render_selection_overlay(const SelectionTables& tables, const uint8_t* mask, uint8_t* overlay,
                              const OverlaySource& source) {
    if (!overlay || !overlay_source_ok(source)) return;
    render_rows(tables, mask, overlay, source, 0, source.height - 1, 0, source.width - 1);
}

void render_selection_overlay_box(const SelectionTables& tables, const uint8_t* mask, uint8_t* overlay,
                                  const OverlaySource& source, const MaskBox& box) {
    if (!overlay || !overlay_source_ok(source)) return;
    const SelectionMask bounds{nullptr, source.width, source.height};
    MaskBox c;
    if (!clip_box(bounds, box, &c)) return;
    render_rows(tables, mask, overlay, source, source.height - 1 - c.max_y, source.height - 1 - c.min_y,
                c.min_x, c.max_x);
}

BrushStroke selection_begin_brush_stroke(const SelectionMask& mask, int32_t method, bool prior) {
    BrushStroke stroke;
    if (!prior) {
        selection_fill_mask(mask, method == kSelectionExclude ? 0 : 255);
        stroke.mask_reset = true;
    } else if (method == kSelectionNew) {
        selection_fill_mask(mask, 255);
        stroke.mask_reset = true;
    }
    stroke.paint_value = method == kSelectionExclude ? 255 : 0;
    return stroke;
}

void selection_brush_dab(const SelectionTables& tables, const SelectionMask& mask, uint8_t* const* tips,
                         int32_t diameter, int32_t left, int32_t top, uint8_t value, uint8_t* overlay,
                         const OverlaySource& source) {
    if (diameter < kBrushTipMinDiameter || diameter > kBrushTipMaxDiameter || !tips) return;
    const uint8_t* tip = tips[diameter - kBrushTipMinDiameter];
    const MaskBox square{left, top, left + diameter - 1, top + diameter - 1};
    MaskBox c;
    if (!tip || !clip_box(mask, square, &c)) return;
    for (int32_t y = c.min_y; y <= c.max_y; ++y) {
        uint8_t* row = mask.bytes + row_of(mask, y);
        const uint8_t* cover = tip + int64_t(y - top) * diameter;
        for (int32_t x = c.min_x; x <= c.max_x; ++x) {
            const uint8_t k = cover[x - left];
            row[x] = uint8_t(tables.blend[(255 - k) * 256 + row[x]] + tables.blend[k * 256 + value]);
        }
    }
    if (overlay) render_selection_overlay_box(tables, mask.bytes, overlay, source, c);
}

int32_t selection_blur_radius(int32_t amount, int32_t width, int32_t height) {
    const int32_t limit = (std::min(width, height) - 1) / 2;
    return std::max(0, std::min(amount, limit));
}

BlurWeights selection_blur_weights(int32_t radius) {
    BlurWeights w;
    w.radius = std::clamp(radius, 0, 100);
    const int32_t r = w.radius;
    const double d = double(rounded(double(r) * r / 2.0));
    w.weights[0] = 255;
    int64_t total = 255;
    for (int32_t i = 1; i <= r; ++i) {
        w.weights[i] = int32_t(rounded(255.0 * std::exp(-double(i) * i / d)));
        total += 2 * w.weights[i];
    }
    int32_t s = 0;
    while ((total >> s) != 0) ++s;
    w.shift = s;
    for (int32_t i = 0; i <= r; ++i)
        w.weights[i] = int32_t(rounded(double(w.weights[i]) * double(1 << s) / total));
    return w;
}

namespace {

// Up to this many values of a row are summed side by side, tap by tap: the inner loop then
// runs along contiguous bytes in either pass.
constexpr int32_t kBlurRun = 256;

// Adds the taps k = lo..hi (lo <= 0 <= hi) of `count` neighbouring values into `sums`, the taps
// at the same distance on both sides together. With `count` fixed at kBlurRun the compiler
// runs the inner loops over whole vectors.
template <int32_t kCount>
void add_taps(uint32_t* sums, const BlurWeights& w, const uint8_t* in, int32_t count, int64_t tap, int32_t lo,
              int32_t hi) {
    const int32_t n = kCount > 0 ? kCount : count;
    const uint32_t centre = uint32_t(w.weights[0]);
    for (int32_t j = 0; j < n; ++j) sums[j] = centre * in[j];
    const int32_t both = std::min(-lo, hi);
    for (int32_t k = 1; k <= both; ++k) {
        const uint32_t weight = uint32_t(w.weights[k]);
        const uint8_t* before = in - k * tap;
        const uint8_t* after = in + k * tap;
        for (int32_t j = 0; j < n; ++j) sums[j] += weight * uint32_t(before[j] + after[j]);
    }
    for (int32_t k = both + 1; k <= hi; ++k) {
        const uint32_t weight = uint32_t(w.weights[k]);
        const uint8_t* after = in + k * tap;
        for (int32_t j = 0; j < n; ++j) sums[j] += weight * after[j];
    }
    for (int32_t k = both + 1; k <= -lo; ++k) {
        const uint32_t weight = uint32_t(w.weights[k]);
        const uint8_t* before = in - k * tap;
        for (int32_t j = 0; j < n; ++j) sums[j] += weight * before[j];
    }
}

// out[j] for j < n (n <= kBlurRun): the sum of w[|k|] x in[j + k x tap] over k = lo..hi,
// divided by the sum of those weights. Every value is divided by the weights it used, the
// full window's too: the rounded weights sum to a little above or below 2^s, and shifting
// instead would turn a wholly unselected area 254, leaving every later tool a trace of effect
// far from the selection, or past 255, which wraps to selected. The sum stays below
// 255 x 2^17 for any radius up to 100.
void blur_run(const BlurWeights& w, const uint8_t* in, uint8_t* out, int32_t n, int64_t tap, int32_t lo,
              int32_t hi) {
    uint32_t sums[kBlurRun];
    if (n == kBlurRun)
        add_taps<kBlurRun>(sums, w, in, n, tap, lo, hi);
    else
        add_taps<0>(sums, w, in, n, tap, lo, hi);
    uint32_t total = 0;
    for (int32_t k = lo; k <= hi; ++k) total += uint32_t(w.weights[k < 0 ? -k : k]);
    for (int32_t j = 0; j < n; ++j) out[j] = uint8_t(std::min<uint32_t>(sums[j] / total, 255));
}

}  // namespace

void blur_selection_edge(const SelectionMask& mask, int32_t amount, uint8_t* work) {
    const int32_t radius = selection_blur_radius(amount, mask.width, mask.height);
    if (radius <= 0 || !work) return;
    const BlurWeights w = selection_blur_weights(radius);
    const int32_t width = mask.width, height = mask.height;
    // Along each row into the work buffer. Near the row's ends only the taps inside it count.
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = mask.bytes + int64_t(y) * width;
        uint8_t* out = work + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            if (x == radius && width - radius > radius) {
                for (; x < width - radius; x += kBlurRun)
                    blur_run(w, in + x, out + x, std::min(kBlurRun, width - radius - x), 1, -radius, radius);
                x = width - radius;
            }
            blur_run(w, in + x, out + x, 1, 1, std::max(-radius, -x), std::min(radius, width - 1 - x));
        }
    }
    // Down each column back into the mask, a row at a time: near the top and bottom only the
    // rows inside the image count, the same for the whole row.
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = work + int64_t(y) * width;
        uint8_t* out = mask.bytes + int64_t(y) * width;
        const int32_t lo = std::max(-radius, -y), hi = std::min(radius, height - 1 - y);
        for (int32_t x = 0; x < width; x += kBlurRun)
            blur_run(w, in + x, out + x, std::min(kBlurRun, width - x), width, lo, hi);
    }
}
