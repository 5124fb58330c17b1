// One batch job over generated photographs, one thread, beside ImageMagick's mogrify and
// vipsthumbnail (on one thread each) doing the same work, and jpegtran for the lossless turn.
// Each case converts the same files into a scratch folder; the figures are whole passes.
//
//   cmake --build build/native --target px_batch_convert_bench && build/native/bin/px_batch_convert_bench
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/baseline_counters.h"
#include "common/utf16.h"
#include "dialogs/core/batch_pipeline.h"

namespace {

constexpr int kFiles = 4;
constexpr int32_t kWidth = 3000;
constexpr int32_t kHeight = 2000;

std::string scratch() {
    static const std::string folder = [] {
        const char* shm = "/dev/shm";
        struct stat st;
        std::string base = stat(shm, &st) == 0 ? shm : "/tmp";
        base += "/px_batch_bench_" + std::to_string(getpid());
        mkdir(base.c_str(), 0755);
        mkdir((base + "/out").c_str(), 0755);
        return base;
    }();
    return folder;
}

BatchImage photo(int seed) {
    BatchImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.bits = 24;
    const int64_t stride = batch_stride(kWidth, 24);
    if (!image.pixels.allocate(size_t(stride * kHeight))) return image;
    uint32_t noise = 12345u + uint32_t(seed);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &image.pixels[size_t(y * stride + x * 3)];
            const int n = int(noise >> 28);
            p[0] = uint8_t((x * 255 / kWidth + n) & 255);
            p[1] = uint8_t((y * 255 / kHeight + n) & 255);
            p[2] = uint8_t(((x + y + seed * 97) / 7 + n) & 255);
        }
    return image;
}

// The generated inputs in one format (".jpg", ".png").
const std::vector<std::string>& inputs(const std::string& extension) {
    static std::vector<std::string> jpg, png;
    std::vector<std::string>& list = extension == ".jpg" ? jpg : png;
    if (list.empty()) {
        BatchSettings s;
        s.format = extension == ".jpg" ? kBatchFormatJpeg : kBatchFormatPng;
        s.png_level = 6;
        BatchJob job;
        if (!job.alloc_batch_job(s)) return list;
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = scratch() + "/in" + std::to_string(i) + extension;
            if (job.write(photo(i), utf8_to_utf16(path), "")) list.push_back(path);
        }
    }
    return list;
}

double seconds_for(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool tool_present(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

double shell_pass(const std::string& command) {
    return seconds_for([&] { (void)std::system((command + " >/dev/null 2>&1").c_str()); });
}

std::string file_list(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& f : files) list += " '" + f + "'";
    return list;
}

struct Case {
    const char* input;  // ".jpg" or ".png"
    std::function<void(BatchSettings*)> settings;
    std::string mogrify;  // arguments before the files; empty: no such baseline
    std::string vips;     // vipsthumbnail arguments; empty: none
    std::string jpegtran;
};

void run_case(benchmark::State& state, const Case& c) {
    const std::vector<std::string>& files = inputs(c.input);
    if (files.size() != size_t(kFiles)) {
        state.SkipWithError("no inputs");
        return;
    }
    BatchSettings s;
    c.settings(&s);
    BatchJob job;
    if (!job.alloc_batch_job(s)) {
        state.SkipWithError("no memory");
        return;
    }
    const std::string out = scratch() + "/out/x";
    double ours = 0;
    for (auto _ : state) {
        ours = seconds_for([&] {
            for (const std::string& f : files) {
                const BatchFileResult r = s.format == kBatchFormatJpegTransform
                                              ? job.transform_to_temp(utf8_to_utf16(f), utf8_to_utf16(out),
                                                                      utf8_to_utf16(out + "s"), "")
                                              : job.convert_to_temp(utf8_to_utf16(f), utf8_to_utf16(out), "");
                benchmark::DoNotOptimize(r.ok);
            }
        });
    }
    const std::string list = file_list(files);
    if (!c.mogrify.empty() && tool_present("mogrify"))
        report_baseline(state, "mogrify",
                        shell_pass("MAGICK_THREAD_LIMIT=1 mogrify -limit thread 1 -path '" + scratch() +
                                   "/out' " + c.mogrify + list),
                        ours);
    if (!c.vips.empty() && tool_present("vipsthumbnail"))
        report_baseline(
            state, "vipsthumbnail",
            shell_pass("VIPS_CONCURRENCY=1 vipsthumbnail " + c.vips + " -o '" + scratch() + "/out/%s" +
                       (std::string(c.input) == ".jpg" ? ".jpg[Q=75]'" : ".jpg[Q=75]'") + list),
            ours);
    if (!c.jpegtran.empty() && tool_present("jpegtran"))
        report_baseline(state, "jpegtran",
                        shell_pass("for f in" + list + "; do jpegtran " + c.jpegtran + " \"$f\" > '" +
                                   scratch() + "/out/t.jpg'; done"),
                        ours);
}

void BM_BatchJpegToJpegFullSize(benchmark::State& state) {
    run_case(state, {".jpg", [](BatchSettings* s) { s->format = kBatchFormatJpeg; },
                     "-format jpg -quality 75 -sampling-factor 2x2", "", ""});
}
void BM_BatchJpegLongSide800(benchmark::State& state) {
    run_case(state, {".jpg",
                     [](BatchSettings* s) {
                         s->format = kBatchFormatJpeg;
                         s->reduce_mode = kBatchReduceLongSide;
                         s->reduce_size = 800;
                     },
                     "-format jpg -quality 75 -sampling-factor 2x2 -resize 800x800", "--size 800x800", ""});
}
void BM_BatchPngToJpeg(benchmark::State& state) {
    run_case(state, {".png", [](BatchSettings* s) { s->format = kBatchFormatJpeg; },
                     "-format jpg -quality 75 -sampling-factor 2x2", "", ""});
}
void BM_BatchJpegToPng(benchmark::State& state) {
    run_case(state, {".jpg", [](BatchSettings* s) { s->format = kBatchFormatPng; },
                     "-format png -define png:compression-level=9", "", ""});
}
void BM_BatchLosslessRotate(benchmark::State& state) {
    run_case(state, {".jpg",
                     [](BatchSettings* s) {
                         s->format = kBatchFormatJpegTransform;
                         s->rotation = 1;
                     },
                     "", "", "-copy all -rotate 90 -trim"});
}
void BM_BatchGif8Bit(benchmark::State& state) {
    run_case(state, {".png",
                     [](BatchSettings* s) {
                         s->format = kBatchFormatGif;
                         s->bit_depth = kBatchDepth8;
                     },
                     "-format gif -colors 256", "", ""});
}
void BM_BatchJpegSizeTarget(benchmark::State& state) {
    run_case(state, {".jpg",
                     [](BatchSettings* s) {
                         s->format = kBatchFormatJpeg;
                         s->size_target_on = 1;
                         s->size_target_kb = 300;
                     },
                     "-format jpg -define jpeg:extent=300kb", "", ""});
}

BENCHMARK(BM_BatchJpegToJpegFullSize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchJpegLongSide800)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchPngToJpeg)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchJpegToPng)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchLosslessRotate)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchGif8Bit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchJpegSizeTarget)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
