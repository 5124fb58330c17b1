/*
 * Sends every flush through a replaceable routine that falls back to the system flush, and builds
 * whole-file writes and flushes of existing files on top of it.
 */
#include "codecs/file_io.h"

namespace {

FileFlushRoutine g_flush_routine = nullptr;

}  // namespace

bool file_flush(OsHandle file) {
    return g_flush_routine ? g_flush_routine(file) : system_file_flush(file);
}

FileFlushRoutine set_file_flush_routine(FileFlushRoutine routine) {
    const FileFlushRoutine previous = g_flush_routine;
    g_flush_routine = routine;
    return previous;
}

bool file_flush_existing(const std::u16string& path) {
    OsHandle file = file_open_existing_write(path);
    if (file == kClosedFile) return false;
    const bool ok = file_flush(file);
    file_close(file);
    return ok;
}

bool file_write_whole(const std::u16string& path, const uint8_t* data, size_t size) {
    OsHandle file = file_create_write(path);
    if (file == kClosedFile) return false;
    bool ok = size <= UINT32_MAX && file_write(file, data, static_cast<uint32_t>(size));
    // The flush runs even after a failed write, so the file is still flushed and closed, and
    // either failure makes the result false.
    ok = file_flush(file) && ok;
    file_close(file);
    return ok;
}
