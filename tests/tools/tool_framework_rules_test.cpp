// The portable rules under the tool framework: how queued worker requests merge, and how a
// tool's settings slots are held to their documented ranges when a damaged settings file is
// read from disk.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "shell/core/settings_store.h"
#include "tests/support/test_support.h"
#include "tools/core/brush_rules.h"
#include "tools/core/colour_adjust_rules.h"
#include "tools/core/filter_settings.h"
#include "tools/core/selection_settings.h"
#include "tools/core/text_render.h"
#include "tools/core/tool_settings_clamp.h"
#include "tools/core/tool_worker_rules.h"
#include "tools/core/transform_rules.h"

namespace {

TEST(ToolWorkerRules, BurstsMergeIntoOneRecomputeAndACloseSurvivesAfterIt) {
    constexpr uint32_t R = kToolRequestRecompute;
    constexpr uint32_t C = kToolRequestClose;
    struct Case {
        const char* name;
        std::vector<ToolRequest> queued;
        bool full_wins;
        CoalescedRequests want;
    } cases[] = {
        {"nothing queued", {}, false, {false, 0, false}},
        {"ten changes", std::vector<ToolRequest>(10, ToolRequest{R, 0}), false, {true, 0, false}},
        {"newest word survives", {{R, 0}, {R, 1}}, false, {true, 1, false}},
        {"close behind recomputes", {{R, 1}, {R, 1}, {C, 0}}, false, {true, 1, true}},
        {"close between recomputes", {{R, 1}, {C, 0}, {R, 1}}, false, {true, 1, true}},
        {"close alone", {{C, 0}}, false, {false, 0, true}},
        {"unknown code counts as a close", {{R, 1}, {777, 0}}, false, {true, 1, true}},
        // A switch from RGB to a channel (full) merged with a field change (narrow).
        {"full request wins when asked", {{R, 0}, {R, 1}}, true, {true, 0, false}},
        {"full request last", {{R, 1}, {R, 0}}, true, {true, 0, false}},
        {"only narrow requests", {{R, 1}, {R, 1}}, true, {true, 1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CoalescedRequests got = coalesce_tool_requests(c.queued.data(), c.queued.size(), c.full_wins);
        EXPECT_EQ(got.recompute, c.want.recompute);
        EXPECT_EQ(got.word, c.want.word);
        EXPECT_EQ(got.close, c.want.close);
    }
}

TEST(ToolSettingsClamp, EveryToolSlotHasARuleWhoseDefaultObeysIt) {
    size_t count = 0;
    const ToolSlotLimit* rows = tool_slot_limits(&count);
    std::vector<int> covered;
    for (size_t i = 0; i < count; ++i) {
        const ToolSlotLimit& row = rows[i];
        SCOPED_TRACE(row.slot);
        covered.push_back(row.slot);
        EXPECT_EQ(tool_slot_limit(row.slot), &row);
        EXPECT_EQ(clamp_tool_slot(row.slot, row.fallback), row.fallback) << "the default obeys its own rule";
        if (row.rule == SlotRule::clamp || row.rule == SlotRule::in_range) {
            EXPECT_LE(row.low, row.high);
        }
    }
    // Every number slot from 296 to 397 but the text tool's strings and the options' four.
    for (int slot = kFirstToolSlot; slot <= kLastToolSlot; ++slot) {
        const bool text = slot >= 368 && slot <= 370;
        const bool options = slot >= 382 && slot <= 385;
        EXPECT_EQ(tool_slot_limit(slot) != nullptr, !text && !options) << slot;
    }
    EXPECT_EQ(tool_slot_limit(295), nullptr);
    EXPECT_EQ(tool_slot_limit(398), nullptr);
    EXPECT_EQ(clamp_tool_slot(398, INT_MIN), INT_MIN) << "slots of others pass unchanged";
}

TEST(ToolSettingsClamp, DamagedValuesFromTheFileNeverLeaveTheDocumentedRange) {
    // A table as a tool might write it, with limits looser than the documented ones or none.
    struct Settings {
        int32_t colour_range = 0;  // 304, 0..150
        int32_t posterize = 0;     // 309, 2..32
        int32_t filter_index = 0;  // 311, 0..4, else the default
        int32_t mode = 0;          // 320, 0..7, else 2
        int32_t emboss_flag = 0;   // 336, bit 0
        int32_t preset_width = 0;  // 357, 0..9999
        int32_t colour = 0;        // 312, 24 bits
        int32_t font_size = 0;     // 373, 6..720
    };
    static constexpr SettingsSlot<Settings> kLoose[] = {
        {304, &Settings::colour_range, 50}, {309, &Settings::posterize, 5, 0, 1000},
        {311, &Settings::filter_index, 0},  {320, &Settings::mode, 2},
        {336, &Settings::emboss_flag, 0},   {357, &Settings::preset_width, 240},
        {312, &Settings::colour, 0x144270}, {373, &Settings::font_size, 36},
    };
    struct Case {
        int32_t stored;
        Settings want;
    } cases[] = {
        {INT_MIN, {0, 2, 0, 2, 0, 0, INT_MIN & 0xFFFFFF, 6}},
        {-1, {0, 2, 0, 2, 1, 0, 0xFFFFFF, 6}},
        {0, {0, 2, 0, 0, 0, 0, 0, 6}},
        {3, {3, 3, 3, 3, 1, 3, 3, 6}},
        {5, {5, 5, 0, 5, 1, 5, 5, 6}},
        {200, {150, 32, 0, 2, 0, 200, 200, 200}},
        {INT_MAX, {150, 32, 0, 2, 1, 9999, 0xFFFFFF, 720}},
    };
    const std::u16string path = scratch_path("tool_settings_clamp.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingsWriter writer = settings_open_write(path);
        ASSERT_TRUE(writer.ok);
        for (const auto& row : kLoose) settings_write_int(writer, row.slot, c.stored);
        ASSERT_TRUE(settings_close_write(writer));

        Settings got;
        ASSERT_TRUE(load_tool_settings_file(path, kLoose, &got));
        EXPECT_EQ(got.colour_range, c.want.colour_range);
        EXPECT_EQ(got.posterize, c.want.posterize);
        EXPECT_EQ(got.filter_index, c.want.filter_index);
        EXPECT_EQ(got.mode, c.want.mode);
        EXPECT_EQ(got.emboss_flag, c.want.emboss_flag);
        EXPECT_EQ(got.preset_width, c.want.preset_width);
        EXPECT_EQ(got.colour, c.want.colour);
        EXPECT_EQ(got.font_size, c.want.font_size);
    }
    // No file at all: every default.
    Settings fresh;
    EXPECT_TRUE(load_tool_settings_file(scratch_path("no_such_settings.dat"), kLoose, &fresh));
    EXPECT_EQ(fresh.posterize, 5);
    EXPECT_EQ(fresh.mode, 2);
    EXPECT_EQ(fresh.preset_width, 240);
}

// Each tool's own table, read from a file whose every slot holds a damaged value, yields only
// values the documented rule of the slot accepts: whether a tool reads through the shared
// helper or through its table alone, nothing out of range reaches it.
template <typename S, size_t N>
void expect_table_within_rules(const char* tool, const SettingsSlot<S> (&table)[N], std::set<int>* seen) {
    static const int32_t kDamaged[] = {INT_MIN, -70000, -256, -1,  0,     1,     2,         5,      9,
                                       33,      151,    256,  721, 10000, 30000, 0x1000000, INT_MAX};
    const std::u16string path = scratch_path("tool_table_rules.dat");
    for (const int32_t stored : kDamaged) {
        SCOPED_TRACE(testing::Message() << tool << " stored " << stored);
        SettingsWriter writer = settings_open_write(path);
        ASSERT_TRUE(writer.ok);
        for (const auto& row : table)
            if (row.number) settings_write_int(writer, row.slot, stored);
        ASSERT_TRUE(settings_close_write(writer));
        S plain{};
        S shared{};
        ASSERT_TRUE(load_settings_file(path, table, &plain));
        ASSERT_TRUE(load_tool_settings_file(path, table, &shared));
        for (const auto& row : table) {
            if (!row.number) continue;
            SCOPED_TRACE(row.slot);
            seen->insert(row.slot);
            ASSERT_NE(tool_slot_limit(row.slot), nullptr);
            const int32_t got = row.number(plain);
            EXPECT_EQ(clamp_tool_slot(row.slot, got), got) << "the table lets a value past the rule";
            EXPECT_EQ(row.number(shared), got);
        }
    }
}

TEST(ToolSettingsClamp, EveryToolTableKeepsDamagedSlotsWithinTheDocumentedRule) {
    std::set<int> seen;
    expect_table_within_rules("selection", kSelectionSlots, &seen);
    expect_table_within_rules("hue/saturation", kHueSaturationSlots, &seen);
    expect_table_within_rules("colour replace", kColourReplaceSlots, &seen);
    expect_table_within_rules("posterize", kPosterizeSlots, &seen);
    expect_table_within_rules("colour filter", kColourFilterSlots, &seen);
    expect_table_within_rules("paint", kPaintSlots, &seen);
    expect_table_within_rules("partial correction", kCorrectionSlots, &seen);
    expect_table_within_rules("unsharp mask", kUnsharpSlots, &seen);
    expect_table_within_rules("blur", kBlurSlots, &seen);
    expect_table_within_rules("soft focus", kSoftFocusSlots, &seen);
    expect_table_within_rules("noise removal", kNoiseSlots, &seen);
    expect_table_within_rules("emboss", kEmbossSlots, &seen);
    expect_table_within_rules("mosaic", kMosaicSlots, &seen);
    expect_table_within_rules("diffuse", kDiffuseSlots, &seen);
    expect_table_within_rules("trimming", kTrimmingSlots, &seen);
    expect_table_within_rules("resize", kResizeSlots, &seen);
    expect_table_within_rules("rotation", kRotationSlots, &seen);
    expect_table_within_rules("text insertion", kTextSlots, &seen);
    // Every documented number slot is some tool's.
    size_t count = 0;
    const ToolSlotLimit* rows = tool_slot_limits(&count);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(seen.count(rows[i].slot), 1u) << rows[i].slot;
}

}  // namespace
