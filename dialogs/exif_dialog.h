// Dialog 5400: twelve Exif shooting values of the JPEG file on show in the image windows, with a
// copy to the clipboard; and the display texts the main window's information pane shares.
#pragma once

#include <windows.h>

struct ExifSummary;

INT_PTR CALLBACK exif_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// The program's table entry: the twelve texts of 64 characters, cleared by the caller.
void format_exif_fields(const ExifSummary* summary, wchar_t (*texts)[64]);
