/*
 * Builds the output names of a batch run and finds free names when they collide. batch_output_name
 * puts together the prefix, a base, the suffix and the format's extension. The base is the input
 * name, the EXIF date text or a zero-padded sequence number. Each list_name_ and output_name_
 * function fixes one naming mode, so batch_list_naming and batch_output_naming can return a plain
 * function pointer for the chosen mode. Every collision search goes through first_free, which asks
 * a caller's test about each candidate. BatchNameList keeps slots of names together with their
 * lookup set, and batch_name_check_rows uses it to hand each eligible input a free name.
 */
#include "dialogs/core/batch_naming.h"

#include "dialogs/core/batch_rename_names.h"
#include "dialogs/core/rename_names.h"

namespace {

// The most significant digit is inserted at the front on each step. Negation is done in unsigned
// arithmetic so the smallest int64 does not overflow. For example, -120 gives value 120, digits
// "120", then "-120".
std::u16string decimal(int64_t number) {
    std::u16string digits;
    uint64_t value = number < 0 ? uint64_t(0) - uint64_t(number) : uint64_t(number);
    do {
        digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    if (number < 0) digits.insert(digits.begin(), u'-');
    return digits;
}

// The path without its last extension; a dot in a folder name is not an extension.
std::u16string_view path_stem(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"\\/");
    const size_t name_start = slash == std::u16string_view::npos ? 0 : slash + 1;
    const std::u16string_view name = path.substr(name_start);
    // The stem keeps the whole folder part plus whatever name_without_extension leaves of the last
    // component.
    return path.substr(0, name_start + name_without_extension(name).size());
}

// The path as given is tried first. After that, candidates are stem, "+", n and the extension
// passed in, so a taken "out\img.jpg" leads to "out\img+1.jpg", then "out\img+2.jpg". A failed
// result ends the search at once, and if every suffix is taken the result is nullopt.
template <typename Place>
std::optional<std::u16string> first_free(std::u16string_view path, std::u16string_view extension,
                                         Place place) {
    switch (place(std::u16string(path))) {
        case PlaceResult::placed: return std::u16string(path);
        case PlaceResult::failed: return std::nullopt;
        case PlaceResult::taken: break;
    }
    const std::u16string stem = std::u16string(path_stem(path)) + u"+";
    for (int32_t n = 1; n <= kBatchMaxCollisionSuffix; ++n) {
        std::u16string candidate = stem + decimal(n) + std::u16string(extension);
        switch (place(candidate)) {
            case PlaceResult::placed: return candidate;
            case PlaceResult::failed: return std::nullopt;
            case PlaceResult::taken: break;
        }
    }
    return std::nullopt;
}

}  // namespace

const char16_t* batch_output_extension(int32_t format) {
    static constexpr const char16_t* kExtensions[] = {u".bmp", u".png", u".jpg", u".tif", u".gif", u".jpg"};
    // Both 2 and 5 give ".jpg", and so does any value outside 0 to 5.
    return format >= 0 && format <= 5 ? kExtensions[format] : u".jpg";
}

std::u16string batch_output_name(const BatchSettings& s, std::u16string_view input_name, int64_t sequence,
                                 std::u16string_view exif_date_base) {
    std::u16string base;
    if (s.naming_mode == kBatchNameFromSequence) {
        base = decimal(int64_t(s.start) + sequence);
        // Padding only widens the number and never cuts it. For example, start 7, sequence 3 and
        // digits 4 give "10", which becomes "0010"; with digits 1 it stays "10".
        if (int64_t(base.size()) < s.digits) base.insert(0, size_t(s.digits) - base.size(), u'0');
    } else if (s.naming_mode == kBatchNameFromExif && !exif_date_base.empty()) {
        base = exif_date_base;
    } else {
        base = name_without_extension(input_name);
    }
    std::u16string name;
    if (s.prefix_on) name += s.prefix;
    name += base;
    if (s.suffix_on) name += s.suffix;
    return name + batch_output_extension(s.format);
}

namespace {

std::u16string name_in_mode(int32_t mode, const BatchSettings& settings, std::u16string_view input_name,
                            int64_t sequence, std::u16string_view exif_date_base) {
    // Copies the settings with only the mode replaced, so all three fixed-mode names share
    // batch_output_name.
    BatchSettings in_mode = settings;
    in_mode.naming_mode = mode;
    return batch_output_name(in_mode, input_name, sequence, exif_date_base);
}

}  // namespace

std::u16string list_name_from_input(const BatchSettings& settings, std::u16string_view input_name,
                                    int64_t sequence, std::u16string_view exif_date_base) {
    return name_in_mode(kBatchNameFromInput, settings, input_name, sequence, exif_date_base);
}

std::u16string list_name_from_exif(const BatchSettings& settings, std::u16string_view input_name,
                                   int64_t sequence, std::u16string_view exif_date_base) {
    return name_in_mode(kBatchNameFromExif, settings, input_name, sequence, exif_date_base);
}

std::u16string list_name_from_sequence(const BatchSettings& settings, std::u16string_view input_name,
                                       int64_t sequence, std::u16string_view exif_date_base) {
    return name_in_mode(kBatchNameFromSequence, settings, input_name, sequence, exif_date_base);
}

// An unknown mode names outputs after the input.
BatchListNaming batch_list_naming(int32_t naming_mode) {
    switch (naming_mode) {
        case kBatchNameFromExif: return list_name_from_exif;
        case kBatchNameFromSequence: return list_name_from_sequence;
        default: return list_name_from_input;
    }
}

std::optional<std::u16string> output_name_from_input(std::u16string_view output_folder,
                                                     const BatchSettings& settings,
                                                     std::u16string_view input_name, int64_t sequence,
                                                     std::u16string_view exif_date_base) {
    // An empty result from join_folder_name is passed on unchanged.
    return join_folder_name(output_folder,
                            list_name_from_input(settings, input_name, sequence, exif_date_base));
}

std::optional<std::u16string> output_name_from_exif(std::u16string_view output_folder,
                                                    const BatchSettings& settings,
                                                    std::u16string_view input_name, int64_t sequence,
                                                    std::u16string_view exif_date_base) {
    return join_folder_name(output_folder,
                            list_name_from_exif(settings, input_name, sequence, exif_date_base));
}

std::optional<std::u16string> output_name_from_sequence(std::u16string_view output_folder,
                                                        const BatchSettings& settings,
                                                        std::u16string_view input_name, int64_t sequence,
                                                        std::u16string_view exif_date_base) {
    return join_folder_name(output_folder,
                            list_name_from_sequence(settings, input_name, sequence, exif_date_base));
}

BatchOutputNaming batch_output_naming(int32_t naming_mode) {
    switch (naming_mode) {
        case kBatchNameFromExif: return output_name_from_exif;
        case kBatchNameFromSequence: return output_name_from_sequence;
        default: return output_name_from_input;
    }
}

std::optional<std::u16string> resolve_output_collision(
    std::u16string_view path, std::u16string_view extension,
    const std::function<bool(const std::u16string&)>& taken) {
    // A free name counts as placed straight away, so this only picks a name and creates nothing.
    return first_free(path, extension, [&](const std::u16string& candidate) {
        return taken(candidate) ? PlaceResult::taken : PlaceResult::placed;
    });
}

std::optional<std::u16string> resolve_listed_collision(std::u16string_view name,
                                                       std::u16string_view extension,
                                                       const std::vector<std::u16string>& list) {
    RenameNameSet names;
    std::vector<std::u16string> filled;
    filled.reserve(list.size());
    // Empty entries are left out of the set, so an empty slot never makes a name count as taken.
    for (const std::u16string& entry : list)
        if (!entry.empty()) filled.push_back(entry);
    names.reset(filled);
    return first_free(name, extension, [&](const std::u16string& candidate) {
        return names.taken(candidate) ? PlaceResult::taken : PlaceResult::placed;
    });
}

// Here the callback does the placing itself. A taken result moves on to the next suffix, and a
// failed result stops the search.
std::optional<std::u16string> place_output_file(
    std::u16string_view path, std::u16string_view extension,
    const std::function<PlaceResult(const std::u16string&)>& place) {
    return first_free(path, extension, place);
}

// The existing names fill the first slots. One empty slot per target follows for give to fill.
BatchNameList::BatchNameList(std::vector<std::u16string> existing, size_t targets)
    : entries_(std::move(existing)) {
    std::vector<std::u16string> filled;
    for (const std::u16string& entry : entries_)
        if (!entry.empty()) filled.push_back(entry);
    names_.reset(filled);
    entries_.resize(entries_.size() + targets);
}

std::optional<std::u16string> BatchNameList::resolve(std::u16string_view name,
                                                     std::u16string_view extension) const {
    return first_free(name, extension, [&](const std::u16string& candidate) {
        // An empty candidate is never counted as taken.
        return !candidate.empty() && names_.taken(candidate) ? PlaceResult::taken : PlaceResult::placed;
    });
}

// Fills the first empty slot and adds the name to the set. Returns false once no empty slot is
// left.
bool BatchNameList::give(const std::u16string& name) {
    for (std::u16string& entry : entries_) {
        if (!entry.empty()) continue;
        entry = name;
        names_.take(name);
        return true;
    }
    return false;
}

void BatchNameList::empty_entry(std::u16string_view name) {
    for (std::u16string& entry : entries_) {
        // Both sides are compared through fold_file_name. Only the first matching entry is emptied
        // and released, which frees that name for later rows.
        if (entry.empty() || fold_file_name(entry) != fold_file_name(name)) continue;
        names_.release(entry);
        entry.clear();
        return;
    }
}

std::vector<BatchNameRow> batch_name_check_rows(
    const std::vector<BatchInputRecord>& records, bool selected_only, const BatchSettings& settings,
    bool deleting_in_place, BatchNameList* list,
    const std::function<std::optional<std::u16string>(const std::u16string& input_name)>& look) {
    std::vector<BatchNameRow> rows;
    // The loop stops once the sequence reaches this count of targets.
    const int32_t count = batch_target_count(records, settings.format, selected_only);
    const std::u16string extension = batch_output_extension(settings.format);
    const BatchListNaming naming = batch_list_naming(settings.naming_mode);
    int32_t sequence = 0;
    for (size_t i = 0; i < records.size() && sequence < count; ++i) {
        const BatchInputRecord& record = records[i];
        if (!batch_record_eligible(record, settings.format, selected_only)) continue;
        // An input for which look gives nothing, or whose name cannot be resolved or given, gets
        // no row. It still uses up a sequence number.
        if (const std::optional<std::u16string> date = look(record.name)) {
            const std::u16string name = naming(settings, record.name, sequence, *date);
            if (const std::optional<std::u16string> free = list->resolve(name, extension)) {
                if (list->give(*free)) {
                    rows.push_back({record.name, *free});
                    // When inputs are deleted in place, the input's own name is released after its
                    // output has taken a name, so a later output may reuse it.
                    if (deleting_in_place) list->empty_entry(record.name);
                }
            }
        }
        ++sequence;
    }
    return rows;
}
