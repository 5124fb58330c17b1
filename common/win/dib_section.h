// Bottom-up DIB sections: the form every image of the programs takes in memory.
#pragma once

#include <windows.h>

#include <cstdint>

// A DIB section of `width` x `height` at `bits` per pixel. At 8 bits `palette` (256 entries of
// blue, green, red, reserved) gives its colours; otherwise it may be null. The pixels come back
// in *pixels. Null, with *pixels null, when the section cannot be made.
HBITMAP create_dib(int32_t width, int32_t height, int32_t bits, const void* palette, void** pixels);
