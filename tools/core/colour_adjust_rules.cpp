/*
 * Converts settings-store colours to and from red, green and blue bytes, picks the range of the
 * hue/saturation field, and decides whether equalize has work to do.
 */
#include "tools/core/colour_adjust_rules.h"

void colour_slot_to_rgb(int32_t stored, uint8_t* rgb) {
    const uint32_t v = static_cast<uint32_t>(stored);
    rgb[0] = static_cast<uint8_t>(v);
    rgb[1] = static_cast<uint8_t>(v >> 8);
    rgb[2] = static_cast<uint8_t>(v >> 16);
}

int32_t rgb_to_colour_slot(const uint8_t* rgb) {
    return static_cast<int32_t>(rgb[0] | (rgb[1] << 8) | (static_cast<uint32_t>(rgb[2]) << 16));
}

ValueRange hue_saturation_value_range(int32_t chosen) {
    return chosen == kChosenHue ? kHueShiftRange : kHslDeltaRange;
}

bool equalize_changes_image(const int32_t* histogram) {
    int used = 0;
    for (int i = 0; i < 256; ++i)
        if (histogram[i] != 0 && ++used > 1) return true;
    return false;
}
