/*
 * Runs the image print dialog. A preview window draws the page with the image on it; four edits
 * and their up-down buttons set the image's position and size in tenths; a radio switches between
 * free placement and a full-page fit whose crop is moved by dragging. One ImagePrintJob, made in
 * init_dialog and kept in the dialog's user data and the preview's window data, holds the printer
 * metrics, the placement and the drag state. Edits, drags and printer changes update it, rewrite
 * the edits and repaint. Printing asks for a printer, converts the image to 24-bit rows when
 * needed, refits for that printer and draws one page.
 */
#include "dialogs/image_print.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <new>
#include <string>

#include "codecs/conversion.h"
#include "codecs/pixel_memory.h"
#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/core/print_layout.h"
#include "dialogs/print_printer.h"
#include "imagewin/edit_state.h"

namespace {

constexpr int kNormalMode = 6420;
constexpr int kFullPageMode = 6421;
constexpr int kLeftEdit = 6430;
constexpr int kTopEdit = 6431;
constexpr int kWidthEdit = 6432;
constexpr int kHeightEdit = 6433;
constexpr int kFirstUpDown = 6440;
// Each up-down's id is its edit's id plus ten, so 6440 drives 6430.
constexpr int kUpDownToEdit = 10;
constexpr int kResolution = 6450;
constexpr int kPrinterSetup = 6411;
constexpr int kPrint = 6410;
constexpr int kPreviewId = 760;
constexpr COLORREF kFramePenColour = 0x6000FF;
constexpr int kMoveCursor = 150;
constexpr int kSizeNwse = 142;  // corner kinds 1 and 4
constexpr int kSizeNesw = 143;  // corner kinds 2 and 3

struct ImagePrintJob {
    HWND dialog = nullptr;
    HWND preview = nullptr;
    // device holds the printer's own metrics, used when printing; printer holds the values
    // converted by printer_metrics_mm that the layout, the edits and the preview use.
    PrinterMetrics device;
    PrinterMetricsMm printer;
    HPEN pen = nullptr;
    HCURSOR nwse = nullptr;
    HCURSOR nesw = nullptr;
    bool full_page = false;
    bool dragging = false;
    // Set while hovering from the point under the mouse; it picks the cursor and decides what a
    // drag changes.
    int32_t drag_kind = kDragMove;
    POINT last = {};
    // The size at button-down, handed to drag_print_rect for the whole drag.
    int32_t start_width = 0;
    int32_t start_height = 0;
    ImageSize image;
    ImagePrintRect rect;
    FullPageFit full;
    // True while write_edit sets an edit's text, so that the EN_UPDATE this raises is not read
    // back as typing.
    bool writing = false;
};

ImagePrintJob* job_of(HWND dialog) {
    return reinterpret_cast<ImagePrintJob*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Full-page mode recomputes the crop fit from scratch; normal mode passes the current rect to be
// adjusted in place to the printable area.
void fit(ImagePrintJob* job) {
    if (job->full_page)
        job->full = fit_full_page(job->image, job->printer);
    else
        fit_print_rect(job->image, job->printer.printable_width, job->printer.printable_height, &job->rect);
}

int32_t edit_value(const ImagePrintJob& job, int id) {
    const ImagePrintRect& r = job.rect;
    switch (id) {
        case kLeftEdit: return r.left;
        case kTopEdit: return r.top;
        case kWidthEdit: return r.right - r.left;
        // Any other id gives the height, so only the four edit ids belong here.
        default: return r.bottom - r.top;
    }
}

void write_edit(ImagePrintJob* job, int id) {
    job->writing = true;
    // Values are kept as integers and shown through format_print_tenths.
    SetDlgItemTextW(job->dialog, id,
                    reinterpret_cast<const wchar_t*>(format_print_tenths(edit_value(*job, id)).c_str()));
    job->writing = false;
}

void write_values(ImagePrintJob* job) {
    for (int id = kLeftEdit; id <= kHeightEdit; ++id) write_edit(job, id);
    // The resolution is written as a signed number.
    SetDlgItemInt(job->dialog, kResolution, static_cast<UINT>(job->rect.dpi), TRUE);
}

void repaint(const ImagePrintJob& job) {
    if (job.preview) InvalidateRect(job.preview, nullptr, FALSE);
}

void enable_normal_controls(const ImagePrintJob& job) {
    // Full-page mode fixes the placement, so the edits, their up-downs and the resolution are
    // disabled.
    const BOOL on = !job.full_page;
    for (int id = kLeftEdit; id <= kHeightEdit; ++id) {
        EnableWindow(GetDlgItem(job.dialog, id), on);
        EnableWindow(GetDlgItem(job.dialog, id + kUpDownToEdit), on);
    }
    EnableWindow(GetDlgItem(job.dialog, kResolution), on);
}

void edit_changed(ImagePrintJob* job, int id) {
    if (job->writing) return;
    // Eight units hold the seven characters the edit allows (EM_LIMITTEXT 7 in init_dialog) plus
    // the terminator.
    wchar_t text[8] = {};
    GetDlgItemTextW(job->dialog, id, text, 8);
    int32_t value = 0;
    // Text that does not parse, such as an edit emptied in mid-typing, is left alone until focus
    // leaves and write_edit puts back the stored value.
    if (!parse_tenths(std::u16string(reinterpret_cast<const char16_t*>(text)), &value)) return;
    const PrinterMetricsMm& p = job->printer;
    bool changed = false;
    switch (id) {
        case kLeftEdit: changed = apply_left_edit(value, p.printable_width, &job->rect); break;
        case kTopEdit: changed = apply_top_edit(value, p.printable_height, &job->rect); break;
        case kWidthEdit:
            changed = apply_width_edit(value, job->image, p.printable_width, p.printable_height, &job->rect);
            // A width change also changes the height, so the height edit is rewritten; the height
            // case below rewrites the width.
            if (changed) write_edit(job, kHeightEdit);
            break;
        default:
            changed = apply_height_edit(value, job->image, p.printable_width, p.printable_height, &job->rect);
            if (changed) write_edit(job, kWidthEdit);
            break;
    }
    if (!changed) {
        // A typed value that moves nothing, such as a position past the page, shows the old one.
        if (edit_value(*job, id) != value) write_edit(job, id);
        return;
    }
    // After each accepted change the resolution is recomputed from the image and the new rect, and
    // shown.
    job->rect.dpi = print_resolution(job->image, job->rect);
    SetDlgItemInt(job->dialog, kResolution, static_cast<UINT>(job->rect.dpi), TRUE);
    repaint(*job);
}

void updown_clicked(ImagePrintJob* job, HWND updown, int position) {
    // Recovers the edit from the up-down's id; a control outside the four edits is ignored.
    const int id = GetDlgCtrlID(updown) - kUpDownToEdit;
    if (id < kLeftEdit || id > kHeightEdit) return;
    // The up-down goes back to 0 each time, so every SB_THUMBPOSITION reports a position measured
    // from zero.
    SendMessageW(updown, UDM_SETPOS, 0, MAKELPARAM(0, 0));
    const int32_t value = updown_value(edit_value(*job, id), position);
    // Written as typed text, so that the edit's own rule applies.
    SetDlgItemTextW(job->dialog, id, reinterpret_cast<const wchar_t*>(format_print_tenths(value).c_str()));
}

void paint_preview(ImagePrintJob* job, HDC dc) {
    const PrinterMetricsMm& p = job->printer;
    paint_page_frame(dc, p.frame);
    const EditState& s = g_edit_state;
    const RECT page = {p.frame.left, p.frame.top, p.frame.right, p.frame.bottom};
    // HALFTONE stretching is followed by SetBrushOrgEx, which GDI requires after choosing that
    // mode; the old mode is restored at the end.
    const int old_mode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    if (job->full_page) {
        const FullPageFit& f = job->full;
        // Without a memory DC of the image only the page frame is drawn.
        if (s.memory_dc)
            StretchBlt(dc, f.area_x, f.area_y, f.area_width, f.area_height, s.memory_dc, f.crop_x, f.crop_y,
                       f.crop_width, f.crop_height, SRCCOPY);
    } else {
        const PreviewRect r = preview_image_rect(p, job->rect);
        // While dragging, the page is cleared and only a black outline of the image's place is
        // drawn, without the image.
        if (job->dragging) {
            FillRect(dc, &page, GetSysColorBrush(COLOR_WINDOW));
            HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
            HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, r.x0, r.y0, r.x1, r.y1);
            SelectObject(dc, old_brush);
            SelectObject(dc, old_pen);
        } else {
            HGDIOBJ old_pen = SelectObject(dc, job->pen);
            HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            // Four 9-pixel squares in the frame pen mark the corners; they start 2 pixels outside
            // the image, which is drawn after them and covers their inner part.
            Rectangle(dc, r.x0 - 2, r.y0 - 2, r.x0 + 7, r.y0 + 7);
            Rectangle(dc, r.x0 - 2, r.y1 - 7, r.x0 + 7, r.y1 + 2);
            Rectangle(dc, r.x1 - 7, r.y0 - 2, r.x1 + 2, r.y0 + 7);
            Rectangle(dc, r.x1 - 7, r.y1 - 7, r.x1 + 2, r.y1 + 2);
            SelectObject(dc, old_brush);
            SelectObject(dc, old_pen);
            if (s.memory_dc)
                StretchBlt(dc, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, s.memory_dc, 0, 0, job->image.width,
                           job->image.height, SRCCOPY);
        }
    }
    SetStretchBltMode(dc, old_mode);
}

void mouse_moved(ImagePrintJob* job, int x, int y, bool pressed) {
    // Hovering, or moving without a drag in progress, only sets the hit kind; in full-page mode
    // the whole preview counts as moving the crop.
    if (!pressed || !job->dragging) {
        job->drag_kind = job->full_page ? static_cast<int32_t>(kDragMove)
                                        : print_hit_kind(preview_image_rect(job->printer, job->rect), x, y);
        return;
    }
    // Deltas are taken from the last point, which moves on with each event, so the drag functions
    // get per-event steps.
    const int dx = x - job->last.x;
    const int dy = y - job->last.y;
    job->last = {x, y};
    bool changed = false;
    if (job->full_page) {
        changed = drag_crop(dx, dy, job->image, &job->full);
    } else {
        const PrinterMetricsMm& p = job->printer;
        // The frame's scale converts preview pixels to layout units, and the start size gives the
        // resize a fixed base.
        changed = drag_print_rect(job->drag_kind, dx, dy, p.frame.scale, job->image, job->start_width,
                                  job->start_height, p.printable_width, p.printable_height, &job->rect);
        if (changed) write_values(job);
    }
    if (changed) repaint(*job);
}

LRESULT CALLBACK preview_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // WM_NCCREATE carries the job passed to CreateWindowExW; storing it here makes it available to
    // every later message.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* job = reinterpret_cast<ImagePrintJob*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before the job is stored go to the default handler.
    if (!job) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            paint_preview(job, dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_SETCURSOR:
            // Only the client area gets the diagonal cursors; other kinds fall through to the
            // default handler, which shows the class cursor set in init_dialog.
            if (LOWORD(lparam) == HTCLIENT) {
                const int32_t k = job->drag_kind;
                if ((k == kDragBottomRight || k == kDragTopLeft) && job->nwse) {
                    SetCursor(job->nwse);
                    return TRUE;
                }
                if ((k == kDragTopRight || k == kDragBottomLeft) && job->nesw) {
                    SetCursor(job->nesw);
                    return TRUE;
                }
            }
            break;
        case WM_MOUSEMOVE:
            mouse_moved(job, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam),
                        (wparam & (MK_LBUTTON | MK_RBUTTON)) != 0);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            job->dragging = true;
            job->last = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The size is taken at button-down, so resizing works from a fixed base for the whole
            // drag.
            job->start_width = job->rect.right - job->rect.left;
            job->start_height = job->rect.bottom - job->rect.top;
            SetCapture(window);
            repaint(*job);
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (job->dragging) {
                job->dragging = false;
                // ReleaseCapture raises WM_CAPTURECHANGED, but dragging is already false then, so
                // only one repaint happens.
                ReleaseCapture();
                repaint(*job);
            }
            return 0;
        case WM_CAPTURECHANGED:
            // A capture lost in any other way also ends the drag.
            if (job->dragging) {
                job->dragging = false;
                repaint(*job);
            }
            return 0;
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The image's rows at 24 bits: its own, or a converted copy in `*converted` for the caller to
// free. Null when memory is short or the conversion fails.
const uint8_t* rows_24(uint8_t** converted) {
    *converted = nullptr;
    EditState& s = g_edit_state;
    // A 24-bit image prints straight from the shared bits, and *converted stays null so the caller
    // frees nothing.
    if (s.image.bit_count == 24) return s.bits;
    auto c = std::unique_ptr<ConversionContext>(new (std::nothrow) ConversionContext());
    if (!c) return nullptr;
    ProcessLockGuard hold;
    init_conversion_context(c.get());
    c->width = s.image.width;
    c->height = s.image.height;
    c->source_bits = s.image.bit_count;
    c->target_bits = 24;
    compute_row_sizes(c.get());
    // An overflowing or empty size is refused before anything is allocated.
    if (c->size_overflow || c->image_bytes <= 0) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(alloc_pixels(c->image_bytes));
    if (!out) return nullptr;
    RgbQuad target_palette[256] = {};
    if (!convert_pixel_depth(target_palette, out, c.get(), s.image.palette, s.bits)) {
        free_pixels(out);
        return nullptr;
    }
    *converted = out;
    return out;
}

void print_failed(ImagePrintJob* job) {
    show_view_error(job->dialog, kErrorPrint);
}

// Every call of the job is checked: a failed page ends the document, and the caller reports.
bool print_document(ImagePrintJob* job, HDC dc, const uint8_t* rows) {
    const EditState& s = g_edit_state;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = job->image.width;
    // A positive height marks the rows as bottom-up.
    header.biHeight = job->image.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    DOCINFOW doc = {};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = wide(s.image.file_name);
    // A failed StartDoc leaves nothing to abort; a failed StartPage does.
    if (StartDocW(dc, &doc) <= 0) return false;
    if (StartPage(dc) <= 0) {
        AbortDoc(dc);
        return false;
    }
    const auto* info = reinterpret_cast<const BITMAPINFO*>(&header);
    int drawn = 0;
    if (job->full_page) {
        const FullPageFit& f = job->full;
        // Bottom-up rows: the source rectangle is measured from the last row.
        drawn = StretchDIBits(dc, 0, 0, job->device.printable_width, job->device.printable_height, f.crop_x,
                              job->image.height - f.crop_y - f.crop_height, f.crop_width, f.crop_height, rows,
                              info, DIB_RGB_COLORS, SRCCOPY);
    } else {
        const PrintPlacement at =
            normal_print_placement(job->rect, job->device.dpi_x, job->device.dpi_y,
                                   job->device.printable_width, job->device.printable_height);
        drawn = StretchDIBits(dc, at.x, at.y, at.width, at.height, 0, 0, job->image.width, job->image.height,
                              rows, info, DIB_RGB_COLORS, SRCCOPY);
    }
    // A return of 0 or GDI_ERROR from StretchDIBits, or a failed EndPage, aborts the document
    // instead of ending it.
    if (drawn == 0 || drawn == static_cast<int>(GDI_ERROR) || EndPage(dc) <= 0) {
        AbortDoc(dc);
        return false;
    }
    return EndDoc(dc) > 0;
}

void print_image(ImagePrintJob* job) {
    PRINTDLGW pd;
    const PrinterChoice choice = choose_printer(job->dialog, PD_NOPAGENUMS, 1, &pd);
    if (choice == PrinterChoice::kCancelled) return;
    if (choice == PrinterChoice::kCannotPrint) {
        print_failed(job);
        return;
    }
    HDC dc = pd.hDC;
    uint8_t* converted = nullptr;
    // Conversion comes only after a printer is chosen, and the printer DC is still deleted when it
    // fails.
    const uint8_t* rows = rows_24(&converted);
    if (!rows) {
        DeleteDC(dc);
        print_failed(job);
        return;
    }
    // The fit is redone for the chosen printer's metrics, which can differ from the ones the
    // preview was laid out for; the edits and preview then show that new fit.
    job->device = read_printer_metrics(dc);
    job->printer = printer_metrics_mm(job->device);
    fit(job);
    const bool printed = print_document(job, dc, rows);
    DeleteDC(dc);
    // Only a converted copy is freed; the shared 24-bit bits are left alone.
    if (converted) free_pixels(converted);
    write_values(job);
    repaint(*job);
    if (!printed) print_failed(job);
}

void printer_setup(ImagePrintJob* job) {
    PRINTDLGW pd = {};
    pd.lStructSize = sizeof(pd);
    pd.hwndOwner = job->dialog;
    // Copies of the kept handles open the dialog on the current printer; on cancel they are freed,
    // and otherwise the returned handles are kept.
    copy_kept_printer_handles(&pd.hDevMode, &pd.hDevNames);
    pd.Flags = PD_PRINTSETUP | PD_USEDEVMODECOPIESANDCOLLATE | PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
    if (!run_print_dialog(&pd)) {
        free_printer_handle_copies(pd.hDevMode, pd.hDevNames);
        return;
    }
    // Without a DC the metrics, fit and edits stay as they were.
    if (pd.hDC) {
        job->device = read_printer_metrics(pd.hDC);
        job->printer = printer_metrics_mm(job->device);
        fit(job);
        write_values(job);
        repaint(*job);
        DeleteDC(pd.hDC);
    }
    keep_printer_handles(pd.hDevMode, pd.hDevNames);
}

void set_mode(ImagePrintJob* job, bool full_page) {
    // A click on the mode already chosen changes nothing.
    if (job->full_page == full_page) return;
    job->full_page = full_page;
    // The preview frame is refitted to the paper on each mode change, before the image is fitted
    // again.
    job->printer.frame = fit_page_in_preview(job->printer.paper_width, job->printer.paper_height);
    fit(job);
    enable_normal_controls(*job);
    repaint(*job);
}

int32_t screen_dpi(int axis) {
    HDC screen = GetDC(nullptr);
    // Gives 0 when no screen DC can be had.
    const int32_t dpi = screen ? GetDeviceCaps(screen, axis) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi;
}

bool init_dialog(HWND dialog) {
    const EditState& s = g_edit_state;
    // Without a loaded image of positive size, or without a kept printer, init fails and the
    // dialog ends with -1.
    if (!edit_image_loaded() || s.image.width <= 0 || s.image.height <= 0) return false;
    HDC dc = create_kept_printer_dc(false);
    if (!dc || !printer_kept()) {
        if (dc) DeleteDC(dc);
        return false;
    }
    auto* job = new (std::nothrow) ImagePrintJob();
    if (!job) {
        DeleteDC(dc);
        return false;
    }
    job->device = read_printer_metrics(dc);
    job->printer = printer_metrics_mm(job->device);
    // This DC serves only to read the metrics and is deleted straight after.
    DeleteDC(dc);
    job->dialog = dialog;
    // Once stored here, the job, its pen and the preview are freed by destroy_job on WM_DESTROY.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(job));
    job->pen = CreatePen(PS_SOLID, 1, kFramePenColour);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    job->nwse =
        static_cast<HCURSOR>(LoadImageW(instance, MAKEINTRESOURCEW(kSizeNwse), IMAGE_ICON, 0, 0, LR_SHARED));
    job->nesw =
        static_cast<HCURSOR>(LoadImageW(instance, MAKEINTRESOURCEW(kSizeNesw), IMAGE_ICON, 0, 0, LR_SHARED));
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = preview_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(instance, MAKEINTRESOURCEW(kMoveCursor));
    // Falls back to the system four-way arrow when the resource cursor cannot be loaded.
    if (!wc.hCursor) wc.hCursor = LoadCursorW(nullptr, IDC_SIZEALL);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kImagePreviewClass;
    // The preview class is registered for each dialog and unregistered again in destroy_job.
    RegisterClassExW(&wc);
    job->image = {s.image.width, s.image.height};
    // The first size comes from the image's resolution, with the screen's DPI passed in as well.
    job->rect = init_print_size(job->image, s.image.x_resolution, s.image.y_resolution,
                                screen_dpi(LOGPIXELSX), screen_dpi(LOGPIXELSY));
    fit(job);
    job->preview =
        CreateWindowExW(WS_EX_STATICEDGE, kImagePreviewClass, L"", WS_CHILD | WS_VISIBLE, 7, 7, 402, 402,
                        dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPreviewId)), instance, job);
    for (int id = kFirstUpDown; id < kFirstUpDown + 4; ++id) {
        // Range -999 to 999 with each up-down starting at 0; updown_clicked puts it back to 0
        // after every click.
        SendDlgItemMessageW(dialog, id, UDM_SETRANGE32, static_cast<WPARAM>(-999), 999);
        SendDlgItemMessageW(dialog, id, UDM_SETPOS, 0, MAKELPARAM(0, 0));
    }
    // Seven characters per edit, which edit_changed's eight-unit buffer relies on.
    for (int id = kLeftEdit; id <= kHeightEdit; ++id) SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, 7, 0);
    write_values(job);
    // Starts in normal mode, matching the job's full_page of false.
    CheckRadioButton(dialog, kNormalMode, kFullPageMode, kNormalMode);
    return true;
}

void destroy_job(HWND dialog) {
    ImagePrintJob* job = job_of(dialog);
    if (!job) return;
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
    // The preview is destroyed before its class is unregistered and before the job its procedure
    // reads is deleted.
    if (job->preview) DestroyWindow(job->preview);
    if (job->pen) DeleteObject(job->pen);
    UnregisterClassW(kImagePreviewClass, GetModuleHandleW(nullptr));
    delete job;
}

}  // namespace

INT_PTR CALLBACK image_print_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    ImagePrintJob* job = job_of(dialog);
    switch (message) {
        case WM_INITDIALOG:
            // -1 tells the caller the dialog did not start; on that path the job was never stored,
            // so destroy_job finds nothing.
            if (!init_dialog(dialog)) EndDialog(dialog, -1);
            return TRUE;
        case WM_DESTROY: destroy_job(dialog); return FALSE;
        case WM_VSCROLL:
            // Only thumb-position notifications that come with a control handle act; HIWORD holds
            // the position as a signed short.
            if (job && LOWORD(wparam) == SB_THUMBPOSITION && lparam)
                updown_clicked(job, reinterpret_cast<HWND>(lparam), static_cast<short>(HIWORD(wparam)));
            return TRUE;
        case WM_COMMAND: {
            if (!job) return FALSE;
            const int id = LOWORD(wparam);
            const int code = HIWORD(wparam);
            switch (id) {
                case kNormalMode:
                case kFullPageMode:
                    if (code == BN_CLICKED) set_mode(job, id == kFullPageMode);
                    return TRUE;
                case kLeftEdit:
                case kTopEdit:
                case kWidthEdit:
                case kHeightEdit:
                    // Typing updates the job as it happens; leaving the edit rewrites it with the
                    // stored value, which clears any text that did not apply.
                    if (code == EN_UPDATE) edit_changed(job, id);
                    if (code == EN_KILLFOCUS) write_edit(job, id);
                    return TRUE;
                case kPrinterSetup: printer_setup(job); return TRUE;
                case kPrint: print_image(job); return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
                default: return FALSE;
            }
        }
        default: return FALSE;
    }
}
