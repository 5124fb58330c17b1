/*
 * Lists the entries that match a wildcard pattern into FoundFile records through the Windows find
 * API. One process-wide SystemFolderSearch serves the FolderSearch interface. A file time is
 * converted to local calendar parts for the shared formatter.
 */
#include "shell/folder_search.h"

#include "common/win/handle.h"
#include "common/win/wide_text.h"

bool SystemFolderSearch::find(const std::u16string& pattern, std::vector<FoundFile>* found) {
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileW(wide(pattern), &data));
    // False when nothing matched or the search could not start. Found entries are appended to
    // whatever `found` already holds.
    if (!search.valid()) return false;
    do {
        found->push_back(
            FoundFile{std::u16string(reinterpret_cast<const char16_t*>(data.cFileName)),
                      static_cast<uint32_t>(data.dwFileAttributes),
                      {data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime}});
    } while (FindNextFileW(search.get(), &data));
    return true;
}

FolderSearch& system_folder_search() {
    static SystemFolderSearch search;
    return search;
}

std::u16string format_file_time(const FILETIME& time) {
    FILETIME local;
    SYSTEMTIME parts;
    // A time that cannot be converted formats as an empty string instead of a wrong date.
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &parts)) return u"";
    return format_file_time(
        LocalFileTime{parts.wYear, parts.wMonth, parts.wDay, parts.wHour, parts.wMinute, parts.wSecond});
}
