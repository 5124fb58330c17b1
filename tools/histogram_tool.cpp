/*
 * Runs histogram correction: it counts per-channel histograms of the image, draws the current
 * channel's histogram and its black and white point markers in a small tool window, and turns
 * field edits, marker drags and the Auto button into levels previews. The order is create (pens,
 * classes, worker), then start (levels table, counts, reset points, panel, window), then commands
 * that change one channel's points and post a word to the worker, whose preview callback applies
 * them; finish closes the window and commits, and destroy frees everything. Window procedures
 * reach the context only through g_tool. The luminance dialog borrows a fresh context to draw a
 * read-only luma histogram.
 */
#include "tools/histogram_tool.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/win/wide_text.h"
#include "kernels/colour_adjust.h"
#include "tools/core/histogram_rules.h"
#include "tools/core/tool_texts.h"
#include "tools/tool_framework.h"

namespace {

// The first two classes are registered by register_classes and unregistered by destroy; the third
// belongs to the luminance dialog, which registers it in WM_INITDIALOG and unregisters it when the
// dialog returns.
constexpr wchar_t kWindowClass[] = L"Pexaron_hgmp_class";
constexpr wchar_t kGraphClass[] = L"Pexaron_hgmc_class";
constexpr wchar_t kLumaGraphClass[] = L"Pexaron_hgml_class";
// Both child windows share one class, so these ids are how histogram_graph_proc and
// luminance_graph_proc tell the histogram graph from the gradient bar.
constexpr int kGraphId = 1360;
constexpr int kBarId = 1370;
// The B, G and R radio ids are 1300 to 1302, so id minus 1300 gives the channel index 0 to 2; the
// RGB button at 1303 maps to kHistogramRgb instead.
constexpr int kRgbId = 1303;
constexpr int kMinId = 1321;
constexpr int kMaxId = 1331;
constexpr int kAutoId = 1340;
constexpr int kWindowCheckId = 1350;
constexpr int kLuminanceDialogId = 6100;

// Word of a recompute of the current channel only.
constexpr intptr_t kCurrentChannel = 1;

// Per-open-tool state built on ColourToolContext, whose adjust image and worker the preview uses.
// The window procedures find it only through g_tool.
struct HistogramTool : ColourToolContext {
    HWND window = nullptr;
    HWND graph = nullptr;
    HWND bar = nullptr;
    // The graph class has CS_OWNDC, so these DCs are fetched once in WM_CREATE, keep their
    // selected pens between paints, and are released in WM_DESTROY.
    HDC graph_dc = nullptr;
    HDC bar_dc = nullptr;
    // The pens each own DC held before WM_CREATE selected ours. WM_DESTROY puts them back before
    // ReleaseDC.
    HGDIOBJ graph_old_pen = nullptr;
    HGDIOBJ bar_old_pen = nullptr;
    HCURSOR drag_cursor = nullptr;
    HGDIOBJ white_pen = nullptr;
    HPEN bar_pens[4] = {};    // blue, green, red, RGB
    HPEN lower_pens[2] = {};  // blue, green and RGB; red
    HPEN upper_pens[2] = {};
    // Black and white points per channel index, with the fourth slot holding the RGB points the
    // preview uses for all channels together. Each start resets them to 0 and 255.
    int32_t min[4] = {};
    int32_t max[4] = {255, 255, 255, 255};
    // Raw counts per level for blue, green and red, and in the fourth row the sum of the three at
    // that level. The luminance dialog fills only the fourth row, with luma counts.
    uint32_t histograms[4][256] = {};
    // Top y of each column's bar, from scale_histogram_heights. Painting fills from the graph
    // bottom up to it and white above it.
    int32_t heights[4][256] = {};
    int32_t luminance_heights[256] = {};
    int32_t channel = kHistogramRgb;
    // Marker under the pointer: 1 for min, 2 for max, 0 for neither. It is updated only on moves
    // without a drag button, so it stays fixed for the whole drag.
    int32_t zone = 0;
    // Set by a button press on the graph. It is cleared on release, or when a press away from any
    // marker moves four pixels.
    int32_t armed = 0;
    // Owned here: allocated in start and freed in destroy, after colour_tool_destroy, because
    // adjust->levels points into it.
    uint8_t* levels = nullptr;  // LevelsStretchTable
};

// The graph windows and the dialog reach the one histogram context through this.
HistogramTool* g_tool = nullptr;
// Point of the last press on the graph, kept for the drag threshold in on_graph_mouse.
POINT g_press = {};

HistogramTool* histogram(void* context) {
    return static_cast<HistogramTool*>(context);
}

// The red channel (index 2) gets the blue lower pen and every other channel the red one, so the
// marker never matches a red bar. upper_pen follows the same rule with the light pens.
HPEN lower_pen(const HistogramTool* t, int32_t c) {
    return t->lower_pens[c == 2 ? 1 : 0];
}

HPEN upper_pen(const HistogramTool* t, int32_t c) {
    return t->upper_pens[c == 2 ? 1 : 0];
}

// The max field is described in one place, so build_panel and show_channel_values create and
// rewrite it alike.
ToolNumberField max_field() {
    return ToolNumberField{kMaxId, 1332, 0, 1, 255};
}

// Invalidated without erase, since the graph class has no background brush and each paint covers
// every column.
void repaint_graphs(const HistogramTool* t) {
    if (t->graph) InvalidateRect(t->graph, nullptr, FALSE);
    if (t->bar) InvalidateRect(t->bar, nullptr, FALSE);
}

// LineTo leaves out its end point, so a to_y of -1 makes the line reach row 0.
void vertical(HDC dc, int x, int from_y, int to_y) {
    MoveToEx(dc, x, from_y, nullptr);
    LineTo(dc, x, to_y);
}

// For each of the 256 columns this draws the channel pen from the bottom up to the stored height
// and white above it, then redraws the min and max columns in the two marker pens. Points outside
// 0 to 255 are skipped rather than indexing past heights.
void paint_histogram_graph(const HistogramTool* t, HDC dc) {
    const int32_t c = t->channel;
    for (int i = 0; i < 256; ++i) {
        SelectObject(dc, t->bar_pens[c]);
        vertical(dc, i, kHistogramGraphBottom, t->heights[c][i]);
        SelectObject(dc, t->white_pen);
        vertical(dc, i, t->heights[c][i], -1);
    }
    for (int32_t x : {t->min[c], t->max[c]}) {
        if (x < 0 || x > 255) continue;
        SelectObject(dc, lower_pen(t, c));
        vertical(dc, x, kHistogramGraphBottom, t->heights[c][x]);
        SelectObject(dc, upper_pen(t, c));
        vertical(dc, x, t->heights[c][x], -1);
    }
}

// Makes and deletes one pen per column, so column i shows level i in the channel's colour; for
// example, column 128 of green is RGB(0,128,0). Any other channel value gives a grey ramp. With
// null markers, as in the luminance dialog, only the ramp is drawn. The marker pen stays selected
// in the DC.
void paint_gradient_bar(HDC dc, int32_t c, const int32_t* markers, HPEN marker_pen) {
    for (int i = 0; i < 256; ++i) {
        const COLORREF colour = c == 0   ? RGB(0, 0, i)
                                : c == 1 ? RGB(0, i, 0)
                                : c == 2 ? RGB(i, 0, 0)
                                         : RGB(i, i, i);
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ old = SelectObject(dc, pen);
        vertical(dc, i, 7, -1);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    if (!markers) return;
    SelectObject(dc, marker_pen);
    for (int k = 0; k < 2; ++k)
        if (markers[k] >= 0 && markers[k] <= 255) vertical(dc, markers[k], 7, -1);
}

// Rewrites both fields from the stored points of the current channel. It is called on a channel
// switch and after Auto, so the fields show the stored, clamped values.
void show_channel_values(const HistogramTool* t) {
    ToolPanelQuiet quiet;
    write_tool_field_quietly(ToolNumberField{kMinId, 1322, 0, 0, 254}, t->min[t->channel]);
    write_tool_field_quietly(max_field(), t->max[t->channel]);
}

// The channel buttons are plain BS_RADIOBUTTON, not auto, so their check marks must be set by hand
// from t->channel.
void check_channel_button(const HistogramTool* t) {
    ToolPanelQuiet quiet;
    for (int id : {1300, 1301, 1302, kRgbId}) {
        const int channel = id == kRgbId ? kHistogramRgb : id - 1300;
        if (HWND button = tool_panel_item(id))
            SendMessageW(button, BM_SETCHECK, channel == t->channel ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// Places the window with its right edge on the right of the option bar's parent and its top at
// that parent's bottom, 272 by 144. t travels as the create parameter for WM_CREATE. Without a bar
// the rectangle stays zero, giving x -272 and y 0.
HWND create_graph_window(HistogramTool* t) {
    HWND bar = tool_option_bar();
    RECT area = {};
    if (bar && GetParent(bar)) GetWindowRect(GetParent(bar), &area);
    return CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, wide(kHistogramToolName),
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, area.right - 272,
                           area.bottom, 272, 144, bar, nullptr, GetModuleHandleW(nullptr), t);
}

// The Window check starts checked because the graph window, created last, is created visible.
void build_panel(HistogramTool* t) {
    begin_tool_panel();
    tool_panel_control(L"BUTTON", L"RGB", BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 58, 3, 45, 16, kRgbId);
    tool_panel_control(L"STATIC", L"/", SS_CENTER, 0, 107, 5, 12, 12, 1310);
    tool_panel_control(L"BUTTON", L"R", BS_RADIOBUTTON, 0, 122, 3, 30, 16, 1302);
    tool_panel_control(L"BUTTON", L"G", BS_RADIOBUTTON, 0, 153, 3, 30, 16, 1301);
    tool_panel_control(L"BUTTON", L"B", BS_RADIOBUTTON, 0, 184, 3, 30, 16, 1300);
    tool_panel_control(L"STATIC", L"Min", 0, 0, 226, 5, 22, 12, 1320);
    create_tool_number_field(ToolNumberField{kMinId, 1322, 0, 0, 254}, 249, 2, 3, t->min[t->channel]);
    tool_panel_control(L"STATIC", L"Max", 0, 0, 307, 5, 24, 12, 1330);
    create_tool_number_field(max_field(), 332, 2, 3, t->max[t->channel]);
    tool_panel_control(L"BUTTON", wide(kHistogramAutoLabel), BS_PUSHBUTTON | WS_TABSTOP, 0, 394, 1, 60, 20,
                       kAutoId);
    HWND window_check = tool_panel_control(L"BUTTON", wide(kHistogramWindowLabel),
                                           BS_AUTOCHECKBOX | WS_TABSTOP, 0, 494, 3, 65, 16, kWindowCheckId);
    if (window_check) SendMessageW(window_check, BM_SETCHECK, BST_CHECKED, 0);
    check_channel_button(t);
    finish_tool_panel(nullptr, wide(kHistogramToolName));
    t->window = create_graph_window(t);
}

// Both classes share one WNDCLASSEXW. The graph class adds CS_OWNDC so the DCs kept in WM_CREATE
// stay valid, and drops the background brush because painting covers the whole client area.
bool register_classes() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = histogram_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    const bool window_ok = RegisterClassExW(&wc) != 0;
    wc.style |= CS_OWNDC;
    wc.lpfnWndProc = histogram_graph_proc;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kGraphClass;
    return window_ok && RegisterClassExW(&wc) != 0;
}

// 24-bit images are counted per pixel, others through their palette. For example, a (10,10,10)
// pixel adds 1 to each channel's level 10 and 3 to histograms[3][10].
void count_histograms(HistogramTool* t) {
    int32_t counts[3][256] = {};
    const AdjustContext* a = t->adjust;
    if (a->bits == 24)
        count_channel_histograms_rgb(a, counts[0], counts[1], counts[2]);
    else
        count_channel_histograms_palette(a, counts[0], counts[1], counts[2]);
    for (int i = 0; i < 256; ++i) {
        uint32_t sum = 0;
        for (int c = 0; c < 3; ++c) {
            t->histograms[c][i] = uint32_t(counts[c][i]);
            sum += uint32_t(counts[c][i]);
        }
        t->histograms[3][i] = sum;
    }
}

// The word tells histogram_correction_on_preview how much to recompute. With full_wins set in
// create, a merged request stays full if either part was.
void request(HistogramTool* t, intptr_t word) {
    request_tool_preview(&t->worker, word);
}

// Coordinates are sign-extended from 16 bits, so a captured drag left of the window gives a
// negative x. A move counts as a drag only with exactly the left or the right button and no
// modifier; anything else just re-hits the markers. A press away from any marker that moves at
// least four pixels in x plus y is dropped: from (50,30), a move to (52,31) keeps it and one to
// (53,31) drops it. Releasing that press sets min on a left click, or max on a right click, to x.
void on_graph_mouse(HistogramTool* t, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const int32_t x = int16_t(LOWORD(lparam));
    const int32_t y = int16_t(HIWORD(lparam));
    const int32_t c = t->channel;
    switch (message) {
        case WM_MOUSEMOVE: {
            const WPARAM keys = wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL |
                                          MK_XBUTTON1 | MK_XBUTTON2);
            if (keys != MK_LBUTTON && keys != MK_RBUTTON) {
                t->zone = histogram_marker_zone(x, t->min[c], t->max[c]);
                return;
            }
            if (!t->armed) return;
            if (t->zone == 1) {
                write_tool_field(kMinId, histogram_drag_value(1, x, t->min[c], t->max[c]));
            } else if (t->zone == 2) {
                write_tool_field(kMaxId, histogram_drag_value(2, x, t->min[c], t->max[c]));
            } else if (std::abs(x - g_press.x) + std::abs(y - g_press.y) >= 4) {
                t->armed = 0;
                ReleaseCapture();
            }
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            t->armed = 1;
            g_press = POINT{x, y};
            SetCapture(window);
            return;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (t->armed) {
                t->armed = 0;
                if (t->zone != 0)
                    request(t, kCurrentChannel);
                else
                    write_tool_field(message == WM_LBUTTONUP ? kMinId : kMaxId, x);
            }
            if (GetCapture() == window) ReleaseCapture();
            return;
        default: return;
    }
}

}  // namespace

// ---- Life cycle ----

void* histogram_correction_tool_create() {
    // The context is made with nothrow new, so failure returns null. g_tool is set last, after the
    // pens and the worker exist.
    HistogramTool* t = new (std::nothrow) HistogramTool;
    if (!t) return nullptr;
    register_classes();
    t->drag_cursor = LoadCursorW(nullptr, IDC_SIZEWE);
    t->white_pen = GetStockObject(WHITE_PEN);
    t->bar_pens[0] = CreatePen(PS_SOLID, 1, RGB(144, 144, 255));
    t->bar_pens[1] = CreatePen(PS_SOLID, 1, RGB(104, 220, 104));
    t->bar_pens[2] = CreatePen(PS_SOLID, 1, RGB(255, 160, 160));
    t->bar_pens[3] = CreatePen(PS_SOLID, 1, RGB(144, 144, 144));
    t->lower_pens[0] = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    t->lower_pens[1] = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    t->upper_pens[0] = CreatePen(PS_SOLID, 1, RGB(255, 192, 192));
    t->upper_pens[1] = CreatePen(PS_SOLID, 1, RGB(184, 184, 255));
    // Two merged requests of which one was a full recompute must stay a full one.
    t->worker.full_wins = true;
    colour_tool_create(t, histogram_correction_worker_window_proc, nullptr);
    g_tool = t;
    return t;
}

// The levels table comes first, and only its failure shows an error here; if colour_tool_start
// fails, the table stays allocated until destroy. Each start resets all four point pairs, selects
// RGB and rescales heights before the panel and window are built.
bool histogram_correction_tool_start(void* context, int32_t) {
    HistogramTool* t = histogram(context);
    t->levels = new (std::nothrow) uint8_t[kLevelsStretchTableSize];
    if (!t->levels || !colour_tool_start(t, histogram_correction_on_preview)) {
        if (!t->levels) show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        return false;
    }
    t->adjust->levels = build_levels_stretch_table(t->levels);
    count_histograms(t);
    for (int c = 0; c < 4; ++c) {
        t->min[c] = 0;
        t->max[c] = 255;
    }
    t->channel = kHistogramRgb;
    scale_histogram_heights(t->histograms, t->heights);
    build_panel(t);
    return true;
}

// The window goes first so its WM_DESTROY can restore and release the own DCs. The result counts
// as neutral by the current channel's points together with the stored arrays.
bool histogram_correction_tool_finish(void* context, bool apply) {
    HistogramTool* t = histogram(context);
    if (t->window) {
        DestroyWindow(t->window);
        t->window = nullptr;
    }
    const bool neutral = histogram_levels_neutral(t->channel, t->min, t->max);
    return colour_tool_finish(t, apply, neutral, kHistogramToolName);
}

// Destroying the window first puts the original pens back in the own DCs before ours are deleted.
// g_tool is cleared only if it still points at this context.
void histogram_correction_tool_destroy(void* context) {
    HistogramTool* t = histogram(context);
    if (t->window) DestroyWindow(t->window);
    t->window = nullptr;
    for (HPEN pen : t->bar_pens) DeleteObject(pen);
    for (HPEN pen : t->lower_pens) DeleteObject(pen);
    for (HPEN pen : t->upper_pens) DeleteObject(pen);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    UnregisterClassW(kGraphClass, instance);
    UnregisterClassW(kWindowClass, instance);
    colour_tool_destroy(t);
    delete[] t->levels;
    if (g_tool == t) g_tool = nullptr;
    delete t;
}

// The panel ranges cover the four channel buttons, the two number fields, Auto and the Window
// check.
void register_histogram_correction_tool(EditToolTable* tools) {
    static const EditPanelIdRange kPanel[] = {{1300, 1303, false},
                                              {1321, 1321, false},
                                              {1331, 1331, false},
                                              {1340, 1340, false},
                                              {1350, 1350, false}};
    const EditToolRow row(kToolHistogramCorrection, kCmdHistogramCorrectionTool, u"ヒストグラム補正(&H)...",
                          {kCmdToolGroupCorrect, 10, false}, kPanel);
    EditToolOps ops;
    ops.create = histogram_correction_tool_create;
    ops.start = histogram_correction_tool_start;
    ops.finish = histogram_correction_tool_finish;
    ops.destroy = histogram_correction_tool_destroy;
    ops.command = histogram_correction_tool_on_command;
    (void)register_edit_tool(tools, row, ops);
}

// Null when no histogram tool is open, or its window has been destroyed.
HWND histogram_graph_window() {
    return g_tool ? g_tool->window : nullptr;
}

// ---- Panel ----

void histogram_correction_tool_on_command(void* context, WPARAM wparam, HWND control) {
    // A click on the channel already chosen does nothing. Otherwise the buttons, fields and graphs
    // switch before any preview is requested.
    HistogramTool* t = histogram(context);
    const int id = tool_command_id(wparam);
    const WORD code = tool_command_code(wparam);
    switch (id) {
        case 1300:
        case 1301:
        case 1302:
        case kRgbId: {
            if (code != BN_CLICKED) return;
            const int32_t chosen = id == kRgbId ? kHistogramRgb : id - 1300;
            if (chosen == t->channel) return;
            const int32_t previous = t->channel;
            t->channel = chosen;
            check_channel_button(t);
            show_channel_values(t);
            repaint_graphs(t);
            // Leaving RGB, the other two channels must show their own levels again.
            if (chosen != kHistogramRgb)
                request(t, previous == kHistogramRgb ? kToolFullRecompute : kCurrentChannel);
            else if (tool_panel_ready())
                request(t, kCurrentChannel);
            return;
        }
        // tool_field_focus gets the first look at focus codes with the stored value. On EN_UPDATE
        // a changed value is clamped against the other point of the same channel, so min and max
        // cannot cross.
        case kMinId:
        case kMaxId: {
            const int32_t c = t->channel;
            int32_t& stored = id == kMinId ? t->min[c] : t->max[c];
            if (tool_field_focus(code, id, stored)) return;
            if (code != EN_UPDATE) return;
            const int32_t value = read_tool_field(id);
            if (value == stored) return;
            stored =
                id == kMinId ? clamp_histogram_min(value, t->max[c]) : clamp_histogram_max(value, t->min[c]);
            repaint_graphs(t);
            if (tool_panel_ready()) request(t, kCurrentChannel);
            return;
        }
        // The cut-off comes from the image size, and the points are found in the current channel's
        // raw counts. A single request follows the quiet writes.
        case kAutoId: {
            if (code != BN_CLICKED || !tool_panel_ready()) return;
            const int32_t c = t->channel;
            const AdjustContext* a = t->adjust;
            const HistogramAuto levels =
                histogram_auto_levels(t->histograms[c], histogram_auto_threshold(a->width, a->height));
            {
                ToolPanelQuiet quiet;
                write_tool_field(kMinId, levels.min);
                write_tool_field(kMaxId, levels.max);
                // The fields show what their rules made of the found points (no field has the
                // focus to show it when it leaves).
                show_channel_values(t);
            }
            repaint_graphs(t);
            request(t, kCurrentChannel);
            return;
        }
        // Shows or hides the graph window to match the check. WM_CLOSE on that window unchecks it,
        // so the two stay in step.
        case kWindowCheckId:
            if (code != BN_CLICKED || !t->window) return;
            ShowWindow(t->window,
                       SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? SW_SHOW : SW_HIDE);
            return;
        default: return;
    }
}

// ---- Preview ----

void histogram_correction_on_preview(void* context, intptr_t word) {
    // RGB applies its own points (the fourth slot) to all channels at once. A single channel
    // recomputes only itself on kCurrentChannel, and otherwise reapplies all three channels' own
    // points, as after leaving RGB. The routine takes max before min. The palette is published
    // after every run.
    HistogramTool* t = histogram(context);
    AdjustContext* a = t->adjust;
    auto levels = a->bits == 24 ? apply_levels_rgb : apply_levels_palette;
    const int32_t c = t->channel;
    if (c == kHistogramRgb)
        levels(a, t->max[3], t->min[3], kLevelsAll);
    else if (word == kCurrentChannel)
        levels(a, t->max[c], t->min[c], c);
    else
        for (int ch = 0; ch < 3; ++ch) levels(a, t->max[ch], t->min[ch], ch);
    colour_tool_publish_palette(t);
}

// All messages go to the shared tool worker handler.
LRESULT CALLBACK histogram_correction_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                         LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

// ---- The graph tool window ----

LRESULT CALLBACK histogram_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // WM_CREATE aborts creation by returning -1 without a context, and strips restore, size,
    // minimise and maximise from the system menu. The 258-by-102 graph sits at (4,4) with the
    // 10-high bar directly under it at y 106. WM_CLOSE only hides the window; WM_DESTROY works
    // through g_tool, not the create parameter.
    switch (message) {
        case WM_CREATE: {
            auto* t = static_cast<HistogramTool*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
            if (!t) return -1;
            if (HMENU menu = GetSystemMenu(window, FALSE))
                for (UINT item : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
                    DeleteMenu(menu, item, MF_BYCOMMAND);
            const HINSTANCE instance = GetModuleHandleW(nullptr);
            t->graph =
                CreateWindowExW(WS_EX_STATICEDGE, kGraphClass, nullptr, WS_CHILD | WS_VISIBLE, 4, 4, 258, 102,
                                window, reinterpret_cast<HMENU>(INT_PTR(kGraphId)), instance, nullptr);
            t->bar =
                CreateWindowExW(WS_EX_STATICEDGE, kGraphClass, nullptr, WS_CHILD | WS_VISIBLE, 4, 106, 258,
                                10, window, reinterpret_cast<HMENU>(INT_PTR(kBarId)), instance, nullptr);
            if (t->graph) {
                t->graph_dc = GetDC(t->graph);
                t->graph_old_pen = SelectObject(t->graph_dc, t->bar_pens[t->channel]);
            }
            if (t->bar) {
                t->bar_dc = GetDC(t->bar);
                t->bar_old_pen = SelectObject(t->bar_dc, lower_pen(t, t->channel));
            }
            scale_histogram_heights(t->histograms, t->heights);
            repaint_graphs(t);
            return 0;
        }
        case WM_CLOSE:
            if (HWND check = tool_panel_item(kWindowCheckId))
                SendMessageW(check, BM_SETCHECK, BST_UNCHECKED, 0);
            ShowWindow(window, SW_HIDE);
            return 0;
        case WM_DESTROY:
            if (HistogramTool* t = g_tool) {
                if (t->graph_dc) {
                    SelectObject(t->graph_dc, t->graph_old_pen);
                    ReleaseDC(t->graph, t->graph_dc);
                }
                if (t->bar_dc) {
                    SelectObject(t->bar_dc, t->bar_old_pen);
                    ReleaseDC(t->bar, t->bar_dc);
                }
                t->graph_dc = t->bar_dc = nullptr;
                t->graph = t->bar = nullptr;
            }
            return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Only the graph child answers the mouse; the bar ignores it. The resize cursor shows while the
// pointer is on a marker.
LRESULT CALLBACK histogram_graph_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    HistogramTool* t = g_tool;
    const bool graph = GetDlgCtrlID(window) == kGraphId;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (t) {
                if (graph) {
                    paint_histogram_graph(t, dc);
                } else {
                    const int32_t markers[2] = {t->min[t->channel], t->max[t->channel]};
                    paint_gradient_bar(dc, t->channel, markers, lower_pen(t, t->channel));
                }
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_SETCURSOR:
            if (t && graph && t->zone != 0) {
                SetCursor(t->drag_cursor);
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (t && graph) on_graph_mouse(t, window, message, wparam, lparam);
            return 0;
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// ---- The luminance histogram ----

bool show_luminance_histogram_dialog(int32_t) {
    // Returns false at once when no bits are loaded. Creating a context also points g_tool at it
    // until the destroy at the end. Luma counts go into the fourth histogram row, and the dialog
    // runs modally over the image window. The function always returns false.
    const EditState& s = g_edit_state;
    if (!s.bits) return false;
    void* context = histogram_correction_tool_create();
    if (!context) {
        show_view_error(s.image_window, kErrorMemory);
        return false;
    }
    HistogramTool* t = histogram(context);
    if (!t->adjust) {
        show_view_error(s.image_window, kErrorImageDisplay);
    } else {
        set_adjust_image(t->adjust, s.image.width, s.image.height, s.image.bit_count, s.bits, nullptr,
                         nullptr, reinterpret_cast<const uint8_t*>(s.image.palette), nullptr);
        int32_t counts[256] = {};
        if (s.image.bit_count == 24)
            count_luma_histogram_rgb(t->adjust, counts);
        else
            count_luma_histogram_palette(t->adjust, counts);
        for (int i = 0; i < 256; ++i) t->histograms[3][i] = uint32_t(counts[i]);
        const bool armed = g_edit_state.tool.hook_armed;
        // The dialog's own Enter and Esc.
        g_edit_state.tool.hook_armed = false;
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kLuminanceDialogId), s.image_window,
                        luminance_histogram_dialog_proc, reinterpret_cast<LPARAM>(t));
        g_edit_state.tool.hook_armed = armed;
        UnregisterClassW(kLumaGraphClass, GetModuleHandleW(nullptr));
    }
    histogram_correction_tool_destroy(context);
    return false;
}

INT_PTR CALLBACK luminance_histogram_dialog_proc(HWND dialog, UINT message, WPARAM wparam,
                                                 LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG: {
            // The luma graph class is registered for each dialog and unregistered when the dialog
            // returns. Heights are scaled before the children exist, which get t as their create
            // parameter.
            auto* t = reinterpret_cast<HistogramTool*>(lparam);
            const HINSTANCE instance = GetModuleHandleW(nullptr);
            WNDCLASSEXW wc = {};
            wc.cbSize = sizeof wc;
            wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_OWNDC;
            wc.lpfnWndProc = luminance_graph_proc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = kLumaGraphClass;
            RegisterClassExW(&wc);
            scale_luminance_heights(t->histograms[3], t->luminance_heights);
            CreateWindowExW(WS_EX_STATICEDGE, kLumaGraphClass, nullptr, WS_CHILD | WS_VISIBLE, 4, 4, 258, 152,
                            dialog, reinterpret_cast<HMENU>(INT_PTR(kGraphId)), instance, t);
            CreateWindowExW(WS_EX_STATICEDGE, kLumaGraphClass, nullptr, WS_CHILD | WS_VISIBLE, 4, 156, 258,
                            10, dialog, reinterpret_cast<HMENU>(INT_PTR(kBarId)), instance, t);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wparam));
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

// The context is stored in GWLP_USERDATA at WM_NCCREATE, so painting does not depend on g_tool.
// The graph child draws grey columns with white above and restores its original pen; the bar child
// draws a grey ramp without markers.
LRESULT CALLBACK luminance_graph_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrW(
                window, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            const auto* t = reinterpret_cast<const HistogramTool*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (t && GetDlgCtrlID(window) == kGraphId) {
                const HGDIOBJ old = SelectObject(dc, t->bar_pens[3]);
                for (int i = 0; i < 256; ++i) {
                    SelectObject(dc, t->bar_pens[3]);
                    vertical(dc, i, kLuminanceGraphBottom, t->luminance_heights[i]);
                    SelectObject(dc, t->white_pen);
                    vertical(dc, i, t->luminance_heights[i], -1);
                }
                SelectObject(dc, old);
            } else if (t) {
                paint_gradient_bar(dc, kHistogramRgb, nullptr, nullptr);
            }
            EndPaint(window, &ps);
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
