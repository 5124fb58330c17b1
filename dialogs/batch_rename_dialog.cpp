/*
 * Runs the batch rename dialog. It lists each file of a view beside the name it would get, either
 * from the EXIF shooting time or from a numbered sequence, optionally with text added in front or
 * at the end, and renames the files on OK. The dialog procedure allocates a BatchRenameState,
 * stores it in DWLP_USER and g_file_dialog_state, and init_batch_rename fills the controls from
 * g_shell.main_settings before building the first list. Each control change writes straight into
 * those settings and, while auto update is on, rebuilds the rows through build_rename_rows.
 * execute_renames then walks the same rows in order.
 */
#include "dialogs/batch_rename_dialog.h"

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "codecs/file_type.h"
#include "codecs/jpeg/exif.h"
#include "common/win/error_message.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/core/batch_rename_names.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/core/rename_names.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"

namespace {

constexpr int kList = 5001;
constexpr int kAllFiles = 5011;
constexpr int kSelectedFiles = 5012;
constexpr int kBasisExif = 5021;
constexpr int kBasisSequence = 5022;
// enable_sequence_controls toggles every id from 5030 through 5035, which spans the digits and
// start edits and their up-downs.
constexpr int kSequenceFirst = 5030;
constexpr int kSequenceLast = 5035;
constexpr int kDigitsEdit = 5031;
constexpr int kDigitsUpDown = 5032;
constexpr int kStartEdit = 5034;
constexpr int kStartUpDown = 5035;
constexpr int kFrontCheck = 5041;
constexpr int kEndCheck = 5042;
constexpr int kFrontEdit = 5043;
constexpr int kEndEdit = 5044;
constexpr int kAutoUpdate = 5050;
constexpr int kUpdateList = 5051;
// Buffer size of edit_text; any longer text is cut to this many characters.
constexpr int kTextMaxChars = 260;
// The summary of the files that kept their names lists this many of them.
constexpr size_t kFailuresListed = 20;

// text_focus is set while an added-text edit has focus and makes OK and Cancel do nothing.
// initialising suppresses command handling while init fills the controls. rows holds the list that
// execute_renames carries out.
struct BatchRenameState : FileDialogState {
    bool text_focus = false;
    bool selected_only = false;
    bool auto_update = true;
    bool initialising = true;
    HWND list = nullptr;
    WNDPROC list_proc = nullptr;
    RenameNameSet names;
    std::vector<RenameRow> rows;
};

// Null before WM_INITDIALOG stores the state and after WM_DESTROY clears it; callers check for
// that.
BatchRenameState* state_of(HWND dialog) {
    return reinterpret_cast<BatchRenameState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

MainSettings& settings() {
    return g_shell.main_settings;
}

// A text of the settings file longer than an added-text edit takes is cut to what it takes,
// never between the two halves of a surrogate pair.
std::u16string stored_text(const std::u16string& text) {
    // When the last kept unit is a high surrogate, the cut moves back by one, so the result ends
    // before the pair.
    if (text.size() <= size_t(kBatchRenameMaxText)) return text;
    size_t length = size_t(kBatchRenameMaxText);
    if (text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    return text.substr(0, length);
}

// A nonzero rename_option selects the sequence basis. Digits are clamped to the min..max digits
// range and start to 0..kBatchRenameMaxStart; for example, a stored start of -5 becomes 0.
BatchRenameOptions current_options() {
    const MainSettings& s = settings();
    BatchRenameOptions options;
    options.basis = s.rename_option ? kBatchRenameBasisSequence : kBatchRenameBasisExif;
    options.digits = s.rename_values[0];
    if (options.digits < kBatchRenameMinDigits) options.digits = kBatchRenameMinDigits;
    if (options.digits > kBatchRenameMaxDigits) options.digits = kBatchRenameMaxDigits;
    options.start = s.rename_values[1];
    if (options.start < 0) options.start = 0;
    if (options.start > kBatchRenameMaxStart) options.start = kBatchRenameMaxStart;
    options.add_front = s.rename_flags[0] != 0;
    options.add_end = s.rename_flags[1] != 0;
    options.front = stored_text(s.rename_texts[0]);
    options.end = stored_text(s.rename_texts[1]);
    return options;
}

// The shooting time of a JPEG of the view; the reader walks the file through its context's
// cursor, so the read holds the process-wide lock.
std::u16string exif_date_of(const std::u16string& path) {
    // An empty string comes back when the context cannot be allocated, the file is not a JPEG, or
    // no EXIF block is found.
    auto context = std::unique_ptr<JpegReaderContext>(new (std::nothrow) JpegReaderContext());
    if (!context) return {};
    ExifSummary summary;
    // Zeroed, so the date field holds only zeros when the read finds nothing.
    std::memset(&summary, 0, sizeof summary);
    // Held from the type check through close_codec_files.
    ProcessLockGuard hold;
    if (detect_file_type(path) != kFileJpeg) return {};
    init_codec_context(context.get(), 0);
    const bool found = jpeg_read_exif_file(path, context.get(), &summary);
    close_codec_files(context.get());
    return found ? exif_date_base(summary.date_time_original, sizeof summary.date_time_original) : u"";
}

void add_row(HWND list, int index, const RenameRow& row) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(wide(row.current));
    // Column 1 text goes on the index the list returns, which may differ from the requested one.
    const int at = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    item.iSubItem = 1;
    item.pszText = const_cast<wchar_t*>(wide(row.target));
    SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&item));
}

// Copies the names and marked flags out of the view, then lets build_rename_rows compute every
// row. It does not clear existing items: refresh_rename_list deletes them first, and init calls
// this on an empty list.
void build_rename_list(BatchRenameState* state) {
    const ViewState& v = view_state(state->view);
    std::vector<std::u16string> names;
    std::vector<uint8_t> marked;
    if (v.entries) {
        names.reserve(size_t(v.count));
        marked.reserve(size_t(v.count));
        for (int32_t i = 0; i < v.count; ++i) {
            names.emplace_back(v.entries[i].name);
            marked.push_back(v.entries[i].marked == kEntryMarked ? 1 : 0);
        }
    }
    const std::u16string folder(v.folder);
    // Captures folder and names by reference, so it is valid only during build_rename_rows; an
    // entry index is turned into a path and read only when asked for.
    const ExifDateSource exif = [&](int32_t entry) -> std::u16string {
        const std::optional<std::u16string> path = join_folder_name(folder, names[size_t(entry)]);
        return path ? exif_date_of(*path) : u"";
    };
    state->rows = build_rename_rows(folder, names, marked, state->selected_only, current_options(), exif,
                                    &state->names);
    // Redraw is off while the rows are inserted, then the whole list is repainted once.
    SendMessageW(state->list, WM_SETREDRAW, FALSE, 0);
    for (size_t i = 0; i < state->rows.size(); ++i) add_row(state->list, int(i), state->rows[i]);
    SendMessageW(state->list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(state->list, nullptr, TRUE);
}

void refresh_rename_list(BatchRenameState* state) {
    SendMessageW(state->list, LVM_DELETEALLITEMS, 0, 0);
    build_rename_list(state);
}

// Forwards every message to the original procedure, falling back to DefWindowProcW once the state
// is gone, and repaints the whole list when a vertical scroll ends.
LRESULT CALLBACK batch_rename_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    BatchRenameState* state = state_of(GetParent(list));
    const WNDPROC previous = state ? state->list_proc : DefWindowProcW;
    const LRESULT result = CallWindowProcW(previous, list, message, wparam, lparam);
    if (message == WM_VSCROLL && LOWORD(wparam) == SB_ENDSCROLL) {
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
    }
    return result;
}

void add_column(HWND list, int index, const char16_t* title, int width) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(wide(title));
    column.cx = width;
    SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

void enable_sequence_controls(HWND dialog, bool enable) {
    for (int id = kSequenceFirst; id <= kSequenceLast; ++id) EnableWindow(GetDlgItem(dialog, id), enable);
}

void check(HWND dialog, int id, bool on) {
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

bool checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

bool init_batch_rename(HWND dialog, BatchRenameState* state) {
    const ViewState& v = view_state(state->view);
    state->list = GetDlgItem(dialog, kList);
    SendMessageW(state->list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    if (g_shell.ui_font.valid()) SendMessageW(state->list, WM_SETFONT, WPARAM(g_shell.ui_font.get()), FALSE);
    add_column(state->list, 0, kBatchRenameColumnCurrent, 135);
    add_column(state->list, 1, kBatchRenameColumnNew, 145);
    state->list_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(state->list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(batch_rename_list_proc)));

    // The selected-files mode is on only when some but not all entries are marked: 3 of 10 marked
    // selects it, 0 or 10 do not, and then the Selected button is disabled.
    state->selected_only = v.marked_count != 0 && v.marked_count != v.count;
    check(dialog, kSelectedFiles, state->selected_only);
    check(dialog, kAllFiles, !state->selected_only);
    if (!state->selected_only) EnableWindow(GetDlgItem(dialog, kSelectedFiles), FALSE);

    const BatchRenameOptions options = current_options();
    check(dialog, options.basis == kBatchRenameBasisSequence ? kBasisSequence : kBasisExif, true);
    // One character for digits and four for the start value.
    SendDlgItemMessageW(dialog, kDigitsEdit, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessageW(dialog, kDigitsUpDown, UDM_SETRANGE32, kBatchRenameMinDigits, kBatchRenameMaxDigits);
    SendDlgItemMessageW(dialog, kDigitsUpDown, UDM_SETPOS32, 0, options.digits);
    SendDlgItemMessageW(dialog, kStartEdit, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessageW(dialog, kStartUpDown, UDM_SETRANGE32, 0, kBatchRenameMaxStart);
    SendDlgItemMessageW(dialog, kStartUpDown, UDM_SETPOS32, 0, options.start);
    const int checks[2] = {kFrontCheck, kEndCheck};
    const int edits[2] = {kFrontEdit, kEndEdit};
    for (int i = 0; i < 2; ++i) {
        check(dialog, checks[i], settings().rename_flags[i] != 0);
        EnableWindow(GetDlgItem(dialog, edits[i]), settings().rename_flags[i] != 0);
        SendDlgItemMessageW(dialog, edits[i], EM_LIMITTEXT, kBatchRenameMaxText, 0);
        const std::u16string text = stored_text(settings().rename_texts[i]);
        if (!text.empty()) SetDlgItemTextW(dialog, edits[i], wide(text));
    }
    enable_sequence_controls(dialog, options.basis == kBatchRenameBasisSequence);
    check(dialog, kAutoUpdate, true);
    EnableWindow(GetDlgItem(dialog, kUpdateList), FALSE);
    state->auto_update = true;

    // The check comes after the controls are set up, so a view without entries ends the dialog
    // with a memory error.
    if (!v.entries || v.count <= 0) {
        show_error_message(dialog, kErrorMemory);
        return false;
    }
    build_rename_list(state);
    // Cleared only after the first list exists, so notifications sent while filling the controls
    // are ignored.
    state->initialising = false;
    return true;
}

// Renames in list order: a file's new name was free of every name not yet renamed, so no
// rename runs into a file that is still to be renamed. A file that cannot be renamed (locked,
// gone, or a name taken by a file the view does not list) keeps its name and is summarised.
void execute_renames(HWND dialog, BatchRenameState* state) {
    const ViewState& v = view_state(state->view);
    const std::u16string folder(v.folder);
    std::vector<std::u16string> failed;
    // Also bounded by the view's count.
    for (size_t i = 0; i < state->rows.size() && int32_t(i) < v.count; ++i) {
        const RenameRow& row = state->rows[i];
        const std::optional<std::u16string> source = join_folder_name(folder, row.current);
        const std::optional<std::u16string> target = join_folder_name(folder, row.target);
        // Names that cannot be joined, or sources of MAX_PATH - 1 characters or more, are counted
        // as failed without trying.
        if (!source || !target || source->size() >= MAX_PATH - 1) {
            failed.push_back(row.current);
            continue;
        }
        // An existing target is never overwritten; that file keeps its name.
        if (GetFileAttributesW(wide(*target)) != INVALID_FILE_ATTRIBUTES) {
            failed.push_back(row.current);
            continue;
        }
        std::u16string from = *source;
        // SHFileOperationW reads null-separated lists, so each single path needs two terminating
        // nulls.
        from.append(2, u'\0');
        std::u16string to = *target;
        to.append(2, u'\0');
        SHFILEOPSTRUCTW operation = {};
        operation.hwnd = dialog;
        operation.wFunc = FO_RENAME;
        operation.pFrom = wide(from);
        operation.pTo = wide(to);
        operation.fFlags = FOF_NOERRORUI | FOF_SILENT;
        operation.lpszProgressTitle = wide(kBatchRenameProgressTitle);
        // Success needs a zero return, no abort, and a target that exists afterwards.
        if (SHFileOperationW(&operation) != 0 || operation.fAnyOperationsAborted ||
            GetFileAttributesW(wide(*target)) == INVALID_FILE_ATTRIBUTES)
            failed.push_back(row.current);
    }
    if (failed.empty()) return;
    std::u16string text = kBatchRenameFailedMessage;
    // At most kFailuresListed names are listed, one per line; any more are shown as a final "...".
    for (size_t i = 0; i < failed.size() && i < kFailuresListed; ++i) text += u"\r\n" + failed[i];
    if (failed.size() > kFailuresListed) text += u"\r\n...";
    app_message_box(dialog, wide(text), wide(kFileDialogErrorCaption), MB_ICONERROR | MB_SETFOREGROUND);
}

// Parses the text as unsigned; ok is false when it is not a number.
int edit_value(HWND dialog, int id, bool* ok) {
    BOOL translated = FALSE;
    const UINT value = GetDlgItemInt(dialog, id, &translated, FALSE);
    *ok = translated != FALSE;
    return int(value);
}

std::u16string edit_text(HWND dialog, int id) {
    wchar_t text[kTextMaxChars + 1] = {};
    GetDlgItemTextW(dialog, id, text, kTextMaxChars + 1);
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Commands are ignored while the controls are being filled. Changes are written into the main
// settings at once; the list is rebuilt at the end only when something changed and auto update is
// on.
void batch_rename_command(HWND dialog, BatchRenameState* state, int id, int notification) {
    if (state->initialising) return;
    bool refresh = false;
    MainSettings& s = settings();
    switch (id) {
        case IDOK:
            if (state->text_focus) return;
            // With auto update off, the list may be stale, so it is rebuilt before renaming.
            if (!state->auto_update) refresh_rename_list(state);
            execute_renames(dialog, state);
            EndDialog(dialog, 1);
            return;
        case IDCANCEL:
            if (state->text_focus) return;
            EndDialog(dialog, 0);
            return;
        case kAllFiles:
        case kSelectedFiles: {
            // Both buttons read the Selected state; when nothing changed, nothing is rebuilt.
            const bool selected = checked(dialog, kSelectedFiles);
            if (selected == state->selected_only) return;
            state->selected_only = selected;
            refresh = true;
            break;
        }
        case kBasisExif:
        case kBasisSequence: {
            // 1 means sequence and 0 means EXIF, matching rename_option.
            const int32_t basis = checked(dialog, kBasisSequence) ? 1 : 0;
            if (basis == s.rename_option) return;
            s.rename_option = basis;
            enable_sequence_controls(dialog, basis == 1);
            refresh = true;
            break;
        }
        case kDigitsEdit:
        case kStartEdit: {
            const int slot = id == kDigitsEdit ? 0 : 1;
            bool ok = false;
            int value = edit_value(dialog, id, &ok);
            // On EN_UPDATE, a digits value out of range is replaced by the nearer bound, and an
            // empty start edit becomes "0"; the value is stored only on EN_CHANGE.
            if (notification == EN_UPDATE) {
                if (id == kDigitsEdit && ok &&
                    (value < kBatchRenameMinDigits || value > kBatchRenameMaxDigits))
                    SetDlgItemInt(
                        dialog, id,
                        value < kBatchRenameMinDigits ? kBatchRenameMinDigits : kBatchRenameMaxDigits, FALSE);
                if (id == kStartEdit && GetWindowTextLengthW(GetDlgItem(dialog, id)) == 0)
                    SetDlgItemTextW(dialog, id, L"0");
                return;
            }
            if (notification != EN_CHANGE || !ok) return;
            // An out-of-range digits value is never stored.
            if (id == kDigitsEdit && (value < kBatchRenameMinDigits || value > kBatchRenameMaxDigits)) return;
            // The cap also applies to the digits slot, where an in-range value is never above it.
            if (value > kBatchRenameMaxStart) value = kBatchRenameMaxStart;
            if (s.rename_values[slot] == value) return;
            s.rename_values[slot] = value;
            refresh = true;
            break;
        }
        case kFrontCheck:
        case kEndCheck: {
            const int i = id == kFrontCheck ? 0 : 1;
            s.rename_flags[i] = checked(dialog, id) ? 1 : 0;
            EnableWindow(GetDlgItem(dialog, i == 0 ? kFrontEdit : kEndEdit), s.rename_flags[i] != 0);
            // Toggling a check rebuilds only when its text is non-empty, since empty text changes
            // no name.
            refresh = !s.rename_texts[i].empty();
            break;
        }
        case kFrontEdit:
        case kEndEdit: {
            // The focus is tracked so Enter and Escape in these edits do not close the dialog.
            if (notification == EN_SETFOCUS) state->text_focus = true;
            if (notification == EN_KILLFOCUS) state->text_focus = false;
            if (notification != EN_CHANGE) return;
            const int i = id == kFrontEdit ? 0 : 1;
            const std::u16string text = edit_text(dialog, id);
            // Equal text is not stored again and causes no rebuild.
            if (text == s.rename_texts[i]) return;
            s.rename_texts[i] = text;
            refresh = true;
            break;
        }
        // Turning auto update back on rebuilds at once; turning it off enables the manual update
        // button.
        case kAutoUpdate:
            state->auto_update = checked(dialog, kAutoUpdate);
            EnableWindow(GetDlgItem(dialog, kUpdateList), !state->auto_update);
            refresh = true;
            break;
        case kUpdateList: refresh_rename_list(state); return;
        default: return;
    }
    if (refresh && state->auto_update) refresh_rename_list(state);
}

// Restores the original list procedure so the subclass no longer runs after the state is deleted.
void close_batch_rename(BatchRenameState* state) {
    if (state->list && state->list_proc)
        SetWindowLongPtrW(state->list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->list_proc));
    state->list_proc = nullptr;
}

}  // namespace

INT_PTR CALLBACK batch_rename_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    BatchRenameState* state = state_of(dialog);
    switch (message) {
        case WM_INITDIALOG:
            // Stored even when the allocation failed, so state_of and g_file_dialog_state agree on
            // null.
            state = new (std::nothrow) BatchRenameState();
            SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            g_file_dialog_state = state;
            if (!state) {
                show_error_message(dialog, kErrorMemory);
                EndDialog(dialog, 0);
                return TRUE;
            }
            // lparam 1 selects view 1; any other value selects view 0.
            state->view = lparam == 1 ? 1 : 0;
            if (!init_batch_rename(dialog, state)) EndDialog(dialog, 0);
            return TRUE;
        case WM_COMMAND:
            if (state) batch_rename_command(dialog, state, LOWORD(wparam), HIWORD(wparam));
            return TRUE;
        // Clicking the non-client area moves focus to the dialog, so an added-text edit loses
        // focus and clears text_focus. Returning FALSE keeps the default handling.
        case WM_NCLBUTTONDOWN: SetFocus(dialog); return FALSE;
        case WM_DESTROY:
            if (state) close_batch_rename(state);
            // Cleared before the delete, so later messages find no state.
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
            if (g_file_dialog_state == state) g_file_dialog_state = nullptr;
            delete state;
            return FALSE;
        default: return FALSE;
    }
}
