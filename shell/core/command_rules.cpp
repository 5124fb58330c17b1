/*
 * Decides from a snapshot of both views whether a main-window command may run, and turns command
 * ids into the numbers they select: a column count, a scroll step or a help dialog. It also sizes
 * thumbnail boxes, captions and cells in pixels, and keeps no state between calls.
 */
#include "shell/core/command_rules.h"

#include <algorithm>

#include "codecs/file_type.h"

namespace {

// A null view, a null entry array or a zero count all read as empty.
bool has_entries(const ViewState* view) {
    return view && view->entries && view->count > 0;
}
// A null view counts as idle, so a missing other view never blocks a command.
bool idle(const ViewState* view) {
    return !view || view->busy == kViewIdle;
}
bool has_marks(const ViewState* view) {
    return has_entries(view) && view->marked_count > 0;
}
// Compares the folder strings by content; false when either view is null.
bool same_folder(const ViewState* a, const ViewState* b) {
    return a && b && std::u16string(a->folder) == std::u16string(b->folder);
}

}  // namespace

bool command_allowed(int id, const CommandScene& s) {
    const ViewState* v = s.active;
    switch (id) {
        case kCommandComment: {
            // Only one marked entry can be commented, and the first selected entry must be PNG or
            // JPEG.
            if (!s.folder_valid || !has_entries(v) || v->marked_count != 1) return false;
            const int32_t first = first_selected_entry(*v);
            return first >= 0 && has_comment_type(v->entries[first]);
        }
        case kCommandProperties: return has_entries(v) && v->marked_count == 1;
        case kCommandDelete:
            if (!s.folder_valid || !idle(v) || !has_marks(v)) return false;
            // The other view's build still reads the files that would go.
            return idle(s.other) || !same_folder(v, s.other);
        case kCommandSelectAll: return has_entries(v) && idle(v);
        case kCommandPrintThumbnails: return s.folder_valid && v->folder[0] != 0 && has_entries(v);
        case kCommandRotateRight:
        case kCommandRotateLeft: return s.folder_valid && idle(v) && has_marks(v);
        case kCommandBatchConversion:
            // Both views must be idle and no batch thread may exist, not merely be running.
            return !s.batch_thread_exists && idle(v) && idle(s.other) && has_entries(v) && s.folder_valid;
        case kCommandBatchRename: return s.folder_valid && idle(v) && has_entries(v);
        case kCommandRegisterTools:
        case kCommandOptions: return !s.batch_running && idle(v) && idle(s.other);
        default: return true;
    }
}

SizePreset columns_box(int32_t body_width, int32_t columns) {
    if (columns < 1) columns = 1;
    // Example: 800 pixels in 4 columns gives c = 200, trimmed to 198, and d = 594 / 4 = 148. A
    // share under 34 gives 32, and any c up to 43 gives d = 32.
    int32_t c = body_width / columns;
    c = c >= 34 ? std::min(c - 2, 800) : 32;
    const int32_t d = 3 * c > 127 ? (3 * c) / 4 : 32;
    return SizePreset{c, d};
}

int32_t columns_for_command(int id) {
    switch (id) {
        // Only these seven ids map: 7512 gives 2 and 7530 gives 20, while 7515 gives 0.
        case 7512:
        case 7513:
        case 7514:
        case 7516:
        case 7518:
        case 7522:
        case 7530: return id - kCommandColumnsBase;
        default: return 0;
    }
}

int32_t caption_height(int32_t captions_shown, const int32_t lines[4]) {
    if (!captions_shown) return 0;
    int32_t shown = 0;
    // Counts the non-zero line flags: two lines shown give 28 pixels.
    for (int i = 0; i < 4; ++i)
        if (lines[i]) ++shown;
    return 14 * std::max(shown, 1);
}

CellSize cell_size(int32_t box_width, int32_t box_height, int32_t caption, int32_t edge_x, int32_t edge_y) {
    return CellSize{box_width + edge_x, box_height + caption + edge_y};
}

int32_t scroll_step_for_command(int id) {
    static constexpr int32_t kSteps[] = {6, 7, 2, 3, 0, 1};
    // Out-of-range ids return before indexing, so only offsets 0 to 5 are read.
    if (id < kCommandScrollFirst || id > kCommandScrollLast) return -1;
    return kSteps[id - kCommandScrollFirst];
}

int32_t help_dialog_for_command(int id) {
    static constexpr int32_t kDialogs[] = {6700, 6750, 6770, 6780, 6790};
    if (id < kCommandHelpMainWindow || id > kCommandHelpBatch) return 0;
    return kDialogs[id - kCommandHelpMainWindow];
}

bool has_comment_type(const FileEntry& entry) {
    // The type the file's first bytes gave when its thumbnail was made: a JPEG named ".png" has a
    // JPEG comment, and a file not yet read has no known type.
    const int32_t type = entry.load_info.format;
    return type == kFilePng || type == kFileJpeg;
}
