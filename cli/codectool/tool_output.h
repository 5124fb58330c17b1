// The one order in which every codectool command that writes puts its files in place, so that a
// failure leaves every file that was there before it as it was:
// 1. before anything is made, each output's name is checked: it may not lead to an input of the
//    command (held open from the start, so that a name made of an open file is known too), to a
//    folder, or to another output;
// 2. the writers write each file into a new one made exclusively beside the file it replaces,
//    through the handle that made it;
// 3. once all are whole and flushed, each name is checked against the inputs once more;
// 4. then each new file is renamed over its name: the final target of a link, so that the link
//    stays a link. A rename keeps no hard link: the file's other names keep the old content.
// An output that is a device or a pipe is written where it stands. Whatever fails, the new
// files go and nothing else is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/codectool/output_os.h"
#include "codecs/output_file.h"

class ToolOutputs {
public:
    enum class Use {
        file,              // a file on a disk, or a device or pipe written in place
        file_only,         // a file on a disk only: a device, a pipe or a folder is refused
        rewrite_of_input,  // the rewrite of the command's first input, which it replaces
    };

    ToolOutputs();
    ~ToolOutputs();
    ToolOutputs(const ToolOutputs&) = delete;
    ToolOutputs& operator=(const ToolOutputs&) = delete;

    // Keeps `path` open as an input until the command ends. An input that cannot be opened is
    // left to its reader to report.
    void hold_input(const std::u16string& path);

    // Step 1 for the output written at `name`: 0 with its index, or error 5 when it is refused.
    [[nodiscard]] int32_t plan(const std::u16string& name, Use use, size_t* index);
    // Whether the output is a device or a pipe, written where it stands.
    bool in_place(size_t index) const;

    // What a writer is handed to make output `index`: the new file beside its name, or the
    // device opened in place. Made files are deleted unless commit() renames them.
    OutputMaker* maker(size_t index);

    // Steps 3 and 4 once every write succeeded: 0, or error 5 when a name now leads to an
    // input or a rename fails (every new file not yet renamed then goes).
    [[nodiscard]] int32_t commit();

private:
    struct Planned;
    class Maker;

    bool is_input(const FileIdentity& identity) const;
    // Whether the file at `path` may still be replaced by output `planned`.
    bool still_replaceable(const std::u16string& path, const Planned& planned) const;
    void delete_made();

    std::vector<OsHandle> inputs_;
    std::vector<std::unique_ptr<Planned>> outputs_;
};
