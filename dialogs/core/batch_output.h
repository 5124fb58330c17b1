// Writing one batch output without ever replacing a file: the job writes a temporary file in
// the output folder itself, and that file is renamed to the first free name by a rename that
// refuses an existing target, so the check and the write cannot be separated by another
// program creating the same name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dialogs/core/batch_naming.h"
#include "dialogs/core/batch_pipeline.h"

class BatchFileOps {
public:
    virtual ~BatchFileOps() = default;
    // Creates a new, empty file of a name nobody holds in the folder.
    virtual bool make_temp_file(const std::u16string& folder, std::u16string* out) = 0;
    // Renames without replacing: `taken` when the target exists.
    virtual PlaceResult move_no_replace(const std::u16string& from, const std::u16string& to) = 0;
    virtual bool delete_file(const std::u16string& path) = 0;
};

struct BatchOutcome {
    bool written = false;
    std::u16string path;  // where the output went
    int32_t width = 0;
    int32_t height = 0;
};

// Converts (or, for the lossless transform, rewrites) `input` into the first free variant of
// the path `wanted` gives once the file converted (an Exif-date name needs the loaded file),
// inside `folder`. Nothing is left behind on failure, nor when `wanted` gives nothing.
using BatchWantedPath = std::function<std::optional<std::u16string>()>;
BatchOutcome write_batch_output(BatchJob& job, BatchFileOps& ops, int32_t format, const std::u16string& input,
                                const std::u16string& folder, const BatchWantedPath& wanted,
                                const std::string& comment);
// The same with the path known beforehand.
BatchOutcome write_batch_output(BatchJob& job, BatchFileOps& ops, int32_t format, const std::u16string& input,
                                const std::u16string& folder, const std::u16string& wanted,
                                const std::string& comment);
