/*
 * Keeps an image window's undo steps as temporary files, one per image state, each holding a small
 * header, a palette for 8-bit images, and the image rows. `history_push_step` drops the steps past
 * the current one and, at the step limit, the oldest step, then writes the new state;
 * `history_move` reads a step back into rows from a caller-supplied allocator. All file access
 * goes through an `UndoFileOps`, the portable one unless `set_undo_file_ops` installed another.
 * Serial numbers link the shown image to steps, the last save and the last load: `history_clear`
 * starts a new serial, `history_mark_saved` records the shown one, and `history_unsaved` compares
 * them.
 */
#include "imagewin/core/undo_history.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "codecs/file_io.h"
#include "common/stride.h"

namespace {

// Large rows are written and read in pieces the 32-bit call sizes can carry.
constexpr uint32_t kChunkBytes = 16u << 20;

class PortableUndoFileOps : public UndoFileOps {
public:
    // Tries up to 65536 names of the form tmpXXXX.tmp in the temp folder, skipping 0 and names
    // already present, then creates and closes the file so the name stays taken; it fails if the
    // temp folder cannot be found or creation fails.
    bool create_temp_file(std::u16string* path) override {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error) return false;
        // Only one image window exists in the one running main program, so a name not yet
        // taken stays free until it is created here.
        for (int attempt = 0; attempt < 0x10000; ++attempt) {
            // Only the low 16 bits are used, so a counter of 0x12345 gives tmp2345.tmp; the
            // longest name, tmpFFFF.tmp, fits the 16-byte buffer with its terminating zero.
            const uint32_t unique = next_unique_++ & 0xFFFFu;
            if (!unique) continue;
            char name[16];
            std::snprintf(name, sizeof name, "tmp%X.tmp", static_cast<unsigned>(unique));
            const std::filesystem::path candidate = folder / name;
            // An error while checking a name counts as the name being taken, and the next counter
            // value is tried.
            if (std::filesystem::exists(candidate, error) || error) continue;
            const std::u16string text = candidate.u16string();
            OsHandle file = file_create_write(text);
            // A creation failure stops the search instead of trying another name.
            if (file == kClosedFile) return false;
            file_close(file);
            *path = text;
            return true;
        }
        return false;
    }

    OsHandle open_write(const std::u16string& path) override { return file_create_write(path); }

    bool write(OsHandle file, const void* data, uint32_t size) override {
        return file_write(file, data, size);
    }

    OsHandle open_read(const std::u16string& path) override { return file_open_read(path); }

    bool size(OsHandle file, uint64_t* size) override { return file_size(file, size); }

    bool read(OsHandle file, void* buffer, uint32_t size, uint32_t* got) override {
        return file_read(file, buffer, size, got);
    }

    void close(OsHandle file) override { file_close(file); }

    // The delete result is ignored, so a file that cannot be removed does not fail the caller.
    void delete_file(const std::u16string& path) override { (void)file_delete(path); }

private:
    // Started from the clock, as the system's own temporary names are.
    uint32_t next_unique_ =
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
};

// Stores the value little-endian whatever the host byte order, matching `get_i32`.
void put_i32(uint8_t* p, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

int32_t get_i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// A 40 MiB buffer goes out as pieces of 16, 16 and 8 MiB; a size of 0 writes nothing and succeeds.
bool write_all(UndoFileOps& ops, OsHandle file, const uint8_t* data, int64_t size) {
    while (size > 0) {
        const uint32_t piece = size > kChunkBytes ? kChunkBytes : static_cast<uint32_t>(size);
        if (!ops.write(file, data, piece)) return false;
        data += piece;
        size -= piece;
    }
    return true;
}

bool read_all(UndoFileOps& ops, OsHandle file, uint8_t* data, int64_t size) {
    while (size > 0) {
        const uint32_t piece = size > kChunkBytes ? kChunkBytes : static_cast<uint32_t>(size);
        uint32_t got = 0;
        // A short read counts as failure, so a file that ends early is rejected.
        if (!ops.read(file, data, piece, &got) || got != piece) return false;
        data += piece;
        size -= piece;
    }
    return true;
}

uint64_t next_serial(UndoHistory& history) {
    // One counter per history, so every image state gets a number not used before.
    return ++history.last_serial;
}

void delete_step(UndoFileOps& ops, const UndoStep& step) {
    // A step with no path has no file to delete.
    if (!step.path.empty()) ops.delete_file(step.path);
}

}  // namespace

UndoFileOps& portable_undo_file_ops() {
    // One shared instance serves every history that has no ops of its own.
    static PortableUndoFileOps ops;
    return ops;
}

UndoFileOps* set_undo_file_ops(UndoHistory& history, UndoFileOps* ops) {
    UndoFileOps* previous = history.file_ops;
    // Returns the previous ops so the caller can restore them; null means the portable ops.
    history.file_ops = ops;
    return previous;
}

UndoFileOps& undo_file_ops(const UndoHistory& history) {
    return history.file_ops ? *history.file_ops : portable_undo_file_ops();
}

bool step_header_valid(const StepHeader& header) {
    return header.width >= 1 && header.width <= kStepSideLimit && header.height >= 1 &&
           header.height <= kStepSideLimit && (header.bit_count == 8 || header.bit_count == 24);
}

int64_t step_stride_bytes(const StepHeader& header) {
    return row_stride_bytes(header.width, header.bit_count);
}

// Header bytes, plus the 256-entry palette for 8-bit images, plus one stride per row.
int64_t step_file_bytes(const StepHeader& header) {
    const int64_t palette = header.bit_count == 24 ? 0 : kStepPaletteBytes;
    return kStepHeaderBytes + palette + step_stride_bytes(header) * header.height;
}

// Writes width, height and bit count as little-endian int32s, then for 8-bit images 256 palette
// entries as blue, green, red, 0, then stride times height row bytes; a bad header, null rows or
// an 8-bit image without a palette fail before any file is opened.
bool write_step_file(UndoFileOps& ops, const std::u16string& path, const StepImage& image) {
    const StepHeader& h = image.header;
    if (!step_header_valid(h) || !image.bits || (h.bit_count == 8 && !image.palette)) return false;
    OsHandle file = ops.open_write(path);
    if (file == kClosedFile) return false;
    uint8_t head[kStepHeaderBytes + kStepPaletteBytes];
    put_i32(head, h.width);
    put_i32(head + 4, h.height);
    put_i32(head + 8, h.bit_count);
    uint32_t head_bytes = kStepHeaderBytes;
    if (h.bit_count == 8) {
        for (int i = 0; i < 256; ++i) {
            uint8_t* q = head + kStepHeaderBytes + 4 * i;
            q[0] = image.palette[i].blue;
            q[1] = image.palette[i].green;
            q[2] = image.palette[i].red;
            q[3] = 0;
        }
        head_bytes += kStepPaletteBytes;
    }
    const bool ok = write_all(ops, file, head, head_bytes) &&
                    write_all(ops, file, image.bits, step_stride_bytes(h) * h.height);
    // The file is closed whether or not the writes succeeded; on failure the caller deletes it.
    ops.close(file);
    return ok;
}

bool read_step_file(UndoFileOps& ops, const std::u16string& path, const StepRowsAllocator& allocate,
                    StepFile* out) {
    *out = StepFile{};
    OsHandle file = ops.open_read(path);
    if (file == kClosedFile) return false;
    bool ok = false;
    uint64_t length = 0;
    uint8_t head[kStepHeaderBytes];
    if (ops.size(file, &length) && read_all(ops, file, head, kStepHeaderBytes)) {
        StepHeader h;
        h.width = get_i32(head);
        h.height = get_i32(head + 4);
        h.bit_count = get_i32(head + 8);
        // The length must equal exactly what the header implies, so cut-short or padded files are
        // rejected before anything is allocated.
        if (step_header_valid(h) && length == static_cast<uint64_t>(step_file_bytes(h))) {
            uint8_t palette[kStepPaletteBytes];
            ok = h.bit_count == 24 || read_all(ops, file, palette, kStepPaletteBytes);
            if (ok && h.bit_count != 24) {
                for (int i = 0; i < 256; ++i) {
                    // Entries are read back in the order `write_step_file` stored them.
                    out->palette[i] = RgbQuad{palette[4 * i], palette[4 * i + 1], palette[4 * i + 2], 0};
                }
            }
            if (ok) {
                out->header = h;
                // The allocator receives the header and palette and returns the row buffer; a null
                // buffer fails the read.
                out->bits = allocate(h, out->palette);
                ok = out->bits && read_all(ops, file, out->bits, step_stride_bytes(h) * h.height);
            }
        }
    }
    ops.close(file);
    return ok;
}

UndoResult history_push_step(UndoHistory& history, const StepImage& image, const char16_t* step_name) {
    UndoFileOps& ops = undo_file_ops(history);
    // A push after an undo discards the redo steps past the current one, files included.
    while (history.step_count() > history.current_step + 1) {
        delete_step(ops, history.steps.back());
        history.steps.pop_back();
    }
    if (history.step_count() >= kUndoStepLimit) {
        delete_step(ops, history.steps.front());
        history.steps.erase(history.steps.begin());
        // Dropping the oldest step shifts every index down, so current_step is lowered to keep
        // naming the same step.
        --history.current_step;
    }
    std::u16string path;
    bool ok = ops.create_temp_file(&path);
    if (ok && !write_step_file(ops, path, image)) {
        ops.delete_file(path);
        ok = false;
    }
    if (!ok) {
        // On failure the shown image gets a serial that matches no step and not the saved one, so
        // it counts as unsaved.
        history.shown_serial = next_serial(history);
        return UndoResult::save_failed;
    }
    UndoStep step;
    step.path = path;
    step.name = step_name ? step_name : u"";
    // The first step records the image on show before its first change; every later one a
    // new image.
    step.serial = history.steps.empty() ? history.shown_serial : next_serial(history);
    // The first step keeps current_step at 0; after the trimming above, later steps move it to the
    // new last index.
    if (!history.steps.empty()) ++history.current_step;
    history.steps.push_back(step);
    history.shown_serial = step.serial;
    return UndoResult::ok;
}

UndoResult history_move(UndoHistory& history, int32_t delta, const StepHeader& shown,
                        const StepRowsAllocator& allocate, UndoMove* out) {
    *out = UndoMove{};
    // Example: current_step 2 with delta -1 reads step 1; a target outside the list returns
    // no_step.
    const int64_t target = static_cast<int64_t>(history.current_step) + delta;
    if (target < 0 || target >= history.step_count()) return UndoResult::no_step;
    const UndoStep& step = history.steps[static_cast<size_t>(target)];
    // The file is read before any history field changes, so a failed read leaves the current and
    // shown step as they were.
    if (!read_step_file(undo_file_ops(history), step.path, allocate, &out->image))
        return UndoResult::run_failed;
    const StepHeader& h = out->image.header;
    history.current_step = static_cast<int32_t>(target);
    history.shown_serial = step.serial;
    // Only step 0 that still carries the load's serial reports the loaded file's format; any other
    // state is reported as BMP.
    const bool loaded_image =
        target == 0 && history.loaded_serial != 0 && step.serial == history.loaded_serial;
    out->source_format = loaded_image ? history.start_format : kUndoFormatBmp;
    const int64_t palette_bytes = h.bit_count == 24 ? 0 : kStepPaletteBytes;
    // Example: 24-bit rows with stride 1200 and height 100 give 120054.
    out->file_size = static_cast<uint32_t>(step_stride_bytes(h) * h.height + palette_bytes + 54);
    out->source_bits = h.bit_count;
    out->size_changed = h.width != shown.width || h.height != shown.height;
    // A size change makes the current selection unusable, so it is kept only when width and height
    // match the shown image.
    out->keep_selection = !out->size_changed;
    return UndoResult::ok;
}

// Deletes every step file and sets one new serial as shown, saved and loaded, so a freshly loaded
// image counts as saved and a first step taken from it is later recognised as the loaded file.
void history_clear(UndoHistory& history, int32_t source_format) {
    UndoFileOps& ops = undo_file_ops(history);
    for (const UndoStep& step : history.steps) delete_step(ops, step);
    history.steps.clear();
    history.current_step = 0;
    history.start_format = source_format;
    history.shown_serial = next_serial(history);
    history.saved_serial = history.shown_serial;
    history.loaded_serial = history.shown_serial;
}

void history_mark_saved(UndoHistory& history) {
    // Marks the image now on show, whichever step it is, as the one saved.
    history.saved_serial = history.shown_serial;
}

bool history_unsaved(const UndoHistory& history) {
    // An undo or redo back to the saved state makes this false again, since serials belong to
    // states.
    return history.shown_serial != history.saved_serial;
}
