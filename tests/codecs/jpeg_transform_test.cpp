/*
 * Tests the lossless JPEG transform. Each case builds a JPEG with the fixtures and writes it to a
 * scratch file. A transform context is then reset, configured by jpeg_set_transform, run from file
 * to file and released. The output is read back and either decoded or walked marker by marker. The
 * cases cover the kind-to-code mapping, trimmed sizes, where pixels land, a round trip,
 * progressive and grey output, marker copying, the refusal of oversized frames and of the source
 * as its own destination, and the error code of each failure, including every truncated prefix of
 * a file.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "codecs/file_io.h"
#include "codecs/jpeg/jpeg.h"
#include "common/utf16.h"
#include "tests/codecs/jpeg_test_util.h"
#include "tests/support/test_support.h"

using namespace jpeg_test;

namespace {

// Result of one transform; file stays empty unless ok is true.
struct Outcome {
    bool ok;
    int32_t error;
    int32_t width, height;
    std::vector<uint8_t> file;
};

// Runs one transform between fixed scratch names, so each call overwrites the previous call's
// files. The sizes are taken from the context state after the run and before the release.
Outcome transform(const std::vector<uint8_t>& source, int32_t kind, bool trim,
                  int32_t marker_copy = kJpegCopyNone, bool progressive = false, bool grey = false) {
    const std::u16string in = scratch_path("in.jpg");
    const std::u16string out = scratch_path("out.jpg");
    EXPECT_TRUE(write_bytes(in, source));
    JpegTransformContext context;
    init_codec_context(&context, 0);
    jpeg_transform_reset(&context);
    jpeg_set_transform(&context, kind, trim ? 1 : 0, marker_copy, progressive ? 1 : 0, grey ? 1 : 0);
    Outcome o;
    o.ok = jpeg_transform_file(&context, in, out);
    o.error = context.error;
    o.width = context.state.output_width;
    o.height = context.state.output_height;
    // The output is closed by the transform; the release closes the source once more safely.
    EXPECT_FALSE(context.output_file.is_open());
    jpeg_transform_release(&context);
    jpeg_transform_release(&context);
    // The output is read only on success, since out.jpg may still hold an earlier call's result.
    if (o.ok) {
        EXPECT_TRUE(read_bytes(out, &o.file));
    }
    return o;
}

// Kinds 0 to 6 index want, and kind 6 maps to no transform just like kind 0. The call takes kind,
// trim 0, marker copy 1, progressive 1 and grey 0, and each value given must reach the state as
// passed.
TEST(JpegTransform, KindsMapToCodes) {
    const int32_t want[] = {kJpegTransformNone,  kJpegRotate90,     kJpegRotate180,    kJpegRotate270,
                            kJpegFlipHorizontal, kJpegFlipVertical, kJpegTransformNone};
    for (int32_t kind = 0; kind <= 6; ++kind) {
        JpegTransformContext context;
        jpeg_set_transform(&context, kind, 0, 1, 1, 0);
        EXPECT_EQ(context.state.transform_code, want[kind]) << kind;
        EXPECT_EQ(context.state.marker_copy, 1);
        EXPECT_EQ(context.state.progressive, 1);
        EXPECT_EQ(context.state.trim, 0);
    }
    // After a reset the defaults are copy all markers, trim on and no transform.
    JpegTransformContext context;
    jpeg_transform_reset(&context);
    EXPECT_EQ(context.state.marker_copy, kJpegCopyAll);
    EXPECT_EQ(context.state.trim, 1);
    EXPECT_EQ(context.state.transform_code, kJpegTransformNone);
}

struct SizeCase {
    int32_t kind;
    bool trim;
    int32_t width, height;
};

TEST(JpegTransform, OutputSizesWithAndWithoutTrim) {
    // 100x75 at 4:2:0: the iMCU is 16x16, so 6 whole columns and 4 whole rows.
    const std::vector<uint8_t> source = encode(make_picture(100, 75));
    // Only edges that a kind moves to the top or left lose their partial iMCU. Kind 1 sends the 11
    // partial bottom rows to the left, so width 75 becomes 64 while height stays 100. Kind 2 moves
    // both partial edges, giving 96x64. Kind 3 moves the 4 partial right columns to the top,
    // giving 75x96.
    const SizeCase cases[] = {
        {1, false, 75, 100}, {1, true, 64, 100}, {2, false, 100, 75}, {2, true, 96, 64},  {3, false, 75, 100},
        {3, true, 75, 96},   {4, true, 96, 75},  {5, true, 100, 64},  {0, true, 100, 75},
    };
    for (const SizeCase& c : cases) {
        const Outcome o = transform(source, c.kind, c.trim);
        ASSERT_TRUE(o.ok) << c.kind;
        EXPECT_EQ(o.width, c.width) << c.kind << " trim " << c.trim;
        EXPECT_EQ(o.height, c.height) << c.kind << " trim " << c.trim;
        // Decoding confirms that the header sizes the transform reports are the sizes the reader
        // sees.
        Decoded d;
        decode(o.file, &d);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.image.info.width, c.width);
        EXPECT_EQ(d.image.info.height, c.height);
    }
}

TEST(JpegTransform, RotationMovesPixelsWhereTheyBelong) {
    // 1x1 sampling and a multiple of 8: every block moves, so pixels follow exactly.
    EncodeOptions options;
    options.sampling = 2;
    options.quality = 95;
    const std::vector<uint8_t> source = encode(make_picture(32, 16), options);
    Decoded original;
    decode(source, &original);
    ASSERT_TRUE(original.ok);
    const int32_t w = 32;
    const int32_t h = 16;
    // Pixel (x, y) from the top of the source, and where each kind puts it.
    auto src = [&](int32_t x, int32_t y) { return original.image.pixels + (h - 1 - y) * 96 + x * 3; };
    struct Kind {
        int32_t kind, out_w, out_h;
    };
    // Kinds 1 and 3 swap the 32x16 source to 16x32, and the other kinds keep its size.
    for (const Kind k : {Kind{1, h, w}, Kind{2, w, h}, Kind{3, h, w}, Kind{4, w, h}, Kind{5, w, h}}) {
        const Outcome o = transform(source, k.kind, false);
        ASSERT_TRUE(o.ok);
        Decoded d;
        decode(o.file, &d);
        ASSERT_TRUE(d.ok);
        // Output rows are padded to 4 bytes; both 16 and 32 pixel widths give strides with no
        // padding (48 and 96).
        const int32_t stride = (k.out_w * 3 + 3) & ~3;
        int worst = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Maps source (x, y) to its output place. For kind 1 the source's top-left pixel
                // (0, 0) goes to (15, 0), the top-right corner of the 16-wide output.
                int32_t ox = x;
                int32_t oy = y;
                switch (k.kind) {
                    case 1:
                        ox = h - 1 - y;
                        oy = x;
                        break;
                    case 2:
                        ox = w - 1 - x;
                        oy = h - 1 - y;
                        break;
                    case 3:
                        ox = y;
                        oy = w - 1 - x;
                        break;
                    case 4: ox = w - 1 - x; break;
                    case 5: oy = h - 1 - y; break;
                }
                // Converts the top-based oy to a bottom-up row, as src does.
                const uint8_t* p = d.image.pixels + (k.out_h - 1 - oy) * stride + ox * 3;
                // worst keeps the largest per-channel difference over the whole image.
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - src(x, y)[c]));
            }
        // The IDCT rounds a mirrored block slightly differently.
        EXPECT_LE(worst, 2) << "kind " << k.kind;
    }
}

// 10x10 at the default 2x2 sampling holds no whole 16x16 iMCU, so a horizontal flip has no block
// it can move, trimmed or not.
TEST(JpegTransform, NoWholeImcuLeavesPixelsAlone) {
    const std::vector<uint8_t> source = encode(make_picture(10, 10));
    Decoded original;
    decode(source, &original);
    for (bool trim : {false, true}) {
        const Outcome o = transform(source, 4, trim);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.width, 10);
        EXPECT_EQ(o.height, 10);
        Decoded d;
        decode(o.file, &d);
        ASSERT_TRUE(d.ok);
        // Each row is 30 bytes padded to 32, and all 10 rows are compared at once.
        EXPECT_EQ(std::vector<uint8_t>(d.image.pixels, d.image.pixels + 32 * 10),
                  std::vector<uint8_t>(original.image.pixels, original.image.pixels + 32 * 10));
    }
}

TEST(JpegTransform, Rotate90Then270IsTheIdentityOnAlignedFiles) {
    for (int32_t sampling : {0, 1, 2}) {
        // Quality 85 with each sampling. 48x32 is a multiple of 16 both ways, so no sampling
        // leaves a partial iMCU.
        const std::vector<uint8_t> source = encode(make_picture(48, 32), EncodeOptions{85, sampling});
        const Outcome turned = transform(source, 1, false);
        ASSERT_TRUE(turned.ok);
        const Outcome back = transform(turned.file, 3, false);
        const Outcome same = transform(source, 0, false);
        ASSERT_TRUE(back.ok);
        ASSERT_TRUE(same.ok);
        // Both are the source's coefficients coded with optimised tables.
        EXPECT_EQ(back.file, same.file) << sampling;
    }
}

TEST(JpegTransform, ProgressiveAndGreyOutput) {
    const std::vector<uint8_t> source = encode(make_picture(24, 24));
    const Outcome progressive = transform(source, 0, false, kJpegCopyNone, true);
    ASSERT_TRUE(progressive.ok);
    // 0xC2 is the progressive SOF marker.
    EXPECT_NE(find_marker(progressive.file, 0xC2), -1);
    Decoded p;
    decode(progressive.file, &p);
    // The decoder reports the scan mode through its context state.
    EXPECT_EQ(p.info.state.progressive, 1);

    // Kind 2 with trim and grey output.
    const Outcome grey = transform(source, 2, true, kJpegCopyNone, false, true);
    ASSERT_TRUE(grey.ok);
    // In a baseline SOF the component count follows marker, length, precision, height and width at
    // offset 9. The first component's quantisation table selector sits at offset 12.
    const int64_t sof = find_marker(grey.file, 0xC0);
    ASSERT_GT(sof, 0);
    EXPECT_EQ(grey.file[sof + 9], 1);   // one component
    EXPECT_EQ(grey.file[sof + 12], 0);  // luminance table 0
    Decoded g;
    decode(grey.file, &g);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.image.info.bit_count, 8);

    // A CMYK source cannot be turned grey. The refusal comes through the library's message, and
    // the context error stays kCodecOk.
    const uint8_t cmyk[4] = {1, 2, 3, 4};
    const Outcome refused = transform(encode_cmyk(16, 16, cmyk), 0, false, kJpegCopyNone, false, true);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, kCodecOk);
    EXPECT_EQ(std::u16string(g_jpeg_error_text), u"Unsupported color conversion request");
}

TEST(JpegTransform, MarkerCopyOptions) {
    EncodeOptions options;
    options.comment = "note";
    // The comment option gives the source a COM (0xFE) segment.
    std::vector<uint8_t> source = encode(make_picture(16, 16), options);
    // An Exif-like APP1 after the JFIF header.
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0};
    // Offset 20 is past SOI and the JFIF APP0, which is 18 bytes with its marker. The assertion
    // below checks that the APP1 lands between APP0 and COM.
    source.insert(source.begin() + 20, app1.begin(), app1.end());
    const std::vector<uint8_t> list = marker_list(source);
    const std::vector<uint8_t> head(list.begin(), list.begin() + 3);
    ASSERT_EQ(head, (std::vector<uint8_t>{0xE0, 0xE1, 0xFE}));
    struct Case {
        int32_t copy;
        bool app1, com;
    };
    // None copies neither segment, comments copies COM only, and all copies both APP1 and COM.
    for (const Case c : {Case{kJpegCopyNone, false, false}, Case{kJpegCopyComments, false, true},
                         Case{kJpegCopyAll, true, true}}) {
        const Outcome o = transform(source, 1, true, c.copy);
        ASSERT_TRUE(o.ok);
        const std::vector<uint8_t> markers = marker_list(o.file);
        int app0 = 0;
        // The source's APP0 must never be copied next to the one the writer makes.
        for (uint8_t m : markers) app0 += m == 0xE0;
        EXPECT_EQ(app0, 1) << c.copy;  // the output's own JFIF header only
        EXPECT_EQ(markers[0], 0xE0);
        EXPECT_EQ(find_marker(o.file, 0xE1) != -1, c.app1) << c.copy;
        EXPECT_EQ(find_marker(o.file, 0xFE) != -1, c.com) << c.copy;
        if (c.app1) {
            const int64_t at = find_marker(o.file, 0xE1);
            // A copied APP1 keeps all 10 bytes, its length field included.
            EXPECT_EQ(std::vector<uint8_t>(o.file.begin() + at, o.file.begin() + at + 10), app1);
        }
    }
}

// A frame over the reader's limit is refused before anything is written, whatever the kind:
// the transform of a 1x54273 frame would otherwise come out as a 1x54272 file that the reader
// refuses in its turn. The frames at the limit still transform.
TEST(JpegTransform, FramesTheReaderRefusesAreRefusedBeforeTheDestinationIsMade) {
    const std::vector<uint8_t> jpeg = encode(make_picture(1, 16));
    const int64_t sof = find_marker(jpeg, 0xC0);
    ASSERT_GT(sof, 0);
    struct Case {
        uint16_t width, height;
        int32_t kind;
        bool ok;
    };
    // A 54273-row frame is refused even for kinds 0 and 2. 25001 in either dimension is refused
    // for kinds 5, 4 and 1, while 25000 still transforms.
    const Case cases[] = {
        {1, 54273, 2, false}, {1, 54273, 0, false}, {1, 25001, 5, false}, {25001, 16, 4, false},
        {1, 25001, 1, false}, {1, 25000, 2, true},  {25000, 16, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " kind " +
                     std::to_string(c.kind));
        std::vector<uint8_t> patched = jpeg;
        // SOF stores height and then width, both big-endian, from offset 5.
        patched[sof + 5] = static_cast<uint8_t>(c.height >> 8);
        patched[sof + 6] = static_cast<uint8_t>(c.height);
        patched[sof + 7] = static_cast<uint8_t>(c.width >> 8);
        patched[sof + 8] = static_cast<uint8_t>(c.width);
        const std::u16string in = scratch_path("tall.jpg");
        const std::u16string out = scratch_path("tall_out.jpg");
        ASSERT_TRUE(write_bytes(in, patched));
        (void)file_delete(out);
        JpegTransformContext context;
        init_codec_context(&context, 0);
        jpeg_transform_reset(&context);
        jpeg_set_transform(&context, c.kind, 1, kJpegCopyAll, 0, 0);
        const bool ok = jpeg_transform_file(&context, in, out);
        const int32_t error = context.error;
        jpeg_transform_release(&context);
        EXPECT_EQ(ok, c.ok);
        std::vector<uint8_t> written;
        EXPECT_EQ(read_bytes(out, &written), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, kCodecUnsupported);
            // A refused frame never sets an output size.
            EXPECT_EQ(context.state.output_width, 0);
            continue;
        }
        // What the transform wrote, the reader takes.
        Decoded back;
        decode(written, &back);
        EXPECT_TRUE(back.ok);
    }
}

// The destination would be created over the source while the source is mapped for the read:
// under any spelling of its name the source is refused as a destination, before it is touched.
TEST(JpegTransform, TheSourceIsRefusedAsTheDestinationUnderAnySpelling) {
    const std::vector<uint8_t> source = encode(make_picture(20, 12));
    const std::u16string in = scratch_path("own.jpg");
    ASSERT_TRUE(write_bytes(in, source));
    // Splits the scratch path after its last separator into folder and file name.
    const size_t name_at = in.find_last_of(u"/\\") + 1;
    const std::u16string folder = in.substr(0, name_at);
    const std::u16string name = in.substr(name_at);
#ifdef _WIN32
    std::u16string capitals = name;
    for (char16_t& c : capitals)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // On Windows the same file is also named through a "." component and with an uppercase name.
    const std::u16string spellings[] = {in, folder + u".\\" + name, folder + capitals};
#else
    // Elsewhere a symbolic link and a hard link give two more names for the same file.
    const std::u16string symbolic = scratch_path("symbolic.jpg");
    const std::u16string hard = scratch_path("hard.jpg");
    ASSERT_EQ(symlink(utf16_to_utf8(in).c_str(), utf16_to_utf8(symbolic).c_str()), 0);
    ASSERT_EQ(link(utf16_to_utf8(in).c_str(), utf16_to_utf8(hard).c_str()), 0);
    const std::u16string spellings[] = {in, folder + u"./" + name, symbolic, hard};
#endif
    for (const std::u16string& destination : spellings) {
        SCOPED_TRACE(utf16_to_utf8(destination));
        // transform_jpeg with default options is the one-call entry that returns its own result
        // record.
        const JpegTransformResult result = transform_jpeg(in, destination, JpegTransformOptions());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, kCodecCreateFailed);
        std::vector<uint8_t> after;
        ASSERT_TRUE(read_bytes(in, &after));
        // The source bytes must match exactly after each refused attempt.
        ASSERT_TRUE(after == source) << "the source was changed";
    }
}

TEST(JpegTransform, FailuresAndEveryPrefix) {
    JpegTransformContext context;
    init_codec_context(&context, 0);
    jpeg_transform_reset(&context);
    // A missing source fails as a read failure before any output is made.
    EXPECT_FALSE(jpeg_transform_file(&context, scratch_path("missing.jpg"), scratch_path("o.jpg")));
    EXPECT_EQ(context.error, kCodecReadFailed);
    jpeg_transform_release(&context);

    const std::vector<uint8_t> source = encode(make_picture(20, 12));
    const std::u16string in = scratch_path("src.jpg");
    ASSERT_TRUE(write_bytes(in, source));
    jpeg_transform_reset(&context);
    // A destination in a folder that does not exist fails at creation.
    EXPECT_FALSE(jpeg_transform_file(&context, in, scratch_path("no-folder/o.jpg")));
    EXPECT_EQ(context.error, kCodecCreateFailed);
    jpeg_transform_release(&context);
#ifndef _WIN32
    jpeg_transform_reset(&context);
    // Writes to /dev/full fail for lack of space, so the failure is a save failure and the output
    // file is closed.
    EXPECT_FALSE(jpeg_transform_file(&context, in, u"/dev/full"));
    EXPECT_EQ(context.error, kCodecSaveFailed);
    EXPECT_FALSE(context.output_file.is_open());
    jpeg_transform_release(&context);
#endif
    // Every prefix transforms or fails with the library's message; nothing crashes or leaks.
    for (size_t n = 1; n < source.size(); ++n) {
        const Outcome o = transform(
            std::vector<uint8_t>(source.begin(), source.begin() + static_cast<int64_t>(n)), 1, false);
        if (!o.ok) {
            EXPECT_TRUE(o.error != kCodecOk || g_jpeg_error_text[0] != 0) << n;
        }
    }
}

}  // namespace
