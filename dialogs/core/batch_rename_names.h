// The portable rules of batch renaming: how each file's new name is made (a running number or
// the Exif shooting time, with texts in front and behind) and kept unique against every name
// the folder will hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int32_t kBatchRenameBasisExif = 0;
constexpr int32_t kBatchRenameBasisSequence = 1;
constexpr int32_t kBatchRenameMinDigits = 1;
constexpr int32_t kBatchRenameMaxDigits = 5;
constexpr int32_t kBatchRenameMaxStart = 9999;
constexpr int32_t kBatchRenameMaxText = 20;
// "+1" .. "+9999": how far a colliding name is numbered before its file is left out.
constexpr int32_t kBatchRenameMaxSuffix = 9999;

// Settings slots 35-41.
struct BatchRenameOptions {
    int32_t basis = kBatchRenameBasisExif;
    int32_t digits = 2;
    int32_t start = 0;
    bool add_front = false;
    bool add_end = false;
    std::u16string front;
    std::u16string end;
};

// The key under which two names that the file system takes for the same compare equal:
// letters folded to upper case (ASCII, Latin-1, Greek, Cyrillic and the full-width forms).
std::u16string fold_file_name(std::u16string_view name);

// The names that are taken at this moment: the current names of the folder's files that are not
// renamed yet and the new names already given. A hash of folded keys, so that a folder of
// 50,000 files is checked in linear time.
class RenameNameSet {
public:
    void reset(const std::vector<std::u16string>& current_names);
    bool taken(std::u16string_view name) const;
    void take(std::u16string_view name);
    // Drops one occurrence of the name (nothing when it is not held).
    void release(std::u16string_view name);

private:
    std::unordered_map<std::u16string, int32_t> counts_;
};

// front text (when on) + base without its extension + end text (when on).
std::u16string add_texts(const BatchRenameOptions& options, std::u16string_view base);
// The number padded with "0" to the digit count (never cut), the texts, and the extension of
// the file's current name.
std::u16string make_sequence_name(const BatchRenameOptions& options, int64_t number,
                                  std::u16string_view current_name);
// "YYYY:MM:DD HH:MM:SS" rearranged to "YYYYMMDD_HHMMSS"; empty when the bytes (at most
// `capacity`, up to the first zero) do not hold a date-time of that form, as cameras that
// leave the field blank write it.
std::u16string exif_date_base(const char* date_time, size_t capacity);
// The date base (the current name when it is empty) with the texts and the current extension.
std::u16string make_exif_name(const BatchRenameOptions& options, std::u16string_view date_base,
                              std::u16string_view current_name);
// The name when it is free, else the first free "name without extension+j" + the current
// name's extension for j = 1 .. 9999; nothing when all are taken.
std::optional<std::u16string> make_unique_name(const RenameNameSet& names, std::u16string_view name,
                                               std::u16string_view current_name);

struct RenameRow {
    int32_t entry = 0;
    std::u16string current;
    std::u16string target;
};

// The file's date base for the Exif basis (empty when it has none); asked only in that basis.
using ExifDateSource = std::function<std::u16string(int32_t entry)>;

// The rows of the list in the folder's order: every file, or only the marked ones. A file whose
// new name cannot be made unique, is not a valid name, or whose old or new path does not fit a
// path buffer gets no row and so is not renamed; the running number counts it all the same.
std::vector<RenameRow> build_rename_rows(std::u16string_view folder, const std::vector<std::u16string>& names,
                                         const std::vector<uint8_t>& marked, bool selected_only,
                                         const BatchRenameOptions& options, const ExifDateSource& exif_date,
                                         RenameNameSet* set);
