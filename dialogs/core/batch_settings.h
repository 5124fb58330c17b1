// The batch conversion's settings group: every value with its slot, default and limits, the
// rules that show and enable the page controls, and the summary line of the detail settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/settings_slots.h"
#include "shell/core/settings_table.h"

enum BatchFormat : int32_t {
    kBatchFormatBmp = 0,
    kBatchFormatPng = 1,
    kBatchFormatJpeg = 2,
    kBatchFormatTiff = 3,
    kBatchFormatGif = 4,
    kBatchFormatJpegTransform = 5,
};

enum BatchBitDepth : int32_t {
    kBatchDepthSource = 0,
    kBatchDepth24 = 1,
    kBatchDepth8 = 2,
    kBatchDepth4 = 3,
    kBatchDepth2 = 4,
    kBatchDepth1 = 5,
    kBatchDepthGrey = 6,
};

enum BatchReduceMode : int32_t {
    kBatchReduceNone = 0,
    kBatchReduceWidth = 1,
    kBatchReduceHeight = 2,
    kBatchReduceLongSide = 3,
};

enum BatchNamingMode : int32_t {
    kBatchNameFromInput = 0,
    kBatchNameFromExif = 1,
    kBatchNameFromSequence = 2,
};

// The prefix, suffix and sub-folder edits take this many characters, and a stored text longer
// than that is cut to it when read.
constexpr size_t kBatchNameTextChars = 20;

constexpr int kBatchHistorySlot = 164;
constexpr int kBatchHistoryMax = 32;

// Slots 94-136 and the output folder history 164-195.
struct BatchSettings {
    int32_t format = kBatchFormatJpeg;
    int32_t png_level = 9;
    int32_t jpeg_quality = 75;
    int32_t jpeg_sampling = 0;  // 0 "4:1" (2x2), 2 "1:1"
    int32_t size_target_on = 0;
    int32_t size_target_kb = 100;
    int32_t markers = 2;
    int32_t reduce_mode = kBatchReduceNone;
    int32_t reduce_size = 100;
    int32_t sharpen = 0;
    int32_t rotation = 0;
    int32_t naming_mode = kBatchNameFromInput;
    int32_t digits = 2;
    int32_t start = 0;
    int32_t prefix_on = 0;
    int32_t suffix_on = 0;
    std::u16string prefix;
    std::u16string suffix;
    int32_t subfolder_on = 0;
    std::u16string subfolder = u"Output";
    int32_t delete_inputs = 0;
    int32_t recycle = 1;
    int32_t bit_depth = kBatchDepthSource;
    int32_t interlace = 0;
    int32_t progressive = 0;
    int32_t comment_on = 0;
    std::u16string comment;
    int32_t auto_levels = 0;
    int32_t brightness_on = 0;
    int32_t brightness = 0;
    int32_t contrast_on = 0;
    int32_t contrast = 0;
    int32_t saturation_on = 0;
    int32_t saturation = 0;
    int32_t hue_on = 0;
    int32_t hue = 0;
    int32_t trim_on = 0;
    std::array<int32_t, 4> trim = {0, 0, 0, 0};  // left, top, right, bottom
    int32_t html = 0;
    int32_t completion_box = 1;
    std::vector<std::u16string> history;
};

// The group's rows, clamped on read; the text rows keep the store's limits.
const std::vector<SettingsSlot<BatchSettings>>& batch_settings_slots();

// Reads the group (defaults for a reader that found no file) and settles the values that depend
// on one another.
void load_batch_settings(const SettingsReader& reader, BatchSettings* out);
void save_batch_settings(SettingsWriter& writer, const BatchSettings& settings);
// The same rules over the shell's raw copy of the group, and back, so that the exit pass writes
// what the pages hold.
BatchSettings batch_settings_from_group(const ConversionSettings& group);
void batch_settings_to_group(const BatchSettings& settings, ConversionSettings* group);

// Sampling other than 2 reads as 0; a bit depth the format does not allow reads as "指定なし";
// the prefix, suffix and sub-folder keep their first kBatchNameTextChars characters.
void settle_batch_settings(BatchSettings* settings);

// Enabling of the bit-depth radios and the detail checks for a format.
bool batch_bit_depth_allowed(int32_t format, int32_t bit_depth);
struct BatchDetailChecks {
    bool interlace = false;
    bool progressive = false;
    bool comment = false;  // the check and the "作成" button
};
BatchDetailChecks batch_detail_checks(int32_t format);

// Which group of format controls the general page shows.
enum class BatchFormatControls { jpeg, png, jpeg_transform, note_only };
BatchFormatControls batch_format_controls(int32_t format);

// Enabling that follows other controls.
struct BatchEnabling {
    bool reduce_mode = true;      // 3141-3142
    bool reduce_size = false;     // 3143-3146
    bool sharpen = true;          // 3147-3148
    bool corrections = true;      // 3221-3263
    bool trimming = true;         // 3271-3283
    bool quality = true;          // 3120-3122
    bool size_target = false;     // 3127-3129
    bool sequence = false;        // 3164-3169
    bool prefix_text = false;     // 3171
    bool suffix_text = false;     // 3173
    bool subfolder_text = false;  // 3175
    bool recycle = false;         // 3181
};
BatchEnabling batch_enabling(const BatchSettings& settings);

// A new output format: the bit depth goes back to "指定なし".
void set_batch_format(BatchSettings* settings, int32_t format);
// "リセット": bit depth and the detail flags; amounts, margins and the comment text stay.
void reset_detail_settings(BatchSettings* settings);
// The detail settings in effect joined with ", ", or "設定なし".
std::u16string detail_summary(const BatchSettings& settings);

// The numeric edits and what each becomes when it loses the focus.
enum class BatchEdit { quality, digits, start, brightness, contrast, saturation, hue, trim };
std::u16string settle_edit_text(BatchEdit edit, std::u16string_view text);
// A signed decimal as the amount edits hold it, clamped to the edit's range; 0 for no number.
int32_t batch_edit_value(BatchEdit edit, std::u16string_view text);

// What reading the controls at the start of a run, name check or preview turns off: a reduce
// mode with size 0, a correction with amount 0, trimming with four zero margins. Digits are
// clamped to 1-5.
void settle_read_controls(BatchSettings* settings);
