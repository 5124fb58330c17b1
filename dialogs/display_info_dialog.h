// The display information dialog (5800): which lines the thumbnails' captions show.
#pragma once

#include <windows.h>

INT_PTR CALLBACK display_info_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
