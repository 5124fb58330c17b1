// Dabs per second of the paint and partial correction brushes under Wine along a 500-pixel
// stroke at the largest tip (128) on a 12-megapixel 24-bit image (4000 x 3000), every point of
// the path dabbed (the brush tools' spacing would place one dab per 16 points), beside a naive
// dab that blends the colour over the tip square pixel by pixel with a division.
//   brush_stroke_winbench [FOLDER] [REPEATS]   (the folder is unused)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "kernels/brush_kernels.h"
#include "kernels/lookup_tables.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kTip = 128;
constexpr int kStrokeLength = 500;

double dabs_per_second(const std::function<void(const DabRect*)>& dab, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    int dabs = 0;
    for (int r = 0; r < repeats; ++r)
        for (int i = 0; i < kStrokeLength; ++i, ++dabs) {
            const int x = 1000 + i, y = 1500 + i / 3;
            const DabRect rect{x - kTip / 2, y - kTip / 2, x - kTip / 2 + kTip, y - kTip / 2 + kTip};
            dab(&rect);
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return dabs / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    if (repeats < 1) return 1;
    const size_t stride = (size_t(kWidth) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> source(stride * kHeight), canvas;
    for (size_t y = 0; y < size_t(kHeight); ++y)
        for (size_t x = 0; x < stride; ++x) source[y * stride + x] = static_cast<uint8_t>(x * 7 + y * 3);
    canvas = source;
    static BlendTable blend;
    static PercentTable percent;
    static GammaCurves gamma;
    static HslTables hsl;
    static Div9Table div9;
    static GreyTables256 grey;
    BrushTips tips;
    tips.block = build_brush_tips(tips.tips);
    if (!tips.block) return 1;
    const uint8_t colour[3] = {220, 20, 60};
    g_brush_state.tips = tips.tips;
    g_brush_state.blend = build_blend_table(blend);
    g_brush_state.paint_colour = colour;
    g_brush_state.opacity = build_percent_table(percent)[50];
    build_gamma_curves(gamma);
    g_brush_state.gamma = gamma + 100 * 256;
    install_hsl_tables_for_brush(&hsl);
    brush_build_div9_table(div9);
    g_brush_state.grey = build_luma_tables_256(grey);
    set_brush_image(kWidth, kHeight, source.data(), canvas.data(), nullptr);

    std::printf("%d x %d, 24 bits, tip %d, %d-pixel stroke, %d repeats\n", kWidth, kHeight, kTip,
                kStrokeLength, repeats);
    const uint8_t* tip = tips.tips[kTip - 3];
    const double naive = dabs_per_second(
        [&](const DabRect* r) {
            for (int y = r->top; y < r->bottom; ++y)
                for (int x = r->left; x < r->right; ++x) {
                    const int weight = tip[(y - r->top) * kTip + (x - r->left)] * 50 / 100;
                    uint8_t* p = canvas.data() + size_t(kHeight - 1 - y) * stride + size_t(x) * 3;
                    const uint8_t* s = source.data() + size_t(kHeight - 1 - y) * stride + size_t(x) * 3;
                    for (int c = 0; c < 3; ++c)
                        p[c] = uint8_t((colour[2 - c] * weight + s[c] * (255 - weight)) / 255);
                }
        },
        repeats);
    std::printf("naive paint dab: %10.0f dabs/s\n", naive);
    const struct {
        const char* name;
        void (*dab)(const DabRect*);
        int level;
    } kernels[] = {{"paint_dab", paint_dab, 0},
                   {"brush_tone", brush_tone, 20},
                   {"brush_saturation", brush_saturation, 50},
                   {"brush_sharpen", brush_sharpen, 200},
                   {"brush_blur", brush_blur, 200},
                   {"brush_denoise", brush_denoise, 0},
                   {"brush_red_eye", brush_red_eye, 0}};
    for (const auto& k : kernels) {
        g_brush_state.level = k.level;
        const double rate = dabs_per_second(k.dab, repeats);
        std::printf("%-17s %10.0f dabs/s; %.2f x the naive dab\n", k.name, rate, rate / naive);
    }
    free_brush_tips(tips.block);
    return 0;
}
