/*
 * Shows the tEXt keywords and texts of the image window's current PNG file in a two-column list
 * view. WM_INITDIALOG makes and publishes a FileDialogState and then fills the list from a
 * fixed-size buffer of keyword slots followed by text slots. Any failure ends the dialog at once.
 */
#include "dialogs/png_text_dialog.h"

#include <commctrl.h>

#include <memory>
#include <new>
#include <vector>

#include "codecs/png/png.h"
#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/comment_text.h"
#include "dialogs/core/dialog_texts.h"
#include "imagewin/edit_state.h"
#include "imagewin/image_commands.h"

namespace {

constexpr int kTextList = 5310;

void add_column(HWND list, int index, const char16_t* title, int width) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(wide(title));
    column.cx = width;
    SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

void set_cell(HWND list, int row, int column, const std::u16string& text, bool insert) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(wide(text));
    SendMessageW(list, insert ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, insert ? 0 : row,
                 reinterpret_cast<LPARAM>(&item));
}

// buffer must already hold kPngTextListBytes bytes, since only its data pointer is passed. The
// process-wide lock is held from codec setup until the codec files are closed, and a failed
// context allocation returns false like a failed read.
bool list_chunks(const std::u16string& path, std::vector<uint8_t>* buffer) {
    auto context = std::unique_ptr<PngContext>(new (std::nothrow) PngContext());
    if (!context) return false;
    ProcessLockGuard hold;
    init_codec_context(context.get(), 0);
    png_build_crc_table(context.get());
    const bool ok = png_list_text_chunks(path, buffer->data(), context.get());
    close_codec_files(context.get());
    return ok;
}

bool init_png_text(HWND dialog) {
    std::vector<uint8_t> buffer;
    if (!g_file_dialog_state) return false;
    buffer.assign(kPngTextListBytes, 0);
    if (!list_chunks(std::u16string(g_edit_state.image.path), &buffer)) {
        image_window_message_box(dialog, error_message_text(kErrorDataRead), wide(kFileDialogErrorCaption),
                                 MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    HWND list = GetDlgItem(dialog, kTextList);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES);
    add_column(list, 0, kPngTextColumnKeyword, 74);
    add_column(list, 1, kPngTextColumnText, 197);
    // The buffer holds kPngTextEntries keyword slots of kPngKeywordSlot bytes, then as many text
    // slots of kPngTextSlot bytes; each slot converts at most its size minus one characters from
    // the ANSI code page.
    const char* keywords = reinterpret_cast<const char*>(buffer.data());
    const char* texts = keywords + kPngTextEntries * kPngKeywordSlot;
    int rows = 0;
    // Rows are inserted in order until the first empty keyword, so rows ends as the count of
    // keywords shown.
    for (; rows < kPngTextEntries; ++rows) {
        const std::u16string keyword = ansi_to_utf16(keywords + rows * kPngKeywordSlot, kPngKeywordSlot - 1);
        if (keyword.empty()) break;
        set_cell(list, rows, 0, keyword, true);
    }
    // Texts only fill column 1 of rows already made; the first empty text stops the loop and
    // leaves later rows' texts blank.
    for (int i = 0; i < rows; ++i) {
        const std::u16string text = ansi_to_utf16(texts + i * kPngTextSlot, kPngTextSlot - 1);
        if (text.empty()) break;
        set_cell(list, i, 1, text, false);
    }
    return true;
}

}  // namespace

INT_PTR CALLBACK png_text_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    switch (message) {
        case WM_INITDIALOG: {
            FileDialogState* state = new (std::nothrow) FileDialogState();
            SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            g_file_dialog_state = state;
            // The state is stored before init so that WM_DESTROY frees it even when init fails and
            // EndDialog runs here.
            if (!state || !init_png_text(dialog)) EndDialog(dialog, 0);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(dialog, 0);
            return TRUE;
        case WM_DESTROY: {
            FileDialogState* state = reinterpret_cast<FileDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
            // Cleared only while it still points at this dialog's state, so a state published
            // later by another dialog stays.
            if (g_file_dialog_state == state) g_file_dialog_state = nullptr;
            delete state;
            return FALSE;
        }
        default: return FALSE;
    }
}
