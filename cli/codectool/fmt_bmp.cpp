// codectool's BMP commands: decode through the reader, encode at 1, 4, 8 or 24 bits with an
// optional DitherMode.
#include <cstdio>

#include "cli/codectool/codectool.h"
#include "codecs/bmp/bmp.h"

// Reads through the BMP reader with in_memory set. On success the image is copied by value into
// out, so the caller owns its rows. The context is released either way.
int32_t tool_decode_bmp(const std::u16string& path, const ToolArgs&, LoadedImage* out) {
    BmpContext context;
    init_bmp_context(&context, 0);
    bmp_reader_reset(&context);
    context.in_memory = 1;
    LoadedImage* image = read_bmp_file(path, &context);
    // A null image with no recorded error still yields kCodecReadFailed, so a failed read never
    // returns kCodecOk.
    const int32_t code = image ? kCodecOk : (context.error != kCodecOk ? context.error : kCodecReadFailed);
    if (image) *out = *image;
    bmp_reader_release(&context);
    return code;
}

int tool_encode_bmp(const LoadedImage& image, ToolOutput& output, const ToolArgs& args) {
    const int source_bits = image.info.bit_count;
    // Without --bits the source depth is kept, so an 8-bit source is written at 8 bits. Any other
    // value than 1, 4, 8 or 24 is a usage error, exit status 2.
    const int bits = args.get_int("bits", source_bits);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return report_usage("--bits must be 1, 4, 8 or 24");
    BmpWriteOptions options;
    options.target_bits = bits;
    options.dither_mode = args.get_int("dither", kDitherDiv16);
    options.x_pixels_per_metre = image.info.x_pels_per_meter;
    options.y_pixels_per_metre = image.info.y_pels_per_meter;
    const WriteResult result =
        write_bmp(output.name,
                  WriterImage{image.info.width, image.info.height, source_bits, image.palette, image.pixels},
                  options, output.maker());
    // finish returns 0 only once the file is in place; any other status returns here, before the
    // size line is printed.
    if (const int status = output.finish(result.ok, result.error, kCodecSaveFailed)) return status;
    std::printf("%dx%d %d\n", image.info.width, image.info.height, bits);
    return 0;
}
