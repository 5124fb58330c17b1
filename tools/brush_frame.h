// The frame both brush tools share: a 24-bit working copy (the image before the current
// stroke), a 24-bit canvas the edited pane shows, a round brush following the mouse, dabs by
// a kernel along the mouse path, and the per-stroke StrokeHistory in temporary files, stepped
// by the edit window's undo and redo while the tool is open. Everything runs on the edit
// window's thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "imagewin/tool_host.h"
#include "kernels/brush_kernels.h"
#include "kernels/lookup_tables.h"
#include "tools/core/brush_rules.h"
#include "tools/core/brush_stroke_history.h"

using BrushDabRoutine = void (*)(const DabRect* rect);

struct BrushToolContext {
    BrushTips tips;
    uint8_t* working = nullptr;  // bottom-up rows of `stride` bytes
    int64_t working_bytes = 0;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    LoadedImage canvas = {};
    HGDIOBJ saved_work_object = nullptr;
    bool stroke_in_progress = false;
    bool parked = true;
    BrushRect dirty;
    StrokeHistory history;
    int32_t brush_size = 24;
    int32_t spacing = 3;
    BrushRect square;
    POINT last_dab = {};
    BrushDabRoutine dab = nullptr;
};

// The constructor's common part: the tool-busy flag, the save and the tool-group buttons
// greyed, the undo and redo buttons following the (empty) StrokeHistory.
void brush_tool_init(BrushToolContext* tool);
// Working copy, canvas, tips, the kernels' image, the brush parked and the canvas shown. False
// (after "画像の表示に失敗しました。") when any of it cannot be had; nothing is left then.
bool brush_tool_start(BrushToolContext* tool);
// The canvas committed as one step named `step_name` when applying with a stroke on record;
// otherwise dropped. True exactly when the image changed.
bool brush_tool_finish(BrushToolContext* tool, bool apply, const char16_t* step_name);
// The destructor's common part after the tool wrote its settings: the stroke files deleted,
// everything freed, the buttons given back.
void brush_tool_release(BrushToolContext* tool);

void brush_mouse_move(BrushToolContext* tool, LPARAM point);
void brush_mouse_down(BrushToolContext* tool, LPARAM point);
void brush_mouse_up(BrushToolContext* tool);
void brush_mouse_leave(BrushToolContext* tool);
void brush_draw_overlay(BrushToolContext* tool, HDC pane_dc);
void place_brush(BrushToolContext* tool, int32_t x, int32_t y);
void stroke_history_undo(BrushToolContext* tool);
void stroke_history_redo(BrushToolContext* tool);
// A new brush size from the panel: the outline moves to the cursor at once.
void brush_set_size(BrushToolContext* tool, int32_t size);
// The whole image as one StrokeHistory entry after the canvas changed everywhere (a fill).
void brush_record_whole_image(BrushToolContext* tool);

// What both brushes ask of the window (the pane's mouse and its leaving, the overlay, the
// brush hidden on a right press, undo and redo through the strokes), and the pane, overlay and
// stroke operations of a tool whose context is the address of its BrushToolContext.
void brush_fill_row(EditToolRow* row);
void brush_fill_ops(EditToolOps* ops);
void register_paint_tool(EditToolTable* tools);
void register_correction_tool(EditToolTable* tools);

// For tests: the stroke files on record and the current index.
int32_t brush_stroke_count();
int32_t brush_stroke_index();
const char16_t* brush_stroke_path(int32_t index);
