#include "dialogs/batch_files.h"

#include <windows.h>

#include <cstring>

#include "common/win/wide_text.h"

namespace {}  // namespace

bool Win32BatchFileOps::make_temp_file(const std::u16string& folder, std::u16string* out) {
    if (folder.size() >= MAX_PATH - 14) return false;
    wchar_t name[MAX_PATH];
    // A zero unique number makes the system create the file, so the name is ours alone.
    if (GetTempFileNameW(wide(folder), L"tmp", 0, name) == 0) return false;
    out->assign(reinterpret_cast<const char16_t*>(name));
    return true;
}

PlaceResult Win32BatchFileOps::move_no_replace(const std::u16string& from, const std::u16string& to) {
    if (to.size() >= MAX_PATH) return PlaceResult::failed;
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target in the same step.
    if (MoveFileExW(wide(from), wide(to), 0)) return PlaceResult::placed;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? PlaceResult::taken
                                                                       : PlaceResult::failed;
}

bool Win32BatchFileOps::delete_file(const std::u16string& path) {
    return DeleteFileW(wide(path)) != FALSE;
}
