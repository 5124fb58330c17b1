// The geometry of printing: a printer's page metrics and minimum margins, the page frame of the
// 400 x 400 preview, the thumbnail grid (cells, rows, pages) and the single image's place and
// size on the page with the rules of its edits, up-downs and drags. Integer arithmetic only:
// lengths of the image dialog are tenths of a millimetre, margins hundredths, the rest device
// or preview pixels; scales are preview pixels per unit x 10000. Every divisor is guarded, so
// a printer reporting zero or inconsistent metrics gives an empty layout, never a fault.
#pragma once

#include <cstdint>
#include <string>

// ---- Printer and preview

// A printer DC's page metrics in device pixels (GetDeviceCaps).
struct PrinterMetrics {
    int32_t printable_width = 0;  // HORZRES
    int32_t printable_height = 0;
    int32_t paper_width = 0;  // PHYSICALWIDTH
    int32_t paper_height = 0;
    int32_t offset_x = 0;  // PHYSICALOFFSETX
    int32_t offset_y = 0;
    int32_t dpi_x = 0;  // LOGPIXELSX
    int32_t dpi_y = 0;
};

// Page margins in hundredths of a millimetre.
struct PrintMargins {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The printer's minimum margins, each rounded up; 0 on an axis without a resolution, and never
// negative when the printable area claims more than the paper.
PrintMargins minimum_margins(const PrinterMetrics& metrics);

constexpr int32_t kPreviewSide = 400;  // the drawing square inside the 402 x 402 child
constexpr int32_t kScaleOne = 10000;

// The page rectangle in the preview and the preview scale.
struct PageFrame {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t scale = 0;  // preview pixels per paper unit x 10000; 0 for an empty frame
};

// The paper's longer side fills the square, the page centred across the other; a paper without
// a positive size gives an empty frame.
PageFrame fit_page_in_preview(int32_t paper_width, int32_t paper_height);

// ---- Thumbnail printing

constexpr int32_t kMinPrintColumns = 2;
constexpr int32_t kMaxPrintColumns = 12;
int32_t clamp_print_columns(int32_t columns);

// The 10-point printer font's height in device pixels.
int32_t printer_font_height(int32_t dpi_y);

struct ThumbnailPrintItem {
    int32_t image_width = 0;  // the image's size as its FileEntry gives it
    int32_t image_height = 0;
    int32_t paper_width = 0;  // the picture's size on paper (printer pixels)
    int32_t paper_height = 0;
    int32_t preview_width = 0;
    int32_t preview_height = 0;
};

struct ThumbnailLayout {
    PrinterMetrics printer;
    int32_t printable_width = 0;  // after the user's margins
    int32_t printable_height = 0;
    int32_t margin_left = 0;  // printer pixels
    int32_t margin_top = 0;
    int32_t preview_margin_left = 0;
    int32_t preview_margin_top = 0;
    PageFrame frame;
    int32_t font_height = 0;
    int32_t line_height = 0;
    int32_t preview_font_height = 0;
    int32_t preview_line_height = 0;
    int32_t columns = 0;
    int32_t gap = 0;
    int32_t cell_width = 0;
    int32_t cell_picture_height = 0;
    int32_t preview_cell_width = 0;
    int32_t preview_cell_picture_height = 0;
    int32_t column_pitch = 0;
    int32_t row_height = 0;
    int32_t row_pitch = 0;
    int32_t rows = 0;
    int32_t item_count = 0;
    int32_t pages = 0;
};

// The printer's part of the layout: margins in printer pixels, the printable area inside them
// (never negative), the page frame and the margins in the preview, and the font heights.
// `line_height` is the printer font's text height (tmHeight).
void layout_thumbnail_page(const PrinterMetrics& printer, const PrintMargins& margins, int32_t line_height,
                           ThumbnailLayout* layout);

// The grid for `columns` (clamped to 2..12) over the printer values of the layout, and the
// picture size of each of the `count` items, keeping the image's proportions inside the cell.
void layout_thumbnail_pages(int32_t columns, ThumbnailPrintItem* items, int32_t count,
                            ThumbnailLayout* layout);

int32_t items_per_page(const ThumbnailLayout& layout);
// The first item and the number of items of page `page` (from 1).
int32_t first_item_of_page(const ThumbnailLayout& layout, int32_t page);
int32_t items_on_page(const ThumbnailLayout& layout, int32_t page);

struct CellRect {
    int32_t x = 0;  // the cell's top-left corner
    int32_t y = 0;
    int32_t picture_x = 0;  // the picture, centred in the cell's picture area
    int32_t picture_y = 0;
    int32_t picture_width = 0;
    int32_t picture_height = 0;
    int32_t caption_left = 0;  // the file name's line, a quarter line under the picture area
    int32_t caption_top = 0;
    int32_t caption_right = 0;
    int32_t caption_bottom = 0;
};

// The `cell`-th filled cell of a page (row by row), relative to the grid's origin: in printer
// pixels, or in preview pixels with the preview's scaled sizes.
CellRect printer_cell(const ThumbnailLayout& layout, const ThumbnailPrintItem& item, int32_t cell);
CellRect preview_cell(const ThumbnailLayout& layout, const ThumbnailPrintItem& item, int32_t cell);

// Where the printed grid starts, relative to the printable area's origin: the user's left and
// top margins less the printer's physical offsets, so that the printout matches the preview.
void printed_grid_origin(const ThumbnailLayout& layout, int32_t* x, int32_t* y);

// ---- Image printing (tenths of a millimetre)

struct PrinterMetricsMm {
    int32_t printable_width = 0;
    int32_t printable_height = 0;
    int32_t paper_width = 0;
    int32_t paper_height = 0;
    int32_t offset_left = 0;
    int32_t offset_top = 0;
    PageFrame frame;
};

PrinterMetricsMm printer_metrics_mm(const PrinterMetrics& metrics);

// The image's place on the page, from the top-left corner of the printable area.
struct ImagePrintRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t min_width = 0;
    int32_t min_height = 0;
    int32_t dpi = 0;
};

struct ImageSize {
    int32_t width = 0;  // pixels, at least 1 where a divisor needs it
    int32_t height = 0;
};

// The image at its own resolution (pixels per metre) or, without one, at the screen's (dots
// per inch), at the top-left corner; the minimum size keeps 20.0 mm on the longer side.
ImagePrintRect init_print_size(ImageSize image, int32_t x_ppm, int32_t y_ppm, int32_t screen_dpi_x,
                               int32_t screen_dpi_y);

// Normal mode: at least the minimum size, reduced to the printable area, moved inside it, and
// the resulting resolution.
void fit_print_rect(ImageSize image, int32_t printable_width, int32_t printable_height, ImagePrintRect* rect);
int32_t print_resolution(ImageSize image, const ImagePrintRect& rect);

// Full page mode: the printable area in the preview and the part of the image that fills it.
struct FullPageFit {
    int32_t area_x = 0;
    int32_t area_y = 0;
    int32_t area_width = 0;
    int32_t area_height = 0;
    int32_t crop_x = 0;
    int32_t crop_y = 0;
    int32_t crop_width = 0;
    int32_t crop_height = 0;
    int32_t scale = 0;  // preview pixels per image pixel x 10000
};
FullPageFit fit_full_page(ImageSize image, const PrinterMetricsMm& printer);

// The image rectangle in the preview (normal mode).
struct PreviewRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};
PreviewRect preview_image_rect(const PrinterMetricsMm& printer, const ImagePrintRect& rect);

// The edit rules: each returns whether the rectangle changed (false: the edit is rewritten with
// the old value). Typed positions below 0 are taken as 0.
bool apply_left_edit(int32_t value, int32_t printable_width, ImagePrintRect* rect);
bool apply_top_edit(int32_t value, int32_t printable_height, ImagePrintRect* rect);
bool apply_width_edit(int32_t value, ImageSize image, int32_t printable_width, int32_t printable_height,
                      ImagePrintRect* rect);
bool apply_height_edit(int32_t value, ImageSize image, int32_t printable_width, int32_t printable_height,
                       ImagePrintRect* rect);

// The buddy edit's new value after an up-down click: one millimetre per step, never below 0.
int32_t updown_value(int32_t value, int32_t position);

// "%.1f" of a value in tenths, and a typed text (at most 7 characters, a decimal number) rounded
// half away from zero to tenths; false when it is no number.
std::u16string format_print_tenths(int32_t value);
bool parse_tenths(const std::u16string& text, int32_t* value);

enum DragKind : int32_t {
    kDragMove = 0,
    kDragBottomRight = 1,
    kDragTopRight = 2,
    kDragBottomLeft = 3,
    kDragTopLeft = 4,
};
constexpr int32_t kHandleReach = 7;
int32_t print_hit_kind(const PreviewRect& r, int32_t x, int32_t y);

// One mouse step of a drag in preview pixels; true when the rectangle changed. `start_width`
// and `start_height` are the size when the drag began (a move keeps it).
bool drag_print_rect(int32_t kind, int32_t dx, int32_t dy, int32_t scale, ImageSize image,
                     int32_t start_width, int32_t start_height, int32_t printable_width,
                     int32_t printable_height, ImagePrintRect* rect);
bool drag_crop(int32_t dx, int32_t dy, ImageSize image, FullPageFit* fit);

// Where the image lands on the printer, in device pixels from the printable area's origin.
struct PrintPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
PrintPlacement normal_print_placement(const ImagePrintRect& rect, int32_t dpi_x, int32_t dpi_y,
                                      int32_t printable_width_px, int32_t printable_height_px);
