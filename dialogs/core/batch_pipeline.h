// One batch conversion job: loads a source through the codecs, runs the chosen steps over the
// pixel kernels and writes the chosen format into a temporary file, or rewrites a JPEG without
// decoding it. The job owns its codec contexts and tables, so it never touches the shared ones.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/win_types.h"
#include "dialogs/core/batch_settings.h"
#include "kernels/lookup_tables.h"

// The current image: bottom-up rows padded to 4 bytes, 8 bits with a palette or 24 bits.
struct BatchImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    RgbQuad palette[256] = {};
    std::vector<uint8_t> pixels;
};

int64_t batch_stride(int32_t width, int32_t bits);

struct BatchFileResult {
    bool ok = false;
    int32_t width = 0;  // of the written image
    int32_t height = 0;
};

class BatchJob {
public:
    // The tables of the steps the settings turn on; false when memory cannot be had.
    [[nodiscard]] bool prepare(const BatchSettings& settings);

    // `comment` is the comment text already in the system code page (empty: none).
    BatchFileResult convert(const std::u16string& input, const std::u16string& output,
                            const std::string& comment);
    // The lossless transform; with a comment the transformed file is rewritten into `scratch`
    // and that becomes the output, so no file is ever rewritten in place.
    BatchFileResult transform(const std::u16string& input, const std::u16string& output,
                              const std::u16string& scratch, const std::string& comment);

    // The separate stages, for the preview and the tests.
    [[nodiscard]] bool load(const std::u16string& path, BatchImage* image);
    [[nodiscard]] bool process(BatchImage* image);
    [[nodiscard]] bool write(const BatchImage& image, const std::u16string& path, const std::string& comment);

private:
    BatchSettings settings_;
    std::vector<uint8_t> levels_table_;
    std::vector<uint8_t> gamma_curves_;
    std::vector<int32_t> luma_tables_;
    std::vector<uint8_t> contrast_tables_;
    std::unique_ptr<HslTables> hsl_tables_;
    std::unique_ptr<UnsharpTables> unsharp_tables_;
    std::vector<uint8_t> div25_table_;
    std::vector<uint8_t> blend_table_;
};

// Steps that work on the image alone.
[[nodiscard]] bool batch_make_24bit(BatchImage* image);
[[nodiscard]] bool batch_rotate(BatchImage* image, int32_t rotation);
[[nodiscard]] bool batch_reduce(BatchImage* image, int32_t mode, int32_t size);
[[nodiscard]] bool batch_trim(BatchImage* image, const std::array<int32_t, 4>& margins);
