// The batch rename's list for a full view of 50,000 photos named by shooting time, five shots
// in each second (so four of every five names need a "+j"); and, on the first 5,000 of them,
// beside the linear scan of the taken names that a plain list of 2n strings gives (at 50,000
// the scan takes hours).
//
//   cmake --build build/native --target px_batch_rename_bench && build/native/bin/px_batch_rename_bench
//
// The pair "linear" (baseline_counters.h) compares the times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bench/baseline_counters.h"
#include "dialogs/core/batch_rename_names.h"
#include "dialogs/core/rename_names.h"

namespace {

constexpr int kFiles = 50000;
constexpr int kBaselineFiles = 5000;

std::u16string decimal(int value, int width) {
    std::u16string text;
    for (char c : std::to_string(value)) text += char16_t(c);
    while (int(text.size()) < width) text.insert(text.begin(), u'0');
    return text;
}

const std::vector<std::u16string>& names() {
    static const std::vector<std::u16string> n = [] {
        std::vector<std::u16string> v;
        for (int i = 0; i < kFiles; ++i) v.push_back(u"IMG_" + decimal(i, 5) + u".JPG");
        return v;
    }();
    return n;
}

std::u16string date_of(int32_t entry) {
    const int second = entry / 5;  // 10,000 seconds: under three hours
    return u"20100501_" + decimal(second / 3600, 2) + decimal(second / 60 % 60, 2) + decimal(second % 60, 2);
}

// The list of taken names as 2n strings, kept folded, with a scan per candidate.
struct LinearNames {
    std::vector<std::u16string> names;
    bool taken(std::u16string_view name) const {
        const std::u16string key = fold_file_name(name);
        for (const std::u16string& n : names)
            if (n == key) return true;
        return false;
    }
};

double linear_seconds() {
    static const double seconds = [] {
        const auto start = std::chrono::steady_clock::now();
        LinearNames set;
        for (int i = 0; i < kBaselineFiles; ++i) set.names.push_back(fold_file_name(names()[size_t(i)]));
        set.names.resize(2 * kBaselineFiles);
        size_t next_free = kBaselineFiles;
        const BatchRenameOptions options;
        for (int32_t i = 0; i < kBaselineFiles; ++i) {
            const std::u16string& current = names()[size_t(i)];
            std::u16string name = make_exif_name(options, date_of(i), current);
            if (set.taken(name)) {
                const std::u16string stem = std::u16string(name_without_extension(name)) + u"+";
                for (int j = 1; j <= kBatchRenameMaxSuffix; ++j) {
                    std::u16string candidate = stem + decimal(j, 0) + u".JPG";
                    if (!set.taken(candidate)) {
                        name = candidate;
                        break;
                    }
                }
            }
            set.names[next_free++] = fold_file_name(name);
            const std::u16string current_key = fold_file_name(current);
            for (std::u16string& n : set.names)
                if (n == current_key) {
                    n.clear();
                    break;
                }
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }();
    return seconds;
}

std::vector<RenameRow> build(const std::vector<std::u16string>& list, RenameNameSet* set) {
    return build_rename_rows(u"C:\\photos", list, {}, false, BatchRenameOptions(), date_of, set);
}

void BM_BatchRenameList50000(benchmark::State& state) {
    RenameNameSet set;
    size_t rows = 0;
    for (auto _ : state) {
        const std::vector<RenameRow> built = build(names(), &set);
        rows = built.size();
        benchmark::DoNotOptimize(built.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BatchRenameList50000)->Unit(benchmark::kMillisecond);

void BM_BatchRenameList5000VsLinear(benchmark::State& state) {
    const std::vector<std::u16string> first(names().begin(), names().begin() + kBaselineFiles);
    RenameNameSet set;
    double last = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<RenameRow> built = build(first, &set);
        last = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(built.data());
    }
    report_baseline(state, "linear", linear_seconds(), last);
}
BENCHMARK(BM_BatchRenameList5000VsLinear)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
