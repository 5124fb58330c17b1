// The one call of each writer against the writer's own layer: for every option the call must
// write the very bytes the layer writes when its context is set up by hand, and give back the
// code the context held. Each table changes one option per case, and the files of the cases
// that succeed must all differ, so an option the call dropped or mixed up cannot pass. A call
// that fails leaves no file.
#include "codecs/codec_write.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/bmp/bmp.h"
#include "codecs/file_io.h"
#include "codecs/gif/gif.h"
#include "codecs/jpeg/jpeg.h"
#include "codecs/png/png.h"
#include "codecs/tiff/tiff.h"
#include "tests/codecs/comment_readers.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A bottom-up image with 4-byte padded rows; the palette has repeated entries, which the
// writers that compact or reduce palettes treat differently.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    RgbQuad palette[256] = {};
    Bytes rows;

    // The view points into this Picture's palette and rows, so it is valid only while the Picture
    // is. colour() and indexed() keep theirs for the whole run.
    WriterImage image() const { return WriterImage{width, height, bits, palette, rows.data()}; }
};

// The first palette channel repeats every 40 indices, the second counts down and the third steps
// by 3 modulo 256. Rows are zero-filled first so the padding after each row's data stays 0.
Picture make_picture(int32_t width, int32_t height, int32_t bits) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    for (int i = 0; i < 256; ++i)
        p.palette[i] = RgbQuad{static_cast<uint8_t>((i % 40) * 6), static_cast<uint8_t>(255 - i),
                               static_cast<uint8_t>(i * 3), 0};
    const int64_t stride = stride_for_depth(width, bits);
    p.rows.assign(static_cast<size_t>(stride * height), 0);
    uint32_t seed = 5;
    // Only a row's data bytes are set: width bytes at 8 bits and three per pixel otherwise. For
    // the 13-pixel colour picture that is 39 bytes before the padding.
    for (int32_t y = 0; y < height; ++y)
        for (int64_t i = 0; i < (bits == 8 ? width : 3 * width); ++i) {
            // A gradient with noise, so that dithering and filtering change the result.
            seed = seed * 1103515245u + 12345u;
            p.rows[static_cast<size_t>(y * stride + i)] =
                static_cast<uint8_t>(i * 9 + y * 17 + ((seed >> 16) & 15));
        }
    return p;
}

// 13 × 11 at 24 bits, built once and shared by every test. Its 39 data bytes per row leave padding
// in each row.
const Picture& colour() {
    static const Picture p = make_picture(13, 11, 24);
    return p;
}

// 9 × 7 at 8 bits, for the cases whose source is indexed.
const Picture& indexed() {
    static const Picture p = make_picture(9, 7, 8);
    return p;
}

// The counter is never reset, so each call in the process gets a new name and no case can read a
// file left by another. A name whose folder part does not exist makes the write fail at creation.
std::u16string fresh_path(const std::string& name) {
    static int serial = 0;
    return scratch_path("call_" + std::to_string(++serial) + "_" + name);
}

// What a write left: its result and its file (empty when none was made).
struct Outcome {
    bool ok = false;
    int32_t error = 0;
    bool exists = false;
    Bytes bytes;
};

// read_bytes both reports whether the file exists and fills the bytes. Deleting right after frees
// the path for the layer's write to the same name.
Outcome take_file(const std::u16string& path, bool ok, int32_t error) {
    Outcome o;
    o.ok = ok;
    o.error = error;
    o.exists = read_bytes(path, &o.bytes);
    // The file is closed once the write is over: Windows deletes no file that is still open.
    if (o.exists) {
        EXPECT_TRUE(file_delete(path));
    }
    return o;
}

// cases, calls and layers are matched by index, so all three vectors must be filled in the same
// order.
template <typename Case>
void expect_same_files(const std::vector<Case>& cases, const std::vector<Outcome>& calls,
                       const std::vector<Outcome>& layers) {
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The call must succeed or fail as the table says, and must report the same code as the
        // hand-built layer whether or not it failed.
        EXPECT_EQ(calls[i].ok, cases[i].ok);
        EXPECT_EQ(calls[i].ok, layers[i].ok);
        EXPECT_EQ(calls[i].error, layers[i].error);
        // The layer leaves what it wrote before the failure; the call deletes it.
        if (!calls[i].ok) {
            EXPECT_FALSE(calls[i].exists) << "a failed call leaves its partial file";
            continue;
        }
        EXPECT_TRUE(calls[i].exists);
        EXPECT_TRUE(calls[i].bytes == layers[i].bytes);
        // A successful file may equal no earlier successful one. An option the call ignored would
        // reproduce the defaults file and fail here.
        for (size_t k = 0; k < i; ++k) {
            if (calls[k].ok) {
                EXPECT_FALSE(calls[k].bytes == calls[i].bytes) << "same file as " << cases[k].name;
            }
        }
    }
}

// --- PNG -------------------------------------------------------------------------------------

Outcome png_by_layer(const Picture& p, const PngWriteOptions& o, const std::u16string& path) {
    // The writer's order is kept. The context is initialised, its CRC table built and the writer
    // reset before any field is set. compute_row_sizes runs only once width, height and both
    // depths are in place.
    PngWriterContext c;
    init_codec_context(&c, 0);
    png_build_crc_table(&c);
    png_writer_reset(&c);
    c.conversion.width = p.width;
    c.conversion.height = p.height;
    c.conversion.source_bits = p.bits;
    c.conversion.target_bits = o.target_bits;
    c.conversion.dither_mode = o.dither_mode;
    compute_row_sizes(&c.conversion);
    c.state.grey = o.grey ? 1 : 0;
    c.state.interlace = o.interlace ? 1 : 0;
    c.settings.level = o.level;
    c.settings.filter_mode = o.filter_mode;
    c.settings.gamma = o.gamma;
    // The key is copied to a local array because the context keeps only a pointer to it, and the
    // array lives until the write has returned.
    uint8_t key[3];
    std::memcpy(key, o.transparent_colour, 3);
    c.settings.transparent = o.transparent ? 1 : 0;
    c.transparent_colour = key;
    c.settings.horizontal_resolution = o.horizontal_resolution;
    c.settings.vertical_resolution = o.vertical_resolution;
    c.settings.comment = o.comment;
    RgbQuad palette[256];
    // The writer gets its own copy of the palette. The static picture's palette is then the same
    // for every later case, whatever the writer does with the array it is given.
    std::memcpy(palette, p.palette, sizeof palette);
    const bool ok = write_png_file(path, &c, palette, p.rows.data());
    const int32_t error = c.error;
    png_writer_release(&c);
    return take_file(path, ok, error);
}

struct PngCase {
    const char* name;
    // A reference to one of the static pictures, which outlive every case table.
    const Picture& picture;
    PngWriteOptions options;
    bool ok;
    // Overridden only by the case whose folder does not exist.
    std::string path = "x.png";
};

// A captureless lambda converts to this function pointer. It changes a default-built options
// object in place, so each case differs from the defaults in the fields it sets.
PngWriteOptions png_options(void (*change)(PngWriteOptions*)) {
    PngWriteOptions o;
    change(&o);
    return o;
}

TEST(WriterCall, PngWritesWhatItsLayerWritesForEachOption) {
    const std::vector<PngCase> cases = {
        {"defaults", colour(), PngWriteOptions(), true},
        {"palette 8", colour(), png_options([](PngWriteOptions* o) { o->target_bits = 8; }), true},
        {"palette 4 no dither", colour(), png_options([](PngWriteOptions* o) {
             o->target_bits = 4;
             o->dither_mode = kDitherNone;
         }),
         true},
        {"palette 4 dithered", colour(), png_options([](PngWriteOptions* o) { o->target_bits = 4; }), true},
        {"one bit by 1/24", colour(), png_options([](PngWriteOptions* o) {
             o->target_bits = 1;
             o->dither_mode = kDitherDiv24;
         }),
         true},
        {"grey", colour(), png_options([](PngWriteOptions* o) {
             o->target_bits = 8;
             o->grey = true;
         }),
         true},
        {"interlace", colour(), png_options([](PngWriteOptions* o) { o->interlace = true; }), true},
        {"level 1", colour(), png_options([](PngWriteOptions* o) { o->level = 1; }), true},
        {"average filter", colour(), png_options([](PngWriteOptions* o) { o->filter_mode = 4; }), true},
        {"gamma", colour(), png_options([](PngWriteOptions* o) { o->gamma = 2200; }), true},
        {"transparent", colour(), png_options([](PngWriteOptions* o) {
             o->transparent = true;
             o->transparent_colour[0] = 200;
             o->transparent_colour[2] = 7;
         }),
         true},
        {"resolution", colour(), png_options([](PngWriteOptions* o) {
             o->horizontal_resolution = 2835;
             o->vertical_resolution = 3780;
         }),
         true},
        {"comment", colour(), png_options([](PngWriteOptions* o) { o->comment = "two\r\nlines"; }), true},
        {"indexed source", indexed(), png_options([](PngWriteOptions* o) { o->target_bits = 8; }), true},
        {"grey 4 bits", colour(), png_options([](PngWriteOptions* o) {
             o->target_bits = 4;
             o->grey = true;
         }),
         false},
        {"level 10", colour(), png_options([](PngWriteOptions* o) { o->level = 10; }), false},
        {"no folder", colour(), PngWriteOptions(), false, "missing/x.png"},
    };
    std::vector<Outcome> calls, layers;
    // For each case the call writes first, and its file is read and deleted. Then the layer writes
    // to the same path, so both sets of bytes come from one name.
    for (const PngCase& k : cases) {
        const std::u16string path = fresh_path(k.path);
        const WriteResult result = write_png(path, k.picture.image(), k.options);
        calls.push_back(take_file(path, result.ok, result.error));
        layers.push_back(png_by_layer(k.picture, k.options, path));
    }
    expect_same_files(cases, calls, layers);
    // These indices follow the table's order, so a case added earlier shifts them. 14 is grey at 4
    // bits, 15 compression level 10 and 16 the missing folder.
    EXPECT_EQ(calls[14].error, kCodecSaveFailed);
    EXPECT_EQ(calls[15].error, kCodecDeflateFailed);
    EXPECT_EQ(calls[16].error, kCodecCreateFailed);
}

// --- BMP -------------------------------------------------------------------------------------

Outcome bmp_by_layer(const Picture& p, const BmpWriteOptions& o, const std::u16string& path) {
    // Unlike the PNG layer, this one has no reset call and passes the picture's palette directly.
    // Resolution goes in as pixels per metre.
    BmpContext c;
    init_bmp_context(&c, 0);
    c.conversion.width = p.width;
    c.conversion.height = p.height;
    c.conversion.source_bits = p.bits;
    c.conversion.target_bits = o.target_bits;
    c.conversion.dither_mode = o.dither_mode;
    compute_row_sizes(&c.conversion);
    c.x_ppm = o.x_pixels_per_metre;
    c.y_ppm = o.y_pixels_per_metre;
    const bool ok = write_bmp_file(path, &c, p.palette, p.rows.data());
    const int32_t error = c.error;
    bmp_writer_release(&c);
    return take_file(path, ok, error);
}

struct BmpCase {
    const char* name;
    const Picture& picture;
    BmpWriteOptions options;
    bool ok;
    std::string path = "x.bmp";
};

// By default dithering stays at kDitherDiv16 and both resolutions at 0.
BmpWriteOptions bmp_options(int32_t bits, int32_t dither = kDitherDiv16, int32_t x = 0, int32_t y = 0) {
    BmpWriteOptions o;
    o.target_bits = bits;
    o.dither_mode = dither;
    o.x_pixels_per_metre = x;
    o.y_pixels_per_metre = y;
    return o;
}

TEST(WriterCall, BmpWritesWhatItsLayerWritesForEachOption) {
    const std::vector<BmpCase> cases = {
        {"defaults", colour(), BmpWriteOptions(), true},
        {"8 bits", colour(), bmp_options(8), true},
        {"4 bits no dither", colour(), bmp_options(4, kDitherNone), true},
        {"4 bits dithered", colour(), bmp_options(4), true},
        {"1 bit", colour(), bmp_options(1, kDitherDiv32), true},
        {"resolution", colour(), bmp_options(24, kDitherDiv16, 2835, 1417), true},
        {"indexed source", indexed(), bmp_options(8), true},
        {"16 bits", colour(), bmp_options(16), false},
        {"no folder", colour(), BmpWriteOptions(), false, "missing/x.bmp"},
    };
    std::vector<Outcome> calls, layers;
    for (const BmpCase& k : cases) {
        const std::u16string path = fresh_path(k.path);
        const WriteResult result = write_bmp(path, k.picture.image(), k.options);
        calls.push_back(take_file(path, result.ok, result.error));
        layers.push_back(bmp_by_layer(k.picture, k.options, path));
    }
    expect_same_files(cases, calls, layers);
    // Index 7 is the 16-bit target and 8 the missing folder.
    EXPECT_EQ(calls[7].error, kCodecSaveFailed);
    EXPECT_EQ(calls[8].error, kCodecCreateFailed);
}

// --- TIFF ------------------------------------------------------------------------------------

Outcome tiff_by_layer(const Picture& p, const TiffWriteOptions& o, const std::u16string& path) {
    TiffWriterContext c;
    init_codec_context(&c, 0);
    tiff_writer_reset(&c);
    c.conversion.width = p.width;
    c.conversion.height = p.height;
    c.conversion.source_bits = p.bits;
    c.conversion.target_bits = o.target_bits;
    c.conversion.dither_mode = o.dither_mode;
    compute_row_sizes(&c.conversion);
    // Grey and resolution are set in the writer's state, not in the conversion.
    c.state.grey = o.grey ? 1 : 0;
    c.state.x_pixels_per_metre = o.x_pixels_per_metre;
    c.state.y_pixels_per_metre = o.y_pixels_per_metre;
    RgbQuad palette[256];
    std::memcpy(palette, p.palette, sizeof palette);
    const bool ok = write_tiff_file(path, &c, palette, p.rows.data());
    const int32_t error = c.error;
    tiff_writer_release(&c);
    return take_file(path, ok, error);
}

struct TiffCase {
    const char* name;
    const Picture& picture;
    TiffWriteOptions options;
    bool ok;
    std::string path = "x.tif";
};

// By default the output is not grey, dithering is kDitherDiv16 and there is no resolution.
TiffWriteOptions tiff_options(int32_t bits, bool grey = false, int32_t dither = kDitherDiv16, int32_t x = 0,
                              int32_t y = 0) {
    TiffWriteOptions o;
    o.target_bits = bits;
    o.grey = grey;
    o.dither_mode = dither;
    o.x_pixels_per_metre = x;
    o.y_pixels_per_metre = y;
    return o;
}

TEST(WriterCall, TiffWritesWhatItsLayerWritesForEachOption) {
    const std::vector<TiffCase> cases = {
        {"defaults", colour(), TiffWriteOptions(), true},
        {"8 bits", colour(), tiff_options(8), true},
        {"grey", colour(), tiff_options(8, true), true},
        {"4 bits no dither", colour(), tiff_options(4, false, kDitherNone), true},
        {"4 bits dithered", colour(), tiff_options(4), true},
        {"1 bit", colour(), tiff_options(1, false, kDitherDiv24), true},
        {"resolution", colour(), tiff_options(24, false, kDitherDiv16, 2835, 3780), true},
        {"indexed source", indexed(), tiff_options(24), true},
        {"2 bits", colour(), tiff_options(2), false},
        {"48 bits from 24", colour(), tiff_options(48), false},
        {"no folder", colour(), TiffWriteOptions(), false, "missing/x.tif"},
    };
    std::vector<Outcome> calls, layers;
    for (const TiffCase& k : cases) {
        const std::u16string path = fresh_path(k.path);
        const WriteResult result = write_tiff(path, k.picture.image(), k.options);
        calls.push_back(take_file(path, result.ok, result.error));
        layers.push_back(tiff_by_layer(k.picture, k.options, path));
    }
    expect_same_files(cases, calls, layers);
    // A 2-bit target reports kCodecCreateFailed, the same code as the missing folder at index 10.
    // A 48-bit target from 24-bit rows reports kCodecSaveFailed.
    EXPECT_EQ(calls[8].error, kCodecCreateFailed);
    EXPECT_EQ(calls[9].error, kCodecSaveFailed);
    EXPECT_EQ(calls[10].error, kCodecCreateFailed);
}

// --- GIF -------------------------------------------------------------------------------------

Outcome gif_by_layer(const Picture& p, const GifWriteOptions& o, const std::u16string& path) {
    GifWriterContext c;
    init_codec_context(&c, 0);
    c.conversion.width = p.width;
    c.conversion.height = p.height;
    c.conversion.source_bits = p.bits;
    c.conversion.target_bits = o.target_bits;
    c.conversion.dither_mode = o.dither_mode;
    compute_row_sizes(&c.conversion);
    // Interlace and transparency are fields of the GIF context itself. The key is copied to a
    // local array for the same reason as in the PNG layer.
    c.interlace = o.interlace ? 1 : 0;
    uint8_t key[3];
    std::memcpy(key, o.transparent_colour, 3);
    c.transparency = o.transparent ? 1 : 0;
    c.transparent_colour = key;
    RgbQuad palette[256];
    std::memcpy(palette, p.palette, sizeof palette);
    const bool ok = write_gif_file(path, &c, palette, p.rows.data());
    const int32_t error = c.error;
    gif_writer_release(&c);
    return take_file(path, ok, error);
}

struct GifCase {
    const char* name;
    const Picture& picture;
    GifWriteOptions options;
    bool ok;
    std::string path = "x.gif";
};

GifWriteOptions gif_options(void (*change)(GifWriteOptions*)) {
    GifWriteOptions o;
    change(&o);
    return o;
}

TEST(WriterCall, GifWritesWhatItsLayerWritesForEachOption) {
    const std::vector<GifCase> cases = {
        {"defaults", colour(), GifWriteOptions(), true},
        {"1 bit", colour(), gif_options([](GifWriteOptions* o) { o->target_bits = 1; }), true},
        {"4 bits no dither", colour(), gif_options([](GifWriteOptions* o) {
             o->target_bits = 4;
             o->dither_mode = kDitherNone;
         }),
         true},
        {"4 bits dithered", colour(), gif_options([](GifWriteOptions* o) { o->target_bits = 4; }), true},
        {"interlace", colour(), gif_options([](GifWriteOptions* o) { o->interlace = true; }), true},
        {"transparent", colour(), gif_options([](GifWriteOptions* o) {
             o->transparent = true;
             o->transparent_colour[1] = 250;
         }),
         true},
        {"indexed source", indexed(), GifWriteOptions(), true},
        {"9 bits", colour(), gif_options([](GifWriteOptions* o) { o->target_bits = 9; }), false},
        {"no folder", colour(), GifWriteOptions(), false, "missing/x.gif"},
    };
    std::vector<Outcome> calls, layers;
    for (const GifCase& k : cases) {
        const std::u16string path = fresh_path(k.path);
        const WriteResult result = write_gif(path, k.picture.image(), k.options);
        calls.push_back(take_file(path, result.ok, result.error));
        layers.push_back(gif_by_layer(k.picture, k.options, path));
    }
    expect_same_files(cases, calls, layers);
    // Index 7 is the 9-bit target and 8 the missing folder.
    EXPECT_EQ(calls[7].error, kCodecSaveFailed);
    EXPECT_EQ(calls[8].error, kCodecCreateFailed);
}

// --- JPEG ------------------------------------------------------------------------------------

void set_up_jpeg_layer(JpegWriterContext* c, const Picture& p, const JpegWriteOptions& o) {
    // Shared by the file and memory tests. Quality, progressive, grey and sampling go in through a
    // single jpeg_set_save_options call after the reset.
    init_codec_context(c, 0);
    jpeg_writer_reset(c);
    c->conversion.width = p.width;
    c->conversion.height = p.height;
    c->conversion.source_bits = p.bits;
    jpeg_set_save_options(c, o.quality, o.progressive ? 1 : 0, o.grey ? 1 : 0, o.sampling);
    c->state.dots_per_inch_x = o.dots_per_inch_x;
    c->state.dots_per_inch_y = o.dots_per_inch_y;
    c->state.comment = o.comment;
}

// Adds the quality the layer's context ends with, for comparison with the quality the call
// reports.
struct JpegOutcome : Outcome {
    int32_t quality = 0;
};

JpegOutcome jpeg_by_layer(const Picture& p, const JpegWriteOptions& o, const std::u16string& path) {
    JpegWriterContext c;
    set_up_jpeg_layer(&c, p, o);
    const bool ok = o.size_limited
                        ? write_jpeg_file_size_limited(&c, path, p.palette, p.rows.data(), o.size_limit_kb)
                        : write_jpeg_image(&c, path, p.palette, p.rows.data());
    JpegOutcome out;
    out.quality = c.state.quality;
    const int32_t error = c.error;
    jpeg_writer_release(&c);
    // Assigning through the base reference replaces only the Outcome part, so the quality recorded
    // above is kept.
    static_cast<Outcome&>(out) = take_file(path, ok, error);
    return out;
}

struct JpegCase {
    const char* name;
    const Picture& picture;
    JpegWriteOptions options;
    bool ok;
    std::string path = "x.jpg";
};

JpegWriteOptions jpeg_options(void (*change)(JpegWriteOptions*)) {
    JpegWriteOptions o;
    change(&o);
    return o;
}

TEST(WriterCall, JpegWritesWhatItsLayerWritesForEachOption) {
    const std::vector<JpegCase> cases = {
        {"defaults", colour(), JpegWriteOptions(), true},
        {"quality 40", colour(), jpeg_options([](JpegWriteOptions* o) { o->quality = 40; }), true},
        {"progressive", colour(), jpeg_options([](JpegWriteOptions* o) { o->progressive = true; }), true},
        {"grey", colour(), jpeg_options([](JpegWriteOptions* o) { o->grey = true; }), true},
        {"sampling 2x1", colour(), jpeg_options([](JpegWriteOptions* o) { o->sampling = 1; }), true},
        {"sampling 1x1", colour(), jpeg_options([](JpegWriteOptions* o) { o->sampling = 2; }), true},
        {"density", colour(), jpeg_options([](JpegWriteOptions* o) {
             o->dots_per_inch_x = 72;
             o->dots_per_inch_y = 96;
         }),
         true},
        {"comment", colour(), jpeg_options([](JpegWriteOptions* o) { o->comment = "a comment"; }), true},
        {"indexed source", indexed(), JpegWriteOptions(), true},
        {"size limit", colour(), jpeg_options([](JpegWriteOptions* o) {
             o->size_limited = true;
             o->size_limit_kb = 1;
         }),
         true},
        {"size limit nothing fits", colour(), jpeg_options([](JpegWriteOptions* o) {
             o->size_limited = true;
             o->size_limit_kb = 0;
         }),
         false},
        {"no folder", colour(), JpegWriteOptions(), false, "missing/x.jpg"},
    };
    std::vector<Outcome> calls, layers;
    for (const JpegCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::u16string path = fresh_path(k.path);
        const JpegWriteResult result = write_jpeg(path, k.picture.image(), k.options);
        calls.push_back(take_file(path, result.ok, result.error));
        const JpegOutcome layer = jpeg_by_layer(k.picture, k.options, path);
        // Only the Outcome part is stored, so the quality is compared on the line after rather
        // than in expect_same_files.
        layers.push_back(layer);
        EXPECT_EQ(result.quality, layer.quality);
        // No case carries a library message, the failing ones included.
        EXPECT_TRUE(result.library_message.empty());
    }
    expect_same_files(cases, calls, layers);
    // Index 9 had a 1 kB limit, so its file must come in under 1024 bytes. Index 10, with a limit
    // of 0, fits nothing, and 11 is the missing folder.
    EXPECT_LT(calls[9].bytes.size(), 1024u);
    EXPECT_EQ(calls[10].error, kCodecSaveFailed);
    EXPECT_EQ(calls[11].error, kCodecCreateFailed);
}

TEST(WriterCall, JpegIntoMemoryOnItsOwnOrTheGivenContext) {
    const Picture& p = colour();
    JpegWriteOptions options;
    options.quality = 80;
    options.sampling = 2;
    JpegWriterContext layer;
    set_up_jpeg_layer(&layer, p, options);
    // 100000 is the capacity passed in. expected_count comes back as the number of bytes written,
    // and expected is trimmed to it.
    Bytes expected(100000);
    uint32_t expected_count = static_cast<uint32_t>(expected.size());
    ASSERT_TRUE(write_jpeg_image_to_memory(&layer, expected.data(), &expected_count, p.rows.data()));
    expected.resize(expected_count);
    jpeg_writer_release(&layer);

    // The shared context keeps whatever an earlier use left: another picture, a failure.
    JpegWriterContext shared;
    init_codec_context(&shared, 1);
    shared.conversion.width = 3;
    shared.error = kCodecBadData;
    // A null context makes the call use its own. The shared one is passed twice, so a second use
    // after a first is covered as well.
    for (JpegWriterContext* context : {static_cast<JpegWriterContext*>(nullptr), &shared, &shared}) {
        // Each buffer is 64 bytes larger than needed and prefilled, so result.bytes, not the
        // buffer size, must bound the comparison.
        Bytes out(expected.size() + 64, 0xA5);
        const JpegWriteResult result = write_jpeg(
            JpegMemoryOutput{out.data(), static_cast<uint32_t>(out.size())}, p.image(), options, context);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.error, kCodecOk);
        ASSERT_EQ(result.bytes, expected.size());
        out.resize(result.bytes);
        EXPECT_TRUE(out == expected);
    }
    // Writing to memory leaves no file open on the shared context.
    EXPECT_FALSE(shared.output_file.is_open());

    // One byte short: the call fails with the library's message, which stays with the result
    // when the shared text is emptied by the next JPEG work.
    Bytes small(expected.size() - 1 + 64, 0xA5);
    // The capacity passed is one byte less than the image needs while the vector holds 64 more, so
    // the loop below sees any write past the stated capacity.
    const JpegWriteResult short_one =
        write_jpeg(JpegMemoryOutput{small.data(), static_cast<uint32_t>(expected.size() - 1)}, p.image(),
                   options, &shared);
    EXPECT_FALSE(short_one.ok);
    // The library's failure comes back with kCodecOk as the code; only ok and the message show it.
    EXPECT_EQ(short_one.error, kCodecOk);
    EXPECT_FALSE(short_one.library_message.empty());
    clear_jpeg_error_text();
    // The result holds its own copy of the message, so clearing the shared text does not empty it.
    EXPECT_FALSE(short_one.library_message.empty());
    for (size_t i = expected.size() - 1; i < small.size(); ++i) ASSERT_EQ(small[i], 0xA5);

    // The search for a size writes files only; memory takes 24-bit rows only.
    Bytes out(expected.size() + 64);
    options.size_limited = true;
    options.size_limit_kb = 100;
    // Quality 80 and sampling 2 still apply. Only the limit, and then the source picture, change
    // between these two calls.
    const JpegWriteResult limited =
        write_jpeg(JpegMemoryOutput{out.data(), static_cast<uint32_t>(out.size())}, p.image(), options);
    EXPECT_FALSE(limited.ok);
    EXPECT_EQ(limited.error, kCodecSaveFailed);
    options.size_limited = false;
    const JpegWriteResult indexed_rows = write_jpeg(
        JpegMemoryOutput{out.data(), static_cast<uint32_t>(out.size())}, indexed().image(), options);
    EXPECT_FALSE(indexed_rows.ok);
    EXPECT_EQ(indexed_rows.error, kCodecSaveFailed);
}

// A 4:2:0 JPEG whose size is no multiple of its iMCU, with a comment, for the transforms.
std::u16string transform_source() {
    // The static's initialiser writes the file once per process, and all transform cases then read
    // it.
    static const std::u16string path = [] {
        const std::u16string p = scratch_path("call_transform_source.jpg");
        JpegWriteOptions o;
        o.comment = "kept or dropped";
        o.dots_per_inch_x = o.dots_per_inch_y = 72;
        // The temporary picture lives until the end of this statement, so the view from image()
        // stays valid for the whole write.
        EXPECT_TRUE(write_jpeg(p, make_picture(37, 21, 24).image(), o).ok);
        return p;
    }();
    return path;
}

struct TransformCase {
    const char* name;
    JpegTransformOptions options;
};

JpegTransformOptions transform_options(int32_t kind, bool trim, int32_t copy = kJpegCopyAll,
                                       bool progressive = false, bool grey = false) {
    JpegTransformOptions o;
    o.kind = kind;
    o.trim = trim;
    o.marker_copy = copy;
    o.progressive = progressive;
    o.grey = grey;
    return o;
}

TEST(WriterCall, JpegTransformWritesWhatItsLayerWritesForEachOption) {
    // Each case changes one thing from "none", and every output must differ from all earlier ones.
    const TransformCase cases[] = {
        {"none", transform_options(0, true)},
        {"rotate 90", transform_options(1, false)},
        {"rotate 90 trimmed", transform_options(1, true)},
        {"rotate 180 trimmed", transform_options(2, true)},
        {"rotate 270", transform_options(3, false)},
        {"flip horizontal", transform_options(4, false)},
        {"flip vertical trimmed", transform_options(5, true)},
        {"no markers", transform_options(0, true, kJpegCopyNone)},
        {"progressive", transform_options(0, true, kJpegCopyAll, true)},
        {"grey", transform_options(0, true, kJpegCopyAll, false, true)},
    };
    const std::u16string source = transform_source();
    std::vector<Bytes> files;
    for (const TransformCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::u16string path = fresh_path("t.jpg");
        // The sizes in the result must match the layer context's output_width and output_height
        // for the same options.
        const JpegTransformResult result = transform_jpeg(source, path, k.options);
        ASSERT_TRUE(result.ok);
        const Outcome call = take_file(path, result.ok, result.error);

        JpegTransformContext c;
        init_codec_context(&c, 0);
        jpeg_transform_reset(&c);
        jpeg_set_transform(&c, k.options.kind, k.options.trim ? 1 : 0, k.options.marker_copy,
                           k.options.progressive ? 1 : 0, k.options.grey ? 1 : 0);
        const bool ok = jpeg_transform_file(&c, source, path);
        jpeg_transform_release(&c);
        const Outcome layer = take_file(path, ok, c.error);
        EXPECT_TRUE(call.bytes == layer.bytes);
        EXPECT_EQ(result.width, c.state.output_width);
        EXPECT_EQ(result.height, c.state.output_height);
        for (const Bytes& earlier : files) EXPECT_FALSE(earlier == call.bytes);
        files.push_back(call.bytes);
    }
}

TEST(WriterCall, JpegTransformFailuresKeepTheirCodeAndTheLibrarysMessage) {
    const std::u16string not_jpeg = scratch_path("call_not_a_jpeg.jpg");
    // JPEG files start with 0xFF 0xD8, so 300 bytes of 0x42 are refused by the library.
    ASSERT_TRUE(write_bytes(not_jpeg, Bytes(300, 0x42)));
    const std::u16string path = fresh_path("t.jpg");
    const JpegTransformResult refused = transform_jpeg(not_jpeg, path, JpegTransformOptions());
    EXPECT_FALSE(refused.ok);
    // As with the short memory buffer, a refusal by the library keeps kCodecOk and shows only
    // through ok and the message, and the width stays 0.
    EXPECT_EQ(refused.error, kCodecOk);
    EXPECT_EQ(refused.width, 0);
    clear_jpeg_error_text();
    // Checked after clear_jpeg_error_text, so the text found is the result's own copy.
    EXPECT_NE(refused.library_message.find(u"Not a JPEG file"), std::u16string::npos);
    Bytes left;
    EXPECT_FALSE(read_bytes(path, &left)) << "the half-made destination is left";

    const JpegTransformResult missing =
        transform_jpeg(scratch_path("call_absent.jpg"), path, JpegTransformOptions());
    EXPECT_FALSE(missing.ok);
    // A source that cannot be opened gives kCodecReadFailed, not a library refusal.
    EXPECT_EQ(missing.error, kCodecReadFailed);
}

// --- comment rewrites ------------------------------------------------------------------------

struct CommentFormat {
    const char* name;
    std::u16string (*make)();
    CommentWriteResult (*rewrite)(const std::u16string&, const std::u16string&, const char*);
    std::string (*read)(const std::u16string&);
};

std::u16string png_without_comment() {
    const std::u16string p = fresh_path("c.png");
    EXPECT_TRUE(write_png(p, colour().image(), PngWriteOptions()).ok);
    return p;
}

std::u16string jpeg_without_comment() {
    const std::u16string p = fresh_path("c.jpg");
    EXPECT_TRUE(write_jpeg(p, colour().image(), JpegWriteOptions()).ok);
    return p;
}

TEST(WriterCall, CommentRewritesAddReplaceAndRemove) {
    const CommentFormat formats[] = {
        {"png", png_without_comment, rewrite_png_comment, png_comment},
        {"jpeg", jpeg_without_comment, rewrite_jpeg_comment, jpeg_comment},
    };
    struct Step {
        const char* text;  // null removes
        int32_t mode;
        bool written;
        const char* left;  // the comment of the file afterwards
    };
    // Traced from a file without a comment. Adding "first" reports mode 1, and replacing it with
    // "second" and then with an empty text reports 0. Removing the empty comment reports -1 and
    // leaves "". Removing again finds nothing, reports 0 and writes no file.
    const Step steps[] = {
        {"first", 1, true, "first"}, {"second", 0, true, "second"}, {"", 0, true, ""},
        {nullptr, -1, true, ""},     {nullptr, 0, false, ""},
    };
    for (const CommentFormat& f : formats) {
        SCOPED_TRACE(f.name);
        std::u16string file = f.make();
        for (const Step& s : steps) {
            SCOPED_TRACE(s.text ? s.text : "(remove)");
            const std::u16string out = fresh_path("rewritten");
            const CommentWriteResult result = f.rewrite(file, out, s.text);
            ASSERT_TRUE(result.ok);
            EXPECT_EQ(result.error, kCodecOk);
            EXPECT_EQ(result.mode, s.mode);
            EXPECT_EQ(result.written, s.written);
            Bytes bytes;
            EXPECT_EQ(read_bytes(out, &bytes), s.written);
            // When nothing was written there is no output file to read or move into place.
            if (!s.written) continue;
            EXPECT_EQ(f.read(out), s.left);
            // Closed on return: the rewritten file can take the old one's place at once.
            ASSERT_TRUE(file_replace(out, file));
        }
        // A missing source gives kCodecCreateFailed here, unlike the kCodecReadFailed of the
        // transform call.
        const CommentWriteResult missing = f.rewrite(scratch_path("call_absent"), fresh_path("never"), "x");
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.error, kCodecCreateFailed);
        EXPECT_FALSE(missing.written);
    }
}

}  // namespace
