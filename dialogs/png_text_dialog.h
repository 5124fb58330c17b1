// Dialog 5300: the tEXt chunks of the PNG file on show in the image windows.
#pragma once

#include <windows.h>

INT_PTR CALLBACK png_text_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
