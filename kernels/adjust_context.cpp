/*
 * Fills an AdjustContext for the colour kernels. It builds lookup tables into storage the caller
 * provides and records their addresses, sets the colour range's falloff weights from a tolerance,
 * and sets the image fields and stride. The context only points at the tables and pixels, so the
 * owner must keep that storage alive for as long as the context is used.
 */
#include "kernels/adjust_context.h"

#include "common/stride.h"

HslTables* install_hsl_tables_for_adjust(HslTables* storage, AdjustContext* context) {
    build_hsl_tables(storage);
    context->hsl = hsl_addresses(storage);
    return storage;
}

const int32_t* build_context_squares_table(int32_t* storage, AdjustContext* context) {
    context->squares = build_squares_table(storage);
    return context->squares;
}

void set_range_falloff(int tolerance, AdjustContext* context) {
    // The tolerance comes from the settings file: beyond 150 the weights would run past the
    // context's array.
    const int t = tolerance < 0 ? 0 : (tolerance > kMaxTolerance ? kMaxTolerance : tolerance);
    // With no squares table, t * t is used instead. For example, tolerance 10 then gives a
    // threshold of 3 * 100 = 300.
    const int32_t threshold = 3 * (context->squares ? context->squares[t] : t * t);
    context->range_threshold = threshold;
    // Tolerance 0 leaves a single full weight at distance 0.
    if (threshold == 0) {
        context->falloff[0] = 255;
        return;
    }
    for (int32_t i = 0; i <= threshold; ++i) {
        // Weights fall linearly from 255 at distance 0 to 0 at the threshold. With a threshold of
        // 300, i = 150 gives 255 - 127 = 128.
        context->falloff[i] = 255 - static_cast<int32_t>(255 * static_cast<int64_t>(i) / threshold);
    }
}

void set_default_range_falloff(AdjustContext* context) {
    set_range_falloff(kDefaultTolerance, context);
}

int context_mean_luma(const AdjustContext* c) {
    if (c->bits == 24) return mean_luma_rgb(c->source_pixels, c->width, c->height, c->stride);
    if (c->bits == 8) {
        return mean_luma_palette(c->source_pixels, c->source_palette, c->width, c->height, c->stride);
    }
    return 128;
}

uint8_t* prepare_contrast_tables(AdjustContext* context, int32_t* luma_storage, uint8_t* contrast_storage) {
    build_luma_tables_1024(luma_storage);
    // The pivot is measured from the image fields, so set_adjust_image must run before this.
    uint8_t* centre = build_contrast_tables(contrast_storage, context_mean_luma(context));
    context->contrast = centre;
    return centre;
}

void set_adjust_image(AdjustContext* c, int32_t width, int32_t height, int32_t bits,
                      const uint8_t* source_pixels, uint8_t* destination_pixels, const uint8_t* mask,
                      const uint8_t* source_palette, uint8_t* destination_palette) {
    c->width = width;
    c->height = height;
    c->bits = bits;
    // The stride is the 4-byte padded row. For example, a 10-pixel row at 24 bits is 30 bytes,
    // padded to 32.
    c->stride = static_cast<int32_t>(row_stride_bytes(width, bits));
    c->source_pixels = source_pixels;
    c->destination_pixels = destination_pixels;
    c->mask = mask;
    c->source_palette = source_palette;
    c->destination_palette = destination_palette;
}
