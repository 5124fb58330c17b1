/*
 * Holds the machinery the filter kernels share: the mask blend of a finished row, strength mixing,
 * the split of rows into bands across helper threads, and weighted sums of byte rows with an SSE2
 * path and a scalar tail. run_row_bands hands out bands from an atomic counter, so a thread that
 * finishes early takes more bands. A process-wide counter tracks the helper threads still alive.
 * The blend table is read as rows of 256 bytes, t[a][v] = blend[256 * a + v].
 */
#include "kernels/filter_rows.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Raised before each helper starts, and lowered when the helper finishes or fails to start.
std::atomic<int32_t> g_helpers_running{0};

// Below this many pixels a second thread costs more than it saves.
constexpr int64_t kPixelsPerThread = 1 << 17;
constexpr int32_t kMaxThreads = 16;

}  // namespace

int32_t filter_helper_threads_running() {
    return g_helpers_running.load();
}

namespace filter_detail {

void put_row_masked(const FilterWork* w, int32_t y, const uint8_t* keep, const uint8_t* effect,
                    uint8_t* out) {
    // n is the row length at 3 bytes per pixel, so this works on 24-bit rows.
    const int32_t n = 3 * w->width;
    if (!w->mask) {
        // Without a mask the effect row is copied whole; the copy is skipped when the effect row
        // already is the output row.
        if (out != effect) std::memcpy(out, effect, static_cast<size_t>(n));
        return;
    }
    // The mask has exactly width bytes per row, not the padded pixel stride.
    const uint8_t* m = w->mask + static_cast<int64_t>(y) * w->width;
    const uint8_t* t = w->blend;
    for (int32_t x = 0; x < w->width; ++x, keep += 3, effect += 3, out += 3) {
        const int mv = m[x];
        // Mask 0 takes the effect, 255 keeps the original, and values in between mix t[m][keep] +
        // t[255 - m][effect]. For example, m = 64 reads keep through row 64 and effect through row
        // 191.
        if (mv == 0) {
            out[0] = effect[0];
            out[1] = effect[1];
            out[2] = effect[2];
        } else if (mv == 255) {
            out[0] = keep[0];
            out[1] = keep[1];
            out[2] = keep[2];
        } else {
            const uint8_t* k = t + 256 * mv;
            const uint8_t* e = t + 256 * (255 - mv);
            out[0] = static_cast<uint8_t>(k[keep[0]] + e[effect[0]]);
            out[1] = static_cast<uint8_t>(k[keep[1]] + e[effect[1]]);
            out[2] = static_cast<uint8_t>(k[keep[2]] + e[effect[2]]);
        }
    }
}

void mix_strength(const uint8_t* blend, int32_t a, const uint8_t* source, uint8_t* effect, int32_t n) {
    // t[255][v] = v and t[0][v] = 0, so the ends need no lookups.
    if (a == 255) return;
    // Strength 0 gives back the source bytes unchanged.
    if (a == 0) {
        for (int32_t i = 0; i < n; ++i) effect[i] = source[i];
        return;
    }
    const uint8_t* te = blend + 256 * a;
    const uint8_t* ts = blend + 256 * (255 - a);
    // For example, a = 128 gives t[128][effect] + t[127][source].
    for (int32_t i = 0; i < n; ++i) effect[i] = static_cast<uint8_t>(te[effect[i]] + ts[source[i]]);
}

void run_row_bands(const FilterWork* w, int32_t rows, const std::function<void(int32_t, int32_t)>& body) {
    if (rows <= 0 || w->width <= 0) return;
    int32_t threads = 1;
    if (w->threads == 0) {
        // In automatic mode there is one thread per 131072 pixels, capped at the core count; a
        // 1000 x 1000 image gives 7. A zero core count is raised to 1 by the clamp.
        const int64_t by_size = static_cast<int64_t>(w->width) * rows / kPixelsPerThread;
        const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
        threads = static_cast<int32_t>(by_size < cores ? by_size : cores);
    } else if (w->threads > 1) {
        threads = w->threads;
    }
    threads = clamp_arg(threads, 1, kMaxThreads);
    // No more threads than rows, so every thread can have a band.
    if (threads > rows) threads = rows;
    if (threads <= 1) {
        // The single-thread path checks for cancel only once, before it runs the whole range.
        if (!cancelled(w)) body(0, rows);
        return;
    }
    // Several bands per thread even out rows of unequal cost (masked areas, borders).
    const int32_t band = rows / (4 * threads) > 0 ? rows / (4 * threads) : 1;
    std::atomic<int32_t> next{0};
    auto worker = [&] {
        while (!cancelled(w)) {
            // fetch_add gives each band to exactly one thread; a thread whose start is at or past
            // rows stops.
            const int32_t first = next.fetch_add(band);
            if (first >= rows) break;
            body(first, first + band < rows ? first + band : rows);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads - 1));
    for (int32_t i = 1; i < threads; ++i) {
        // The helper is counted before it starts, so the count never misses a running helper.
        g_helpers_running.fetch_add(1);
        try {
            helpers.emplace_back([&worker] {
                worker();
                g_helpers_running.fetch_sub(1);
            });
        } catch (...) {
            // No thread to be had: the bands it would have taken fall to the others.
            g_helpers_running.fetch_sub(1);
            break;
        }
    }
    // The calling thread works as well. The join must come before the return, because the helpers
    // capture worker and next by reference.
    worker();
    for (std::thread& t : helpers) t.join();
}

namespace {

// The Gaussian's 101 taps are the most any caller passes.
constexpr int32_t kMaxTaps = 2 * kGaussMaxRadius + 1;

#if defined(__SSE2__)
// The weights as (w_k, w_k+1) pairs of 16-bit lanes, a lone last weight paired with 0.
inline int32_t weight_pairs(const int16_t* weights, int32_t taps, __m128i* pairs) {
    int32_t count = 0;
    for (int32_t k = 0; k < taps; k += 2) {
        // With an odd tap count, the last pair's high weight is 0.
        const uint16_t second = k + 1 < taps ? static_cast<uint16_t>(weights[k + 1]) : 0;
        const uint32_t pair =
            static_cast<uint32_t>(static_cast<uint16_t>(weights[k])) | (static_cast<uint32_t>(second) << 16);
        // Each pair is broadcast to all four 32-bit lanes.
        pairs[count++] = _mm_set1_epi32(static_cast<int32_t>(pair));
    }
    return count;
}

// Four vectors of 32-bit sums for bytes i..i+15: two taps at a time, their bytes interleaved
// as 16-bit pairs that meet a weight pair in one multiply-add.
inline void sum16(const uint8_t* const* rows, const __m128i* pairs, int32_t taps, int32_t i, __m128i* s) {
    const __m128i zero = _mm_setzero_si128();
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    int32_t k = 0;
    for (; k + 2 <= taps; k += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i));
        const __m128i wp = pairs[k >> 1];
        // Interleaving rows k and k+1 byte by byte and then zero-extending gives (a_i, b_i) pairs
        // of 16-bit values. madd then forms a_i * w_k + b_i * w_k+1 in each 32-bit lane.
        const __m128i lo = _mm_unpacklo_epi8(a, b);
        const __m128i hi = _mm_unpackhi_epi8(a, b);
        s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
        s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
        s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
        s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
    }
    if (k < taps) {
        // The lone tap against zero bytes: its pair's second weight is 0.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
        const __m128i wp = pairs[k >> 1];
        // The lone row's bytes are widened to 16 bits and then to 32, so each lane holds (a_i, 0)
        // and madd yields a_i * w_k.
        const __m128i lo = _mm_unpacklo_epi8(a, zero);
        const __m128i hi = _mm_unpackhi_epi8(a, zero);
        s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(lo, zero), wp));
        s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(lo, zero), wp));
        s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(hi, zero), wp));
        s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(hi, zero), wp));
    }
    s[0] = s0;
    s[1] = s1;
    s[2] = s2;
    s[3] = s3;
}
#endif

inline int32_t sum1(const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t i) {
    int32_t s = 0;
    for (int32_t k = 0; k < taps; ++k) s += weights[k] * rows[k][i];
    return s;
}

}  // namespace

void weighted_sum(const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t n, int32_t* out) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Room for the pairs of up to kMaxTaps taps, the limit the header states.
    __m128i pairs[kMaxTaps / 2 + 1];
    weight_pairs(weights, taps, pairs);
    for (; i + 16 <= n; i += 16) {
        __m128i s[4];
        sum16(rows, pairs, taps, i, s);
        for (int j = 0; j < 4; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4 * j), s[j]);
    }
#endif
    // The scalar loop finishes the last n mod 16 bytes, or all of them when SSE2 is absent.
    for (; i < n; ++i) out[i] = sum1(rows, weights, taps, i);
}

void weighted_sum_bytes(const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t n,
                        int32_t bias, int32_t shift, uint8_t* out) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i b = _mm_set1_epi32(bias);
    const __m128i count = _mm_cvtsi32_si128(shift);
    __m128i pairs[kMaxTaps / 2 + 1];
    weight_pairs(weights, taps, pairs);
    for (; i + 16 <= n; i += 16) {
        __m128i s[4];
        sum16(rows, pairs, taps, i, s);
        // The arithmetic shift matches the scalar >> on negative sums.
        for (int j = 0; j < 4; ++j) s[j] = _mm_sra_epi32(_mm_add_epi32(s[j], b), count);
        // Signed saturation to 16 bits, then unsigned to 8: the clamp to 0..255.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(s[0], s[1]), _mm_packs_epi32(s[2], s[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < n; ++i)
        out[i] = static_cast<uint8_t>(clamp_arg((sum1(rows, weights, taps, i) + bias) >> shift, 0, 255));
}

}  // namespace filter_detail
