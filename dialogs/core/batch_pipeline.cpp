/*
 * Turns one input picture into one converted file. The picture is loaded by a built-in reader or
 * the plug-in loader and brought to 8 or 24 bits. The enabled steps then run in a fixed order
 * (rotate, auto levels, brightness, contrast, hue and saturation, reduce, trim, sharpen), and the
 * result is written in the chosen format; the lossless transform instead rewrites the JPEG without
 * decoding it to pixels. BatchJob keeps the settings and the lookup tables that alloc_batch_job
 * builds once per run, plus a BlockPool that lends pixel blocks and is installed as the pixel
 * allocator while convert_to_temp handles one file. Each step writes into a fresh BatchPixels
 * buffer and swaps it in, so a failed step leaves the image as it was.
 */
#include "dialogs/core/batch_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/bmp/bmp.h"
#include "codecs/conversion.h"
#include "codecs/file_io.h"
#include "codecs/file_type.h"
#include "codecs/gif/gif.h"
#include "codecs/jpeg/exif.h"
#include "codecs/jpeg/jpeg.h"
#include "codecs/pixel_memory.h"
#include "codecs/png/png.h"
#include "codecs/tiff/tiff.h"
#include "dialogs/core/batch_rename_names.h"
#include "dialogs/core/batch_run_rules.h"
#include "kernels/adjust_context.h"
#include "kernels/colour_adjust.h"
#include "kernels/colour_model.h"
#include "kernels/filter_work.h"
#include "kernels/filters.h"
#include "kernels/geometry.h"
#include "kernels/lookup_tables.h"
#include "loading/reader_display_options.h"

// ---- BatchPixels

BatchPixels::BatchPixels(const BatchPixels& other) {
    // When allocation fails the copy stays empty instead of throwing, so callers see a zero size
    // rather than an exception.
    if (other.size_ && allocate(other.size_)) std::memcpy(rows_, other.rows_, size_);
}

// Copy and swap: the old rows are freed when `copy` goes out of scope. If the copy's allocation
// failed, this object ends up empty rather than keeping its old contents.
BatchPixels& BatchPixels::operator=(const BatchPixels& other) {
    if (this != &other) {
        BatchPixels copy(other);
        swap(copy);
    }
    return *this;
}

// The source is left empty, so exactly one of the two objects frees the rows.
BatchPixels::BatchPixels(BatchPixels&& other) noexcept : rows_(other.rows_), size_(other.size_) {
    other.rows_ = nullptr;
    other.size_ = 0;
}

BatchPixels& BatchPixels::operator=(BatchPixels&& other) noexcept {
    if (this != &other) {
        // Clearing first means the swap hands `other` an empty buffer, so the old rows are freed
        // here and not later by `other`.
        clear();
        swap(other);
    }
    return *this;
}

// Any earlier contents are freed, even when the new allocation fails; zero bytes succeeds with an
// empty buffer and no allocation.
bool BatchPixels::allocate(size_t bytes) {
    clear();
    if (bytes == 0) return true;
    rows_ = alloc_pixels(int64_t(bytes));
    if (!rows_) return false;
    size_ = bytes;
    return true;
}

bool BatchPixels::assign(size_t bytes, uint8_t value) {
    if (!allocate(bytes)) return false;
    if (bytes) std::memset(rows_, value, bytes);
    return true;
}

// Takes ownership of rows allocated elsewhere. A null pointer records size 0, so later copies and
// comparisons never read through it.
void BatchPixels::adopt(uint8_t* rows, size_t bytes) {
    clear();
    rows_ = rows;
    size_ = rows ? bytes : 0;
}

void BatchPixels::swap(BatchPixels& other) noexcept {
    std::swap(rows_, other.rows_);
    std::swap(size_, other.size_);
}

void BatchPixels::clear() {
    if (rows_) free_pixels(rows_);
    rows_ = nullptr;
    size_ = 0;
}

// Compares contents, not pointers: two empty buffers are equal, and memcmp is only reached with a
// nonzero size, so a null pointer is never passed to it.
bool BatchPixels::operator==(const BatchPixels& other) const {
    return size_ == other.size_ && (size_ == 0 || std::memcmp(rows_, other.rows_, size_) == 0);
}

// ---- The job's pixel blocks

namespace {

// Blocks are taken in whole units of the system's address granularity, so that pictures of
// nearly one size share them.
constexpr int64_t kBlockUnitBytes = int64_t{64} << 10;

// Rounds up to whole 64 KiB units. For example, 100,000 bytes becomes (100000 + 65535) / 65536 = 2
// units, which is 131,072 bytes. If rounding would pass kMaxImageBytes, the exact size is used so
// the limit is not crossed by padding alone.
int64_t block_capacity(int64_t bytes) {
    const int64_t rounded = (bytes + kBlockUnitBytes - 1) / kBlockUnitBytes * kBlockUnitBytes;
    return rounded <= kMaxImageBytes ? rounded : bytes;
}

}  // namespace

// The blocks of one file serve the next: a run of photographs of one size takes fresh memory
// for its first file only, and fresh pages are what costs (under Wine above all). Blocks only
// grow: a request that no idle block fits replaces the largest idle block smaller than it, so
// the pool holds about as many blocks as a file uses at once. What stays idle is capped, and a
// request that the source refuses is tried once more with every idle block given back: what
// was kept for one picture never makes the next one fail, in a 32-bit address space above all.
class BatchJob::BlockPool final : public PixelAllocator {
public:
    // The source is not owned; the pool only borrows it to allocate and release blocks.
    explicit BlockPool(PixelAllocator* source) : source_(source) {}
    // Only idle blocks return to the source here; blocks still lent belong to whoever holds them.
    ~BlockPool() override { give_back_idle(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    uint8_t* allocate(int64_t bytes) override {
        // A request of zero or fewer bytes is served as one byte, so it still gets a distinct 64
        // KiB block.
        const int64_t wanted = bytes > 0 ? bytes : 1;
        const int64_t capacity = block_capacity(wanted);
        Block* fit = nullptr;
        Block* smaller = nullptr;
        // One pass finds the smallest idle block that fits within twice the rounded size, and the
        // largest idle block too small for the request. For example, a 3 MiB request skips an idle
        // 8 MiB block and takes an idle 4 MiB one.
        for (Block& b : blocks_) {
            if (b.lent) continue;
            if (b.capacity < wanted) {
                if (!smaller || b.capacity > smaller->capacity) smaller = &b;
            } else if (b.capacity <= 2 * capacity && (!fit || b.capacity < fit->capacity)) {
                // A block more than twice the size is left for a request of its own size.
                fit = &b;
            }
        }
        if (fit) {
            // Only the requested bytes are zeroed; the rest of the block's capacity keeps whatever
            // it held before.
            fit->lent = true;
            // The readers and steps rely on rows that read as zeros, as fresh ones do.
            std::memset(fit->data, 0, size_t(wanted));
            return fit->data;
        }
        // The too-small block goes back before the new request, so the pool never holds both and
        // its block count stays level.
        if (smaller) give_back(size_t(smaller - blocks_.data()));
        uint8_t* data = source_->allocate(capacity);
        // On refusal every idle block is given back and the request is tried once more; this only
        // happens when something idle exists to free.
        if (!data && idle_bytes() > 0) {
            give_back_idle();
            data = source_->allocate(capacity);
        }
        // A failure leaves no new record, though blocks given back above stay given back.
        if (!data) return nullptr;
        // The record keeps the rounded capacity, so a later request of a similar size can reuse
        // the block.
        blocks_.push_back({data, capacity, true});
        return data;
    }

    // Only a block this pool lent and has not yet taken back is accepted; any other pointer gets
    // false and is left untouched.
    bool release(void* block) override {
        for (Block& b : blocks_) {
            if (b.data != block || !b.lent) continue;
            b.lent = false;
            // The largest go first: a picture near the size limit leaves nothing behind.
            while (idle_bytes() > kBatchKeptPixelBytes) give_back(largest_idle());
            return true;
        }
        return false;
    }

    // Blocks still out when a file ends are no longer the pool's: whoever holds them gives them
    // to the system.
    void forget_lent() {
        // Drops the records of lent blocks without releasing them, so the pool neither frees nor
        // lends them again.
        blocks_.erase(std::remove_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.lent; }),
                      blocks_.end());
    }

    void give_back_idle() {
        // Walks backward so erasing index i does not shift the indices still to be visited.
        for (size_t i = blocks_.size(); i-- > 0;)
            if (!blocks_[i].lent) give_back(i);
    }

private:
    struct Block {
        uint8_t* data;
        int64_t capacity;
        bool lent;
    };

    int64_t idle_bytes() const {
        int64_t total = 0;
        for (const Block& b : blocks_) total += b.lent ? 0 : b.capacity;
        return total;
    }

    // Returns blocks_.size() when no block is idle. release calls it only while idle bytes exceed
    // the cap, which needs an idle block to exist.
    size_t largest_idle() const {
        size_t largest = blocks_.size();
        for (size_t i = 0; i < blocks_.size(); ++i)
            if (!blocks_[i].lent &&
                (largest == blocks_.size() || blocks_[i].capacity > blocks_[largest].capacity))
                largest = i;
        return largest;
    }

    // The source's answer is ignored, and the record is erased either way; indices after `index`
    // move down by one.
    void give_back(size_t index) {
        (void)source_->release(blocks_[index].data);
        blocks_.erase(blocks_.begin() + std::ptrdiff_t(index));
    }

    std::vector<Block> blocks_;
    PixelAllocator* source_;
};

// ---- The job's tables

struct BatchJob::Tables {
    // Each table is filled only when its step is on; blend is built for every format except the
    // lossless transform.
    std::unique_ptr<uint8_t[]> levels;
    std::unique_ptr<uint8_t[]> gamma;
    std::unique_ptr<int32_t[]> luma;
    std::unique_ptr<uint8_t[]> contrast;
    std::unique_ptr<HslTables> hsl;
    std::unique_ptr<UnsharpTables> unsharp;
    std::unique_ptr<uint8_t[]> div25;
    std::unique_ptr<uint8_t[]> blend;
};

namespace {

template <typename T>
std::unique_ptr<T[]> table_of(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

size_t image_bytes(int32_t width, int32_t height, int32_t bits) {
    return size_t(batch_stride(width, bits) * height);
}

// Converts without dithering into a fresh buffer and swaps it in only on success, so a failure
// leaves the image unchanged. The new palette is copied back only for targets of 8 bits or fewer.
bool convert_depth(BatchImage* image, int32_t target_bits) {
    ConversionContext c;
    init_conversion_context(&c);
    c.width = image->width;
    c.height = image->height;
    c.source_bits = image->bits;
    c.target_bits = target_bits;
    c.dither_mode = kDitherNone;
    compute_row_sizes(&c);
    if (c.size_overflow) return false;
    BatchPixels rows;
    if (!rows.allocate(size_t(c.image_bytes))) return false;
    // Zero-initialised, so palette entries the converter does not set read as black.
    RgbQuad palette[256] = {};
    if (!convert_pixel_depth(palette, rows.data(), &c, image->palette, image->pixels.data())) return false;
    image->pixels.swap(rows);
    image->bits = target_bits;
    if (target_bits <= 8) std::memcpy(image->palette, palette, sizeof palette);
    return true;
}

// The job works at 8 or 24 bits: the kernels have no other row layouts.
bool settle_depth(BatchImage* image) {
    if (image->bits == 8 || image->bits == 24) return true;
    return convert_depth(image, 24);
}

// Runs one colour step with the destination distinct from the source, as the kernels want; an
// 8-bit image changes through its palette alone. False when memory is short.
template <typename Step>
bool adjust(BatchImage* image, const uint8_t* levels, const uint8_t* gamma, Step step) {
    // An 8-bit image is changed only through its palette copy: no pixel buffer is allocated, and
    // the kernels get a null pixel destination.
    const bool palette_image = image->bits == 8;
    BatchPixels out;
    if (!palette_image && !out.allocate(image->pixels.size())) return false;
    // The step writes this copy while reading the image's own palette, so source and destination
    // stay distinct.
    RgbQuad palette[256];
    std::memcpy(palette, image->palette, sizeof palette);
    AdjustContext c;
    set_adjust_image(&c, image->width, image->height, image->bits, image->pixels.data(),
                     palette_image ? nullptr : out.data(), nullptr,
                     reinterpret_cast<const uint8_t*>(image->palette), reinterpret_cast<uint8_t*>(palette));
    c.levels = levels;
    c.gamma = gamma;
    step(&c, palette_image);
    if (palette_image)
        std::memcpy(image->palette, palette, sizeof palette);
    else
        image->pixels.swap(out);
    return true;
}

bool file_exists(const std::u16string& path) {
    // A file that exists but cannot be opened for reading counts as missing.
    const OsHandle file = file_open_read(path);
    if (file == kClosedFile) return false;
    file_close(file);
    return true;
}

WriterImage writer_image(const BatchImage& image) {
    // The result points into `image`'s palette and rows rather than copying them, so it is valid
    // only while `image` lives unchanged.
    return WriterImage{image.width, image.height, image.bits, image.palette, image.pixels.data()};
}

// The format's target depth, or the image's own where the settings leave it.
int32_t target_bits(const BatchImage& image, const BatchTargetDepth& depth) {
    return depth.bits == 0 ? image.bits : depth.bits;
}

bool batch_write_bmp(const BatchImage& image, const std::u16string& path, const BatchTargetDepth& depth) {
    BmpWriteOptions options;
    options.target_bits = target_bits(image, depth);
    return write_bmp(path, writer_image(image), options).ok;
}

bool batch_write_png(const BatchImage& image, const std::u16string& path, const BatchTargetDepth& depth,
                     const BatchSettings& s, const char* comment) {
    PngWriteOptions options;
    options.target_bits = target_bits(image, depth);
    options.grey = depth.grey;
    options.interlace = s.interlace != 0;
    // Levels above 9 are lowered to 9 before reaching the writer.
    options.level = s.png_level > 9 ? 9 : s.png_level;
    options.comment = comment;
    return write_png(path, writer_image(image), options).ok;
}

bool batch_write_jpeg(const BatchImage& image, const std::u16string& path, const BatchTargetDepth& depth,
                      const BatchSettings& s, const char* comment) {
    JpegWriteOptions options;
    options.quality = s.jpeg_quality;
    options.progressive = s.progressive != 0;
    options.grey = depth.grey;
    options.sampling = s.jpeg_sampling;
    options.comment = comment;
    options.size_limited = s.size_target_on != 0;
    // Converted to unsigned as it goes to the writer, alongside the on/off switch.
    options.size_limit_kb = uint32_t(s.size_target_kb);
    return write_jpeg(path, writer_image(image), options).ok;
}

bool batch_write_tiff(const BatchImage& image, const std::u16string& path, const BatchTargetDepth& depth) {
    TiffWriteOptions options;
    options.target_bits = target_bits(image, depth);
    options.grey = depth.grey;
    return write_tiff(path, writer_image(image), options).ok;
}

bool batch_write_gif(const BatchImage& image, const std::u16string& path, const BatchTargetDepth& depth,
                     const BatchSettings& s) {
    GifWriteOptions options;
    options.target_bits = target_bits(image, depth);
    options.interlace = s.interlace != 0;
    return write_gif(path, writer_image(image), options).ok;
}

}  // namespace

int64_t batch_stride(int32_t width, int32_t bits) {
    // Rows are padded to whole 32-bit words, and the 64-bit product keeps width times bits from
    // overflowing. For example, width 101 at 24 bits gives (2424 + 31) / 32 = 76 words, which is
    // 304 bytes.
    return ((int64_t(width) * bits + 31) / 32) * 4;
}

bool batch_take_loaded(LoadedImage* loaded, BatchImage* image) {
    // Returns false for a missing result or one without rows; only past this check is the loaded
    // image freed, on both the adopt and the copy path.
    if (!loaded || !loaded->pixels) return false;
    image->width = loaded->info.width;
    // A negative height is stored as its absolute value, and the byte count below uses that
    // positive height.
    image->height = loaded->info.height < 0 ? -loaded->info.height : loaded->info.height;
    image->bits = loaded->info.bit_count;
    std::memcpy(image->palette, loaded->palette, sizeof image->palette);
    const int64_t bytes = batch_stride(image->width, image->bits) * image->height;
    bool ok = bytes > 0;
    // When the `bitmap` flag is clear the rows are adopted; otherwise they are copied into a fresh
    // buffer and the loaded image keeps its own.
    if (ok && !loaded->bitmap) {
        // In-memory rows come from the pixel allocator: they become the job's without a copy.
        image->pixels.adopt(loaded->pixels, size_t(bytes));
        // Cleared so that free_loaded_image does not free rows now owned by `image`.
        loaded->pixels = nullptr;
    } else if (ok) {
        ok = image->pixels.allocate(size_t(bytes));
        if (ok) std::memcpy(image->pixels.data(), loaded->pixels, size_t(bytes));
    }
    free_loaded_image(loaded);
    return ok;
}

bool batch_to_24bit(BatchImage* image) {
    return image->bits == 24 || convert_depth(image, 24);
}

bool batch_rotate(BatchImage* image, int32_t rotation) {
    // Values outside 1..3 mean no rotation and count as success. Values 1 and 3 swap the
    // dimensions, so a 640x480 image becomes 480x640; value 2 keeps them.
    if (rotation < 1 || rotation > 3) return true;
    const bool swap = rotation != 2;
    const int32_t w = swap ? image->height : image->width;
    const int32_t h = swap ? image->width : image->height;
    BatchPixels out;
    if (!out.allocate(image_bytes(w, h, image->bits))) return false;
    DibPair pair{image->width, image->height, image->pixels.data(), out.data()};
    if (!rotate_flip_pixels(pair, rotation, image->bits)) return false;
    image->pixels.swap(out);
    image->width = w;
    image->height = h;
    return true;
}

bool batch_auto_levels(BatchImage* image, const uint8_t* levels) {
    // The three channel histograms are summed into one 256-bin histogram, from which
    // batch_auto_level_points picks the points. When it gives none, the image is left unchanged
    // and the step succeeds.
    std::vector<int32_t> b(256), g(256), r(256);
    AdjustContext c;
    set_adjust_image(&c, image->width, image->height, image->bits, image->pixels.data(), nullptr, nullptr,
                     reinterpret_cast<const uint8_t*>(image->palette), nullptr);
    if (image->bits == 8)
        count_channel_histograms_palette(&c, b.data(), g.data(), r.data());
    else
        count_channel_histograms_rgb(&c, b.data(), g.data(), r.data());
    std::array<uint64_t, 256> sum{};
    for (size_t i = 0; i < 256; ++i) sum[i] = uint64_t(b[i]) + uint64_t(g[i]) + uint64_t(r[i]);
    const auto points = batch_auto_level_points(sum, image->width, image->height);
    if (!points) return true;
    return adjust(image, levels, nullptr, [&](AdjustContext* a, bool palette) {
        if (palette)
            apply_levels_palette(a, points->white, points->black, 3);
        else
            apply_levels_rgb(a, points->white, points->black, 3);
    });
}

bool batch_reduce(BatchImage* image, int32_t mode, int32_t size) {
    // When batch_reduce_size gives no target the image is kept as is. Otherwise it is forced to 24
    // bits first, because only the 24-bit layout is resized.
    const auto target = batch_reduce_size(image->width, image->height, mode, size);
    if (!target) return true;
    if (!batch_to_24bit(image)) return false;
    BatchPixels out;
    if (!out.allocate(image_bytes(target->width, target->height, 24))) return false;
    DibPair pair{image->width, image->height, image->pixels.data(), out.data()};
    // The rows between the two passes come from the job's blocks like the image's own.
    BatchPixels work;
    // When resize_work_bytes is zero, allocate succeeds with an empty buffer and resize_pixels
    // gets a null work area.
    if (!work.allocate(size_t(resize_work_bytes(pair, target->width, target->height)))) return false;
    if (!resize_pixels(pair, target->width, target->height, work.empty() ? nullptr : work.data()))
        return false;
    image->pixels.swap(out);
    image->width = target->width;
    image->height = target->height;
    return true;
}

bool batch_trim(BatchImage* image, const std::array<int32_t, 4>& margins) {
    // Unlike reduce, margins that leave no valid size fail the file instead of being skipped.
    const auto kept = batch_trim_size(image->width, image->height, margins);
    if (!kept) return false;
    BatchPixels out;
    if (!out.allocate(image_bytes(kept->width, kept->height, image->bits))) return false;
    DibPair pair{image->width, image->height, image->pixels.data(), out.data()};
    // The crop rectangle is inclusive. For example, a left margin of 10 with 80 columns kept gives
    // columns 10 to 89.
    if (!crop_pixels(pair, image->bits, margins[0], margins[1], margins[0] + kept->width - 1,
                     margins[1] + kept->height - 1))
        return false;
    image->pixels.swap(out);
    image->width = kept->width;
    image->height = kept->height;
    return true;
}

bool batch_sharpen(BatchImage* image, int32_t level, const UnsharpTables& unsharp, uint8_t* div25,
                   const uint8_t* blend) {
    // A level below 1, or an image batch_sharpen_applies rejects, is left as is and counts as
    // success. Otherwise the image is forced to 24 bits and two buffers the size of its rows are
    // taken.
    if (level < 1 || !batch_sharpen_applies(image->width, image->height)) return true;
    if (!batch_to_24bit(image)) return false;
    BatchPixels out;
    BatchPixels difference;
    if (!out.allocate(image->pixels.size()) || !difference.allocate(image->pixels.size())) return false;
    FilterWork work;
    set_filter_image(&work, image->width, image->height, image->pixels.data(), out.data(), nullptr);
    work.blend = blend;
    // The div25 table is rebuilt into the job's buffer on each call, from the filter state just
    // set.
    filter_build_div25_table(div25, &work);
    work.unsharp_rows = unsharp.rows;
    // The clamp table is addressed through a pointer offset by kUnsharpClampCentre rather than
    // from its first entry.
    work.unsharp_clamp = unsharp.clamp + kUnsharpClampCentre;
    work.difference = reinterpret_cast<int8_t*>(difference.data());
    work.threads = 1;
    unsharp_difference(&work);
    unsharp_apply(&work, batch_sharpen_amount(level), 20);
    image->pixels.swap(out);
    return true;
}

// Until set_pixel_source names another, blocks come from the system allocator.
BatchJob::BatchJob() : pixel_source_(&system_pixel_allocator()) {}
BatchJob::~BatchJob() = default;

void BatchJob::free_batch_job() {
    pool_.reset();
    tables_.reset();
}

void BatchJob::set_pixel_source(PixelAllocator* source) {
    // The old pool is destroyed first, so its idle blocks go back to the old source. A new pool is
    // built only once alloc_batch_job has created the tables; a null source falls back to the
    // system allocator.
    pool_.reset();
    pixel_source_ = source ? source : &system_pixel_allocator();
    if (tables_) pool_.reset(new (std::nothrow) BlockPool(pixel_source_));
}

// Must run before files are converted: the settings the other calls read are stored here. On
// failure it returns false and keeps whatever was built so far.
bool BatchJob::alloc_batch_job(const BatchSettings& settings) {
    settings_ = settings;
    exif_date_.clear();
    pool_.reset();
    tables_.reset(new (std::nothrow) Tables());
    if (!tables_) return false;
    pool_.reset(new (std::nothrow) BlockPool(pixel_source_));
    if (!pool_) return false;
    // The lossless transform needs the pool but no lookup tables.
    if (settings.format == kBatchFormatJpegTransform) return true;
    Tables& t = *tables_;
    // The PNG reader blends translucent pixels onto the background through it, whatever the
    // steps.
    t.blend = table_of<uint8_t>(kBlendTableSize);
    if (!t.blend) return false;
    build_blend_table(t.blend.get());
    if (settings.auto_levels) {
        t.levels = table_of<uint8_t>(kLevelsStretchTableSize);
        if (!t.levels) return false;
        build_levels_stretch_table(t.levels.get());
    }
    if (settings.brightness_on) {
        t.gamma = table_of<uint8_t>(kGammaCurvesSize);
        if (!t.gamma) return false;
        build_gamma_curves(t.gamma.get());
    }
    if (settings.contrast_on) {
        // These two are only allocated here; prepare_contrast_tables fills them per file, because
        // they depend on each image.
        t.luma = table_of<int32_t>(kLumaTables1024Size);
        t.contrast = table_of<uint8_t>(kContrastTablesSize);
        if (!t.luma || !t.contrast) return false;
    }
    if (settings.saturation_on || settings.hue_on) {
        // Allocated here and installed into each hue and saturation step when it runs.
        t.hsl.reset(new (std::nothrow) HslTables());
        if (!t.hsl) return false;
    }
    if (settings.sharpen > 0) {
        t.unsharp.reset(new (std::nothrow) UnsharpTables());
        t.div25 = table_of<uint8_t>(kDiv25TableSize);
        if (!t.unsharp || !t.div25) return false;
        build_unsharp_tables(t.unsharp->rows, t.unsharp->clamp);
    }
    return true;
}

void BatchJob::read_exif_date(const std::u16string& path) {
    // Cleared first, so a file without Exif or a failed read leaves an empty date base.
    exif_date_.clear();
    auto context = std::unique_ptr<JpegReaderContext>(new (std::nothrow) JpegReaderContext());
    if (!context) return;
    ExifSummary summary;
    // The summary is zeroed so that fields the reader does not fill hold zeros when the date is
    // taken from them.
    std::memset(&summary, 0, sizeof summary);
    init_codec_context(context.get(), 0);
    const bool found = jpeg_read_exif_file(path, context.get(), &summary);
    close_codec_files(context.get());
    if (found) exif_date_ = ::exif_date_base(summary.date_time_original, sizeof summary.date_time_original);
}

// Returns false only when the file cannot be opened. An Exif date is read only in Exif naming mode
// and only for files detected as JPEG; otherwise the base stays empty.
bool BatchJob::read_exif_for_naming(const std::u16string& path) {
    exif_date_.clear();
    if (!file_exists(path)) return false;
    if (settings_.naming_mode == kBatchNameFromExif && detect_file_type(path) == kFileJpeg)
        read_exif_date(path);
    return true;
}

bool BatchJob::load_batch_jpeg(const std::u16string& path, BatchImage* image) {
    auto c = std::unique_ptr<JpegReaderContext>(new (std::nothrow) JpegReaderContext());
    if (!c) return false;
    init_codec_context(c.get(), 0);
    jpeg_reader_reset(c.get());
    c->in_memory = 1;
    // Scaled in the DCT toward the reduce box, so a large photograph is never decoded whole.
    if (const auto box = batch_decode_box(settings_.reduce_mode, settings_.reduce_size);
        box && settings_.format != kBatchFormatJpegTransform) {
        c->state.scaled_decode = 1;
        c->state.box_width = box->width;
        c->state.box_height = box->height;
    }
    const bool taken = batch_take_loaded(read_jpeg_image(c.get(), path, nullptr), image);
    jpeg_reader_release(c.get());
    // The date is read only after a successful load, so a failed file never leaves a stale date
    // base.
    if (taken && settings_.naming_mode == kBatchNameFromExif) read_exif_date(path);
    return taken;
}

ReaderDisplayOptions BatchJob::display_options() const {
    // When no reader is set, the default display options are used.
    return display_options_reader_ ? display_options_reader_() : ReaderDisplayOptions{};
}

bool BatchJob::load_batch_image(const std::u16string& path, BatchImage* image) {
    *image = BatchImage{};
    exif_date_.clear();
    // The loaded image lives in the reader's context: its rows are taken before the context goes.
    bool taken = false;
    const FileTypeCode type = detect_file_type(path);
    switch (type) {
        case kFileBmp: {
            BmpContext c;
            init_bmp_context(&c, 0);
            bmp_reader_reset(&c);
            c.in_memory = 1;
            taken = batch_take_loaded(read_bmp_file(path, &c), image);
            bmp_reader_release(&c);
            break;
        }
        case kFilePng: {
            auto c = std::unique_ptr<PngContext>(new (std::nothrow) PngContext());
            if (!c) return false;
            init_codec_context(c.get(), 0);
            png_build_crc_table(c.get());
            png_reader_reset(c.get());
            c->in_memory = 1;
            // Without tables the PNG reader gets a null blend table; the same happens for the
            // lossless transform, which builds none.
            set_png_display_options(c.get(), display_options(), tables_ ? tables_->blend.get() : nullptr);
            taken = batch_take_loaded(read_png_file(c.get(), path), image);
            png_reader_release(c.get());
            break;
        }
        case kFileJpeg: taken = load_batch_jpeg(path, image); break;
        case kFileTiff: {
            TiffContext c;
            init_codec_context(&c, 0);
            tiff_reader_reset(&c);
            c.in_memory = 1;
            taken = batch_take_loaded(read_tiff_file(path, &c), image);
            tiff_reader_release(&c);
            break;
        }
        case kFileGif: {
            auto c = std::unique_ptr<GifContext>(new (std::nothrow) GifContext());
            if (!c) return false;
            init_codec_context(c.get(), 0);
            gif_reader_reset(c.get());
            c->in_memory = 1;
            set_gif_display_options(c.get(), display_options());
            taken = batch_take_loaded(read_gif_file(path, c.get()), image);
            gif_reader_release(c.get());
            break;
        }
        // A file too short to identify fails at once, without trying the plug-ins.
        case kFileTooShort: return false;
        default: break;
    }
    // Unknown types and files a built-in reader refused go to the plug-ins.
    if (!taken && plugin_loader_) {
        *image = BatchImage{};
        taken = plugin_loader_(path, image);
    }
    // Whatever loaded the image, it leaves here at 8 or 24 bits, the only layouts the steps
    // handle.
    return taken && settle_depth(image);
}

bool BatchJob::process_batch_image(BatchImage* image) {
    const BatchSettings& s = settings_;
    Tables empty;
    // Without tables an empty set is used, so every table-backed step is skipped rather than
    // failing.
    const Tables& t = tables_ ? *tables_ : empty;
    if (s.rotation && !batch_rotate(image, s.rotation)) return false;
    if (s.auto_levels && t.levels && !batch_auto_levels(image, t.levels.get())) return false;
    if (s.brightness_on && s.brightness != 0 && t.gamma) {
        const uint8_t* curve = t.gamma.get() + 100 * 256;
        const bool ok = adjust(image, nullptr, curve, [&](AdjustContext* a, bool palette) {
            if (palette)
                apply_gamma_palette(a, s.brightness, s.brightness, s.brightness);
            else
                apply_gamma_rgb(a, s.brightness, s.brightness, s.brightness);
        });
        if (!ok) return false;
    }
    if (s.contrast_on && s.contrast != 0 && t.contrast) {
        const bool ok = adjust(image, nullptr, nullptr, [&](AdjustContext* a, bool palette) {
            // The pivot is this image's mean luma, so the tables are built per file.
            prepare_contrast_tables(a, t.luma.get(), t.contrast.get());
            if (palette)
                apply_contrast_palette(a, s.contrast, s.contrast, s.contrast);
            else
                apply_contrast_rgb(a, s.contrast, s.contrast, s.contrast);
        });
        if (!ok) return false;
    }
    if ((s.saturation_on || s.hue_on) && t.hsl) {
        const int32_t hue = s.hue_on ? s.hue : 0;
        const int32_t saturation = s.saturation_on ? s.saturation : 0;
        const bool ok = adjust(image, nullptr, nullptr, [&](AdjustContext* a, bool palette) {
            install_hsl_tables_for_adjust(t.hsl.get(), a);
            if (palette)
                apply_hue_saturation_palette(a, hue, 0, saturation);
            else
                apply_hue_saturation_rgb(a, hue, 0, saturation);
        });
        if (!ok) return false;
    }
    // Reduce runs before trim, so the trim margins count pixels of the reduced image; sharpen runs
    // last, on the final size.
    if (s.reduce_mode != kBatchReduceNone && !batch_reduce(image, s.reduce_mode, s.reduce_size)) return false;
    if (s.trim_on && !batch_trim(image, s.trim)) return false;
    if (s.sharpen > 0 && t.unsharp &&
        !batch_sharpen(image, s.sharpen, *t.unsharp, t.div25.get(), t.blend.get()))
        return false;
    return true;
}

bool BatchJob::write(const BatchImage& image, const std::u16string& path, const std::string& comment) {
    const BatchSettings& s = settings_;
    const BatchTargetDepth depth = batch_target_depth(s.format, s.bit_depth);
    // A comment is passed only when it is switched on and not empty; the BMP, TIFF and GIF writers
    // never receive one.
    const char* text = s.comment_on && !comment.empty() ? comment.c_str() : nullptr;
    switch (s.format) {
        case kBatchFormatBmp: return batch_write_bmp(image, path, depth);
        case kBatchFormatPng: return batch_write_png(image, path, depth, s, text);
        case kBatchFormatJpeg: return batch_write_jpeg(image, path, depth, s, text);
        case kBatchFormatTiff: return batch_write_tiff(image, path, depth);
        case kBatchFormatGif: return batch_write_gif(image, path, depth, s);
        // Any other format, including the lossless transform, returns false here.
        default: return false;
    }
}

BatchFileResult BatchJob::convert_to_temp(const std::u16string& input, const std::u16string& output,
                                          const std::string& comment) {
    // Every block of the file goes back to the pool before the pool leaves the thread: the
    // image is declared after it.
    struct Forget {
        BlockPool* pool;
        ~Forget() {
            if (pool) pool->forget_lent();
        }
    } const forget{pool_.get()};
    // Without a pool, the allocator already installed stays in use for the whole file.
    const ScopedPixelAllocator installed(pool_ ? pool_.get() : installed_pixel_allocator());
    BatchFileResult result;
    BatchImage image;
    // The first failing stage stops the rest; the result then reports failure with width and
    // height 0.
    if (!load_batch_image(input, &image) || !process_batch_image(&image) || !write(image, output, comment))
        return result;
    result.ok = true;
    result.width = image.width;
    result.height = image.height;
    return result;
}

bool BatchJob::batch_transform_jpeg(const std::u16string& temp, const std::u16string& input,
                                    const std::u16string& scratch, const std::string& comment,
                                    BatchFileResult* result) {
    const BatchSettings& s = settings_;
    exif_date_.clear();
    const bool with_comment = s.comment_on && !comment.empty();
    JpegTransformOptions options;
    // Rotation values outside 1..3 become kind 0. Grey output follows the grey bit-depth setting.
    options.kind = s.rotation >= 1 && s.rotation <= 3 ? s.rotation : 0;
    options.trim = true;
    options.marker_copy = s.markers;
    options.progressive = s.progressive != 0;
    options.grey = s.bit_depth == kBatchDepthGrey;
    // With a comment the transform writes the scratch file and the comment step rewrites it
    // into the temporary file: the input itself is only ever read.
    const JpegTransformResult transformed = transform_jpeg(input, with_comment ? scratch : temp, options);
    // The size is copied even when the transform fails.
    result->width = transformed.width;
    result->height = transformed.height;
    if (!transformed.ok) return false;
    // The Exif date is read from the input, and only after the transform succeeded.
    if (s.naming_mode == kBatchNameFromExif) read_exif_date(input);
    if (!with_comment) return true;
    return rewrite_jpeg_comment(scratch, temp, comment.c_str()).ok;
}

BatchFileResult BatchJob::transform_to_temp(const std::u16string& input, const std::u16string& output,
                                            const std::u16string& scratch, const std::string& comment) {
    BatchFileResult result;
    // A missing input fails before any transform is attempted, and leaves width and height at 0.
    result.ok = file_exists(input) && batch_transform_jpeg(output, input, scratch, comment, &result);
    return result;
}
