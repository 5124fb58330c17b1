// The main window's mouse help (6700), shown at start while its setting is on.
#pragma once

#include <windows.h>

INT_PTR CALLBACK mouse_help_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// Runs the dialog modally over `owner`.
void show_main_operations_help(HWND owner);
