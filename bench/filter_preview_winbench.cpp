// Preview latency of the Gaussian-based filter tools under Wine on a 12-megapixel 24-bit image
// (4000 x 3000): what one blur preview in "ガウスぼかし" mode costs at several radii, and what
// soft focus costs at start (its radius-20 blur) and per preview (the blend), each with the
// kernels' row bands on every core beside the same kernel on one thread.
//   filter_preview_winbench [FOLDER] [REPEATS]   (the folder is unused)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "kernels/filter_work.h"
#include "kernels/filters.h"
#include "kernels/lookup_tables.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

double milliseconds(const std::function<void()>& work, int repeats) {
    work();  // warm: pages touched, helper threads made once
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           repeats;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    if (repeats < 1) return 1;
    const size_t stride = (size_t(kWidth) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> source(stride * kHeight), result(source.size()), buffer(source.size()),
        blurred(source.size());
    for (size_t y = 0; y < size_t(kHeight); ++y)
        for (size_t x = 0; x < stride; ++x)
            source[y * stride + x] = static_cast<uint8_t>(x * 7 + y * 3 + (x * y >> 5));
    static BlendTable blend;
    build_blend_table(blend);
    FilterWork work;
    set_filter_image(&work, kWidth, kHeight, source.data(), result.data(), nullptr);
    work.blend = blend;

    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    std::printf("%d x %d, 24 bits, %lu processors, %d repeats\n", kWidth, kHeight,
                static_cast<unsigned long>(system.dwNumberOfProcessors), repeats);

    for (int radius : {2, 10, 20}) {
        work.threads = 0;
        const double banded = milliseconds([&] { blur_gaussian(&work, buffer.data(), radius); }, repeats);
        work.threads = 1;
        const double single = milliseconds([&] { blur_gaussian(&work, buffer.data(), radius); }, repeats);
        std::printf(
            "blur preview, Gaussian radius %2d: %8.1f ms with row bands, %8.1f ms on one thread; ratio "
            "%.2f\n",
            radius, banded, single, single / banded);
    }

    set_filter_image(&work, kWidth, kHeight, source.data(), blurred.data(), nullptr);
    work.threads = 0;
    const double start_banded = milliseconds([&] { blur_gaussian(&work, buffer.data(), 20); }, repeats);
    work.threads = 1;
    const double start_single = milliseconds([&] { blur_gaussian(&work, buffer.data(), 20); }, repeats);
    std::printf("soft focus start (radius 20): %8.1f ms with row bands, %8.1f ms on one thread; ratio %.2f\n",
                start_banded, start_single, start_single / start_banded);

    set_filter_image(&work, kWidth, kHeight, source.data(), result.data(), nullptr);
    work.threads = 0;
    const double blend_banded = milliseconds([&] { soft_focus_blend(&work, 150, blurred.data()); }, repeats);
    work.threads = 1;
    const double blend_single = milliseconds([&] { soft_focus_blend(&work, 150, blurred.data()); }, repeats);
    std::printf("soft focus preview (blend): %8.1f ms with row bands, %8.1f ms on one thread; ratio %.2f\n",
                blend_banded, blend_single, blend_single / blend_banded);
    return 0;
}
