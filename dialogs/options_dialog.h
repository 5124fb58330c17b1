// The options dialog (3500): six pages over a private working copy of the settings they edit,
// applied to the running program by OK and "適用".
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/options_working_copy.h"

struct ShellEntryPoints;

INT_PTR CALLBACK options_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
INT_PTR CALLBACK options_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT CALLBACK colour_swatch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// The program chooser of the tools page (GetOpenFileNameW); tests answer it with a runner of
// their own. Returns the previous runner; null restores the system's dialog.
using OpenFileDialogRunner = bool (*)(OPENFILENAMEW* request);
OpenFileDialogRunner set_open_file_dialog_runner(OpenFileDialogRunner runner);

// The link path of the program's shortcut in the SendTo folder; false when the folder is unknown.
bool sendto_link_path(const wchar_t* program_name, wchar_t* link);

// The entries of this room in the program's table: the options, key, cache information, display
// information and mouse help dialogs, the wallpaper command and the version window.
void fill_settings_dialog_entry_points(ShellEntryPoints* table);
