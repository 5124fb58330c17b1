/*
 * Fills a FilterWork record with the image, its buffers and a stride derived from the width, and
 * builds the divide tables into caller storage, recording their addresses.
 */
#include "kernels/filter_work.h"

#include "common/stride.h"

void set_filter_image(FilterWork* work, int32_t width, int32_t height, const uint8_t* source,
                      uint8_t* destination, const uint8_t* mask) {
    work->width = width;
    work->height = height;
    // A negative width counts as 0.
    work->stride = static_cast<int32_t>(row_stride_bytes(width < 0 ? 0 : width, 24));
    work->source = source;
    work->destination = destination;
    work->mask = mask;
}

uint8_t* filter_build_div9_table(uint8_t* storage, FilterWork* work) {
    work->div9 = build_div9_table(storage);
    return storage;
}

uint8_t* filter_build_div25_table(uint8_t* storage, FilterWork* work) {
    work->div25 = build_div25_table(storage);
    return storage;
}
