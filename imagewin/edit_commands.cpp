/*
 * Dispatches the edit window's WM_COMMAND through a chain of filters and handlers, and the first
 * one that claims the id ends the dispatch. While a drag is in progress, every command is dropped.
 * Bar controls and the open tool see their notifications before the permission checks. Then come
 * tool opening, one-shot edits, save options, the id ranges (external tools, file navigation,
 * background, zoom, pane modes) and finally single commands. Commands that replace the image on
 * show ask about unsaved changes first. edit_window_command passes an id with no control handle,
 * so it never reaches the bar controls.
 */
#include "imagewin/edit_commands.h"

#include "imagewin/core/edit_window_rules.h"
#include "imagewin/core/image_commands.h"
#include "imagewin/core/image_file_list.h"
#include "imagewin/core/image_window_ids.h"
#include "imagewin/core/save_settings.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_colour_pick.h"
#include "imagewin/edit_history_window.h"
#include "imagewin/edit_image_load.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_tool_host.h"
#include "imagewin/edit_view.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_commands.h"
#include "imagewin/image_file_list.h"
#include "imagewin/image_file_navigation.h"
#include "imagewin/image_view.h"
#include "imagewin/save_dialog.h"
#include "imagewin/save_edit_image.h"
#include "imagewin/save_preview.h"
#include "imagewin/tool_host.h"
#include "imagewin/undo_history.h"
#include "shell/shell_state.h"
#include "view/core/view_geometry.h"

namespace {

// The changes question before the image on show goes; false stops the command.
bool may_replace_image() {
    // Cancel stops the command; the save-first answer lets it go on only when the save-as
    // succeeds, and any other answer lets it go on at once.
    const int32_t answer = ask_save_changes();
    if (answer == kSaveAnswerCancel) return false;
    return answer != kSaveAnswerSaveFirst || save_edit_image_as();
}

void undo_or_redo(int32_t delta) {
    EditToolHost& host = g_edit_state.tool;
    const EditToolRow* row = open_edit_tool_row();
    // When the open tool keeps its own stroke history, undo and redo go to its stroke hooks
    // instead of the image history; a tool with no ops or no hook makes the command do nothing.
    if (row && row->stroke_history) {
        const EditToolOps* ops = edit_tool_ops(host.kind);
        if (!ops) return;
        auto stroke = delta < 0 ? ops->stroke_undo : ops->stroke_redo;
        if (stroke) stroke(host.context);
        return;
    }
    bool size_changed = false;
    // When history_move gives false, nothing is refreshed; otherwise the size-change flag it
    // reports is passed on to the refresh.
    if (!history_move(delta, &size_changed)) return;
    refresh_after_image_change(size_changed);
    update_image_window_title();
}

void flip(int32_t& flag) {
    flag = flag ? 0 : 1;
}

bool save_option_command(int32_t id) {
    SaveSettings& save = g_edit_state.save;
    switch (id) {
        // Dither works as a two-state switch between 0 and mode 3; any non-zero mode goes back to
        // 0.
        case kCmdDither: save.dither_mode = save.dither_mode == 0 ? 3 : 0; break;
        case kCmdWriteGamma: flip(save.write_gamma); break;
        case kCmdInterlace: flip(save.interlace); break;
        case kCmdProgressive: flip(save.progressive); break;
        case kCmdJpegSamplingFirst:
        case kCmdJpegSamplingFirst + 1:
        // The sampling commands are stored as their offset from the first id, so
        // kCmdJpegSamplingFirst + 1 stores 1; the marker commands below work the same way.
        case kCmdJpegSamplingLast: save.jpeg_sampling = id - kCmdJpegSamplingFirst; break;
        case kCmdJpegMarkersFirst:
        case kCmdJpegMarkersFirst + 1:
        case kCmdJpegMarkersLast: save.jpeg_markers = id - kCmdJpegMarkersFirst; break;
        case kCmdJpegTrim: flip(save.jpeg_trim); break;
        default: return false;
    }
    update_save_bar();
    return true;
}

// The zoom commands: then the view and the zoom field follow.
bool apply_edit_zoom(int32_t id) {
    ViewGeometry& v = g_edit_state.view;
    // The toggle goes to fit when the view is at actual size, and to actual size from any other
    // zoom.
    if (id == kCmdZoomToggle) id = v.zoom == kZoomActualSize ? kCmdZoomFit : kCmdZoomActualSize;
    if (id == kCmdZoomFit) {
        int32_t width = v.client_width, height = v.client_height;
        // With no client area yet, the fit is skipped, but the command still counts as handled.
        if (width <= 0 || height <= 0) return true;
        compute_fit_zoom(v, width, v.image_height, v.image_width, height);
        update_display_size(v);
    } else if (!apply_zoom_command(v, id)) {
        return false;
    }
    update_edit_view();
    show_zoom_in_edit();
    return true;
}

void toggle_selection_display() {
    EditState& s = g_edit_state;
    s.selection.show_selection = !s.selection.show_selection;
    // The memory DC holds either the overlay or the plain bitmap, so swapping the selected one
    // changes what the first pane paints; the swap happens only when the overlay, the DC and the
    // bitmap all exist.
    if (s.selection.selection_overlay.valid() && s.memory_dc && s.bitmap) {
        SelectObject(s.memory_dc,
                     s.selection.show_selection ? s.selection.selection_overlay.get() : s.bitmap);
        if (HWND pane = first_view_pane()) InvalidateRect(pane, nullptr, FALSE);
    }
    update_view_options_buttons();
}

}  // namespace

void edit_window_command_message(HWND window, WPARAM wparam, LPARAM lparam) {
    const int32_t id = LOWORD(wparam);
    if (g_edit_state.view.drag_mode != kDragNone) return;
    // A non-zero lparam is a control's handle, so only control notifications reach the bar
    // handler, which gets the notification code from the high word.
    if (lparam && edit_bars_command(id, HIWORD(wparam))) return;
    if (route_edit_tool_command(id, wparam, reinterpret_cast<HWND>(lparam))) return;
    // The rule checks come after the bar and tool routing, so those controls get their
    // notifications even when the command itself would be refused here.
    if (!edit_command_allowed(id, current_edit_command_context())) return;
    if (!image_command_available(id)) return;

    // A non-zero kind means the id opens that tool.
    if (const int32_t kind = edit_tool_for_command(edit_tool_rows(), id)) {
        open_edit_tool(kind);
        return;
    }
    if (edit_one_shot_index(id) >= 0) {
        (void)run_edit_one_shot(id);
        return;
    }
    if (save_option_command(id)) return;
    if (id >= kCmdExternalTool1 && id <= kCmdExternalTool8) {
        run_external_tool_on_image(id);
        return;
    }
    if (id >= kCmdFirstFile && id <= kCmdNextFile) {
        // The unreadable entry has left the list; the user is told which step failed.
        if (navigate_file_list(id - kCmdFirstFile) == kNavigateFailed)
            show_view_error(window, kErrorImageDisplay);
        update_image_window_title();
        return;
    }
    if (id >= kCmdBackgroundWhite && id <= kCmdBackgroundBlack) {
        // The background is stored as its offset from the white command, and both panes repaint to
        // show it.
        g_shell.single_view.edit_background = id - kCmdBackgroundWhite;
        for (HWND pane : {first_view_pane(), edited_view_pane()})
            if (pane) InvalidateRect(pane, nullptr, FALSE);
        return;
    }
    if (apply_edit_zoom(id)) return;
    if (id >= kCmdPaneBoth && id <= kCmdPaneEditedOnly) {
        // Choosing the mode that is already current does nothing.
        if (g_edit_state.tool.pane_mode != id - kCmdPaneBoth) set_edit_pane_mode(id - kCmdPaneBoth);
        return;
    }
    switch (id) {
        case kCmdFileList: place_file_list_window(); break;
        case kCmdReload:
            if (!may_replace_image()) break;
            // When the reload fails, the error is shown and the folder list is read again, since
            // the file may have gone.
            if (load_image_into_edit_state(g_edit_state.image.path)) {
                refresh_after_image_change(true);
            } else {
                show_view_error(window, kErrorImageDisplay);
                refresh_image_folder_list();
            }
            update_image_window_title();
            break;
        case kCmdSaveAs:
            (void)save_edit_image_as();
            update_image_window_title();
            break;
        case kCmdSave:
            // The file is written only in the format its name says, with what the bar shows; when
            // the bar shows another format, or the name says none, the user chooses a name for it.
            if (save_format_fits_name(g_edit_state.save.save_format, g_edit_state.image.path))
                (void)save_edit_image_to(g_edit_state.image.path);
            else
                (void)save_edit_image_as();
            update_image_window_title();
            break;
        case kCmdRotateSaveRight:
        case kCmdRotateSaveLeft:
            if (!may_replace_image()) break;
            // The image is reloaded from a copy of its path only after the rotation succeeds.
            if (lossless_rotate_current_file(id == kCmdRotateSaveRight ? 1 : 3) &&
                load_image_into_edit_state(std::u16string(g_edit_state.image.path)))
                refresh_after_image_change(true);
            update_image_window_title();
            break;
        case kCmdDeleteFile: {
            if (!may_replace_image()) break;
            const int32_t result = delete_current_file_and_advance();
            // The next image is refreshed only when one was loaded; an emptied folder closes the
            // window.
            if (result == kDeleteNextLoaded) refresh_after_image_change(true);
            if (result == kDeleteFolderEmpty) PostMessageW(window, WM_CLOSE, 0, 0);
            update_image_window_title();
            break;
        }
        case kCmdComment: show_comment_dialog_for_image(); break;
        case kCmdTextData: show_text_data_for_image(); break;
        case kCmdPrintPreview: show_print_preview_for_image(); break;
        case kCmdSelectionDisplay: toggle_selection_display(); break;
        case kCmdScrollBars:
            toggle_edit_scrollbars();
            update_view_options_buttons();
            break;
        case kCmdPanLeft:
        case kCmdPanRight:
            scroll_edit_view(0, (id == kCmdPanLeft ? -1 : 1) * pan_step_pixels(g_edit_state.view));
            break;
        case kCmdPanUp:
        case kCmdPanDown:
            scroll_edit_view((id == kCmdPanUp ? -1 : 1) * pan_step_pixels(g_edit_state.view), 0);
            break;
        case kCmdCloseView: PostMessageW(window, WM_CLOSE, 0, 0); break;
        case kCmdColourCount: show_colour_count(); break;
        case kCmdCopyImage: copy_image_to_clipboard(); break;
        case kCmdPasteImage:
            if (paste_clipboard_image()) refresh_after_image_change(true);
            update_image_window_title();
            break;
        case kCmdSavePreview:
            if (show_save_preview()) {
                // After a preview is made, both panes are shown so the edited pane shows it; when
                // both are already shown, only the edited pane repaints.
                if (g_edit_state.tool.pane_mode != kEditPaneBoth)
                    set_edit_pane_mode(kEditPaneBoth);
                else
                    repaint_edited_pane();
            }
            break;
        case kCmdDeselect:
            drop_edit_selection();
            if (HWND pane = first_view_pane()) InvalidateRect(pane, nullptr, FALSE);
            break;
        case kCmdHistoryWindow:
            // The file list is hidden before the history window opens, as the transparent pick
            // does before its pick.
            if (HWND list = g_edit_state.file_list_window) ShowWindow(list, SW_HIDE);
            create_history_window();
            break;
        case kCmdTransparentColour: start_transparent_colour_pick(); break;
        case kCmdCommentInsertion: toggle_comment_insertion(); break;
        case kCmdUndo: undo_or_redo(-1); break;
        case kCmdRedo: undo_or_redo(1); break;
        case kCmdApplyTool: end_edit_tool(true); break;
        case kCmdCancelTool: end_edit_tool(false); break;
        default: break;
    }
}

void edit_window_command(HWND window, int32_t id) {
    // The id goes in the low word with notification code 0 and lparam 0, so it is dispatched like
    // a menu command.
    edit_window_command_message(window, WPARAM(uint32_t(id)), 0);
}
