// One batch job over generated camera-size photos, one thread, beside ImageMagick's mogrify and
// vipsthumbnail (on one thread each) doing the same work, and jpegtran for the lossless turn.
// Every case takes the 40 noisy 12-megapixel photos of bench/browser_thumbnail_common.h (the
// PNG input cases copies of them), so that a tool started once per file set has its start
// spread over as many files as a user's batch. Each case converts the same files into a scratch
// folder; the figures are whole passes, the best of a few on both sides where a pass is short.
// Each case also reports the sides' output sizes (out_MB, <tool>_out_MB), which tell whether
// the work was the same.
//
// Unless PX_BENCH_FULL=1: the cases whose files take seconds each (full size, PNG input, GIF,
// the size target, the lossless turn) convert the first few photos only, the long-side case
// on all processors leaves mogrify to the one-core case, and the PNG output case does not run.
//
// BM_BatchPhotosLongSide800 is the run the Windows harness (bench/batch_convert_winbench.cpp)
// times under Wine: the same 40 photos to a long side of 800, the whole case pinned to one
// processor (bench/one_core.h) with the tools it starts. When the bench run keeps its photos
// in a store (PX_BENCH_PHOTO_STORE), the case leaves each side's outputs beside the store in
// batch_convert-out/, for scripts/run-bench.sh to set their sizes and fidelity against a float
// reference beside the times.
//
//   cmake --build build/native --target px_batch_convert_bench && build/native/bin/px_batch_convert_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/baseline_counters.h"
#include "bench/browser_thumbnail_common.h"
#include "bench/one_core.h"
#include "common/utf16.h"
#include "dialogs/core/batch_pipeline.h"

namespace {

constexpr int kPhotos = 40;

bool full_run() {
    const char* full = std::getenv("PX_BENCH_FULL");
    return full && std::string(full) == "1";
}

// The PNG copies are written again by every run, so the folder goes when the run ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* shm = "/dev/shm";
        struct stat st;
        path = stat(shm, &st) == 0 ? shm : "/tmp";
        path += "/px_batch_bench_" + std::to_string(getpid());
        mkdir(path.c_str(), 0755);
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

// A folder emptied of what an earlier pass or run left.
std::string fresh_folder(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path, ignored);
    return path;
}

// The Windows harness's photos, linked from the run's store when there is one.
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

std::string stem(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

// PNG copies (level 6, by our writer) of the first `count` photos, made on every processor.
std::vector<std::string> png_photos(size_t count) {
    static std::vector<std::string> made;
    const std::vector<std::string>& jpegs = photos();
    count = std::min(count, jpegs.size());
    if (made.size() >= count) return std::vector<std::string>(made.begin(), made.begin() + long(count));
    std::vector<std::string> wanted;
    for (size_t i = 0; i < count; ++i) wanted.push_back(scratch() + "/" + stem(jpegs[i]) + ".png");
    std::atomic<size_t> taken{made.size()};
    std::atomic<bool> failed{false};
    auto work = [&] {
        BatchSettings s;
        s.format = kBatchFormatPng;
        s.png_level = 6;
        BatchJob job;
        if (!job.alloc_batch_job(s)) {
            failed = true;
            return;
        }
        for (size_t i; (i = taken++) < count;)
            if (!job.convert_to_temp(utf8_to_utf16(jpegs[i]), utf8_to_utf16(wanted[i]), "").ok) failed = true;
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    if (failed) return {};
    made = wanted;
    return made;
}

// A pass's elapsed time and its processor time: on one processor shared with other work, a
// pass's own processor time is the time it would take on a machine of its own.
struct Cost {
    double wall = 1e30;
    double cpu = 1e30;
    void keep_best(const Cost& pass) {
        wall = std::min(wall, pass.wall);
        cpu = std::min(cpu, pass.cpu);
    }
};

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Of the child processes waited for so far.
double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

Cost cost_of(const std::function<void()>& work, double (*cpu_seconds)()) {
    Cost cost;
    const double cpu0 = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = cpu_seconds() - cpu0;
    return cost;
}

bool tool_present(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

Cost shell_pass(const std::string& command) {
    return cost_of([&] { (void)std::system((command + " >/dev/null 2>&1").c_str()); }, children_cpu_seconds);
}

std::string file_list(const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& f : files) list += " '" + f + "'";
    return list;
}

// Bytes of the files in `folder`.
double folder_bytes(const std::string& folder) {
    double bytes = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.is_regular_file(ignored)) bytes += double(entry.file_size(ignored));
    return bytes;
}

struct Case {
    bool png_input;
    std::function<void(BatchSettings*)> settings;
    const char* extension;       // of the outputs
    std::string mogrify_format;  // mogrify's output format; empty: no such baseline
    std::string mogrify;         // mogrify's arguments after -format, before the files
    std::string vips;            // vipsthumbnail arguments; empty: none
    std::string jpegtran;
    // Passes on each side, the fastest counting: the other cores of the machine may be busy,
    // and that only ever adds time. One for the cases whose pass takes many seconds.
    int passes = 3;
    // Passes of mogrify, the slowest side, where they are fewer than the others'.
    int mogrify_passes = 3;
    // How many of the photos a pass converts without PX_BENCH_FULL=1: fewer where each file
    // takes seconds on each side.
    int files = kPhotos;
    // mogrify only with PX_BENCH_FULL=1, where the one-core case times it on the same work.
    bool mogrify_full_only = false;
    // On one processor, the outputs kept beside the photo store.
    bool one_core = false;
};

void run_case(benchmark::State& state, const Case& c) {
    const size_t count = size_t(full_run() ? kPhotos : std::min(c.files, kPhotos));
    const std::vector<std::string> files =
        c.png_input ? png_photos(count)
                    : std::vector<std::string>(photos().begin(),
                                               photos().begin() + long(std::min(count, photos().size())));
    if (files.size() != count) {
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
    const std::string store = thumbnail_bench::photo_store();
    const std::string out =
        c.one_core && !store.empty() ? store + "/../batch_convert-out" : scratch() + "/out";
    const std::string ours_folder = out + "/native", mogrify_folder = out + "/mogrify",
                      vips_folder = out + "/vipsthumbnail";
    std::vector<std::string> outputs;
    for (const std::string& f : files) outputs.push_back(ours_folder + "/" + stem(f) + "." + c.extension);
    auto our_pass = [&] {
        fresh_folder(ours_folder);
        return cost_of(
            [&] {
                for (size_t i = 0; i < files.size(); ++i) {
                    const std::u16string output = utf8_to_utf16(outputs[i]);
                    const BatchFileResult r =
                        s.format == kBatchFormatJpegTransform
                            ? job.transform_to_temp(utf8_to_utf16(files[i]), output, output + u"s", "")
                            : job.convert_to_temp(utf8_to_utf16(files[i]), output, "");
                    benchmark::DoNotOptimize(r.ok);
                }
            },
            thread_cpu_seconds);
    };
    const std::string list = file_list(files);
    struct Baseline {
        std::string name;
        std::string folder;  // its outputs, for their size; empty: not counted
        int passes;
        std::function<Cost()> pass;
    };
    std::vector<Baseline> baselines;
    if (!c.mogrify_format.empty() && (full_run() || !c.mogrify_full_only) && tool_present("mogrify")) {
        baselines.push_back({"mogrify", mogrify_folder, std::min(c.passes, c.mogrify_passes), [&] {
                                 fresh_folder(mogrify_folder);
                                 return shell_pass("MAGICK_THREAD_LIMIT=1 mogrify -limit thread 1 -path '" +
                                                   mogrify_folder + "' -format " + c.mogrify_format + " " +
                                                   c.mogrify + list);
                             }});
    }
    if (!c.vips.empty() && tool_present("vipsthumbnail")) {
        baselines.push_back({"vipsthumbnail", vips_folder, c.passes, [&] {
                                 fresh_folder(vips_folder);
                                 return shell_pass("VIPS_CONCURRENCY=1 vipsthumbnail " + c.vips + " -o '" +
                                                   vips_folder + "/%s.jpg[Q=75]'" + list);
                             }});
    }
    if (!c.jpegtran.empty() && tool_present("jpegtran")) {
        baselines.push_back({"jpegtran", "", c.passes, [&] {
                                 const std::string folder = fresh_folder(out + "/jpegtran");
                                 return shell_pass("for f in" + list + "; do jpegtran " + c.jpegtran +
                                                   " \"$f\" > '" + folder + "/t.jpg'; done");
                             }});
    }
    std::unique_ptr<OneCore> one_core;
    if (c.one_core) {
        one_core = std::make_unique<OneCore>();
        if (!one_core->pinned()) {
            state.SkipWithError("cannot pin to one processor");
            return;
        }
    }
    for (auto _ : state) {
        // The sides take turns, so that a burst of load elsewhere falls on both alike.
        Cost ours;
        std::vector<Cost> theirs(baselines.size());
        for (int pass = 0; pass < c.passes; ++pass) {
            ours.keep_best(our_pass());
            for (size_t i = 0; i < baselines.size(); ++i)
                if (pass < baselines[i].passes) theirs[i].keep_best(baselines[i].pass());
        }
        state.SetIterationTime(ours.wall);
        for (size_t i = 0; i < baselines.size(); ++i) {
            report_baseline(state, baselines[i].name, theirs[i].wall, ours.wall);
            if (c.one_core) report_baseline(state, baselines[i].name, theirs[i].cpu, ours.cpu, "cpu");
        }
    }
    state.SetLabel(std::to_string(files.size()) + (c.png_input ? " PNG copies" : " photos") +
                   (c.one_core ? ", one core" : ""));
    state.counters["out_MB"] = folder_bytes(ours_folder) / 1e6;
    for (const Baseline& b : baselines)
        if (!b.folder.empty()) state.counters[b.name + "_out_MB"] = folder_bytes(b.folder) / 1e6;
}

void jpeg_full_size(BatchSettings* s) {
    s->format = kBatchFormatJpeg;
}
void jpeg_long_side_800(BatchSettings* s) {
    s->format = kBatchFormatJpeg;
    s->reduce_mode = kBatchReduceLongSide;
    s->reduce_size = 800;
}

// The writer's defaults: quality 75, 2x2 chroma subsampling; vipsthumbnail subsamples below
// quality 90 on its own.
const char* const kMogrifyJpeg = "-quality 75 -sampling-factor 2x2";
const char* const kMogrifyLongSide800 = "-quality 75 -sampling-factor 2x2 -resize 800x800";

// Where a case's files take seconds each, its ratio is that of the work on each file, which a
// tool's start does not move: a few files then hold it, and the run stays short.
void BM_BatchJpegToJpegFullSize(benchmark::State& state) {
    Case c{false, jpeg_full_size, "jpg", "jpg", kMogrifyJpeg, "", ""};
    c.passes = 1;
    c.files = 16;
    run_case(state, c);
}
void BM_BatchJpegLongSide800(benchmark::State& state) {
    Case c{false, jpeg_long_side_800, "jpg", "jpg", kMogrifyLongSide800, "--size 800x800", ""};
    c.passes = 2;
    c.mogrify_passes = 1;
    c.mogrify_full_only = true;
    run_case(state, c);
}
void BM_BatchPhotosLongSide800(benchmark::State& state) {
    Case c{false, jpeg_long_side_800, "jpg", "jpg", kMogrifyLongSide800, "--size 800x800", ""};
    c.mogrify_passes = 1;
    c.one_core = true;
    run_case(state, c);
}
void BM_BatchPngToJpeg(benchmark::State& state) {
    Case c{true, jpeg_full_size, "jpg", "jpg", kMogrifyJpeg, "", ""};
    c.passes = 1;
    c.files = 2;
    run_case(state, c);
}
void BM_BatchJpegToPng(benchmark::State& state) {
    Case c{false,
           [](BatchSettings* s) { s->format = kBatchFormatPng; },
           "png",
           "png",
           "-define png:compression-level=9",
           "",
           ""};
    c.passes = 1;
    run_case(state, c);
}
void BM_BatchLosslessRotate(benchmark::State& state) {
    Case c{false,
           [](BatchSettings* s) {
               s->format = kBatchFormatJpegTransform;
               s->rotation = 1;
           },
           "jpg",
           "",
           "",
           "",
           "-copy all -rotate 90 -trim"};
    // jpegtran starts once per file, as the batch opens each: no start to spread.
    c.passes = 2;
    c.files = 6;
    run_case(state, c);
}
void BM_BatchGif8Bit(benchmark::State& state) {
    Case c{true,
           [](BatchSettings* s) {
               s->format = kBatchFormatGif;
               s->bit_depth = kBatchDepth8;
           },
           "gif",
           "gif",
           "-colors 256",
           "",
           ""};
    c.passes = 1;
    c.files = 1;
    run_case(state, c);
}
void BM_BatchJpegSizeTarget(benchmark::State& state) {
    Case c{false,
           [](BatchSettings* s) {
               s->format = kBatchFormatJpeg;
               s->size_target_on = 1;
               s->size_target_kb = 300;
           },
           "jpg",
           "jpg",
           "-define jpeg:extent=300kb",
           "",
           ""};
    c.passes = 1;
    c.files = 3;
    run_case(state, c);
}

BENCHMARK(BM_BatchJpegToJpegFullSize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchJpegLongSide800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchPhotosLongSide800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchPngToJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// Level 9 takes about ten seconds a photo on each side: only with PX_BENCH_FULL=1.
const bool png_output_registered = [] {
    if (full_run())
        benchmark::RegisterBenchmark("BM_BatchJpegToPng", BM_BatchJpegToPng)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();
BENCHMARK(BM_BatchLosslessRotate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchGif8Bit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BatchJpegSizeTarget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
