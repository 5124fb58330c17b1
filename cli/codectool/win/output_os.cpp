#include "cli/codectool/output_os.h"

#include <windows.h>

#include <cwchar>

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
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return identity;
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

}  // namespace

NameKind name_kind(const std::u16string& path, FileIdentity* identity) {
    HANDLE h = open_unshared(path, 0, 0);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? NameKind::missing
                                                                              : NameKind::unreachable;
    }
    const NameKind kind = kind_of(h, identity);
    CloseHandle(h);
    return kind;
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

OsHandle create_beside(const std::u16string& target, std::u16string* made) {
    const std::u16string folder = target.substr(0, file_name_start(target));
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[64];
        std::swprintf(name, 64, L".codectool-%lu-%u.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                      ++counter);
        const std::u16string candidate = folder + reinterpret_cast<const char16_t*>(name);
        // CREATE_NEW: a name that some file has is never taken, whatever its length.
        HANDLE h = CreateFileW(wide(candidate), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return kClosedFile;
        }
        *made = candidate;
        return reinterpret_cast<OsHandle>(h);
    }
    return kClosedFile;
}

bool replace_with(const std::u16string& made, const std::u16string& target) {
    // A plain rename, which leaves the old file whole when it fails. ReplaceFileW would keep the
    // old file's access list, but some of its failures leave neither file under the name. The
    // new file has what the folder gives every new file; Windows keeps no permission bits.
    return MoveFileExW(wide(made), wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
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
