// What the effect filter tools decide before a kernel runs: which images they take, how big
// their buffers are, the emboss kernel of a direction and strength, the blur mode switch, the
// limits of each panel field, and which kernel a preview runs with which values.
#pragma once

#include <cstdint>

#include "kernels/filter_work.h"
#include "tools/core/filter_settings.h"

// The filter tools and edge extraction need 5 x 5 pixels (the 5x5 neighbourhoods); painting
// style only its 3x3 blur's 2 x 2.
constexpr int32_t kFilterMinimumSide = 5;
constexpr int32_t kPaintingStyleMinimumSide = 2;
bool filter_image_size_ok(int32_t width, int32_t height);
bool painting_style_size_ok(int32_t width, int32_t height);

// Bytes of a 24-bit image (rows padded to 4), computed in 64 bits; -1 when the size is not
// positive or the buffer would not fit the 32-bit program's address space.
int64_t filter_pixel_bytes(int32_t width, int32_t height);
// The mosaic's cell buffer: enough cell rows for cells two pixels high, -1 as above.
int64_t mosaic_cell_buffer_bytes(int32_t width, int32_t height);

// The emboss kernel: direction 0..7 ("左上" clockwise to "左"; anything else builds 0),
// strength clamped to 1..16. Monochrome weights +s / -s around 0; colour +8 / -8 around
// 17 - s. The divisor is the coefficients' sum, at least 1.
struct EmbossKernel {
    Kernel3x3 kernel;
    int32_t divisor;
};
EmbossKernel build_emboss_kernel(int32_t direction, int32_t strength, bool colour);
// 1 in all eight neighbours, -8 in the centre.
Kernel3x3 edge_extraction_kernel();

// The radio buttons of the blur panel: true when the mode changed; the strength is then
// narrowed to the new mode's limit. `preview` tells whether the new mode needs a recompute
// (a strength of 0 shows the source in every mode).
bool blur_switch_mode(BlurSettings* settings, int32_t mode, bool* preview);

// The range of a panel edit, by control id; false for an id that is no filter field. The blur
// strength's range follows `blur_mode`.
struct FilterFieldRange {
    int32_t low;
    int32_t high;
};
bool filter_field_range(int32_t edit_id, int32_t blur_mode, FilterFieldRange* range);
int32_t clamp_to_range(int32_t value, const FilterFieldRange& range);

// Whether applying with these values changes the image (the tools with a neutral value).
bool unsharp_changes(const UnsharpSettings& s);
bool blur_changes(const BlurSettings& s);
bool soft_focus_changes(const SoftFocusSettings& s);
bool noise_changes(const NoiseSettings& s);

// The diffuse tool's random sequence: it starts afresh with each opening of the tool and each
// preview continues where the previous one stopped, whichever thread runs the preview.
struct DiffuseSequence {
    uint32_t state = 1;
};

// The previews, on a FilterWork whose image, tables and destination are set.
// Blur: mode 0 and 1 the box blurs at percent[strength x 10], mode 2 the Gaussian of radius
// strength through `gauss_buffer` (the image's pixel bytes).
void run_blur_preview(FilterWork* work, const uint8_t* percent, uint8_t* gauss_buffer, int32_t mode,
                      int32_t strength);
void run_emboss_preview(FilterWork* work, const EmbossKernel& kernel, bool colour);
void run_mosaic_preview(FilterWork* work, uint8_t* cells, const MosaicSettings& s);
void run_diffuse_preview(FilterWork* work, DiffuseSequence* sequence, const uint8_t* percent,
                         const DiffuseSettings& s);
