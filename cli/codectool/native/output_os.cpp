#include "cli/codectool/output_os.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/utf16.h"

namespace {

FileIdentity identity_of(const struct stat& st) {
    FileIdentity identity;
    identity.known = true;
    identity.volume = static_cast<uint64_t>(st.st_dev);
    identity.index = static_cast<uint64_t>(st.st_ino);
    return identity;
}

FileMark mark_of(const struct stat& st) {
    FileMark mark;
    mark.identity = identity_of(st);
    mark.size = static_cast<uint64_t>(st.st_size);
    mark.written = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return mark;
}

NameKind kind_of(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return NameKind::regular;
    if (S_ISDIR(st.st_mode)) return NameKind::folder;
    return NameKind::device;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A name beside `path` that no file of this run had: ".codectool-PID-N.SUFFIX".
std::string new_name_beside(const std::string& path, const char* suffix) {
    static unsigned counter = 0;
    char name[64];
    std::snprintf(name, sizeof name, ".codectool-%ld-%u.%s", static_cast<long>(getpid()), ++counter, suffix);
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

// 0, or the errno of a rename that replaces nothing.
int rename_without_replacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: the name is looked at first, which leaves a moment in
    // which another program could put a file there.
    struct stat st;
    if (::lstat(to, &st) == 0) return EEXIST;
    return ::rename(from, to) == 0 ? 0 : errno;
}

}  // namespace

NameKind name_kind(const std::u16string& path, FileIdentity* identity) {
    struct stat st;
    if (::stat(utf16_to_utf8(path).c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? NameKind::missing : NameKind::unreachable;
    *identity = identity_of(st);
    return kind_of(st);
}

Look look_at(const std::u16string& path, FileMark* mark) {
    struct stat st;
    if (::lstat(utf16_to_utf8(path).c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Look::nothing : Look::failed;
    *mark = mark_of(st);
    return Look::file;
}

OsHandle hold_file(const std::u16string& path) {
    // O_PATH neither reads nor opens a pipe, so a held input never blocks.
    const int fd = ::open(utf16_to_utf8(path).c_str(), O_PATH | O_CLOEXEC);
    return fd < 0 ? kClosedFile : fd;
}

bool held_identity(OsHandle file, FileIdentity* identity) {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0) return false;
    *identity = identity_of(st);
    return true;
}

bool held_mark(OsHandle file, FileMark* mark) {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0) return false;
    *mark = mark_of(st);
    return true;
}

std::u16string final_name(const std::u16string& path) {
    std::string name = utf16_to_utf8(path);
    // As many links as the system itself follows before it gives up.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        target[n] = 0;
        if (target[0] == '/') {
            name = target;
        } else {
            const size_t slash = name.rfind('/');
            name = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + target;
        }
    }
    return utf8_to_utf16(name);
}

bool place_of(const std::u16string& target, Place* place) {
    const std::string name = utf16_to_utf8(target);
    struct stat st;
    if (::stat(folder_of(name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    place->folder = identity_of(st);
    place->name = target.substr(file_name_start(target));
    return true;
}

bool same_place(const Place& a, const Place& b) {
    return a.folder == b.folder && a.name == b.name;
}

bool may_write(const std::u16string& path) {
    return ::faccessat(AT_FDCWD, utf16_to_utf8(path).c_str(), W_OK, AT_EACCESS) == 0;
}

size_t file_name_start(const std::u16string& path) {
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? 0 : slash + 1;
}

OsHandle create_beside(const std::u16string& target, std::u16string* made) {
    const std::string target_name = utf16_to_utf8(target);
    struct stat existing;
    const bool replaces = ::stat(target_name.c_str(), &existing) == 0;
    // A file that is there but cannot be looked at would lose its permissions and owner.
    if (!replaces && errno != ENOENT && errno != ENOTDIR) return kClosedFile;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = new_name_beside(target_name, "tmp");
        // Readable by its owner alone until it has the permissions it is to keep.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return kClosedFile;
        }
        // A new output gets what a file created in its place would; a replaced one keeps its
        // own. The owner goes first: a change of owner clears the set-id bits.
        mode_t mode = 0644 & ~mask;
        if (replaces) {
            if (fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) {
                ::close(fd);
                ::unlink(candidate.c_str());
                return kClosedFile;
            }
            mode = existing.st_mode & 07777;
        }
        if (fchmod(fd, mode) != 0) {
            ::close(fd);
            ::unlink(candidate.c_str());
            return kClosedFile;
        }
        *made = utf8_to_utf16(candidate);
        return fd;
    }
    return kClosedFile;
}

OsHandle keep_made(OsHandle made) {
    const int kept = ::fcntl(static_cast<int>(made), F_DUPFD_CLOEXEC, 0);
    return kept < 0 ? kClosedFile : kept;
}

std::u16string kept_name(OsHandle kept) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(kept));
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0 || target[0] != '/') return std::u16string();
    const std::string name(target, static_cast<size_t>(n));
    // A file with no name left is shown with this mark; a file named so would be missed, never
    // mistaken, since every name is looked at again before it is used.
    static const char kDeleted[] = " (deleted)";
    if (name.size() >= sizeof kDeleted - 1 &&
        name.compare(name.size() - (sizeof kDeleted - 1), std::string::npos, kDeleted) == 0)
        return std::u16string();
    return utf8_to_utf16(name);
}

bool replace_with(const std::u16string& made, const std::u16string& target) {
    // The new file was given the target's permissions and owner when it was made.
    return ::rename(utf16_to_utf8(made).c_str(), utf16_to_utf8(target).c_str()) == 0;
}

RenameOutcome exchange_names(const std::u16string& a, const std::u16string& b) {
    if (::renameat2(AT_FDCWD, utf16_to_utf8(a).c_str(), AT_FDCWD, utf16_to_utf8(b).c_str(),
                    RENAME_EXCHANGE) == 0)
        return RenameOutcome::done;
    return errno == EINVAL || errno == ENOSYS ? RenameOutcome::unsupported : RenameOutcome::failed;
}

bool rename_to_new(const std::u16string& from, const std::u16string& to) {
    return rename_without_replacing(utf16_to_utf8(from).c_str(), utf16_to_utf8(to).c_str()) == 0;
}

bool set_aside(const std::u16string& path, std::u16string* aside) {
    const std::string name = utf16_to_utf8(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = new_name_beside(name, "old");
        const int error = rename_without_replacing(name.c_str(), candidate.c_str());
        if (error == EEXIST) continue;
        if (error != 0) return false;
        *aside = utf8_to_utf16(candidate);
        return true;
    }
    return false;
}

bool flush_folder_of(const std::u16string& path) {
    const int fd = ::open(folder_of(utf16_to_utf8(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder its user may write but not read (a drop box) cannot be opened to be flushed, as
    // every program that flushes folders finds: that is no failure of the write.
    if (fd < 0) return errno == EACCES || errno == EPERM;
    // Some file systems flush no folder, and say so with EINVAL.
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return flushed;
}

namespace {

std::u16string error_text(int error) {
    if (error == EACCES || error == EPERM) return u"its user may not read it";
    if (error == ENOLCK) return u"its file system takes no lock";
    return utf8_to_utf16(std::strerror(error));
}

}  // namespace

FolderLock open_folder_lock(const std::u16string& target, const FileIdentity& folder, OsHandle* lock,
                            std::u16string* why) {
    const int fd = ::open(folder_of(utf16_to_utf8(target)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FolderLock::changed;
        *why = error_text(errno);
        return FolderLock::none;
    }
    // The folder opened is the one whose names were checked, or the run would lock one folder
    // (twice, and wait for itself) and place files in another.
    FileIdentity opened;
    if (!held_identity(fd, &opened)) {
        *why = error_text(errno);
        ::close(fd);
        return FolderLock::none;
    }
    if (!(opened == folder)) {
        ::close(fd);
        return FolderLock::changed;
    }
    *lock = fd;
    return FolderLock::opened;
}

FolderLock take_folder_lock(OsHandle lock, int wait_ms, std::u16string* why) {
    const int fd = static_cast<int>(lock);
    if (wait_ms < 0) {
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) return FolderLock::taken;
        *why = error_text(errno);
        return FolderLock::none;
    }
    // flock has no time limit: the lock is tried every few milliseconds instead.
    const int step_ms = 10;
    for (int waited_ms = 0;; waited_ms += step_ms) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock::taken;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *why = error_text(errno);
            return FolderLock::none;
        }
        if (waited_ms >= wait_ms) return FolderLock::busy;
        const struct timespec step = {0, step_ms * 1000000L};
        ::nanosleep(&step, nullptr);
    }
}

void unlock_folder(OsHandle lock) {
    // Closing the only descriptor of the open releases its lock.
    if (lock != kClosedFile) ::close(static_cast<int>(lock));
}

OsHandle open_device(const std::u16string& path) {
    const int fd = ::open(utf16_to_utf8(path).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return kClosedFile;
    struct stat st;
    if (fstat(fd, &st) != 0 || kind_of(st) != NameKind::device) {
        ::close(fd);
        return kClosedFile;
    }
    return fd;
}

namespace {

// The recorded new files, in a list that only changes while the interrupts are blocked, so that
// the handler never sees it half changed. Nodes are allocated outside the handler.
struct RecordedFile {
    RecordedFile* next;
    char path[1];
};
RecordedFile* g_recorded = nullptr;
// SIGQUIT ends a run as Ctrl+\ does; SIGXFSZ and SIGXCPU end one that reaches a file size or
// processor time limit while it writes a new file, which can be large.
const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGXCPU};

void delete_recorded_and_end(int signal_number) {
    // unlink and raise alone: both are async-signal-safe. The disposition was reset on entry, so
    // the raised signal ends the program once the handler returns and unblocks it.
    const int saved_errno = errno;
    for (const RecordedFile* file = g_recorded; file; file = file->next) (void)::unlink(file->path);
    (void)::raise(signal_number);
    errno = saved_errno;
}

void watch_interrupts() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = delete_recorded_and_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal_number : kInterrupts) sigaddset(&action.sa_mask, signal_number);
    for (int signal_number : kInterrupts) {
        struct sigaction old;
        // A signal the caller ignores (nohup's SIGHUP, or SIGXFSZ, which then fails the write
        // instead) stays ignored.
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        (void)sigaction(signal_number, &action, nullptr);
    }
}

int g_hold_depth = 0;
sigset_t g_held_before;

}  // namespace

InterruptHold::InterruptHold() {
    if (g_hold_depth++ > 0) return;
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signal_number : kInterrupts) sigaddset(&interrupts, signal_number);
    (void)sigprocmask(SIG_BLOCK, &interrupts, &g_held_before);
}

InterruptHold::~InterruptHold() {
    if (--g_hold_depth > 0) return;
    (void)sigprocmask(SIG_SETMASK, &g_held_before, nullptr);
}

bool record_new_file(const std::u16string& path) {
    InterruptHold hold;
    watch_interrupts();
    const std::string name = utf16_to_utf8(path);
    auto* file = static_cast<RecordedFile*>(std::malloc(sizeof(RecordedFile) + name.size()));
    if (!file) return false;
    std::memcpy(file->path, name.c_str(), name.size() + 1);
    file->next = g_recorded;
    g_recorded = file;
    return true;
}

void forget_new_file(const std::u16string& path) {
    InterruptHold hold;
    const std::string name = utf16_to_utf8(path);
    for (RecordedFile** link = &g_recorded; *link; link = &(*link)->next) {
        if (name == (*link)->path) {
            RecordedFile* file = *link;
            *link = file->next;
            std::free(file);
            return;
        }
    }
}
