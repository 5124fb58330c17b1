/*
 * Checks the rules behind the cache dialog without any window: reading a data file's 8-byte head,
 * formatting counts and kilobyte sizes with thousands separators, and planning which records a
 * list of checks deletes and keeps. The helpers build five records with consecutive ids and raw
 * heads byte by byte, and the deletion tests feed a plan's kept records through build_cache_index
 * and cache_index_holds to confirm that the rewrite reads back exactly.
 */
#include "dialogs/core/cache_info_rules.h"

#include <gtest/gtest.h>

namespace {

// Folders f1 to f5 (u'1' + i), ids kFirstCacheId to kFirstCacheId + 4, every box 160x120.
std::vector<CacheIndexRecord> five_folders() {
    std::vector<CacheIndexRecord> r;
    for (int i = 0; i < 5; ++i)
        r.push_back({u"C:\\pics\\f" + std::u16string(1, char16_t(u'1' + i)), kFirstCacheId + i, 160, 120});
    return r;
}

// Puts the magic in bytes 0 to 3 and the count in bytes 4 to 7, low byte first, so 1234 (0x4D2)
// gives D2 04 00 00.
std::vector<uint8_t> head(uint32_t magic, uint32_t count) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(magic >> (8 * i));
        b[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    return b;
}

}  // namespace

TEST(CacheInfoRows, FolderHeadNeedsEightBytesTheMagicAndACountInRange) {
    std::vector<uint8_t> good = head(kCacheMagic, 1234);
    EXPECT_TRUE(parse_cache_folder_head(good.data(), good.size()).valid);
    EXPECT_EQ(parse_cache_folder_head(good.data(), good.size()).count, 1234u);
    // Each length from 0 to 7 is rejected, so a head cut short anywhere fails to parse.
    for (size_t n = 0; n < 8; ++n) EXPECT_FALSE(parse_cache_folder_head(good.data(), n).valid) << n;
    // Any magic other than kCacheMagic makes the head invalid, even with a count in range.
    std::vector<uint8_t> wrong = head(0x00C90001, 1);
    EXPECT_FALSE(parse_cache_folder_head(wrong.data(), wrong.size()).valid);
    // 1000000 is the highest count accepted; one more is rejected.
    std::vector<uint8_t> limit = head(kCacheMagic, 1000000);
    EXPECT_TRUE(parse_cache_folder_head(limit.data(), limit.size()).valid);
    std::vector<uint8_t> over = head(kCacheMagic, 1000001);
    EXPECT_FALSE(parse_cache_folder_head(over.data(), over.size()).valid);
    // A null pointer is rejected even when the length claims 8 bytes.
    EXPECT_FALSE(parse_cache_folder_head(nullptr, 8).valid);
}

TEST(CacheInfoRows, CountsAndSizesWithSeparatorsAndKilobytesRoundedUp) {
    EXPECT_EQ(cache_count_text(1234), u"1,234");
    EXPECT_EQ(cache_count_text(0), u"0");
    EXPECT_EQ(cache_count_text(1000000), u"1,000,000");
    const struct {
        uint64_t bytes;
        const char16_t* text;
    } sizes[] = {{0, u"0"},
                 {1, u"1"},
                 {1024, u"1"},
                 {1025, u"2"},
                 {1024ull * 1234, u"1,234"},
                 {5000000000ull, u"4,882,813"}};
    for (const auto& s : sizes) EXPECT_EQ(cache_size_kb_text(s.bytes), s.text) << s.bytes;
    EXPECT_EQ(cache_box_text(160, 120), u"160x120");
}

TEST(CacheInfoDeletion, FirstAndThirdOfFiveLeaveTheOthersInOrder) {
    const std::vector<CacheIndexRecord> records = five_folders();
    // The checks run parallel to the records, one per row.
    const CacheDeletionPlan plan = plan_cache_deletion(records, {true, false, true, false, false});
    EXPECT_TRUE(plan.any_checked);
    EXPECT_FALSE(plan.all_checked);
    // Deleted ids come out in row order.
    EXPECT_EQ(plan.deleted_ids, (std::vector<int32_t>{kFirstCacheId, kFirstCacheId + 2}));
    ASSERT_EQ(plan.kept.size(), 3u);
    EXPECT_EQ(plan.kept[0].id, kFirstCacheId + 1);
    EXPECT_EQ(plan.kept[1].id, kFirstCacheId + 3);
    EXPECT_EQ(plan.kept[2].id, kFirstCacheId + 4);
    // The rewritten index reads back as exactly the kept records.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(build_cache_index(plan.kept, &bytes), CacheRecordError::none);
    // cache_index_holds is true only when the bytes decode to exactly these records.
    EXPECT_TRUE(cache_index_holds(bytes, plan.kept));
}

TEST(CacheInfoDeletion, NothingCheckedAndEverythingChecked) {
    const std::vector<CacheIndexRecord> records = five_folders();
    const CacheDeletionPlan none = plan_cache_deletion(records, std::vector<bool>(5, false));
    EXPECT_FALSE(none.any_checked);
    // With nothing checked, all_checked is false too, even though no row is left unchecked either.
    EXPECT_FALSE(none.all_checked);
    EXPECT_EQ(none.kept.size(), 5u);
    const CacheDeletionPlan all = plan_cache_deletion(records, std::vector<bool>(5, true));
    EXPECT_TRUE(all.all_checked);
    EXPECT_TRUE(all.kept.empty());
    EXPECT_EQ(all.deleted_ids.size(), 5u);
    // A shorter check list leaves the rows it does not cover.
    EXPECT_EQ(plan_cache_deletion(records, {true}).kept.size(), 4u);
    EXPECT_FALSE(plan_cache_deletion({}, {}).any_checked);
}

TEST(CacheInfoDeletion, AnIncompleteOrDifferentRewriteIsNotAccepted) {
    const std::vector<CacheIndexRecord> records = five_folders();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(build_cache_index(records, &bytes), CacheRecordError::none);
    EXPECT_TRUE(cache_index_holds(bytes, records));
    // Cuts at 0, 7, 8 and one byte short of the end are all rejected, whether they fall inside the
    // head or in the record data.
    for (size_t cut : {size_t(0), size_t(7), size_t(8), bytes.size() - 1}) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_FALSE(cache_index_holds(shorter, records)) << cut;
    }
    std::vector<CacheIndexRecord> other = records;
    // One field that differs, or one record fewer, is enough for the comparison to fail.
    other[4].box_width = 161;
    EXPECT_FALSE(cache_index_holds(bytes, other));
    other = records;
    other.pop_back();
    EXPECT_FALSE(cache_index_holds(bytes, other));
}
