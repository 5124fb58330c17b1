/*
 * Connects the core undo history to the Windows image window. A system-backed UndoFileOps writes
 * and reads each step's file in the temporary folder. The three wrappers run the core push, move
 * and clear on the global EditState. history_move gives the core an allocator that creates a DIB
 * section, so the step's rows are read straight into the bitmap that is then installed as the edit
 * image; if the move fails, that bitmap is deleted. Each failure becomes a message box in the
 * image window through undo_error_box_code.
 */
#include "imagewin/undo_history.h"

#include <windows.h>

#include <cstring>

#include "codecs/file_type.h"
#include "common/win/dib_section.h"
#include "common/win/error_message.h"
#include "common/win/wide_text.h"
#include "imagewin/edit_state.h"

namespace {

HANDLE as_handle(OsHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

OsHandle from_handle(HANDLE h) {
    // INVALID_HANDLE_VALUE is folded into kClosedFile, so callers test a single sentinel, and
    // close skips it.
    return h == INVALID_HANDLE_VALUE ? kClosedFile : reinterpret_cast<OsHandle>(h);
}

class SystemUndoFileOps : public UndoFileOps {
public:
    bool create_temp_file(std::u16string* path) override {
        wchar_t folder[MAX_PATH + 1] = {};
        const DWORD n = GetTempPathW(MAX_PATH, folder);
        // Zero means failure. A value above MAX_PATH is the length the path would need, so the
        // buffer holds nothing usable.
        if (n == 0 || n > MAX_PATH) return false;
        wchar_t name[MAX_PATH] = {};
        // With unique number 0 the system picks the name and creates the empty file, so the name
        // is reserved before open_write truncates it with CREATE_ALWAYS.
        if (!GetTempFileNameW(folder, L"tmp", 0, name)) return false;
        *path = reinterpret_cast<const char16_t*>(name);
        return true;
    }

    OsHandle open_write(const std::u16string& path) override {
        return from_handle(CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_TEMPORARY, nullptr));
    }

    bool write(OsHandle file, const void* data, uint32_t size) override {
        DWORD written = 0;
        // A short write counts as failure, so a step file is either written whole or reported as
        // failed.
        return WriteFile(as_handle(file), data, size, &written, nullptr) && written == size;
    }

    OsHandle open_read(const std::u16string& path) override {
        return from_handle(CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    bool size(OsHandle file, uint64_t* size) override {
        DWORD high = 0;
        const DWORD low = GetFileSize(as_handle(file), &high);
        // INVALID_FILE_SIZE can also be the low word of a large file; only GetLastError tells the
        // two cases apart.
        if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
        *size = (uint64_t(high) << 32) | low;
        return true;
    }

    bool read(OsHandle file, void* buffer, uint32_t size, uint32_t* got) override {
        DWORD n = 0;
        const BOOL ok = ReadFile(as_handle(file), buffer, size, &n, nullptr);
        *got = n;
        // got is set even on failure. At end of file the call succeeds with got below size, so the
        // caller must compare the two.
        return ok != FALSE;
    }

    void close(OsHandle file) override {
        if (file != kClosedFile) CloseHandle(as_handle(file));
    }

    void delete_file(const std::u16string& path) override { DeleteFileW(wide(path)); }
};

}  // namespace

UndoFileOps& system_undo_file_ops() {
    // A single process-wide instance is built on the first call; it keeps no state between calls.
    static SystemUndoFileOps ops;
    return ops;
}

bool history_push_step(const char16_t* step_name) {
    EditState& s = g_edit_state;
    if (!edit_image_loaded()) return false;
    // The image on show is recorded, not the one in the file.
    const UndoResult result = history_push_step(s.history, shown_step_image(), step_name);
    if (result == UndoResult::ok) return true;
    report_view_error(s.image_window, undo_error_box_code(result));
    return false;
}

bool history_move(int32_t delta, bool* size_changed) {
    EditState& s = g_edit_state;
    *size_changed = false;
    StepHeader shown;
    shown.width = s.image.width;
    shown.height = s.image.height;
    shown.bit_count = s.image.bit_count;
    HBITMAP bitmap = nullptr;
    // The rows are read straight into the DIB section that becomes the image.
    const StepRowsAllocator allocate = [&](const StepHeader& h, const RgbQuad* palette) -> uint8_t* {
        void* bits = nullptr;
        // The palette is passed only at 8 bits; other depths get no colour table.
        bitmap = create_dib(h.width, h.height, h.bit_count, h.bit_count == 8 ? palette : nullptr, &bits);
        return static_cast<uint8_t*>(bits);
    };
    UndoMove move;
    const UndoResult result = history_move(s.history, delta, shown, allocate, &move);
    if (result != UndoResult::ok) {
        // The allocator may have run before the failure, and its bitmap would otherwise have no
        // owner.
        if (bitmap) DeleteObject(bitmap);
        const int code = undo_error_box_code(result);
        // A negative code shows no box; the caller only sees false.
        if (code >= 0) report_view_error(s.image_window, code);
        return false;
    }
    // The step is installed as a LoadedImage whose pixels and bitmap are the allocator's DIB; the
    // resolution is carried over from the current image, not taken from the step.
    LoadedImage image = {};
    image.info.size = sizeof(BITMAPINFOHEADER);
    image.info.width = move.image.header.width;
    image.info.height = move.image.header.height;
    image.info.planes = 1;
    image.info.bit_count = uint16_t(move.image.header.bit_count);
    std::memcpy(image.palette, move.image.palette, sizeof image.palette);
    image.format = move.source_format;
    image.pixels = move.image.bits;
    image.bitmap = reinterpret_cast<OsHandle>(bitmap);
    image.file_size = move.file_size;
    image.source_bits = move.source_bits;
    image.info.x_pels_per_meter = s.image.x_resolution;
    image.info.y_pels_per_meter = s.image.y_resolution;
    (void)install_edit_image(image, false, !move.keep_selection);
    (void)take_format_flags(s.image);
    (void)set_current_image_info(image, nullptr, kHistoryLeave, nullptr, kResetAllSaveChoices);
    *size_changed = move.size_changed;
    return true;
}

void history_clear() {
    // The current image's source format is passed along with the history.
    history_clear(g_edit_state.history, g_edit_state.image.source_format);
}
