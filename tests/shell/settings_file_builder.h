// Builds settings files byte by byte for the tests, independently of the store's own writer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Lays out a table of 8-byte entries after a 4-byte header word, one entry per slot: the offset at
// 4 + 8 * slot and the size just after it. The 4004 zero bytes hold the header and 500 entries
// (slots 0 to 499), so a slot never set reads as offset 0 and size 0.
class SettingsFileBuilder {
public:
    SettingsFileBuilder() : bytes_(4004, 0) { put(0, 0x006401F4u); }

    // An offset of 1 marks an integer entry, and the value itself sits in the size field.
    SettingsFileBuilder& integer(int slot, int32_t value) { return entry(slot, 1, value); }
    SettingsFileBuilder& entry(int slot, int32_t offset, int32_t size) {
        put(4 + 8 * slot, static_cast<uint32_t>(offset));
        put(8 + 8 * slot, static_cast<uint32_t>(size));
        return *this;
    }
    // Appends the bytes at the current end of the file and points the slot's entry at that
    // absolute position, so data added later always lands after earlier data.
    SettingsFileBuilder& data(int slot, const std::vector<uint8_t>& data) {
        const size_t at = bytes_.size();
        entry(slot, static_cast<int32_t>(at), static_cast<int32_t>(data.size()));
        bytes_.resize(at + data.size());
        std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }
    // Stores UTF-16 low byte first, with no terminator; the entry's size is twice the character
    // count.
    SettingsFileBuilder& text(int slot, const std::u16string& text) {
        std::vector<uint8_t> b;
        for (char16_t c : text) {
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
        }
        return data(slot, b);
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    void put(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t> bytes_;
};

// Reads four bytes at `at` as a little-endian unsigned word, the same order that `put` writes.
inline uint32_t le32_at(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
