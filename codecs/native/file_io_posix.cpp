/*
 * Carries out the codecs' file, mapping and bitmap calls with POSIX descriptors: an OsHandle holds
 * a descriptor, kClosedFile marks none, and UTF-16 paths go to the system as UTF-8. Reads and
 * writes loop until their count is done, retrying on EINTR. A read-only mapping is a private mmap
 * whose view alone is unmapped later. A bitmap is a zeroed system block whose address is its
 * handle.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "codecs/file_io.h"
#include "codecs/pixel_memory.h"
#include "common/stride.h"
#include "common/utf16.h"

OsHandle file_open_read(const std::u16string& path) {
    int fd = ::open(utf16_to_utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kClosedFile;
    struct stat st;
    // Opening a directory read-only succeeds, so fstat turns it away; the descriptor is closed on
    // either failure.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kClosedFile;
    }
    return fd;
}

OsHandle file_create_write(const std::u16string& path) {
    // O_TRUNC empties an existing file, so every byte after the open is the writer's own, which
    // OutputFile::discard relies on; the process umask reduces 0644.
    int fd = ::open(utf16_to_utf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd < 0 ? kClosedFile : fd;
}

OsHandle file_open_existing_write(const std::u16string& path) {
    int fd = ::open(utf16_to_utf8(path).c_str(), O_WRONLY | O_CLOEXEC);
    return fd < 0 ? kClosedFile : fd;
}

void file_close(OsHandle file) {
    if (file != kClosedFile) ::close(static_cast<int>(file));
}

bool file_read(OsHandle file, void* buffer, uint32_t size, uint32_t* got) {
    *got = 0;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    // True with *got below size means the end of the file came first; an empty file gives true
    // with 0.
    while (*got < size) {
        ssize_t n = ::read(static_cast<int>(file), p + *got, size - *got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        *got += static_cast<uint32_t>(n);
    }
    return true;
}

bool file_write(OsHandle file, const void* data, uint32_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < size) {
        ssize_t n = ::write(static_cast<int>(file), p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that takes no bytes would loop forever, so it counts as failure.
        if (n == 0) return false;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

bool system_file_flush(OsHandle file) {
    // EINVAL: a pipe, socket or device such as /dev/null, which holds nothing to sync; a
    // failed flush would have the writer delete the output's path.
    return ::fsync(static_cast<int>(file)) == 0 || errno == EINVAL;
}

bool file_size(OsHandle file, uint64_t* size) {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool file_last_write_time(OsHandle file, FileTime* time) {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0) return false;
    // 100-ns intervals since 1601, as Windows keeps them.
    const uint64_t t = (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                       static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
    time->low = static_cast<uint32_t>(t);
    time->high = static_cast<uint32_t>(t >> 32);
    return true;
}

bool file_map_readonly(OsHandle file, uint64_t size, OsHandle* mapping, const uint8_t** view) {
    *view = nullptr;
    // mmap refuses a zero length, so an empty file reports failure with a null view.
    if (size == 0) return false;
    void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, static_cast<int>(file), 0);
    if (p == MAP_FAILED) return false;
    // A POSIX mapping needs no handle of its own; 1 marks that a mapping exists.
    *mapping = 1;
    *view = static_cast<const uint8_t*>(p);
    return true;
}

void file_unmap_view(const uint8_t* view, uint64_t size) {
    if (view) munmap(const_cast<uint8_t*>(view), static_cast<size_t>(size));
}

// Nothing to close: munmap in file_unmap_view ends the mapping.
void file_close_mapping(OsHandle) {}

bool file_delete(const std::u16string& path) {
    return ::unlink(utf16_to_utf8(path).c_str()) == 0;
}

bool file_replace(const std::u16string& source, const std::u16string& target) {
    return ::rename(utf16_to_utf8(source).c_str(), utf16_to_utf8(target).c_str()) == 0;
}

namespace {

bool same_node(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// stat follows links, so two names that reach one file by either kind of link match; a missing
// name gives false.
bool file_same(const std::u16string& a, const std::u16string& b) {
    struct stat sa, sb;
    return ::stat(utf16_to_utf8(a).c_str(), &sa) == 0 && ::stat(utf16_to_utf8(b).c_str(), &sb) == 0 &&
           same_node(sa, sb);
}

bool file_is_regular_at(OsHandle file, const std::u16string& path) {
    struct stat held, named;
    // lstat does not follow a link, so a symlink at the path fails; the device and inode then show
    // the name still points at the open file.
    return fstat(static_cast<int>(file), &held) == 0 && S_ISREG(held.st_mode) &&
           ::lstat(utf16_to_utf8(path).c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           same_node(held, named);
}

uint8_t* alloc_system_pixels(int64_t bytes) {
    // Zero bytes still gives a one-byte block, so a size of 0 alone never yields null.
    if (bytes < 0 || bytes > 0x7FFFFFFF) return nullptr;
    return static_cast<uint8_t*>(std::calloc(1, bytes ? static_cast<size_t>(bytes) : 1));
}

void free_system_pixels(void* block) {
    std::free(block);
}

OsHandle create_dib_section(const BitmapInfoHeader& header, const RgbQuad*, uint8_t** bits) {
    *bits = nullptr;
    if (header.width <= 0 || header.height == 0) return 0;
    // A negative height marks top-down rows; height -10 gives 10 rows.
    const int64_t h = header.height < 0 ? -static_cast<int64_t>(header.height) : header.height;
    const int64_t stride = row_stride_bytes(header.width, header.bit_count);
    // A section on Windows never comes from an installed allocator; nor does its stand-in.
    *bits = alloc_system_pixels(stride * h);
    // The handle is the rows' own address, so delete_bitmap frees them; an oversize or failed
    // allocation gives handle 0.
    return reinterpret_cast<OsHandle>(*bits);
}

void delete_bitmap(OsHandle bitmap) {
    free_system_pixels(reinterpret_cast<void*>(bitmap));
}
