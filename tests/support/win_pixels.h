// Pixels read back in the Windows tests: what a routine draws into a DC, or what the screen
// shows, as 0x00RRGGBB values, top row first.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace test_pixels {

// The pixels of `width` x `height` drawn by `draw` into a DC over a 32-bit bitmap.
template <typename Draw>
std::vector<uint32_t> drawn(int width, int height, Draw draw) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw(dc);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    std::vector<uint32_t> out(p, p + width * height);
    for (uint32_t& v : out) v &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return out;
}

// What the screen shows in `r` (screen coordinates).
inline std::vector<uint32_t> on_screen(const RECT& r) {
    return drawn(r.right - r.left, r.bottom - r.top, [&](HDC dc) {
        HDC screen = GetDC(nullptr);
        BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    });
}

// `colour` as the 0x00RRGGBB value the routines above give.
inline uint32_t of_colour(COLORREF colour) {
    return (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
}

}  // namespace test_pixels
