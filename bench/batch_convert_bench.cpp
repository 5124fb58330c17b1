// One batch job over generated photographs, one thread, beside ImageMagick's mogrify and
// vipsthumbnail (on one thread each) doing the same work, and jpegtran for the lossless turn.
// Each case converts the same files into a scratch folder; the figures are whole passes, the
// best of three on both sides where a pass is short. Beside mogrify the case also reports
// both sides' output sizes (out_MB, mogrify_out_MB), which tell whether the work was the same.
// The case of 48 camera-size photos converts the photos of the Windows harness
// (bench/batch_convert_winbench.cpp run with 48 photos and a long side of 800), the same files
// when the bench run keeps them in its store, so that the program's run under Wine compares
// with this one and with vipsthumbnail on the same bytes.
//
//   cmake --build build/native --target px_batch_convert_bench && build/native/bin/px_batch_convert_bench
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/baseline_counters.h"
#include "bench/browser_thumbnail_common.h"
#include "common/utf16.h"
#include "dialogs/core/batch_pipeline.h"

namespace {

constexpr int kFiles = 4;
constexpr int32_t kWidth = 3000;
constexpr int32_t kHeight = 2000;

// The inputs are written again by every run, so the folder goes when the run ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* shm = "/dev/shm";
        struct stat st;
        path = stat(shm, &st) == 0 ? shm : "/tmp";
        path += "/px_batch_bench_" + std::to_string(getpid());
        mkdir(path.c_str(), 0755);
        mkdir((path + "/out").c_str(), 0755);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& scratch() {
    static const ScratchFolder folder;
    return folder.path;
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

constexpr int kPhotos = 48;

// The Windows harness's 12-megapixel photos, linked from the run's store when there is one.
const std::vector<std::string>& photos() {
    static std::vector<std::string> list;
    if (list.empty()) {
        const std::string store = thumbnail_bench::photo_store();
        const std::string folder = store.empty() ? scratch() + "/photos" : store + "/../batch_convert-photos";
        mkdir(folder.c_str(), 0755);
        list = thumbnail_bench::bench_files(folder, kPhotos);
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

// Bytes of the files in `paths`; a missing file counts 0.
double total_bytes(const std::vector<std::string>& paths) {
    double bytes = 0;
    for (const std::string& p : paths) {
        struct stat st;
        if (stat(p.c_str(), &st) == 0) bytes += double(st.st_size);
    }
    return bytes;
}

// What mogrify names its output of `input` in `folder` for the extension of `format`.
std::string mogrify_output(const std::string& folder, const std::string& input, const std::string& format) {
    std::string name = input.substr(input.rfind('/') + 1);
    name = name.substr(0, name.rfind('.')) + "." + format;
    return folder + "/" + name;
}

struct Case {
    const char* input;  // ".jpg", ".png" or "photos" (the camera-size photos)
    std::function<void(BatchSettings*)> settings;
    std::string mogrify_format;  // mogrify's output format; empty: no such baseline
    std::string mogrify;         // mogrify's arguments after -format, before the files
    std::string vips;            // vipsthumbnail arguments; empty: none
    std::string jpegtran;
    // Passes on each side, the fastest counting: the other cores of the machine may be busy,
    // and that only ever adds time. One for the cases whose pass takes many seconds.
    int passes = 3;
    // How many of the inputs a pass converts: fewer where one file takes seconds.
    int files = kFiles;
};

void run_case(benchmark::State& state, const Case& c) {
    const bool camera = std::string(c.input) == "photos";
    const std::vector<std::string>& all = camera ? photos() : inputs(c.input);
    if (all.size() != size_t(camera ? kPhotos : kFiles) || c.files < 1 || size_t(c.files) > all.size()) {
        state.SkipWithError("no inputs");
        return;
    }
    const std::vector<std::string> files(all.begin(), all.begin() + c.files);
    BatchSettings s;
    c.settings(&s);
    BatchJob job;
    if (!job.alloc_batch_job(s)) {
        state.SkipWithError("no memory");
        return;
    }
    const std::string folder = scratch() + "/out";
    std::vector<std::string> outputs;
    for (size_t i = 0; i < files.size(); ++i) outputs.push_back(folder + "/x" + std::to_string(i));
    auto our_pass = [&] {
        return seconds_for([&] {
            for (size_t i = 0; i < files.size(); ++i) {
                const std::u16string out = utf8_to_utf16(outputs[i]);
                const BatchFileResult r =
                    s.format == kBatchFormatJpegTransform
                        ? job.transform_to_temp(utf8_to_utf16(files[i]), out, out + u"s", "")
                        : job.convert_to_temp(utf8_to_utf16(files[i]), out, "");
                benchmark::DoNotOptimize(r.ok);
            }
        });
    };
    const std::string list = file_list(files);
    std::vector<std::function<double()>> baselines;
    std::vector<std::string> names;
    double mogrify_bytes = -1;
    if (!c.mogrify_format.empty() && tool_present("mogrify")) {
        names.push_back("mogrify");
        baselines.push_back([&] {
            const double seconds =
                shell_pass("MAGICK_THREAD_LIMIT=1 mogrify -limit thread 1 -path '" + folder + "' -format " +
                           c.mogrify_format + " " + c.mogrify + list);
            // Taken at once: vipsthumbnail writes the same names.
            std::vector<std::string> written;
            for (const std::string& f : files) written.push_back(mogrify_output(folder, f, c.mogrify_format));
            mogrify_bytes = total_bytes(written);
            return seconds;
        });
    }
    if (!c.vips.empty() && tool_present("vipsthumbnail")) {
        names.push_back("vipsthumbnail");
        baselines.push_back([&] {
            return shell_pass("VIPS_CONCURRENCY=1 vipsthumbnail " + c.vips + " -o '" + folder +
                              "/%s.jpg[Q=75]'" + list);
        });
    }
    if (!c.jpegtran.empty() && tool_present("jpegtran")) {
        names.push_back("jpegtran");
        baselines.push_back([&] {
            return shell_pass("for f in" + list + "; do jpegtran " + c.jpegtran + " \"$f\" > '" + folder +
                              "/t.jpg'; done");
        });
    }
    for (auto _ : state) {
        // The sides take turns, so that a burst of load elsewhere falls on both alike.
        double ours = our_pass();
        std::vector<double> theirs;
        for (const auto& baseline : baselines) theirs.push_back(baseline());
        for (int pass = 1; pass < c.passes; ++pass) {
            ours = std::min(ours, our_pass());
            for (size_t i = 0; i < baselines.size(); ++i) theirs[i] = std::min(theirs[i], baselines[i]());
        }
        state.SetIterationTime(ours);
        for (size_t i = 0; i < baselines.size(); ++i) report_baseline(state, names[i], theirs[i], ours);
    }
    if (mogrify_bytes >= 0) {
        state.counters["out_MB"] = total_bytes(outputs) / 1e6;
        state.counters["mogrify_out_MB"] = mogrify_bytes / 1e6;
    }
}

void BM_BatchJpegToJpegFullSize(benchmark::State& state) {
    run_case(state, {".jpg", [](BatchSettings* s) { s->format = kBatchFormatJpeg; }, "jpg",
                     "-quality 75 -sampling-factor 2x2", "", ""});
}
void BM_BatchJpegLongSide800(benchmark::State& state) {
    run_case(state, {".jpg",
                     [](BatchSettings* s) {
                         s->format = kBatchFormatJpeg;
                         s->reduce_mode = kBatchReduceLongSide;
                         s->reduce_size = 800;
                     },
                     "jpg", "-quality 75 -sampling-factor 2x2 -resize 800x800", "--size 800x800", ""});
}
void BM_BatchPhotosLongSide800(benchmark::State& state) {
    run_case(state, {"photos",
                     [](BatchSettings* s) {
                         s->format = kBatchFormatJpeg;
                         s->reduce_mode = kBatchReduceLongSide;
                         s->reduce_size = 800;
                     },
                     "", "", "--size 800x800", "", 3, kPhotos});
}
void BM_BatchPngToJpeg(benchmark::State& state) {
    run_case(state, {".png", [](BatchSettings* s) { s->format = kBatchFormatJpeg; }, "jpg",
                     "-quality 75 -sampling-factor 2x2", "", ""});
}
void BM_BatchJpegToPng(benchmark::State& state) {
    run_case(state, {".jpg", [](BatchSettings* s) { s->format = kBatchFormatPng; }, "png",
                     "-define png:compression-level=9", "", "", 1, 2});
}
void BM_BatchLosslessRotate(benchmark::State& state) {
    run_case(state, {".jpg",
                     [](BatchSettings* s) {
                         s->format = kBatchFormatJpegTransform;
                         s->rotation = 1;
                     },
                     "", "", "", "-copy all -rotate 90 -trim"});
}
void BM_BatchGif8Bit(benchmark::State& state) {
    run_case(state, {".png",
                     [](BatchSettings* s) {
                         s->format = kBatchFormatGif;
                         s->bit_depth = kBatchDepth8;
                     },
                     "gif", "-colors 256", "", "", 1});
}
void BM_BatchJpegSizeTarget(benchmark::State& state) {
    run_case(state, {".jpg",
                     [](BatchSettings* s) {
                         s->format = kBatchFormatJpeg;
                         s->size_target_on = 1;
                         s->size_target_kb = 300;
                     },
                     "jpg", "-define jpeg:extent=300kb", "", ""});
}

BENCHMARK(BM_BatchJpegToJpegFullSize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchJpegLongSide800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchPhotosLongSide800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchPngToJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchJpegToPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchLosslessRotate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchGif8Bit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchJpegSizeTarget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
