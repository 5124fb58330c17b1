// codectool's TIFF commands: decode through the reader; encode at --bits 1, 4, 8, 24 or 48
// (--grey for 8-bit grey), with the source's resolution and an optional --dither MODE.
#include <cstdio>
#include <memory>
#include <new>

#include "cli/codectool/codectool.h"
#include "codecs/tiff/tiff.h"

int32_t tool_decode_tiff(const std::u16string& path, const ToolArgs&, LoadedImage* out) {
    std::unique_ptr<TiffContext> context(new (std::nothrow) TiffContext());
    if (!context) return kCodecNoMemory;
    TiffContext* c = context.get();
    init_codec_context(c, 0);
    tiff_reader_reset(c);
    c->in_memory = 1;
    LoadedImage* image = read_tiff_file(path, c);
    const int32_t code = image ? kCodecOk : (c->error != kCodecOk ? c->error : kCodecReadFailed);
    if (image) *out = *image;
    tiff_reader_release(c);
    return code;
}

int tool_encode_tiff(const LoadedImage& image, ToolOutput& output, const ToolArgs& args) {
    const int source_bits = image.info.bit_count;
    const int bits = args.get_int("bits", source_bits);
    // What the writer refuses for the depth is refused here before any file is made, with the
    // writer's codes: a depth it has no layout for, and 48 bits from anything but a 48-bit source.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 48)
        return report_codec_error(kCodecCreateFailed);
    if (bits == 48 && source_bits != 48) return report_codec_error(kCodecSaveFailed);
    TiffWriteOptions options;
    options.target_bits = bits;
    options.grey = args.has("grey");
    options.dither_mode = args.get_int("dither", kDitherNone);
    options.x_pixels_per_metre = image.info.x_pels_per_meter;
    options.y_pixels_per_metre = image.info.y_pels_per_meter;
    const WriteResult result =
        write_tiff(output.name,
                   WriterImage{image.info.width, image.info.height, source_bits, image.palette, image.pixels},
                   options, output.maker());
    if (const int status = output.finish(result.ok, result.error, kCodecSaveFailed)) return status;
    std::printf("%dx%d %d\n", image.info.width, image.info.height, bits);
    return 0;
}
