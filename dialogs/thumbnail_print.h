// Dialog 6300: prints the pictures of the active thumbnail view as a grid with their names,
// with a page preview. Ends with -1 before it shows when there is nothing to print from (no
// list, a view still building, no memory).
#pragma once

#include <windows.h>

INT_PTR CALLBACK thumbnail_print_dialog_proc(HWND dialog, UINT message, WPARAM wparam,
                                             LPARAM lparam) noexcept;

// The preview child's class, registered while a dialog is open.
constexpr wchar_t kThumbnailPreviewClass[] = L"Pexaron_thpr_class";
constexpr int kPrintPreviewId = 760;
