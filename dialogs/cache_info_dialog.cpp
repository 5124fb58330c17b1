/*
 * Shows the thumbnail cache's index records in a checkbox list view and deletes the cache files of
 * the checked rows. The index is not read at WM_INITDIALOG: WM_SHOWWINDOW posts kLoadCommand, so
 * load_cache_index runs once the dialog is visible. It reads index.dat under the process lock and
 * keeps the parsed records in the options working copy, which the other routines reach through
 * records(). Deletion removes each chosen data file, then either deletes the index or rewrites it
 * with the kept records, and refreshes the list from the kept set. init_cache_info_dialog
 * subclasses the list after clearing any left-over records, and close_cache_info_dialog restores
 * the list's procedure and frees the records.
 */
#include "dialogs/cache_info_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/core/cache_info_rules.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/options_working_copy.h"
#include "shell/shell_state.h"

namespace {

// Posted by the dialog to itself from WM_SHOWWINDOW, so the index loads only after the dialog has
// been shown.
constexpr UINT kLoadCommand = 4440;
// The upper bound given to read_file: a header plus the most records the index may hold. A larger
// file is refused before any buffer is made.
constexpr uint64_t kLargestIndexBytes =
    kCacheFileHeaderBytes + uint64_t{kMaxCacheIndexRecords} * kCacheIndexRecordBytes;

// Adds a backslash only when the folder is non-empty and lacks one. With an empty cache folder the
// name stands alone as a relative path.
std::wstring cache_file(const std::u16string& name) {
    std::wstring path = g_shell.cache_folder;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path.append(name.begin(), name.end());
    return path;
}

std::wstring index_path() {
    return cache_file(u"index.dat");
}

// Reads a whole file of at most `limit` bytes; false when it cannot be opened or read.
bool read_file(const std::wstring& path, uint64_t limit, std::vector<uint8_t>* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    // The size must fit the limit before anything is allocated, so an oversize file fails without
    // a read.
    bool ok = GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) <= limit;
    const size_t n = ok ? static_cast<size_t>(size.QuadPart) : 0;
    // With n == 0 no buffer is made and the read is skipped; the assign of an empty range then
    // leaves bytes empty and the call succeeds. A failed allocation becomes false rather than an
    // exception.
    std::unique_ptr<uint8_t[]> buffer(ok && n ? new (std::nothrow) uint8_t[n] : nullptr);
    if (n && !buffer) ok = false;
    DWORD got = 0;
    // A short read counts as failure, so bytes is replaced only with the whole file.
    if (ok && n) ok = ReadFile(file, buffer.get(), static_cast<DWORD>(n), &got, nullptr) && got == n;
    CloseHandle(file);
    if (ok) bytes->assign(buffer.get(), buffer.get() + n);
    return ok;
}

bool write_file(const wchar_t* path, const std::vector<uint8_t>& bytes) {
    // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps others out while it is
    // written.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    // The flush and the close run even after a failed write, so the handle is always closed; each
    // step's result is ANDed into the return value.
    ok = FlushFileBuffers(file) && ok;
    return CloseHandle(file) && ok;
}

// A file that is already gone counts as deleted.
bool delete_file(const std::wstring& path) {
    // ERROR_PATH_NOT_FOUND counts as deleted too, so a missing cache folder reports no deletion
    // error.
    return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
           GetLastError() == ERROR_PATH_NOT_FOUND;
}

// Precondition: the working copy exists and its records are loaded. Callers either check loaded()
// or run after load_cache_index succeeded.
std::vector<CacheIndexRecord>& records() {
    return *options_working_copy()->cache_records;
}

bool loaded() {
    OptionsWorkingCopy* options = options_working_copy();
    return options && options->cache_records;
}

void set_text(HWND list, int row, int column, const std::u16string& text) {
    LVITEMW lv = {};
    lv.iSubItem = column;
    lv.pszText = const_cast<wchar_t*>(wide(text));
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&lv));
}

// Rebuilds every row from the records. Row i is record i, which delete_checked_cache_folders
// relies on when it reads the checks by index. The first column is the data file's name without
// its last four characters.
void list_cache_folders(HWND dialog) {
    HWND list = GetDlgItem(dialog, 4430);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    const std::vector<CacheIndexRecord>& all = records();
    for (size_t i = 0; i < all.size(); ++i) {
        const CacheIndexRecord& r = all[i];
        const std::u16string id = cache_data_file_name(r.id).substr(0, cache_data_file_name(r.id).size() - 4);
        LVITEMW lv = {};
        lv.mask = LVIF_TEXT;
        lv.iItem = static_cast<int>(i);
        lv.pszText = const_cast<wchar_t*>(wide(id));
        const int row =
            static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lv)));
        set_text(list, row, 1, r.folder);
        set_text(list, row, 2, cache_box_text(r.box_width, r.box_height));
        std::vector<uint8_t> head;
        uint64_t size = 0;
        {
            // The lock is held only while the data file's header and size are read, and it is
            // released before parsing and list updates.
            ProcessLockGuard hold;
            HANDLE file =
                CreateFileW(cache_file(cache_data_file_name(r.id)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                head.resize(kCacheFileHeaderBytes);
                DWORD got = 0;
                // A failed or short read shrinks head to the bytes actually got, so the parser
                // sees only real data. A file that cannot be opened leaves head empty and size 0.
                if (!ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr)) got = 0;
                head.resize(got);
                LARGE_INTEGER bytes = {};
                if (GetFileSizeEx(file, &bytes)) size = static_cast<uint64_t>(bytes.QuadPart);
                CloseHandle(file);
            }
        }
        const CacheFolderHead folder_head = parse_cache_folder_head(head.data(), head.size());
        // A header that is missing or does not parse leaves the count and size columns blank
        // rather than showing zeros.
        if (folder_head.valid) {
            set_text(list, row, 3, cache_count_text(folder_head.count));
            set_text(list, row, 4, cache_size_kb_text(size));
        }
    }
}

// It may run after a failed load and again from IDOK, IDCANCEL or WM_CLOSE. Because the saved
// procedure and the records are set to null, a second call only ends the dialog.
void close_cache_info_dialog(HWND dialog) {
    OptionsWorkingCopy* options = options_working_copy();
    if (options) {
        if (options->cache_list_previous) {
            SetWindowLongPtrW(GetDlgItem(dialog, 4430), GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(options->cache_list_previous));
            options->cache_list_previous = nullptr;
        }
        delete options->cache_records;
        options->cache_records = nullptr;
        options->cache_record_count = 0;
    }
    EndDialog(dialog, 0);
}

// It runs once per opening: records that are already present make it return, so a repeated
// WM_SHOWWINDOW does not reload. The forced redraw paints the dialog before the read. Any failure,
// whether an unreadable or oversize file, a parse error or a failed allocation, shows the cache
// access error and closes the dialog.
void load_cache_index(HWND dialog) {
    OptionsWorkingCopy* options = options_working_copy();
    if (!options || options->cache_records) return;
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::vector<uint8_t> bytes;
    std::vector<CacheIndexRecord> parsed;
    bool ok = false;
    {
        // The lock covers only the file read; parsing happens after it is released.
        ProcessLockGuard hold;
        ok = read_file(index_path(), kLargestIndexBytes, &bytes);
    }
    ok = ok && parse_cache_index(bytes.data(), bytes.size(), &parsed) == CacheRecordError::none;
    if (ok) {
        options->cache_records = new (std::nothrow) std::vector<CacheIndexRecord>(std::move(parsed));
        ok = options->cache_records != nullptr;
    }
    if (!ok) {
        show_error_message(dialog, kErrorCacheAccess);
        close_cache_info_dialog(dialog);
        return;
    }
    options->cache_record_count = static_cast<int>(records().size());
    list_cache_folders(dialog);
}

bool row_checked(HWND list, int row) {
    const UINT state = static_cast<UINT>(
        SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    // With LVS_EX_CHECKBOXES, state image 2 is the checked box and 1 the unchecked one. The image
    // index sits in bits 12 to 15 of the item state, hence the shift by 12.
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void check_all(HWND dialog, bool on) {
    LVITEMW lv = {};
    lv.stateMask = LVIS_STATEIMAGEMASK;
    lv.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    // Item index -1 applies the state to every row at once.
    SendMessageW(GetDlgItem(dialog, 4430), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&lv));
}

// Writes the kept records to a temporary file, reads it back and only then copies it over the
// index, all under the lock that every cache access takes. Appends the error codes to show, in
// the order they arose; the boxes come after the lock is released.
void rewrite_index(const std::vector<CacheIndexRecord>& kept, std::vector<int>* errors) {
    std::vector<uint8_t> bytes;
    if (build_cache_index(kept, &bytes) != CacheRecordError::none) {
        errors->push_back(kErrorDataRead);
        return;
    }
    wchar_t folder[MAX_PATH] = {};
    wchar_t temp[MAX_PATH] = {};
    // GetTempPathW returns the needed length when the buffer is too small, so n >= MAX_PATH means
    // the path did not fit.
    const DWORD n = GetTempPathW(MAX_PATH, folder);
    // With unique number 0, GetTempFileNameW creates an empty file. That is why the temporary file
    // is deleted at the end on every later path.
    if (n == 0 || n >= MAX_PATH || !GetTempFileNameW(folder, L"tmp", 0, temp)) {
        errors->push_back(kErrorTempFileCreate);
        return;
    }
    std::vector<uint8_t> back;
    // The index is overwritten only when the temporary file was fully written, read back within
    // the size limit and cache_index_holds confirms it matches kept. CopyFileW with FALSE replaces
    // an existing index.
    const bool written = write_file(temp, bytes) && read_file(temp, kLargestIndexBytes, &back) &&
                         cache_index_holds(back, kept);
    if (!written) {
        errors->push_back(kErrorDataRead);
    } else if (!CopyFileW(temp, index_path().c_str(), FALSE)) {
        errors->push_back(kErrorCacheAccess);
    }
    // The temporary file is removed whether or not the copy succeeded, and a failed removal adds
    // its own error.
    if (!DeleteFileW(temp)) errors->push_back(kErrorTempFileDelete);
}

// Reads each row's check by index and lets plan_cache_deletion decide which data files go and
// which records stay. With nothing checked it does nothing. When every row is checked, the index
// file is deleted instead of rewritten empty.
void delete_checked_cache_folders(HWND dialog) {
    if (!loaded()) return;
    HWND list = GetDlgItem(dialog, 4430);
    std::vector<bool> checked(records().size());
    for (size_t i = 0; i < checked.size(); ++i) checked[i] = row_checked(list, static_cast<int>(i));
    const CacheDeletionPlan plan = plan_cache_deletion(records(), checked);
    if (!plan.any_checked) return;
    std::vector<int> errors;
    {
        // All file changes share one hold of the lock. The error boxes are shown only after it is
        // released, so no modal box waits while the lock is held.
        ProcessLockGuard hold;
        for (int32_t id : plan.deleted_ids)
            if (!delete_file(cache_file(cache_data_file_name(id)))) errors.push_back(kErrorFileDelete);
        if (plan.all_checked) {
            if (!delete_file(index_path())) errors.push_back(kErrorFileDelete);
        } else {
            rewrite_index(plan.kept, &errors);
        }
    }
    // A folder whose data file could not be deleted leaves the index all the same.
    records() = plan.kept;
    options_working_copy()->cache_record_count = static_cast<int>(plan.kept.size());
    // The boxes appear in the order the errors arose, and the list is then rebuilt from the kept
    // records.
    for (int code : errors) show_error_message(dialog, code);
    list_cache_folders(dialog);
}

// Forwards every message to the list's own procedure, or to DefWindowProcW when none is saved.
// When a scroll ends, the whole list is invalidated and repainted at once.
LRESULT CALLBACK cache_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    OptionsWorkingCopy* options = options_working_copy();
    WNDPROC previous = options ? options->cache_list_previous : nullptr;
    const LRESULT result = previous ? CallWindowProcW(previous, list, message, wparam, lparam)
                                    : DefWindowProcW(list, message, wparam, lparam);
    if (message == WM_VSCROLL && LOWORD(wparam) == SB_ENDSCROLL) {
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
    }
    return result;
}

// Precondition: the working copy exists, which the WM_INITDIALOG case checks. Records left from an
// earlier opening are freed, so load_cache_index reads the index afresh.
void init_cache_info_dialog(HWND dialog) {
    OptionsWorkingCopy* options = options_working_copy();
    delete options->cache_records;
    options->cache_records = nullptr;
    options->cache_record_count = 0;
    HWND list = GetDlgItem(dialog, 4430);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const int formats[5] = {LVCFMT_LEFT, LVCFMT_LEFT, LVCFMT_CENTER, LVCFMT_RIGHT, LVCFMT_RIGHT};
    for (int c = 0; c < 5; ++c) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
        column.fmt = formats[c];
        column.cx = kCacheColumnWidths[c];
        column.pszText = const_cast<wchar_t*>(wide(kCacheColumnTexts[c]));
        column.iSubItem = c;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    // The replaced procedure is kept for cache_list_proc to forward to, and
    // close_cache_info_dialog puts it back.
    options->cache_list_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(cache_list_proc)));
}

}  // namespace

// Buttons 4420 and 4421 check and uncheck every row, and 4422 deletes the checked folders; OK,
// Cancel and WM_CLOSE all close through close_cache_info_dialog.
INT_PTR CALLBACK cache_info_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    switch (message) {
        case WM_INITDIALOG:
            if (!options_working_copy()) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            init_cache_info_dialog(dialog);
            return TRUE;
        case WM_SHOWWINDOW:
            // A non-zero wparam means the dialog is being shown. Posting the command lets the show
            // finish before the load runs, and FALSE leaves the message to default handling.
            if (wparam) PostMessageW(dialog, WM_COMMAND, kLoadCommand, 0);
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case kLoadCommand: load_cache_index(dialog); break;
                case 4420: check_all(dialog, true); break;
                case 4421: check_all(dialog, false); break;
                case 4422: delete_checked_cache_folders(dialog); break;
                case IDOK:
                case IDCANCEL: close_cache_info_dialog(dialog); break;
                default: break;
            }
            return TRUE;
        case WM_CLOSE: close_cache_info_dialog(dialog); return TRUE;
        default: return FALSE;
    }
}
