/*
 * Implements the batch conversion's stateless rules: record eligibility and counting, the output
 * folder check, the depth table, the reduce, trim and auto-level geometry, the sharpen amounts and
 * the completion texts. Each result depends only on its arguments and the tables here.
 */
#include "dialogs/core/batch_run_rules.h"

#include "dialogs/core/dialog_texts.h"

namespace {

// Negating in unsigned arithmetic keeps the magnitude of the most negative int64; digits are
// prepended from the lowest, so -305 builds "305" and then "-305".
std::u16string decimal(int64_t number) {
    std::u16string digits;
    uint64_t value = number < 0 ? uint64_t(0) - uint64_t(number) : uint64_t(number);
    // A do-while, so zero still yields "0".
    do {
        digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    if (number < 0) digits.insert(digits.begin(), u'-');
    return digits;
}

bool is_letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool is_separator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// a x b / c rounded to the nearest integer, halves upward, at least 1.
int32_t scaled(int64_t a, int64_t b, int64_t c) {
    // (2ab + c) / 2c is floor(ab/c + 1/2): a=3, b=1, c=2 gives 8/4 = 2, so 1.5 rounds up; the
    // floor of 1 keeps a 1000x1 strip reduced to width 100 from getting height 0.
    const int64_t v = (2 * a * b + c) / (2 * c);
    return v < 1 ? 1 : int32_t(v);
}

}  // namespace

bool batch_record_eligible(const BatchInputRecord& record, int32_t format, bool selected_only) {
    // The format test comes first, so with the transform a non-JPEG record is left out even when
    // selected.
    if (format == kBatchFormatJpegTransform && record.type != kBatchJpegType) return false;
    return !selected_only || record.selected;
}

int32_t batch_target_count(const std::vector<BatchInputRecord>& records, int32_t format, bool selected_only) {
    int32_t count = 0;
    for (const BatchInputRecord& record : records)
        if (batch_record_eligible(record, format, selected_only)) ++count;
    return count;
}

// "C:\Out" passes the drive test; "\\srv\share" passes; "\\\share" fails because the server name
// is empty, "\\srv\" because nothing follows the separator, and "C:Out" because no separator
// follows the colon.
bool batch_output_folder_acceptable(std::u16string_view folder) {
    if (folder.size() >= 3 && is_letter(folder[0]) && folder[1] == u':' && is_separator(folder[2]))
        return true;
    if (folder.size() >= 5 && is_separator(folder[0]) && is_separator(folder[1])) {
        // "\\server\share": a server name, a separator and a share name.
        const size_t server_end = folder.find_first_of(u"\\/", 2);
        return server_end != std::u16string_view::npos && server_end > 2 && server_end + 1 < folder.size() &&
               !is_separator(folder[server_end + 1]);
    }
    return false;
}

BatchTargetDepth batch_target_depth(int32_t format, int32_t bit_depth) {
    // By bit-depth setting 0-6 ("指定なし", 24, 8, 4, 2, 1, grey); the pages never allow the
    // combinations a format cannot write, and those keep the source depth here.
    static constexpr int32_t kBits[5][7] = {
        {0, 24, 8, 4, 0, 1, 0}, {0, 24, 8, 4, 2, 1, 8}, {24, 24, 24, 24, 24, 24, 24},
        {0, 24, 8, 4, 0, 1, 8}, {8, 8, 8, 4, 2, 1, 8},
    };
    BatchTargetDepth d;
    // A setting outside 0-6 reads as 0, the source depth.
    if (bit_depth < 0 || bit_depth > 6) bit_depth = 0;
    // For the lossless transform only grey is reported; bits stay 0.
    if (format == kBatchFormatJpegTransform) {
        d.grey = bit_depth == kBatchDepthGrey;
        return d;
    }
    if (format < 0 || format > 4) return d;
    // A combination the format does not allow falls back to column 0, which for GIF is 8 and for
    // JPEG 24 rather than the source depth.
    if (!batch_bit_depth_allowed(format, bit_depth)) bit_depth = 0;
    // Rows are BMP, PNG, JPEG, TIFF, GIF and columns the setting: PNG with grey (6) gives 8 bits
    // with grey set, and JPEG gives 24 in every column.
    d.bits = kBits[format][bit_depth];
    d.grey = bit_depth == kBatchDepthGrey;
    return d;
}

std::optional<BatchSize> batch_reduce_size(int32_t width, int32_t height, int32_t mode, int32_t size) {
    if (mode == kBatchReduceNone || size <= 0 || width <= 0 || height <= 0) return std::nullopt;
    // Width rules only when it is strictly larger, so a square reduces by height: 800x600 with
    // size 400 gives 400x(480000+800)/1600 = 400x300.
    const bool by_width = mode == kBatchReduceWidth || (mode == kBatchReduceLongSide && height < width);
    if (by_width) {
        // Equal or larger sizes give nothing, so an image is never enlarged.
        if (size >= width) return std::nullopt;
        return BatchSize{size, scaled(height, size, width)};
    }
    if (size >= height) return std::nullopt;
    return BatchSize{scaled(width, size, height), size};
}

std::optional<BatchSize> batch_decode_box(int32_t mode, int32_t size) {
    if (size <= 0) return std::nullopt;
    switch (mode) {
        case kBatchReduceWidth: return BatchSize{size, 1};
        case kBatchReduceHeight: return BatchSize{1, size};
        case kBatchReduceLongSide: return BatchSize{size, size};
        default: return std::nullopt;
    }
}

std::optional<BatchSize> batch_trim_size(int32_t width, int32_t height,
                                         const std::array<int32_t, 4>& margins) {
    // The margins are summed in 64 bits; width 100 with left 30 and right 70 leaves 0, which gives
    // nothing.
    const int64_t w = int64_t(width) - (int64_t(margins[0]) + margins[2]);
    const int64_t h = int64_t(height) - (int64_t(margins[1]) + margins[3]);
    if (w <= 0 || h <= 0) return std::nullopt;
    return BatchSize{int32_t(w), int32_t(h)};
}

std::optional<BatchLevelPoints> batch_auto_level_points(const std::array<uint64_t, 256>& histogram,
                                                        int64_t width, int64_t height) {
    // The histograms of three channels hold 3 x width x height samples, so this is 1/256 of them:
    // for 100x100, 30000 >> 8 = 117.
    const uint64_t threshold = uint64_t(width * height * 3) >> 8;
    // Starting at 256 and -1, a histogram whose sums never pass the threshold leaves black >=
    // white and returns nothing.
    int32_t black = 256;
    uint64_t sum = 0;
    for (int32_t level = 0; level < 256; ++level) {
        sum += histogram[size_t(level)];
        if (sum > threshold) {
            black = level;
            break;
        }
    }
    int32_t white = -1;
    sum = 0;
    for (int32_t level = 255; level >= 0; --level) {
        sum += histogram[size_t(level)];
        if (sum > threshold) {
            white = level;
            break;
        }
    }
    // Equal points also give nothing, as when both scans stop at the one level of a flat image.
    if (black >= white) return std::nullopt;
    return BatchLevelPoints{black, white};
}

int32_t batch_sharpen_amount(int32_t level) {
    // Levels 1, 2 and 3 give 2, 4 and 6; any other level gives 0.
    return level >= 1 && level <= 3 ? level * 2 : 0;
}

bool batch_sharpen_applies(int32_t width, int32_t height) {
    return width > 4 && height > 4;
}

std::u16string batch_completion_text(int32_t count, int32_t converted) {
    // The input count comes first, then the output count, each label two spaces before its number.
    return std::u16string(kBatchInputCountLabel) + u"  " + decimal(count) + u"\n" + kBatchOutputCountLabel +
           u"  " + decimal(converted) + u"\n" + u"    ";
}

std::u16string batch_completion_title(int32_t count, int32_t converted) {
    // The title puts converted before count: 8 written of 10 reads 8/10, with the output and input
    // labels in the same order in brackets.
    return std::u16string(kBatchDoneCaption) + u"    " + decimal(converted) + u"/" + decimal(count) + u" （" +
           kBatchOutputCountLabel + u"/" + kBatchInputCountLabel + u"）";
}
