/*
 * Checks a name component against the target file system's rules, splits names into stem and
 * extension, joins and splits backslash paths within the path buffer bound, and places the rename
 * dialogs on screen. check_file_name tries its rules in a fixed order and reports the first one
 * broken: empty, too long, a reserved character, dots only, a trailing dot or blank, then a device
 * name. The split and path helpers return views into the caller's string, so their results live
 * only as long as that string does; only join_folder_name returns its own string.
 */
#include "dialogs/core/rename_names.h"

#include <array>

namespace {

// Folds only a to z; every other UTF-16 unit, accented letters included, comes back unchanged.
char16_t upper_ascii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

// Only `a` is folded, so `upper` must already be upper case; views of different lengths never
// match.
bool equals_upper(std::u16string_view a, std::u16string_view upper) {
    if (a.size() != upper.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper[i]) return false;
    return true;
}

// The device names are reserved whatever follows the first dot, and with trailing blanks.
bool reserved_device_name(std::u16string_view name) {
    // For "nul.txt" find gives 3 and the stem is "nul"; a name without a dot gets npos, and substr
    // then takes the whole name. Trailing blanks are then dropped, so "CON .txt" is tested as
    // "CON".
    std::u16string_view stem = name.substr(0, name.find(u'.'));
    while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
    static constexpr std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
    for (std::u16string_view device : kPlain)
        if (equals_upper(stem, device)) return true;
    // COM and LPT need exactly one digit from 1 to 9 after them, so "com1" matches but "COM0" and
    // "COM10" do not.
    if (stem.size() == 4 && stem[3] >= u'1' && stem[3] <= u'9')
        return equals_upper(stem.substr(0, 3), u"COM") || equals_upper(stem.substr(0, 3), u"LPT");
    return false;
}

}  // namespace

NameProblem check_file_name(std::u16string_view name) {
    if (name.empty()) return NameProblem::empty;
    // The limit counts UTF-16 units, so a name made of surrogate pairs reaches it with fewer
    // characters.
    if (name.size() > kRenameMaxNameChars) return NameProblem::too_long;
    for (char16_t c : name) {
        // Every control character below 0x20 is refused before the listed punctuation is tested.
        if (c < 0x20) return NameProblem::reserved_character;
        switch (c) {
            case u'\\':
            case u'/':
            case u':':
            case u'*':
            case u'?':
            case u'"':
            case u'<':
            case u'>':
            case u'|': return NameProblem::reserved_character;
            default: break;
        }
    }
    // Only the exact names "." and ".." land here; "..." is caught by the trailing-dot rule on the
    // next line.
    if (name == u"." || name == u"..") return NameProblem::dots_only;
    if (name.back() == u'.' || name.back() == u' ') return NameProblem::trailing_dot_or_space;
    // Only names that passed every other rule get here, so "CON." reports the trailing dot rather
    // than the device.
    if (reserved_device_name(name)) return NameProblem::reserved_device;
    return NameProblem::none;
}

std::u16string_view name_extension(std::u16string_view name) {
    // Scans forward and keeps the last dot, but a later blank or backslash resets it: "a.b c" has
    // no extension, while "a b.c" gives ".c" and "name." gives ".".
    size_t dot = std::u16string_view::npos;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == u'\\' || name[i] == u' ')
            dot = std::u16string_view::npos;
        else if (name[i] == u'.')
            dot = i;
    }
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

std::u16string_view name_without_extension(std::u16string_view name) {
    // Cuts the extension's length off the end, so "photo.jpg" gives "photo" and a name without an
    // extension comes back whole.
    return name.substr(0, name.size() - name_extension(name).size());
}

std::optional<std::u16string> join_folder_name(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    // An empty folder gives the bare name, with no leading backslash added.
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    path += name;
    // The + 1 is the terminator: a joined path of 259 units fits, one of 260 does not.
    if (path.size() + 1 > kRenamePathChars) return std::nullopt;
    return path;
}

std::u16string_view path_parent(std::u16string_view path) {
    while (path.size() > 3 && path.back() == u'\\') path.remove_suffix(1);
    const size_t slash = path.rfind(u'\\');
    // A path with no backslash has no folder part, and the result is empty.
    if (slash == std::u16string_view::npos) return {};
    // "C:\x" keeps its root's backslash: "C:" alone names the drive's current folder.
    if (slash == 2 && path.size() > 1 && path[1] == u':') return path.substr(0, 3);
    // For "C:\a\b" the last backslash is at 4, giving "C:\a".
    return path.substr(0, slash);
}

std::u16string_view path_last_component(std::u16string_view path) {
    while (path.size() > 3 && path.back() == u'\\') path.remove_suffix(1);
    const size_t slash = path.rfind(u'\\');
    // A path without any backslash is itself the last component.
    if (slash == std::u16string_view::npos) return path;
    return path.substr(slash + 1);
}

DialogPosition place_under_cell(const ScreenRect& cell, int32_t width, int32_t height,
                                const ScreenRect& work_area) {
    DialogPosition p;
    // Centres the dialog on the cell: a cell from 200 to 300 with a 300-wide dialog gives x = 200
    // + (100 - 300) / 2 = 100. The left clamp comes last, so it wins when the dialog is wider than
    // the work area.
    p.x = cell.left + (cell.right - cell.left - width) / 2;
    if (p.x > work_area.right - width) p.x = work_area.right - width;
    if (p.x < work_area.left) p.x = work_area.left;
    p.y = cell.bottom;
    // Only the bottom edge is tested; when the dialog would pass it, it goes directly above the
    // cell instead.
    if (p.y + height > work_area.bottom) p.y = cell.top - height;
    return p;
}

DialogPosition place_beside_tree(int32_t pane_right, int32_t item_top, int32_t height,
                                 const ScreenRect& work_area) {
    DialogPosition p;
    p.x = pane_right;
    // Only the bottom is clamped: an item top of 700 with height 200 and a work area bottom of 800
    // gives y = 600.
    p.y = item_top + height > work_area.bottom ? work_area.bottom - height : item_top;
    return p;
}
