/*
 * Builds a DIB section from one local struct that holds a BITMAPINFOHEADER followed by 256 colour
 * entries, which is the layout BITMAPINFO expects. At 8 bits or fewer, the caller's palette fills
 * the front of the colour table. A section that comes back without pixel memory is deleted and
 * reported as a failure.
 */
#include "common/win/dib_section.h"

#include <cstring>

HBITMAP create_dib(int32_t width, int32_t height, int32_t bits, const void* palette, void** pixels,
                   DibResolution resolution) {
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
    info.header.biXPelsPerMeter = resolution.x_pels_per_meter;
    info.header.biYPelsPerMeter = resolution.y_pels_per_meter;
    if (bits <= 8 && palette) {
        // Copies 1 << bits entries of four bytes each: 1024 bytes at 8 bits and 8 bytes at 1 bit.
        std::memcpy(info.colours, palette, sizeof(RGBQUAD) << bits);
        // A colour table's fourth byte must be zero; an image's palette may carry anything there.
        for (RGBQUAD& colour : info.colours) colour.rgbReserved = 0;
    }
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
