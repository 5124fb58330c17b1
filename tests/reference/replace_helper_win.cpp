// The other programs around codectool's outputs under Windows, for codectool_replace.sh:
//   hold FILE        opens FILE as a picture viewer showing it does (read, without delete
//                    sharing), prints "held" and keeps it open until its standard input ends;
//   serve PIPE OUT   serves one client on the named pipe PIPE (a server of one instance), prints
//                    "serving", and once the client is gone writes what it sent into OUT and
//                    prints "received N";
//   lock DIR         takes the lock of DIR that every codectool run placing files there takes,
//                    prints "locked" and holds it until its standard input ends;
//   squat DIR        makes an event under the name of that lock, prints "squatting" and keeps it
//                    until its standard input ends.
// Exit status 0, or 1 when a step failed (what failed is printed).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

void say(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
              nullptr);
}

int fail(const char* what) {
    char line[128];
    std::snprintf(line, sizeof line, "%s failed: %lu\n", what, static_cast<unsigned long>(GetLastError()));
    say(line);
    return 1;
}

void wait_for_end_of_input() {
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
}

int hold(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail("open");
    say("held\n");
    wait_for_end_of_input();
    CloseHandle(file);
    return 0;
}

// The name of the lock of the folder `dir`, as codectool names it after the folder's identity, so
// that runs of every version and session meet there.
bool lock_name(const wchar_t* dir, wchar_t* name, size_t size) {
    HANDLE folder = CreateFileW(dir, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(folder, &info) != FALSE;
    CloseHandle(folder);
    if (!known) return false;
    std::swprintf(name, size, L"Global\\codectool-placing-%08lx-%08lx%08lx",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    return true;
}

int lock(const wchar_t* dir) {
    wchar_t name[80];
    if (!lock_name(dir, name, 80)) return fail("folder");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex) return fail("CreateMutexW");
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return fail("WaitForSingleObject");
    say("locked\n");
    wait_for_end_of_input();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}

int squat(const wchar_t* dir) {
    wchar_t name[80];
    if (!lock_name(dir, name, 80)) return fail("folder");
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
    if (!event || GetLastError() == ERROR_ALREADY_EXISTS) return fail("CreateEventW");
    say("squatting\n");
    wait_for_end_of_input();
    CloseHandle(event);
    return 0;
}

int serve(const wchar_t* name, const wchar_t* out) {
    HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   1, 0, 1 << 16, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return fail("CreateNamedPipeW");
    say("serving\n");
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
        return fail("ConnectNamedPipe");
    std::vector<char> received;
    char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        received.insert(received.end(), buffer, buffer + got);
    CloseHandle(pipe);
    HANDLE file = CreateFileW(out, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail("create");
    DWORD written = 0;
    const bool whole =
        received.empty() ||
        (WriteFile(file, received.data(), static_cast<DWORD>(received.size()), &written, nullptr) &&
         written == received.size());
    CloseHandle(file);
    if (!whole) return fail("write");
    char line[64];
    std::snprintf(line, sizeof line, "received %lu\n", static_cast<unsigned long>(received.size()));
    say(line);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"hold") == 0) return hold(argv[2]);
    if (argc == 4 && std::wcscmp(argv[1], L"serve") == 0) return serve(argv[2], argv[3]);
    if (argc == 3 && std::wcscmp(argv[1], L"lock") == 0) return lock(argv[2]);
    if (argc == 3 && std::wcscmp(argv[1], L"squat") == 0) return squat(argv[2]);
    say("usage: replace_helper hold FILE | serve PIPE OUT | lock DIR | squat DIR\n");
    return 2;
}
