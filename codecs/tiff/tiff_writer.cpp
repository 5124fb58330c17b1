// Uncompressed little-endian TIFF writer: one IFD, one strip; 1-bit or 8-bit grey, 4- or 8-bit
// palette, or RGB with 8 or 16 bits per sample.
#include <cstring>
#include <memory>
#include <new>

#include "codecs/conversion.h"
#include "codecs/pixel_memory.h"
#include "codecs/tiff/tiff.h"

namespace {

// Records the code in the context and returns false, so each failing step can end in a single
// return statement.
bool fail(TiffWriterContext* c, int32_t code) {
    set_codec_error(c, code);
    return false;
}

// Where the single IFD puts its data: the colour-map value count covers the red, green and blue
// runs together, so 48 for 16 entries and 768 for 256.
struct Layout {
    int32_t photometric;
    int32_t entries;
    uint32_t x_resolution;
    uint32_t y_resolution;
    uint32_t colour_map;  // 0 when none
    uint32_t colour_map_values;
    // Offset of the pixel data, which is also the header's total length in bytes.
    uint32_t strip;
};

// Offsets follow from the 8-byte header, the 2-byte entry count, 12 bytes per entry and the 4-byte
// next-IFD link: 11 entries end at 146, and the two 8-byte rationals then put the strip at 162.
// With 12 entries they start at 158, and a 4-bit colour map of 48 shorts ends at 174 + 96 = 270.
// Any other depth returns false.
bool plan(int32_t bits, bool grey, Layout* l) {
    switch (bits) {
        case 1: *l = {1, 11, 146, 154, 0, 0, 162}; return true;
        case 4: *l = {3, 12, 158, 166, 174, 48, 270}; return true;
        case 8:
            *l = grey ? Layout{1, 11, 146, 154, 0, 0, 162} : Layout{3, 12, 158, 166, 174, 768, 1710};
            return true;
        case 24:
        // RGB puts its three BitsPerSample shorts at 158, so the rationals move 6 bytes on, to
        // 164.
        case 48: *l = {2, 12, 164, 172, 0, 0, 180}; return true;
        default: return false;
    }
}

// Writes little-endian values into the caller's buffer with a running count; it checks no bounds,
// so the buffer must hold the largest header.
class Bytes {
public:
    explicit Bytes(uint8_t* p) : p_(p) {}
    void u16(uint32_t v) {
        p_[n_++] = static_cast<uint8_t>(v);
        p_[n_++] = static_cast<uint8_t>(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // One 12-byte IFD entry: tag, type, count, and a 4-byte value or offset; a SHORT value lands
    // in the low two bytes, which come first in little-endian order.
    void entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    }
    size_t size() const { return n_; }

private:
    uint8_t* p_;
    size_t n_ = 0;
};

// Bytes per stored row: rows of 1- and 4-bit images start on a byte boundary.
int64_t row_bytes(int32_t width, int32_t bits) {
    // For a width of 10, 1 bit gives (10 + 7) / 8 = 2 bytes and 4 bits give (40 + 7) / 8 = 5.
    return (static_cast<int64_t>(width) * bits + 7) / 8;
}

// Fills the strip, top row first, from the source rows (bottom-up) by target layout.
bool fill_strip(TiffWriterContext* c, const Layout& l, RgbQuad* source_palette, const uint8_t* source,
                RgbQuad* palette) {
    const int32_t w = c->conversion.width;
    const int32_t h = c->conversion.height;
    const int32_t target = c->conversion.target_bits;
    const int64_t out_row = row_bytes(w, target);
    uint8_t* strip = c->strip_buffer;
    auto out = [&](int32_t y) { return strip + static_cast<int64_t>(y) * out_row; };

    if (l.photometric == 2) {
        const int32_t s = c->conversion.source_bits;
        // 48-bit output needs 48-bit input; each pixel's six bytes are B, G, R with little-endian
        // 16-bit samples, reordered to R, G, B without changing the byte order inside a sample.
        if (target == 48) {
            if (s != 48) return fail(c, kCodecSaveFailed);
            const int64_t src_stride = stride_for_depth(w, 48);
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* p = source + static_cast<int64_t>(h - 1 - y) * src_stride;
                uint8_t* d = out(y);
                for (int32_t x = 0; x < w; ++x, p += 6, d += 6) {
                    d[0] = p[4], d[1] = p[5], d[2] = p[2], d[3] = p[3], d[4] = p[0], d[5] = p[1];
                }
            }
            return true;
        }
        const uint8_t* rows = source;
        PixelBuffer work;
        int32_t step = 3, high = 0;
        if (s == 8) {
            // Expanded through the palette into a 24-bit work copy first.
            const int32_t keep = c->conversion.target_bits;
            c->conversion.target_bits = 24;
            compute_row_sizes(&c->conversion);
            if (!c->conversion.size_overflow) work.reset(alloc_pixels(c->conversion.image_bytes));
            bool ok =
                work && convert_pixel_depth(nullptr, work.get(), &c->conversion, source_palette, source);
            c->conversion.target_bits = keep;
            // A failed or overflowing allocation leaves work empty and ok false, so this check
            // comes first and reports no memory rather than a save failure.
            if (!work) return fail(c, kCodecNoMemory);
            if (!ok) return fail(c, kCodecSaveFailed);
            rows = work.get();
        } else if (s == 48) {
            step = 6;
            high = 1;  // the high byte of each little-endian 16-bit sample
        } else if (s != 24) {
            return fail(c, kCodecSaveFailed);
        }
        const int64_t src_stride = stride_for_depth(w, s == 48 ? 48 : 24);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* p = rows + static_cast<int64_t>(h - 1 - y) * src_stride + high;
            uint8_t* d = out(y);
            // With step 3 and high 0, a pixel's B, G, R bytes go out as p[2], p[1], p[0]; with
            // step 6 and high 1 they come from bytes 5, 3 and 1, the high bytes of R, G and B, so
            // 48-bit input becomes 24-bit.
            for (int32_t x = 0; x < w; ++x, p += step, d += 3) {
                d[0] = p[2 * step / 3];
                d[1] = p[step / 3];
                d[2] = p[0];
            }
        }
        return true;
    }

    // The grey converter writes rows of exactly w bytes, bottom-up, which is also out_row at 8
    // bits, so each row copies whole.
    if (l.photometric == 1 && target == 8) {
        const PixelBuffer grey(alloc_pixels(static_cast<int64_t>(w) * h));
        if (!grey) return fail(c, kCodecNoMemory);
        const bool ok = convert_to_8bit_grey(&c->conversion, source_palette, source, grey.get());
        if (ok)
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(out(y), grey.get() + static_cast<int64_t>(h - 1 - y) * w, static_cast<size_t>(w));
        return ok ? true : fail(c, kCodecSaveFailed);
    }

    // 1-bit grey, 4- and 8-bit palette: the converter's bottom-up rows, then repacked top first.
    compute_row_sizes(&c->conversion);
    // Overflow in the row sizes is reported as no memory, the same as a failed allocation.
    const PixelBuffer work(c->conversion.size_overflow ? nullptr : alloc_pixels(c->conversion.image_bytes));
    if (!work) return fail(c, kCodecNoMemory);
    // The converter also fills palette, which becomes the colour map and decides the 1-bit
    // inversion below.
    if (!convert_pixel_depth(palette, work.get(), &c->conversion, source_palette, source))
        return fail(c, kCodecSaveFailed);
    if (target == 1) {
        // BlackIsZero: a set bit must be the lighter of the two entries.
        const bool invert = grey_of_entry(palette[0]) > grey_of_entry(palette[1]);
        // For width 10, 10 % 8 = 2 bits are used in the last byte, and 0xFF00 >> 2 = 0x3FC0
        // truncates to the mask 0xC0; the mask also clears padding that the inversion set.
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* p = work.get() + static_cast<int64_t>(h - 1 - y) * c->conversion.stride;
            uint8_t* d = out(y);
            for (int64_t i = 0; i < out_row; ++i) d[i] = invert ? static_cast<uint8_t>(~p[i]) : p[i];
            // Bits past the width stay zero.
            if (w % 8) d[out_row - 1] &= static_cast<uint8_t>(0xFF00 >> (w % 8));
        }
    } else {
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(out(y), work.get() + static_cast<int64_t>(h - 1 - y) * c->conversion.stride,
                        static_cast<size_t>(out_row));
        // An odd width leaves a half byte past the last pixel, and its low nibble is cleared.
        if (target == 4 && (w & 1))
            for (int32_t y = 0; y < h; ++y) out(y)[out_row - 1] &= 0xF0;
    }
    return true;
}

}  // namespace

// Frees any strip buffer, clears the handles and zeroes every option, so the conversion record and
// options must be set after this call, as write_tiff does.
void tiff_writer_reset(TiffWriterContext* c) {
    c->free_format_buffers();
    reset_codec_handles(c);
    c->in_memory = 0;
    c->state = {};
}

bool write_tiff_file(const std::u16string& path, TiffWriterContext* c, RgbQuad* source_palette,
                     const uint8_t* source_bits) {
    // The output is opened first, and later failures leave it for tiff_writer_release to close.
    if (!open_codec_output(c, path)) return fail(c, kCodecCreateFailed);
    Layout l;
    if (!plan(c->conversion.target_bits, c->state.grey != 0, &l)) return fail(c, kCodecCreateFailed);
    if (c->conversion.width < 1 || c->conversion.height < 1) return fail(c, kCodecSaveFailed);
    const int32_t bits = c->conversion.target_bits;
    // For example, 10 × 3 pixels at 4 bits is 5 bytes per row × 3 rows = 15 bytes in the single
    // strip.
    const int64_t strip_size = row_bytes(c->conversion.width, bits) * c->conversion.height;
    if (strip_size > kMaxImageBytes) return fail(c, kCodecNoMemory);
    c->state.strip_size = static_cast<uint32_t>(strip_size);
    c->state.photometric = l.photometric;

    // Sized for the largest header, the 8-bit palette layout, whose colour map ends at 1710.
    uint8_t head[1710];
    std::memset(head, 0, sizeof head);
    Bytes b(head);
    // 0x4949 ("II") marks little-endian order, 42 is the TIFF magic number, and the first IFD
    // follows at offset 8.
    b.u16(0x4949);
    b.u16(42);
    b.u32(8);
    b.u16(static_cast<uint32_t>(l.entries));
    const bool rgb = l.photometric == 2;
    b.entry(256, 4, 1, static_cast<uint32_t>(c->conversion.width));
    b.entry(257, 4, 1, static_cast<uint32_t>(c->conversion.height));
    // RGB's count of 3 doesn't fit in the entry, so its value is the offset 158 of the three
    // shorts written after the IFD; otherwise the value is the depth itself.
    b.entry(258, 3, rgb ? 3 : 1, rgb ? 158 : static_cast<uint32_t>(bits));
    b.entry(259, 3, 1, 1);
    b.entry(262, 3, 1, static_cast<uint32_t>(l.photometric));
    b.entry(273, 4, 1, l.strip);
    if (rgb) b.entry(277, 3, 1, 3);
    b.entry(278, 4, 1, static_cast<uint32_t>(c->conversion.height));
    b.entry(279, 4, 1, c->state.strip_size);
    b.entry(282, 5, 1, l.x_resolution);
    b.entry(283, 5, 1, l.y_resolution);
    // Resolution unit 2 is inches, matching the rationals below in dots per inch.
    b.entry(296, 3, 1, 2);
    if (l.colour_map) b.entry(320, 3, l.colour_map_values, l.colour_map);
    // No further IFD.
    b.u32(0);
    if (rgb)
        for (int i = 0; i < 3; ++i) b.u16(static_cast<uint32_t>(bits / 3));
    // Pixels per metre times 0.0254 is dots per inch.
    b.u32(static_cast<uint32_t>(c->state.x_pixels_per_metre) * 254u);
    // For example, 3780 pixels per metre gives 960120 / 10000, about 96 dots per inch.
    b.u32(10000);
    b.u32(static_cast<uint32_t>(c->state.y_pixels_per_metre) * 254u);
    b.u32(10000);

    // Freed below after the write; if filling fails first, it stays in the context for
    // free_format_buffers.
    c->strip_buffer = alloc_pixels(strip_size);
    if (!c->strip_buffer) return fail(c, kCodecNoMemory);
    RgbQuad palette[256] = {};
    if (!fill_strip(c, l, source_palette, source_bits, palette)) return false;
    // The colour map is appended only after fill_strip, because the converter chooses the palette.
    // Each 8-bit component widens to 16 bits by shifting, all reds come before all greens and
    // blues, and b.size() then equals l.strip.
    if (l.colour_map) {
        const int32_t n = static_cast<int32_t>(l.colour_map_values / 3);
        for (int32_t i = 0; i < n; ++i) b.u16(static_cast<uint32_t>(palette[i].red) << 8);
        for (int32_t i = 0; i < n; ++i) b.u16(static_cast<uint32_t>(palette[i].green) << 8);
        for (int32_t i = 0; i < n; ++i) b.u16(static_cast<uint32_t>(palette[i].blue) << 8);
    }
    const bool ok = write_output(c, head, b.size()) &&
                    write_output(c, c->strip_buffer, c->state.strip_size) && flush_output(c);
    // Set to null so that the release doesn't free it a second time.
    free_pixels(c->strip_buffer);
    c->strip_buffer = nullptr;
    if (!ok) return fail(c, kCodecSaveFailed);
    // Returns false even when every call here succeeded, if the context's output_failed flag is
    // set.
    return !c->output_failed;
}

void TiffWriterContext::free_format_buffers() {
    free_pixels(strip_buffer);
    strip_buffer = nullptr;
}

void tiff_writer_release(TiffWriterContext* c) {
    c->free_format_buffers();
    close_codec_files(c);
}

// A failed context allocation returns only the no-memory error. The reset comes before the
// conversion and options, because it zeroes the options.
WriteResult write_tiff(const std::u16string& path, const WriterImage& image, const TiffWriteOptions& options,
                       OutputMaker* maker) {
    WriteResult result;
    std::unique_ptr<TiffWriterContext> c(new (std::nothrow) TiffWriterContext());
    if (!c) {
        result.error = kCodecNoMemory;
        return result;
    }
    init_codec_context(c.get(), 0);
    tiff_writer_reset(c.get());
    set_writer_conversion(&c->conversion, image, options.target_bits, options.dither_mode);
    c->state.grey = options.grey ? 1 : 0;
    c->state.x_pixels_per_metre = options.x_pixels_per_metre;
    c->state.y_pixels_per_metre = options.y_pixels_per_metre;
    c->output_maker = maker;
    // The writer only reads the palette; its type is the conversion's.
    result.ok = write_tiff_file(path, c.get(), const_cast<RgbQuad*>(image.palette), image.rows);
    // The error is read before the release, and a failed file is discarded before the release
    // closes it.
    result.error = c->error;
    if (!result.ok) c->output_file.discard();
    tiff_writer_release(c.get());
    return result;
}
