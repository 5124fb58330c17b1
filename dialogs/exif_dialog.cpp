/*
 * Shows the Exif values of the image open in the image windows in a two-column list, and copies
 * them to the clipboard. On WM_INITDIALOG a state is allocated, stored in the dialog's user data
 * and in g_file_dialog_state, and filled by reading the file under the process lock; WM_DESTROY
 * clears both and frees it. A failed read shows an error box and ends the dialog at once. A
 * wide-character entry formats the same texts for other callers.
 */
#include "dialogs/exif_dialog.h"

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <new>

#include "codecs/jpeg/exif.h"
#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/comment_text.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/core/exif_fields.h"
#include "imagewin/edit_state.h"
#include "imagewin/image_commands.h"

namespace {

constexpr int kCopyButton = 5410;
constexpr int kFieldList = 5420;

// Keeps the formatted texts for the dialog's lifetime, because the clipboard copy reads them long
// after the file was read.
struct ExifDialogState : FileDialogState {
    char16_t texts[kExifFieldCount][kExifFieldChars] = {};
};

void add_column(HWND list, int index, const char16_t* title, int width) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(wide(title));
    column.cx = width;
    SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

// The reader walks the file through its context's cursor, so the read holds the lock; the box
// comes after it.
bool read_exif(const std::u16string& path, ExifSummary* summary) {
    // nothrow new turns a failed allocation into a plain false, so no exception reaches the
    // noexcept dialog procedure.
    auto context = std::unique_ptr<JpegReaderContext>(new (std::nothrow) JpegReaderContext());
    if (!context) return false;
    // The summary is zeroed first so that it has defined contents even when nothing is found.
    std::memset(summary, 0, sizeof *summary);
    ProcessLockGuard hold;
    init_codec_context(context.get(), 0);
    const bool found = jpeg_read_exif_file(path, context.get(), summary);
    // The codec's files are closed before the guard releases the lock when the function returns.
    close_codec_files(context.get());
    return found;
}

bool init_exif_dialog(HWND dialog, ExifDialogState* state) {
    ExifSummary summary;
    // The path is copied into a std::u16string because read_exif takes one.
    if (!read_exif(std::u16string(g_edit_state.image.path), &summary)) {
        image_window_message_box(dialog, error_message_text(kErrorDataRead), wide(kFileDialogErrorCaption),
                                 MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    format_exif_fields(summary, ansi_to_utf16, state->texts);
    HWND list = GetDlgItem(dialog, kFieldList);
    // Grid lines are switched on by passing the same flag as both mask and value.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES);
    add_column(list, 0, kExifColumnItem, 70);
    add_column(list, 1, kExifColumnData, 201);
    for (int i = 0; i < kExifFieldCount; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(wide(kExifFieldLabels[i]));
        // The value goes into the row the list actually returns for the label, not into row i.
        const int row = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        item.iSubItem = 1;
        item.pszText = const_cast<wchar_t*>(wide(state->texts[i]));
        SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    }
    return true;
}

void copy_exif_to_clipboard(HWND dialog, const ExifDialogState* state) {
    const std::u16string text = exif_clipboard_text(state->texts);
    // The + 1 copies the terminator too, which CF_UNICODETEXT text needs.
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    // Clipboard data must be movable global memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return;
    void* locked = GlobalLock(memory);
    if (!locked) {
        GlobalFree(memory);
        return;
    }
    std::memcpy(locked, text.c_str(), bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(dialog)) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    // When SetClipboardData succeeds the clipboard owns the memory, so only a failed call leaves
    // it to be freed here.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    CloseClipboard();
}

}  // namespace

// Hands the caller's wchar_t rows to the UTF-16 formatter; the static_assert guarantees the two
// character types have the same size.
void format_exif_fields(const ExifSummary* summary, wchar_t (*texts)[64]) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "the table's texts are UTF-16");
    format_exif_fields(*summary, ansi_to_utf16, reinterpret_cast<char16_t(*)[kExifFieldChars]>(texts));
}

INT_PTR CALLBACK exif_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    // Read before the switch, so it is null on WM_INITDIALOG and on any message that comes before
    // it.
    ExifDialogState* state = reinterpret_cast<ExifDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            state = new (std::nothrow) ExifDialogState();
            SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            g_file_dialog_state = state;
            // The state is stored even when init fails, so WM_DESTROY still finds and frees it.
            if (!state || !init_exif_dialog(dialog, state)) EndDialog(dialog, 0);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)
                EndDialog(dialog, 0);
            else if (LOWORD(wparam) == kCopyButton && state)
                copy_exif_to_clipboard(dialog, state);
            return TRUE;
        case WM_DESTROY:
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
            // The global is cleared only while it still points at this dialog's state.
            if (g_file_dialog_state == state) g_file_dialog_state = nullptr;
            delete state;
            return FALSE;
        default: return FALSE;
    }
}
