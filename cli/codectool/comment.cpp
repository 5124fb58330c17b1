#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/codectool/codectool.h"
#include "codecs/file_io.h"

int tool_comment(const ToolArgs& args, CodecContext* context, const CommentFormat& format) {
    const std::string& action = args.positional[0];
    const std::u16string path = tool_path(args.positional[1]);
    if (action == "get") {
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
    // Without TEXT the comment is removed.
    const bool remove = args.positional.size() < 3;
    const std::string text = remove ? std::string() : args.positional[2];
    // A name of its own beside the file: a fixed one could be a file of the user's.
    std::u16string temporary;
    if (!file_create_temp_beside(path, &temporary)) return report_codec_error(kCodecCreateFailed);
    const CommentWriteResult result = format.write(path, temporary, remove ? nullptr : text.c_str());
    // Unwritten, the temporary file stays empty: the file needed no change.
    if (!result.ok || !result.written) (void)file_delete(temporary);
    if (!result.ok)
        return report_codec_error(result.error != kCodecOk ? result.error : format.unreported_failure);
    if (result.written && !file_replace(temporary, path)) {
        (void)file_delete(temporary);
        return report_codec_error(kCodecCreateFailed);
    }
    format.report(result.written, result.mode);
    return 0;
}
