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
    FileIdentity identity;        // of the file at the name, when it exists
    FileMark rewritten;           // the rewritten input as the run found it
    Place place;                  // where the target lies, for a file on a disk
    std::u16string made;          // the new file, once made
    OsHandle kept = kClosedFile;  // natively a second handle on it
    FileMark made_mark;           // the new file, wherever it is renamed to
    bool made_whole = false;      // made_mark was taken once its writer was done
    bool asked = false;           // the writer asked for its file
    bool make_failed = false;     // and none could be made
    // The steps taken to put it in place, each undone in reverse on a failure.
    bool exchanged = false;   // `made` now holds the file it replaced
    bool renamed_in = false;  // the new file was renamed to a name that had none
    std::u16string aside;     // where the replaced file was moved aside to
    bool earlier_known = false;
    FileMark earlier;     // the replaced file, as the swap or the move aside left it
    bool placed = false;  // the new file holds its name for good
    std::unique_ptr<Maker> maker;

    // `made` no longer names a file of this run: deleted, or now the user's or another's file.
    void let_go_of_made() {
        forget_new_file(made);
        made.clear();
        if (kept != kClosedFile) file_close(kept);
        kept = kClosedFile;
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
        if (handle == kClosedFile) {
            p.make_failed = true;
            return false;
        }
        // Which file was made, so that nothing but it is ever moved back or deleted as it.
        if (!held_mark(handle, &p.made_mark) || !record_new_file(made)) {
            file_close(handle);
            (void)file_delete(made);
            p.make_failed = true;
            return false;
        }
        p.made = made;
        p.made_whole = false;
        p.kept = keep_made(handle);
        file->adopt(handle, made);
        return true;
    }

private:
    ToolOutputs* outputs_;
    Planned* planned_;
};

namespace {

enum class Holds { yes, no, unknown };

// Whether `path` itself holds the file `mark` describes: unchanged, or when `whole` is false the
// same file whatever its bytes.
Holds holding(const std::u16string& path, const FileMark& mark, bool whole = true) {
    FileMark there;
    switch (look_at(path, &there)) {
        case Look::file:
            return (whole ? there == mark : there.identity == mark.identity) ? Holds::yes : Holds::no;
        case Look::nothing: return Holds::no;
        case Look::failed: break;
    }
    return Holds::unknown;
}

void tell(const char* format, const std::u16string& a, const std::u16string& b = std::u16string()) {
    std::fprintf(stderr, format, utf16_to_utf8(a).c_str(), utf16_to_utf8(b).c_str());
}

// Names on stderr the user's earlier file `name` where it is kept: put back no more, or replaced
// but not deleted.
void tell_kept(const std::u16string& name, const std::u16string& kept, bool replaced) {
    tell(replaced ? "codectool: the earlier %s was replaced and is left as %s\n"
                  : "codectool: the earlier %s could not be put back and is kept as %s\n",
         name, kept);
}

void tell_not_removed(const std::u16string& path) {
    tell("codectool: the new file %s could not be removed\n", path);
}

void tell_new_left(const std::u16string& name) {
    tell("codectool: %s holds the new file, which could not be taken back\n", name);
}

// Another program's file, put at `name` while the run undid its steps, which could not go back.
void tell_other_kept(const std::u16string& name, const std::u16string& kept) {
    tell("codectool: the file put at %s meanwhile is kept as %s\n", name, kept);
}

void tell_waiting(const std::u16string& folder) {
    tell("codectool: waiting for another program placing files in %s\n", folder);
}

// The folder of `target` as the messages name it.
std::u16string folder_name(const std::u16string& target) {
    size_t end = file_name_start(target);
    if (end > 1 && (target[end - 1] == u'/' || target[end - 1] == u'\\')) --end;
    return end == 0 ? std::u16string(u".") : target.substr(0, end);
}

// How long a run waits for another's lock before it says that it waits.
const int kQuietWait_ms = 1000;

}  // namespace

ToolOutputs::ToolOutputs() = default;

ToolOutputs::~ToolOutputs() {
    delete_made();
    for (const auto& p : outputs_) p->let_go_of_made();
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

int32_t ToolOutputs::refuse(const std::u16string& name, const std::u16string& note) {
    return refuse(name, note.c_str());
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
            const bool first_held = !inputs_.empty() && held_mark(inputs_.front(), &p->rewritten);
            if (use == Use::rewrite_of_input ? !first_held || !(p->rewritten.identity == p->identity)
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

bool ToolOutputs::still_replaceable(const std::u16string& path, const Planned& planned,
                                    const char16_t** note) const {
    FileIdentity identity;
    switch (name_kind(path, &identity)) {
        case NameKind::missing: return planned.use != Use::rewrite_of_input;
        case NameKind::regular: {
            if (!may_write(path)) return false;
            if (planned.use != Use::rewrite_of_input) return !is_input(identity);
            // The rewrite is made of the file as it was read: another save of it since, in place
            // or under the name, would be lost.
            FileMark now;
            if (planned.identity == identity && held_mark(inputs_.front(), &now) && now == planned.rewritten)
                return true;
            *note = u"changed while it was being rewritten";
            return false;
        }
        default: return false;
    }
}

int32_t ToolOutputs::lock_folders(const std::vector<Planned*>& placed, std::vector<OsHandle>* locks) {
    // One order for every run, that of the folders' identities, so that two runs over several
    // folders never wait for each other in a ring.
    std::vector<const Planned*> order(placed.begin(), placed.end());
    std::sort(order.begin(), order.end(), [](const Planned* a, const Planned* b) {
        return std::tie(a->place.folder.volume, a->place.folder.index) <
               std::tie(b->place.folder.volume, b->place.folder.index);
    });
    for (size_t i = 0; i < order.size(); ++i) {
        const Planned& p = *order[i];
        if (i > 0 && p.place.folder == order[i - 1]->place.folder) continue;
        OsHandle lock = kClosedFile;
        std::u16string why;
        FolderLock state = open_folder_lock(p.target, p.place.folder, &lock, &why);
        if (state == FolderLock::changed)
            return refuse(p.name, u"lies in a folder that was replaced while the run wrote it");
        if (state == FolderLock::opened) {
            locks->push_back(lock);
            state = take_folder_lock(lock, kQuietWait_ms, &why);
            if (state == FolderLock::busy) {
                tell_waiting(folder_name(p.target));
                state = take_folder_lock(lock, -1, &why);
            }
        }
        // One file goes in by a single rename, which needs no undo; several files placed
        // unlocked could cross another run's and leave the user's files under hidden names.
        if (state == FolderLock::none && placed.size() > 1)
            return refuse(folder_name(p.target),
                          u"cannot be locked against other runs placing files there: " + why +
                              u"; several files are not placed in it unlocked");
    }
    return kCodecOk;
}

int32_t ToolOutputs::commit() {
    std::vector<Planned*> placed;
    for (const auto& p : outputs_) {
        if (p->in_place || p->made.empty()) continue;
        placed.push_back(p.get());
    }
    // The new files as their writers left them: from now on a file at a name is this run's own
    // only while it is still that file, unchanged.
    for (Planned* p : placed) {
        const bool marked = p->kept != kClosedFile ? held_mark(p->kept, &p->made_mark)
                                                   : look_at(p->made, &p->made_mark) == Look::file;
        if (!marked) {
            delete_made();
            return refuse(p->name, u"could not be replaced");
        }
        p->made_whole = true;
    }
    std::vector<OsHandle> locks;
    struct Release {
        std::vector<OsHandle>& locks;
        ~Release() {
            for (size_t i = locks.size(); i-- > 0;) unlock_folder(locks[i]);
        }
    } release{locks};
    // The lock is waited for before the interrupts are held: a run that waits for another can
    // still be interrupted, and has placed nothing yet.
    const int32_t locked = lock_folders(placed, &locks);
    if (locked != kCodecOk) {
        delete_made();
        return locked;
    }
    // Nothing below is interrupted halfway: an interrupt waits until every file is either in
    // place or back where it was.
    InterruptHold hold;
    // The names are looked at again now that the inputs are open for good: a name that has come
    // to lead to one since it was planned (a link put there, a descriptor of the command's own)
    // would have the rename take the input's place.
    for (Planned* p : placed) {
        const char16_t* note = nullptr;
        if (!still_replaceable(p->name, *p, &note) || !still_replaceable(p->target, *p, &note)) {
            delete_made();
            return refuse(p->name, note);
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

void ToolOutputs::drop_replaced(const Planned& p, const std::u16string& path) {
    FileMark there;
    const Look look = look_at(path, &there);
    if (look == Look::nothing) return;
    if (look == Look::file && p.earlier_known) {
        // Something else than the replaced file lies at the run's own name for it: not the run's
        // to delete, nor to name as the user's.
        if (!(there == p.earlier)) return;
        if (file_delete(path)) return;
    }
    // It could not be looked at or not be deleted: the run's record of where it lies is said.
    tell_kept(p.name, path, true);
}

bool ToolOutputs::place_by_exchange(const std::vector<Planned*>& placed, bool* unsupported) {
    // The swaps come first: a system without them says so before any file has moved.
    for (Planned* p : placed) {
        FileIdentity followed;
        const NameKind kind = name_kind(p->target, &followed);
        if (kind == NameKind::missing) continue;
        const RenameOutcome outcome =
            kind == NameKind::regular ? exchange_names(p->made, p->target) : RenameOutcome::failed;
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
        // The replaced file is the one the swap moved, whatever lay at the name a moment before.
        p->earlier_known = look_at(p->made, &p->earlier) == Look::file;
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
        if (p->exchanged) drop_replaced(*p, p->made);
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
        if (kind != NameKind::regular || !set_aside(p->target, &p->aside)) {
            p->aside.clear();
            return fail_placing(placed, *p);
        }
        p->earlier_known = look_at(p->aside, &p->earlier) == Look::file;
    }
    for (Planned* p : placed) {
        p->renamed_in = rename_to_new(p->made, p->target);
        if (!p->renamed_in) return fail_placing(placed, *p);
    }
    for (Planned* p : placed) {
        p->placed = true;
        forget_new_file(p->made);
        if (!p->aside.empty()) drop_replaced(*p, p->aside);
    }
    return true;
}

bool ToolOutputs::take_back_renamed(Planned& p) {
    // A name that does not hold this run's new file, unchanged, is another program's now: it is
    // left to that program. One that cannot be looked at may still hold the new file.
    const Holds ours = holding(p.target, p.made_mark);
    if (ours != Holds::yes) {
        if (ours == Holds::unknown) tell_new_left(p.target);
        p.let_go_of_made();
        return ours == Holds::no;
    }
    if (!rename_to_new(p.target, p.made)) {
        // Deleted where it stands; or, when even that fails, left there and said so.
        const Holds still = holding(p.target, p.made_mark);
        const bool deleted = still == Holds::no || (still == Holds::yes && file_delete(p.target));
        if (!deleted) tell_not_removed(p.target);
        p.let_go_of_made();
        return deleted;
    }
    // What the rename moved must be the new file: another program's file, moved onto the name
    // since the look above, goes back there.
    if (holding(p.made, p.made_mark) != Holds::no) return true;
    const bool put_back = rename_to_new(p.made, p.target);
    if (!put_back) tell_other_kept(p.target, p.made);
    // The new file itself went when the other file took its name.
    p.let_go_of_made();
    return put_back;
}

bool ToolOutputs::swap_back(Planned& p) {
    // The swap back only while both names still hold what this run's swap left there.
    const Holds ours = holding(p.target, p.made_mark);
    Holds earlier = Holds::unknown;
    FileMark there;
    if (p.earlier_known)
        earlier = holding(p.made, p.earlier);
    else if (look_at(p.made, &there) == Look::nothing)
        earlier = Holds::no;
    if (ours == Holds::yes && earlier != Holds::no &&
        exchange_names(p.made, p.target) == RenameOutcome::done) {
        // What the swap took from the name must be the new file: another program's file, put
        // there since the look above, goes back to the name, and the earlier file is kept.
        if (holding(p.made, p.made_mark) != Holds::no) return true;
        const bool put_back = exchange_names(p.made, p.target) == RenameOutcome::done;
        if (put_back)
            tell_kept(p.target, p.made, false);
        else
            tell_other_kept(p.target, p.made);
        p.let_go_of_made();
        return false;
    }
    if (earlier != Holds::no) tell_kept(p.target, p.made, false);
    if (ours != Holds::no) tell_new_left(p.target);
    // What lies at the new file's name is no longer the new file: it stays.
    p.let_go_of_made();
    return false;
}

bool ToolOutputs::undo(const std::vector<Planned*>& placed) {
    bool undone = true;
    // The new files leave the names first, so that each earlier file finds its name free.
    for (size_t i = placed.size(); i-- > 0;) {
        Planned& p = *placed[i];
        if (!p.renamed_in) continue;
        p.renamed_in = false;
        undone = take_back_renamed(p) && undone;
    }
    for (size_t i = placed.size(); i-- > 0;) {
        Planned& p = *placed[i];
        if (p.exchanged) {
            p.exchanged = false;
            undone = swap_back(p) && undone;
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
        std::u16string at = p->made;
        Holds there = holding(at, p->made_mark, p->made_whole);
        // Moved elsewhere with its folder, say: natively the kept handle tells where it is now.
        if (there == Holds::no && p->kept != kClosedFile) {
            at = kept_name(p->kept);
            there = at.empty() ? Holds::no : holding(at, p->made_mark, p->made_whole);
        }
        if (there == Holds::unknown || (there == Holds::yes && !file_delete(at))) tell_not_removed(at);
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
