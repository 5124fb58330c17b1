#include "imagewin/edit_view.h"

#include "imagewin/core/edit_window_rules.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "shell/shell_state.h"
#include "view/core/view_geometry.h"
#include "view/win/view_windows.h"

namespace {

EditPanes& panes() {
    return g_edit_window.panes;
}

HWND frame() {
    return g_edit_state.image_window;
}

bool scroll_bars_on() {
    return g_shell.single_view.edit_scroll_bars != 0;
}

HWND visible_pane() {
    return g_edit_state.tool.pane_mode == kEditPaneEditedOnly ? panes().edited : panes().first;
}

void update_scrollbars() {
    ViewGeometry& v = g_edit_state.view;
    int32_t width = 0, height = 0;
    visible_pane_client_size(&width, &height);
    const EditScrollBars bars =
        edit_scroll_bars(width, height, v.display_width, v.display_height, GetSystemMetrics(SM_CXVSCROLL),
                         GetSystemMetrics(SM_CXHSCROLL));
    v.client_width = bars.client_width;
    v.client_height = bars.client_height;
    update_view_rects(v);
    for (HWND pane : {panes().first, panes().edited}) {
        if (!pane) continue;
        set_edit_pane_scroll_bar(pane, SB_VERT, bars.vertical, v.image_height, v.src_height, v.src_y);
        set_edit_pane_scroll_bar(pane, SB_HORZ, bars.horizontal, v.image_width, v.src_width, v.src_x);
    }
}

void update_rects() {
    if (scroll_bars_on()) {
        update_scrollbars();
        return;
    }
    int32_t width = 0, height = 0;
    visible_pane_client_size(&width, &height);
    g_edit_state.view.client_width = width;
    g_edit_state.view.client_height = height;
    update_view_rects(g_edit_state.view);
}

void repaint_visible() {
    repaint_view_pane(panes().first);
    repaint_view_pane(panes().edited);
}

void rect_to_view() {
    const EditToolOps* ops = edit_tool_ops(g_edit_state.tool.kind);
    if (ops && ops->rect_to_view) ops->rect_to_view(g_edit_state.tool.context);
}

void set_stretch_modes() {
    const ViewGeometry& v = g_edit_state.view;
    const bool plain = v.display_width >= v.image_width && v.display_height >= v.image_height;
    for (HDC dc : {panes().first_dc.get(), panes().edited_dc.get()}) {
        if (!dc) continue;
        SetStretchBltMode(dc, plain ? COLORONCOLOR : HALFTONE);
        if (!plain) SetBrushOrgEx(dc, 0, 0, nullptr);
    }
}

// Fills what the destination rectangle leaves of the client, then stretches `source` into it.
void paint_image(HDC dc, HDC source, const RECT& client) {
    const ViewGeometry& v = g_edit_state.view;
    HBRUSH background = static_cast<HBRUSH>(GetStockObject(g_shell.single_view.edit_background % 5));
    if (!source) {
        FillRect(dc, &client, background);
        return;
    }
    const RECT strips[] = {
        {client.left, client.top, v.dest_x, client.bottom},
        {v.dest_x + v.dest_width, client.top, client.right, client.bottom},
        {v.dest_x, client.top, v.dest_x + v.dest_width, v.dest_y},
        {v.dest_x, v.dest_y + v.dest_height, v.dest_x + v.dest_width, client.bottom},
    };
    for (const RECT& strip : strips)
        if (strip.right > strip.left && strip.bottom > strip.top) FillRect(dc, &strip, background);
    StretchBlt(dc, v.dest_x, v.dest_y, v.dest_width, v.dest_height, source, v.src_x, v.src_y, v.src_width,
               v.src_height, SRCCOPY);
}

RECT window_rect_in_frame(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, frame(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void add_rect(HRGN region, const RECT& r, int mode) {
    if (IsRectEmpty(&r)) return;
    HRGN part = CreateRectRgnIndirect(&r);
    if (!part) return;
    CombineRgn(region, region, part, mode);
    DeleteObject(part);
}

}  // namespace

void visible_pane_client_size(int32_t* width, int32_t* height) {
    RECT r = {};
    if (HWND pane = visible_pane()) GetWindowRect(pane, &r);
    *width = int32_t(r.right - r.left) - 2 * GetSystemMetrics(SM_CXBORDER);
    *height = int32_t(r.bottom - r.top) - 2 * GetSystemMetrics(SM_CYBORDER);
    if (*width < 0) *width = 0;
    if (*height < 0) *height = 0;
}

void set_edit_pane_scroll_bar(HWND pane, int bar, bool shown, int32_t image_size, int32_t page,
                              int32_t position) {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    if (shown) {
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = image_size - 1;
        info.nPage = UINT(page);
        info.nPos = position;
    } else {
        info.fMask = SIF_RANGE;
    }
    SetScrollInfo(pane, bar, &info, TRUE);
    // A range shows or hides a bar only when it changes: the setting turned off and on again over
    // a picture that fits would bring the bars back empty, over the picture's edge.
    ShowScrollBar(pane, bar, shown ? TRUE : FALSE);
}

void layout_edit_panes(int32_t client_height, int32_t client_width, bool recompute) {
    if (!frame()) return;
    int32_t top = 0;
    if (HWND rebar = edit_window_rebar()) {
        RECT r;
        GetWindowRect(rebar, &r);
        MapWindowPoints(nullptr, frame(), reinterpret_cast<POINT*>(&r), 2);
        top = r.bottom;
    }
    const EditPaneLayout layout =
        edit_pane_layout(g_edit_state.tool.pane_mode, client_width, client_height, top);
    const struct {
        HWND pane;
        const EditPaneRect& rect;
    } placed[] = {{panes().first, layout.first}, {panes().edited, layout.edited}};
    // The panes move without a repaint, so that a layout draws each picture once, below. What
    // that leaves on the screen is drawn again here: the edge and the scroll bars of a pane that
    // moved or changed size (no picture covers them: they would stay where they were drawn, or
    // not be drawn at all where the pane grew), and whatever the panes' old places show that no
    // pane covers now (the strip between the panes side by side, a row the bars wrapped into).
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    for (const auto& p : placed) {
        if (!p.pane) continue;
        const bool was_shown = (GetWindowLongW(p.pane, GWL_STYLE) & WS_VISIBLE) != 0;
        const RECT before = window_rect_in_frame(p.pane);
        if (was_shown && uncovered) add_rect(uncovered, before, RGN_OR);
        if (p.rect.shown) MoveWindow(p.pane, p.rect.x, p.rect.y, p.rect.width, p.rect.height, FALSE);
        ShowWindow(p.pane, p.rect.shown ? SW_SHOWNA : SW_HIDE);
        if (!p.rect.shown) continue;
        const RECT after = window_rect_in_frame(p.pane);
        if (!was_shown || !EqualRect(&before, &after))
            RedrawWindow(p.pane, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE);
    }
    if (uncovered) {
        for (const auto& p : placed)
            if (p.pane && p.rect.shown) add_rect(uncovered, window_rect_in_frame(p.pane), RGN_DIFF);
        RedrawWindow(frame(), nullptr, uncovered, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        DeleteObject(uncovered);
    }
    if (edit_image_loaded() && recompute) {
        update_display_size(g_edit_state.view);
        update_edit_view();
    } else {
        update_rects();
        repaint_visible();
    }
}

void relayout_edit_panes() {
    RECT client = {};
    if (frame()) GetClientRect(frame(), &client);
    layout_edit_panes(client.bottom, client.right, true);
}

void update_edit_view() {
    set_stretch_modes();
    update_rects();
    rect_to_view();
    repaint_visible();
}

void refit_edit_view(bool reset_zoom) {
    g_edit_state.tool.pane_mode = kEditPaneFirstOnly;
    RECT client = {};
    if (frame()) GetClientRect(frame(), &client);
    layout_edit_panes(client.bottom, client.right, false);
    ViewGeometry& v = g_edit_state.view;
    v.image_width = g_edit_state.image.width;
    v.image_height = g_edit_state.image.height;
    if (reset_zoom) {
        if (!g_shell.single_view.keep_zoom[2] || v.zoom <= 0) v.zoom = kZoomActualSize;
        int32_t width = 0, height = 0;
        visible_pane_client_size(&width, &height);
        compute_view_zoom(v, g_shell.single_view.fit_large[2] != 0, g_shell.single_view.enlarge_small[2] != 0,
                          width, height, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    } else {
        update_display_size(v);
    }
    set_stretch_modes();
    update_rects();
    repaint_view_pane(panes().first);
}

void scroll_edit_view(int32_t dy, int32_t dx) {
    // While panning the navigator's frame follows the view; the edit window has no pan cursor.
    scroll_view_source(g_edit_state.view, dx, dy, &g_edit_state.navigator, PanCursors{});
    rect_to_view();
    repaint_view_pane(panes().first);
    repaint_view_pane(panes().edited);
    if (scroll_bars_on()) update_scrollbars();
}

void toggle_edit_scrollbars() {
    int32_t& setting = g_shell.single_view.edit_scroll_bars;
    setting = setting ? 0 : 1;
    // Turned on, each bar is shown below only when the picture has something to scroll.
    if (!setting)
        for (HWND pane : {panes().first, panes().edited})
            if (pane) ShowScrollBar(pane, SB_BOTH, FALSE);
    update_rects();
    rect_to_view();
    repaint_visible();
}

void on_edit_scroll(bool vertical, uint32_t code) {
    HWND pane = visible_pane();
    if (!pane || !edit_image_loaded()) return;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    GetScrollInfo(pane, vertical ? SB_VERT : SB_HORZ, &info);
    const ViewGeometry& v = g_edit_state.view;
    const EditScrollInfo state{info.nPos, int32_t(info.nPage), info.nMax, info.nTrackPos};
    const int32_t delta = vertical ? edit_scroll_delta(code, state, v.image_height, v.src_height)
                                   : edit_scroll_delta(code, state, v.image_width, v.src_width);
    if (delta == 0) return;
    if (vertical)
        scroll_edit_view(delta, 0);
    else
        scroll_edit_view(0, delta);
}

void paint_edit_pane(HWND pane) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(pane, &ps);
    // A paint asked for after another one has already made the pane valid has nothing to show.
    // A tool's worker asks for one behind each preview (its own invalidation has usually woken
    // this thread to paint first): drawing the whole image again would hold the worker back
    // from the next preview and draw an overlay a second time.
    if (IsRectEmpty(&ps.rcPaint)) {
        EndPaint(pane, &ps);
        return;
    }
    RECT client;
    GetClientRect(pane, &client);
    SetStretchBltMode(
        dc, GetStretchBltMode(pane == panes().first ? panes().first_dc.get() : panes().edited_dc.get()));
    if (pane == panes().first) {
        paint_image(dc, edit_image_loaded() ? g_edit_state.memory_dc : nullptr, client);
    } else {
        HDC source = nullptr;
        if (g_edit_state.save_preview_shown)
            source = g_edit_state.save_preview_dc;
        else if (g_edit_state.tool.result_present)
            source = g_edit_state.tool.work_dc;
        paint_image(dc, edit_image_loaded() ? source : nullptr, client);
        if (source && g_edit_state.view.drag_mode == kDragNone) {
            SetROP2(dc, R2_NOT);
            draw_edit_tool_overlay(dc);
        }
    }
    EndPaint(pane, &ps);
}

void draw_edit_tool_overlay(HDC pane_dc) {
    const EditToolRow* row = open_edit_tool_row();
    const EditToolOps* ops = edit_tool_ops(g_edit_state.tool.kind);
    if (row && row->overlay && ops && ops->draw_overlay)
        ops->draw_overlay(g_edit_state.tool.context, pane_dc);
}

void repaint_view_pane(HWND pane) {
    if (pane && IsWindowVisible(pane)) {
        InvalidateRect(pane, nullptr, FALSE);
        UpdateWindow(pane);
    }
}
