// Dialog 5000: renames the image files of a thumbnail view in one go, by Exif shooting time or
// by a running number. Parameter: the view 0 or 1.
#pragma once

#include <windows.h>

INT_PTR CALLBACK batch_rename_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
