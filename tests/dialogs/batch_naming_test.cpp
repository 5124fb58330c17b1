/*
 * Tests how batch outputs are named: the base from the input name, the Exif date or a sequence
 * number, wrapped in prefix and suffix and given the format's extension. On clashes a "+N" variant
 * is tried, checked against disk, against names already listed (ignoring case) and at the moment
 * of the move. The name-check rows combine these rules with the output folder's files and the
 * other targets. name_check builds a BatchNameList sized by the target count and a look callback
 * that hides the missing inputs, then collects each row's input and output.
 */
#include "dialogs/core/batch_naming.h"

#include <gtest/gtest.h>

#include <set>

#include "dialogs/core/batch_rename_names.h"

namespace {

// Widens byte by byte, which is correct only for the ASCII digits used here.
std::u16string to_u16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Mode 0 keeps the input's base, dropping only the last extension ("a.b.png" gives "a.b"). Mode 1
// uses the Exif text and falls back to the input name when it is empty. Mode 2 writes start +
// sequence padded to digits and grows past them (98 + 2 = 100 with two digits). Prefix and suffix
// go around the base, before the extension.
TEST(BatchNaming, NamesByModePrefixAndSuffix) {
    struct Case {
        int32_t format;
        int32_t mode;
        bool prefix_on, suffix_on;
        const char16_t* input;
        int64_t sequence;
        const char16_t* exif;
        int32_t digits, start;
        const char16_t* expected;
    };
    const Case cases[] = {
        {kBatchFormatJpeg, 0, false, false, u"photo.jpg", 0, u"", 2, 0, u"photo.jpg"},
        {kBatchFormatBmp, 0, true, true, u"a.b.png", 0, u"", 2, 0, u"x_a.b_s.bmp"},
        {kBatchFormatPng, 0, false, false, u"noext", 0, u"", 2, 0, u"noext.png"},
        {kBatchFormatTiff, 1, false, false, u"img.jpg", 0, u"20091231_235958", 2, 0, u"20091231_235958.tif"},
        {kBatchFormatGif, 1, false, false, u"shot.png", 0, u"", 2, 0, u"shot.gif"},  // no Exif
        {kBatchFormatJpegTransform, 1, true, false, u"p.jpg", 0, u"20010203_040506", 2, 0,
         u"x_20010203_040506.jpg"},
        {kBatchFormatJpeg, 2, false, false, u"any.png", 0, u"", 2, 98, u"98.jpg"},
        {kBatchFormatJpeg, 2, false, false, u"any.png", 1, u"", 2, 98, u"99.jpg"},
        {kBatchFormatJpeg, 2, false, false, u"any.png", 2, u"", 2, 98, u"100.jpg"},
        {kBatchFormatPng, 2, true, true, u"any.png", 3, u"", 5, 0, u"x_00003_s.png"},
        {kBatchFormatPng, 2, false, false, u"any.png", 0, u"", 1, 0, u"0.png"},
    };
    for (const Case& c : cases) {
        BatchSettings s;
        s.format = c.format;
        s.naming_mode = c.mode;
        s.prefix_on = c.prefix_on;
        s.suffix_on = c.suffix_on;
        s.prefix = u"x_";
        s.suffix = u"_s";
        s.digits = c.digits;
        s.start = c.start;
        EXPECT_EQ(batch_output_name(s, c.input, c.sequence, c.exif), c.expected);
        // The routine of the mode gives the same name, and the run's joins it to the folder.
        EXPECT_EQ(batch_list_naming(c.mode)(s, c.input, c.sequence, c.exif), c.expected);
        // The output routine joins the folder and the name with one backslash.
        EXPECT_EQ(batch_output_naming(c.mode)(u"C:\\o", s, c.input, c.sequence, c.exif),
                  u"C:\\o\\" + std::u16string(c.expected));
    }
}

// "2009:12:31 23:59:58" becomes "20091231_235958". A date of only spaces and colons gives a base
// that falls back to the input name. sizeof includes the terminating NUL.
TEST(BatchNaming, ExifDateTextBecomesTheBase) {
    const char date[] = "2009:12:31 23:59:58";
    BatchSettings s;
    s.naming_mode = kBatchNameFromExif;
    EXPECT_EQ(batch_output_name(s, u"in.jpg", 0, exif_date_base(date, sizeof date)), u"20091231_235958.jpg");
    const char blank[] = "    :  :     :  :  ";
    EXPECT_EQ(batch_output_name(s, u"in.jpg", 0, exif_date_base(blank, sizeof blank)), u"in.jpg");
}

// The default settings give JPEG, two digits and start 0, so sequences 0, 1 and 3 yield 00, 01 and
// 03.
TEST(BatchNaming, SequenceGapsForFailedFiles) {
    // The counter counts every processed file; the third failed, so 02 is never given out.
    BatchSettings s;
    s.naming_mode = kBatchNameFromSequence;
    std::vector<std::u16string> written;
    for (int64_t sequence = 0; sequence < 4; ++sequence)
        if (sequence != 2) written.push_back(batch_output_name(s, u"f.png", sequence, u""));
    EXPECT_EQ(written, (std::vector<std::u16string>{u"00.jpg", u"01.jpg", u"03.jpg"}));
}

// photo.jpg and photo+1.jpg are taken, so the search starts at +1 and stops at the first free +2.
TEST(BatchNaming, DiskCollisionsTakeThePlusVariants) {
    std::set<std::u16string> disk = {u"C:\\f\\photo.jpg", u"C:\\f\\photo+1.jpg", u"C:\\f.d\\x"};
    const auto taken = [&](const std::u16string& p) { return disk.count(p) != 0; };
    EXPECT_EQ(resolve_output_collision(u"C:\\f\\new.jpg", u".jpg", taken), u"C:\\f\\new.jpg");
    EXPECT_EQ(resolve_output_collision(u"C:\\f\\photo.jpg", u".jpg", taken), u"C:\\f\\photo+2.jpg");
    // A dot in the folder is not the name's extension.
    disk.insert(u"C:\\f.d\\name.png");
    EXPECT_EQ(resolve_output_collision(u"C:\\f.d\\name.png", u".png", taken), u"C:\\f.d\\name+1.png");
}

// When every name is taken, the base and each of kBatchMaxCollisionSuffix variants are asked once
// before giving up. When +1 through +9998 are taken, +9999 is still given as the last try.
TEST(BatchNaming, AllNineThousandNineHundredNinetyNineTakenLeavesTheFileOut) {
    int asked = 0;
    const auto always = [&](const std::u16string&) {
        ++asked;
        return true;
    };
    EXPECT_FALSE(resolve_output_collision(u"C:\\f\\a.bmp", u".bmp", always).has_value());
    EXPECT_EQ(asked, 1 + kBatchMaxCollisionSuffix);
    std::set<std::u16string> disk = {u"C:\\f\\a.bmp"};
    for (int n = 1; n < 9999; ++n) disk.insert(u"C:\\f\\a+" + to_u16(std::to_string(n)) + u".bmp");
    EXPECT_EQ(resolve_output_collision(u"C:\\f\\a.bmp", u".bmp",
                                       [&](const std::u16string& p) { return disk.count(p) != 0; }),
              u"C:\\f\\a+9999.bmp");
}

// Matching ignores case, including full-width Latin letters, and skips empty entries. An empty
// name against only an empty entry stays empty.
TEST(BatchNaming, ListedCollisionsIgnoreCaseAndEmptyEntries) {
    const std::vector<std::u16string> list = {u"", u"PHOTO.JPG", u"photo+1.jpg", u"Ａ.png"};
    EXPECT_EQ(resolve_listed_collision(u"photo.jpg", u".jpg", list), u"photo+2.jpg");
    EXPECT_EQ(resolve_listed_collision(u"other.jpg", u".jpg", list), u"other.jpg");
    EXPECT_EQ(resolve_listed_collision(u"ａ.png", u".png", list), u"ａ+1.png");
    EXPECT_EQ(resolve_listed_collision(u"", u".png", {u""}), u"");
}

// The check and the move are one step: a name that appears after the first look is skipped, and
// a move that fails for another reason stops the search instead of overwriting anything.
TEST(BatchNaming, PlacingNeverWritesOverAFile) {
    // The callback plays another writer that creates a+1.png just as it is tried, so placing has
    // to move on to a+2.png.
    std::set<std::u16string> disk = {u"C:\\o\\a.png"};
    std::vector<std::u16string> attempts;
    const auto rename_no_replace = [&](const std::u16string& target) {
        attempts.push_back(target);
        if (target == u"C:\\o\\a+1.png") disk.insert(target);  // written by someone else just now
        if (disk.count(target)) return PlaceResult::taken;
        disk.insert(target);
        return PlaceResult::placed;
    };
    EXPECT_EQ(place_output_file(u"C:\\o\\a.png", u".png", rename_no_replace), u"C:\\o\\a+2.png");
    EXPECT_EQ(attempts, (std::vector<std::u16string>{u"C:\\o\\a.png", u"C:\\o\\a+1.png", u"C:\\o\\a+2.png"}));
    // A failed move returns no name at once, without trying further variants.
    EXPECT_FALSE(place_output_file(u"C:\\o\\b.png", u".png", [](const std::u16string&) {
                     return PlaceResult::failed;
                 }).has_value());
}

// Formats 0 to 5 map to these extensions in order; formats 2 and 5 both give ".jpg".
TEST(BatchNaming, ExtensionsByFormat) {
    const char16_t* expected[] = {u".bmp", u".png", u".jpg", u".tif", u".gif", u".jpg"};
    for (int32_t format = 0; format <= 5; ++format)
        EXPECT_EQ(std::u16string(batch_output_extension(format)), expected[format]);
}

}  // namespace

namespace {

struct NameCheckCase {
    // Names already in the output folder.
    std::vector<std::u16string> folder;  // the output folder's files with the extension
    std::vector<BatchInputRecord> records;
    bool delete_in_place;
    // Inputs that no longer exist in the input folder.
    std::vector<std::u16string> missing;  // inputs gone from the input folder
    std::vector<std::pair<std::u16string, std::u16string>> rows;
};

// The settings are taken by value, so forcing delete_inputs does not touch the caller's copy.
std::vector<std::pair<std::u16string, std::u16string>> name_check(const NameCheckCase& c, BatchSettings s) {
    s.delete_inputs = c.delete_in_place;
    const int32_t count = batch_target_count(c.records, s.format, false);
    BatchNameList list(c.folder, size_t(count));
    // A missing name gives nullopt; any other name gives an empty string, which marks it as
    // present.
    const auto look = [&](const std::u16string& name) -> std::optional<std::u16string> {
        for (const std::u16string& gone : c.missing)
            if (gone == name) return std::nullopt;
        return std::u16string();
    };
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    for (const BatchNameRow& row : batch_name_check_rows(c.records, false, s, c.delete_in_place, &list, look))
        rows.emplace_back(row.input, row.output);
    return rows;
}

TEST(BatchNameCheck, RowsTakeTheFolderAndEachOtherIntoAccount) {
    BatchSettings jpeg;
    jpeg.format = kBatchFormatJpeg;
    const NameCheckCase cases[] = {
        // a.jpg is in the output folder; two targets named b take b and b+1.
        {{u"A.JPG"},
         {{u"a.png", 2, false}, {u"b.bmp", 1, false}, {u"b.png", 2, false}},
         false,
         {},
         {{u"a.png", u"a+1.jpg"}, {u"b.bmp", u"b.jpg"}, {u"b.png", u"b+1.jpg"}}},
        // Deleting in place: c.jpg becomes c+1.jpg, then its own name is free for c.png.
        {{u"c.jpg"},
         {{u"c.jpg", 3, false}, {u"c.png", 2, false}},
         true,
         {},
         {{u"c.jpg", u"c+1.jpg"}, {u"c.png", u"c.jpg"}}},
        // Without deleting, the name stays taken.
        {{u"c.jpg"},
         {{u"c.jpg", 3, false}, {u"c.png", 2, false}},
         false,
         {},
         {{u"c.jpg", u"c+1.jpg"}, {u"c.png", u"c+2.jpg"}}},
    };
    for (const NameCheckCase& c : cases) EXPECT_EQ(name_check(c, jpeg), c.rows);

    // A file that disappeared gets no row but still takes its sequence number.
    BatchSettings numbered = jpeg;
    numbered.naming_mode = kBatchNameFromSequence;
    numbered.start = 1;
    // y.png is missing and gets no row but keeps number 02, so with start 1 the rows read x as 01
    // and z as 03.
    const NameCheckCase gap = {
        {}, {{u"x.png", 2, false}, {u"y.png", 2, false}, {u"z.png", 2, false}}, false, {u"y.png"}, {}};
    EXPECT_EQ(name_check(gap, numbered), (std::vector<std::pair<std::u16string, std::u16string>>{
                                             {u"x.png", u"01.jpg"}, {u"z.png", u"03.jpg"}}));
}

// The list holds the folder's one name plus room for one more. give refuses once the list is full,
// and resolve keeps the case of the name it is given. Emptying "A.jpg" (any case) frees a.jpg and
// its slot, which c.jpg then takes first in order.
TEST(BatchNameCheck, TheListHoldsNoMoreThanItsRoom) {
    BatchNameList list({u"a.jpg"}, 1);
    EXPECT_TRUE(list.give(u"b.jpg"));
    EXPECT_FALSE(list.give(u"c.jpg"));
    EXPECT_EQ(list.resolve(u"B.JPG", u".jpg"), u"B+1.jpg");
    list.empty_entry(u"A.jpg");
    EXPECT_EQ(list.resolve(u"a.jpg", u".jpg"), u"a.jpg");
    EXPECT_TRUE(list.give(u"c.jpg"));
    EXPECT_EQ(list.entries(), (std::vector<std::u16string>{u"c.jpg", u"b.jpg"}));
}

}  // namespace
