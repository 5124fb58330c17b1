#include "cli/codectool/tool_output.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "codecs/codec_errors.h"
#include "codecs/file_io.h"
#include "common/utf16.h"

struct ToolOutputs::Planned {
    std::u16string name;
    std::u16string target;  // where the new file is renamed to
    Use use = Use::file;
    bool in_place = false;
    bool exists = false;
    FileIdentity identity;       // of the file at the name, when it exists
    Place place;                 // where the target lies, for a file on a disk
    std::u16string made;         // the new file, once made
    FileIdentity made_identity;  // which file that is, wherever it is renamed to
    bool asked = false;          // the writer asked for its file
    bool make_failed = false;    // and none could be made
    // The steps taken to put it in place, each undone in reverse on a failure.
    bool exchanged = false;   // `made` now holds the file it replaced
    bool renamed_in = false;  // the new file was renamed to a name that had none
    std::u16string aside;     // where the replaced file was moved aside to
    FileIdentity earlier;     // the replaced file, once exchanged or moved aside
    bool placed = false;      // the new file holds its name for good
    std::unique_ptr<Maker> maker;

    // `made` no longer names a file of this run: deleted, or now the user's or another's file.
    void let_go_of_made() {
        forget_new_file(made);
        made.clear();
    }
};

class ToolOutputs::Maker : public OutputMaker {
public:
    Maker(ToolOutputs* outputs, Planned* planned) : outputs_(outputs), planned_(planned) {}

    bool make(OutputFile* file) override {
        Planned& p = *planned_;
        p.asked = true;
        p.make_failed = false;
        if (p.in_place) {
            const OsHandle device = open_device(p.name);
            FileIdentity identity;
            p.make_failed = device == kClosedFile;
            if (device == kClosedFile) return false;
            // A device may have no identity to tell (NUL under Windows); one that has must not
            // be an input.
            if (held_identity(device, &identity) && outputs_->is_input(identity)) {
                file_close(device);
                return false;
            }
            file->adopt(device, p.name);
            return true;
        }
        // The new file is recorded in the same breath as it is made, so that an interrupt
        // between the two cannot leave it behind.
        InterruptHold hold;
        // A writer that starts its file over gets a new one; the old one is no output.
        if (!p.made.empty()) {
            (void)file_delete(p.made);
            p.let_go_of_made();
        }
        std::u16string made;
        const OsHandle handle = create_beside(p.target, &made);
        FileIdentity identity;
        if (handle == kClosedFile) {
            p.make_failed = true;
            return false;
        }
        // Which file was made, so that nothing but it is ever moved back or deleted as it.
        if (!held_identity(handle, &identity) || !record_new_file(made)) {
            file_close(handle);
            (void)file_delete(made);
            p.make_failed = true;
            return false;
        }
        p.made = made;
        p.made_identity = identity;
        file->adopt(handle, made);
        return true;
    }

private:
    ToolOutputs* outputs_;
    Planned* planned_;
};

namespace {

// Whether `path` itself holds the file `identity` names.
bool holds(const std::u16string& path, const FileIdentity& identity) {
    FileIdentity there;
    return identity_at(path, &there) && there == identity;
}

// Names on stderr the user's earlier file `name` where it is kept: put back no more, or replaced
// but not deleted.
void tell_kept(const std::u16string& name, const std::u16string& kept, bool replaced) {
    std::fprintf(stderr, "codectool: the earlier %s %s %s\n", utf16_to_utf8(name).c_str(),
                 replaced ? "was replaced and is left as" : "could not be put back and is kept as",
                 utf16_to_utf8(kept).c_str());
}

void tell_not_removed(const std::u16string& path) {
    std::fprintf(stderr, "codectool: the new file %s could not be removed\n", utf16_to_utf8(path).c_str());
}

// The locks on the folders a run places files in, taken in the order of the folders' identities
// so that two runs over several folders never wait for each other in a ring, and released in
// reverse.
class FolderLocks {
public:
    struct Folder {
        const std::u16string* target;
        FileIdentity identity;
    };

    explicit FolderLocks(std::vector<Folder> folders) {
        std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
            return std::tie(a.identity.volume, a.identity.index) <
                   std::tie(b.identity.volume, b.identity.index);
        });
        for (size_t i = 0; i < folders.size(); ++i) {
            if (i > 0 && folders[i].identity == folders[i - 1].identity) continue;
            locks_.push_back(lock_folder(*folders[i].target, folders[i].identity));
        }
    }
    ~FolderLocks() {
        for (size_t i = locks_.size(); i-- > 0;) unlock_folder(locks_[i]);
    }
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    std::vector<OsHandle> locks_;
};

}  // namespace

ToolOutputs::ToolOutputs() = default;

ToolOutputs::~ToolOutputs() {
    delete_made();
    for (OsHandle input : inputs_) file_close(input);
}

void ToolOutputs::hold_input(const std::u16string& path) {
    const OsHandle held = hold_file(path);
    if (held != kClosedFile) inputs_.push_back(held);
}

bool ToolOutputs::is_input(const FileIdentity& identity) const {
    for (OsHandle input : inputs_) {
        FileIdentity held;
        if (held_identity(input, &held) && held == identity) return true;
    }
    return false;
}

int32_t ToolOutputs::refuse(const std::u16string& name, const char16_t* note) {
    failed_ = name;
    if (note) note_ = note;
    return kCodecCreateFailed;
}

int32_t ToolOutputs::plan(const std::u16string& name, Use use, size_t* index) {
    std::unique_ptr<Planned> p(new Planned);
    p->name = name;
    p->use = use;
    switch (name_kind(name, &p->identity)) {
        case NameKind::missing:
            if (use == Use::rewrite_of_input) return refuse(name);
            break;
        case NameKind::regular: {
            p->exists = true;
            FileIdentity rewritten;
            const bool first_held = !inputs_.empty() && held_identity(inputs_.front(), &rewritten);
            if (use == Use::rewrite_of_input ? !first_held || !(rewritten == p->identity)
                                             : is_input(p->identity))
                return refuse(name);
            break;
        }
        case NameKind::device:
            if (use != Use::file || is_input(p->identity)) return refuse(name);
            p->in_place = true;
            break;
        case NameKind::folder:
        case NameKind::unreachable: return refuse(name);
    }
    p->target = p->in_place ? name : final_name(name);
    if (!p->in_place) {
        if (!place_of(p->target, &p->place)) return refuse(name);
        // A file its user may not write is refused, as the shell's `>` refuses it, though the
        // rename that replaces it needs only the folder's permission.
        if (p->exists && !may_write(p->target)) return refuse(name, u"is write-protected");
    }
    // Two outputs of one file, under any spelling: one would silently take the other's place.
    for (const auto& other : outputs_) {
        const bool same =
            p->in_place || other->in_place ? other->target == p->target : same_place(other->place, p->place);
        if (same || (p->exists && other->exists && other->identity == p->identity))
            return refuse(name, u"is the file of another output");
    }
    p->maker.reset(new Maker(this, p.get()));
    *index = outputs_.size();
    outputs_.push_back(std::move(p));
    return kCodecOk;
}

bool ToolOutputs::in_place(size_t index) const {
    return outputs_[index]->in_place;
}

OutputMaker* ToolOutputs::maker(size_t index) {
    return outputs_[index]->maker.get();
}

bool ToolOutputs::still_replaceable(const std::u16string& path, const Planned& planned) const {
    FileIdentity identity;
    switch (name_kind(path, &identity)) {
        case NameKind::missing: return planned.use != Use::rewrite_of_input;
        case NameKind::regular:
            if (!may_write(path)) return false;
            return planned.use == Use::rewrite_of_input ? planned.identity == identity : !is_input(identity);
        default: return false;
    }
}

int32_t ToolOutputs::commit() {
    std::vector<Planned*> placed;
    std::vector<FolderLocks::Folder> folders;
    for (const auto& p : outputs_) {
        if (p->in_place || p->made.empty()) continue;
        placed.push_back(p.get());
        folders.push_back({&p->target, p->place.folder});
    }
    // The lock is waited for before the interrupts are held: a run that waits for another can
    // still be interrupted, and has placed nothing yet.
    const FolderLocks locks(folders);
    // Nothing below is interrupted halfway: an interrupt waits until every file is either in
    // place or back where it was.
    InterruptHold hold;
    // The names are looked at again now that the inputs are open for good: a name that has come
    // to lead to one since it was planned (a link put there, a descriptor of the command's own)
    // would have the rename take the input's place.
    for (Planned* p : placed) {
        if (!still_replaceable(p->name, *p) || !still_replaceable(p->target, *p)) {
            delete_made();
            return refuse(p->name);
        }
    }
    // Every check is done: the inputs are let go, since Wine, like Windows for a file opened
    // without delete sharing, renames nothing over a file that is open.
    for (OsHandle input : inputs_) file_close(input);
    inputs_.clear();
    if (placed.size() == 1) {
        Planned& p = *placed.front();
        if (!replace_with(p.made, p.target)) {
            delete_made();
            return refuse(p.name, u"could not be replaced");
        }
        p.placed = true;
        forget_new_file(p.made);
    } else if (!placed.empty() && !place_together(placed)) {
        delete_made();
        return kCodecCreateFailed;
    }
    // A run that says it succeeded keeps its files through a power loss: the new names are
    // written to their folders' disks as well.
    for (size_t i = 0; i < placed.size(); ++i) {
        bool flushed_before = false;
        for (size_t j = 0; j < i; ++j)
            flushed_before = flushed_before || placed[j]->place.folder == placed[i]->place.folder;
        if (!flushed_before && !flush_folder_of(placed[i]->target)) {
            (void)refuse(placed[i]->name, u"is in place, but its folder could not be written to the disk");
            return kCodecSaveFailed;
        }
    }
    return kCodecOk;
}

bool ToolOutputs::place_together(const std::vector<Planned*>& placed) {
    bool unsupported = false;
    if (place_by_exchange(placed, &unsupported)) return true;
    return unsupported && place_by_setting_aside(placed);
}

bool ToolOutputs::fail_placing(const std::vector<Planned*>& placed, const Planned& failed) {
    (void)undo(placed);
    (void)refuse(failed.name, u"could not be replaced");
    return false;
}

bool ToolOutputs::place_by_exchange(const std::vector<Planned*>& placed, bool* unsupported) {
    // The swaps come first: a system without them says so before any file has moved.
    for (Planned* p : placed) {
        FileIdentity followed;
        const NameKind kind = name_kind(p->target, &followed);
        if (kind == NameKind::missing) continue;
        // The identity of the name itself: that is what the swap moves.
        const RenameOutcome outcome = kind == NameKind::regular && identity_at(p->target, &p->earlier)
                                          ? exchange_names(p->made, p->target)
                                          : RenameOutcome::failed;
        if (outcome == RenameOutcome::unsupported) {
            // Another route is tried only from where this run began: when a swap already made
            // cannot be undone, the run ends here.
            if (!undo(placed)) {
                (void)refuse(p->name, u"could not be replaced");
                return false;
            }
            *unsupported = true;
            return false;
        }
        p->exchanged = outcome == RenameOutcome::done;
        if (!p->exchanged) return fail_placing(placed, *p);
    }
    for (Planned* p : placed) {
        if (p->exchanged) continue;
        p->renamed_in = rename_to_new(p->made, p->target);
        if (!p->renamed_in) return fail_placing(placed, *p);
    }
    // Every file is in place; the names of the new files now hold the files they replaced.
    for (Planned* p : placed) {
        p->placed = true;
        forget_new_file(p->made);
        if (p->exchanged && holds(p->made, p->earlier) && !file_delete(p->made))
            tell_kept(p->name, p->made, true);
    }
    return true;
}

bool ToolOutputs::place_by_setting_aside(const std::vector<Planned*>& placed) {
    // Every file to be replaced is moved aside first: a file that cannot move (held open,
    // protected, another user's) fails here, before any new file has taken a name.
    for (Planned* p : placed) {
        FileIdentity followed;
        const NameKind kind = name_kind(p->target, &followed);
        if (kind == NameKind::missing) continue;
        if (kind != NameKind::regular || !identity_at(p->target, &p->earlier) ||
            !set_aside(p->target, &p->aside)) {
            p->aside.clear();
            return fail_placing(placed, *p);
        }
    }
    for (Planned* p : placed) {
        p->renamed_in = rename_to_new(p->made, p->target);
        if (!p->renamed_in) return fail_placing(placed, *p);
    }
    for (Planned* p : placed) {
        p->placed = true;
        forget_new_file(p->made);
        if (!p->aside.empty() && holds(p->aside, p->earlier) && !file_delete(p->aside))
            tell_kept(p->name, p->aside, true);
    }
    return true;
}

bool ToolOutputs::undo(const std::vector<Planned*>& placed) {
    bool undone = true;
    // The new files leave the names first, so that each earlier file finds its name free. A name
    // that no longer holds this run's new file (another program put a file there since) is left
    // to that program.
    for (size_t i = placed.size(); i-- > 0;) {
        Planned& p = *placed[i];
        if (!p.renamed_in) continue;
        p.renamed_in = false;
        if (!holds(p.target, p.made_identity)) {
            p.let_go_of_made();
        } else if (!rename_to_new(p.target, p.made)) {
            // Deleted where it stands; or, when even that fails, left there and said so.
            p.let_go_of_made();
            if (!file_delete(p.target)) {
                undone = false;
                tell_not_removed(p.target);
            }
        }
    }
    for (size_t i = placed.size(); i-- > 0;) {
        Planned& p = *placed[i];
        if (p.exchanged) {
            p.exchanged = false;
            // The swap back only while both names still hold what this run's swap left there.
            const bool ours = holds(p.target, p.made_identity) && holds(p.made, p.earlier);
            if (!ours || exchange_names(p.made, p.target) != RenameOutcome::done) {
                undone = false;
                if (holds(p.made, p.earlier)) tell_kept(p.target, p.made, false);
                if (holds(p.target, p.made_identity))
                    std::fprintf(stderr, "codectool: %s holds the new file, which could not be taken back\n",
                                 utf16_to_utf8(p.target).c_str());
                // What lies at the new file's name is no longer the new file: it stays.
                p.let_go_of_made();
            }
        }
        if (!p.aside.empty()) {
            if (!rename_to_new(p.aside, p.target)) {
                undone = false;
                tell_kept(p.target, p.aside, false);
            }
            p.aside.clear();
        }
    }
    return undone;
}

void ToolOutputs::delete_made() {
    InterruptHold hold;
    for (const auto& p : outputs_) {
        if (p->made.empty() || p->placed) continue;
        if (holds(p->made, p->made_identity) && !file_delete(p->made)) tell_not_removed(p->made);
        p->let_go_of_made();
    }
}

int ToolOutputs::report_failure(int32_t code) const {
    const char16_t* text = codec_error_text(code);
    std::string line = "error " + std::to_string(code) + ": " + (text ? utf16_to_utf8(text) : "unknown");
    if (!failed_.empty())
        line += " (" + utf16_to_utf8(failed_) + " " +
                utf16_to_utf8(note_.empty() ? std::u16string(u"cannot be written") : note_) + ")";
    std::printf("%s\n", line.c_str());
    return 1;
}

int ToolOutputs::report_write_failure(size_t index, int32_t code) {
    const Planned& p = *outputs_[index];
    // Only a failure at the file itself names it: one before the file was asked for (a depth the
    // writer has no layout for, data it cannot encode) concerns no file. A rewrite reports a
    // write that fails as its file not made (5), the other writers as not saved (7).
    const bool at_file = code == kCodecCreateFailed || code == kCodecSaveFailed;
    if (failed_.empty() && at_file && p.make_failed)
        (void)refuse(p.name, u"could not be created");
    else if (failed_.empty() && at_file && p.asked)
        (void)refuse(p.name, u"could not be written");
    return report_failure(code);
}
