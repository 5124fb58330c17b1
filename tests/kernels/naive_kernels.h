// Deliberately plain reference versions of the pixel kernels: each works one pixel at a
// time straight from the formulas (no lookup tables, no incremental arithmetic), so that a
// slip in a table layout, a centre or a loop bound of the real kernels shows up as a
// difference. Shared by the tests and the benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/stride.h"
#include "kernels/adjust_context.h"
#include "kernels/brush_kernels.h"
#include "kernels/lookup_tables.h"

namespace naive {

// A 64-bit xorshift generator, so a seed gives the same images on every run. The +1 makes seed 0
// start from state 1, because a zero state would stay zero under the shifts.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Returns bits 11 to 42 of the new state.
        return static_cast<uint32_t>(state >> 11);
    }
    // Inclusive at both ends and needs hi >= lo; range(0, 3) gives one of four values.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
    // Bits 5 to 12 of next(), which are bits 16 to 23 of the state.
    uint8_t byte() { return static_cast<uint8_t>(next() >> 5); }
};

// A bottom-up bitmap with 4-byte padded rows; the padding is filled too, so a kernel that
// writes into it or reads it as a pixel is caught by comparing whole buffers.
struct Image {
    int width = 0;
    int height = 0;
    int bits = 24;
    // Bytes per memory row, from row_stride_bytes. pixels holds stride * height bytes with no gap
    // between rows.
    int stride = 0;
    std::vector<uint8_t> pixels;

    Image() = default;
    Image(int w, int h, int b, uint8_t fill = 0)
        : width(w),
          height(h),
          bits(b),
          stride(static_cast<int>(row_stride_bytes(w, b))),
          pixels(static_cast<size_t>(stride) * h, fill) {}
    // memory_row counts from the bottom of the picture. There is no bounds check, so x and the row
    // must lie inside the image. At 8 bits a pixel is one byte.
    uint8_t* at(int x, int memory_row) { return pixels.data() + memory_row * stride + x * (bits / 8); }
    const uint8_t* at(int x, int memory_row) const {
        return pixels.data() + memory_row * stride + x * (bits / 8);
    }
};

// Padding bytes are filled as well as pixels.
inline Image random_image(int w, int h, int bits, Rng& rng) {
    Image img(w, h, bits);
    for (auto& p : img.pixels) p = rng.byte();
    return img;
}

// A mask with whole runs inside (0) and outside (255) and partial values between.
inline std::vector<uint8_t> random_mask(int w, int h, Rng& rng) {
    // One byte per pixel with no row padding, indexed y * w + x in memory-row order. About a
    // quarter are set to 0, a quarter to 255 and half to random bytes.
    std::vector<uint8_t> m(static_cast<size_t>(w) * h);
    for (auto& v : m) {
        const int kind = rng.range(0, 3);
        v = kind == 0 ? 0 : (kind == 1 ? 255 : rng.byte());
    }
    return m;
}

inline int clampi(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// t[a][v] from its formula.
inline int blend(int a, int v) {
    if (a == 0 || v == 0) return 0;
    if (a == 255) return v;
    if (v == 255) return a;
    const int64_t lo = a < v ? a : v, hi = a < v ? v : a;
    return static_cast<int>(((lo * 65536 / 255) * hi + 32768) >> 16);
}

// Weighs x by w and y by 255 - w, each through blend. mix(255, x, y) is x and mix(0, x, y) is y.
inline int mix(int w, int x, int y) {
    return blend(w, x) + blend(255 - w, y);
}

// The mask rule: m = 255 keeps the source, 0 takes the effect, between mixes.
inline int masked(int m, int s, int e) {
    if (m == 255) return s;
    if (m == 0) return e;
    return mix(m, s, e);
}

// Rounds halves up, negatives included: -0.5 gives 0 and 2.5 gives 3.
inline int rounded(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

// The mean of n channel values as the divide tables compute it: (32768 + m i) >> 16 with
// m = 65536 / n truncated (2621 for 25, 7281 for 9).
inline int div_by_multiply(int i, int m) {
    return (32768 + m * i) >> 16;
}

// Level i sets an angle of 5 + (2i)/5 degrees, with the integer division done first, and the
// exponent is that angle's cotangent. i = 100 gives 45 degrees, exponent 1 and j unchanged, so 100
// is the neutral level. j = 0 returns 0 directly.
inline int gamma_value(int i, int j) {
    if (j == 0) return 0;
    const double a = (5 + (2 * i) / 5) * 3.1415926535 / 180.0;
    const double e = std::cos(a) / std::sin(a);
    return rounded(255.0 * std::pow(j / 255.0, e));
}

// s is 255 * 65536 / w, truncated. Since s is positive, the loop only asks whether x * s exceeds
// 0xFFFFFF, and then the value saturates at 255. Example: white 200, black 50, v 125 gives s =
// 111411, x = 75 and (75 * 111411) >> 16 = 127. White 255 with black 0 returns v unchanged.
inline int levels_value(int white, int black, int v) {
    const int w = white - black;
    const int x = v - black;
    if (w <= 0 || x <= 0) return 0;
    const int64_t s = 16711680 / w;
    for (int u = 1; u <= x; ++u) {
        if (u * s > 0xFFFFFF) return 255;
    }
    return static_cast<int>((x * s) >> 16);
}

// Negative k scales by 512 and positive k by 2048. Example: k = 32, pivot 128, v = 192 gives p =
// 32 * 2048 * 64 = 4194304 and q = 64, and 256 clamps to 255. v = 64 gives q = -64 and a result of
// 0.
inline int contrast_value(int k, int pivot, int v) {
    const int64_t p = static_cast<int64_t>(k) * (k <= 0 ? 512 : 2048) * (v - pivot);
    // floor of p / 65536: an arithmetic shift rounds toward minus infinity
    const int64_t q = p >= 0 ? p / 65536 : -((-p + 65535) / 65536);
    return clampi(v + static_cast<int>(q), 0, 255);
}

// The three weights add to 1024. Each channel's sum is shifted down by 10 separately per row, so
// truncation happens per row and per channel before the total is divided by the pixel count.
// Depths other than 8 and 24 return 128. 8-bit pixels read their colour from 4-byte palette
// entries in B, G, R order.
inline int mean_luma(const Image& img, const uint8_t* palette) {
    if (img.bits != 24 && img.bits != 8) return 128;
    uint64_t total = 0;
    for (int y = 0; y < img.height; ++y) {
        uint64_t sb = 0, sg = 0, sr = 0;
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.bits == 24 ? img.at(x, y) : palette + 4 * *img.at(x, y);
            sb += 117u * p[0];
            sg += 601u * p[1];
            sr += 306u * p[2];
        }
        total += (sb >> 10) + (sg >> 10) + (sr >> 10);
    }
    return static_cast<int>(total / (static_cast<uint64_t>(img.width) * img.height));
}

// Splits 0..255 into n bands of width s = 65536 / n, in 8.8 fixed point, and returns each band's
// midpoint; the first band gives 0 and the last gives 255. For n = 4, s = 16384: 0..63 gives 0,
// 64..127 gives 96, 128..191 gives 160, and 192 and above give 255.
inline int posterize_value(int n, int v) {
    const int s = 65536 / n;
    if (v < (s >> 8)) return 0;
    const int end = ((n - 1) * s) >> 8;
    if (v >= end) return 255;
    for (int j = 1;; ++j) {
        if (v >= ((j * s) >> 8) && v < ((j + 1) * s) >> 8) return ((j + 1) * s - s / 2) >> 8;
    }
}

// Each channel is rounded on its own, so the sum can differ by one from rounding the whole
// weighted sum.
inline int luma_rounded(const uint8_t* p) {
    return rounded(0.114 * p[0]) + rounded(0.587 * p[1]) + rounded(0.299 * p[2]);
}

// Corrects by one turn only, so h must lie in -360..719.
inline int wrap(int h) {
    return h < 0 ? h + 360 : (h >= 360 ? h - 360 : h);
}

// Integer degrees, with division truncating toward zero. Red takes its branch only when it is
// strictly larger than both others; ties go to the green or blue branch. Pure blue (b 255, g 0, r
// 0) gives 240, and a grey pixel gives 0.
inline int hue_of(int b, int g, int r) {
    const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    const int d = mx - mn;
    if (d == 0) return 0;
    if (r > std::max(g, b)) return wrap(60 * (g - b) / d);
    if (g >= b) return wrap(60 * (b - r) / d + 120);
    return wrap(60 * (r - g) / d + 240);
}

// A trapezoid over the hue: it rises over 0..59, holds the full d over 60..179, falls over
// 180..239 and is 0 from 240.
inline int ramp(int h, int d) {
    if (h < 60) return h * d / 60;
    if (h < 180) return d;
    if (h < 240) return (240 - h) * d / 60;
    return 0;
}

// Works in bytes: L is the midpoint of max and min, and S is the saturation scaled to 0..255.
// After the hue shift and the clamped changes, top and bottom are the new largest and smallest
// channel values. Each channel reads the ramp at hues 120 apart: blue at h - 120, green at h and
// red at h + 120. Hue 0 puts red at top and both others at bottom. A zero saturation writes grey
// at L2.
inline void hsl(uint8_t* bgr, int shift, int dl, int ds) {
    const int b = bgr[0], g = bgr[1], r = bgr[2];
    const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    const int l = mx + mn, L = l >> 1, d = mx - mn;
    int S = 0;
    if (d != 0) S = l <= 255 ? 255 * d / l : 255 * d / (510 - l);
    const int hue = hue_of(b, g, r);
    const int S2 = clampi(S + ds, 0, 255), L2 = clampi(L + dl, 0, 255);
    if (S2 == 0) {
        bgr[0] = bgr[1] = bgr[2] = static_cast<uint8_t>(L2);
        return;
    }
    const int top = L2 <= 127 ? L2 * (255 + S2) / 255 : L2 + S2 - L2 * S2 / 255;
    const int bottom = 2 * L2 - top, span = top - bottom, h = hue + shift;
    bgr[0] = static_cast<uint8_t>(bottom + ramp(wrap(h - 120), span));
    bgr[1] = static_cast<uint8_t>(bottom + ramp(wrap(h), span));
    bgr[2] = static_cast<uint8_t>(bottom + ramp(wrap(h + 120), span));
}

// 255 at distance 0, falling linearly to 0 at 3 * tolerance squared; tolerance 0 gives 255 at
// every distance. For example, tolerance 10 and distance 150 give 255 - 255 * 150 / 300 = 128.
inline int falloff(int tolerance, int distance) {
    const int t = 3 * tolerance * tolerance;
    if (t == 0) return 255;
    return 255 - static_cast<int>(255ll * distance / t);
}

// The pixel is B, G, R and the colour is R, G, B, hence the crossed indices.
inline int sq_distance(const uint8_t* bgr, const uint8_t* rgb) {
    const int db = bgr[0] - rgb[2], dg = bgr[1] - rgb[1], dr = bgr[2] - rgb[0];
    return db * db + dg * dg + dr * dr;
}

// Takes weight / 4096 of |d|, truncated toward zero, then restores the sign; weight 468 with d =
// -100 gives -11.
inline int sgn_share(int weight, int d) {
    const int a = d < 0 ? -d : d;
    const int v = (weight * a) >> 12;
    return d < 0 ? -v : v;
}

// Green and red are scaled by 587/114 and 299/114 so all three channels sit on blue's scale and
// their sum is a weighted luma. The source's sum is put back by sharing the difference d in the
// proportion 468 : 2406 : 1224. The clamps 1313 and 668 are 255 on those scales. The final shifts
// undo the scaling: (398 * 1313) >> 11 and (391 * 668) >> 10 both give 255.
inline void restore_luminance(const uint8_t* s, uint8_t* x) {
    const int y0 = s[0] + 587 * s[1] / 114 + 299 * s[2] / 114;
    int xb = x[0], xg = 587 * x[1] / 114, xr = 299 * x[2] / 114;
    const int d = y0 - (xb + xg + xr);
    xb = clampi(xb + sgn_share(468, d), 0, 255);
    xg = clampi(xg + sgn_share(2406, d), 0, 1313);
    xr = clampi(xr + sgn_share(1224, d), 0, 668);
    x[0] = static_cast<uint8_t>(xb);
    x[1] = static_cast<uint8_t>((398 * xg) >> 11);
    x[2] = static_cast<uint8_t>((391 * xr) >> 10);
}

// Applies a per-pixel effect over a 24-bit image through an optional mask.
template <typename Effect>
Image apply_masked(const Image& src, const uint8_t* mask, Effect effect) {
    // out starts as a copy, so its padding matches src. A null mask counts as 0, meaning the
    // effect applies everywhere, and where the mask is 255 the effect is not called at all. e
    // starts as the source pixel, so an effect may change only some channels.
    Image out = src;
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const uint8_t* s = src.at(x, y);
            uint8_t* d = out.at(x, y);
            const int m = mask ? mask[y * src.width + x] : 0;
            uint8_t e[3] = {s[0], s[1], s[2]};
            if (m != 255) effect(s, e);
            for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<uint8_t>(masked(m, s[ch], e[ch]));
        }
    }
    return out;
}

// Tables and a context wired to them, as a colour tool sets them up.
struct Tables {
    std::vector<uint8_t> blend_t = std::vector<uint8_t>(kBlendTableSize);
    std::vector<int32_t> squares_t = std::vector<int32_t>(kSquaresTableSize);
    std::vector<uint8_t> levels_t = std::vector<uint8_t>(kLevelsStretchTableSize);
    std::vector<uint8_t> gamma_t = std::vector<uint8_t>(kGammaCurvesSize);
    std::vector<uint8_t> clamp_t = std::vector<uint8_t>(kClampTableSize);
    std::vector<uint8_t> contrast_t = std::vector<uint8_t>(kContrastTablesSize);
    std::vector<int32_t> luma_t = std::vector<int32_t>(kLumaTables1024Size);
    std::unique_ptr<HslTables> hsl_t = std::make_unique<HslTables>();
    std::unique_ptr<LuminanceTables> lum_t = std::make_unique<LuminanceTables>();
    std::unique_ptr<AdjustContext> ctx = std::make_unique<AdjustContext>();

    // Each table is built into a buffer owned by this object and wired into ctx, so the context is
    // usable only while this object lives. None of the buffers is resized after construction.
    Tables() {
        AdjustContext* c = ctx.get();
        c->blend = build_blend_table(blend_t.data());
        build_context_squares_table(squares_t.data(), c);
        c->levels = build_levels_stretch_table(levels_t.data());
        c->gamma = build_gamma_curves(gamma_t.data());
        c->clamp = build_clamp_table(clamp_t.data());
        install_hsl_tables_for_adjust(hsl_t.get(), c);
        build_luminance_tables(lum_t.get());
        set_default_range_falloff(c);
    }
    // Points the context at src (and the destination, pre-filled with the source).
    void bind(const Image& src, Image* dst, const uint8_t* mask, const uint8_t* src_pal = nullptr,
              uint8_t* dst_pal = nullptr) {
        *dst = src;
        // dst is first made a full copy of src, so it has src's size, stride and bytes before the
        // kernel runs. Its buffer address is taken only after that copy.
        set_adjust_image(ctx.get(), src.width, src.height, src.bits, src.pixels.data(), dst->pixels.data(),
                         mask, src_pal, dst_pal);
    }
};

// Rotation by the formula, one pixel at a time (no incremental steps), with the sine and
// cosine rounded to 16 fractional bits and positions in 64 bits.
inline Image rotate(const Image& src, int angle, const uint8_t* bg_rgb, int dw, int dh, bool smooth) {
    // angle is in tenths of a degree.
    const double a = (angle / 10.0) * 3.1415926535 / 180.0;
    const int64_t one = 65536;
    // Rounded to 16 fractional bits; at 90 degrees sn = 65536 and cs = 0.
    const int64_t sn = std::llround(65536.0 * std::sin(a)), cs = std::llround(65536.0 * std::cos(a));
    Image dst(dw, dh, 24, 0xEE);
    // Centres use >> 1, so widths of 5 and 4 both put the centre at column 2.
    const int64_t cx = src.width >> 1, cy = src.height >> 1, dcx = dw >> 1, dcy = dh >> 1;
    // The background arrives as R, G, B and is stored as B, G, R like the pixels.
    const uint8_t bg[3] = {bg_rgb[2], bg_rgb[1], bg_rgb[0]};
    auto sample = [&](int64_t x, int64_t y, bool inside) {
        return inside ? src.at(static_cast<int>(x), static_cast<int>(y)) : bg;
    };
    // Floors rather than truncates: -1 and -65536 both give -1, where plain division would give 0
    // for -1.
    auto floor_div = [&](int64_t n) { return n >= 0 ? n / one : -((-n + one - 1) / one); };
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            // Maps each destination pixel back to a source position in 1/65536-pixel units, each
            // measured from its own image's centre.
            const int64_t u = one * cx + (x - dcx) * cs - (y - dcy) * sn;
            const int64_t v = one * cy + (x - dcx) * sn + (y - dcy) * cs;
            uint8_t* d = dst.at(x, y);
            const int64_t x0 = floor_div(u), y0 = floor_div(v);
            if (!smooth) {
                // Nearest takes the pixel the floored position lands on, or the background when
                // that falls outside.
                const uint8_t* s = sample(x0, y0, u >= 0 && v >= 0 && x0 < src.width && y0 < src.height);
                std::memcpy(d, s, 3);
                continue;
            }
            const int64_t fx = u - one * x0, fy = v - one * y0;
            // Each of the four neighbours is decided on its own: inside the source, or background.
            // v >= -one means y0 >= -1, so row y0 + 1 can still be row 0. For example, v = -32768
            // gives y0 = -1: row y0 is background and row 0 is sampled with weight fy = 32768.
            const bool r0 = v >= 0 && y0 < src.height, r1 = v >= -one && y0 + 1 < src.height;
            const bool c0 = u >= 0 && x0 < src.width, c1 = u >= -one && x0 + 1 < src.width;
            const uint8_t* s00 = sample(x0, y0, r0 && c0);
            const uint8_t* s10 = sample(x0 + 1, y0, r0 && c1);
            const uint8_t* s01 = sample(x0, y0 + 1, r1 && c0);
            const uint8_t* s11 = sample(x0 + 1, y0 + 1, r1 && c1);
            for (int ch = 0; ch < 3; ++ch) {
                // The four weights sum to one * one, and the total is divided with truncation. The
                // largest product, 2^32 * 255, fits in int64.
                d[ch] = static_cast<uint8_t>((fy * ((one - fx) * s01[ch] + fx * s11[ch]) +
                                              (one - fy) * (fx * s10[ch] + (one - fx) * s00[ch])) /
                                             (one * one));
            }
        }
    }
    return dst;
}

// One pass of the resize by the formula; the shrink table value trunc(i / x) is computed
// directly for each sum.
inline std::vector<int> resize_pass(const std::vector<int>& in, int m) {
    const int n = static_cast<int>(in.size());
    std::vector<int> out;
    // Enlarging, or keeping n. Each output k samples position k * n / m in 16.16 and interpolates
    // linearly with the next sample; positions on the last sample copy it. For example, n = 2, m =
    // 4 gives step 32768 and outputs in[0], the mean of both, in[1], in[1].
    if (m >= n) {
        const int64_t step = static_cast<int64_t>(n) * 65536 / m;
        for (int k = 0; k < m; ++k) {
            const int64_t p = k * step, l = p >> 16, f = p & 65535;
            out.push_back(l < n - 1 ? static_cast<int>((in[l] * (65536 - f) + in[l + 1] * f) >> 16) : in[l]);
        }
        return out;
    }
    // Shrinking: each input supplies 32768 units and K units make one output. When p reaches K the
    // current input is split: c of it is carried into the next sum, and the finished sum is
    // divided by x with truncation. For example, n = 4, m = 2 gives K = 65536 and outputs (in[0] +
    // in[1]) / 2 and (in[2] + in[3]) / 2.
    const double x = static_cast<double>(n) / m;
    const int64_t K = static_cast<int64_t>(32768.0 * x);
    auto A = [&](int64_t i) { return static_cast<int>(static_cast<double>(i) / x); };
    int64_t s = 0, p = 0;
    for (int i = 0; i < n - 1; ++i) {
        p += 32768;
        if (p < K) {
            s += in[i];
        } else {
            const int64_t c = in[i] * (p - K) / 32768;
            out.push_back(A(s + in[i] - c));
            s = c;
            p -= K;
        }
    }
    // The last input closes the last output, and any part of it beyond K is dropped.
    p += 32768;
    const int last = in[n - 1];
    out.push_back(A(s + (p < K ? last : last - last * (p - K) / 32768)));
    return out;
}

inline Image resize(const Image& src, int nw, int nh) {
    // Columns are resized first into mid (source width, new height), then rows. Each pass
    // truncates, so this order is part of the result.
    Image mid(src.width, nh, 24, 0);
    for (int x = 0; x < src.width; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
            std::vector<int> col;
            for (int y = 0; y < src.height; ++y) col.push_back(src.at(x, y)[ch]);
            const auto out = resize_pass(col, nh);
            for (int y = 0; y < nh; ++y) mid.at(x, y)[ch] = static_cast<uint8_t>(out[y]);
        }
    }
    Image dst(nw, nh, 24, 0xEE);
    for (int y = 0; y < nh; ++y) {
        for (int ch = 0; ch < 3; ++ch) {
            std::vector<int> row;
            for (int x = 0; x < src.width; ++x) row.push_back(mid.at(x, y)[ch]);
            const auto out = resize_pass(row, nw);
            for (int x = 0; x < nw; ++x) dst.at(x, y)[ch] = static_cast<uint8_t>(out[x]);
        }
    }
    return dst;
}

// Odd d centres on cell (d - 1) / 2 with radius (d + 1) / 2. Even d centres between the two middle
// cells, with each cell's offset reduced by 0.25. Coverage is 255 at the centre and 0 from the
// radius outward. For example, d = 3 at cell (0, 1): distance 1, radius 2, 127.5 rounds to 128, so
// coverage is 127.
inline int tip_coverage(int d, int col, int row) {
    double dx, dy, radius;
    if (d % 2) {
        radius = (d + 1) / 2;
        dx = col - (d - 1) / 2;
        dy = row - (d - 1) / 2;
    } else {
        radius = d / 2;
        dx = std::abs(col - (d - 1) / 2.0) - 0.25;  // cells sit 0.25, 1.25, ... from the centre
        dy = std::abs(row - (d - 1) / 2.0) - 0.25;
    }
    const int scaled = rounded(std::sqrt(dx * dx + dy * dy) * 255.0 / radius);
    return 255 - std::min(255, scaled);
}

// Grey pixels and hues 21..279 are left alone and return false. The rest step channels down by 4
// until each excess is at most 12, with separate branches for hues up to 20, 280..299 and
// 300..359. For example, b 40, g 50, r 200 (hue 3) is not rejected, since r - b is 160. g stays,
// and r falls in 35 steps to 60.
inline bool red_eye(uint8_t* p) {
    int b = p[0], g = p[1], r = p[2];
    if (b == g && g == r) return false;
    const int hue = hue_of(b, g, r);
    if (hue >= 21 && hue <= 279) return false;
    const int mx = std::max({b, g, r}), mn = std::min({b, g, r});
    if (hue <= 20) {
        if (mx + mn > 199 && r - b < 129) return false;
        for (; g > b + 12; g -= 4, r -= 4) {
        }
        for (; r > g + 12; r -= 4) {
        }
    } else if (hue <= 299) {
        for (; r > g + 12; r -= 4, b -= 4) {
        }
        for (; b > r + 12; b -= 4) {
        }
    } else {
        for (; b > g + 12; b -= 4, r -= 4) {
        }
        for (; r > b + 12; r -= 4) {
        }
    }
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
    return true;
}

// The effect of one pixel at (x, memory row y); false leaves the source (red-eye only).
// A brush mode by name, as the dab tests and benchmarks drive it.
struct BrushMode {
    const char* name;
    // Used as a gamma offset from 100, a saturation change or a mix weight, depending on the name.
    int level;
    bool inset;  // leaves the outermost rows and columns alone
    // In R, G, B order; paint reads it as colour_rgb[2 - ch] for the B, G, R pixel.
    const uint8_t* colour_rgb;
    // Only paint uses it, as the weight of the colour against the source.
    int opacity;
};

// Names other than those listed fall through to red_eye. sharpen, blur and denoise read the eight
// neighbours without bounds checks, so x and y must lie at least one pixel inside the image, as an
// inset mode ensures in dab.
inline bool brush_effect(const BrushMode& mode, const Image& src, int x, int y, uint8_t* e) {
    const uint8_t* s = src.at(x, y);
    std::memcpy(e, s, 3);
    const std::string name = mode.name;
    if (name == "paint") {
        for (int ch = 0; ch < 3; ++ch)
            e[ch] = static_cast<uint8_t>(mix(mode.opacity, mode.colour_rgb[2 - ch], s[ch]));
    } else if (name == "brighten" || name == "darken") {
        // Level 0 means gamma level 100, which leaves each channel unchanged.
        for (int ch = 0; ch < 3; ++ch) e[ch] = static_cast<uint8_t>(gamma_value(100 + mode.level, s[ch]));
    } else if (name == "vivid" || name == "pale") {
        hsl(e, 0, 0, mode.level);
    } else if (name == "sharpen" || name == "blur") {
        for (int ch = 0; ch < 3; ++ch) {
            int around = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx || dy) around += src.at(x + dx, y + dy)[ch];
                }
            }
            if (name == "sharpen") {
                // 24 times the centre minus the eight neighbours, over 16; on a flat area around
                // is 8 * s, so sharp equals s. mix(255 - level, s, sharp) gives s at level 0 and
                // the full sharp value at 255.
                const int sharp = clampi(static_cast<int>(std::floor((24 * s[ch] - around) / 16.0)), 0, 255);
                e[ch] = static_cast<uint8_t>(mix(255 - mode.level, s[ch], sharp));
            } else {
                const int sum = around + s[ch];
                // The mean of all nine through the divide-by-9 multiplier; level weights the mean
                // against the centre.
                const int mean = (32768 + 7281 * sum) >> 16;
                e[ch] = static_cast<uint8_t>(mix(mode.level, mean, s[ch]));
            }
        }
    } else if (name == "denoise") {
        // The listed order starts at the centre, which matters for ties below.
        const int order[9][2] = {{0, 0},  {-1, 0}, {1, 0},  {0, -1}, {-1, -1},
                                 {1, -1}, {0, 1},  {-1, 1}, {1, 1}};
        const uint8_t* px[9];
        int g[9];
        for (int i = 0; i < 9; ++i) {
            px[i] = src.at(x + order[i][0], y + order[i][1]);
            // Each weighted term is shifted down on its own before the sum.
            g[i] = ((30 * px[i][0]) >> 8) + ((151 * px[i][1]) >> 8) + ((77 * px[i][2]) >> 8);
        }
        // Four passes of selection sort move the four darkest by grey to the front. The darkest of
        // the remaining five is then the fifth of nine, the median. Strict < keeps the earlier
        // entry on ties.
        for (int k = 0; k < 4; ++k) {
            int best = k;
            for (int i = k + 1; i < 9; ++i) best = g[i] < g[best] ? i : best;
            std::swap(g[k], g[best]);
            std::swap(px[k], px[best]);
        }
        int median = 4;
        for (int i = 5; i < 9; ++i) median = g[i] < g[median] ? i : median;
        std::memcpy(e, px[median], 3);
    } else {
        return red_eye(e);
    }
    return true;
}

// r is half-open: columns left to right - 1 and rows top to bottom - 1 counted from the top, with
// d = right - left as the tip size. Rows and columns are clipped to the image, and inset modes
// stay one pixel off its edges. Coverage mixes the effect over what dst already holds, so dst must
// be filled beforehand and overlapping dabs compound.
inline void dab(const BrushMode& mode, const Image& src, Image* dst, const uint8_t* mask, const DabRect& r) {
    const int d = r.right - r.left;
    const int edge = mode.inset ? 1 : 0;
    for (int iy = std::max(r.top, edge); iy < std::min(r.bottom, src.height - edge); ++iy) {
        for (int x = std::max(r.left, edge); x < std::min(r.right, src.width - edge); ++x) {
            const int y = src.height - 1 - iy;
            const uint8_t* s = src.at(x, y);
            uint8_t* out = dst->at(x, y);
            // The mask is indexed by memory row, the same bottom-up order as the pixels.
            const int m = mask ? mask[y * src.width + x] : 0;
            uint8_t e[3];
            if (m == 255 || !brush_effect(mode, src, x, y, e)) {
                std::memcpy(out, s, 3);
                continue;
            }
            const int c = tip_coverage(d, x - r.left, iy - r.top);
            for (int ch = 0; ch < 3; ++ch) {
                // m = 0 gives the plain effect; otherwise m weights the source as in masked.
                const int em = m ? mix(m, s[ch], e[ch]) : e[ch];
                out[ch] = static_cast<uint8_t>(mix(c, em, out[ch]));
            }
        }
    }
}

}  // namespace naive
