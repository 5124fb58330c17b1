#include "dialogs/core/print_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/dialogs/print_test_printer.h"

namespace {

// The test printer of the Wine test bed, as its DC reports itself (checked there).
PrinterMetrics a4_300() {
    return print_test::test_printer_metrics();
}

constexpr int32_t kLineHeight = print_test::kTestPrinterLineHeight;

TEST(PrintMetrics, MinimumMarginsRoundUpAndNeverDivideByZero) {
    const PrintMargins a4 = minimum_margins(a4_300());
    EXPECT_EQ(a4.left, 635);
    EXPECT_EQ(a4.top, 635);
    EXPECT_EQ(a4.right, 635);
    EXPECT_EQ(a4.bottom, 635);

    PrinterMetrics odd = a4_300();
    odd.offset_x = 1;  // 8.47 hundredths: rounded up
    odd.printable_width = 2477;
    const PrintMargins m = minimum_margins(odd);
    EXPECT_EQ(m.left, 9);
    EXPECT_EQ(m.right, 9);

    PrinterMetrics none = a4_300();
    none.dpi_x = 0;
    none.dpi_y = 0;
    const PrintMargins z = minimum_margins(none);
    EXPECT_EQ(z.left, 0);
    EXPECT_EQ(z.bottom, 0);

    PrinterMetrics liar = a4_300();
    liar.printable_width = 5000;  // claims more than the paper
    EXPECT_EQ(minimum_margins(liar).right, 0);
}

TEST(PrintMetrics, PageFrameFillsTheLongerSide) {
    struct Case {
        int32_t width, height;
        int32_t left, top, right, bottom, scale;
    };
    const Case cases[] = {
        {2479, 3508, 58, 0, 341, 400, 1140},  // A4 portrait at 300 dpi
        {3508, 2479, 0, 58, 400, 341, 1140},  // landscape: centred vertically
        {2100, 2970, 58, 0, 341, 400, 1347},  // A4 in tenths of a millimetre
        {1000, 1000, 0, 0, 400, 400, 4000},   // square: counted as portrait
        {4000, 1, 0, 200, 400, 200, 1000},    // a sliver rounds to no height
        {0, 3508, 0, 0, 0, 0, 0},             // degenerate: empty frame
        {2479, -1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PageFrame f = fit_page_in_preview(c.width, c.height);
        EXPECT_EQ(f.left, c.left) << c.width << "x" << c.height;
        EXPECT_EQ(f.top, c.top) << c.width << "x" << c.height;
        EXPECT_EQ(f.right, c.right) << c.width << "x" << c.height;
        EXPECT_EQ(f.bottom, c.bottom) << c.width << "x" << c.height;
        EXPECT_EQ(f.scale, c.scale) << c.width << "x" << c.height;
    }
}

ThumbnailLayout a4_layout(int32_t columns, std::vector<ThumbnailPrintItem>* items) {
    ThumbnailLayout l;
    const PrinterMetrics m = a4_300();
    layout_thumbnail_page(m, minimum_margins(m), kLineHeight, &l);
    layout_thumbnail_pages(columns, items->data(), static_cast<int32_t>(items->size()), &l);
    return l;
}

std::vector<ThumbnailPrintItem> items_of(int count, int32_t width = 640, int32_t height = 480) {
    ThumbnailPrintItem item;
    item.image_width = width;
    item.image_height = height;
    return std::vector<ThumbnailPrintItem>(count, item);
}

TEST(ThumbnailLayout, A4GridFillsThePrintableWidth) {
    std::vector<ThumbnailPrintItem> items = items_of(1);
    const ThumbnailLayout l = a4_layout(6, &items);
    EXPECT_EQ(l.margin_left, 75);
    EXPECT_EQ(l.margin_top, 75);
    EXPECT_EQ(l.printable_width, 2329);
    EXPECT_EQ(l.printable_height, 3358);
    EXPECT_EQ(l.preview_margin_left, 8);
    EXPECT_EQ(l.font_height, 41);
    EXPECT_EQ(l.preview_font_height, 4);
    EXPECT_EQ(l.gap, 14);
    EXPECT_EQ(l.cell_width, 376);
    EXPECT_EQ(l.cell_picture_height, 282);
    EXPECT_EQ(l.preview_cell_width, 42);
    EXPECT_EQ(l.preview_cell_picture_height, 31);
    EXPECT_EQ(l.column_pitch, 390);
    EXPECT_EQ(l.row_height, 40 + 20 + 282);
    EXPECT_EQ(l.rows, 9);
    EXPECT_EQ(l.row_pitch, 342 + (3358 - 342 * 9) / 9);
    // The last column ends inside the printable area, the gaps only between columns.
    EXPECT_LE(5 * l.column_pitch + l.cell_width, l.printable_width);
    EXPECT_GT(5 * l.column_pitch + l.cell_width + l.gap, l.printable_width - 6);
    // 4:3 fills the 4:3 cell but for the truncation of the 1/4096 ratio.
    EXPECT_EQ(items[0].paper_width, 375);
    EXPECT_EQ(items[0].paper_height, 282);
}

TEST(ThumbnailLayout, ColumnCountsAreClampedBeforeUse) {
    struct Case {
        int32_t typed, used;
    };
    for (const Case c :
         {Case{1, 2}, Case{0, 2}, Case{-5, 2}, Case{99, 12}, Case{12, 12}, Case{2, 2}, Case{7, 7}}) {
        std::vector<ThumbnailPrintItem> items = items_of(3);
        const ThumbnailLayout l = a4_layout(c.typed, &items);
        EXPECT_EQ(l.columns, c.used) << c.typed;
        EXPECT_GT(l.cell_width, 0) << c.typed;
        EXPECT_EQ(clamp_print_columns(c.typed), c.used);
    }
}

TEST(ThumbnailLayout, PagesCountTheCellsOfEachPage) {
    // Margins that leave room for two rows.
    const PrinterMetrics m = a4_300();
    PrintMargins margins = minimum_margins(m);
    margins.bottom = 23000;
    struct Case {
        int items, pages, last_page_items;
    };
    for (const Case c : {Case{12, 1, 12}, Case{13, 2, 1}, Case{1, 1, 1}, Case{24, 2, 12}, Case{0, 0, 0}}) {
        std::vector<ThumbnailPrintItem> items = items_of(c.items);
        ThumbnailLayout l;
        layout_thumbnail_page(m, margins, kLineHeight, &l);
        layout_thumbnail_pages(6, items.data(), static_cast<int32_t>(items.size()), &l);
        ASSERT_EQ(l.rows, 2);
        EXPECT_EQ(l.pages, c.pages) << c.items;
        if (c.pages > 0) {
            EXPECT_EQ(items_on_page(l, c.pages), c.last_page_items) << c.items;
            EXPECT_EQ(first_item_of_page(l, c.pages), (c.pages - 1) * 12);
        }
        EXPECT_EQ(items_on_page(l, c.pages + 1), 0);
    }
}

TEST(ThumbnailLayout, PicturesKeepTheirProportionsAndAtLeastAPixel) {
    struct Case {
        int32_t width, height, paper_width, paper_height;
    };
    const Case cases[] = {
        {640, 480, 375, 282},  // the cell's own shape, less the ratio's truncation
        {1000, 100, 376, 37},  // wide: cell width, proportional height
        {100, 1000, 28, 282},  // tall: cell height, proportional width
        {1, 100000, 1, 282},   // very tall: at least one pixel wide
        {100000, 1, 376, 1},   // very wide: at least one pixel high
        {0, 0, 282, 282},      // no size known: taken as 1 x 1
    };
    for (const Case& c : cases) {
        std::vector<ThumbnailPrintItem> items = items_of(1, c.width, c.height);
        const ThumbnailLayout l = a4_layout(6, &items);
        EXPECT_EQ(items[0].paper_width, c.paper_width) << c.width << "x" << c.height;
        EXPECT_EQ(items[0].paper_height, c.paper_height) << c.width << "x" << c.height;
        EXPECT_GE(items[0].preview_width, 1);
        EXPECT_GE(items[0].preview_height, 1);
        EXPECT_LE(items[0].paper_width, l.cell_width);
        EXPECT_LE(items[0].paper_height, l.cell_picture_height);
    }
}

TEST(ThumbnailLayout, CellsWalkRowByRowWithCentredPictures) {
    std::vector<ThumbnailPrintItem> items = items_of(1, 100, 1000);
    const ThumbnailLayout l = a4_layout(6, &items);
    const CellRect first = printer_cell(l, items[0], 0);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.picture_x, (376 - 28) / 2);
    EXPECT_EQ(first.picture_y, 0);
    EXPECT_EQ(first.caption_top, 282 + 40 / 4);
    EXPECT_EQ(first.caption_bottom - first.caption_top, 40);
    EXPECT_EQ(first.caption_right - first.caption_left, 376);
    const CellRect seventh = printer_cell(l, items[0], 7);
    EXPECT_EQ(seventh.x, 390);
    EXPECT_EQ(seventh.y, l.row_pitch);
    const CellRect preview = preview_cell(l, items[0], 7);
    EXPECT_EQ(preview.x, 390 * 1140 / 10000);
    EXPECT_EQ(preview.y, l.row_pitch * 1140 / 10000);
}

TEST(ThumbnailLayout, PrintedGridStartsAtTheUsersMargins) {
    const PrinterMetrics m = a4_300();
    struct Case {
        int32_t left, top, x, y;
    };
    // 1270 hundredths = 12.7 mm = 150 pixels at 300 dpi; the physical offset is 75.
    for (const Case c : {Case{635, 635, 0, 0}, Case{1270, 2540, 75, 225}, Case{0, 0, 0, 0}}) {
        PrintMargins margins = minimum_margins(m);
        margins.left = c.left;
        margins.top = c.top;
        ThumbnailLayout l;
        layout_thumbnail_page(m, margins, kLineHeight, &l);
        int32_t x = -1, y = -1;
        printed_grid_origin(l, &x, &y);
        EXPECT_EQ(x, c.x) << c.left;
        EXPECT_EQ(y, c.y) << c.top;
    }
}

TEST(ThumbnailLayout, DegeneratePrintersGiveAnEmptyGridWithoutFaults) {
    PrinterMetrics zero;
    PrinterMetrics tiny = a4_300();
    tiny.paper_width = 10;
    tiny.paper_height = 10;
    tiny.printable_width = 10;
    tiny.printable_height = 10;
    for (const PrinterMetrics& m : {zero, tiny}) {
        PrintMargins margins = minimum_margins(a4_300());
        std::vector<ThumbnailPrintItem> items = items_of(5);
        ThumbnailLayout l;
        layout_thumbnail_page(m, margins, 0, &l);
        layout_thumbnail_pages(6, items.data(), static_cast<int32_t>(items.size()), &l);
        EXPECT_GE(l.printable_width, 0);
        EXPECT_GE(l.rows, 1);
        EXPECT_GE(l.pages, 1);
        EXPECT_GE(items[0].paper_width, 1);
        (void)preview_cell(l, items[0], 4);
    }
}

PrinterMetricsMm a4_mm() {
    return printer_metrics_mm(a4_300());
}

TEST(ImagePrint, MetricsInTenthsOfAMillimetre) {
    const PrinterMetricsMm p = a4_mm();
    EXPECT_EQ(p.printable_width, 1971);   // 2329 x 254 / 300, truncated
    EXPECT_EQ(p.printable_height, 2843);  // 3358 x 254 / 300
    EXPECT_EQ(p.paper_width, 2099);       // 2098.9
    EXPECT_EQ(p.paper_height, 2970);
    EXPECT_EQ(p.offset_left, 64);  // 63.5 rounded up
    EXPECT_EQ(p.offset_top, 64);
    EXPECT_EQ(p.frame.scale, 1347);
    PrinterMetrics none;
    const PrinterMetricsMm z = printer_metrics_mm(none);
    EXPECT_EQ(z.printable_width, 0);
    EXPECT_EQ(z.frame.scale, 0);
}

TEST(ImagePrint, InitialSizeFromTheFileOrTheScreen) {
    struct Case {
        int32_t width, height, x_ppm, y_ppm, screen_dpi;
        int32_t dpi, right, bottom, min_width, min_height;
    };
    const Case cases[] = {
        {3000, 2000, 11811, 11811, 96, 300, 2540, 1693, 200, 133},  // 300 dpi file
        {960, 480, 0, 0, 96, 96, 2540, 1270, 200, 100},             // no resolution: the screen's
        {960, 480, 1, 0, 96, 96, 2540, 1270, 200, 100},             // a sum of 1 is no resolution
        {100, 100, 0, 0, 0, 96, 265, 265, 200, 200},                // no screen either: 3780
        {500, 1000, 3780, 3780, 300, 96, 1323, 2646, 100, 200},     // tall: the height is longer
        {10, 10, 5, 5, 96, 1, 2540, 2540, 200, 200},                // 5 ppm rounds to 0 dpi: 1
    };
    for (const Case& c : cases) {
        const ImagePrintRect r =
            init_print_size({c.width, c.height}, c.x_ppm, c.y_ppm, c.screen_dpi, c.screen_dpi);
        EXPECT_EQ(r.dpi, c.dpi) << c.width << "x" << c.height << " " << c.x_ppm;
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, c.right) << c.width << "x" << c.height << " " << c.x_ppm;
        EXPECT_EQ(r.bottom, c.bottom) << c.width << "x" << c.height << " " << c.x_ppm;
        EXPECT_EQ(r.min_width, c.min_width) << c.width << "x" << c.height;
        EXPECT_EQ(r.min_height, c.min_height) << c.width << "x" << c.height;
    }
}

TEST(ImagePrint, FitReducesToThePrintableAreaAndRaisesTheResolution) {
    const PrinterMetricsMm p = a4_mm();
    ImagePrintRect r = init_print_size({3000, 2000}, 11811, 11811, 96, 96);
    fit_print_rect({3000, 2000}, p.printable_width, p.printable_height, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1971);
    EXPECT_EQ(r.bottom, 1314);  // 1971 x 2000 / 3000
    EXPECT_EQ(r.dpi, 387);      // 3000 px over 197.1 mm

    // Too tall for the page: the height is the printable height and the width follows.
    ImagePrintRect tall = init_print_size({1000, 3000}, 3780, 3780, 96, 96);
    fit_print_rect({1000, 3000}, p.printable_width, p.printable_height, &tall);
    EXPECT_EQ(tall.top, 0);
    EXPECT_EQ(tall.bottom, 2843);
    EXPECT_EQ(tall.right, 948);

    // Past the right edge but narrow enough: moved left, size kept.
    ImagePrintRect moved = init_print_size({480, 240}, 0, 0, 96, 96);
    moved.left = 1000;
    moved.right = 2270;
    fit_print_rect({480, 240}, p.printable_width, p.printable_height, &moved);
    EXPECT_EQ(moved.right, 1971);
    EXPECT_EQ(moved.left, 701);
    EXPECT_EQ(moved.bottom, 635);

    // Smaller than the minimum: grown to it.
    ImagePrintRect small = init_print_size({20, 10}, 0, 0, 96, 96);
    fit_print_rect({20, 10}, p.printable_width, p.printable_height, &small);
    EXPECT_EQ(small.right - small.left, 200);
    EXPECT_EQ(small.bottom - small.top, 100);

    // A printer with no printable area never divides by zero.
    ImagePrintRect none = init_print_size({100, 100}, 0, 0, 96, 96);
    fit_print_rect({100, 100}, 0, 0, &none);
    EXPECT_GE(none.dpi, 1);
}

TEST(ImagePrint, FullPageCropsTheLongerSideEqually) {
    const PrinterMetricsMm p = a4_mm();
    // Wider than the page's proportions: left and right parts cut equally.
    FullPageFit wide = fit_full_page({3000, 2000}, p);
    EXPECT_EQ(wide.crop_height, 2000);
    EXPECT_EQ(wide.crop_width, 1387);  // 1971 x 2000 / 2843
    EXPECT_EQ(wide.crop_x, (3000 - 1387 + 1) / 2);
    EXPECT_EQ(wide.crop_y, 0);
    EXPECT_EQ(wide.area_x, 58 + 9);   // page left + 64 tenths scaled
    EXPECT_EQ(wide.area_width, 265);  // 1971 x 0.1347
    // Dragging moves the crop, never past the image's edges.
    EXPECT_TRUE(drag_crop(-10000, 0, {3000, 2000}, &wide));
    EXPECT_EQ(wide.crop_x, 3000 - 1387);
    EXPECT_FALSE(drag_crop(-5, 0, {3000, 2000}, &wide));
    EXPECT_TRUE(drag_crop(10000, 0, {3000, 2000}, &wide));
    EXPECT_EQ(wide.crop_x, 0);
    EXPECT_FALSE(drag_crop(0, 50, {3000, 2000}, &wide));

    // Taller than the page: top and bottom cut.
    const FullPageFit tall = fit_full_page({1000, 3000}, p);
    EXPECT_EQ(tall.crop_width, 1000);
    EXPECT_EQ(tall.crop_height, 1442);  // 2843 x 1000 / 1971
    EXPECT_EQ(tall.crop_y, 779);        // (3000 - 1442) / 2
    EXPECT_EQ(tall.scale, tall.area_width * 10000 / 1000);

    PrinterMetricsMm none;
    const FullPageFit z = fit_full_page({100, 100}, none);
    EXPECT_EQ(z.crop_width, 100);
    EXPECT_EQ(z.scale, 0);
}

TEST(ImagePrint, TenthsAreFormattedAndParsedWithoutDrift) {
    struct Shown {
        int32_t value;
        const char16_t* text;
    };
    for (const Shown s : {Shown{0, u"0.0"}, Shown{1693, u"169.3"}, Shown{-5, u"-0.5"}, Shown{-25, u"-2.5"},
                          Shown{9999990, u"999999.0"}})
        EXPECT_EQ(format_print_tenths(s.value), s.text) << s.value;
    struct Typed {
        const char16_t* text;
        bool ok;
        int32_t value;
    };
    const Typed typed[] = {
        {u"169.3", true, 1693}, {u"12.35", true, 124}, {u"12.349", true, 123},        {u"-2.25", true, -23},
        {u"7", true, 70},       {u".5", true, 5},      {u" 3.0", true, 30},           {u"", false, 0},
        {u"abc", false, 0},     {u"-", false, 0},      {u"12345678", true, 12345670},  // first 7 characters
    };
    for (const Typed& t : typed) {
        int32_t v = -999;
        EXPECT_EQ(parse_tenths(t.text, &v), t.ok)
            << std::string(t.text, t.text + std::char_traits<char16_t>::length(t.text));
        if (t.ok) {
            EXPECT_EQ(v, t.value);
        }
    }
    // A hundred up-down clicks land exactly a hundred millimetres further, and never below 0.
    int32_t v = 1693;
    for (int i = 0; i < 100; ++i) v = updown_value(v, 1);
    EXPECT_EQ(v, 2693);
    EXPECT_EQ(updown_value(5, -1), 0);
    EXPECT_EQ(updown_value(100, -1), 90);
}

TEST(ImagePrint, EditRules) {
    const PrinterMetricsMm p = a4_mm();
    const ImageSize image{960, 480};
    ImagePrintRect r = init_print_size(image, 0, 0, 96, 96);  // 254.0 x 127.0
    fit_print_rect(image, p.printable_width, p.printable_height, &r);
    ASSERT_EQ(r.right, 1971);
    ASSERT_EQ(r.bottom, 986);

    // Typing a width larger than the printable width: it becomes printable width - left.
    ImagePrintRect w = r;
    EXPECT_FALSE(apply_width_edit(5000, image, p.printable_width, p.printable_height, &w));
    w.left = 100;
    w.right = 1100;
    w.bottom = 500;
    EXPECT_TRUE(apply_width_edit(5000, image, p.printable_width, p.printable_height, &w));
    EXPECT_EQ(w.right, 1971);
    EXPECT_EQ(w.bottom, 936);  // 1871 / 2
    // Below the minimum: the minimum.
    EXPECT_TRUE(apply_width_edit(10, image, p.printable_width, p.printable_height, &w));
    EXPECT_EQ(w.right - w.left, 200);
    EXPECT_EQ(w.bottom - w.top, 100);
    // A height that would pass the page's bottom: the height is what is left, the width follows.
    ImagePrintRect h = r;
    h.top = 2000;
    h.bottom = 2100;
    h.right = 200;
    EXPECT_TRUE(apply_width_edit(1900, image, p.printable_width, p.printable_height, &h));
    EXPECT_EQ(h.bottom, 2843);
    EXPECT_EQ(h.right - h.left, 1686);
    // The height edit, axes exchanged.
    ImagePrintRect hh = r;
    EXPECT_TRUE(apply_height_edit(500, image, p.printable_width, p.printable_height, &hh));
    EXPECT_EQ(hh.bottom, 500);
    EXPECT_EQ(hh.right, 1000);
    EXPECT_EQ(hh.dpi, print_resolution(image, hh));

    // Left: the right edge moves with it and stops at the printable width; negative is 0.
    ImagePrintRect l = r;
    l.right = 1000;
    EXPECT_TRUE(apply_left_edit(500, p.printable_width, &l));
    EXPECT_EQ(l.left, 500);
    EXPECT_EQ(l.right, 1500);
    EXPECT_TRUE(apply_left_edit(1500, p.printable_width, &l));
    EXPECT_EQ(l.left, 971);
    EXPECT_EQ(l.right, 1971);
    EXPECT_FALSE(apply_left_edit(1500, p.printable_width, &l));
    EXPECT_TRUE(apply_left_edit(-30, p.printable_width, &l));
    EXPECT_EQ(l.left, 0);
    EXPECT_EQ(l.right, 1000);
    ImagePrintRect t = r;
    EXPECT_TRUE(apply_top_edit(2000, p.printable_height, &t));
    EXPECT_EQ(t.top, 2843 - 986);
    EXPECT_EQ(t.bottom, 2843);
}

TEST(ImagePrint, HitTestFindsTheCorners) {
    const PreviewRect r{100, 100, 200, 150};
    struct Case {
        int32_t x, y, kind;
    };
    const Case cases[] = {
        {150, 125, kDragMove},     {195, 145, kDragBottomRight}, {205, 155, kDragBottomRight},
        {195, 105, kDragTopRight}, {105, 145, kDragBottomLeft},  {105, 105, kDragTopLeft},
        {93, 93, kDragTopLeft},    {92, 100, kDragMove},         {150, 145, kDragMove},
        {195, 125, kDragMove},     {300, 300, kDragMove},
    };
    for (const Case& c : cases) EXPECT_EQ(print_hit_kind(r, c.x, c.y), c.kind) << c.x << "," << c.y;
}

TEST(ImagePrint, DragRules) {
    const PrinterMetricsMm p = a4_mm();
    const ImageSize image{960, 480};
    const int32_t scale = p.frame.scale;
    ImagePrintRect base = init_print_size(image, 0, 0, 96, 96);
    base.right = 1000;
    base.bottom = 500;
    base.left = 100;
    base.top = 100;

    // Move: kept inside the printable area at the size the drag started with.
    ImagePrintRect m = base;
    EXPECT_TRUE(drag_print_rect(kDragMove, -100, -100, scale, image, 900, 400, p.printable_width,
                                p.printable_height, &m));
    EXPECT_EQ(m.left, 0);
    EXPECT_EQ(m.top, 0);
    EXPECT_EQ(m.right, 900);
    EXPECT_TRUE(drag_print_rect(kDragMove, 1000, 0, scale, image, 900, 400, p.printable_width,
                                p.printable_height, &m));
    EXPECT_EQ(m.right, 1971);

    // Bottom-right inwards: never smaller than 20.0 mm on the longer side.
    ImagePrintRect br = base;
    EXPECT_TRUE(drag_print_rect(kDragBottomRight, -500, -500, scale, image, 900, 400, p.printable_width,
                                p.printable_height, &br));
    EXPECT_EQ(br.left, 100);
    EXPECT_EQ(br.top, 100);
    EXPECT_EQ(br.right - br.left, 200);
    EXPECT_EQ(br.bottom - br.top, 100);
    // Outwards: stops at the printable width, the height following the proportions.
    EXPECT_TRUE(drag_print_rect(kDragBottomRight, 1000, 1000, scale, image, 200, 100, p.printable_width,
                                p.printable_height, &br));
    EXPECT_EQ(br.right, 1971);
    EXPECT_EQ(br.bottom, 100 + 936);

    // Top-left outwards: the bottom-right corner stays, the top and left stop at 0.
    ImagePrintRect tl = base;
    EXPECT_TRUE(drag_print_rect(kDragTopLeft, -300, -300, scale, image, 900, 400, p.printable_width,
                                p.printable_height, &tl));
    EXPECT_EQ(tl.right, 1000);
    EXPECT_EQ(tl.bottom, 500);
    EXPECT_GE(tl.top, 0);
    EXPECT_GE(tl.left, 0);
    EXPECT_EQ(tl.left, 0);
    EXPECT_EQ(tl.top, 0);  // the height stops at the top, and its width fits the fixed right edge

    // A small step along the diagonal of the top-right corner.
    ImagePrintRect tr = base;
    EXPECT_TRUE(drag_print_rect(kDragTopRight, 10, -10, scale, image, 900, 400, p.printable_width,
                                p.printable_height, &tr));
    EXPECT_EQ(tr.left, 100);
    EXPECT_EQ(tr.bottom, 500);
    EXPECT_EQ(tr.bottom - tr.top, 400 + 49);  // round(148 x 480 / 1440)
    EXPECT_EQ(tr.dpi, print_resolution(image, tr));

    // A preview without a scale moves nothing.
    ImagePrintRect z = base;
    EXPECT_FALSE(drag_print_rect(kDragMove, 10, 10, 0, image, 900, 400, 1971, 2843, &z));
}

TEST(ImagePrint, NormalPlacementOnThePrinter) {
    ImagePrintRect r;
    r.left = 100;
    r.top = 254;
    r.right = 1100;
    r.bottom = 754;
    const PrintPlacement p = normal_print_placement(r, 300, 300, 2329, 3358);
    EXPECT_EQ(p.x, 118);
    EXPECT_EQ(p.y, 300);
    EXPECT_EQ(p.width, 1181);
    EXPECT_EQ(p.height, 591);
    r.right = 3000;  // wider than the printable area
    const PrintPlacement wide = normal_print_placement(r, 300, 300, 2329, 3358);
    EXPECT_EQ(wide.x, 0);
    EXPECT_EQ(wide.width, 2329);
}

}  // namespace
