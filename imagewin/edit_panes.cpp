/*
 * Creates the image window's two view panes, the first view and the edited one, and routes their
 * mouse, scroll, paint and context-menu messages. Messages that both panes treat alike go through
 * common_pane_message first. Whatever it leaves unhandled goes to each pane's own procedure, and
 * the edited pane passes the rest to the active tool. Three activities share the view state: the
 * right-button drag that pans, the left-button zoom rectangle drawn by inverting pixels, and
 * colour picking. Losing the mouse capture ends whichever of them is running.
 */
#include "imagewin/edit_panes.h"

#include "imagewin/core/edit_window_rules.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_colour_pick.h"
#include "imagewin/edit_commands.h"
#include "imagewin/edit_menus.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_tool_host.h"
#include "imagewin/edit_view.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "shell/shell_state.h"
#include "view/core/view_geometry.h"
#include "view/win/view_windows.h"

namespace {

int32_t lparam_x(LPARAM lparam) {
    // The word is sign-extended, so a captured mouse left of or above the pane gives a negative
    // coordinate.
    return int32_t(int16_t(LOWORD(lparam)));
}

int32_t lparam_y(LPARAM lparam) {
    return int32_t(int16_t(HIWORD(lparam)));
}

EditPanes& panes() {
    return g_edit_window.panes;
}

HWND frame() {
    return g_edit_state.image_window;
}

bool scroll_bars_on() {
    return g_shell.single_view.edit_scroll_bars != 0;
}

void repaint_visible() {
    repaint_view_pane(panes().first);
    repaint_view_pane(panes().edited);
}

ViewPoint to_frame(HWND pane, LPARAM lparam) {
    POINT p = {lparam_x(lparam), lparam_y(lparam)};
    // The right drag is tracked in the frame's client coordinates, so both panes feed it points on
    // the same scale.
    MapWindowPoints(pane, frame(), &p, 1);
    return {int32_t(p.x), int32_t(p.y)};
}

void hide_navigator() {
    if (HWND navigator = g_edit_state.navigator.window) ShowWindow(navigator, SW_HIDE);
}

void start_zoom_rect(HWND pane, LPARAM lparam) {
    // No zoom rectangle starts while a right drag is under way.
    if (g_edit_state.view.drag_mode != kDragNone) return;
    if (begin_zoom_rect_drag(g_edit_state.view, {lparam_x(lparam), lparam_y(lparam)})) {
        // The window record notes whether the rectangle is being drawn on the edited pane.
        panes().zoom_rect_on_edited = pane == panes().edited;
        SetCapture(pane);
    }
}

void draw_frame(HDC dc, const ViewFrame& f) {
    const POINT points[] = {
        {f.left, f.top}, {f.right, f.top}, {f.right, f.bottom}, {f.left, f.bottom}, {f.left, f.top}};
    // R2_NOT inverts the pixels, so drawing the same rectangle twice restores them. This is how
    // drawing the erase frame removes the old rectangle before the new one is drawn.
    SetROP2(dc, R2_NOT);
    Polyline(dc, points, 5);
}

void track_zoom_rect(HWND pane, LPARAM lparam) {
    const ZoomRectTrack track = track_zoom_rect_drag(g_edit_state.view, {lparam_x(lparam), lparam_y(lparam)});
    if (!track.redraw) return;
    HDC dc = pane == panes().first ? panes().first_dc.get() : panes().edited_dc.get();
    draw_frame(dc, track.erase);
    draw_frame(dc, track.draw);
}

void end_zoom_rect(HWND pane) {
    int32_t width = 0, height = 0;
    visible_pane_client_size(&width, &height);
    const ZoomRectEnd end = end_zoom_rect_drag(g_edit_state.view, width, height);
    if (!end.was_active) return;
    if (GetCapture() == pane) ReleaseCapture();
    // When no zoom results, the pane is repainted to remove the inverted frame left on screen.
    if (end.zoomed) {
        update_edit_view();
        show_zoom_in_edit();
    } else {
        repaint_view_pane(pane);
    }
}

LRESULT common_pane_message(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, bool* handled) {
    *handled = true;
    switch (message) {
        case WM_PAINT: paint_edit_pane(pane); return 0;
        case WM_VSCROLL:
        case WM_HSCROLL: on_edit_scroll(message == WM_VSCROLL, LOWORD(wparam)); return 0;
        case WM_CONTEXTMENU:
            // The context menu is not offered while a tool is active or a colour is being picked.
            // When the menu is not shown, the default handling runs.
            if (g_edit_state.tool.kind == kToolNone && !g_edit_state.tool.pick_mode &&
                show_edit_context_menu(pane, lparam))
                return 0;
            return DefWindowProcW(pane, message, wparam, lparam);
        case WM_CAPTURECHANGED:
            // lparam is the window gaining the capture. When a pane takes the capture itself,
            // nothing is ended.
            if (reinterpret_cast<HWND>(lparam) != pane) edit_capture_lost();
            return 0;
        case WM_RBUTTONDOWN: {
            SetFocus(frame());
            // A right press while the left button is held finishes the zoom rectangle instead of
            // starting a right drag.
            if (wparam & MK_LBUTTON) {
                if (edit_image_loaded()) end_zoom_rect(pane);
            } else {
                const ViewPoint p = to_frame(pane, lparam);
                begin_edit_right_drag(pane, p.x, p.y);
            }
            return 0;
        }
        case WM_RBUTTONUP:
            // A right click without dragging while no tool is active returns true here. The
            // message then leaves handled false, the pane's default handling runs, and the context
            // menu follows through WM_CONTEXTMENU.
            if (end_edit_right_drag()) break;
            return 0;
        case WM_MBUTTONDOWN: {
            SetFocus(frame());
            // The middle button does nothing while accelerators are suspended, as
            // create_history_window does while its window is open.
            if (g_edit_state.tool.accelerators_suspended) return 0;
            const int32_t id = middle_click_command(g_edit_state.view, {lparam_x(lparam), lparam_y(lparam)},
                                                    edit_image_loaded());
            // A zero id means the click maps to no command.
            if (id) edit_window_command(frame(), id);
            return 0;
        }
        default: break;
    }
    *handled = false;
    return 0;
}

}  // namespace

void create_edit_panes(HWND parent) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
    panes().first = CreateWindowExW(WS_EX_STATICEDGE, L"Pexaron_sch1_class", nullptr, style, 0, 0, 0, 0,
                                    parent, reinterpret_cast<HMENU>(kFirstPaneId), g_shell.instance, nullptr);
    panes().edited =
        CreateWindowExW(WS_EX_STATICEDGE, L"Pexaron_sch2_class", nullptr, style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(kEditedPaneId), g_shell.instance, nullptr);
    // The shell registers both classes before the image windows exist; the panes take their
    // own procedures here.
    if (panes().first)
        SetWindowLongPtrW(panes().first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(first_view_pane_proc));
    if (panes().edited)
        SetWindowLongPtrW(panes().edited, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_pane_proc));
    panes().first_dc = WindowDc(panes().first);
    panes().edited_dc = WindowDc(panes().edited);
    if (panes().edited_dc.get()) SetBkColor(panes().edited_dc.get(), RGB(255, 255, 255));
    // The memory DC and the tool's work DC are created only if absent, compatible with the first
    // pane and the edited pane respectively.
    if (!g_edit_state.memory_dc) g_edit_state.memory_dc = CreateCompatibleDC(panes().first_dc.get());
    if (!g_edit_state.tool.work_dc) g_edit_state.tool.work_dc = CreateCompatibleDC(panes().edited_dc.get());
    for (HWND pane : {panes().first, panes().edited}) {
        if (!pane) continue;
        // With scroll bars on, both bars start disabled with empty ranges; with scroll bars off,
        // both are hidden.
        if (scroll_bars_on()) {
            set_edit_pane_scroll_bar(pane, SB_VERT, false, 0, 0, 0);
            set_edit_pane_scroll_bar(pane, SB_HORZ, false, 0, 0, 0);
        } else {
            ShowScrollBar(pane, SB_BOTH, FALSE);
        }
    }
}

void destroy_edit_pane_dcs() {
    // Only the work DC is deleted here; the pane record is reset to its defaults.
    if (g_edit_state.tool.work_dc) DeleteDC(g_edit_state.tool.work_dc);
    g_edit_state.tool.work_dc = nullptr;
    g_edit_window.panes = EditPanes{};
}

void begin_edit_right_drag(HWND capture_window, int32_t x, int32_t y) {
    // The tool may refuse the right press, in which case no drag starts.
    if (!edit_tool_right_press()) return;
    begin_right_drag(g_edit_state.view, {x, y});
    // In pick mode the capture is not taken here, and the release paths below skip ReleaseCapture
    // in pick mode to match.
    if (!g_edit_state.tool.pick_mode) SetCapture(capture_window);
}

void track_edit_right_drag(int32_t x, int32_t y) {
    // Moves do nothing while a tool holds the view or no right drag is under way.
    if (edit_tool_holds_view() || g_edit_state.view.drag_mode == kDragNone) return;
    EditState& s = g_edit_state;
    const RightDragStep step = track_right_drag(s.view, {x, y}, edit_image_loaded());
    if (step.show_navigator && s.navigator.window && s.image_window)
        show_navigator(s.navigator, s.view, s.image_window);
    // Only the panning mode scrolls, and only by a nonzero step.
    if (s.view.drag_mode == kDragPanning && (step.dx || step.dy)) scroll_edit_view(step.dy, step.dx);
}

bool end_edit_right_drag() {
    const int32_t mode = end_right_drag(g_edit_state.view);
    // Returns true only for a plain press without a drag while no tool is active and no colour is
    // being picked. The caller then lets the default handling show the context menu.
    if (mode == kDragNone) return false;
    if (mode == kDragPressed) {
        if (!g_edit_state.tool.pick_mode) ReleaseCapture();
        if (g_edit_state.tool.kind == kToolNone && !g_edit_state.tool.pick_mode) return true;
        // A right press without dragging cancels a colour pick.
        if (g_edit_state.tool.pick_mode) end_tool_colour_pick(false);
        repaint_view_pane(panes().edited);
        return false;
    }
    repaint_view_pane(panes().edited);
    if (!g_edit_state.tool.pick_mode) ReleaseCapture();
    // The navigator shown during panning is hidden when the panning ends.
    if (mode == kDragPanning) hide_navigator();
    return false;
}

void edit_capture_lost() {
    ViewGeometry& v = g_edit_state.view;
    // Losing the capture (a box, another program) ends what the capture was for; otherwise the
    // next move without a button would still pan or stretch a rectangle.
    if (v.drag_mode != kDragNone) {
        end_right_drag(v);
        hide_navigator();
        repaint_view_pane(panes().edited);
    }
    if (v.zoom_drag_active) {
        v.zoom_drag_active = false;
        repaint_visible();
    }
    if (g_edit_state.tool.pick_mode) edit_tool_capture_lost();
}

LRESULT CALLBACK first_view_pane_proc(HWND pane, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    bool handled = false;
    const LRESULT result = common_pane_message(pane, message, wparam, lparam, &handled);
    if (handled) return result;
    switch (message) {
        case WM_MOUSEMOVE:
            // The button state is compared exactly, so a move with Shift or another button added
            // tracks nothing.
            if (wparam == MK_LBUTTON || wparam == (MK_LBUTTON | MK_CONTROL)) {
                track_zoom_rect(pane, lparam);
            } else if (wparam == MK_RBUTTON) {
                const ViewPoint p = to_frame(pane, lparam);
                track_edit_right_drag(p.x, p.y);
            } else if (g_edit_state.tool.pick_mode) {
                if (read_pixel_under_cursor({lparam_x(lparam), lparam_y(lparam)}))
                    repaint_picked_colour_box();
            }
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(frame());
            if (wparam & MK_RBUTTON) {
                end_edit_right_drag();
            } else if (g_edit_state.view.drag_mode == kDragNone && g_edit_state.tool.pick_mode) {
                // The pick is completed with the result of reading the pixel under the cursor.
                end_tool_colour_pick(read_pixel_under_cursor({lparam_x(lparam), lparam_y(lparam)}));
            } else if (edit_image_loaded() &&
                       ((wparam & MK_CONTROL) || g_shell.single_view.drag_zooms_edit)) {
                start_zoom_rect(pane, lparam);
            }
            return 0;
        case WM_LBUTTONUP:
            if (edit_image_loaded()) end_zoom_rect(pane);
            return 0;
        case WM_LBUTTONDBLCLK:
            // A plain double click sends command 8202 to the frame when the option is set. With
            // modifier keys held, it does nothing.
            if (wparam == MK_LBUTTON && g_shell.single_view.double_click_closes_edit)
                edit_window_command(frame(), 8202);
            return 0;
        default: return DefWindowProcW(pane, message, wparam, lparam);
    }
}

LRESULT CALLBACK edit_pane_proc(HWND pane, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    bool handled = false;
    const LRESULT result = common_pane_message(pane, message, wparam, lparam, &handled);
    if (handled) return result;
    EditToolHost& host = g_edit_state.tool;
    const EditToolOps* ops = edit_tool_ops(host.kind);
    switch (message) {
        case WM_SETCURSOR:
            // While Ctrl is held, the cursor is left to the default handling, since Ctrl starts a
            // zoom rectangle in this pane. Otherwise the tool may set its own cursor in the client
            // area.
            if (!(GetKeyState(VK_CONTROL) & 0x8000) && LOWORD(lparam) == HTCLIENT && ops && ops->set_cursor &&
                ops->set_cursor(host.context))
                return TRUE;
            break;
        case WM_MOUSEMOVE:
            if (wparam == MK_RBUTTON) {
                const ViewPoint p = to_frame(pane, lparam);
                track_edit_right_drag(p.x, p.y);
            } else if (g_edit_state.view.zoom_drag_active) {
                track_zoom_rect(pane, lparam);
            } else {
                (void)route_edit_pane_mouse(pane, message, wparam, lparam);
            }
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(frame());
            // A left press with the right button down ends the right drag, and during any other
            // right drag it is ignored. Ctrl starts a zoom rectangle unless the tool holds the
            // view. Anything else goes to the tool.
            if (wparam & MK_RBUTTON) {
                end_edit_right_drag();
            } else if (g_edit_state.view.drag_mode != kDragNone) {
            } else if ((wparam & MK_CONTROL) && edit_image_loaded() && !edit_tool_holds_view()) {
                start_zoom_rect(pane, lparam);
            } else {
                (void)route_edit_pane_mouse(pane, message, wparam, lparam);
            }
            return 0;
        case WM_LBUTTONUP:
            if (g_edit_state.view.zoom_drag_active) {
                if (edit_image_loaded()) end_zoom_rect(pane);
            } else {
                (void)route_edit_pane_mouse(pane, message, wparam, lparam);
            }
            return 0;
        // The tool is also told when the mouse leaves the pane.
        case WM_MOUSELEAVE: (void)route_edit_pane_mouse(pane, message, wparam, lparam); return 0;
        default: break;
    }
    return DefWindowProcW(pane, message, wparam, lparam);
}
