#include "cli/codectool/tool_output.h"

#include "codecs/codec_errors.h"
#include "codecs/file_io.h"

struct ToolOutputs::Planned {
    std::u16string name;
    std::u16string target;  // where the new file is renamed to
    Use use = Use::file;
    bool in_place = false;
    bool exists = false;
    FileIdentity identity;  // of the file at the name, when it exists
    std::u16string made;    // the new file, once made
    bool renamed = false;
    std::unique_ptr<Maker> maker;
};

class ToolOutputs::Maker : public OutputMaker {
public:
    Maker(ToolOutputs* outputs, Planned* planned) : outputs_(outputs), planned_(planned) {}

    bool make(OutputFile* file) override {
        Planned& p = *planned_;
        if (p.in_place) {
            const OsHandle device = open_device(p.name);
            FileIdentity identity;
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
        // A writer that starts its file over gets a new one; the old one is no output.
        if (!p.made.empty()) (void)file_delete(p.made);
        p.made.clear();
        std::u16string made;
        const OsHandle handle = create_beside(p.target, &made);
        if (handle == kClosedFile) return false;
        p.made = made;
        file->adopt(handle, made);
        return true;
    }

private:
    ToolOutputs* outputs_;
    Planned* planned_;
};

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

int32_t ToolOutputs::plan(const std::u16string& name, Use use, size_t* index) {
    std::unique_ptr<Planned> p(new Planned);
    p->name = name;
    p->use = use;
    switch (name_kind(name, &p->identity)) {
        case NameKind::missing:
            if (use == Use::rewrite_of_input) return kCodecCreateFailed;
            break;
        case NameKind::regular: {
            p->exists = true;
            FileIdentity rewritten;
            const bool first_held = !inputs_.empty() && held_identity(inputs_.front(), &rewritten);
            if (use == Use::rewrite_of_input ? !first_held || !(rewritten == p->identity)
                                             : is_input(p->identity))
                return kCodecCreateFailed;
            break;
        }
        case NameKind::device:
            if (use != Use::file || is_input(p->identity)) return kCodecCreateFailed;
            p->in_place = true;
            break;
        case NameKind::folder:
        case NameKind::unreachable: return kCodecCreateFailed;
    }
    p->target = p->in_place ? name : final_name(name);
    // Two outputs of one file: one would silently take the other's place.
    for (const auto& other : outputs_) {
        if (other->target == p->target || (p->exists && other->exists && other->identity == p->identity))
            return kCodecCreateFailed;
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
            return planned.use == Use::rewrite_of_input ? planned.identity == identity : !is_input(identity);
        default: return false;
    }
}

int32_t ToolOutputs::commit() {
    // The names are looked at again now that the inputs are open for good: a name that has come
    // to lead to one since it was planned (a link put there, a descriptor of the command's own)
    // would have the rename take the input's place.
    for (const auto& p : outputs_) {
        if (p->in_place || p->made.empty()) continue;
        if (!still_replaceable(p->name, *p) || !still_replaceable(p->target, *p)) {
            delete_made();
            return kCodecCreateFailed;
        }
    }
    // Every check is done: the inputs are let go, since Wine, like Windows for a file opened
    // without delete sharing, renames nothing over a file that is open.
    for (OsHandle input : inputs_) file_close(input);
    inputs_.clear();
    for (const auto& p : outputs_) {
        if (p->in_place || p->made.empty()) continue;
        if (!replace_with(p->made, p->target)) {
            delete_made();
            return kCodecCreateFailed;
        }
        p->renamed = true;
    }
    return kCodecOk;
}

void ToolOutputs::delete_made() {
    for (const auto& p : outputs_) {
        if (p->made.empty() || p->renamed) continue;
        (void)file_delete(p->made);
        p->made.clear();
    }
}
