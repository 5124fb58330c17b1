// What codectool asks of the system to put its output files in place: the kind and identity of
// what lies at a name, the final target of a link, a new file made exclusively beside a target,
// and a device opened where it stands. POSIX and Windows implementations live in native/ and
// win/; paths are UTF-16 on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/win_types.h"

// Device and inode natively, volume serial and file index under Windows. A device named without
// being opened (a pipe under Windows) has none, and equals nothing.
struct FileIdentity {
    bool known = false;
    uint64_t volume = 0;
    uint64_t index = 0;
};

inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// A file as a look at it finds it: its identity, and its size and the time of its last write, so
// that a file another program wrote in place since (same identity, new bytes) is told from it.
struct FileMark {
    FileIdentity identity;
    uint64_t size = 0;
    int64_t written = 0;  // the last write, in the system's own units
};

inline bool operator==(const FileMark& a, const FileMark& b) {
    return a.identity == b.identity && a.size == b.size && a.written == b.written;
}

// Where a name leads, whether a file lies there or not: the identity of its folder and the file
// name in that folder, so that two spellings of one place compare equal.
struct Place {
    FileIdentity folder;
    std::u16string name;
};

enum class NameKind {
    missing,  // nothing there (natively a link to nothing counts as nothing: its target is made)
    regular,  // a file on a disk
    folder,
    device,  // a device, a pipe, a socket: written where it stands, never replaced
    // The name cannot be looked up (no permission, a loop of links), or under Windows it is a
    // link to nothing, which a rename would replace by a plain file.
    unreachable,
};

// What lies at `path`, links followed; the identity when something does. Under Windows a name in
// the device space (\\.\) is a device, told without opening it: the open alone would take the
// one connection of a pipe's server. Only \\.\C:\... is no device but a file on drive C.
NameKind name_kind(const std::u16string& path, FileIdentity* identity);

enum class Look {
    file,     // something lies there: a file, or a link, a folder, a device
    nothing,  // the name is free
    failed,   // the look itself failed (an I/O error): what lies there is not known
};

// What lies at `path` itself, a link at its end not followed.
Look look_at(const std::u16string& path, FileMark* mark);

// Where `target` (a name final_name gave) leads; false when its folder cannot be looked up.
bool place_of(const std::u16string& target, Place* place);
bool same_place(const Place& a, const Place& b);

// Whether the caller may write the existing file at `path`, as a shell's `>` asks: natively the
// write permission of the effective ids (so root keeps root's rights, and an immutable file is
// refused); under Windows the absence of the read-only attribute, which Windows' own rename
// respects and Wine's does not.
bool may_write(const std::u16string& path);

// Opens `path` only to know which file it is, without reading it, blocking on a pipe or
// keeping anyone else from the file; kClosedFile when there is nothing to open.
OsHandle hold_file(const std::u16string& path);
bool held_identity(OsHandle file, FileIdentity* identity);
bool held_mark(OsHandle file, FileMark* mark);

// The name that a write to `path` replaces: the final target of a link at the end of `path`
// (which need not exist), otherwise `path` itself.
std::u16string final_name(const std::u16string& path);

// Where the file name begins in `path`: after its last folder separator.
size_t file_name_start(const std::u16string& path);

// Creates a new empty file for writing in the folder of `target`, under a name that no file
// had (its length independent of the target's name), and returns it open. Natively, when
// `target` exists, the new file takes its permission bits and, where the caller may, its owner.
// Under Windows it is shared for deletion, so that an interrupt can delete it while it is being
// written. kClosedFile when none was made.
OsHandle create_beside(const std::u16string& target, std::u16string* made);

// A second handle on the new file `made` (open for writing through `made`), kept while the run
// lasts: natively a freed inode number is soon given to the next file made, so that a file that
// another program deleted and made anew at a name could otherwise pass for this run's own.
// kClosedFile under Windows, where a file index names one file for good (NTFS's carry a sequence
// number) and a handle kept open would hold up another program's delete.
OsHandle keep_made(OsHandle made);
// Where the kept file is now, wherever it has been moved to (a folder of it renamed, say); empty
// when it has no name any more or the system cannot tell.
std::u16string kept_name(OsHandle kept);

// Renames the new file `made` over `target` in one step; false when nothing moved, the target
// then as it was.
bool replace_with(const std::u16string& made, const std::u16string& target);

enum class RenameOutcome {
    done,
    unsupported,  // the system or the file system has no such rename; nothing moved
    failed,       // nothing moved
};

// Swaps the files of two existing names in one step, so that the same swap undoes it. Windows
// has none.
RenameOutcome exchange_names(const std::u16string& a, const std::u16string& b);

// Renames `from` to `to` only when nothing lies at `to`; false when nothing moved.
bool rename_to_new(const std::u16string& from, const std::u16string& to);

// Renames the file at `path` to a new name beside it that no file had; false when nothing moved
// (under Windows a file open without delete sharing cannot move).
bool set_aside(const std::u16string& path, std::u16string* aside);

// Flushes the folder of `path`, so that a name renamed into it survives a power loss; false when
// the flush failed. A folder its user may write but not read (a drop box) cannot be opened to be
// flushed, which is no failure. Windows renames write through.
bool flush_folder_of(const std::u16string& path);

// Opens the device or pipe at `path` for writing where it stands, creating and truncating
// nothing; kClosedFile when it cannot be opened or is not one (a file put there since).
OsHandle open_device(const std::u16string& path);

enum class FolderLock {
    opened,  // open, not taken yet
    taken,
    busy,     // another run holds it still
    none,     // the folder takes no lock; `why` says why
    changed,  // the folder is no longer the one identified when the names were checked
};

// Opens, without taking it, the lock that serialises the placing of files in the folder of
// `target` across processes: natively the folder itself, for an exclusive flock; under Windows a
// named mutex named by the folder's identity, opened where another user made it first when its
// access list lets this user wait for it. The folder is the one `folder` identifies when the
// names were checked, or `changed` (a folder replaced meanwhile, by a link to another one say);
// nothing is left open then, nor when it is `none`; otherwise `opened`.
FolderLock open_folder_lock(const std::u16string& target, const FileIdentity& folder, OsHandle* lock,
                            std::u16string* why);
// Takes an opened lock, waiting up to `wait_ms` while another run holds it (for ever when
// negative): `taken`, `busy` when the time ran out, or `none` with `why`.
FolderLock take_folder_lock(OsHandle lock, int wait_ms, std::u16string* why);
// Releases a lock, taken or only opened, and closes it.
void unlock_folder(OsHandle lock);

// The new files of a run are deleted when it is interrupted (natively SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, or SIGXFSZ and SIGXCPU at a file size or processor time limit, then the signal is
// raised again so that the exit status tells it; under Windows Ctrl+C,
// Ctrl+Break or the console closing). A file is recorded from the moment it is made until it is
// renamed into place or deleted; false when it could not be recorded.
[[nodiscard]] bool record_new_file(const std::u16string& path);
void forget_new_file(const std::u16string& path);

// While one lives (they nest), an interrupt waits for it to end: made, recorded, renamed and deleted files
// change hands under it, so that an interrupt never deletes a name that has just come to hold
// something else.
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};
