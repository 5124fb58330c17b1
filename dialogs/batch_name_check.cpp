// Dialog 6500 "ファイル名確認/変換": the output name every target file would get, "+N" names
// forced by the output folder's files included, with "変換" to start the run from there.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/batch_window.h"
#include "dialogs/batch_window_internal.h"
#include "dialogs/core/batch_naming.h"
#include "dialogs/core/batch_pipeline.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/core/rename_names.h"

namespace {

using namespace batch_ids;

// The state the dialog shares with open_name_check. It arrives as the WM_INITDIALOG lParam and is
// then kept in DWLP_USER, where the list's procedure and WM_DESTROY find it. It lives on
// open_name_check's stack while the modal dialog runs.
struct NameCheck {
    BatchWindow* batch = nullptr;
    HWND list = nullptr;
    // The list view's own procedure, saved when the list is subclassed and put back on WM_DESTROY.
    WNDPROC list_proc = nullptr;
    // Borrowed from open_name_check's unique_ptr, which is released only after the dialog has
    // closed.
    BatchJob* exif = nullptr;
    // Borrowed in the same way. It holds the folder's existing names and the expected target
    // count.
    BatchNameList* names = nullptr;
    // The output folder, with the sub-folder appended when that option is on.
    std::u16string output_folder;
};

// The folder's files with the extension, at most `limit` of them (nothing past the first count).
std::vector<std::u16string> list_folder(const std::u16string& folder, const char16_t* extension,
                                        size_t limit) {
    std::vector<std::u16string> names;
    std::u16string pattern = folder;
    // A backslash is added only when missing, so "C:\out" and "C:\out\" both give "C:\out\*.jpg"
    // for ".jpg".
    if (!pattern.empty() && pattern.back() != u'\\') pattern += u'\\';
    pattern += u"*";
    pattern += extension;
    ProcessLockGuard hold;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(wide(pattern), &found);
    // A folder with no match, or a missing folder, gives an empty list rather than an error.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // The test comes before the push, so a limit of 0 lists nothing, and size_t(-1) lists
        // every match.
        if (names.size() >= limit) break;
        names.push_back(u16(found.cFileName));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

void add_row(HWND list, const std::u16string& input, const std::u16string& output) {
    LVITEMW row = {};
    row.mask = LVIF_TEXT;
    // Inserting at the current count appends, so the rows keep the order batch_name_check_rows
    // gave them.
    row.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    row.pszText = const_cast<wchar_t*>(wide(input));
    // LVM_INSERTITEMW returns the index actually used; the output text goes into column 1 of that
    // row.
    const int index =
        static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
    LVITEMW cell = {};
    cell.iSubItem = 1;
    cell.pszText = const_cast<wchar_t*>(wide(output));
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&cell));
}

void fill_name_check_list(NameCheck* check) {
    BatchWindow* b = check->batch;
    // True only when inputs are deleted and the output folder is the input folder itself, compared
    // without regard to case.
    const bool deleting_in_place =
        b->settings.delete_inputs && lstrcmpiW(wide(b->input_folder), wide(check->output_folder)) == 0;
    // The EXIF date base for a file's name. It is nothing when the path cannot be joined or the
    // file's EXIF cannot be read for naming.
    const auto look = [&](const std::u16string& name) -> std::optional<std::u16string> {
        const std::optional<std::u16string> path = join_folder_name(b->input_folder, name);
        if (!path || !check->exif->read_exif_for_naming(*path)) return std::nullopt;
        return check->exif->exif_date_base();
    };
    const std::vector<BatchNameRow> rows = batch_name_check_rows(
        b->records, batch_selected_only(b), b->settings, deleting_in_place, check->names, look);
    for (const BatchNameRow& row : rows) add_row(check->list, row.input, row.output);
}

LRESULT CALLBACK name_check_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // Finds the dialog state through the parent. Before DWLP_USER is set, or before the list is
    // subclassed, messages go to DefWindowProcW.
    NameCheck* check = reinterpret_cast<NameCheck*>(GetWindowLongPtrW(GetParent(list), DWLP_USER));
    if (!check || !check->list_proc) return DefWindowProcW(list, message, wparam, lparam);
    // The list's own procedure runs first, so the repaint below sees the scroll already done.
    const LRESULT result = CallWindowProcW(check->list_proc, list, message, wparam, lparam);
    // Rows drawn during a fast scroll can be left half painted: draw them all once it ends.
    if (message == WM_VSCROLL && LOWORD(wparam) == SB_ENDSCROLL) {
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
    }
    return result;
}

void init_name_check_dialog(HWND dialog, NameCheck* check) {
    // Stored before anything else, so the list procedure and WM_DESTROY can find the state from
    // the first message on.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(check));
    RECT tab = {};
    GetWindowRect(check->batch->tab, &tab);
    // Places the dialog at the tab control's top-left corner in screen coordinates and keeps the
    // dialog's own size.
    SetWindowPos(dialog, nullptr, tab.left, tab.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND list = GetDlgItem(dialog, kNameCheckList);
    check->list = list;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = kBatchNameCheckWidths[i];
        column.iSubItem = i;
        column.pszText = const_cast<wchar_t*>(wide(kBatchNameCheckColumns[i]));
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    // Saves the original procedure, so name_check_list_proc can forward to it and WM_DESTROY can
    // restore it.
    check->list_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(name_check_list_proc)));
    // The rows are filled last, after the columns exist and the subclass is in place.
    fill_name_check_list(check);
}

INT_PTR CALLBACK name_check_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        // Returning TRUE lets the dialog manager give the default control focus.
        case WM_INITDIALOG: init_name_check_dialog(dialog, reinterpret_cast<NameCheck*>(lparam)); return TRUE;
        case WM_COMMAND:
            // OK ends with 1 and Cancel with 0; open_name_check starts the run only on 1.
            if (LOWORD(wparam) == IDOK) EndDialog(dialog, 1);
            if (LOWORD(wparam) == IDCANCEL) EndDialog(dialog, 0);
            return TRUE;
        case WM_DESTROY: {
            NameCheck* check = reinterpret_cast<NameCheck*>(GetWindowLongPtrW(dialog, DWLP_USER));
            // Puts the list's own procedure back while the list still exists, since the NameCheck
            // it reads ends when the dialog call returns.
            if (check && check->list && check->list_proc)
                SetWindowLongPtrW(check->list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(check->list_proc));
            return FALSE;
        }
        default: return FALSE;
    }
}

// The naming settings for the list (the routine follows the naming mode); the extension of
// the output format.
const char16_t* setup_list_naming(BatchWindow* b, BatchJob* exif) {
    // Sets the job's naming from the settings before fill_name_check_list asks it for any EXIF
    // date.
    exif->use_for_naming(b->settings);
    return batch_output_extension(b->settings.format);
}

}  // namespace

void open_name_check(BatchWindow* b) {
    // Nothing opens when the output folder check fails.
    if (!check_output_folder(b)) return;
    wchar_t folder[MAX_PATH] = {};
    batch_output_folder(folder);
    NameCheck check;
    check.batch = b;
    check.output_folder = u16(folder);
    // The page controls as they are now: the sub-folder and the names come from them.
    read_batch_controls(b);
    const BatchSettings& s = b->settings;
    // For example, "C:\out" with sub-folder "jpg" becomes "C:\out\jpg". An empty sub-folder text
    // adds nothing, even when the check is on.
    if (s.subfolder_on && !s.subfolder.empty()) {
        if (check.output_folder.back() != u'\\') check.output_folder += u'\\';
        check.output_folder += s.subfolder;
    }
    // A change is taken as seen: the list is built from the files as they are now.
    (void)input_folder_changed(b);
    // No targets gives an error message instead of an empty dialog.
    const int32_t count = batch_target_count(b->records, s.format, batch_selected_only(b));
    if (count == 0) {
        show_error_message(b->window, kErrorNoTargetFiles);
        return;
    }
    // With nothrow, a failed allocation gives null and an error message.
    std::unique_ptr<BatchJob> exif(new (std::nothrow) BatchJob());
    if (!exif) {
        show_error_message(b->window, kErrorMemory);
        return;
    }
    const char16_t* extension = setup_list_naming(b, exif.get());
    // Listed twice, as the list is sized from the first listing: a file added in between is not
    // taken beyond that count.
    const size_t existing = list_folder(check.output_folder, extension, size_t(-1)).size();
    // The name list starts from the files already in the output folder, capped at the first count,
    // and from the number of targets.
    std::unique_ptr<BatchNameList> names(new (std::nothrow) BatchNameList(
        list_folder(check.output_folder, extension, existing), size_t(count)));
    if (!names) {
        show_error_message(b->window, kErrorMemory);
        return;
    }
    check.exif = exif.get();
    check.names = names.get();
    const INT_PTR result = DialogBoxParamW(g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr),
                                           MAKEINTRESOURCEW(kNameCheckDialog), b->window,
                                           name_check_dialog_proc, reinterpret_cast<LPARAM>(&check));
    // Both are freed before the conversion starts; run_batch_conversion receives neither.
    names.reset();
    exif.reset();
    // The run starts only when the dialog ended with OK.
    if (result == 1) run_batch_conversion(b);
}
