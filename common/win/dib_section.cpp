#include "common/win/dib_section.h"

#include <cstring>

HBITMAP create_dib(int32_t width, int32_t height, int32_t bits, const void* palette, void** pixels) {
    *pixels = nullptr;
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bits);
    info.header.biCompression = BI_RGB;
    if (bits == 8 && palette) std::memcpy(info.colours, palette, sizeof info.colours);
    void* bits_out = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      &bits_out, nullptr, 0);
    if (bitmap && !bits_out) {
        DeleteObject(bitmap);
        return nullptr;
    }
    *pixels = bits_out;
    return bitmap;
}
