// The pure rules of a batch conversion run: which files it takes, how many, the folder it may
// write to, the depth each format writes, the geometry of the reduce and trim steps, the black
// and white points of the auto-correction, and the texts of the report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/core/batch_settings.h"

// One file of the view, copied when the window opens.
struct BatchInputRecord {
    std::u16string name;
    int32_t type = 0;  // FileTypeCode from the extension
    bool selected = false;
};

constexpr int32_t kBatchJpegType = 3;

// Every record for "すべて", the selected ones for "選択済み"; the lossless transform takes
// JPEG files only.
bool batch_record_eligible(const BatchInputRecord& record, int32_t format, bool selected_only);
// Counted over the copied records themselves, so the loop and the progress bar agree with the
// list even when the view's marked count changed after the copy.
int32_t batch_target_count(const std::vector<BatchInputRecord>& records, int32_t format, bool selected_only);

// Only a complete folder path ("X:\..." or "\\server\share...") is an output folder: a relative
// one would resolve against whatever the current directory happens to be.
bool batch_output_folder_acceptable(std::u16string_view folder);

// The depth a writer produces: 0 keeps the source depth (BMP, PNG, TIFF with "指定なし").
struct BatchTargetDepth {
    int32_t bits = 0;
    bool grey = false;
};
BatchTargetDepth batch_target_depth(int32_t format, int32_t bit_depth);

struct BatchSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const BatchSize& o) const { return width == o.width && height == o.height; }
};
// The reduced size, or nothing when the image is not larger than the size (never enlarged).
std::optional<BatchSize> batch_reduce_size(int32_t width, int32_t height, int32_t mode, int32_t size);
// The box the JPEG decoder scales toward; nothing when no reduce is set.
std::optional<BatchSize> batch_decode_box(int32_t mode, int32_t size);

// The size left by the four margins (left, top, right, bottom); nothing when no pixel is left.
std::optional<BatchSize> batch_trim_size(int32_t width, int32_t height,
                                         const std::array<int32_t, 4>& margins);

// Black and white points from the summed blue, green and red histograms: the first level from
// each end whose running sum exceeds (width x height x 3) >> 8. Nothing when the points do not
// span a range (a flat image or one of two near levels): stretching would map it all to black.
struct BatchLevelPoints {
    int32_t black = 0;
    int32_t white = 255;
};
std::optional<BatchLevelPoints> batch_auto_level_points(const std::array<uint64_t, 256>& histogram,
                                                        int64_t width, int64_t height);

// Sharpen amounts for "弱", "中", "強" (0 for none); no sharpening at 4 pixels or less.
int32_t batch_sharpen_amount(int32_t level);
bool batch_sharpen_applies(int32_t width, int32_t height);

// The completion box text and the title shown instead of it.
std::u16string batch_completion_text(int32_t count, int32_t converted);
std::u16string batch_completion_title(int32_t count, int32_t converted);
