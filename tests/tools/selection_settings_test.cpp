/*
 * Checks how the six selection settings travel through a settings file. Values written with
 * SettingsFileBuilder and loaded through load_settings_file with kSelectionSlots come out held to
 * their ranges. A path with no file yields the defaults, and values saved with save_settings_file
 * load back unchanged.
 */
#include "tools/core/selection_settings.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/shell/settings_file_builder.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"

namespace {

TEST(SelectionSettings, SlotsReadFromAFileOnDiskAreKeptInTheirRanges) {
    struct Case {
        const char* name;
        int32_t method, shape, size, range, contiguous, blur;
        SelectionSettings expected;
    };
    // The expected values trace the ranges. A method outside 0 to 2 reads as 0, shape is held to 0
    // to 4 (-7 gives 0, INT32_MAX gives 4), size to 3 to 128, range to 0 to 255 and blur to 1 to
    // 100; contiguous 6 reads as 0 and 7 as 1.
    const Case cases[] = {
        {"in range", 2, 1, 64, 0, 0, 100, {2, 1, 64, 0, 0, 100}},
        {"method above 2 is new", 3, 0, 3, 255, 1, 1, {0, 0, 3, 255, 1, 1}},
        {"below every range", -1, -7, 2, -1, 6, 0, {0, 0, 3, 0, 0, 1}},
        {"far above every range",
         INT32_MAX,
         INT32_MAX,
         INT32_MAX,
         256,
         7,
         INT32_MAX,
         {0, 4, 128, 255, 1, 100}},
    };
    for (const Case& c : cases) {
        SettingsFileBuilder b;
        // Numbers 296 to 301 carry method, shape, size, range, contiguous and blur in that order,
        // as the expected values line up.
        b.integer(296, c.method).integer(297, c.shape).integer(298, c.size);
        b.integer(299, c.range).integer(300, c.contiguous).integer(301, c.blur);
        // The case's index in the array names its scratch file, so no case reads another's file.
        const std::u16string path =
            unique_scratch_path(std::string("selection-") + std::to_string(&c - cases));
        ASSERT_TRUE(write_bytes(path, b.bytes()));
        SelectionSettings s;
        ASSERT_TRUE(load_settings_file(path, kSelectionSlots, &s));
        EXPECT_EQ(s.method, c.expected.method) << c.name;
        EXPECT_EQ(s.shape, c.expected.shape) << c.name;
        EXPECT_EQ(s.brush_size, c.expected.brush_size) << c.name;
        EXPECT_EQ(s.colour_range, c.expected.colour_range) << c.name;
        EXPECT_EQ(s.contiguous, c.expected.contiguous) << c.name;
        EXPECT_EQ(s.blur_amount, c.expected.blur_amount) << c.name;
    }
}

TEST(SelectionSettings, WithoutAFileTheDefaultsHoldAndSavingWritesThemBack) {
    const std::u16string path = unique_scratch_path("selection-defaults");
    // Every field starts at 9, so the checks show that the load wrote the defaults rather than
    // leaving what was there.
    SelectionSettings s{9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(load_settings_file(path, kSelectionSlots, &s));
    EXPECT_EQ(s.method, 0);
    EXPECT_EQ(s.shape, 4);
    EXPECT_EQ(s.brush_size, 24);
    EXPECT_EQ(s.colour_range, 50);
    EXPECT_EQ(s.contiguous, 1);
    EXPECT_EQ(s.blur_amount, 1);
    SettingsFileBuilder b;
    // An empty file comes first, so the values read back can only come from the save.
    ASSERT_TRUE(write_bytes(path, b.bytes()));
    const SelectionSettings changed{2, 3, 100, 7, 0, 42};
    ASSERT_TRUE(save_settings_file(path, kSelectionSlots, changed));
    SelectionSettings back;
    ASSERT_TRUE(load_settings_file(path, kSelectionSlots, &back));
    EXPECT_EQ(back.method, 2);
    EXPECT_EQ(back.shape, 3);
    EXPECT_EQ(back.brush_size, 100);
    EXPECT_EQ(back.colour_range, 7);
    EXPECT_EQ(back.contiguous, 0);
    EXPECT_EQ(back.blur_amount, 42);
}

}  // namespace
