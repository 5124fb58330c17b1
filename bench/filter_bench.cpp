// Throughput of the effect filter kernels on a 4000 x 3000 24-bit image, on one thread
// (/1) and on as many as the machine offers (/0), each beside baselines:
// - naive: the plain per-pixel reference of the tests, run on a strip and scaled to the image;
// - vips (/1): libvips on one thread doing the nearest operation on the same pixels (`median`
//   is the 3x3 `rank` with index 4), in this process, computed from memory strip by strip;
// - vips_cpu (/0): the same vips run's processor time beside the kernel's over all its threads,
//   which compares the work rather than how many processors the machine had free.
// Every figure is a side's fastest run of several, the kernel, vips and the reference taking
// turns; on one thread all three run on one pinned processor.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "bench/baseline_counters.h"
#include "bench/one_core.h"
#include "kernels/filter_random.h"
#include "kernels/filters.h"
#include "tests/kernels/filter_naive.h"

namespace {

using naive::Image;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kStripRows = 120;

double seconds_of(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU seconds of this process (all its threads), unaffected by waiting for a busy machine.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

struct Cost {
    double wall = -1;
    double cpu = -1;
};

// A photograph-like image: smooth gradients with noise.
Image make_picture(int width, int height) {
    Image out(width, height, 24);
    naive::Rng rng(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = out.at(x, y);
            p[0] = static_cast<uint8_t>((x * 255 / width + rng.range(0, 15)) & 255);
            p[1] = static_cast<uint8_t>((y * 255 / height + rng.range(0, 15)) & 255);
            p[2] = static_cast<uint8_t>(((x + y) * 128 / width + rng.range(0, 31)) & 255);
        }
    return out;
}

const Image& picture() {
    static const Image img = make_picture(kWidth, kHeight);
    return img;
}

const Image& strip() {
    static const Image img = [] {
        Image s(kWidth, kStripRows, 24);
        std::memcpy(s.pixels.data(), picture().pixels.data(), s.pixels.size());
        return s;
    }();
    return img;
}

struct Env {
    naive::FilterTables tables;
    Image dst = naive::sentinel_like(picture());
    Image extra = naive::sentinel_like(picture());  // blurred copy, intermediate, scratch
    std::vector<int8_t> difference = std::vector<int8_t>(picture().pixels.size());
    std::vector<uint8_t> blocks = std::vector<uint8_t>(static_cast<size_t>(kWidth) * 3 * (kHeight / 2 + 1));
};

Env& env() {
    static Env* e = new Env;
    return *e;
}

const Kernel3x3 kEmboss{{-1, -1, 0, -1, 0, 1, 0, 1, 1}};
const Kernel3x3 kEdges{{1, 1, 1, 1, -8, 1, 1, 1, 1}};
const Kernel3x3 kSoften{{1, 2, 1, 2, 4, 2, 1, 2, 1}};
const int kEmbossK[9] = {-1, -1, 0, -1, 0, 1, 0, 1, 1};
const int kSoftenK[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};

// libvips, loaded at run time from the library the vips tools bring, so that the bench needs
// no headers of it. Its operations run in this process on the picture in memory, on one
// thread, and their result is computed strip by strip into the buffers of vips' own writer, as
// for a file, but not written anywhere: a run of the vips program would add its start and its
// file input and output, which for a 3x3 kernel take longer than the work and vary more.
class VipsLibrary {
public:
    using Op = int (*)(const VipsLibrary& vips, void* in, void** out);

    static const VipsLibrary& get() {
        static const VipsLibrary library;
        return library;
    }
    bool ready() const { return ready_; }

    // One run of `op` on the picture; false when vips failed.
    bool run(Op op, Cost* cost) const {
        void* out = nullptr;
        int failed = 1;
        const double cpu0 = process_cpu_seconds();
        cost->wall = seconds_of([&] {
            if (op(*this, input_, &out) == 0)
                failed = sink_disc(
                    out, [](void*, void*, void*) { return 0; }, nullptr);
        });
        cost->cpu = process_cpu_seconds() - cpu0;
        if (out) unref(out);
        return failed == 0;
    }

    int (*conv)(void* in, void** out, void* mask, ...) = nullptr;
    int (*rank)(void* in, void** out, int width, int height, int index, ...) = nullptr;
    int (*gaussblur)(void* in, void** out, double sigma, ...) = nullptr;
    int (*sharpen)(void* in, void** out, ...) = nullptr;
    void* emboss = nullptr;
    void* soften = nullptr;

private:
    VipsLibrary() {
        void* lib = dlopen("libvips.so.42", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto find = [lib](auto* fn, const char* name) {
            *fn = reinterpret_cast<std::remove_reference_t<decltype(*fn)>>(dlsym(lib, name));
            return *fn != nullptr;
        };
        int (*init)(const char*) = nullptr;
        void (*concurrency_set)(int) = nullptr;
        void (*cache_set_max)(int) = nullptr;
        void* (*from_memory)(const void*, size_t, int, int, int, int) = nullptr;
        void* (*matrix)(int, int, const double*, int) = nullptr;
        void (*set_double)(void*, const char*, double) = nullptr;
        if (!find(&init, "vips_init") || !find(&concurrency_set, "vips_concurrency_set") ||
            !find(&cache_set_max, "vips_cache_set_max") ||
            !find(&from_memory, "vips_image_new_from_memory") ||
            !find(&matrix, "vips_image_new_matrix_from_array") ||
            !find(&set_double, "vips_image_set_double") || !find(&conv, "vips_conv") ||
            !find(&rank, "vips_rank") || !find(&gaussblur, "vips_gaussblur") ||
            !find(&sharpen, "vips_sharpen") || !find(&sink_disc, "vips_sink_disc") ||
            !find(&unref, "g_object_unref") || init("px_filter_bench") != 0)
            return;
        concurrency_set(1);
        // Every run computes: an operation cached from the last run would return at once.
        cache_set_max(0);
        // The picture's rows are bottom-up and blue first; neither changes the work.
        input_ = from_memory(picture().pixels.data(), picture().pixels.size(), kWidth, kHeight, 3, 0);
        const double emboss_mask[9] = {-1, -1, 0, -1, 0, 1, 0, 1, 1};
        const double soften_mask[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
        emboss = matrix(3, 3, emboss_mask, 9);
        soften = matrix(3, 3, soften_mask, 9);
        if (!input_ || !emboss || !soften) return;
        set_double(soften, "scale", 16);
        ready_ = true;
    }

    bool ready_ = false;
    void* input_ = nullptr;
    // The writer's loop over the image, with a callback for each strip computed.
    int (*sink_disc)(void* image, int (*write)(void* region, void* area, void* data), void* data) = nullptr;
    void (*unref)(void* object) = nullptr;
};

// vips' precision option: integer arithmetic, as the kernels use.
constexpr int kVipsPrecisionInteger = 0;

struct FilterBench {
    const char* name;
    std::function<void(FilterWork*)> kernel;
    std::function<void()> reference;  // on the strip
    VipsLibrary::Op vips;             // null: no counterpart
};

// Each side's figure is its fastest run: a shared machine's other work only ever adds time.
// A side runs until it has kMinRuns runs and kMinSeconds spent, or kMaxRuns, or two runs once
// it has spent kEnoughSeconds (a run that long is not disturbed much in proportion).
constexpr int kMinRuns = 5;
constexpr int kMaxRuns = 20;
constexpr double kMinSeconds = 0.6;
constexpr double kEnoughSeconds = 2.5;

struct Runs {
    int count = 0;
    double spent = 0;
    Cost best{1e30, 1e30};

    bool wanted() const {
        if (count >= kMaxRuns || (count >= 2 && spent >= kEnoughSeconds)) return false;
        return count < kMinRuns || spent < kMinSeconds;
    }
    void add(const Cost& run) {
        ++count;
        spent += run.wall;
        best.wall = std::min(best.wall, run.wall);
        best.cpu = std::min(best.cpu, run.cpu);
    }
};

Cost timed(const std::function<void()>& work) {
    Cost run;
    const double cpu0 = process_cpu_seconds();
    run.wall = seconds_of(work);
    run.cpu = process_cpu_seconds() - cpu0;
    return run;
}

// vips' fastest run of each operation, taken beside the kernel's runs on one thread and kept
// for the kernel on every processor.
std::map<std::string, Cost>& vips_costs() {
    static std::map<std::string, Cost> costs;
    return costs;
}

void run_filter(benchmark::State& state, const FilterBench& b) {
    Env& e = env();
    const bool one_thread = state.range(0) == 1;
    FilterWork* w = e.tables.bind(picture(), &e.dst, nullptr, static_cast<int>(state.range(0)));
    w->difference = e.difference.data();
    const VipsLibrary& vips = VipsLibrary::get();
    bool time_vips = b.vips && vips.ready() && vips_costs().count(b.name) == 0;
    Runs ours, theirs, naive;
    // On one thread, both sides and the reference run on one processor: vips hands its strips
    // from thread to thread.
    std::unique_ptr<OneCore> one_core;
    if (one_thread) one_core = std::make_unique<OneCore>();
    for (auto _ : state) {
        // The sides take turns, so that a burst of load elsewhere falls on all alike.
        while (ours.wanted() || (time_vips && theirs.wanted()) || naive.wanted()) {
            if (ours.wanted()) ours.add(timed([&] { b.kernel(w); }));
            if (time_vips && theirs.wanted()) {
                Cost run;
                if (vips.run(b.vips, &run))
                    theirs.add(run);
                else
                    time_vips = false;
            }
            if (naive.wanted()) naive.add(timed(b.reference));
        }
        state.SetIterationTime(ours.best.wall);
    }
    if (time_vips) vips_costs()[b.name] = theirs.best;
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
    report_baseline(state, "naive", naive.best.wall * kHeight / kStripRows, ours.best.wall);
    // On one thread the times compare; on every processor the work does, which the kernel's
    // processor time over all its threads measures.
    const auto vips_cost = vips_costs().find(b.name);
    if (vips_cost == vips_costs().end()) return;
    if (one_thread)
        report_baseline(state, "vips", vips_cost->second.wall, ours.best.wall);
    else
        report_baseline(state, "vips", vips_cost->second.cpu, ours.best.cpu, "cpu");
}

std::vector<FilterBench> benches() {
    auto& e = env();
    return {
        {"box3", [](FilterWork* w) { blur_box3(w, 255); },
         [] { benchmark::DoNotOptimize(naive::box_blur(strip(), nullptr, 1, 255)); }, nullptr},
        {"box5", [](FilterWork* w) { blur_box5(w, 255); },
         [] { benchmark::DoNotOptimize(naive::box_blur(strip(), nullptr, 2, 255)); }, nullptr},
        {"soft_focus", [&e](FilterWork* w) { soft_focus_blend(w, 100, e.extra.pixels.data()); },
         [] { benchmark::DoNotOptimize(naive::soft_focus(strip(), strip(), nullptr, 100)); }, nullptr},
        {"unsharp_full",
         [](FilterWork* w) {
             unsharp_difference(w);
             unsharp_apply(w, 8, 20);
         },
         [] {
             Image blurred;
             const auto d = naive::unsharp_difference(strip(), nullptr, &blurred);
             benchmark::DoNotOptimize(naive::unsharp_apply(strip(), d, nullptr, 8, 20));
         },
         [](const VipsLibrary& v, void* in, void** out) { return v.sharpen(in, out, nullptr); }},
        {"unsharp_preview", [](FilterWork* w) { unsharp_apply(w, 8, 20); },
         [] {
             const std::vector<int8_t> d(strip().pixels.size(), 9);
             benchmark::DoNotOptimize(naive::unsharp_apply(strip(), d, nullptr, 8, 20));
         },
         nullptr},
        {"gaussian_r20", [&e](FilterWork* w) { blur_gaussian(w, e.extra.pixels.data(), 20); },
         [] {
             Image mid;
             benchmark::DoNotOptimize(naive::gaussian(strip(), nullptr, 20, &mid));
         },
         [](const VipsLibrary& v, void* in, void** out) { return v.gaussblur(in, out, 10.0, nullptr); }},
        {"gaussian_r3", [&e](FilterWork* w) { blur_gaussian(w, e.extra.pixels.data(), 3); },
         [] {
             Image mid;
             benchmark::DoNotOptimize(naive::gaussian(strip(), nullptr, 3, &mid));
         },
         [](const VipsLibrary& v, void* in, void** out) { return v.gaussblur(in, out, 1.5, nullptr); }},
        {"remove_noise", [](FilterWork* w) { filter_remove_noise(w, 255); },
         [] { benchmark::DoNotOptimize(naive::remove_noise(strip(), nullptr, 255)); },
         [](const VipsLibrary& v, void* in, void** out) { return v.rank(in, out, 3, 3, 4, nullptr); }},
        {"emboss", [](FilterWork* w) { emboss_convolve(w, kEmboss); },
         [] {
             benchmark::DoNotOptimize(
                 naive::convolve(strip(), nullptr, kEmbossK, 1, naive::Convolution::kEmboss));
         },
         [](const VipsLibrary& v, void* in, void** out) {
             return v.conv(in, out, v.emboss, "precision", kVipsPrecisionInteger, nullptr);
         }},
        {"convolve_colour", [](FilterWork* w) { convolve3x3_colour(w, kSoften, 16); },
         [] {
             benchmark::DoNotOptimize(
                 naive::convolve(strip(), nullptr, kSoftenK, 16, naive::Convolution::kColour));
         },
         [](const VipsLibrary& v, void* in, void** out) {
             return v.conv(in, out, v.soften, "precision", kVipsPrecisionInteger, nullptr);
         }},
        {"extract_edges", [](FilterWork* w) { extract_edges(w, kEdges); },
         [] {
             const int k[9] = {1, 1, 1, 1, -8, 1, 1, 1, 1};
             benchmark::DoNotOptimize(naive::convolve(strip(), nullptr, k, 1, naive::Convolution::kEdges));
         },
         nullptr},
        {"mosaic", [&e](FilterWork* w) { apply_mosaic(w, e.blocks.data(), 10, 10, true, true); },
         [] { benchmark::DoNotOptimize(naive::mosaic(strip(), nullptr, 10, 10, true, true)); }, nullptr},
        {"diffusion", [](FilterWork* w) { apply_diffusion(w, 204, 20); },
         [] {
             naive::Lcg lcg{1};
             benchmark::DoNotOptimize(naive::diffusion(strip(), nullptr, 204, 20, &lcg));
         },
         nullptr},
        {"painting", [&e](FilterWork* w) { painting_effect(w, e.tables.squares); },
         [] { benchmark::DoNotOptimize(naive::painting(strip(), nullptr)); }, nullptr},
    };
}

const bool registered = [] {
    for (const FilterBench& b : benches()) {
        benchmark::RegisterBenchmark(b.name, [b](benchmark::State& s) { run_filter(s, b); })
            ->Arg(1)
            ->Arg(0)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    return true;
}();

}  // namespace
