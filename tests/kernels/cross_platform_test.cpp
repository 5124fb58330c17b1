// One digest over the tables and kernel results that involve floating point (gamma curves,
// brush tips, rotation, rounded luma weights, equalisation, Gaussian weights) and a sample of
// the rest, every effect filter among them. The
// same executable runs natively and under Wine; both must reach the recorded value, which is
// how the two builds are shown to give the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "kernels/brush_kernels.h"
#include "kernels/colour_adjust.h"
#include "kernels/colour_model.h"
#include "kernels/filter_random.h"
#include "kernels/filters.h"
#include "kernels/geometry.h"
#include "tests/kernels/filter_naive.h"
#include "tests/kernels/naive_kernels.h"

namespace {

// Computes one 64-bit hash over the bytes of the tables and kernel outputs, always in the same
// order, and checks it against a recorded value. A fixed-seed random image and mask feed colour
// adjustments, a luma histogram, rotations, resizes, brush dabs and every effect filter at one and
// at three threads. Each kernel runs on a freshly bound copy of the same source, so its result
// depends only on its own arguments. Reordering, adding or removing any step changes the hash, so
// the recorded value must be updated with it.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // Each byte is mixed in with xor and then a 64-bit multiply that wraps, so both the bytes
        // and their order decide the result.
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void add(const std::vector<uint8_t>& v) { add(v.data(), v.size()); }
};

uint64_t kernel_digest() {
    Digest dg;
    naive::Tables tables;
    dg.add(tables.gamma_t);
    dg.add(tables.levels_t);
    dg.add(tables.hsl_t.get(), sizeof(HslTables));
    uint8_t* tips[kBrushTipCount];
    // The tip pointers point into the one returned block; it stays alive until the brush kernels
    // below have used it and is freed at the end.
    uint8_t* block = build_brush_tips(tips);
    dg.add(block, static_cast<size_t>(kBrushTipsBlockSize));
    uint8_t percent[kPercentTableSize];
    dg.add(build_percent_table(percent), sizeof percent);

    // A fixed seed gives the same source image and mask on every run and on both platforms.
    naive::Rng rng(61);
    const naive::Image src = naive::random_image(37, 23, 24, rng);
    const auto mask = naive::random_mask(37, 23, rng);
    naive::Image dst;
    const uint8_t colour[3] = {200, 40, 90};
    auto run = [&](auto kernel) {
        // Rebinding before every kernel means each one reads the original source, not the previous
        // kernel's output.
        tables.bind(src, &dst, mask.data());
        kernel(tables.ctx.get());
        dg.add(dst.pixels);
    };
    // Fills the luma and contrast tables once, before the adjustment kernels run on the context.
    prepare_contrast_tables(tables.ctx.get(), tables.luma_t.data(), tables.contrast_t.data());
    run([](AdjustContext* c) { apply_gamma_rgb(c, -70, 15, 88); });
    run([](AdjustContext* c) { apply_contrast_rgb(c, -40, 30, 100); });
    run([](AdjustContext* c) { apply_levels_rgb(c, 230, 12, 3); });
    run([](AdjustContext* c) { apply_hue_saturation_rgb(c, 45, -20, 60); });
    run([&](AdjustContext* c) { apply_hue_saturation_in_range_rgb(c, -90, 10, 30, colour); });
    run([](AdjustContext* c) { apply_shadow_highlight_rgb(c, 35, 20); });
    run([](AdjustContext* c) { equalize_rgb(c); });
    run([&](AdjustContext* c) { apply_colour_filter_rgb(c, tables.lum_t.get(), 150, colour); });
    run([&](AdjustContext* c) { apply_colour_balance_rgb(c, tables.lum_t.get(), 30, -80, 10); });
    int32_t hist[256] = {};
    tables.bind(src, &dst, mask.data());
    count_luma_histogram_rgb(tables.ctx.get(), hist);
    // The 256 counts are hashed as raw 32-bit integers.
    dg.add(hist, sizeof hist);

    for (int angle : {1, 123, 450, -777, 1800}) {
        naive::Image out(41, 29, 24, 0);
        // Each angle runs both the smooth rotation into a 41 x 29 output and the nearest rotation
        // into a 37 x 23 one.
        rotate_pixels_smooth(DibPair{37, 23, src.pixels.data(), out.pixels.data()}, angle, colour, 41, 29);
        dg.add(out.pixels);
        naive::Image near(37, 23, 24, 0);
        rotate_pixels_nearest(DibPair{37, 23, src.pixels.data(), near.pixels.data()}, angle, colour);
        dg.add(near.pixels);
    }
    for (auto [w, h] : {std::pair<int, int>{13, 9}, {60, 40}, {3, 46}, {74, 5}}) {
        naive::Image out(w, h, 24, 0);
        DibPair pair{37, 23, src.pixels.data(), out.pixels.data()};
        // A size that resize_pixels refuses adds nothing, so the hash also records which sizes it
        // accepted.
        if (resize_pixels(pair, w, h)) dg.add(out.pixels);
    }
    // Width and height are swapped for the turned output.
    naive::Image turned(23, 37, 24, 0);
    if (rotate_flip_pixels(DibPair{37, 23, src.pixels.data(), turned.pixels.data()}, 1, 24))
        dg.add(turned.pixels);

    uint8_t blend[kBlendTableSize], gamma[kGammaCurvesSize], grey[kGreyTables256Size], div9[kDiv9TableSize];
    auto hsl = std::make_unique<HslTables>();
    // The brush kernels work on the global state; it is saved here and restored after the dabs so
    // other code finds it as it was.
    BrushKernelState saved = g_brush_state;
    g_brush_state.blend = build_blend_table(blend);
    g_brush_state.gamma = build_gamma_curves(gamma);
    g_brush_state.grey = build_luma_tables_256(grey);
    brush_build_div9_table(div9);
    install_hsl_tables_for_brush(hsl.get());
    g_brush_state.tips = tips;
    // The dabs write into a copy, and the rectangles reach past every edge of the 37 x 23 image.
    naive::Image canvas = src;
    set_brush_image(37, 23, src.pixels.data(), canvas.pixels.data(), mask.data());
    const DabRect dabs[] = {{-3, -2, 17, 18}, {10, 4, 22, 16}, {30, 15, 45, 30}};
    // Each brush family runs with its own level, set before its three dabs.
    g_brush_state.level = 80;
    for (const DabRect& r : dabs) brush_tone_masked(&r);
    g_brush_state.level = -90;
    for (const DabRect& r : dabs) brush_saturation(&r);
    g_brush_state.level = 140;
    for (const DabRect& r : dabs) brush_sharpen_masked(&r);
    dg.add(canvas.pixels);
    g_brush_state = saved;
    free_brush_tips(block);

    // Every effect filter once, on one thread and on three (the same bytes either way); the
    // Gaussian weights are the floating-point part.
    for (int threads : {1, 3}) {
        naive::FilterTables filters;
        std::vector<uint8_t> scratch(src.pixels.size()), blocks(src.pixels.size());
        std::vector<int8_t> difference(src.pixels.size());
        auto filter = [&](const std::function<void(FilterWork*)>& kernel) {
            // Pixels a filter leaves unwritten keep this fill, so they still hash the same on both
            // platforms.
            naive::Image out(37, 23, 24, 0xA5);
            FilterWork* w = filters.bind(src, &out, mask.data(), threads);
            // Every filter gets the difference buffer; the unsharp filter writes it and then reads
            // it.
            w->difference = difference.data();
            kernel(w);
            dg.add(out.pixels);
        };
        const Kernel3x3 emboss{{-2, -1, 0, -1, 1, 1, 0, 1, 2}};
        filter([](FilterWork* w) { blur_box3(w, 200); });
        filter([](FilterWork* w) { blur_box5(w, 77); });
        filter([&](FilterWork* w) { soft_focus_blend(w, 150, scratch.data()); });
        filter([](FilterWork* w) {
            unsharp_difference(w);
            unsharp_apply(w, 37, 9);
        });
        for (int radius : {1, 4, 11, 20}) {
            filter([&](FilterWork* w) {
                blur_gaussian(w, scratch.data(), radius);
                // The weights the filter computed are hashed as well as its pixels.
                dg.add(w->gauss_weights, sizeof w->gauss_weights);
            });
        }
        for (int r = 0; r <= kGaussMaxRadius; ++r) {
            int32_t weights[2 * kGaussMaxRadius + 1] = {};
            // The weights are centred in the array, so offsets from -r to +r fit on either side.
            const int32_t shift = build_gauss_weights(r, weights + kGaussMaxRadius);
            dg.add(weights, sizeof weights);
            dg.add(&shift, sizeof shift);
        }
        filter([](FilterWork* w) { filter_remove_noise(w, 230); });
        filter([&](FilterWork* w) { emboss_convolve(w, emboss); });
        filter([&](FilterWork* w) { convolve3x3_colour(w, emboss, 3); });
        filter([&](FilterWork* w) { extract_edges(w, emboss); });
        filter([&](FilterWork* w) { apply_mosaic(w, blocks.data(), 5, 3, true, true); });
        filter([](FilterWork* w) {
            // Reseeding before each diffusion gives the same random sequence on every run and for
            // both thread counts.
            filter_random_seed(1);
            apply_diffusion(w, 180, 13);
        });
        filter([&](FilterWork* w) { painting_effect(w, filters.squares); });
        filter([&](FilterWork* w) {
            run_painting_style(w, src.pixels.data(), w->destination, scratch.data(), filters.squares);
        });
    }
    return dg.h;
}

TEST(CrossPlatform, KernelResultsMatchTheRecordedDigest) {
    const uint64_t digest = kernel_digest();
    // Printed so a changed value can be read from the output and recorded.
    std::printf("kernel digest %016llx\n", static_cast<unsigned long long>(digest));
    EXPECT_EQ(digest, 0x88f350dd24910b94ull);
}

}  // namespace
