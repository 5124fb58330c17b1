#include "dialogs/core/batch_output.h"

namespace {

// Deletes the temporary files it holds when the write ends, whatever happened.
class TempFiles {
public:
    explicit TempFiles(BatchFileOps& ops) : ops_(ops) {}
    ~TempFiles() {
        for (const std::u16string& path : paths_)
            if (!path.empty()) (void)ops_.delete_file(path);
    }
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;

    bool make(const std::u16string& folder, std::u16string* out) {
        if (!ops_.make_temp_file(folder, out)) return false;
        paths_.push_back(*out);
        return true;
    }
    // The file became the output: it is no longer ours to delete.
    void keep(const std::u16string& path) {
        for (std::u16string& held : paths_)
            if (held == path) held.clear();
    }

private:
    BatchFileOps& ops_;
    std::vector<std::u16string> paths_;
};

}  // namespace

BatchOutcome write_batch_output(BatchJob& job, BatchFileOps& ops, int32_t format, const std::u16string& input,
                                const std::u16string& folder, const BatchWantedPath& wanted,
                                const std::string& comment) {
    BatchOutcome outcome;
    TempFiles temps(ops);
    std::u16string temp;
    if (!temps.make(folder, &temp)) return outcome;
    BatchFileResult result;
    if (format == kBatchFormatJpegTransform) {
        std::u16string scratch;
        if (!temps.make(folder, &scratch)) return outcome;
        // The transform writes the scratch file and the comment step copies it to the temporary
        // file; without a comment the transform writes the temporary file directly.
        result = job.transform_to_temp(input, temp, scratch, comment);
    } else {
        result = job.convert_to_temp(input, temp, comment);
    }
    if (!result.ok) return outcome;
    const std::optional<std::u16string> path = wanted();
    if (!path) return outcome;
    const auto placed =
        place_output_file(*path, batch_output_extension(format),
                          [&](const std::u16string& target) { return ops.move_no_replace(temp, target); });
    if (!placed) return outcome;
    temps.keep(temp);
    outcome.written = true;
    outcome.path = *placed;
    outcome.width = result.width;
    outcome.height = result.height;
    return outcome;
}

BatchOutcome write_batch_output(BatchJob& job, BatchFileOps& ops, int32_t format, const std::u16string& input,
                                const std::u16string& folder, const std::u16string& wanted,
                                const std::string& comment) {
    return write_batch_output(job, ops, format, input, folder,
                              BatchWantedPath([&]() -> std::optional<std::u16string> { return wanted; }),
                              comment);
}
