// The key customisation dialog (5700): binds keys to the commands of one key table copy held by
// the options dialog's working copy.
#pragma once

#include <windows.h>

// The parameter is the command names of the table being edited, in table order.
INT_PTR CALLBACK key_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
