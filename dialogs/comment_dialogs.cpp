/*
 * Three dialogs edit text comments: one for the single marked file of a thumbnail view, one for
 * the image open in the image window, and one that only edits a caller's string. read_comment_file
 * reads a PNG or JPEG comment through the codec readers and converts it for the edit control.
 * write_comment_file writes a copy with the new comment beside the file, verifies it by reading it
 * back, recycles the original and moves the copy into its place. Each dialog attaches a
 * FileDialogState at WM_INITDIALOG and frees it at WM_DESTROY. After a replacement, the comment
 * counters of the view entry or the edited image are adjusted by the count the writer returns.
 */
#include "dialogs/comment_dialogs.h"

#include <memory>
#include <new>
#include <string>

#include "codecs/file_io.h"
#include "codecs/file_type.h"
#include "codecs/jpeg/jpeg.h"
#include "codecs/jpeg/win/jpeg_error_box.h"
#include "codecs/png/png.h"
#include "codecs/win/codec_error_box.h"
#include "common/win/error_message.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/comment_text.h"
#include "dialogs/core/comment_text.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/core/rename_names.h"
#include "imagewin/edit_state.h"
#include "imagewin/image_commands.h"
#include "imagewin/save_edit_image.h"
#include "shell/folder_watch.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"

// Points at the state of the most recently opened of these dialogs; free_state clears it only when
// the dialog being destroyed owns it.
FileDialogState* g_file_dialog_state = nullptr;

namespace {

constexpr int kCommentEdit = 5210;
constexpr int kCommentSave = 5220;
constexpr int kCreateEdit = 5910;
// These are the only format codes the dialogs accept. With any other format the dialog ends at
// once, or the write fails.
constexpr int32_t kFormatPng = 2;
constexpr int32_t kFormatJpeg = 3;

FileDialogState* state_of(HWND dialog) {
    return reinterpret_cast<FileDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// A failed allocation returns null, and every caller then ends its dialog.
FileDialogState* attach_state(HWND dialog) {
    FileDialogState* state = new (std::nothrow) FileDialogState();
    if (!state) return nullptr;
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    g_file_dialog_state = state;
    return state;
}

// DWLP_USER is cleared before the delete, so no later message to the dialog finds the freed state.
void free_state(HWND dialog) {
    FileDialogState* state = state_of(dialog);
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
    if (g_file_dialog_state == state) g_file_dialog_state = nullptr;
    delete state;
}

// Errors for the main window's dialog get a box owned by the main window. Those for the image
// window's dialog go through the image window's box routine, owned by the dialog itself.
void report(HWND dialog, CommentOwner owner, int code) {
    if (owner == CommentOwner::main_window) {
        show_error_message(g_shell.main_window, code);
    } else {
        image_window_message_box(dialog, error_message_text(code), wide(kFileDialogErrorCaption),
                                 MB_ICONERROR | MB_SETFOREGROUND);
    }
}

// A failure that leaves the new file under its temporary name: the box says where it is.
void report_kept(HWND dialog, CommentOwner owner, const std::u16string& kept) {
    std::wstring text = error_message_text(kErrorFileCreate);
    text += L'\n';
    text += wide(kept);
    if (owner == CommentOwner::main_window)
        app_message_box(g_shell.main_window, text.c_str(), L"Error", MB_ICONERROR);
    else
        image_window_message_box(dialog, text.c_str(), wide(kFileDialogErrorCaption),
                                 MB_ICONERROR | MB_SETFOREGROUND);
}

// A missing control or empty text gives an empty string. The buffer has room for the terminator,
// resize then drops it, and cut_at_character keeps at most limit characters.
std::u16string dialog_text(HWND dialog, int id, size_t limit) {
    HWND edit = GetDlgItem(dialog, id);
    const int length = edit ? GetWindowTextLengthW(edit) : 0;
    if (length <= 0) return {};
    std::u16string text(size_t(length) + 1, u'\0');
    const int got = GetWindowTextW(edit, reinterpret_cast<wchar_t*>(&text[0]), length + 1);
    text.resize(got > 0 ? size_t(got) : 0);
    return std::u16string(cut_at_character(text, limit));
}

// The comment's bytes as the readers give them; empty when there is none.
bool read_comment_bytes(const std::u16string& path, int32_t format, std::string* bytes) {
    // The buffer is zero-filled, so a reader that finds no comment leaves an empty string. The PNG
    // reader gets no size argument; the JPEG reader is given kPngCommentBytes.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPngCommentBytes + 1]());
    if (!buffer) return false;
    // The lock is held for the whole read, context setup and closing included.
    ProcessLockGuard hold;
    if (format == kFormatPng) {
        auto context = std::unique_ptr<PngContext>(new (std::nothrow) PngContext());
        if (!context) return false;
        init_codec_context(context.get(), 0);
        png_build_crc_table(context.get());
        png_read_comment(context.get(), path, buffer.get());
        close_codec_files(context.get());
    } else if (format == kFormatJpeg) {
        auto context = std::unique_ptr<JpegReaderContext>(new (std::nothrow) JpegReaderContext());
        if (!context) return false;
        init_codec_context(context.get(), 0);
        jpeg_read_comment(path, context.get(), buffer.get(), kPngCommentBytes);
        close_codec_files(context.get());
    } else {
        return false;
    }
    // assign from a char pointer stops at the first zero byte, so only the text up to the
    // terminator is kept.
    bytes->assign(buffer.get());
    return true;
}

// The readers give a bare LF where the file has one; the edit control breaks lines at CR LF
// only.
std::u16string with_crlf(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A LF that already follows a CR is left alone: "a\nb" becomes "a\r\nb", while "a\r\nb"
        // stays as it is.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
        out += text[i];
    }
    return out;
}

// Drops CR and ESC bytes from both sides of the read-back comparison, so a reader's line-end form
// does not fail the check.
std::string without_cr(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != 0x1B) out += c;
    return out;
}

// Writes the copy with its new comment under the lock; a failure's box is shown after the lock
// is left.
bool write_copy(HWND dialog, const std::u16string& path, int32_t format, const std::u16string& temp,
                const std::string& ansi, int32_t* count) {
    // An empty text removes the comment.
    const char* text = ansi.empty() ? nullptr : ansi.c_str();
    CommentWriteResult result;
    {
        ProcessLockGuard hold;
        result = format == kFormatPng ? rewrite_png_comment(path, temp, text)
                                      : rewrite_jpeg_comment(path, temp, text);
    }
    // The box matches the writer that ran: the codec error box for PNG, the JPEG error box for
    // JPEG.
    if (!result.ok) {
        if (format == kFormatPng)
            show_codec_error(dialog, result.error);
        else
            show_jpeg_error(dialog, result.error);
        return false;
    }
    *count = result.mode;
    return true;
}

}  // namespace

// The bytes go through ansi_to_utf16, bare LFs gain a CR, and the result is cut to
// kCommentMaxChars. False when the format is neither PNG nor JPEG or a buffer could not be made.
bool read_comment_file(const std::u16string& path, int32_t format, std::u16string* text) {
    std::string bytes;
    if (!read_comment_bytes(path, format, &bytes)) return false;
    *text = std::u16string(
        cut_at_character(with_crlf(ansi_to_utf16(bytes.data(), bytes.size())), kCommentMaxChars));
    return true;
}

// count is 0 unless the file is replaced, in which case it becomes the writer's mode. untouched
// means an empty text met a file the writer left unchanged; in that case the temporary file is
// removed and the original stays.
CommentWrite write_comment_file(HWND dialog, CommentOwner owner, const std::u16string& path, int32_t format,
                                const std::u16string& text, int32_t* count) {
    *count = 0;
    if (format != kFormatPng && format != kFormatJpeg) return CommentWrite::failed;
    // Beside the file: the new file takes the old one's place by a rename within its folder.
    const std::u16string folder(path_parent(path));
    wchar_t temp_path[MAX_PATH] = {};
    // The 14 leaves room for the name GetTempFileNameW adds to the folder. An empty parent,
    // meaning a bare name, also fails here.
    if (folder.empty() || folder.size() + 14 > MAX_PATH ||
        !GetTempFileNameW(wide(folder), wide(kCommentTempPrefix), 0, temp_path)) {
        report(dialog, owner, kErrorTempFileCreate);
        return CommentWrite::failed;
    }
    const std::u16string temp(reinterpret_cast<const char16_t*>(temp_path));
    // The text is converted with utf16_to_ansi and bounded by kCommentMaxBytes; an empty result
    // makes write_copy remove the comment.
    const std::string ansi = encode_comment_text(text, kCommentMaxBytes, utf16_to_ansi);
    int32_t mode = 0;
    if (!write_copy(dialog, path, format, temp, ansi, &mode)) {
        DeleteFileW(temp_path);
        return CommentWrite::failed;
    }
    if (ansi.empty() && mode == 0) {
        DeleteFileW(temp_path);
        return CommentWrite::untouched;
    }
    // The old file goes only once the new one reads back as the same kind of file with the
    // comment that was written.
    std::string written;
    bool verified = false;
    {
        ProcessLockGuard hold;
        // detect_file_type reads the temporary file, so it runs under the lock like the other
        // codec accesses.
        verified = detect_file_type(temp) == format;
    }
    verified =
        verified && read_comment_bytes(temp, format, &written) && without_cr(written) == without_cr(ansi);
    if (!verified) {
        DeleteFileW(temp_path);
        report(dialog, owner, kErrorFileCreate);
        return CommentWrite::failed;
    }
    SaveFileOps& ops = save_file_ops();
    // The original is recycled only while it still exists. When recycling fails, the temporary
    // file is deleted and the original is kept unchanged.
    if (GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES && !ops.recycle_file(path)) {
        (void)ops.delete_file(temp);
        report(dialog, owner, kErrorFileDelete);
        return CommentWrite::failed;
    }
    // The previous file is in the recycle bin by now: the file's name must get a complete file
    // again, the new one moved or else copied there.
    if (!ops.move_file(temp, path)) {
        if (!ops.copy_file(temp, path) || !file_flush_existing(path)) {
            // A cut copy, or one the disk may still lose, under the file's name would pass for
            // the image; the complete new file stays under its temporary name, which the box
            // gives.
            if (GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES) (void)ops.delete_file(path);
            report_kept(dialog, owner, temp);
            return CommentWrite::failed;
        }
        (void)ops.delete_file(temp);
    }
    *count = mode;
    return CommentWrite::replaced;
}

namespace {

// A negative count lowers the counter but never below 0. For example, 1 + (-1) gives 0, and 0 +
// (-1) also gives 0 rather than -1.
int32_t add_count(int32_t counter, int32_t count) {
    const int32_t sum = counter + count;
    return sum < 0 ? 0 : sum;
}

// Views are 0 and 1, so 1 - view is the other one. The folders are compared with lstrcmpW, which
// is case-sensitive.
bool other_view_busy_on_folder(int view) {
    const ViewState& own = view_state(view);
    const ViewState& other = view_state(1 - view);
    return other.busy != kViewIdle && lstrcmpW(wide(other.folder), wide(own.folder)) == 0;
}

bool show_comment(HWND dialog, FileDialogState* state) {
    std::u16string text;
    if (!read_comment_file(state->path, state->format, &text)) return false;
    // EM_LIMITTEXT keeps typing within kCommentMaxChars, the same bound read_comment_file cuts to.
    SendDlgItemMessageW(dialog, kCommentEdit, EM_LIMITTEXT, kCommentMaxChars, 0);
    SetDlgItemTextW(dialog, kCommentEdit, wide(text));
    return true;
}

// lparam gives the view index, which must be 0 or 1. Exactly one entry must be marked and it must
// be a PNG or JPEG, otherwise the dialog ends.
bool init_file_comment(HWND dialog, FileDialogState* state, int view) {
    if (view != 0 && view != 1) return false;
    const ViewState& v = view_state(view);
    if (!v.entries || v.marked_count != 1) return false;
    const int32_t entry = first_selected_entry(v);
    if (entry < 0) return false;
    state->view = view;
    state->entry = entry;
    const std::optional<std::u16string> path = join_folder_name(v.folder, v.entries[entry].name);
    if (!path) return false;
    state->path = *path;
    // The type the file's first bytes gave when the view read it, not the one its name suggests.
    state->format = v.entries[entry].load_info.format;
    if (state->format != kFormatPng && state->format != kFormatJpeg) return false;
    // While either view is busy on this folder the dialog still shows the comment, but the save
    // button is disabled.
    if (v.busy != kViewIdle || other_view_busy_on_folder(view))
        EnableWindow(GetDlgItem(dialog, kCommentSave), FALSE);
    return show_comment(dialog, state);
}

// Takes the path and source format from the edit state; an empty path or a format other than PNG
// or JPEG ends the dialog.
bool init_image_comment(HWND dialog, FileDialogState* state) {
    const EditImageDescription& image = g_edit_state.image;
    state->path = std::u16string(image.path);
    state->format = image.source_format;
    if (state->path.empty() || (state->format != kFormatPng && state->format != kFormatJpeg)) return false;
    return show_comment(dialog, state);
}

// Asks path_free_of_conversion about the file's folder, not about the file itself.
bool folder_free(const std::u16string& path) {
    const std::u16string folder(path_parent(path));
    return path_free_of_conversion(wide(folder));
}

void file_comment_command(HWND dialog, int id) {
    FileDialogState* state = state_of(dialog);
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    if (id != kCommentSave || !state) return;
    if (!folder_free(state->path)) {
        show_error_message(dialog, kErrorConversionBusy);
        return;
    }
    ViewState& v = view_state(state->view);
    // The busy checks are repeated at save time, because a view may have become busy since the
    // dialog opened. In that case the command returns silently and the dialog stays open.
    if (v.busy != kViewIdle || other_view_busy_on_folder(state->view)) return;
    int32_t count = 0;
    const std::u16string text = dialog_text(dialog, kCommentEdit, kCommentMaxChars);
    if (write_comment_file(dialog, CommentOwner::main_window, state->path, state->format, text, &count) ==
            CommentWrite::replaced &&
        v.entries && state->entry < v.count) {
        FileLoadInfo& info = v.entries[state->entry].load_info;
        info.comment_count = add_count(info.comment_count, count);
        // A PNG's comment is one of its text chunks; a JPEG's second word says whether it has
        // Exif, which a comment does not change.
        if (state->format == kFormatPng) info.text_count = add_count(info.text_count, count);
    }
    // Once a write has been attempted, the dialog ends with kCommentSave whatever the result.
    EndDialog(dialog, kCommentSave);
}

void image_comment_command(HWND dialog, int id) {
    FileDialogState* state = state_of(dialog);
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    if (id != kCommentSave || !state) return;
    if (!folder_free(state->path)) {
        image_window_message_box(dialog, error_message_text(kErrorConversionBusy),
                                 wide(kFileDialogErrorCaption), MB_ICONERROR | MB_SETFOREGROUND);
        return;
    }
    int32_t count = 0;
    const std::u16string text = dialog_text(dialog, kCommentEdit, kCommentMaxChars);
    if (write_comment_file(dialog, CommentOwner::image_window, state->path, state->format, text, &count) ==
        CommentWrite::replaced) {
        EditImageDescription& image = g_edit_state.image;
        image.flag_comment = add_count(image.flag_comment, count);
        // As in the file dialog, a PNG's metadata counter moves with its comment count.
        if (state->format == kFormatPng) image.flag_metadata = add_count(image.flag_metadata, count);
    }
    EndDialog(dialog, kCommentSave);
}

}  // namespace

// lparam carries the view index for init_file_comment. A failed setup ends the dialog, and
// WM_DESTROY frees the state either way.
INT_PTR CALLBACK comment_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG: {
            FileDialogState* state = attach_state(dialog);
            if (!state || !init_file_comment(dialog, state, int(lparam))) EndDialog(dialog, 0);
            return TRUE;
        }
        case WM_COMMAND: file_comment_command(dialog, LOWORD(wparam)); return TRUE;
        case WM_DESTROY: free_state(dialog); return FALSE;
        default: return FALSE;
    }
}

INT_PTR CALLBACK image_comment_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    switch (message) {
        case WM_INITDIALOG: {
            FileDialogState* state = attach_state(dialog);
            if (!state || !init_image_comment(dialog, state)) EndDialog(dialog, 0);
            return TRUE;
        }
        case WM_COMMAND: image_comment_command(dialog, LOWORD(wparam)); return TRUE;
        case WM_DESTROY: free_state(dialog); return FALSE;
        default: return FALSE;
    }
}

// lparam is the caller's string: it fills the edit at WM_INITDIALOG and receives the text at IDOK.
// With a null pointer the edit starts empty and OK writes nothing. Cancel leaves the string
// unchanged.
INT_PTR CALLBACK comment_create_dialog_proc(HWND dialog, UINT message, WPARAM wparam,
                                            LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG: {
            FileDialogState* state = attach_state(dialog);
            if (!state) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            state->caller_text = reinterpret_cast<std::u16string*>(lparam);
            SendDlgItemMessageW(dialog, kCreateEdit, EM_LIMITTEXT, kCommentMaxChars, 0);
            if (state->caller_text)
                SetDlgItemTextW(dialog, kCreateEdit, wide(with_crlf(*state->caller_text)));
            return TRUE;
        }
        case WM_COMMAND: {
            FileDialogState* state = state_of(dialog);
            if (LOWORD(wparam) == IDOK) {
                if (state && state->caller_text)
                    *state->caller_text = dialog_text(dialog, kCreateEdit, kCommentMaxChars);
                EndDialog(dialog, IDOK);
            } else if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
            }
            return TRUE;
        }
        case WM_DESTROY: free_state(dialog); return FALSE;
        default: return FALSE;
    }
}
