// codectool: the command-line harness over the codecs, used for reference comparisons.
// Each format's commands live in a file of their own (fmt_<format>.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/codectool/tool_output.h"
#include "codecs/codec_context.h"
#include "codecs/codec_write.h"
#include "codecs/output_file.h"

// The whole tool over UTF-8 arguments; the platform's entry point converts and calls it.
int codectool_run(int argc, char** argv);

struct ToolArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--name value" and "-o value"; flags map to ""

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string get(const std::string& name, const std::string& fallback = "") const {
        auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    }
    int get_int(const std::string& name, int fallback) const;
};

std::u16string tool_path(const std::string& utf8);

// Prints "error CODE: TEXT" and returns the exit status 1.
int report_codec_error(int32_t code);
// Prints "error: TEXT" for a usage problem and returns 2.
int report_usage(const std::string& text);

// Writes an image as a reader returned it (1, 4, 8 or 24 bits, bottom-up, its palette) into the
// file `maker` makes, as the writers report: 0, 5 when the file cannot be made (or the depth is
// none of these) or 7 when it is not written whole, the file then discarded.
int32_t dump_loaded_image_bmp(OutputMaker* maker, const LoadedImage& image);

// The one output of a command, as its writer takes it.
struct ToolOutput {
    ToolOutputs outputs;
    std::u16string name;
    size_t index = 0;

    // Holds `input` open and checks `output_name` as the command's one output before anything
    // is made: 0, or error 5 when it is refused.
    int32_t plan(const std::u16string& input, const std::u16string& output_name) {
        name = output_name;
        outputs.hold_input(input);
        return outputs.plan(name, ToolOutputs::Use::file, &index);
    }
    OutputMaker* maker() { return outputs.maker(index); }

    // The end of every writing command once its writer returned: a failed write is reported
    // with its code (or `unreported` when it recorded none); a whole one is put in place. The
    // exit status: 0 once the file is in place.
    int finish(bool written, int32_t error, int32_t unreported);
};

// Decodes one format. On success returns 0 and `out` owns its rows (free_loaded_image);
// otherwise the codec error code.
int32_t tool_decode_bmp(const std::u16string& path, const ToolArgs& args, LoadedImage* out);
int32_t tool_decode_png(const std::u16string& path, const ToolArgs& args, LoadedImage* out);
int32_t tool_decode_jpeg(const std::u16string& path, const ToolArgs& args, LoadedImage* out);
int32_t tool_decode_tiff(const std::u16string& path, const ToolArgs& args, LoadedImage* out);
int32_t tool_decode_gif(const std::u16string& path, const ToolArgs& args, LoadedImage* out);
// decode FILE.gif -o OUT --all-frames: the whole command, frames beside OUT; the exit status.
// `outputs` holds the input open.
int tool_decode_gif_frames(const std::u16string& input, const std::u16string& output, const ToolArgs& args,
                           ToolOutputs& outputs);

// Encodes the image into the output planned already, and puts it in place; the exit status.
int tool_encode_bmp(const LoadedImage& image, ToolOutput& output, const ToolArgs& args);
int tool_encode_png(const LoadedImage& image, ToolOutput& output, const ToolArgs& args);
int tool_encode_jpeg(const LoadedImage& image, ToolOutput& output, const ToolArgs& args);
int tool_encode_gif(const LoadedImage& image, ToolOutput& output, const ToolArgs& args);
int tool_encode_tiff(const LoadedImage& image, ToolOutput& output, const ToolArgs& args);

// The comment command over one format's read and write operations: "get" prints the comment,
// "set" writes the file again beside itself and renames it over the file (without TEXT the
// comment goes; a file that needs no change is left alone).
struct CommentFormat {
    uint32_t text_bytes;
    void (*read)(CodecContext* context, const std::u16string& path, char* text, uint32_t text_bytes);
    // The format's rewrite into the file `maker` makes; a null text removes the comment.
    CommentWriteResult (*write)(const std::u16string& path, const std::u16string& output, const char* text,
                                OutputMaker* maker);
    // Prints the outcome of a successful "set": whether a file was written and the write's mode.
    void (*report)(bool written, int32_t mode);
    // The code reported when a write fails without recording one.
    int32_t unreported_failure;
};
int tool_comment(const ToolArgs& args, CodecContext* context, const CommentFormat& format);

int tool_transform(const ToolArgs& args);     // transform IN.jpg -o OUT.jpg --op ... [--trim]
int tool_comment_png(const ToolArgs& args);   // comment get|set FILE [TEXT] on a PNG file
int tool_comment_jpeg(const ToolArgs& args);  // the same on a JPEG file
int tool_exif(const ToolArgs& args);          // exif FILE
int tool_textlist(const ToolArgs& args);      // textlist FILE (PNG tEXt chunks)
