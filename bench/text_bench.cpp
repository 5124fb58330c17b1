// The text tool's drag step on a 4000 x 3000 24-bit canvas: the last drawing restored from the
// source and a line of 24 glyphs of 96 x 96 coverage (a 72-point line) composed again with its
// shadow at 70 % opacity, beside a naive step (pair "naive") that restores the same box and
// blends each pixel with divisions: colour over pixel by opacity, that over pixel by coverage.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/baseline_counters.h"
#include "kernels/lookup_tables.h"
#include "tools/core/text_render.h"

namespace {

// Times the text tool's drag step done by restore_text_area and compose_text, beside a
// hand-written per-pixel step, on one shared scene. The scene holds the source, a canvas copied
// from it, one disc coverage shared by all 24 glyph records, three lookup tables and a style. Each
// step restores the box that the previous compose returned before composing again, so each
// drawing's box feeds the next restore. Afterwards 20 naive steps run, and both mean step times go
// to report_baseline.
constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int32_t kGlyphs = 24;
constexpr uint32_t kGlyphSize = 96;
constexpr int32_t kAdvance = 100;

struct Scene {
    // Row bytes are rounded up to a multiple of 4; 4000 x 3 = 12000 already is one, so the stride
    // is 12000 and the source takes 36,000,000 bytes.
    int32_t stride = (kWidth * 3 + 3) / 4 * 4;
    std::vector<uint8_t> source, canvas, coverage;
    std::vector<GlyphBitmap> glyphs;
    std::vector<uint8_t> blend = std::vector<uint8_t>(kBlendTableSize);
    uint8_t coverage_table[65];
    uint8_t percent[kPercentTableSize];
    TextStyle style;
    Scene() {
        source.resize(size_t(stride) * kHeight);
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + i / 4093);
        canvas = source;
        // Anti-aliased discs: full inside, ramps at the rim, nothing in the corners.
        const uint32_t row = glyph_coverage_stride(kGlyphSize);
        coverage.assign(size_t(row) * kGlyphSize, 0);
        for (uint32_t y = 0; y < kGlyphSize; ++y)
            for (uint32_t x = 0; x < kGlyphSize; ++x) {
                const int dx = int(x) - 48, dy = int(y) - 48;
                const int d = 48 * 48 - (dx * dx + dy * dy);
                // Coverage is d/16 clamped to 0..64, where d is 48 squared minus the squared
                // distance from the centre: at distance 40, d = 704 gives 44, and from about
                // distance 36.5 inward it is 64.
                coverage[y * row + x] = uint8_t(d <= 0 ? 0 : d >= 64 * 16 ? 64 : d / 16);
            }
        for (int i = 0; i < kGlyphs; ++i)
            glyphs.push_back({coverage.data(), kGlyphSize, kGlyphSize, 2, 90, int16_t(kAdvance), 0});
        build_blend_table(blend.data());
        build_text_coverage_table(coverage_table);
        build_percent_table(percent);
        style.text_rgb[0] = 250, style.text_rgb[1] = 240, style.text_rgb[2] = 20;
        style.opacity = 70;
        style.shadow = true;
        style.shadow_dx = 3, style.shadow_dy = 3;
        style.ascent = 96;
    }
    TextCanvas view() { return {canvas.data(), source.data(), kWidth, kHeight, stride}; }
    TextTables tables() const { return {blend.data(), coverage_table, percent}; }
};

Scene& scene() {
    // Function-static, so the large buffers are built once on first use and shared by every run.
    static Scene s;
    return s;
}

// The naive step: the box restored row by row, then each pass blended with divisions.
void naive_step(Scene& s, int32_t x, int32_t y, const TextDrawing& last) {
    for (int32_t row = std::max(0, last.top); row < std::min(last.bottom, kHeight); ++row) {
        // Rows are stored bottom-up: drawing row r sits at stored row kHeight - 1 - r.
        const size_t at = size_t(kHeight - 1 - row) * s.stride + size_t(std::max(0, last.left)) * 3;
        std::memcpy(s.canvas.data() + at, s.source.data() + at,
                    size_t(std::min(last.right, kWidth) - std::max(0, last.left)) * 3);
    }
    const uint32_t cov_stride = glyph_coverage_stride(kGlyphSize);
    for (int pass = 0; pass < 2; ++pass) {
        const uint8_t* rgb = pass == 0 ? s.style.shadow_rgb : s.style.text_rgb;
        int32_t pen = x + (pass == 0 ? s.style.shadow_dx : 0);
        const int32_t base = y + s.style.ascent + (pass == 0 ? s.style.shadow_dy : 0);
        for (const GlyphBitmap& g : s.glyphs) {
            const int32_t left = pen + g.origin_x, top = base - g.origin_y;
            for (uint32_t r = 0; r < g.height; ++r)
                for (uint32_t c = 0; c < g.width; ++c) {
                    // Scales coverage 0..64 to 0..255: 44 gives 175 and 64 gives 255.
                    const int a = g.coverage[r * cov_stride + c] * 255 / 64;
                    uint8_t* p = s.canvas.data() + size_t(kHeight - 1 - (top + int32_t(r))) * s.stride +
                                 size_t(left + int32_t(c)) * 3;
                    for (int ch = 0; ch < 3; ++ch) {
                        // 179 is 70 % of 255. Text colour 250 over pixel 100 gives 205; at a = 175
                        // the pixel then becomes 172. Channel ch takes colour component 2 - ch, so
                        // the stored order is reversed.
                        const int mix = (rgb[2 - ch] * 179 + p[ch] * (255 - 179)) / 255;
                        p[ch] = uint8_t((mix * a + p[ch] * (255 - a)) / 255);
                    }
                }
            // The pen moves by the glyph's cell advance plus the style's spacing.
            pen += g.cell_x + s.style.spacing;
        }
    }
}

double seconds_of_steps(const std::function<void(int)>& step, int steps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) step(i);
    // Mean seconds per step over the given number of calls.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / steps;
}

// The box of a drawing moved to (x, y).
TextDrawing moved(const TextDrawing& d, int32_t x, int32_t y) {
    // Each edge moves by the anchor's offset: with d.x = 100 and x = 130, an edge at 102 moves to
    // 132.
    return {x, y, d.right + x - d.x, d.bottom + y - d.y, d.left + x - d.x, d.top + y - d.y};
}

void BM_text_drag_step(benchmark::State& state) {
    Scene& s = scene();
    TextDrawing last =
        compose_text(s.view(), s.glyphs.data(), s.glyphs.size(), s.style, 100, 100, s.tables());
    int i = 0;
    double spent = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        // Only the restore and the compose are timed, so spent / runs is the mean time of one
        // step.
        const auto t0 = std::chrono::steady_clock::now();
        restore_text_area(s.view(), last);
        ++i;
        // The position cycles through x 100..149 and y 100..129, so consecutive steps draw at
        // different places.
        last = compose_text(s.view(), s.glyphs.data(), s.glyphs.size(), s.style, 100 + i % 50, 100 + i % 30,
                            s.tables());
        benchmark::DoNotOptimize(s.canvas.data());
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    restore_text_area(s.view(), last);
    // The first naive step erases the optimized path's last box. Later steps erase that box as
    // moved shifts it to where the previous naive step drew.
    TextDrawing naive_last = last;
    const double naive = seconds_of_steps(
        [&](int k) {
            const int32_t x = 100 + k % 50, y = 100 + k % 30;
            naive_step(s, x, y, naive_last);
            naive_last = moved(last, x, y);
            benchmark::DoNotOptimize(s.canvas.data());
        },
        20);
    report_baseline(state, "naive", naive, spent / runs);
    // steps_per_s is runs / spent, the reciprocal of the mean step time.
    state.counters["steps_per_s"] = runs / spent;
}
BENCHMARK(BM_text_drag_step)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
