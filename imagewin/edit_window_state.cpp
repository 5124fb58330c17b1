/*
 * Answers what the parts of the image windows ask, from the shared record `g_edit_window` and the
 * image state `g_edit_state`. It counts the modal loops running over the edit window and re-posts
 * a close that was held back once the last loop ends. It looks up the open tool, the tools' rows
 * and operations, and the one-shot routines. It builds a snapshot for the command-state table and
 * says which shell entries an image command needs. Every operation lookup first goes through
 * `edit_tool_row`, so a kind without a registered row yields null before its operations are read.
 */
#include "imagewin/edit_window_state.h"

#include "codecs/file_type.h"
#include "common/win/wide_text.h"
#include "imagewin/core/image_commands.h"
#include "imagewin/core/image_window_ids.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_record.h"
#include "shell/entry_points.h"
#include "shell/folder_watch.h"
#include "shell/shell_state.h"

namespace {

const EditToolTable& table() {
    return g_edit_window.tools;
}

// A kind counts as available only when all four operations are set. One missing routine makes
// `edit_tool_ops` return null for it and sets its bit in `missing_edit_tool_kinds`.
bool available(const EditToolOps& ops) {
    return ops.create && ops.start && ops.finish && ops.destroy;
}

}  // namespace

EditModalScope::EditModalScope() {
    ++g_edit_window.modal_depth;
}

EditModalScope::~EditModalScope() {
    // Only the outermost scope's end acts; nested scopes leave the flag alone. The close is posted
    // rather than handled here, so it arrives after the loop has unwound. The flag is cleared even
    // when no image window remains to post to.
    if (--g_edit_window.modal_depth == 0 && g_edit_window.close_waiting) {
        g_edit_window.close_waiting = false;
        if (g_edit_state.image_window) PostMessageW(g_edit_state.image_window, WM_CLOSE, 0, 0);
    }
}

bool edit_window_modal() {
    return g_edit_window.modal_depth > 0;
}

int32_t open_edit_tool_kind() {
    return g_edit_state.tool.kind;
}

bool edit_tool_holds_view() {
    const EditToolRow* row = open_edit_tool_row();
    // While trimming is in the adjusting state, the tool does not hold the view, even if its row
    // says it does.
    return row && row->holds_view && g_edit_state.tool.trimming_state != kTrimmingAdjusting;
}

const EditToolRows& edit_tool_rows() {
    return table().rows;
}

const EditToolRow* edit_tool_row(int32_t kind) {
    return edit_tool_row(table().rows, kind);
}

const EditToolRow* open_edit_tool_row() {
    return edit_tool_row(g_edit_state.tool.kind);
}

const EditToolOps* edit_tool_ops(int32_t kind) {
    // The row check comes first, so an unregistered kind returns null without its operations being
    // read.
    if (!edit_tool_row(kind)) return nullptr;
    return available(table().kinds[kind]) ? &table().kinds[kind] : nullptr;
}

EditOneShotRoutine edit_one_shot(int32_t command) {
    const int32_t index = edit_one_shot_index(command);
    // A command with no one-shot index (negative) has no routine and gives null.
    return index >= 0 ? table().one_shots[index] : nullptr;
}

uint32_t missing_edit_tool_kinds() {
    uint32_t missing = 0;
    // Kinds start at 1 because 0 means no tool is open. Bit k stands for kind k: a registered kind
    // 3 whose `finish` is null adds 0x8 to the mask.
    for (int32_t kind = 1; kind <= kEditToolKindLimit; ++kind)
        if (edit_tool_row(kind) && !available(table().kinds[kind])) missing |= 1u << kind;
    return missing;
}

uint32_t missing_edit_one_shots() {
    uint32_t missing = 0;
    // Bit i stands for one-shot slot i; each empty slot sets its bit.
    for (int32_t i = 0; i < kEditOneShotCount; ++i)
        if (!table().one_shots[i]) missing |= 1u << i;
    return missing;
}

// Built fresh on each call, so clipboard availability and the two missing masks reflect the moment
// of asking.
EditCommandContext current_edit_command_context() {
    const EditState& s = g_edit_state;
    EditCommandContext c;
    c.tools = &table().rows;
    c.tool_kind = g_edit_state.tool.kind;
    c.trimming_state = g_edit_state.tool.trimming_state;
    c.drag_mode = s.view.drag_mode;
    c.has_image = edit_image_loaded();
    c.named = s.image.file_name[0] != 0;
    c.has_path = s.image.path[0] != 0;
    c.jpeg_source = s.image.source_format == kFileJpeg;
    c.png_source = s.image.source_format == kFilePng;
    c.flag_comment = s.image.flag_comment != 0;
    c.flag_metadata = s.image.flag_metadata != 0;
    c.clipboard_dib = IsClipboardFormatAvailable(CF_DIB) != FALSE;
    c.selection_mask = s.selection.selection_mask != nullptr;
    // This is false for an image without a path; the conversion check is made only when a path
    // exists.
    c.folder_in_batch = c.has_path && !path_free_of_conversion(wide(s.image.folder));
    c.history_count = s.history.step_count();
    c.history_current = s.history.current_step;
    c.selection_copy = s.selection.selection_overlay.valid();
    c.selection_display = s.selection.show_selection;
    c.pane_mode = g_edit_state.tool.pane_mode;
    c.background_index = g_shell.single_view.edit_background;
    c.scroll_bars = g_shell.single_view.edit_scroll_bars != 0;
    c.dither = s.save.dither_mode == 0;
    c.wider_than_view = s.view.display_width > s.view.client_width;
    c.taller_than_view = s.view.display_height > s.view.client_height;
    c.missing_kinds = missing_edit_tool_kinds();
    c.missing_one_shots = missing_edit_one_shots();
    return c;
}

// An id outside the five listed gives null, as does an empty entry; `run_image_dialog` turns null
// into `kDialogUnavailable`.
DLGPROC image_dialog_procedure(int32_t dialog_id) {
    const ShellEntryPoints& e = shell_entry_points();
    switch (dialog_id) {
        case kDialogComment: return e.image_comment_dialog_proc;
        case kDialogPngText: return e.png_text_dialog_proc;
        case kDialogExif: return e.exif_dialog_proc;
        case kDialogCommentCreate: return e.comment_create_dialog_proc;
        case kDialogPrintPreview: return e.image_print_dialog_proc;
        default: return nullptr;
    }
}

bool image_command_available(int32_t id) {
    const ShellEntryPoints& e = shell_entry_points();
    const EditState& s = g_edit_state;
    switch (id) {
        case kCmdComment: return e.image_comment_dialog_proc != nullptr;
        case kCmdTextData: {
            // A zero dialog means the current image has no text data to show. The command then
            // needs no entry and stays available.
            const int32_t dialog = text_data_dialog(s.image.source_format, s.image.flag_metadata);
            return !dialog || image_dialog_procedure(dialog) != nullptr;
        }
        case kCmdPrintPreview: return e.image_print_dialog_proc != nullptr;
        case kCmdHistogram: return edit_one_shot(kCmdHistogram) != nullptr;
        // Turning the comment off needs no dialog.
        case kCmdCommentInsertion:
            return e.comment_create_dialog_proc != nullptr || s.save_choices.insert_comment;
        // Commands not listed need no entry of the program's table and are always available.
        default: return true;
    }
}

HWND edit_window_rebar() {
    return g_edit_window.bars.rebar;
}
