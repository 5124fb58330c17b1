// The selection mask operations on a 4000 x 3000 image, on one thread, each beside a plain
// reference that does the same work the obvious way (vs_<reference> = its time / ours):
// - overlay: the grey, ramp and blend tables vs floating-point luma and mixing per pixel;
// - contiguous colour range: labels and the fill's direction stack vs a breadth-first fill
//   through a std::queue of points, with the distance computed per pixel;
// - lasso: the outline labelled, one even-odd test per component vs the even-odd test for
//   every pixel of the lasso's box (timed on a strip of rows, scaled to the box);
// - edge blur at radius 100: the integer separable Gaussian vs a floating-point one (timed on
//   a sixteenth of the image, scaled).
// Times are CPU seconds of this process: the figures hold on a busy machine.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

#include "bench/baseline_counters.h"
#include "common/stride.h"
#include "kernels/lookup_tables.h"
#include "tools/core/selection_mask.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename F>
double cpu_of(F&& f) {
    const double start = cpu_seconds();
    f();
    return cpu_seconds() - start;
}

// Smooth gradients with a little texture: a colour range from the centre takes a large blob.
struct Picture {
    int32_t stride = int32_t(row_stride_bytes(kWidth, 24));
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(stride) * kHeight);
    Picture() {
        for (int32_t r = 0; r < kHeight; ++r)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = bits.data() + size_t(r) * stride + size_t(x) * 3;
                const double dx = (x - kWidth / 2) / double(kWidth), dy = (r - kHeight / 2) / double(kHeight);
                p[0] = uint8_t(std::min(255.0, 180 * std::sqrt(dx * dx + dy * dy) * 2 + ((x ^ r) & 7)));
                p[1] = uint8_t(std::min(255.0, 90 + 120 * dx + ((x * 7 + r) & 3)));
                p[2] = uint8_t(std::min(255.0, 140 + 100 * dy));
            }
    }
};

const Picture& picture() {
    static const Picture* p = new Picture;
    return *p;
}

const uint8_t* blend() {
    static BlendTable table;
    static const uint8_t* built = build_blend_table(table);
    return built;
}

const int32_t* squares() {
    static SquaresTable table;
    static const int32_t* centre = build_squares_table(table);
    return centre;
}

// A mask with a soft-edged disc in it, so that all three overlay cases occur.
std::vector<uint8_t> disc_mask() {
    std::vector<uint8_t> mask(size_t(kWidth) * kHeight);
    for (int32_t r = 0; r < kHeight; ++r)
        for (int32_t x = 0; x < kWidth; ++x) {
            const double d = std::hypot(x - kWidth / 2.0, r - kHeight / 2.0) - 1000;
            mask[size_t(r) * kWidth + x] = uint8_t(std::clamp(d, 0.0, 255.0));
        }
    return mask;
}

void BM_Overlay(benchmark::State& state) {
    const std::vector<uint8_t> mask = disc_mask();
    std::vector<uint8_t> out(picture().bits.size());
    const SelectionTables tables = selection_tables(blend());
    const OverlaySource source{picture().bits.data(), kWidth, kHeight, 24, nullptr};
    double ours = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ours += cpu_of([&] { render_selection_overlay(tables, mask.data(), out.data(), source); });
        benchmark::DoNotOptimize(out.data());
        ++runs;
    }
    const int32_t stride = picture().stride;
    const double naive = cpu_of([&] {
        for (int32_t r = 0; r < kHeight; ++r)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t* p = picture().bits.data() + size_t(r) * stride + size_t(x) * 3;
                uint8_t* o = out.data() + size_t(r) * stride + size_t(x) * 3;
                const double m = mask[size_t(r) * kWidth + x] / 255.0;
                const double grey = (0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]) / 2 + 64;
                for (int k = 0; k < 3; ++k) o[k] = uint8_t(p[k] * (1 - m) + grey * m + 0.5);
            }
    });
    benchmark::DoNotOptimize(out.data());
    report_baseline(state, "float", naive, ours / double(runs), "cpu");
}
BENCHMARK(BM_Overlay)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContiguousColourRange(benchmark::State& state) {
    std::vector<uint8_t> mask(size_t(kWidth) * kHeight, 255);
    const SelectionMask view{mask.data(), kWidth, kHeight};
    const WorkingRows rows{picture().bits.data(), picture().stride};
    const int32_t seed_x = kWidth / 2, seed_row = kHeight / 2;
    const uint8_t* seed = picture().bits.data() + size_t(seed_row) * picture().stride + size_t(seed_x) * 3;
    const uint8_t picked[3] = {seed[2], seed[1], seed[0]};
    const int32_t range = 40;
    const MaskWriters writers = selection_choose_writers(kSelectionNew, false);
    double ours = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ours += cpu_of([&] {
            if (!selection_colour_range_contiguous(view, rows, picked, range, squares(), seed_x, seed_row,
                                                   writers))
                state.SkipWithError("no work buffers");
        });
        ++runs;
    }
    int64_t selected = 0;
    for (uint8_t m : mask) selected += m == 0;
    // The same region breadth-first, the distance worked out for each pixel it reaches.
    std::vector<uint8_t> naive_mask(mask.size());
    const double naive = cpu_of([&] {
        std::fill(naive_mask.begin(), naive_mask.end(), uint8_t(255));
        std::vector<uint8_t> seen(mask.size(), 0);
        std::queue<std::pair<int32_t, int32_t>> todo;
        auto within = [&](int32_t x, int32_t r) {
            const uint8_t* p = picture().bits.data() + size_t(r) * picture().stride + size_t(x) * 3;
            const int db = p[0] - picked[2], dg = p[1] - picked[1], dr = p[2] - picked[0];
            return db * db + dg * dg + dr * dr <= 3 * range * range;
        };
        todo.push({seed_x, seed_row});
        seen[size_t(seed_row) * kWidth + seed_x] = 1;
        while (!todo.empty()) {
            const auto [x, r] = todo.front();
            todo.pop();
            naive_mask[size_t(r) * kWidth + x] = 0;
            const int32_t nx[4] = {x - 1, x + 1, x, x}, nr[4] = {r, r, r - 1, r + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= kWidth || nr[k] < 0 || nr[k] >= kHeight) continue;
                uint8_t& s = seen[size_t(nr[k]) * kWidth + nx[k]];
                if (s || !within(nx[k], nr[k])) continue;
                s = 1;
                todo.push({nx[k], nr[k]});
            }
        }
    });
    if (naive_mask != mask) state.SkipWithError("the breadth-first fill found another region");
    state.counters["selected_share"] = double(selected) / double(mask.size());
    report_baseline(state, "queue", naive, ours / double(runs), "cpu");
}
BENCHMARK(BM_ContiguousColourRange)->Unit(benchmark::kMillisecond)->UseRealTime();

// A five-pointed star across most of the image, walked pixel by pixel as the tool records it.
std::vector<LassoPoint> star_outline() {
    std::vector<LassoPoint> corners;
    for (int i = 0; i < 5; ++i) {
        const double a = -3.14159265358979 / 2 + i * 4 * 3.14159265358979 / 5;
        corners.push_back(
            {int32_t(kWidth / 2 + 1400 * std::cos(a)), int32_t(kHeight / 2 + 1400 * std::sin(a))});
    }
    std::vector<LassoPoint> points{corners[0]};
    for (size_t i = 0; i < corners.size(); ++i) {
        const LassoPoint& from = corners[i];
        const LassoPoint& to = corners[(i + 1) % corners.size()];
        const int32_t length = lasso_segment_length(from, to);
        for (int32_t k = 1; k <= length; ++k) points.push_back(lasso_segment_point(from, to, k, length));
    }
    points.pop_back();  // the start again
    return points;
}

void BM_Lasso(benchmark::State& state) {
    const std::vector<LassoPoint> points = star_outline();
    std::vector<uint8_t> mask(size_t(kWidth) * kHeight, 255);
    const SelectionMask view{mask.data(), kWidth, kHeight};
    const MaskWriters writers = selection_choose_writers(kSelectionNew, false);
    double ours = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ours += cpu_of([&] {
            if (!selection_apply_lasso(view, points.data(), int32_t(points.size()), writers))
                state.SkipWithError("no work buffers");
        });
        ++runs;
    }
    int32_t min_x = kWidth, max_x = 0, min_y = kHeight, max_y = 0;
    for (const LassoPoint& p : points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    // Rows through the middle of the star, where every kind of crossing occurs.
    constexpr int32_t kStripRows = 4;
    int64_t inside = 0;
    const double strip = cpu_of([&] {
        for (int32_t y = kHeight / 2; y < kHeight / 2 + kStripRows; ++y)
            for (int32_t x = min_x; x <= max_x; ++x)
                inside += lasso_contains(points.data(), int32_t(points.size()), x, y);
    });
    benchmark::DoNotOptimize(inside);
    state.counters["outline_points"] = double(points.size());
    report_baseline(state, "per_pixel", strip * (max_y - min_y + 1) / kStripRows, ours / double(runs), "cpu");
}
BENCHMARK(BM_Lasso)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgeBlur(benchmark::State& state) {
    const std::vector<uint8_t> source = disc_mask();
    std::vector<uint8_t> mask = source;
    std::vector<uint8_t> work(mask.size());
    const int32_t amount = int32_t(state.range(0));
    double ours = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mask = source;
        state.ResumeTiming();
        ours += cpu_of([&] {
            blur_selection_edge(SelectionMask{mask.data(), kWidth, kHeight}, amount, work.data());
        });
        ++runs;
    }
    // The same Gaussian in doubles on a quarter of each side, taps inside the image only.
    const int32_t w = kWidth / 4, h = kHeight / 4;
    std::vector<double> weights(size_t(amount) + 1);
    const double d = std::floor(amount * amount / 2.0 + 0.5);
    for (int32_t i = 0; i <= amount; ++i) weights[size_t(i)] = std::exp(-double(i) * i / d);
    std::vector<double> across(size_t(w) * h);
    std::vector<uint8_t> out(size_t(w) * h);
    const double naive = cpu_of([&] {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                double sum = 0, total = 0;
                for (int32_t k = -amount; k <= amount; ++k) {
                    if (x + k < 0 || x + k >= w) continue;
                    sum += weights[size_t(std::abs(k))] * source[size_t(y) * kWidth + size_t(x + k)];
                    total += weights[size_t(std::abs(k))];
                }
                across[size_t(y) * w + x] = sum / total;
            }
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y) {
                double sum = 0, total = 0;
                for (int32_t k = -amount; k <= amount; ++k) {
                    if (y + k < 0 || y + k >= h) continue;
                    sum += weights[size_t(std::abs(k))] * across[size_t(y + k) * w + x];
                    total += weights[size_t(std::abs(k))];
                }
                out[size_t(y) * w + x] = uint8_t(sum / total + 0.5);
            }
    });
    benchmark::DoNotOptimize(out.data());
    report_baseline(state, "float", naive * 16, ours / double(runs), "cpu");
}
BENCHMARK(BM_EdgeBlur)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
