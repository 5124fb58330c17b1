#include "dialogs/core/batch_pipeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "codecs/file_io.h"
#include "common/utf16.h"
#include "dialogs/core/batch_naming.h"
#include "tests/dialogs/batch_pixel_seam.h"
#include "tests/dialogs/batch_transparency_fixtures.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

// A 24-bit picture with smooth ramps and a few hard edges, at a width that is not a multiple
// of 4.
BatchImage test_picture(int32_t width, int32_t height) {
    BatchImage image;
    image.width = width;
    image.height = height;
    image.bits = 24;
    const int64_t stride = batch_stride(width, 24);
    image.pixels.assign(size_t(stride * height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[size_t(y * stride + x * 3)];
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = uint8_t((x / 5 + y / 5) % 2 ? 220 : 30);
        }
    return image;
}

BatchSettings settings_for(int32_t format, int32_t depth) {
    BatchSettings s;
    s.format = format;
    s.bit_depth = depth;
    return s;
}

std::u16string write_source(const BatchImage& image, int32_t format, const std::string& name) {
    BatchJob job;
    EXPECT_TRUE(job.alloc_batch_job(settings_for(format, 0)));
    const std::u16string path = unique_scratch_path(name);
    EXPECT_TRUE(job.write(image, path, ""));
    return path;
}

#ifndef _WIN32
// "mode width height bits" of a file as Pillow and the file's own header fields see it.
std::string reference_facts(const std::u16string& path) {
    static const char kScript[] =
        "import sys\n"
        "from PIL import Image\n"
        "p = sys.argv[1]; d = open(p, 'rb').read(); im = Image.open(p); im.load()\n"
        "f = im.format\n"
        "if f == 'BMP': b = d[28] | d[29] << 8\n"
        "elif f == 'PNG': b = d[24] * {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[d[25]]\n"
        "elif f == 'JPEG': b = 8 * len(im.getbands())\n"
        "elif f == 'TIFF': b = sum(im.tag_v2.get(258, (1,)) if isinstance(im.tag_v2.get(258), tuple) else "
        "(im.tag_v2.get(258, 1),))\n"
        "else: b = (d[10] & 7) + 1 if d[10] & 0x80 else 0\n"
        "print(f, im.mode, im.size[0], im.size[1], b)\n";
    const std::string command = "/usr/bin/python3 -c \"$(cat <<'PYEOF'\n" + std::string(kScript) +
                                "PYEOF\n)\" '" + utf16_to_utf8(path) + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool tool_accepts(const std::string& tool, const std::u16string& path) {
    return std::system((tool + " '" + utf16_to_utf8(path) + "' > /dev/null 2>&1").c_str()) == 0;
}
#endif

// Every format and bit-depth setting the pages allow gives a file that decodes at the depth the
// writer table names: read back by the job's own loader, and natively by tools nobody here wrote.
TEST(BatchPipeline, EveryFormatAndDepthRowWritesADecodableFile) {
    struct Row {
        int32_t format;
        int32_t depth;
        int32_t file_bits;      // in the file: bits per pixel
        const char* reference;  // Pillow's format and mode, and the header's bits
        const char* tool;
    };
    const Row rows[] = {
        {kBatchFormatBmp, 0, 24, "BMP RGB 37 23 24", "true"},
        {kBatchFormatBmp, 1, 24, "BMP RGB 37 23 24", "true"},
        {kBatchFormatBmp, 2, 8, "BMP P 37 23 8", "true"},
        {kBatchFormatBmp, 3, 4, "BMP P 37 23 4", "true"},
        {kBatchFormatBmp, 5, 1, "BMP 1 37 23 1", "true"},
        {kBatchFormatPng, 0, 24, "PNG RGB 37 23 24", "pngcheck"},
        {kBatchFormatPng, 1, 24, "PNG RGB 37 23 24", "pngcheck"},
        {kBatchFormatPng, 2, 8, "PNG P 37 23 8", "pngcheck"},
        {kBatchFormatPng, 3, 4, "PNG P 37 23 4", "pngcheck"},
        {kBatchFormatPng, 4, 2, "PNG P 37 23 2", "pngcheck"},
        {kBatchFormatPng, 5, 1, "PNG P 37 23 1", "pngcheck"},
        {kBatchFormatPng, 6, 8, "PNG L 37 23 8", "pngcheck"},
        {kBatchFormatJpeg, 0, 24, "JPEG RGB 37 23 24", "djpeg -dct int"},
        {kBatchFormatJpeg, 1, 24, "JPEG RGB 37 23 24", "djpeg -dct int"},
        {kBatchFormatJpeg, 6, 8, "JPEG L 37 23 8", "djpeg -dct int"},
        {kBatchFormatTiff, 0, 24, "TIFF RGB 37 23 24", "tiffinfo"},
        {kBatchFormatTiff, 1, 24, "TIFF RGB 37 23 24", "tiffinfo"},
        {kBatchFormatTiff, 2, 8, "TIFF P 37 23 8", "tiffinfo"},
        {kBatchFormatTiff, 3, 4, "TIFF P 37 23 4", "tiffinfo"},
        {kBatchFormatTiff, 5, 1, "TIFF 1 37 23 1", "tiffinfo"},
        {kBatchFormatTiff, 6, 8, "TIFF L 37 23 8", "tiffinfo"},
        {kBatchFormatGif, 0, 8, "GIF P 37 23 8", "giftext"},
        {kBatchFormatGif, 2, 8, "GIF P 37 23 8", "giftext"},
        {kBatchFormatGif, 3, 4, "GIF P 37 23 4", "giftext"},
        {kBatchFormatGif, 4, 2, "GIF P 37 23 2", "giftext"},
        {kBatchFormatGif, 5, 1, "GIF P 37 23 1", "giftext"},
    };
    const std::u16string source = write_source(test_picture(37, 23), kBatchFormatBmp, "batch_src.bmp");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reference);
        BatchJob job;
        ASSERT_TRUE(job.alloc_batch_job(settings_for(r.format, r.depth)));
        std::string extension;
        for (const char16_t* e = batch_output_extension(r.format); *e; ++e) extension += char(*e);
        const std::u16string out = unique_scratch_path("batch_row" + extension);
        const BatchFileResult result = job.convert_to_temp(source, out, "");
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.width, 37);
        EXPECT_EQ(result.height, 23);
        BatchImage back;
        ASSERT_TRUE(job.load_batch_image(out, &back));
        EXPECT_EQ(back.width, 37);
        EXPECT_EQ(back.height, 23);
#ifndef _WIN32
        EXPECT_EQ(reference_facts(out), r.reference);
        EXPECT_TRUE(tool_accepts(r.tool, out));
#endif
        (void)r.file_bits;
    }
}

// A JPEG written by a job as top-down RGB: natively as djpeg decodes it, under Wine as the
// program's own reader does; empty when it cannot be read.
batch_transparency::RgbRows decoded_jpeg(const std::u16string& path) {
    batch_transparency::RgbRows rgb;
#ifndef _WIN32
    std::string ppm;
    if (FILE* pipe = popen(("djpeg -dct int -ppm '" + utf16_to_utf8(path) + "' 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ppm.append(buffer, got);
        pclose(pipe);
    }
    // djpeg writes "P6", the width, the height and 255, each after white space, one white-space
    // byte, then the rows.
    int width = 0, height = 0, maximum = 0, header = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &header) == 3 &&
        maximum == 255 && size_t(header) + 1 + size_t(width) * size_t(height) * 3 == ppm.size())
        rgb.assign(ppm.begin() + header + 1, ppm.end());
#else
    BatchJob job;
    BatchImage image;
    if (!job.alloc_batch_job(settings_for(kBatchFormatBmp, 0)) || !job.load_batch_image(path, &image) ||
        image.bits != 24)
        return rgb;
    const int64_t stride = batch_stride(image.width, 24);
    for (int32_t y = image.height - 1; y >= 0; --y)
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.pixels[size_t(y * stride + x * 3)];
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
#endif
    return rgb;
}

// PNG and GIF sources are read with the display options the job was given, as the browser's
// readers are: clear pixels take the background colour and translucent ones are blended onto
// it, or with transparency off the colours stored under them come through.
TEST(BatchPipeline, TransparentSourcesConvertWithTheDisplayOptions) {
    using namespace batch_transparency;
    const std::u16string png = unique_scratch_path("clear_disc.png");
    const std::u16string gif = unique_scratch_path("keyed.gif");
    ASSERT_TRUE(write_bytes(png, rgba_disc_png()));
    ASSERT_TRUE(write_bytes(gif, keyed_gif()));
    const Rgb white = {255, 255, 255};
    const Rgb chosen = {200, 120, 40};
    const ReaderDisplayOptions defaults;
    ReaderDisplayOptions own_colour;
    own_colour.use_file_background = 0;
    own_colour.background_colour = colour_ref(chosen);
    ReaderDisplayOptions no_transparency;
    no_transparency.apply_transparency = 0;
    no_transparency.use_file_background = 0;
    no_transparency.background_colour = colour_ref(chosen);
    struct Case {
        const char* name;
        const std::u16string* source;
        ReaderDisplayOptions options;
        Rgb corner, middle;
    };
    const Case cases[] = {
        {"PNG, defaults", &png, defaults, white, over(kDiscColour, kDiscAlpha, white)},
        {"PNG, a background colour", &png, own_colour, chosen, over(kDiscColour, kDiscAlpha, chosen)},
        {"PNG, transparency off", &png, no_transparency, kStoredUnderClear, kDiscColour},
        // The file's own background colour stands behind the transparent one unless it is
        // turned off.
        {"GIF, defaults", &gif, defaults, kGifFileBackground, kGifSquare},
        {"GIF, a background colour", &gif, own_colour, chosen, kGifSquare},
        {"GIF, transparency off", &gif, no_transparency, kGifTransparent, kGifSquare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchJob job;
        ASSERT_TRUE(job.alloc_batch_job(settings_for(kBatchFormatJpeg, 0)));
        job.set_display_options_reader([&c] { return c.options; });
        const std::u16string out = unique_scratch_path("transparent_out.jpg");
        const BatchFileResult result = job.convert_to_temp(*c.source, out, "");
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(compare_regions(decoded_jpeg(out), c.corner, c.middle), "");
    }
}

TEST(BatchPipeline, StepsChangeTheSizeAsTheSettingsSay) {
    struct Case {
        int32_t rotation, reduce_mode, reduce_size;
        bool trim;
        int32_t width, height;
    };
    const Case cases[] = {
        {1, 0, 0, false, 23, 37},  {2, 0, 0, false, 37, 23},  {3, 0, 0, false, 23, 37},
        {0, 3, 20, false, 20, 12}, {1, 3, 20, false, 12, 20}, {0, 1, 10, true, 6, 3},
    };
    const std::u16string source = write_source(test_picture(37, 23), kBatchFormatPng, "batch_steps.png");
    for (const Case& c : cases) {
        BatchSettings s = settings_for(kBatchFormatPng, 0);
        s.rotation = c.rotation;
        s.reduce_mode = c.reduce_mode;
        s.reduce_size = c.reduce_size;
        s.trim_on = c.trim;
        s.trim = {1, 2, 3, 1};
        BatchJob job;
        ASSERT_TRUE(job.alloc_batch_job(s));
        const std::u16string out = unique_scratch_path("batch_steps_out.png");
        const BatchFileResult result = job.convert_to_temp(source, out, "");
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.width, c.width) << c.rotation << "/" << c.reduce_mode;
        EXPECT_EQ(result.height, c.height) << c.rotation << "/" << c.reduce_mode;
    }
    BatchSettings s = settings_for(kBatchFormatPng, 0);
    s.trim_on = 1;
    s.trim = {20, 0, 17, 0};
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    EXPECT_FALSE(job.convert_to_temp(source, unique_scratch_path("batch_trim_none.png"), "").ok);
}

TEST(BatchPipeline, RotationMovesPixelsClockwise) {
    BatchImage image = test_picture(5, 3);
    const BatchImage before = image;
    ASSERT_TRUE(batch_rotate(&image, 1));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 5);
    // Rows are bottom-up: the source's top-left pixel lands at the top-right.
    const int64_t src_stride = batch_stride(5, 24);
    const int64_t dst_stride = batch_stride(3, 24);
    const uint8_t* top_left = &before.pixels[size_t(2 * src_stride)];
    const uint8_t* top_right = &image.pixels[size_t(4 * dst_stride + 2 * 3)];
    EXPECT_EQ(std::vector<uint8_t>(top_left, top_left + 3), std::vector<uint8_t>(top_right, top_right + 3));
}

TEST(BatchPipeline, JpegSourcesAreScaledInTheDecoder) {
    const std::u16string source = write_source(test_picture(400, 300), kBatchFormatJpeg, "batch_big.jpg");
    BatchSettings s = settings_for(kBatchFormatPng, 0);
    s.reduce_mode = kBatchReduceLongSide;
    s.reduce_size = 100;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    BatchImage image;
    ASSERT_TRUE(job.load_batch_image(source, &image));
    EXPECT_EQ(image.width, 200);  // 1/2: the largest scale that keeps both sides at least 100
    EXPECT_EQ(image.height, 150);
    ASSERT_TRUE(job.process_batch_image(&image));
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 75);
}

// A flat image has no range to stretch: auto-correction leaves it as it is.
TEST(BatchPipeline, AutoCorrectionLeavesAFlatImageAlone) {
    BatchImage flat;
    flat.width = 9;
    flat.height = 4;
    flat.bits = 24;
    flat.pixels.assign(size_t(batch_stride(9, 24) * 4), 128);
    const std::u16string source = write_source(flat, kBatchFormatBmp, "batch_flat.bmp");
    BatchSettings s = settings_for(kBatchFormatBmp, 0);
    s.auto_levels = 1;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    BatchImage image;
    ASSERT_TRUE(job.load_batch_image(source, &image));
    ASSERT_TRUE(job.process_batch_image(&image));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t i = 0; i < 27; ++i) ASSERT_EQ(image.pixels[size_t(y * batch_stride(9, 24) + i)], 128);

    // A picture with a range is stretched to the full range.
    BatchImage ramp = test_picture(64, 8);
    for (size_t i = 0; i < ramp.pixels.size(); ++i) ramp.pixels[i] = uint8_t(60 + ramp.pixels[i] / 4);
    const std::u16string ramp_path = write_source(ramp, kBatchFormatBmp, "batch_ramp.bmp");
    ASSERT_TRUE(job.load_batch_image(ramp_path, &image));
    ASSERT_TRUE(job.process_batch_image(&image));
    uint8_t low = 255, high = 0;
    for (uint8_t v : image.pixels) low = v < low ? v : low, high = v > high ? v : high;
    EXPECT_LE(low, 5);
    EXPECT_GE(high, 250);
}

TEST(BatchPipeline, JpegSizeTargetIsMet) {
    const std::u16string source = write_source(test_picture(300, 200), kBatchFormatBmp, "batch_size.bmp");
    BatchSettings s = settings_for(kBatchFormatJpeg, 0);
    s.jpeg_quality = 100;
    s.size_target_on = 1;
    s.size_target_kb = 4;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    const std::u16string out = unique_scratch_path("batch_size.jpg");
    ASSERT_TRUE(job.convert_to_temp(source, out, "").ok);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_bytes(out, &bytes));
    EXPECT_LE(bytes.size(), 4u * 1024u);
    EXPECT_GT(bytes.size(), 0u);
}

TEST(BatchPipeline, LosslessTransformRotatesIntoANewFileWithTheComment) {
    const std::u16string source = write_source(test_picture(48, 32), kBatchFormatJpeg, "batch_lossless.jpg");
    std::vector<uint8_t> original;
    ASSERT_TRUE(read_bytes(source, &original));
    BatchSettings s = settings_for(kBatchFormatJpegTransform, 0);
    s.rotation = 1;
    s.comment_on = 1;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    const std::u16string out = unique_scratch_path("batch_lossless_out.jpg");
    const std::u16string scratch = unique_scratch_path("batch_lossless_scratch.jpg");
    const BatchFileResult result = job.transform_to_temp(source, out, scratch, "batch note");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.width, 32);
    EXPECT_EQ(result.height, 48);
    std::vector<uint8_t> after;
    ASSERT_TRUE(read_bytes(source, &after));
    EXPECT_EQ(after, original);  // the input is never rewritten
#ifndef _WIN32
    EXPECT_EQ(reference_facts(out), "JPEG RGB 32 48 24");
    FILE* pipe = popen(("rdjpgcom '" + utf16_to_utf8(out) + "'").c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[128] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, pipe));
    pclose(pipe);
    EXPECT_EQ(std::string(line), "batch note\n");
#endif
    // An empty comment writes no comment segment.
    const std::u16string bare = unique_scratch_path("batch_lossless_bare.jpg");
    ASSERT_TRUE(job.transform_to_temp(source, bare, scratch, "").ok);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_bytes(bare, &bytes));
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            break;
        else
            ASSERT_FALSE(bytes[i] == 0xFF && bytes[i + 1] == 0xFE) << "comment segment at " << i;
}

#ifndef _WIN32
// The original date of the file as exiftool reads it, turned into a name base.
std::u16string exiftool_date_base(const std::u16string& path) {
    FILE* pipe = popen(("exiftool -s3 -DateTimeOriginal '" + utf16_to_utf8(path) + "'").c_str(), "r");
    if (!pipe) return {};
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::u16string base;
    for (const char* c = line; got && *c && *c != '\n'; ++c) {
        if (*c == ' ')
            base += u'_';
        else if (*c != ':')
            base += char16_t(*c);
    }
    return base;
}
#endif

// In the Exif-date naming mode the job gives the date of each JPEG file it converted or
// transformed, and nothing for a file without one; the name check's read answers whether the
// file is there.
TEST(BatchPipeline, ExifDatesAreReadForTheirNamingModeOnly) {
    const std::u16string dated = fixture_path("jpeg/exif_le.jpg");
    const std::u16string plain = write_source(test_picture(20, 10), kBatchFormatPng, "batch_undated.png");
    const std::u16string out = unique_scratch_path("batch_exif_out.jpg");
    const std::u16string scratch = unique_scratch_path("batch_exif_scratch.jpg");
    std::u16string expected = u"20210304_050607";
#ifndef _WIN32
    expected = exiftool_date_base(dated);
    ASSERT_EQ(expected.size(), 15u);
#endif
    for (const int32_t format : {kBatchFormatJpeg, kBatchFormatPng, kBatchFormatJpegTransform}) {
        SCOPED_TRACE(format);
        BatchSettings s = settings_for(format, 0);
        s.naming_mode = kBatchNameFromExif;
        BatchJob job;
        ASSERT_TRUE(job.alloc_batch_job(s));
        const BatchFileResult result = format == kBatchFormatJpegTransform
                                           ? job.transform_to_temp(dated, out, scratch, "")
                                           : job.convert_to_temp(dated, out, "");
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(job.exif_date_base(), expected);
        EXPECT_EQ(batch_output_name(s, u"dsc.jpg", 0, job.exif_date_base()),
                  expected + batch_output_extension(format));
        if (format != kBatchFormatJpegTransform) {
            ASSERT_TRUE(job.convert_to_temp(plain, out, "").ok);
            EXPECT_EQ(job.exif_date_base(), u"");
        }
        EXPECT_TRUE(job.read_exif_for_naming(dated));
        EXPECT_EQ(job.exif_date_base(), expected);
        EXPECT_TRUE(job.read_exif_for_naming(plain));
        EXPECT_EQ(job.exif_date_base(), u"");
        EXPECT_FALSE(job.read_exif_for_naming(unique_scratch_path("batch_exif_gone.jpg")));
    }
    // Another naming mode reads no date.
    BatchSettings s = settings_for(kBatchFormatJpeg, 0);
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    ASSERT_TRUE(job.convert_to_temp(dated, out, "").ok);
    EXPECT_EQ(job.exif_date_base(), u"");
    EXPECT_TRUE(job.read_exif_for_naming(dated));
    EXPECT_EQ(job.exif_date_base(), u"");
}

}  // namespace

namespace {

struct Stats {
    double mean = 0;
    double spread = 0;  // mean distance from the mean
    bool grey = true;   // every pixel has blue = green = red
};

Stats stats_of(const BatchImage& image) {
    Stats s;
    const int64_t stride = batch_stride(image.width, 24);
    std::vector<int> values;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.pixels[size_t(y * stride + x * 3)];
            if (p[0] != p[1] || p[1] != p[2]) s.grey = false;
            values.insert(values.end(), {p[0], p[1], p[2]});
        }
    for (int v : values) s.mean += v;
    s.mean /= double(values.size());
    for (int v : values) s.spread += v > s.mean ? v - s.mean : s.mean - v;
    s.spread /= double(values.size());
    return s;
}

BatchImage processed(BatchSettings s, const BatchImage& picture) {
    const std::u16string source = write_source(picture, kBatchFormatBmp, "batch_colour.bmp");
    BatchJob job;
    EXPECT_TRUE(job.alloc_batch_job(s));
    BatchImage image;
    EXPECT_TRUE(job.load_batch_image(source, &image));
    EXPECT_TRUE(job.process_batch_image(&image));
    return image;
}

TEST(BatchPipeline, ColourStepsMoveThePictureTheWayTheirNamesSay) {
    const BatchImage picture = test_picture(40, 30);
    const Stats plain = stats_of(picture);
    BatchSettings s = settings_for(kBatchFormatBmp, 0);

    BatchSettings brighter = s;
    brighter.brightness_on = 1;
    brighter.brightness = 60;
    EXPECT_GT(stats_of(processed(brighter, picture)).mean, plain.mean + 10);

    BatchSettings darker = s;
    darker.brightness_on = 1;
    darker.brightness = -60;
    EXPECT_LT(stats_of(processed(darker, picture)).mean, plain.mean - 10);

    BatchSettings flatter = s;
    flatter.contrast_on = 1;
    flatter.contrast = -80;
    EXPECT_LT(stats_of(processed(flatter, picture)).spread, plain.spread * 0.6);

    BatchSettings steeper = s;
    steeper.contrast_on = 1;
    steeper.contrast = 50;
    EXPECT_GT(stats_of(processed(steeper, picture)).spread, plain.spread * 1.2);

    BatchSettings grey = s;
    grey.saturation_on = 1;
    grey.saturation = -255;
    EXPECT_FALSE(plain.grey);
    EXPECT_TRUE(stats_of(processed(grey, picture)).grey);

    // A hue turn changes colours but leaves a grey picture grey.
    BatchSettings turned = s;
    turned.hue_on = 1;
    turned.hue = 120;
    EXPECT_NE(processed(turned, picture).pixels, picture.pixels);
    BatchImage grey_picture = picture;
    grey_picture.pixels.assign(grey_picture.pixels.size(), 90);
    EXPECT_EQ(processed(turned, grey_picture).pixels, grey_picture.pixels);
}

TEST(BatchPipeline, SharpenRaisesEdgesAndSkipsTinyImages) {
    BatchImage edge;
    edge.width = 20;
    edge.height = 12;
    edge.bits = 24;
    const int64_t stride = batch_stride(20, 24);
    edge.pixels.assign(size_t(stride * 12), 0);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int c = 0; c < 3; ++c) edge.pixels[size_t(y * stride + x * 3 + c)] = x < 10 ? 80 : 170;
    BatchSettings s = settings_for(kBatchFormatBmp, 0);
    s.sharpen = 3;
    const BatchImage sharp = processed(s, edge);
    const int64_t row = 6 * stride;
    EXPECT_LT(sharp.pixels[size_t(row + 9 * 3)], 80);    // the dark side of the edge gets darker
    EXPECT_GT(sharp.pixels[size_t(row + 10 * 3)], 170);  // the light side lighter
    EXPECT_EQ(sharp.pixels[size_t(row + 2 * 3)], 80);    // flat parts stay
    EXPECT_EQ(sharp.pixels[size_t(row + 17 * 3)], 170);

    BatchImage narrow = edge;
    narrow.width = 4;
    narrow.pixels.assign(size_t(batch_stride(4, 24) * 12), 0);
    for (size_t i = 0; i < narrow.pixels.size(); ++i) narrow.pixels[i] = uint8_t(i * 37);
    EXPECT_EQ(processed(s, narrow).pixels, narrow.pixels);
}

}  // namespace

namespace {

std::vector<uint8_t> bytes_of(const std::u16string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(read_bytes(path, &bytes));
    return bytes;
}

// The sources of a run, in order: a photograph, a BMP of the same size cut off halfway, whose
// missing rows load as zeros only when its rows start out zero after the photograph filled
// them, and a larger picture that the blocks have to grow for.
std::vector<std::u16string> run_sources() {
    const std::u16string photo = write_source(test_picture(320, 240), kBatchFormatJpeg, "pool_photo.jpg");
    const std::u16string full = write_source(test_picture(320, 240), kBatchFormatBmp, "pool_full.bmp");
    std::vector<uint8_t> bmp = bytes_of(full);
    bmp.resize(bmp.size() / 2);
    const std::u16string cut = unique_scratch_path("pool_cut.bmp");
    EXPECT_TRUE(write_bytes(cut, bmp));
    BatchImage large = test_picture(400, 310);
    const std::u16string png = write_source(large, kBatchFormatPng, "pool_large.png");
    return {photo, cut, png};
}

}  // namespace

// The pixel blocks of one file serve the next: however many files a run converts, it takes
// fresh memory as often as for its first few, and every output is byte for byte what a job of
// its own writes from fresh memory.
TEST(BatchPipeline, ARunTakesFreshMemoryForItsFirstFilesOnlyAndWritesTheSameBytes) {
    struct Case {
        const char* what;
        int32_t format, depth, rotation, reduce_mode, reduce_size, sharpen, brightness;
    };
    const Case cases[] = {
        {"PNG, full size", kBatchFormatPng, 0, 0, 0, 0, 0, 0},
        {"JPEG, long side 100", kBatchFormatJpeg, 0, 0, kBatchReduceLongSide, 100, 0, 0},
        {"GIF, 8 bits, turned and sharpened", kBatchFormatGif, kBatchDepth8, 1, 0, 0, 2, 0},
        {"TIFF, 8 bits, brighter", kBatchFormatTiff, kBatchDepth8, 0, 0, 0, 0, 40},
    };
    const std::vector<std::u16string> sources = run_sources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchSettings s = settings_for(c.format, c.depth);
        s.rotation = c.rotation;
        s.reduce_mode = c.reduce_mode;
        s.reduce_size = c.reduce_size;
        s.sharpen = c.sharpen;
        s.brightness_on = c.brightness != 0;
        s.brightness = c.brightness;
        std::vector<std::vector<uint8_t>> alone;
        for (size_t i = 0; i < sources.size(); ++i) {
            BatchJob job;
            ASSERT_TRUE(job.alloc_batch_job(s));
            const std::u16string out = unique_scratch_path("pool_alone_" + std::to_string(i));
            ASSERT_TRUE(job.convert_to_temp(sources[i], out, "").ok);
            alone.push_back(bytes_of(out));
        }
        CountingPixelSource seam;
        BatchJob job;
        job.set_pixel_source(&seam);
        ASSERT_TRUE(job.alloc_batch_job(s));
        int64_t after_two_rounds = 0;
        for (int round = 0; round < 6; ++round) {
            for (size_t i = 0; i < sources.size(); ++i) {
                const std::u16string out = unique_scratch_path("pool_run_" + std::to_string(i));
                ASSERT_TRUE(job.convert_to_temp(sources[i], out, "").ok) << round << "/" << i;
                EXPECT_EQ(bytes_of(out), alone[i]) << "round " << round << ", file " << i;
            }
            if (round == 1) after_two_rounds = seam.requests;
        }
        EXPECT_GT(after_two_rounds, 0);
        EXPECT_EQ(seam.requests, after_two_rounds);
        job.free_batch_job();
        EXPECT_EQ(seam.live, 0);
    }
}

// Memory that runs short anywhere in a file, at whichever of its requests, fails that file
// alone: every block it held goes back, and the next file converts as it would have. Only the
// palette search's cache may go without memory, and the file then comes out the same.
TEST(BatchPipeline, AFileThatRunsShortOfMemoryFailsAloneAndGivesEveryBlockBack) {
    const std::u16string big = write_source(test_picture(300, 200), kBatchFormatPng, "short_big.png");
    const std::u16string small = write_source(test_picture(40, 30), kBatchFormatPng, "short_small.png");
    // GIF output holds the loaded rows, their indices and a 24-bit work copy at once.
    const BatchSettings s = settings_for(kBatchFormatGif, kBatchDepth8);
    const std::u16string out = unique_scratch_path("short_out.gif");
    int64_t big_requests = 0;
    std::vector<uint8_t> big_bytes, small_bytes;
    {
        CountingPixelSource seam;
        BatchJob job;
        job.set_pixel_source(&seam);
        ASSERT_TRUE(job.alloc_batch_job(s));
        ASSERT_TRUE(job.convert_to_temp(big, out, "").ok);
        big_requests = seam.requests;
        big_bytes = bytes_of(out);
        ASSERT_TRUE(job.convert_to_temp(small, out, "").ok);
        small_bytes = bytes_of(out);
    }
    ASSERT_GE(big_requests, 4);
    int64_t failed = 0;
    for (int64_t n = 1; n <= big_requests; ++n) {
        SCOPED_TRACE("memory runs short at request " + std::to_string(n) + " of the large file");
        CountingPixelSource seam;
        BatchJob job;
        job.set_pixel_source(&seam);
        ASSERT_TRUE(job.alloc_batch_job(s));
        seam.fail_from = n;
        if (job.convert_to_temp(big, out, "").ok)
            EXPECT_EQ(bytes_of(out), big_bytes);
        else
            ++failed;
        seam.fail_from = 0;
        ASSERT_TRUE(job.convert_to_temp(small, out, "").ok);
        EXPECT_EQ(bytes_of(out), small_bytes);
        job.free_batch_job();
        EXPECT_EQ(seam.live, 0);
    }
    EXPECT_GE(failed, big_requests - 1);
}

// What the job keeps for the next file never makes that file fail: in an address space that
// holds a large picture's blocks and little more, a smaller picture converts after it although
// the large blocks would still be kept.
TEST(BatchPipeline, KeptBlocksNeverStarveTheNextFile) {
    const std::u16string large = write_source(test_picture(1000, 1000), kBatchFormatBmp, "starve_large.bmp");
    const std::u16string small = write_source(test_picture(500, 480), kBatchFormatBmp, "starve_small.bmp");
    BatchSettings s = settings_for(kBatchFormatBmp, 0);
    s.rotation = 1;
    const int64_t large_rows = batch_stride(1000, 24) * 1000;
    CountingPixelSource seam;
    seam.budget_bytes = 2 * large_rows + large_rows / 3;
    BatchJob job;
    job.set_pixel_source(&seam);
    ASSERT_TRUE(job.alloc_batch_job(s));
    const std::u16string out = unique_scratch_path("starve_out.bmp");
    ASSERT_TRUE(job.convert_to_temp(large, out, "").ok);
    EXPECT_GE(seam.live_bytes, 2 * large_rows);
    EXPECT_TRUE(job.convert_to_temp(small, out, "").ok);
    EXPECT_TRUE(job.convert_to_temp(large, out, "").ok);
}

// After a picture whose blocks pass what a job keeps, it keeps no more than that: two blocks
// of a large picture (its rows and their turned copy) are not held for the next file.
TEST(BatchPipeline, ALargePictureLeavesNoMoreThanTheKeptBytesBehind) {
    BatchImage large;
    large.width = 4800;
    large.height = 4800;
    large.bits = 24;
    ASSERT_TRUE(large.pixels.assign(size_t(batch_stride(large.width, 24) * large.height), 77));
    ASSERT_GT(2 * int64_t(large.pixels.size()), kBatchKeptPixelBytes);
    const std::u16string source = write_source(large, kBatchFormatBmp, "kept_large.bmp");
    large.pixels.clear();
    BatchSettings s = settings_for(kBatchFormatBmp, 0);
    s.rotation = 1;
    CountingPixelSource seam;
    BatchJob job;
    job.set_pixel_source(&seam);
    ASSERT_TRUE(job.alloc_batch_job(s));
    const std::u16string out = unique_scratch_path("kept_large_out.bmp");
    ASSERT_TRUE(job.convert_to_temp(source, out, "").ok);
    EXPECT_GT(seam.peak_bytes, kBatchKeptPixelBytes);
    EXPECT_LE(seam.live_bytes, kBatchKeptPixelBytes);
    EXPECT_GT(seam.live_bytes, 0);
    (void)file_delete(source);
    (void)file_delete(out);
}

// A transform whose source frame the reader refuses fails like any failing file, and its
// output is not written: a 1x54273 frame would otherwise come out as 1x54272.
TEST(BatchPipeline, LosslessTransformRefusesAFrameOverTheReadersLimit) {
    const std::u16string made = write_source(test_picture(1, 16), kBatchFormatJpeg, "tall_src.jpg");
    std::vector<uint8_t> jpeg = bytes_of(made);
    size_t sof = 2;
    while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        sof += 2 + size_t((jpeg[sof + 2] << 8) | jpeg[sof + 3]);
    ASSERT_LT(sof + 9, jpeg.size());
    jpeg[sof + 5] = 54273 >> 8;
    jpeg[sof + 6] = 54273 & 0xFF;
    const std::u16string tall = unique_scratch_path("tall.jpg");
    ASSERT_TRUE(write_bytes(tall, jpeg));
    BatchSettings s = settings_for(kBatchFormatJpegTransform, 0);
    s.rotation = 2;
    BatchJob job;
    ASSERT_TRUE(job.alloc_batch_job(s));
    const std::u16string out = unique_scratch_path("tall_out.jpg");
    const BatchFileResult result =
        job.transform_to_temp(tall, out, unique_scratch_path("tall_scratch.jpg"), "");
    EXPECT_FALSE(result.ok);
    std::vector<uint8_t> written;
    EXPECT_FALSE(read_bytes(out, &written));
    // The frame at the limit still turns.
    jpeg[sof + 5] = 25000 >> 8;
    jpeg[sof + 6] = 25000 & 0xFF;
    ASSERT_TRUE(write_bytes(tall, jpeg));
    EXPECT_TRUE(job.transform_to_temp(tall, out, unique_scratch_path("tall_scratch.jpg"), "").ok);
}
