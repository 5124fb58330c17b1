/*
 * Defines the batch conversion settings table and the rules over it. build_rows pairs each stored
 * slot with a BatchSettings member, default, limits and read rule; the table is built once, and
 * load, save and both group conversions walk it. After a file read or a group conversion,
 * settle_batch_settings fixes the values that depend on one another. The other functions give what
 * the pages enable and summarise for a setting set, and clean up edit texts and control values
 * when they are read.
 */
#include "dialogs/core/batch_settings.h"

#include "dialogs/core/comment_text.h"
#include "dialogs/core/dialog_texts.h"

namespace {

using S = BatchSettings;
using Row = SettingsSlot<BatchSettings>;
constexpr SlotRule kFlag = SlotRule::flag;
constexpr SlotRule kInRange = SlotRule::in_range;

// Rows read as slot, member, default, then optional low and high limits and a rule; the history
// row passes kBatchHistoryMax after the member.
std::vector<Row> build_rows() {
    // The parenthesised return under decltype(auto) yields a reference into trim, so each margin
    // row can both read and write its element.
    constexpr auto trim = [](auto& s, int i) -> decltype(auto) { return (s.trim[size_t(i)]); };
    // Slots 131-134 take trim indexes 0-3: left, top, right, bottom.
    return {
        {94, &S::format, kBatchFormatJpeg, 0, 5, kInRange},
        {95, &S::png_level, 9, 0, 9},
        {96, &S::jpeg_quality, 75, 1, 100},
        {97, &S::jpeg_sampling, 0},
        {98, &S::size_target_on, 0, kFlag},
        {99, &S::size_target_kb, 100, 1, 32767},
        {100, &S::markers, 2, 0, 2, kInRange},
        {101, &S::reduce_mode, kBatchReduceNone, 0, 3, kInRange},
        {102, &S::reduce_size, 100, 0, 9999},
        {103, &S::sharpen, 0, 0, 3, kInRange},
        {104, &S::rotation, 0, 0, 3, kInRange},
        {105, &S::naming_mode, kBatchNameFromInput, 0, 2, kInRange},
        {106, &S::digits, 2, 1, 5},
        {107, &S::start, 0, 0, 9999},
        {108, &S::prefix_on, 0, kFlag},
        {109, &S::suffix_on, 0, kFlag},
        {110, &S::prefix},
        {111, &S::suffix},
        {112, &S::subfolder_on, 0, kFlag},
        {113, &S::subfolder, kBatchDefaultSubfolder},
        {114, &S::delete_inputs, 0, kFlag},
        {115, &S::recycle, 1, kFlag},
        {116, &S::bit_depth, kBatchDepthSource, 0, 6, kInRange},
        {117, &S::interlace, 0, kFlag},
        {118, &S::progressive, 0, kFlag},
        {119, &S::comment_on, 0, kFlag},
        {120, &S::comment, nullptr, SlotRule::long_text},
        {121, &S::auto_levels, 0, kFlag},
        {122, &S::brightness_on, 0, kFlag},
        {123, &S::brightness, 0, -100, 100},
        {124, &S::contrast_on, 0, kFlag},
        {125, &S::contrast, 0, -100, 100},
        {126, &S::saturation_on, 0, kFlag},
        {127, &S::saturation, 0, -255, 255},
        {128, &S::hue_on, 0, kFlag},
        {129, &S::hue, 0, -180, 180},
        {130, &S::trim_on, 0, kFlag},
        {131, {trim, 0}, 0, 0, 9999},
        {132, {trim, 1}, 0, 0, 9999},
        {133, {trim, 2}, 0, 0, 9999},
        {134, {trim, 3}, 0, 0, 9999},
        {135, &S::html, 0, kFlag},
        {136, &S::completion_box, 1, kFlag},
        {kBatchHistorySlot, &S::history, kBatchHistoryMax},
    };
}

// Bit-depth radios 24bit .. grey by format (BMP, PNG, JPEG, TIFF, GIF, JPEG変換).
constexpr bool kDepthAllowed[6][6] = {
    {true, true, true, false, true, false},   {true, true, true, true, true, true},
    {true, false, false, false, false, true}, {true, true, true, false, true, true},
    {false, true, true, true, true, false},   {true, false, false, false, false, true},
};

// The transform is the last format, so valid formats are 0-5, matching the six rows of
// kDepthAllowed.
bool valid_format(int32_t format) {
    return format >= kBatchFormatBmp && format <= kBatchFormatJpegTransform;
}

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

struct EditRange {
    int32_t low;
    int32_t high;
};

// These ranges match the rows' limits for the same values, such as quality 1-100 in slot 96; the
// final return is reached only for a value outside the listed enumerators.
EditRange edit_range(BatchEdit edit) {
    switch (edit) {
        case BatchEdit::quality: return {1, 100};
        case BatchEdit::digits: return {1, 5};
        case BatchEdit::start: return {0, 9999};
        case BatchEdit::brightness:
        case BatchEdit::contrast: return {-100, 100};
        case BatchEdit::saturation: return {-255, 255};
        case BatchEdit::hue: return {-180, 180};
        case BatchEdit::trim: return {0, 9999};
    }
    return {0, 0};
}

// The value is widened to 64 bits before it is negated, so INT32_MIN keeps its magnitude.
std::u16string decimal(int32_t value) {
    std::u16string text;
    int64_t v = value;
    const bool negative = v < 0;
    if (negative) v = -v;
    do {
        text.insert(text.begin(), char16_t(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    if (negative) text.insert(text.begin(), u'-');
    return text;
}

}  // namespace

// Built on the first call and shared by every later call.
const std::vector<SettingsSlot<BatchSettings>>& batch_settings_slots() {
    static const std::vector<Row> rows = build_rows();
    return rows;
}

void settle_batch_settings(BatchSettings* s) {
    // Any other stored sampling, 1 for example, reads as 0.
    if (s->jpeg_sampling != 2) s->jpeg_sampling = 0;
    // The store keeps strings of up to 259 characters; a file edited by hand may hold one longer
    // than the edit takes, which would otherwise reach the edit and every output name whole.
    for (std::u16string* text : {&s->prefix, &s->suffix, &s->subfolder})
        *text = std::u16string(cut_at_character(*text, kBatchNameTextChars));
    // A depth the format does not allow, such as 24 bit with GIF (kDepthAllowed[4][0] is false),
    // goes back to the source depth.
    if (!batch_bit_depth_allowed(s->format, s->bit_depth)) s->bit_depth = kBatchDepthSource;
    // Only the first kBatchHistoryMax (32) folders are kept.
    if (s->history.size() > size_t(kBatchHistoryMax)) s->history.resize(size_t(kBatchHistoryMax));
}

void load_batch_settings(const SettingsReader& reader, BatchSettings* out) {
    *out = BatchSettings{};
    // The slots are read over a default-initialized value, so a slot the reader does not supply
    // keeps its default.
    load_settings_slots(reader, batch_settings_slots(), out);
    settle_batch_settings(out);
}

void save_batch_settings(SettingsWriter& writer, const BatchSettings& settings) {
    save_settings_slots(writer, batch_settings_slots(), settings);
}

BatchSettings batch_settings_from_group(const ConversionSettings& group) {
    BatchSettings s;
    for (const Row& row : batch_settings_slots()) {
        // Only rows with a number accessor are taken here; a slot outside
        // kBatchFirstSlot..kBatchLastSlot gets the row's fallback instead of the group's value,
        // and the text rows are copied by hand below.
        if (row.number)
            row.number(s) =
                row.slot >= kBatchFirstSlot && row.slot <= kBatchLastSlot
                    ? apply_slot_rule(row.rule, true, group.at(row.slot), row.fallback, row.low, row.high)
                    : row.fallback;
    }
    s.prefix = group.prefix;
    s.suffix = group.suffix;
    // An empty sub-folder reads as the default name.
    s.subfolder = group.subfolder.empty() ? std::u16string(kBatchDefaultSubfolder) : group.subfolder;
    s.comment = group.comment;
    // The list ends at the first empty entry, so entries after a gap are dropped.
    for (const std::u16string& folder : group.history) {
        if (folder.empty()) break;
        s.history.push_back(folder);
    }
    // The same settling as after a file read, so both paths give the same values.
    settle_batch_settings(&s);
    return s;
}

void batch_settings_to_group(const BatchSettings& s, ConversionSettings* group) {
    // Only numeric rows within the slot range are written; other slots in the group stay as they
    // were.
    for (const Row& row : batch_settings_slots())
        if (row.number && row.slot >= kBatchFirstSlot && row.slot <= kBatchLastSlot)
            group->at(row.slot) = row.number(s);
    group->prefix = s.prefix;
    group->suffix = s.suffix;
    group->subfolder = s.subfolder;
    group->comment = s.comment;
    group->history = s.history;
}

bool batch_bit_depth_allowed(int32_t format, int32_t bit_depth) {
    // The source depth is allowed for every format, even an invalid one.
    if (bit_depth == kBatchDepthSource) return true;
    if (!valid_format(format) || bit_depth < kBatchDepth24 || bit_depth > kBatchDepthGrey) return false;
    // The column is bit_depth - 1 because the table starts at 24 bit: JPEG with grey reads
    // kDepthAllowed[2][5], true, and JPEG with 8 bit reads [2][1], false.
    return kDepthAllowed[format][bit_depth - 1];
}

BatchDetailChecks batch_detail_checks(int32_t format) {
    // Fields are interlace, progressive and comment: PNG offers interlace and comment, both JPEG
    // formats progressive and comment, GIF interlace only, BMP and TIFF none.
    switch (format) {
        case kBatchFormatPng: return {true, false, true};
        case kBatchFormatJpeg:
        case kBatchFormatJpegTransform: return {false, true, true};
        case kBatchFormatGif: return {true, false, false};
        default: return {};
    }
}

BatchFormatControls batch_format_controls(int32_t format) {
    switch (format) {
        case kBatchFormatJpeg: return BatchFormatControls::jpeg;
        case kBatchFormatPng: return BatchFormatControls::png;
        case kBatchFormatJpegTransform: return BatchFormatControls::jpeg_transform;
        default: return BatchFormatControls::note_only;
    }
}

BatchEnabling batch_enabling(const BatchSettings& s) {
    BatchEnabling e;
    const bool transform = s.format == kBatchFormatJpegTransform;
    // The transform turns off reduce, sharpen, corrections and trimming; the reduce size also
    // needs a reduce mode, and quality and the size target exclude each other.
    e.reduce_mode = !transform;
    e.reduce_size = !transform && s.reduce_mode != kBatchReduceNone;
    e.sharpen = !transform;
    e.corrections = !transform;
    e.trimming = !transform;
    e.quality = s.size_target_on == 0;
    e.size_target = s.size_target_on != 0;
    e.sequence = s.naming_mode == kBatchNameFromSequence;
    e.prefix_text = s.prefix_on != 0;
    e.suffix_text = s.suffix_on != 0;
    e.subfolder_text = s.subfolder_on != 0;
    e.recycle = s.delete_inputs != 0;
    return e;
}

void set_batch_format(BatchSettings* s, int32_t format) {
    // An invalid format becomes JPEG; the depth is always reset because the old one may not be
    // allowed for the new format.
    s->format = valid_format(format) ? format : kBatchFormatJpeg;
    s->bit_depth = kBatchDepthSource;
}

void reset_detail_settings(BatchSettings* s) {
    s->bit_depth = kBatchDepthSource;
    s->interlace = 0;
    s->progressive = 0;
    s->comment_on = 0;
    s->auto_levels = 0;
    s->brightness_on = 0;
    s->contrast_on = 0;
    s->saturation_on = 0;
    s->hue_on = 0;
    s->trim_on = 0;
}

std::u16string detail_summary(const BatchSettings& s) {
    std::u16string text;
    const auto add = [&](bool on, const char16_t* name) {
        if (!on) return;
        if (!text.empty()) text += kBatchSummarySeparator;
        text += name;
    };
    add(s.bit_depth != kBatchDepthSource, kBatchSummaryDepth);
    // Interlace, progressive and comment count only when the format offers that check, so a flag
    // left from another format is not listed.
    const BatchDetailChecks checks = batch_detail_checks(s.format);
    add(checks.interlace && s.interlace, kBatchSummaryInterlace);
    add(checks.progressive && s.progressive, kBatchSummaryProgressive);
    add(checks.comment && s.comment_on, kBatchSummaryComment);
    // The lossless transform applies no corrections or trimming, so those are left out of its
    // summary.
    if (s.format != kBatchFormatJpegTransform) {
        add(s.auto_levels, kBatchSummaryAutoLevels);
        add(s.brightness_on, kBatchSummaryBrightness);
        add(s.contrast_on, kBatchSummaryContrast);
        add(s.saturation_on, kBatchSummarySaturation);
        add(s.hue_on, kBatchSummaryHue);
        add(s.trim_on, kBatchSummaryTrimming);
    }
    return text.empty() ? std::u16string(kBatchSummaryNone) : text;
}

int32_t batch_edit_value(BatchEdit edit, std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        any = true;
        // Growth stops past 1000000, beyond every range, so long input cannot overflow:
        // "-99999999" clamps to -100 for brightness.
        if (value < 1000000) value = value * 10 + (text[i] - u'0');
    }
    if (negative) value = -value;
    const EditRange range = edit_range(edit);
    // With no digits the value is 0 before clamping, so "-" becomes 1 for quality, its lower
    // limit.
    if (!any) value = 0;
    if (value < range.low) value = range.low;
    if (value > range.high) value = range.high;
    return int32_t(value);
}

std::u16string settle_edit_text(BatchEdit edit, std::u16string_view text) {
    // An empty edit stays empty except the start number, which a run reads as 0 anyway; the
    // other counted edits take their lower limit so that the up-down control agrees.
    if (edit == BatchEdit::start && text.empty()) return u"0";
    // Brightness, contrast, saturation, hue and trim may stay empty; quality and digits go on to
    // be clamped, so "" becomes "1".
    if (text.empty() && edit != BatchEdit::quality && edit != BatchEdit::digits) return std::u16string(text);
    // For example, " +042abc" for hue becomes "42", and "500" for quality becomes "100".
    return decimal(batch_edit_value(edit, text));
}

void settle_read_controls(BatchSettings* s) {
    // A reduce by width with size 0 becomes no reduce.
    if (s->reduce_mode != kBatchReduceNone && s->reduce_size <= 0) s->reduce_mode = kBatchReduceNone;
    if (s->digits < 1) s->digits = 1;
    if (s->digits > 5) s->digits = 5;
    // A zero amount turns off its check; the amount itself stays.
    if (s->brightness == 0) s->brightness_on = 0;
    if (s->contrast == 0) s->contrast_on = 0;
    if (s->saturation == 0) s->saturation_on = 0;
    if (s->hue == 0) s->hue_on = 0;
    // Negative margins become 0 before the test below, so all four must read as zero to turn
    // trimming off.
    for (int32_t& margin : s->trim)
        if (margin < 0) margin = 0;
    if (s->trim_on && s->trim[0] == 0 && s->trim[1] == 0 && s->trim[2] == 0 && s->trim[3] == 0)
        s->trim_on = 0;
}
