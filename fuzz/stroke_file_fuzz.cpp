#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/tools/brush_memory_store.h"
#include "tools/core/brush_stroke_history.h"

namespace {

constexpr int32_t kWidth = 7;
constexpr int32_t kHeight = 5;
constexpr int32_t kStride = 24;  // 7 x 3 rounded up to 4

// True when the two images differ only inside `r` (rows counted from the top).
bool same_outside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const BrushRect& r) {
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kStride; ++x) {
            const bool inside = y >= r.top && y < r.bottom && x >= r.left * 3 && x < r.right * 3;
            const size_t at = size_t((kHeight - 1 - y) * kStride + x);
            if (!inside && a[at] != b[at]) return false;
        }
    return true;
}

}  // namespace

// Takes the input as the file of a recorded stroke and undoes it, then (with the entry undone
// by a good file) redoes it. A file that is taken lies inside the canvas, has exactly the size
// of its header and two blocks, and changed nothing outside its rectangle; a refused one
// changed nothing at all and left the index alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> working(size_t(kStride * kHeight)), canvas(working.size());
    for (size_t i = 0; i < working.size(); ++i) {
        working[i] = uint8_t(i * 7);
        canvas[i] = uint8_t(i * 13 + 5);
    }
    const StrokeImages images{working.data(), canvas.data(), kWidth, kHeight, kStride};
    for (bool redo : {false, true}) {
        MemoryStrokeStore store;
        StrokeHistory history;
        if (history.push(store, images, BrushRect{0, 0, kWidth, kHeight}) != StrokePush::recorded)
            __builtin_trap();
        BrushRect r;
        if (redo && !history.undo(store, images, &r)) __builtin_trap();
        store.files[history.path(0)].assign(data, data + size);
        const std::vector<uint8_t> before = canvas;
        const int32_t index = history.index();
        const bool taken = redo ? history.redo(store, images, &r) : history.undo(store, images, &r);
        if (!taken) {
            if (canvas != before || history.index() != index) __builtin_trap();
            continue;
        }
        if (r.left < 0 || r.top < 0 || r.right > kWidth || r.bottom > kHeight) __builtin_trap();
        if (r.right <= r.left || r.bottom <= r.top) __builtin_trap();
        if (int64_t(size) != kStrokeHeaderBytes + 2 * stroke_block_bytes(r)) __builtin_trap();
        if (!same_outside(canvas, before, r)) __builtin_trap();
        if (history.index() != index + (redo ? 1 : -1)) __builtin_trap();
    }
    return 0;
}
