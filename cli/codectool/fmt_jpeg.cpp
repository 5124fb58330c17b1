// codectool's JPEG commands: decode (with --scale), encode, transform, comment and exif.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/codectool/codectool.h"
#include "codecs/file_io.h"
#include "codecs/jpeg/exif.h"
#include "codecs/jpeg/jpeg.h"
#include "common/utf16.h"

namespace {

// A failure with the library's message: code 0 carries no text of its own. A failure at the
// output's file names it.
int report_jpeg_failure(const JpegResult& result, ToolOutput& output) {
    // The library's message goes to stderr whenever it has any text, whichever branch follows.
    const std::string message = utf16_to_utf8(result.library_message);
    if (!message.empty()) std::fprintf(stderr, "libjpeg: %s\n", message.c_str());
    // A failure with no codec code is reported on stdout as error 0 with the library's text and
    // exit status 1. Any other code goes to the outputs, which report it against this output's
    // index.
    if (result.error == kCodecOk) {
        std::printf("error 0: %s\n", message.c_str());
        return 1;
    }
    return output.outputs.report_write_failure(output.index, result.error);
}

// Maps --op to the transform kind: none is 0, rot90 to flipv are 1 to 5 in that order, and any
// other word is -1, which tool_transform turns into a usage error.
int32_t parse_transform_kind(const std::string& op) {
    if (op == "rot90") return 1;
    if (op == "rot180") return 2;
    if (op == "rot270") return 3;
    if (op == "fliph") return 4;
    if (op == "flipv") return 5;
    if (op == "none") return 0;
    return -1;
}

// Any word but none, comments or all gives -1, which tool_transform reports as a usage error.
int32_t parse_marker_copy(const std::string& copy) {
    if (copy == "none") return kJpegCopyNone;
    if (copy == "comments") return kJpegCopyComments;
    if (copy == "all") return kJpegCopyAll;
    return -1;
}

}  // namespace

int32_t tool_decode_jpeg(const std::u16string& path, const ToolArgs& args, LoadedImage* out) {
    JpegReaderContext context;
    init_codec_context(&context, 0);
    jpeg_reader_reset(&context);
    context.in_memory = 1;
    // --scale must be 1, 2, 4 or 8. Anything else, including a non-number (atoi gives 0), fails
    // with kCodecUnsupported before the file is read, and this check runs even when --box is
    // given.
    const int scale = args.get_int("scale", 1);
    if (scale != 1 && scale != 2 && scale != 4 && scale != 8) return kCodecUnsupported;
    context.state.scale_denominator = scale;
    const std::string box = args.get("box");
    int box_w = 0;
    int box_h = 0;
    // A well-formed --box such as 640x480 overrides the scale: the denominator is zeroed and a
    // scaled decode into a 640 by 480 box is asked for. A malformed box is ignored and the --scale
    // value stands.
    if (!box.empty() && std::sscanf(box.c_str(), "%dx%d", &box_w, &box_h) == 2) {
        context.state.scale_denominator = 0;
        context.state.scaled_decode = 1;
        context.state.box_width = box_w;
        context.state.box_height = box_h;
    }
    const LoadedImage* image = read_jpeg_image(&context, path, nullptr);
    // No image and no recorded error still counts as a failure, reported as kCodecBadData.
    int32_t code = context.error;
    if (image) {
        *out = *image;
        code = kCodecOk;
    } else if (code == kCodecOk) {
        code = kCodecBadData;
    }
    // The library's error text is shown only when the read failed.
    if (!image && g_jpeg_error_text[0] != 0)
        std::fprintf(stderr, "libjpeg: %s\n", utf16_to_utf8(g_jpeg_error_text).c_str());
    jpeg_reader_release(&context);
    return code;
}

int tool_encode_jpeg(const LoadedImage& image, ToolOutput& output, const ToolArgs& args) {
    const WriterImage source{image.info.width, image.info.height, image.info.bit_count, image.palette,
                             image.pixels};
    JpegWriteOptions options;
    // Defaults are quality 75 and sampling 0; the single --dpi value is set on both axes, 0 when
    // absent.
    options.quality = args.get_int("quality", 75);
    options.progressive = args.has("progressive");
    options.grey = args.has("grey");
    options.sampling = args.get_int("sampling", 0);
    const int dpi = args.get_int("dpi", 0);
    options.dots_per_inch_x = dpi;
    options.dots_per_inch_y = dpi;
    const std::string comment = args.get("comment");
    // options.comment points into the local string, which lives until write_jpeg has returned. A
    // bare --comment sets an empty comment, since presence alone decides.
    if (args.has("comment")) options.comment = comment.c_str();
    // --limit turns size limiting on by its presence; its value, read with atoi, is the limit in
    // KB, and a missing value gives 0.
    options.size_limited = args.has("limit");
    options.size_limit_kb = static_cast<uint32_t>(args.get_int("limit", 0));
    const JpegWriteResult result = write_jpeg(output.name, source, options, output.maker());
    if (!result.ok) return report_jpeg_failure(result, output);
    // finish with written true commits the planned output, and a nonzero status means placing it
    // failed.
    if (const int status = output.finish(true, kCodecOk, kCodecOk)) return status;
    // Under a size limit the writer settles on the quality itself, and that value is printed.
    if (options.size_limited) std::printf("quality %d\n", result.quality);
    return 0;
}

int tool_transform(const ToolArgs& args) {
    if (args.positional.size() != 1 || !args.has("o") || !args.has("op"))
        return report_usage("transform IN.jpg -o OUT.jpg --op OP [--trim] [--copy none|comments|all]");
    const int32_t kind = parse_transform_kind(args.get("op"));
    const int32_t copy = parse_marker_copy(args.get("copy", "all"));
    // When both --op and --copy are wrong, the unknown operation is the one reported.
    if (kind < 0) return report_usage("unknown operation " + args.get("op"));
    if (copy < 0) return report_usage("unknown marker copy " + args.get("copy"));
    JpegTransformOptions options;
    options.kind = kind;
    options.trim = args.has("trim");
    options.marker_copy = copy;
    options.progressive = args.has("progressive");
    options.grey = args.has("grey");
    const std::u16string input = tool_path(args.positional[0]);
    ToolOutput output;
    // The output is planned before the transform runs, so a refused output fails without the JPEG
    // being read.
    const int32_t refused = output.plan(input, tool_path(args.get("o")));
    if (refused != kCodecOk) return output.outputs.report_failure(refused);
    const JpegTransformResult result = transform_jpeg(input, output.name, options, output.maker());
    if (!result.ok) return report_jpeg_failure(result, output);
    if (const int status = output.finish(true, kCodecOk, kCodecOk)) return status;
    std::printf("%dx%d\n", result.width, result.height);
    return 0;
}

namespace {

// Adapts jpeg_read_comment, which takes the path first, to the CommentFormat reader signature.
void read_jpeg_comment(CodecContext* context, const std::u16string& path, char* text, uint32_t text_bytes) {
    jpeg_read_comment(path, context, text, text_bytes);
}

// Prints the rewrite mode as its raw number, whether or not anything was written.
void report_jpeg_comment_mode(bool, int32_t mode) {
    std::printf("mode %d\n", mode);
}

}  // namespace

int tool_comment_jpeg(const ToolArgs& args) {
    CodecContext context;
    init_codec_context(&context, 0);
    const CommentFormat format = {kJpegMaxCommentBytes, read_jpeg_comment, rewrite_jpeg_comment,
                                  report_jpeg_comment_mode, kCodecOk};
    return tool_comment(args, &context, format);
}

int tool_exif(const ToolArgs& args) {
    if (args.positional.size() != 1) return report_usage("exif FILE");
    JpegReaderContext context;
    init_codec_context(&context, 0);
    // The summary is zeroed first, so tags the file lacks print as 0 or an empty string.
    ExifSummary s;
    std::memset(&s, 0, sizeof s);
    const bool found = jpeg_read_exif_file(tool_path(args.positional[0]), &context, &s);
    // The error is read before the files are closed, and an error wins over a found summary.
    const int32_t code = context.error;
    close_codec_files(&context);
    if (code != kCodecOk) return report_codec_error(code);
    if (!found) {
        std::printf("no exif\n");
        return 0;
    }
    // The precisions bound how far each text field is read: 64 characters for Make and Model, 20
    // for DateTimeOriginal.
    std::printf("Make: %.64s\n", s.maker);
    std::printf("Model: %.64s\n", s.model);
    std::printf("ExposureTime: %u/%u\n", s.exposure_numerator, s.exposure_denominator);
    std::printf("FNumber: %u/%u\n", s.f_number_numerator, s.f_number_denominator);
    std::printf("ExposureProgram: %u\n", static_cast<unsigned>(s.exposure_program));
    std::printf("ISO: %u\n", static_cast<unsigned>(s.iso_speed));
    std::printf("DateTimeOriginal: %.20s\n", s.date_time_original);
    std::printf("ExposureBias: %d/%d\n", s.exposure_bias_numerator, s.exposure_bias_denominator);
    std::printf("MaxApertureValue: %u/%u\n", s.max_aperture_numerator, s.max_aperture_denominator);
    std::printf("MeteringMode: %u\n", static_cast<unsigned>(s.metering_mode));
    std::printf("Flash: %u\n", static_cast<unsigned>(s.flash));
    std::printf("FocalLength: %u/%u\n", s.focal_length_numerator, s.focal_length_denominator);
    return 0;
}
