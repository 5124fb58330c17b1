/*
 * Runs the comment command for any format through the read, write and report hooks of a
 * CommentFormat. "get" reads into a zeroed buffer of the format's size and prints it. "set" plans
 * a rewrite of the input itself, lets the format's writer make a file only when the comment
 * changes, then commits that file over the input. Each failure goes through report_codec_error,
 * report_usage or a ToolOutputs report, whose return value becomes the exit status.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/codectool/codectool.h"
#include "codecs/file_io.h"

int tool_comment(const ToolArgs& args, CodecContext* context, const CommentFormat& format) {
    // Expects at least the action and FILE among the positionals.
    const std::string& action = args.positional[0];
    const std::u16string path = tool_path(args.positional[1]);
    if (action == "get") {
        // Zero-filled, so a read that writes nothing prints an empty line.
        std::vector<char> text(format.text_bytes, 0);
        format.read(context, path, text.data(), static_cast<uint32_t>(text.size()));
        const int32_t code = context->error;
        close_codec_files(context);
        if (code != kCodecOk) return report_codec_error(code);
        std::fwrite(text.data(), 1, std::strlen(text.data()), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    if (action != "set") return report_usage("comment get|set FILE [TEXT]");
    if (args.positional.size() > 3) return report_usage("comment set FILE [--] [TEXT]: one TEXT, quoted");
    // Without TEXT the comment is removed.
    const bool remove = args.positional.size() < 3;
    const std::string text = remove ? std::string() : args.positional[2];
    ToolOutputs outputs;
    outputs.hold_input(path);
    size_t index = 0;
    // The output is the input path itself, so a refused rewrite is reported before any write
    // happens.
    const int32_t refused = outputs.plan(path, ToolOutputs::Use::rewrite_of_input, &index);
    if (refused != kCodecOk) return outputs.report_failure(refused);
    // The rewrite makes its file only when the file needs a change; what it leaves on failure
    // goes with `outputs`.
    const CommentWriteResult result =
        format.write(path, path, remove ? nullptr : text.c_str(), outputs.maker(index));
    if (!result.ok)
        return outputs.report_write_failure(
            index, result.error != kCodecOk ? result.error : format.unreported_failure);
    // Only a written file is committed; when no change was needed the input is left untouched.
    if (result.written) {
        const int32_t code = outputs.commit();
        if (code != kCodecOk) return outputs.report_failure(code);
    }
    format.report(result.written, result.mode);
    return 0;
}
