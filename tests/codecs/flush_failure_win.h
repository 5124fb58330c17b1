// A flush that fails only for the files in one folder, or for one file, and leaves every other
// to the system's: a writer's temporary file elsewhere reaches the disk, a copy kept there does
// not, as on a removable drive that reports its write-back error. The handle's path comes from
// GetFinalPathNameByHandleW, looked up at run time as the program looks up what XP lacks.
#pragma once

#include <windows.h>

#include <cwchar>
#include <mutex>
#include <string>

#include "codecs/file_io.h"

namespace flush_failure {

// `path` as the system names it once opened: long names, no "\\?\" prefix.
inline std::wstring long_path(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2] = {};
    if (!GetLongPathNameW(path.c_str(), full, MAX_PATH * 2)) return path;
    return full;
}

inline std::wstring path_of_handle(OsHandle file) {
    using FinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    static const FinalPath final_path = reinterpret_cast<FinalPath>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (!final_path) return std::wstring();
    wchar_t name[MAX_PATH * 2] = {};
    const DWORD n = final_path(reinterpret_cast<HANDLE>(file), name, MAX_PATH * 2, 0);
    if (n == 0 || n >= MAX_PATH * 2) return std::wstring();
    std::wstring path(name, n);
    if (path.compare(0, 4, L"\\\\?\\") == 0) path.erase(0, 4);
    return path;
}

struct Failing {
    std::mutex lock;
    std::wstring where;  // a folder ending in "\", or one file
    int failed = 0;
    int passed = 0;
};

inline Failing& failing() {
    static Failing state;
    return state;
}

inline bool routine(OsHandle file) {
    const std::wstring path = path_of_handle(file);
    Failing& f = failing();
    std::lock_guard<std::mutex> hold(f.lock);
    const bool in_place = !path.empty() && path.size() >= f.where.size() &&
                          _wcsnicmp(path.c_str(), f.where.c_str(), f.where.size()) == 0 &&
                          (f.where.back() == L'\\' || path.size() == f.where.size());
    if (in_place) {
        ++f.failed;
        return false;
    }
    ++f.passed;
    return system_file_flush(file);
}

// Installed while it lives: every flush of a file in `folder` fails (with `one_file`, only the
// flush of that file).
class FailIn {
public:
    explicit FailIn(const std::wstring& place, bool one_file = false) {
        Failing& f = failing();
        {
            std::lock_guard<std::mutex> hold(f.lock);
            f.where = long_path(place);
            if (!one_file && f.where.back() != L'\\') f.where += L'\\';
            f.failed = f.passed = 0;
        }
        previous_ = set_file_flush_routine(routine);
    }
    ~FailIn() { set_file_flush_routine(previous_); }
    FailIn(const FailIn&) = delete;
    FailIn& operator=(const FailIn&) = delete;

    // The flushes refused there, and the ones passed on to the system.
    int failed() const {
        std::lock_guard<std::mutex> hold(failing().lock);
        return failing().failed;
    }
    int passed() const {
        std::lock_guard<std::mutex> hold(failing().lock);
        return failing().passed;
    }

private:
    FileFlushRoutine previous_ = nullptr;
};

}  // namespace flush_failure
