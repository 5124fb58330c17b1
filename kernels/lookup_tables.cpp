/*
 * Fills the lookup tables that image kernels index instead of computing per pixel: rounding,
 * blending, clamping, curves, fixed-point divides and products, colour-model conversions and brush
 * tip masks. Every builder writes into storage the caller provides, except the brush tips, which
 * are allocated here and released with free_brush_tips. Many builders return a pointer into the
 * middle of their table rather than its start, so callers index with signed values; hsl_addresses
 * derives such pointers from an HslTables block. The two mean-luma functions average a bitmap's
 * weighted brightness with the weights of the 1024 luma tables.
 */
#include "kernels/lookup_tables.h"

#include <cmath>
#include <new>

#include "common/stride.h"

namespace {

// floor(x + 0.5) in double precision; every value rounded here is non-negative.
int rounded(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

uint8_t clamp_byte(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The 766-byte clamp shared by ClampTable and the HSL block: -255..510.
uint8_t* fill_clamp_766(uint8_t* table) {
    for (int i = -255; i <= 510; ++i) table[i + 255] = clamp_byte(i);
    return table + 255;
}

constexpr double kPi = 3.1415926535;

}  // namespace

uint8_t* build_percent_table(uint8_t* table) {
    // Rounded half up: 50 gives 127.5, stored as 128; 0 and 100 give 0 and 255.
    for (int i = 0; i <= 100; ++i) table[i] = static_cast<uint8_t>(rounded(i * 255 / 100.0));
    return table;
}

// Entry t[256a + v] is a*v/255 rounded, symmetric in a and v, and exact at 0 and 255, where the
// branches below return directly.
uint8_t* build_blend_table(uint8_t* t) {
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            uint8_t value;
            if (a == 0 || v == 0) {
                value = 0;
            } else if (a == 255) {
                value = static_cast<uint8_t>(v);
            } else if (v == 255) {
                value = static_cast<uint8_t>(a);
            } else {
                // The general case truncates f = lo*65536/255 and then multiplies by hi with half
                // added: a = v = 128 gives f = 32896 and (4210688 + 32768) >> 16 = 64.
                const uint32_t lo = a < v ? a : v;
                const uint32_t hi = a < v ? v : a;
                const uint32_t f = lo * 65536u / 255u;
                value = static_cast<uint8_t>((f * hi + 0x8000u) >> 16);
            }
            t[256 * a + v] = value;
        }
    }
    return t;
}

const int32_t* build_squares_table(int32_t* table) {
    // Returns the entry for 0, so callers index by a signed difference -255..255.
    for (int i = -255; i <= 255; ++i) table[i + 255] = i * i;
    return table + 255;
}

uint8_t* build_levels_stretch_table(uint8_t* table) {
    for (int w = 0; w < 256; ++w) {
        // Each row is kLevelsRowBytes long with index 0 at kLevelsRowCentre; everything up to and
        // including 0 is 0.
        uint8_t* row = table + kLevelsRowBytes * w + kLevelsRowCentre;
        for (int v = -kLevelsRowCentre; v <= 0; ++v) row[v] = 0;
        if (w == 0) {
            for (int v = 1; v <= 255; ++v) row[v] = 0;
            continue;
        }
        // s is 255*65536/w truncated, so row[v] approximates v*255/w: w = 128, v = 64 gives 127.
        const int64_t s = 16711680 / w;
        bool saturated = false;
        for (int v = 1; v <= 255; ++v) {
            const int64_t p = v * s;
            // From the first v*s above 0xFFFFFF the shift would give 256, which a byte cannot
            // hold, so that entry and every later one is 255; with w = 128 this starts at v = 129.
            if (p > 0xFFFFFF) saturated = true;
            row[v] = saturated ? 255 : static_cast<uint8_t>(p >> 16);
        }
    }
    return table;
}

uint8_t* build_gamma_curves(uint8_t* table) {
    for (int i = 0; i <= 200; ++i) {
        // (2*i)/5 is integer division, so the angle rises in whole degrees from 5 to 85 and
        // neighbouring curves can repeat; the exponent is the cotangent, above 1 below 45 degrees
        // and below 1 above it.
        const double angle = (5 + (2 * i) / 5) * kPi / 180.0;
        const double e = std::cos(angle) / std::sin(angle);
        uint8_t* curve = table + 256 * i;
        curve[0] = 0;
        for (int j = 1; j < 256; ++j) curve[j] = clamp_byte(rounded(255.0 * std::pow(j / 255.0, e)));
    }
    // Returns curve 100, the 45-degree one, so callers select curves -100..100.
    return table + 256 * 100;
}

uint8_t* build_clamp_table(uint8_t* table) {
    return fill_clamp_766(table);
}

uint8_t* build_contrast_tables(uint8_t* table, int pivot) {
    uint8_t* centre = table + 256 * 100;
    for (int k = -100; k <= 100; ++k) {
        // Positive k uses four times the scale of negative k: with pivot 128 and v = 192, k = 100
        // gives 192 + 200, clamped to 255, and k = -100 gives 192 - 50 = 142.
        const int scale = k <= 0 ? 512 : 2048;
        for (int v = 0; v < 256; ++v) {
            // The largest magnitude, 100*2048*255, fits 32 bits; the shift of a negative product
            // rounds down.
            const int32_t product = k * scale * (v - pivot);
            centre[256 * k + v] = clamp_byte(v + (product >> 16));
        }
    }
    return centre;
}

uint8_t* build_div25_table(uint8_t* table) {
    table[0] = 0;
    // 2621/65536 stands in for 1/25, with half added for rounding: i = 37 gives 1 and i = 38 gives
    // 2.
    for (int i = 1; i < kDiv25TableSize; ++i) table[i] = static_cast<uint8_t>((32768 + 2621 * i) >> 16);
    return table;
}

uint8_t* build_div9_table(uint8_t* table) {
    table[0] = 0;
    // Likewise 7281 for 9: i = 18 gives (32768 + 131058) >> 16 = 2.
    for (int i = 1; i < kDiv9TableSize; ++i) table[i] = static_cast<uint8_t>((32768 + 7281 * i) >> 16);
    return table;
}

uint8_t* build_unsharp_tables(int16_t* rows, uint8_t* clamp) {
    for (int k = 0; k <= 100; ++k) {
        for (int d = -128; d <= 127; ++d) {
            // Row k holds floor(d*k/8) at index d + 128: k = 100, d = -3 gives -38.
            const int p = d * k;
            // floor division: the arithmetic shift of a signed product by 3
            rows[256 * k + d + 128] = static_cast<int16_t>(p >> 3);
        }
    }
    // The clamp is returned at its centre, so callers index it by signed sums.
    for (int i = -kUnsharpClampCentre; i < kUnsharpClampSize - kUnsharpClampCentre; ++i) {
        clamp[i + kUnsharpClampCentre] = clamp_byte(i);
    }
    return clamp + kUnsharpClampCentre;
}

int32_t* build_coefficient_tables(int32_t* table) {
    for (int k = -32; k <= 32; ++k) {
        // Row k + 32 holds k*v; the returned row k = 0 lets [256k + v] serve k in -32..32.
        for (int v = 0; v < 256; ++v) table[256 * (k + 32) + v] = k * v;
    }
    return table + 256 * 32;
}

int32_t* build_luma_tables_1024(int32_t* table) {
    for (int v = 0; v < 256; ++v) {
        // Rows blue, green and red; the weights sum to 1024, so one entry from each row added and
        // shifted by 10 gives a weighted mean, 255 for white.
        table[v] = 117 * v;
        table[256 + v] = 601 * v;
        table[512 + v] = 306 * v;
    }
    return table;
}

uint8_t* build_luma_tables_256(uint8_t* table) {
    for (int v = 0; v < 256; ++v) {
        // Each entry is truncated on its own: for 255 the rows give 29, 150 and 76, summing to
        // 255.
        table[v] = static_cast<uint8_t>((30 * v) >> 8);
        table[256 + v] = static_cast<uint8_t>((151 * v) >> 8);
        table[512 + v] = static_cast<uint8_t>((77 * v) >> 8);
    }
    return table;
}

HslTables* build_hsl_tables(HslTables* t) {
    for (int c = -255; c <= 255; ++c) {
        // Row c + 255 holds 60c/d truncated toward zero when |c| <= d, else 0: c = -30, d = 60
        // gives -30.
        int16_t* row = t->numerators + 256 * (c + 255);
        row[0] = 0;
        for (int d = 1; d < 256; ++d) {
            const int ac = c < 0 ? -c : c;
            row[d] = static_cast<int16_t>(ac <= d ? (60 * c) / d : 0);
        }
    }
    for (int l = 0; l < 510; ++l) {
        uint8_t* row = t->saturations + 256 * l;
        for (int d = 0; d < 256; ++d) {
            int value = 0;
            // For l of 256..509 the divisor 510 - l stays at least 1.
            if (l != 0 && d != 0) value = l <= 255 ? 255 * d / l : 255 * d / (510 - l);
            row[d] = clamp_byte(value);
        }
    }
    for (int L = 0; L < 256; ++L) {
        uint8_t* row = t->top_values + 256 * L;
        row[0] = 0;
        for (int S = 1; S < 256; ++S) {
            // S = 255 gives 2L up to L = 127 and 255 above it.
            const int value = L <= 127 ? L * (255 + S) / 255 : L + S - L * S / 255;
            row[S] = clamp_byte(value);
        }
    }
    for (int h = 0; h < 360; ++h) {
        uint8_t* row = t->ramps + 256 * h;
        row[0] = 0;
        for (int d = 1; d < 256; ++d) {
            // The ramp rises over hues 0..59, equals d over 60..179, falls over 180..239 and is 0
            // from 240: h = 210, d = 120 gives 60.
            int value = 0;
            if (h < 60) {
                value = h * d / 60;
            } else if (h < 180) {
                value = d;
            } else if (h < 240) {
                value = (240 - h) * d / 60;
            }
            row[d] = static_cast<uint8_t>(value);
        }
    }
    for (int i = -300; i <= 659; ++i) {
        // One add or subtract of 360 maps -300..659 into 0..359: -30 becomes 330 and 400 becomes
        // 40.
        t->hue_wrap[i + 300] = static_cast<int16_t>(i < 0 ? i + 360 : (i >= 360 ? i - 360 : i));
    }
    fill_clamp_766(t->clamp);
    return t;
}

HslAddresses hsl_addresses(const HslTables* t) {
    HslAddresses a;
    // Centred at c = 0, so [256c + d] works for negative c; the clamp and hue_wrap pointers below
    // likewise point at 0.
    a.numerators = t->numerators + 256 * 255;
    a.saturations = t->saturations;
    a.clamp = t->clamp + 255;
    a.top_values = t->top_values;
    a.ramps = t->ramps;
    a.hue_wrap = t->hue_wrap + 300;
    return a;
}

LuminanceTables* build_luminance_tables(LuminanceTables* t) {
    for (int v = 0; v < 256; ++v) {
        t->bw[v] = static_cast<int16_t>(v);
        // At 255, green and red reach 1313 and 668, the last indices of inverse_green and
        // inverse_red.
        t->gw[v] = static_cast<int16_t>(587 * v / 114);
        t->rw[v] = static_cast<int16_t>(299 * v / 114);
        t->inverse_blue[v] = static_cast<uint8_t>(v);
    }
    // These map back: 398*1313 >> 11 and 391*668 >> 10 both give 255.
    for (int i = 0; i < 1314; ++i) t->inverse_green[i] = static_cast<uint8_t>((398 * i) >> 11);
    for (int i = 0; i < 669; ++i) t->inverse_red[i] = static_cast<uint8_t>((391 * i) >> 10);
    for (int d = -kLuminanceSpan; d <= kLuminanceSpan; ++d) {
        // The shift applies to the magnitude and the sign is restored, so shares round toward zero
        // and mirror about d = 0.
        const int sign = d < 0 ? -1 : 1;
        const int a = d < 0 ? -d : d;
        t->share_blue[d + kLuminanceSpan] = static_cast<int16_t>(sign * ((468 * a) >> 12));
        t->share_green[d + kLuminanceSpan] = static_cast<int16_t>(sign * ((2406 * a) >> 12));
        t->share_red[d + kLuminanceSpan] = static_cast<int16_t>(sign * ((1224 * a) >> 12));
    }
    t->share_blue_centre = t->share_blue + kLuminanceSpan;
    t->share_green_centre = t->share_green + kLuminanceSpan;
    t->share_red_centre = t->share_red + kLuminanceSpan;
    return t;
}

uint8_t* build_brush_tips(uint8_t** pointers) {
    // Null when memory is short.
    uint8_t* block = new (std::nothrow) uint8_t[kBrushTipsBlockSize];
    if (!block) return nullptr;
    uint8_t* tip = block;
    for (int d = kBrushTipMinDiameter; d <= kBrushTipMaxDiameter; ++d) {
        pointers[d - kBrushTipMinDiameter] = tip;
        const bool odd = (d & 1) != 0;
        // Integer division: d = 3 gives radius 2.
        const double radius = odd ? (d + 1) / 2 : d / 2;
        for (int row = 0; row < d; ++row) {
            for (int col = 0; col < d; ++col) {
                double dx, dy;
                if (odd) {
                    dx = col - (d - 1) / 2;
                    dy = row - (d - 1) / 2;
                } else {
                    const int half = d / 2;
                    // Even tips have no centre pixel, so distances run from the two middle rows
                    // and columns plus a quarter pixel, and the four middle pixels share the
                    // highest value.
                    dx = (col >= half ? col - half : half - 1 - col) + 0.25;
                    dy = (row >= half ? row - half : half - 1 - row) + 0.25;
                }
                const double r = std::sqrt(dx * dx + dy * dy);
                // Falls linearly from 255 at the centre to 0 at the radius: d = 3 gives 255, 127
                // beside the centre and 75 at the corners.
                const int scaled = rounded(r * 255.0 / radius);
                tip[row * d + col] = static_cast<uint8_t>(255 - (scaled < 255 ? scaled : 255));
            }
        }
        // Tips lie back to back in increasing diameter, d*d bytes each.
        tip += d * d;
    }
    return block;
}

void free_brush_tips(uint8_t* block) {
    delete[] block;
}

// Row sums are 64-bit: a row wider than about 14,000 white pixels overflows 32 bits.
int mean_luma_rgb(const uint8_t* pixels, int width, int height, int stride) {
    if (width <= 0 || height <= 0) return 128;
    uint64_t total = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = pixels + static_cast<int64_t>(y) * stride;
        uint64_t sb = 0, sg = 0, sr = 0;
        for (int x = 0; x < width; ++x, p += 3) {
            sb += 117u * p[0];
            sg += 601u * p[1];
            sr += 306u * p[2];
        }
        // Each channel's row sum is shifted before it is added, so truncation happens per row and
        // per channel and can put the mean slightly below the exact weighted value.
        total += (sb >> 10) + (sg >> 10) + (sr >> 10);
    }
    return static_cast<int>(total / (static_cast<uint64_t>(width) * static_cast<uint64_t>(height)));
}

int mean_luma_palette(const uint8_t* pixels, const uint8_t* palette, int width, int height, int stride) {
    if (width <= 0 || height <= 0) return 128;
    uint64_t total = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = pixels + static_cast<int64_t>(y) * stride;
        uint64_t sb = 0, sg = 0, sr = 0;
        for (int x = 0; x < width; ++x) {
            // Each pixel byte selects a 4-byte palette entry read as blue, green, red.
            const uint8_t* e = palette + 4 * p[x];
            sb += 117u * e[0];
            sg += 601u * e[1];
            sr += 306u * e[2];
        }
        total += (sb >> 10) + (sg >> 10) + (sr >> 10);
    }
    return static_cast<int>(total / (static_cast<uint64_t>(width) * static_cast<uint64_t>(height)));
}
