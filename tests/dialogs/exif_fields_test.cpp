// The twelve Exif display texts and the clipboard text built from them.
#include "dialogs/core/exif_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/core/dialog_texts.h"

namespace {

// Widens each byte through unsigned char, so bytes 0x80 to 0xFF become U+0080 to U+00FF rather
// than sign-extended values. It is the byte-to-text converter handed to format_exif_fields.
std::u16string latin1(const char* bytes, size_t count) {
    std::u16string out;
    for (size_t i = 0; i < count; ++i) out += char16_t(static_cast<unsigned char>(bytes[i]));
    return out;
}

// Wrapping the array in a struct lets format return it by value, and the empty initialiser starts
// every row as an empty string.
struct Texts {
    char16_t t[kExifFieldCount][kExifFieldChars] = {};
};

// Runs the formatter over a fresh, all-empty Texts, so a row the formatter leaves alone reads as
// "".
Texts format(const ExifSummary& s) {
    Texts texts;
    format_exif_fields(s, latin1, texts.t);
    return texts;
}

// memset clears every member, including the byte strings, so each test sets only the fields it
// checks and all the others read as absent.
ExifSummary zeroed() {
    ExifSummary s;
    std::memset(&s, 0, sizeof s);
    return s;
}

TEST(ExifFields, FormatsEachRow) {
    ExifSummary s = zeroed();
    std::strcpy(s.maker, "Maker Co.");
    std::strcpy(s.model, "Model 7");
    s.exposure_numerator = 10;
    s.exposure_denominator = 1250;
    s.f_number_numerator = 56;
    s.f_number_denominator = 10;
    s.exposure_program = 3;
    s.iso_speed = 400;
    s.exposure_bias_numerator = -2;
    s.exposure_bias_denominator = 3;
    s.metering_mode = 5;
    s.flash = 0x19;
    s.focal_length_numerator = 185;
    s.focal_length_denominator = 10;
    s.max_aperture_numerator = 4;  // APEX 4: f/4.0
    s.max_aperture_denominator = 1;
    std::strcpy(s.date_time_original, "2010:05:01 13:45:10");
    const Texts t = format(s);
    const std::u16string expected[kExifFieldCount] = {
        u"Maker Co.", u"Model 7",  u"1/125秒", u"5.6",    u"絞り優先AE", u"400",
        u"-0.7",      u"分割測光", u"ON",      u"18.5mm", u"4.0",        u"2010:05:01 13:45:10"};
    for (int i = 0; i < kExifFieldCount; ++i) EXPECT_EQ(std::u16string(t.t[i]), expected[i]) << "row " << i;
}

TEST(ExifFields, AbsentValuesAndEdges) {
    const Texts empty = format(zeroed());
    // With every field zero, only the flash row (OFF) and the focal-length row (its bare unit) are
    // not empty.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11}) EXPECT_EQ(std::u16string(empty.t[i]), u"") << "row " << i;
    EXPECT_EQ(std::u16string(empty.t[8]), u"OFF");
    EXPECT_EQ(std::u16string(empty.t[9]), u"mm");

    struct Exposure {
        uint32_t n, d;
        std::u16string text;
    };
    // A second or longer never shows "1/0".
    const Exposure exposures[] = {{1, 60, u"1/60秒"}, {10, 1250, u"1/125秒"}, {1, 1, u"1秒"},
                                  {30, 1, u"30秒"},   {15, 10, u"1.5秒"},     {0, 10, u""},
                                  {10, 0, u""},       {3, 7, u"1/2秒"}};
    // Traced cases: 15/10 is over a second and reads 1.5秒, and 3/7 reads 1/2秒 because 7/3 ≈ 2.33
    // gives the whole denominator 2. A zero numerator or a zero denominator yields an empty row.
    for (const Exposure& e : exposures) {
        ExifSummary s = zeroed();
        s.exposure_numerator = e.n;
        s.exposure_denominator = e.d;
        EXPECT_EQ(std::u16string(format(s).t[2]), e.text) << e.n << "/" << e.d;
    }

    struct Aperture {
        uint32_t n, d;
        std::u16string text;
    };
    // f = 2^(Av/2): Av 1 is f/1.4, Av 3 f/2.8, 4.97 (497/100) f/5.6, 6 f/8.0.
    for (const Aperture& a : {Aperture{1, 1, u"1.4"}, Aperture{3, 1, u"2.8"}, Aperture{497, 100, u"5.6"},
                              Aperture{6, 1, u"8.0"}, Aperture{0, 1, u"1.0"}}) {
        // Av 0 gives 2^0 = 1, shown as 1.0 rather than as an empty row.
        ExifSummary s = zeroed();
        s.max_aperture_numerator = a.n;
        s.max_aperture_denominator = a.d;
        EXPECT_EQ(std::u16string(format(s).t[10]), a.text) << a.n << "/" << a.d;
    }

    // Codes outside the known sets, exposure program 9 and metering mode 255, give empty rows.
    // Flash 0x10 reads OFF, and bias 1/3 ≈ 0.333 reads 0.3.
    ExifSummary s = zeroed();
    s.flash = 0x10;
    s.exposure_program = 9;
    s.metering_mode = 255;
    s.exposure_bias_numerator = 1;
    s.exposure_bias_denominator = 3;
    const Texts t = format(s);
    EXPECT_EQ(std::u16string(t.t[8]), u"OFF");
    EXPECT_EQ(std::u16string(t.t[4]), u"");
    EXPECT_EQ(std::u16string(t.t[7]), u"");
    EXPECT_EQ(std::u16string(t.t[6]), u"0.3");
}

// The maker bytes run to their end with no terminator. The expected 63 Ms and the intact model row
// show that the text stops within the maker's own bytes and the row limit.
TEST(ExifFields, FullFieldsStayWithinTheirBytesAndTheTextLimit) {
    ExifSummary s = zeroed();
    std::memset(s.maker, 'M', sizeof s.maker);  // no terminator: the model follows in memory
    std::strcpy(s.model, "model");
    const Texts t = format(s);
    EXPECT_EQ(std::u16string(t.t[0]), std::u16string(63, u'M'));
    EXPECT_EQ(std::u16string(t.t[1]), u"model");
}

// Each of the twelve rows is label, ASCII colon and value, ended by a bare "\n" with no "\r". An
// empty value leaves only the label and colon, and the zeroed focal length still shows "mm".
TEST(ExifFields, ClipboardTextHasTwelveLabelledLines) {
    ExifSummary s = zeroed();
    s.iso_speed = 200;
    const Texts t = format(s);
    const std::u16string text = exif_clipboard_text(t.t);
    size_t lines = 0;
    for (char16_t c : text) lines += c == u'\n';
    EXPECT_EQ(lines, 12u);
    EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
    EXPECT_EQ(text.back(), u'\n');
    EXPECT_EQ(text.substr(0, 6), u"メーカー:\n");
    EXPECT_NE(text.find(u"\nISO感度:200\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\n焦点距離:mm\n"), std::u16string::npos);
}

}  // namespace
