// GIF89a writer: one image of 1-8 bits with a global colour table, optional transparency and
// interlace.
#include <cstring>
#include <memory>
#include <new>

#include "codecs/gif/gif.h"
#include "codecs/palette.h"
#include "codecs/pixel_memory.h"

namespace {

// Records the code on the context and returns false, so a caller can fail and leave in one
// statement.
bool fail(GifWriterContext* c, int32_t code) {
    set_codec_error(c, code);
    return false;
}

// GIF stores 16-bit fields low byte first: 300 (0x012C) is written as 0x2C, 0x01.
void put_le16(uint8_t* p, int32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Image rows, top row first, in the order they are stored: straight, or by the four passes.
void order_rows(const GifWriterContext* c, const uint8_t* indices, uint8_t* pixels) {
    const int32_t w = c->conversion.width;
    const int32_t h = c->conversion.height;
    int32_t position = 0;
    auto put_row = [&](int32_t r) {
        // Indices are bottom-up: image row r is stored row h - 1 - r.
        std::memcpy(pixels + static_cast<int64_t>(position++) * w,
                    indices + static_cast<int64_t>(h - 1 - r) * w, static_cast<size_t>(w));
    };
    // position grows by one per copied row, so the output is filled front to back whichever order
    // the rows are taken in.
    if (!c->interlace) {
        for (int32_t r = 0; r < h; ++r) put_row(r);
        return;
    }
    // The starts and steps give rows 0, 8, 16, and so on, then 4, 12, and so on, then 2, 6, 10,
    // and so on, then every odd row. Together they cover each row exactly once. For a height of 5
    // the stored order is 0, 4, 2, 1, 3.
    static const int32_t kStart[4] = {0, 4, 2, 1};
    static const int32_t kStep[4] = {8, 8, 4, 2};
    for (int32_t pass = 0; pass < 4; ++pass)
        for (int32_t r = kStart[pass]; r < h; r += kStep[pass]) put_row(r);
}

// The encoder's chunk holds whole sub-blocks; its framed copy follows it in the same buffer.
constexpr int64_t kChunkBytes = 255 * 256;

// Frames a chunk of LZW data as sub-blocks of at most 255 bytes and writes it.
bool write_sub_blocks(void* user, const uint8_t* data, int64_t size) {
    GifWriterContext* c = static_cast<GifWriterContext*>(user);
    // With at most kChunkBytes of input there are at most 256 sub-blocks, so the framed copy needs
    // kChunkBytes + 256 bytes. That is what the allocation of 2 * kChunkBytes + 256 leaves after
    // the chunk.
    uint8_t* blocks = c->work_buffer_gif + kChunkBytes;
    int64_t used = 0;
    for (int64_t done = 0; done < size;) {
        // Only the last block is short: 600 bytes become blocks of 255, 255 and 90, each after its
        // length byte.
        const int64_t len = size - done < 255 ? size - done : 255;
        blocks[used++] = static_cast<uint8_t>(len);
        std::memcpy(blocks + used, data + done, static_cast<size_t>(len));
        used += len;
        done += len;
    }
    // No zero terminator block is written here; it goes out once, in the tail after the whole
    // stream.
    return write_output(c, blocks, static_cast<uint64_t>(used));
}

}  // namespace

// colour is read as red, green, blue. When several entries match exactly, the loop keeps going, so
// the highest matching index wins.
int32_t gif_find_transparent_index(const RgbQuad* palette, int32_t entries, const uint8_t* colour) {
    int32_t exact = -1;
    for (int32_t i = 0; i < entries; ++i) {
        const RgbQuad& e = palette[i];
        if (e.red == colour[0] && e.green == colour[1] && e.blue == colour[2]) exact = i;
    }
    if (exact >= 0) return exact;
    int32_t best = 0;
    // The start is one more than the largest possible sum, 3 * 255 * 255 = 195075. Any entry
    // therefore beats it, and with no entries the result is 0.
    int32_t best_sum = 195076;
    for (int32_t i = 0; i < entries; ++i) {
        const int32_t db = palette[i].blue - colour[2];
        const int32_t dg = palette[i].green - colour[1];
        const int32_t dr = palette[i].red - colour[0];
        const int32_t sum = db * db + dg * dg + dr * dr;
        // The comparison is strict, so among equally near entries the first one is kept.
        if (sum < best_sum) {
            best_sum = sum;
            best = i;
        }
    }
    return best;
}

bool gif_write_indexed(GifWriterContext* c, const RgbQuad* palette, const uint8_t* indices) {
    const int32_t bits = c->conversion.target_bits;
    if (bits < 1 || bits > 8) return fail(c, kCodecSaveFailed);
    // Width and height must fit the 16-bit fields of the screen and image descriptors.
    if (c->conversion.width < 1 || c->conversion.width > 0xFFFF || c->conversion.height < 1 ||
        c->conversion.height > 0xFFFF)
        return fail(c, kCodecSaveFailed);
    // palette must hold at least this many entries; 4 bits give 16 entries, a 48-byte colour
    // table.
    const int32_t entries = 1 << bits;
    const int64_t pixel_count = static_cast<int64_t>(c->conversion.width) * c->conversion.height;
    if (pixel_count > kMaxImageBytes) return fail(c, kCodecNoMemory);

    int32_t transparent_index = 0;
    if (c->transparency && c->transparent_colour)
        transparent_index = gif_find_transparent_index(palette, entries, c->transparent_colour);
    const bool transparency = c->transparency && c->transparent_colour;

    // The largest header is 13 bytes of signature and screen descriptor, 768 bytes of colour table
    // and the 8-byte graphic control extension.
    uint8_t header[13 + 768 + 8];
    size_t n = 0;
    std::memcpy(header, "GIF89a", 6);
    n = 6;
    put_le16(header + n, c->conversion.width);
    put_le16(header + n + 2, c->conversion.height);
    n += 4;
    // 0x80 marks a global colour table, bits - 1 goes into the colour-resolution bits 4-6 and into
    // the table-size bits 0-2. For 8 bits this gives 0x80 + 0x70 + 7 = 0xF7.
    header[n++] = static_cast<uint8_t>(0x80 + ((bits - 1) << 4) + (bits - 1));
    // The background colour index is the transparent index when there is transparency, else 0. The
    // next byte, the pixel aspect ratio, is 0.
    header[n++] = static_cast<uint8_t>(transparency ? transparent_index : 0);
    header[n++] = 0;
    for (int32_t i = 0; i < entries; ++i) {
        header[n++] = palette[i].red;
        header[n++] = palette[i].green;
        header[n++] = palette[i].blue;
    }
    if (transparency) {
        // Graphic control extension: introducer, label, block size 4, a packed byte whose bit 0
        // turns on the transparent index, a zero delay, the index, and the block terminator.
        const uint8_t control[8] = {
            0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, static_cast<uint8_t>(transparent_index), 0x00};
        std::memcpy(header + n, control, sizeof control);
        n += sizeof control;
    }
    // Image separator, then left and top of 0, width, height, and a packed byte with only the
    // interlace flag; there is no local colour table.
    uint8_t descriptor[10] = {0x2C, 0, 0, 0, 0};
    put_le16(descriptor + 5, c->conversion.width);
    put_le16(descriptor + 7, c->conversion.height);
    descriptor[9] = static_cast<uint8_t>(c->interlace ? 0x40 : 0);
    if (!write_output(c, header, n) || !write_output(c, descriptor, sizeof descriptor)) return false;

    // The buffer is kept on the context so free_format_buffers can reach it.
    c->pixel_buffer = alloc_pixels(pixel_count);
    if (!c->pixel_buffer) return fail(c, kCodecNoMemory);
    order_rows(c, indices, c->pixel_buffer);
    // GIF's LZW takes a minimum code size of at least 2, so 1-bit images use 2.
    c->minimum_code_size = bits == 1 ? 2 : bits;

    // The compressed data goes out in sub-blocks as it is produced: the buffers are a fixed
    // chunk and its framed copy, whatever sizes the caller left in the conversion part.
    const uint8_t code_size = static_cast<uint8_t>(c->minimum_code_size);
    if (!write_output(c, &code_size, 1)) return false;
    c->work_buffer_gif = alloc_pixels(2 * kChunkBytes + 256);
    // An encoder already on the context is reused.
    if (!c->encoder) c->encoder = new (std::nothrow) GifLzwEncoder;
    if (!c->work_buffer_gif || !c->encoder) return fail(c, kCodecNoMemory);
    // The encoder fills the chunk at the front of work_buffer_gif and hands each chunk, with c as
    // the user pointer, to write_sub_blocks. That function frames the chunk into the space behind
    // it.
    const int64_t size = gif_encode_lzw_stream(c->encoder, c->minimum_code_size, c->pixel_buffer, pixel_count,
                                               c->work_buffer_gif, kChunkBytes, write_sub_blocks, c);
    // Both buffers are freed whether or not the encode succeeded.
    free_pixels(c->pixel_buffer);
    c->pixel_buffer = nullptr;
    free_pixels(c->work_buffer_gif);
    c->work_buffer_gif = nullptr;
    if (size < 0) return false;
    // The zero byte ends the image's sub-blocks and 0x3B is the GIF trailer.
    const uint8_t tail[2] = {0x00, 0x3B};
    if (!write_output(c, tail, 2)) return false;
    return !c->output_failed;
}

// The output is opened before the size checks. write_gif discards it whenever this returns false.
bool write_gif_file(const std::u16string& path, GifWriterContext* c, RgbQuad* source_palette,
                    const uint8_t* source_bits) {
    if (!open_codec_output(c, path)) return fail(c, kCodecCreateFailed);
    c->source_bits_pointer = source_bits;
    if (c->conversion.width < 1 || c->conversion.height < 1 || c->conversion.width > 0xFFFF ||
        c->conversion.height > 0xFFFF || c->conversion.target_bits < 1 || c->conversion.target_bits > 8)
        return fail(c, kCodecSaveFailed);
    const int64_t pixel_count = static_cast<int64_t>(c->conversion.width) * c->conversion.height;
    const PixelBuffer indices(alloc_pixels(pixel_count));
    if (!indices) return fail(c, kCodecNoMemory);
    // Zeroed, so any entry the reduction does not set goes out as black.
    RgbQuad palette[256] = {};
    bool ok = reduce_to_indexed(palette, &c->conversion, source_palette, source_bits, indices.get());
    if (!ok) {
        fail(c, kCodecSaveFailed);
    } else {
        ok = gif_write_indexed(c, palette, indices.get());
    }
    // The flush runs only when everything before it succeeded.
    return ok && !c->output_failed && flush_output(c);
}

// Each pointer is reset after it is released, so a second call does not release it again.
void GifWriterContext::free_format_buffers() {
    free_pixels(work_buffer_gif);
    work_buffer_gif = nullptr;
    free_pixels(pixel_buffer);
    pixel_buffer = nullptr;
    delete encoder;
    encoder = nullptr;
}

void gif_writer_release(GifWriterContext* c) {
    c->free_format_buffers();
    close_codec_files(c);
}

WriteResult write_gif(const std::u16string& path, const WriterImage& image, const GifWriteOptions& options,
                      OutputMaker* maker) {
    WriteResult result;
    std::unique_ptr<GifWriterContext> c(new (std::nothrow) GifWriterContext());
    if (!c) {
        result.error = kCodecNoMemory;
        return result;
    }
    init_codec_context(c.get(), 0);
    set_writer_conversion(&c->conversion, image, options.target_bits, options.dither_mode);
    c->interlace = options.interlace ? 1 : 0;
    c->transparency = options.transparent ? 1 : 0;
    c->transparent_colour = options.transparent_colour;
    c->output_maker = maker;
    // The writer only reads the palette; its type is the conversion's.
    result.ok = write_gif_file(path, c.get(), const_cast<RgbQuad*>(image.palette), image.rows);
    // The error is copied before the release, while the context still exists.
    result.error = c->error;
    // A failed save leaves no partial file behind.
    if (!result.ok) c->output_file.discard();
    gif_writer_release(c.get());
    return result;
}
