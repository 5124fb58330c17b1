/*
 * Holds the one image window's state and the routines that change its current image.
 * install_edit_image takes over a loaded bitmap and its rows. set_current_image_info copies the
 * describing fields and drives the undo history. release_current_image and drop_edit_selection
 * give the GDI objects up. The memory DC holds whichever bitmap is on show, the plain image or the
 * selection overlay, so a bitmap is selected out of it before it is deleted or rewritten. Error
 * boxes go through report_view_error, which defers them while an EditLockScope holds the process
 * lock.
 */
#include "imagewin/edit_state.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/file_type.h"
#include "common/stride.h"
#include "common/win/error_message.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "imagewin/edit_window_record.h"

// The single instance that every image-window routine reads and writes.
EditState g_edit_state;

namespace {

// Error boxes raised from this file are owned by the image window.
HWND box_owner() {
    return g_edit_state.image_window;
}

// Only the first selection's previous object is remembered as the DC's initial bitmap, because
// later selections hand back image bitmaps; release_current_image puts that initial one back.
// Nothing happens without a DC or a bitmap.
void select_into_memory_dc(HBITMAP bitmap) {
    EditState& s = g_edit_state;
    if (!s.memory_dc || !bitmap) return;
    HGDIOBJ previous = SelectObject(s.memory_dc, bitmap);
    if (!s.dc_initial_bitmap) s.dc_initial_bitmap = static_cast<HBITMAP>(previous);
}

// Copies at most kEditPathChars - 1 characters and always terminates, so longer text is cut; with
// room for 4, u"abcdef" becomes u"abc".
void copy_path(char16_t (&out)[kEditPathChars], const char16_t* text) {
    size_t n = 0;
    while (text[n] && n + 1 < kEditPathChars) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

// Returns the text after the last backslash or slash: u"C:\\a\\b.png" gives u"b.png", a path
// without either is returned whole, and one ending in a separator gives an empty name.
const char16_t* file_name_part(const char16_t* path) {
    const char16_t* name = path;
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'\\' || *p == u'/') name = p + 1;
    return name;
}

// The file is opened only to read its last-write time; false when it cannot be opened or the time
// cannot be read.
bool read_file_time(FILETIME* time) {
    HANDLE file = CreateFileW(wide(g_edit_state.image.path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileTime(file, nullptr, nullptr, time) != 0;
    CloseHandle(file);
    return ok;
}

// The selection's view through the selection tool (see EditToolTable); without one the image
// rows are copied unchanged (8-bit ones through their palette).
void render_selection_overlay(const uint8_t* mask, uint8_t* out_rows, const uint8_t* image_rows,
                              int32_t width, int32_t height, int32_t bit_count, const RgbQuad* palette) {
    const EditToolTable& tools = g_edit_window.tools;
    if (tools.render_selection_overlay) {
        tools.render_selection_overlay(mask, out_rows, image_rows, width, height, bit_count, palette);
        return;
    }
    // The output rows are always 24-bit, so for 24-bit input the strides match and all rows go in
    // one copy.
    const int64_t out_stride = row_stride_bytes(width, 24);
    if (bit_count == 24) {
        std::memcpy(out_rows, image_rows, size_t(out_stride * height));
        return;
    }
    if (bit_count != 8 || !palette) return;
    // Each 8-bit index picks a palette entry, written as blue, green, red, the byte order of
    // 24-bit DIB rows.
    const int64_t in_stride = row_stride_bytes(width, 8);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x) {
            const RgbQuad& q = palette[image_rows[row * in_stride + x]];
            uint8_t* out = out_rows + row * out_stride + x * 3;
            out[0] = q.blue;
            out[1] = q.green;
            out[2] = q.red;
        }
}

}  // namespace

// Builds the step from the current description and row pointer; after release_current_image the
// row pointer is null.
StepImage shown_step_image() {
    const EditState& s = g_edit_state;
    StepImage step;
    step.header.width = s.image.width;
    step.header.height = s.image.height;
    step.header.bit_count = s.image.bit_count;
    step.palette = s.image.palette;
    step.bits = s.bits;
    return step;
}

// The counter lets scopes nest; report_view_error defers boxes while it is above zero.
EditLockScope::EditLockScope() {
    process_lock_enter();
    ++g_edit_window.deferred_error.lock_scopes;
}

// The lock is left before any box is shown, so a modal box never runs under it. Only the outermost
// scope shows the stored error, and the code goes back to -1 first so that it is shown once.
EditLockScope::~EditLockScope() {
    --g_edit_window.deferred_error.lock_scopes;
    process_lock_leave();
    if (g_edit_window.deferred_error.lock_scopes == 0 && g_edit_window.deferred_error.code >= 0) {
        const int code = g_edit_window.deferred_error.code;
        g_edit_window.deferred_error.code = -1;
        show_view_error(g_edit_window.deferred_error.owner, code);
    }
}

// A deferred code of -1 means that nothing is waiting.
void report_view_error(HWND owner, int code) {
    if (g_edit_window.deferred_error.lock_scopes > 0) {
        // The first failure is the one the user is told about.
        if (g_edit_window.deferred_error.code < 0) {
            g_edit_window.deferred_error.code = code;
            g_edit_window.deferred_error.owner = owner;
        }
        return;
    }
    show_view_error(owner, code);
}

// Stores the image still on show as the first step, then releases it, then takes over the new one.
// Without a loaded image nothing is pushed or released.
UndoResult install_edit_image(const LoadedImage& image, bool push_first_step, bool drop_selection) {
    EditState& s = g_edit_state;
    UndoResult result = UndoResult::ok;
    if (edit_image_loaded()) {
        if (push_first_step && s.history.step_count() == 0) {
            result = history_push_step(s.history, shown_step_image(), u"元の画像");
            // Without the image before it the change could never be undone: it is not made.
            if (result != UndoResult::ok) {
                report_view_error(box_owner(), undo_error_box_code(result));
                return result;
            }
        }
        release_current_image();
        if (drop_selection) drop_edit_selection();
    }
    s.bitmap = reinterpret_cast<HBITMAP>(image.bitmap);
    std::memcpy(s.image.palette, image.palette, sizeof s.image.palette);
    s.bits = image.pixels;
    // The overlay is rendered from these: they must describe the new bitmap before it is.
    s.image.width = image.info.width;
    s.image.height = image.info.height;
    s.image.bit_count = image.info.bit_count;

    // In the edit window, when a mask and an overlay exist, the overlay is redrawn for the new
    // image and shown instead when show_selection is set. If the redraw fails, the plain bitmap is
    // shown.
    HBITMAP shown = s.bitmap;
    if (s.window_kind == 1 && s.selection.selection_mask && s.selection.selection_overlay.valid()) {
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = image.info.width;
        header.biHeight = image.info.height;
        header.biPlanes = 1;
        header.biBitCount = image.info.bit_count;
        if (refresh_selection_overlay(header) && s.selection.show_selection)
            shown = s.selection.selection_overlay.get();
    }
    select_into_memory_dc(shown);
    return result;
}

UndoResult set_current_image_info(const LoadedImage& image, const char16_t* path, int32_t history_mode,
                                  const char16_t* step_name, uint32_t reset_choices) {
    EditState& s = g_edit_state;
    s.image.width = image.info.width;
    s.image.height = image.info.height;
    s.image.bit_count = image.info.bit_count;
    // Negative resolutions are stored as 0.
    s.image.x_resolution = image.info.x_pels_per_meter < 0 ? 0 : image.info.x_pels_per_meter;
    s.image.y_resolution = image.info.y_pels_per_meter < 0 ? 0 : image.info.y_pels_per_meter;
    s.image.source_bits = image.source_bits;
    s.image.file_size = static_cast<int32_t>(image.file_size);
    s.image.source_format = image.format;
    // A lossless JPEG save needs a JPEG source, so for any other format that choice falls back to
    // plain JPEG.
    if (s.image.source_format != kFileJpeg && s.save.save_format == kSaveFormatLosslessJpeg)
        s.save.save_format = kSaveFormatJpeg;
    // Only a named file replaces the path, the file time and the turned flag.
    if (path) {
        s.image.file_time = image.last_write_time;
        s.file_turned_since_load = false;
        copy_path(s.image.path, path);
        copy_path(s.image.file_name, file_name_part(s.image.path));
    }
    // With the default flag, a path gives 7, which resets all three choices, and a null path gives
    // 0; explicit bits are used as given.
    if (reset_choices == kResetChoicesByPath) reset_choices = path ? kResetAllSaveChoices : 0;
    if (reset_choices & kResetLossless) s.save_choices.lossless_operation = 0;
    if (reset_choices & kResetComment) s.save_choices.insert_comment = 0;
    if (reset_choices & kResetTransparency) s.save_choices.transparent = 0;
    // kHistoryLeave and unknown modes leave the history alone; a push stores the image now on show
    // under step_name, or an empty name.
    switch (history_mode) {
        case kHistoryClear: history_clear(s.history, s.image.source_format); break;
        case kHistoryPush:
            return history_push_step(s.history, shown_step_image(), step_name ? step_name : u"");
        default: break;
    }
    return UndoResult::ok;
}

void release_current_image() {
    EditState& s = g_edit_state;
    // The initial bitmap goes back first, so that the current bitmap is no longer selected when it
    // is deleted.
    if (s.memory_dc && s.dc_initial_bitmap) SelectObject(s.memory_dc, s.dc_initial_bitmap);
    EditAnimation& a = s.animation;
    if (a.animated) {
        if (s.image_window) KillTimer(s.image_window, kAnimationTimerId);
        // The reader may hand the image's own bitmap out as a frame too: each handle goes once.
        for (int32_t i = 0; i < kEditMaxFrames; ++i) {
            HBITMAP frame = a.frame_bitmaps[i];
            if (!frame) continue;
            // With the table {A, B, A} and B as the image's bitmap, A is deleted once here and B
            // is deleted only by the deletion below.
            bool seen = frame == s.bitmap;
            for (int32_t j = 0; j < i && !seen; ++j) seen = a.frame_bitmaps[j] == frame;
            if (!seen) DeleteObject(frame);
            a.frame_bitmaps[i] = nullptr;
        }
        // Clears every frame table and counter, so animated reads false.
        a = EditAnimation{};
    }
    if (s.bitmap) DeleteObject(s.bitmap);
    s.bitmap = nullptr;
    s.bits = nullptr;
}

void drop_edit_selection() {
    EditState& s = g_edit_state;
    EditSelection& selection = s.selection;
    // The copy may be the bitmap the first view shows: the plain image goes back first.
    if (selection.selection_overlay.valid() && s.memory_dc && s.bitmap &&
        GetCurrentObject(s.memory_dc, OBJ_BITMAP) == selection.selection_overlay.get())
        SelectObject(s.memory_dc, s.bitmap);
    // Resetting deletes the overlay bitmap and frees the mask.
    selection.selection_overlay.reset();
    selection.selection_mask.reset();
}

// Renders the mask and image into a temporary 24-bit buffer sized from the current description,
// then writes it into the existing overlay bitmap.
bool refresh_selection_overlay(const BITMAPINFOHEADER& header) {
    EditState& s = g_edit_state;
    const int64_t stride = row_stride_bytes(s.image.width, 24);
    const int64_t bytes = stride * s.image.height;
    uint8_t* buffer = nullptr;
    // Zero, negative or oversized sizes leave the buffer null and are reported as a memory
    // shortage. For example, a width of 3 gives 9 bytes padded to a 12-byte stride, so a height of
    // 2 gives 24 bytes.
    if (bytes > 0 && uint64_t(bytes) <= SIZE_MAX) buffer = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    if (!buffer) {
        report_view_error(box_owner(), kErrorMemory);
        return false;
    }
    render_selection_overlay(s.selection.selection_mask.get(), buffer, s.bits, s.image.width, s.image.height,
                             s.image.bit_count, s.image.palette);
    // A bitmap selected into a DC cannot be the target of SetDIBits.
    if (s.selection.show_selection && s.memory_dc && s.bitmap) SelectObject(s.memory_dc, s.bitmap);
    // The rendered rows are 24-bit whatever the image's depth.
    BITMAPINFO info = {};
    info.bmiHeader = header;
    info.bmiHeader.biBitCount = 24;
    // 24-bit rows carry no colour table.
    info.bmiHeader.biClrUsed = 0;
    SetDIBits(s.memory_dc, s.selection.selection_overlay.get(), 0, UINT(s.image.height), buffer, &info,
              DIB_RGB_COLORS);
    std::free(buffer);
    return true;
}

int show_view_error(HWND owner, int code) {
    EditState& s = g_edit_state;
    // Warnings get a warning icon and their own caption. Known codes use the program's texts, and
    // every other code, including kErrorConversionBusy, shows "Error".
    const bool warning = code == kWarningInputFolderChanged || code == kWarningHtmlTagWrite;
    const bool known = code >= 0 && code < kErrorCodeCount && code != kErrorConversionBusy;
    const wchar_t* text = known ? error_message_text(code) : L"Error";
    const wchar_t* caption = warning ? L"Pexaron" : L"Error";
    const UINT style = (warning ? MB_ICONWARNING : MB_ICONERROR) | MB_SETFOREGROUND;
    // ShowCursor keeps a display count; the loop raises it until it is zero or more, so the cursor
    // that the single view hid is visible over the box.
    if (s.window_kind == 0)
        while (ShowCursor(TRUE) < 0) {
        }
    // Only a list that was enabled is disabled, and it is enabled again afterwards, so a list
    // already disabled elsewhere stays disabled.
    const bool disable = s.file_list_window && IsWindowEnabled(s.file_list_window);
    if (disable) EnableWindow(s.file_list_window, FALSE);
    const int answer = app_message_box(owner, text, caption, style);
    if (disable) EnableWindow(s.file_list_window, TRUE);
    return answer;
}

// When the file cannot be read, file_time is left as it was.
void refresh_file_time() {
    FILETIME time;
    if (read_file_time(&time))
        g_edit_state.image.file_time = FileTime{time.dwLowDateTime, time.dwHighDateTime};
}

int file_time_changed(bool update) {
    FILETIME time;
    if (!read_file_time(&time)) return -1;
    FileTime& known = g_edit_state.image.file_time;
    // The stored time is replaced only when it differs and `update` is set.
    if (known.low == time.dwLowDateTime && known.high == time.dwHighDateTime) return 0;
    if (update) known = FileTime{time.dwLowDateTime, time.dwHighDateTime};
    return 1;
}
