// The one order in which every codectool command that writes puts its files in place, so that a
// failed run leaves every file that was there before it as it was:
// 1. before anything is made, each output's name is checked: it may not lead to an input of the
//    command (held open from the start, so that a name made of an open file is known too), to a
//    folder, to a file the caller may not write, or to the place of another output;
// 2. the writers write each file into a new one made exclusively beside the file it replaces,
//    through the handle that made it;
// 3. once all are whole and flushed, each folder's lock is taken and each name is checked against
//    the inputs once more;
// 4. then the new files take their names: the final target of a link, so that the link stays a
//    link. One output is renamed over its name in one step. Several are put in place together:
//    each is swapped with the file it replaces (or, where the system has no swap, every file
//    they replace is first moved aside, then the new ones renamed in), and when one of them
//    cannot be, every step taken is undone in reverse, so that the earlier files are back under
//    their names. A rename keeps no hard link: the file's other names keep the old content.
//    Steps 3 and 4 run under a lock on each folder they place files in, taken in one order, so
//    that two runs over the same names go in one after the other. The folders locked are those
//    identified in step 1: one replaced since is refused. Several files are never placed where a
//    folder takes no lock (one its user may not read, a file system without locks); one file, a
//    single rename with nothing to undo, is.
// An output that is a device or a pipe is written where it stands. Whatever fails, the new
// files go and nothing else is touched; an interrupt deletes them too. A file is this run's own
// only while nothing else changed it (the same file, of the same size and time of last write),
// and the undo looks at what each of its steps moved: another program's file put at a name
// meanwhile goes back there. The run deletes only the files it made and those it replaced, and
// names on stderr every file it leaves under another name than its own.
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
    // device opened in place. Made files are deleted unless commit() puts them in place.
    OutputMaker* maker(size_t index);

    // Steps 3 and 4 once every write succeeded: 0, error 5 when a name now leads to an input or
    // a file cannot be put in place (every file is then as it was before the run), or error 7
    // when the files are in place but their folder could not be flushed.
    [[nodiscard]] int32_t commit();

    // Prints the error of a failed plan() or commit(), naming the file it concerns; the exit
    // status 1.
    int report_failure(int32_t code) const;
    // Prints the error of a writer that failed on output `index`, naming the output when its file
    // could not be made or not be written whole; the exit status 1.
    int report_write_failure(size_t index, int32_t code);

private:
    struct Planned;
    class Maker;

    bool is_input(const FileIdentity& identity) const;
    // Whether the file at `path` may still be replaced by output `planned`; when not, `note` says
    // why, or stays null for the plain refusal.
    bool still_replaceable(const std::u16string& path, const Planned& planned, const char16_t** note) const;
    // Takes the lock of each folder that `placed` puts files in: 0, or error 5 with the refusal
    // recorded (a folder replaced since its names were checked; several files where a folder
    // takes no lock).
    int32_t lock_folders(const std::vector<Planned*>& placed, std::vector<OsHandle>* locks);
    // Puts several new files in place together, or none of them; false with failed_ set.
    bool place_together(const std::vector<Planned*>& placed);
    bool place_by_exchange(const std::vector<Planned*>& placed, bool* unsupported);
    bool place_by_setting_aside(const std::vector<Planned*>& placed);
    // Undoes the steps taken for `placed`, the last first; false when a file could not be put
    // back, every file then left under another name named on stderr.
    bool undo(const std::vector<Planned*>& placed);
    // The undo of one step each: the new file renamed to a free name taken back, and the swap
    // with the replaced file swapped back; false when a file stays under another name (named).
    bool take_back_renamed(Planned& p);
    bool swap_back(Planned& p);
    // Deletes the file `p` replaced, left at `path`, while it is still that file; names it where
    // it stays.
    void drop_replaced(const Planned& p, const std::u16string& path);
    // Undoes every step taken and records which file could not be replaced; false.
    bool fail_placing(const std::vector<Planned*>& placed, const Planned& failed);
    // Deletes the new files that did not take their names, each only while it is still the file
    // this run made; names each that stays.
    void delete_made();
    // Error 5 about the output `name`, with what is wrong with it when `note` is given.
    int32_t refuse(const std::u16string& name, const char16_t* note = nullptr);
    int32_t refuse(const std::u16string& name, const std::u16string& note);

    std::vector<OsHandle> inputs_;
    std::vector<std::unique_ptr<Planned>> outputs_;
    std::u16string failed_;  // the name a failure concerns
    std::u16string note_;    // what else the error has to say
};
