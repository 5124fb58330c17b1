// The history's step files through the system under Wine, with failing writes and reads put
// in between, and the steps shown back in the image window's state.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "imagewin/edit_state.h"
#include "imagewin/undo_history.h"

namespace {

// Tests the image window's undo history against the real system file operations, wrapped so a test
// can make writes fail or reads come up short. Each test loads an image with a fresh history
// through load() and adds steps with edit() or history_push_step(). It then checks the step files
// on disk, what history_move() shows in g_edit_state, and which message boxes were raised. SetUp
// swaps in the wrapped operations and a box hook that records text instead of showing a dialog.
// TearDown clears the history before resetting g_edit_state, so step files are deleted while their
// paths are still known, and then restores both.
std::vector<std::wstring> g_boxes;

int recording_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    // Keeps the text so tests can compare the exact message; returning IDOK lets the code under
    // test continue without a visible dialog.
    g_boxes.push_back(text);
    return IDOK;
}

int64_t stride_of(int32_t width, int32_t bits) {
    // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits is 15 bytes, (15 + 3) / 4 * 4 =
    // 16; width 3 at 8 bits is 3, padded to 4.
    return (int64_t(width) * bits / 8 + 3) / 4 * 4;
}

// Builds the image in two forms: the fields the history reads, and a real DIB section holding the
// same palette and size, whose pixel memory becomes image.pixels.
LoadedImage make_image(int32_t width, int32_t height, int32_t bits, int seed) {
    LoadedImage image = {};
    image.info.size = 40;
    image.info.width = width;
    image.info.height = height;
    image.info.planes = 1;
    image.info.bit_count = uint16_t(bits);
    image.format = 3;
    image.source_bits = bits;
    // The seed changes the green entries, so images built with different seeds have different
    // palettes as well as different pixels.
    for (int i = 0; i < 256; ++i)
        image.palette[i] = RgbQuad{uint8_t(i), uint8_t(i * seed), uint8_t(255 - i), 0};
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bits);
    std::memcpy(info.colours, image.palette, sizeof info.colours);
    void* pixels = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    image.bitmap = reinterpret_cast<OsHandle>(bitmap);
    image.pixels = static_cast<uint8_t*>(pixels);
    const int64_t bytes = stride_of(width, bits) * height;
    // Fills every byte of every padded row with a pattern shifted by the seed, so two images of
    // one size compare unequal.
    for (int64_t i = 0; i < bytes; ++i) image.pixels[i] = uint8_t(i * 13 + seed);
    return image;
}

// Copies the displayed pixels, padded rows included, using the size and depth held in the edit
// state rather than the image the test passed in.
std::vector<uint8_t> shown_rows() {
    const EditState& s = g_edit_state;
    return std::vector<uint8_t>(s.bits,
                                s.bits + stride_of(s.image.width, s.image.bit_count) * s.image.height);
}

// The system's operations, with a write or a read that fails on purpose, remembering every
// file it was asked to create.
class FailingOps : public UndoFileOps {
public:
    // When set, every write reports failure without reaching the system, so a step file is created
    // but never filled.
    bool fail_write = false;
    // When set, each read that got bytes reports one byte fewer, which the history should treat as
    // a step that cannot be read back.
    bool short_read = false;
    // Every temporary path handed out, kept so a test can check the file was removed after a
    // failure.
    std::vector<std::u16string> created;

    bool create_temp_file(std::u16string* path) override {
        if (!system().create_temp_file(path)) return false;
        created.push_back(*path);
        return true;
    }
    OsHandle open_write(const std::u16string& path) override { return system().open_write(path); }
    bool write(OsHandle file, const void* data, uint32_t size) override {
        return !fail_write && system().write(file, data, size);
    }
    OsHandle open_read(const std::u16string& path) override { return system().open_read(path); }
    bool size(OsHandle file, uint64_t* size) override { return system().size(file, size); }
    bool read(OsHandle file, void* buffer, uint32_t size, uint32_t* got) override {
        const bool ok = system().read(file, buffer, size, got);
        if (short_read && *got > 0) --*got;
        return ok;
    }
    void close(OsHandle file) override { system().close(file); }
    void delete_file(const std::u16string& path) override { system().delete_file(path); }

private:
    static UndoFileOps& system() { return system_undo_file_ops(); }
};

class UndoHistoryWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!process_lock_exists()) process_lock_init();
        // The previous operations are kept so TearDown can put them back on the reset history.
        previous_ops_ = set_undo_file_ops(g_edit_state.history, &ops_);
        previous_hook_ = set_message_box_hook(recording_box);
        g_boxes.clear();
        g_edit_state.window_kind = 1;
        g_edit_state.memory_dc = CreateCompatibleDC(nullptr);
    }
    void TearDown() override {
        // Must run before g_edit_state is reset below, or the step files would stay on disk with
        // nothing left to delete them.
        history_clear();
        release_current_image();
        if (g_edit_state.memory_dc) DeleteDC(g_edit_state.memory_dc);
        g_edit_state = EditState{};
        set_message_box_hook(previous_hook_);
        set_undo_file_ops(g_edit_state.history, previous_ops_);
    }

    // Loads `image` as a file of `format` would be: a fresh history.
    void load(const LoadedImage& image, int32_t format) {
        // The copy lets one image be loaded under different source formats without changing the
        // caller's value.
        LoadedImage loaded = image;
        loaded.format = format;
        (void)install_edit_image(loaded, false, true);
        (void)set_current_image_info(loaded, u"C:\\pics\\image.jpg", kHistoryClear);
    }

    // A tool's result: the first step holds the image before it, then the result's own.
    void edit(const LoadedImage& result) {
        // ASSERT in a helper only leaves the helper, so a test continues after a failed edit
        // unless it checks for that itself.
        ASSERT_EQ(install_edit_image(result, true, false), UndoResult::ok);
        ASSERT_EQ(set_current_image_info(result, nullptr, kHistoryPush, u"edit"), UndoResult::ok);
    }

    FailingOps ops_;
    UndoFileOps* previous_ops_ = nullptr;
    MessageBoxHook previous_hook_ = nullptr;
};

TEST_F(UndoHistoryWin, StepFilesAreSystemTemporaryFilesOfTheExactLength) {
    for (int bits : {8, 24}) {
        for (int32_t width : {1, 3, 5}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            load(make_image(width, 2, bits, 1), 3);
            ASSERT_TRUE(history_push_step(u"元の画像"));
            // The step just pushed is the last one, and its file holds the loaded image.
            const std::u16string& path = g_edit_state.history.steps.back().path;
            wchar_t folder[MAX_PATH + 1] = {};
            GetTempPathW(MAX_PATH, folder);
            // rfind at position 0 is a starts-with test: the file must be a system temporary file
            // whose name begins with the temp folder followed by "tmp".
            EXPECT_EQ(std::wstring(wide(path)).rfind(std::wstring(folder) + L"tmp", 0), 0u) << wide(path);
            // Wine keeps no temporary attribute on its files: only the file itself is checked.
            ASSERT_NE(GetFileAttributesW(wide(path)), INVALID_FILE_ATTRIBUTES);
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            ASSERT_TRUE(GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data));
            // Expected length is a 12-byte header, a 1024-byte palette for 8-bit images only, and
            // two padded rows: width 3 at 8 bits gives 12 + 1024 + 4 * 2 = 1044; width 5 at 24
            // bits gives 12 + 16 * 2 = 44.
            EXPECT_EQ(int64_t(data.nFileSizeLow), 12 + (bits == 8 ? 1024 : 0) + stride_of(width, bits) * 2);
            history_clear();
            // Clearing the history deletes the step file it made.
            EXPECT_EQ(GetFileAttributesW(wide(path)), INVALID_FILE_ATTRIBUTES);
        }
    }
}

TEST_F(UndoHistoryWin, UndoAndRedoShowTheStepsAndTheLoadedFormatAtTheFirst) {
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        const LoadedImage first = make_image(3, 4, bits, 2);
        load(first, 3);
        const std::vector<uint8_t> first_rows = shown_rows();
        edit(make_image(3, 4, bits, 7));
        const std::vector<uint8_t> second_rows = shown_rows();
        ASSERT_EQ(g_edit_state.history.step_count(), 2);
        EXPECT_TRUE(history_unsaved(g_edit_state.history));

        // Starts true so the check below shows that history_move set it, not that it kept its
        // initial value.
        bool size_changed = true;
        ASSERT_TRUE(history_move(-1, &size_changed));
        EXPECT_FALSE(size_changed);
        EXPECT_EQ(shown_rows(), first_rows);
        EXPECT_EQ(g_edit_state.image.source_format, 3);  // the JPEG as loaded: lossless save again
        // Back at the step that matches the loaded file, the history no longer counts as unsaved.
        EXPECT_FALSE(history_unsaved(g_edit_state.history));
        if (bits == 8) {
            EXPECT_EQ(std::memcmp(g_edit_state.image.palette, first.palette, sizeof first.palette), 0);
        }

        EXPECT_FALSE(history_move(-1, &size_changed));  // nothing before the first step
        ASSERT_TRUE(history_move(+1, &size_changed));
        EXPECT_EQ(shown_rows(), second_rows);
        // A step made by a tool no longer has the loaded file's format.
        EXPECT_EQ(g_edit_state.image.source_format, 1);
        EXPECT_FALSE(history_move(+1, &size_changed));
        EXPECT_TRUE(g_boxes.empty());
        history_clear();
    }
}

TEST_F(UndoHistoryWin, FailedWriteReportsLeavesNoFileAndCountsAsChanged) {
    load(make_image(5, 3, 24, 1), 3);
    ops_.fail_write = true;
    // With writes failing, the push fails and raises exactly one box.
    EXPECT_FALSE(history_push_step(u"元の画像"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], L"履歴の保存に失敗しました。");
    EXPECT_EQ(g_edit_state.history.step_count(), 0);
    EXPECT_TRUE(history_unsaved(g_edit_state.history));
    ASSERT_EQ(ops_.created.size(), 1u);
    // The temporary file was created before the failed write, and the failure removed it.
    EXPECT_EQ(GetFileAttributesW(wide(ops_.created[0])), INVALID_FILE_ATTRIBUTES);
}

TEST_F(UndoHistoryWin, StepThatDoesNotReadBackLeavesTheImageAsItIs) {
    // Four ways a step can fail to come back: a short read, the file one byte shorter, a changed
    // depth field, or the file gone.
    enum Fault { short_read, truncated, wrong_depth, deleted };
    for (Fault fault : {short_read, truncated, wrong_depth, deleted}) {
        SCOPED_TRACE(int(fault));
        load(make_image(3, 3, 24, 1), 3);
        edit(make_image(3, 3, 24, 9));
        // The handle and the rows are taken before the failed undo, to show afterwards that
        // nothing displayed was replaced.
        const HBITMAP shown = g_edit_state.bitmap;
        const std::vector<uint8_t> rows = shown_rows();
        const std::u16string first = g_edit_state.history.steps[0].path;
        if (fault == truncated || fault == wrong_depth) {
            HANDLE file = CreateFileW(wide(first), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            if (fault == truncated) {
                // Moving to one byte before the end and setting the end there drops the last byte
                // of the step file.
                SetFilePointer(file, -1, nullptr, FILE_END);
                SetEndOfFile(file);
            } else {
                const int32_t depth = 16;
                // Overwrites the four bytes at offset 8 with a depth of 16, which the header no
                // longer matches.
                SetFilePointer(file, 8, nullptr, FILE_BEGIN);
                WriteFile(file, &depth, 4, &written, nullptr);
            }
            CloseHandle(file);
        }
        if (fault == deleted) DeleteFileW(wide(first));
        ops_.short_read = fault == short_read;
        g_boxes.clear();
        bool size_changed = false;
        EXPECT_FALSE(history_move(-1, &size_changed));
        // Turned off at once, so history_clear and the next pass read normally.
        ops_.short_read = false;
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0], L"履歴の実行に失敗しました。");
        EXPECT_EQ(g_edit_state.bitmap, shown);
        EXPECT_EQ(shown_rows(), rows);
        // The failed undo leaves the history on its second step, index 1.
        EXPECT_EQ(g_edit_state.history.current_step, 1);
        history_clear();
    }
}

TEST_F(UndoHistoryWin, SelectionSurvivesOnlyAStepOfTheSameSize) {
    const struct {
        int32_t width;
        int32_t bits;
        bool kept;
        bool size_changed;
    } cases[] = {{4, 24, true, false}, {4, 8, true, false}, {5, 24, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.bits);
        load(make_image(c.width, 3, c.bits, 1), 3);
        edit(make_image(4, 3, 24, 5));
        // One mask byte per pixel of the 4 x 3 image shown before the undo.
        g_edit_state.selection.selection_mask.reset(static_cast<uint8_t*>(std::calloc(12, 1)));
        bool size_changed = false;
        ASSERT_TRUE(history_move(-1, &size_changed));
        EXPECT_EQ(size_changed, c.size_changed);
        EXPECT_EQ(g_edit_state.selection.selection_mask != nullptr, c.kept);
        // Released here so the next case starts without a mask.
        g_edit_state.selection.selection_mask.reset();
        history_clear();
    }
}

}  // namespace
