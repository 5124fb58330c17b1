/*
 * Fills a writer's conversion record from the image and the target depth, then derives its row,
 * stride and image sizes.
 */
#include "codecs/codec_write.h"

void set_writer_conversion(ConversionContext* conversion, const WriterImage& image, int32_t target_bits,
                           int32_t dither_mode) {
    conversion->width = image.width;
    conversion->height = image.height;
    conversion->source_bits = image.bits;
    conversion->target_bits = target_bits;
    conversion->dither_mode = dither_mode;
    compute_row_sizes(conversion);
}
