// The brush tools' per-stroke undo list. Each entry is a file: a 16-byte header (left, top,
// right, bottom: i32 little-endian, image coordinates with rows from the top, right and bottom
// exclusive), then the rectangle's rows before the stroke, then the same rows after it, each
// row (right - left) x 3 bytes B, G, R without padding, top row first.
//
// A file is trusted only as far as it is checked: its rectangle must lie inside the canvas and
// its size must be exactly the header and two blocks, and every read must be whole, or the
// undo or redo changes nothing. A push whose file cannot be written whole deletes the file and
// records nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/core/brush_rules.h"

constexpr int32_t kStrokeHistoryLimit = 1000;
constexpr int64_t kStrokeHeaderBytes = 16;

// Bytes of one block of a rectangle (0 for an empty or inverted one).
int64_t stroke_block_bytes(const BrushRect& rect);
void encode_stroke_header(const BrushRect& rect, uint8_t out[16]);
// The header's rectangle when it lies inside width x height, is not empty, and `file_bytes` is
// exactly the header and two blocks.
bool decode_stroke_header(const uint8_t header[16], int64_t file_bytes, int32_t width, int32_t height,
                          BrushRect* out);

// Where the stroke files live. Implemented on Win32 files by the tools and in memory by tests.
class StrokeStore {
public:
    virtual ~StrokeStore() = default;
    // A new empty file, open for writing; its path in `path`.
    virtual bool create(std::u16string* path) = 0;
    virtual bool write(const uint8_t* bytes, size_t count) = 0;
    // Closes the written file; false when it could not be flushed.
    virtual bool close_written() = 0;
    virtual bool open_read(const std::u16string& path, int64_t* size) = 0;
    // False unless `count` bytes were read.
    virtual bool read(uint8_t* bytes, size_t count) = 0;
    virtual bool skip(int64_t count) = 0;
    virtual void close_read() = 0;
    virtual void remove(const std::u16string& path) = 0;
};

// The two 24-bit images of a brush tool: bottom-up rows of `stride` bytes.
struct StrokeImages {
    uint8_t* working = nullptr;  // the image before the current stroke
    uint8_t* canvas = nullptr;   // the image shown, with the stroke
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

enum class StrokePush { recorded, nothing, failed };

class StrokeHistory {
public:
    // Drops the redo entries, evicts the oldest entry at the limit, then records `dirty` (the
    // working copy as before, the canvas as after) unless it is empty.
    StrokePush push(StrokeStore& store, const StrokeImages& images, const BrushRect& dirty);
    // The current entry's before block into the canvas; `restored` gets its rectangle, which
    // the caller copies into the working copy. False changes nothing.
    bool undo(StrokeStore& store, const StrokeImages& images, BrushRect* restored);
    // The next entry's after block into the canvas.
    bool redo(StrokeStore& store, const StrokeImages& images, BrushRect* restored);
    void clear(StrokeStore& store);

    int32_t count() const { return int32_t(paths_.size()); }
    int32_t index() const { return index_; }
    bool can_undo() const { return index_ >= 0; }
    bool can_redo() const { return index_ + 1 < count(); }
    const std::u16string& path(int32_t i) const { return paths_[size_t(i)]; }

private:
    bool restore(StrokeStore& store, const StrokeImages& images, int32_t entry, bool after,
                 BrushRect* restored);

    std::vector<std::u16string> paths_;
    int32_t index_ = -1;
};

// The rectangle's rows copied from one bottom-up image to another of the same size.
void copy_stroke_rect(const uint8_t* from, uint8_t* to, int32_t height, int32_t stride,
                      const BrushRect& rect);
