// The cache information dialog (4400): the folders the thumbnail cache holds, and the deletion of
// the checked ones' cache files. Opened from the options dialog, whose working copy keeps the
// loaded index records.
#pragma once

#include <windows.h>

INT_PTR CALLBACK cache_info_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
