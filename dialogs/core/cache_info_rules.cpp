/*
 * Turns a cache folder's data-file head and its index records into what the cache information
 * dialog shows and does: it checks the head, builds the row texts, splits the records into deleted
 * ids and kept records, and tests a rewritten index by reading it back. Every number text comes
 * from the local decimal builder and then goes through insert_thousands_separators. The deletion
 * plan gives the records still to be written, and cache_index_holds confirms that written bytes
 * parse back to exactly those records.
 */
#include "dialogs/core/cache_info_rules.h"

#include "shell/core/shell_rules.h"

namespace {

// Reads four bytes little-endian. p[3] is widened to unsigned before the 24-bit shift, so a top
// byte of 0x80 or more does not shift into int's sign bit.
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Each digit is prepended, most significant last, so 305 builds "5", then "05", then "305". The
// do-while makes 0 give "0" and not an empty string.
std::u16string decimal(uint64_t value) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value);
    return digits;
}

}  // namespace

CacheFolderHead parse_cache_folder_head(const uint8_t* data, size_t size) {
    CacheFolderHead head;
    // A null pointer or a buffer shorter than the head gives valid false and count 0.
    if (!data || size < kCacheFileHeaderBytes) return head;
    if (le32(data) != kCacheMagic) return head;
    const uint32_t count = le32(data + 4);
    // A count above kMaxCacheIndexRecords makes the whole head invalid. It is not clamped.
    if (count > static_cast<uint32_t>(kMaxCacheIndexRecords)) return head;
    head.valid = true;
    head.count = count;
    return head;
}

std::u16string cache_count_text(uint32_t count) {
    std::u16string text = decimal(count);
    insert_thousands_separators(text);
    return text;
}

std::u16string cache_size_kb_text(uint64_t bytes) {
    // Rounds up: 0 bytes gives "0", 1 and 1024 bytes give "1", and 1025 bytes gives (1025 + 1023)
    // / 1024 = 2.
    std::u16string text = decimal((bytes + 1023) / 1024);
    insert_thousands_separators(text);
    return text;
}

std::u16string cache_box_text(int32_t width, int32_t height) {
    // The negation goes through int64_t, so INT32_MIN, whose negation does not fit int32_t, still
    // gives "-2147483648".
    const auto signed_text = [](int32_t v) {
        return v < 0 ? u"-" + decimal(static_cast<uint64_t>(-static_cast<int64_t>(v)))
                     : decimal(static_cast<uint64_t>(v));
    };
    return signed_text(width) + u"x" + signed_text(height);
}

CacheDeletionPlan plan_cache_deletion(const std::vector<CacheIndexRecord>& records,
                                      const std::vector<bool>& checked) {
    CacheDeletionPlan plan;
    for (size_t i = 0; i < records.size(); ++i) {
        // Rows past the end of checked count as unchecked, so a short checked vector keeps the
        // remaining records.
        if (i < checked.size() && checked[i]) {
            plan.deleted_ids.push_back(records[i].id);
        } else {
            plan.kept.push_back(records[i]);
        }
    }
    plan.any_checked = !plan.deleted_ids.empty();
    // all_checked needs at least one check, so an empty records vector leaves both flags false.
    plan.all_checked = plan.any_checked && plan.kept.empty();
    return plan;
}

bool cache_index_holds(const std::vector<uint8_t>& bytes, const std::vector<CacheIndexRecord>& records) {
    std::vector<CacheIndexRecord> read;
    // A parse error fails the test. After that, only folder, id, box width and box height are
    // compared, pair by pair in order.
    if (parse_cache_index(bytes.data(), bytes.size(), &read) != CacheRecordError::none) return false;
    if (read.size() != records.size()) return false;
    for (size_t i = 0; i < read.size(); ++i) {
        const CacheIndexRecord& a = read[i];
        const CacheIndexRecord& b = records[i];
        if (a.folder != b.folder || a.id != b.id || a.box_width != b.box_width ||
            a.box_height != b.box_height)
            return false;
    }
    return true;
}
