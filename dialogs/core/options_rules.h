// The options dialog's rules that need no window: how the action combos map to the stored
// action codes, how the display gamma text becomes its stored value, and the limits of the
// number fields.
#pragma once

#include <cstdint>
#include <string>

// The fourteen items of an action combo and the ActionCode each stores: the stand-alone
// viewer sits third in the list although its code is the last.
constexpr int kActionItemCount = 14;
int32_t action_code_for_item(int item);
// A code outside 0-13 shows as the last item.
int action_item_for_code(int32_t code);

// The display gamma field: the text read as a decimal number, times 1000, truncated toward zero,
// at least 1. Text that is not a number stores 1.
int32_t parse_display_gamma(const std::u16string& text);
// The stored value as the field shows it, with three decimals ("2.200").
std::u16string format_display_gamma(int32_t gamma_x1000);

// The three number fields: preview maximum (100 to the screen maximum), slide show interval
// (1-60 s) and the viewer launch limit (1-20).
constexpr int32_t kPreviewMaxLow = 100;
constexpr int32_t kSlideIntervalLow = 1;
constexpr int32_t kSlideIntervalHigh = 60;
constexpr int32_t kViewerLimitLow = 1;
constexpr int32_t kViewerLimitHigh = 20;

struct ClampedNumber {
    int32_t value = 0;
    bool changed = false;  // the field held a value out of range and must show `value`
};
ClampedNumber clamp_option_number(int32_t value, int32_t low, int32_t high);

// The swatch colours: three bytes R, G, B in the dialog, 0x00BBGGRR in the settings.
struct RgbBytes {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
RgbBytes rgb_from_colorref(int32_t colour);
int32_t colorref_from_rgb(const RgbBytes& rgb);
inline bool operator==(const RgbBytes& a, const RgbBytes& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
