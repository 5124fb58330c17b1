#include "dialogs/core/batch_pipeline.h"

#include <cstring>

#include "codecs/bmp/bmp.h"
#include "codecs/conversion.h"
#include "codecs/file_type.h"
#include "codecs/gif/gif.h"
#include "codecs/jpeg/jpeg.h"
#include "codecs/png/png.h"
#include "codecs/tiff/tiff.h"
#include "dialogs/core/batch_run_rules.h"
#include "kernels/adjust_context.h"
#include "kernels/colour_adjust.h"
#include "kernels/colour_model.h"
#include "kernels/filter_work.h"
#include "kernels/filters.h"
#include "kernels/geometry.h"
#include "kernels/lookup_tables.h"

namespace {

// Takes the rows of a successful read into the image and frees the reader's copy.
bool take_loaded(LoadedImage* loaded, BatchImage* image) {
    if (!loaded || !loaded->pixels) return false;
    image->width = loaded->info.width;
    image->height = loaded->info.height < 0 ? -loaded->info.height : loaded->info.height;
    image->bits = loaded->info.bit_count;
    std::memcpy(image->palette, loaded->palette, sizeof image->palette);
    const int64_t bytes = batch_stride(image->width, image->bits) * image->height;
    bool ok = bytes > 0;
    if (ok) image->pixels.assign(loaded->pixels, loaded->pixels + bytes);
    free_loaded_image(loaded);
    return ok;
}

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
    std::vector<uint8_t> rows(size_t(c.image_bytes));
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

template <typename Context>
void begin_writer(Context* c, const BatchImage& image, int32_t target_bits) {
    c->conversion.width = image.width;
    c->conversion.height = image.height;
    c->conversion.source_bits = image.bits;
    c->conversion.target_bits = target_bits == 0 ? image.bits : target_bits;
    compute_row_sizes(&c->conversion);
}

// Runs one colour step with the destination distinct from the source, as the kernels want.
template <typename Step>
void adjust(BatchImage* image, const uint8_t* levels, const uint8_t* gamma, Step step) {
    std::vector<uint8_t> out(image->pixels.size());
    RgbQuad palette[256];
    std::memcpy(palette, image->palette, sizeof palette);
    AdjustContext c;
    set_adjust_image(&c, image->width, image->height, image->bits, image->pixels.data(), out.data(), nullptr,
                     reinterpret_cast<const uint8_t*>(image->palette), reinterpret_cast<uint8_t*>(palette));
    c.levels = levels;
    c.gamma = gamma;
    step(&c, image->bits == 8);
    if (image->bits == 8)
        std::memcpy(image->palette, palette, sizeof palette);
    else
        image->pixels.swap(out);
}

}  // namespace

int64_t batch_stride(int32_t width, int32_t bits) {
    return ((int64_t(width) * bits + 31) / 32) * 4;
}

bool batch_make_24bit(BatchImage* image) {
    return image->bits == 24 || convert_depth(image, 24);
}

bool batch_rotate(BatchImage* image, int32_t rotation) {
    if (rotation < 1 || rotation > 3) return true;
    const bool swap = rotation != 2;
    const int32_t w = swap ? image->height : image->width;
    const int32_t h = swap ? image->width : image->height;
    std::vector<uint8_t> out(size_t(batch_stride(w, image->bits) * h));
    DibPair pair{image->width, image->height, image->pixels.data(), out.data()};
    if (!rotate_flip_pixels(pair, rotation, image->bits)) return false;
    image->pixels.swap(out);
    image->width = w;
    image->height = h;
    return true;
}

bool batch_reduce(BatchImage* image, int32_t mode, int32_t size) {
    const auto target = batch_reduce_size(image->width, image->height, mode, size);
    if (!target) return true;
    if (!batch_make_24bit(image)) return false;
    std::vector<uint8_t> out(size_t(batch_stride(target->width, 24) * target->height));
    DibPair pair{image->width, image->height, image->pixels.data(), out.data()};
    if (!resize_pixels(pair, target->width, target->height)) return false;
    image->pixels.swap(out);
    image->width = target->width;
    image->height = target->height;
    return true;
}

bool batch_trim(BatchImage* image, const std::array<int32_t, 4>& margins) {
    const auto kept = batch_trim_size(image->width, image->height, margins);
    if (!kept) return false;
    std::vector<uint8_t> out(size_t(batch_stride(kept->width, image->bits) * kept->height));
    DibPair pair{image->width, image->height, image->pixels.data(), out.data()};
    if (!crop_pixels(pair, image->bits, margins[0], margins[1], margins[0] + kept->width - 1,
                     margins[1] + kept->height - 1))
        return false;
    image->pixels.swap(out);
    image->width = kept->width;
    image->height = kept->height;
    return true;
}

bool BatchJob::prepare(const BatchSettings& settings) {
    settings_ = settings;
    levels_table_.clear();
    gamma_curves_.clear();
    if (settings.format == kBatchFormatJpegTransform) return true;
    if (settings.auto_levels) {
        levels_table_.resize(kLevelsStretchTableSize);
        build_levels_stretch_table(levels_table_.data());
    }
    if (settings.brightness_on) {
        gamma_curves_.resize(kGammaCurvesSize);
        build_gamma_curves(gamma_curves_.data());
    }
    if (settings.contrast_on) {
        luma_tables_.resize(3 * 256);
        contrast_tables_.resize(kContrastTablesSize);
    }
    if (settings.saturation_on || settings.hue_on) hsl_tables_ = std::make_unique<HslTables>();
    if (settings.sharpen > 0) {
        unsharp_tables_ = std::make_unique<UnsharpTables>();
        build_unsharp_tables(unsharp_tables_->rows, unsharp_tables_->clamp);
        div25_table_.resize(kDiv25TableSize);
        blend_table_.resize(65536);
        build_blend_table(blend_table_.data());
    }
    return true;
}

bool BatchJob::load(const std::u16string& path, BatchImage* image) {
    *image = BatchImage{};
    // The loaded image lives in the reader's context: its rows are taken before the context goes.
    bool taken = false;
    switch (detect_file_type(path)) {
        case kFileBmp: {
            BmpContext c;
            init_bmp_context(&c, 0);
            bmp_reader_reset(&c);
            c.in_memory = 1;
            taken = take_loaded(read_bmp_file(path, &c), image);
            bmp_reader_release(&c);
            break;
        }
        case kFilePng: {
            auto c = std::make_unique<PngContext>();
            init_codec_context(c.get(), 0);
            png_build_crc_table(c.get());
            png_reader_reset(c.get());
            c->in_memory = 1;
            // Pixels are converted as stored: no compositing onto a display background.
            c->options.transparency = 0;
            taken = take_loaded(read_png_file(c.get(), path), image);
            png_reader_release(c.get());
            break;
        }
        case kFileJpeg: {
            JpegReaderContext c;
            init_codec_context(&c, 0);
            jpeg_reader_reset(&c);
            c.in_memory = 1;
            // Scaled in the DCT toward the reduce box, so a large photograph is never decoded whole.
            if (const auto box = batch_decode_box(settings_.reduce_mode, settings_.reduce_size);
                box && settings_.format != kBatchFormatJpegTransform) {
                c.state.scaled_decode = 1;
                c.state.box_width = box->width;
                c.state.box_height = box->height;
            }
            taken = take_loaded(read_jpeg_image(&c, path, nullptr), image);
            jpeg_reader_release(&c);
            break;
        }
        case kFileTiff: {
            TiffContext c;
            init_codec_context(&c, 0);
            tiff_reader_reset(&c);
            c.in_memory = 1;
            taken = take_loaded(read_tiff_file(path, &c), image);
            tiff_reader_release(&c);
            break;
        }
        case kFileGif: {
            auto c = std::make_unique<GifContext>();
            init_codec_context(c.get(), 0);
            gif_reader_reset(c.get());
            c->in_memory = 1;
            taken = take_loaded(read_gif_file(path, c.get()), image);
            gif_reader_release(c.get());
            break;
        }
        default: return false;
    }
    return taken && settle_depth(image);
}

bool BatchJob::process(BatchImage* image) {
    const BatchSettings& s = settings_;
    if (s.rotation && !batch_rotate(image, s.rotation)) return false;
    if (s.auto_levels && !levels_table_.empty()) {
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
        if (const auto points = batch_auto_level_points(sum, image->width, image->height)) {
            adjust(image, levels_table_.data(), nullptr, [&](AdjustContext* a, bool palette) {
                if (palette)
                    apply_levels_palette(a, points->white, points->black, 3);
                else
                    apply_levels_rgb(a, points->white, points->black, 3);
            });
        }
    }
    if (s.brightness_on && s.brightness != 0 && !gamma_curves_.empty()) {
        const uint8_t* curve = gamma_curves_.data() + 100 * 256;
        adjust(image, nullptr, curve, [&](AdjustContext* a, bool palette) {
            if (palette)
                apply_gamma_palette(a, s.brightness, s.brightness, s.brightness);
            else
                apply_gamma_rgb(a, s.brightness, s.brightness, s.brightness);
        });
    }
    if (s.contrast_on && s.contrast != 0 && !contrast_tables_.empty()) {
        adjust(image, nullptr, nullptr, [&](AdjustContext* a, bool palette) {
            // The pivot is this image's mean luma, so the tables are built per file.
            prepare_contrast_tables(a, luma_tables_.data(), contrast_tables_.data());
            if (palette)
                apply_contrast_palette(a, s.contrast, s.contrast, s.contrast);
            else
                apply_contrast_rgb(a, s.contrast, s.contrast, s.contrast);
        });
    }
    if ((s.saturation_on || s.hue_on) && hsl_tables_) {
        const int32_t hue = s.hue_on ? s.hue : 0;
        const int32_t saturation = s.saturation_on ? s.saturation : 0;
        adjust(image, nullptr, nullptr, [&](AdjustContext* a, bool palette) {
            install_hsl_tables_for_adjust(hsl_tables_.get(), a);
            if (palette)
                apply_hue_saturation_palette(a, hue, 0, saturation);
            else
                apply_hue_saturation_rgb(a, hue, 0, saturation);
        });
    }
    if (s.reduce_mode != kBatchReduceNone && !batch_reduce(image, s.reduce_mode, s.reduce_size)) return false;
    if (s.trim_on && !batch_trim(image, s.trim)) return false;
    if (s.sharpen > 0 && unsharp_tables_ && batch_sharpen_applies(image->width, image->height)) {
        if (!batch_make_24bit(image)) return false;
        std::vector<uint8_t> out(image->pixels.size());
        std::vector<int8_t> difference(image->pixels.size());
        FilterWork work;
        set_filter_image(&work, image->width, image->height, image->pixels.data(), out.data(), nullptr);
        work.blend = blend_table_.data();
        filter_build_div25_table(div25_table_.data(), &work);
        work.unsharp_rows = unsharp_tables_->rows;
        work.unsharp_clamp = unsharp_tables_->clamp + kUnsharpClampCentre;
        work.difference = difference.data();
        work.threads = 1;
        unsharp_difference(&work);
        unsharp_apply(&work, batch_sharpen_amount(s.sharpen), 20);
        image->pixels.swap(out);
    }
    return true;
}

bool BatchJob::write(const BatchImage& image, const std::u16string& path, const std::string& comment) {
    const BatchSettings& s = settings_;
    const BatchTargetDepth depth = batch_target_depth(s.format, s.bit_depth);
    RgbQuad palette[256];
    std::memcpy(palette, image.palette, sizeof palette);
    const uint8_t* pixels = image.pixels.data();
    const char* text = s.comment_on && !comment.empty() ? comment.c_str() : nullptr;
    bool ok = false;
    switch (s.format) {
        case kBatchFormatBmp: {
            BmpContext c;
            init_bmp_context(&c, 0);
            begin_writer(&c, image, depth.bits);
            ok = write_bmp_file(path, &c, palette, pixels);
            bmp_writer_release(&c);
            break;
        }
        case kBatchFormatPng: {
            auto c = std::make_unique<PngWriterContext>();
            init_codec_context(c.get(), 0);
            png_build_crc_table(c.get());
            png_writer_reset(c.get());
            begin_writer(c.get(), image, depth.bits);
            c->state.grey = depth.grey ? 1 : 0;
            c->state.interlace = s.interlace ? 1 : 0;
            c->settings.level = s.png_level > 9 ? 9 : s.png_level;
            c->settings.comment = text;
            ok = write_png_file(path, c.get(), palette, pixels);
            png_writer_release(c.get());
            break;
        }
        case kBatchFormatJpeg: {
            auto c = std::make_unique<JpegWriterContext>();
            init_codec_context(c.get(), 0);
            jpeg_writer_reset(c.get());
            begin_writer(c.get(), image, 24);
            jpeg_set_save_options(c.get(), s.jpeg_quality, s.progressive ? 1 : 0, depth.grey ? 1 : 0,
                                  s.jpeg_sampling);
            c->state.comment = text;
            ok = s.size_target_on ? write_jpeg_file_size_limited(c.get(), path, palette, pixels,
                                                                 uint32_t(s.size_target_kb))
                                  : write_jpeg_image(c.get(), path, palette, pixels);
            jpeg_writer_release(c.get());
            break;
        }
        case kBatchFormatTiff: {
            TiffWriterContext c;
            init_codec_context(&c, 0);
            tiff_writer_reset(&c);
            begin_writer(&c, image, depth.bits);
            c.state.grey = depth.grey ? 1 : 0;
            ok = write_tiff_file(path, &c, palette, pixels);
            tiff_writer_release(&c);
            break;
        }
        case kBatchFormatGif: {
            auto c = std::make_unique<GifWriterContext>();
            init_codec_context(c.get(), 0);
            begin_writer(c.get(), image, depth.bits);
            c->interlace = s.interlace ? 1 : 0;
            ok = write_gif_file(path, c.get(), palette, pixels);
            gif_writer_release(c.get());
            break;
        }
        default: break;
    }
    return ok;
}

BatchFileResult BatchJob::convert(const std::u16string& input, const std::u16string& output,
                                  const std::string& comment) {
    BatchFileResult result;
    BatchImage image;
    if (!load(input, &image) || !process(&image) || !write(image, output, comment)) return result;
    result.ok = true;
    result.width = image.width;
    result.height = image.height;
    return result;
}

BatchFileResult BatchJob::transform(const std::u16string& input, const std::u16string& output,
                                    const std::u16string& scratch, const std::string& comment) {
    const BatchSettings& s = settings_;
    BatchFileResult result;
    const bool with_comment = s.comment_on && !comment.empty();
    JpegTransformContext c;
    init_codec_context(&c, 0);
    jpeg_transform_reset(&c);
    jpeg_set_transform(&c, s.rotation >= 1 && s.rotation <= 3 ? s.rotation : 0, 1, s.markers,
                       s.progressive ? 1 : 0, s.bit_depth == kBatchDepthGrey ? 1 : 0);
    const bool ok = jpeg_transform_file(&c, input, with_comment ? scratch : output);
    result.width = c.state.output_width;
    result.height = c.state.output_height;
    jpeg_transform_release(&c);
    if (!ok) return result;
    if (with_comment) {
        JpegTransformContext m;
        init_codec_context(&m, 0);
        int32_t mode = 1;
        if (!jpeg_write_comment(scratch, &m, output, comment.c_str(), &mode)) return result;
    }
    result.ok = true;
    return result;
}
