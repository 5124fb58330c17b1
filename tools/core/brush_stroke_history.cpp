/*
 * Records each brush stroke as a store file of the dirty rectangle's header and its rows before
 * and after the stroke, and copies one of those blocks back into the canvas on undo or redo. push
 * trims the redo entries and, at the limit, the oldest entry before writing. restore checks the
 * header against the canvas and the file size, and reads the whole block before touching the
 * canvas. paths_ keeps the files oldest first, and index_ is the last applied entry (-1 when none
 * is), so undo reads entry index_ and redo reads entry index_ + 1.
 */
#include "tools/core/brush_stroke_history.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// The value is stored little-endian as the header layout needs; the unsigned cast keeps a negative
// coordinate's bit pattern.
void put32(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

int32_t get32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Rows are flipped because the images are bottom-up: y_from_top 0 of a 100-row image is stored row
// 99.
uint8_t* row_at(uint8_t* rows, int32_t height, int32_t stride, int32_t y_from_top, int32_t left) {
    return rows + int64_t(height - 1 - y_from_top) * stride + int64_t(left) * 3;
}

// Writes one block top row first and stops at the first failed write.
bool write_block(StrokeStore& store, uint8_t* rows, const StrokeImages& images, const BrushRect& r) {
    const size_t row_bytes = size_t(r.right - r.left) * 3;
    for (int32_t y = r.top; y < r.bottom; ++y)
        if (!store.write(row_at(rows, images.height, images.stride, y, r.left), row_bytes)) return false;
    return true;
}

}  // namespace

int64_t stroke_block_bytes(const BrushRect& r) {
    if (dirty_rect_empty(r)) return 0;
    // The product is taken in 64 bits so a large rectangle cannot overflow before it is compared
    // with the file size.
    return (int64_t(r.right) - r.left) * 3 * (int64_t(r.bottom) - r.top);
}

void encode_stroke_header(const BrushRect& r, uint8_t out[16]) {
    put32(out, r.left);
    put32(out + 4, r.top);
    put32(out + 8, r.right);
    put32(out + 12, r.bottom);
}

bool decode_stroke_header(const uint8_t header[16], int64_t file_bytes, int32_t width, int32_t height,
                          BrushRect* out) {
    const BrushRect r{get32(header), get32(header + 4), get32(header + 8), get32(header + 12)};
    if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height) return false;
    if (r.right <= r.left || r.bottom <= r.top) return false;
    // A 10x2 rectangle needs 16 + 2 x 60 = 136 bytes; a file of any other size is refused.
    if (file_bytes != kStrokeHeaderBytes + 2 * stroke_block_bytes(r)) return false;
    *out = r;
    return true;
}

void copy_stroke_rect(const uint8_t* from, uint8_t* to, int32_t height, int32_t stride, const BrushRect& r) {
    if (dirty_rect_empty(r)) return;
    const size_t row_bytes = size_t(r.right - r.left) * 3;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const int64_t offset = int64_t(height - 1 - y) * stride + int64_t(r.left) * 3;
        std::memcpy(to + offset, from + offset, row_bytes);
    }
}

StrokePush StrokeHistory::push(StrokeStore& store, const StrokeImages& images, const BrushRect& dirty) {
    // A push after undos first drops the undone entries, newest first, together with their files.
    while (count() > index_ + 1) {
        store.remove(paths_.back());
        paths_.pop_back();
    }
    // At the limit the oldest file goes, and index_ moves down with the list so it still names the
    // same entry.
    if (count() >= kStrokeHistoryLimit) {
        store.remove(paths_.front());
        paths_.erase(paths_.begin());
        --index_;
    }
    // The trimming above has already run, so even an empty stroke discards the redo entries.
    if (dirty_rect_empty(dirty)) return StrokePush::nothing;
    std::u16string path;
    if (!store.create(&path)) {
        // A failed create that still gave a path has its partial file removed.
        if (!path.empty()) store.remove(path);
        return StrokePush::failed;
    }
    uint8_t header[16];
    encode_stroke_header(dirty, header);
    bool ok = store.write(header, sizeof header);
    ok = ok && write_block(store, images.working, images, dirty);
    ok = ok && write_block(store, images.canvas, images, dirty);
    // close_written runs even after a failed write, so the file is closed before it is removed.
    ok = store.close_written() && ok;
    if (!ok) {
        store.remove(path);
        return StrokePush::failed;
    }
    paths_.push_back(std::move(path));
    ++index_;
    return StrokePush::recorded;
}

bool StrokeHistory::restore(StrokeStore& store, const StrokeImages& images, int32_t entry, bool after,
                            BrushRect* restored) {
    int64_t size = 0;
    if (!store.open_read(paths_[size_t(entry)], &size)) return false;
    uint8_t header[16];
    BrushRect r;
    bool ok = store.read(header, sizeof header) &&
              decode_stroke_header(header, size, images.width, images.height, &r);
    const int64_t block = ok ? stroke_block_bytes(r) : 0;
    // The whole block is read before the canvas is touched, so a short file changes nothing.
    std::unique_ptr<uint8_t[]> bytes;
    // The after block follows the before block in the file, so redo skips one block length first.
    if (ok && after) ok = store.skip(block);
    if (ok) {
        bytes.reset(new (std::nothrow) uint8_t[size_t(block)]);
        ok = bytes && store.read(bytes.get(), size_t(block));
    }
    store.close_read();
    if (!ok) return false;
    const size_t row_bytes = size_t(r.right - r.left) * 3;
    const uint8_t* p = bytes.get();
    for (int32_t y = r.top; y < r.bottom; ++y, p += row_bytes)
        std::memcpy(row_at(images.canvas, images.height, images.stride, y, r.left), p, row_bytes);
    *restored = r;
    return true;
}

bool StrokeHistory::undo(StrokeStore& store, const StrokeImages& images, BrushRect* restored) {
    // A failed restore leaves index_ where it was, so the list and the canvas stay in step.
    if (!can_undo() || !restore(store, images, index_, false, restored)) return false;
    --index_;
    return true;
}

bool StrokeHistory::redo(StrokeStore& store, const StrokeImages& images, BrushRect* restored) {
    if (!can_redo() || !restore(store, images, index_ + 1, true, restored)) return false;
    ++index_;
    return true;
}

void StrokeHistory::clear(StrokeStore& store) {
    for (const std::u16string& p : paths_) store.remove(p);
    paths_.clear();
    // With every file removed the list returns to the state of a new history, where neither undo
    // nor redo is possible.
    index_ = -1;
}
