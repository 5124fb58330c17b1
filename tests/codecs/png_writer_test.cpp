/*
 * Tests the PNG writer end to end. write_source builds a PngWriterContext from a bottom-up Source
 * image and WriteOptions, writes a scratch file, and hands back the file bytes together with the
 * writer's buffer of filtered rows. Results are checked by decoding the file again, by walking its
 * length, type, data and CRC chunks, or by comparing the filtered rows against reference filters
 * written byte by byte. Every test follows the same order: init_codec_context,
 * png_build_crc_table, png_writer_reset, then the fields, compute_row_sizes, write_png_file and
 * png_writer_release.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "codecs/file_io.h"
#include "tests/codecs/png_fixtures.h"

namespace {

// A bottom-up source image with its palette.
struct Source {
    // bits is 1, 8 or 24 for at(), whose final branch reads three bytes per pixel; 48-bit sources
    // are read directly from pixels instead.
    int32_t width = 0, height = 0, bits = 0;
    Bytes pixels;
    RgbQuad palette[256] = {};

    // The row length in bytes for this width and depth, as given by stride_for_depth; every row
    // index below is multiplied by it.
    int64_t stride() const { return stride_for_depth(width, bits); }
    RgbQuad at(int32_t x, int32_t y) const {  // y from the top
        // Rows are stored bottom-up, so top row y sits at stored row height-1-y: in a 7-row image,
        // y 0 is stored row 6.
        const uint8_t* row = pixels.data() + (height - 1 - y) * stride();
        if (bits == 8) return palette[row[x]];
        // 1-bit pixels are packed most significant bit first: x 10 reads byte 1, shifted right by
        // 5.
        if (bits == 1) return palette[(row[x / 8] >> (7 - x % 8)) & 1];
        // The three stored bytes fill the quad's first three fields in the same order.
        return RgbQuad{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
    }
};

// A 24-bit image whose bytes change with x and y at different rates, so neighbouring pixels and
// rows differ; the arithmetic wraps in uint8_t.
Source colour_source(int32_t w, int32_t h) {
    Source s;
    s.width = w;
    s.height = h;
    s.bits = 24;
    // Zero-filling the whole stride times height leaves any padding bytes past 3*w at zero.
    s.pixels.assign(static_cast<size_t>(s.stride() * h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = s.pixels.data() + y * s.stride() + 3 * x;
            p[0] = static_cast<uint8_t>(x * 37 + y * 11);
            p[1] = static_cast<uint8_t>(x * 5 + y * 70);
            p[2] = static_cast<uint8_t>(200 - x * 3 - y);
        }
    return s;
}

// An 8-bit image using palette entries 0 to colours-1 in the repeating pattern (x + 2y) % colours;
// entries from colours up stay all zero.
Source palette_source(int32_t w, int32_t h, int colours) {
    Source s;
    s.width = w;
    s.height = h;
    s.bits = 8;
    s.pixels.assign(static_cast<size_t>(s.stride() * h), 0);
    // Each used entry differs from the others, for example entry 1 is {40, 225, 10}.
    for (int i = 0; i < colours; ++i)
        s.palette[i] = RgbQuad{static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i * 30),
                               static_cast<uint8_t>(i * 9 + 1), 0};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            s.pixels[y * s.stride() + x] = static_cast<uint8_t>((x + 2 * y) % colours);
    return s;
}

struct WriteOptions {
    int32_t target_bits = 24;
    uint8_t grey = 0;
    uint8_t interlace = 0;
    // 0 is the adaptive choice and 1 to 5 force filter type mode-1, as the round-trip and
    // reference tests expect.
    int32_t filter_mode = 0;
    // Level 10 is out of range and fails with kCodecDeflateFailed in the failure test.
    int32_t level = 9;
    uint32_t gamma = 0;
    const uint8_t* transparent = nullptr;
    int32_t x_res = 0, y_res = 0;
    const char* comment = nullptr;
};

struct Written {
    bool ok = false;
    int32_t error = 0;
    std::u16string path;
    Bytes bytes;
    Bytes filter_types;  // of every filtered row, from the writer's buffer
    Bytes filtered;      // the writer's whole buffer of filtered rows
};

Written write_source(Source& s, const WriteOptions& o, const std::u16string& target = u"") {
    // A running serial gives each write its own scratch file, so a later write never reuses an
    // earlier file.
    static int serial = 0;
    Written w;
    w.path = target.empty() ? scratch_path("pngw_" + std::to_string(++serial) + ".png") : target;
    PngWriterContext c;
    init_codec_context(&c, 0);
    png_build_crc_table(&c);
    png_writer_reset(&c);
    c.conversion.width = s.width;
    c.conversion.height = s.height;
    c.conversion.source_bits = s.bits;
    c.conversion.target_bits = o.target_bits;
    c.conversion.dither_mode = kDitherNone;
    // Row sizes are derived from width, height and bits, so this call must follow their
    // assignment.
    compute_row_sizes(&c.conversion);
    c.state.grey = o.grey;
    c.state.interlace = o.interlace;
    c.settings.filter_mode = o.filter_mode;
    c.settings.level = o.level;
    c.settings.gamma = o.gamma;
    // The flag and the colour pointer are set together; a null colour turns transparency off.
    c.settings.transparent = o.transparent ? 1 : 0;
    c.transparent_colour = o.transparent;
    c.settings.horizontal_resolution = o.x_res;
    c.settings.vertical_resolution = o.y_res;
    c.settings.comment = o.comment;
    w.ok = write_png_file(w.path, &c, s.palette, s.pixels.data());
    w.error = c.error;
    // The filtered buffer is copied before png_writer_release, which ends the context's use, and
    // only after a successful write.
    if (w.ok && c.filtered_data) {
        w.filtered.assign(c.filtered_data.get(), c.filtered_data.get() + c.filtered_bytes);
        // Walk the filtered rows to collect their type bytes.
        uint64_t offset = 0;
        // Reads the first byte of each row and steps the offset by the row length, so rows must
        // lie back to back in the buffer.
        auto take_rows = [&](int32_t row_bytes, int32_t rows) {
            for (int32_t r = 0; r < rows; ++r, offset += row_bytes)
                w.filter_types.push_back(c.filtered_data[offset]);
        };
        if (!o.interlace) {
            take_rows(static_cast<int32_t>(png_row_bytes(&c, s.width)), s.height);
        } else {
            // Interlaced rows come as the seven Adam7 passes in order; a pass with zero row bytes
            // has no rows and is skipped, as in a 1x1 image where only the first pass has pixels.
            for (int p = 0; p < 7; ++p)
                if (c.pass_row_bytes[p]) take_rows(c.pass_row_bytes[p], c.pass_rows[p]);
        }
    }
    png_writer_release(&c);
    // /dev/full keeps nothing that is written to it, so there are no bytes to read back.
    if (w.path != u"/dev/full") read_bytes(w.path, &w.bytes);
    return w;
}

// The data of the first chunk of a type, or empty with found false.
Bytes chunk_data(const Bytes& file, const char* type, bool* found = nullptr) {
    // Starts at 8 to skip the PNG signature.
    size_t pos = 8;
    // A chunk needs at least 12 bytes: 4 of length, 4 of type and 4 of CRC around its data.
    while (pos + 12 <= file.size()) {
        // The chunk length is big-endian.
        const uint32_t n = (uint32_t(file[pos]) << 24) | (uint32_t(file[pos + 1]) << 16) |
                           (uint32_t(file[pos + 2]) << 8) | file[pos + 3];
        if (std::memcmp(&file[pos + 4], type, 4) == 0) {
            if (found) *found = true;
            // The data starts after the 4-byte length and the 4-byte type.
            return Bytes(file.begin() + pos + 8, file.begin() + pos + 8 + n);
        }
        // Steps over the length, type, data and CRC: 12 + n bytes.
        pos += 12 + n;
    }
    if (found) *found = false;
    return {};
}

// Walks the chunks just as chunk_data does, but counts every match instead of stopping at the
// first.
int count_chunks(const Bytes& file, const char* type) {
    int n = 0;
    size_t pos = 8;
    while (pos + 12 <= file.size()) {
        const uint32_t len = (uint32_t(file[pos]) << 24) | (uint32_t(file[pos + 1]) << 16) |
                             (uint32_t(file[pos + 2]) << 8) | file[pos + 3];
        if (std::memcmp(&file[pos + 4], type, 4) == 0) ++n;
        pos += 12 + len;
    }
    return n;
}

struct RoundTrip {
    const char* name;
    int source_bits;
    int target_bits;
    uint8_t grey;
};

// Covers every target layout against every size, both interlace settings and all six filter modes,
// decoding each file again and comparing pixels.
TEST(PngWriter, RoundTripsEveryLayoutInterlaceAndFilter) {
    const RoundTrip kinds[] = {
        {"rgb", 24, 24, 0},    {"palette8", 8, 8, 0},           {"palette4", 8, 4, 0},
        {"palette2", 8, 2, 0}, {"palette8_from_rgb", 24, 8, 0}, {"grey8", 24, 8, 1},
    };
    // Sizes below 8 by 8 leave some Adam7 passes empty; 9x9 reaches past one full pass grid.
    const int32_t sizes[][2] = {{1, 1}, {2, 3}, {3, 7}, {5, 2}, {9, 9}};
    for (const RoundTrip& k : kinds) {
        for (const auto& size : sizes) {
            for (uint8_t interlace = 0; interlace < 2; ++interlace) {
                for (int filter = 0; filter <= 5; ++filter) {
                    Source s = k.source_bits == 24
                                   ? colour_source(size[0], size[1])
                                   : palette_source(size[0], size[1], k.target_bits == 2 ? 4 : 5);
                    if (k.source_bits == 24 && k.target_bits == 8 && !k.grey) {
                        // Few enough colours for an exact palette.
                        for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] &= 0xC0;
                    }
                    WriteOptions o;
                    o.target_bits = k.target_bits;
                    o.grey = k.grey;
                    o.interlace = interlace;
                    o.filter_mode = filter;
                    const Written w = write_source(s, o);
                    const std::string where = std::string(k.name) + " " + std::to_string(size[0]) + "x" +
                                              std::to_string(size[1]) + " i" + std::to_string(interlace) +
                                              " f" + std::to_string(filter);
                    ASSERT_TRUE(w.ok) << where << " error " << w.error;
                    Decoded d;
                    decode_into(&d, w.path);
                    ASSERT_TRUE(d.ok) << where;
                    EXPECT_EQ(d.error, 0) << where;
                    for (int32_t y = 0; y < s.height; ++y) {
                        for (int32_t x = 0; x < s.width; ++x) {
                            const RgbQuad a = s.at(x, y), b = d.at(x, y);
                            if (k.grey) {
                                // A grey target is checked on the red channel against grey_of_bgr
                                // of the source pixel.
                                EXPECT_EQ(b.red, grey_of_bgr(a.blue, a.green, a.red)) << where;
                            } else {
                                EXPECT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue)
                                    << where << " at " << x << "," << y;
                            }
                        }
                    }
                    // Grey and RGB targets take the forced filter type mode-1, and adaptive mode
                    // is left unchecked here. Palette targets are expected to use type 0 in every
                    // mode.
                    if (k.grey || k.target_bits == 24) {
                        if (filter >= 1) {
                            for (uint8_t t : w.filter_types) EXPECT_EQ(t, filter - 1) << where;
                        }
                    } else {
                        for (uint8_t t : w.filter_types) EXPECT_EQ(t, 0) << where;
                    }
                }
            }
        }
    }
}

TEST(PngWriter, OneBitTargetKeepsBothEntries) {
    Source s = palette_source(5, 3, 2);
    s.palette[0] = RgbQuad{0, 0, 0, 0};
    s.palette[1] = RgbQuad{255, 255, 255, 0};
    WriteOptions o;
    o.target_bits = 1;
    for (uint8_t interlace = 0; interlace < 2; ++interlace) {
        o.interlace = interlace;
        const Written w = write_source(s, o);
        ASSERT_TRUE(w.ok) << w.error;
        // Six bytes is two 3-byte entries.
        EXPECT_EQ(chunk_data(w.bytes, "PLTE").size(), 6u);
        Decoded d;
        decode_into(&d, w.path);
        ASSERT_TRUE(d.ok);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(d.at(x, y).red, s.at(x, y).red) << x << "," << y;
    }
    // Both entries equal: still two.
    s.palette[1] = s.palette[0];
    const Written same = write_source(s, o);
    ASSERT_TRUE(same.ok);
    EXPECT_EQ(chunk_data(same.bytes, "PLTE").size(), 6u);
}

TEST(PngWriter, AllZeroRowsChooseNoneAdaptively) {
    Source s = colour_source(7, 4);
    // With every byte zero, each filter gives an all-zero row, so every candidate scores the same
    // and the lowest type, 0, wins.
    std::fill(s.pixels.begin(), s.pixels.end(), 0);
    const Written w = write_source(s, WriteOptions());
    ASSERT_TRUE(w.ok);
    // Four rows give four type bytes.
    ASSERT_EQ(w.filter_types.size(), 4u);
    for (uint8_t t : w.filter_types) EXPECT_EQ(t, 0);
    EXPECT_EQ(count_chunks(w.bytes, "IDAT"), 1);
}

TEST(PngWriter, AdaptiveChoiceMixesFilters) {
    // The gradients differ between rows, so no single filter scores best on all of them.
    Source s = colour_source(16, 16);
    const Written w = write_source(s, WriteOptions());
    ASSERT_TRUE(w.ok);
    bool mixed = false;
    for (uint8_t t : w.filter_types) mixed = mixed || t != w.filter_types[0];
    EXPECT_TRUE(mixed);
}

// Each case is a row starting with its type byte. The score counts positions from the second byte
// on where a byte equals the one before it and lies in 0-3 or 252-255. {1,1,1,5} has two such
// pairs, (1,1) twice, and (1,5) does not count. {3,3,252,252} counts (3,3) and (252,252).
TEST(PngWriter, AdaptiveScoreCountsRunsOfNearZeroBytes) {
    struct Case {
        Bytes row;
        int score;
    } cases[] = {
        {{0, 0, 0, 0}, 3},  // the type byte counts as the left neighbour
        {{1, 1, 1, 5}, 2},     {{2, 254, 254, 254}, 2}, {{0, 4, 4, 4}, 0},  // 4 is not a near-zero value
        {{0, 255, 0, 255}, 0}, {{3, 3, 252, 252}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(png_adaptive_score(c.row.data(), static_cast<int32_t>(c.row.size())), c.score);
}

// The five filters as the format defines them, byte by byte, over raw rows without their type
// byte: the reference the writer's rows are held to.
Bytes textbook_filter(int type, const Bytes& raw, const Bytes& previous, int bpp) {
    // a is the byte bpp to the left, b the byte above, and c the byte above and to the left. Bytes
    // left of the first pixel count as zero, and previous must be as long as raw.
    Bytes out(raw.size() + 1);
    out[0] = static_cast<uint8_t>(type);
    for (size_t i = 0; i < raw.size(); ++i) {
        const int a = i >= size_t(bpp) ? raw[i - bpp] : 0;
        const int b = previous[i];
        const int c = i >= size_t(bpp) ? previous[i - bpp] : 0;
        int predicted = 0;
        if (type == 1) predicted = a;
        if (type == 2) predicted = b;
        // The average is taken in int, so a + b up to 510 does not wrap before halving.
        if (type == 3) predicted = (a + b) / 2;
        if (type == 4) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Paeth breaks ties in the order a, then b, then c.
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        // The uint8_t cast makes the difference modulo 256: raw 5 with prediction 10 gives 251.
        out[i + 1] = static_cast<uint8_t>(raw[i] - predicted);
    }
    return out;
}

// The rows of a filter mode: fixed modes give their type; adaptive mode scores each candidate
// by its runs of equal bytes among 0-3 and 252-255 and takes the highest, the lower type on ties.
Bytes textbook_rows(const std::vector<Bytes>& raw_rows, int bpp, int filter_mode) {
    Bytes out;
    // The first row is filtered against a zero row of the same length.
    Bytes previous(raw_rows.empty() ? 0 : raw_rows[0].size(), 0);
    for (const Bytes& raw : raw_rows) {
        Bytes chosen = textbook_filter(filter_mode == 0 ? 0 : filter_mode - 1, raw, previous, bpp);
        int best = -1;
        // Candidates are tried only in adaptive mode; fixed modes keep the type chosen above.
        for (int type = 0; type <= 4 && filter_mode == 0; ++type) {
            const Bytes candidate = textbook_filter(type, raw, previous, bpp);
            int score = 0;
            for (size_t i = 1; i < candidate.size(); ++i)
                score += candidate[i] == candidate[i - 1] && (candidate[i] <= 3 || candidate[i] >= 252);
            // best starts at -1, so type 0 is always taken first, and the strict comparison keeps
            // the lower type when scores tie.
            if (score > best) {
                best = score;
                chosen = candidate;
            }
        }
        out.insert(out.end(), chosen.begin(), chosen.end());
        // The next row is predicted from this raw row, not from its filtered form.
        previous = raw;
    }
    return out;
}

// Bytes with every kind of neighbourhood the filters and the score tell apart: noise, flat
// runs, small steps around 0 and 255 (and just outside the near-zero values), and wraps.
uint8_t mixed_byte(uint32_t* seed, int32_t x, int32_t y) {
    *seed = *seed * 1103515245u + 12345u;
    // Takes the upper bits of the linear congruential state.
    const uint32_t r = *seed >> 16;
    // The kind changes every five bytes along a row and shifts by one on each row, so every kind
    // meets every other as a neighbour.
    switch ((x / 5 + y) % 4) {
        case 0: return static_cast<uint8_t>(r);
        // The range 250 to 261 wraps into 250-255 and 0-5, covering values on both sides of the
        // wrap and just outside the near-zero sets.
        case 1: return static_cast<uint8_t>(250 + r % 12);
        case 2: return static_cast<uint8_t>(x * 3 + y);
        // Mixes 0, which scores, with 4, which falls just outside 0-3.
        default: return static_cast<uint8_t>(r % 3 == 0 ? 4 : 0);
    }
}

// Adam7: the first row and column of each pass and their steps.
constexpr int kPassRow[7] = {0, 0, 4, 0, 2, 0, 1}, kPassRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
// Standard Adam7 starting columns and column steps, paired with the row tables above.
constexpr int kPassColumn[7] = {0, 4, 0, 2, 0, 1, 0}, kPassColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

// The filtered rows in the writer's buffer are, byte for byte, the textbook filters of the
// image's rows under each filter mode, at every width around the ones the writer handles
// sixteen bytes at a time, for one, three and six bytes per pixel, interlaced or not.
TEST(PngWriter, FilteredRowsAreTheTextbookFiltersOfEveryMode) {
    // Widths either side of multiples of 16 bytes at one, three and six bytes per pixel, plus 1
    // and 2.
    for (int32_t width : {1, 2, 5, 6, 7, 8, 11, 16, 17, 18, 23, 33, 48, 70}) {
        const int32_t height = 9;
        for (const int layout : {24, 8, 48}) {
            for (uint8_t interlace = 0; interlace < 2; ++interlace) {
                // The 48-bit layout is tested only without interlace.
                if (layout == 48 && interlace) continue;
                // Grey writes one byte per pixel, RGB three and 48-bit RGB six.
                const int bpp = layout == 24 ? 3 : layout == 8 ? 1 : 6;
                Source s;
                s.width = width;
                s.height = height;
                // The grey layout is written from a 24-bit source and converted by the writer.
                s.bits = layout == 8 ? 24 : layout;
                // 48-bit rows are packed and taken top row first; the others are bottom-up DIB rows.
                const size_t stride = layout == 48 ? size_t(6 * width) : size_t(s.stride());
                s.pixels.assign(stride * height, 0);
                // Seeding from width and layout makes each image repeatable from run to run.
                uint32_t seed = uint32_t(width * 131 + layout);
                for (int32_t y = 0; y < height; ++y)
                    for (size_t i = 0; i < size_t(width) * (layout == 48 ? 6 : 3); ++i)
                        s.pixels[y * stride + i] = mixed_byte(&seed, int32_t(i), y);
                // Each image row in file order, top first.
                std::vector<Bytes> rows;
                for (int32_t y = 0; y < height; ++y) {
                    Bytes row;
                    for (int32_t x = 0; x < width; ++x) {
                        if (layout == 48) {
                            const uint8_t* p = &s.pixels[y * stride + 6 * x];
                            row.insert(row.end(), p, p + 6);
                            continue;
                        }
                        const RgbQuad q = s.at(x, y);
                        // Grey rows use grey_of_bgr, the same rule the round-trip test checks
                        // against.
                        if (layout == 8)
                            row.push_back(grey_of_bgr(q.blue, q.green, q.red));
                        else
                            row.insert(row.end(), {q.red, q.green, q.blue});
                    }
                    rows.push_back(row);
                }
                for (int mode = 0; mode <= 5; ++mode) {
                    Bytes expected;
                    if (!interlace) {
                        expected = textbook_rows(rows, bpp, mode);
                    } else {
                        // Each pass takes its own rows and columns of the top-first image and is
                        // filtered on its own, starting from a zero previous row, then the passes
                        // are joined in order.
                        for (int p = 0; p < 7; ++p) {
                            std::vector<Bytes> pass;
                            for (int32_t y = kPassRow[p]; y < height; y += kPassRowStep[p]) {
                                Bytes row;
                                for (int32_t x = kPassColumn[p]; x < width; x += kPassColumnStep[p])
                                    row.insert(row.end(), rows[y].begin() + x * bpp,
                                               rows[y].begin() + (x + 1) * bpp);
                                // A row with no columns is dropped, so a pass narrower than its
                                // first column adds nothing.
                                if (!row.empty()) pass.push_back(row);
                            }
                            const Bytes filtered = textbook_rows(pass, bpp, mode);
                            expected.insert(expected.end(), filtered.begin(), filtered.end());
                        }
                    }
                    WriteOptions o;
                    o.target_bits = layout;
                    o.grey = layout == 8;
                    o.interlace = interlace;
                    o.filter_mode = mode;
                    o.level = 1;
                    const Written w = write_source(s, o);
                    ASSERT_TRUE(w.ok) << w.error;
                    EXPECT_EQ(w.filtered, expected)
                        << "width " << width << ", " << layout << " bits, interlace " << int(interlace)
                        << ", mode " << mode;
                }
            }
        }
    }
}

// Rows of any length, up to several thousand hits in a row, count as the rule says.
TEST(PngWriter, AdaptiveScoreOfLongRowsFollowsTheRule) {
    uint32_t seed = 3;
    // Lengths either side of multiples of 16 bytes and around 4096, up to a row long enough for
    // several thousand hits in a row.
    for (int32_t length : {1, 2, 15, 16, 17, 18, 31, 33, 4080, 4081, 4097, 4113, 9001}) {
        for (int fill = 0; fill < 3; ++fill) {
            Bytes row(static_cast<size_t>(length));
            for (int32_t i = 0; i < length; ++i) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t r = seed >> 16;
                // Fill 0 is all zeros, which scores length-1. Fill 1 mixes 253 and 254. Fill 2
                // casts -4..4 to 252-255 and 0-4, where 4 never scores.
                row[i] = fill == 0   ? 0
                         : fill == 1 ? static_cast<uint8_t>(r % 3 ? 254 : 253)
                                     : static_cast<uint8_t>(r % 9 - 4);
            }
            int expected = 0;
            for (int32_t i = 1; i < length; ++i)
                expected += row[i] == row[i - 1] && (row[i] <= 3 || row[i] >= 252);
            EXPECT_EQ(png_adaptive_score(row.data(), length), expected) << length << " fill " << fill;
        }
    }
}

TEST(PngWriter, PaletteIsCompactedToDistinctColours) {
    Source s = palette_source(4, 2, 3);
    // Entries 3 to 202 and entry 1 become black. With the pattern (x + 2y) % 3 the image uses
    // entries 0, 1 and 2.
    for (int i = 3; i < 203; ++i) s.palette[i] = RgbQuad{0, 0, 0, 0};
    s.palette[1] = RgbQuad{0, 0, 0, 0};
    WriteOptions o;
    o.target_bits = 8;
    const Written w = write_source(s, o);
    ASSERT_TRUE(w.ok);
    const Bytes plte = chunk_data(w.bytes, "PLTE");
    // Entry 0 (40.. colour), black, entry 2, then the 53 untouched zero entries beyond 202
    // are black too: three distinct colours in all.
    EXPECT_EQ(plte.size(), 9u);
    Decoded d;
    decode_into(&d, w.path);
    ASSERT_TRUE(d.ok);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(d.at(x, y).blue, s.at(x, y).blue);
}

TEST(PngWriter, AncillaryChunks) {
    Source s = colour_source(3, 2);
    WriteOptions o;
    o.gamma = 2200;
    o.x_res = 2835;
    o.y_res = 2835;
    const Written w = write_source(s, o);
    ASSERT_TRUE(w.ok);
    // gAMA holds 100000 divided by the gamma: 2200, read as 2.2, gives 45454.5, stored as 45455.
    EXPECT_EQ(chunk_data(w.bytes, "gAMA"), (Bytes{0, 0, 0xB1, 0x8F}));  // 45455
    // 2835 is 0x0B13 pixels per unit for each axis, followed by unit byte 1.
    EXPECT_EQ(chunk_data(w.bytes, "pHYs"), (Bytes{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}));
    WriteOptions none;
    // A gamma of 0 writes no gAMA chunk, and a horizontal resolution without a vertical one writes
    // no pHYs chunk.
    none.x_res = 2835;
    const Written plain = write_source(s, none);
    ASSERT_TRUE(plain.ok);
    // Starting at true means a false afterwards can only come from chunk_data.
    bool found = true;
    chunk_data(plain.bytes, "gAMA", &found);
    EXPECT_FALSE(found);
    chunk_data(plain.bytes, "pHYs", &found);
    EXPECT_FALSE(found);
}

TEST(PngWriter, TransparentColourNotInPaletteMarksTheNearestEntry) {
    Source s = palette_source(3, 3, 5);
    // The key is a near miss of entry 2, off by 2 in one channel and 1 in another, so entry 2 is
    // the closest entry.
    const RgbQuad near = s.palette[2];
    const uint8_t colour[3] = {static_cast<uint8_t>(near.red + 2), near.green,
                               static_cast<uint8_t>(near.blue - 1)};
    WriteOptions o;
    o.target_bits = 8;
    o.transparent = colour;
    const Written w = write_source(s, o);
    ASSERT_TRUE(w.ok);
    // tRNS lists alpha per entry up to the keyed one, so entry 2 alone gets alpha 0. bKGD names
    // index 2.
    EXPECT_EQ(chunk_data(w.bytes, "tRNS"), (Bytes{255, 255, 0}));
    EXPECT_EQ(chunk_data(w.bytes, "bKGD"), (Bytes{2}));
}

TEST(PngWriter, GreyTransparencyKeyMatchesItsOwnPixels) {
    // The key must be the grey level the chosen colour is written as, or nothing becomes
    // transparent. Pure green is 150 by the pixels' grey rule but 149 by 299/587/114 weights.
    Source s = colour_source(4, 3);
    // Pixel (1,1) from the top is stored row height-2 in the bottom-up buffer.
    uint8_t* p = s.pixels.data() + (s.height - 1 - 1) * s.stride() + 3 * 1;
    p[0] = 0;
    p[1] = 255;
    p[2] = 0;
    const uint8_t colour[3] = {0, 255, 0};
    WriteOptions o;
    o.target_bits = 8;
    o.grey = 1;
    o.transparent = colour;
    const Written w = write_source(s, o);
    ASSERT_TRUE(w.ok);
    // A grey key is one 16-bit big-endian sample, high byte 0.
    EXPECT_EQ(chunk_data(w.bytes, "tRNS"), (Bytes{0, 150}));
    EXPECT_EQ(chunk_data(w.bytes, "bKGD"), (Bytes{0, 150}));
    // Read over a white background instead of the file's own: only the chosen pixel turns white.
    Decoded d;
    DecodeOptions options;
    options.ignore_bkgd = 1;
    decode_into(&d, w.path, options);
    ASSERT_TRUE(d.ok);
    // index holds the decoded grey value of the keyed pixel, while at() holds the colour after
    // compositing over white.
    EXPECT_EQ(d.index(1, 1), 150);
    EXPECT_EQ(d.at(1, 1).red, 255);
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            if (x != 1 || y != 1) {
                // No other pixel may share the key's grey value, or it would turn transparent too.
                EXPECT_NE(d.index(x, y), 150) << x << "," << y;
            }
}

// An 8-bit source's pixels go grey through its palette entries, (117B + 603G + 306R) >> 10:
// grey 128 stays 128. The key must follow that rule, not the 24-bit one with each product
// shifted apart, which makes 127 of it and leaves nothing transparent.
TEST(PngWriter, GreyTransparencyKeyOfAnEightBitSourceMatchesItsPixels) {
    Source s;
    s.width = 3;
    s.height = 2;
    s.bits = 8;
    s.pixels.assign(static_cast<size_t>(s.stride() * s.height), 0);
    for (int i = 0; i < 256; ++i)
        s.palette[i] = RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    // 127, 128 and 129 surround the key, so an off-by-one key would hit the wrong pixel.
    const uint8_t values[2][3] = {{10, 127, 200}, {128, 129, 255}};  // top row first
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) s.pixels[(s.height - 1 - y) * s.stride() + x] = values[y][x];
    // By the 8-bit rule, 128 × (117 + 603 + 306) = 131328, and 131328 >> 10 = 128.
    const uint8_t colour[3] = {128, 128, 128};
    WriteOptions o;
    o.target_bits = 8;
    o.grey = 1;
    o.transparent = colour;
    const Written w = write_source(s, o);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(chunk_data(w.bytes, "tRNS"), (Bytes{0, 128}));
    EXPECT_EQ(chunk_data(w.bytes, "bKGD"), (Bytes{0, 128}));
    Decoded d;
    DecodeOptions options;
    options.ignore_bkgd = 1;
    decode_into(&d, w.path, options);
    ASSERT_TRUE(d.ok);
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            EXPECT_EQ(d.index(x, y), values[y][x]) << x << "," << y;
            // Read over a white background: only the keyed pixel turns white.
            EXPECT_EQ(d.at(x, y).red, values[y][x] == 128 ? 255 : values[y][x]) << x << "," << y;
        }
}

TEST(PngWriter, RgbTransparencyAndBackgroundChunks) {
    Source s = colour_source(2, 2);
    const uint8_t colour[3] = {1, 2, 3};
    WriteOptions o;
    o.transparent = colour;
    const Written w = write_source(s, o);
    ASSERT_TRUE(w.ok);
    // An RGB key is three 16-bit big-endian samples in the same order as the given colour.
    EXPECT_EQ(chunk_data(w.bytes, "tRNS"), (Bytes{0, 1, 0, 2, 0, 3}));
    EXPECT_EQ(chunk_data(w.bytes, "bKGD"), (Bytes{0, 1, 0, 2, 0, 3}));
}

TEST(PngWriter, CommentDropsCarriageReturnsAndIsCut) {
    Source s = colour_source(2, 2);
    WriteOptions o;
    o.comment = "a\r\nb";
    const Written w = write_source(s, o);
    ASSERT_TRUE(w.ok);
    const Bytes text = chunk_data(w.bytes, "tEXt");
    // The chunk holds the keyword "Comment", a zero byte, then the text with the carriage return
    // removed: 11 bytes.
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("Comment\0a\nb", 11));
    const std::string big(12000, 'x');
    o.comment = big.c_str();
    const Written cut = write_source(s, o);
    ASSERT_TRUE(cut.ok);
    // A 12000-byte comment is cut to 10000 bytes of text after the 8 bytes of keyword and
    // separator.
    EXPECT_EQ(chunk_data(cut.bytes, "tEXt").size(), 8u + 10000u);
}

TEST(PngWriter, SixteenBitLayouts) {
    Source s;
    s.width = 2;
    s.height = 2;
    s.bits = 48;
    // Layout 0: rows top-down, big-endian red, green, blue.
    s.pixels = {0x10, 0x01, 0x20, 0x02, 0x30, 0x03, 0x40, 0, 0x50, 0, 0x60, 0,
                0x70, 0,    0x80, 0,    0x90, 0,    0xA0, 0, 0xB0, 0, 0xC0, 0};
    // Layout 0 takes the pixels as they are. Layout 1 takes the same picture rearranged below, and
    // both must decode to the same samples.
    for (uint8_t layout = 0; layout < 2; ++layout) {
        PngWriterContext c;
        init_codec_context(&c, 0);
        png_build_crc_table(&c);
        png_writer_reset(&c);
        c.conversion.width = 2;
        c.conversion.height = 2;
        c.conversion.source_bits = 48;
        c.conversion.target_bits = 48;
        compute_row_sizes(&c.conversion);
        c.settings.layout48 = layout;
        Bytes pixels = s.pixels;
        if (layout == 1) {
            // Bottom-up rows of little-endian blue, green, red: the reverse of each 6-byte pixel.
            Bytes flipped;
            // Row 1 comes first, making the rows bottom-up. Each 6-byte pixel is reversed, which
            // turns big-endian red, green, blue into little-endian blue, green, red.
            for (int row = 1; row >= 0; --row)
                for (int x = 0; x < 2; ++x)
                    for (int k = 5; k >= 0; --k) flipped.push_back(s.pixels[row * 12 + x * 6 + k]);
            pixels = flipped;
        }
        const std::u16string path = scratch_path("png48_" + std::to_string(layout) + ".png");
        ASSERT_TRUE(write_png_file(path, &c, s.palette, pixels.data())) << c.error;
        png_writer_release(&c);
        Decoded d;
        decode_into(&d, path);
        ASSERT_TRUE(d.ok);
        // The decoder keeps the high byte of each sample: red 0x1001 reads as 0x10, blue 0x3003 as
        // 0x30.
        EXPECT_EQ(d.at(0, 0).red, 0x10);
        EXPECT_EQ(d.at(0, 0).blue, 0x30);
        // Pixel (1,1) holds 0xA000, 0xB000 and 0xC000, so green is 0xB0.
        EXPECT_EQ(d.at(1, 1).green, 0xB0);
    }
}

struct FailureCase {
    const char* name;
    int32_t target_bits;
    uint8_t grey;
    int32_t filter_mode;
    int32_t level;
    int32_t code;
};

// Each setting is refused with a code: 4-bit grey, level 10, filter mode 6, a 16-bit target, and a
// 48-bit target from a 24-bit source.
TEST(PngWriter, FailuresCarryTheirCodeAfterCreatingTheFile) {
    const FailureCase cases[] = {
        {"grey_4_bit", 4, 1, 0, 9, kCodecSaveFailed},         {"level_10", 24, 0, 0, 10, kCodecDeflateFailed},
        {"filter_6", 24, 0, 6, 9, kCodecSaveFailed},          {"target_16", 16, 0, 0, 9, kCodecSaveFailed},
        {"target_48_from_24", 48, 0, 0, 9, kCodecSaveFailed},
    };
    for (const FailureCase& f : cases) {
        Source s = colour_source(3, 3);
        WriteOptions o;
        o.target_bits = f.target_bits;
        o.grey = f.grey;
        o.filter_mode = f.filter_mode;
        o.level = f.level;
        const Written w = write_source(s, o);
        EXPECT_FALSE(w.ok) << f.name;
        EXPECT_EQ(w.error, f.code) << f.name;
        // For the deflate failure, the file already holds bytes when the write fails.
        EXPECT_FALSE(w.bytes.empty() && f.code == kCodecDeflateFailed) << f.name;
        std::vector<uint8_t> exists;
        // In every case the file exists, so the file is created before the settings are refused.
        EXPECT_TRUE(read_bytes(w.path, &exists)) << f.name;
    }
    Source s = colour_source(2, 2);
    // A path inside a folder that does not exist fails at file creation with its own code.
    const Written missing = write_source(s, WriteOptions(), scratch_path("no/such/folder.png"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, kCodecCreateFailed);
}

#ifndef _WIN32
TEST(PngWriter, WriteFailureIsReportedWithACode) {
    // /dev/full accepts the open and fails every write.
    Source s = colour_source(3, 3);
    WriteOptions o;
    o.comment = "c";
    // The comment forces at least one ancillary chunk to be written before the failure is seen.
    const Written w = write_source(s, o, u"/dev/full");
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error, kCodecSaveFailed);
}
#endif

}  // namespace

namespace {

// Stands in for a status window. The writer receives its address through status_window and hands
// it back to the two callbacks.
struct StatusLog {
    std::u16string current = u"ready";
    std::vector<std::u16string> shown;
};

// Records each shown text in order and keeps the last one as the current text.
void show_status(void* window, const char16_t* text) {
    auto* log = static_cast<StatusLog*>(window);
    log->current = text;
    log->shown.push_back(text);
}
// Returns the current text, which the writer reads to restore it after compressing.
std::u16string get_status(void* window) {
    return static_cast<StatusLog*>(window)->current;
}

// At level 9 the write succeeds and at level 10 it fails. Either way exactly two texts are shown:
// the compression message first, then the earlier "ready", read back through status_get.
TEST(PngWriter, StatusTextShowsCompressionAndIsRestored) {
    for (int level : {9, 10}) {
        Source s = colour_source(3, 3);
        PngWriterContext c;
        init_codec_context(&c, 0);
        png_build_crc_table(&c);
        png_writer_reset(&c);
        c.conversion.width = 3;
        c.conversion.height = 3;
        c.conversion.source_bits = 24;
        c.conversion.target_bits = 24;
        compute_row_sizes(&c.conversion);
        c.settings.level = level;
        StatusLog log;
        c.settings.status_window = &log;
        c.status_text = show_status;
        c.status_get = get_status;
        const bool ok = write_png_file(scratch_path("status.png"), &c, s.palette, s.pixels.data());
        png_writer_release(&c);
        EXPECT_EQ(ok, level == 9);
        ASSERT_EQ(log.shown.size(), 2u);
        EXPECT_EQ(log.shown[0], u"compress...");
        EXPECT_EQ(log.current, u"ready");
    }
}

}  // namespace
