/*
 * Computes print geometry with integer arithmetic only. It converts printer device metrics into
 * margins, tenths of a millimetre and a preview frame; it lays out the thumbnail grid; and it
 * places, edits and drags the rectangle of a single image. For thumbnails, layout_thumbnail_page
 * must run before layout_thumbnail_pages, because the second reads the printable size, frame and
 * line height that the first stores, and the cell functions read the finished layout. For one
 * image, init_print_size and fit_print_rect set up an ImagePrintRect, and the edit, up-down and
 * drag rules then change it in place, recomputing dpi whenever its edges move.
 */
#include "dialogs/core/print_layout.h"

#include <algorithm>

namespace {

// Rounded half away from zero; 0 for a divisor that is not positive.
int64_t round_div(int64_t num, int64_t den) {
    // Halves are rounded away from zero, so round_div(7, 2) is 4 and round_div(-7, 2) is -4.
    if (den <= 0) return 0;
    if (num < 0) return -((-num + den / 2) / den);
    return (num + den / 2) / den;
}

// Rounds up, so ceil_div(5, 2) is 3. A numerator at or below 0 gives 0, which keeps the minimum
// margins from going negative.
int64_t ceil_div(int64_t num, int64_t den) {
    if (den <= 0 || num <= 0) return 0;
    return (num + den - 1) / den;
}

// Saturates a 64-bit intermediate into the int32 range instead of wrapping.
int32_t narrow(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int32_t rounded(int64_t num, int64_t den) {
    return narrow(round_div(num, den));
}

// Maps a length into preview pixels and truncates, with scale in preview pixels per unit times
// kScaleOne.
int32_t scaled(int64_t value, int32_t scale) {
    return narrow(value * scale / kScaleOne);
}

// Floors at 1, both for values later used as divisors and so that drawn sizes are never zero.
int32_t positive(int32_t v) {
    return std::max<int32_t>(v, 1);
}

}  // namespace

PrintMargins minimum_margins(const PrinterMetrics& m) {
    PrintMargins out;
    // The far margins are whatever the paper has beyond the printable area on each axis.
    const int64_t right_px = int64_t{m.paper_width} - m.offset_x - m.printable_width;
    const int64_t bottom_px = int64_t{m.paper_height} - m.printable_height - m.offset_y;
    // Converts pixels to hundredths of a millimetre (2540 per inch) and rounds up: an offset of
    // 100 px at 600 dpi gives 423.3, stored as 424.
    out.left = narrow(ceil_div(int64_t{m.offset_x} * 2540, m.dpi_x));
    out.top = narrow(ceil_div(int64_t{m.offset_y} * 2540, m.dpi_y));
    out.right = narrow(ceil_div(right_px * 2540, m.dpi_x));
    out.bottom = narrow(ceil_div(bottom_px * 2540, m.dpi_y));
    return out;
}

PageFrame fit_page_in_preview(int32_t paper_width, int32_t paper_height) {
    PageFrame f;
    if (paper_width <= 0 || paper_height <= 0) return f;
    // A square or portrait paper takes the else branch, where the height fills the square.
    if (paper_height < paper_width) {
        const int32_t h = rounded(int64_t{paper_height} * kPreviewSide, paper_width);
        f.top = (kPreviewSide - h) / 2;
        f.bottom = f.top + h;
        f.right = kPreviewSide;
        f.scale = rounded(int64_t{kPreviewSide} * kScaleOne, paper_width);
    } else {
        // A4 portrait in tenths (2100 x 2970) gives w = 282.8, rounded to 283, so left = 58, right
        // = 341, and scale = 4000000 / 2970, rounded to 1347.
        const int32_t w = rounded(int64_t{paper_width} * kPreviewSide, paper_height);
        f.left = (kPreviewSide - w) / 2;
        f.right = f.left + w;
        f.bottom = kPreviewSide;
        f.scale = rounded(int64_t{kPreviewSide} * kScaleOne, paper_height);
    }
    return f;
}

int32_t clamp_print_columns(int32_t columns) {
    return std::clamp(columns, kMinPrintColumns, kMaxPrintColumns);
}

int32_t printer_font_height(int32_t dpi_y) {
    // Ten points is 10/72 inch: at 600 dpi this is 6000 / 72, truncated to 83 px.
    return std::max<int32_t>(dpi_y, 0) * 10 / 72;
}

void layout_thumbnail_page(const PrinterMetrics& printer, const PrintMargins& margins, int32_t line_height,
                           ThumbnailLayout* layout) {
    ThumbnailLayout& l = *layout;
    l.printer = printer;
    // Margins in hundredths of a millimetre become printer pixels as dpi * value / 2540, so 1000
    // (10 mm) at 600 dpi becomes 236.
    const int32_t right = rounded(int64_t{printer.dpi_x} * margins.right, 2540);
    l.margin_left = rounded(int64_t{printer.dpi_x} * margins.left, 2540);
    l.margin_top = rounded(int64_t{printer.dpi_y} * margins.top, 2540);
    const int32_t bottom = rounded(int64_t{printer.dpi_y} * margins.bottom, 2540);
    // Here the printable area is measured from the paper edges minus the user's margins, not taken
    // from the printer's own printable width.
    l.printable_width = std::max<int32_t>(0, narrow(int64_t{printer.paper_width} - l.margin_left - right));
    l.printable_height = std::max<int32_t>(0, narrow(int64_t{printer.paper_height} - l.margin_top - bottom));
    // The frame is fitted in printer pixels, so frame.scale is preview pixels per printer pixel,
    // and every scaled() call in the thumbnail path uses it.
    l.frame = fit_page_in_preview(printer.paper_width, printer.paper_height);
    l.preview_margin_left = scaled(l.margin_left, l.frame.scale);
    l.preview_margin_top = scaled(l.margin_top, l.frame.scale);
    l.font_height = printer_font_height(printer.dpi_y);
    l.line_height = std::max<int32_t>(line_height, 0);
    l.preview_font_height = positive(scaled(l.font_height, l.frame.scale));
    l.preview_line_height = positive(scaled(l.line_height, l.frame.scale));
}

void layout_thumbnail_pages(int32_t columns, ThumbnailPrintItem* items, int32_t count,
                            ThumbnailLayout* layout) {
    ThumbnailLayout& l = *layout;
    const int32_t c = clamp_print_columns(columns);
    l.columns = c;
    const int32_t pw = l.printable_width;
    // One thirty-second of the printable width is split evenly into the c - 1 gaps, and c is at
    // least 2 after clamping. For example, pw 4500 and 4 columns give spare 140, gap 46, cell
    // width 1090 and picture height 817.
    const int32_t spare = pw >> 5;
    l.gap = spare / (c - 1);
    l.cell_width = (pw - spare) / c;
    l.cell_picture_height = l.cell_width * 3 / 4;
    l.preview_cell_width = scaled(l.cell_width, l.frame.scale);
    l.preview_cell_picture_height = l.preview_cell_width * 3 / 4;
    const int32_t item_count = std::max<int32_t>(0, count);
    for (int32_t i = 0; i < item_count; ++i) {
        ThumbnailPrintItem& item = items[i];
        const int64_t iw = positive(item.image_width);
        const int64_t ih = positive(item.image_height);
        // The cell-to-image ratios are 4096-based fixed point, and the smaller ratio picks the
        // limiting axis. A 4000 x 3000 image in a 1090 x 817 cell gives rx 1116 and ry 1115, so
        // the height is 817 and the width is 1115 * 4000 / 4096, or 1088.
        const int64_t rx = int64_t{l.cell_width} * 4096 / iw;
        const int64_t ry = int64_t{l.cell_picture_height} * 4096 / ih;
        if (rx < ry) {
            item.paper_width = l.cell_width;
            item.paper_height = positive(narrow(rx * ih / 4096));
        } else {
            item.paper_height = l.cell_picture_height;
            item.paper_width = positive(narrow(ry * iw / 4096));
        }
        item.preview_width = positive(scaled(item.paper_width, l.frame.scale));
        item.preview_height = positive(scaled(item.paper_height, l.frame.scale));
    }
    l.column_pitch = l.cell_width + l.gap;
    // A row is the picture area, a quarter line of space, the caption line, and another quarter
    // line.
    l.row_height = l.line_height + l.line_height / 2 + l.cell_picture_height;
    // Rows are at least 1 even when a single row does not fit the page.
    l.rows = std::max<int32_t>(1, l.printable_height / positive(l.row_height));
    // The leftover height is spread between rows. Printable height 6500 with row height 967 gives
    // 6 rows, leftover 698, and a pitch of 967 + 116 = 1083.
    l.row_pitch = l.row_height + (l.printable_height - l.row_height * l.rows) / l.rows;
    l.item_count = item_count;
    const int32_t per_page = items_per_page(l);
    // This is a ceiling division, so no items means 0 pages.
    l.pages = (l.item_count + per_page - 1) / per_page;
}

int32_t items_per_page(const ThumbnailLayout& layout) {
    return std::max<int32_t>(1, layout.rows * layout.columns);
}

int32_t first_item_of_page(const ThumbnailLayout& layout, int32_t page) {
    // Pages count from 1, and any page at or below 1 starts at item 0.
    return std::max<int32_t>(0, page - 1) * items_per_page(layout);
}

int32_t items_on_page(const ThumbnailLayout& layout, int32_t page) {
    // The last page gets the remainder, and pages past the end give 0.
    const int32_t left = layout.item_count - first_item_of_page(layout, page);
    return std::clamp(left, 0, items_per_page(layout));
}

namespace {

CellRect place_cell(int32_t x, int32_t y, int32_t cell_width, int32_t picture_height, int32_t line_height,
                    int32_t item_width, int32_t item_height) {
    CellRect r;
    r.x = x;
    r.y = y;
    r.picture_width = item_width;
    r.picture_height = item_height;
    // The picture is centred in the cell's picture area. An item wider than the cell gives a
    // negative inset.
    r.picture_x = x + (cell_width - item_width) / 2;
    r.picture_y = y + (picture_height - item_height) / 2;
    r.caption_left = x;
    r.caption_right = x + cell_width;
    r.caption_top = y + picture_height + line_height / 4;
    r.caption_bottom = r.caption_top + line_height;
    return r;
}

}  // namespace

CellRect printer_cell(const ThumbnailLayout& l, const ThumbnailPrintItem& item, int32_t cell) {
    const int32_t columns = std::max<int32_t>(1, l.columns);
    // Cells fill left to right, then top to bottom.
    const int32_t column = cell % columns;
    const int32_t row = cell / columns;
    return place_cell(column * l.column_pitch, row * l.row_pitch, l.cell_width, l.cell_picture_height,
                      l.line_height, item.paper_width, item.paper_height);
}

CellRect preview_cell(const ThumbnailLayout& l, const ThumbnailPrintItem& item, int32_t cell) {
    const int32_t columns = std::max<int32_t>(1, l.columns);
    const int32_t column = cell % columns;
    const int32_t row = cell / columns;
    // x scales the whole column offset at once, while y multiplies an already scaled pitch, so
    // every preview row is the same number of pixels apart.
    const int32_t x = scaled(int64_t{column} * l.column_pitch, l.frame.scale);
    const int32_t y = row * scaled(l.row_pitch, l.frame.scale);
    return place_cell(x, y, l.preview_cell_width, l.preview_cell_picture_height, l.preview_line_height,
                      item.preview_width, item.preview_height);
}

void printed_grid_origin(const ThumbnailLayout& layout, int32_t* x, int32_t* y) {
    *x = std::max<int32_t>(0, layout.margin_left - layout.printer.offset_x);
    *y = std::max<int32_t>(0, layout.margin_top - layout.printer.offset_y);
}

PrinterMetricsMm printer_metrics_mm(const PrinterMetrics& m) {
    PrinterMetricsMm out;
    if (m.dpi_x > 0) {
        // Converts pixels to tenths of a millimetre (254 per inch): 4800 px at 600 dpi is 2032, or
        // 203.2 mm. The printable size is truncated, the paper size is rounded and the offset is
        // rounded up.
        out.printable_width = narrow(int64_t{std::max<int32_t>(m.printable_width, 0)} * 254 / m.dpi_x);
        out.paper_width = rounded(int64_t{std::max<int32_t>(m.paper_width, 0)} * 254, m.dpi_x);
        out.offset_left = narrow(ceil_div(int64_t{m.offset_x} * 254, m.dpi_x));
    }
    if (m.dpi_y > 0) {
        out.printable_height = narrow(int64_t{std::max<int32_t>(m.printable_height, 0)} * 254 / m.dpi_y);
        out.paper_height = rounded(int64_t{std::max<int32_t>(m.paper_height, 0)} * 254, m.dpi_y);
        out.offset_top = narrow(ceil_div(int64_t{m.offset_y} * 254, m.dpi_y));
    }
    // This frame's scale is preview pixels per tenth of a millimetre, which is the unit the image
    // rectangle uses.
    out.frame = fit_page_in_preview(out.paper_width, out.paper_height);
    return out;
}

ImagePrintRect init_print_size(ImageSize image, int32_t x_ppm, int32_t y_ppm, int32_t screen_dpi_x,
                               int32_t screen_dpi_y) {
    int64_t r = 0;
    // A resolution sum of 0 or 1 counts as the image having none, and the code falls back to the
    // screen.
    if (int64_t{x_ppm} + y_ppm > 1) {
        r = (int64_t{x_ppm} + y_ppm) / 2;
    } else {
        // dots per inch to pixels per metre: / 0.0254
        const int64_t sx = round_div(int64_t{screen_dpi_x} * 10000, 254);
        const int64_t sy = round_div(int64_t{screen_dpi_y} * 10000, 254);
        // A fixed 3780 pixels per metre is used when the screen values also give none.
        r = sx + sy > 1 ? (sx + sy) / 2 : 3780;
    }
    ImagePrintRect rect;
    // Pixels per metre become dots per inch: 11811 ppm gives 300 dpi, so a 3000 px wide image is
    // 2540 tenths (254 mm) wide.
    rect.dpi = positive(narrow(round_div(r * 254, 10000)));
    const int64_t w = std::max<int32_t>(image.width, 0);
    const int64_t h = std::max<int32_t>(image.height, 0);
    rect.right = narrow(round_div(w * 254, rect.dpi));
    rect.bottom = narrow(round_div(h * 254, rect.dpi));
    // The longer side's minimum is 200 tenths and the other side keeps the aspect: for a 3000 x
    // 2000 image the minimum height is 133. With both sides 0, rounded() returns 0 for the empty
    // divisor.
    if (w > h) {
        rect.min_width = 200;
        rect.min_height = rounded(h * 200, w);
    } else {
        rect.min_height = 200;
        rect.min_width = rounded(w * 200, h);
    }
    return rect;
}

int32_t print_resolution(ImageSize image, const ImagePrintRect& rect) {
    // Pixels across the width divided by its width in tenths, times 254, gives dots per inch. A
    // zero width makes rounded() return 0, which positive() raises to 1.
    return positive(
        rounded(int64_t{std::max<int32_t>(image.width, 0)} * 254, int64_t{rect.right} - rect.left));
}

void fit_print_rect(ImageSize image, int32_t printable_width, int32_t printable_height,
                    ImagePrintRect* rect) {
    ImagePrintRect& r = *rect;
    const int64_t iw = positive(image.width);
    const int64_t ih = positive(image.height);
    const int32_t pw = std::max<int32_t>(printable_width, 0);
    const int32_t ph = std::max<int32_t>(printable_height, 0);
    // The minimum size is enforced first by growing the far edges, so the shrinking below can
    // still cut the rectangle under the minimum.
    r.right = std::max(r.right, r.left + r.min_width);
    r.bottom = std::max(r.bottom, r.top + r.min_height);
    // If the rectangle is too wide, it takes the full width from 0 and its height follows the
    // aspect. If it only overhangs, it is shifted left by the overhang, which keeps left at or
    // above 0.
    if (r.right - r.left > pw) {
        r.left = 0;
        r.right = pw;
        r.bottom = r.top + rounded(int64_t{pw} * ih, iw);
    } else if (r.right > pw) {
        r.left -= r.right - pw;
        r.right = pw;
    }
    // The vertical pass runs second and can only narrow the width, so the horizontal limit still
    // holds afterwards.
    if (r.bottom - r.top > ph) {
        r.top = 0;
        r.bottom = ph;
        r.right = r.left + rounded(int64_t{ph} * iw, ih);
    } else if (r.bottom > ph) {
        r.top -= r.bottom - ph;
        r.bottom = ph;
    }
    r.dpi = print_resolution(image, r);
}

FullPageFit fit_full_page(ImageSize image, const PrinterMetricsMm& p) {
    FullPageFit f;
    const int32_t scale = p.frame.scale;
    f.area_x = p.frame.left + rounded(int64_t{scale} * p.offset_left, kScaleOne);
    f.area_y = p.frame.top + rounded(int64_t{scale} * p.offset_top, kScaleOne);
    f.area_width = rounded(int64_t{scale} * p.printable_width, kScaleOne);
    f.area_height = rounded(int64_t{scale} * p.printable_height, kScaleOne);
    const int64_t iw = positive(image.width);
    const int64_t ih = positive(image.height);
    f.crop_width = narrow(iw);
    f.crop_height = narrow(ih);
    // Without a printable area the whole image is the crop and scale stays 0, which drag_crop then
    // treats as a no-op.
    if (p.printable_width <= 0 || p.printable_height <= 0) return f;
    // kx and ky are printable tenths per image pixel times kScaleOne, and the larger one is used
    // so that the image fills the area with the excess cropped and centred. For a 2000 x 2800 area
    // and a 4000 x 3000 image, kx is 5000 and ky is 9333, so crop_width is 2143 and crop_x rounds
    // 928.5 to 929.
    const int64_t kx = round_div(int64_t{p.printable_width} * kScaleOne, iw);
    const int64_t ky = round_div(int64_t{p.printable_height} * kScaleOne, ih);
    if (ky < kx) {
        f.crop_height =
            std::clamp<int32_t>(rounded(int64_t{p.printable_height} * iw, p.printable_width), 1, narrow(ih));
        f.crop_y = rounded(ih - f.crop_height, 2);
        f.scale = narrow(int64_t{f.area_width} * kScaleOne / iw);
    } else {
        f.crop_width =
            std::clamp<int32_t>(rounded(int64_t{p.printable_width} * ih, p.printable_height), 1, narrow(iw));
        f.crop_x = rounded(iw - f.crop_width, 2);
        f.scale = narrow(int64_t{f.area_height} * kScaleOne / ih);
    }
    return f;
}

PreviewRect preview_image_rect(const PrinterMetricsMm& p, const ImagePrintRect& r) {
    const int64_t s = p.frame.scale;
    PreviewRect out;
    // The rectangle is measured from the printable corner, so adding the physical offset measures
    // it from the paper corner before scaling into the frame.
    out.x0 = p.frame.left + rounded(s * (int64_t{p.offset_left} + r.left), kScaleOne);
    out.y0 = p.frame.top + rounded(s * (int64_t{p.offset_top} + r.top), kScaleOne);
    out.x1 = p.frame.left + rounded(s * (int64_t{p.offset_left} + r.right), kScaleOne);
    out.y1 = p.frame.top + rounded(s * (int64_t{p.offset_top} + r.bottom), kScaleOne);
    return out;
}

namespace {

// The left/top rule on one axis: the far edge moves along, and stops at the printable side.
bool apply_position(int32_t value, int32_t printable, int32_t* near_edge, int32_t* far_edge) {
    int32_t v = std::max<int32_t>(value, 0);
    // The far edge may not pass the printable side. For example, left 100, right 600, printable
    // 2000 and typed 1800 become left 1500, right 2000.
    if (int64_t{*far_edge} + v - *near_edge > printable) v = *near_edge + printable - *far_edge;
    // This applies when the rectangle is already wider than the printable side, and pins the near
    // edge at 0.
    v = std::max<int32_t>(v, 0);
    if (v == *near_edge) return false;
    *far_edge += v - *near_edge;
    *near_edge = v;
    return true;
}

// The width rule; the height rule is the same with the axes exchanged (a_* the typed axis).
bool apply_size(int32_t value, int64_t a_image, int64_t b_image, int32_t a_printable, int32_t b_printable,
                int32_t a_min, int32_t b_min, int32_t a_near, int32_t* a_far, int32_t b_near,
                int32_t* b_far) {
    int64_t a_end = int64_t{a_near} + value;
    // The minimum is applied after the printable limit, so the minimum wins when the two conflict.
    a_end = std::min<int64_t>(a_end, a_printable);
    a_end = std::max<int64_t>(a_end, int64_t{a_near} + a_min);
    int64_t a_size = a_end - a_near;
    int64_t b_size = round_div(a_size * b_image, a_image);
    // If the proportional other side overshoots its printable side, it is cut and the typed axis
    // is recomputed from it. Only otherwise is the other side raised to its minimum.
    if (b_near + b_size > b_printable) {
        b_size = int64_t{b_printable} - b_near;
        a_size = round_div(b_size * a_image, b_image);
    } else {
        b_size = std::max<int64_t>(b_size, b_min);
    }
    const int32_t new_a = narrow(a_near + a_size);
    const int32_t new_b = narrow(b_near + b_size);
    if (new_a == *a_far && new_b == *b_far) return false;
    *a_far = new_a;
    *b_far = new_b;
    return true;
}

}  // namespace

bool apply_left_edit(int32_t value, int32_t printable_width, ImagePrintRect* r) {
    return apply_position(value, printable_width, &r->left, &r->right);
}

bool apply_top_edit(int32_t value, int32_t printable_height, ImagePrintRect* r) {
    return apply_position(value, printable_height, &r->top, &r->bottom);
}

bool apply_width_edit(int32_t value, ImageSize image, int32_t printable_width, int32_t printable_height,
                      ImagePrintRect* r) {
    // Width is the typed axis. For a 4000 x 3000 image at 0,0 in a 2000 x 2800 area, typing 3000
    // gives right 2000 and bottom 1500.
    const bool changed =
        apply_size(value, positive(image.width), positive(image.height), printable_width, printable_height,
                   r->min_width, r->min_height, r->left, &r->right, r->top, &r->bottom);
    if (changed) r->dpi = print_resolution(image, *r);
    return changed;
}

bool apply_height_edit(int32_t value, ImageSize image, int32_t printable_width, int32_t printable_height,
                       ImagePrintRect* r) {
    const bool changed =
        apply_size(value, positive(image.height), positive(image.width), printable_height, printable_width,
                   r->min_height, r->min_width, r->top, &r->bottom, r->left, &r->right);
    if (changed) r->dpi = print_resolution(image, *r);
    return changed;
}

int32_t updown_value(int32_t value, int32_t position) {
    // Each step is 10 tenths: 253 with position -1 gives 243.
    return std::max<int32_t>(0, narrow(int64_t{value} + int64_t{position} * 10));
}

std::u16string format_print_tenths(int32_t value) {
    const int64_t v = value;
    const int64_t a = v < 0 ? -v : v;
    // The sign is written separately so that -5 prints as "-0.5", since integer division of the
    // magnitude would lose it.
    std::string text = (v < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
    return std::u16string(text.begin(), text.end());
}

bool parse_tenths(const std::u16string& text, int32_t* value) {
    // Only the first 7 characters are read, so the digit accumulation cannot overflow. Anything
    // after the number is ignored.
    const std::u16string t = text.substr(0, 7);
    size_t i = 0;
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    int64_t whole = 0;
    int digits = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
        whole = whole * 10 + (t[i++] - u'0');
        ++digits;
    }
    int64_t tenths = 0;
    bool round_up = false;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        int place = 0;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
            // Digits after the hundredths are counted but not used. "12.35" gives 123 + 1 = 124,
            // "12.96" carries to 130, and "-0.05" gives -1.
            if (place == 0) tenths = t[i] - u'0';
            // Only the hundredths decide: half away from zero means .x5 and above go up.
            if (place == 1) round_up = t[i] >= u'5';
            ++place;
            ++digits;
            ++i;
        }
    }
    // A lone sign or "." with no digits is not a number.
    if (digits == 0) return false;
    int64_t v = whole * 10 + tenths + (round_up ? 1 : 0);
    *value = narrow(negative ? -v : v);
    return true;
}

int32_t print_hit_kind(const PreviewRect& r, int32_t x, int32_t y) {
    const int32_t k = kHandleReach;
    // Points outside the rectangle grown by kHandleReach are a move, as are edge points away from
    // the corners.
    if (x < r.x0 - k || x > r.x1 + k || y < r.y0 - k || y > r.y1 + k) return kDragMove;
    const bool top = y <= r.y0 + k;
    const bool bottom = y >= r.y1 - k;
    // Right is tested before left and bottom before top, so a rectangle small enough for both to
    // match resolves to the bottom right.
    if (x >= r.x1 - k) {
        if (bottom) return kDragBottomRight;
        if (top) return kDragTopRight;
    } else if (x <= r.x0 + k) {
        if (bottom) return kDragBottomLeft;
        if (top) return kDragTopLeft;
    }
    return kDragMove;
}

bool drag_print_rect(int32_t kind, int32_t dx, int32_t dy, int32_t scale, ImageSize image,
                     int32_t start_width, int32_t start_height, int32_t printable_width,
                     int32_t printable_height, ImagePrintRect* rect) {
    if (scale <= 0) return false;
    ImagePrintRect& r = *rect;
    const ImagePrintRect before = r;
    if (kind == kDragMove) {
        // Preview pixels become tenths as dx * 10000 / scale: 10 px at scale 1347 is 74. The move
        // keeps the size from the start of the drag and clamps the origin so that size stays on
        // the page.
        const int32_t mx = rounded(int64_t{dx} * kScaleOne, scale);
        const int32_t my = rounded(int64_t{dy} * kScaleOne, scale);
        r.left = std::clamp<int32_t>(r.left + mx, 0, std::max<int32_t>(0, printable_width - start_width));
        r.top = std::clamp<int32_t>(r.top + my, 0, std::max<int32_t>(0, printable_height - start_height));
        r.right = r.left + start_width;
        r.bottom = r.top + start_height;
    } else {
        int64_t d = 0;
        switch (kind) {
            // The sign of d is chosen so that pulling the grabbed corner outward is positive. The
            // default case serves kDragTopLeft and any other kind.
            case kDragBottomRight: d = int64_t{dx} + dy; break;
            case kDragTopRight: d = int64_t{dx} - dy; break;
            case kDragBottomLeft: d = int64_t{dy} - dx; break;
            default: d = -int64_t{dx} - dy; break;
        }
        const int64_t iw = positive(image.width);
        const int64_t ih = positive(image.height);
        // The diagonal motion in tenths is shared out in proportion to the image height. With a
        // 4000 x 3000 image, 14 px at scale 1347 is 104 tenths, and its height share is 104 * 3000
        // / 7000, rounded to 45.
        const int64_t dh = round_div(round_div(d * kScaleOne, scale) * ih, iw + ih);
        const bool moves_top = kind == kDragTopRight || kind == kDragTopLeft;
        const bool moves_left = kind == kDragBottomLeft || kind == kDragTopLeft;
        // The room is measured from the fixed opposite edge to the page side or to 0.
        const int64_t h_max = moves_top ? r.bottom : int64_t{printable_height} - r.top;
        const int64_t w_max = moves_left ? r.right : int64_t{printable_width} - r.left;
        int64_t h = std::min<int64_t>(std::max<int64_t>(int64_t{r.bottom} - r.top + dh, r.min_height), h_max);
        int64_t w = round_div(h * iw, ih);
        if (w > w_max) {
            w = w_max;
            h = round_div(w * ih, iw);
        } else if (w < r.min_width) {
            w = std::min<int64_t>(r.min_width, w_max);
            h = round_div(w * ih, iw);
        }
        if (moves_top)
            r.top = narrow(r.bottom - h);
        else
            r.bottom = narrow(r.top + h);
        if (moves_left)
            r.left = narrow(r.right - w);
        else
            r.right = narrow(r.left + w);
    }
    const bool changed =
        r.left != before.left || r.top != before.top || r.right != before.right || r.bottom != before.bottom;
    if (changed) r.dpi = print_resolution(image, r);
    return changed;
}

bool drag_crop(int32_t dx, int32_t dy, ImageSize image, FullPageFit* f) {
    if (f->scale <= 0) return false;
    // The offset is subtracted, so dragging right shows more of the image's left part. The clamp
    // keeps the crop inside the image.
    const int32_t x = std::clamp<int32_t>(f->crop_x - rounded(int64_t{dx} * kScaleOne, f->scale), 0,
                                          std::max<int32_t>(0, image.width - f->crop_width));
    const int32_t y = std::clamp<int32_t>(f->crop_y - rounded(int64_t{dy} * kScaleOne, f->scale), 0,
                                          std::max<int32_t>(0, image.height - f->crop_height));
    if (x == f->crop_x && y == f->crop_y) return false;
    f->crop_x = x;
    f->crop_y = y;
    return true;
}

PrintPlacement normal_print_placement(const ImagePrintRect& r, int32_t dpi_x, int32_t dpi_y,
                                      int32_t printable_width_px, int32_t printable_height_px) {
    PrintPlacement p;
    // Tenths become device pixels as tenths * dpi / 254: 2540 tenths at 600 dpi is 6000 px.
    p.x = rounded(int64_t{r.left} * dpi_x, 254);
    p.y = rounded(int64_t{r.top} * dpi_y, 254);
    p.width = rounded((int64_t{r.right} - r.left) * dpi_x, 254);
    p.height = rounded((int64_t{r.bottom} - r.top) * dpi_y, 254);
    // Each axis is limited separately, so an oversized axis fills the printable side from 0
    // without adjusting the other axis.
    if (p.width > printable_width_px) {
        p.x = 0;
        p.width = printable_width_px;
    }
    if (p.height > printable_height_px) {
        p.y = 0;
        p.height = printable_height_px;
    }
    return p;
}
