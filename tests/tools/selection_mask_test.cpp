#include "tools/core/selection_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/stride.h"
#include "kernels/lookup_tables.h"

namespace {

// A mask with its own storage; at(x, y) counts y from the top as the shape writers do.
struct Mask {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> bytes;
    Mask(int32_t w, int32_t h, uint8_t fill) : width(w), height(h), bytes(size_t(w) * h, fill) {}
    SelectionMask view() { return SelectionMask{bytes.data(), width, height}; }
    uint8_t& at(int32_t x, int32_t y) { return bytes[size_t(height - 1 - y) * width + x]; }
    std::string picture() {
        std::string s;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) s += at(x, y) == 0 ? '#' : at(x, y) == 255 ? '.' : '?';
            s += '\n';
        }
        return s;
    }
};

const int32_t* squares_table() {
    static SquaresTable table;
    static const int32_t* centre = build_squares_table(table);
    return centre;
}

const uint8_t* blend_table() {
    static uint8_t table[kBlendTableSize];
    static bool built = false;
    if (!built) build_blend_table(table);
    built = true;
    return table;
}

// The pixels of an 8-adjacent walk from a to b (the lasso records its outline this way).
void walk(std::vector<LassoPoint>& points, LassoPoint a, LassoPoint b) {
    const int32_t steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    for (int32_t i = 0; i < steps; ++i) {
        const double t = double(i) / steps;
        points.push_back(
            {int32_t(std::lround(a.x + (b.x - a.x) * t)), int32_t(std::lround(a.y + (b.y - a.y) * t))});
    }
}

std::vector<LassoPoint> closed_outline(const std::vector<LassoPoint>& corners) {
    std::vector<LassoPoint> points;
    for (size_t i = 0; i < corners.size(); ++i) walk(points, corners[i], corners[(i + 1) % corners.size()]);
    return points;
}

TEST(SelectionWriters, TableOfMethodsWithAndWithoutPriorSelection) {
    struct Case {
        int32_t method;
        bool prior;
        int inside;   // what a byte of 77 becomes
        int outside;  // the same outside the shape
    };
    const Case cases[] = {
        {kSelectionNew, true, 0, 255},  {kSelectionAdd, true, 0, 77},   {kSelectionExclude, true, 255, 77},
        {kSelectionNew, false, 0, 255}, {kSelectionAdd, false, 0, 255}, {kSelectionExclude, false, 255, 0},
    };
    for (const Case& c : cases) {
        const MaskWriters w = selection_choose_writers(c.method, c.prior);
        uint8_t in = 77, out = 77;
        w.inside(in);
        w.outside(out);
        EXPECT_EQ(in, c.inside) << c.method << " prior " << c.prior;
        EXPECT_EQ(out, c.outside) << c.method << " prior " << c.prior;
    }
}

TEST(SelectionShapes, RectangleIsInclusiveAndClippedToTheImage) {
    Mask m(5, 4, 77);
    selection_fill_rectangle(m.view(), normalised_box(3, 2, 1, 1),
                             selection_choose_writers(kSelectionNew, true));
    EXPECT_EQ(m.picture(), ".....\n.###.\n.###.\n.....\n");
    // Partly beyond the left and bottom edges: only the part on the image, nothing written
    // beyond the buffer (the sanitizers watch).
    Mask n(4, 3, 77);
    selection_fill_rectangle(n.view(), MaskBox{-10, 1, 1, 40},
                             selection_choose_writers(kSelectionExclude, false));
    EXPECT_EQ(n.picture(), "####\n..##\n..##\n");
    // Wholly beside the image: only the outside writer runs.
    Mask o(3, 2, 77);
    selection_fill_rectangle(o.view(), MaskBox{5, 5, 9, 9}, selection_choose_writers(kSelectionAdd, true));
    EXPECT_EQ(o.bytes, std::vector<uint8_t>(6, 77));
}

TEST(SelectionShapes, EllipseLinesPointsAndACircle) {
    const MaskWriters w = selection_choose_writers(kSelectionNew, true);
    Mask point(5, 5, 77);
    selection_fill_ellipse(point.view(), MaskBox{2, 2, 2, 2}, w);
    EXPECT_EQ(point.picture(), ".....\n.....\n..#..\n.....\n.....\n");
    Mask column(5, 5, 77);
    selection_fill_ellipse(column.view(), MaskBox{1, 0, 1, 4}, w);
    EXPECT_EQ(column.picture(), ".#...\n.#...\n.#...\n.#...\n.#...\n");
    Mask row(5, 3, 77);
    selection_fill_ellipse(row.view(), MaskBox{0, 1, 4, 1}, w);
    EXPECT_EQ(row.picture(), ".....\n#####\n.....\n");
    Mask circle(9, 9, 77);
    selection_fill_ellipse(circle.view(), MaskBox{0, 0, 8, 8}, w);
    // Radius 4: a corner pixel two across and four down has foci distances round(sqrt(20)) =
    // 4 each, which together reach the major axis 8 and so count as inside.
    EXPECT_EQ(circle.picture(),
              "..#####..\n"
              ".#######.\n"
              "#########\n"
              "#########\n"
              "#########\n"
              "#########\n"
              "#########\n"
              ".#######.\n"
              "..#####..\n");
    // A wide ellipse: foci on the long axis.
    Mask wide(11, 5, 77);
    selection_fill_ellipse(wide.view(), MaskBox{0, 0, 10, 4}, w);
    EXPECT_EQ(wide.at(5, 2), 0);
    EXPECT_EQ(wide.at(0, 2), 0);
    EXPECT_EQ(wide.at(10, 2), 0);
    EXPECT_EQ(wide.at(0, 0), 255);
    EXPECT_EQ(wide.at(10, 4), 255);
    EXPECT_EQ(wide.at(5, 0), 0);
}

TEST(SelectionShapes, ClippedEllipseKeepsItsWholeGeometry) {
    // The same ellipse on a large image and on a small window of it that the ellipse overlaps
    // only in part: the window must match the large image exactly.
    const MaskWriters w = selection_choose_writers(kSelectionNew, true);
    const MaskBox whole{-3000, -20, 4000, 57};
    Mask big(8000, 120, 77);
    selection_fill_ellipse(
        big.view(), MaskBox{whole.min_x + 3500, whole.min_y + 40, whole.max_x + 3500, whole.max_y + 40}, w);
    for (const auto& [left, top] :
         std::vector<std::pair<int32_t, int32_t>>{{-3000, -20}, {3950, 30}, {0, 0}}) {
        Mask small(64, 48, 77);
        selection_fill_ellipse(
            small.view(),
            MaskBox{whole.min_x - left, whole.min_y - top, whole.max_x - left, whole.max_y - top}, w);
        for (int32_t y = 0; y < small.height; ++y)
            for (int32_t x = 0; x < small.width; ++x) {
                const int32_t bx = x + left + 3500, by = y + top + 40;
                const uint8_t expected =
                    (bx >= 0 && bx < big.width && by >= 0 && by < big.height) ? big.at(bx, by) : 0;
                if (bx < 0 || bx >= big.width || by < 0 || by >= big.height) continue;
                ASSERT_EQ(small.at(x, y), expected)
                    << "window " << left << "," << top << " at " << x << "," << y;
            }
    }
}

TEST(SelectionLasso, SquareOutlineSelectsItsInsideAndItsOutline) {
    Mask m(8, 7, 77);
    const auto points = closed_outline({{1, 1}, {5, 1}, {5, 4}, {1, 4}});
    ASSERT_TRUE(selection_apply_lasso(m.view(), points.data(), int32_t(points.size()),
                                      selection_choose_writers(kSelectionNew, false)));
    EXPECT_EQ(m.picture(),
              "........\n"
              ".#####..\n"
              ".#####..\n"
              ".#####..\n"
              ".#####..\n"
              "........\n"
              "........\n");
}

TEST(SelectionLasso, CrossingLassoFollowsTheEvenOddRule) {
    // A five-pointed star drawn in one stroke: its centre is enclosed twice and so stays out,
    // its points are enclosed once; the outline is always in.
    Mask m(41, 41, 77);
    std::vector<LassoPoint> corners;
    for (int i = 0; i < 5; ++i) {
        const double a = -3.14159265358979 / 2 + i * 4 * 3.14159265358979 / 5;
        corners.push_back(
            {int32_t(std::lround(20 + 19 * std::cos(a))), int32_t(std::lround(20 + 19 * std::sin(a)))});
    }
    const auto points = closed_outline(corners);
    ASSERT_TRUE(selection_apply_lasso(m.view(), points.data(), int32_t(points.size()),
                                      selection_choose_writers(kSelectionNew, false)));
    EXPECT_EQ(m.at(20, 21), 255) << m.picture();  // the centre pentagon
    EXPECT_EQ(m.at(20, 6), 0) << m.picture();     // inside the top point
    EXPECT_EQ(m.at(0, 0), 255);
    for (const LassoPoint& p : points) EXPECT_EQ(m.at(p.x, p.y), 0) << p.x << "," << p.y;
    // The same rule, asked directly.
    EXPECT_FALSE(lasso_contains(points.data(), int32_t(points.size()), 20, 21));
    EXPECT_TRUE(lasso_contains(points.data(), int32_t(points.size()), 20, 6));
}

TEST(SelectionLasso, LassoReachingBeyondTheImageIsClipped) {
    // A triangle mostly outside: the part on the image is the inside, clamped outline pixels
    // close it along the border; nothing is read or written beyond the buffers.
    Mask m(6, 6, 77);
    const auto points = closed_outline({{-20, -20}, {30, -20}, {-20, 30}});
    ASSERT_TRUE(selection_apply_lasso(m.view(), points.data(), int32_t(points.size()),
                                      selection_choose_writers(kSelectionAdd, true)));
    EXPECT_EQ(m.bytes, std::vector<uint8_t>(36, 0)) << m.picture();
    // Wholly beside the image: nothing on it is inside.
    Mask n(6, 6, 77);
    const auto far = closed_outline({{20, 20}, {30, 20}, {30, 30}});
    ASSERT_TRUE(selection_apply_lasso(n.view(), far.data(), int32_t(far.size()),
                                      selection_choose_writers(kSelectionNew, true)));
    EXPECT_EQ(n.bytes, std::vector<uint8_t>(36, 255));
}

TEST(SelectionLasso, OutlineIsClosedFromTheLastPointBackToTheFirst) {
    // A list that filled up ends wherever the mouse was, without the segment back to its start.
    // Each case leaves out the end of a closed outline along its last edge: the polygon and its
    // outline still close along the same straight line, so the result is the whole outline's.
    // Where the gap joins the inside to the outside within the box (the triangle's slope), an
    // outline closed only by the polygon would judge both by one pixel.
    struct Case {
        const char* name;
        std::vector<LassoPoint> corners;
        size_t left_out;  // points dropped from the end of the closed walk
    };
    const Case cases[] = {
        {"triangle open along its slope", {{1, 1}, {1, 14}, {14, 14}}, 9},
        {"triangle open along its slope, the other way", {{14, 14}, {1, 14}, {1, 1}}, 8},
        {"rectangle open along its top", {{2, 2}, {2, 13}, {17, 13}, {17, 2}}, 12},
    };
    for (const Case& c : cases) {
        const auto closed = closed_outline(c.corners);
        ASSERT_GT(closed.size(), c.left_out + 2) << c.name;
        std::vector<LassoPoint> open(closed.begin(), closed.end() - std::ptrdiff_t(c.left_out));
        Mask whole(20, 16, 77), cut(20, 16, 77);
        const MaskWriters w = selection_choose_writers(kSelectionNew, false);
        ASSERT_TRUE(selection_apply_lasso(whole.view(), closed.data(), int32_t(closed.size()), w));
        ASSERT_TRUE(selection_apply_lasso(cut.view(), open.data(), int32_t(open.size()), w));
        EXPECT_EQ(cut.picture(), whole.picture()) << c.name;
    }
}

TEST(SelectionLasso, SegmentWalkIsEightAdjacentAndEndsOnItsTarget) {
    const LassoPoint from{3, -4};
    for (const LassoPoint to : {LassoPoint{3, -4}, LassoPoint{10, -4}, LassoPoint{-9, 1}, LassoPoint{4, 30},
                                LassoPoint{-20, -25}, LassoPoint{100000, 7}}) {
        const int32_t length = lasso_segment_length(from, to);
        EXPECT_EQ(length, std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)));
        LassoPoint last = from;
        for (int32_t i = 1; i <= length; ++i) {
            const LassoPoint p = lasso_segment_point(from, to, i, length);
            ASSERT_LE(std::abs(p.x - last.x), 1) << i;
            ASSERT_LE(std::abs(p.y - last.y), 1) << i;
            ASSERT_EQ(std::max(std::abs(p.x - last.x), std::abs(p.y - last.y)), 1) << i;
            // Within half a pixel of the true line, halves rounded away from the start.
            const double tx = from.x + double(to.x - from.x) * i / length;
            const double ty = from.y + double(to.y - from.y) * i / length;
            ASSERT_LE(std::abs(p.x - tx), 0.5) << i;
            ASSERT_LE(std::abs(p.y - ty), 0.5) << i;
            last = p;
        }
        EXPECT_EQ(last.x, to.x);
        EXPECT_EQ(last.y, to.y);
    }
}

// A 24-bit image with its own rows (bottom-up, padded), set by top-down coordinates.
struct Rgb {
    int32_t width;
    int32_t height;
    int32_t stride;
    std::vector<uint8_t> bits;
    Rgb(int32_t w, int32_t h)
        : width(w), height(h), stride(int32_t(row_stride_bytes(w, 24))), bits(size_t(stride) * h, 0) {}
    void set(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = bits.data() + size_t(height - 1 - y) * stride + x * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    WorkingRows rows() const { return WorkingRows{bits.data(), stride}; }
};

TEST(SelectionColourRange, GlobalAndContiguousRanges) {
    // Red everywhere but a blue wall down column 2; a near-red pixel at (4, 0) and a
    // diagonal red neighbour of the seed's region behind the wall.
    Rgb image(5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) image.set(x, y, 200, 10, 10);
    for (int32_t y = 0; y < 3; ++y) image.set(2, y, 10, 10, 200);
    image.set(4, 0, 205, 10, 10);
    const uint8_t red[3] = {200, 10, 10};
    const MaskWriters w = selection_choose_writers(kSelectionNew, false);
    struct Case {
        bool contiguous;
        int32_t range;
        const char* picture;
    };
    const Case cases[] = {
        {false, 0, "##.#.\n##.##\n##.##\n"},
        {false, 3, "##.##\n##.##\n##.##\n"},  // 5^2 = 25 <= 3 * 3^2 = 27
        {false, 2, "##.#.\n##.##\n##.##\n"},
        {true, 0, "##...\n##...\n##...\n"},
        {true, 255, "#####\n#####\n#####\n"},
    };
    for (const Case& c : cases) {
        Mask m(5, 3, 77);
        if (c.contiguous)
            ASSERT_TRUE(selection_colour_range_contiguous(m.view(), image.rows(), red, c.range,
                                                          squares_table(), 0, 1, w));
        else
            selection_colour_range_global(m.view(), image.rows(), red, c.range, squares_table(), w);
        EXPECT_EQ(m.picture(), c.picture) << "contiguous " << c.contiguous << " range " << c.range;
    }
}

TEST(SelectionColourRange, ContiguousRangeZeroTakesOnlyTheExactColoursRegion) {
    // Checkerboard of two colours: range 0 from one pixel gives that pixel alone (its equal
    // neighbours touch only diagonally).
    Rgb image(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) image.set(x, y, (x + y) % 2 ? 255 : 0, 0, 0);
    const uint8_t black[3] = {0, 0, 0};
    Mask m(4, 4, 77);
    ASSERT_TRUE(selection_colour_range_contiguous(m.view(), image.rows(), black, 0, squares_table(), 1, 2,
                                                  selection_choose_writers(kSelectionNew, false)));
    EXPECT_EQ(m.picture(), "....\n.#..\n....\n....\n");
}

TEST(SelectionFloodFill, LargeSpiralIsFilledWithoutRecursion) {
    // A one-pixel corridor winding inwards over a 1001 x 1001 field: about half a million
    // pixels in one chain, far deeper than any call stack.
    const int32_t n = 1001;
    std::vector<uint8_t> labels(size_t(n) * n, 0), directions(size_t(n) * n, 0);
    auto inside = [&](int32_t px, int32_t py) { return px >= 0 && px < n && py >= 0 && py < n; };
    auto open = [&](int32_t px, int32_t py) { return labels[size_t(py) * n + px] != 0; };
    int32_t x = 0, y = 0, dx = 1, dy = 0;
    int64_t corridor = 1;
    labels[0] = 1;
    // Go straight while the corridor stays one wall away from itself, else turn right; stop
    // when neither way is free. Rings two pixels apart leave a wall of one pixel between them.
    for (;;) {
        bool moved = false;
        for (int turn = 0; turn < 2 && !moved; ++turn) {
            const int32_t nx = x + dx, ny = y + dy;
            if (inside(nx, ny) && !open(nx, ny) && !(inside(nx + dx, ny + dy) && open(nx + dx, ny + dy))) {
                x = nx;
                y = ny;
                labels[size_t(y) * n + x] = 1;
                ++corridor;
                moved = true;
            } else {
                const int32_t t = dx;
                dx = -dy;
                dy = t;
            }
        }
        if (!moved) break;
    }
    ASSERT_GT(corridor, 400000);
    mask_flood_fill(labels.data(), directions.data(), n, n, 0, 0, 3);
    int64_t filled = 0;
    for (uint8_t l : labels) {
        EXPECT_NE(l, 1);
        filled += l == 3;
    }
    EXPECT_EQ(filled, corridor);
}

TEST(SelectionFill, FillAndInvert) {
    Mask m(3, 2, 0);
    for (size_t i = 0; i < m.bytes.size(); ++i) m.bytes[i] = uint8_t(i * 50);
    const std::vector<uint8_t> before = m.bytes;
    selection_invert_mask(m.view());
    EXPECT_EQ(m.bytes, (std::vector<uint8_t>{255, 205, 155, 105, 55, 5}));
    selection_invert_mask(m.view());
    EXPECT_EQ(m.bytes, before);
    selection_fill_mask(m.view(), 255);
    EXPECT_EQ(m.bytes, std::vector<uint8_t>(6, 255));
}

TEST(SelectionOverlay, SelectedColourUnselectedGreyAndPartlyBetween) {
    const SelectionTables t = selection_tables(blend_table());
    Rgb image(3, 1);
    image.set(0, 0, 200, 100, 50);
    image.set(1, 0, 200, 100, 50);
    image.set(2, 0, 200, 100, 50);
    const uint8_t mask[3] = {0, 255, 128};
    std::vector<uint8_t> out(image.bits.size(), 0xAB);
    render_selection_overlay(t, mask, out.data(), OverlaySource{image.bits.data(), 3, 1, 24, nullptr});
    // grey = (30*50 >> 8) + (151*100 >> 8) + (77*200 >> 8) = 5 + 58 + 60 = 123 -> 61 + 64.
    const uint8_t grey = 125;
    EXPECT_EQ(
        std::vector<uint8_t>(out.begin(), out.begin() + 9),
        (std::vector<uint8_t>{50, 100, 200, grey, grey, grey,
                              uint8_t(blend_table()[127 * 256 + 50] + blend_table()[128 * 256 + grey]),
                              uint8_t(blend_table()[127 * 256 + 100] + blend_table()[128 * 256 + grey]),
                              uint8_t(blend_table()[127 * 256 + 200] + blend_table()[128 * 256 + grey])}));
    // Half selected: each channel about halfway between its colour and the grey.
    const uint8_t colour[3] = {50, 100, 200};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[6 + k], (colour[k] + grey) / 2.0, 1.5) << k;
    // No mask: the image as it is.
    std::vector<uint8_t> plain(image.bits.size(), 0);
    render_selection_overlay(t, nullptr, plain.data(), OverlaySource{image.bits.data(), 3, 1, 24, nullptr});
    EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 9),
              std::vector<uint8_t>(image.bits.begin(), image.bits.begin() + 9));
}

TEST(SelectionOverlay, EightBitImageIsReadThroughItsPalette) {
    // Widths 1, 2, 3 and 5 give 8-bit rows much shorter than 24-bit ones: reading them as
    // 24-bit rows would run past the exact-size buffer, which the sanitizers report.
    const SelectionTables t = selection_tables(blend_table());
    RgbQuad palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    for (int32_t width : {1, 2, 3, 5}) {
        const int32_t height = 3;
        const int64_t stride8 = row_stride_bytes(width, 8);
        std::vector<uint8_t> indices(size_t(stride8 * height));
        Rgb expanded(width, height);
        std::vector<uint8_t> mask(size_t(width) * height);
        for (int32_t r = 0; r < height; ++r)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t index = uint8_t(r * 40 + x * 13);
                indices[size_t(r * stride8 + x)] = index;
                uint8_t* p = expanded.bits.data() + size_t(r) * expanded.stride + x * 3;
                p[0] = palette[index].blue;
                p[1] = palette[index].green;
                p[2] = palette[index].red;
                mask[size_t(r) * width + x] = uint8_t((r * width + x) * 60 % 256);
            }
        std::vector<uint8_t> from8(expanded.bits.size(), 1), from24(expanded.bits.size(), 2);
        render_selection_overlay(t, mask.data(), from8.data(),
                                 OverlaySource{indices.data(), width, height, 8, palette});
        render_selection_overlay(t, mask.data(), from24.data(),
                                 OverlaySource{expanded.bits.data(), width, height, 24, nullptr});
        for (int32_t r = 0; r < height; ++r)
            EXPECT_EQ(0, std::memcmp(from8.data() + size_t(r) * expanded.stride,
                                     from24.data() + size_t(r) * expanded.stride, size_t(width) * 3))
                << "width " << width << " row " << r;
    }
}

class SelectionBrush : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_block = build_brush_tips(s_tips); }
    static void TearDownTestSuite() { free_brush_tips(s_block); }
    static uint8_t* s_block;
    static uint8_t* s_tips[kBrushTipCount];
};
uint8_t* SelectionBrush::s_block = nullptr;
uint8_t* SelectionBrush::s_tips[kBrushTipCount] = {};

TEST_F(SelectionBrush, StrokeBeginningByMethodAndPriorSelection) {
    struct Case {
        int32_t method;
        bool prior;
        int fill;  // -1: mask kept
        int paint;
    };
    const Case cases[] = {{kSelectionNew, false, 255, 0},     {kSelectionAdd, false, 255, 0},
                          {kSelectionExclude, false, 0, 255}, {kSelectionNew, true, 255, 0},
                          {kSelectionAdd, true, -1, 0},       {kSelectionExclude, true, -1, 255}};
    for (const Case& c : cases) {
        Mask m(2, 2, 77);
        const BrushStroke s = selection_begin_brush_stroke(m.view(), c.method, c.prior);
        EXPECT_EQ(s.paint_value, c.paint);
        EXPECT_EQ(s.mask_reset, c.fill >= 0);
        EXPECT_EQ(m.bytes, std::vector<uint8_t>(4, uint8_t(c.fill >= 0 ? c.fill : 77)))
            << c.method << c.prior;
    }
}

TEST_F(SelectionBrush, DabBlendsTheTipIntoTheMaskAndItsOverlay) {
    ASSERT_NE(s_block, nullptr);
    const SelectionTables t = selection_tables(blend_table());
    Rgb image(5, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) image.set(x, y, uint8_t(x * 50), uint8_t(y * 60), 90);
    Mask m(5, 4, 255);
    std::vector<uint8_t> overlay(image.bits.size(), 0);
    const OverlaySource source{image.bits.data(), 5, 4, 24, nullptr};
    render_selection_overlay(t, m.bytes.data(), overlay.data(), source);
    // Diameter 3: coverage 255 in the centre, 127 at the sides, 75 in the corners.
    selection_brush_dab(t, m.view(), s_tips, 3, 1, 1, 0, overlay.data(), source);
    EXPECT_EQ(m.at(2, 2), 0);
    EXPECT_EQ(m.at(1, 2), 128);
    EXPECT_EQ(m.at(1, 1), 180);
    EXPECT_EQ(m.at(0, 0), 255);
    std::vector<uint8_t> whole(image.bits.size(), 0);
    render_selection_overlay(t, m.bytes.data(), whole.data(), source);
    EXPECT_EQ(overlay, whole);
    // A dab over the corner is clipped; painting 255 back restores the covered centre.
    selection_brush_dab(t, m.view(), s_tips, 128, -100, -100, 255, overlay.data(), source);
    selection_brush_dab(t, m.view(), s_tips, 3, 1, 1, 255, overlay.data(), source);
    EXPECT_EQ(m.at(2, 2), 255);
    render_selection_overlay(t, m.bytes.data(), whole.data(), source);
    EXPECT_EQ(overlay, whole);
}

TEST(SelectionBlur, RadiusLimits) {
    struct Case {
        int32_t amount, width, height, radius;
    };
    const Case cases[] = {{100, 150, 150, 74}, {5, 1, 40, 0}, {5, 2, 40, 0},       {5, 40, 2, 0},
                          {5, 3, 40, 1},       {1, 9, 9, 1},  {100, 500, 300, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(selection_blur_radius(c.amount, c.width, c.height), c.radius)
            << c.amount << " " << c.width << "x" << c.height;
}

TEST(SelectionBlur, WeightsOfRadiusOne) {
    // D = round(0.5) = 1, w1 = round(255 / e) = 94, T = 443, s = 9.
    const BlurWeights w = selection_blur_weights(1);
    EXPECT_EQ(w.shift, 9);
    EXPECT_EQ(w.weights[0], 295);
    EXPECT_EQ(w.weights[1], 109);
}

TEST(SelectionBlur, NarrowMasksStayAndUniformMasksStayAtEveryRadius) {
    std::vector<uint8_t> work(400 * 400);
    for (int32_t width : {1, 2}) {
        Mask m(width, 30, 0);
        for (size_t i = 0; i < m.bytes.size(); ++i) m.bytes[i] = uint8_t(i * 37);
        const auto before = m.bytes;
        blur_selection_edge(m.view(), 50, work.data());
        EXPECT_EQ(m.bytes, before) << width;
    }
    for (int32_t amount = 1; amount <= 100; ++amount)
        for (uint8_t value : {uint8_t(0), uint8_t(255)}) {
            Mask m(203, 201, value);
            blur_selection_edge(m.view(), amount, work.data());
            ASSERT_EQ(m.bytes, std::vector<uint8_t>(m.bytes.size(), value)) << "amount " << amount;
        }
}

// The blur as its rule reads, one pixel at a time: along the rows, then down the columns, each
// value the weighted sum of the taps inside the line divided by those taps' weights.
std::vector<uint8_t> blur_as_written(const std::vector<uint8_t>& mask, int32_t w, int32_t h, int32_t amount) {
    const int32_t r = selection_blur_radius(amount, w, h);
    if (r <= 0) return mask;
    const BlurWeights bw = selection_blur_weights(r);
    auto line = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool down) {
        for (int32_t a = 0; a < (down ? w : h); ++a)
            for (int32_t i = 0; i < (down ? h : w); ++i) {
                int64_t sum = 0, weight = 0;
                for (int32_t k = -r; k <= r; ++k) {
                    const int32_t j = i + k;
                    if (j < 0 || j >= (down ? h : w)) continue;
                    sum += int64_t(bw.weights[std::abs(k)]) * in[size_t(down ? j * w + a : a * w + j)];
                    weight += bw.weights[std::abs(k)];
                }
                out[size_t(down ? i * w + a : a * w + i)] = uint8_t(sum / weight);
            }
    };
    std::vector<uint8_t> across(mask.size()), result(mask.size());
    line(mask, across, false);
    line(across, result, true);
    return result;
}

TEST(SelectionBlur, EveryPixelIsTheRuleAsWritten) {
    // Noise and a hard-edged disc over odd sizes, thin strips and the largest radius; rows
    // longer than one run of the row-wise sums.
    struct Case {
        int32_t width, height, amount;
    };
    const Case cases[] = {{37, 23, 5},     {64, 40, 19},    {5, 300, 2}, {300, 7, 3},
                          {150, 150, 100}, {203, 201, 100}, {601, 9, 4}, {3, 3, 1}};
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        for (int pattern = 0; pattern < 2; ++pattern) {
            Mask m(c.width, c.height, 0);
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const int32_t dx = x - c.width / 3, dy = y - c.height / 2;
                    m.at(x, y) = pattern == 0 ? uint8_t(seed >> 24)
                                              : (dx * dx + dy * dy < c.width * c.height / 9 ? 0 : 255);
                }
            const std::vector<uint8_t> want = blur_as_written(m.bytes, c.width, c.height, c.amount);
            std::vector<uint8_t> work(m.bytes.size());
            blur_selection_edge(m.view(), c.amount, work.data());
            EXPECT_EQ(m.bytes, want) << c.width << "x" << c.height << " amount " << c.amount << " pattern "
                                     << pattern;
        }
    }
}

TEST(SelectionBlur, EdgeBecomesASymmetricRampAgainstAFloatingPointGaussian) {
    // A vertical edge: columns < 20 selected. Away from the image's borders every row equals
    // the discrete Gaussian's step response within the rounding of the integer weights.
    const int32_t w = 40, h = 30, amount = 4;
    Mask m(w, h, 255);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < 20; ++x) m.at(x, y) = 0;
    std::vector<uint8_t> work(size_t(w) * h);
    blur_selection_edge(m.view(), amount, work.data());
    const double d = std::floor(amount * amount / 2.0 + 0.5);
    double total = 0;
    for (int k = -amount; k <= amount; ++k) total += std::exp(-k * k / d);
    for (int32_t x = 10; x < 30; ++x) {
        double expected = 0;
        for (int k = -amount; k <= amount; ++k)
            if (x + k >= 20) expected += 255 * std::exp(-k * k / d) / total;
        EXPECT_NEAR(m.at(x, 15), expected, 2.0) << x;
        EXPECT_EQ(m.at(x, 15), m.at(x, 5)) << x;
    }
    EXPECT_LE(m.at(18, 15), m.at(19, 15));
    EXPECT_LT(m.at(19, 15), m.at(20, 15));
}

}  // namespace
