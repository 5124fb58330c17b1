/*
 * Adds the free rotation tool. The angle is set in tenths of a degree by trackbar, up-down, typed
 * text or a reference line drawn on the pane, previewed on a worker thread and resampled smoothly
 * when applied. Every control writes the angle as text into edit 1202, and that field's EN_UPDATE,
 * through on_angle_text, updates t->angle, syncs the trackbar and up-down and requests a preview.
 * The worker runs rotation_tool_on_preview against the canvas made at start; start creates the
 * worker after the canvas, and finish and destroy stop it first. create and destroy pair up the
 * pen, scroll routines, worker window class and saved settings.
 */
#include "tools/rotate_tool.h"

#include <commctrl.h>

#include <new>

#include "common/win/wide_text.h"
#include "shell/shell_helpers.h"
#include "tools/core/tool_texts.h"
#include "tools/transform_frame.h"
#include "view/core/view_mapping.h"

namespace {

// The rotation waits this long for its worker after 501, then ends it.
constexpr DWORD kRotationWorkerEndTimeoutMs = 1000;

struct RotationTool {
    TransformToolContext head;
    RotationSettings settings;
    // true between mouse down and up while a reference line is drawn; anchor and end are its pane
    // client points.
    bool drawing = false;
    uint8_t background[3] = {255, 255, 255};  // R, G, B
    // Dotted pen made in create, used for the grid and deleted in destroy.
    HPEN dotted_pen = nullptr;
    HCURSOR cursor = nullptr;
    int32_t angle = 0;  // tenths of a degree, 0..3599
    ToolWorker worker;
    POINT anchor = {};
    POINT end = {};
};

void background_from_setting(RotationTool* t) {
    // Red sits in the low byte: 0x00C08040 gives red 0x40, green 0x80 and blue 0xC0.
    const int32_t c = t->settings.background;
    t->background[0] = static_cast<uint8_t>(c & 0xFF);
    t->background[1] = static_cast<uint8_t>((c >> 8) & 0xFF);
    t->background[2] = static_cast<uint8_t>((c >> 16) & 0xFF);
}

// Code 500 on the worker: the source turned about its centre into the canvas by the nearest
// pixel, on the same sine and cosine as the result. The framework repaints the pane after it
// and folds what queued meanwhile into one more recompute and at most one close.
void rotation_tool_on_preview(void* context, intptr_t) {
    auto* t = static_cast<RotationTool*>(context);
    // The pair set at start names the source and the canvas, both at the image's size.
    const DibPair pair = *t->head.pair;
    rotate_pixels_nearest(pair, t->angle, t->background);
}

LRESULT CALLBACK rotation_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

// Waits for `thread` while answering what other threads send to this one: the worker repaints
// the edited pane, which this thread owns.
DWORD wait_serving_sends(HANDLE thread, DWORD timeout_ms) {
    // DWORD subtraction of GetTickCount values stays right across its wrap, and the time left
    // shrinks on each pass.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        const DWORD left = elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
        // QS_SENDMESSAGE wakes the wait for messages sent from other threads; the thread's end, a
        // timeout or a failure leaves the loop with that result.
        const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) return r;
        MSG msg;
        // Peeking with PM_QS_SENDMESSAGE delivers the pending sent messages without taking posted
        // ones, so the worker's pane repaint can return.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// 501 sent (the worker finishes a recompute that runs first), then at most 1000 ms for the
// thread before it is ended.
void stop_rotation_worker(RotationTool* t) {
    ToolWorker& w = t->worker;
    // With no thread this returns at once, as on destroy's call once finish has stopped the worker
    // and the framework has forgotten it.
    if (!w.thread) return;
    if (w.window) SendMessageW(w.window, WM_APP, kToolRequestClose, 0);
    w.window = nullptr;
    DWORD code = 0;
    // The wait is skipped when the thread has already exited.
    if (GetExitCodeThread(w.thread, &code) && code == STILL_ACTIVE &&
        wait_serving_sends(w.thread, kRotationWorkerEndTimeoutMs) != WAIT_OBJECT_0)
        TerminateThread(w.thread, 1);
    // The framework closes the handle and forgets the worker.
    (void)stop_tool_worker(&w);
}

void request_preview(RotationTool* t) {
    request_tool_preview(&t->worker);
}

// Writing the field raises EN_UPDATE, so trackbar and up-down changes reach t->angle through
// on_angle_text.
void set_angle_text(int32_t tenths) {
    set_control_text(1202, format_tenths(tenths));
}

// EN_UPDATE of the angle field.
void on_angle_text(RotationTool* t) {
    int32_t tenths = 0;
    if (!parse_angle_text(control_text(panel_item(1202), 8), &tenths)) return;
    // An unchanged stored angle moves nothing and requests no preview.
    if (stored_angle(tenths) == t->angle) return;
    // panel_ready is cleared so the trackbar and up-down notifications raised by these writes do
    // not write the text back.
    g_edit_state.tool.panel_ready = false;
    if (HWND updown = panel_item(1203)) SendMessageW(updown, UDM_SETPOS32, 0, tenths);
    if (HWND track = panel_item(1201)) SendMessageW(track, TBM_SETPOS, TRUE, tenths);
    g_edit_state.tool.panel_ready = true;
    t->angle = stored_angle(tenths);
    request_preview(t);
}

void rotation_tool_on_trackbar(void* context, WPARAM wparam, LPARAM lparam) {
    if (!context || !g_edit_state.tool.panel_ready) return;
    HWND track = reinterpret_cast<HWND>(lparam);
    const int code = LOWORD(wparam);
    int32_t position = 0;
    if (code == TB_ENDTRACK) return;
    if (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) {
        // Thumb codes carry the position in HIWORD; the int16_t cast keeps angles below zero
        // negative.
        position = static_cast<int16_t>(HIWORD(wparam));
    } else if (code <= TB_BOTTOM) {
        position = static_cast<int32_t>(SendMessageW(track, TBM_GETPOS, 0, 0));
    } else {
        return;
    }
    set_angle_text(position);
}

void rotation_tool_on_updown(void* context, WPARAM wparam, LPARAM lparam) {
    if (!context || !g_edit_state.tool.panel_ready) return;
    const int code = LOWORD(wparam);
    int32_t position = 0;
    if (code == SB_THUMBPOSITION) {
        position = static_cast<int16_t>(HIWORD(wparam));
    } else if (code == SB_ENDSCROLL) {
        // UDM_GETPOS returns the position in its low word, read as signed for angles below zero.
        position =
            static_cast<int16_t>(LOWORD(SendMessageW(reinterpret_cast<HWND>(lparam), UDM_GETPOS, 0, 0)));
    } else {
        return;
    }
    set_angle_text(position);
}

void rotation_tool_build_panel(RotationTool* t) {
    g_edit_state.tool.panel_ready = false;
    create_tool_option_bar();
    panel_control(L"STATIC", wide(kRotationAngleLabel), 0, 58, 5, 26, 12, 1200);
    HWND track = panel_control(TRACKBAR_CLASSW, L"", TBS_FIXEDLENGTH | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP,
                               85, 1, 220, 21, 1201, WS_EX_STATICEDGE);
    SendMessageW(track, TBM_SETTHUMBLENGTH, 14, 0);
    SendMessageW(track, TBM_SETRANGEMIN, FALSE, -kAngleLimit);
    SendMessageW(track, TBM_SETRANGEMAX, FALSE, kAngleLimit);
    SendMessageW(track, TBM_SETPAGESIZE, 0, 10);
    SendMessageW(track, TBM_SETPOS, TRUE, 0);
    HWND edit = panel_control(L"EDIT", L"0.0", ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP, 306, 2, 62, 18, 1202,
                              WS_EX_CLIENTEDGE);
    SendMessageW(edit, EM_SETLIMITTEXT, 6, 0);
    // Without UDS_SETBUDDYINT the up-down never writes the edit; rotation_tool_on_updown formats
    // its position as tenths instead.
    HWND updown =
        panel_control(UPDOWN_CLASSW, L"", UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0, 1203);
    SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(-kAngleLimit), kAngleLimit);
    SendMessageW(updown, UDM_SETPOS32, 0, 0);
    // Wide enough for "グリッド" beside its box in the UI font; the radio buttons start at 444.
    HWND grid =
        panel_control(L"BUTTON", wide(kRotationGrid), BS_AUTOCHECKBOX | WS_TABSTOP, 380, 3, 62, 16, 1210);
    SendMessageW(grid, BM_SETCHECK, t->settings.grid ? BST_CHECKED : BST_UNCHECKED, 0);
    HWND horizontal = panel_control(L"BUTTON", wide(kRotationHorizontalLine),
                                    BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 444, 3, 80, 16, 1220);
    HWND vertical =
        panel_control(L"BUTTON", wide(kRotationVerticalLine), BS_AUTORADIOBUTTON, 525, 3, 80, 16, 1221);
    // line_mode 1 checks the vertical button and 0 the horizontal one, matching what on_command
    // stores.
    SendMessageW(t->settings.line_mode ? vertical : horizontal, BM_SETCHECK, BST_CHECKED, 0);
    panel_control(L"STATIC", wide(kRotationBackground), 0, 617, 5, 38, 12, 1230);
    create_tool_colour_box(1231, 656, 2, 18, 18);
    set_tool_band_child(tool_option_bar(), wide(kRotationStep));
    g_edit_state.tool.panel_ready = true;
}

void* rotation_tool_create() {
    auto* t = new (std::nothrow) RotationTool;
    if (!t) return nullptr;
    (void)transform_tool_begin(&t->head);
    read_tool_settings(kRotationSlots, &t->settings);
    background_from_setting(t);
    t->dotted_pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    t->cursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(153));
    // The trackbar and up-down scroll routines are installed here and removed in destroy.
    set_tool_trackbar_routines(rotation_tool_on_trackbar, rotation_tool_on_updown);
    register_tool_worker_class(rotation_worker_window_proc);
    return t;
}

bool rotation_tool_start(void* context, int32_t) {
    auto* t = static_cast<RotationTool*>(context);
    HWND owner = g_edit_state.image_window;
    // Each failure shows the display error and leaves the tool unstarted.
    if (!t->head.pair || !transform_tool_prepare_source(&t->head) ||
        !transform_tool_create_canvas(&t->head)) {
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    *t->head.pair =
        DibPair{g_edit_state.image.width, g_edit_state.image.height, t->head.source, t->head.canvas_pixels};
    // The worker's window exists before anything can ask it for a preview. None is asked for
    // now: at angle 0 the canvas is the image.
    if (!start_tool_worker(&t->worker, t, rotation_tool_on_preview)) {
        // Without a worker the canvas is freed and its pointers cleared, so destroy's canvas check
        // skips ending a preview.
        DeleteObject(t->head.canvas);
        t->head.canvas = nullptr;
        t->head.canvas_pixels = nullptr;
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    transform_tool_show_canvas(&t->head);
    rotation_tool_build_panel(t);
    return true;
}

bool rotation_tool_finish(void* context, bool apply) {
    auto* t = static_cast<RotationTool*>(context);
    // The worker is stopped first, so no recompute writes into the canvas while the preview ends.
    stop_rotation_worker(t);
    transform_tool_end_preview(&t->head);
    if (HWND track = panel_item(1201))
        t->angle = stored_angle(static_cast<int32_t>(SendMessageW(track, TBM_GETPOS, 0, 0)));
    // Cancelling or a zero angle applies nothing.
    if (!apply || t->angle == 0) return false;
    const EditImageDescription& image = g_edit_state.image;
    // The result is a 24-bit DIB of the size rotated_size gives for the image turned by t->angle.
    const RotatedSize size = rotated_size(image.width, image.height, t->angle);
    LoadedImage result;
    HBITMAP bitmap = create_result_dib(size.width, size.height, 24, &result);
    if (!bitmap) {
        show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        return false;
    }
    const DibPair pair{image.width, image.height, t->head.source, result.pixels};
    // The smooth resampler reads the prepared source and takes the same background colour as the
    // preview.
    rotate_pixels_smooth(pair, t->angle, t->background, size.width, size.height);
    if (!install_transformed_image(result, kRotationStep)) {
        DeleteObject(bitmap);
        return false;
    }
    return true;
}

void rotation_tool_destroy(void* context) {
    auto* t = static_cast<RotationTool*>(context);
    stop_rotation_worker(t);
    // The preview is ended here only while a canvas exists.
    if (t->head.canvas) transform_tool_end_preview(&t->head);
    // A reference line still being drawn holds the capture, which is released.
    if (t->drawing && GetCapture() == edited_view_pane()) ReleaseCapture();
    unregister_tool_worker_class();
    set_tool_trackbar_routines(nullptr, nullptr);
    if (t->dotted_pen) DeleteObject(t->dotted_pen);
    // Packed back with RGB, red in the low byte, as background_from_setting reads it.
    t->settings.background = RGB(t->background[0], t->background[1], t->background[2]);
    (void)write_tool_settings(kRotationSlots, t->settings);
    transform_tool_release(&t->head);
    delete t;
}

void rotation_tool_on_command(void* context, WPARAM wparam, HWND) {
    auto* t = static_cast<RotationTool*>(context);
    if (!g_edit_state.tool.panel_ready) return;
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    switch (id) {
        case 1202:
            if (code == EN_SETFOCUS) {
                g_edit_state.tool.accelerators_suspended = true;
                turn_ime_off(g_edit_state.image_window);
            } else if (code == EN_KILLFOCUS) {
                g_edit_state.tool.accelerators_suspended = false;
                // The text is rewritten from the stored angle with panel_ready false, so its
                // EN_UPDATE is not handled and unparsed typing is replaced.
                g_edit_state.tool.panel_ready = false;
                set_control_text(1202, format_angle(t->angle));
                g_edit_state.tool.panel_ready = true;
            } else if (code == EN_UPDATE) {
                on_angle_text(t);
            }
            break;
        case 1210:
            if (code == BN_CLICKED) {
                // The grid only changes the overlay, so a repaint is enough and no preview is
                // requested.
                t->settings.grid = SendMessageW(panel_item(1210), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
                repaint_edited_pane();
            }
            break;
        case 1220:
        case 1221:
            // Only the button that became checked stores the mode: 1221 gives 1 and 1220 gives 0.
            if (code == BN_CLICKED && SendMessageW(panel_item(id), BM_GETCHECK, 0, 0) == BST_CHECKED)
                t->settings.line_mode = id == 1221 ? 1 : 0;
            break;
        default: break;
    }
}

void draw_line(HDC dc, POINT a, POINT b) {
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
}

// Dotted lines every 32 view pixels over the whole pane, in the overlay's R2_NOT.
void draw_rotation_grid(const RotationTool* t, HDC dc) {
    const ViewGeometry& v = g_edit_state.view;
    const HGDIOBJ old_pen = SelectObject(dc, t->dotted_pen);
    // Transparent mode leaves the gaps of the dotted pen unfilled.
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    // Lines fall every 32 pixels up to and including the client size: a width of 100 gives x = 32,
    // 64 and 96.
    for (int32_t x = 32; x <= v.client_width; x += 32) draw_line(dc, {x, 0}, {x, v.client_height});
    for (int32_t y = 32; y <= v.client_height; y += 32) draw_line(dc, {0, y}, {v.client_width, y});
    SetBkMode(dc, old_mode);
    SelectObject(dc, old_pen);
}

// While a reference line is drawn the grid gives way to it.
void rotation_tool_draw_overlay(void* context, HDC dc) {
    const auto* t = static_cast<const RotationTool*>(context);
    if (t->drawing) {
        // The reference line uses the pen already selected in dc, not the dotted pen.
        draw_line(dc, t->anchor, t->end);
    } else if (t->settings.grid) {
        draw_rotation_grid(t, dc);
    }
}

void rotation_tool_on_mouse_down(void* context, LPARAM point, WPARAM) {
    auto* t = static_cast<RotationTool*>(context);
    t->drawing = true;
    // Coordinates are read as signed 16-bit values, so points left of or above the pane stay
    // negative.
    t->anchor = t->end = {static_cast<int16_t>(LOWORD(point)), static_cast<int16_t>(HIWORD(point))};
    // Capture keeps moves and the release coming to the pane after the mouse leaves it.
    if (HWND pane = edited_view_pane()) SetCapture(pane);
    repaint_edited_pane();
}

void rotation_tool_on_mouse_move(void* context, LPARAM point, WPARAM) {
    auto* t = static_cast<RotationTool*>(context);
    if (!t->drawing) return;
    int32_t x = static_cast<int16_t>(LOWORD(point)), y = static_cast<int16_t>(HIWORD(point));
    (void)clamp_point_to_view(g_edit_state.view, x, y);
    t->end = {x, y};
    repaint_edited_pane();
}

// The line drawn on the preview, which already shows the current angle, corrects that angle.
void rotation_tool_on_mouse_up(void* context, LPARAM, WPARAM) {
    auto* t = static_cast<RotationTool*>(context);
    if (!t->drawing) return;
    t->drawing = false;
    if (GetCapture() == edited_view_pane()) ReleaseCapture();
    repaint_edited_pane();
    double degrees = 0;
    // The line's offset, the line mode and the current angle give the corrected angle; writing it
    // as text updates the angle, trackbar and preview through on_angle_text, and when
    // reference_line_angle fails the angle stays.
    if (reference_line_angle(t->end.x - t->anchor.x, t->end.y - t->anchor.y, t->settings.line_mode, t->angle,
                             &degrees))
        set_control_text(1202, format_degrees(degrees));
}

bool rotation_tool_set_cursor(void* context) {
    auto* t = static_cast<RotationTool*>(context);
    // Without a loaded cursor this returns false and sets no cursor.
    if (!t->cursor) return false;
    SetCursor(t->cursor);
    return true;
}

COLORREF rotation_tool_colour_box(void* context, int32_t) {
    auto* t = static_cast<RotationTool*>(context);
    return RGB(t->background[0], t->background[1], t->background[2]);
}

// The box's click: the colour dialog on the background; a chosen colour asks for a preview.
bool rotation_tool_choose_colour(void* context, HWND) {
    auto* t = static_cast<RotationTool*>(context);
    if (!choose_tool_colour(g_edit_state.image_window, t->background)) return false;
    // The background shows in the preview, so a new colour needs a recompute.
    request_preview(t);
    return true;
}

}  // namespace

void register_rotate_tool(EditToolTable* tools) {
    static const EditPanelIdRange kPanel[] = {{1202, 1202, false}, {1210, 1210, false}, {1220, 1221, false}};
    EditToolRow row(kToolRotation, kCmdRotationTool, u"任意角度回転(&O)...",
                    {kCmdToolGroupTransform, 30, true}, kPanel);
    row.resets_zoom = true;
    row.overlay = true;
    row.mouse = true;
    // A reference line is being drawn while the mouse is captured.
    row.keys_wait_for_capture = true;
    row.recompute_on_colour = true;
    EditToolOps ops;
    ops.create = rotation_tool_create;
    ops.start = rotation_tool_start;
    ops.finish = rotation_tool_finish;
    ops.destroy = rotation_tool_destroy;
    ops.command = rotation_tool_on_command;
    ops.mouse_down = rotation_tool_on_mouse_down;
    ops.mouse_up = rotation_tool_on_mouse_up;
    ops.mouse_move = rotation_tool_on_mouse_move;
    ops.set_cursor = rotation_tool_set_cursor;
    ops.draw_overlay = rotation_tool_draw_overlay;
    ops.colour_box = rotation_tool_colour_box;
    ops.choose_colour = rotation_tool_choose_colour;
    (void)register_edit_tool(tools, row, ops);
}
