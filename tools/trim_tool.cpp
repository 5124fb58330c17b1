/*
 * Lets the user pick a rectangle on the image shown in the edited pane and crops the image to it
 * on apply. The tool runs as a state machine kept in the shared edit state. In state 0 a crosshair
 * follows the mouse. In states 1 and 2 a rubber band runs from a pressed anchor. In state 3 a set
 * rectangle is shown and the canvas is shaded outside it. In state 4 that rectangle's edge, corner
 * or body is dragged. The rectangle is held in image pixels in `rect`, and everything else follows
 * it: the view frame through frame_from_rect, the panel fields through sync_fields and the shaded
 * canvas through shade_outside_trimming_rect. Typed fields, drags and the ratio combo all change
 * it through edge_value_changed or rect_changed, and a chosen ratio is kept on both axes.
 */
#include "tools/trim_tool.h"

#include <commctrl.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "common/win/wide_text.h"
#include "shell/shell_helpers.h"
#include "tools/core/tool_texts.h"
#include "tools/transform_frame.h"
#include "view/core/view_mapping.h"

namespace {

// One open trimming tool. The zone comes from trimming_hit_zone and the code reads it this way: 0
// is outside, 1 to 4 are the left, top, right and bottom edges, 5 to 8 are the top-left,
// top-right, bottom-right and bottom-left corners, and 9 is inside, which moves the rectangle.
struct TrimTool {
    TransformToolContext head;
    TrimmingSettings settings;
    // True from a press the tool took until its release; mouse_up ignores releases without it.
    bool captured = false;
    int32_t width_offset = 0;
    int32_t height_offset = 0;
    int32_t zone = 0;
    // Maps each source channel value to its value outside the rectangle; creation fills it with i
    // >> 1, so 200 becomes 100.
    uint8_t shading[256] = {};
    HWND ratio_dialog = nullptr;
    HPEN dotted_pen = nullptr;
    TrimRect rect;
    RECT frame = {};       // view pixels; in states 1 and 2 left and top hold the anchor
    POINT reference = {};  // view pixels in states 0-2, image pixels in states 3 and 4
};

// The tool's state lives in the shared edit state rather than in TrimTool, so every handler reads
// and writes it there.
int32_t& state() {
    return g_edit_state.tool.trimming_state;
}

const ViewGeometry& view() {
    return g_edit_state.view;
}

int32_t image_width() {
    return g_edit_state.image.width;
}

int32_t image_height() {
    return g_edit_state.image.height;
}

int32_t half_bias_x() {
    return window_to_image_bias_x(view());
}
int32_t half_bias_y() {
    return window_to_image_bias_y(view());
}
// Used as the bias for a right or bottom edge; the left or top edge uses 0 and a new band's corner
// uses the half bias.
int32_t full_bias_x() {
    return view().dest_width - view().src_width;
}
int32_t full_bias_y() {
    return view().dest_height - view().src_height;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

bool has_ratio(const TrimTool* t) {
    return preset_is_ratio(t->settings.presets, t->settings.chosen_ratio);
}
int32_t ratio_w(const TrimTool* t) {
    return t->settings.presets.widths[t->settings.chosen_ratio];
}
int32_t ratio_h(const TrimTool* t) {
    return t->settings.presets.heights[t->settings.chosen_ratio];
}

// Sign-extends the 16-bit coordinates, so a captured mouse to the left of or above the pane gives
// negative values rather than ones near 65535.
POINT point_of(LPARAM point) {
    return {static_cast<int16_t>(LOWORD(point)), static_cast<int16_t>(HIWORD(point))};
}

// The near edges map with 0 and the far edges with 1, so the frame encloses the last pixel. The
// clamped mapping is used only when a band has just become a rectangle.
void frame_from_rect(TrimTool* t, bool clamped) {
    const ViewGeometry& v = view();
    const TrimRect& r = t->rect;
    if (clamped) {
        t->frame = {image_to_window_x_clamped(v, r.x1, 0), image_to_window_y_clamped(v, r.y1, 0),
                    image_to_window_x_clamped(v, r.x2, 1), image_to_window_y_clamped(v, r.y2, 1)};
    } else {
        t->frame = {image_to_window_x(v, r.x1, 0), image_to_window_y(v, r.y1, 0),
                    image_to_window_x(v, r.x2, 1), image_to_window_y(v, r.y2, 1)};
    }
}

void set_static_number(int id, int32_t value) {
    SetDlgItemInt(tool_option_bar(), id, static_cast<UINT>(value), TRUE);
}

// The four fields and their up-downs follow the rectangle without their handlers acting. The
// field being typed in keeps its text and caret (rewriting it would put the caret before what
// was typed): unless `spare_focus` is false, the field with the focus shows the rectangle's
// value only once it is left. Its up-down keeps its position too, since setting it rewrites
// the field.
void sync_fields(const TrimTool* t, bool spare_focus = true) {
    // Clearing panel_ready makes trimming_tool_on_command ignore the EN_UPDATE notifications that
    // SetDlgItemInt and UDM_SETPOS32 raise below; the earlier value is restored at the end.
    const bool live = g_edit_state.tool.panel_ready;
    g_edit_state.tool.panel_ready = false;
    const TrimRect& r = t->rect;
    // Each up-down's id is its edit's id plus one. Its range keeps the edges ordered: with x2 =
    // 99, X1 runs from 0 to 99.
    const struct {
        int updown;
        int32_t lo, hi, value;
    } rows[] = {{1002, 0, r.x2, r.x1},
                {1012, 0, r.y2, r.y1},
                {1022, r.x1, image_width() - 1, r.x2},
                {1032, r.y1, image_height() - 1, r.y2}};
    HWND focus = spare_focus ? GetFocus() : nullptr;
    for (const auto& row : rows) {
        HWND edit = panel_item(row.updown - 1);
        const bool typing = edit && edit == focus;
        if (HWND updown = panel_item(row.updown)) {
            SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(row.lo), row.hi);
            if (!typing) SendMessageW(updown, UDM_SETPOS32, 0, row.value);
        }
        if (!typing) SetDlgItemInt(tool_option_bar(), row.updown - 1, static_cast<UINT>(row.value), FALSE);
    }
    // The sizes are inclusive: x1 = 10 and x2 = 19 show a width of 10.
    set_static_number(1041, r.x2 - r.x1 + 1);
    set_static_number(1051, r.y2 - r.y1 + 1);
    g_edit_state.tool.panel_ready = live;
}

void shade_outside_trimming_rect(TrimTool* t) {
    const int32_t w = image_width(), h = image_height();
    const TrimRect& r = t->rect;
    // DIB rows run bottom-up, so buffer row 0 is image line h - 1. The canvas is rebuilt from the
    // source each time, so the shading never builds up; both buffers share the head's stride.
    for (int32_t row = 0; row < h; ++row) {
        const int32_t y = h - 1 - row;
        const uint8_t* s = t->head.source + static_cast<int64_t>(row) * t->head.stride;
        uint8_t* d = t->head.canvas_pixels + static_cast<int64_t>(row) * t->head.stride;
        const bool row_inside = y >= r.y1 && y <= r.y2;
        for (int32_t x = 0; x < w; ++x) {
            const bool inside = row_inside && x >= r.x1 && x <= r.x2;
            for (int c = 0; c < 3; ++c) d[3 * x + c] = inside ? s[3 * x + c] : t->shading[s[3 * x + c]];
        }
    }
}

void centre_reference(TrimTool* t) {
    // Integer halving: x1 = 10 and x2 = 15 give 12. From here on the reference is in image pixels.
    t->reference = {(t->rect.x1 + t->rect.x2) >> 1, (t->rect.y1 + t->rect.y2) >> 1};
}

// Turns the band into a set rectangle, state 3. The band's end in view pixels becomes the second
// corner, so it must be read before centre_reference overwrites the reference. The swaps allow a
// band drawn up or to the left.
void set_new_rectangle(TrimTool* t) {
    state() = 3;
    g_edit_state.tool.accelerators_suspended = false;
    TrimRect& r = t->rect;
    r.x2 = window_to_image_x_clamped(view(), t->reference.x, half_bias_x());
    r.y2 = window_to_image_y_clamped(view(), t->reference.y, half_bias_y());
    if (r.x1 > r.x2) std::swap(r.x1, r.x2);
    if (r.y1 > r.y2) std::swap(r.y1, r.y2);
    frame_from_rect(t, true);
    // The edits and up-downs stay disabled from the panel's build until a rectangle exists.
    for (int id : {1001, 1002, 1011, 1012, 1021, 1022, 1031, 1032}) EnableWindow(panel_item(id), TRUE);
    sync_fields(t);
    set_apply_button_enabled(true);
    shade_outside_trimming_rect(t);
    set_zoom_controls_enabled(true, ESB_ENABLE_BOTH);
    centre_reference(t);
    repaint_edited_pane();
}

// Moves the band's end to `p` and shows the size it would crop.
void rubber_band(TrimTool* t, POINT p) {
    const ViewGeometry& v = view();
    const POINT anchor = {t->frame.left, t->frame.top};
    POINT end = p;
    int32_t shown_w = 0, shown_h = 0;
    if (has_ratio(t)) {
        // With a ratio, the drag's length summed over both axes is split by ratio_split_length
        // into the two sides, and each side takes the sign of its direction from the anchor.
        const int32_t length = std::abs(p.y - anchor.y) + std::abs(p.x - anchor.x);
        SplitLength part = ratio_split_length(length, ratio_w(t), ratio_h(t));
        if (p.x < anchor.x) part.w = -part.w;
        if (p.y < anchor.y) part.h = -part.h;
        end = {anchor.x + part.w, anchor.y + part.h};
        int32_t cx = end.x, cy = end.y;
        // Works on copies: when clamp_point_to_view reports true for the ratio end, the band keeps
        // its last end and sizes.
        if (clamp_point_to_view(v, cx, cy)) return;
        shown_w = std::abs(t->rect.x1 - window_to_image_x_clamped(v, end.x, full_bias_x())) + 1;
        // The height shown is derived from the width, not measured: a width of 300 at 4:3 shows
        // 225.
        shown_h = round_half_out(double(shown_w) * ratio_h(t) / ratio_w(t));
    } else {
        int32_t x = end.x, y = end.y;
        (void)clamp_point_to_view(v, x, y);
        end = {x, y};
        shown_w = std::abs(t->rect.x1 - window_to_image_x_clamped(v, end.x, full_bias_x())) + 1;
        shown_h = std::abs(t->rect.y1 - window_to_image_y_clamped(v, end.y, full_bias_y())) + 1;
    }
    t->reference = end;
    set_static_number(1041, shown_w);
    set_static_number(1051, shown_h);
    repaint_edited_pane();
}

// Each edge is held between the image border and the opposite edge; 1031 falls to the default.
// With a width of 640, X2 typed as 700 becomes 639.
void apply_edge(TrimTool* t, int edit_id, int32_t v) {
    TrimRect& r = t->rect;
    switch (edit_id) {
        case 1001: r.x1 = clamp(v, 0, r.x2); break;
        case 1011: r.y1 = clamp(v, 0, r.y2); break;
        case 1021: r.x2 = clamp(v, r.x1, image_width() - 1); break;
        default: r.y2 = clamp(v, r.y1, image_height() - 1); break;
    }
}

int32_t current_edge(const TrimTool* t, int id) {
    switch (id) {
        case 1001: return t->rect.x1;
        case 1011: return t->rect.y1;
        case 1021: return t->rect.x2;
        default: return t->rect.y2;
    }
}

// The rectangle changed from the fields or a drag: frame, fields, shading.
void rect_changed(TrimTool* t) {
    frame_from_rect(t, false);
    sync_fields(t);
    if (state() == 3) shade_outside_trimming_rect(t);
    repaint_edited_pane();
}

// One edge takes a value already held to its range, with no ratio to keep.
void trimming_set_edge(TrimTool* t, int32_t v, int edit_id) {
    apply_edge(t, edit_id, v);
    rect_changed(t);
}

// A typed edge with a ratio: the other axis follows about its centre (the reference point), or
// the entry is refused and the field shows the old value again.
void keep_ratio_for_edge(TrimTool* t, int id, int32_t v) {
    const bool x_edit = id == 1001 || id == 1021;
    // The edge is tried on a copy to learn its held extent, and the rectangle is restored at once,
    // so a refusal changes nothing.
    const TrimRect wanted = t->rect;
    apply_edge(t, id, v);
    const TrimRect edged = t->rect;
    t->rect = wanted;
    if (x_edit) {
        // The other axis's span comes from the new extent x2 - x1 (not the inclusive width): an
        // extent of 160 at 16:9 gives 90. place_span centres it on the reference.
        const int32_t span = round_half_out(double(ratio_h(t)) * (edged.x2 - edged.x1) / ratio_w(t));
        const Span s = place_span(t->reference.y, span, image_height());
        if (!s.fits) {
            // A span that does not fit the image leaves the rectangle as it was; the other fields
            // are redrawn from it, and the typed field keeps its text while it has the focus.
            sync_fields(t);
            return;
        }
        t->rect = edged;
        // The new low edge may not pass the high one, and the high edge is then held between it
        // and the last row.
        t->rect.y1 = s.low < t->rect.y2 ? s.low : t->rect.y2;
        t->rect.y2 = clamp(s.high, t->rect.y1, image_height() - 1);
    } else {
        const int32_t span = round_half_out(double(ratio_w(t)) * (edged.y2 - edged.y1) / ratio_h(t));
        const Span s = place_span(t->reference.x, span, image_width());
        if (!s.fits) {
            sync_fields(t);
            return;
        }
        t->rect = edged;
        t->rect.x1 = s.low < t->rect.x2 ? s.low : t->rect.x2;
        t->rect.x2 = clamp(s.high, t->rect.x1, image_width() - 1);
    }
    rect_changed(t);
}

// A new value for an edge, as a typed field gives it: held to the edge's range; with a ratio
// kept about the other axis's centre, except in a corner drag or a move, which place both
// axes themselves.
void edge_value_changed(TrimTool* t, int id, int32_t typed) {
    // The typed value is held to the edge's range on a trial, then the rectangle is put back. A
    // value that holds to the current edge, such as 0 for an empty field, does nothing.
    const int32_t current = current_edge(t, id);
    const TrimRect kept = t->rect;
    apply_edge(t, id, typed);
    const int32_t v = current_edge(t, id);
    t->rect = kept;
    if (v == current) return;
    // Zones above 4 during a capture (corners and the move) have already placed both axes, so the
    // edge goes in directly.
    if (!has_ratio(t) || (t->captured && t->zone > 4)) {
        trimming_set_edge(t, v, id);
        return;
    }
    keep_ratio_for_edge(t, id, v);
}

// A dragged edge's value: held to [lo, hi] and applied as the field's entry would be, only when
// it differs from the edge.
void clamp_edit_value(TrimTool* t, int32_t lo, int32_t hi, int32_t value, int32_t current, int edit_id) {
    const int32_t v = clamp(value, lo, hi);
    if (v != current) edge_value_changed(t, edit_id, v);
}

// State 4 on an edge or corner: the mouse point in image pixels (bias 0 for a left or top edge,
// the full bias for a right or bottom one) moves it.
void drag_edge_or_corner(TrimTool* t, POINT p) {
    // Moves the grabbed edge or corner to the mouse.
    const ViewGeometry& v = view();
    const int32_t zone = t->zone;
    // far_x is true for the right edge and the right-hand corners; far_y is true for the bottom
    // edge and the bottom corners.
    const bool far_x = zone == 3 || zone == 6 || zone == 7;
    const bool far_y = zone == 4 || zone == 7 || zone == 8;
    int32_t x = window_to_image_x(v, p.x, far_x ? full_bias_x() : 0);
    int32_t y = window_to_image_y(v, p.y, far_y ? full_bias_y() : 0);
    // With a ratio, a corner's point is replaced by ratio_corner's answer, and a refusal leaves
    // the rectangle unmoved for this move.
    if (zone >= 5 && has_ratio(t)) {
        int32_t cx = 0, cy = 0;
        if (!ratio_corner(zone, x, y, t->rect, ratio_w(t), ratio_h(t), image_width(), image_height(), &cx,
                          &cy))
            return;
        x = cx;
        y = cy;
    }
    const bool left = zone == 1 || zone == 5 || zone == 8;
    const bool top = zone == 2 || zone == 5 || zone == 6;
    // Only horizontal edges (2, 4) skip the x part and only vertical ones (1, 3) skip y. x goes in
    // first, so the y bounds below read the rectangle after it.
    if (zone != 2 && zone != 4) {
        if (left) {
            clamp_edit_value(t, 0, t->rect.x2, x, t->rect.x1, 1001);
        } else {
            clamp_edit_value(t, t->rect.x1, image_width() - 1, x, t->rect.x2, 1021);
        }
    }
    if (zone != 1 && zone != 3) {
        if (top) {
            clamp_edit_value(t, 0, t->rect.y2, y, t->rect.y1, 1011);
        } else {
            clamp_edit_value(t, t->rect.y1, image_height() - 1, y, t->rect.y2, 1031);
        }
    }
}

// Moves the whole rectangle by the mouse's change in image pixels since the last move.
void drag_move(TrimTool* t, POINT p) {
    int32_t x = p.x, y = p.y;
    (void)clamp_point_to_view(view(), x, y);
    const POINT image = {window_to_image_x(view(), x, half_bias_x()),
                         window_to_image_y(view(), y, half_bias_y())};
    if (image.x == t->reference.x && image.y == t->reference.y) return;
    const int32_t dx = image.x - t->reference.x, dy = image.y - t->reference.y;
    // The reference follows the mouse even when move_trim_rect cannot move the rectangle further,
    // so a return from the border is not lost.
    t->reference = image;
    const TrimRect moved = move_trim_rect(t->rect, dx, dy, image_width(), image_height());
    // Only x1 and y1 are compared: when neither moved, nothing is redrawn.
    if (moved.x1 == t->rect.x1 && moved.y1 == t->rect.y1) return;
    t->rect = moved;
    rect_changed(t);
}

// ---- Panel ----

void trimming_tool_build_panel(TrimTool* t) {
    // Notifications from the controls being made are ignored until the panel is complete.
    g_edit_state.tool.panel_ready = false;
    create_tool_option_bar();
    const struct {
        int label_id, label_x, label_w, edit_id, edit_x;
        const wchar_t* label;
    } fields[] = {{1000, 58, 14, 1001, 74, L"X1"},
                  {1010, 133, 14, 1011, 148, L"Y1"},
                  {1020, 215, 15, 1021, 231, L"X2"},
                  {1030, 290, 15, 1031, 306, L"Y2"}};
    // Four labelled fields for X1, Y1, X2 and Y2: numeric, at most five characters, disabled until
    // state 3, each with an up-down whose id is the edit's id plus one. The 0 to 32767 range holds
    // only until sync_fields sets the real one.
    for (const auto& f : fields) {
        panel_control(L"STATIC", f.label, 0, f.label_x, 5, f.label_w, 12, f.label_id);
        HWND edit =
            panel_control(L"EDIT", L"", ES_NUMBER | ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP | WS_DISABLED,
                          f.edit_x, 2, 55, 18, f.edit_id, WS_EX_CLIENTEDGE);
        SendMessageW(edit, EM_SETLIMITTEXT, 5, 0);
        HWND updown =
            panel_control(UPDOWN_CLASSW, L"",
                          UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | WS_DISABLED, 0,
                          0, 0, 0, f.edit_id + 1);
        SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
        SendMessageW(updown, UDM_SETRANGE32, 0, 32767);
    }
    // 1041 and 1051 show the inclusive width and height.
    panel_control(L"STATIC", L"W:", 0, 381, 5, 14, 12, 1040);
    panel_control(L"STATIC", L"", 0, 396, 5, 35, 12, 1041);
    panel_control(L"STATIC", L"H:", 0, 432, 5, 14, 12, 1050);
    panel_control(L"STATIC", L"", 0, 447, 5, 35, 12, 1051);
    panel_control(L"STATIC", wide(kTrimmingRatioLabel), 0, 502, 5, 55, 12, 1060);
    HWND combo =
        panel_control(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 558, 1, 80, 400, 1061);
    SendMessageW(combo, CB_SETEXTENDEDUI, TRUE, 0);
    PresetDialogRole role;
    role.trimming = true;
    role.presets = &t->settings.presets;
    // The combo lists item 0, the eight presets and, at index 9, the entry that opens the preset
    // dialog.
    fill_preset_combo(combo, role);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(t->settings.chosen_ratio), 0);
    set_tool_band_child(tool_option_bar(), wide(kTrimmingStep));
    set_apply_button_enabled(false);
    g_edit_state.tool.panel_ready = true;
}

int32_t edit_number(int id) {
    BOOL ok = FALSE;
    // Text that is not a number reads as 0, which apply_edge then holds to the edge's range.
    const int v = static_cast<int>(GetDlgItemInt(tool_option_bar(), id, &ok, TRUE));
    return ok ? v : 0;
}

// Handles one of the four edge fields.
void on_edge_edit(TrimTool* t, int id, int code) {
    const bool x_edit = id == 1001 || id == 1021;
    if (code == EN_SETFOCUS) {
        // While a field has the focus, the keys go to it rather than to the accelerators and the
        // IME is off. The other axis's centre becomes the reference that keep_ratio_for_edge
        // centres its span on.
        g_edit_state.tool.accelerators_suspended = true;
        turn_ime_off(g_edit_state.image_window);
        if (x_edit) {
            t->reference.y = (t->rect.y1 + t->rect.y2) >> 1;
        } else {
            t->reference.x = (t->rect.x1 + t->rect.x2) >> 1;
        }
        return;
    }
    if (code == EN_KILLFOCUS) {
        g_edit_state.tool.accelerators_suspended = false;
        // On leaving, the field itself is rewritten too, so it shows the value the rectangle kept.
        sync_fields(t, false);
        return;
    }
    // Edits change the rectangle only once one is set; in states 0 to 2 they are disabled anyway.
    if (code != EN_UPDATE || state() < 3) return;
    edge_value_changed(t, id, edit_number(id));
}

void on_ratio_chosen(TrimTool* t, HWND combo) {
    const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Index 9 or no selection opens the preset dialog. A 0 answer means the tool was closed
    // meanwhile and `t` is gone, so nothing here may be touched.
    if (item == 9 || item == CB_ERR) {
        PresetDialogRole role;
        role.trimming = true;
        role.presets = &t->settings.presets;
        role.combo = combo;
        role.selection_after = t->settings.chosen_ratio;
        role.open_dialog = &t->ratio_dialog;
        if (run_preset_dialog(&role) == 0) return;
        // The combo goes back to the ratio in use.
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(t->settings.chosen_ratio), 0);
        if (state() == 1 || state() == 2) repaint_edited_pane();
        return;
    }
    t->settings.chosen_ratio = static_cast<int32_t>(item);
    if (state() == 0) return;
    if (state() == 1 || state() == 2) {
        // During a band, the band is redrawn to its last end under the new ratio.
        rubber_band(t, t->reference);
        return;
    }
    if (!has_ratio(t) || !g_edit_state.tool.panel_ready) return;
    centre_reference(t);
    // A set rectangle keeps its height and takes the width the ratio asks about its centre: an
    // extent of 90 at 16:9 gives 160. If that does not fit, it keeps its width and fits the height
    // instead; if neither fits, it is left unchanged.
    const int32_t w = round_half_out(double(ratio_w(t)) * (t->rect.y2 - t->rect.y1) / ratio_h(t));
    const Span sx = place_span(t->reference.x, w, image_width());
    if (sx.fits) {
        t->rect.x1 = sx.low < t->rect.x2 ? sx.low : t->rect.x2;
        t->rect.x2 = clamp(sx.high, t->rect.x1, image_width() - 1);
        rect_changed(t);
        return;
    }
    const int32_t h = round_half_out(double(ratio_h(t)) * (t->rect.x2 - t->rect.x1) / ratio_w(t));
    const Span sy = place_span(t->reference.y, h, image_height());
    if (!sy.fits) return;
    t->rect.y1 = sy.low < t->rect.y2 ? sy.low : t->rect.y2;
    t->rect.y2 = clamp(sy.high, t->rect.y1, image_height() - 1);
    rect_changed(t);
}

// ---- Operations ----

void* trimming_tool_create() {
    auto* t = new (std::nothrow) TrimTool;
    if (!t) return nullptr;
    (void)transform_tool_begin(&t->head);
    read_tool_settings(kTrimmingSlots, &t->settings);
    t->dotted_pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    // A negative reference hides the crosshair until the first mouse move.
    t->reference = {-1, -1};
    for (int i = 0; i < 256; ++i) t->shading[i] = static_cast<uint8_t>(i >> 1);
    // Stays suspended through states 0 to 2; set_new_rectangle resumes the accelerators.
    g_edit_state.tool.accelerators_suspended = true;
    return t;
}

bool trimming_tool_start(void* context, int32_t) {
    auto* t = static_cast<TrimTool*>(context);
    if (!t->head.pair || !transform_tool_prepare_source(&t->head) ||
        !transform_tool_create_canvas(&t->head)) {
        show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        return false;
    }
    transform_tool_show_canvas(&t->head);
    state() = 0;
    trimming_tool_build_panel(t);
    return true;
}

bool trimming_tool_finish(void* context, bool apply) {
    auto* t = static_cast<TrimTool*>(context);
    // An open ratio dialog is ended as a cancel before the preview goes.
    if (t->ratio_dialog) EndDialog(t->ratio_dialog, 2);
    t->ratio_dialog = nullptr;
    transform_tool_end_preview(&t->head);
    // Without apply or a set rectangle there is nothing to crop; states 3 and 4 both qualify.
    if (!apply || state() < 3) return false;
    const TrimRect& r = t->rect;
    const EditImageDescription& image = g_edit_state.image;
    // A rectangle covering the whole image would change nothing, so no step is made.
    if (r.x1 == 0 && r.y1 == 0 && r.x2 == image.width - 1 && r.y2 == image.height - 1) return false;
    LoadedImage result;
    // The result keeps the image's bit depth and has the inclusive size, so x1 = 10 and x2 = 19
    // give a width of 10.
    HBITMAP bitmap = create_result_dib(r.x2 - r.x1 + 1, r.y2 - r.y1 + 1, image.bit_count, &result);
    if (!bitmap) {
        show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        return false;
    }
    const DibPair pair{image.width, image.height, g_edit_state.bits, result.pixels};
    const bool cropped = image.bit_count == 8 ? crop_pixels_8(pair, r.x1, r.y1, r.x2, r.y2)
                                              : crop_pixels_24(pair, r.x1, r.y1, r.x2, r.y2);
    // If the crop or the install fails, the new DIB is deleted and the image stays as it was.
    result.source_bits = image.source_bits;
    if (!cropped || !install_transformed_image(result, kTrimmingStep)) {
        DeleteObject(bitmap);
        return false;
    }
    return true;
}

void trimming_tool_destroy(void* context) {
    auto* t = static_cast<TrimTool*>(context);
    // A canvas still present means finish did not run, so the preview ends here.
    if (t->head.canvas) transform_tool_end_preview(&t->head);
    // set_new_rectangle already enabled the zoom controls on reaching state 3.
    if (state() != 3) set_zoom_controls_enabled(true, ESB_ENABLE_BOTH);
    (void)write_tool_settings(kTrimmingSlots, t->settings);
    if (t->dotted_pen) DeleteObject(t->dotted_pen);
    g_edit_state.tool.accelerators_suspended = false;
    // The capture is released in case the tool closes mid-drag.
    if (GetCapture() == edited_view_pane()) ReleaseCapture();
    transform_tool_release(&t->head);
    delete t;
}

void trimming_tool_on_command(void* context, WPARAM wparam, HWND control) {
    auto* t = static_cast<TrimTool*>(context);
    // Notifications raised while the panel is built or synced are ignored here.
    if (!g_edit_state.tool.panel_ready) return;
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    switch (id) {
        case 1001:
        case 1011:
        case 1021:
        case 1031: on_edge_edit(t, id, code); break;
        case 1061:
            if (code == CBN_SETFOCUS) {
                g_edit_state.tool.accelerators_suspended = true;
                // The ratio is kept about the rectangle's current centre.
                if (state() == 3) centre_reference(t);
            } else if (code == CBN_KILLFOCUS) {
                // On leaving the combo the accelerators stay suspended only while no rectangle is
                // set, as at creation.
                g_edit_state.tool.accelerators_suspended = state() < 3;
            } else if (code == CBN_SELCHANGE) {
                on_ratio_chosen(t, control);
            }
            break;
        default: break;
    }
}

void trimming_tool_on_mouse_down(void* context, LPARAM point, WPARAM keys) {
    auto* t = static_cast<TrimTool*>(context);
    POINT p = point_of(point);
    HWND pane = edited_view_pane();
    switch (state()) {
        // The press sets the anchor: frame.left and frame.top keep it in view pixels, and rect.x1
        // and rect.y1 keep its image pixel.
        case 0: {
            int32_t x = p.x, y = p.y;
            (void)clamp_point_to_view(view(), x, y);
            t->reference = {x, y};
            t->captured = true;
            state() = 1;
            t->frame.left = x;
            t->frame.top = y;
            t->rect.x1 = window_to_image_x_clamped(view(), x, half_bias_x());
            t->rect.y1 = window_to_image_y_clamped(view(), y, half_bias_y());
            if (pane) SetCapture(pane);
            repaint_edited_pane();
            break;
        }
        case 3: {
            // Every press in state 3 enters state 4, even outside the frame, where zone 0 drags
            // and draws nothing until the release.
            t->zone =
                trimming_hit_zone(p.x, p.y, t->frame.left, t->frame.top, t->frame.right, t->frame.bottom);
            t->captured = true;
            state() = 4;
            g_edit_state.tool.accelerators_suspended = true;
            // hook_armed is off for the drag and turned back on at the release.
            g_edit_state.tool.hook_armed = false;
            if (t->zone == 9) {
                int32_t x = p.x, y = p.y;
                (void)clamp_point_to_view(view(), x, y);
                // For a move the reference becomes the mouse's image pixel, from which drag_move
                // takes its deltas.
                t->reference = {window_to_image_x(view(), x, half_bias_x()),
                                window_to_image_y(view(), y, half_bias_y())};
                t->width_offset = t->rect.x2 - t->rect.x1;
                t->height_offset = t->rect.y2 - t->rect.y1;
            } else if (t->zone != 0) {
                centre_reference(t);
            }
            repaint_edited_pane();
            if (pane) SetCapture(pane);
            break;
        }
        // A second press ends a band left open by a short click and sets the rectangle there.
        case 1:
        case 2:
            rubber_band(t, p);
            (void)keys;
            set_new_rectangle(t);
            break;
        default: break;
    }
}

void trimming_tool_on_mouse_up(void* context, LPARAM, WPARAM) {
    auto* t = static_cast<TrimTool*>(context);
    if (!t->captured) return;
    t->captured = false;
    HWND pane = edited_view_pane();
    switch (state()) {
        case 1:
            // A click without a drag stays in state 1: the band follows the mouse with no button
            // held until the next press.
            if (GetCapture() == pane) ReleaseCapture();
            break;
        case 2:
            if (GetCapture() == pane) ReleaseCapture();
            set_new_rectangle(t);
            break;
        case 4:
            // The drag ends: the frame, fields and shading are rebuilt from the final rectangle,
            // and the reference returns to its centre.
            state() = 3;
            g_edit_state.tool.accelerators_suspended = false;
            g_edit_state.tool.hook_armed = true;
            if (GetCapture() == pane) ReleaseCapture();
            frame_from_rect(t, false);
            sync_fields(t);
            shade_outside_trimming_rect(t);
            centre_reference(t);
            repaint_edited_pane();
            break;
        default: break;
    }
}

void trimming_tool_on_mouse_move(void* context, LPARAM point, WPARAM keys) {
    auto* t = static_cast<TrimTool*>(context);
    POINT p = point_of(point);
    switch (state()) {
        case 0: {
            int32_t x = p.x, y = p.y;
            (void)clamp_point_to_view(view(), x, y);
            t->reference = {x, y};
            repaint_edited_pane();
            break;
        }
        case 1:
            // The band becomes a drag only with the left button alone held and more than 8 pixels
            // travelled across both axes: 5 right and 4 down gives 9.
            if ((keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == MK_LBUTTON &&
                std::abs(p.x - t->frame.left) + std::abs(p.y - t->frame.top) > 8)
                state() = 2;
            rubber_band(t, p);
            break;
        case 2: rubber_band(t, p); break;
        case 3:
            // The zone is tracked without a press so the cursor can show what a press would grab.
            t->zone =
                trimming_hit_zone(p.x, p.y, t->frame.left, t->frame.top, t->frame.right, t->frame.bottom);
            break;
        case 4:
            if (t->zone == 9) {
                drag_move(t, p);
            } else if (t->zone != 0) {
                drag_edge_or_corner(t, p);
            }
            break;
        default: break;
    }
}

bool trimming_tool_set_cursor(void* context) {
    auto* t = static_cast<TrimTool*>(context);
    // false leaves the cursor to the caller, outside a set rectangle's zones.
    if (state() < 3 || t->zone == 0) return false;
    // Indexed by zone - 1: opposite edges share a cursor, and so do diagonally opposite corners.
    static const int kIcons[] = {140, 141, 140, 141, 142, 143, 142, 143};
    HCURSOR cursor = nullptr;
    if (t->zone == 9) {
        cursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(150));
    } else {
        cursor =
            static_cast<HCURSOR>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIcons[t->zone - 1]),
                                            IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    }
    if (!cursor) return false;
    SetCursor(cursor);
    return true;
}

void draw_box(HDC dc, const RECT& r) {
    // A closed outline; the last LineTo returns to the start, so each corner is drawn.
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right, r.top);
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left, r.bottom);
    LineTo(dc, r.left, r.top);
}

// The pane's overlay DC draws in R2_NOT: what is drawn twice is gone.
void draw_crosshair(const TrimTool* t, HDC dc) {
    const ViewGeometry& v = view();
    // Lines across the whole destination area through the reference, hidden until the first mouse
    // move.
    if (t->reference.x < 0) return;
    MoveToEx(dc, v.dest_x, t->reference.y, nullptr);
    LineTo(dc, v.dest_x + v.dest_width, t->reference.y);
    MoveToEx(dc, t->reference.x, v.dest_y, nullptr);
    LineTo(dc, t->reference.x, v.dest_y + v.dest_height);
}

// From the anchor to the band's end while a new rectangle is drawn; the frame itself while a set
// one is moved or resized.
void draw_trimming_rubber_band(const TrimTool* t, HDC dc) {
    if (state() == 4) {
        draw_box(dc, t->frame);
    } else {
        draw_box(dc, {t->frame.left, t->frame.top, t->reference.x, t->reference.y});
    }
}

// A set rectangle's frame: dotted, its gaps in the background colour, whatever lies under it.
void draw_trimming_frame(const TrimTool* t, HDC dc) {
    // The pane's mode, background mode and pen are restored afterwards, so the rest of the overlay
    // drawing keeps them.
    const int mode = SetROP2(dc, R2_COPYPEN);
    const int background = SetBkMode(dc, OPAQUE);
    const HGDIOBJ pen = SelectObject(dc, t->dotted_pen);
    draw_box(dc, t->frame);
    SelectObject(dc, pen);
    SetBkMode(dc, background);
    SetROP2(dc, mode);
}

void trimming_tool_draw_overlay(void* context, HDC dc) {
    const auto* t = static_cast<const TrimTool*>(context);
    switch (state()) {
        case 0: draw_crosshair(t, dc); break;
        case 1:
        case 2: draw_trimming_rubber_band(t, dc); break;
        case 3: draw_trimming_frame(t, dc); break;
        case 4:
            // A press outside the frame drags nothing and shows nothing until the release.
            if (t->zone != 0) draw_trimming_rubber_band(t, dc);
            break;
        default: break;
    }
}

// Recomputes the frame for the current view geometry in states 3 and 4. Earlier states keep the
// frame in view pixels, so they have nothing to map.
void trimming_rect_to_view(void* context) {
    auto* t = static_cast<TrimTool*>(context);
    if (state() >= 3) frame_from_rect(t, false);
}

}  // namespace

void register_trim_tool(EditToolTable* tools) {
    // The panel ids whose commands reach trimming_tool_on_command: the four edge fields and the
    // ratio combo.
    static const EditPanelIdRange kPanel[] = {{1001, 1001, false},
                                              {1011, 1011, false},
                                              {1021, 1021, false},
                                              {1031, 1031, false},
                                              {1061, 1061, false}};
    EditToolRow row(kToolTrimming, kCmdTrimmingTool, u"トリミング(&T)...",
                    {kCmdToolGroupTransform, 10, false}, kPanel);
    row.resets_zoom = true;
    row.overlay = true;
    row.mouse = true;
    row.holds_view = true;
    EditToolOps ops;
    ops.create = trimming_tool_create;
    ops.start = trimming_tool_start;
    ops.finish = trimming_tool_finish;
    ops.destroy = trimming_tool_destroy;
    ops.command = trimming_tool_on_command;
    ops.mouse_down = trimming_tool_on_mouse_down;
    ops.mouse_up = trimming_tool_on_mouse_up;
    ops.mouse_move = trimming_tool_on_mouse_move;
    ops.set_cursor = trimming_tool_set_cursor;
    ops.draw_overlay = trimming_tool_draw_overlay;
    ops.rect_to_view = trimming_rect_to_view;
    (void)register_edit_tool(tools, row, ops);
}
