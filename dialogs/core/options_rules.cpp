/*
 * Converts option values between dialog controls and stored form. Action list positions and codes
 * map both ways through one table. Gamma text converts to thousandths and back. Range clamping
 * reports whether it changed the value, and colours are packed with red in the low byte.
 */
#include "dialogs/core/options_rules.h"

#include <cstdio>

namespace {

// Position 2 holds code 13, and positions 3 to 13 hold codes 2 to 12, one less than their
// position.
constexpr int32_t kItemCodes[kActionItemCount] = {0, 1, 13, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

}  // namespace

int32_t action_code_for_item(int item) {
    // An out-of-range position falls back to the last entry's code, 12. An unknown code falls back
    // to the last position in the same way.
    if (item < 0 || item >= kActionItemCount) return kItemCodes[kActionItemCount - 1];
    return kItemCodes[item];
}

int action_item_for_code(int32_t code) {
    for (int i = 0; i < kActionItemCount; ++i)
        if (kItemCodes[i] == code) return i;
    return kActionItemCount - 1;
}

int32_t parse_display_gamma(const std::u16string& text) {
    // Decimal digits are taken exactly, so 2.2 gives 2200 and not the 2199 a binary fraction
    // can truncate to.
    size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    int64_t whole = 0;
    bool digits = false;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        // Digits after whole reaches 100000000 are dropped instead of overflowing, and the
        // INT32_MAX clamp below caps the result.
        if (whole < 100000000) whole = whole * 10 + (text[at] - u'0');
        digits = true;
        ++at;
    }
    int64_t thousandths = 0;
    if (at < text.size() && text[at] == u'.') {
        ++at;
        // Only three places count: a fourth digit meets place 0 and adds nothing. "1.25" gives
        // 1000 + 200 + 50 = 1250.
        for (int place = 100; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, place /= 10) {
            thousandths += (text[at] - u'0') * place;
            digits = true;
        }
    }
    // No digits, a minus sign, or a value below 0.001 all give 1.
    if (!digits) return 1;
    const int64_t value = whole * 1000 + thousandths;
    if (negative || value < 1) return 1;
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

std::u16string format_display_gamma(int32_t gamma_x1000) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", gamma_x1000 / 1000.0);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

ClampedNumber clamp_option_number(int32_t value, int32_t low, int32_t high) {
    if (value < low) return {low, true};
    if (value > high) return {high, true};
    return {value, false};
}

RgbBytes rgb_from_colorref(int32_t colour) {
    const uint32_t c = static_cast<uint32_t>(colour);
    // Red comes from the low byte, green from the next, and blue from the third. The top byte is
    // dropped.
    return RgbBytes{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
}

int32_t colorref_from_rgb(const RgbBytes& rgb) {
    return static_cast<int32_t>(rgb.red | (rgb.green << 8) | (rgb.blue << 16));
}
