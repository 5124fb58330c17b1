// Bottom-up DIB sections: the form every image of the programs takes in memory.
#pragma once

#include <windows.h>

#include <cstdint>

// What a file records of its resolution, in pixels per metre; 0 where it records none.
struct DibResolution {
    int32_t x_pels_per_meter = 0;
    int32_t y_pels_per_meter = 0;
};

// A DIB section of `width` x `height` at `bits` per pixel. At 8 bits or fewer `palette` (1 <<
// bits entries of blue, green, red, reserved) gives its colours; otherwise it may be null. The
// pixels come back in *pixels. Null, with *pixels null, when the section cannot be made.
HBITMAP create_dib(int32_t width, int32_t height, int32_t bits, const void* palette, void** pixels,
                   DibResolution resolution = {});
