// One batch conversion job: loads a source through the codecs, runs the chosen steps over the
// pixel kernels and writes the chosen format into a temporary file, or rewrites a JPEG without
// decoding it. The job owns its codec contexts and tables, so it never touches the shared ones;
// only the plug-in loader, which works on the program's shared plug-in record, and the display
// options the program's readers share are reached through routines the caller gives (and those
// routines take the process-wide lock).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec_context.h"
#include "codecs/pixel_memory.h"
#include "common/win_types.h"
#include "dialogs/core/batch_settings.h"
#include "kernels/lookup_tables.h"
#include "loading/reader_display_options.h"

// Pixel rows of the job's images: zeroed virtual memory from the codecs' allocator, so that a
// picture too large for the address space fails its own file and nothing else. Copies that
// cannot get memory come out empty.
class BatchPixels {
public:
    BatchPixels() = default;
    ~BatchPixels() { clear(); }
    BatchPixels(const BatchPixels& other);
    BatchPixels& operator=(const BatchPixels& other);
    BatchPixels(BatchPixels&& other) noexcept;
    BatchPixels& operator=(BatchPixels&& other) noexcept;

    // Zeroed rows of `bytes`; false (and empty) when memory is short.
    [[nodiscard]] bool allocate(size_t bytes);
    // `bytes` of `value`; false (and empty) when memory is short.
    bool assign(size_t bytes, uint8_t value);
    // Takes over rows from alloc_pixels (a reader's in-memory rows).
    void adopt(uint8_t* rows, size_t bytes);
    void swap(BatchPixels& other) noexcept;
    void clear();

    uint8_t* data() { return rows_; }
    const uint8_t* data() const { return rows_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t& operator[](size_t i) { return rows_[i]; }
    const uint8_t& operator[](size_t i) const { return rows_[i]; }
    uint8_t* begin() { return rows_; }
    uint8_t* end() { return rows_ + size_; }
    const uint8_t* begin() const { return rows_; }
    const uint8_t* end() const { return rows_ + size_; }
    bool operator==(const BatchPixels& other) const;
    bool operator!=(const BatchPixels& other) const { return !(*this == other); }

private:
    uint8_t* rows_ = nullptr;
    size_t size_ = 0;
};

// The current image: bottom-up rows padded to 4 bytes, 8 bits with a palette or 24 bits.
struct BatchImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    RgbQuad palette[256] = {};
    BatchPixels pixels;
};

int64_t batch_stride(int32_t width, int32_t bits);

// Moves a reader's result into `image` (its in-memory rows are taken over, a DIB section's are
// copied) and frees what the reader still holds. False when there is no image.
bool batch_take_loaded(LoadedImage* loaded, BatchImage* image);

struct BatchFileResult {
    bool ok = false;
    int32_t width = 0;  // of the written image
    int32_t height = 0;
};

// What a job keeps of its pixel blocks between files, at most: the rows and steps of a
// photograph of a few dozen megapixels, not those of a picture near the size limit, which in
// the 32-bit address space would starve the program's other windows.
constexpr int64_t kBatchKeptPixelBytes = int64_t{128} << 20;

// Loads a file no built-in reader could take, through the plug-ins; true with the image.
using BatchPluginLoader = std::function<bool(const std::u16string& path, BatchImage* image)>;
// The display options a PNG or GIF source is read with (transparency, background colour,
// gamma), asked for each such file, so that it converts as the browser shows it at the time.
using BatchDisplayOptionsReader = std::function<ReaderDisplayOptions()>;

class BatchJob {
public:
    BatchJob();
    ~BatchJob();
    BatchJob(const BatchJob&) = delete;
    BatchJob& operator=(const BatchJob&) = delete;

    // The tables of the steps the settings turn on, and the PNG reader's blend table; false
    // when memory cannot be had.
    [[nodiscard]] bool alloc_batch_job(const BatchSettings& settings);
    // Gives the tables back; the job can be allocated again.
    void free_batch_job();
    // The settings alone, for a job that only names files (the name check): no tables.
    void use_for_naming(const BatchSettings& settings) { settings_ = settings; }
    // The plug-in fallback for unknown types and failed built-in loads; none by default.
    void set_plugin_loader(BatchPluginLoader loader) { plugin_loader_ = std::move(loader); }
    // Where the display options come from; without one the settings' defaults apply.
    void set_display_options_reader(BatchDisplayOptionsReader reader) {
        display_options_reader_ = std::move(reader);
    }
    // Where the job's pixel blocks come from when the blocks it keeps do not serve: the
    // system's unless set. The job gives back what it kept before it takes the new source.
    void set_pixel_source(PixelAllocator* source);

    // `comment` is the comment text already in the system code page (empty: none). The pixel
    // blocks of a file are kept for the next one, from the job's allocation to its release.
    BatchFileResult convert_to_temp(const std::u16string& input, const std::u16string& output,
                                    const std::string& comment);
    // The lossless transform; with a comment the transformed file is rewritten into `scratch`
    // and that becomes the output, so no file is ever rewritten in place.
    BatchFileResult transform_to_temp(const std::u16string& input, const std::u16string& output,
                                      const std::u16string& scratch, const std::string& comment);

    // The separate stages, for the preview and the tests: the load, the steps in their order,
    // and the writer routine of the output format.
    [[nodiscard]] bool load_batch_image(const std::u16string& path, BatchImage* image);
    [[nodiscard]] bool process_batch_image(BatchImage* image);
    [[nodiscard]] bool write(const BatchImage& image, const std::u16string& path, const std::string& comment);

    // For the name check: false when the file does not exist; otherwise the Exif date of a
    // JPEG file is read (naming mode 1 only) for exif_date_base().
    bool read_exif_for_naming(const std::u16string& path);
    // "YYYYMMDD_HHMMSS" of the file last loaded, transformed or read for naming, in naming
    // mode 1; empty when it had none.
    const std::u16string& exif_date_base() const { return exif_date_; }

private:
    struct Tables;
    class BlockPool;
    void read_exif_date(const std::u16string& path);
    bool load_batch_jpeg(const std::u16string& path, BatchImage* image);
    ReaderDisplayOptions display_options() const;
    bool batch_transform_jpeg(const std::u16string& temp, const std::u16string& input,
                              const std::u16string& scratch, const std::string& comment,
                              BatchFileResult* result);

    BatchSettings settings_;
    std::unique_ptr<Tables> tables_;
    PixelAllocator* pixel_source_;
    std::unique_ptr<BlockPool> pool_;
    BatchPluginLoader plugin_loader_;
    BatchDisplayOptionsReader display_options_reader_;
    std::u16string exif_date_;
};

// Steps that work on the image alone.
[[nodiscard]] bool batch_to_24bit(BatchImage* image);
[[nodiscard]] bool batch_rotate(BatchImage* image, int32_t rotation);
// Levels from the black and white points of the summed channel histograms; `levels` is the
// levels stretch table. A flat image is left as it is.
[[nodiscard]] bool batch_auto_levels(BatchImage* image, const uint8_t* levels);
[[nodiscard]] bool batch_reduce(BatchImage* image, int32_t mode, int32_t size);
[[nodiscard]] bool batch_trim(BatchImage* image, const std::array<int32_t, 4>& margins);
// Unsharp masking at "弱", "中" or "強" (level 1-3); nothing at 4 pixels or less.
[[nodiscard]] bool batch_sharpen(BatchImage* image, int32_t level, const UnsharpTables& unsharp,
                                 uint8_t* div25, const uint8_t* blend);
