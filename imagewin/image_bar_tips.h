// A button bar of an image window whose buttons' tips show the commands' keys.
#pragma once

#include <windows.h>

#include <cstdint>

// A button bar of the open image window and the commands that get a tooltip on it.
struct ImageBarTips {
    HWND bar = nullptr;
    const uint16_t* commands = nullptr;
    int count = 0;
};
