#include "cli/codectool/output_os.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "common/win/wide_text.h"

namespace {

HANDLE as_handle(OsHandle h) {
    return reinterpret_cast<HANDLE>(h);
}

// A handle that asks for no access opens beside any writer and keeps no one from the file.
HANDLE open_unshared(const std::u16string& path, DWORD access, DWORD extra_flags) {
    return CreateFileW(wide(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extra_flags, nullptr);
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity identity;
    identity.known = true;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return identity;
}

FileMark mark_of(const BY_HANDLE_FILE_INFORMATION& info) {
    FileMark mark;
    mark.identity = identity_of(info);
    mark.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    mark.written = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                        info.ftLastWriteTime.dwLowDateTime);
    return mark;
}

NameKind kind_of(HANDLE h, FileIdentity* identity) {
    if (GetFileType(h) != FILE_TYPE_DISK) return NameKind::device;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return NameKind::unreachable;
    *identity = identity_of(info);
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? NameKind::folder : NameKind::regular;
}

using FinalPathRoutine = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// Looked up at run time: Windows XP has none, and there a link is replaced as the name it is.
FinalPathRoutine final_path_routine() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<FinalPathRoutine>(
                        reinterpret_cast<void*>(GetProcAddress(kernel, "GetFinalPathNameByHandleW")))
                  : nullptr;
}

bool name_taken(DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool is_separator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool is_drive_letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// \\.\NAME: a pipe, a console, a volume; never a file to rename over. \\.\C:\... is the one
// exception: a path on a drive spelt in the device space, a file like C:\... itself (while
// \\.\C: alone is the volume).
bool names_device(const std::u16string& path) {
    if (path.size() < 4 || !is_separator(path[0]) || !is_separator(path[1]) || path[2] != u'.' ||
        !is_separator(path[3]))
        return false;
    return !(path.size() >= 7 && is_drive_letter(path[4]) && path[5] == u':' && is_separator(path[6]));
}

// Whether something that cannot be opened lies at `path`: a link to nothing. Windows lists it in
// its folder. Wine lists none, but its search for the very name finds an entry that it then leaves
// out ("no more files"), where a free name is "not found". Nothing is made at the name to find
// out: another run may be about to put a file back there.
bool link_to_nothing(const std::u16string& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(path), &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return true;
    }
    return GetLastError() == ERROR_NO_MORE_FILES;
}

std::u16string folder_of(const std::u16string& path) {
    const size_t start = file_name_start(path);
    return start == 0 ? std::u16string(u".") : path.substr(0, start);
}

// A name beside `path` that no file of this run had: ".codectool-PID-N.SUFFIX".
std::u16string new_name_beside(const std::u16string& path, const wchar_t* suffix) {
    static unsigned counter = 0;
    wchar_t name[64];
    std::swprintf(name, 64, L".codectool-%lu-%u.%ls", static_cast<unsigned long>(GetCurrentProcessId()),
                  ++counter, suffix);
    return path.substr(0, file_name_start(path)) + reinterpret_cast<const char16_t*>(name);
}

}  // namespace

NameKind name_kind(const std::u16string& path, FileIdentity* identity) {
    if (names_device(path)) {
        *identity = FileIdentity();
        return NameKind::device;
    }
    HANDLE h = open_unshared(path, 0, 0);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return NameKind::unreachable;
        // A link to nothing opens as nothing, but a rename over it would replace the link.
        return link_to_nothing(path) ? NameKind::unreachable : NameKind::missing;
    }
    const NameKind kind = kind_of(h, identity);
    CloseHandle(h);
    return kind;
}

Look look_at(const std::u16string& path, FileMark* mark) {
    HANDLE h = open_unshared(path, 0, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Look::nothing : Look::failed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info) != FALSE;
    CloseHandle(h);
    if (!known) return Look::failed;
    *mark = mark_of(info);
    return Look::file;
}

OsHandle hold_file(const std::u16string& path) {
    HANDLE h = open_unshared(path, 0, 0);
    return h == INVALID_HANDLE_VALUE ? kClosedFile : reinterpret_cast<OsHandle>(h);
}

bool held_identity(OsHandle file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(as_handle(file), &info)) return false;
    *identity = identity_of(info);
    return true;
}

bool held_mark(OsHandle file, FileMark* mark) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(as_handle(file), &info)) return false;
    *mark = mark_of(info);
    return true;
}

std::u16string final_name(const std::u16string& path) {
    // The name the system itself reaches the file by: a link on the way, a Windows link or a
    // Unix one that Wine shows as the file, is followed to its target. A name that leads to
    // nothing is replaced as it stands.
    const FinalPathRoutine routine = final_path_routine();
    if (!routine) return path;
    HANDLE h = open_unshared(path, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return path;
    std::u16string name(32768, u'\0');
    const DWORD n = routine(h, reinterpret_cast<wchar_t*>(&name[0]), static_cast<DWORD>(name.size()), 0);
    CloseHandle(h);
    if (n == 0 || n >= name.size()) return path;
    name.resize(n);
    // The routine answers with the long form: "\\?\C:\..." or "\\?\UNC\server\...".
    if (name.compare(0, 8, u"\\\\?\\UNC\\") == 0) return u"\\\\" + name.substr(8);
    if (name.compare(0, 4, u"\\\\?\\") == 0) return name.substr(4);
    return name;
}

size_t file_name_start(const std::u16string& path) {
    const size_t cut = path.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? 0 : cut + 1;
}

bool place_of(const std::u16string& target, Place* place) {
    HANDLE folder = open_unshared(folder_of(target), 0, 0);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const NameKind kind = kind_of(folder, &place->folder);
    CloseHandle(folder);
    if (kind != NameKind::folder) return false;
    // The name as the system stores it: trailing dots and spaces go.
    std::u16string full(32768, u'\0');
    const DWORD n = GetFullPathNameW(wide(target), static_cast<DWORD>(full.size()),
                                     reinterpret_cast<wchar_t*>(&full[0]), nullptr);
    if (n == 0 || n >= full.size()) return false;
    full.resize(n);
    place->name = full.substr(file_name_start(full));
    // Windows names are alike whatever their case.
    if (!place->name.empty())
        CharUpperBuffW(reinterpret_cast<wchar_t*>(&place->name[0]), static_cast<DWORD>(place->name.size()));
    return true;
}

bool same_place(const Place& a, const Place& b) {
    return a.folder == b.folder && a.name == b.name;
}

bool may_write(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path));
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
}

OsHandle create_beside(const std::u16string& target, std::u16string* made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::u16string candidate = new_name_beside(target, L"tmp");
        // CREATE_NEW: a name that some file has is never taken, whatever its length.
        HANDLE h = CreateFileW(wide(candidate), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (name_taken(GetLastError())) continue;
            return kClosedFile;
        }
        *made = candidate;
        return reinterpret_cast<OsHandle>(h);
    }
    return kClosedFile;
}

OsHandle keep_made(OsHandle) {
    return kClosedFile;
}

std::u16string kept_name(OsHandle) {
    return std::u16string();
}

bool replace_with(const std::u16string& made, const std::u16string& target) {
    // A plain rename, which leaves the old file whole when it fails. ReplaceFileW would keep the
    // old file's access list, but some of its failures leave neither file under the name. The
    // new file has what the folder gives every new file; Windows keeps no permission bits.
    return MoveFileExW(wide(made), wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

RenameOutcome exchange_names(const std::u16string&, const std::u16string&) {
    return RenameOutcome::unsupported;
}

bool rename_to_new(const std::u16string& from, const std::u16string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the rename refuses a name that is taken.
    return MoveFileExW(wide(from), wide(to), MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool set_aside(const std::u16string& path, std::u16string* aside) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::u16string candidate = new_name_beside(path, L"old");
        // A file open without delete sharing (a viewer showing it) does not move: nothing has been
        // replaced yet when this fails.
        if (MoveFileExW(wide(path), wide(candidate), MOVEFILE_WRITE_THROUGH)) {
            *aside = candidate;
            return true;
        }
        if (!name_taken(GetLastError())) return false;
    }
    return false;
}

bool flush_folder_of(const std::u16string&) {
    return true;
}

namespace {

std::u16string error_text(DWORD error) {
    if (error == ERROR_INVALID_HANDLE) return u"an object of another kind holds the name of its lock";
    if (error == ERROR_ACCESS_DENIED)
        return u"its lock belongs to another user, who lets no one else wait for it";
    wchar_t text[32];
    std::swprintf(text, 32, L"Windows error %lu", static_cast<unsigned long>(error));
    return reinterpret_cast<const char16_t*>(text);
}

}  // namespace

FolderLock open_folder_lock(const std::u16string& target, const FileIdentity& folder, OsHandle* lock,
                            std::u16string* why) {
    // The folder at the name is still the one whose names were checked: one replaced meanwhile
    // would have the run place files in a folder it has not locked.
    HANDLE opened = open_unshared(folder_of(target), 0, 0);
    if (opened == INVALID_HANDLE_VALUE) return FolderLock::changed;
    FileIdentity identity;
    const NameKind kind = kind_of(opened, &identity);
    CloseHandle(opened);
    if (kind != NameKind::folder || !(identity == folder)) return FolderLock::changed;
    // Every run that places files in the folder names the same mutex, in the global namespace so
    // that runs of every session meet there.
    wchar_t name[80];
    std::swprintf(name, 80, L"Global\\codectool-placing-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(folder.volume), static_cast<unsigned long>(folder.index >> 32),
                  static_cast<unsigned long>(folder.index & 0xFFFFFFFFu));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    // Another user's mutex denies the whole access that a creation asks for; its access list may
    // still let others wait for it and release it.
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED)
        mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
    if (!mutex) {
        *why = error_text(GetLastError());
        return FolderLock::none;
    }
    *lock = reinterpret_cast<OsHandle>(mutex);
    return FolderLock::opened;
}

FolderLock take_folder_lock(OsHandle lock, int wait_ms, std::u16string* why) {
    const DWORD waited =
        WaitForSingleObject(as_handle(lock), wait_ms < 0 ? INFINITE : static_cast<DWORD>(wait_ms));
    // An abandoned mutex is taken all the same: the run that held it ended.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return FolderLock::taken;
    if (waited == WAIT_TIMEOUT) return FolderLock::busy;
    *why = error_text(GetLastError());
    return FolderLock::none;
}

void unlock_folder(OsHandle lock) {
    if (lock == kClosedFile) return;
    // A lock only opened, never taken, is not this thread's to release: that release fails.
    ReleaseMutex(as_handle(lock));
    CloseHandle(as_handle(lock));
}

OsHandle open_device(const std::u16string& path) {
    HANDLE h = CreateFileW(wide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kClosedFile;
    if (GetFileType(h) == FILE_TYPE_DISK) {
        CloseHandle(h);
        return kClosedFile;
    }
    return reinterpret_cast<OsHandle>(h);
}

namespace {

// The recorded new files; the console handler runs on a thread of its own and takes the lock
// for good, so that the program cannot put a file in place behind it before the process ends.
CRITICAL_SECTION* interrupt_lock() {
    static CRITICAL_SECTION* lock = [] {
        static CRITICAL_SECTION section;
        InitializeCriticalSection(&section);
        return &section;
    }();
    return lock;
}

std::vector<std::u16string>& recorded_files() {
    static std::vector<std::u16string> files;
    return files;
}

BOOL WINAPI delete_recorded(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    EnterCriticalSection(interrupt_lock());
    // A file still open for writing is shared for deletion: it goes when its handle closes.
    for (const std::u16string& path : recorded_files()) DeleteFileW(wide(path));
    recorded_files().clear();
    // Not handled: the default handler ends the process with the interrupt's own status.
    return FALSE;
}

}  // namespace

InterruptHold::InterruptHold() {
    EnterCriticalSection(interrupt_lock());
}

InterruptHold::~InterruptHold() {
    LeaveCriticalSection(interrupt_lock());
}

bool record_new_file(const std::u16string& path) {
    InterruptHold hold;
    static bool watching = false;
    if (!watching) watching = SetConsoleCtrlHandler(delete_recorded, TRUE) != FALSE;
    recorded_files().push_back(path);
    return true;
}

void forget_new_file(const std::u16string& path) {
    InterruptHold hold;
    std::vector<std::u16string>& files = recorded_files();
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i] == path) {
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}
