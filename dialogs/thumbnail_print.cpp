/*
 * Runs the thumbnail print dialog for the active view. It copies the printable files of that view
 * into a job kept in the dialog's user data, pages them once a printer has been measured, paints
 * one preview page in a child window and prints a page range on request. Every change of files,
 * columns, margins or printer goes through relayout and then update_pages, which keeps the current
 * page in range and repaints. Printing loads each full-size image under the process lock and
 * aborts the document at the first GDI failure.
 */
#include "dialogs/thumbnail_print.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlwapi.h>

#include <new>
#include <string>

#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/core/print_layout.h"
#include "dialogs/print_printer.h"
#include "loading/browser_load.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"

namespace {

// Control identifiers of the dialog template. CheckRadioButton treats kAllFiles to kMarkedFiles as
// one range, so the two ids must stay first and last of the radio group.
constexpr int kAllFiles = 6311;
constexpr int kMarkedFiles = 6312;
constexpr int kColumnsEdit = 6322;
constexpr int kColumnsUpDown = 6323;
constexpr int kPageCount = 6332;
constexpr int kCurrentPage = 6334;
constexpr int kPreviousPage = 6335;
constexpr int kNextPage = 6336;
constexpr int kPageSetup = 6302;
constexpr int kPrint = 6301;

// Maps a printed position back to the index of its FileEntry, since unmarked files leave gaps
// between printed positions and entry indexes.
struct PrintItemSlot {
    int32_t entry = 0;
};

// Everything one open dialog owns. It is created in init_dialog, reached through DWLP_USER by the
// dialog procedure and through GWLP_USERDATA by the preview, and freed in destroy_job. state
// points at the live view list, which is read in place, not copied.
struct ThumbnailPrintJob {
    HWND dialog = nullptr;
    HWND preview = nullptr;
    int view = 0;
    const ViewState* state = nullptr;
    ThumbnailLayout layout;
    PrintMargins printer_minimum;
    bool laid_out = false;  // a printer was measured
    // One slot per file of the view, in virtual memory so that a view of many files fails to
    // open cleanly instead of ending the program; the first `item_count` slots are the printed
    // files in view order, with the index of each one's entry.
    PrintItemSlot* slots = nullptr;
    // Runs parallel to slots: items[n] holds the picture size of the file at slots[n].entry.
    ThumbnailPrintItem* items = nullptr;
    // The view's file count at opening; fill_items never writes past it.
    int32_t capacity = 0;
    int32_t item_count = 0;
    bool all_files = true;
    HFONT printer_font = nullptr;
    HFONT preview_font = nullptr;
    // 1-based page shown in the preview, kept within 1..page_count by update_pages.
    int32_t current_page = 1;
    // Set while write_columns writes the edit, so the EN_UPDATE raised by that write is not read
    // back as typing.
    bool writing_columns = false;
};

// A file name is text, not a label: "a&b.jpg" keeps its ampersand and underlines nothing.
constexpr UINT kCaptionFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOPREFIX;

// The column count lives in the shared main settings, so it outlives this dialog and the next
// opening starts from it.
int32_t& column_setting() {
    return g_shell.main_settings.thumb_print_option;
}

// One font builder serves both the preview and the printer; only the height differs, taken from
// the layout or from the printer's vertical resolution.
HFONT make_font(int32_t height) {
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       wide(kPrintFontFace));
}

// Allocates both parallel arrays or neither. A view with zero files still gets one record of each,
// so the pointers are non-null, while capacity stays 0 and nothing is filled. The size check
// rejects counts whose byte size would overflow size_t: with records of, say, 4 and 28 bytes, any
// n above SIZE_MAX / 32 fails before VirtualAlloc is called.
bool allocate_items(ThumbnailPrintJob* job, int32_t count) {
    const size_t n = count > 0 ? static_cast<size_t>(count) : 1;
    if (n > SIZE_MAX / (sizeof(PrintItemSlot) + sizeof(ThumbnailPrintItem))) return false;
    void* slots = VirtualAlloc(nullptr, n * sizeof(PrintItemSlot), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    void* items =
        VirtualAlloc(nullptr, n * sizeof(ThumbnailPrintItem), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    // On a half success the block that was obtained is released, so a failed call leaves the job
    // without memory.
    if (!slots || !items) {
        if (slots) VirtualFree(slots, 0, MEM_RELEASE);
        if (items) VirtualFree(items, 0, MEM_RELEASE);
        return false;
    }
    // Committed pages are zero, which is each record's empty state.
    job->slots = static_cast<PrintItemSlot*>(slots);
    job->items = static_cast<ThumbnailPrintItem*>(items);
    job->capacity = count;
    return true;
}

// Also runs on a job that never allocated; afterwards the zeroed pointers and counts make a second
// call do nothing.
void free_items(ThumbnailPrintJob* job) {
    if (job->slots) VirtualFree(job->slots, 0, MEM_RELEASE);
    if (job->items) VirtualFree(job->items, 0, MEM_RELEASE);
    job->slots = nullptr;
    job->items = nullptr;
    job->capacity = job->item_count = 0;
}

// The printed files of the view: all, or the marked ones only.
void fill_items(ThumbnailPrintJob* job) {
    const ViewState& s = *job->state;
    int32_t n = 0;
    // The loop stops at capacity as well as at the list's end, so a list that grew since
    // allocation cannot write past the arrays.
    for (int32_t i = 0; i < s.count && n < job->capacity; ++i) {
        const FileEntry& e = s.entries[i];
        if (!job->all_files && e.marked != kEntryMarked) continue;
        ThumbnailPrintItem item;
        // The loaded image's own size is preferred; a file not yet loaded (width 0) falls back to
        // its thumbnail's size, so every item still has a shape for the layout.
        item.image_width = e.load_info.width > 0 ? e.load_info.width : e.thumbnail_width;
        item.image_height = e.load_info.height > 0 ? e.load_info.height : e.thumbnail_height;
        job->slots[n].entry = i;
        job->items[n] = item;
        ++n;
    }
    job->item_count = n;
}

// Rebuilds the pages after the file choice or column count changed. The setting is clamped first
// so the layout never sees an out-of-range count, the items are refilled, and the preview font is
// replaced because its height comes from the new layout.
void relayout(ThumbnailPrintJob* job) {
    column_setting() = clamp_print_columns(column_setting());
    fill_items(job);
    layout_thumbnail_pages(column_setting(), job->items, job->item_count, &job->layout);
    if (job->preview_font) DeleteObject(job->preview_font);
    job->preview_font = make_font(job->layout.preview_font_height);
}

// Lays out with the printer of `dc`: its metrics, the user's margins and its font.
void layout_with_printer(ThumbnailPrintJob* job, HDC dc) {
    const PrinterMetrics metrics = read_printer_metrics(dc);
    // Kept for page_setup, which passes these as the least margins the user may choose.
    job->printer_minimum = minimum_margins(metrics);
    if (job->printer_font) DeleteObject(job->printer_font);
    job->printer_font = make_font(printer_font_height(metrics.dpi_y));
    // The caption height is measured with the printer font selected into the printer DC; the
    // previous font is then put back, so the DC leaves unchanged.
    TEXTMETRICW tm = {};
    HGDIOBJ old = SelectObject(dc, job->printer_font);
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    layout_thumbnail_page(metrics, user_print_margins(), tm.tmHeight, &job->layout);
    // From here on page_count reports layout.pages instead of 0.
    job->laid_out = true;
    relayout(job);
}

void show_number(HWND dialog, int id, int32_t value) {
    SetDlgItemInt(dialog, id, static_cast<UINT>(value), TRUE);
}

int32_t page_count(const ThumbnailPrintJob& job) {
    return job.laid_out ? job.layout.pages : 0;
}

// Clamps current_page into 1..pages and refreshes counters and arrows. With no printer measured,
// pages is 0: current_page drops to 0, then rises to 1, and both arrows are disabled because 1 > 1
// and 1 < 0 are false. With 5 pages and current_page 7 it becomes 5 and only Previous stays
// enabled.
void update_pages(ThumbnailPrintJob* job) {
    const int32_t pages = page_count(*job);
    if (job->current_page > pages) job->current_page = pages;
    if (job->current_page < 1) job->current_page = 1;
    show_number(job->dialog, kPageCount, pages);
    show_number(job->dialog, kCurrentPage, job->current_page);
    EnableWindow(GetDlgItem(job->dialog, kPreviousPage), job->current_page > 1);
    EnableWindow(GetDlgItem(job->dialog, kNextPage), job->current_page < pages);
    if (job->preview) InvalidateRect(job->preview, nullptr, TRUE);
}

void draw_caption(HDC dc, const CellRect& cell, int32_t x, int32_t y, const char16_t* name) {
    RECT r = {x + cell.caption_left, y + cell.caption_top, x + cell.caption_right, y + cell.caption_bottom};
    DrawTextW(dc, wide(name), -1, &r, kCaptionFormat);
}

// The page frame is always drawn, an empty one before a printer is measured; cells are drawn for
// current_page only.
void paint_preview(ThumbnailPrintJob* job, HDC dc) {
    const ThumbnailLayout& l = job->layout;
    paint_page_frame(dc, job->laid_out ? l.frame : PageFrame{});
    if (!job->laid_out || page_count(*job) == 0) return;
    HGDIOBJ old_font = SelectObject(dc, job->preview_font);
    const int old_mode = SetStretchBltMode(dc, HALFTONE);
    // HALFTONE stretching needs the brush origin set after the mode is chosen, or the halftone
    // pattern can be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    const int old_bk = SetBkMode(dc, TRANSPARENT);
    const int32_t first = first_item_of_page(l, job->current_page);
    const int32_t count = items_on_page(l, job->current_page);
    const int32_t x = l.frame.left + l.preview_margin_left;
    const int32_t y = l.frame.top + l.preview_margin_top;
    int32_t cell = 0;
    for (int32_t i = first; i < first + count; ++i) {
        const FileEntry& e = job->state->entries[job->slots[i].entry];
        // A file without thumbnail bits is skipped without taking a cell, so the next picture
        // moves into its place; cell counts drawn pictures, not positions.
        if (!e.thumbnail_bits) continue;
        const CellRect c = preview_cell(l, job->items[i], cell++);
        StretchDIBits(dc, x + c.picture_x, y + c.picture_y, c.picture_width, c.picture_height, 0, 0,
                      e.thumbnail_header.width, e.thumbnail_header.height, e.thumbnail_bits,
                      reinterpret_cast<const BITMAPINFO*>(&e.thumbnail_header), DIB_RGB_COLORS, SRCCOPY);
        draw_caption(dc, c, x, y, e.name);
    }
    // Background mode, stretch mode and font are restored so the paint DC is handed back as
    // received.
    SetBkMode(dc, old_bk);
    SetStretchBltMode(dc, old_mode);
    SelectObject(dc, old_font);
}

LRESULT CALLBACK preview_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // The job passed as the last argument of CreateWindowExW is stored at WM_NCCREATE, so every
    // later WM_PAINT finds it; a paint with no job only validates the window.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (auto* job = reinterpret_cast<ThumbnailPrintJob*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            paint_preview(job, dc);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Registered on each opening and unregistered in destroy_job once the preview window is gone.
void register_preview_class() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = preview_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kThumbnailPreviewClass;
    RegisterClassExW(&wc);
}

// The last component of the view's folder.
std::wstring document_name(const ThumbnailPrintJob& job) {
    // Trailing backslashes are stripped only while more than three characters remain, so a drive
    // root keeps its backslash; "D:\photos\" becomes "D:\photos" and names the document "photos".
    std::wstring folder = wide(job.state->folder);
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return PathFindFileNameW(folder.c_str());
}

// kUnreadable skips one file and lets the job go on; kFailed stops the whole document.
enum class CellPrinted { kDrawn, kUnreadable, kFailed };

// Draws one image file at full size into its cell with its name under it.
CellPrinted print_one(HDC dc, const ThumbnailPrintJob& job, int32_t item, const CellRect& c, int32_t x,
                      int32_t y) {
    const FileEntry& e = job.state->entries[job.slots[item].entry];
    std::wstring path = wide(job.state->folder);
    // A backslash is added only when the folder does not already end in one.
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path += wide(e.name);
    // The guard holds the process lock until return, across load, drawing and release, so no other
    // load can replace the image between load_image_24 and StretchDIBits.
    ProcessLockGuard hold;
    int32_t loaded = 0;
    LoadedImage* image = load_image_24(nullptr, 0, std::u16string(path.begin(), path.end()), &loaded);
    // A file that fails to load still has its load result released before it is skipped.
    if (!loaded || !image || !image->pixels) {
        release_load_result();
        return CellPrinted::kUnreadable;
    }
    // The rows belong to the last load, which the lock keeps: drawn before any other load runs.
    const int drawn =
        StretchDIBits(dc, x + c.picture_x, y + c.picture_y, c.picture_width, c.picture_height, 0, 0,
                      image->info.width, image->info.height, image->pixels,
                      reinterpret_cast<const BITMAPINFO*>(&image->info), DIB_RGB_COLORS, SRCCOPY);
    release_load_result();
    // StretchDIBits returns the number of scan lines drawn, so 0 counts as a failure as well as
    // GDI_ERROR.
    if (drawn == 0 || drawn == static_cast<int>(GDI_ERROR)) return CellPrinted::kFailed;
    RECT r = {x + c.caption_left, y + c.caption_top, x + c.caption_right, y + c.caption_bottom};
    if (!DrawTextW(dc, wide(e.name), -1, &r, kCaptionFormat)) return CellPrinted::kFailed;
    return CellPrinted::kDrawn;
}

// Every call of the job is checked; a job that fails part-way is aborted, so that the spooler
// drops it instead of waiting for its end, and the caller reports it.
bool print_pages(ThumbnailPrintJob* job, HDC dc, int32_t from, int32_t to) {
    const ThumbnailLayout& l = job->layout;
    const std::wstring name = document_name(*job);
    DOCINFOW doc = {};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = name.c_str();
    if (StartDocW(dc, &doc) <= 0) return false;
    int32_t x = 0, y = 0;
    // One grid origin serves every page of the document.
    printed_grid_origin(l, &x, &y);
    // The requested range may run past the last page; the loop ends at the first page whose first
    // item lies beyond item_count, so pages 3 to 9 of a 4-page layout print pages 3 and 4.
    for (int32_t page = from; page <= to && first_item_of_page(l, page) < l.item_count; ++page) {
        if (StartPage(dc) <= 0) {
            AbortDoc(dc);
            return false;
        }
        const int32_t first = first_item_of_page(l, page);
        const int32_t count = items_on_page(l, page);
        int32_t cell = 0;
        for (int32_t i = first; i < first + count; ++i) {
            const CellRect c = printer_cell(l, job->items[i], cell);
            const CellPrinted printed = print_one(dc, *job, i, c, x, y);
            if (printed == CellPrinted::kFailed) {
                AbortDoc(dc);
                return false;
            }
            // Only a drawn cell advances cell, so an unreadable file leaves no gap on paper.
            if (printed == CellPrinted::kDrawn) ++cell;
        }
        if (EndPage(dc) <= 0) {
            AbortDoc(dc);
            return false;
        }
    }
    return EndDoc(dc) > 0;
}

// The printer dialog stores page numbers as WORDs, so the count is clamped to 1..65535: 0 pages
// pass 1, and 70000 pass 65535.
void print_thumbnails(ThumbnailPrintJob* job) {
    const int32_t pages = page_count(*job);
    PRINTDLGW pd;
    const PrinterChoice choice = choose_printer(job->dialog, 0,
                                                static_cast<WORD>(pages < 1        ? 1
                                                                  : pages > 0xFFFF ? 0xFFFF
                                                                                   : pages),
                                                &pd);
    if (choice == PrinterChoice::kCancelled) return;
    if (choice == PrinterChoice::kCannotPrint) {
        show_error_message(job->dialog, kErrorPrint);
        return;
    }
    HDC dc = pd.hDC;
    // Relaid with the printer just chosen, whose paper and resolution may differ from the one
    // measured before; the page count is read again after this.
    layout_with_printer(job, dc);
    // Stretch mode, brush origin, background mode and font are set once for the whole document;
    // print_one draws with them.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old_font = SelectObject(dc, job->printer_font);
    int32_t from = 1;
    int32_t to = page_count(*job);
    // Without PD_PAGENUMS every page is printed, 1 through the count of the new layout.
    if (pd.Flags & PD_PAGENUMS) {
        from = pd.nFromPage;
        to = pd.nToPage;
    }
    const bool printed = print_pages(job, dc, from, to);
    SelectObject(dc, old_font);
    // The DC from the printer dialog is deleted whether or not printing succeeded.
    DeleteDC(dc);
    // Refreshed because the relayout may have changed the page count.
    update_pages(job);
    if (!printed) show_error_message(job->dialog, kErrorPrint);
}

// Margins travel in hundredths of a millimetre, as PSD_INHUNDREDTHSOFMILLIMETERS declares, with
// the measured printer minimum given to the dialog as a floor.
void page_setup(ThumbnailPrintJob* job) {
    PAGESETUPDLGW ps = {};
    ps.lStructSize = sizeof(ps);
    ps.hwndOwner = job->dialog;
    copy_kept_printer_handles(&ps.hDevMode, &ps.hDevNames);
    ps.Flags = PSD_MINMARGINS | PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
    const PrintMargins minimum = job->printer_minimum;
    const PrintMargins user = user_print_margins();
    ps.rtMinMargin = {minimum.left, minimum.top, minimum.right, minimum.bottom};
    ps.rtMargin = {user.left, user.top, user.right, user.bottom};
    // On cancel the handle copies handed to the dialog are freed; on success they become the kept
    // printer handles.
    if (!run_page_setup_dialog(&ps)) {
        free_printer_handle_copies(ps.hDevMode, ps.hDevNames);
        return;
    }
    HGLOBAL devmode = ps.hDevMode;
    keep_printer_handles(devmode, ps.hDevNames);
    set_user_print_margins({ps.rtMargin.left, ps.rtMargin.top, ps.rtMargin.right, ps.rtMargin.bottom});
    // The pages are relaid only when a printer DC can be made from the kept handles; otherwise the
    // old layout stays and update_pages only refreshes.
    if (HDC dc = create_kept_printer_dc(false)) {
        layout_with_printer(job, dc);
        DeleteDC(dc);
    }
    update_pages(job);
}

// Runs on every EN_UPDATE. Non-numeric text, or a value equal to the setting, changes nothing. A
// typed value is clamped; when the clamped value equals the current setting, nothing changes and
// the edit keeps the typed text until write_columns rewrites it at focus loss. Otherwise the
// up-down control is moved to match, and pages are relaid only once a printer has been measured.
void columns_typed(ThumbnailPrintJob* job) {
    if (job->writing_columns) return;
    BOOL ok = FALSE;
    const int typed = static_cast<int>(GetDlgItemInt(job->dialog, kColumnsEdit, &ok, TRUE));
    if (!ok || typed == column_setting()) return;
    const int32_t columns = clamp_print_columns(typed);
    if (columns == column_setting()) return;
    column_setting() = columns;
    SendDlgItemMessageW(job->dialog, kColumnsUpDown, UDM_SETPOS, 0, MAKELPARAM(columns, 0));
    if (job->laid_out) relayout(job);
    update_pages(job);
}

// At focus loss this replaces out-of-range or unfinished text with the column count actually used.
void write_columns(ThumbnailPrintJob* job) {
    job->writing_columns = true;
    SetDlgItemInt(job->dialog, kColumnsEdit, static_cast<UINT>(column_setting()), FALSE);
    job->writing_columns = false;
}

// Returns false before anything is stored in DWLP_USER, so a refused start leaves destroy_job
// nothing to free.
bool init_dialog(HWND dialog) {
    // View index 1 when active_view is nonzero, else 0.
    const int view = g_shell.active_view ? 1 : 0;
    const ViewState& state = view_state(view);
    // The list of a view that is building may be replaced under the dialog.
    if (!state.entries || state.busy != kViewIdle || g_shell.view_busy[view]) return false;
    auto* job = new (std::nothrow) ThumbnailPrintJob();
    if (!job) return false;
    if (!allocate_items(job, state.count)) {
        delete job;
        return false;
    }
    job->dialog = dialog;
    job->view = view;
    job->state = &state;
    // All files are printed when nothing or everything is marked; the Marked option is then
    // disabled.
    job->all_files = state.marked_count == 0 || state.marked_count >= state.count;
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(job));
    column_setting() = clamp_print_columns(column_setting());
    // Without a printer DC the dialog opens with laid_out false, 0 pages and an empty frame, until
    // page setup or printing measures a printer.
    if (HDC dc = create_kept_printer_dc(true)) {
        layout_with_printer(job, dc);
        DeleteDC(dc);
    }
    register_preview_class();
    job->preview = CreateWindowExW(
        WS_EX_STATICEDGE, kThumbnailPreviewClass, L"", WS_CHILD | WS_VISIBLE, 7, 7, 402, 402, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPrintPreviewId)), GetModuleHandleW(nullptr), job);
    CheckRadioButton(dialog, kAllFiles, kMarkedFiles, job->all_files ? kAllFiles : kMarkedFiles);
    if (job->all_files) EnableWindow(GetDlgItem(dialog, kMarkedFiles), FALSE);
    // The column edit accepts at most two characters.
    SendDlgItemMessageW(dialog, kColumnsEdit, EM_LIMITTEXT, 2, 0);
    SendDlgItemMessageW(dialog, kColumnsUpDown, UDM_SETRANGE, 0,
                        MAKELPARAM(kMaxPrintColumns, kMinPrintColumns));
    SendDlgItemMessageW(dialog, kColumnsUpDown, UDM_SETPOS, 0, MAKELPARAM(column_setting(), 0));
    write_columns(job);
    job->current_page = 1;
    update_pages(job);
    return true;
}

// DWLP_USER is cleared first, so messages arriving during teardown see no job. The preview is
// destroyed before its class is unregistered, because a class that still has a window cannot be
// unregistered.
void destroy_job(HWND dialog) {
    auto* job = reinterpret_cast<ThumbnailPrintJob*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!job) return;
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
    if (job->preview) DestroyWindow(job->preview);
    if (job->printer_font) DeleteObject(job->printer_font);
    if (job->preview_font) DeleteObject(job->preview_font);
    UnregisterClassW(kThumbnailPreviewClass, GetModuleHandleW(nullptr));
    free_items(job);
    delete job;
}

// A click on the option already chosen changes nothing.
void choose_files(ThumbnailPrintJob* job, bool all) {
    if (job->all_files == all) return;
    job->all_files = all;
    if (job->laid_out) relayout(job);
    update_pages(job);
}

}  // namespace

INT_PTR CALLBACK thumbnail_print_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    // Null until init_dialog stores the job and after destroy_job clears it, so WM_COMMAND checks
    // it first.
    auto* job = reinterpret_cast<ThumbnailPrintJob*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            // A refused start ends the dialog with -1; TRUE still lets the dialog manager set the
            // default focus.
            if (!init_dialog(dialog)) EndDialog(dialog, -1);
            return TRUE;
        case WM_DESTROY: destroy_job(dialog); return FALSE;
        case WM_COMMAND: {
            if (!job) return FALSE;
            const int id = LOWORD(wparam);
            const int code = HIWORD(wparam);
            switch (id) {
                case kAllFiles:
                case kMarkedFiles:
                    if (code == BN_CLICKED) choose_files(job, id == kAllFiles);
                    return TRUE;
                case kColumnsEdit:
                    if (code == EN_UPDATE) columns_typed(job);
                    if (code == EN_KILLFOCUS) write_columns(job);
                    return TRUE;
                case kPreviousPage:
                case kNextPage: {
                    // Previous and Next move one page only within 1..page_count; at either end the
                    // click just refreshes.
                    const int32_t page = job->current_page + (id == kNextPage ? 1 : -1);
                    if (page >= 1 && page <= page_count(*job)) job->current_page = page;
                    update_pages(job);
                    return TRUE;
                }
                case kPageSetup: page_setup(job); return TRUE;
                case kPrint: print_thumbnails(job); return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
                default: return FALSE;
            }
        }
        default: return FALSE;
    }
}
