/*
 * Pure rules for the trimming, resize and rotation tools, keeping no state between calls. The
 * preset settings tables reach entries 1-8 of TransformPresets through two accessors that return
 * references. The store, text and dialog functions read and write those same entries and treat any
 * index outside 1-8 as no preset. round_half_out is the rounding behind the ratio split, the
 * resize arithmetic and the angle parse, and it saturates to the int32 range. Angles are kept as
 * stored tenths 0-3599 and converted to and from the signed form by stored_angle and signed_angle.
 */
#include "tools/core/transform_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// decltype(auto) on a parenthesised expression yields an lvalue reference, so the settings loader
// writes into the preset array itself; the same lambda serves both settings structs because each
// has a presets member.
constexpr auto kWidthAt = [](auto& s, int i) -> decltype(auto) { return (s.presets.widths[i]); };
constexpr auto kHeightAt = [](auto& s, int i) -> decltype(auto) { return (s.presets.heights[i]); };

constexpr int32_t kTrimmingBase = 344;
constexpr int32_t kTrimmingExtra = 386;
constexpr int32_t kResizeBase = 355;
constexpr int32_t kResizeExtra = 392;

constexpr double kPi = 3.1415926535;

std::u16string ascii(const char* text) {
    std::u16string out;
    for (const char* p = text; *p; ++p) out.push_back(static_cast<char16_t>(*p));
    return out;
}

std::u16string number_text(int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return ascii(buffer);
}

bool in_preset_range(int32_t i) {
    return i >= 1 && i <= kPresetCount;
}

}  // namespace

// Expands to 16 rows, width before height for each preset: slots base..base + 9 hold presets 1-5
// and extra..extra + 5 hold presets 6-8, and only presets 1-3 take nonzero defaults.
#define PX_PRESET_ROWS(S, base, extra, w1, h1, w2, h2, w3, h3)                                               \
    {base, {kWidthAt, 1}, w1, 0, kPresetMaxValue}, {base + 1, {kHeightAt, 1}, h1, 0, kPresetMaxValue},       \
        {base + 2, {kWidthAt, 2}, w2, 0, kPresetMaxValue},                                                   \
        {base + 3, {kHeightAt, 2}, h2, 0, kPresetMaxValue},                                                  \
        {base + 4, {kWidthAt, 3}, w3, 0, kPresetMaxValue},                                                   \
        {base + 5, {kHeightAt, 3}, h3, 0, kPresetMaxValue},                                                  \
        {base + 6, {kWidthAt, 4}, 0, 0, kPresetMaxValue}, {base + 7, {kHeightAt, 4}, 0, 0, kPresetMaxValue}, \
        {base + 8, {kWidthAt, 5}, 0, 0, kPresetMaxValue}, {base + 9, {kHeightAt, 5}, 0, 0, kPresetMaxValue}, \
        {extra, {kWidthAt, 6}, 0, 0, kPresetMaxValue}, {extra + 1, {kHeightAt, 6}, 0, 0, kPresetMaxValue},   \
        {extra + 2, {kWidthAt, 7}, 0, 0, kPresetMaxValue},                                                   \
        {extra + 3, {kHeightAt, 7}, 0, 0, kPresetMaxValue},                                                  \
        {extra + 4, {kWidthAt, 8}, 0, 0, kPresetMaxValue}, {                                                 \
        extra + 5, {kHeightAt, 8}, 0, 0, kPresetMaxValue                                                     \
    }

const SettingsSlot<TrimmingSettings> kTrimmingSlots[17] = {
    PX_PRESET_ROWS(TrimmingSettings, kTrimmingBase, kTrimmingExtra, 1024, 768, 1280, 1024, 1440, 900),
    {354, &TrimmingSettings::chosen_ratio, 0, 0, kPresetCount},
};

const SettingsSlot<ResizeSettings> kResizeSlots[16] = {
    PX_PRESET_ROWS(ResizeSettings, kResizeBase, kResizeExtra, 1024, 768, 240, 0, 0, 120),
};

#undef PX_PRESET_ROWS

const SettingsSlot<RotationSettings> kRotationSlots[3] = {
    {365, &RotationSettings::grid, 1, SlotRule::flag},
    {366, &RotationSettings::line_mode, 0, 0, 1},
    {367, &RotationSettings::background, 0xFFFFFF, SlotRule::colour},
};

int32_t preset_width_slot(int32_t base, int32_t extra, int32_t i) {
    // Two slots per preset: i = 3 gives base + 4 (348 for trimming) and i = 7 gives extra + 2
    // (388). i is expected in 1-8.
    return i <= 5 ? base + 2 * (i - 1) : extra + 2 * (i - 6);
}

int32_t parse_preset_value(const std::u16string& text) {
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + (c - u'0');
        // Saturating at 10000 keeps the running value bounded however many digits follow: "123456"
        // reaches 10000 at its fifth digit, stays there, and returns 9999.
        if (value > kPresetMaxValue) value = kPresetMaxValue + 1;
    }
    return value > kPresetMaxValue ? kPresetMaxValue : static_cast<int32_t>(value);
}

void store_ratio_preset(TransformPresets* presets, int32_t i, int32_t width, int32_t height) {
    if (!in_preset_range(i)) return;
    // (16, 0) is stored here as (0, 0), while store_size_preset keeps it as (16, 0).
    const bool keep = width > 0 && height > 0;
    presets->widths[i] = keep ? width : 0;
    presets->heights[i] = keep ? height : 0;
}

void store_size_preset(TransformPresets* presets, int32_t i, int32_t width, int32_t height) {
    if (!in_preset_range(i)) return;
    presets->widths[i] = width > 0 ? width : 0;
    presets->heights[i] = height > 0 ? height : 0;
}

bool preset_is_ratio(const TransformPresets& presets, int32_t i) {
    return in_preset_range(i) && presets.widths[i] > 0 && presets.heights[i] > 0;
}

std::u16string ratio_preset_text(const TransformPresets& presets, int32_t i) {
    if (!preset_is_ratio(presets, i)) return u"-";
    return number_text(presets.widths[i]) + u":" + number_text(presets.heights[i]);
}

std::u16string size_preset_text(const TransformPresets& presets, int32_t i) {
    if (!in_preset_range(i)) return u"-";
    const int32_t w = presets.widths[i], h = presets.heights[i];
    if (w <= 0 && h <= 0) return u"-";
    std::u16string text;
    if (w > 0) text += u"W:" + number_text(w) + u" ";
    if (h > 0) text += u"H:" + number_text(h);
    return text;
}

std::u16string ratio_dialog_text(const TransformPresets& presets, int32_t i, bool height) {
    if (!preset_is_ratio(presets, i)) return u"";
    return number_text(height ? presets.heights[i] : presets.widths[i]);
}

std::u16string size_dialog_text(const TransformPresets& presets, int32_t i, bool height) {
    if (!in_preset_range(i)) return u"";
    const int32_t v = height ? presets.heights[i] : presets.widths[i];
    return v > 0 ? number_text(v) : u"";
}

int32_t round_half_out(double value) {
    // Rounds the magnitude and restores the sign: 2.5 gives 3 and -2.5 gives -3.
    const double r = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
    // The negated comparisons also catch NaN, which gives INT32_MIN; values past the int32 range
    // saturate before the cast.
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(r);
}

int32_t trimming_hit_zone(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t m = kHitMargin;
    if (!(left - m < x && x < right + m && top - m < y && y < bottom + m)) return 0;
    // Corners are tested before edges and left before right, so in a frame narrower than twice the
    // margin a point near both sides counts as left. Example: with frame 100..300 by 100..200,
    // point (95, 102) is near both left and top, giving zone 5.
    const bool near_left = x<left + m, near_right = x> right - m;
    const bool near_top = y<top + m, near_bottom = y> bottom - m;
    if (near_left) return near_top ? 5 : near_bottom ? 8 : 1;
    if (near_right) return near_top ? 6 : near_bottom ? 7 : 3;
    return near_top ? 2 : near_bottom ? 4 : 9;
}

SplitLength ratio_split_length(int32_t length, int32_t ratio_w, int32_t ratio_h) {
    // Presets are clamped to 0..9999 on read, yet a pair summing to zero must never divide.
    const int64_t sum = int64_t{ratio_w} + ratio_h;
    if (ratio_w <= 0 || ratio_h <= 0 || sum <= 0) return {};
    // Each part is rounded on its own, so the parts need not add up to the length: 350 at 4:3
    // gives 200 and 150, but 5 at 1:1 gives 3 and 3.
    return {round_half_out(double(length) * ratio_w / double(sum)),
            round_half_out(double(length) * ratio_h / double(sum))};
}

Span place_span(int32_t centre, int32_t t, int32_t limit) {
    Span s;
    // high - low is t, and for odd t the extra point goes to the low side: centre 50 and t 11 give
    // 44..55.
    s.low = centre - (t - (t >> 1));
    s.high = centre + (t >> 1);
    // The left end is fixed first, so a span longer than the image ends, after the right-end
    // shift, with a negative low and fits false.
    if (s.low < 0) {
        s.low = 0;
        s.high = t;
    }
    if (s.high >= limit) {
        s.low -= s.high - (limit - 1);
        s.high = limit - 1;
    }
    s.fits = s.low >= 0;
    return s;
}

bool ratio_corner(int32_t zone, int32_t x, int32_t y, const TrimRect& r, int32_t ratio_w, int32_t ratio_h,
                  int32_t width, int32_t height, int32_t* corner_x, int32_t* corner_y) {
    int32_t length = 0, fixed_x = 0, fixed_y = 0, sx = 1, sy = 1;
    switch (zone) {
        // The drag length is the horizontal plus vertical distance from the opposite, fixed
        // corner; sx and sy point from that corner towards the dragged one, both negative for the
        // top-left zone.
        case 5: length = (r.x2 - x) + (r.y2 - y), fixed_x = r.x2, fixed_y = r.y2, sx = -1, sy = -1; break;
        case 6: length = (x - r.x1) + (r.y2 - y), fixed_x = r.x1, fixed_y = r.y2, sy = -1; break;
        case 7: length = (x - r.x1) + (y - r.y1), fixed_x = r.x1, fixed_y = r.y1; break;
        case 8: length = (r.x2 - x) + (y - r.y1), fixed_x = r.x2, fixed_y = r.y1, sx = -1; break;
        default: return false;
    }
    if (ratio_w <= 0 || ratio_h <= 0) return false;
    const SplitLength part = ratio_split_length(length, ratio_w, ratio_h);
    const int32_t cx = fixed_x + sx * part.w, cy = fixed_y + sy * part.h;
    if (cx < 0 || cy < 0 || cx > width - 1 || cy > height - 1) return false;
    *corner_x = cx;
    *corner_y = cy;
    return true;
}

TrimRect move_trim_rect(const TrimRect& r, int32_t dx, int32_t dy, int32_t width, int32_t height) {
    TrimRect out = r;
    // The size is kept, so a move past an edge pins that edge: x1 10, x2 60 and dx -30 give 0..50.
    const int32_t wo = r.x2 - r.x1, ho = r.y2 - r.y1;
    if (r.x1 + dx < 0) {
        out.x1 = 0, out.x2 = wo;
    } else if (r.x2 + dx > width - 1) {
        out.x1 = width - 1 - wo, out.x2 = width - 1;
    } else {
        out.x1 = r.x1 + dx, out.x2 = r.x2 + dx;
    }
    if (r.y1 + dy < 0) {
        out.y1 = 0, out.y2 = ho;
    } else if (r.y2 + dy > height - 1) {
        out.y1 = height - 1 - ho, out.y2 = height - 1;
    } else {
        out.y1 = r.y1 + dy, out.y2 = r.y2 + dy;
    }
    return out;
}

int32_t resize_limit(int32_t image_size) {
    const int64_t twice = 2 * int64_t{image_size};
    return twice > 25000 ? 25000 : static_cast<int32_t>(twice);
}

int32_t resize_follow(int32_t value, int32_t image_this, int32_t image_other, int32_t other_limit) {
    if (image_this <= 0) return 1;
    // Example: 800 typed for an image 1600 wide and 1200 high gives 600.
    int32_t v = round_half_out(double(value) * image_other / image_this);
    if (v < 1) v = 1;
    if (v > other_limit) v = other_limit;
    return v;
}

int32_t resize_percent(int32_t value, int32_t image_size) {
    return image_size > 0 ? round_half_out(double(value) * 100 / image_size) : 100;
}

int32_t resize_from_percent(int32_t image_size, int32_t percent) {
    const int32_t v = round_half_out(double(image_size) * percent / 100);
    return v < 1 ? 1 : v;
}

bool parse_angle_text(const std::u16string& text, int32_t* tenths) {
    // Only a plain decimal is a number here: the C library would also read hexadecimal and
    // spelled-out infinities.
    const std::u16string head = text.substr(0, 8);
    size_t i = 0;
    while (i < head.size() && (head[i] == u' ' || head[i] == u'\t')) ++i;
    std::string number;
    if (i < head.size() && (head[i] == u'+' || head[i] == u'-')) number.push_back(char(head[i++]));
    // OR-ing with 0x20 lowercases ASCII letters, so "INF" and "NaN" are refused like "inf", after
    // a sign too.
    auto lower = [&](size_t at) { return at < head.size() ? char16_t(head[at] | 0x20) : u'\0'; };
    if ((lower(i) == u'i' && lower(i + 1) == u'n' && lower(i + 2) == u'f') ||
        (lower(i) == u'n' && lower(i + 1) == u'a' && lower(i + 2) == u'n'))
        return false;
    auto digits = [&] {
        size_t n = 0;
        while (i < head.size() && head[i] >= u'0' && head[i] <= u'9') number.push_back(char(head[i++])), ++n;
        return n;
    };
    // Digits before and after one point: "." has no mantissa and reads as 0, and "0x1A" stops at
    // the x and reads as 0.
    size_t mantissa = digits();
    if (i < head.size() && head[i] == u'.') {
        number.push_back('.');
        ++i;
        mantissa += digits();
    }
    double value = 0;
    if (mantissa > 0) {
        // An exponent counts only with digits after it: "12e" or "12e+" rolls back to "12".
        if (i < head.size() && (head[i] == u'e' || head[i] == u'E')) {
            const std::string kept = number;
            const size_t at = i;
            number.push_back('e');
            ++i;
            if (i < head.size() && (head[i] == u'+' || head[i] == u'-')) number.push_back(char(head[i++]));
            if (digits() == 0) {
                number = kept;
                i = at;
            }
        }
        value = std::strtod(number.c_str(), nullptr);
    }
    // Example: "12.34" becomes 123.4 and then 123; "-200" becomes -2000 and is clamped to -1800;
    // "1e300" fails the magnitude test, and "1e999", which strtod reads as infinity, fails the
    // finiteness test.
    const double scaled = value * 10.0;
    // The tenths must be a number the stored angle's integer could hold before the clamp makes
    // them an angle; beyond that the text names no angle.
    if (!std::isfinite(scaled) || !(std::fabs(scaled) < 2147483648.0)) return false;
    const double clamped = scaled < -kAngleLimit ? -kAngleLimit : scaled > kAngleLimit ? kAngleLimit : scaled;
    *tenths = round_half_out(clamped);
    return true;
}

std::u16string format_degrees(double degrees) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", degrees);
    return ascii(buffer);
}

std::u16string format_tenths(int32_t tenths) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", tenths / 10.0);
    return ascii(buffer);
}

std::u16string format_angle(int32_t stored) {
    return format_tenths(signed_angle(stored));
}

int32_t stored_angle(int32_t signed_tenths) {
    // Negative tenths wrap by a full turn: -450 is stored as 3150 and signed_angle turns 3150 back
    // into -450; 1800 maps to itself both ways, so -1800 comes back as 1800.
    return signed_tenths < 0 ? signed_tenths + 3600 : signed_tenths;
}

int32_t signed_angle(int32_t stored) {
    return stored > 1800 ? stored - 3600 : stored;
}

bool reference_line_angle(int32_t dx, int32_t dy, int32_t line_mode, int32_t stored, double* degrees) {
    // Mode 1 turns the line a quarter turn, so a vertical reference line is measured as a
    // horizontal one.
    const int32_t x = line_mode == 0 ? dx : -dy;
    const int32_t y = line_mode == 0 ? dy : dx;
    if (std::abs(x) < 9 && std::abs(y) < 9) return false;
    const double phi = std::atan2(double(y), double(x)) * 180.0 / kPi;
    // The difference is brought into -180..180 and then into -90..90, since a line drawn either
    // way round gives the same direction. Example: stored 0 and a line (100, 10) give phi about
    // 5.7 and a correction of about -5.7.
    double d = stored / 10.0 - phi;
    if (d > 180) {
        d -= 360;
    } else if (d < -180) {
        d += 360;
    }
    if (d > 90) {
        d -= 180;
    } else if (d < -90) {
        d += 180;
    }
    *degrees = d;
    return true;
}

RotatedSize rotated_size(int32_t width, int32_t height, int32_t stored) {
    const double theta = stored / 10.0 * kPi / 180.0;
    const double c = std::fabs(std::cos(theta)), s = std::fabs(std::sin(theta));
    // The +5 adds the same margin on both axes: stored 0 on a 100 by 50 image gives 105 by 55.
    return {static_cast<int32_t>(std::floor(width * c + height * s)) + 5,
            static_cast<int32_t>(std::floor(width * s + height * c)) + 5};
}

int32_t next_orientation_state(int32_t state, int32_t type) {
    // Rows are states 0-5 and columns are types 1-5: state 0 with type 3 gives 3, and a -1 entry
    // marks an operation with no next state from that state.
    static const int8_t kTable[6][5] = {
        {1, 2, 3, 4, 5},   {2, 3, 0, -1, -1}, {3, 0, 1, 5, 4},
        {0, 1, 2, -1, -1}, {-1, 5, -1, 0, 2}, {-1, 4, -1, 2, 0},
    };
    if (state < 0 || state > 5 || type < 1 || type > 5) return -1;
    return kTable[state][type - 1];
}
