/*
 * Draws a line of text from stored glyph coverage into a bottom-up 24-bit canvas. compose_text
 * runs an optional shadow pass and then the text pass, each with its colour pre-scaled by the
 * opacity. compose_glyph clips every glyph box and blends it through the shared blend table. The
 * returned extents let restore_text_area copy that area back from the untouched source. The rest
 * holds settings in range and maps extents and drags between image and view.
 */
#include "tools/core/text_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void normalise_text_settings(TextSettings* s) {
    // Any weight below 700 becomes 400 and any non-western character set becomes Japanese.
    s->weight = s->weight >= 700 ? 700 : 400;
    s->charset = s->charset == kTextCharsetWestern ? kTextCharsetWestern : kTextCharsetJapanese;
    if (s->text.size() > size_t(kTextMaxChars)) s->text.resize(kTextMaxChars);
    if (s->western_face.size() > size_t(kTextMaxChars)) s->western_face.resize(kTextMaxChars);
    if (s->japanese_face.size() > size_t(kTextMaxChars)) s->japanese_face.resize(kTextMaxChars);
    s->size = clamp_text_size(s->size);
    s->spacing = clamp_text_spacing(s->spacing);
    s->shadow_dx = clamp_text_shadow_offset(s->shadow_dx);
    s->shadow_dy = clamp_text_shadow_offset(s->shadow_dy);
    s->opacity = clamp_text_opacity(s->opacity);
}

int32_t clamp_text_size(int32_t value) {
    return std::clamp(value, 6, 720);
}
int32_t clamp_text_spacing(int32_t value) {
    return std::clamp(value, 0, 99);
}
int32_t clamp_text_shadow_offset(int32_t value) {
    return std::clamp(value, 1, 99);
}
int32_t clamp_text_opacity(int32_t value) {
    return std::clamp(value, 0, 100);
}

int32_t text_font_height(int32_t pixels_per_inch, int32_t points) {
    // Truncates before negating, in 64 bits: 96 pixels per inch at 36 points gives 96 x 36 / 72 =
    // 48, so -48.
    return -static_cast<int32_t>(int64_t(pixels_per_inch) * points / 72);
}

uint32_t glyph_coverage_stride(uint32_t width) {
    return static_cast<uint32_t>((uint64_t(width) + 3) / 4 * 4);
}

uint64_t glyph_coverage_bytes(uint32_t width, uint32_t height) {
    const uint64_t bytes = (uint64_t(width) + 3) / 4 * 4 * height;
    return bytes > 0xFFFFFFFFu ? 0 : bytes;
}

GlyphSetBounds glyph_set_bounds(const GlyphBitmap* glyphs, size_t count, int32_t ascent) {
    GlyphSetBounds b;
    for (size_t i = 0; i < count; ++i) {
        b.leftmost_origin = std::min(b.leftmost_origin, glyphs[i].origin_x);
        b.topmost_offset = std::min(b.topmost_offset, ascent - glyphs[i].origin_y);
    }
    return b;
}

void build_text_coverage_table(uint8_t* table) {
    // Coverage 0..64 maps to 0..255: 64 gives 255, 32 gives 127.
    for (int i = 0; i <= 64; ++i) table[i] = static_cast<uint8_t>((i * 255) >> 6);
}

namespace {

struct Pass {
    uint8_t k[3];  // B, G, R order of the canvas, each t[Q][channel]
    int32_t pen;
    int32_t top_base;  // glyph top = top_base - origin y
};

// Per pixel, the opacity blend k + t[255 - Q][d] is mixed with the old value by the coverage g as
// t[g][mix] + t[255 - g][d], so zero coverage leaves the pixel as it is and full coverage writes
// the opacity blend.
void compose_glyph(const TextCanvas& c, const GlyphBitmap& g, int32_t left, int32_t top, const Pass& pass,
                   uint8_t inverse_q, const TextTables& t) {
    const int64_t right = int64_t(left) + g.width;
    const int64_t bottom = int64_t(top) + g.height;
    // Boxes wholly off the canvas draw nothing; 64-bit edges keep a huge glyph width from
    // wrapping.
    if (!g.coverage || left >= c.width || top >= c.height || right < 0 || bottom < 0) return;
    const int32_t skip_x = left < 0 ? -left : 0;
    const int32_t skip_y = top < 0 ? -top : 0;
    const int32_t end_x = static_cast<int32_t>(std::min<int64_t>(right, c.width));
    const int32_t end_y = static_cast<int32_t>(std::min<int64_t>(bottom, c.height));
    const uint32_t cov_stride = glyph_coverage_stride(g.width);
    const uint8_t* rest = t.blend + size_t(inverse_q) * 256;
    for (int32_t row = top + skip_y; row < end_y; ++row) {
        const uint8_t* cov = g.coverage + size_t(row - top) * cov_stride;
        // Coverage rows run from the top, canvas rows from the bottom.
        uint8_t* d = c.pixels + size_t(c.height - 1 - row) * c.stride;
        for (int32_t col = left + skip_x; col < end_x; ++col) {
            const uint8_t value = cov[col - left];
            // Coverage above 64 is held to 64, the table's last entry.
            const uint8_t gv = t.coverage[value > 64 ? 64 : value];
            const uint8_t* over = t.blend + size_t(gv) * 256;
            const uint8_t* under = t.blend + size_t(255 - gv) * 256;
            uint8_t* p = d + size_t(col) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                const int mix = pass.k[ch] + rest[p[ch]];
                // k + t[255 - Q][d] stays within a byte: t[a][v] <= a x v / 255 rounded.
                p[ch] = static_cast<uint8_t>(over[mix > 255 ? 255 : mix] + under[p[ch]]);
            }
        }
    }
}

}  // namespace

TextDrawing compose_text(const TextCanvas& canvas, const GlyphBitmap* glyphs, size_t count,
                         const TextStyle& style, int32_t x, int32_t y, const TextTables& t) {
    // Every field starts at the position, so the extents always include (x, y).
    TextDrawing drawing{x, y, x, y, x, y};
    const uint8_t q = t.percent[std::clamp(style.opacity, 0, 100)];
    const uint8_t* by_q = t.blend + size_t(q) * 256;
    auto make_pass = [&](const uint8_t* rgb, int32_t pen, int32_t top_base) {
        // The style's R, G, B is reversed into the canvas's B, G, R order.
        Pass p{{by_q[rgb[2]], by_q[rgb[1]], by_q[rgb[0]]}, pen, top_base};
        return p;
    };
    Pass passes[2];
    int pass_count = 0;
    // The shadow pass comes first so the text paints over it.
    if (style.shadow)
        passes[pass_count++] =
            make_pass(style.shadow_rgb, x + style.shadow_dx, style.ascent + y + style.shadow_dy);
    passes[pass_count++] = make_pass(style.text_rgb, x, style.ascent + y);
    for (int i = 0; i < pass_count; ++i) {
        int32_t pen = passes[i].pen;
        for (size_t n = 0; n < count; ++n) {
            const GlyphBitmap& g = glyphs[n];
            const int32_t left = pen + g.origin_x;
            const int32_t top = passes[i].top_base - g.origin_y;
            // The extents grow for every glyph, even one that is clipped or has no coverage.
            drawing.right = std::max<int32_t>(drawing.right, static_cast<int32_t>(left + int64_t(g.width)));
            drawing.bottom = std::max<int32_t>(drawing.bottom, static_cast<int32_t>(top + int64_t(g.height)));
            drawing.left = std::min(drawing.left, left);
            drawing.top = std::min(drawing.top, top);
            compose_glyph(canvas, g, left, top, passes[i], static_cast<uint8_t>(255 - q), t);
            pen += g.cell_x + style.spacing;
        }
    }
    return drawing;
}

void restore_text_area(const TextCanvas& c, const TextDrawing& d) {
    // Starts at the smaller of the position and the ink's edge, since a negative bearing reaches
    // before x, then clips to the image; an empty result copies nothing.
    const int32_t left = std::max(0, std::min(d.left, d.x));
    const int32_t top = std::max(0, std::min(d.top, d.y));
    const int32_t right = std::min(d.right, c.width);
    const int32_t bottom = std::min(d.bottom, c.height);
    if (left >= right || top >= bottom) return;
    for (int32_t row = top; row < bottom; ++row) {
        const size_t offset = size_t(c.height - 1 - row) * c.stride + size_t(left) * 3;
        std::memcpy(c.pixels + offset, c.source + offset, size_t(right - left) * 3);
    }
}

namespace {

// Half away from zero.
int32_t round_ratio(int64_t numerator, int64_t denominator) {
    // Halves go away from zero: 5/2 gives 3 and -5/2 gives -3; a non-positive denominator gives 0.
    if (denominator <= 0) return 0;
    const double v = double(numerator) / double(denominator);
    return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

}  // namespace

// The right and bottom map the exclusive edge and step back one, so with source width 100 and
// destination width 200, column 10 spans view pixels 20..21; every edge is then held inside the
// destination.
TextViewRect text_view_rect(const TextViewMapping& v, int32_t x, int32_t y, int32_t right, int32_t bottom) {
    auto clamp_x = [&](int32_t value) { return std::clamp(value, v.dest_x, v.dest_x + v.dest_width - 1); };
    auto clamp_y = [&](int32_t value) { return std::clamp(value, v.dest_y, v.dest_y + v.dest_height - 1); };
    TextViewRect r;
    r.left = clamp_x(round_ratio(int64_t(x - v.src_x) * v.dest_width, v.src_width) + v.dest_x);
    r.right = clamp_x(round_ratio(int64_t(right - v.src_x + 1) * v.dest_width, v.src_width) + v.dest_x - 1);
    r.top = clamp_y(round_ratio(int64_t(y - v.src_y) * v.dest_height, v.src_height) + v.dest_y);
    r.bottom =
        clamp_y(round_ratio(int64_t(bottom - v.src_y + 1) * v.dest_height, v.src_height) + v.dest_y - 1);
    return r;
}

int32_t text_drag_scale(int32_t v, int32_t source_size, int32_t displayed_size) {
    return round_ratio(int64_t(v) * source_size, displayed_size);
}

TextDragPosition text_drag_step(const TextDrawing& d, int32_t dx, int32_t dy, int32_t image_width,
                                int32_t image_height, const GlyphSetBounds& bounds) {
    TextDragPosition p{d.x + dx, d.y + dy};
    // A step that reaches the image width or beyond places the drawing with its right extent at
    // exactly width + 1.
    if (d.right + dx >= image_width) p.x = d.x + image_width - d.right + 1;
    if (d.bottom + dy >= image_height) p.y = d.y + image_height - d.bottom + 1;
    // These checks come last and so win: a leftmost origin of -3 keeps x at 3 or more, so no ink
    // lies left of column 0.
    if (p.x + bounds.leftmost_origin < 0) p.x = -bounds.leftmost_origin;
    if (p.y + bounds.topmost_offset < 0) p.y = -bounds.topmost_offset;
    return p;
}
