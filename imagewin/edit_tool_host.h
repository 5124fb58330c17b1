// How the edit window hosts one modeless edit tool at a time: opening and closing it, and the
// routing of the frame's, the panes' and the hook's events to it. The tools' operations come from
// the table (edit_window_state.h); what a tool calls back is tool_host.h. A kind without
// operations is not available: opening it is refused as without an image.
#pragma once

#include <windows.h>

#include <cstdint>

// Opens the edit tool of `kind`; refused without an image or with a tool open.
void open_edit_tool(int32_t kind);
// Commands 9000 (apply, true) and 9001 (cancel, false).
void end_edit_tool(bool apply);

// Opens the tool of `kind`: refused without an image, with a tool open or when the kind is not
// available. Returns whether it opened.
bool open_edit_tool_checked(int32_t kind);
// Closes the open tool, applying its result or not; true when the image changed.
bool close_edit_tool(bool apply);

// A panel control's command for the open tool; false when no open tool owns `id`.
bool route_edit_tool_command(int32_t id, WPARAM wparam, HWND control);

enum class EditHookKey : uint8_t { pass, eat, apply, cancel, end_pick, save_preview, close_history };

// What the keyboard hook does with the first press of Enter or Esc. `focus_id` is the control
// id of the focus window; `capture` whether the mouse is captured; `history_open` whether the
// change-history window is up.
EditHookKey edit_hook_key(UINT key, int32_t focus_id, bool capture, bool history_open);

// A right press on a pane or the frame: the brush tools hide their square, the trimming tool
// is cancelled while it draws. False when the press must go no further.
bool edit_tool_right_press();
// The mouse capture went elsewhere: a colour pick ends without its colour.
void edit_tool_capture_lost();

// A one-shot command (kEditOneShotCommands) through its routine, refreshing the window after
// a change; false when it has none or changed nothing.
bool run_edit_one_shot(int32_t command);
// The edited pane's mouse message for the open tool, filtered as its row asks; false when the tool
// takes no part in it.
bool route_edit_pane_mouse(HWND pane, UINT message, WPARAM wparam, LPARAM lparam);
