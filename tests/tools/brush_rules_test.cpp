/*
 * Checks the brush rules (square, dab spacing, dirty rectangle, clamped entries, correction
 * levels, settings slots) and StrokeHistory against a MemoryStrokeStore that keeps stroke files in
 * a map. Each history test builds a fresh store, an Images pair and a history, pushes strokes with
 * a dirty rectangle, then undoes or redoes them, which reads the stroke files back and writes into
 * the canvas buffer. The fault and damage tests change the store's flags or a stored file between
 * a good push and the next call, then check that the index, the entry count, the files and the
 * pixels stay as they were.
 */
#include "tools/core/brush_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/shell/settings_file_builder.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"
#include "tests/tools/brush_memory_store.h"
#include "tools/core/brush_stroke_history.h"

namespace {

using MemoryStore = MemoryStrokeStore;

// Two 5 x 3 images (stride 16, with padding) that differ everywhere.
struct Images {
    // 16 bytes a row: 5 pixels of 3 bytes take 15, plus one byte of padding; 3 rows give 48 bytes.
    std::vector<uint8_t> working = std::vector<uint8_t>(16 * 3);
    std::vector<uint8_t> canvas = std::vector<uint8_t>(16 * 3);
    Images() {
        // working holds i and canvas holds 200 - i, which would only meet at i = 100, beyond the
        // 48 bytes, so every byte differs.
        for (size_t i = 0; i < working.size(); ++i) {
            working[i] = uint8_t(i);
            canvas[i] = uint8_t(200 - i);
        }
    }
    // Undo and redo write straight into these buffers, so the tests read their results from
    // canvas.
    StrokeImages view() { return StrokeImages{working.data(), canvas.data(), 5, 3, 16}; }
    // Pixel B at x, y (y from the top).
    uint8_t& canvas_at(int x, int y) { return canvas[size_t((2 - y) * 16 + x * 3)]; }
};

// The square starts at the centre less half the size: 10 - 24 / 2 = -2 and 0 - 3 / 2 = -1, and it
// spans the full size, so -2 + 24 = 22.
TEST(BrushRules, SquareSpacingAndDabRule) {
    EXPECT_EQ(brush_square(10, 20, 24), (BrushRect{-2, 8, 22, 32}));
    EXPECT_EQ(brush_square(0, 0, 3), (BrushRect{-1, -1, 2, 2}));
    // The three spacings shown are each size / 8, rounded down: 3 gives 0, 24 gives 3 and 128
    // gives 16.
    EXPECT_EQ(brush_dab_spacing(3), 0);
    EXPECT_EQ(brush_dab_spacing(24), 3);
    EXPECT_EQ(brush_dab_spacing(128), 16);
    // Spacing 0: every moved point gets a dab; spacing 3: only a Manhattan distance above 3.
    EXPECT_TRUE(brush_point_gets_dab(5, 5, 6, 5, 0));
    // A point that has not moved is at distance 0, which is not above a spacing of 0.
    EXPECT_FALSE(brush_point_gets_dab(5, 5, 5, 5, 0));
    // From (5, 5), the point (7, 6) is at distance 2 + 1 = 3, which is not above 3; (7, 7) is at
    // 4.
    EXPECT_FALSE(brush_point_gets_dab(5, 5, 7, 6, 3));
    EXPECT_TRUE(brush_point_gets_dab(5, 5, 7, 7, 3));
}

TEST(BrushRules, DirtyRectangleGrowsWithinTheImage) {
    BrushRect dirty = empty_dirty_rect(50, 40);
    EXPECT_TRUE(dirty_rect_empty(dirty));
    // The part left of the image is cut off, so the left edge -5 becomes 0.
    grow_dirty_rect(&dirty, BrushRect{-5, 10, 8, 23}, 50, 40);
    EXPECT_EQ(dirty, (BrushRect{0, 10, 8, 23}));
    // The rectangle grows to cover both squares, and the second square is cut at the image's 50 x
    // 40.
    grow_dirty_rect(&dirty, BrushRect{45, 35, 58, 48}, 50, 40);
    EXPECT_EQ(dirty, (BrushRect{0, 10, 50, 40}));
    // A square wholly outside the image leaves the rectangle empty.
    BrushRect outside = empty_dirty_rect(50, 40);
    // Neither square overlaps the image: one is right of it, the other right of it and below it.
    grow_dirty_rect(&outside, BrushRect{60, 5, 70, 15}, 50, 40);
    EXPECT_TRUE(dirty_rect_empty(outside));
    grow_dirty_rect(&outside, BrushRect{60, 50, 70, 60}, 50, 40);
    EXPECT_TRUE(dirty_rect_empty(outside));
}

TEST(BrushRules, EntriesAndLevels) {
    const struct {
        int32_t typed, size, strength;
    } entries[] = {{-5, 3, 1},      {0, 3, 1},       {2, 3, 2},      {3, 3, 3},
                   {100, 100, 100}, {128, 128, 100}, {200, 128, 100}};
    for (const auto& e : entries) {
        EXPECT_EQ(brush_size_entry(e.typed), e.size) << e.typed;
        EXPECT_EQ(correction_strength_entry(e.typed), e.strength) << e.typed;
    }
    // At strength 20, modes 0 to 3 give plus or minus the strength, modes 4 and 5 give twice it
    // (100 gives 200 below), and modes 6 and 7 give 0 and have no strength.
    const int32_t levels[8] = {20, -20, 20, -20, 40, 40, 0, 0};
    for (int mode = 0; mode < 8; ++mode) {
        EXPECT_EQ(correction_level(mode, 20), levels[mode]) << mode;
        EXPECT_EQ(correction_mode_has_strength(mode), mode < 6);
    }
    EXPECT_EQ(correction_level(4, 100), 200);
    CorrectionSettings s;
    // Only modes 0..5 have a strength field; the defaults checked are 20 for mode 1 and 100 for
    // mode 4.
    for (int mode = 0; mode < 6; ++mode) ASSERT_NE(correction_strength(&s, mode), nullptr);
    EXPECT_EQ(*correction_strength(&s, 1), 20);
    EXPECT_EQ(*correction_strength(&s, 4), 100);
    EXPECT_EQ(correction_strength(&s, 6), nullptr);
}

TEST(BrushRules, SlotsReadFromAFileAreHeldToTheirRanges) {
    struct Case {
        std::vector<std::pair<int, int32_t>> stored;
        CorrectionSettings correction;
        PaintSettings paint;
    };
    Case damaged;
    // Each stored value is pulled back into range: a size of 500 becomes 128, an opacity of -3
    // becomes 0, the colour's top byte is dropped, mode 9 gives the default mode, a correction
    // size of 1 becomes 3, and slots 322 and 327 (strengths 0 and 5) go to 1 and 100.
    damaged.stored = {{317, 500}, {318, -3}, {319, 0x7F123456}, {320, 9}, {321, 1}, {322, 0}, {327, 1000}};
    damaged.paint = PaintSettings{128, 0, 0x123456};
    damaged.correction = CorrectionSettings{};
    damaged.correction.brush_size = 3;
    damaged.correction.strength0 = 1;
    damaged.correction.strength5 = 100;
    Case negative_mode;
    // The out-of-range mode falls back to the default, yet slot 323, strength 1, is still read.
    negative_mode.stored = {{320, -1}, {323, 77}};
    negative_mode.correction.strength1 = 77;
    Case good;
    good.stored = {{317, 40}, {318, 100}, {319, 0x0000FF}, {320, 7}, {321, 128}};
    good.paint = PaintSettings{40, 100, 0x0000FF};
    good.correction.mode = 7;
    good.correction.brush_size = 128;
    int n = 0;
    for (const Case& c : {damaged, negative_mode, good}) {
        SettingsFileBuilder b;
        for (const auto& [slot, value] : c.stored) b.integer(slot, value);
        // Each case gets its own scratch file, numbered by n.
        const std::u16string path = unique_scratch_path("brush-" + std::to_string(n++));
        ASSERT_TRUE(write_bytes(path, b.bytes()));
        PaintSettings paint;
        CorrectionSettings correction;
        // The one file is loaded twice, once with each slot table.
        ASSERT_TRUE(load_settings_file(path, kPaintSlots, &paint));
        ASSERT_TRUE(load_settings_file(path, kCorrectionSlots, &correction));
        EXPECT_EQ(paint.brush_size, c.paint.brush_size);
        EXPECT_EQ(paint.opacity, c.paint.opacity);
        EXPECT_EQ(paint.colour, c.paint.colour);
        EXPECT_EQ(correction.mode, c.correction.mode);
        EXPECT_EQ(correction.brush_size, c.correction.brush_size);
        EXPECT_EQ(correction.strength0, c.correction.strength0);
        EXPECT_EQ(correction.strength1, c.correction.strength1);
        EXPECT_EQ(correction.strength5, c.correction.strength5);
    }
}

TEST(StrokeHistory, RecordUndoRedoRoundTrip) {
    MemoryStore store;
    Images im;
    StrokeHistory h;
    const Images original;
    const BrushRect dirty{1, 0, 4, 2};
    ASSERT_EQ(h.push(store, im.view(), dirty), StrokePush::recorded);
    ASSERT_EQ(h.count(), 1);
    ASSERT_EQ(h.index(), 0);
    const std::vector<uint8_t>& file = store.files[h.path(0)];
    // A 16-byte header plus a before block and an after block, each 3 pixels of 3 bytes over 2
    // rows, 18 bytes: 52 in all.
    ASSERT_EQ(file.size(), size_t(16 + 2 * 3 * 3 * 2));
    // Left 1, top 0, right 4 and bottom 2, as little-endian 32-bit values.
    const uint8_t header[16] = {1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(file.data(), header, 16), 0);
    // Before block: the working copy's top row first, no padding.
    EXPECT_EQ(file[16], im.working[size_t(2 * 16 + 3)]);
    // Each block row takes 9 bytes, so byte 16 + 9 starts the second row (y 1), and byte 16 + 18
    // starts the after block, which comes from the canvas.
    EXPECT_EQ(file[16 + 9], im.working[size_t(1 * 16 + 3)]);
    EXPECT_EQ(file[16 + 18], im.canvas[size_t(2 * 16 + 3)]);

    BrushRect restored;
    // Undo copies the before block into the canvas inside the dirty rectangle only; y < 2 are the
    // two top rows it covers.
    ASSERT_TRUE(h.undo(store, im.view(), &restored));
    EXPECT_EQ(restored, dirty);
    EXPECT_EQ(h.index(), -1);
    EXPECT_TRUE(h.can_redo());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x < 4 && y < 2;
            const size_t at = size_t((2 - y) * 16 + x * 3);
            EXPECT_EQ(im.canvas[at], inside ? original.working[at] : original.canvas[at]) << x << "," << y;
        }
    // Index -1: nothing is left to undo.
    EXPECT_FALSE(h.undo(store, im.view(), &restored));

    // Redo writes back the after block, which was the canvas as it stood at the push, so the whole
    // canvas equals the original.
    ASSERT_TRUE(h.redo(store, im.view(), &restored));
    EXPECT_EQ(h.index(), 0);
    EXPECT_EQ(im.canvas, original.canvas);
    EXPECT_FALSE(h.redo(store, im.view(), &restored));

    h.clear(store);
    EXPECT_TRUE(store.files.empty());
    EXPECT_EQ(h.count(), 0);
    EXPECT_EQ(h.index(), -1);
}

TEST(StrokeHistory, EmptyStrokeRecordsNothingButDropsRedo) {
    MemoryStore store;
    Images im;
    StrokeHistory h;
    BrushRect r;
    // After the undo the index is 0 of 2. The empty push records nothing but drops entry 1 and
    // erases its file.
    ASSERT_EQ(h.push(store, im.view(), BrushRect{0, 0, 2, 2}), StrokePush::recorded);
    ASSERT_EQ(h.push(store, im.view(), BrushRect{2, 1, 5, 3}), StrokePush::recorded);
    ASSERT_TRUE(h.undo(store, im.view(), &r));
    ASSERT_EQ(store.files.size(), 2u);
    EXPECT_EQ(h.push(store, im.view(), empty_dirty_rect(5, 3)), StrokePush::nothing);
    EXPECT_EQ(h.count(), 1);
    EXPECT_EQ(h.index(), 0);
    EXPECT_EQ(store.files.size(), 1u);
    EXPECT_FALSE(h.can_redo());
}

TEST(StrokeHistory, TheStrokeAfterTheLimitEvictsTheOldestFile) {
    MemoryStore store;
    Images im;
    StrokeHistory h;
    // The push past the limit erases the oldest file and shifts the entries down, so the former
    // second entry is now entry 0.
    for (int i = 0; i < kStrokeHistoryLimit; ++i)
        ASSERT_EQ(h.push(store, im.view(), BrushRect{0, 0, 1, 1}), StrokePush::recorded);
    const std::u16string oldest = h.path(0), second = h.path(1);
    ASSERT_EQ(h.push(store, im.view(), BrushRect{0, 0, 1, 1}), StrokePush::recorded);
    EXPECT_EQ(h.count(), kStrokeHistoryLimit);
    EXPECT_EQ(h.index(), kStrokeHistoryLimit - 1);
    EXPECT_EQ(store.files.count(oldest), 0u);
    EXPECT_EQ(h.path(0), second);
    EXPECT_EQ(store.files.size(), size_t(kStrokeHistoryLimit));
    BrushRect r;
    int undone = 0;
    while (h.undo(store, im.view(), &r)) ++undone;
    EXPECT_EQ(undone, kStrokeHistoryLimit);
}

TEST(StrokeHistory, FailedWritesLeaveNoFileAndNoEntry) {
    struct Fault {
        const char* name;
        bool create;
        int write_after;
        bool close;
    } faults[] = {{"create", true, -1, false},
                  {"header", false, 0, false},
                  {"before block", false, 1, false},
                  {"after block", false, 3, false},
                  {"close", false, -1, true}};
    for (const Fault& f : faults) {
        MemoryStore store;
        Images im;
        StrokeHistory h;
        // create adds the file to the map, so a store still holding one file shows the failed push
        // removed its own partial file.
        ASSERT_EQ(h.push(store, im.view(), BrushRect{0, 0, 2, 2}), StrokePush::recorded);
        store.fail_create = f.create;
        store.fail_write_after = f.write_after;
        store.fail_close = f.close;
        EXPECT_EQ(h.push(store, im.view(), BrushRect{1, 1, 3, 3}), StrokePush::failed) << f.name;
        EXPECT_EQ(h.count(), 1) << f.name;
        EXPECT_EQ(h.index(), 0) << f.name;
        EXPECT_EQ(store.files.size(), 1u) << f.name;
    }
}

TEST(StrokeHistory, DamagedFilesChangeNothing) {
    // The header holds left, top, right and bottom at bytes 0, 4, 8 and 12. In the damages below,
    // right 6 passes width 5, bottom 4 passes height 3, and byte 11 set to 0x7F makes right huge.
    const BrushRect dirty{1, 1, 3, 3};
    // Each damage applied to a good file of `dirty`.
    struct Damage {
        const char* name;
        void (*apply)(std::vector<uint8_t>&);
    } damages[] = {
        {"missing", [](std::vector<uint8_t>&) {}},
        {"truncated header", [](std::vector<uint8_t>& f) { f.resize(10); }},
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }},
        {"one byte short", [](std::vector<uint8_t>& f) { f.pop_back(); }},
        {"one byte long", [](std::vector<uint8_t>& f) { f.push_back(0); }},
        {"right beyond canvas", [](std::vector<uint8_t>& f) { f[8] = 6; }},
        {"bottom beyond canvas", [](std::vector<uint8_t>& f) { f[12] = 4; }},
        {"negative left", [](std::vector<uint8_t>& f) { f[0] = f[1] = f[2] = f[3] = 0xFF; }},
        {"inverted", [](std::vector<uint8_t>& f) { f[0] = 3, f[8] = 1; }},
        {"huge", [](std::vector<uint8_t>& f) { f[11] = 0x7F; }},
    };
    for (const Damage& d : damages) {
        for (bool redo : {false, true}) {
            MemoryStore store;
            Images im;
            StrokeHistory h;
            ASSERT_EQ(h.push(store, im.view(), dirty), StrokePush::recorded);
            BrushRect r;
            if (redo) {
                // In the redo case an undo comes first, so the next call reads the same file for
                // redo.
                ASSERT_TRUE(h.undo(store, im.view(), &r));
            }
            const std::u16string path = h.path(0);
            // "missing" removes the map entry; its apply does nothing.
            if (std::string(d.name) == "missing")
                store.files.erase(path);
            else
                d.apply(store.files[path]);
            const std::vector<uint8_t> before = im.canvas;
            const int32_t index = h.index();
            EXPECT_FALSE(redo ? h.redo(store, im.view(), &r) : h.undo(store, im.view(), &r)) << d.name;
            EXPECT_EQ(h.index(), index) << d.name;
            EXPECT_EQ(im.canvas, before) << d.name;
        }
    }
}

// Every prefix of a good stroke file is refused by undo and by redo without a pixel or the index
// moving; the whole file is taken.
TEST(StrokeHistory, EveryTruncationOfAFileIsRefused) {
    MemoryStore store;
    Images im;
    StrokeHistory h;
    // A full-height rectangle: 16 + 2 x (3 x 3 x 3) = 70 bytes.
    ASSERT_EQ(h.push(store, im.view(), BrushRect{1, 0, 4, 3}), StrokePush::recorded);
    const std::vector<uint8_t> whole = store.files[h.path(0)];
    ASSERT_EQ(whole.size(), size_t(16 + 2 * 3 * 3 * 3));
    BrushRect r;
    for (bool redo : {false, true}) {
        if (redo) {
            ASSERT_TRUE(h.undo(store, im.view(), &r));
        }
        for (size_t length = 0; length < whole.size(); ++length) {
            // Lengths 0 to 69: every proper prefix, the empty file included.
            store.files[h.path(0)].assign(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            const std::vector<uint8_t> before = im.canvas;
            EXPECT_FALSE(redo ? h.redo(store, im.view(), &r) : h.undo(store, im.view(), &r)) << length;
            EXPECT_EQ(h.index(), redo ? -1 : 0) << length;
            EXPECT_EQ(im.canvas, before) << length;
        }
        // The whole file goes back for the redo round and for the final redo.
        store.files[h.path(0)] = whole;
    }
    // After all those refusals the index is still -1, and the whole file redoes and reports its
    // rectangle.
    ASSERT_TRUE(h.redo(store, im.view(), &r));
    EXPECT_EQ(r, (BrushRect{1, 0, 4, 3}));
}

TEST(StrokeHistory, CopyRectLeavesTheRestAlone) {
    Images im;
    const Images original;
    // The rectangle x 4..5, y 2..3 is the image's bottom row, stored first, so its one pixel is at
    // bytes 4 x 3 = 12..14; the working buffer takes the canvas's bytes there.
    copy_stroke_rect(im.canvas.data(), im.working.data(), 3, 16, BrushRect{4, 2, 5, 3});
    for (size_t i = 0; i < im.working.size(); ++i) {
        const bool copied = i >= 12 && i < 15;  // bottom stored row, x 4
        EXPECT_EQ(im.working[i], copied ? original.canvas[i] : original.working[i]) << i;
    }
}

}  // namespace
