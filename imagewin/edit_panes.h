// The edit window's two panes as windows: the first view (710, the current image) and the edited
// view (711, the open tool's result or the save preview), their procedures and what the mouse
// does in them: the right-button grab scrolling, the zoom rectangle, a pick's click, an open
// tool's presses and the commands of the middle button and the double click, which go straight
// to the dispatcher below. What they show is edit_view.h's.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int kFirstPaneId = 710;
constexpr int kEditedPaneId = 711;

// Creates both panes in the frame (zero size) and their scroll bars by the setting.
void create_edit_panes(HWND frame);
// Gives back the panes' DCs and the work DC when the window closes.
void destroy_edit_pane_dcs();

// Right-button grab scrolling in frame client coordinates.
void begin_edit_right_drag(HWND capture_window, int32_t x, int32_t y);
void track_edit_right_drag(int32_t x, int32_t y);
// True: the press did not move, the context menu follows.
bool end_edit_right_drag();
// The capture went elsewhere: every drag, the zoom rectangle and a pick end.
void edit_capture_lost();

LRESULT CALLBACK first_view_pane_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT CALLBACK edit_pane_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
