// What an edit tool sees of the edit window that hosts it: the table in which a tool registers
// its row (what the window does for it: its command, menu place and text, panel ids and needs)
// with its operations, and each one-shot command its routine; the host's tool state; and the
// services a tool may call. A tool includes this header and nothing else of the image windows.
//
// The contract, in the order the host runs it: create (the tool arms the hook, reads its
// settings, greys the tool-group buttons), start (false when it cannot run, after its own box;
// otherwise its panel goes into the option bar, its result into the work DC with the
// result-present flag set, its worker starts), then panel commands, notifications, pane mouse
// and colour picks, then finish(apply) (true exactly when the image changed; a result goes in
// through commit_tool_result only), then destroy. Whatever a tool leaves armed is disarmed by
// the host after destroy: the work DC's flag, the hook, the trackbar routines, the worker slot.
//
// Every service declared here is defined in tool_host.cpp. The image state with its boxes and
// selection (edit_state.h) and the window's title (image_view.h) come with this header.
#pragma once

#include <windows.h>

#include <cstdint>

#include "codecs/codec_context.h"
#include "imagewin/core/edit_window_rules.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_tool_types.h"
#include "imagewin/image_view.h"

// Enters a tool into `table`, where the program is put together: its row and, under the row's
// kind, its operations. False (nothing entered) for a kind outside 1-kEditToolKindLimit or a
// command that another kind holds.
[[nodiscard]] bool register_edit_tool(EditToolTable* table, const EditToolRow& row, const EditToolOps& ops);
// Enters the routine of a one-shot command into `table`; null takes it away.
void register_edit_one_shot(EditToolTable* table, int32_t command, EditOneShotRoutine routine);

// Takes the tools of `table` (copied; null leaves none).
void install_edit_tool_table(const EditToolTable* table);
// Gives a kind registered in the installed table these operations; empty operations grey it.
void register_edit_tool(int32_t kind, const EditToolOps& ops);
// Registers the routine of a one-shot command in the installed table; null takes it away.
void register_edit_one_shot(int32_t command, EditOneShotRoutine routine);

// ---- Services a tool calls ----

// The option bar (band 723) with 9000 "確定" and 9001: the parent of the panel's controls.
void create_tool_option_bar();
HWND tool_option_bar();
// The save-settings bar back in the band; the option bar and every panel control destroyed.
void close_tool_option_bar();
void set_tool_band_child(HWND window, const wchar_t* caption);
// A colour box (class "Pexaron_cbox_class", bordered) on the option bar: it paints the open
// tool's colour_box and a click reaches its choose_colour.
HWND create_tool_colour_box(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// 16 greys, 4 enables the tool-group buttons 8400, 8410, 8420 and 8440.
void set_tool_group_buttons_state(int32_t state);
// The edit window's main toolbar as a whole.
void enable_edit_main_toolbar(bool enable);
// One button of the edit window's main toolbar: TB_SETSTATE 4 enables, 16 greys.
void set_edit_toolbar_button_state(int32_t id, int32_t state);
// The main toolbar's buttons from the image and the UndoHistory again (a brush tool that set
// undo and redo from its strokes, closing without a result).
void update_edit_toolbar_states();
void set_tool_trackbar_routines(ToolTrackbarRoutine horizontal, ToolTrackbarRoutine vertical);

// Pane mode 0 both, 1 first view only, 2 edited view only.
void set_edit_pane_mode(int32_t mode);
HWND edited_view_pane();
HWND first_view_pane();
// The edited pane painted again now (after a preview or a dab).
void repaint_edited_pane();
// The edited pane's own DC (R2_NOT) for drawing an overlay outside WM_PAINT.
HDC edited_pane_overlay_dc();
// The ellipse in g_edit_state.tool.brush_outline on that DC: drawn twice, it is gone again.
void draw_brush_outline();
// The same on any DC.
void draw_brush_outline_on(HDC dc);

// The work DC shows `result` and the pane paints it; the bitmap it held is returned.
HGDIOBJ show_tool_result(HBITMAP result);
// The work DC gets `previous` back and the pane paints the result no more.
void hide_tool_result(HGDIOBJ previous);
void set_tool_worker_window(HWND window);

// The current selection mask (width x height bytes, 0 selected, 255 outside) or null.
const uint8_t* edit_selection_mask();
// Makes `mask` (std::malloc'd, width x height bytes) the selection, taking it over, and draws
// its display copy; the old mask goes. False (after the memory box) when the copy cannot be
// made: the mask is then freed and no selection remains.
bool install_edit_selection(uint8_t* mask);

// Commits a tool's result: `result` must describe a DIB section of the current depth; its
// format code and file size are set here (1, BMP: 54 + pixel bytes, + 1024 for 8 bits). When
// the history is empty the image before it is stored first as "元の画像"; when that step
// cannot be stored the box is shown, NOTHING is installed and false is returned (the bitmap
// stays the caller's to delete). Otherwise the result becomes the current image, the lossless
// save falls back to JPEG, the transparency choice is cleared when `reset_transparency`, and a
// step named `step_name` (copied) is pushed; true.
bool commit_tool_result(LoadedImage& result, bool drop_selection, const char16_t* step_name,
                        bool reset_transparency = false);

// Starts picking a colour from the first view for the open tool (one whose row picks colours),
// or with no tool open for the transparent colour: the plain image in the first view, pane
// mode 1, the mouse captured, the picker cursor. The pick ends on the left button's press
// (taken inside the image), Esc, a right click, deactivation or capture loss, through the
// tool's end_colour_pick, after which its pane mode is given back. False when no pick starts.
bool start_tool_colour_pick();

// After a tool, a history step or a load replaced the image: the view (fitted anew with
// `size_changed`), the bars, the title and the file list follow; a save preview goes.
void refresh_after_image_change(bool size_changed);
// The zoom bar's controls, and the edited pane's scroll arrows (`scroll_arrow_flags` when off).
void set_zoom_controls_enabled(bool enable, UINT scroll_arrow_flags);
// The procedure of a panel's colour box (class "Pexaron_cbox_class", which the program registers
// with the default procedure): it paints the open tool's colour and runs its colour choice.
// Without a tool it is the save bar's transparent colour and its choice.
LRESULT CALLBACK colour_box_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
