/*
 * Tests the JPEG codec end to end through the jpeg_test helpers, which encode a picture to bytes,
 * decode bytes into a Decoded record and locate markers. The tests cover the choice of decode
 * scale, the colour, grey, CMYK and density results, how the reader handles oversized, truncated
 * and damaged input, how the writer maps its options into the file's headers, and the memory and
 * file destinations. The size-limited save is checked against search_over, a model of its quality
 * search run over encode sizes measured in advance, so each way the search can end is exercised.
 * Tests share g_jpeg_error_text and reuse scratch files by name, so a failed save is checked by
 * the file's absence.
 */
#include "codecs/jpeg/jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "codecs/file_io.h"
#include "tests/codecs/jpeg_test_util.h"
#include "tests/support/test_support.h"

using namespace jpeg_test;

namespace {

// Largest absolute difference over n byte pairs; the subtraction is done in int, so a byte below
// its partner gives a positive gap, and n = 0 gives 0.
int max_difference(const uint8_t* a, const uint8_t* b, size_t n) {
    int worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// ---- scale choice ----

struct ScaleCase {
    // The source size, the box it must cover, and the denominator expected for it.
    uint32_t width, height, box_width, box_height;
    int32_t denominator;
};

TEST(JpegChooseScale, SmallerRatioDecidesAndKeepsTheBoxCovered) {
    // n is the smaller of width / box_width and height / box_height in whole numbers, and the
    // expected denominator is the largest of 1, 2, 4 and 8 not above n. For example, 800 / 100 = 8
    // gives 8, but 799 / 100 = 7 gives 4, and 799 / 4 = 199 still covers the 100-pixel box.
    const ScaleCase cases[] = {
        {4000, 3000, 160, 120, 8},                                 // n = 25
        {4000, 3000, 1000, 1000, 2},                               // n = min(4, 3)
        {3000, 3000, 3000, 3000, 1}, {3000, 3000, 4000, 4000, 1},  // n = 0
        {800, 800, 100, 100, 8},     {799, 800, 100, 100, 4},      // n = 7
        {400, 400, 100, 100, 4},     {399, 400, 100, 100, 2},
        {200, 200, 100, 100, 2},     {199, 200, 100, 100, 1},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(jpeg_scale_for_box(c.width, c.height, c.box_width, c.box_height), c.denominator)
            << c.width << "x" << c.height << " in " << c.box_width << "x" << c.box_height;
}

TEST(JpegReader, ScaledDecodeByBoxStaysAtLeastAsLargeAsTheBox) {
    const std::vector<uint8_t> jpeg = encode(make_picture(64, 48));
    Decoded d;
    // 64 / 16 = 4 and 48 / 16 = 3, so n = 3, the denominator is 2, and the image decodes at 32 x
    // 24 while the state keeps the 64 x 48 source.
    decode(jpeg, &d, 0, 16, 16);  // n = min(4, 3): half size
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image.info.width, 32);
    EXPECT_EQ(d.image.info.height, 24);
    EXPECT_EQ(d.info.state.source_width, 64);
    EXPECT_EQ(d.info.state.source_height, 48);
}

// ---- decoding ----

TEST(JpegReader, RoundTripKeepsColourOrderAndOrientationAtOddWidths) {
    // Widths of 1, 2, 3, 5 and 17 leave rows that are not a multiple of four bytes, so the row
    // padding matters. Only width * 3 bytes of each row are compared, with a tolerance of 3 at
    // quality 100.
    for (int32_t width : {1, 2, 3, 5, 17}) {
        for (int32_t height : {1, 3, 9}) {
            Bgr picture = make_picture(width, height);
            EncodeOptions options;
            options.quality = 100;
            options.sampling = 2;  // 1x1: no chroma smoothing at tiny sizes
            Decoded d;
            decode(encode(picture, options), &d);
            ASSERT_TRUE(d.ok) << width << "x" << height;
            EXPECT_EQ(d.image.info.bit_count, 24);
            EXPECT_EQ(d.image.source_bits, 24);
            EXPECT_EQ(d.image.format, 3);
            EXPECT_EQ(d.info.state.grey_output, 0);
            ASSERT_EQ(d.image.info.width, width);
            ASSERT_EQ(d.image.info.height, height);
            for (int32_t y = 0; y < height; ++y)
                EXPECT_LE(max_difference(d.image.pixels + y * picture.stride, picture.pixel(0, y),
                                         static_cast<size_t>(width) * 3),
                          3)
                    << width << "x" << height << " row " << y;
        }
    }
}

TEST(JpegReader, GreyFileGivesEightBitsWithGreyPalette) {
    EncodeOptions options;
    options.grey = true;
    Decoded d;
    decode(encode(make_picture(7, 5), options), &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image.info.bit_count, 8);
    EXPECT_EQ(d.image.source_bits, 8);
    EXPECT_EQ(d.info.state.grey_output, 1);
    // A grey file comes back as 8-bit indices with an identity palette: entry i is (i, i, i).
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(d.image.palette[i].blue, i);
        EXPECT_EQ(d.image.palette[i].green, i);
        EXPECT_EQ(d.image.palette[i].red, i);
    }
}

TEST(JpegReader, CmykMixesEachChannelWithBlack) {
    const uint8_t cmyk[4] = {200, 100, 30, 180};
    Decoded d;
    decode(encode_cmyk(16, 8, cmyk), &d);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.image.info.bit_count, 24);
    const uint8_t* p = d.image.pixels;
    // Quality 100 keeps flat samples within one step.
    EXPECT_NEAR(p[0], 30 * 180 / 255, 1);
    EXPECT_NEAR(p[1], 100 * 180 / 255, 1);
    EXPECT_NEAR(p[2], 200 * 180 / 255, 1);
}

TEST(JpegReader, ProgressiveFlagAndDensity) {
    EncodeOptions options;
    options.progressive = true;
    options.dpi = 72;
    Decoded d;
    decode(encode(make_picture(9, 9), options), &d);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.info.state.progressive, 1);
    // 72 dots per inch at 0.0254 metres per inch is 2834.6, which gives 2835.
    EXPECT_EQ(d.image.info.x_pels_per_meter, 2835);
    EXPECT_EQ(d.image.info.y_pels_per_meter, 2835);

    // Dots per centimetre: patch the JFIF unit and densities.
    std::vector<uint8_t> jpeg = encode(make_picture(9, 9));
    // In a JFIF APP0 segment that follows the SOI, bytes 6 to 10 are "JFIF" with its terminating
    // zero, byte 13 is the unit, and bytes 14 to 15 and 16 to 17 are the big-endian X and Y
    // densities.
    ASSERT_EQ(std::memcmp(&jpeg[6], "JFIF", 5), 0);
    jpeg[13] = 2;
    jpeg[14] = 0;
    jpeg[15] = 28;
    jpeg[16] = 0;
    jpeg[17] = 28;
    Decoded c;
    decode(jpeg, &c);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.info.state.progressive, 0);
    // Unit 2 is dots per centimetre, so 28 per cm becomes 2800 per metre. Unit 0 gives only an
    // aspect ratio, so the density is reported as 0.
    EXPECT_EQ(c.image.info.x_pels_per_meter, 2800);
    jpeg[13] = 0;
    Decoded n;
    decode(jpeg, &n);
    EXPECT_EQ(n.image.info.x_pels_per_meter, 0);
}

TEST(JpegReader, CountsCommentsAndNotesApp1) {
    EncodeOptions options;
    options.comment = "one";
    std::vector<uint8_t> jpeg = encode(make_picture(8, 8), options);
    Decoded one;
    decode(jpeg, &one);
    EXPECT_EQ(one.info.state.comment_count, 1);
    EXPECT_EQ(one.info.state.app1_seen, 0);
    // Each segment length counts its own two length bytes: 4 covers 'a' and 'b', and 5 covers
    // "xyz". The second insert goes ahead of the first, so the APP1 ends up first, and app1_seen
    // is a flag rather than a count.
    jpeg = insert_after_soi(jpeg, {0xFF, 0xFE, 0x00, 0x04, 'a', 'b'});
    jpeg = insert_after_soi(jpeg, {0xFF, 0xE1, 0x00, 0x05, 'x', 'y', 'z'});
    Decoded two;
    decode(jpeg, &two);
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.info.state.comment_count, 2);
    EXPECT_EQ(two.info.state.app1_seen, 1);
}

TEST(JpegReader, SizeLimitRefusesWithUnsupportedBeforeAllocating) {
    const std::vector<uint8_t> jpeg = encode(make_picture(16, 8));
    const int64_t sof = find_marker(jpeg, 0xC0);
    ASSERT_GT(sof, 0);
    struct Case {
        uint16_t width;
        bool ok;
    };
    for (const Case c : {Case{25000, true}, Case{25001, false}, Case{65000, false}}) {
        std::vector<uint8_t> patched = jpeg;
        // sof + 7 and sof + 8 are the frame's big-endian width bytes. With the height at 8, a
        // width of 25000 still decodes, while 25001 is refused with kCodecUnsupported and no pixel
        // buffer.
        patched[sof + 7] = static_cast<uint8_t>(c.width >> 8);
        patched[sof + 8] = static_cast<uint8_t>(c.width);
        Decoded d;
        decode(patched, &d);
        EXPECT_EQ(d.ok, c.ok) << c.width;
        if (!c.ok) {
            EXPECT_EQ(d.error, kCodecUnsupported);
            EXPECT_EQ(d.image.pixels, nullptr);
        }
    }
}

TEST(JpegReader, TruncatedScanDecodesAndEveryPrefixEndsCleanly) {
    const std::vector<uint8_t> jpeg = encode(make_picture(24, 16));
    const int64_t sos = find_marker(jpeg, 0xDA);
    ASSERT_GT(sos, 0);
    // Every prefix is decoded, from 0 bytes up to one byte short of the whole file. Each must
    // either give a full-width image or give an error with no pixels; a prefix must never give a
    // half-made result.
    for (size_t n = 0; n < jpeg.size(); ++n) {
        const std::vector<uint8_t> prefix(jpeg.begin(), jpeg.begin() + static_cast<int64_t>(n));
        Decoded d;
        decode(prefix, &d);
        if (d.ok) {
            EXPECT_EQ(d.image.info.width, 24);
            EXPECT_NE(d.image.pixels, nullptr);
        } else {
            EXPECT_NE(d.error, kCodecOk) << n;
            EXPECT_EQ(d.image.pixels, nullptr);
        }
        // Once the scan has started, the rest is treated as an early end of the image.
        if (static_cast<int64_t>(n) > sos + 20) {
            EXPECT_TRUE(d.ok) << n;
        }
    }
}

// Damage inside the entropy data still gives an image; only the library's warnings tell it
// from a sound one.
TEST(JpegReader, DamagedScanDecodesWithItsWarningsCounted) {
    const std::vector<uint8_t> jpeg = encode(make_picture(48, 32));
    const int64_t sos = find_marker(jpeg, 0xDA);
    ASSERT_GT(sos, 0);
    // scan is the first byte of entropy data: the marker's two bytes plus the header length read
    // from sos + 2 and sos + 3.
    const size_t scan = static_cast<size_t>(sos) + 2 + ((jpeg[sos + 2] << 8) | jpeg[sos + 3]);
    // middle is halfway between the start of the scan and the final EOI marker, at size - 2, so
    // each edit lands well inside the entropy data.
    const size_t middle = (scan + jpeg.size() - 2) / 2;
    std::vector<uint8_t> early_end = jpeg;  // an end marker in the middle of the scan
    early_end[middle] = 0xFF;
    early_end[middle + 1] = 0xD9;
    std::vector<uint8_t> restart = jpeg;  // a restart marker the frame has no interval for
    restart[middle] = 0xFF;
    restart[middle + 1] = 0xD3;
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<int64_t>(middle));
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        bool warned;
    };
    const Case cases[] = {{"sound", &jpeg, false},
                          {"early end", &early_end, true},
                          {"restart", &restart, true},
                          {"cut", &cut, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        decode(*c.bytes, &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.image.info.width, 48);
        // All four inputs decode at full width; only the warning count tells the damaged ones
        // apart.
        EXPECT_EQ(d.info.state.warning_count != 0, c.warned);
    }
}

TEST(JpegReader, LibraryErrorKeepsItsMessage) {
    Decoded d;
    // A SOF0 whose length field is 2 holds no frame fields, so the library's error message must
    // reach g_jpeg_error_text.
    decode({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0xFF, 0xD9}, &d);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, kCodecBadData);
    EXPECT_NE(g_jpeg_error_text[0], 0);
    Decoded text;
    decode({'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}, &text);
    EXPECT_FALSE(text.ok);
    // Bytes that do not start with a JPEG marker are refused with the library's own message text.
    EXPECT_EQ(std::u16string(g_jpeg_error_text).substr(0, 10), u"Not a JPEG");
}

TEST(JpegReader, FileModeMapsTheFileAndMissingFileIsReadError) {
    const std::vector<uint8_t> jpeg = encode(make_picture(5, 4));
    const std::u16string path = scratch_path("read.jpg");
    ASSERT_TRUE(write_bytes(path, jpeg));
    JpegReaderContext context;
    init_codec_context(&context, 0);
    jpeg_reader_reset(&context);
    context.in_memory = 1;
    // With in_memory set and a path given, the file is read whole: file_size must equal the byte
    // count written.
    LoadedImage* image = read_jpeg_image(&context, path, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->file_size, jpeg.size());
    EXPECT_EQ(image->info.width, 5);
    free_loaded_image(image);
    jpeg_reader_release(&context);
    jpeg_reader_release(&context);  // idempotent

    // A released context can be reset and used again. A missing file gives a null image and
    // kCodecReadFailed.
    jpeg_reader_reset(&context);
    EXPECT_EQ(read_jpeg_image(&context, scratch_path("missing.jpg"), nullptr), nullptr);
    EXPECT_EQ(context.error, kCodecReadFailed);
    jpeg_reader_release(&context);
}

// ---- writing ----

TEST(JpegWriter, SaveOptions) {
    struct Case {
        int32_t quality, sampling, want_quality, want_h, want_v;
    };
    // The expected results: a quality above 100 falls back to 75, and other qualities, even 0 and
    // -5, are kept as given. Sampling 1 gives 2x1, sampling 2 gives 1x1, and any other value gives
    // 2x2.
    const Case cases[] = {
        {150, 1, 75, 2, 1}, {101, 2, 75, 1, 1}, {100, 0, 100, 2, 2},
        {1, 3, 1, 2, 2},    {0, -1, 0, 2, 2},   {-5, 2, -5, 1, 1},
    };
    for (const Case& c : cases) {
        JpegWriterContext context;
        jpeg_writer_reset(&context);
        // The third argument, 1, asks for a progressive file, and the check below sees it in the
        // state.
        jpeg_set_save_options(&context, c.quality, 1, 0, c.sampling);
        EXPECT_EQ(context.state.quality, c.want_quality);
        EXPECT_EQ(context.state.horizontal_sampling, c.want_h);
        EXPECT_EQ(context.state.vertical_sampling, c.want_v);
        EXPECT_EQ(context.state.progressive, 1);
        EXPECT_EQ(context.state.grey_output, 0);
    }
}

TEST(JpegWriter, CommentIsCutAtTenThousandBytesAndFollowsTheJfifHeader) {
    const std::string text(12000, 'c');
    EncodeOptions options;
    options.comment = text.c_str();
    const std::vector<uint8_t> jpeg = encode(make_picture(4, 4), options);
    const std::vector<uint8_t> markers = marker_list(jpeg);
    ASSERT_GE(markers.size(), 2u);
    EXPECT_EQ(markers[0], 0xE0);
    EXPECT_EQ(markers[1], 0xFE);
    const int64_t com = find_marker(jpeg, 0xFE);
    // The text is cut to 10000 bytes; the segment length adds the two length bytes, which gives
    // 10002. The COM segment comes right after APP0.
    EXPECT_EQ((jpeg[com + 2] << 8) | jpeg[com + 3], 10002);
}

TEST(JpegWriter, SamplingAndGreyReachTheFrameHeader) {
    struct Case {
        int32_t sampling;
        bool grey;
        int components;
        uint8_t first_factors;
    };
    for (const Case c : {Case{0, false, 3, 0x22}, Case{1, false, 3, 0x21}, Case{2, false, 3, 0x11},
                         Case{0, true, 1, 0x11}}) {
        EncodeOptions options;
        options.sampling = c.sampling;
        options.grey = c.grey;
        const std::vector<uint8_t> jpeg = encode(make_picture(6, 6), options);
        const int64_t sof = find_marker(jpeg, 0xC0);
        ASSERT_GT(sof, 0);
        // sof + 9 is the frame's component count, and sof + 11 holds the first component's
        // sampling factors as horizontal << 4 | vertical, so 0x22 is 2x2, 0x21 is 2x1 and 0x11 is
        // 1x1.
        EXPECT_EQ(jpeg[sof + 9], c.components);
        EXPECT_EQ(jpeg[sof + 11], c.first_factors);
        EXPECT_EQ(find_marker(jpeg, 0xEE), -1);  // no Adobe marker
    }
}

TEST(JpegWriter, EightBitSourceGoesThroughItsPalette) {
    const int32_t width = 5;
    const int32_t height = 3;
    // A stride of 8 rounds the 5 bytes of each row up to a multiple of four. Every index is 1, so
    // every pixel should decode to palette[1].
    const int32_t stride = 8;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * height, 1);
    RgbQuad palette[256] = {};
    palette[1] = RgbQuad{200, 50, 10, 0};
    JpegWriterContext context;
    init_codec_context(&context, 0);
    jpeg_writer_reset(&context);
    context.conversion.width = width;
    context.conversion.height = height;
    context.conversion.source_bits = 8;
    jpeg_set_save_options(&context, 100, 0, 0, 2);
    const std::u16string path = scratch_path("palette.jpg");
    ASSERT_TRUE(write_jpeg_image(&context, path, palette, bits.data()));
    jpeg_writer_release(&context);
    // Release frees the conversion buffer and closes the output file.
    EXPECT_EQ(context.state.conversion_buffer, nullptr);
    EXPECT_FALSE(context.output_file.is_open());
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(read_bytes(path, &jpeg));
    Decoded d;
    decode(jpeg, &d);
    ASSERT_TRUE(d.ok);
    EXPECT_NEAR(d.image.pixels[0], 200, 3);
    EXPECT_NEAR(d.image.pixels[1], 50, 3);
    EXPECT_NEAR(d.image.pixels[2], 10, 3);
}

TEST(JpegWriter, MemoryDestinationNeverWritesPastItsCapacity) {
    const Bgr picture = make_picture(32, 32);
    JpegWriterContext context;
    start_writer(&context, picture);
    std::vector<uint8_t> big(100000);
    uint32_t count = static_cast<uint32_t>(big.size());
    ASSERT_TRUE(write_jpeg_image_to_memory(&context, big.data(), &count, picture.bits.data()));
    ASSERT_GT(count, 300u);
    // A buffer one byte short of the encode, followed by a guard that must stay untouched.
    std::vector<uint8_t> small(count - 1 + 64, 0xA5);
    uint32_t capacity = count - 1;
    EXPECT_FALSE(write_jpeg_image_to_memory(&context, small.data(), &capacity, picture.bits.data()));
    for (size_t i = count - 1; i < small.size(); ++i) ASSERT_EQ(small[i], 0xA5);
    EXPECT_NE(g_jpeg_error_text[0], 0);
    // Memory mode takes 24-bit rows only.
    context.conversion.source_bits = 8;
    capacity = static_cast<uint32_t>(big.size());
    EXPECT_FALSE(write_jpeg_image_to_memory(&context, big.data(), &capacity, picture.bits.data()));
}

TEST(JpegWriter, CreateAndWriteFailuresAreReported) {
    const Bgr picture = make_picture(8, 8);
    JpegWriterContext context;
    start_writer(&context, picture);
    EXPECT_FALSE(
        write_jpeg_image(&context, scratch_path("no-such-folder/x.jpg"), nullptr, picture.bits.data()));
    // A path in a folder that does not exist fails at creation, not at writing.
    EXPECT_EQ(context.error, kCodecCreateFailed);
    jpeg_writer_release(&context);
#ifndef _WIN32
    // Every write to /dev/full fails: the save must not report success.
    jpeg_writer_reset(&context);
    EXPECT_FALSE(write_jpeg_image(&context, u"/dev/full", nullptr, picture.bits.data()));
    EXPECT_EQ(context.error, kCodecSaveFailed);
    jpeg_writer_release(&context);
    jpeg_writer_reset(&context);
    EXPECT_FALSE(write_jpeg_file_size_limited(&context, u"/dev/full", nullptr, picture.bits.data(), 100));
    EXPECT_EQ(context.error, kCodecSaveFailed);
    jpeg_writer_release(&context);
#endif
}

// ---- size-limited save ----

std::vector<uint8_t> encode_at(const Bgr& picture, int32_t quality) {
    EncodeOptions options;
    options.quality = quality;
    // This matches the writer context's default sampling, so encode_at's bytes can be compared
    // with what the save writes.
    options.sampling = 3;  // the context default, 2x2
    return encode(picture, options);
}

TEST(JpegWriter, SizeLimitedSaveWritesTheBestEncodeThatFits) {
    // A noisy picture, so that sizes grow steadily with the quality.
    Bgr picture = make_picture(40, 30);
    uint32_t seed = 1;
    for (uint8_t& b : picture.bits) {
        // A linear congruential step; the top bits go into the pixels. b / 2 + at most 127 stays
        // within a byte.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(b / 2 + ((seed >> 16) & 0x7F));
    }
    std::vector<size_t> size_at(101);
    for (int q = 1; q <= 100; ++q) size_at[q] = encode_at(picture, q).size();

    for (uint32_t limit_kb : {1u, 2u, 3u, 4u, 5u, 100u}) {
        const size_t limit = limit_kb * 1024;
        JpegWriterContext context;
        start_writer(&context, picture);
        const std::u16string path = scratch_path("limited.jpg");
        const bool ok = write_jpeg_file_size_limited(&context, path, nullptr, picture.bits.data(), limit_kb);
        jpeg_writer_release(&context);
        std::vector<uint8_t> written;
        const bool exists = read_bytes(path, &written);
        // If even quality 1 is over the limit, the save must fail and leave no file.
        if (size_at[1] > limit) {
            EXPECT_FALSE(ok) << limit_kb;
            EXPECT_EQ(context.error, kCodecSaveFailed);
            EXPECT_FALSE(exists) << limit_kb;
            continue;
        }
        ASSERT_TRUE(ok) << limit_kb;
        ASSERT_TRUE(exists);
        EXPECT_LE(written.size(), limit) << limit_kb;
        // It is one of the encodes, and the next quality up is too large (or it is 100).
        int q = 100;
        while (q > 0 && encode_at(picture, q) != written) --q;
        ASSERT_GT(q, 0) << limit_kb;
        if (q < 100) {
            EXPECT_GT(size_at[q + 1], limit) << limit_kb;
        }
        EXPECT_EQ(context.state.quality, q);
    }
}

// 1 KB cannot hold even the quality-1 encode of a 640 x 480 noise picture (checked first, so
// the branch surely runs): nothing is written and the save fails with error 7.
TEST(JpegWriter, SizeLimitedSaveThatNothingFitsWritesNoFile) {
    Bgr picture = make_picture(640, 480);
    uint32_t seed = 7;
    for (uint8_t& b : picture.bits) {
        seed = seed * 1103515245u + 12345u;
        // Full-byte noise compresses poorly, which is why a 640 x 480 image exceeds 1 KB even at
        // quality 1.
        b = static_cast<uint8_t>(seed >> 16);
    }
    ASSERT_GT(encode_at(picture, 1).size(), 1024u);
    JpegWriterContext context;
    start_writer(&context, picture);
    const std::u16string path = scratch_path("nothing_fits.jpg");
    // Removes any file a previous run left, so the check that no file was written means something.
    file_delete(path);
    EXPECT_FALSE(write_jpeg_file_size_limited(&context, path, nullptr, picture.bits.data(), 1));
    EXPECT_EQ(context.error, kCodecSaveFailed);
    jpeg_writer_release(&context);
    std::vector<uint8_t> written;
    EXPECT_FALSE(read_bytes(path, &written));
}

// The quality search of the size-limited save, run over known encode sizes: the quality whose
// encode must be written (0: none fits) and the ways the search got there.
struct SearchEnd {
    int32_t quality = 0;
    bool came_back = false;        // it tried a quality a second time
    bool ended_too_large = false;  // its last encode was too large, after an earlier one fitted
};

SearchEnd search_over(const std::vector<size_t>& size_at, size_t limit) {
    SearchEnd end;
    // If quality 100 fits, it is taken with no search.
    if (size_at[100] <= limit) {
        end.quality = 100;
        return end;
    }
    std::vector<bool> tried(101, false);
    // The search starts at 69, 31 below the quality-100 encode that has just failed. previous
    // holds the last quality found too large.
    int32_t previous = 100, quality = 69, step = 31;
    bool last_fits = false;
    while (quality >= 1) {
        end.came_back = end.came_back || tried[quality];
        tried[quality] = true;
        last_fits = size_at[quality] <= limit;
        if (!last_fits) {
            previous = quality;
            // After a miss, the search drops by step. Only a miss at quality 7 switches to steps
            // of 1, so the search then walks down 6, 5, and so on to the first quality that fits.
            if (quality == 7) step = 1;
            quality -= step;
            continue;
        }
        end.quality = std::max(end.quality, quality);
        // On a fit, the best quality is recorded. A fit at step 1 ends the search; otherwise the
        // step halves (31, 15, 7, 3, 1) and the search retries below the last miss. For example, a
        // fit at 69 leads to 100 - 15 = 85.
        if (step == 1) break;
        step /= 2;
        quality = previous - step;
    }
    // Example: 69 and 38 miss, and 7 fits. Then 38 - 15 = 23 misses and 23 - 15 = 8 misses, and 8
    // - 15 = -7 ends the loop. The last encode was too large, but 7 is kept.
    end.ended_too_large = !last_fits && end.quality > 0;
    return end;
}

// A noisy picture, so that sizes grow steadily with the quality.
Bgr noisy_picture(int32_t width, int32_t height) {
    Bgr picture = make_picture(width, height);
    uint32_t seed = 1;
    for (uint8_t& b : picture.bits) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(b / 2 + ((seed >> 16) & 0x7F));
    }
    return picture;
}

// However the save makes its encodes (those that pass the limit are cut short), the file must
// be exactly the plain encode at the quality the search settles on, with no library message
// left behind, for every way the search can end.
TEST(JpegWriter, SizeLimitedSaveWritesThePlainEncodeOfTheQualityTheSearchSettlesOn) {
    // These counters show that each way the search can end came up at least once.
    int covered_full = 0, covered_none = 0, covered_came_back = 0, covered_ended_too_large = 0;
    auto check = [&](const Bgr& picture, const std::vector<size_t>& size_at, uint32_t limit_kb) {
        const SearchEnd end = search_over(size_at, size_t{limit_kb} * 1024);
        covered_full += end.quality == 100;
        covered_none += end.quality == 0;
        covered_came_back += end.came_back && end.quality > 0;
        covered_ended_too_large += end.ended_too_large;
        JpegWriterContext context;
        start_writer(&context, picture);
        const std::u16string path = scratch_path("limited_table.jpg");
        file_delete(path);
        const bool ok = write_jpeg_file_size_limited(&context, path, nullptr, picture.bits.data(), limit_kb);
        jpeg_writer_release(&context);
        std::vector<uint8_t> written;
        const bool exists = read_bytes(path, &written);
        // A quality of 0 means that nothing fits, so the save must fail and leave no file behind.
        if (end.quality == 0) {
            EXPECT_FALSE(ok) << limit_kb;
            EXPECT_EQ(context.error, kCodecSaveFailed) << limit_kb;
            EXPECT_FALSE(exists) << limit_kb;
            return;
        }
        ASSERT_TRUE(ok) << limit_kb;
        EXPECT_EQ(context.state.quality, end.quality) << limit_kb;
        EXPECT_EQ(g_jpeg_error_text[0], 0) << limit_kb;
        EXPECT_TRUE(exists && written == encode_at(picture, end.quality))
            << limit_kb << " KB, quality " << end.quality << ": " << written.size()
            << " bytes, the plain encode " << size_at[end.quality];
    };
    auto sizes_of = [](const Bgr& picture) {
        std::vector<size_t> size_at(101);
        for (int q = 1; q <= 100; ++q) size_at[q] = encode_at(picture, q).size();
        return size_at;
    };

    // Every limit from nothing to more than the quality-100 encode.
    const Bgr picture = noisy_picture(160, 120);
    const std::vector<size_t> size_at = sizes_of(picture);
    // The limits run from 0 KB, which nothing fits, up to one kilobyte past the quality-100 size,
    // which always fits.
    for (uint32_t limit_kb = 0; limit_kb <= size_at[100] / 1024 + 1; ++limit_kb)
        check(picture, size_at, limit_kb);

    // The search ends on a too-large encode only when quality 7 fits and 8 does not (after 38
    // and 23): look for a picture with a kilobyte boundary between those two sizes.
    bool found = false;
    for (int32_t width = 200; width <= 600 && !found; width += 8) {
        const Bgr wide = noisy_picture(width, 96);
        const size_t at7 = encode_at(wide, 7).size(), at8 = encode_at(wide, 8).size();
        // Taking floor(at8 / 1024) KB as the limit keeps it below at8, because at8 is not a
        // multiple of 1024. Because at7 lies in a lower kilobyte, the limit is also at least at7,
        // so 7 fits and 8 does not.
        if (at7 / 1024 == at8 / 1024 || at8 % 1024 == 0) continue;
        found = true;
        check(wide, sizes_of(wide), static_cast<uint32_t>(at8 / 1024));
    }
    EXPECT_TRUE(found);

    EXPECT_GT(covered_full, 0);
    EXPECT_GT(covered_none, 0);
    EXPECT_GT(covered_came_back, 0);
    EXPECT_GT(covered_ended_too_large, 0);
}

TEST(JpegWriter, SizeLimitedSaveOfATinyImage) {
    // Headers alone are larger than the raw pixels of a 1x1 image.
    const Bgr picture = make_picture(1, 1);
    JpegWriterContext context;
    init_codec_context(&context, 0);
    jpeg_writer_reset(&context);
    context.conversion.width = 1;
    context.conversion.height = 1;
    context.conversion.source_bits = 24;
    const std::u16string path = scratch_path("tiny.jpg");
    // 64 KB holds any encode of one pixel, so the save writes the quality-100 encode, with no
    // quality set beforehand.
    ASSERT_TRUE(write_jpeg_file_size_limited(&context, path, nullptr, picture.bits.data(), 64));
    jpeg_writer_release(&context);
    std::vector<uint8_t> written;
    ASSERT_TRUE(read_bytes(path, &written));
    EXPECT_EQ(written, encode_at(picture, 100));
}

}  // namespace
