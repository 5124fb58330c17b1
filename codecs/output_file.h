// The owner of a file opened for writing: closed on scope exit. A write that fails can discard
// what it made, so no partial output is left under the target's name.
#pragma once

#include <string>

#include "common/win_types.h"

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { close(); }
    OutputFile(OutputFile&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
        other.handle_ = kClosedFile;
        other.path_.clear();
    }
    OutputFile& operator=(OutputFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            path_ = std::move(other.path_);
            other.handle_ = kClosedFile;
            other.path_.clear();
        }
        return *this;
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Closes what is held, then creates or truncates the file; false when it cannot be made.
    [[nodiscard]] bool create(const std::u16string& path);
    // Closes what is held and takes over a file its caller opened for writing under `path`.
    void adopt(OsHandle handle, const std::u16string& path);
    // Closes the file; it stays on disk.
    void close();
    // Closes the file and deletes it: the partial output of a failed write. Every byte of a file
    // that the open created or truncated is the write's own, so such a file goes; a device, a
    // pipe, a link or a file put under the name since the open is only closed.
    void discard();

    OsHandle get() const { return handle_; }
    bool is_open() const { return handle_ != kClosedFile; }

private:
    OsHandle handle_ = kClosedFile;
    std::u16string path_;
};

// Makes the file a writer writes into, for a caller that decides where and how it is made (a
// new file beside the output's name, renamed over it once whole). A writer given one calls it
// where it would create its output by name, and only when it has something to write.
class OutputMaker {
public:
    // Opens `file` for writing; false when nothing could be made.
    [[nodiscard]] virtual bool make(OutputFile* file) = 0;

protected:
    ~OutputMaker() = default;
};
