// Dialog 6400: prints the image of the open image window on one page, either at a position and
// size in millimetres ("通常") or filling the printable area with a movable crop ("全面"). Ends
// with -1 before it shows when no printer can be selected or no image is loaded.
#pragma once

#include <windows.h>

INT_PTR CALLBACK image_print_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

constexpr wchar_t kImagePreviewClass[] = L"Pexaron_svpr_class";
