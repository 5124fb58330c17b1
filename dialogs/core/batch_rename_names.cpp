/*
 * Makes the batch renaming's new names and keeps them unique. RenameNameSet counts names under a
 * case-folded key, so names the file system treats alike collide. build_rename_rows fills it with
 * every current name, then makes each file's sequence or Exif name and appends "+j" until the name
 * is free. It then moves the file's entry from its old name to its new one, so later files see the
 * names already given and the names freed.
 */
#include "dialogs/core/batch_rename_names.h"

#include "dialogs/core/rename_names.h"

namespace {

char16_t fold_char(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 0x20);
    if (c < 0x80) return c;
    // 0xF7 is the division sign, and 0xFF lies outside this range, so neither is folded. The Greek
    // range skips final sigma, 0x3C2. 0x450-0x45F fold by 0x50, so 0x451 becomes 0x401.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 0x20);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 0x20);
    return c;
}

std::u16string decimal(int64_t number) {
    std::u16string digits;
    const bool negative = number < 0;
    // Negating in unsigned arithmetic handles even the most negative int64 without overflow.
    uint64_t value = negative ? uint64_t(0) - uint64_t(number) : uint64_t(number);
    do {
        digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    if (negative) digits.insert(digits.begin(), u'-');
    return digits;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::u16string fold_file_name(std::u16string_view name) {
    std::u16string key(name);
    for (char16_t& c : key) c = fold_char(c);
    return key;
}

// Each name keeps a count, so two current names that fold alike are both held, and releasing one
// leaves the key taken.
void RenameNameSet::reset(const std::vector<std::u16string>& current_names) {
    counts_.clear();
    counts_.reserve(current_names.size() * 2);
    for (const std::u16string& name : current_names) take(name);
}

bool RenameNameSet::taken(std::u16string_view name) const {
    return counts_.find(fold_file_name(name)) != counts_.end();
}

void RenameNameSet::take(std::u16string_view name) {
    ++counts_[fold_file_name(name)];
}

void RenameNameSet::release(std::u16string_view name) {
    const auto found = counts_.find(fold_file_name(name));
    if (found == counts_.end()) return;
    if (--found->second <= 0) counts_.erase(found);
}

std::u16string add_texts(const BatchRenameOptions& options, std::u16string_view base) {
    std::u16string name;
    if (options.add_front) name += options.front;
    name += name_without_extension(base);
    if (options.add_end) name += options.end;
    return name;
}

std::u16string make_sequence_name(const BatchRenameOptions& options, int64_t number,
                                  std::u16string_view current_name) {
    std::u16string text = decimal(number);
    // Zeros pad up to the digit count, but a longer number is kept whole: with 3 digits, 7 gives
    // "007" and 12345 stays "12345".
    if (int64_t(text.size()) < options.digits) text.insert(0, size_t(options.digits) - text.size(), u'0');
    return add_texts(options, text) + std::u16string(name_extension(current_name));
}

std::u16string exif_date_base(const char* date_time, size_t capacity) {
    constexpr size_t kLength = 19;
    if (capacity < kLength) return {};
    for (size_t i = 0; i < kLength; ++i) {
        const char c = date_time[i];
        // Colons must be at 4, 7, 13 and 16, a space at 10, and digits everywhere else. When the
        // buffer is longer than 19, byte 19 must be zero.
        const bool separator = i == 4 || i == 7 || i == 13 || i == 16;
        if (separator ? c != ':' : i == 10 ? c != ' ' : !is_digit(c)) return {};
    }
    if (capacity > kLength && date_time[kLength] != 0) return {};
    // Index 19 is never read from the buffer and stands for the "_", so "1111:22:33 44:55:66"
    // gives "11112233_445566".
    static constexpr size_t kTake[] = {0, 1, 2, 3, 5, 6, 8, 9, 19, 11, 12, 14, 15, 17, 18};
    std::u16string base;
    for (size_t i : kTake) base += i == kLength ? u'_' : char16_t(date_time[i]);
    return base;
}

std::u16string make_exif_name(const BatchRenameOptions& options, std::u16string_view date_base,
                              std::u16string_view current_name) {
    return add_texts(options, date_base.empty() ? current_name : date_base) +
           std::u16string(name_extension(current_name));
}

std::optional<std::u16string> make_unique_name(const RenameNameSet& names, std::u16string_view name,
                                               std::u16string_view current_name) {
    if (!names.taken(name)) return std::u16string(name);
    // The suffix follows the new name's stem, and the extension comes from the current name:
    // "photo.jpg" taken gives "photo+1.jpg", then "photo+2.jpg".
    const std::u16string stem = std::u16string(name_without_extension(name)) + u"+";
    const std::u16string extension(name_extension(current_name));
    for (int32_t j = 1; j <= kBatchRenameMaxSuffix; ++j) {
        std::u16string candidate = stem + decimal(j) + extension;
        if (!names.taken(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<RenameRow> build_rename_rows(std::u16string_view folder, const std::vector<std::u16string>& names,
                                         const std::vector<uint8_t>& marked, bool selected_only,
                                         const BatchRenameOptions& options, const ExifDateSource& exif_date,
                                         RenameNameSet* set) {
    set->reset(names);
    std::vector<RenameRow> rows;
    // k counts every file that passes the selection, including skipped ones, so each number stays
    // tied to the file's position.
    int64_t k = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (selected_only && (i >= marked.size() || marked[i] != 1)) continue;
        const std::u16string& current = names[i];
        const std::u16string name =
            options.basis == kBatchRenameBasisSequence
                ? make_sequence_name(options, options.start + k, current)
                : make_exif_name(options, exif_date ? exif_date(int32_t(i)) : u"", current);
        ++k;
        const std::optional<std::u16string> target = make_unique_name(*set, name, current);
        if (!target || !file_name_valid(*target)) continue;
        // The shell's rename takes both paths in fixed buffers: one that does not fit would be
        // cut and rename the wrong file.
        if (!join_folder_name(folder, current) || !join_folder_name(folder, *target)) continue;
        // Taking the target keeps later files off it, and releasing the current name frees it for
        // them. A skipped file does neither, so its name stays taken.
        set->take(*target);
        set->release(current);
        rows.push_back(RenameRow{int32_t(i), current, *target});
    }
    return rows;
}
