// The cache information dialog's rules: what a folder's row shows and which index the deletion
// of checked folders leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/thumbnail_cache_records.h"

// A folder's data file as the dialog reads it: the 8-byte head and the file's size.
struct CacheFolderHead {
    bool valid = false;  // 8 bytes read, the magic matches, at most 1,000,000 thumbnails
    uint32_t count = 0;
};
CacheFolderHead parse_cache_folder_head(const uint8_t* data, size_t size);

// "1,234" thumbnails; the size in KB rounded up, with separators: a 1-byte file is "1".
std::u16string cache_count_text(uint32_t count);
std::u16string cache_size_kb_text(uint64_t bytes);
// "160x120"
std::u16string cache_box_text(int32_t width, int32_t height);

// The deletion of the checked rows: their data files go, the index keeps the other records in
// their order; when every record was checked the index itself goes.
struct CacheDeletionPlan {
    std::vector<int32_t> deleted_ids;
    std::vector<CacheIndexRecord> kept;
    bool any_checked = false;
    bool all_checked = false;
};
CacheDeletionPlan plan_cache_deletion(const std::vector<CacheIndexRecord>& records,
                                      const std::vector<bool>& checked);

// Whether `bytes` is a readable index holding exactly `records`: a rewritten index replaces the
// old one only once its temporary copy reads back whole.
bool cache_index_holds(const std::vector<uint8_t>& bytes, const std::vector<CacheIndexRecord>& records);
