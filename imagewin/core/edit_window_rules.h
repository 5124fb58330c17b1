// The edit window's pure rules: where its two panes go, which scroll bars a view needs, how a
// scroll code moves the view, the zoom trackbar's scale, what the save bar shows per format,
// the rows in which the edit tools tell the window what it does for them, and the one table
// that decides both a command's menu or button state and whether the command runs at all, so
// that a key cannot run what the menu greys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagewin/core/image_window_ids.h"
#include "imagewin/core/save_settings.h"

// ---- Panes ----

constexpr int32_t kEditPaneBoth = 0;
constexpr int32_t kEditPaneFirstOnly = 1;
constexpr int32_t kEditPaneEditedOnly = 2;

struct EditPaneRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool shown = false;
};

struct EditPaneLayout {
    EditPaneRect first;   // pane 710, the current image
    EditPaneRect edited;  // pane 711, the open tool's result
};

// The panes below the bars (`top`, the rebar's bottom) in a frame client of cx x cy. Side by
// side each pane is (cx / 2) - 1 wide, the edited one flush right. Sizes never go negative.
EditPaneLayout edit_pane_layout(int32_t mode, int32_t cx, int32_t cy, int32_t top);

// ---- Scroll bars ----

struct EditScrollBars {
    bool vertical = false;
    bool horizontal = false;
    int32_t client_width = 0;  // the view client: the full client less the bars shown
    int32_t client_height = 0;
};

// Which bars a full client of width x height needs for a displayed image of dw x dh, with a
// vertical bar `bar_width` wide and a horizontal bar `bar_height` high.
EditScrollBars edit_scroll_bars(int32_t width, int32_t height, int32_t display_width, int32_t display_height,
                                int32_t bar_width, int32_t bar_height);

struct EditScrollInfo {
    int32_t position = 0;
    int32_t page = 0;
    int32_t maximum = 0;
    int32_t track = 0;
};

// The move one SB_ code asks for (image pixels): 0 for SB_THUMBPOSITION, SB_ENDSCROLL and codes
// outside 0-7, and 0 when the clamped position would not change. `image_size` and
// `source_size` bound the new position to 0 .. image_size - source_size.
int32_t edit_scroll_delta(uint32_t code, const EditScrollInfo& info, int32_t image_size, int32_t source_size);

// ---- Zoom trackbar ----

constexpr int32_t kZoomTrackMax = 180;
constexpr int32_t kZoomPercentMin = 10;
constexpr int32_t kZoomPercentMax = 1000;

// Position 0-180 to a zoom percent 10-1000 (quadratic, so that small zooms get most of the track).
int32_t zoom_track_to_percent(int32_t position);
// A zoom percent to the nearest track position, clamped to 0-180.
int32_t zoom_percent_to_track(int32_t percent);
// The zoom edit's text value clamped to what the view takes.
int32_t clamp_zoom_percent(int32_t percent);

// ---- Tool-group buttons ----

// The four drop-down buttons of the tool-tab toolbar, in bar order: 8400, 8410, 8420, 8440.
constexpr int32_t kToolGroupCount = 4;
constexpr int32_t kToolGroupIds[kToolGroupCount] = {kCmdToolGroupEdit, kCmdToolGroupTransform,
                                                    kCmdToolGroupCorrect, kCmdToolGroupProcess};

struct ToolGroupRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;  // exclusive, as TB_GETRECT gives it
    int32_t bottom = 0;
};

// The tool-group button under toolbar point (x, y), skipping `except` (the button whose popup is
// open, or -1); 0 when none. The rows above and below the buttons belong to none of them.
int32_t tool_group_at(const ToolGroupRect (&rects)[kToolGroupCount], int32_t x, int32_t y, int32_t except);

// ---- Save bar ----

// TB_SETSTATE values.
constexpr uint8_t kButtonEnabled = 4;
constexpr uint8_t kButtonChecked = 5;
constexpr uint8_t kButtonHidden = 8;
constexpr uint8_t kButtonGreyed = 16;

struct SaveBarInput {
    SaveFormat format = kSaveBmp;
    bool has_image = false;
    int32_t target_bits = 24;
    int32_t greyscale = 0;
    int32_t source_bits = 24;  // of the loaded image
    int32_t dither_mode = 0;
    int32_t transparent = 0;
    int32_t interlace = 0;
    int32_t write_gamma = 0;
    int32_t progressive = 0;
    int32_t jpeg_sampling = 0;
    int32_t jpeg_markers = 0;
    int32_t jpeg_trim = 0;
    int32_t comment = 0;
    int32_t size_limit = 0;
};

// Which of the save bar's buttons and controls show, and how.
constexpr int32_t kSaveBarButtonCount = 14;
constexpr uint16_t kSaveBarButtons[kSaveBarButtonCount] = {8600, 8330, 8610, 8630, 8620, 8640, 8641,
                                                           8642, 8650, 8651, 8652, 8631, 8670, 8660};

struct SaveBarLayout {
    // TB state of each button, in the order of kSaveBarButtons.
    uint8_t buttons[kSaveBarButtonCount] = {};
    bool png_controls = false;       // 742, 743, 744
    bool filter_enabled = false;     // 744
    bool quality_controls = false;   // 745, 746
    bool size_controls = false;      // 747-750
    bool quality_enabled = false;    // 745, 746 (size limit off)
    bool size_enabled = false;       // 748-750 (size limit on)
    bool colour_box = false;         // 751
    bool colour_box_before = false;  // GIF: in front of the PNG controls' place
    bool gamma_edit = false;         // 752
    bool bit_depth_enabled = true;   // 741
};

SaveBarLayout save_bar_layout(const SaveBarInput& in);

// ---- Edit tools ----

// The open tool (0 when none is). The numbers are the tools' keys in the window's tables and
// are stored nowhere.
enum EditToolKind : int32_t {
    kToolNone = 0,
    kToolSelection = 1,
    kToolPaint = 2,
    kToolPartialCorrection = 3,
    kToolText = 4,
    kToolTrimming = 5,
    kToolResize = 6,
    kToolRotation = 7,
    kToolHistogramCorrection = 8,
    kToolShadowHighlight = 9,
    kToolGamma = 10,
    kToolBrightness = 11,
    kToolContrast = 12,
    kToolColourBalance = 13,
    kToolHueSaturation = 14,
    kToolColourReplace = 15,
    kToolUnsharpMask = 16,
    kToolBlur = 17,
    kToolSoftFocus = 18,
    kToolNoiseRemoval = 19,
    kToolColourFilter = 20,
    kToolMosaic = 21,
    kToolDiffuse = 22,
    kToolEmboss = 23,
    kToolPosterize = 24,
};

// The highest kind a tool may register: kinds index the window's tables and are the bits of
// EditCommandContext::missing_kinds.
constexpr int32_t kEditToolKindLimit = 31;

// The trimming tool's sub-state (EditToolHost::trimming_state) in which a finished rectangle is
// adjusted; in any other a tool that holds the view refuses what would move the view under
// the rectangle being drawn.
constexpr int32_t kTrimmingAdjusting = 3;

// Control ids first-last of a tool's panel. A `live` control's commands pass only while the
// program is not writing its own fields.
struct EditPanelIdRange {
    uint16_t first;
    uint16_t last;
    bool live;
};

// The control ids of a tool's panel. Tools that name the same list share one panel (the
// gamma, brightness and contrast tools).
struct EditPanelIds {
    const EditPanelIdRange* ranges = nullptr;
    int32_t count = 0;

    constexpr EditPanelIds() = default;
    template <size_t N>
    constexpr EditPanelIds(const EditPanelIdRange (&list)[N]) : ranges(list), count(int32_t(N)) {}
};

// Where a tool's item goes: the tool-group menu of button `group` (kCmdToolGroupEdit ...), in
// increasing `order` among the group's items (the window's own items sit at multiples of 10:
// 10 for the first, 20 for the second ...), after a separator when `separator_before`.
struct EditMenuPlace {
    int32_t group = 0;
    int32_t order = 0;
    bool separator_before = false;
};

// What a tool tells the window about itself when it registers: the window does nothing for a
// kind that its row does not say.
struct EditToolRow {
    int32_t kind = kToolNone;     // EditToolKind, or a number of its own up to kEditToolKindLimit
    uint16_t command = 0;         // opens it: its menu item and its key
    const char16_t* label = u"";  // the item's text, for as long as the program runs
    EditMenuPlace menu;
    EditPanelIds panel;
    int32_t pane_mode = kEditPaneEditedOnly;  // set when it opens
    int32_t start_arg = 0;                    // handed to its start
    bool resets_zoom = false;                 // an applied result may change the image's size
    // False: cancelling never runs its finish, and applying shows "wait..." and the wait cursor
    // first.
    bool finish_on_cancel = true;
    bool overlay = false;                  // the edited pane calls its draw_overlay after painting
    bool mouse = false;                    // takes the edited pane's presses, releases and moves
    bool moves_need_left_button = false;   // and of the moves only those with the left button down
    bool mouse_leave = false;              // is told when the mouse leaves the edited pane
    bool right_press_hides_brush = false;  // a right press moves its brush beyond the view
    bool stroke_history = false;           // undo and redo step its strokes while it is open
    // Picks colours from the first view: Esc and the window's deactivation end a pick; the
    // colour box repainted while the pick moves is `pick_box` unless its pick_box operation
    // names another.
    bool colour_pick = false;
    int32_t pick_box = 0;
    bool keys_wait_for_capture = false;  // Enter and Esc are swallowed while the mouse is captured
    // A colour chosen in one of its boxes asks its worker for a new preview (when it has no
    // apply_range_colour operation of its own).
    bool recompute_on_colour = false;
    // It draws a rectangle over the view: the zoom controls rest while it is open, and until the
    // rectangle is adjusted (kTrimmingAdjusting) nothing may move the view; a right press or the
    // window's deactivation while it is drawn cancels the tool.
    bool holds_view = false;
    bool owns_selection_display = false;  // the selection display (8150) is greyed while it is open
    bool checked_with_selection = false;  // its item is checked while a selection exists

    constexpr EditToolRow() = default;
    // What every tool says; the needs keep their defaults until the tool sets them.
    constexpr EditToolRow(int32_t kind_, int32_t command_, const char16_t* label_, EditMenuPlace menu_,
                          EditPanelIds panel_)
        : kind(kind_), command(uint16_t(command_)), label(label_), menu(menu_), panel(panel_) {}
};

// The registered tools by kind; a row of kind 0 is an empty slot.
struct EditToolRows {
    EditToolRow by_kind[kEditToolKindLimit + 1];
};

// Enters `row` under its kind, replacing what that kind had; false (nothing entered) for a
// kind outside 1-kEditToolKindLimit, a row without a command, or a command another kind holds.
[[nodiscard]] bool add_edit_tool_row(EditToolRows* rows, const EditToolRow& row);
// The row of `kind`, null when none is registered.
const EditToolRow* edit_tool_row(const EditToolRows& rows, int32_t kind);
// The kind a command opens, 0 for any other command.
int32_t edit_tool_for_command(const EditToolRows& rows, int32_t id);
// The first kind whose panel holds control `id`, 0 when none does; `live` tells the ids passed
// only while the program is not writing its own fields.
int32_t edit_panel_command_tool(const EditToolRows& rows, int32_t id, bool* live);
// Whether the panel of `owner_kind` is that of the open kind (tools may share one panel).
bool edit_tool_panel_matches(const EditToolRows& rows, int32_t open_kind, int32_t owner_kind);

// ---- Command states ----

struct EditCommandContext {
    // The registered tools: without them no command opens a tool.
    const EditToolRows* tools = nullptr;
    int32_t tool_kind = 0;
    int32_t trimming_state = 0;
    int32_t drag_mode = 0;  // a right drag in progress refuses every command
    bool has_image = false;
    bool named = false;     // the current file name is not empty
    bool has_path = false;  // the current full path is not empty
    bool jpeg_source = false;
    bool png_source = false;
    bool flag_comment = false;   // the image carries a comment
    bool flag_metadata = false;  // the image carries Exif or PNG text data
    bool clipboard_dib = false;  // the clipboard offers CF_DIB
    bool selection_mask = false;
    bool folder_in_batch = false;  // a batch conversion reads or writes the image's folder
    int32_t history_count = 0;
    int32_t history_current = -1;
    bool selection_copy = false;  // a selection display copy exists
    bool selection_display = false;
    int32_t background_index = 0;
    int32_t pane_mode = kEditPaneFirstOnly;
    bool scroll_bars = false;
    bool dither = false;  // dither mode 0
    // The displayed image beyond the view client (the pan commands need room).
    bool wider_than_view = false;
    bool taller_than_view = false;
    // Bit k: tool kind k has no operations; bit i: one-shot command i (edit_one_shot_index) has
    // no routine. Either greys what would run it.
    uint32_t missing_kinds = 0;
    uint32_t missing_one_shots = 0;
};

struct EditCommandState {
    bool enabled = true;
    bool checked = false;
};

// The state of a popup item or bar button; commands outside the table are enabled.
EditCommandState edit_command_state(int32_t id, const EditCommandContext& context);
// Whether the command runs: its state is enabled and no right drag is in progress. The single
// view's own commands never run here.
bool edit_command_allowed(int32_t id, const EditCommandContext& context);

// ---- One-shot commands ----

// The commands of the tool menus that run at once instead of opening a tool: the luminance
// histogram, the fixed rotations and flips, equalize, invert, edge extraction, painting style.
constexpr int32_t kEditOneShotCount = 10;
constexpr int32_t kEditOneShotCommands[kEditOneShotCount] = {
    kCmdHistogram,     kCmdRotate90Right, kCmdRotate180,   kCmdRotate90Left,   kCmdFlipLeftRight,
    kCmdFlipTopBottom, kCmdEqualize,      kCmdInvertTones, kCmdEdgeExtraction, kCmdPaintingStyle};

// The command's place in kEditOneShotCommands, -1 for any other command.
constexpr int32_t edit_one_shot_index(int32_t command) {
    for (int32_t i = 0; i < kEditOneShotCount; ++i)
        if (kEditOneShotCommands[i] == command) return i;
    return -1;
}
