// Real input for the Windows tests: what SendInput delivers goes through the system's own
// routing (capture, hooks, hit-testing), as a user's mouse does.
#pragma once

#include <windows.h>

namespace test_input {

// Moves the pointer to `screen` (screen coordinates) with the buttons in `flags`
// (MOUSEEVENTF_LEFTDOWN and the like, or 0 for a plain move).
inline void send_mouse(DWORD flags, POINT screen) {
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = (screen.x * 65536 + w / 2) / w;
    input.mi.dy = (screen.y * 65536 + h / 2) / h;
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

}  // namespace test_input
