#include "cli/codectool/output_os.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/utf16.h"

namespace {

FileIdentity identity_of(const struct stat& st) {
    FileIdentity identity;
    identity.volume = static_cast<uint64_t>(st.st_dev);
    identity.index = static_cast<uint64_t>(st.st_ino);
    return identity;
}

NameKind kind_of(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return NameKind::regular;
    if (S_ISDIR(st.st_mode)) return NameKind::folder;
    return NameKind::device;
}

}  // namespace

NameKind name_kind(const std::u16string& path, FileIdentity* identity) {
    struct stat st;
    if (::stat(utf16_to_utf8(path).c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? NameKind::missing : NameKind::unreachable;
    *identity = identity_of(st);
    return kind_of(st);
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

size_t file_name_start(const std::u16string& path) {
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? 0 : slash + 1;
}

OsHandle create_beside(const std::u16string& target, std::u16string* made) {
    const std::string target_name = utf16_to_utf8(target);
    struct stat existing;
    const bool replaces = ::stat(target_name.c_str(), &existing) == 0;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const std::string folder = utf16_to_utf8(target.substr(0, file_name_start(target)));
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".codectool-%ld-%u.tmp", static_cast<long>(getpid()), ++counter);
        const std::string candidate = folder + name;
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

bool replace_with(const std::u16string& made, const std::u16string& target) {
    // The new file was given the target's permissions and owner when it was made.
    return ::rename(utf16_to_utf8(made).c_str(), utf16_to_utf8(target).c_str()) == 0;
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
