// The batch rename's names: the builders of every example of the rename rules, uniqueness
// within the folder, and the files that are left out rather than renamed wrongly.
#include "dialogs/core/batch_rename_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::u16string decimal(int value) {
    std::u16string out;
    for (char c : std::to_string(value)) out += char16_t(c);
    return out;
}

std::vector<std::pair<std::u16string, std::u16string>> pairs(const std::vector<RenameRow>& rows) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const RenameRow& row : rows) out.emplace_back(row.current, row.target);
    return out;
}

TEST(BatchRenameNames, RearrangesTheExifDateOrFallsBack) {
    const char good[20] = "2010:05:01 13:45:10";
    EXPECT_EQ(exif_date_base(good, sizeof good), u"20100501_134510");
    // Blank fields, other separators, cut text and no text at all give no date.
    for (const char* bad : {"", "    :  :     :  :  ", "2010-05-01 13:45:10", "2010:05:01 13:45",
                            "2010:05:01T13:45:10", "2010:O5:01 13:45:10"}) {
        char field[20] = {};
        for (size_t i = 0; bad[i] && i < sizeof field; ++i) field[i] = bad[i];
        EXPECT_EQ(exif_date_base(field, sizeof field), u"") << bad;
    }
    // A full field without its terminator is read within its bytes only.
    char unterminated[19];
    for (size_t i = 0; i < sizeof unterminated; ++i) unterminated[i] = good[i];
    EXPECT_EQ(exif_date_base(unterminated, sizeof unterminated), u"20100501_134510");
}

TEST(BatchRenameNames, BuildsTheNamesOfEachBasis) {
    BatchRenameOptions exif;
    EXPECT_EQ(make_exif_name(exif, u"20100501_134510", u"IMG_0001.JPG"), u"20100501_134510.JPG");
    exif.add_front = exif.add_end = true;
    exif.front = u"a";
    exif.end = u"z";
    EXPECT_EQ(make_exif_name(exif, u"20100501_134510", u"IMG_0001.JPG"), u"a20100501_134510z.JPG");
    EXPECT_EQ(make_exif_name(exif, u"", u"x.png"), u"axz.png");
    exif.add_front = false;  // a text that is off is not added even when it is set
    EXPECT_EQ(make_exif_name(exif, u"", u"x.png"), u"xz.png");

    BatchRenameOptions sequence;
    sequence.basis = kBatchRenameBasisSequence;
    sequence.digits = 3;
    EXPECT_EQ(make_sequence_name(sequence, 8, u"a.jpg"), u"008.jpg");
    EXPECT_EQ(make_sequence_name(sequence, 10, u"b.PNG"), u"010.PNG");
    sequence.digits = 2;
    EXPECT_EQ(make_sequence_name(sequence, 123, u"c.jpg"), u"123.jpg");
    sequence.digits = 5;
    EXPECT_EQ(make_sequence_name(sequence, 0, u"noext"), u"00000");
}

TEST(BatchRenameNames, RowsFollowTheExamplesOfTheRenameRules) {
    const std::map<int32_t, std::u16string> dates = {{0, u"20100501_134510"}, {1, u"20100501_134510"}};
    const ExifDateSource date = [&](int32_t entry) {
        const auto found = dates.find(entry);
        return found == dates.end() ? std::u16string() : found->second;
    };
    RenameNameSet set;
    const std::vector<std::u16string> names = {u"IMG_0001.JPG", u"IMG_0002.JPG", u"x.png"};
    const auto rows = build_rename_rows(u"C:\\p", names, {}, false, BatchRenameOptions(), date, &set);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"IMG_0001.JPG", u"20100501_134510.JPG"},
        {u"IMG_0002.JPG", u"20100501_134510+1.JPG"},
        {u"x.png", u"x+1.png"},
    };
    EXPECT_EQ(pairs(rows), expected);
    EXPECT_EQ(rows[2].entry, 2);
}

TEST(BatchRenameNames, SequenceCountsEveryHandledFileAndOnlyTheMarkedOnes) {
    BatchRenameOptions options;
    options.basis = kBatchRenameBasisSequence;
    options.digits = 3;
    options.start = 8;
    RenameNameSet set;
    const std::vector<std::u16string> names = {u"a.jpg", u"b.jpg", u"c.jpg", u"d.jpg"};
    auto rows = build_rename_rows(u"C:\\p", names, {}, false, options, nullptr, &set);
    std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"a.jpg", u"008.jpg"}, {u"b.jpg", u"009.jpg"}, {u"c.jpg", u"010.jpg"}, {u"d.jpg", u"011.jpg"}};
    EXPECT_EQ(pairs(rows), expected);

    rows = build_rename_rows(u"C:\\p", names, {0, 1, 0, 1}, true, options, nullptr, &set);
    expected = {{u"b.jpg", u"008.jpg"}, {u"d.jpg", u"009.jpg"}};
    EXPECT_EQ(pairs(rows), expected);
}

TEST(BatchRenameNames, NamesAlreadyTakenInTheFolderCollideWhateverTheirCase) {
    BatchRenameOptions options;
    options.basis = kBatchRenameBasisSequence;
    options.digits = 1;
    options.start = 1;
    RenameNameSet set;
    // "2.JPG" is an unmarked file that stays: "2.jpg" must not overwrite it. The first file's
    // old name is free again once it has its new one.
    const std::vector<std::u16string> names = {u"1.jpg", u"2.JPG", u"x.jpg", u"Ａ.jpg"};
    const auto rows = build_rename_rows(u"C:\\p", names, {1, 0, 1, 0}, true, options, nullptr, &set);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {{u"1.jpg", u"1+1.jpg"},
                                                                             {u"x.jpg", u"2+1.jpg"}};
    EXPECT_EQ(pairs(rows), expected);
    EXPECT_TRUE(set.taken(u"ａ.JPG"));  // full-width letters fold as the file system folds them
    EXPECT_FALSE(set.taken(u"x.jpg"));
}

TEST(BatchRenameNames, LeavesOutFilesWhoseNameCannotBeUsed) {
    RenameNameSet set;
    BatchRenameOptions options;
    options.basis = kBatchRenameBasisSequence;
    options.add_end = true;
    options.end = u"?";  // typed into the end text
    EXPECT_TRUE(build_rename_rows(u"C:\\p", {u"a.jpg"}, {}, false, options, nullptr, &set).empty());

    options.end = u"";
    options.add_front = true;
    options.front = u"CON";  // "CON00.jpg" is fine, "CON" alone would not be
    EXPECT_EQ(build_rename_rows(u"C:\\p", {u"a.jpg"}, {}, false, options, nullptr, &set).size(), 1u);

    // A name from a file that would make a path longer than a path buffer.
    const std::u16string folder = u"C:\\" + std::u16string(248, u'f');
    options.add_front = false;
    options.digits = 5;
    const auto rows = build_rename_rows(folder, {u"a.jpg"}, {}, false, options, nullptr, &set);
    EXPECT_TRUE(rows.empty());  // "\\00000.jpg" makes 261 characters, 262 with the terminator
}

TEST(BatchRenameNames, GivesUpAfterTheLastSuffix) {
    RenameNameSet set;
    std::vector<std::u16string> taken = {u"a.jpg"};
    for (int j = 1; j <= kBatchRenameMaxSuffix; ++j) taken.push_back(u"a+" + decimal(j) + u".jpg");
    set.reset(taken);
    EXPECT_FALSE(make_unique_name(set, u"a.jpg", u"a.jpg"));
    set.release(u"a+9999.JPG");
    EXPECT_EQ(make_unique_name(set, u"a.jpg", u"a.jpg"), u"a+9999.jpg");
}

}  // namespace
