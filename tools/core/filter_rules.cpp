/*
 * Holds the pure rules of the filter tools: minimum image sizes, and buffer sizes refused beyond
 * one allocation. It builds the emboss kernel from a direction pattern and a strength, and gives
 * each panel field's range and when a setting changes the image. The preview runners clamp the
 * settings and then pass the work to the shared kernels.
 */
#include "tools/core/filter_rules.h"

#include "kernels/filter_random.h"
#include "kernels/filters.h"

namespace {

// The largest buffer the 32-bit program asks for at once: beyond this the allocation cannot
// succeed, and refusing early keeps every size computation inside 32 bits.
constexpr int64_t kMaxBufferBytes = 0x7FFFFFFF;

// Screen layout of each direction, top row first: +1 positive weight, -1 negative, 0 none;
// the centre is always the middle entry.
constexpr int8_t kEmbossPattern[kEmbossDirectionCount][9] = {
    {+1, +1, 0, +1, 0, -1, 0, -1, -1},  // 左上
    {+1, +1, +1, 0, 0, 0, -1, -1, -1},  // 上
    {0, +1, +1, -1, 0, +1, -1, -1, 0},  // 右上
    {-1, 0, +1, -1, 0, +1, -1, 0, +1},  // 右
    {-1, -1, 0, -1, 0, +1, 0, +1, +1},  // 右下
    {-1, -1, -1, 0, 0, 0, +1, +1, +1},  // 下
    {0, -1, -1, +1, 0, -1, +1, +1, 0},  // 左下
    {+1, 0, -1, +1, 0, -1, +1, 0, -1},  // 左
};

int32_t clamp32(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

}  // namespace

bool filter_image_size_ok(int32_t width, int32_t height) {
    return width >= kFilterMinimumSide && height >= kFilterMinimumSide;
}

bool painting_style_size_ok(int32_t width, int32_t height) {
    return width >= kPaintingStyleMinimumSide && height >= kPaintingStyleMinimumSide;
}

int64_t filter_pixel_bytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return -1;
    // Rows are padded to a multiple of 4 bytes: width 5 gives (15 + 3) & ~3 = 16, width 4 gives
    // 12.
    const int64_t stride = (3 * static_cast<int64_t>(width) + 3) & ~int64_t{3};
    const int64_t bytes = stride * height;
    // -1 means either a side that is not positive or a size beyond one allocation.
    return bytes <= kMaxBufferBytes ? bytes : -1;
}

int64_t mosaic_cell_buffer_bytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return -1;
    // Half the rows, rounded up, of width x 3 bytes each: height 5 and width 10 give 3 x 30 = 90.
    const int64_t bytes = (static_cast<int64_t>(height) + 1) / 2 * width * 3;
    return bytes <= kMaxBufferBytes ? bytes : -1;
}

EmbossKernel build_emboss_kernel(int32_t direction, int32_t strength, bool colour) {
    // A direction outside the table falls back to the first pattern rather than reading past it.
    if (direction < 0 || direction >= kEmbossDirectionCount) direction = 0;
    const int32_t s = clamp32(strength, kEmbossStrengthMin, kEmbossStrengthMax);
    // Grey emboss weights the pattern by the strength with a zero centre; colour emboss uses a
    // fixed weight of 8 and a centre of 17 - s.
    const int32_t plus = colour ? 8 : s;
    const int32_t centre = colour ? 17 - s : 0;
    EmbossKernel out{};
    int32_t sum = 0;
    // The kernel's rows run bottom-up (k0..k2 the row below the pixel), the pattern's top-down.
    for (int32_t screen_row = 0; screen_row < 3; ++screen_row) {
        for (int32_t column = 0; column < 3; ++column) {
            const int32_t index = screen_row * 3 + column;
            const int32_t value = index == 4 ? centre : kEmbossPattern[direction][index] * plus;
            // Screen row 0, the row above the pixel, lands in k[6..8].
            out.kernel.k[(2 - screen_row) * 3 + column] = value;
            sum += value;
        }
    }
    // Each pattern has three +1 and three -1 entries, so the sum is just the centre. Grey then
    // divides by 1, and colour at s = 5 by 12; a centre below 1 also gives 1.
    out.divisor = sum < 1 ? 1 : sum;
    return out;
}

Kernel3x3 edge_extraction_kernel() {
    return Kernel3x3{{1, 1, 1, 1, -8, 1, 1, 1, 1}};
}

bool blur_switch_mode(BlurSettings* settings, int32_t mode, bool* preview) {
    *preview = false;
    // An unknown or unchanged mode changes nothing and asks for no preview.
    if (mode < kBlurMode3x3 || mode > kBlurModeGaussian || mode == settings->mode) return false;
    settings->mode = mode;
    const int32_t limit = blur_strength_limit(mode);
    // Moving to a mode with a lower limit trims the strength down to it.
    if (settings->strength > limit) settings->strength = limit;
    *preview = settings->strength != 0;
    return true;
}

bool filter_field_range(int32_t edit_id, int32_t blur_mode, FilterFieldRange* range) {
    switch (edit_id) {
        case 1711:
        case 1731: *range = {0, kUnsharpMax}; return true;
        // The blur strength field's upper bound follows the current mode, so it changes with
        // blur_switch_mode.
        case 1811: *range = {0, blur_strength_limit(blur_mode)}; return true;
        case 1851: *range = {0, kSoftFocusMax}; return true;
        case 1901: *range = {0, kNoiseMax}; return true;
        case 2562: *range = {kEmbossStrengthMin, kEmbossStrengthMax}; return true;
        case 2612:
        case 2622: *range = {kMosaicCellMin, kMosaicCellMax}; return true;
        case 2702:
        case 2712: *range = {kDiffuseMin, kDiffuseMax}; return true;
        default: return false;
    }
}

int32_t clamp_to_range(int32_t value, const FilterFieldRange& range) {
    return clamp32(value, range.low, range.high);
}

bool unsharp_changes(const UnsharpSettings& s) {
    return s.strength != 0;
}
bool blur_changes(const BlurSettings& s) {
    return s.strength != 0;
}
bool soft_focus_changes(const SoftFocusSettings& s) {
    return s.strength != 0;
}
bool noise_changes(const NoiseSettings& s) {
    return s.value != 0;
}

void run_blur_preview(FilterWork* work, const uint8_t* percent, uint8_t* gauss_buffer, int32_t mode,
                      int32_t strength) {
    if (mode == kBlurModeGaussian) {
        blur_gaussian(work, gauss_buffer, clamp32(strength, 0, kBlurGaussianMax));
        return;
    }
    // Box modes read every tenth entry of the percent table: strength 3 reads percent[30].
    const int32_t weight = percent[clamp32(strength, 0, kBlurBoxMax) * 10];
    if (mode == kBlurMode3x3)
        blur_box3(work, weight);
    else
        blur_box5(work, weight);
}

void run_emboss_preview(FilterWork* work, const EmbossKernel& kernel, bool colour) {
    if (colour)
        convolve3x3_colour(work, kernel.kernel, kernel.divisor);
    else
        emboss_convolve(work, kernel.kernel);
}

void run_mosaic_preview(FilterWork* work, uint8_t* cells, const MosaicSettings& s) {
    const int32_t w = clamp32(s.cell_width, kMosaicCellMin, kMosaicCellMax);
    // Square cells take the width for the height and ignore the stored height.
    const int32_t h = s.square ? w : clamp32(s.cell_height, kMosaicCellMin, kMosaicCellMax);
    apply_mosaic(work, cells, w, h, s.shift != 0, s.tile != 0);
}

void run_diffuse_preview(FilterWork* work, DiffuseSequence* sequence, const uint8_t* percent,
                         const DiffuseSettings& s) {
    // The kernel draws from the calling thread's generator; lending it the tool's own state
    // makes the pattern depend on the tool's previews alone, not on the thread's history.
    filter_random_seed(sequence->state);
    apply_diffusion(work, percent[clamp32(s.density, kDiffuseMin, kDiffuseMax)],
                    clamp32(s.range, kDiffuseMin, kDiffuseMax));
    // The state is saved back, so the next preview continues the tool's own sequence.
    sequence->state = filter_random_state();
}
