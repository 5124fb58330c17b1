// The selection tool (kind 1): builds the edit window's selection mask with the mouse in the
// edited pane, and draws the selection's overlay for the image windows.
#pragma once

#include <windows.h>

#include <cstdint>

struct EditToolTable;

void register_selection_tools(EditToolTable* tools);

// The edge blur dialog 6000 (modal, owned by the edit window); lParam of its creation points
// at the blur amount (1..100), which it updates when its field loses the focus.
INT_PTR CALLBACK selection_blur_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
