#include "tools/rotate_tool.h"

#include <commctrl.h>
#include <process.h>

#include <new>

#include "common/win/app_messages.h"
#include "shell/shell_helpers.h"
#include "tools/core/tool_texts.h"
#include "tools/transform_frame.h"
#include "view/core/view_mapping.h"

namespace {

constexpr int kDisplayError = 13;
constexpr wchar_t kWorkerClass[] = L"Pexaron_iudt_class";

struct RotateTool {
    TransformToolContext head;
    RotationSettings settings;
    bool drawing = false;
    uint8_t background[3] = {255, 255, 255};  // R, G, B
    HPEN dotted_pen = nullptr;
    HCURSOR cursor = nullptr;
    int32_t angle = 0;  // tenths of a degree, 0..3599
    HANDLE worker = nullptr;
    HANDLE worker_ready = nullptr;
    POINT anchor = {};
    POINT end = {};
    COLORREF custom_colours[16] = {};
};

RotateTool* g_open = nullptr;  // the worker window's tool

const wchar_t* wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

void background_from_setting(RotateTool* t) {
    const int32_t c = t->settings.background;
    t->background[0] = static_cast<uint8_t>(c & 0xFF);
    t->background[1] = static_cast<uint8_t>((c >> 8) & 0xFF);
    t->background[2] = static_cast<uint8_t>((c >> 16) & 0xFF);
}

void post_recompute() {
    if (g_edit_tool.worker_window) PostMessageW(g_edit_tool.worker_window, kAppMessage, kToolRecompute, 0);
}

void on_preview(RotateTool* t, WPARAM code) {
    if (code == kToolRecompute) {
        DibPair pair = *t->head.pair;
        rotate_pixels_nearest(pair, t->angle, t->background);
        repaint_edited_pane();
    } else if (code == kToolClose) {
        DestroyWindow(g_edit_tool.worker_window);
    }
    // Queued requests collapse into one recompute on the newest values and at most one close
    // after it.
    HWND window = g_edit_tool.worker_window;
    bool recompute = false, close = false;
    MSG msg;
    while (IsWindow(window) && PeekMessageW(&msg, window, kAppMessage, kAppMessage, PM_REMOVE)) {
        if (msg.wParam == kToolRecompute) {
            recompute = true;
        } else {
            close = true;
        }
    }
    if (!IsWindow(window)) return;
    if (recompute) PostMessageW(window, kAppMessage, kToolRecompute, 0);
    if (close) PostMessageW(window, kAppMessage, kToolClose, 0);
}

LRESULT CALLBACK rotation_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) noexcept {
    switch (message) {
        case kAppMessage:
            if (g_open) on_preview(g_open, wparam);
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

unsigned __stdcall worker_thread(void* argument) {
    auto* t = static_cast<RotateTool*>(argument);
    HWND window = CreateWindowExW(0, kWorkerClass, L"", WS_POPUP, 0, 0, 0, 0, g_edit_state.image_window,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    set_tool_worker_window(window);
    SetEvent(t->worker_ready);
    if (!window) return 0;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

void set_angle_text(int32_t tenths) {
    set_control_text(1202, format_tenths(tenths));
}

// EN_UPDATE of the angle field.
void on_angle_text(RotateTool* t) {
    int32_t tenths = 0;
    if (!parse_angle_text(control_text(panel_item(1202), 8), &tenths)) return;
    if (stored_angle(tenths) == t->angle) return;
    g_edit_tool.panel_ready = false;
    if (HWND updown = panel_item(1203)) SendMessageW(updown, UDM_SETPOS32, 0, tenths);
    if (HWND track = panel_item(1201)) SendMessageW(track, TBM_SETPOS, TRUE, tenths);
    g_edit_tool.panel_ready = true;
    t->angle = stored_angle(tenths);
    post_recompute();
}

void on_trackbar(void* context, WPARAM wparam, LPARAM lparam) {
    if (!context || !g_edit_tool.panel_ready) return;
    HWND track = reinterpret_cast<HWND>(lparam);
    const int code = LOWORD(wparam);
    int32_t position = 0;
    if (code == TB_ENDTRACK) return;
    if (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) {
        position = static_cast<int16_t>(HIWORD(wparam));
    } else if (code <= TB_BOTTOM) {
        position = static_cast<int32_t>(SendMessageW(track, TBM_GETPOS, 0, 0));
    } else {
        return;
    }
    set_angle_text(position);
}

void on_updown(void* context, WPARAM wparam, LPARAM lparam) {
    if (!context || !g_edit_tool.panel_ready) return;
    const int code = LOWORD(wparam);
    int32_t position = 0;
    if (code == SB_THUMBPOSITION) {
        position = static_cast<int16_t>(HIWORD(wparam));
    } else if (code == SB_ENDSCROLL) {
        position =
            static_cast<int16_t>(LOWORD(SendMessageW(reinterpret_cast<HWND>(lparam), UDM_GETPOS, 0, 0)));
    } else {
        return;
    }
    set_angle_text(position);
}

void build_panel(RotateTool* t) {
    g_edit_tool.panel_ready = false;
    create_tool_option_bar();
    panel_control(L"STATIC", wide(kRotationAngleLabel), 0, 58, 5, 26, 12, 1200);
    HWND track = panel_control(TRACKBAR_CLASSW, L"", TBS_FIXEDLENGTH | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP,
                               85, 1, 220, 21, 1201);
    SendMessageW(track, TBM_SETTHUMBLENGTH, 14, 0);
    SendMessageW(track, TBM_SETRANGEMIN, FALSE, -kAngleLimit);
    SendMessageW(track, TBM_SETRANGEMAX, FALSE, kAngleLimit);
    SendMessageW(track, TBM_SETPAGESIZE, 0, 10);
    SendMessageW(track, TBM_SETPOS, TRUE, 0);
    HWND edit = panel_control(L"EDIT", L"0.0", ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP, 306, 2, 62, 18, 1202,
                              WS_EX_CLIENTEDGE);
    SendMessageW(edit, EM_SETLIMITTEXT, 6, 0);
    HWND updown =
        panel_control(UPDOWN_CLASSW, L"", UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0, 1203);
    SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(-kAngleLimit), kAngleLimit);
    SendMessageW(updown, UDM_SETPOS32, 0, 0);
    HWND grid =
        panel_control(L"BUTTON", wide(kRotationGrid), BS_AUTOCHECKBOX | WS_TABSTOP, 380, 3, 52, 16, 1210);
    SendMessageW(grid, BM_SETCHECK, t->settings.grid ? BST_CHECKED : BST_UNCHECKED, 0);
    HWND horizontal = panel_control(L"BUTTON", wide(kRotationHorizontalLine),
                                    BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 444, 3, 80, 16, 1220);
    HWND vertical =
        panel_control(L"BUTTON", wide(kRotationVerticalLine), BS_AUTORADIOBUTTON, 525, 3, 80, 16, 1221);
    SendMessageW(t->settings.line_mode ? vertical : horizontal, BM_SETCHECK, BST_CHECKED, 0);
    panel_control(L"STATIC", wide(kRotationBackground), 0, 617, 5, 38, 12, 1230);
    if (HWND box = panel_control(L"Pexaron_cbox_class", L"", WS_BORDER, 656, 2, 18, 18, 1231))
        SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(colour_box_proc));
    set_tool_band_child(tool_option_bar(), wide(kRotationStep));
    g_edit_tool.panel_ready = true;
}

void* rotate_create() {
    auto* t = new (std::nothrow) RotateTool;
    if (!t) return nullptr;
    (void)transform_tool_begin(&t->head);
    load_settings_file(tool_settings_path(), kRotationSlots, &t->settings);
    background_from_setting(t);
    t->dotted_pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    t->cursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(153));
    set_tool_trackbar_routines(on_trackbar, on_updown);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = rotation_worker_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWorkerClass;
    RegisterClassExW(&wc);
    return t;
}

bool rotate_start(void* context, int32_t) {
    auto* t = static_cast<RotateTool*>(context);
    HWND owner = g_edit_state.image_window;
    if (!t->head.pair || !transform_tool_prepare_source(&t->head) ||
        !transform_tool_create_canvas(&t->head)) {
        show_view_error(owner, kDisplayError);
        return false;
    }
    *t->head.pair =
        DibPair{g_edit_state.image.width, g_edit_state.image.height, t->head.source, t->head.canvas_pixels};
    g_open = t;
    t->worker_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unsigned id = 0;
    t->worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, worker_thread, t, 0, &id));
    if (!t->worker || !t->worker_ready) {
        show_view_error(owner, kDisplayError);
        return false;
    }
    // Requests are posted only to a worker window that exists.
    WaitForSingleObject(t->worker_ready, 5000);
    transform_tool_show_canvas(&t->head);
    build_panel(t);
    return true;
}

void stop_worker(RotateTool* t) {
    if (!t->worker) return;
    if (HWND window = g_edit_tool.worker_window) SendMessageW(window, kAppMessage, kToolClose, 0);
    if (WaitForSingleObject(t->worker, 1000) == WAIT_TIMEOUT) TerminateThread(t->worker, 0);
    CloseHandle(t->worker);
    t->worker = nullptr;
    set_tool_worker_window(nullptr);
}

bool rotate_finish(void* context, bool apply) {
    auto* t = static_cast<RotateTool*>(context);
    stop_worker(t);
    transform_tool_end_preview(&t->head);
    if (HWND track = panel_item(1201))
        t->angle = stored_angle(static_cast<int32_t>(SendMessageW(track, TBM_GETPOS, 0, 0)));
    if (!apply || t->angle == 0) return false;
    const EditImageDescription& image = g_edit_state.image;
    const RotatedSize size = rotated_size(image.width, image.height, t->angle);
    LoadedImage result;
    HBITMAP bitmap = create_result_dib(size.width, size.height, 24, &result);
    if (!bitmap) {
        show_view_error(g_edit_state.image_window, kDisplayError);
        return false;
    }
    const DibPair pair{image.width, image.height, t->head.source, result.pixels};
    rotate_pixels_smooth(pair, t->angle, t->background, size.width, size.height);
    if (!install_transformed_image(result, kRotationStep)) {
        DeleteObject(bitmap);
        return false;
    }
    return true;
}

void rotate_destroy(void* context) {
    auto* t = static_cast<RotateTool*>(context);
    stop_worker(t);
    if (t->head.canvas) transform_tool_end_preview(&t->head);
    UnregisterClassW(kWorkerClass, GetModuleHandleW(nullptr));
    set_tool_trackbar_routines(nullptr, nullptr);
    if (t->dotted_pen) DeleteObject(t->dotted_pen);
    t->settings.background = RGB(t->background[0], t->background[1], t->background[2]);
    (void)save_settings_file(tool_settings_path(), kRotationSlots, t->settings);
    if (t->worker_ready) CloseHandle(t->worker_ready);
    transform_tool_release(&t->head);
    g_open = nullptr;
    delete t;
}

void rotate_command(void* context, WPARAM wparam, HWND) {
    auto* t = static_cast<RotateTool*>(context);
    if (!g_edit_tool.panel_ready) return;
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    switch (id) {
        case 1202:
            if (code == EN_SETFOCUS) {
                g_edit_tool.accelerators_suspended = true;
                turn_ime_off(g_edit_state.image_window);
            } else if (code == EN_KILLFOCUS) {
                g_edit_tool.accelerators_suspended = false;
                g_edit_tool.panel_ready = false;
                set_control_text(1202, format_angle(t->angle));
                g_edit_tool.panel_ready = true;
            } else if (code == EN_UPDATE) {
                on_angle_text(t);
            }
            break;
        case 1210:
            if (code == BN_CLICKED) {
                t->settings.grid = SendMessageW(panel_item(1210), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
                repaint_edited_pane();
            }
            break;
        case 1220:
        case 1221:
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

void draw_rotation_grid(RotateTool* t, HDC dc) {
    const ViewGeometry& v = g_edit_state.view;
    const HGDIOBJ old_pen = SelectObject(dc, t->dotted_pen);
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    for (int32_t x = 32; x <= v.client_width; x += 32) draw_line(dc, {x, 0}, {x, v.client_height});
    for (int32_t y = 32; y <= v.client_height; y += 32) draw_line(dc, {0, y}, {v.client_width, y});
    SetBkMode(dc, old_mode);
    SelectObject(dc, old_pen);
}

void rotate_overlay(void* context, HDC dc) {
    auto* t = static_cast<RotateTool*>(context);
    if (t->drawing) {
        draw_line(dc, t->anchor, t->end);
    } else if (t->settings.grid) {
        draw_rotation_grid(t, dc);
    }
}

void rotate_mouse_down(void* context, LPARAM point, WPARAM) {
    auto* t = static_cast<RotateTool*>(context);
    t->drawing = true;
    t->anchor = t->end = {static_cast<int16_t>(LOWORD(point)), static_cast<int16_t>(HIWORD(point))};
    if (HWND pane = edited_view_pane()) SetCapture(pane);
    repaint_edited_pane();
}

void rotate_mouse_move(void* context, LPARAM point, WPARAM) {
    auto* t = static_cast<RotateTool*>(context);
    if (!t->drawing) return;
    int32_t x = static_cast<int16_t>(LOWORD(point)), y = static_cast<int16_t>(HIWORD(point));
    (void)clamp_point_to_view(g_edit_state.view, x, y);
    t->end = {x, y};
    repaint_edited_pane();
}

void rotate_mouse_up(void* context, LPARAM, WPARAM) {
    auto* t = static_cast<RotateTool*>(context);
    if (!t->drawing) return;
    t->drawing = false;
    if (GetCapture() == edited_view_pane()) ReleaseCapture();
    repaint_edited_pane();
    double degrees = 0;
    if (reference_line_angle(t->end.x - t->anchor.x, t->end.y - t->anchor.y, t->settings.line_mode, t->angle,
                             &degrees))
        set_angle_text(round_half_out(degrees * 10.0));
}

bool rotate_set_cursor(void* context) {
    auto* t = static_cast<RotateTool*>(context);
    if (!t->cursor) return false;
    SetCursor(t->cursor);
    return true;
}

COLORREF rotate_colour_box(void* context, int32_t) {
    auto* t = static_cast<RotateTool*>(context);
    return RGB(t->background[0], t->background[1], t->background[2]);
}

bool rotate_choose_colour(void* context, HWND) {
    auto* t = static_cast<RotateTool*>(context);
    return choose_color(g_edit_state.image_window, t->background, t->custom_colours);
}

}  // namespace

EditToolOps rotate_tool_ops() {
    EditToolOps ops;
    ops.create = rotate_create;
    ops.start = rotate_start;
    ops.finish = rotate_finish;
    ops.destroy = rotate_destroy;
    ops.command = rotate_command;
    ops.mouse_down = rotate_mouse_down;
    ops.mouse_up = rotate_mouse_up;
    ops.mouse_move = rotate_mouse_move;
    ops.set_cursor = rotate_set_cursor;
    ops.draw_overlay = rotate_overlay;
    ops.colour_box = rotate_colour_box;
    ops.choose_colour = rotate_choose_colour;
    return ops;
}
