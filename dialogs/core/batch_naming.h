// Output names of a batch conversion and how a taken name gets a "+N" variant. The run checks
// candidates against the disk, the name check against a list of names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/core/batch_rename_names.h"
#include "dialogs/core/batch_run_rules.h"
#include "dialogs/core/batch_settings.h"

// ".bmp", ".png", ".jpg", ".tif", ".gif", and ".jpg" for the lossless transform.
const char16_t* batch_output_extension(int32_t format);

// The name alone: prefix + base without its last extension + suffix + the output extension.
// The base is the input name, the Exif date base ("YYYYMMDD_HHMMSS", empty when the file has
// none) in the Exif mode, or start + sequence padded with "0" to the digit count.
std::u16string batch_output_name(const BatchSettings& settings, std::u16string_view input_name,
                                 int64_t sequence, std::u16string_view exif_date_base);

// The naming routines, one per mode (0 "入力名基準", 1 "Exif 日付優先", 2 "連番"), each building
// as batch_output_name does with its own mode: list_name_* give the name alone (the name
// check), output_name_* the output folder joined with it (the run).
using BatchListNaming = std::u16string (*)(const BatchSettings& settings, std::u16string_view input_name,
                                           int64_t sequence, std::u16string_view exif_date_base);
std::u16string list_name_from_input(const BatchSettings& settings, std::u16string_view input_name,
                                    int64_t sequence, std::u16string_view exif_date_base);
std::u16string list_name_from_exif(const BatchSettings& settings, std::u16string_view input_name,
                                   int64_t sequence, std::u16string_view exif_date_base);
std::u16string list_name_from_sequence(const BatchSettings& settings, std::u16string_view input_name,
                                       int64_t sequence, std::u16string_view exif_date_base);
BatchListNaming batch_list_naming(int32_t naming_mode);

using BatchOutputNaming = std::optional<std::u16string> (*)(std::u16string_view output_folder,
                                                            const BatchSettings& settings,
                                                            std::u16string_view input_name, int64_t sequence,
                                                            std::u16string_view exif_date_base);
std::optional<std::u16string> output_name_from_input(std::u16string_view output_folder,
                                                     const BatchSettings& settings,
                                                     std::u16string_view input_name, int64_t sequence,
                                                     std::u16string_view exif_date_base);
std::optional<std::u16string> output_name_from_exif(std::u16string_view output_folder,
                                                    const BatchSettings& settings,
                                                    std::u16string_view input_name, int64_t sequence,
                                                    std::u16string_view exif_date_base);
std::optional<std::u16string> output_name_from_sequence(std::u16string_view output_folder,
                                                        const BatchSettings& settings,
                                                        std::u16string_view input_name, int64_t sequence,
                                                        std::u16string_view exif_date_base);
BatchOutputNaming batch_output_naming(int32_t naming_mode);

// "+1" .. "+9999": how far a taken name is numbered before its file is left out.
constexpr int32_t kBatchMaxCollisionSuffix = 9999;

// The path when nothing holds it, else the first "path without extension+n" + extension for
// n = 1 .. 9999 that nothing holds; nothing when all are held. `taken` answers for one path.
std::optional<std::u16string> resolve_output_collision(
    std::u16string_view path, std::u16string_view extension,
    const std::function<bool(const std::u16string&)>& taken);
// The same over a list of names (ignoring case); empty entries never match.
std::optional<std::u16string> resolve_listed_collision(std::u16string_view name,
                                                       std::u16string_view extension,
                                                       const std::vector<std::u16string>& list);

// Where an output goes: how the final step of the write answers for one candidate path.
enum class PlaceResult { placed, taken, failed };
// Moves the finished temporary file to the first free variant of `path`, never over an existing
// file: the check and the move are one step (`place` must refuse a taken target itself, as a
// rename that does not replace does), so a file that appears between two checks is not lost.
// The placed path, or nothing (the temporary file then stays for the caller to delete).
std::optional<std::u16string> place_output_file(
    std::u16string_view path, std::u16string_view extension,
    const std::function<PlaceResult(const std::u16string&)>& place);

// The name check's list: the names of the output folder's files with the output extension,
// then the names given out so far; entries compare ignoring case and an empty one never matches.
class BatchNameList {
public:
    // `existing` are the folder's names; room is kept for `targets` more.
    BatchNameList(std::vector<std::u16string> existing, size_t targets);
    std::optional<std::u16string> resolve(std::u16string_view name, std::u16string_view extension) const;
    // Into the first empty entry; false when none is left.
    bool give(const std::u16string& name);
    // Empties the first entry equal to the name, ignoring case (a file a run will delete).
    void empty_entry(std::u16string_view name);
    const std::vector<std::u16string>& entries() const { return entries_; }

private:
    std::vector<std::u16string> entries_;
    RenameNameSet names_;
};

struct BatchNameRow {
    std::u16string input;
    std::u16string output;
};

// The rows of the name check, as a run would name the files: every eligible record in order
// while fewer than the target count were counted; `look` answers for an input name whether the
// file exists (nothing when not) and its Exif date base (empty when none). A missing file gets
// no row but still takes its sequence number. With `deleting_in_place` (inputs deleted from the
// folder the outputs go to), an input's own name is free again once it was converted.
std::vector<BatchNameRow> batch_name_check_rows(
    const std::vector<BatchInputRecord>& records, bool selected_only, const BatchSettings& settings,
    bool deleting_in_place, BatchNameList* list,
    const std::function<std::optional<std::u16string>(const std::u16string& input_name)>& look);
