// The edit window: its thread, the frame that puts the parts together (menus, panes, bars) and
// hands them its messages, the hooks of its thread, closing with the changes question, and what
// the shell reaches of it. It sits above every part of the window: none of them includes it.
#pragma once

#include <windows.h>

#include "shell/entry_points.h"

LRESULT CALLBACK edit_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT CALLBACK edit_keyboard_hook(int code, WPARAM wparam, LPARAM lparam) noexcept;
// The WM_CLOSE decision: false keeps the window (the question was cancelled, a save failed, or
// a modal loop of this window still runs and the close waits for its end).
bool confirm_edit_window_close(HWND window);

// Dialog 6770, the mouse help: its box turns the help at start off.
INT_PTR CALLBACK edit_help_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Fills the image-window entries of the shell's table.
void fill_image_window_entry_points(ShellEntryPoints* table);
