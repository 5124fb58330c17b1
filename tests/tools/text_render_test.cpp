/*
 * Unit tests for the text compositor and the rules around it, run without windows. `compose_text`
 * draws glyph coverage onto the working buffer of a bottom-up 24-bit canvas through lookup tables,
 * and `restore_text_area` takes a returned drawing's extents back from the untouched source. The
 * clamps, drag stepping, view mapping and settings slots are checked separately. Tables, Canvas
 * and Glyph build the inputs, and each pixel test recomputes its expected value from the same
 * tables.
 */
#include "tools/core/text_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/lookup_tables.h"
#include "shell/core/settings_store.h"

namespace {

// Builds the three tables with the same builders the code under test uses, so expected values can
// repeat its arithmetic exactly.
struct Tables {
    std::vector<uint8_t> blend = std::vector<uint8_t>(kBlendTableSize);
    uint8_t coverage[65];
    uint8_t percent[kPercentTableSize];
    Tables() {
        build_blend_table(blend.data());
        build_text_coverage_table(coverage);
        build_percent_table(percent);
    }
    TextTables view() const { return {blend.data(), coverage, percent}; }
    // The blend table holds 256 entries per weight `a`, so t(255, v) reads row 255, entry v.
    uint8_t t(int a, int v) const { return blend[size_t(a) * 256 + v]; }
};

// A bottom-up 24-bit image whose every pixel and channel differs, with row padding.
struct Canvas {
    int32_t width, height, stride;
    std::vector<uint8_t> source, pixels;
    // Each row is padded to a multiple of 4 bytes: width 7 gives 21 bytes, rounded up to 24.
    Canvas(int32_t w, int32_t h) : width(w), height(h), stride((w * 3 + 3) / 4 * 4) {
        source.resize(size_t(stride) * h);
        // The i*7+11 pattern (taken mod 256) makes neighbouring bytes differ, so a pixel read or
        // written at a wrong offset shows.
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 11);
        // The working pixels start as a copy of source; the view passes both buffers, so a restore
        // has the original to copy back from.
        pixels = source;
    }
    TextCanvas view() { return {pixels.data(), source.data(), width, height, stride}; }
    // Channel c (0 B, 1 G, 2 R) of image pixel (x, y), y from the top.
    uint8_t at(const std::vector<uint8_t>& p, int x, int y, int c) const {
        // Rows are stored bottom-up, so image row y lives at buffer row height-1-y.
        return p[size_t(height - 1 - y) * stride + size_t(x) * 3 + c];
    }
};

// A glyph of constant coverage, with its rows padded as the platform pads them.
struct Glyph {
    std::vector<uint8_t> bytes;
    GlyphBitmap g;
    Glyph(uint32_t w, uint32_t h, uint8_t value, int32_t ox, int32_t oy, int16_t cell) {
        // A reported size of zero is replaced by four zeroed bytes.
        bytes.assign(glyph_coverage_bytes(w, h) ? glyph_coverage_bytes(w, h) : 4, 0);
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w; ++c) bytes[r * glyph_coverage_stride(w) + c] = value;
        g = {bytes.data(), w, h, ox, oy, cell, 0};
    }
};

// Text and shadow colours differ in every channel, so a swapped channel or a swapped pass shows;
// ascent 4 places a glyph's top at pen y + 4 - origin y.
TextStyle plain_style(int32_t opacity, bool shadow = false) {
    TextStyle s;
    s.text_rgb[0] = 200;
    s.text_rgb[1] = 100;
    s.text_rgb[2] = 30;
    s.shadow_rgb[0] = 10;
    s.shadow_rgb[1] = 20;
    s.shadow_rgb[2] = 250;
    s.opacity = opacity;
    s.shadow = shadow;
    s.ascent = 4;
    return s;
}

// The 3x2 glyph at pen (2,1) with origin (1,4) covers columns 3..5 and rows 1..2, so right 6 and
// bottom 3 are exclusive ends; the BGR canvas takes text_rgb[2 - ch].
TEST(TextCompose, FullCoverageAndOpacityGiveTheColourZeroCoverageLeavesThePixel) {
    const Tables tables;
    for (const uint8_t value : {uint8_t(64), uint8_t(0)}) {
        Canvas c(7, 6);
        Glyph g(3, 2, value, 1, 4, 5);  // top = ascent + y - origin y = y
        const TextDrawing d = compose_text(c.view(), &g.g, 1, plain_style(100), 2, 1, tables.view());
        EXPECT_EQ(d.right, 6);
        EXPECT_EQ(d.bottom, 3);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool inside = value == 64 && x >= 3 && x < 6 && y >= 1 && y < 3;
                for (int ch = 0; ch < 3; ++ch) {
                    const uint8_t want =
                        inside ? plain_style(100).text_rgb[2 - ch] : c.at(c.source, x, y, ch);
                    ASSERT_EQ(c.at(c.pixels, x, y, ch), want) << x << "," << y << " ch " << ch;
                }
            }
    }
}

// Stage one mixes the text colour with the pixel by the opacity weight q; stage two mixes that
// result with the pixel by coverage. For value 33 the coverage weight is 33*255 >> 6 = 131.
TEST(TextCompose, PartialCoverageAndOpacityFollowTheTwoStageBlend) {
    const Tables tables;
    for (const int opacity : {0, 37, 70}) {
        for (const uint8_t value : {uint8_t(1), uint8_t(33), uint8_t(63)}) {
            Canvas c(2, 1);
            Glyph g(1, 1, value, 0, 4, 1);
            const TextStyle style = plain_style(opacity);
            compose_text(c.view(), &g.g, 1, style, 1, 0, tables.view());
            const int q = tables.percent[opacity];
            const int gv = (value * 255) >> 6;
            for (int ch = 0; ch < 3; ++ch) {
                const int d = c.at(c.source, 1, 0, ch);
                const int mix = tables.t(q, style.text_rgb[2 - ch]) + tables.t(255 - q, d);
                const int want = tables.t(gv, mix) + tables.t(255 - gv, d);
                EXPECT_EQ(c.at(c.pixels, 1, 0, ch), want) << opacity << " " << int(value);
                // At zero opacity the result may differ from the pixel by one unit of table
                // rounding, no more.
                if (opacity == 0) {
                    EXPECT_LE(std::abs(c.at(c.pixels, 1, 0, ch) - d), 1);
                }
                // The glyph sits at x 1, so pixel 0 must stay as it was.
                EXPECT_EQ(c.at(c.pixels, 0, 0, ch), c.at(c.source, 0, 0, ch));
            }
        }
    }
}

// The text covers (1,1)-(2,2) and the shadow, offset by 1, covers (2,2)-(3,3). Pixel (2,2) gets
// the shadow first and then the text over it, and the extents reach 4 through the shadow.
TEST(TextCompose, TextIsComposedOverTheShadowWhereBothCover) {
    const Tables tables;
    Canvas c(6, 6);
    Glyph g(2, 2, 32, 0, 4, 3);
    TextStyle style = plain_style(100, true);
    style.shadow_dx = 1;
    style.shadow_dy = 1;
    const TextDrawing d = compose_text(c.view(), &g.g, 1, style, 1, 1, tables.view());
    EXPECT_EQ(d.right, 4);  // the shadow's box reaches one further
    EXPECT_EQ(d.bottom, 4);
    const int gv = (32 * 255) >> 6;
    // Coverage 32 gives 32*255 >> 6 = 127; the lambda takes full opacity as weight 255.
    auto over = [&](int colour, int under) {
        return tables.t(gv, tables.t(255, colour) + tables.t(0, under)) + tables.t(255 - gv, under);
    };
    for (int ch = 0; ch < 3; ++ch) {
        const int src = c.at(c.source, 2, 2, ch);
        EXPECT_EQ(c.at(c.pixels, 2, 2, ch),
                  over(style.text_rgb[2 - ch], over(style.shadow_rgb[2 - ch], src)));
        EXPECT_EQ(c.at(c.pixels, 3, 3, ch), over(style.shadow_rgb[2 - ch], c.at(c.source, 3, 3, ch)));
        EXPECT_EQ(c.at(c.pixels, 1, 1, ch), over(style.text_rgb[2 - ch], c.at(c.source, 1, 1, ch)));
    }
}

TEST(TextCompose, GlyphsPartlyOutsideAreDrawnFromTheirFirstVisibleColumnAndRow) {
    const Tables tables;
    Canvas c(4, 4);
    // Coverage that differs per column and row, so a wrong skip shows.
    std::vector<uint8_t> bytes(4 * 3);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) bytes[r * 4 + col] = uint8_t(r * 3 + col) * 7;
    GlyphBitmap g{bytes.data(), 3, 3, -2, 4 + 1, 3, 0};  // left = x - 2, top = y - 1
    TextStyle style = plain_style(100);
    const TextDrawing d = compose_text(c.view(), &g, 1, style, 0, 0, tables.view());
    EXPECT_EQ(d.left, -2);
    EXPECT_EQ(d.top, -1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const int src = c.at(c.source, x, y, ch);
                int want = src;
                if (x < 1 && y < 2) {
                    const int gv = tables.coverage[bytes[(y + 1) * 4 + (x + 2)]];
                    want = tables.t(gv, style.text_rgb[2 - ch]) + tables.t(255 - gv, src);
                }
                EXPECT_EQ(c.at(c.pixels, x, y, ch), want) << x << "," << y;
            }
    // Wholly outside on every side: nothing drawn, extents still counted.
    for (const auto& pos : {std::pair{-9, 0}, std::pair{0, -9}, std::pair{4, 0}, std::pair{0, 4}}) {
        Canvas o(4, 4);
        // Adding 2 and 1 cancels the glyph's bearing, so its box starts exactly at `pos`, which
        // lies fully off one side of the 4x4 image.
        compose_text(o.view(), &g, 1, style, pos.first + 2, pos.second + 1, tables.view());
        EXPECT_EQ(o.pixels, o.source);
    }
}

// The advances are 3 for `a` and 5 for the space, each followed by spacing 99, so the second `a`
// starts at 206. The right extent is 206 + shadow dx 2 + width 1.
TEST(TextCompose, SpacesAdvanceTheShadowAndTextPassesAlike) {
    const Tables tables;
    Canvas c(260, 8);
    Glyph a(1, 1, 64, 0, 4, 3);
    Glyph space(1, 1, 0, 0, 4, 5);  // the zeroed buffer of a character without ink
    const GlyphBitmap glyphs[] = {a.g, space.g, a.g};
    TextStyle style = plain_style(100, true);
    style.spacing = 99;
    style.shadow_dx = 2;
    style.shadow_dy = 3;
    const TextDrawing d = compose_text(c.view(), glyphs, 3, style, 0, 0, tables.view());
    const int second = 3 + 99 + 5 + 99;
    EXPECT_EQ(d.right, second + 2 + 1);
    for (int x : {0, second}) {
        EXPECT_EQ(c.at(c.pixels, x, 0, 2), style.text_rgb[0]) << x;
        EXPECT_EQ(c.at(c.pixels, x + 2, 3, 2), style.shadow_rgb[0]) << x;
    }
    int inked = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 260; ++x) inked += c.at(c.pixels, x, y, 0) != c.at(c.source, x, y, 0);
    // Two text pixels and two shadow pixels; the zero-coverage space draws in neither pass.
    EXPECT_EQ(inked, 4);
}

// The 8-row glyph with origin y 7 starts at row 4+4-7 = 1, above its cell, and at column 4-2 = 2.
// The restore must cover those extents, not only the cell.
TEST(TextRestore, CoversNegativeBearingsAndGlyphsAboveTheCellSoNoInkRemains) {
    const Tables tables;
    Canvas c(12, 12);
    Glyph tall(3, 8, 64, -2, 7, 4);  // 3 above the cell's top, 2 left of the pen
    TextStyle style = plain_style(100, true);
    const TextDrawing first = compose_text(c.view(), &tall.g, 1, style, 4, 4, tables.view());
    ASSERT_NE(c.pixels, c.source);
    restore_text_area(c.view(), first);
    EXPECT_EQ(c.pixels, c.source);
    // Restores limited to the image.
    const TextDrawing edge = compose_text(c.view(), &tall.g, 1, style, 1, 1, tables.view());
    EXPECT_LT(edge.left, 0);
    restore_text_area(c.view(), edge);
    EXPECT_EQ(c.pixels, c.source);
}

// A drag is a restore and a compose per step: after any path, across the image's edges too,
// the canvas is what one drawing at the last position makes of the untouched source.
TEST(TextRestore, AfterADragOnlyTheLastDrawingRemains) {
    const Tables tables;
    std::vector<uint8_t> bytes(4 * 9);
    // The (i*13)%65 pattern keeps every coverage byte within 0..64 while varying it.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 13) % 65);
    // Origin (-3,11) puts ink 3 columns left of the pen and 7 rows above the cell's top, both of
    // which the restore must reach.
    const GlyphBitmap left_reaching{bytes.data(), 3, 9, -3, 11, 2, 0};  // left of the pen, above the cell
    Glyph plain(2, 4, 64, 1, 4, 3);
    const GlyphBitmap glyphs[] = {left_reaching, plain.g, left_reaching};
    TextStyle style = plain_style(60, true);
    style.shadow_dx = 3;
    style.shadow_dy = 1;
    style.spacing = 1;
    // The path crosses every edge of the 17x15 image, including negative positions and (14,12)
    // near the far corner.
    const std::pair<int, int> path[] = {{5, 6}, {2, 3}, {-2, 1}, {9, -4}, {14, 12}, {6, 7}};
    Canvas dragged(17, 15);
    TextDrawing last{};
    bool drawn = false;
    for (const auto& p : path) {
        // Each step restores the previous drawing before composing the next, as a drag does; the
        // first step has nothing to restore.
        if (drawn) restore_text_area(dragged.view(), last);
        last = compose_text(dragged.view(), glyphs, 3, style, p.first, p.second, tables.view());
        drawn = true;
    }
    Canvas once(17, 15);
    compose_text(once.view(), glyphs, 3, style, 6, 7, tables.view());
    EXPECT_EQ(dragged.pixels, once.pixels);
    restore_text_area(dragged.view(), last);
    EXPECT_EQ(dragged.pixels, dragged.source);
}

// Sizes clamp to 6..720, shadow offsets to 1..99, spacing to 0..99 and opacity to at most 100. The
// font height is -(points*dpi/72) truncated, e.g. 7*96/72 = 9.33 gives -9. Byte sizes that
// overflow give 0.
TEST(TextRules, FieldClampsFontHeightAndGlyphBounds) {
    EXPECT_EQ(clamp_text_size(800), 720);
    EXPECT_EQ(clamp_text_size(5), 6);
    EXPECT_EQ(clamp_text_shadow_offset(0), 1);
    EXPECT_EQ(clamp_text_shadow_offset(100), 99);
    EXPECT_EQ(clamp_text_spacing(100), 99);
    EXPECT_EQ(clamp_text_spacing(-3), 0);
    EXPECT_EQ(clamp_text_opacity(101), 100);
    EXPECT_EQ(text_font_height(96, 36), -48);
    EXPECT_EQ(text_font_height(96, 7), -9);  // 9.33 truncated
    EXPECT_EQ(text_font_height(120, 720), -1200);
    EXPECT_EQ(glyph_coverage_stride(5), 8u);
    EXPECT_EQ(glyph_coverage_bytes(5, 3), 24u);
    EXPECT_EQ(glyph_coverage_bytes(0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
    const GlyphBitmap glyphs[] = {{nullptr, 1, 1, 3, 10, 1, 0}, {nullptr, 1, 1, -2, 14, 1, 0}};
    // With ascent 12, the topmost offset is 12 minus the largest origin y, 14, giving -2; the
    // leftmost origin is the smaller of 3 and -2.
    const GlyphSetBounds b = glyph_set_bounds(glyphs, 2, 12);
    EXPECT_EQ(b.leftmost_origin, -2);
    EXPECT_EQ(b.topmost_offset, -2);
    const GlyphSetBounds none = glyph_set_bounds(nullptr, 0, 12);
    // An empty set reports 720 as its leftmost origin.
    EXPECT_EQ(none.leftmost_origin, 720);
}

// Bounds are leftmost -3 and topmost 5. A far-left move stops where x-3 = 0, so x = 3, and a
// far-up move stops at y = -5. Extents 40 and 30 past the pen stop at 101, giving 61 and 71.
TEST(TextRules, DraggingStopsAtTheLeftTopInkAndOneBeyondTheRightBottom) {
    const GlyphSetBounds bounds{-3, 5};
    const TextDrawing d{10, 10, 50, 40, 7, 15};  // x, y, right, bottom, left, top
    const struct {
        int32_t dx, dy, want_x, want_y;
    } cases[] = {
        {4, 2, 14, 12},     // free move
        {-100, 0, 3, 10},   // the ink's left edge stops at column 0
        {0, -100, 10, -5},  // the ink's top stops at row 0
        {100, 0, 61, 10},   // right extent lands at width + 1
        {0, 100, 10, 71},   // bottom extent at height + 1
    };
    for (const auto& c : cases) {
        const TextDragPosition p = text_drag_step(d, c.dx, c.dy, 100, 100, bounds);
        EXPECT_EQ(p.x, c.want_x) << c.dx << "," << c.dy;
        EXPECT_EQ(p.y, c.want_y) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(text_drag_scale(3, 100, 200), 2);  // 1.5 rounds away from zero
    EXPECT_EQ(text_drag_scale(-3, 100, 200), -2);
}

// The destination is twice the source size. Column 20 maps to 5+(20-10)*2 = 25, and the inclusive
// end 29 maps to 5+(30-10)*2-1 = 44. Rows map the same way from 7.
TEST(TextRules, RepaintRectangleMapsImageExtentsIntoTheShownImage) {
    TextViewMapping v;
    v.src_x = 10, v.src_y = 0, v.src_width = 100, v.src_height = 50;
    v.dest_x = 5, v.dest_y = 7, v.dest_width = 200, v.dest_height = 100;
    const TextViewRect r = text_view_rect(v, 20, 10, 29, 19);
    EXPECT_EQ(r.left, 25);
    EXPECT_EQ(r.right, 5 + 40 - 1);
    EXPECT_EQ(r.top, 27);
    EXPECT_EQ(r.bottom, 7 + 40 - 1);
    // Extents beyond the image clamp to the destination rectangle 5..204 by 7..106.
    const TextViewRect outside = text_view_rect(v, -50, -50, 500, 500);
    EXPECT_EQ(outside.left, 5);
    EXPECT_EQ(outside.right, 204);
    EXPECT_EQ(outside.top, 7);
    EXPECT_EQ(outside.bottom, 106);
}

// A reader with no file yields every default. The text starts as "x" to show that loading
// overwrites it.
TEST(TextSettings, DefaultsWithoutAFileAndRoundTripOfEverySlot) {
    SettingsReader none;
    TextSettings s;
    s.text = u"x";
    load_settings_slots(none, kTextSlots, &s);
    EXPECT_EQ(s.text, kTextDefaultText);
    EXPECT_EQ(s.western_face, kTextDefaultFace);
    EXPECT_EQ(s.japanese_face, kTextDefaultFace);
    EXPECT_EQ(s.colour, 0xFFFFFF);
    EXPECT_EQ(s.opacity, 70);
    EXPECT_EQ(s.size, 36);
    EXPECT_EQ(s.charset, 128);
    EXPECT_EQ(s.shadow, 1);
    EXPECT_EQ(s.shadow_dx, 2);
    EXPECT_EQ(s.shadow_colour, 0);

    TextSettings out;
    out.text = u"A B";
    out.western_face = u"Western";
    out.japanese_face = u"";
    out.colour = 0x123456;
    out.opacity = 33;
    out.size = 99;
    out.weight = 700;
    out.italic = 1;
    out.charset = 0;
    out.spacing = 7;
    out.shadow = 0;
    out.shadow_dx = 98;
    out.shadow_dy = 5;
    out.shadow_colour = 0x0A0B0C;
    // Writing starts with no existing image, so the built image holds only these slots.
    SettingsWriter w = settings_begin_write(nullptr, 0);
    ASSERT_TRUE(w.ok);
    save_settings_slots(w, kTextSlots, out);
    const std::vector<uint8_t> bytes = settings_build_image(w);
    SettingsReader r = settings_parse(bytes.data(), bytes.size());
    TextSettings back;
    load_settings_slots(r, kTextSlots, &back);
    EXPECT_EQ(back.text, out.text);
    EXPECT_EQ(back.western_face, out.western_face);
    // An empty face read from a file stays empty, unlike the default a missing file gives.
    EXPECT_EQ(back.japanese_face, u"");  // a read file's empty slot stays empty
    EXPECT_EQ(back.colour, out.colour);
    EXPECT_EQ(back.opacity, 33);
    EXPECT_EQ(back.size, 99);
    EXPECT_EQ(back.weight, 700);
    EXPECT_EQ(back.italic, 1);
    EXPECT_EQ(back.charset, 0);
    EXPECT_EQ(back.spacing, 7);
    EXPECT_EQ(back.shadow, 0);
    EXPECT_EQ(back.shadow_dx, 98);
    EXPECT_EQ(back.shadow_dy, 5);
    EXPECT_EQ(back.shadow_colour, 0x0A0B0C);
}

// Weights other than 700 become 400 and character sets other than 0 become 128. The text is cut to
// 259 characters, and the other values take their field clamps.
TEST(TextSettings, DamagedNumbersAreHeldToWhatTheFieldsOffer) {
    TextSettings s;
    s.size = 5000, s.opacity = -4, s.weight = 550, s.charset = 64, s.spacing = 300, s.shadow_dx = 0;
    s.text = std::u16string(400, u'a');
    normalise_text_settings(&s);
    EXPECT_EQ(s.size, 720);
    EXPECT_EQ(s.opacity, 0);
    EXPECT_EQ(s.weight, 400);
    EXPECT_EQ(s.charset, 128);
    EXPECT_EQ(s.spacing, 99);
    EXPECT_EQ(s.shadow_dx, 1);
    EXPECT_EQ(s.text.size(), 259u);
    // Values already valid pass through a second normalisation unchanged.
    s.weight = 700, s.charset = 0;
    normalise_text_settings(&s);
    EXPECT_EQ(s.weight, 700);
    EXPECT_EQ(s.charset, 0);
}

}  // namespace
