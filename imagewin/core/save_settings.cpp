/*
 * Implements the save settings' pure rules. It tells whether a shown save preview still matches
 * the settings, clamps and parses what the save bar's controls commit, and maps each format to its
 * label, extension and bit-depth list. It also builds the save dialog's filter, renames a typed
 * file name to the chosen format, cuts multibyte text at a byte limit and copies preview rows onto
 * a canvas. rebuild_bit_depth and choose_bit_depth both index the lists that bit_depth_items
 * returns, so a change to one of those lists must be matched in the other two functions.
 * name_for_save_format chains name_as_written, save_format_named_by, save_format_fits_name and
 * strip_extension.
 */
#include "imagewin/core/save_settings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "codecs/file_type.h"
#include "common/stride.h"

namespace {

// Field-by-field equality of the stored settings; a field left out here would not make a shown
// preview stale when it changes.
bool same_stored(const SaveSettings& a, const SaveSettings& b) {
    return a.save_format == b.save_format && a.target_bits == b.target_bits && a.greyscale == b.greyscale &&
           a.dither_mode == b.dither_mode && a.interlace == b.interlace &&
           a.png_compression == b.png_compression && a.write_gamma == b.write_gamma && a.gamma == b.gamma &&
           a.transparent_colour == b.transparent_colour && a.png_filter == b.png_filter &&
           a.jpeg_quality == b.jpeg_quality && a.jpeg_sampling == b.jpeg_sampling &&
           a.progressive == b.progressive && a.jpeg_markers == b.jpeg_markers && a.jpeg_trim == b.jpeg_trim &&
           a.jpeg_size_limit_on == b.jpeg_size_limit_on && a.jpeg_size_limit_kb == b.jpeg_size_limit_kb;
}

bool same_display(const SaveDisplayOptions& a, const SaveDisplayOptions& b) {
    return a.apply_transparency == b.apply_transparency && a.use_file_background == b.use_file_background &&
           a.background_colour == b.background_colour && a.gamma_enabled == b.gamma_enabled &&
           a.display_gamma_x1000 == b.display_gamma_x1000;
}

// Indexed by SaveFormat, in the same order as kExtensions; format_in_range guards every lookup.
constexpr const char16_t* kFormatLabels[kSaveFormatCount] = {u"BMP",  u"PNG", u"JPEG",
                                                             u"TIFF", u"GIF", u"JPEG/TRANS"};
constexpr const char16_t* kExtensions[kSaveFormatCount] = {u".bmp", u".png", u".jpg",
                                                           u".tif", u".gif", u".jpg"};

// Each item is {label, bits, greyscale}. An item's index is the combo position that
// rebuild_bit_depth returns, so reordering a list breaks that mapping.
constexpr BitDepthItem kBmpDepths[] = {
    {u"24bit(ﾌﾙｶﾗｰ)", 24, 0}, {u"8bit(256色)", 8, 0}, {u"4bit(16色)", 4, 0}, {u"1bit(2色)", 1, 0}};
constexpr BitDepthItem kPngDepths[] = {{u"24bit(ﾌﾙｶﾗｰ)", 24, 0}, {u"8bit(256色)", 8, 0},
                                       {u"4bit(16色)", 4, 0},    {u"2bit(4色)", 2, 0},
                                       {u"1bit(2色)", 1, 0},     {u"8bit ｸﾞﾚｲｽｹｰﾙ", 8, 1}};
constexpr BitDepthItem kJpegDepths[] = {{u"24bit(ﾌﾙｶﾗｰ)", 24, 0}, {u"8bit ｸﾞﾚｲｽｹｰﾙ", 8, 1}};
constexpr BitDepthItem kTiffDepths[] = {{u"24bit(ﾌﾙｶﾗｰ)", 24, 0},
                                        {u"8bit(256色)", 8, 0},
                                        {u"4bit(16色)", 4, 0},
                                        {u"1bit(2色)", 1, 0},
                                        {u"8bit ｸﾞﾚｲｽｹｰﾙ", 8, 1}};
// Eight items, from 8 bits down to 1 bit, so item = 8 - bits, which rebuild_bit_depth relies on.
constexpr BitDepthItem kGifDepths[] = {{u"8bit(256色)", 8, 0}, {u"7bit(128色)", 7, 0}, {u"6bit(64色)", 6, 0},
                                       {u"5bit(32色)", 5, 0},  {u"4bit(16色)", 4, 0},  {u"3bit(8色)", 3, 0},
                                       {u"2bit(4色)", 2, 0},   {u"1bit(2色)", 1, 0}};

bool format_in_range(SaveFormat format) {
    return format >= 0 && format < kSaveFormatCount;
}

// BMP's and TIFF's colour items: 24, 8, 4, 1.
BitDepthState colour_depth_of_four(int32_t bits) {
    if (bits == 24) return {0, 24, 0};
    if (bits > 4) return {1, 8, 0};
    if (bits >= 3) return {2, 4, 0};
    return {3, 1, 0};
}

// Where the name inside a pair of double quotes starts and ends (spaces around them aside);
// false when the text is not quoted.
bool quoted_span(const std::u16string& text, size_t* first, size_t* last) {
    const size_t open = text.find_first_not_of(u' ');
    const size_t close = text.find_last_not_of(u' ');
    // A lone quote has close == open and is not quoted; the returned span excludes both quotes.
    if (open == std::u16string::npos || close <= open || text[open] != u'"' || text[close] != u'"')
        return false;
    *first = open + 1;
    *last = close;
    return true;
}

}  // namespace

bool same_preview_settings(const SavePreviewSettings& a, const SavePreviewSettings& b) {
    return same_stored(a.stored, b.stored) && a.transparent == b.transparent &&
           a.insert_comment == b.insert_comment && a.lossless_operation == b.lossless_operation &&
           same_display(a.display, b.display);
}

// A preview counts as current only while it is shown and was taken with exactly the settings in
// force now.
bool preview_is_current(bool shown, const SavePreviewSettings& now, const SavePreviewSettings& taken) {
    return shown && same_preview_settings(now, taken);
}

int32_t png_level_to_write(int32_t png_compression) {
    return std::clamp(png_compression, 0, 9);
}

uint32_t png_gamma_to_write(int32_t write_gamma, int32_t gamma) {
    if (!write_gamma) return 0;
    // With writing on, a zero gamma passes through as 0, while any other value below 1, negatives
    // included, is raised to 1.
    if (gamma != 0 && gamma < 1) return 1;
    return static_cast<uint32_t>(gamma);
}

// Low byte first: 0x00332211 gives 0x11, 0x22, 0x33; bits above 23 are dropped.
void transparent_colour_bytes(int32_t colour, uint8_t out[3]) {
    out[0] = static_cast<uint8_t>(colour & 0xFF);
    out[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
}

int32_t commit_png_level(int32_t value) {
    return std::clamp(value, 0, 9);
}

int32_t commit_jpeg_quality(int32_t value) {
    return std::clamp(value, 1, 100);
}

int32_t commit_size_limit(int32_t value_kb) {
    // Zero or a negative number of kilobytes becomes 1; there is no upper bound.
    return value_kb <= 0 ? 1 : value_kb;
}

// Thousandths as fixed text with three decimals: 2200 gives "2.200", 5 gives "0.005", -1500 gives
// "-1.500". The int64 magnitude keeps INT32_MIN from overflowing on negation.
std::u16string gamma_text(int32_t gamma) {
    const int64_t value = gamma;
    const int64_t magnitude = value < 0 ? -value : value;
    std::string digits = std::to_string(magnitude / 1000);
    std::string fraction = std::to_string(magnitude % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    std::u16string text = value < 0 ? u"-" : u"";
    for (char c : digits + "." + fraction) text += static_cast<char16_t>(c);
    return text;
}

GammaCommit commit_gamma(const std::u16string& text) {
    GammaCommit out;
    // An empty edit falls back to 2.200, and the text to write back is set.
    if (text.empty()) {
        out.gamma = 2200;
        out.replaced = true;
        out.text = gamma_text(2200);
        return out;
    }
    // Decimal digits read exactly: a double's 1.001 x 1000 would truncate to 1000.
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    // One sign is accepted after leading blanks; any text after the number is ignored.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t whole = 0;
    const int64_t cap = int64_t(INT32_MAX);
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        whole = std::min(cap, whole * 10 + (text[i] - u'0'));
    int64_t fraction = 0;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        // Fraction digits are weighted 100, 10, 1 and then 0, so digits past the third are
        // truncated: "1.2345" gives 1234.
        for (int64_t scale = 100; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, scale /= 10)
            fraction += (text[i] - u'0') * scale;
    }
    // Capped again, because a saturated whole part times 1000 exceeds the int32 range.
    int64_t thousandths = std::min(cap, whole * 1000 + fraction);
    if (negative) thousandths = -thousandths;
    // Non-numeric, zero and negative input all become 1 (0.001), and the text is replaced. A valid
    // value leaves `text` untouched.
    if (thousandths < 1) {
        out.gamma = 1;
        out.replaced = true;
        out.text = gamma_text(1);
        return out;
    }
    out.gamma = static_cast<int32_t>(thousandths);
    return out;
}

const char16_t* save_format_label(SaveFormat format) {
    return format_in_range(format) ? kFormatLabels[format] : u"";
}

int32_t save_format_item_count(bool image_loaded, bool jpeg_source) {
    // With a loaded image that is not JPEG, the last format (JPEG/TRANS) is left out of the list;
    // with no image every format is offered.
    return image_loaded && !jpeg_source ? kSaveFormatCount - 1 : kSaveFormatCount;
}

const BitDepthItem* bit_depth_items(SaveFormat format, int32_t* count) {
    switch (format) {
        case kSaveBmp: *count = int32_t(std::size(kBmpDepths)); return kBmpDepths;
        case kSavePng: *count = int32_t(std::size(kPngDepths)); return kPngDepths;
        case kSaveJpeg: *count = int32_t(std::size(kJpegDepths)); return kJpegDepths;
        case kSaveTiff: *count = int32_t(std::size(kTiffDepths)); return kTiffDepths;
        case kSaveGif: *count = int32_t(std::size(kGifDepths)); return kGifDepths;
        // The lossless JPEG operation offers the same two items as JPEG.
        case kSaveJpegLossless: *count = int32_t(std::size(kJpegDepths)); return kJpegDepths;
        default: *count = 0; return nullptr;
    }
}

BitDepthState rebuild_bit_depth(SaveFormat format, int32_t target_bits, int32_t greyscale,
                                int32_t source_bits) {
    switch (format) {
        case kSaveBmp: return colour_depth_of_four(target_bits);
        case kSavePng:
            // PNG items: 24 gives 0, 5-23 give 1 (8 bits), 3-4 give 2, 2 gives 3, and any other
            // value gives 4 (1 bit); greyscale overrides the depth with item 5.
            if (greyscale) return {5, 8, 1};
            if (target_bits == 24) return {0, 24, 0};
            if (target_bits > 4) return {1, 8, 0};
            if (target_bits > 2) return {2, 4, 0};
            if (target_bits == 2) return {3, 2, 0};
            return {4, 1, 0};
        case kSaveTiff:
            if (greyscale) return {4, 8, 1};
            return colour_depth_of_four(target_bits);
        case kSaveGif: {
            // For example, target 5 gives item 3 ("5bit"); out-of-range depths are clamped first.
            const int32_t bits = std::clamp(target_bits, 1, 8);
            return {8 - bits, bits, 0};
        }
        // Both JPEG kinds write what the image (or the file) is: the depth stays for the other
        // formats, and only the greyscale flag is chosen here.
        case kSaveJpeg: return {greyscale ? 1 : 0, target_bits, greyscale ? 1 : 0};
        case kSaveJpegLossless: {
            // Greyscale follows the loaded image: any known depth other than 24 selects item 1,
            // and a source_bits of 0 counts as colour.
            const bool grey = source_bits != 0 && source_bits != 24;
            return {grey ? 1 : 0, target_bits, grey ? 1 : 0};
        }
        default: return {0, target_bits, greyscale};
    }
}

bool choose_bit_depth(SaveFormat format, int32_t item, int32_t* target_bits, int32_t* greyscale) {
    int32_t count = 0;
    const BitDepthItem* items = bit_depth_items(format, &count);
    // An out-of-range item leaves both outputs unchanged.
    if (!items || item < 0 || item >= count) return false;
    *target_bits = items[item].bits;
    *greyscale = items[item].greyscale;
    return true;
}

const char16_t* save_default_extension(SaveFormat format) {
    return format_in_range(format) ? kExtensions[format] : u"";
}

std::u16string save_dialog_filter(bool jpeg_source) {
    static const char16_t* const pairs[] = {u"BMP ファイル (*.bmp)",
                                            u"*.bmp",
                                            u"PNG ファイル (*.png)",
                                            u"*.png",
                                            u"JPEG ファイル (*.jpg;*.jpeg;*.jpe)",
                                            u"*.jpg;*.jpeg;*.jpe",
                                            u"TIFF ファイル (*.tif;*.tiff)",
                                            u"*.tif;*.tiff",
                                            u"GIF ファイル (*.gif)",
                                            u"*.gif",
                                            u"JPEG/TRANS (*.jpg;*.jpeg;*.jpe)",
                                            u"*.jpg;*.jpeg;*.jpe"};
    // Twelve strings are six label/pattern pairs; without a JPEG source the last pair (JPEG/TRANS)
    // is dropped.
    const size_t count = jpeg_source ? 12 : 10;
    std::u16string filter;
    for (size_t i = 0; i < count; ++i) {
        filter += pairs[i];
        filter += u'\0';
    }
    // Every string ends in a NUL and the list in a second one, as the Windows file dialog's filter
    // list requires. The string therefore holds embedded NULs, so callers must pass data() with
    // the full length.
    filter += u'\0';
    return filter;
}

std::u16string strip_extension(const std::u16string& name) {
    const size_t dot = name.find_last_of(u'.');
    const size_t separator = name.find_last_of(u"\\/");
    // Only a dot after the last separator counts: "a.b\\name" is returned whole, while ".x"
    // becomes empty.
    if (dot == std::u16string::npos || (separator != std::u16string::npos && dot < separator)) return name;
    return name.substr(0, dot);
}

SaveFormat save_format_named_by(const std::u16string& path) {
    switch (detect_type_from_extension(path)) {
        case kFileBmp: return kSaveBmp;
        case kFilePng: return kSavePng;
        case kFileJpeg: return kSaveJpeg;
        case kFileTiff: return kSaveTiff;
        case kFileGif: return kSaveGif;
        default: return kSaveFormatNone;
    }
}

bool save_format_fits_name(SaveFormat format, const std::u16string& path) {
    const SaveFormat named = save_format_named_by(path);
    if (named == kSaveFormatNone) return false;
    // A .jpg name also fits the lossless JPEG operation.
    return named == format || (named == kSaveJpeg && format == kSaveJpegLossless);
}

std::u16string name_as_written(const std::u16string& typed) {
    size_t first = 0;
    size_t last = typed.size();
    (void)quoted_span(typed, &first, &last);  // an unquoted name is taken whole
    std::u16string name = typed.substr(first, last - first);
    const size_t separator = name.find_last_of(u"\\/");
    const size_t start = separator == std::u16string::npos ? 0 : separator + 1;
    const std::u16string part = name.substr(start);
    if (part == u"." || part == u"..") return name;
    // Trailing dots and spaces are trimmed from the last component only, so "photo.png. " gives
    // "photo.png". A component made only of them is cut back to the folder part, while "." and
    // ".." are kept.
    const size_t kept = name.find_last_not_of(u". ");
    name.resize(kept == std::u16string::npos || kept < start ? start : kept + 1);
    return name;
}

std::u16string typed_path_in_folder(const std::u16string& folder, const std::u16string& typed) {
    auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    // A drive letter ("C:...") or a leading double separator is taken as a full path, unchanged.
    if (typed.size() >= 2 && (typed[1] == u':' || (separator(typed[0]) && separator(typed[1])))) return typed;
    if (!typed.empty() && separator(typed[0]))
        return (folder.size() >= 2 && folder[1] == u':' ? folder.substr(0, 2) : std::u16string()) + typed;
    if (folder.empty()) return typed;
    return separator(folder.back()) ? folder + typed : folder + u"\\" + typed;
}

std::u16string name_for_save_format(const std::u16string& name, SaveFormat format) {
    // Names with wildcards are patterns typed into the dialog and are left alone.
    if (!format_in_range(format) || name.find_first_of(u"*?") != std::u16string::npos) return name;
    const std::u16string written = name_as_written(name);
    // Unchanged when the extension is unknown ("photo.txt") or already fits; otherwise "photo.bmp"
    // saved as PNG becomes "photo.png".
    if (save_format_named_by(written) == kSaveFormatNone || save_format_fits_name(format, written))
        return name;
    const std::u16string renamed = strip_extension(written) + kExtensions[format];
    size_t first = 0;
    size_t last = 0;
    if (!quoted_span(name, &first, &last)) return renamed;
    // The quotes and the blanks outside them are kept around the renamed text; the renamed text is
    // built from the trimmed name.
    return name.substr(0, first) + renamed + name.substr(last);
}

bool shift_jis_lead_byte(uint8_t byte) {
    // The Shift_JIS lead-byte ranges; they decide the two-byte steps in cut_at_character.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::string cut_at_character(const std::string& text, size_t limit, LeadByteTest is_lead) {
    size_t end = 0;
    while (end < text.size()) {
        // A lead byte in the last position has no trail byte and is counted as one byte.
        const size_t length = is_lead(static_cast<uint8_t>(text[end])) && end + 1 < text.size() ? 2 : 1;
        // The cut never splits a pair: with limit 3 and two double-byte characters, 2 bytes are
        // kept.
        if (end + length > limit) break;
        end += length;
    }
    return text.substr(0, end);
}

void place_preview_rows(const uint8_t* source, int32_t source_width, int32_t source_height, uint8_t* canvas,
                        int32_t canvas_width, int32_t canvas_height, int32_t bit_count) {
    const int64_t source_stride = row_stride_bytes(source_width, bit_count);
    const int64_t canvas_stride = row_stride_bytes(canvas_width, bit_count);
    // The whole canvas is cleared first, so rows and columns the source does not cover stay zero.
    std::memset(canvas, 0, size_t(canvas_stride * canvas_height));
    const int64_t pixel_bytes = bit_count / 8;
    // The rows are right-aligned: a canvas 10 pixels wider gets the source at pixel 10, and a
    // narrower canvas keeps the source's rightmost canvas_width pixels.
    const int64_t shift = int64_t(canvas_width) - source_width;
    const int32_t rows = std::min(source_height, canvas_height);
    for (int32_t y = 0; y < rows; ++y) {
        // Row y of the source goes to row y of the canvas, so with unequal heights any surplus
        // rows at the end are dropped.
        const uint8_t* from = source + y * source_stride;
        uint8_t* to = canvas + y * canvas_stride;
        if (shift >= 0)
            std::memcpy(to + shift * pixel_bytes, from, size_t(source_width * pixel_bytes));
        else
            std::memcpy(to, from - shift * pixel_bytes, size_t(canvas_width * pixel_bytes));
    }
}
