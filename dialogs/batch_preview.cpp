// Dialog 6600, the output preview: one target converted exactly as a run would, shown with its
// zoom and file size, stepped through the targets with the arrow keys or the mouse. Only a
// temporary file is written, and it goes as soon as it has been loaded.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "common/win/error_message.h"
#include "common/win/wide_text.h"
#include "dialogs/batch_files.h"
#include "dialogs/batch_window_internal.h"
#include "dialogs/core/batch_pipeline.h"
#include "dialogs/core/batch_preview_rules.h"
#include "dialogs/core/rename_names.h"
#include "shell/shell_helpers.h"

namespace {

using namespace batch_ids;

// State of the one preview dialog. It lives on the stack of open_output_preview and reaches the
// dialog procedure through lparam; the hook and the picture window reach it through
// g_open_preview.
struct Preview {
    BatchWindow* batch = nullptr;
    BatchJob* job = nullptr;
    std::u16string temp_folder;
    std::string comment;
    bool selected_only = false;
    // Index into batch->records of the target on show; -1 until batch_preview_step finds a first
    // target.
    int32_t current = -1;
    HWND dialog = nullptr;
    // Thread keyboard hook, installed only after the first image shows and removed in WM_DESTROY.
    HHOOK hook = nullptr;
    // The display copy: header and palette of the loaded result, and its rows.
    BITMAPINFOHEADER header = {};
    // All 256 entries are copied whatever the bit depth, so the palette is always complete for
    // StretchDIBits.
    RGBQUAD palette[256] = {};
    BatchPixels pixels;
};

// The one open preview (the batch thread runs at most one modal loop of it).
Preview* g_open_preview = nullptr;

// Returns 0 when the attributes cannot be read, so the title then shows a size of zero. Example:
// high 1, low 5 gives 4294967301.
uint64_t size_of_file(const std::u16string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Converts the current record as a run would and loads the result; false when there is none.
bool convert_current(Preview* p, BatchImage* image, uint64_t* file_bytes) {
    BatchWindow* b = p->batch;
    // A name that cannot be joined to the input folder fails before any temp file exists.
    const std::optional<std::u16string> input =
        join_folder_name(b->input_folder, b->records[size_t(p->current)].name);
    if (!input) return false;
    Win32BatchFileOps ops;
    std::u16string temp;
    // From here on, every path out deletes the temp file.
    if (!ops.make_temp_file(p->temp_folder, &temp)) return false;
    bool ok = false;
    // A JPEG transform needs a second scratch file; if that cannot be made, ok stays false.
    if (b->settings.format == kBatchFormatJpegTransform) {
        std::u16string scratch;
        if (ops.make_temp_file(p->temp_folder, &scratch)) {
            ok = p->job->transform_to_temp(*input, temp, scratch, p->comment).ok;
            (void)ops.delete_file(scratch);
        }
    } else {
        ok = p->job->convert_to_temp(*input, temp, p->comment).ok;
    }
    if (ok) {
        *file_bytes = size_of_file(temp);
        ok = p->job->load_batch_image(temp, image);
    }
    (void)ops.delete_file(temp);
    return ok;
}

// On failure the error is shown and header, palette and pixels keep the previous image, because
// the return comes before any of them is touched.
bool show_preview_file(Preview* p) {
    BatchImage image;
    uint64_t file_bytes = 0;
    if (!convert_current(p, &image, &file_bytes)) {
        show_error_message(p->dialog, kErrorImageDisplay);
        return false;
    }
    // The header is rebuilt from zero, so no field of the previous image survives. With a positive
    // biHeight, GDI reads the rows bottom-up.
    std::memset(&p->header, 0, sizeof p->header);
    p->header.biSize = sizeof p->header;
    p->header.biWidth = image.width;
    p->header.biHeight = image.height;
    p->header.biPlanes = 1;
    p->header.biBitCount = static_cast<WORD>(image.bits);
    p->header.biCompression = BI_RGB;
    static_assert(sizeof(RGBQUAD) == sizeof(RgbQuad), "palette entries are four bytes");
    std::memcpy(p->palette, image.palette, sizeof p->palette);
    // The rows are moved, not copied, so the display copy owns them.
    p->pixels = std::move(image.pixels);
    HWND picture = GetDlgItem(p->dialog, kPreviewPicture);
    // Repaints at once with the new image, before the control and the window are resized.
    InvalidateRect(picture, nullptr, FALSE);
    UpdateWindow(picture);

    // Adjusting an empty rect yields negative left and top and positive right and bottom, so width
    // and height give the caption and border size of a dialog with these styles.
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, FALSE, 0);
    RECT work = {};
    get_monitor_rects(p->batch->window, &work, nullptr);
    RECT now = {};
    GetWindowRect(p->dialog, &now);
    // The rules module turns the image size, that frame size, the work area of the batch window's
    // monitor, the current window rect and the minimum window width into a display size, a window
    // rect and a zoom percent.
    const BatchPreviewLayout layout =
        batch_preview_layout(image.width, image.height, frame.right - frame.left, frame.bottom - frame.top,
                             {work.left, work.top, work.right, work.bottom},
                             {now.left, now.top, now.right, now.bottom}, GetSystemMetrics(SM_CXMIN));
    SetWindowPos(picture, nullptr, 0, 0, layout.display_width, layout.display_height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(p->dialog, nullptr, layout.window.left, layout.window.top, layout.window.width(),
                 layout.window.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(p->dialog, wide(batch_preview_title(layout.percent, file_bytes)));
    return true;
}

// Out of range, negative or unchanged results leave the display as it is. A failed show is ignored
// here because show_preview_file has already reported it.
void step_preview(Preview* p, BatchPreviewStep step) {
    BatchWindow* b = p->batch;
    const int32_t found =
        batch_preview_step(b->records, b->settings.format, p->selected_only, p->current, step);
    if (found == p->current || found < 0 || size_t(found) >= b->records.size()) return;
    p->current = found;
    (void)show_preview_file(p);
}

// Bit 31 of flags is set on key-up, so only presses and auto-repeats step. Down goes to next, Up
// to previous, Left to first and Right to last.
LRESULT CALLBACK preview_key_hook(int code, WPARAM key, LPARAM flags) noexcept {
    // Key-downs, repeats included (bit 31 clear); the key goes on to the dialog in every case.
    if (code == HC_ACTION && g_open_preview && !(flags & 0x80000000)) {
        switch (key) {
            case VK_DOWN: step_preview(g_open_preview, BatchPreviewStep::next); break;
            case VK_UP: step_preview(g_open_preview, BatchPreviewStep::previous); break;
            case VK_LEFT: step_preview(g_open_preview, BatchPreviewStep::first); break;
            case VK_RIGHT: step_preview(g_open_preview, BatchPreviewStep::last); break;
            default: break;
        }
    }
    return CallNextHookEx(nullptr, code, key, flags);
}

// Paints the whole client area itself, which is why WM_ERASEBKGND is swallowed. With no image it
// fills everything in the button face colour; otherwise it fills the margins around the placed
// image and draws the image once.
void paint_preview_image(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client = {};
    GetClientRect(window, &client);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    Preview* p = g_open_preview;
    if (!p || p->pixels.empty()) {
        FillRect(dc, &client, face);
        EndPaint(window, &paint);
        return;
    }
    const BatchRect at =
        batch_preview_picture_rect(client.right, client.bottom, p->header.biWidth, p->header.biHeight);
    // Top and bottom strips span the full width; left and right strips lie only between at.top and
    // at.bottom, so no pixel is filled twice.
    const RECT margins[4] = {{0, 0, client.right, at.top},
                             {0, at.bottom, client.right, client.bottom},
                             {0, at.top, at.left, at.bottom},
                             {at.right, at.top, client.right, at.bottom}};
    for (const RECT& margin : margins)
        if (margin.right > margin.left && margin.bottom > margin.top) FillRect(dc, &margin, face);
    // Lays out a BITMAPINFO with a 256-entry colour table right after the header, as
    // DIB_RGB_COLORS needs.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD palette[256];
    } info;
    info.header = p->header;
    std::memcpy(info.palette, p->palette, sizeof info.palette);
    // GDI requires the brush origin to be reset after switching to HALFTONE.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, at.left, at.top, at.width(), at.height(), 0, 0, p->header.biWidth, p->header.biHeight,
                  p->pixels.data(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    EndPaint(window, &paint);
}

INT_PTR CALLBACK preview_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG: {
            // The Preview pointer comes from DialogBoxParamW. g_open_preview is set before the
            // first show so the picture window can paint it.
            Preview* p = reinterpret_cast<Preview*>(lparam);
            p->dialog = dialog;
            g_open_preview = p;
            BatchWindow* b = p->batch;
            p->current = -1;
            const int32_t first = batch_preview_step(b->records, b->settings.format, p->selected_only, -1,
                                                     BatchPreviewStep::first);
            if (first >= 0) p->current = first;
            // If no target qualifies, or the first conversion fails, the dialog ends at once
            // without a hook.
            if (first < 0 || !show_preview_file(p)) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            // Scoped to this thread, so only keys for this thread's windows reach the hook.
            p->hook = SetWindowsHookExW(WH_KEYBOARD, preview_key_hook, nullptr, GetCurrentThreadId());
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(dialog, 0);
            return TRUE;
        case WM_DESTROY:
            // Frees the rows and the hook. g_open_preview stays set until open_output_preview
            // clears it after DialogBoxParamW returns.
            if (Preview* p = g_open_preview) {
                p->pixels.clear();
                if (p->hook) UnhookWindowsHookEx(p->hook);
                p->hook = nullptr;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

// Window procedure of the picture control: it paints the preview, a left click steps to the next
// target, and a right click posts IDCANCEL to the dialog so it closes.
LRESULT CALLBACK oprv_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_PAINT: paint_preview_image(window); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN:
            if (g_open_preview) step_preview(g_open_preview, BatchPreviewStep::next);
            return 0;
        case WM_RBUTTONDOWN:
            PostMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Reads the controls into the settings and allocates a job before the dialog opens. Job and
// Preview are locals, so they exist only while the modal loop runs.
void open_output_preview(BatchWindow* b) {
    read_batch_controls(b);
    BatchJob job;
    if (!job.alloc_batch_job(b->settings)) {
        show_error_message(b->window, kErrorMemory);
        return;
    }
    connect_batch_job(&job);
    Preview preview;
    preview.batch = b;
    preview.job = &job;
    preview.selected_only = batch_selected_only(b);
    preview.comment = batch_comment_bytes(b->settings);
    wchar_t temp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    // If the temp path cannot be read, or does not fit in MAX_PATH, the function returns without a
    // dialog or a message.
    if (n == 0 || n >= MAX_PATH) return;
    preview.temp_folder = u16(temp);
    DialogBoxParamW(g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr),
                    MAKEINTRESOURCEW(kPreviewDialog), b->window, preview_dialog_proc,
                    reinterpret_cast<LPARAM>(&preview));
    g_open_preview = nullptr;
}
