// Stroke files kept in memory, with the failures a disk can give: a create, a write after a
// number of good ones, or the close of a written file can be made to fail.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/core/brush_stroke_history.h"

class MemoryStrokeStore : public StrokeStore {
public:
    std::map<std::u16string, std::vector<uint8_t>> files;
    int next = 0;
    bool fail_create = false;
    int fail_write_after = -1;  // writes that succeed before one fails; -1 never
    bool fail_close = false;

    bool create(std::u16string* path) override {
        if (fail_create) return false;
        *path = u"tmp" + std::u16string(1, char16_t(u'A' + next % 26)) + char16_t(u'0' + next / 26 % 10) +
                char16_t(u'0' + next / 260 % 10);
        ++next;
        writing_ = &files[*path];
        writing_->clear();
        return true;
    }
    bool write(const uint8_t* bytes, size_t count) override {
        if (fail_write_after == 0) return false;
        if (fail_write_after > 0) --fail_write_after;
        writing_->insert(writing_->end(), bytes, bytes + count);
        return true;
    }
    bool close_written() override { return !fail_close; }
    bool open_read(const std::u16string& path, int64_t* size) override {
        auto it = files.find(path);
        if (it == files.end()) return false;
        reading_ = &it->second;
        position_ = 0;
        *size = int64_t(reading_->size());
        return true;
    }
    bool read(uint8_t* bytes, size_t count) override {
        if (position_ > reading_->size() || count > reading_->size() - position_) return false;
        std::memcpy(bytes, reading_->data() + position_, count);
        position_ += count;
        return true;
    }
    bool skip(int64_t count) override {
        if (count < 0 || uint64_t(count) > reading_->size() - position_) return false;
        position_ += size_t(count);
        return true;
    }
    void close_read() override { reading_ = nullptr; }
    void remove(const std::u16string& path) override { files.erase(path); }

private:
    std::vector<uint8_t>* writing_ = nullptr;
    std::vector<uint8_t>* reading_ = nullptr;
    size_t position_ = 0;
};
