/*
 * Turns the transparent-colour save option on and off, reads the pixel under a first-view point
 * into the shared picked colour, and ends a colour pick for either the transparent colour or the
 * open tool. A pick's state lives in the tool host record (pick_mode, accelerators_suspended,
 * mouse capture). Both end paths clear that state, release the first pane's capture, restore the
 * arrow cursor and drag mode, then select the selection overlay back into the memory DC. The
 * transparent pick is the one made with no tool open (kind kToolNone), so end_tool_colour_pick
 * hands it on to end_transparent_colour_pick.
 */
#include "imagewin/edit_colour_pick.h"

#include <algorithm>
#include <cwchar>

#include "imagewin/core/edit_window_rules.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_view.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_view.h"
#include "imagewin/tool_host.h"
#include "view/core/view_geometry.h"

namespace {

HWND frame() {
    return g_edit_state.image_window;
}

}  // namespace

void start_transparent_colour_pick() {
    EditState& s = g_edit_state;
    int32_t& flag = s.save_choices.transparent;
    // The save choice is flipped first; only the switch to on hides the file list and starts a
    // pick, while the switch to off just refreshes the bar.
    flag = flag ? 0 : 1;
    if (flag) {
        if (s.file_list_window) ShowWindow(s.file_list_window, SW_HIDE);
        (void)start_tool_colour_pick();
    }
    update_save_bar();
}

void end_transparent_colour_pick(bool take) {
    EditState& s = g_edit_state;
    EditToolHost& host = g_edit_state.tool;
    host.pick_mode = false;
    host.accelerators_suspended = false;
    host.hook_armed = false;
    // Capture is released only when the first pane holds it, so a capture held by another window
    // is left alone.
    if (GetCapture() == first_view_pane()) ReleaseCapture();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    s.view.drag_mode = kDragNone;
    if (take) {
        // Packs the picked red, green and blue bytes into the low three bytes, red lowest: picked
        // 255, 128, 0 gives 0x0080FF.
        s.save.transparent_colour = int32_t(host.picked[0] | (host.picked[1] << 8) | (host.picked[2] << 16));
    } else {
        // A cancelled pick leaves no colour chosen, so the option goes back off and the bar shows
        // it.
        s.save_choices.transparent = 0;
        update_save_bar();
    }
    if (s.selection.selection_overlay.valid() && s.selection.show_selection && s.memory_dc) {
        SelectObject(s.memory_dc, s.selection.selection_overlay.get());
        repaint_view_pane(first_view_pane());
    }
    update_image_window_title();
}

bool read_pixel_under_cursor(POINT point) {
    const EditState& s = g_edit_state;
    const ViewGeometry& v = s.view;
    HWND frame_window = frame();
    // The point must fall inside the image's destination rectangle, and that rectangle must have a
    // non-zero size so the divisions below never divide by zero.
    const bool inside = edit_image_loaded() && point.x >= v.dest_x && point.x < v.dest_x + v.dest_width &&
                        point.y >= v.dest_y && point.y < v.dest_y + v.dest_height && v.dest_width > 0 &&
                        v.dest_height > 0;
    if (!inside) {
        if (frame_window) SetWindowTextW(frame_window, L"r:-  g:-  b:-");
        return false;
    }
    // Maps the view point back to a source column by scaling its offset in the destination
    // rectangle by src_width / dest_width, clamped to the last column: dest_x 10, dest_width 200,
    // src_x 0, src_width 100 and point.x 110 give 0 + 100 * 100 / 200 = 50.
    const int64_t x = std::min<int64_t>(s.image.width - 1,
                                        v.src_x + (int64_t(point.x) - v.dest_x) * v.src_width / v.dest_width);
    const int64_t y = std::min<int64_t>(
        s.image.height - 1, v.src_y + (int64_t(point.y) - v.dest_y) * v.src_height / v.dest_height);
    // Rows are padded to a multiple of four bytes: width 5 at 24 bits is 15 bytes, and (15 + 3) /
    // 4 * 4 = 16.
    const int64_t stride = (int64_t(s.image.width) * s.image.bit_count / 8 + 3) / 4 * 4;
    // Rows are stored bottom-up, so image row y starts at row height - 1 - y of the buffer.
    const uint8_t* row = s.bits + (s.image.height - 1 - y) * stride;
    uint8_t* picked = g_edit_state.tool.picked;
    // 24-bit pixels hold blue, green, red in that order and are reversed here; any other depth is
    // read as one palette index byte per pixel.
    if (s.image.bit_count == 24) {
        picked[0] = row[x * 3 + 2];
        picked[1] = row[x * 3 + 1];
        picked[2] = row[x * 3];
    } else {
        const auto& entry = s.image.palette[row[x]];
        picked[0] = entry.red;
        picked[1] = entry.green;
        picked[2] = entry.blue;
    }
    wchar_t title[48];
    swprintf(title, 48, L"r:%d  g:%d  b:%d", picked[0], picked[1], picked[2]);
    if (frame_window) SetWindowTextW(frame_window, title);
    return true;
}

void end_tool_colour_pick(bool take) {
    EditToolHost& host = g_edit_state.tool;
    // A second end, such as a capture loss that follows Esc, does nothing once pick_mode is
    // cleared.
    if (!host.pick_mode) return;
    if (host.kind == kToolNone) {
        end_transparent_colour_pick(take);
        return;
    }
    EditState& s = g_edit_state;
    host.pick_mode = false;
    host.accelerators_suspended = false;
    HWND first = first_view_pane();
    if (first && GetCapture() == first) ReleaseCapture();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    s.view.drag_mode = kDragNone;
    const EditToolOps* ops = edit_tool_ops(host.kind);
    // The tool keeps or drops the colour through its own hook, and its swatch is painted again
    // afterwards.
    if (ops && ops->end_colour_pick) ops->end_colour_pick(host.context, take);
    repaint_picked_colour_box();
    if (s.selection.selection_overlay.valid() && s.selection.show_selection && s.memory_dc)
        SelectObject(s.memory_dc, s.selection.selection_overlay.get());
    // The pane mode saved before the pick is restored; when that mode was already first-only, the
    // mode stays and the first pane is just repainted.
    if (host.pick_return_mode != kEditPaneFirstOnly)
        set_edit_pane_mode(host.pick_return_mode);
    else
        repaint_view_pane(first);
    update_image_window_title();
}

void repaint_picked_colour_box() {
    const EditToolHost& host = g_edit_state.tool;
    HWND box = nullptr;
    if (host.kind == kToolNone) {
        box = edit_bar_control(kColourBoxId);
    } else {
        const EditToolOps* ops = edit_tool_ops(host.kind);
        const EditToolRow* row = open_edit_tool_row();
        // The tool's pick_box hook names the swatch control; when it gives 0, the open row's fixed
        // pick_box is used, and the id is looked up among the option bar's children.
        int32_t id = ops && ops->pick_box ? ops->pick_box(host.context) : 0;
        if (id == 0 && row) id = row->pick_box;
        HWND bar = tool_option_bar();
        if (bar && id != 0) box = GetDlgItem(bar, id);
    }
    if (box) InvalidateRect(box, nullptr, FALSE);
}
