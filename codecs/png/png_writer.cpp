// PNG writer: the whole image is filtered into one buffer, compressed by a single deflate call
// into a buffer that cannot overflow, and written as one IDAT chunk.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/conversion.h"
#include "codecs/file_io.h"
#include "codecs/png/png.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Work buffers of one write: freed on every way out.
using WorkBuffer = HeapBuffer;

// The fixed 8-byte PNG signature, which is written before IHDR.
constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Stores v big-endian. For example, 640 becomes 00 00 02 80.
void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Writes length, type, data and a CRC computed over type and data. The first write that fails
// stops the chain.
bool write_chunk(PngContext* c, const char* name, const uint8_t* data, uint32_t length) {
    const uint8_t* type = reinterpret_cast<const uint8_t*>(name);
    return write_be32(c, length) && write_output(c, type, 4) && write_output(c, data, length) &&
           write_be32(c, png_chunk_crc(c, type, length, data));
}

// These are the allocation hooks handed to zlib in compress_and_write.
voidpf zlib_alloc(voidpf, uInt items, uInt size) {
    return std::calloc(items, size);
}
void zlib_free(voidpf, voidpf address) {
    std::free(address);
}

#if defined(__SSE2__)
__m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The Paeth predictor of eight samples widened to 16 bits: left, up and upper left.
__m128i paeth8(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    // With p = a + b - c, the distance to a is |b - c|, the distance to b is |a - c|, and the
    // distance to c is |(b - c) + (a - c)|.
    const __m128i bc = _mm_sub_epi16(b, c);  // p - a
    const __m128i ac = _mm_sub_epi16(a, c);  // p - b
    const __m128i sum = _mm_add_epi16(bc, ac);
    // The absolute value is taken as max(x, -x). This works because the 16-bit lanes hold values
    // between -510 and 510.
    const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
    const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
    const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    // a when pa <= pb and pa <= pc; else b when pb <= pc; else c.
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    // Ties go to a, then to b. Each lane ends up with exactly one of the three masks set.
    const __m128i take_b = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), not_a);
    const __m128i take_c = _mm_andnot_si128(take_b, not_a);
    return _mm_or_si128(_mm_andnot_si128(not_a, a),
                        _mm_or_si128(_mm_and_si128(take_b, b), _mm_and_si128(take_c, c)));
}

// Sixteen bytes at a time of a filter that looks left (Sub, Average, Paeth), from byte `from`
// (at least bpp) of the data; returns where the bytes it left begin. Every output byte
// depends on raw bytes only, so no lane waits for another.
template <int kType>
int32_t filter_wide(const uint8_t* r, const uint8_t* p, uint8_t* o, int32_t from, int32_t n, int32_t bpp) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    // The caller handles the first bpp bytes, which have no left neighbour, so the wide loop
    // starts at from.
    int32_t i = from;
    // The loop stops when fewer than 16 bytes remain, and the returned index lets the scalar loop
    // finish the row. For example, with n = 40 and from = 3, the wide loop covers 3 to 34 and
    // returns 35.
    for (; i + 16 <= n; i += 16) {
        const __m128i raw = load16(r + i);
        const __m128i left = load16(r + i - bpp);
        __m128i predicted;
        if (kType == 1) {
            predicted = left;
        } else if (kType == 3) {
            // The rounding average less the bit it rounded up: (left + up) >> 1.
            const __m128i up = load16(p + i);
            // _mm_avg_epu8 gives (l + u + 1) >> 1, and subtracting (l ^ u) & 1 removes the
            // rounding when the sum is odd. For example, l = 3 and u = 4 give avg 4, minus 1,
            // which is 3 = 7 >> 1.
            predicted = _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
        } else {
            const __m128i up = load16(p + i);
            const __m128i corner = load16(p + i - bpp);
            // The bytes are widened to 16 bits so the Paeth distances cannot overflow. Packing
            // back is exact because the predictor always returns one of its 0 to 255 inputs.
            const __m128i low = paeth8(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(up, zero),
                                       _mm_unpacklo_epi8(corner, zero));
            const __m128i high = paeth8(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(up, zero),
                                        _mm_unpackhi_epi8(corner, zero));
            predicted = _mm_packus_epi16(low, high);
        }
        // The subtraction wraps modulo 256, as the filter definition requires.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_sub_epi8(raw, predicted));
    }
    return i;
}
#endif

// Forward filters over one row: out[0] is the type, raw and previous hold data from byte 1.
// One loop per type, so the choice is not made again for every byte.
void filter_row(int type, const uint8_t* raw, const uint8_t* previous, uint8_t* out, int32_t row_bytes,
                int32_t bpp) {
    out[0] = static_cast<uint8_t>(type);
    const uint8_t* r = raw + 1;
    const uint8_t* p = previous + 1;
    uint8_t* o = out + 1;
    const int32_t n = row_bytes - 1;
    // The first bpp bytes have no left pixel, so left and corner are 0 for them. Sub then copies
    // raw, Average uses up >> 1, and Paeth reduces to up. head also covers rows shorter than bpp.
    const int32_t head = n < bpp ? n : bpp;
    int32_t rest = bpp;  // where the scalar loop of a filter that looks left starts
    switch (type) {
        case 1:
            for (int32_t i = 0; i < head; ++i) o[i] = r[i];
#if defined(__SSE2__)
            rest = filter_wide<1>(r, p, o, bpp, n, bpp);
#endif
            // This finishes the tail, or the whole row from bpp onward when SSE2 is not available.
            for (int32_t i = rest; i < n; ++i) o[i] = static_cast<uint8_t>(r[i] - r[i - bpp]);
            break;
        case 2: {
            int32_t i = 0;
#if defined(__SSE2__)
            // Up does not look left, so the wide loop covers the row from byte 0.
            for (; i + 16 <= n; i += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i),
                                 _mm_sub_epi8(load16(r + i), load16(p + i)));
#endif
            for (; i < n; ++i) o[i] = static_cast<uint8_t>(r[i] - p[i]);
            break;
        }
        case 3:
            for (int32_t i = 0; i < head; ++i) o[i] = static_cast<uint8_t>(r[i] - (p[i] >> 1));
#if defined(__SSE2__)
            rest = filter_wide<3>(r, p, o, bpp, n, bpp);
#endif
            for (int32_t i = rest; i < n; ++i) o[i] = static_cast<uint8_t>(r[i] - ((r[i - bpp] + p[i]) >> 1));
            break;
        case 4:
            for (int32_t i = 0; i < head; ++i) o[i] = static_cast<uint8_t>(r[i] - p[i]);
#if defined(__SSE2__)
            rest = filter_wide<4>(r, p, o, bpp, n, bpp);
#endif
            for (int32_t i = rest; i < n; ++i)
                o[i] = static_cast<uint8_t>(r[i] - paeth_predictor(r[i - bpp], p[i], p[i - bpp]));
            break;
        // Type 0 (and any other value) copies the raw bytes.
        default:
            for (int32_t i = 0; i < n; ++i) o[i] = r[i];
            break;
    }
}

// Fixed filter: the output row buffer of that type (None uses the raw row itself).
uint8_t* output_row(PngWriterContext* c, int type) {
    // row_buffers[0] is the previous raw row, [1] is the current raw row, and [2] to [5] hold the
    // results of types 1 to 4. None needs no separate buffer because its output is the raw row.
    return type == 0 ? c->row_buffers[1] : c->row_buffers[1 + type];
}

int choose_fixed(PngWriterContext* c, int32_t row_bytes) {
    // Palette images always use None (type 0). Otherwise filter_mode 1 to 5 selects types 0 to 4,
    // so filter_mode 3 gives Up.
    const int type = c->state.colour_type == 3 ? 0 : c->settings.filter_mode - 1;
    if (type != 0)
        filter_row(type, c->row_buffers[1], c->row_buffers[0], output_row(c, type), row_bytes,
                   c->state.bytes_per_pixel);
    return type;
}

int choose_adaptive(PngWriterContext* c, int32_t row_bytes) {
    int best = 0;
    // The raw row is scored as the None candidate. Later types must score strictly higher to win,
    // so ties keep the earlier type.
    int best_score = png_adaptive_score(c->row_buffers[1], row_bytes);
    for (int type = 1; type <= 4; ++type) {
        uint8_t* out = output_row(c, type);
        filter_row(type, c->row_buffers[1], c->row_buffers[0], out, row_bytes, c->state.bytes_per_pixel);
        const int score = png_adaptive_score(out, row_bytes);
        if (score > best_score) {
            best = type;
            best_score = score;
        }
    }
    return best;
}

// The sink writes filtered rows back to back into filtered_data, with out moving forward by
// row_bytes for each row.
struct RowSink {
    PngWriterContext* c;
    uint8_t* out;  // next filtered byte

    // The raw row is in row_buffers[1] after its type byte.
    void emit(int32_t row_bytes) {
        // Clearing byte 0 gives the None candidate a defined first byte, which png_adaptive_score
        // compares with the first data byte.
        c->row_buffers[1][0] = 0;
        const int type = c->choose_filter(c, row_bytes);
        std::memcpy(out, output_row(c, type), static_cast<size_t>(row_bytes));
        out[0] = static_cast<uint8_t>(type);
        out += row_bytes;
        // The swap makes the row just emitted the previous row for the next one. This is why
        // emit_rows reads row_buffers[1] again for every row.
        uint8_t* t = c->row_buffers[0];
        c->row_buffers[0] = c->row_buffers[1];
        c->row_buffers[1] = t;
    }
    // The first row of the image, or of each pass, is filtered against an all-zero row above it.
    void start_pass(int32_t row_bytes) { std::memset(c->row_buffers[0], 0, static_cast<size_t>(row_bytes)); }
};

// Packs indices most significant bits first. For example, with bits = 2, index 5 starts at bit 10,
// so it goes into byte 1 shifted left by 4. The output is zeroed first because indices are ORed
// in.
void pack_indices(const uint8_t* indices, int32_t count, int32_t bits, uint8_t* out) {
    const int32_t bytes = static_cast<int32_t>((static_cast<int64_t>(count) * bits + 7) / 8);
    std::memset(out, 0, static_cast<size_t>(bytes));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t bit = static_cast<int64_t>(i) * bits;
        out[bit / 8] |= static_cast<uint8_t>(indices[i] << (8 - bits - bit % 8));
    }
}

// Sends every row of the image (top row first, or pass by pass) through the sink. `full_row`
// fills one whole image row, counted from the top, in file byte order: `pixel_bytes` per pixel,
// or packed at `packed_bits` for a non-interlaced packed row.
template <typename FullRow>
bool emit_rows(PngWriterContext* c, RowSink* sink, int32_t pixel_bytes, FullRow full_row, uint8_t* scratch) {
    const int32_t w = c->conversion.width;
    const int32_t h = c->conversion.height;
    if (!c->state.interlace) {
        // Non-interlaced rows are already in file order and packing, so full_row writes them
        // straight into the raw row buffer.
        const int32_t row_bytes = static_cast<int32_t>(png_row_bytes(c, w));
        sink->start_pass(row_bytes);
        for (int32_t y = 0; y < h; ++y) {
            full_row(y, c->row_buffers[1] + 1, false);
            sink->emit(row_bytes);
        }
        return true;
    }
    for (int p = 0; p < 7; ++p) {
        const int32_t row_bytes = c->pass_row_bytes[p];
        // Passes with no bytes are skipped entirely, including their zero previous row, which
        // happens for images too small to reach every pass.
        if (row_bytes == 0) continue;
        sink->start_pass(row_bytes);
        for (int32_t k = 0; k < c->pass_rows[p]; ++k) {
            const int32_t y = kAdam7RowStart[p] + k * kAdam7RowStep[p];
            // For pass rows, full_row fills scratch with the whole image row at one unit per
            // pixel, and this pass's columns are then picked from it.
            full_row(y, scratch, true);
            uint8_t* raw = c->row_buffers[1] + 1;
            const int32_t columns = c->pass_columns[p];
            if (c->state.bit_depth < 8) {
                // gathered uses scratch from offset w. scratch is allocated at 2 * (w *
                // bytes_per_pixel + 8) bytes, so it has room for both rows.
                uint8_t* gathered = scratch + w;
                for (int32_t j = 0; j < columns; ++j)
                    gathered[j] = scratch[kAdam7ColumnStart[p] + j * kAdam7ColumnStep[p]];
                pack_indices(gathered, columns, c->state.bit_depth, raw);
            } else {
                for (int32_t j = 0; j < columns; ++j) {
                    const int32_t x = kAdam7ColumnStart[p] + j * kAdam7ColumnStep[p];
                    std::memcpy(raw + static_cast<size_t>(j) * pixel_bytes,
                                scratch + static_cast<size_t>(x) * pixel_bytes,
                                static_cast<size_t>(pixel_bytes));
                }
            }
            sink->emit(row_bytes);
        }
    }
    return true;
}

bool write_transparency(PngWriterContext* c, const RgbQuad* written_palette) {
    const uint8_t* rgb = c->transparent_colour;
    // Nothing is written unless transparency is enabled and a colour was given. rgb is read as
    // red, green, blue.
    if (!c->settings.transparent || !rgb) return true;
    uint8_t data[256];
    if (c->state.colour_type == 0) {
        // The key must use the same grey rule as the pixels, or the chosen colour would not
        // match its own grey level: an 8-bit source goes grey through its palette entries.
        const uint8_t grey = c->conversion.source_bits == 8
                                 ? grey_of_entry(RgbQuad{rgb[2], rgb[1], rgb[0], 0})
                                 : grey_of_bgr(rgb[2], rgb[1], rgb[0]);
        // The tRNS and bKGD grey values are two-byte big-endian samples, so the 8-bit grey goes
        // into the low byte.
        data[0] = 0;
        data[1] = grey;
        return write_chunk(c, "tRNS", data, 2) && write_chunk(c, "bKGD", data, 2);
    }
    if (c->state.colour_type == 2) {
        // Three two-byte samples, in the order red, green, blue.
        for (int i = 0; i < 3; ++i) {
            data[2 * i] = 0;
            data[2 * i + 1] = rgb[i];
        }
        return write_chunk(c, "tRNS", data, 6) && write_chunk(c, "bKGD", data, 6);
    }
    // Finds the nearest palette entry by squared RGB distance. The first entry wins a tie, and an
    // exact match stops the search. The largest distance, 3 × 255², fits easily.
    int index = 0;
    int64_t best = -1;
    for (int i = 0; i < c->state.palette_entries; ++i) {
        const RgbQuad& e = written_palette[i];
        const int dr = e.red - rgb[0], dg = e.green - rgb[1], db = e.blue - rgb[2];
        const int64_t d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) {
            best = d;
            index = i;
        }
        if (d == 0) break;
    }
    // Entries before the chosen index get alpha 255 and the chosen one gets 0. The chunk ends at
    // the index, so entries after it stay opaque by PNG rules. bKGD records the index.
    std::memset(data, 255, sizeof data);
    data[index] = 0;
    const uint8_t bkgd = static_cast<uint8_t>(index);
    return write_chunk(c, "tRNS", data, static_cast<uint32_t>(index + 1)) && write_chunk(c, "bKGD", &bkgd, 1);
}

WorkBuffer alloc_temp(int64_t bytes) {
    // Negative sizes and sizes above kMaxImageBytes give a null buffer. The extra byte and the
    // zero fill come from calloc.
    if (bytes < 0 || bytes > kMaxImageBytes) return nullptr;
    return WorkBuffer(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes) + 1, 1)));
}

bool encode_palette(PngWriterContext* c, RgbQuad* palette, const uint8_t* pixels, uint8_t* scratch,
                    RowSink* sink) {
    const int32_t bits = c->state.bit_depth;
    WorkBuffer temp = alloc_temp(c->conversion.image_bytes);
    if (!temp) {
        set_codec_error(c, kCodecNoMemory);
        return false;
    }
    RgbQuad target[256] = {};
    // On success, the indices in temp refer to the entries in target.
    if (!convert_pixel_depth(target, temp.get(), &c->conversion, palette, pixels)) {
        set_codec_error(c, kCodecSaveFailed);
        return false;
    }
    RgbQuad kept[256] = {};
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
    int count = 0;
    // 1-bit images keep both entries unchanged, even when they are equal.
    if (bits == 1) {
        kept[0] = target[0];
        kept[1] = target[1];
        count = 2;
    } else {
        // Each of the 2^bits entries is merged into the first earlier entry with the same RGB, and
        // map records the new index. For example, black, white, black gives map 0, 1, 0 with count
        // 2.
        const int scan = 1 << bits;
        for (int i = 0; i < scan; ++i) {
            int found = -1;
            for (int k = 0; k < count && found < 0; ++k) {
                if (kept[k].blue == target[i].blue && kept[k].green == target[i].green &&
                    kept[k].red == target[i].red)
                    found = k;
            }
            if (found < 0) {
                kept[count] = target[i];
                found = count++;
            }
            map[i] = static_cast<uint8_t>(found);
        }
        // Packed bytes are remapped in place, field by field. For example, with 4 bits, byte 0x21
        // with map[2] = 0 and map[1] = 1 becomes 0x01.
        const int per_byte = 8 / bits;
        const int mask = (1 << bits) - 1;
        for (int32_t y = 0; y < c->conversion.height; ++y) {
            uint8_t* row = temp.get() + static_cast<int64_t>(y) * c->conversion.stride;
            // Only row_bytes of each stride-long row are touched, so padding stays as it is.
            for (int32_t i = 0; i < c->conversion.row_bytes; ++i) {
                if (bits == 8) {
                    row[i] = map[row[i]];
                    continue;
                }
                uint8_t v = 0;
                for (int k = 0; k < per_byte; ++k) {
                    const int shift = 8 - bits * (k + 1);
                    v |= static_cast<uint8_t>(map[(row[i] >> shift) & mask] << shift);
                }
                row[i] = v;
            }
        }
    }
    // write_transparency searches only the kept entries.
    c->state.palette_entries = count;
    uint8_t plte[768];
    for (int i = 0; i < count; ++i) {
        plte[3 * i] = kept[i].red;
        plte[3 * i + 1] = kept[i].green;
        plte[3 * i + 2] = kept[i].blue;
    }
    if (!write_chunk(c, "PLTE", plte, static_cast<uint32_t>(3 * count)) || !write_transparency(c, kept)) {
        return false;
    }
    WorkBuffer indices;
    const uint8_t* rows = temp.get();
    int64_t rows_stride = c->conversion.stride;
    // Interlaced packed rows are expanded to one byte per index so emit_rows can pick pixels by
    // column. Non-interlaced packed rows are passed on as they are.
    if (c->state.interlace && bits < 8) {
        ConversionContext expand;
        init_conversion_context(&expand);
        expand.width = c->conversion.width;
        expand.height = c->conversion.height;
        expand.source_bits = bits;
        expand.target_bits = 8;
        compute_row_sizes(&expand);
        indices = alloc_temp(expand.image_bytes);
        if (!indices) {
            set_codec_error(c, kCodecNoMemory);
            return false;
        }
        RgbQuad unused[256] = {};
        // The kept palette drives the conversion, and the palette it produces is not needed.
        if (!convert_pixel_depth(unused, indices.get(), &expand, kept, temp.get())) {
            set_codec_error(c, kCodecSaveFailed);
            return false;
        }
        rows = indices.get();
        rows_stride = expand.stride;
    }
    const int32_t h = c->conversion.height;
    const int32_t row_bytes = c->conversion.row_bytes;
    const int32_t w = c->conversion.width;
    emit_rows(
        c, sink, 1,
        [&](int32_t y, uint8_t* out, bool interlaced) {
            // Stored rows run bottom-up, so image row y is stored row h - 1 - y. For example, with
            // h = 4, y = 0 reads stored row 3.
            const uint8_t* src = rows + static_cast<int64_t>(h - 1 - y) * rows_stride;
            // Interlaced rows supply one index per pixel (w bytes), while plain rows supply their
            // packed row_bytes.
            std::memcpy(out, src, static_cast<size_t>(interlaced ? w : row_bytes));
        },
        scratch);
    return true;
}

bool encode_grey(PngWriterContext* c, RgbQuad* palette, const uint8_t* pixels, uint8_t* scratch,
                 RowSink* sink) {
    // One grey byte per pixel, with no row padding.
    const int64_t bytes = static_cast<int64_t>(c->conversion.width) * c->conversion.height;
    WorkBuffer temp = alloc_temp(bytes);
    if (!temp) {
        set_codec_error(c, kCodecNoMemory);
        return false;
    }
    if (!convert_to_8bit_grey(&c->conversion, palette, pixels, temp.get())) {
        set_codec_error(c, kCodecSaveFailed);
        return false;
    }
    // tRNS and bKGD must come before IDAT, so they are written before any row is filtered.
    if (!write_transparency(c, nullptr)) {
        return false;
    }
    const int32_t w = c->conversion.width;
    const int32_t h = c->conversion.height;
    emit_rows(
        c, sink, 1,
        [&](int32_t y, uint8_t* out, bool) {
            // Grey rows are w bytes apart and stored bottom-up.
            std::memcpy(out, temp.get() + static_cast<int64_t>(h - 1 - y) * w, static_cast<size_t>(w));
        },
        scratch);
    return true;
}

bool encode_colour(PngWriterContext* c, RgbQuad* palette, const uint8_t* pixels, uint8_t* scratch,
                   RowSink* sink) {
    const int32_t w = c->conversion.width;
    const int32_t h = c->conversion.height;
    WorkBuffer temp;
    const uint8_t* source = pixels;
    const int32_t s = c->conversion.source_bits;
    // 16-bit output needs a 48-bit source, while 8-bit colour accepts an 8-bit indexed source or a
    // 24-bit one.
    if (c->state.bit_depth == 16 ? s != 48 : (s != 8 && s != 24)) {
        set_codec_error(c, kCodecSaveFailed);
        return false;
    }
    // An 8-bit indexed source is first converted through its palette into temp, and the rows are
    // then read from there.
    if (s == 8) {
        temp = alloc_temp(c->conversion.image_bytes);
        if (!temp) {
            set_codec_error(c, kCodecNoMemory);
            return false;
        }
        if (!convert_pixel_depth(nullptr, temp.get(), &c->conversion, palette, pixels)) {
            set_codec_error(c, kCodecSaveFailed);
            return false;
        }
        source = temp.get();
    }
    if (!write_transparency(c, nullptr)) {
        return false;
    }
    if (s == 48) {
        const int64_t stride = 6 * static_cast<int64_t>(w);
        // With layout48 == 1, rows are stored bottom-up and each pixel's six bytes are reversed
        // (b0 to b5 become b5 to b0). Otherwise rows are top-down and copied as is. Either way,
        // rows are 6 * w bytes with no padding.
        const bool reversed = c->settings.layout48 == 1;
        emit_rows(
            c, sink, 6,
            [&](int32_t y, uint8_t* out, bool) {
                if (!reversed) {
                    std::memcpy(out, source + y * stride, static_cast<size_t>(stride));
                    return;
                }
                const uint8_t* src = source + (h - 1 - y) * stride;
                for (int32_t x = 0; x < w; ++x)
                    for (int k = 0; k < 6; ++k) out[6 * x + k] = src[6 * x + 5 - k];
            },
            scratch);
    } else {
        // 24-bit rows use the padded stride, are stored bottom-up, and have the first and third
        // byte of each pixel swapped when copied out.
        const int64_t stride = stride_for_depth(w, 24);
        emit_rows(
            c, sink, 3,
            [&](int32_t y, uint8_t* out, bool) {
                const uint8_t* src = source + (h - 1 - y) * stride;
                for (int32_t x = 0; x < w; ++x, src += 3, out += 3) {
                    out[0] = src[2];
                    out[1] = src[1];
                    out[2] = src[0];
                }
            },
            scratch);
    }
    return true;
}

bool compress_and_write(PngWriterContext* c) {
    std::u16string saved;
    // The status window's text is saved (cut to 260 units), replaced while compressing, and
    // restored afterwards, even on failure.
    const bool status = c->settings.status_window && c->status_text;
    if (status) {
        if (c->status_get) saved = c->status_get(c->settings.status_window);
        if (saved.size() > 260) saved.resize(260);
        c->status_text(c->settings.status_window, u"compress...");
    }
    bool ok = false;
    z_stream stream = z_stream();
    stream.zalloc = zlib_alloc;
    stream.zfree = zlib_free;
    // Filtered images use Z_FILTERED. Palette images are never filtered, so they use the default
    // strategy.
    const int strategy = c->state.colour_type == 3 ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    if (deflateInit2(&stream, c->settings.level, Z_DEFLATED, 15, 9, strategy) != Z_OK) {
        set_codec_error(c, kCodecDeflateFailed);
    } else {
        // deflateBound sizes the output for the whole input, so one deflate with Z_FINISH is
        // expected to end the stream. Any other result is treated as a failure.
        const uLong bound = deflateBound(&stream, static_cast<uLong>(c->filtered_bytes));
        WorkBuffer out(static_cast<uint8_t*>(std::malloc(bound)));
        if (!out) {
            deflateEnd(&stream);
            set_codec_error(c, kCodecNoMemory);
        } else {
            stream.next_in = c->filtered_data.get();
            stream.avail_in = static_cast<uInt>(c->filtered_bytes);
            stream.next_out = out.get();
            stream.avail_out = static_cast<uInt>(bound);
            if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
                deflateEnd(&stream);
                set_codec_error(c, kCodecDeflateFailed);
            } else {
                const uint32_t produced = static_cast<uint32_t>(stream.total_out);
                if (deflateEnd(&stream) != Z_OK) {
                    set_codec_error(c, kCodecDeflateFailed);
                } else {
                    // The whole compressed stream goes into a single IDAT chunk.
                    ok = write_chunk(c, "IDAT", out.get(), produced);
                }
            }
        }
    }
    if (status) c->status_text(c->settings.status_window, saved.c_str());
    return ok;
}

void free_filtered(PngWriterContext* c) {
    c->filtered_data.reset();
    // The row buffers point into filtered_data, so they are cleared together with it.
    for (uint8_t*& b : c->row_buffers) b = nullptr;
}

}  // namespace

// Counts bytes from index 1 that equal the byte before them and lie in 0 to 3 or 252 to 255. For
// example, type, 0, 0, 5, 5, 255, 255 scores 2: the second 0 and the second 255 count, and the
// matching 5s do not.
int png_adaptive_score(const uint8_t* row, int32_t row_bytes) {
    int score = 0;
    int32_t i = 1;
#if defined(__SSE2__)
    // Near zero: (v + 4) mod 256 is at most 7. A hit is all ones, so subtracting it counts one
    // in its lane; the lanes are summed before any of them can reach 256.
    const __m128i four = _mm_set1_epi8(4);
    const __m128i seven = _mm_set1_epi8(7);
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= row_bytes) {
        __m128i lanes = zero;
        // Each lane gains at most one per step, so 255 steps keep every byte lane below 256 before
        // they are summed.
        for (int step = 0; step < 255 && i + 16 <= row_bytes; ++step, i += 16) {
            const __m128i v = load16(row + i);
            const __m128i shifted = _mm_add_epi8(v, four);
            const __m128i near = _mm_cmpeq_epi8(_mm_min_epu8(shifted, seven), shifted);
            lanes = _mm_sub_epi8(lanes, _mm_and_si128(_mm_cmpeq_epi8(v, load16(row + i - 1)), near));
        }
        // Summing absolute differences against zero adds the eight bytes in each half into that
        // half's 64-bit lane.
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        score += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i < row_bytes; ++i) {
        const uint8_t v = row[i];
        if (v == row[i - 1] && (v <= 3 || v >= 252)) ++score;
    }
    return score;
}

void PngWriterContext::free_format_buffers() {
    free_filtered(this);
}

void png_writer_reset(PngWriterContext* context) {
    reset_codec_handles(context);
    context->in_memory = 0;
    // State and settings are cleared, so every option must be set after this call.
    context->state = {};
    context->settings = {};
    context->filtered_data.reset();
}

// Maps target_bits to bit depth, colour type and bytes per pixel, then chooses the filter picker
// and sizes the filtered image. For example, 48 gives depth 16, colour type 2 and 6 bytes per
// pixel. Returns the largest row in bytes, or 0 with an error set.
int32_t png_writer_setup(PngWriterContext* context) {
    PngWriterContext* c = context;
    switch (c->conversion.target_bits) {
        case 1:
        case 2:
        case 4:
        case 8:
            c->state.bit_depth = c->conversion.target_bits;
            // 1- to 8-bit targets become grey when state.grey is set, and palette otherwise.
            c->state.colour_type = c->state.grey ? 0 : 3;
            c->state.bytes_per_pixel = 1;
            break;
        case 24:
            c->state.bit_depth = 8;
            c->state.colour_type = 2;
            c->state.bytes_per_pixel = 3;
            break;
        case 48:
            c->state.bit_depth = 16;
            c->state.colour_type = 2;
            c->state.bytes_per_pixel = 6;
            break;
        default: set_codec_error(c, kCodecSaveFailed); return 0;
    }
    // Palette images always use choose_fixed, which gives them None whatever the filter_mode.
    if (c->state.colour_type == 3) {
        c->choose_filter = choose_fixed;
    } else if (c->settings.filter_mode == 0) {
        c->choose_filter = choose_adaptive;
    } else if (c->settings.filter_mode >= 1 && c->settings.filter_mode <= 5) {
        c->choose_filter = choose_fixed;
    } else {
        set_codec_error(c, kCodecSaveFailed);
        return 0;
    }
    // The encoders size their temporaries from the row sizes; a caller that forgot them must
    // not make them write through stale values.
    compute_row_sizes(&c->conversion);
    if (c->conversion.width < 1 || c->conversion.height < 1 || c->conversion.size_overflow) {
        set_codec_error(c, kCodecSaveFailed);
        return 0;
    }
    int64_t largest = 0;
    int64_t total = 0;
    if (!c->state.interlace) {
        largest = png_row_bytes(c, c->conversion.width);
        total = largest * c->conversion.height;
    } else {
        // The per-pass sizes are stored for emit_rows.
        const PngPassSizes s = png_adam7_pass_sizes(c, c->conversion.width, c->conversion.height);
        for (int p = 0; p < 7; ++p) {
            c->pass_row_bytes[p] = s.row_bytes[p];
            c->pass_columns[p] = s.columns[p];
            c->pass_rows[p] = s.rows[p];
            total += static_cast<int64_t>(s.row_bytes[p]) * s.rows[p];
            if (s.row_bytes[p] > largest) largest = s.row_bytes[p];
        }
    }
    // The filtered image and six row buffers of the largest row share a single allocation, so
    // their total is what must stay within kMaxImageBytes.
    if (total + 6 * largest > kMaxImageBytes) {
        set_codec_error(c, kCodecSaveFailed);
        return 0;
    }
    c->filtered_bytes = static_cast<uint64_t>(total);
    return static_cast<int32_t>(largest);
}

bool write_png_file(const std::u16string& path, PngWriterContext* context, RgbQuad* palette,
                    const uint8_t* pixels) {
    PngWriterContext* c = context;
    // The output is opened before any check. If a later step fails, write_png discards it.
    if (!open_codec_output(c, path)) {
        set_codec_error(c, kCodecCreateFailed);
        return false;
    }
    c->palette = palette;
    c->pixels = pixels;
    const int32_t largest = png_writer_setup(c);
    if (largest == 0) return false;

    // IHDR holds width, height, bit depth, colour type, compression 0, filter method 0 and the
    // interlace flag.
    uint8_t ihdr[13];
    put32(ihdr, static_cast<uint32_t>(c->conversion.width));
    put32(ihdr + 4, static_cast<uint32_t>(c->conversion.height));
    ihdr[8] = static_cast<uint8_t>(c->state.bit_depth);
    ihdr[9] = static_cast<uint8_t>(c->state.colour_type);
    ihdr[10] = 0;
    ihdr[11] = 0;
    ihdr[12] = c->state.interlace;
    if (!write_output(c, kSignature, 8) || !write_chunk(c, "IHDR", ihdr, 13)) return false;
    if (c->settings.gamma > 0) {
        uint8_t g[4];
        // The stored value is 1e8 divided by the setting, rounded. For example, a setting of 2200
        // stores 45455.
        put32(g, static_cast<uint32_t>(100000000.0 / c->settings.gamma + 0.5));
        if (!write_chunk(c, "gAMA", g, 4)) return false;
    }
    if (c->settings.horizontal_resolution != 0 && c->settings.vertical_resolution != 0) {
        uint8_t p[9];
        put32(p, static_cast<uint32_t>(c->settings.horizontal_resolution));
        put32(p + 4, static_cast<uint32_t>(c->settings.vertical_resolution));
        // Unit byte 1 means pixels per metre. pHYs is written only when both resolutions are
        // nonzero.
        p[8] = 1;
        if (!write_chunk(c, "pHYs", p, 9)) return false;
    }

    // Any buffer left from an earlier write is dropped before allocating.
    free_filtered(c);
    // The zeroed allocation holds the filtered image followed by six row buffers of largest bytes
    // each.
    c->filtered_data.reset(static_cast<uint8_t*>(
        std::calloc(static_cast<size_t>(c->filtered_bytes) + 6 * static_cast<size_t>(largest), 1)));
    // A full-width row (and, for packed interlaced rows, a second one) to gather pass rows from.
    const int64_t scratch_bytes =
        2 * (static_cast<int64_t>(c->conversion.width) * c->state.bytes_per_pixel + 8);
    WorkBuffer scratch(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(scratch_bytes), 1)));
    if (!c->filtered_data || !scratch) {
        free_filtered(c);
        set_codec_error(c, kCodecNoMemory);
        return false;
    }
    for (int i = 0; i < 6; ++i)
        c->row_buffers[i] = c->filtered_data.get() + c->filtered_bytes + static_cast<size_t>(i) * largest;

    // The sink starts writing at the start of the filtered image.
    RowSink sink{c, c->filtered_data.get()};
    bool ok;
    // Each encoder writes its PLTE, tRNS and bKGD chunks, then fills filtered_data through the
    // sink.
    if (c->state.colour_type == 3)
        ok = encode_palette(c, palette, pixels, scratch.get(), &sink);
    else if (c->state.colour_type == 0)
        ok = encode_grey(c, palette, pixels, scratch.get(), &sink);
    else
        ok = encode_colour(c, palette, pixels, scratch.get(), &sink);
    if (!ok || !compress_and_write(c)) return false;
    // The comment chunk goes after IDAT and before IEND.
    if (c->settings.comment && !png_write_comment_chunk(c, c->settings.comment)) return false;
    if (!write_chunk(c, "IEND", nullptr, 0)) return false;
    // A write failure recorded in output_failed also makes the whole write fail.
    return !c->output_failed && flush_output(c);
}

void png_writer_release(PngWriterContext* context) {
    free_filtered(context);
    close_codec_files(context);
}

WriteResult write_png(const std::u16string& path, const WriterImage& image, const PngWriteOptions& options,
                      OutputMaker* maker) {
    WriteResult result;
    std::unique_ptr<PngWriterContext> c(new (std::nothrow) PngWriterContext());
    if (!c) {
        result.error = kCodecNoMemory;
        return result;
    }
    // The CRC table must exist before any chunk is written. reset clears state and settings, so
    // the options below are applied after it.
    init_codec_context(c.get(), 0);
    png_build_crc_table(c.get());
    png_writer_reset(c.get());
    set_writer_conversion(&c->conversion, image, options.target_bits, options.dither_mode);
    c->state.grey = options.grey ? 1 : 0;
    c->state.interlace = options.interlace ? 1 : 0;
    c->settings.level = options.level;
    c->settings.filter_mode = options.filter_mode;
    c->settings.gamma = options.gamma;
    c->settings.transparent = options.transparent ? 1 : 0;
    c->transparent_colour = options.transparent_colour;
    c->settings.horizontal_resolution = options.horizontal_resolution;
    c->settings.vertical_resolution = options.vertical_resolution;
    c->settings.comment = options.comment;
    c->output_maker = maker;
    // The writer only reads the palette; its type is the conversion's.
    result.ok = write_png_file(path, c.get(), const_cast<RgbQuad*>(image.palette), image.rows);
    result.error = c->error;
    // A failed write discards the partial output file before the files are closed.
    if (!result.ok) c->output_file.discard();
    png_writer_release(c.get());
    return result;
}
