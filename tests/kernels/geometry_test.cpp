/*
 * Checks the geometry kernels (quarter turns and flips, crop, rotation by any angle and resize) in
 * three ways: against the per-pixel references in naive, against small cases worked by hand, and,
 * on hosts other than Windows with ImageMagick installed, against the convert tool through PNM
 * files. The helpers apply_rotate_flip and crop size a destination the way callers do, fill it
 * with 0xEE, wrap both buffers in a DibPair and check the kernel's success flag. A refusal or a
 * stray write into padding therefore shows up as changed marker bytes. same_pixels compares pixel
 * bytes only, for results whose padding differs from the source. Images are bottom-up: memory row
 * 0 is the bottom row on screen.
 */
#include "kernels/geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/kernels/naive_kernels.h"
#include "tests/support/test_support.h"

namespace {

using naive::Image;

// Types 1 and 3 are the quarter turns and swap the dimensions, so a 3x2 source gets a 2x3
// destination. EXPECT_TRUE records a refusal, but the marker-filled destination is still returned.
Image apply_rotate_flip(const Image& src, int type) {
    const bool swap = type == 1 || type == 3;
    Image dst(swap ? src.height : src.width, swap ? src.width : src.height, src.bits, 0xEE);
    DibPair pair{src.width, src.height, src.pixels.data(), dst.pixels.data()};
    EXPECT_TRUE(rotate_flip_pixels(pair, type, src.bits));
    return dst;
}

// Rows padded with a marker in the source: flip_rows copies padding, the others must not
// carry it into pixel bytes.
Image padded_random(int w, int h, int bits, naive::Rng& rng) {
    return naive::random_image(w, h, bits, rng);
}

// Compares width * bits / 8 bytes per memory row and leaves padding out; width 3 at 24 bits
// compares 9 of the 12 bytes in each row. Different sizes or depths compare unequal at once.
bool same_pixels(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.bits != b.bits) return false;
    const int row = a.width * a.bits / 8;
    for (int y = 0; y < a.height; ++y) {
        if (std::memcmp(a.at(0, y), b.at(0, y), row) != 0) return false;
    }
    return true;
}

// The following must each give back the source: four clockwise quarter turns, a turn followed by
// its inverse, and each self-inverse operation applied twice. same_pixels is used because these
// chains do not keep row padding in step.
TEST(RotateFlip, CompositionsAreIdentities) {
    naive::Rng rng(31);
    for (int bits : {8, 24}) {
        for (int w : {1, 2, 3, 5, 7}) {
            for (int h : {1, 2, 3}) {
                SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(w) + "x" + std::to_string(h));
                const Image src = padded_random(w, h, bits, rng);
                Image q = src;
                for (int i = 0; i < 4; ++i) q = apply_rotate_flip(q, 1);
                EXPECT_TRUE(same_pixels(q, src));
                EXPECT_TRUE(same_pixels(apply_rotate_flip(apply_rotate_flip(src, 1), 3), src));
                EXPECT_TRUE(same_pixels(apply_rotate_flip(apply_rotate_flip(src, 2), 2), src));
                EXPECT_TRUE(same_pixels(apply_rotate_flip(apply_rotate_flip(src, 4), 4), src));
                EXPECT_TRUE(same_pixels(apply_rotate_flip(apply_rotate_flip(src, 5), 5), src));
                // A half turn is both flips.
                EXPECT_TRUE(
                    same_pixels(apply_rotate_flip(apply_rotate_flip(src, 4), 5), apply_rotate_flip(src, 2)));
            }
        }
    }
}

TEST(RotateFlip, QuarterTurnOfThreeByTwoIsPaddedTwoByThree) {
    Image src(3, 2, 8);
    // memory row 0 (bottom) = 1 2 3, row 1 (top) = 4 5 6
    const uint8_t v[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) *src.at(i % 3, i / 3) = v[i];
    const Image dst = apply_rotate_flip(src, 1);
    ASSERT_EQ(dst.width, 2);
    // Two 8-bit pixels take 2 bytes, padded to a 4-byte row.
    ASSERT_EQ(dst.stride, 4);
    // Clockwise on screen: the top row 4 5 6 becomes the right column, read downward.
    const uint8_t want[3][2] = {{3, 6}, {2, 5}, {1, 4}};  // memory rows 0..2
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 2; ++i) EXPECT_EQ(*dst.at(i, r), want[r][i]) << r << "," << i;
    }
}

// Types 0, 6 and -1, a 32-bit depth and a 16-bit crop are all refused, and the destination's zero
// bytes show that nothing was written.
TEST(RotateFlip, RejectsOtherTypesAndDepths) {
    Image src(2, 2, 24, 9);
    Image dst(2, 2, 24, 0);
    DibPair pair{2, 2, src.pixels.data(), dst.pixels.data()};
    for (int type : {0, 6, -1}) EXPECT_FALSE(rotate_flip_pixels(pair, type, 24));
    EXPECT_FALSE(rotate_flip_pixels(pair, 1, 32));
    EXPECT_FALSE(crop_pixels(pair, 16, 0, 0, 1, 1));
    for (uint8_t b : dst.pixels) EXPECT_EQ(b, 0);
}

// The destination is sized for the requested rectangle, as the callers allocate it.
Image crop(const Image& src, int left, int top, int right, int bottom, bool want_ok = true) {
    // An inverted rectangle still gets a one-pixel destination so there is a buffer to check. For
    // a normal rectangle, left 2 and right 4 give width 3.
    const int w = right >= left ? right - left + 1 : 1, h = bottom >= top ? bottom - top + 1 : 1;
    Image dst(w, h, src.bits, 0xEE);
    DibPair pair{src.width, src.height, src.pixels.data(), dst.pixels.data()};
    EXPECT_EQ(crop_pixels(pair, src.bits, left, top, right, bottom), want_ok);
    return dst;
}

// Cropping the whole 7x5 image reproduces it. The rectangle 2,1 to 4,3 counts its rows from the
// top.
TEST(Crop, MatchesPlainCopyAndWholeImageReproduces) {
    naive::Rng rng(32);
    for (int bits : {8, 24}) {
        const Image src = padded_random(7, 5, bits, rng);
        EXPECT_TRUE(same_pixels(crop(src, 0, 0, 6, 4), src));
        const Image part = crop(src, 2, 1, 4, 3);  // rows from the top
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                // destination memory row y is image row (3 - y) from the top; source memory row 4 - (3 - y)
                ASSERT_EQ(0, std::memcmp(part.at(x, y), src.at(2 + x, 1 + y), bits / 8));
            }
        }
        // The depth-specific routines the trimming tool calls directly do the same.
        Image direct(3, 3, bits, 0xEE);
        DibPair pair{src.width, src.height, src.pixels.data(), direct.pixels.data()};
        // direct starts filled with 0xEE like part, so comparing whole buffers also checks that
        // both paths treat padding alike.
        EXPECT_TRUE(bits == 8 ? crop_pixels_8(pair, 2, 1, 4, 3) : crop_pixels_24(pair, 2, 1, 4, 3));
        EXPECT_EQ(direct.pixels, part.pixels);
    }
}

// An inverted rectangle is an empty result: nothing written and success, however far apart
// the edges.
TEST(Crop, InvertedRectangleWritesNothing) {
    naive::Rng rng(33);
    const Image src = padded_random(5, 4, 24, rng);
    // Includes edges far apart and INT32_MAX over INT32_MIN, where right - left + 1 would not fit
    // an int. The helper expects success, and every byte must stay 0xEE.
    for (auto r : std::vector<std::array<int, 4>>{
             {3, 0, 1, 2}, {0, 3, 2, 1}, {4, 0, -100000, 3}, {INT32_MAX, 0, INT32_MIN, 3}}) {
        const Image out = crop(src, r[0], r[1], r[2], r[3]);
        for (uint8_t b : out.pixels) ASSERT_EQ(b, 0xEE);
    }
}

// Clipping a rectangle that reaches past the image would write the clipped rows at their own
// stride into a buffer laid out for the requested width: it is refused, nothing written.
TEST(Crop, RectangleReachingPastTheImageIsRefused) {
    naive::Rng rng(60);
    for (int bits : {8, 24}) {
        const Image src = padded_random(5, 4, bits, rng);
        // Each rectangle crosses the image at one edge or more: a negative left or top, a right of
        // 5 past the last column 4, a bottom of 4 past the last row 3, or a rectangle wholly
        // outside. The helper expects failure and no byte may change. The depth-specific routines
        // must refuse as well.
        for (auto r : std::vector<std::array<int, 4>>{{-3, -2, 100, 100},
                                                      {-1, 0, 2, 2},
                                                      {0, -1, 2, 2},
                                                      {2, 1, 5, 3},
                                                      {0, 0, 4, 4},
                                                      {10, 10, 20, 20}}) {
            SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(r[0]) + "," + std::to_string(r[1]) +
                         "," + std::to_string(r[2]) + "," + std::to_string(r[3]));
            Image out = crop(src, r[0], r[1], r[2], r[3], false);
            for (uint8_t b : out.pixels) ASSERT_EQ(b, 0xEE);
            DibPair pair{src.width, src.height, src.pixels.data(), out.pixels.data()};
            EXPECT_FALSE(bits == 8 ? crop_pixels_8(pair, r[0], r[1], r[2], r[3])
                                   : crop_pixels_24(pair, r[0], r[1], r[2], r[3]));
        }
    }
}

TEST(ArbitraryRotation, MatchesFormulaOnOddSizes) {
    naive::Rng rng(34);
    const uint8_t bg[3] = {250, 20, 130};
    // Angles are in tenths of a degree, as the reference divides by 10. So 450 is 45 degrees, -900
    // is a quarter turn the other way, and 3599 is one tenth short of a full turn.
    for (int angle : {0, 1, 123, 300, 450, -300, 900, -900, 1800, 3599}) {
        for (int w : {1, 2, 3, 5, 7}) {
            for (int h : {1, 4, 5}) {
                SCOPED_TRACE("angle " + std::to_string(angle) + " " + std::to_string(w) + "x" +
                             std::to_string(h));
                const Image src = padded_random(w, h, 24, rng);
                Image near(w, h, 24, 0xEE);
                // The nearest-neighbour result has the source's size. The smooth one is checked on
                // a destination 3 wider and 2 taller. Both must match the reference byte for byte,
                // padding included.
                rotate_pixels_nearest(DibPair{w, h, src.pixels.data(), near.pixels.data()}, angle, bg);
                ASSERT_EQ(near.pixels, naive::rotate(src, angle, bg, w, h, false).pixels);
                const int dw = w + 3, dh = h + 2;
                Image smooth(dw, dh, 24, 0xEE);
                rotate_pixels_smooth(DibPair{w, h, src.pixels.data(), smooth.pixels.data()}, angle, bg, dw,
                                     dh);
                ASSERT_EQ(smooth.pixels, naive::rotate(src, angle, bg, dw, dh, true).pixels);
            }
        }
    }
}

TEST(ArbitraryRotation, ZeroReproducesAndOutsideIsBackground) {
    naive::Rng rng(35);
    const uint8_t bg[3] = {1, 2, 3};
    const Image src = padded_random(5, 3, 24, rng);
    Image dst(5, 3, 24, 0);
    rotate_pixels_nearest(DibPair{5, 3, src.pixels.data(), dst.pixels.data()}, 0, bg);
    EXPECT_TRUE(same_pixels(dst, src));
    // The background is given as R, G, B and lands in the pixel as B, G, R, so {1, 2, 3} reads
    // back as 3, 2, 1.
    rotate_pixels_nearest(DibPair{5, 3, src.pixels.data(), dst.pixels.data()}, 450, bg);
    // A corner of a 5x3 image turned by 45 degrees maps outside the source.
    EXPECT_EQ(dst.at(0, 0)[0], 3);
    EXPECT_EQ(dst.at(0, 0)[1], 2);
    EXPECT_EQ(dst.at(0, 0)[2], 1);
}

// Small angles against the exact rotation in real numbers: every destination pixel samples a
// source pixel within one of where the true turn puts it. Sine and cosine of 8 fractional bits
// failed this twice over: below about 5 degrees the cosine truncated to 255/256 shrank the
// picture by two pixels at 500 from the centre, and 0.1 degree (sine 0) did not turn at all.
TEST(ArbitraryRotation, SmallAnglesTurnWithoutScaling) {
    // Each source pixel stores its own position: blue and green hold the low and high byte of x
    // (1001 needs two), and red holds y (101 fits in one). Green never exceeds 3, so white cannot
    // occur in the source and a white result means background.
    const int w = 1001, h = 101;
    Image src(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = src.at(x, y);
            p[0] = static_cast<uint8_t>(x & 255);
            p[1] = static_cast<uint8_t>(x >> 8);
            p[2] = static_cast<uint8_t>(y);
        }
    const uint8_t bg[3] = {255, 255, 255};
    // 0.1, 0.2, 0.5, 2 and 4.9 degrees, two of them also negative. 3599 turns by -0.1 degrees as a
    // full turn less one tenth.
    for (int angle : {1, 2, 5, 20, 49, -1, -49, 3599}) {
        SCOPED_TRACE("angle " + std::to_string(angle));
        Image out(w, h, 24, 0);
        rotate_pixels_nearest(DibPair{w, h, src.pixels.data(), out.pixels.data()}, angle, bg);
        const double a = angle / 10.0 * 3.14159265358979 / 180.0;
        int moved_rows = 0;
        for (int y = 0; y < h; y += 10)
            for (int x = 0; x < w; ++x) {
                // The exact source position for destination (x, y) under a turn about (500, 50),
                // the same w >> 1, h >> 1 centre the reference rotation uses.
                const double u = 500 + (x - 500) * std::cos(a) - (y - 50) * std::sin(a);
                const double v = 50 + (x - 500) * std::sin(a) + (y - 50) * std::cos(a);
                const uint8_t* d = out.at(x, y);
                // Samples whose exact source lies within half a pixel of the border are skipped.
                if (u < 0.5 || v < 0.5 || u > w - 1.5 || v > h - 1.5) continue;  // near the border
                ASSERT_FALSE(d[0] == 255 && d[1] == 255 && d[2] == 255) << x << "," << y;
                const int sx = d[0] | d[1] << 8, sy = d[2];
                ASSERT_LE(std::abs(sx - std::floor(u)), 1) << x << "," << y;
                ASSERT_LE(std::abs(sy - std::floor(v)), 1) << x << "," << y;
                // Counts samples taken from a different row. At least one such sample shows that
                // even 0.1 degrees actually turned the picture rather than copying it.
                if (sy != y) ++moved_rows;
            }
        EXPECT_GT(moved_rows, 0);
    }
}

TEST(Resize, MatchesFormulaInEachAxisAndBoth) {
    naive::Rng rng(36);
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {3, 2}, {5, 7}, {7, 5}, {7, 1}, {1, 7}};
    for (auto [w, h] : sizes) {
        const Image src = padded_random(w, h, 24, rng);
        // New widths cover 1, the same width, just under double and double. The identity size w x
        // h is skipped.
        for (int nw : {1, 2, w, 2 * w - 1, 2 * w}) {
            for (int nh : {1, h, 2 * h}) {
                if (nw < 1 || (nw == w && nh == h)) continue;
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " -> " + std::to_string(nw) + "x" +
                             std::to_string(nh));
                Image dst(nw, nh, 24, 0xEE);
                DibPair pair{w, h, src.pixels.data(), dst.pixels.data()};
                ASSERT_TRUE(resize_pixels(pair, nw, nh));
                // The caller's record still describes the caller's image afterwards.
                EXPECT_EQ(pair.source, src.pixels.data());
                EXPECT_EQ(pair.height, h);
                EXPECT_TRUE(same_pixels(dst, naive::resize(src, nw, nh)));
                // In work rows of the caller's, whatever they held before.
                std::vector<uint8_t> work(size_t(resize_work_bytes(pair, nw, nh)) + 1, 0xA7);
                Image given(nw, nh, 24, 0xEE);
                DibPair again{w, h, src.pixels.data(), given.pixels.data()};
                ASSERT_TRUE(resize_pixels(again, nw, nh, work.data()));
                EXPECT_TRUE(same_pixels(given, naive::resize(src, nw, nh)));
            }
        }
    }
}

TEST(Resize, RefusedSizesWriteNothing) {
    naive::Rng rng(37);
    const Image src = padded_random(100, 2, 24, rng);
    struct Case {
        int w, h;
    } cases[] = {{25001, 2}, {100, 2}, {201, 2}, {0, 2}, {-5, 2}, {100, 0}, {50, 5}};
    for (const Case& c : cases) {
        // At least one pixel each way so every case has a buffer to check. The 25001 case gets a
        // one-pixel buffer, since nothing may be written.
        Image dst(std::max(c.w, 1) > 25001 ? 1 : std::max(c.w, 1), std::max(c.h, 1), 24, 0xEE);
        DibPair pair{100, 2, src.pixels.data(), dst.pixels.data()};
        EXPECT_FALSE(resize_pixels(pair, c.w, c.h)) << c.w << "x" << c.h;
        for (uint8_t b : dst.pixels) ASSERT_EQ(b, 0xEE);
    }
    Image ok(200, 2, 24);
    DibPair pair{100, 2, src.pixels.data(), ok.pixels.data()};
    EXPECT_TRUE(resize_pixels(pair, 200, 2));
}

TEST(Resize, ShrinkingFourToTwoAveragesPairs) {
    Image src(4, 1, 24);
    const uint8_t v[4] = {10, 21, 200, 255};
    for (int x = 0; x < 4; ++x) src.at(x, 0)[0] = src.at(x, 0)[1] = src.at(x, 0)[2] = v[x];
    Image dst(2, 1, 24);
    DibPair pair{4, 1, src.pixels.data(), dst.pixels.data()};
    // Halving averages each pair with truncation: (10 + 21) / 2 = 15.5 gives 15, and (200 + 255) /
    // 2 = 227.5 gives 227. The reference gets the same through trunc(sum / x) with x = 2.
    ASSERT_TRUE(resize_pixels(pair, 2, 1));
    EXPECT_EQ(dst.at(0, 0)[0], 15);
    EXPECT_EQ(dst.at(1, 0)[0], 227);
}

// The widest source shrunk to one pixel: the table is sized from the ratio actually used.
TEST(Resize, WidestSourceToOnePixel) {
    Image src(25000, 1, 24, 200);
    Image dst(1, 1, 24, 0);
    DibPair pair{25000, 1, src.pixels.data(), dst.pixels.data()};
    ASSERT_TRUE(resize_pixels(pair, 1, 1));
    EXPECT_EQ(dst.at(0, 0)[0], 200);
    // 8 << 20 is 8 MiB: the shrink table for a 25000-to-1 ratio must stay below it.
    EXPECT_LT(resize_shrink_table_bytes(25000, 1), 8 << 20);

    naive::Rng rng(39);
    const Image row = padded_random(25000, 1, 24, rng);
    for (int m : {1, 3, 997}) {
        Image out(m, 1, 24, 0xEE);
        DibPair p{25000, 1, row.pixels.data(), out.pixels.data()};
        ASSERT_TRUE(resize_pixels(p, m, 1));
        EXPECT_TRUE(same_pixels(out, naive::resize(row, m, 1))) << m;
    }
}

// Reference comparison with ImageMagick on the same images, through PPM/PGM files. Natively
// only: the tool is a host program.
#ifndef _WIN32
std::string scratch(const std::string& name) {
    // Scratch files sit in the test binary's directory under a kernels_ prefix.
    return test_binary_dir() + "/kernels_" + name;
}

void write_pnm(const Image& img, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    // P6 is written for 24 bits and P5 for 8 bits, both with maxval 255. An 8-bit pixel byte is
    // written directly as a grey value.
    f << (img.bits == 24 ? "P6\n" : "P5\n") << img.width << " " << img.height << "\n255\n";
    // PNM stores the top row first, so rows are written from the top memory row down. Each pixel's
    // B, G, R bytes go out as R, G, B.
    for (int y = img.height - 1; y >= 0; --y) {
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, y);
            if (img.bits == 24) {
                const char rgb[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]),
                                     static_cast<char>(p[0])};
                f.write(rgb, 3);
            } else {
                f.put(static_cast<char>(p[0]));
            }
        }
    }
}

bool read_pnm(const std::string& path, int bits, Image* out) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    // Only a maxval of 255 is accepted.
    if (!(f >> magic >> w >> h >> maxval) || maxval != 255) return false;
    // Consumes the single whitespace byte that ends the header before the binary samples start.
    f.get();
    *out = Image(w, h, bits);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = out->at(x, y);
            if (bits == 24) {
                char rgb[3];
                f.read(rgb, 3);
                p[0] = static_cast<uint8_t>(rgb[2]);
                p[1] = static_cast<uint8_t>(rgb[1]);
                p[2] = static_cast<uint8_t>(rgb[0]);
            } else {
                p[0] = static_cast<uint8_t>(f.get());
            }
        }
    }
    // A short file leaves the stream failed, so the result is false.
    return static_cast<bool>(f);
}

TEST(GeometryReference, QuarterTurnsFlipsAndCropEqualImageMagick) {
    // Skipped where /usr/bin/convert is absent or fails to run.
    if (std::system("/usr/bin/convert -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick not installed";
    naive::Rng rng(38);
    // The types follow the kernel's numbering: 1 is -rotate 90 (clockwise), 2 is 180, 3 is 270, 4
    // is -flop (left-right) and 5 is -flip (top-bottom). The 3x2 crop at +2+1 is left 2, top 1,
    // right 4, bottom 2, and +repage drops the page offset ImageMagick would otherwise keep.
    struct Op {
        const char* args;
        int type;  // 0: crop 2,1 .. 4,2
    } ops[] = {{"-rotate 90", 1}, {"-rotate 180", 2}, {"-rotate 270", 3},
               {"-flop", 4},      {"-flip", 5},       {"-crop 3x2+2+1 +repage", 0}};
    for (int bits : {8, 24}) {
        for (auto [w, h] : {std::pair<int, int>{5, 3}, {7, 4}, {6, 5}}) {
            const Image src = padded_random(w, h, bits, rng);
            const std::string in = scratch("in.pnm"), out = scratch("out.pnm");
            write_pnm(src, in);
            for (const Op& op : ops) {
                SCOPED_TRACE(std::string(op.args) + " " + std::to_string(bits) + " bits " +
                             std::to_string(w) + "x" + std::to_string(h));
                const std::string cmd = "/usr/bin/convert " + in + " " + op.args + " " + out;
                ASSERT_EQ(std::system(cmd.c_str()), 0);
                Image want;
                ASSERT_TRUE(read_pnm(out, bits, &want));
                const Image got = op.type ? apply_rotate_flip(src, op.type) : crop(src, 2, 1, 4, 2);
                EXPECT_TRUE(same_pixels(got, want));
            }
            // Both scratch files are removed after each size; a failing ASSERT above returns
            // before this point.
            std::remove(in.c_str());
            std::remove(out.c_str());
        }
    }
}
#endif

}  // namespace

namespace {

// Every turn and flip against its coordinate rule on odd sizes at both depths, comparing the
// whole destination buffers: only a top-bottom flip carries the row padding along.
TEST(RotateFlip, MatchTheirCoordinateRules) {
    naive::Rng rng(40);
    for (int bits : {8, 24}) {
        const int bpp = bits / 8;
        for (int w : {1, 2, 3, 5, 7}) {
            for (int h : {1, 2, 3, 5}) {
                const Image src = naive::random_image(w, h, bits, rng);
                for (int type = 1; type <= 5; ++type) {
                    SCOPED_TRACE("type " + std::to_string(type) + " " + std::to_string(bits) + " bits " +
                                 std::to_string(w) + "x" + std::to_string(h));
                    const bool swap = type == 1 || type == 3;
                    Image want(swap ? h : w, swap ? w : h, bits, 0xEE);
                    for (int r = 0; r < want.height; ++r) {
                        if (type == 5) {
                            // A top-bottom flip copies whole rows from source row h - 1 - r,
                            // padding included. The other types leave the destination's 0xEE
                            // padding.
                            std::memcpy(want.at(0, r), src.at(0, h - 1 - r), want.stride);
                            continue;
                        }
                        for (int i = 0; i < want.width; ++i) {
                            // Source row and column for destination (i, r). For example, type 1 on
                            // the 3x2 image above at r = 0, i = 0 reads row 0, column 2, the value
                            // 3, as the hand-worked quarter-turn test expects.
                            const int sr = type == 1 ? i : type == 3 ? h - 1 - i : type == 2 ? h - 1 - r : r;
                            const int sc = type == 1 ? w - 1 - r : type == 3 ? r : w - 1 - i;
                            std::memcpy(want.at(i, r), src.at(sc, sr), bpp);
                        }
                    }
                    EXPECT_EQ(apply_rotate_flip(src, type).pixels, want.pixels);
                }
            }
        }
    }
}

}  // namespace

namespace {

// Every rectangle of small odd images at both depths; the destination's padding stays as it
// was.
TEST(Crop, EveryRectangleMatchesPlainCopy) {
    naive::Rng rng(41);
    for (int bits : {8, 24}) {
        const int bpp = bits / 8;
        for (int w : {1, 2, 3, 5, 7}) {
            for (int h : {1, 2, 5}) {
                const Image src = naive::random_image(w, h, bits, rng);
                for (int l = 0; l < w; ++l) {
                    for (int r = l; r < w; ++r) {
                        for (int t = 0; t < h; ++t) {
                            for (int b = t; b < h; ++b) {
                                // Rectangles are inclusive, l to r and t to b counted from the
                                // top. For example, h = 5, t = 1, b = 3 makes destination memory
                                // row 0 image row 3 from the top, which is source memory row 5 - 1
                                // - 3 = 1.
                                Image want(r - l + 1, b - t + 1, bits, 0xEE);
                                for (int y = 0; y < want.height; ++y) {
                                    // destination memory row y is image row b - y from the top
                                    std::memcpy(want.at(0, y), src.at(l, h - 1 - (b - y)), want.width * bpp);
                                }
                                ASSERT_EQ(crop(src, l, t, r, b).pixels, want.pixels)
                                    << bits << " bits " << w << "x" << h << " rect " << l << "," << t << ","
                                    << r << "," << b;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
