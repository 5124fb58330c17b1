// What codectool asks of the system to put its output files in place: the kind and identity of
// what lies at a name, the final target of a link, a new file made exclusively beside a target,
// and a device opened where it stands. POSIX and Windows implementations live in native/ and
// win/; paths are UTF-16 on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/win_types.h"

// Device and inode natively, volume serial and file index under Windows.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
};

inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

enum class NameKind {
    missing,  // nothing there (a link to nothing counts as nothing)
    regular,  // a file on a disk
    folder,
    device,       // a device, a pipe, a socket: written where it stands, never replaced
    unreachable,  // the name cannot be looked up (no permission, a loop of links)
};

// What lies at `path`, links followed; the identity when something does.
NameKind name_kind(const std::u16string& path, FileIdentity* identity);

// Opens `path` only to know which file it is, without reading it, blocking on a pipe or
// keeping anyone else from the file; kClosedFile when there is nothing to open.
OsHandle hold_file(const std::u16string& path);
bool held_identity(OsHandle file, FileIdentity* identity);

// The name that a write to `path` replaces: the final target of a link at the end of `path`
// (which need not exist), otherwise `path` itself.
std::u16string final_name(const std::u16string& path);

// Where the file name begins in `path`: after its last folder separator.
size_t file_name_start(const std::u16string& path);

// Creates a new empty file for writing in the folder of `target`, under a name that no file
// had (its length independent of the target's name), and returns it open. Natively, when
// `target` exists, the new file takes its permission bits and, where the caller may, its owner.
// kClosedFile when none was made.
OsHandle create_beside(const std::u16string& target, std::u16string* made);

// Renames the new file `made` over `target`; false when nothing moved, the target then as it was.
bool replace_with(const std::u16string& made, const std::u16string& target);

// Opens the device or pipe at `path` for writing where it stands, creating and truncating
// nothing; kClosedFile when it cannot be opened or is not one (a file put there since).
OsHandle open_device(const std::u16string& path);
