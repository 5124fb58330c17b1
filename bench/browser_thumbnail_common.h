// The thumbnail benchmark's shared part, for the native Google Benchmark and the Wine timing
// harness: a folder of generated 12-megapixel JPEGs, the browser's thumbnail pipeline over
// it (load, fit, store), and the baseline it is measured against, libjpeg's own 1/8-scaled
// decode of each file.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/stride.h"
#include "common/utf16.h"
#include "loading/browser_load.h"
#include "loading/codec_set.h"

namespace thumbnail_bench {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Error {
    jpeg_error_mgr manager;
    jmp_buf recovery;
};
inline void error_exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Error*>(info->err)->recovery, 1);
}

inline bool file_present(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// A camera-like scene, the same for a seed on every platform: a lit backdrop with a horizon,
// objects with hard edges and shading of their own, texture at several scales down to a few
// pixels, and sensor noise in each channel. The noise and the fine texture are what make the
// entropy-coded data as large as a camera's (a few MB at quality 90) and what a scaler must
// average rather than alias; smooth gradients alone would make both too easy.
class PhotoScene {
public:
    explicit PhotoScene(int seed)
        : state_(2463534242u + unsigned(seed) * 7919u), base_(3 * size_t(kWidth)), texture_(size_t(kWidth)) {
        for (int i = 0; i < 3; ++i) {
            sky_[i] = 120 + int(next() % 120);
            ground_[i] = 30 + int(next() % 120);
        }
        horizon_ = kHeight / 4 + int(next() % unsigned(kHeight / 2));
        for (Shape& s : shapes_) {
            s.disc = next() % 2 == 0;
            s.half_width = 40 + int(next() % 700);
            s.half_height = s.disc ? s.half_width : 40 + int(next() % 700);
            s.cx = int(next() % unsigned(kWidth));
            s.cy = int(next() % unsigned(kHeight));
            for (int& c : s.colour) c = 20 + int(next() % 216);
            s.shade = int(next() % 160) - 80;
        }
        static const int periods[kOctaves] = {331, 61, 11, 3};
        static const int amplitudes[kOctaves] = {40, 26, 20, 18};
        for (int o = 0; o < kOctaves; ++o) {
            Octave& v = octaves_[o];
            v.period = periods[o];
            v.amplitude = amplitudes[o];
            v.columns = kWidth / v.period + 2;
            v.lattice.resize(size_t(v.columns) * size_t(kHeight / v.period + 2));
            for (int& value : v.lattice) value = (int(next() % 256) - 128) * v.amplitude;
            v.row.resize(size_t(v.columns));
        }
    }

    // Row y (top first) as red-green-blue bytes.
    void row(int y, unsigned char* out) {
        int* base = base_.data();
        const int towards_horizon = y < horizon_ ? 256 * y / horizon_ : 256;
        for (int c = 0; c < 3; ++c) {
            const int v = y < horizon_ ? sky_[c] + (ground_[c] - sky_[c]) * towards_horizon / 512
                                       : ground_[c] + (y - horizon_) * 60 / kHeight;
            for (int x = 0; x < kWidth; ++x) base[3 * x + c] = v;
        }
        for (const Shape& s : shapes_) {
            const int dy = y - s.cy;
            if (dy < -s.half_height || dy > s.half_height) continue;
            const int reach =
                s.disc ? int(std::sqrt(double(s.half_width * s.half_width - dy * dy))) : s.half_width;
            const int x0 = s.cx - reach < 0 ? 0 : s.cx - reach;
            const int x1 = s.cx + reach >= kWidth ? kWidth - 1 : s.cx + reach;
            for (int x = x0; x <= x1; ++x) {
                // Lit from the upper left.
                const int light = s.shade * ((x - s.cx) + dy) / (2 * s.half_width + 1);
                for (int c = 0; c < 3; ++c) base[3 * x + c] = s.colour[c] - light;
            }
        }
        int* texture = texture_.data();
        for (int x = 0; x < kWidth; ++x) texture[x] = 0;
        for (Octave& v : octaves_) {
            const int j = y / v.period, fy = y % v.period;
            const int* upper = &v.lattice[size_t(j) * size_t(v.columns)];
            const int* lower = upper + v.columns;
            int* r = v.row.data();
            for (int i = 0; i < v.columns; ++i) r[i] = upper[i] + (lower[i] - upper[i]) * fy / v.period;
            for (int i = 0, x = 0; x < kWidth; ++i)
                for (int fx = 0; fx < v.period && x < kWidth; ++fx, ++x)
                    texture[x] += r[i] + (r[i + 1] - r[i]) * fx / v.period;
        }
        for (int x = 0; x < kWidth; ++x) {
            const int t = texture[x] / 128;
            const unsigned noise = next();
            for (int c = 0; c < 3; ++c) {
                // Three 3-bit draws per channel: about 4 levels of deviation, as at a middling ISO.
                const unsigned draws = noise >> (9 * c);
                const int grain = int(draws & 7) + int((draws >> 3) & 7) + int((draws >> 6) & 7) - 10;
                const int value = base[3 * x + c] + t + grain;
                out[3 * x + c] = static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }

private:
    static constexpr int kOctaves = 4;
    struct Shape {
        bool disc;
        int cx, cy, half_width, half_height, shade;
        int colour[3];
    };
    struct Octave {
        int period, amplitude, columns;
        std::vector<int> lattice;
        std::vector<int> row;
    };

    unsigned next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    unsigned state_;
    std::vector<int> base_, texture_;
    int sky_[3], ground_[3];
    int horizon_;
    Shape shapes_[14];
    Octave octaves_[kOctaves];
};

// One generated photo, written as a quality-90 JPEG with the camera's usual 2x2 chroma
// subsampling. Owns nothing with a destructor across library calls.
inline bool encode_scene(const char* path, PhotoScene* scene, unsigned char* row) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    jpeg_compress_struct info;
    Error error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = error_exit;
    if (setjmp(error.recovery)) {
        jpeg_destroy_compress(&info);
        std::fclose(out);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        scene->row(int(info.next_scanline), row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

// `row` holds 3 * kWidth bytes.
inline bool encode_picture(const char* path, int seed, unsigned char* row) {
    PhotoScene scene(seed);
    return encode_scene(path, &scene, row);
}

// The folder where a whole bench run keeps its photos (PX_BENCH_PHOTO_STORE, a Unix path), or
// empty. The harnesses of one run take the same photos: each is encoded once into the store and
// linked into every harness's own folder, which so stays as it was, and a run spends its time
// on what it measures rather than on making 200 photos for each harness.
inline std::string photo_store() {
    const char* store = std::getenv("PX_BENCH_PHOTO_STORE");
    if (!store || !*store) return {};
#ifdef _WIN32
    return std::string("Z:") + store;
#else
    return store;
#endif
}

inline bool link_file(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return CreateHardLinkA(to.c_str(), from.c_str(), nullptr) != FALSE;
#else
    return ::link(from.c_str(), to.c_str()) == 0;
#endif
}

// Encodes the photo of `seed` into `path` by way of a temporary name, so that a run stopped
// half-way leaves no truncated photo that a later run would take for a made one.
inline bool make_picture(const std::string& path, int seed, unsigned char* row) {
    const std::string part = path + ".part";
    std::remove(part.c_str());
    return encode_picture(part.c_str(), seed, row) && std::rename(part.c_str(), path.c_str()) == 0;
}

// The benchmark's files, made on first use: `count` JPEGs of 4000 x 3000 in `folder`
// (which must exist). The missing ones are made on every processor at once: a whole run's
// photos then take seconds rather than a minute of the time the run is meant to measure.
inline std::vector<std::string> bench_files(const std::string& folder, int count) {
    const std::string store = photo_store();
    std::vector<std::string> files;
    std::vector<int> missing;
    for (int i = 0; i < count; ++i) {
        files.push_back(folder + "/photo" + std::to_string(1000 + i) + ".jpg");
        if (!file_present(files.back())) missing.push_back(i);
    }
    std::atomic<size_t> taken{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        std::vector<unsigned char> row(3 * kWidth);
        for (size_t k; (k = taken++) < missing.size();) {
            const int i = missing[k];
            const std::string name = "/photo" + std::to_string(1000 + i) + ".jpg";
            const std::string kept = store + name;
            const bool linked = !store.empty() && (file_present(kept) || make_picture(kept, i, row.data())) &&
                                link_file(kept, files[size_t(i)]);
            if (!linked && !make_picture(files[size_t(i)], i, row.data())) failed = true;
        }
    };
    size_t helpers = std::thread::hardware_concurrency();
    helpers = std::min(helpers, missing.size());
    std::vector<std::thread> pool;
    for (size_t t = 1; t < helpers; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    if (failed) return {};
    return files;
}

// The baseline: libjpeg decoding the file at 1/8 into blue-green-red rows.
inline bool decode_scale8(const char* path, std::vector<unsigned char>* rows) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    jpeg_decompress_struct info;
    Error error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = error_exit;
    if (setjmp(error.recovery)) {
        jpeg_destroy_decompress(&info);
        std::fclose(in);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const size_t stride = static_cast<size_t>(row_stride_bytes(info.output_width, 24));
    rows->resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows->data() + stride * (info.output_height - 1 - info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    return true;
}

// The browser's thumbnail of one file as the build loop makes it: the scaled load to 24 bits,
// fitted into the box and stored in an entry.
inline bool make_thumbnail(const std::u16string& path) {
    if (!load_thumbnail_image_24(nullptr, 0, path, nullptr)) return false;
    int32_t size[2];
    ThumbnailTarget entry;
    if (shrink_loaded_image_to_box(size, false)) store_thumbnail_in_entry(&entry);
    // The store leaves the load published when it could not take the rows.
    const bool stored = g_load_result.image == nullptr && entry.bits != nullptr;
    release_load_result();
    free_thumbnail_bits(entry.bits);
    return stored;
}

// Seconds spent on the browser's thumbnails and on the baseline decodes over the same files,
// taken file by file in turn so that a changing machine load falls on both alike. Which side
// goes first alternates from file to file: the second to read a file finds its bytes in the
// processor's cache.
template <typename Clock>
void interleaved_seconds(const std::vector<std::string>& files, const std::vector<std::u16string>& paths,
                         double (*seconds)(typename Clock::time_point, typename Clock::time_point),
                         double* ours, double* baseline, int* made) {
    std::vector<unsigned char> rows;
    *ours = 0;
    *baseline = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            const auto t0 = Clock::now();
            if ((turn + i) % 2 == 0)
                *made += make_thumbnail(paths[i]) ? 1 : 0;
            else
                decode_scale8(files[i].c_str(), &rows);
            const double s = seconds(t0, Clock::now());
            *((turn + i) % 2 == 0 ? ours : baseline) += s;
        }
    }
}

}  // namespace thumbnail_bench
