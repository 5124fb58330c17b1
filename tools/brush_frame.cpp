/*
 * Runs the frame both brush tools share. Start copies the edited image into a 24-bit working
 * buffer and a 24-bit DIB canvas. The mouse handlers then walk the brush along the pointer and
 * call the tool's dab routine at each spaced point. Each finished stroke records its dirty
 * rectangle in a StrokeHistory kept in temporary files through one static TempFileStore, then
 * copies that rectangle from the canvas into the working copy so the next stroke starts from the
 * painted result. Undo and redo go through the same store, and finishing either commits the canvas
 * as one edit step or drops it.
 */
#include "tools/brush_frame.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/conversion.h"
#include "common/stride.h"
#include "common/win/dib_section.h"
#include "common/win/process_lock.h"
#include "tools/tool_framework.h"
#include "view/core/view_mapping.h"

namespace {

// The brush waits this far beyond the pane's right and bottom edges.
constexpr int32_t kParkDistance = 128;

// Set by brush_tool_init and cleared by brush_tool_release only when it still points at the
// released context. While it is null the stroke queries at the end report 0, -1 or null.
BrushToolContext* g_open_brush = nullptr;

// Stroke files in the temporary folder: created once with a unique name, written without
// sharing, marked temporary so that the system keeps them in its cache.
class TempFileStore : public StrokeStore {
public:
    // The store is a function-local static, so this runs at program exit and closes whatever
    // handle is still open then.
    ~TempFileStore() override { close_any(); }
    // A zero length, or one that would not fit the 260-character buffer, fails. GetTempFileNameW
    // with unique number 0 creates an empty file with a new name, and CREATE_ALWAYS reopens it for
    // writing only, with no sharing. The path is handed back even when that reopen fails.
    bool create(std::u16string* path) override {
        wchar_t folder[260];
        const DWORD length = GetTempPathW(260, folder);
        if (length == 0 || length >= 260) return false;
        wchar_t name[MAX_PATH];
        if (!GetTempFileNameW(folder, L"tmp", 0, name)) return false;
        // wchar_t and char16_t are both 16-bit units on Windows, so the text passes through the
        // cast unchanged.
        path->assign(reinterpret_cast<const char16_t*>(name));
        file_ =
            CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        return file_ != INVALID_HANDLE_VALUE;
    }
    // Succeeds only when WriteFile reports success and every requested byte was written.
    bool write(const uint8_t* bytes, size_t count) override {
        DWORD written = 0;
        return WriteFile(file_, bytes, DWORD(count), &written, nullptr) && written == count;
    }
    // The member is marked invalid even when CloseHandle fails, so the destructor never closes the
    // same handle again.
    bool close_written() override {
        const bool ok = CloseHandle(file_) != FALSE;
        file_ = INVALID_HANDLE_VALUE;
        return ok;
    }
    // Opens an existing stroke file read-only, sharing it with other readers, and reports its size
    // so the caller can plan its reads and skips.
    bool open_read(const std::u16string& path, int64_t* size) override {
        file_ = CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) return false;
        LARGE_INTEGER s;
        if (!GetFileSizeEx(file_, &s)) return false;
        *size = s.QuadPart;
        return true;
    }
    // Reads in parts of at most 0x10000000 bytes (256 MiB) so each part fits a DWORD, and any
    // short read fails the whole call. For example, 600 MiB is read as 256, 256 and then 88 MiB.
    bool read(uint8_t* bytes, size_t count) override {
        while (count > 0) {
            const DWORD part = DWORD(count > 0x10000000 ? 0x10000000 : count);
            DWORD got = 0;
            if (!ReadFile(file_, bytes, part, &got, nullptr) || got != part) return false;
            bytes += part;
            count -= part;
        }
        return true;
    }
    // Moves the file position by count bytes relative to where it is now.
    bool skip(int64_t count) override {
        LARGE_INTEGER distance;
        distance.QuadPart = count;
        return SetFilePointerEx(file_, distance, nullptr, FILE_CURRENT) != FALSE;
    }
    void close_read() override { close_any(); }
    // A failed delete is not reported to the caller.
    void remove(const std::u16string& path) override { DeleteFileW(wide(path)); }

private:
    // Closes only an open handle and always leaves the member invalid, so a second call does
    // nothing.
    void close_any() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Every history call goes through this one store. It holds a single handle, so only one stroke
// file is open through it at a time.
TempFileStore& store() {
    static TempFileStore s;
    return s;
}

// Bundles the working copy and the canvas pixels with their shared size and stride. This is the
// pair of images the history saves from and restores into.
StrokeImages images_of(BrushToolContext* t) {
    return StrokeImages{t->working, t->canvas.pixels, t->width, t->height, t->stride};
}

// The pointer position sits in the low and high words of lparam. Casting each to short keeps the
// sign, so a captured pointer left of or above the pane gives negative coordinates.
POINT point_of(LPARAM lparam) {
    return POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

// Maps a pane client point to image coordinates through the current view geometry, using the
// view's own rounding biases.
POINT to_image(POINT window) {
    const ViewGeometry& v = g_edit_state.view;
    return POINT{window_to_image_x(v, window.x, window_to_image_bias_x(v)),
                 window_to_image_y(v, window.y, window_to_image_bias_y(v))};
}

// Marks the outline's window rectangle, grown by 2 pixels on each side, for repaint without
// erasing. Nothing happens when no pane is being edited.
void invalidate_brush() {
    HWND pane = edited_view_pane();
    if (!pane) return;
    RECT r = g_edit_state.tool.brush_outline;
    InflateRect(&r, 2, 2);
    InvalidateRect(pane, &r, FALSE);
}

// UpdateWindow paints the invalidated pane at once instead of waiting until the message queue is
// empty.
void repaint_whole_pane() {
    if (HWND pane = edited_view_pane()) {
        InvalidateRect(pane, nullptr, FALSE);
        UpdateWindow(pane);
    }
}

// While the tool is open, undo and redo follow the stroke history: each gets state 4 when a step
// exists in its direction and 16 otherwise.
void update_stroke_buttons(const BrushToolContext* t) {
    set_edit_toolbar_button_state(kCmdUndo, t->history.can_undo() ? 4 : 16);
    set_edit_toolbar_button_state(kCmdRedo, t->history.can_redo() ? 4 : 16);
}

// With no pane the client rectangle stays zero, so the park point is window (128, 128). For an
// 800x600 client area it is window (928, 728), mapped to image coordinates before placing. The
// parked flag tells the handlers that no outline is shown.
void park(BrushToolContext* t) {
    RECT client = {};
    if (HWND pane = edited_view_pane()) GetClientRect(pane, &client);
    const POINT far_point = to_image(POINT{client.right + kParkDistance, client.bottom + kParkDistance});
    place_brush(t, far_point.x, far_point.y);
    t->parked = true;
}

// Grows the stroke's dirty rectangle by the current square, given the image size, and then passes
// the square to the tool's dab routine if one is set. GdiFlush finishes any pending GDI drawing on
// the canvas DIB before the routine writes its pixels directly.
void run_dab(BrushToolContext* t) {
    grow_dirty_rect(&t->dirty, t->square, t->width, t->height);
    if (t->dab) {
        GdiFlush();
        const DabRect rect{t->square.left, t->square.top, t->square.right, t->square.bottom};
        t->dab(&rect);
    }
}

// LineDDA calls this for each point on the segment. A point gets a dab only when
// brush_point_gets_dab finds it far enough from the last dab at the current spacing, so dabs
// follow the spacing rather than every pixel. The outline area is invalidated both before and
// after the move.
void line_step(int x, int y, LPARAM data) {
    auto* t = reinterpret_cast<BrushToolContext*>(data);
    if (!brush_point_gets_dab(t->last_dab.x, t->last_dab.y, x, y, t->spacing)) return;
    invalidate_brush();
    place_brush(t, x, y);
    run_dab(t);
    invalidate_brush();
}

// The CALLBACK-convention entry that LineDDA requires; the context address travels in data.
VOID CALLBACK line_step_callback(int x, int y, LPARAM data) {
    line_step(x, y, data);
}

// A failed save shows an error, but the stroke stays on the canvas. The buttons are refreshed
// either way.
void stroke_history_push(BrushToolContext* t) {
    if (t->history.push(store(), images_of(t), t->dirty) == StrokePush::failed)
        show_view_error(g_edit_state.image_window, kErrorHistorySave);
    update_stroke_buttons(t);
}

// The dirty rectangle from the canvas into the working copy: the next stroke starts there.
void stroke_sync_copy(BrushToolContext* t) {
    // GdiFlush makes pending drawing into the canvas DIB complete before its bytes are copied.
    GdiFlush();
    copy_stroke_rect(t->canvas.pixels, t->working, t->height, t->stride, t->dirty);
}

// After the copy, the dirty rectangle is reset to empty for this image size, so the next stroke
// grows it from nothing.
void stroke_sync_and_empty(BrushToolContext* t) {
    stroke_sync_copy(t);
    t->dirty = empty_dirty_rect(t->width, t->height);
}

void stroke_history_clear(BrushToolContext* t) {
    t->history.clear(store());
}

// Accepts only 8-bit and 24-bit images with a positive size. A 24-bit image is copied byte for
// byte. An 8-bit one is expanded through its palette into 24-bit rows without dithering. When a
// process lock exists it is held around every read of the image bits.
bool make_working_copy(BrushToolContext* t) {
    const EditState& s = g_edit_state;
    if (!s.bits || (s.image.bit_count != 8 && s.image.bit_count != 24)) return false;
    t->width = s.image.width;
    t->height = s.image.height;
    if (t->width <= 0 || t->height <= 0) return false;
    t->stride = int32_t(row_stride_bytes(t->width, 24));
    // Computed in 64 bits so that stride times height cannot wrap around in 32-bit arithmetic.
    t->working_bytes = int64_t(t->stride) * t->height;
    t->working = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, SIZE_T(t->working_bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!t->working) return false;
    const bool locked = process_lock_exists();
    if (locked) process_lock_enter();
    bool ok = true;
    if (s.image.bit_count == 24) {
        std::memcpy(t->working, s.bits, size_t(t->working_bytes));
    } else {
        ConversionContext c;
        init_conversion_context(&c);
        c.width = t->width;
        c.height = t->height;
        c.source_bits = 8;
        c.target_bits = 24;
        c.dither_mode = kDitherNone;
        compute_row_sizes(&c);
        RgbQuad palette[256];
        // The conversion reads a local copy of the 256-entry palette.
        std::memcpy(palette, s.image.palette, sizeof palette);
        // An overflow found while computing row sizes fails the copy instead of converting.
        ok = !c.size_overflow && convert_pixel_depth(nullptr, t->working, &c, palette, s.bits);
    }
    if (locked) process_lock_leave();
    // The buffer stays allocated on failure; brush_tool_start frees it through free_working.
    return ok;
}

// Fills a 40-byte header (the BITMAPINFOHEADER size) for a 24-bit image of the working size,
// creates the DIB section and copies the working copy into it, so canvas and working copy start
// out equal. The canvas owns the DIB handle until a commit takes it or drop_canvas deletes it.
bool make_canvas(BrushToolContext* t) {
    LoadedImage& c = t->canvas;
    c = LoadedImage{};
    c.info.size = 40;
    c.info.width = t->width;
    c.info.height = t->height;
    c.info.planes = 1;
    c.info.bit_count = 24;
    // Committed as it is: whatever depth the image had, the result is a 24-bit image.
    c.source_bits = 24;
    void* pixels = nullptr;
    HBITMAP dib = create_dib(t->width, t->height, 24, nullptr, &pixels);
    if (!dib) return false;
    c.bitmap = reinterpret_cast<OsHandle>(dib);
    c.pixels = static_cast<uint8_t*>(pixels);
    std::memcpy(c.pixels, t->working, size_t(t->working_bytes));
    return true;
}

// Clears both fields after deleting, so a second call, or a call after a commit took the bitmap,
// deletes nothing.
void drop_canvas(BrushToolContext* t) {
    if (t->canvas.bitmap) DeleteObject(reinterpret_cast<HBITMAP>(t->canvas.bitmap));
    t->canvas.bitmap = 0;
    t->canvas.pixels = nullptr;
}

void free_working(BrushToolContext* t) {
    if (t->working) VirtualFree(t->working, 0, MEM_RELEASE);
    t->working = nullptr;
}

}  // namespace

// Sets the hook flag and starts with an empty 0x0 dirty rectangle. Save-as, the file list and the
// tool group get state 16 here, and brush_tool_release gives them state 4 again.
void brush_tool_init(BrushToolContext* t) {
    g_edit_state.tool.hook_armed = true;
    t->dirty = empty_dirty_rect(0, 0);
    set_edit_toolbar_button_state(kCmdSaveAs, 16);
    set_edit_toolbar_button_state(kCmdFileList, 16);
    set_tool_group_buttons_state(16);
    update_stroke_buttons(t);
    g_open_brush = t;
}

// The working copy must exist before the canvas, because make_canvas copies from it. On any
// failure both are released and the image-display error is shown.
bool brush_tool_start(BrushToolContext* t) {
    bool ok = make_working_copy(t) && make_canvas(t);
    if (ok) {
        t->tips.block = build_brush_tips(t->tips.tips);
        ok = t->tips.block != nullptr;
    }
    if (!ok) {
        drop_canvas(t);
        free_working(t);
        show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        return false;
    }
    // The kernels read the tips, images and mask through the shared brush state. Parking comes
    // after the spacing and images are set, and it places the brush without dabbing.
    g_brush_state.tips = t->tips.tips;
    t->spacing = brush_dab_spacing(t->brush_size);
    set_brush_image(t->width, t->height, t->working, t->canvas.pixels, edit_selection_mask());
    park(t);
    // Reset to an empty rectangle for the real image size, so the first stroke grows it inside the
    // image.
    t->dirty = empty_dirty_rect(t->width, t->height);
    // The returned object is kept so that brush_tool_finish can hand it to hide_tool_result.
    t->saved_work_object = show_tool_result(reinterpret_cast<HBITMAP>(t->canvas.bitmap));
    return true;
}

// A stroke still in progress is ended without being pushed, and capture is released only if the
// pane holds it. The canvas is committed only when applying, with a history index of 0 or above
// and a bitmap present. A successful commit takes the bitmap, so the fields are cleared before
// drop_canvas to keep it from being deleted.
bool brush_tool_finish(BrushToolContext* t, bool apply, const char16_t* step_name) {
    if (t->stroke_in_progress) {
        t->stroke_in_progress = false;
        if (GetCapture() == edited_view_pane()) ReleaseCapture();
    }
    hide_tool_result(t->saved_work_object);
    t->saved_work_object = nullptr;
    bool changed = false;
    if (apply && t->history.index() >= 0 && t->canvas.bitmap) {
        GdiFlush();
        if (commit_tool_result(t->canvas, false, step_name)) {
            t->canvas.bitmap = 0;
            t->canvas.pixels = nullptr;
            changed = true;
        }
    }
    drop_canvas(t);
    // The stroke buttons were the StrokeHistory's: the UndoHistory's states come back. A commit
    // refreshes the bars itself.
    if (!changed) update_edit_toolbar_states();
    return changed;
}

// Every freeing step checks for null, so this also works after a failed start. Clearing the shared
// brush pointers leaves none pointing at the freed buffers or tips.
void brush_tool_release(BrushToolContext* t) {
    stroke_history_clear(t);
    free_working(t);
    drop_canvas(t);
    free_brush_tips(t->tips.block);
    t->tips.block = nullptr;
    g_brush_state.tips = nullptr;
    g_brush_state.source = nullptr;
    g_brush_state.destination = nullptr;
    g_brush_state.mask = nullptr;
    g_edit_state.tool.brush_outline = RECT{};
    close_tool_option_bar();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    set_edit_toolbar_button_state(kCmdSaveAs, 4);
    set_edit_toolbar_button_state(kCmdFileList, 4);
    set_tool_group_buttons_state(4);
    g_edit_state.tool.hook_armed = false;
    g_edit_state.tool.panel_ready = false;
    if (g_open_brush == t) g_open_brush = nullptr;
}

// Records the point as the last dab, builds the square for the current size around it, and stores
// the square's window rectangle as the outline, mapping each edge with zero bias.
void place_brush(BrushToolContext* t, int32_t x, int32_t y) {
    t->last_dab = POINT{x, y};
    t->square = brush_square(x, y, t->brush_size);
    const ViewGeometry& v = g_edit_state.view;
    g_edit_state.tool.brush_outline =
        RECT{image_to_window_x(v, t->square.left, 0), image_to_window_y(v, t->square.top, 0),
             image_to_window_x(v, t->square.right, 0), image_to_window_y(v, t->square.bottom, 0)};
}

// Does nothing before a successful start. A move to the last dab's image point is dropped unless
// the brush is parked. Outside a stroke, draw_brush_outline is called before and after placing;
// the first call is skipped while parked because no outline is shown then.
void brush_mouse_move(BrushToolContext* t, LPARAM lparam) {
    if (!t->working) return;
    const POINT p = to_image(point_of(lparam));
    if (!t->parked && p.x == t->last_dab.x && p.y == t->last_dab.y) return;
    if (t->stroke_in_progress) {
        // LineDDA leaves out the end point: the next move's walk starts from the last dab. The
        // dabs' squares are only invalidated: the pane paints them when the moves pause, not
        // once per move.
        LineDDA(t->last_dab.x, t->last_dab.y, p.x, p.y, line_step_callback, reinterpret_cast<LPARAM>(t));
        return;
    }
    if (!t->parked) draw_brush_outline();
    place_brush(t, p.x, p.y);
    t->parked = false;
    draw_brush_outline();
}

// Capturing the pane keeps the moves and the release arriving when the pointer leaves it. The
// single dab at the press point means a click without any move still paints.
void brush_mouse_down(BrushToolContext* t, LPARAM lparam) {
    if (!t->working || t->stroke_in_progress) return;
    const POINT p = to_image(point_of(lparam));
    // A parked brush (after a leave or a scroll) would dab out of sight: the press places it.
    if (t->parked) {
        invalidate_brush();
        place_brush(t, p.x, p.y);
        t->parked = false;
    }
    t->stroke_in_progress = true;
    if (HWND pane = edited_view_pane()) SetCapture(pane);
    run_dab(t);
    invalidate_brush();
}

// The whole-pane repaint shows every dab that was only invalidated during the moves. The push
// comes before the sync, while the working copy still holds the image as it was before the stroke.
void brush_mouse_up(BrushToolContext* t) {
    if (!t->stroke_in_progress) return;
    t->stroke_in_progress = false;
    if (GetCapture() == edited_view_pane()) ReleaseCapture();
    repaint_whole_pane();
    stroke_history_push(t);
    stroke_sync_and_empty(t);
}

void brush_mouse_leave(BrushToolContext* t) {
    // Parked during a stroke, the brush would have the next move walk from the parking place
    // beyond the pane across the image.
    if (t->stroke_in_progress) return;
    // Invalidates the outline at its current place so that it disappears once the brush is parked.
    invalidate_brush();
    park(t);
    repaint_whole_pane();
}

// Recomputes the outline from the image-space square at paint time, so it matches the current view
// geometry, and then draws it on the paint DC.
void brush_draw_overlay(BrushToolContext* t, HDC pane_dc) {
    if (t->parked) return;
    const ViewGeometry& v = g_edit_state.view;
    g_edit_state.tool.brush_outline =
        RECT{image_to_window_x(v, t->square.left, 0), image_to_window_y(v, t->square.top, 0),
             image_to_window_x(v, t->square.right, 0), image_to_window_y(v, t->square.bottom, 0)};
    draw_brush_outline_on(pane_dc);
}

// The size is normalised through brush_size_entry and the spacing follows it. Without a pane or a
// working copy only these two change. Otherwise the brush jumps to the current cursor position,
// even from parked, and is drawn there.
void brush_set_size(BrushToolContext* t, int32_t size) {
    t->brush_size = brush_size_entry(size);
    t->spacing = brush_dab_spacing(t->brush_size);
    HWND pane = edited_view_pane();
    if (!pane || !t->working) return;
    POINT cursor = {};
    GetCursorPos(&cursor);
    ScreenToClient(pane, &cursor);
    if (!t->parked) draw_brush_outline();
    const POINT p = to_image(cursor);
    place_brush(t, p.x, p.y);
    t->parked = false;
    draw_brush_outline();
}

// Focus notifications are handled by tool_field_focus. Only EN_UPDATE with a value accepted by
// tool_field_update changes the size.
void brush_size_field_command(BrushToolContext* tool, const ToolNumberField& field, WORD code) {
    if (tool_field_focus(code, field.edit_id, tool->brush_size)) return;
    if (code != EN_UPDATE) return;
    int32_t size = tool->brush_size;
    if (tool_field_update(field, &size)) brush_set_size(tool, size);
}

// The dirty rectangle covers every pixel, so one history entry records the whole image.
void brush_record_whole_image(BrushToolContext* t) {
    repaint_whole_pane();
    t->dirty = BrushRect{0, 0, t->width, t->height};
    stroke_history_push(t);
    stroke_sync_and_empty(t);
}

// Refused while a stroke is in progress or when there is nothing to undo. The rectangle the
// history reports is copied from canvas to working copy so both agree again. On failure an error
// shows and dirty is left as it was.
void stroke_history_undo(BrushToolContext* t) {
    if (!t->history.can_undo() || t->stroke_in_progress) return;
    BrushRect r;
    GdiFlush();
    if (!t->history.undo(store(), images_of(t), &r)) {
        show_view_error(g_edit_state.image_window, kErrorHistoryRun);
        return;
    }
    t->dirty = r;
    stroke_sync_and_empty(t);
    repaint_whole_pane();
    update_stroke_buttons(t);
}

// Mirrors stroke_history_undo, stepping forward through the history instead.
void stroke_history_redo(BrushToolContext* t) {
    if (!t->history.can_redo() || t->stroke_in_progress) return;
    BrushRect r;
    GdiFlush();
    if (!t->history.redo(store(), images_of(t), &r)) {
        show_view_error(g_edit_state.image_window, kErrorHistoryRun);
        return;
    }
    t->dirty = r;
    stroke_sync_and_empty(t);
    repaint_whole_pane();
    update_stroke_buttons(t);
}

int32_t brush_stroke_count() {
    return g_open_brush ? g_open_brush->history.count() : 0;
}

int32_t brush_stroke_index() {
    return g_open_brush ? g_open_brush->history.index() : -1;
}

// Returns null when no brush is open or the index lies outside 0 to count - 1.
const char16_t* brush_stroke_path(int32_t index) {
    if (!g_open_brush || index < 0 || index >= g_open_brush->history.count()) return nullptr;
    return g_open_brush->history.path(index).c_str();
}

// Turns on the window features that both brushes use.
void brush_fill_row(EditToolRow* row) {
    row->overlay = true;
    row->mouse = true;
    row->mouse_leave = true;
    row->right_press_hides_brush = true;
    row->stroke_history = true;
}

// Each operation casts its context back to BrushToolContext, so the registered context must be the
// address of one.
void brush_fill_ops(EditToolOps* ops) {
    ops->mouse_down = [](void* c, LPARAM p, WPARAM) {
        brush_mouse_down(static_cast<BrushToolContext*>(c), p);
    };
    ops->mouse_up = [](void* c, LPARAM, WPARAM) { brush_mouse_up(static_cast<BrushToolContext*>(c)); };
    ops->mouse_move = [](void* c, LPARAM p, WPARAM) {
        brush_mouse_move(static_cast<BrushToolContext*>(c), p);
    };
    ops->mouse_leave = [](void* c) { brush_mouse_leave(static_cast<BrushToolContext*>(c)); };
    // Over the image the outline stands for the cursor.
    ops->set_cursor = [](void* c) {
        // While parked, the cursor choice is left to the window. Otherwise the cursor is hidden
        // and the outline stands in for it.
        if (static_cast<BrushToolContext*>(c)->parked) return false;
        SetCursor(nullptr);
        return true;
    };
    ops->draw_overlay = [](void* c, HDC dc) { brush_draw_overlay(static_cast<BrushToolContext*>(c), dc); };
    // A placement from the window always parks the brush, so no outline shows until the next move
    // places it again.
    ops->place_brush = [](void* c, int32_t x, int32_t y) {
        auto* t = static_cast<BrushToolContext*>(c);
        place_brush(t, x, y);
        t->parked = true;
    };
    ops->stroke_undo = [](void* c) { stroke_history_undo(static_cast<BrushToolContext*>(c)); };
    ops->stroke_redo = [](void* c) { stroke_history_redo(static_cast<BrushToolContext*>(c)); };
}
