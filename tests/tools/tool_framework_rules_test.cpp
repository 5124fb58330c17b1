// The portable rules under the tool framework: how queued worker requests merge, and what the
// tools' settings tables read from a damaged settings file and write back to it.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/core/settings_store.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_support.h"
#include "tools/core/brush_rules.h"
#include "tools/core/colour_adjust_rules.h"
#include "tools/core/filter_settings.h"
#include "tools/core/selection_settings.h"
#include "tools/core/text_render.h"
#include "tools/core/tool_worker_rules.h"
#include "tools/core/transform_rules.h"

namespace {

TEST(ToolWorkerRules, BurstsMergeIntoOneRecomputeAndACloseSurvivesAfterIt) {
    // CoalescedRequests holds recompute, word and close in that order. The newest recompute's word
    // survives, and any code other than recompute counts as a close. When full_wins is set, a
    // word-0 recompute anywhere in the burst beats word-1 ones: {R,1},{R,0} gives 0, while
    // {R,0},{R,1} without full_wins gives 1.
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

// One row of some tool's table, with the tool it belongs to.
struct ToolRow {
    const char* tool;
    int slot;
    SlotRule rule;
    int32_t fallback;
    int32_t low;
    int32_t high;
    bool number;
    bool text;
};

// add_rows copies every row of one fixed-size table, with N deduced from the array, tagging each
// row with the tool's name for traces.
template <typename S, size_t N>
void add_rows(std::vector<ToolRow>* rows, const char* tool, const SettingsSlot<S> (&table)[N]) {
    for (const SettingsSlot<S>& row : table)
        rows->push_back(
            {tool, row.slot, row.rule, row.fallback, row.low, row.high, bool(row.number), bool(row.text)});
}

// every_tool_row gathers the rows of all eighteen tables in slot order, selection first and text
// insertion last.
std::vector<ToolRow> every_tool_row() {
    std::vector<ToolRow> rows;
    add_rows(&rows, "selection", kSelectionSlots);
    add_rows(&rows, "hue/saturation", kHueSaturationSlots);
    add_rows(&rows, "colour replace", kColourReplaceSlots);
    add_rows(&rows, "posterize", kPosterizeSlots);
    add_rows(&rows, "colour filter", kColourFilterSlots);
    add_rows(&rows, "paint", kPaintSlots);
    add_rows(&rows, "partial correction", kCorrectionSlots);
    add_rows(&rows, "unsharp mask", kUnsharpSlots);
    add_rows(&rows, "blur", kBlurSlots);
    add_rows(&rows, "soft focus", kSoftFocusSlots);
    add_rows(&rows, "noise removal", kNoiseSlots);
    add_rows(&rows, "emboss", kEmbossSlots);
    add_rows(&rows, "mosaic", kMosaicSlots);
    add_rows(&rows, "diffuse", kDiffuseSlots);
    add_rows(&rows, "trimming", kTrimmingSlots);
    add_rows(&rows, "resize", kResizeSlots);
    add_rows(&rows, "rotation", kRotationSlots);
    add_rows(&rows, "text insertion", kTextSlots);
    return rows;
}

TEST(ToolSettingsTables, EveryToolSlotHasOneRowWhoseDefaultObeysIt) {
    std::map<int, int> numbers;
    std::set<int> texts;
    for (const ToolRow& row : every_tool_row()) {
        SCOPED_TRACE(testing::Message() << row.tool << " slot " << row.slot);
        // Every row of every tool must lie within the tools' band, slots 296 to 397.
        EXPECT_GE(row.slot, 296);
        EXPECT_LE(row.slot, 397);
        if (row.text) texts.insert(row.slot);
        if (!row.number) continue;
        ++numbers[row.slot];
        // Passing a row's fallback through its own rule must give the fallback back unchanged, so
        // no default can be clamped or replaced on load.
        EXPECT_EQ(apply_slot_rule(row.rule, true, row.fallback, row.fallback, row.low, row.high),
                  row.fallback)
            << "the default obeys its own rule";
        if (row.rule == SlotRule::clamp || row.rule == SlotRule::in_range) {
            EXPECT_LE(row.low, row.high);
        }
    }
    // Every number slot from 296 to 397 but the text tool's strings and the options' four.
    for (int slot = 296; slot <= 397; ++slot) {
        const bool text = slot >= 368 && slot <= 370;
        const bool options = slot >= 382 && slot <= 385;
        EXPECT_EQ(numbers.count(slot) ? numbers[slot] : 0, !text && !options ? 1 : 0) << slot;
    }
    // The text rows must be exactly the three string slots, no more and no fewer.
    EXPECT_EQ(texts, (std::set<int>{368, 369, 370}));
}

TEST(ToolSettingsTables, DamagedValuesFromTheFileNeverLeaveTheirSlotsRange) {
    // Slots of several tools, each read back through the table of the tool that owns it.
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
    // load reads the same file through seven tables into their own settings. It returns true only
    // if every read succeeded, then picks one field per slot in the order of Settings.
    const auto load = [](const std::u16string& path, Settings* out) {
        HueSaturationSettings hue;
        PosterizeSettings posterize;
        ColourFilterSettings filter;
        CorrectionSettings correction;
        EmbossSettings emboss;
        ResizeSettings resize;
        TextSettings text;
        bool read = load_settings_file(path, kHueSaturationSlots, &hue);
        read &= load_settings_file(path, kPosterizeSlots, &posterize);
        read &= load_settings_file(path, kColourFilterSlots, &filter);
        read &= load_settings_file(path, kCorrectionSlots, &correction);
        read &= load_settings_file(path, kEmbossSlots, &emboss);
        read &= load_settings_file(path, kResizeSlots, &resize);
        read &= load_settings_file(path, kTextSlots, &text);
        *out = Settings{hue.colour_range, posterize.levels,         filter.chosen,     correction.mode,
                        emboss.colour,    resize.presets.widths[2], filter.colours[0], text.size};
        return read;
    };
    // Each case writes the same stored value into all eight slots, in the order of the Settings
    // fields.
    static const int kSlots[] = {304, 309, 311, 320, 336, 357, 312, 373};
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
    // The same scratch path serves every case, and each case rewrites the file before reading it.
    const std::u16string path = scratch_path("tool_settings_ranges.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingsWriter writer = settings_open_write(path);
        ASSERT_TRUE(writer.ok);
        for (const int slot : kSlots) settings_write_int(writer, slot, c.stored);
        ASSERT_TRUE(settings_close_write(writer));

        Settings got;
        ASSERT_TRUE(load(path, &got));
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
    // A missing file still reads as success and leaves defaults, here posterize 5, mode 2 and
    // preset width 240.
    EXPECT_TRUE(load(scratch_path("no_such_settings.dat"), &fresh));
    EXPECT_EQ(fresh.posterize, 5);
    EXPECT_EQ(fresh.mode, 2);
    EXPECT_EQ(fresh.preset_width, 240);
}

// What each tool writes when it closes, compared byte for byte with a file built slot by slot
// without the store's writer: every field lands in its own slot as an integer (the text tool's
// strings as data, in slot order), and nothing else is written. Field f of slot n holds 10n + 1,
// so a row that names the wrong field shows as a wrong number.
constexpr int32_t v(int slot) {
    // For example, v(309) is 3091, so a posterize level landing in slot 310 would show as 3091
    // where 3101 was expected.
    return 10 * slot + 1;
}

template <typename S, size_t N>
void expect_written(const char* tool, const SettingsSlot<S> (&table)[N], const S& settings,
                    SettingsFileBuilder expected) {
    SCOPED_TRACE(tool);
    const std::u16string path = unique_scratch_path("tool-written.dat");
    ASSERT_TRUE(save_settings_file(path, table, settings));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_bytes(path, &bytes));
    // The sizes must match before the words are compared. Only the first mismatching little-endian
    // word is reported, and (at - 4) / 8 turns its byte offset into the slot figure shown.
    ASSERT_EQ(bytes.size(), expected.bytes().size());
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        if (le32_at(bytes, at) == le32_at(expected.bytes(), at)) continue;
        ADD_FAILURE() << "word at " << at << " (slot " << (at - 4) / 8 << ") is " << le32_at(bytes, at)
                      << ", not " << le32_at(expected.bytes(), at);
        return;
    }
}

// This builds the expected file for a run of consecutive integer slots, each holding v(slot).
SettingsFileBuilder integers(int first, int last) {
    SettingsFileBuilder b;
    for (int slot = first; slot <= last; ++slot) b.integer(slot, v(slot));
    return b;
}

TEST(ToolSettingsTables, EachToolWritesItsFieldsIntoItsOwnSlots) {
    expect_written("selection", kSelectionSlots,
                   SelectionSettings{v(296), v(297), v(298), v(299), v(300), v(301)}, integers(296, 301));
    expect_written("hue/saturation", kHueSaturationSlots, HueSaturationSettings{v(302), v(303), v(304)},
                   integers(302, 304));
    expect_written("colour replace", kColourReplaceSlots,
                   ColourReplaceSettings{v(305), v(306), v(307), v(308)}, integers(305, 308));
    expect_written("posterize", kPosterizeSlots, PosterizeSettings{v(309)}, integers(309, 309));
    expect_written("colour filter", kColourFilterSlots,
                   ColourFilterSettings{v(310), v(311), {v(312), v(313), v(314), v(315), v(316)}},
                   integers(310, 316));
    expect_written("paint", kPaintSlots, PaintSettings{v(317), v(318), v(319)}, integers(317, 319));
    expect_written("partial correction", kCorrectionSlots,
                   CorrectionSettings{v(320), v(321), v(322), v(323), v(324), v(325), v(326), v(327)},
                   integers(320, 327));
    expect_written("unsharp mask", kUnsharpSlots, UnsharpSettings{v(328), v(329)}, integers(328, 329));
    expect_written("blur", kBlurSlots, BlurSettings{v(330), v(331)}, integers(330, 331));
    expect_written("soft focus", kSoftFocusSlots, SoftFocusSettings{v(332)}, integers(332, 332));
    expect_written("noise removal", kNoiseSlots, NoiseSettings{v(333)}, integers(333, 333));
    expect_written("emboss", kEmbossSlots, EmbossSettings{v(334), v(335), v(336)}, integers(334, 336));
    expect_written("mosaic", kMosaicSlots, MosaicSettings{v(337), v(338), v(339), v(340), v(341)},
                   integers(337, 341));
    expect_written("diffuse", kDiffuseSlots, DiffuseSettings{v(342), v(343)}, integers(342, 343));

    // Presets 1-5 (width, height) pairs from the first slot, 6-8 from the second.
    const auto presets = [](int base, int extra) {
        TransformPresets p;
        for (int i = 1; i <= 5; ++i) {
            p.widths[i] = v(base + 2 * (i - 1));
            p.heights[i] = v(base + 2 * (i - 1) + 1);
        }
        for (int i = 6; i <= 8; ++i) {
            p.widths[i] = v(extra + 2 * (i - 6));
            p.heights[i] = v(extra + 2 * (i - 6) + 1);
        }
        return p;
    };
    // Trimming's presets fill 344 to 353 and 386 to 391, and its own field takes 354, so the
    // expected file covers both runs.
    SettingsFileBuilder trimming = integers(344, 354);
    for (int slot = 386; slot <= 391; ++slot) trimming.integer(slot, v(slot));
    expect_written("trimming", kTrimmingSlots, TrimmingSettings{presets(344, 386), v(354)}, trimming);
    SettingsFileBuilder resize = integers(355, 364);
    for (int slot = 392; slot <= 397; ++slot) resize.integer(slot, v(slot));
    expect_written("resize", kResizeSlots, ResizeSettings{presets(355, 392)}, resize);
    expect_written("rotation", kRotationSlots, RotationSettings{v(365), v(366), v(367)}, integers(365, 367));

    TextSettings text;
    text.text = u"文字 A";
    // The western face is empty, so slot 369 is left out of the expected file.
    text.western_face = u"";  // an empty string is no data at all
    text.japanese_face = u"MS UI Gothic";
    text.colour = v(371);
    text.opacity = v(372);
    text.size = v(373);
    text.weight = v(374);
    text.italic = v(375);
    text.charset = v(376);
    text.spacing = v(377);
    text.shadow = v(378);
    text.shadow_dx = v(379);
    text.shadow_dy = v(380);
    text.shadow_colour = v(381);
    // The expected text file has integers 371 to 381, with the two strings added as data in slots
    // 368 and 370.
    SettingsFileBuilder text_file = integers(371, 381);
    text_file.text(368, text.text).text(370, text.japanese_face);
    expect_written("text insertion", kTextSlots, text, text_file);
}

}  // namespace
