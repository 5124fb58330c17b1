// Sources with transparency for the batch conversion tests, built byte by byte here rather than
// by the program's writers: an RGBA PNG with a clear background and a translucent blue disc,
// and a GIF whose background is its transparent colour, with a file background colour of its
// own. Both are 80 x 80, so that each region looked at fills whole 16 x 16 blocks of a JPEG.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/codecs/png_fixtures.h"

namespace batch_transparency {

constexpr int32_t kSide = 80;

struct Rgb {
    int r, g, b;
};

inline bool operator==(const Rgb& a, const Rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The disc's colour and opacity: 40 % of 255.
constexpr Rgb kDiscColour = {0, 0, 255};
constexpr int kDiscAlpha = 102;
// What the PNG stores under its clear pixels.
constexpr Rgb kStoredUnderClear = {0, 0, 0};
// The GIF's palette entries: the opaque square, the transparent colour and the file's background.
constexpr Rgb kGifSquare = {230, 20, 20};
constexpr Rgb kGifTransparent = {255, 0, 255};
constexpr Rgb kGifFileBackground = {0, 160, 0};

// Compositing of a colour with `alpha` over a background, rounded.
inline Rgb over(const Rgb& colour, int alpha, const Rgb& background) {
    auto mix = [alpha](int v, int b) { return (alpha * v + (255 - alpha) * b + 127) / 255; };
    return {mix(colour.r, background.r), mix(colour.g, background.g), mix(colour.b, background.b)};
}

// 0x00BBGGRR, as the settings hold a colour.
inline uint32_t colour_ref(const Rgb& c) {
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}

inline bool in_disc(int32_t x, int32_t y) {
    const double dx = x + 0.5 - kSide / 2, dy = y + 0.5 - kSide / 2;
    return dx * dx + dy * dy < 30.0 * 30.0;
}

inline Bytes rgba_disc_png() {
    Bytes rows;
    for (int32_t y = 0; y < kSide; ++y) {
        rows.push_back(0);
        for (int32_t x = 0; x < kSide; ++x) {
            const bool disc = in_disc(x, y);
            const Rgb c = disc ? kDiscColour : kStoredUnderClear;
            rows.insert(rows.end(),
                        {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(disc ? kDiscAlpha : 0)});
        }
    }
    return PngFile().ihdr(kSide, kSide, 8, 6).idat(rows).end().bytes;
}

inline bool in_square(int32_t x, int32_t y) {
    return x >= 24 && x < 56 && y >= 24 && y < 56;
}

// A GIF89a of 128 colours: index 0 the square, 1 transparent, 2 the screen's background. The
// image data uses 8-bit codes with a clear code every 100 pixels, so that the code width never
// grows and every code is one byte.
inline Bytes keyed_gif() {
    constexpr uint8_t kSquare = 0, kTransparent = 1, kBackground = 2;
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', kSide, 0, kSide, 0, 0xE6, kBackground, 0};
    for (int i = 0; i < 128; ++i) {
        const Rgb c = i == kSquare        ? kGifSquare
                      : i == kTransparent ? kGifTransparent
                      : i == kBackground  ? kGifFileBackground
                                          : Rgb{i, i, i};
        b.insert(b.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
    }
    b.insert(b.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, kTransparent, 0x00});
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, kSide, 0, kSide, 0, 0x00});
    constexpr uint8_t kClear = 128, kEnd = 129;
    Bytes codes;
    for (int32_t i = 0; i < kSide * kSide; ++i) {
        if (i % 100 == 0) codes.push_back(kClear);
        codes.push_back(in_square(i % kSide, i / kSide) ? kSquare : kTransparent);
    }
    codes.push_back(kEnd);
    b.push_back(7);
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), codes.begin() + long(at), codes.begin() + long(at + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

// A picture as top-down RGB rows of kSide pixels.
using RgbRows = std::vector<uint8_t>;

// Regions inside one flat area each, away from the edges of their blocks, where a JPEG keeps the
// colour within a few levels: two clear corners and the middle (the disc, the square).
struct Region {
    int32_t x0, y0, x1, y1;
};
constexpr Region kCorners[] = {{2, 2, 14, 14}, {66, 66, 78, 78}};
constexpr Region kMiddle = {34, 34, 46, 46};

inline Rgb mean_of(const RgbRows& rgb, const Region& r) {
    long sum[3] = {0, 0, 0};
    long n = 0;
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x, ++n)
            for (int c = 0; c < 3; ++c) sum[c] += rgb[size_t((y * kSide + x) * 3 + c)];
    if (n == 0) return {-1, -1, -1};
    return {int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n)};
}

// Within what a JPEG of the flat colour keeps.
inline bool near(const Rgb& a, const Rgb& b, int tolerance = 4) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline std::string colour_text(const Rgb& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The failures of one picture against the colours it should show in the clear corners and the
// middle; empty when it shows them.
inline std::string compare_regions(const RgbRows& rgb, const Rgb& corner, const Rgb& middle) {
    if (rgb.size() != size_t(kSide * kSide * 3)) return "no " + std::to_string(kSide) + " square picture";
    std::string faults;
    for (const Region& r : kCorners)
        if (!near(mean_of(rgb, r), corner))
            faults += " corner " + colour_text(mean_of(rgb, r)) + " for " + colour_text(corner);
    if (!near(mean_of(rgb, kMiddle), middle))
        faults += " middle " + colour_text(mean_of(rgb, kMiddle)) + " for " + colour_text(middle);
    return faults;
}

}  // namespace batch_transparency
