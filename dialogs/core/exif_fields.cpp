/*
 * Formats an ExifSummary into twelve fixed 64-unit UTF-16 rows in label order, then joins the rows
 * with their labels into clipboard text. Numeric rows are built as ASCII with snprintf or
 * to_string and widened, while maker, model and date go through the caller's converter. A row
 * whose denominator is zero or whose code is out of range is not written and keeps what the caller
 * cleared it to.
 */
#include "dialogs/core/exif_fields.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dialogs/core/dialog_texts.h"

namespace {

void put(char16_t* text, std::u16string_view value) {
    // Copies at most 63 units, so the terminator always fits and longer values are cut.
    const size_t n = value.size() < size_t(kExifFieldChars - 1) ? value.size() : size_t(kExifFieldChars - 1);
    for (size_t i = 0; i < n; ++i) text[i] = value[i];
    text[n] = 0;
}

std::u16string ascii(const char* s) {
    std::u16string out;
    for (; *s; ++s) out += char16_t(static_cast<unsigned char>(*s));
    return out;
}

std::u16string one_decimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return ascii(buffer);
}

// A fixed field may fill its bytes without a terminator.
std::u16string field_text(const char* bytes, size_t capacity, AnsiTextConverter convert) {
    // The length stops at capacity, so a field filled without a zero is read whole. An empty field
    // skips the converter.
    size_t n = 0;
    while (n < capacity && bytes[n] != 0) ++n;
    return n == 0 ? std::u16string() : convert(bytes, n);
}

std::u16string exposure_text(uint32_t numerator, uint32_t denominator) {
    if (numerator == 0 || denominator == 0) return {};
    // A second or longer: "1/" would need a denominator below one.
    if (numerator >= denominator) {
        // 10/2 gives "5" and 3/2 gives "1.5", each followed by the seconds unit.
        if (numerator % denominator == 0)
            return ascii(std::to_string(numerator / denominator).c_str()) + kExifSecondsUnit;
        return one_decimal(double(numerator) / double(denominator)) + kExifSecondsUnit;
    }
    // Example: 1/250 shows 250; 10/2500 shows 2500 / 10 = 250; 3/1000 shows 333 by integer
    // division.
    const uint32_t shown = numerator == 1 ? denominator : denominator / numerator;
    return u"1/" + ascii(std::to_string(shown).c_str()) + kExifSecondsUnit;
}

}  // namespace

void format_exif_fields(const ExifSummary& s, AnsiTextConverter convert, char16_t (*texts)[kExifFieldChars]) {
    put(texts[0], field_text(s.maker, sizeof s.maker, convert));
    put(texts[1], field_text(s.model, sizeof s.model, convert));
    put(texts[2], exposure_text(s.exposure_numerator, s.exposure_denominator));
    if (s.f_number_denominator != 0)
        put(texts[3], one_decimal(double(s.f_number_numerator) / double(s.f_number_denominator)));
    if (s.exposure_program >= 1 && s.exposure_program <= 8)
        put(texts[4], kExifExposurePrograms[s.exposure_program - 1]);
    if (s.iso_speed != 0) put(texts[5], ascii(std::to_string(s.iso_speed).c_str()));
    if (s.exposure_bias_denominator != 0)
        put(texts[6], one_decimal(double(s.exposure_bias_numerator) / double(s.exposure_bias_denominator)));
    if (s.metering_mode >= 1 && s.metering_mode <= 6) put(texts[7], kExifMeteringModes[s.metering_mode - 1]);
    // Only bit 0 decides the text, and the flash row is always written.
    put(texts[8], (s.flash & 1) ? kExifFlashOn : kExifFlashOff);
    std::u16string focal;
    if (s.focal_length_denominator != 0)
        focal = one_decimal(double(s.focal_length_numerator) / double(s.focal_length_denominator));
    put(texts[9], focal + kExifMillimetres);
    // The maximum aperture is stored as an APEX value Av, and the f-number is 2^(Av / 2).
    if (s.max_aperture_denominator != 0)
        put(texts[10], one_decimal(std::pow(2.0, double(s.max_aperture_numerator) /
                                                     double(s.max_aperture_denominator) / 2.0)));
    put(texts[11], field_text(s.date_time_original, sizeof s.date_time_original, convert));
}

std::u16string exif_clipboard_text(const char16_t (*texts)[kExifFieldChars]) {
    std::u16string text;
    // texts must hold kExifFieldCount rows. Every line, the last included, ends with a line feed.
    for (int i = 0; i < kExifFieldCount; ++i) {
        text += kExifFieldLabels[i];
        text += u':';
        text += texts[i];
        text += u'\n';
    }
    return text;
}
