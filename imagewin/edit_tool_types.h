// The types of the edit tools' socket: the operations a tool kind provides, the table the
// program fills once with every tool's row and operations and every one-shot command, and the
// host's record of the open tool. Kept apart from the services (tool_host.h) so that the records that hold
// them (the image windows' state and the edit window's record) need nothing that calls back into them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "codecs/codec_context.h"
#include "imagewin/core/edit_window_rules.h"

// A trackbar or up-down of the panel scrolled: the option bar's WM_HSCROLL or WM_VSCROLL, with
// the open tool's context.
using ToolTrackbarRoutine = void (*)(void* context, WPARAM wparam, LPARAM lparam);

// The operations of one tool kind. A kind is available when the first four are set.
struct EditToolOps {
    // Constructs the tool's context in memory of its own; null when that memory is short (the
    // host then shows the memory box).
    void* (*create)() = nullptr;
    // False when the tool cannot run (it has shown its own message). The tone tools take
    // 0 gamma, 1 brightness, 2 contrast.
    bool (*start)(void* context, int32_t argument) = nullptr;
    // Stops the preview, gives the work DC back and, when applying, commits the result with
    // one undo step; true exactly when the image changed.
    bool (*finish)(void* context, bool apply) = nullptr;
    // Writes the settings back, removes the panel and frees the context.
    void (*destroy)(void* context) = nullptr;
    // A panel control's WM_COMMAND.
    void (*command)(void* context, WPARAM wparam, HWND control) = nullptr;
    // A panel control's WM_NOTIFY; its result is the message's.
    LRESULT (*notify)(void* context, const NMHDR* header) = nullptr;

    // Pane services of the edited view. The host routes them as the tool's row asks: presses,
    // releases and moves to a tool that takes the mouse (moves only with the left button down
    // where the row says so), leaves where the row asks for them; never moves with only the
    // right button, with Ctrl and the left button, or during a view drag. The point is the
    // message's packed client coordinates.
    void (*mouse_down)(void* context, LPARAM point, WPARAM keys) = nullptr;
    void (*mouse_up)(void* context, LPARAM point, WPARAM keys) = nullptr;
    void (*mouse_move)(void* context, LPARAM point, WPARAM keys) = nullptr;
    void (*mouse_leave)(void* context) = nullptr;
    // True when the tool set the cursor; false lets the pane use its own.
    bool (*set_cursor)(void* context) = nullptr;
    // Draws on the edited pane's DC (R2_NOT) after the result was painted.
    void (*draw_overlay)(void* context, HDC pane_dc) = nullptr;
    // Moves the brush square to an image point (out of view while the view scrolls).
    void (*place_brush)(void* context, int32_t x, int32_t y) = nullptr;
    // Ends a colour pick started with start_tool_colour_pick: `take` when the left button was
    // pressed inside the shown image; the picked colour is in g_edit_state.tool.picked.
    void (*end_colour_pick)(void* context, bool take) = nullptr;
    // The colour box repainted while the pick tracks the mouse; 0 for the kind's usual box.
    int32_t (*pick_box)(void* context) = nullptr;
    // The colour shown by one of the panel's colour boxes, and the box's click: true when a
    // new colour was chosen.
    COLORREF (*colour_box)(void* context, int32_t box_id) = nullptr;
    bool (*choose_colour)(void* context, HWND box) = nullptr;
    // After a colour was chosen in the dialog: rebuild what depends on it (the range of
    // hue/saturation and colour replace) and ask for a preview.
    void (*apply_range_colour)(void* context) = nullptr;
    void (*stroke_undo)(void* context) = nullptr;
    void (*stroke_redo)(void* context) = nullptr;
    // The trimming rectangle again in view coordinates after a zoom, scroll or layout change.
    void (*rect_to_view)(void* context) = nullptr;
};

// A command that runs at once (no tool opens): true when the image changed. It shows its own
// boxes (the memory box when its temporary context cannot be had).
using EditOneShotRoutine = bool (*)(int32_t command);

// The tools of the program, one table filled where the program is put together: each tool's
// row and, under the same kind (index 0 unused), its operations, and the routines of the
// one-shot commands in the order of kEditOneShotCommands. A registered kind without its
// operations, or a one-shot command without its routine, is greyed.
struct EditToolTable {
    EditToolRows rows;
    EditToolOps kinds[kEditToolKindLimit + 1] = {};
    EditOneShotRoutine one_shots[kEditOneShotCount] = {};
    // The selection tool's view of the selection: 24-bit rows (height rows of width x 3 bytes,
    // each rounded up to 4) of the image with the pixels outside `mask` greyed. The image rows
    // are of `bit_count` 24, or 8 with indices into the 256 entries of `palette` (an undo can
    // bring back an 8-bit step under a selection). Without a selection tool no mask is ever
    // made, so nothing asks for it.
    void (*render_selection_overlay)(const uint8_t* mask, uint8_t* out_rows, const uint8_t* image_rows,
                                     int32_t width, int32_t height, int32_t bit_count,
                                     const RgbQuad* palette) = nullptr;
};

// The open tool's part of the image windows' state (EditState::tool): what the host and the
// tools read and write of it besides the image.
struct EditToolHost {
    int32_t kind = 0;  // EditToolKind, 0 when no tool is open
    void* context = nullptr;
    int32_t trimming_state = 0;           // the trimming tool's sub-state 0-4
    bool hook_armed = false;              // the keyboard hook may act on Enter and Esc (tool busy)
    bool accelerators_suspended = false;  // text entry: accelerators and the wheel rest
    bool controls_live = true;            // false while the program writes into its own fields
    bool pick_mode = false;               // a colour is being picked from the first view
    uint8_t picked[3] = {};               // R, G, B under the cursor
    bool panel_ready = false;
    HDC work_dc = nullptr;  // the open tool's result, stretched onto the edited pane
    bool result_present = false;
    HWND worker_window = nullptr;  // the preview worker takes WM_APP 500 there
    ToolTrackbarRoutine horizontal_trackbar = nullptr;
    ToolTrackbarRoutine vertical_trackbar = nullptr;
    int32_t pane_mode = kEditPaneFirstOnly;
    int32_t pick_return_mode = kEditPaneFirstOnly;  // the pane mode a tool's pick gives back
    bool mouse_tracked = false;                     // TrackMouseEvent asked for the leave
    RECT brush_outline = {};  // the brush tools' brush square in edited-pane coordinates
};
