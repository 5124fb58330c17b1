/*
 * Carries out the image window's commands on the image held in `g_edit_state`: clipboard copy and
 * paste, the colour count, deleting the file and moving on, external tools, the save-changes
 * question, and the comment, text-data and print-preview dialogs. Every box and dialog goes
 * through `image_window_message_box` or `run_image_dialog`. These disable the file list window and
 * hold an `EditModalScope` for as long as the loop runs, so a close of the edit window waits for
 * the loop. Work on the pixels or the clipboard runs under `EditLockScope`. Boxes are shown after
 * that scope ends, except the deletion confirmation, which is asked without the lock.
 */
#include "imagewin/image_commands.h"

#include <shlwapi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "codecs/bmp/bmp.h"
#include "codecs/bmp/win/clipboard_dib.h"
#include "codecs/file_type.h"
#include "codecs/palette.h"
#include "common/win/error_message.h"
#include "common/win/message_box.h"
#include "common/win/wide_text.h"
#include "imagewin/core/image_window_ids.h"
#include "imagewin/core/image_window_texts.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_image_load.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_file_list.h"
#include "imagewin/image_view.h"
#include "imagewin/save_dialog.h"
#include "imagewin/save_edit_image.h"
#include "imagewin/tool_host.h"
#include "imagewin/undo_history.h"
#include "shell/folder_watch.h"
#include "shell/launch.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"

namespace {

// The default runner, used when no test has installed one through `set_image_dialog_runner`.
INT_PTR run_image_dialog_procedure(int32_t dialog_id, HWND owner, LPARAM param) {
    return run_modal_dialog(owner, dialog_id, image_dialog_procedure(dialog_id), param);
}

// The file list window is disabled while a modal window of the image window is up.
class ListWindowDisabled {
public:
    // Only a list window that is enabled now is disabled and remembered. A window already disabled
    // by an outer scope is not re-enabled when this inner one ends.
    ListWindowDisabled() {
        HWND list = g_edit_state.file_list_window;
        if (list && IsWindowEnabled(list)) {
            window_ = list;
            EnableWindow(list, FALSE);
        }
    }
    ~ListWindowDisabled() {
        if (window_) EnableWindow(window_, TRUE);
    }
    ListWindowDisabled(const ListWindowDisabled&) = delete;
    ListWindowDisabled& operator=(const ListWindowDisabled&) = delete;

private:
    HWND window_ = nullptr;
};

bool path_exists(const char16_t* path) {
    return path[0] && GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES;
}

bool folder_busy_with_conversion() {
    return !path_free_of_conversion(wide(g_edit_state.image.folder));
}

}  // namespace

int image_window_message_box(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
    // In window kind 0 the cursor is shown until its display count is non-negative. For example,
    // from -2 the calls return -1, then 0, and the loop stops. The count is not restored after the
    // box.
    if (g_edit_state.window_kind == 0)
        while (ShowCursor(TRUE) < 0) {
        }
    // The scopes are destroyed in reverse order: the modal scope ends first, possibly posting a
    // waiting close, and then the list window is enabled again.
    ListWindowDisabled disabled;
    EditModalScope modal;
    return app_message_box(owner, text, caption, style);
}

INT_PTR run_image_dialog(int32_t dialog_id, HWND owner, LPARAM param) {
    // Checked before any runner, so a test's runner is never called for a dialog whose entry is
    // empty, and nothing is disabled in that case.
    if (!image_dialog_procedure(dialog_id)) return kDialogUnavailable;
    ListWindowDisabled disabled;
    EditModalScope modal;
    const ImageDialogRunner runner = g_edit_window.replaced.image_dialog;
    return (runner ? runner : run_image_dialog_procedure)(dialog_id, owner, param);
}

// Returns the runner it replaces so a caller can put it back; null restores the default.
ImageDialogRunner set_image_dialog_runner(ImageDialogRunner runner) {
    const ImageDialogRunner previous = g_edit_window.replaced.image_dialog;
    g_edit_window.replaced.image_dialog = runner;
    return previous;
}

void copy_image_to_clipboard() {
    EditState& s = g_edit_state;
    if (!edit_image_loaded()) return;
    const WriterImage image{s.image.width, s.image.height, s.image.bit_count, s.image.palette, s.bits};
    EditLockScope lock;
    // If the clipboard cannot be opened, nothing is copied and no error is shown.
    if (OpenClipboard(s.image_window))
        (void)put_image_on_clipboard(image, s.image.x_resolution, s.image.y_resolution);
}

bool paste_clipboard_image() {
    EditState& s = g_edit_state;
    // Unsaved edits are asked about first. A cancel, or a save-as that fails, leaves the current
    // image as it was and returns false.
    const int32_t answer = ask_save_changes();
    if (answer == kSaveAnswerCancel) return false;
    if (answer == kSaveAnswerSaveFirst && !save_edit_image_as()) return false;
    auto context = std::unique_ptr<BmpContext>(new (std::nothrow) BmpContext());
    if (!context) return false;
    init_bmp_context(context.get(), 0);
    bmp_reader_reset(context.get());
    context->clipboard_owner = reinterpret_cast<OsHandle>(s.image_window);
    bool ok = false;
    {
        EditLockScope lock;
        LoadedImage* image = read_clipboard_dib(context.get());
        if (image) {
            const LoadedImage taken = *image;
            (void)install_edit_image(taken, false, true);
            s.image.source_bits = taken.source_bits;
            (void)set_current_image_info(taken, nullptr, kHistoryClear, nullptr, kResetAllSaveChoices);
            describe_pasted_image(s.image);
            ok = true;
        }
        // Released inside the lock whether or not a DIB was read.
        bmp_reader_release(context.get());
    }
    // The list selection is cleared only after a successful paste and outside the lock.
    if (ok) clear_list_selection();
    return ok;
}

void show_colour_count() {
    EditState& s = g_edit_state;
    ListWindowDisabled disabled;
    uint32_t count = 0;
    if (edit_image_loaded()) {
        auto c = std::unique_ptr<ConversionContext>(new (std::nothrow) ConversionContext());
        if (c) {
            EditLockScope lock;
            init_conversion_context(c.get());
            c->source_pixels = s.bits;
            c->width = s.image.width;
            c->height = s.image.height;
            c->source_bits = s.image.bit_count;
            c->target_bits = s.image.bit_count;
            compute_row_sizes(c.get());
            // Only 8- and 24-bit images are counted. Another depth, no image, or a failed
            // allocation leaves the count at 0, which is reported as a data-read error instead of
            // a count.
            if (s.image.bit_count == 8)
                count = count_colours_8bit(c.get());
            else if (s.image.bit_count == 24)
                count = count_colours_24bit(c.get());
        }
    }
    if (count == 0) {
        show_view_error(s.image_window, kErrorDataRead);
        return;
    }
    const std::u16string text = colour_count_text(count);
    image_window_message_box(s.image_window, wide(text), wide(s.image.file_name),
                             MB_ICONINFORMATION | MB_SETFOREGROUND);
}

int32_t delete_current_file_and_advance() {
    EditState& s = g_edit_state;
    // A path that no longer exists is not recycled; its list entry is simply removed below.
    if (path_exists(s.image.path)) {
        const std::u16string list = recycle_path_list(s.image.path);
        FILEOP_FLAGS flags = FOF_ALLOWUNDO;
        if (g_shell.main_settings.delete_silently) flags |= FOF_NOCONFIRMATION;
        int result = 0;
        if (flags & FOF_NOCONFIRMATION) {
            EditLockScope lock;
            result = recycle_files_ex(wide(list), list.size(), s.image_window, &flags);
        } else {
            // The system's confirmation is a modal box: asked under the lock it would keep every
            // thumbnail view from listing for as long as the user takes to answer.
            result = recycle_files_ex(wide(list), list.size(), s.image_window, &flags);
        }
        // After the call the flags hold whether the user aborted.
        if (result != 0 || flags != 0) return kDeleteNothing;
    }
    const int32_t removed = remove_selected_list_entry();
    const int32_t count = int32_t(image_file_list().names.size());
    // Removing the folder's last file leaves a blank window with no history and no selection.
    if (count == 0) {
        release_current_image();
        describe_blank_image(s.image, s.view);
        history_clear();
        drop_edit_selection();
        return kDeleteFolderEmpty;
    }
    std::u16string next;
    // The entry after the removed one is chosen from the removed index and the remaining count. If
    // its path cannot be built or it fails to load, the deleted file's entry is already gone, and
    // the error is reported.
    if (!list_entry_full_path(entry_after_deletion(removed, count), &next) ||
        !load_image_into_edit_state(next)) {
        show_view_error(s.image_window, kErrorImageDisplay);
        return kDeleteNothing;
    }
    sync_image_folder_list();
    return kDeleteNextLoaded;
}

void run_external_tool_on_image(int32_t id) {
    EditState& s = g_edit_state;
    const int32_t tool = external_tool_index(id);
    // A negative index means `id` is not an external-tool command.
    if (tool < 0) return;
    const std::u16string& program = g_shell.main_settings.tool_path[tool];
    DWORD binary_type = 0;
    // Whether the path names a binary decides the form of the parameters passed with the image
    // path.
    const bool is_program = !program.empty() && GetBinaryTypeW(wide(program), &binary_type);
    const std::u16string parameters = external_tool_parameters(s.image.path, is_program);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = wide(program);
    info.lpParameters = parameters.empty() ? nullptr : wide(parameters);
    info.nShow = SW_SHOW;
    // `SEE_MASK_FLAG_NO_UI` keeps the shell from showing its own error, so `kErrorFileRun` is the
    // only report. An empty program path reports the same error without calling the shell.
    if (program.empty() || !ShellExecuteExW(&info)) show_view_error(s.image_window, kErrorFileRun);
}

int32_t ask_save_changes() {
    EditState& s = g_edit_state;
    // With no unsaved history, no box is shown and the caller goes on.
    if (!history_unsaved(s.history)) return kSaveAnswerGoOn;
    const std::u16string text = save_question_text(s.image.file_name);
    const int answer = image_window_message_box(s.image_window, wide(text), wide(kProgramName),
                                                MB_YESNOCANCEL | MB_ICONWARNING | MB_SETFOREGROUND);
    return save_answer_from_box(answer);
}

void show_comment_dialog_for_image() {
    EditState& s = g_edit_state;
    // While a conversion is running on the image's folder, the command silently does nothing.
    if (folder_busy_with_conversion()) return;
    if (!comment_dialog_applies(edit_image_loaded(), s.image.source_format)) return;
    if (!path_exists(s.image.path)) {
        show_view_error(s.image_window, kErrorDataRead);
        return;
    }
    if (s.window_kind == 1 && s.save.save_format == kSaveFormatLosslessJpeg) {
        discard_save_preview();
        set_edit_pane_mode(1);
    }
    // The dialog may rewrite the file with its new comment: that write is the program's own, but
    // a change made outside before it still has to be noticed.
    const bool time_known = file_time_changed(false) == 0;
    run_image_dialog(kDialogComment, s.image_window, 0);
    // If the file had already changed outside the program before the dialog, its stored time is
    // left alone, so that change is still noticed later.
    if (time_known) refresh_file_time();
    update_image_window_title();
}

void show_text_data_for_image() {
    EditState& s = g_edit_state;
    const int32_t dialog = text_data_dialog(s.image.source_format, s.image.flag_metadata);
    if (!dialog) return;
    if (!path_exists(s.image.path)) {
        show_view_error(s.image_window, kErrorDataRead);
        return;
    }
    run_image_dialog(dialog, s.image_window, 0);
}

void toggle_comment_insertion() {
    EditState& s = g_edit_state;
    // Turning insertion off is immediate. Turning it on needs the dialog to return 1 and a
    // non-empty comment; a cancel leaves it off. The save bar is refreshed in every case.
    if (s.save_choices.insert_comment) {
        s.save_choices.insert_comment = 0;
    } else if (run_image_dialog(kDialogCommentCreate, s.image_window,
                                reinterpret_cast<LPARAM>(&s.save_record.comment)) == 1) {
        s.save_choices.insert_comment = s.save_record.comment.empty() ? 0 : 1;
    }
    update_save_bar();
}

void show_print_preview_for_image() {
    EditState& s = g_edit_state;
    if (folder_busy_with_conversion() || !edit_image_loaded()) return;
    // A visible file list window is hidden before the preview opens and is not shown again here.
    if (s.file_list_window && IsWindowVisible(s.file_list_window)) ShowWindow(s.file_list_window, SW_HIDE);
    if (run_image_dialog(kDialogPrintPreview, s.image_window, 0) < 0)
        show_view_error(s.image_window, kErrorPrintPreview);
}
