// The operating-system file operations that the codecs need: opening, reading, writing,
// read-only mappings and file times. Windows and POSIX implementations live in codecs/win
// and codecs/native; paths are UTF-16 on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/win_types.h"

OsHandle file_open_read(const std::u16string& path);
// Creates or truncates the file for writing.
OsHandle file_create_write(const std::u16string& path);
// Opens an existing file for writing, its contents kept.
OsHandle file_open_existing_write(const std::u16string& path);
void file_close(OsHandle file);

// Reads up to `size` bytes; false on an I/O error. `*got` is the count actually read.
bool file_read(OsHandle file, void* buffer, uint32_t size, uint32_t* got);
// True only when every byte was written.
[[nodiscard]] bool file_write(OsHandle file, const void* data, uint32_t size);
// Flushes what was written to the file to the disk, through the installed routine.
[[nodiscard]] bool file_flush(OsHandle file);

// Replaces the routine file_flush runs (null restores the system's), so tests can make a flush
// fail; returns the previous one.
using FileFlushRoutine = bool (*)(OsHandle file);
FileFlushRoutine set_file_flush_routine(FileFlushRoutine routine);
// Platform glue: the system's flush of everything written to the file.
[[nodiscard]] bool system_file_flush(OsHandle file);
// Opens the existing file for writing and flushes it through file_flush: a copy made by the
// system is on the disk only once this succeeds.
[[nodiscard]] bool file_flush_existing(const std::u16string& path);

// Creates or truncates the file and writes all of `data`, flushed; false when any step failed
// (the file may then hold part of it).
[[nodiscard]] bool file_write_whole(const std::u16string& path, const uint8_t* data, size_t size);

bool file_size(OsHandle file, uint64_t* size);
bool file_last_write_time(OsHandle file, FileTime* time);

// Maps the whole file read-only. The mapping handle is 0 when none was made.
bool file_map_readonly(OsHandle file, uint64_t size, OsHandle* mapping, const uint8_t** view);
void file_unmap_view(const uint8_t* view, uint64_t size);
void file_close_mapping(OsHandle mapping);

bool file_delete(const std::u16string& path);
// Replaces `target` by `source` (both on one volume); the old target is gone only on success.
bool file_replace(const std::u16string& source, const std::u16string& target);

// Whether both paths name one existing file, however each is spelt.
bool file_same(const std::u16string& a, const std::u16string& b);
// Whether `path` names the open `file` itself, not through a link, and it is a regular file:
// not a device, a pipe or a file put under the name after the open.
bool file_is_regular_at(OsHandle file, const std::u16string& path);
