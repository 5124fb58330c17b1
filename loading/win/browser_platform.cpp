/*
 * Windows versions of the browser loader's shell services: sending a file to the recycle bin
 * through the shell's file operation, and switching between the wait and arrow cursors.
 */
#include <windows.h>
#include <shellapi.h>

#include "common/win/wide_text.h"
#include "loading/browser_load.h"

bool browser_recycle_file(const std::u16string& path, OsHandle owner) {
    // The shell wants a double-zero-terminated list.
    std::u16string list = path;
    list.push_back(u'\0');
    list.push_back(u'\0');
    SHFILEOPSTRUCTW op = {};
    op.hwnd = reinterpret_cast<HWND>(owner);
    op.wFunc = FO_DELETE;
    op.pFrom = wide(list);
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    // Success needs both a zero return and no aborted operation.
    return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

void browser_show_wait_cursor(bool waiting) {
    SetCursor(LoadCursorW(nullptr, waiting ? IDC_WAIT : IDC_ARROW));
}
