// codectool's GIF commands. decode: the first image, or with --frame N one composed frame of
// an animation; --all-frames also writes every frame beside the output (OUT-1.bmp, OUT-2.bmp,
// ..., named after the output's file name), unless the output is a device, and prints one line
// per frame (delay, disposal) and the loop count.
// encode: --bits 1..8, --interlace, --transparent RRGGBB, --dither MODE; --indexed writes an
// 8-bit source's own indices and palette without reduction.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "cli/codectool/codectool.h"
#include "codecs/file_io.h"
#include "codecs/gif/gif.h"
#include "codecs/pixel_memory.h"
#include "common/stride.h"
#include "common/utf16.h"

namespace {

// OUT-N.EXT in OUT's folder: the extension is the file name's own, never a dot of a folder, and
// a name that starts with its only dot has none.
std::u16string frame_path(const std::u16string& output, int frame) {
    const size_t name = file_name_start(output);
    const size_t dot = output.rfind(u'.');
    const size_t cut = dot == std::u16string::npos || dot <= name ? output.size() : dot;
    return output.substr(0, cut) + tool_path("-" + std::to_string(frame)) + output.substr(cut);
}

LoadedImage frame_image(const LoadedImage& first, const GifAnimationInfo& info, int frame) {
    LoadedImage image = first;
    image.pixels = info.frame_pixels[frame];
    image.bitmap = info.frame_bitmaps[frame];
    for (int i = 0; i < 256; ++i) image.palette[i] = info.frame_palettes[frame][i];
    return image;
}

// Reads the file; with `animation` set, an animation's frames as well (`*animated`), which then
// belong to the caller with `first` (gif_free_animation_frames, free_loaded_image).
int32_t read_gif(const std::u16string& path, const ToolArgs& args, bool animation, LoadedImage* first,
                 GifAnimationInfo* info, bool* animated) {
    std::unique_ptr<GifContext> context(new (std::nothrow) GifContext());
    if (!context) return kCodecNoMemory;
    GifContext* c = context.get();
    init_codec_context(c, 0);
    gif_reader_reset(c);
    c->in_memory = 1;
    c->options.animation_wanted = animation;
    c->options.replace_transparent_colour = static_cast<uint8_t>(args.get_int("replace-transparent", 1) != 0);
    LoadedImage* image = read_gif_file(path, c);
    if (!image) {
        const int32_t code = c->error != kCodecOk ? c->error : kCodecReadFailed;
        gif_reader_release(c);
        return code;
    }
    *first = *image;
    *animated = gif_get_animation_info(c, info);
    gif_reader_release(c);
    return kCodecOk;
}

// Frees all that read_gif returned.
void free_read_gif(LoadedImage first, GifAnimationInfo* info, bool animated) {
    if (animated) gif_free_animation_frames(info);
    free_loaded_image(&first);
}

// Hands frame `wanted` to `out` and frees the rest of what read_gif returned.
int32_t take_frame(LoadedImage first, GifAnimationInfo* info, bool animated, int wanted, LoadedImage* out) {
    if (!animated && wanted == 0) {
        *out = first;
        return kCodecOk;
    }
    if (!animated || wanted < 0 || wanted >= info->frame_count) {
        free_read_gif(first, info, animated);
        return kCodecUnsupported;
    }
    if (wanted == 0) {
        *out = first;
    } else {
        *out = frame_image(first, *info, wanted);
        // The chosen frame now belongs to the caller; the first frame and the rest are freed.
        info->frame_pixels[wanted] = nullptr;
        info->frame_bitmaps[wanted] = 0;
        free_loaded_image(&first);
    }
    gif_free_animation_frames(info);
    return kCodecOk;
}

}  // namespace

int32_t tool_decode_gif(const std::u16string& path, const ToolArgs& args, LoadedImage* out) {
    std::unique_ptr<GifAnimationInfo> info(new (std::nothrow) GifAnimationInfo());
    if (!info) return kCodecNoMemory;
    const int wanted_frame = args.get_int("frame", 0);
    LoadedImage first = {};
    bool animated = false;
    const int32_t code = read_gif(path, args, wanted_frame > 0, &first, info.get(), &animated);
    if (code != kCodecOk) return code;
    return take_frame(first, info.get(), animated, wanted_frame, out);
}

int tool_decode_gif_frames(const std::u16string& input, const std::u16string& output, const ToolArgs& args,
                           ToolOutputs& outputs) {
    std::unique_ptr<GifAnimationInfo> info(new (std::nothrow) GifAnimationInfo());
    if (!info) return report_codec_error(kCodecNoMemory);
    LoadedImage first = {};
    bool animated = false;
    int32_t code = read_gif(input, args, true, &first, info.get(), &animated);
    if (code != kCodecOk) return report_codec_error(code);
    const int count = animated ? info->frame_count : 1;
    if (animated) {
        std::printf("frames %d loop %d\n", count, info->loop_count);
        for (int i = 0; i < count; ++i)
            std::printf("frame %d delay %d disposal %d\n", i, info->delays[i], info->disposals[i]);
    } else {
        std::printf("frames 1 loop none\n");
    }
    const int wanted = args.get_int("frame", 0);
    // Every name is checked before anything is made: the frame asked for, the output, and the
    // frame files, which lie beside a file on disk only (a device such as the null device takes
    // the output alone) and may not be a folder, a device or a pipe.
    code = wanted < 0 || wanted >= count ? kCodecUnsupported : kCodecOk;
    size_t out = 0;
    if (code == kCodecOk) code = outputs.plan(output, ToolOutputs::Use::file, &out);
    std::vector<size_t> frames;
    for (int i = 1; i < count && code == kCodecOk && !outputs.in_place(out); ++i) {
        size_t index = 0;
        code = outputs.plan(frame_path(output, i), ToolOutputs::Use::file_only, &index);
        frames.push_back(index);
    }
    size_t written = 0;
    for (; written < frames.size() && code == kCodecOk; ++written)
        code = dump_loaded_image_bmp(outputs.maker(frames[written]),
                                     frame_image(first, *info, static_cast<int>(written) + 1));
    if (code != kCodecOk) {
        free_read_gif(first, info.get(), animated);
        // The frame whose write failed, when one did; otherwise a name was refused.
        return written > 0 ? outputs.report_write_failure(frames[written - 1], code)
                           : outputs.report_failure(code);
    }
    LoadedImage image = {};
    code = take_frame(first, info.get(), animated, wanted, &image);
    if (code == kCodecOk) {
        code = dump_loaded_image_bmp(outputs.maker(out), image);
        // None of the files takes its name before all of them are whole.
        if (code == kCodecOk) code = outputs.commit();
        std::printf("%dx%d %d\n", image.info.width, image.info.height, image.info.bit_count);
        free_loaded_image(&image);
    }
    return code == kCodecOk ? 0 : outputs.report_write_failure(out, code);
}

namespace {

// An 8-bit source's own indices and palette, without reduction: the writer's layer below the
// one call, for comparing the encoder alone.
int encode_indexed(const LoadedImage& image, ToolOutput& output, const GifWriteOptions& options) {
    if (image.info.bit_count != 8 || image.info.height < 0)
        return report_usage("--indexed needs an 8-bit bottom-up source");
    GifWriterContext context;
    init_codec_context(&context, 0);
    context.conversion.width = image.info.width;
    context.conversion.height = image.info.height;
    context.conversion.source_bits = image.info.bit_count;
    context.conversion.target_bits = options.target_bits;
    context.conversion.dither_mode = options.dither_mode;
    context.interlace = options.interlace ? 1 : 0;
    context.transparency = options.transparent ? 1 : 0;
    context.transparent_colour = options.transparent_colour;
    compute_row_sizes(&context.conversion);
    // Rows of exactly width bytes, as the writer takes them.
    const int64_t stride = row_stride_bytes(image.info.width, 8);
    uint8_t* rows = alloc_pixels(static_cast<int64_t>(image.info.width) * image.info.height);
    if (!rows) return report_codec_error(kCodecNoMemory);
    for (int32_t y = 0; y < image.info.height; ++y)
        for (int32_t x = 0; x < image.info.width; ++x)
            rows[static_cast<int64_t>(y) * image.info.width + x] = image.pixels[y * stride + x];
    context.output_maker = output.maker();
    bool ok = open_codec_output(&context, output.name);
    if (!ok) set_codec_error(&context, kCodecCreateFailed);
    if (ok) ok = gif_write_indexed(&context, image.palette, rows) && flush_output(&context);
    free_pixels(rows);
    const int32_t error = context.error;
    if (!ok) context.output_file.discard();
    gif_writer_release(&context);
    return output.finish(ok, error, kCodecSaveFailed);
}

}  // namespace

int tool_encode_gif(const LoadedImage& image, ToolOutput& output, const ToolArgs& args) {
    const int bits = args.get_int("bits", 8);
    if (bits < 1 || bits > 8) return report_usage("--bits must be 1 to 8");
    GifWriteOptions options;
    options.target_bits = bits;
    options.dither_mode = args.get_int("dither", kDitherNone);
    options.interlace = args.has("interlace");
    if (args.has("transparent")) {
        const unsigned long rgb = std::strtoul(args.get("transparent").c_str(), nullptr, 16);
        options.transparent_colour[0] = static_cast<uint8_t>(rgb >> 16);
        options.transparent_colour[1] = static_cast<uint8_t>(rgb >> 8);
        options.transparent_colour[2] = static_cast<uint8_t>(rgb);
        options.transparent = true;
    }
    if (args.has("indexed")) {
        const int status = encode_indexed(image, output, options);
        if (status != 0) return status;
    } else {
        const WriteResult result = write_gif(output.name,
                                             WriterImage{image.info.width, image.info.height,
                                                         image.info.bit_count, image.palette, image.pixels},
                                             options, output.maker());
        if (const int status = output.finish(result.ok, result.error, kCodecSaveFailed)) return status;
    }
    std::printf("%dx%d %d\n", image.info.width, image.info.height, bits);
    return 0;
}
