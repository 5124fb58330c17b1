// What makes a file or folder name usable on the target system, and the bounded joins and
// splits of the names the rename dialogs build. Names reach these dialogs from the user's typing
// and from the names of other files (an Exif date, a view's list), so every one is checked
// before the shell is asked to rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/core/settings_slots.h"

// Path buffers hold 260 characters, the terminator included.
constexpr size_t kRenamePathChars = 260;
// The longest single name component the file systems take.
constexpr size_t kRenameMaxNameChars = 255;

enum class NameProblem : int32_t {
    none = 0,
    empty,
    too_long,
    reserved_character,  // \ / : * ? " < > | or a control character
    reserved_device,     // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension
    trailing_dot_or_space,
    dots_only,  // "." and ".."
};

// Checks one name component (no folder part).
NameProblem check_file_name(std::u16string_view name);
inline bool file_name_valid(std::u16string_view name) {
    return check_file_name(name) == NameProblem::none;
}

// The extension as the shell's path helpers find it: from the last dot of the name to its end,
// unless a blank or a backslash follows that dot; empty when there is none.
std::u16string_view name_extension(std::u16string_view name);
// The name without that extension.
std::u16string_view name_without_extension(std::u16string_view name);

// folder + "\" (unless the folder ends in one) + name, when the result fits a path buffer with
// its terminator; nothing otherwise.
std::optional<std::u16string> join_folder_name(std::u16string_view folder, std::u16string_view name);
// The folder part of a path (without the trailing backslash, "C:\" kept whole) and its last
// component; an empty component for a path without one.
std::u16string_view path_parent(std::u16string_view path);
std::u16string_view path_last_component(std::u16string_view path);

struct DialogPosition {
    int32_t x = 0;
    int32_t y = 0;
};
// The file rename dialog under the marked file's cell, centred on it and kept inside the work
// area sideways; above the cell when below it would reach past the work area's bottom.
DialogPosition place_under_cell(const ScreenRect& cell, int32_t width, int32_t height,
                                const ScreenRect& work_area);
// The folder commands' dialog at the tree pane's right edge, level with the item's top but no
// lower than the work area allows.
DialogPosition place_beside_tree(int32_t pane_right, int32_t item_top, int32_t height,
                                 const ScreenRect& work_area);
