/*
 * Runs codectool. codectool_run finds the command word in kCommands, parses the remaining words
 * into ToolArgs against that command's option tables, creates the codec contexts, dispatches to
 * one command function and then destroys the contexts. decode and encode plan their outputs before
 * reading the input. They read it through decode_any, which picks a reader from the file's
 * detected type, and encode then picks a writer from --format. The format commands also use the
 * helpers here (get_int, tool_path, report_codec_error, report_usage, ToolOutput::finish);
 * report_usage gives exit status 2 and report_codec_error gives 1.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/codectool/codectool.h"
#include "codecs/file_io.h"
#include "codecs/file_type.h"
#include "common/utf16.h"
#include "loading/codec_set.h"

// A missing or empty value gives the fallback. Otherwise atoi reads it, so --quality=abc gives 0
// and --scale=2x gives 2.
int ToolArgs::get_int(const std::string& name, int fallback) const {
    auto it = options.find(name);
    if (it == options.end() || it->second.empty()) return fallback;
    return std::atoi(it->second.c_str());
}

std::u16string tool_path(const std::string& utf8) {
    return utf8_to_utf16(utf8);
}

// Prints on stdout as "error CODE: TEXT", with "unknown" when the code has no text, and always
// returns exit status 1.
int report_codec_error(int32_t code) {
    const char16_t* text = codec_error_text(code);
    std::printf("error %d: %s\n", code, text ? utf16_to_utf8(text).c_str() : "unknown");
    return 1;
}

// A failed write is reported with the writer's code, or with `unreported` when the writer gave
// kCodecOk. A successful write commits the planned outputs, and 0 comes back only when the commit
// returns kCodecOk.
int ToolOutput::finish(bool written, int32_t error, int32_t unreported) {
    if (!written) return outputs.report_write_failure(index, error != kCodecOk ? error : unreported);
    const int32_t placed = outputs.commit();
    return placed == kCodecOk ? 0 : outputs.report_failure(placed);
}

// Usage errors go to stderr and give exit status 2, where codec errors give 1.
int report_usage(const std::string& text) {
    std::fprintf(stderr, "error: %s\n", text.c_str());
    return 2;
}

namespace {

// Printed on stderr when the command word is missing or unknown, and before the message of any
// parse error.
const char kUsage[] =
    "usage: codectool detect FILE\n"
    "       codectool decode FILE -o OUT.bmp [decode options] [--all-frames]\n"
    "       codectool encode IN -o OUT --format bmp|png|jpeg|gif|tiff [decode options] [format options]\n"
    "       codectool transform IN.jpg -o OUT.jpg --op rot90|rot180|rot270|fliph|flipv|none [--trim]\n"
    "                 [--copy none|comments|all] [--progressive] [--grey]\n"
    "       codectool comment get|set FILE [--] [TEXT]\n"
    "       codectool exif FILE\n"
    "       codectool textlist FILE\n"
    "decode options: [--scale 1|2|4|8] [--box WxH] (JPEG); [--frame N] [--replace-transparent 0|1] (GIF);\n"
    "                [--dib] [--info] [--no-transparency] [--ignore-bkgd] [--background R,G,B]\n"
    "                [--display-gamma N] (PNG)\n"
    "format options: bmp  [--bits 1|4|8|24] [--dither N]\n"
    "                png  [--bits 1|2|4|8|24|48] [--grey] [--interlace] [--filter 0-5] [--level 0-9]\n"
    "                     [--gamma N] [--transparent R,G,B] [--res X,Y] [--comment TEXT] [--dither N]\n"
    "                jpeg [--quality 1-100] [--progressive] [--grey] [--sampling 0|1|2] [--dpi N]\n"
    "                     [--comment TEXT] [--limit KB]\n"
    "                gif  [--bits 1-8] [--interlace] [--transparent RRGGBB] [--dither N] [--indexed]\n"
    "                tiff [--bits 1|4|8|24|48] [--grey] [--dither N]\n"
    "--all-frames also writes frames 1, 2, ... of a GIF beside OUT as NAME-1.EXT, NAME-2.EXT, ...\n"
    "An option takes its value as the next word or as --name=value; -- ends the options.\n"
    "Every output is written as a new file beside its name and renamed over it once whole: a\n"
    "failed command leaves every file as it was, also when one of several files cannot be\n"
    "replaced; should putting a file back fail too, it names on stderr each file it leaves under\n"
    "another name. Two commands over the same names at once each go in whole or not at all:\n"
    "placing files is serialised by a lock on each folder (natively an flock on the folder\n"
    "itself), and a command that waits for it over a second says so. Where a folder takes no\n"
    "lock (natively one its user may not read, or flock answering ENOLCK), one output goes in\n"
    "unlocked and several are refused. Another program's save of an output meanwhile is never\n"
    "deleted, nor hidden unnamed. When the folder cannot be flushed to the disk after the\n"
    "renames, the command fails with error 7 though its files are in place (a folder its user\n"
    "may not read is not flushed, which is no error). An existing output that may not be\n"
    "written (read-only) is refused. An interrupted command deletes the new files it made: natively at "
    "SIGINT,\n"
    "SIGTERM, SIGHUP, SIGQUIT, or a file size or processor time limit; under Windows at Ctrl+C,\n"
    "Ctrl+Break or the console closing. An output that is a symbolic link has its target\n"
    "replaced and stays a link (under Windows a link that leads nowhere is refused); a hard link\n"
    "is not kept (the file's other names keep the old content). A device or a pipe is written\n"
    "where it stands (--all-frames writes no frame files beside one); \\\\.\\C:\\... is a file on\n"
    "drive C.\n";

// The options of each command; a flag takes no value, so the word after one is never its value.
struct OptionSpec {
    const char* name;
    // True for an option that takes no value: it is stored with an empty value and never consumes
    // the next word.
    bool flag;
};

// Shared by decode and encode through CommandSpec::decode_options rather than listed in their own
// tables.
const OptionSpec kDecodeOptions[] = {
    {"scale", false},      {"box", false},          {"frame", false},          {"replace-transparent", false},
    {"dib", true},         {"info", true},          {"no-transparency", true}, {"ignore-bkgd", true},
    {"background", false}, {"display-gamma", false}};
const OptionSpec kEncodeOptions[] = {{"format", false},     {"bits", false},     {"dither", false},
                                     {"grey", true},        {"interlace", true}, {"filter", false},
                                     {"level", false},      {"gamma", false},    {"transparent", false},
                                     {"res", false},        {"comment", false},  {"quality", false},
                                     {"progressive", true}, {"sampling", false}, {"dpi", false},
                                     {"limit", false},      {"indexed", true}};
const OptionSpec kTransformOptions[] = {
    {"op", false}, {"trim", true}, {"copy", false}, {"progressive", true}, {"grey", true}};

struct CommandSpec {
    const char* name;
    bool output;  // takes -o
    // Lets --all-frames through for this command.
    bool all_frames;
    // Adds kDecodeOptions to the command's own table.
    bool decode_options;
    const OptionSpec* options;
    size_t option_count;
};

// detect, comment, exif and textlist accept no --options, so any word starting with -- other than
// a lone -- is a usage error for them; comment text starting with -- must follow a lone --.
const CommandSpec kCommands[] = {
    {"detect", false, false, false, nullptr, 0},
    {"decode", true, true, true, nullptr, 0},
    {"encode", true, false, true, kEncodeOptions, sizeof kEncodeOptions / sizeof kEncodeOptions[0]},
    {"transform", true, false, false, kTransformOptions,
     sizeof kTransformOptions / sizeof kTransformOptions[0]},
    {"comment", false, false, false, nullptr, 0},
    {"exif", false, false, false, nullptr, 0},
    {"textlist", false, false, false, nullptr, 0},
};

// Exact, case-sensitive match on the command name; null for anything else.
const CommandSpec* find_command(const std::string& name) {
    for (const CommandSpec& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

// The option's entry for the command; null when the command does not know it.
const OptionSpec* find_option(const CommandSpec& command, const std::string& name) {
    // Searched in order: --all-frames, then the decode options, then the command's own table; the
    // first entry with the name wins.
    static const OptionSpec kAllFrames = {"all-frames", true};
    if (command.all_frames && name == kAllFrames.name) return &kAllFrames;
    if (command.decode_options)
        for (const OptionSpec& option : kDecodeOptions)
            if (name == option.name) return &option;
    for (size_t i = 0; i < command.option_count; ++i)
        if (name == command.options[i].name) return &command.options[i];
    return nullptr;
}

// False with `*problem` set on a usage error: an option the command does not know, or -o
// without its file.
bool parse(const CommandSpec& command, int argc, char** argv, int first, ToolArgs* args,
           std::string* problem) {
    // For example, decode in.jpg --scale=2 -o out.bmp gives positional [in.jpg] and options
    // scale=2 and o=out.bmp. After a lone --, every word is positional.
    bool options_end = false;
    for (int i = first; i < argc; ++i) {
        const char* a = argv[i];
        if (options_end) {
            args->positional.push_back(a);
        } else if (std::strcmp(a, "--") == 0) {
            options_end = true;
        } else if (std::strncmp(a, "--", 2) == 0) {
            std::string name = a + 2;
            // The name ends at the first '=', so --comment=a=b has the value a=b.
            const size_t eq = name.find('=');
            std::string value;
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            const OptionSpec* option = find_option(command, name);
            if (!option) {
                *problem = std::string(command.name) + " has no option --" + name;
                return false;
            }
            // A flag is on by being there: --trim=no would read as on.
            if (option->flag && eq != std::string::npos) {
                *problem = "--" + name + " takes no value";
                return false;
            }
            // Without '=', a valued option takes the next word unless it starts with --. In
            // --comment --grey, comment is left empty and --grey is parsed as its own option,
            // while a word with one dash, such as -5, is taken as a value.
            if (eq == std::string::npos && !option->flag && i + 1 < argc &&
                std::strncmp(argv[i + 1], "--", 2) != 0)
                value = argv[++i];
            // A repeated option overwrites its earlier value, so the last one wins.
            args->options[name] = value;
        } else if (std::strcmp(a, "-o") == 0) {
            if (!command.output) {
                *problem = std::string(command.name) + " has no option -o";
                return false;
            }
            if (i + 1 >= argc) {
                *problem = "-o needs a file";
                return false;
            }
            // -o takes the next word whatever it is, even one starting with --.
            args->options["o"] = argv[++i];
        } else {
            // Any other word, including a single-dash word other than -o, is positional.
            args->positional.push_back(a);
        }
    }
    return true;
}

int32_t decode_any(const std::u16string& path, FileTypeCode type, const ToolArgs& args, LoadedImage* out) {
    switch (type) {
        case kFileBmp: return tool_decode_bmp(path, args, out);
        case kFilePng: return tool_decode_png(path, args, out);
        case kFileJpeg: return tool_decode_jpeg(path, args, out);
        case kFileTiff: return tool_decode_tiff(path, args, out);
        case kFileGif: return tool_decode_gif(path, args, out);
        // A file too short to identify is bad data; any other unrecognised type is unsupported.
        case kFileTooShort: return kCodecBadData;
        default: return kCodecUnsupported;
    }
}

int cmd_detect(const ToolArgs& args) {
    if (args.positional.size() != 1) return report_usage("detect takes one file");
    // Prints the detected type's numeric code, not a name.
    std::printf("%d\n", static_cast<int>(detect_file_type(tool_path(args.positional[0]))));
    return 0;
}

int cmd_decode(const ToolArgs& args) {
    if (args.positional.size() != 1 || !args.has("o")) return report_usage("decode FILE -o OUT.bmp");
    const std::u16string input = tool_path(args.positional[0]);
    const std::u16string output = tool_path(args.get("o"));
    ToolOutputs outputs;
    outputs.hold_input(input);
    // One look at the type decides both what is written and how it is read: a GIF that could not
    // be read the first time would otherwise lose its frame files and pass for a single picture.
    const FileTypeCode type = detect_file_type(input);
    // --all-frames changes the path only for a GIF. For any other type it is ignored and a single
    // BMP is written.
    if (args.has("all-frames") && type == kFileGif)
        return tool_decode_gif_frames(input, output, args, outputs);
    size_t out = 0;
    // The output is planned before the input is decoded, so a refused name costs no decode.
    const int32_t refused = outputs.plan(output, ToolOutputs::Use::file, &out);
    if (refused != kCodecOk) return outputs.report_failure(refused);
    LoadedImage image = {};
    const int32_t code = decode_any(input, type, args, &image);
    if (code != kCodecOk) return report_codec_error(code);
    // The outputs are committed only when the BMP was written without error.
    int32_t written = dump_loaded_image_bmp(outputs.maker(out), image);
    if (written == kCodecOk) written = outputs.commit();
    // The dimensions are printed even when writing or committing failed, before the image is
    // freed.
    std::printf("%dx%d %d\n", image.info.width, image.info.height, image.info.bit_count);
    free_loaded_image(&image);
    // The failure is reported only after the image has been freed, against the planned output's
    // index.
    if (written != kCodecOk) return outputs.report_write_failure(out, written);
    return 0;
}

using EncodeCommand = int (*)(const LoadedImage& image, ToolOutput& output, const ToolArgs& args);

// jpg and tif are accepted as aliases; any other word gives null, which becomes a usage error.
EncodeCommand find_encoder(const std::string& format) {
    if (format == "bmp") return tool_encode_bmp;
    if (format == "png") return tool_encode_png;
    if (format == "jpeg" || format == "jpg") return tool_encode_jpeg;
    if (format == "gif") return tool_encode_gif;
    if (format == "tiff" || format == "tif") return tool_encode_tiff;
    return nullptr;
}

int cmd_encode(const ToolArgs& args) {
    if (args.positional.size() != 1 || !args.has("o") || !args.has("format"))
        return report_usage("encode IN.bmp -o OUT --format FORMAT");
    // The format is checked before the output is planned or the input read.
    const EncodeCommand encode = find_encoder(args.get("format"));
    if (!encode) return report_usage("unknown format " + args.get("format"));
    const std::u16string input = tool_path(args.positional[0]);
    ToolOutput output;
    const int32_t refused = output.plan(input, tool_path(args.get("o")));
    if (refused != kCodecOk) return output.outputs.report_failure(refused);
    LoadedImage image = {};
    // The reader follows the input's detected content, not its extension, and takes the decode
    // options.
    const int32_t code = decode_any(input, detect_file_type(input), args, &image);
    if (code != kCodecOk) return report_codec_error(code);
    // The encoder reports its own failures, and the image is freed whatever it returns.
    const int status = encode(image, output, args);
    free_loaded_image(&image);
    return status;
}

int cmd_comment(const ToolArgs& args) {
    // positional[1] is the file, and its detected content, not its name, picks the format; any
    // type but PNG or JPEG fails as not editable.
    if (args.positional.size() < 2) return report_usage("comment get|set FILE [TEXT]");
    switch (detect_file_type(tool_path(args.positional[1]))) {
        case kFilePng: return tool_comment_png(args);
        case kFileJpeg: return tool_comment_jpeg(args);
        default: return report_codec_error(kCodecCommentNotEditable);
    }
}

}  // namespace

int codectool_run(int argc, char** argv) {
    // argv[1] is the command word; a missing or unknown one prints the usage and exits with 2.
    const CommandSpec* command = argc < 2 ? nullptr : find_command(argv[1]);
    if (!command) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    ToolArgs args;
    std::string problem;
    if (!parse(*command, argc, argv, 2, &args, &problem)) {
        std::fputs(kUsage, stderr);
        return report_usage(problem);
    }
    // Contexts are created only after the arguments have parsed, and a failure here is reported as
    // kCodecNoMemory.
    if (!create_codec_contexts()) return report_codec_error(kCodecNoMemory);
    const std::string name = command->name;
    int status;
    // find_command only returns entries of kCommands, so the final else can only be textlist.
    if (name == "detect")
        status = cmd_detect(args);
    else if (name == "decode")
        status = cmd_decode(args);
    else if (name == "encode")
        status = cmd_encode(args);
    else if (name == "transform")
        status = tool_transform(args);
    else if (name == "comment")
        status = cmd_comment(args);
    else if (name == "exif")
        status = tool_exif(args);
    else
        status = tool_textlist(args);
    // Every command returns through status, so contexts that were created are always destroyed.
    destroy_codec_contexts();
    return status;
}
