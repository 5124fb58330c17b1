// Batch conversion: its thread with its own top-level window "一括変換", started by the main
// window's command with the active view's index; what the main thread may ask of it; and the
// help dialog 6790.
#pragma once

#include <windows.h>

struct ShellEntryPoints;

// The thread: copies the view's list, opens the window and runs its loop; when it ends it
// posts 170 with the address of the shell's batch thread handle to the main window.
unsigned __stdcall batch_conversion_thread(void* view);

// Asked from the main thread at any time.
HWND batch_window();
bool batch_conversion_running();
void batch_input_folder(wchar_t* folder);   // MAX_PATH characters
void batch_output_folder(wchar_t* folder);  // MAX_PATH characters

INT_PTR CALLBACK batch_help_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// The entries above into the program's table.
void fill_batch_conversion_entry_points(ShellEntryPoints* table);
