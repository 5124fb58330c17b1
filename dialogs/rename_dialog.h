// Dialog 5500: one name, for renaming a view's marked file (7021), renaming the folder of the
// selected tree item (7631) or creating a folder inside it (any other command). Parameter:
// view index x 65536 + command.
#pragma once

#include <windows.h>

#include <string>

INT_PTR CALLBACK rename_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// SHFileOperationW's rename of one file or folder; true when the shell reports it done.
bool shell_rename(HWND owner, const std::u16string& source, const std::u16string& target,
                  const char16_t* title);
