/*
 * Performs the fixed quarter turns and flips on the current image and keeps
 * save_choices.lossless_operation, the state that tells whether a JPEG was only turned or flipped.
 * rotate_flip_image maps the command to an operation type 1..5, draws into a new DIB of the right
 * shape and installs it as one undo step. update_orientation_state advances the state through
 * next_orientation_state.
 */
#include "tools/rotate_fixed.h"

#include "tools/core/tool_texts.h"
#include "tools/core/transform_rules.h"
#include "tools/transform_frame.h"

namespace {

const char16_t* step_name(int32_t type) {
    static const char16_t* const kNames[] = {kTurn90Step, kTurn180Step, kTurn270Step, kMirrorStep, kFlipStep};
    // type starts at 1, so kNames[type - 1]; rotate_flip_image passes only types 1..5.
    return kNames[type - 1];
}

}  // namespace

bool update_orientation_state(int32_t type) {
    EditState& s = g_edit_state;
    const int32_t next = next_orientation_state(s.save_choices.lossless_operation, type);
    if (next < 0) {
        s.image.source_format = 1;
        return false;
    }
    s.save_choices.lossless_operation = next;
    return true;
}

bool rotate_flip_image(int32_t command) {
    EditState& s = g_edit_state;
    HWND owner = s.image_window;
    if (command < kCmdRotate90Right || command > kCmdFlipTopBottom) {
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    if (!edit_image_loaded()) return false;
    const int32_t type = command - kCmdRotate90Right + 1;
    const bool quarter = type == kRotate90 || type == kRotate270;
    // Quarter turns swap the sides: a 640 x 480 image gives a 480 x 640 result.
    const int32_t width = quarter ? s.image.height : s.image.width;
    const int32_t height = quarter ? s.image.width : s.image.height;
    const int32_t bits = s.image.bit_count;
    LoadedImage result;
    HBITMAP bitmap = create_result_dib(width, height, bits, &result);
    if (!bitmap) {
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const DibPair pair{s.image.width, s.image.height, s.bits, result.pixels};
    if (!rotate_flip_pixels(pair, type, bits)) {
        DeleteObject(bitmap);
        show_view_error(owner, kErrorImageDisplay);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return false;
    }
    bool changed = false;
    // The JPEG branch needs a state to move to; otherwise the pixels are committed as an ordinary
    // edit.
    if (s.image.source_format == 3 && next_orientation_state(s.save_choices.lossless_operation, type) >= 0) {
        // Still the JPEG file, only turned: the lossless save can turn the file the same way, so
        // its format, resolution and file size stay.
        LoadedImage described = result;
        described.format = s.image.source_format;
        described.file_size = static_cast<uint32_t>(s.image.file_size);
        described.source_bits = s.image.source_bits;
        described.info.x_pels_per_meter = s.image.x_resolution;
        described.info.y_pels_per_meter = s.image.y_resolution;
        if (install_edit_image(result, true, true) == UndoResult::ok) {
            (void)update_orientation_state(type);
            (void)set_current_image_info(described, nullptr, kHistoryPush, step_name(type), 0);
            changed = true;
        } else {
            DeleteObject(bitmap);
        }
    } else {
        // Here a JPEG had no fitting state, so update_orientation_state fails and marks the image
        // as format 1.
        if (s.image.source_format == 3) (void)update_orientation_state(type);
        result.source_bits = bits;
        changed = commit_tool_result(result, true, step_name(type));
        if (changed) {
            // Each change committed outside the JPEG branch resets the orientation state to 0.
            s.save_choices.lossless_operation = 0;
        } else {
            DeleteObject(bitmap);
        }
    }
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return changed;
}
