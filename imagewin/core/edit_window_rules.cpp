/*
 * Holds the edit window's layout and state rules, with no window calls. It places the panes,
 * decides which scroll bars are needed and how far each scroll code moves, and maps the zoom track
 * along a square curve. It also hit-tests the tool groups, sets the save bar's buttons, keeps the
 * table of edit tools indexed by kind and derives each command's enabled and checked state. Each
 * function works only on its arguments and returns a result, except add_edit_tool_row, which
 * writes into the table it is given. edit_command_allowed is edit_command_state with a drag check
 * placed in front of it.
 */
#include "imagewin/core/edit_window_rules.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t non_negative(int32_t value) {
    return value < 0 ? 0 : value;
}

}  // namespace

// With kEditPaneBoth, each pane is cx/2 - 1 wide, one at the left edge and one at the right edge;
// e.g. cx 801 gives width 399 at x 0 and at x 402, leaving a 3-pixel gap. Any mode other than both
// or edited-only shows the first pane alone.
EditPaneLayout edit_pane_layout(int32_t mode, int32_t cx, int32_t cy, int32_t top) {
    EditPaneLayout layout;
    cx = non_negative(cx);
    // When top lies past cy the height is 0 rather than negative.
    const int32_t height = non_negative(cy - top);
    if (mode == kEditPaneBoth) {
        const int32_t width = non_negative(cx / 2 - 1);
        layout.first = {0, top, width, height, true};
        layout.edited = {cx - width, top, width, height, true};
    } else if (mode == kEditPaneEditedOnly) {
        layout.edited = {0, top, cx, height, true};
    } else {
        layout.first = {0, top, cx, height, true};
    }
    return layout;
}

// Each bar takes room from the other dimension, so the second bar is tested against the reduced
// space; e.g. width 500, height 300, a 490 x 400 image and bar_width 17 need a vertical bar, and
// 500 - 17 = 483 < 490 then needs the horizontal one too.
EditScrollBars edit_scroll_bars(int32_t width, int32_t height, int32_t display_width, int32_t display_height,
                                int32_t bar_width, int32_t bar_height) {
    EditScrollBars bars;
    width = non_negative(width);
    height = non_negative(height);
    // An image that fits both ways leaves both bars off.
    if (width >= display_width) {
        if (height < display_height) {
            // A vertical bar takes width; when the rest is too narrow the horizontal one is needed too.
            bars.vertical = true;
            bars.horizontal = width - bar_width < display_width;
        }
    } else {
        bars.horizontal = true;
        // This is the mirror case: the horizontal bar is always needed, and the vertical one as
        // well when the height left beside it is below the image height.
        bars.vertical = height - bar_height < display_height;
    }
    bars.client_width = non_negative(width - (bars.vertical ? bar_width : 0));
    bars.client_height = non_negative(height - (bars.horizontal ? bar_height : 0));
    return bars;
}

// Returns the unclamped delta of a scroll code, or 0 when clamping to 0..image_size - source_size
// would leave the position unchanged; e.g. position 90, limit 100 and a line down give target 100
// but return 20.
int32_t edit_scroll_delta(uint32_t code, const EditScrollInfo& info, int32_t image_size,
                          int32_t source_size) {
    int64_t delta = 0;
    switch (code) {
        case 0:  // SB_LINEUP
            delta = -20;
            break;
        case 1:  // SB_LINEDOWN
            delta = 20;
            break;
        case 2:  // SB_PAGEUP
            delta = -int64_t(info.page);
            break;
        case 3:  // SB_PAGEDOWN
            delta = info.page;
            break;
        case 5:  // SB_THUMBTRACK
            delta = int64_t(info.track) - info.position;
            break;
        case 6:  // SB_TOP
            delta = -int64_t(info.position);
            break;
        case 7:  // SB_BOTTOM
            delta = int64_t(info.maximum) - info.position;
            break;
        default:  // SB_THUMBPOSITION, SB_ENDSCROLL and unknown codes
            return 0;
    }
    // An image no larger than the source gives a limit of 0, so from position 0 every code returns
    // 0.
    const int64_t limit = std::max<int64_t>(0, int64_t(image_size) - source_size);
    const int64_t target = std::clamp<int64_t>(int64_t(info.position) + delta, 0, limit);
    if (target == info.position) return 0;
    // The sums are done in int64_t so that large positions plus a page cannot overflow, and the
    // result is narrowed only after a move was confirmed.
    return int32_t(delta);
}

// Along the square curve, positions near 0 change the percent in small steps and those near the
// end in large ones.
int32_t zoom_track_to_percent(int32_t position) {
    const int64_t p = std::clamp(position, 0, kZoomTrackMax);
    // (p / 180)^2 x 990, rounded half away from zero, in integers.
    const int64_t scale = int64_t(kZoomTrackMax) * kZoomTrackMax;
    // Adding scale before dividing by 2 * scale adds one half, and since every term is
    // non-negative this rounds half up. E.g. p at half of kZoomTrackMax gives (495 + 1) / 2 = 248,
    // and p at kZoomTrackMax gives 1981 / 2 = 990.
    const int64_t rounded = (p * p * 990 * 2 + scale) / (2 * scale);
    return int32_t(std::min<int64_t>(rounded + kZoomPercentMin, kZoomPercentMax));
}

int32_t zoom_percent_to_track(int32_t percent) {
    const int32_t z = clamp_zoom_percent(percent);
    // This is the inverse of zoom_track_to_percent through a square root; e.g. kZoomPercentMin +
    // 990 gives sqrt(1), the end of the track.
    const double position = std::round(std::sqrt(double(z - kZoomPercentMin) / 990.0) * kZoomTrackMax);
    return std::clamp(int32_t(position), 0, kZoomTrackMax);
}

int32_t clamp_zoom_percent(int32_t percent) {
    return std::clamp(percent, kZoomPercentMin, kZoomPercentMax);
}

// Returns the id of the first group whose rectangle holds the point, skipping the group whose id
// is except; right and bottom edges fall outside, and 0 means no group.
int32_t tool_group_at(const ToolGroupRect (&rects)[kToolGroupCount], int32_t x, int32_t y, int32_t except) {
    for (int32_t i = 0; i < kToolGroupCount; ++i) {
        const ToolGroupRect& r = rects[i];
        if (kToolGroupIds[i] == except) continue;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return kToolGroupIds[i];
    }
    return 0;
}

namespace {

uint8_t check_state(bool checked) {
    return checked ? kButtonChecked : kButtonEnabled;
}

// Sets every slot whose id matches; an id missing from kSaveBarButtons is ignored without an
// error.
void set_button(SaveBarLayout& layout, uint16_t id, uint8_t state) {
    for (int32_t i = 0; i < kSaveBarButtonCount; ++i)
        if (kSaveBarButtons[i] == id) layout.buttons[i] = state;
}

}  // namespace

// Every button starts hidden and each format case shows only its own, while the dither and
// save-preview buttons are set for all formats. Quality and size are never enabled together, since
// a size_limit of 0 picks quality.
SaveBarLayout save_bar_layout(const SaveBarInput& in) {
    SaveBarLayout layout;
    std::fill(std::begin(layout.buttons), std::end(layout.buttons), kButtonHidden);
    set_button(layout, 8600, check_state(in.dither_mode == 0));
    set_button(layout, 8330, in.has_image ? kButtonEnabled : kButtonGreyed);
    layout.quality_enabled = in.size_limit == 0;
    layout.size_enabled = in.size_limit != 0;
    switch (in.format) {
        case kSavePng:
            set_button(layout, 8610, check_state(in.transparent != 0));
            set_button(layout, 8630, check_state(in.interlace != 0));
            set_button(layout, 8620, check_state(in.write_gamma != 0));
            set_button(layout, 8670, check_state(in.comment != 0));
            layout.colour_box = true;
            layout.gamma_edit = true;
            layout.png_controls = true;
            // The filter is enabled only for a 24-bit target or a greyscale image.
            layout.filter_enabled = in.target_bits == 24 || in.greyscale != 0;
            break;
        case kSaveJpeg: {
            set_button(layout, 8631, check_state(in.progressive != 0));
            set_button(layout, 8670, check_state(in.comment != 0));
            // Buttons 8640..8642 match jpeg_sampling 0..2, and a greyscale image greys out all
            // three.
            for (int32_t i = 0; i < 3; ++i)
                set_button(layout, uint16_t(8640 + i),
                           in.greyscale != 0 ? kButtonGreyed : check_state(in.jpeg_sampling == i));
            layout.quality_controls = true;
            layout.size_controls = true;
            break;
        }
        case kSaveGif:
            set_button(layout, 8610, check_state(in.transparent != 0));
            set_button(layout, 8630, check_state(in.interlace != 0));
            layout.colour_box = true;
            layout.colour_box_before = true;
            break;
        case kSaveJpegLossless:
            set_button(layout, 8631, check_state(in.progressive != 0));
            // Buttons 8650..8652 match jpeg_markers 0..2, so exactly one of them reads as checked
            // when the value is in that range.
            for (int32_t i = 0; i < 3; ++i)
                set_button(layout, uint16_t(8650 + i), check_state(in.jpeg_markers == i));
            set_button(layout, 8660, check_state(in.jpeg_trim != 0));
            // The bit-depth control is disabled only while an image with an 8-bit source is
            // loaded.
            layout.bit_depth_enabled = !(in.has_image && in.source_bits == 8);
            break;
        default:  // BMP, TIFF
            break;
    }
    return layout;
}

namespace {

// The ranges are inclusive; on a hit, live is set when given, and on a miss it is left unchanged.
bool panel_holds(const EditPanelIds& panel, int32_t id, bool* live) {
    for (int32_t i = 0; i < panel.count; ++i) {
        const EditPanelIdRange& range = panel.ranges[i];
        if (id >= range.first && id <= range.last) {
            if (live) *live = range.live;
            return true;
        }
    }
    return false;
}

}  // namespace

// Rejects a kind outside 1..kEditToolKindLimit, a command of 0, and a command that a different
// kind already holds. Adding the same kind again overwrites its row.
bool add_edit_tool_row(EditToolRows* rows, const EditToolRow& row) {
    if (!rows || row.kind < 1 || row.kind > kEditToolKindLimit || row.command == 0) return false;
    const int32_t holder = edit_tool_for_command(*rows, row.command);
    if (holder != 0 && holder != row.kind) return false;
    rows->by_kind[row.kind] = row;
    return true;
}

const EditToolRow* edit_tool_row(const EditToolRows& rows, int32_t kind) {
    if (kind < 1 || kind > kEditToolKindLimit) return nullptr;
    const EditToolRow& row = rows.by_kind[kind];
    // A slot counts as present only when its stored kind equals its index.
    return row.kind == kind ? &row : nullptr;
}

// Searches the kinds from the lowest up and returns 0 when no row opens id.
int32_t edit_tool_for_command(const EditToolRows& rows, int32_t id) {
    for (int32_t kind = 1; kind <= kEditToolKindLimit; ++kind) {
        const EditToolRow* row = edit_tool_row(rows, kind);
        if (row && row->command == id) return kind;
    }
    return 0;
}

// Unlike panel_holds, this clears live when no panel holds the id.
int32_t edit_panel_command_tool(const EditToolRows& rows, int32_t id, bool* live) {
    for (int32_t kind = 1; kind <= kEditToolKindLimit; ++kind) {
        const EditToolRow* row = edit_tool_row(rows, kind);
        if (row && panel_holds(row->panel, id, live)) return kind;
    }
    if (live) *live = false;
    return 0;
}

// Two tools share a panel only when both rows exist and point at the same non-null range array.
bool edit_tool_panel_matches(const EditToolRows& rows, int32_t open_kind, int32_t owner_kind) {
    const EditToolRow* open = edit_tool_row(rows, open_kind);
    const EditToolRow* owner = edit_tool_row(rows, owner_kind);
    return open && owner && open->panel.ranges && open->panel.ranges == owner->panel.ranges;
}

// The first check that applies decides. A missing one-shot disables the command outright;
// tool-opening commands come next, then id ranges, then single ids. An id none of them covers
// keeps EditCommandState's defaults.
EditCommandState edit_command_state(int32_t id, const EditCommandContext& c) {
    const bool no_tool = c.tool_kind == kToolNone;
    const bool image = c.has_image;
    const bool file = no_tool && image && c.named;
    const EditToolRow* open = c.tools ? edit_tool_row(*c.tools, c.tool_kind) : nullptr;
    // The open tool holds the view except while trimming is being adjusted.
    const bool view_held = open && open->holds_view && c.trimming_state != kTrimmingAdjusting;
    const bool strokes = open && open->stroke_history;
    EditCommandState state;
    const int32_t one_shot = edit_one_shot_index(id);
    // missing_one_shots is a bit mask indexed by edit_one_shot_index, e.g. index 3 tests bit 3.
    if (one_shot >= 0 && (c.missing_one_shots >> one_shot) & 1u) {
        state.enabled = false;
        return state;
    }
    if (const int32_t kind = c.tools ? edit_tool_for_command(*c.tools, id) : 0) {
        // A tool can open only when no tool is open, an image is loaded and its kind's bit in
        // missing_kinds is clear. It reads as checked only for tools marked checked_with_selection
        // while a selection mask exists.
        state.enabled = no_tool && image && !((c.missing_kinds >> kind) & 1u);
        state.checked = edit_tool_row(*c.tools, kind)->checked_with_selection && c.selection_mask;
        return state;
    }
    if (id >= 7311 && id <= 7318) {
        state.enabled = no_tool;
        return state;
    }
    if (id >= 8010 && id <= 8013) {
        state.enabled = no_tool && image;
        return state;
    }
    if ((id >= 8110 && id <= 8112) || (id >= 8120 && id <= 8125) || id == 8130 || id == 8131 || id == 8140 ||
        id == 8141) {
        state.enabled = image;
        return state;
    }
    if (id >= 8211 && id <= 8215) {
        // Ids 8211..8215 match background_index 0..4.
        state.checked = c.background_index == id - 8211;
        return state;
    }
    if (id >= 8230 && id <= 8232) {
        state.enabled = !view_held;
        // Ids 8230..8232 match pane_mode 0..2 and are disabled while a tool holds the view.
        state.checked = c.pane_mode == id - 8230;
        return state;
    }
    switch (id) {
        case 8000:
        case 8031: state.enabled = file; break;
        case 8030:
        case 8032: state.enabled = file && c.has_path; break;
        case 8040:
        case 8041:
            // The transform rewrites the file in place: it needs the file and a folder no batch uses.
            state.enabled = file && c.has_path && c.jpeg_source && !c.folder_in_batch;
            break;
        case 8050: state.enabled = file && c.has_path && !c.folder_in_batch; break;
        case 8060:
            // Only JPEG and PNG files hold a comment the dialog can show.
            state.enabled = no_tool && image && (c.jpeg_source || c.png_source);
            state.checked = state.enabled && c.flag_comment;
            break;
        case 8061: state.enabled = no_tool && image && c.flag_metadata; break;
        case 8321: state.enabled = no_tool && c.clipboard_dib; break;
        case 8670: state.enabled = no_tool; break;
        case 8070:
        case 8310:
        case 8311:
        case 8320:
        case 8330:
        case 8414:
        case 8415:
        case 8416:
        case 8417:
        case 8418:
        case 8422:
        case 8430:
        case 8445:
        case 8447:
        case 8610: state.enabled = no_tool && image; break;
        case 8150:
            state.enabled = !(open && open->owns_selection_display);
            state.checked = state.enabled && c.selection_display;
            break;
        case 8220: state.checked = c.scroll_bars; break;
        case 8300:
        case 8301: state.enabled = image && c.wider_than_view; break;
        case 8302:
        case 8303: state.enabled = image && c.taller_than_view; break;
        // Undo and redo are enabled whenever the open tool keeps a stroke history, whatever the
        // image history holds.
        case 8401: state.enabled = strokes || (no_tool && image && c.history_current > 0); break;
        case 8402:
            state.enabled = strokes || (no_tool && image && c.history_current + 1 < c.history_count);
            break;
        case 8403:
            // Moving the history under an open tool would swap the image the tool works on.
            state.enabled = no_tool && image && c.history_count > 0;
            break;
        case 8405: state.enabled = c.selection_copy; break;
        case 8600: state.checked = c.dither; break;
        case 9000:
        // These two are enabled only while a tool is open.
        case 9001: state.enabled = !no_tool; break;
        case 8020:
        case 8100:
        case 8101:
        case 8200:
        case 8201:
        case 8203:
            state.enabled = false;  // the single view's
            break;
        default: break;
    }
    return state;
}

bool edit_command_allowed(int32_t id, const EditCommandContext& context) {
    // While a drag is in progress every command is refused, whatever its state.
    if (context.drag_mode != 0) return false;
    return edit_command_state(id, context).enabled;
}
