/*
 * Opens, closes and feeds the edit window's tools through two tables per kind: a row of flags
 * (edit_tool_row) and a set of operations (edit_tool_ops) that create, start, finish and destroy a
 * tool context. The open tool lives in g_edit_state.tool. Its kind stays kToolNone until
 * open_edit_tool_checked succeeds, and close_edit_tool clears every host field a tool may have set
 * before it refreshes the panes and the title. Keys, right presses, panel commands and pane mouse
 * messages are routed to the open tool by rules read from its row, and one-shot commands run only
 * while no tool is open.
 */
#include "imagewin/edit_tool_host.h"

#include "imagewin/core/edit_window_rules.h"
#include "imagewin/edit_colour_pick.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_view.h"
#include "imagewin/save_edit_image.h"
#include "imagewin/tool_host.h"
#include "view/core/view_geometry.h"

namespace {

// The list is hidden rather than disabled, and only when it is visible.
void hide_file_list_window() {
    HWND list = g_edit_state.file_list_window;
    if (list && IsWindowVisible(list)) ShowWindow(list, SW_HIDE);
}

}  // namespace

// Opens only with an image loaded and no tool open. It returns false when the kind has no row or
// no operations, when the context cannot be created, or when start refuses.
bool open_edit_tool_checked(int32_t kind) {
    EditToolHost& host = g_edit_state.tool;
    if (!edit_image_loaded() || host.kind != kToolNone) return false;
    const EditToolRow* row = edit_tool_row(kind);
    const EditToolOps* ops = edit_tool_ops(kind);
    if (!row || !ops) return false;

    hide_file_list_window();
    discard_save_preview();

    void* context = ops->create();
    if (!context) {
        show_view_error(g_edit_state.image_window, kErrorMemory);
        return false;
    }
    // The context is stored before start is called, and it is cleared again if start refuses.
    host.context = context;
    if (!ops->start(context, row->start_arg)) {
        ops->destroy(context);
        host.context = nullptr;
        // A refusing tool may have armed the hook or taken the work DC before it gave up.
        host.hook_armed = false;
        host.result_present = false;
        host.horizontal_trackbar = nullptr;
        host.vertical_trackbar = nullptr;
        host.worker_window = nullptr;
        return false;
    }
    // The kind is set only after start succeeds, so a refused tool leaves the host at kToolNone.
    host.kind = kind;
    set_edit_pane_mode(row->pane_mode);
    if (row->holds_view) set_zoom_controls_enabled(false, ESB_DISABLE_BOTH);
    return true;
}

void open_edit_tool(int32_t kind) {
    (void)open_edit_tool_checked(kind);
}

// Returns whether the tool changed the image, and false when no tool is open; a colour pick in
// progress is ended first.
bool close_edit_tool(bool apply) {
    EditToolHost& host = g_edit_state.tool;
    const int32_t kind = host.kind;
    if (kind == kToolNone) return false;
    const EditToolRow* row = edit_tool_row(kind);
    const EditToolOps* ops = edit_tool_ops(kind);
    if (host.pick_mode) end_tool_colour_pick(false);

    bool changed = false;
    if (host.context && ops && row) {
        // Tools with finish_on_cancel are finished on both paths with the apply flag. The others
        // are finished only when applying, under a wait cursor and the "wait..." title, which
        // update_image_window_title replaces below, and on cancel they are only destroyed.
        if (row->finish_on_cancel) {
            changed = ops->finish(host.context, apply);
        } else if (apply) {
            if (g_edit_state.image_window) SetWindowTextW(g_edit_state.image_window, L"wait...");
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            changed = ops->finish(host.context, true);
        }
        ops->destroy(host.context);
    }
    host.context = nullptr;
    host.kind = 0;
    // What the contract leaves to the tool is made sure of here: a pane must never paint a
    // result that went with the tool, nor a bar call a routine of a tool that is gone.
    host.result_present = false;
    host.hook_armed = false;
    host.horizontal_trackbar = nullptr;
    host.vertical_trackbar = nullptr;
    host.worker_window = nullptr;
    host.trimming_state = 0;
    host.mouse_tracked = false;
    // A tool that holds the view took the zoom controls when it opened; nobody else gives
    // them back.
    if (row && row->holds_view) set_zoom_controls_enabled(true, ESB_ENABLE_BOTH);

    // `changed` can only be true when a row was found, so reading row here is covered. An
    // unchanged image sends the panes back to the first view alone.
    if (changed) {
        refresh_after_image_change(row->resets_zoom);
    } else {
        set_edit_pane_mode(kEditPaneFirstOnly);
    }
    update_image_window_title();
    host.accelerators_suspended = false;
    return changed;
}

void end_edit_tool(bool apply) {
    (void)close_edit_tool(apply);
}

// Returns false only for an id that belongs to no tool panel. Ids of a panel whose tool is not
// open, and live ids while the controls are not live, are consumed and do nothing.
bool route_edit_tool_command(int32_t id, WPARAM wparam, HWND control) {
    bool live = false;
    const int32_t owner = edit_panel_command_tool(edit_tool_rows(), id, &live);
    if (owner == 0) return false;
    EditToolHost& host = g_edit_state.tool;
    if (!edit_tool_panel_matches(edit_tool_rows(), host.kind, owner) || !host.context) return true;
    if (live && !host.controls_live) return true;
    const EditToolOps* ops = edit_tool_ops(host.kind);
    if (ops && ops->command) ops->command(host.context, wparam, control);
    return true;
}

// Return applies an open tool, unless the tool holds the view, or its keys wait for a capture
// while one is held; those cases eat the key. With no tool and no history open, Return in controls
// 742, 745, 748 or 752 asks for the save preview. Escape in pick mode ends the pick when no tool
// is open or the tool has colour_pick, and passes otherwise. Outside a pick it cancels a tool,
// closes the history or passes. Other keys always pass.
EditHookKey edit_hook_key(UINT key, int32_t focus_id, bool capture, bool history_open) {
    const EditToolHost& host = g_edit_state.tool;
    const EditToolRow* row = open_edit_tool_row();
    const bool held_by_capture = row && row->keys_wait_for_capture && capture;
    if (key == VK_RETURN) {
        if (host.pick_mode) return EditHookKey::pass;
        if (host.kind != kToolNone) {
            if (edit_tool_holds_view()) return EditHookKey::eat;
            if (held_by_capture) return EditHookKey::eat;
            return EditHookKey::apply;
        }
        if (history_open) return EditHookKey::pass;
        if (focus_id == 742 || focus_id == 745 || focus_id == 748 || focus_id == 752)
            return EditHookKey::save_preview;
        return EditHookKey::pass;
    }
    if (key == VK_ESCAPE) {
        if (host.pick_mode)
            return host.kind == kToolNone || (row && row->colour_pick) ? EditHookKey::end_pick
                                                                       : EditHookKey::pass;
        if (host.kind != kToolNone) {
            if (held_by_capture) return EditHookKey::eat;
            return EditHookKey::cancel;
        }
        return history_open ? EditHookKey::close_history : EditHookKey::pass;
    }
    return EditHookKey::pass;
}

// Returns true with no tool open, for brush tools and while a view-holding tool is adjusting. It
// returns false after closing a view-holding tool or in its later states.
bool edit_tool_right_press() {
    EditToolHost& host = g_edit_state.tool;
    const EditToolRow* row = open_edit_tool_row();
    const EditToolOps* ops = edit_tool_ops(host.kind);
    if (!row) return true;
    if (row->right_press_hides_brush) {
        if (ops && ops->place_brush) {
            // Beyond the view on both axes, so that the square is not left behind while it scrolls.
            const ViewGeometry& v = g_edit_state.view;
            // With src_x 0 and src_width 400, the brush goes to x = 528, 128 pixels past the right
            // edge.
            ops->place_brush(host.context, v.src_x + v.src_width + 128, v.src_y + v.src_height + 128);
        }
        if (HWND pane = edited_view_pane()) InvalidateRect(pane, nullptr, FALSE);
        return true;
    }
    if (row->holds_view) {
        // A view-holding tool that has not reached kTrimmingAdjusting is closed without applying.
        if (host.trimming_state < kTrimmingAdjusting) {
            (void)close_edit_tool(false);
            return false;
        }
        if (host.trimming_state == kTrimmingAdjusting) {
            if (HWND pane = edited_view_pane()) InvalidateRect(pane, nullptr, FALSE);
            return true;
        }
        return false;
    }
    return true;
}

void edit_tool_capture_lost() {
    end_tool_colour_pick(false);
}

// Returns false when the command has no routine, a tool is open or no image is loaded, and
// otherwise whether the routine changed the image.
bool run_edit_one_shot(int32_t command) {
    EditOneShotRoutine routine = edit_one_shot(command);
    if (!routine || g_edit_state.tool.kind != kToolNone || !edit_image_loaded()) return false;
    EditState& s = g_edit_state;
    // The histogram is a modal dialog over the edit window: the file list must not be used
    // under it.
    const bool disable =
        command == kCmdHistogram && s.file_list_window && IsWindowEnabled(s.file_list_window);
    if (disable) EnableWindow(s.file_list_window, FALSE);
    const bool changed = routine(command);
    if (disable) EnableWindow(s.file_list_window, TRUE);
    // A one-shot command that armed the hook or greyed the groups for its run leaves neither.
    g_edit_state.tool.hook_armed = false;
    if (!changed) return false;
    // Only the edit window refreshes its panes and title. From the commands kCmdRotate90Right
    // through kCmdFlipTopBottom, the refresh gets true, the argument that close_edit_tool takes
    // from resets_zoom.
    if (s.window_kind == 1) {
        refresh_after_image_change(command >= kCmdRotate90Right && command <= kCmdFlipTopBottom);
        update_image_window_title();
    }
    return true;
}

// True means the tool took the message and false leaves it to the pane. WM_MOUSELEAVE clears the
// tracking flag even when no tool takes the mouse, so the next move asks to track again.
bool route_edit_pane_mouse(HWND pane, UINT message, WPARAM wparam, LPARAM lparam) {
    EditToolHost& host = g_edit_state.tool;
    const EditToolRow* row = open_edit_tool_row();
    const EditToolOps* ops = edit_tool_ops(host.kind);
    if (message == WM_MOUSELEAVE) host.mouse_tracked = false;
    if (!row || !ops || !row->mouse || !host.context) return false;
    switch (message) {
        case WM_MOUSEMOVE: {
            if (!host.mouse_tracked) {
                // Without asking, the pane is never told that the mouse left it.
                TRACKMOUSEEVENT track = {};
                track.cbSize = sizeof track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = pane;
                host.mouse_tracked = TrackMouseEvent(&track) != FALSE;
            }
            const WPARAM buttons = wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_CONTROL | MK_SHIFT);
            // Moves with only the right button held are left to the pane's grab scrolling, and so
            // are moves with left and Control held or during a drag or a zoom rectangle.
            if ((buttons & (MK_RBUTTON | MK_LBUTTON)) == MK_RBUTTON) return false;
            if ((wparam & MK_LBUTTON) && (wparam & MK_CONTROL)) return false;
            if (g_edit_state.view.drag_mode != kDragNone || g_edit_state.view.zoom_drag_active) return false;
            if (row->moves_need_left_button && !(wparam & MK_LBUTTON)) return false;
            if (ops->mouse_move) ops->mouse_move(host.context, lparam, wparam);
            return true;
        }
        // Once a tool takes the mouse, presses and releases are always consumed, even without a
        // handler.
        case WM_LBUTTONDOWN:
            if (ops->mouse_down) ops->mouse_down(host.context, lparam, wparam);
            return true;
        case WM_LBUTTONUP:
            if (ops->mouse_up) ops->mouse_up(host.context, lparam, wparam);
            return true;
        case WM_MOUSELEAVE:
            if (!row->mouse_leave) return false;
            if (ops->mouse_leave) ops->mouse_leave(host.context);
            return true;
        default: return false;
    }
}
