// PNG tEXt chunks: the comment (keyword "Comment") and the list of text pairs. These walk the
// chunks of a mapped file without decoding the image.
#include <cstring>
#include <memory>
#include <new>

#include "codecs/file_io.h"
#include "codecs/png/png.h"

namespace {

// Bytes equal to this value are dropped, never copied, both when a comment is read and when text
// pairs are listed.
constexpr uint8_t kEsc = 0x1B;
constexpr uint32_t kFirstChunk = 33;  // signature and a 25-byte IHDR chunk, not examined

// kStopped means the visitor returned true, kEnd means IEND was reached, and kFailed covers a
// failed seek, a truncated length field or a length that does not fit in what remains.
enum class WalkEnd { kStopped, kEnd, kFailed };

// data points at the chunk's data, just after its type, and length counts only that data; start
// and end bound the whole chunk (length field, type, data, CRC), so the chunk can be cut out or
// replaced by byte range.
struct TextChunk {
    const uint8_t* data;
    uint32_t length;
    uint32_t start;  // offset of the length field
    uint32_t end;    // offset after the CRC
};

// Calls visit(chunk) for every tEXt chunk worth considering (length 2 or more, good CRC,
// non-empty keyword) until it returns true. `iend` receives the offset of IEND's length field.
template <typename Visit>
WalkEnd walk_text_chunks(PngContext* c, uint32_t* iend, Visit visit) {
    // The walk moves the context's shared cursor, so each call seeks back to the first chunk
    // instead of resuming wherever an earlier walk left it.
    ByteCursor& in = c->input;
    if (!in.seek(kFirstChunk)) return WalkEnd::kFailed;
    while (true) {
        // Four bytes are needed to read the length field itself.
        if (in.remaining() < 4) return WalkEnd::kFailed;
        const uint32_t start = static_cast<uint32_t>(in.offset());
        const uint32_t length = in.be32();
        // Lengths with the top bit set are rejected. The sum is taken in 64 bits so that length
        // plus 8 (type and CRC) cannot wrap before it is compared with the bytes that remain.
        if (length >= 0x80000000u || static_cast<uint64_t>(length) + 8 > in.remaining())
            return WalkEnd::kFailed;
        // The type pointer is taken before the skip; after the skip, in.data() points at the
        // chunk's data.
        const uint8_t* type = in.data();
        in.skip(4);
        // Only IEND ends the walk normally, and its offset is returned so that a new chunk can be
        // placed directly before it.
        if (std::memcmp(type, "IEND", 4) == 0) {
            *iend = start;
            return WalkEnd::kEnd;
        }
        // At least 2 data bytes are required for a one-byte keyword and its 0 separator. A first
        // data byte of 0 would mean an empty keyword.
        if (std::memcmp(type, "tEXt", 4) == 0 && length >= 2 && png_check_chunk_crc(c, type, length) &&
            in.data()[0] != 0) {
            // end is start plus 4 (length), 4 (type), the data and 4 (CRC). For example, a 20-byte
            // chunk at offset 100 ends at 132.
            const TextChunk chunk{in.data(), length, start, start + 12 + length};
            if (visit(chunk)) return WalkEnd::kStopped;
        }
        // Skips the data and the 4-byte CRC, which leaves the cursor on the next chunk's length
        // field.
        in.skip(static_cast<uint64_t>(length) + 4);
    }
}

// Offset of the keyword's terminating 0 within the chunk (1-79), or -1. The search never
// looks past the chunk's own data.
int32_t keyword_end(const TextChunk& chunk) {
    // The search is capped at 80 bytes and at the chunk length, so a terminator is found only at 1
    // to 79. Byte 0 is not checked because the walk has already required it to be non-zero.
    const uint32_t window = chunk.length < 80 ? chunk.length : 80;
    for (uint32_t i = 1; i < window; ++i)
        if (chunk.data[i] == 0) return static_cast<int32_t>(i);
    return -1;
}

bool is_comment(const TextChunk& chunk) {
    // The terminator must be at 7, so a longer keyword that begins with "Comment" does not match.
    return keyword_end(chunk) == 7 && std::memcmp(chunk.data, "Comment", 7) == 0;
}

void copy_comment(const TextChunk& chunk, char* text) {
    // One byte is kept for the final 0, so text must hold kPngCommentBytes bytes.
    const uint32_t limit = kPngCommentBytes - 1;
    uint32_t n = 0;
    // Text starts at 8, after the 7 keyword bytes and their 0.
    for (uint32_t i = 8; i < chunk.length; ++i) {
        const uint8_t b = chunk.data[i];
        if (b == kEsc) continue;
        // A bare LF becomes CR LF, while an LF that already follows a CR is copied as is. For
        // example, "a\nb" becomes a, CR, LF, b, and "a\r\nb" is copied unchanged.
        if (b == 0x0A && (n == 0 || text[n - 1] != 0x0D)) {
            // The pair is never split: if only one byte is left, copying stops before the LF.
            if (n + 2 > limit) break;
            text[n++] = 0x0D;
            text[n++] = 0x0A;
            continue;
        }
        if (n + 1 > limit) break;
        text[n++] = static_cast<char>(b);
    }
    // n is at most limit here, so the terminator always fits.
    text[n] = 0;
}

}  // namespace

void png_read_comment_mapped(PngContext* context, char* text) {
    // text stays empty when there is no comment or when the walk fails.
    text[0] = 0;
    uint32_t iend = 0;
    // The first Comment chunk is used and any later ones are ignored.
    const WalkEnd end = walk_text_chunks(context, &iend, [text](const TextChunk& chunk) {
        if (!is_comment(chunk)) return false;
        copy_comment(chunk, text);
        return true;
    });
    // Reaching IEND without a comment is not an error. Only a failed walk sets the codec error.
    if (end == WalkEnd::kFailed) set_codec_error(context, kCodecReadFailed);
}

void png_read_comment(PngContext* context, const std::u16string& path, char* text) {
    text[0] = 0;
    const MappedRead file(path, context);
    // When the mapping has size 0 the walk is skipped and text stays empty.
    if (file.size() != 0) png_read_comment_mapped(context, text);
}

// On success, start and end bound the first Comment chunk. When there is none, both are set to
// IEND's offset, which is an empty range where a new chunk can be inserted.
bool png_find_comment_chunk(PngContext* context, uint32_t* start, uint32_t* end) {
    uint32_t iend = 0;
    TextChunk found = {};
    const WalkEnd result = walk_text_chunks(context, &iend, [&found](const TextChunk& chunk) {
        if (!is_comment(chunk)) return false;
        found = chunk;
        return true;
    });
    if (result == WalkEnd::kFailed) {
        set_codec_error(context, kCodecReadFailed);
        return false;
    }
    if (result == WalkEnd::kStopped) {
        *start = found.start;
        *end = found.end;
    } else {
        *start = *end = iend;
    }
    return true;
}

bool png_write_comment_chunk(PngContext* context, const char* text) {
    // 8 bytes hold the keyword and its 0, followed by at most kPngCommentBytes bytes of text.
    uint8_t data[8 + kPngCommentBytes];
    // The copy of 8 bytes includes the literal's terminating 0, which is the keyword separator.
    std::memcpy(data, "Comment", 8);
    const size_t length = std::strlen(text);
    // At most kPngCommentBytes text bytes are taken, and CR bytes are dropped, so CR LF line
    // breaks are stored as bare LF.
    const size_t take = length < static_cast<size_t>(kPngCommentBytes) ? length : kPngCommentBytes;
    uint32_t n = 8;
    for (size_t i = 0; i < take; ++i)
        if (text[i] != 0x0D) data[n++] = static_cast<uint8_t>(text[i]);
    const uint8_t* type = reinterpret_cast<const uint8_t*>("tEXt");
    // The chunk is written as length, type, data and CRC over type and data. The && chain stops at
    // the first write that fails.
    return write_be32(context, n) && write_output(context, type, 4) && write_output(context, data, n) &&
           write_be32(context, png_chunk_crc(context, type, n, data));
}

bool png_write_comment(const std::u16string& source, PngContext* context, const std::u16string& output,
                       const char* text, int32_t* mode) {
    PngContext* c = context;
    uint32_t start = 0, end = 0;
    // Writing over the mapped source would destroy what is being copied; a maker makes a file
    // of its own.
    if (!c->output_maker && source == output) {
        c->error = kCodecCreateFailed;
        return false;
    }
    // Mapping the source sets up the context's input cursor, which png_find_comment_chunk then
    // walks.
    const MappedRead file(source, c);
    if (file.size() == 0 || !png_find_comment_chunk(c, &start, &end)) {
        c->error = kCodecCreateFailed;
        return false;
    }
    // A nonzero *mode means the text should be written, and zero means the comment should be
    // removed. When there is nothing to remove, this returns success without creating any output.
    if (*mode == 0 && start == end) return true;
    if (!open_codec_output(c, output)) {
        c->error = kCodecCreateFailed;
        return false;
    }
    // The output is the source up to start, the new chunk if any, and then the source from end.
    // The old Comment chunk is skipped this way.
    const uint8_t* bytes = c->input.begin();
    const uint64_t size = c->input.size();
    if (!write_output(c, bytes, start)) {
        c->error = kCodecCreateFailed;
        return false;
    }
    // On return, *mode is 1 if a comment was added where none existed, 0 if an existing one was
    // replaced, and -1 if one was removed.
    if (*mode != 0) {
        if (!png_write_comment_chunk(c, text)) return false;
        *mode = start == end ? 1 : 0;
    } else {
        *mode = -1;
    }
    // The tail starting at end includes IEND. When start equals end, no source bytes are skipped.
    return write_output(c, bytes + end, size - end) && flush_output(c);
}

CommentWriteResult rewrite_png_comment(const std::u16string& source, const std::u16string& output,
                                       const char* text, OutputMaker* maker) {
    CommentWriteResult result;
    // nothrow new turns an allocation failure into kCodecNoMemory instead of an exception.
    std::unique_ptr<PngContext> c(new (std::nothrow) PngContext());
    if (!c) {
        result.error = kCodecNoMemory;
        return result;
    }
    init_codec_context(c.get(), 0);
    // The CRC table is needed both to check chunks during the walk and to sign the new chunk.
    png_build_crc_table(c.get());
    // A null text requests removal of the comment.
    result.mode = text ? 1 : 0;
    c->output_maker = maker;
    result.ok = png_write_comment(source, c.get(), output, text, &result.mode);
    result.error = c->error;
    // This is false when no output was opened, for example when removing a comment from a file
    // that has none.
    result.written = c->output_file.is_open();
    close_codec_files(c.get());
    return result;
}

// The buffer holds kPngTextEntries keyword slots of kPngKeywordSlot bytes, followed by the same
// number of text slots of kPngTextSlot bytes. Entry k uses keyword slot k and text slot k.
bool png_list_text_chunks_mapped(uint8_t* buffer, PngContext* context) {
    int32_t entries = 0;
    uint32_t iend = 0;
    const WalkEnd end = walk_text_chunks(context, &iend, [&entries, buffer](const TextChunk& chunk) {
        uint8_t* keyword = buffer + entries * kPngKeywordSlot;
        uint8_t* text = buffer + kPngTextEntries * kPngKeywordSlot + entries * kPngTextSlot;
        // Only the first 1103 data bytes of a chunk are searched for the keyword and copied as
        // text.
        const uint32_t window = chunk.length < 1103 ? chunk.length : 1103;
        uint32_t i = 0;
        int32_t copied = 0;
        bool at_zero = false;
        for (; i < window; ++i) {
            const uint8_t b = chunk.data[i];
            if (b == 0) {
                at_zero = true;
                break;
            }
            if (b == kEsc) continue;
            // A keyword longer than the slot allows stops the copy before any 0 is seen, so the
            // chunk is rejected like one with no separator.
            if (copied == kPngKeywordSlot - 1) break;
            keyword[copied++] = b;
        }
        if (!at_zero) {
            // The partial keyword is cleared and entries is not advanced, so the next accepted
            // chunk reuses this slot.
            std::memset(keyword, 0, kPngKeywordSlot - 1);
            return false;
        }
        int32_t n = 0;
        // Text starts after the 0 separator, skips ESC bytes and is cut at kPngTextSlot - 1 bytes.
        // The last byte of each slot is never written.
        for (++i; i < window && n < kPngTextSlot - 1; ++i) {
            if (chunk.data[i] == kEsc) continue;
            text[n++] = chunk.data[i];
        }
        // Returning true stops the walk once every slot is filled.
        return ++entries == kPngTextEntries;
    });
    if (end == WalkEnd::kFailed) {
        set_codec_error(context, kCodecReadFailed);
        return false;
    }
    // Returns false when no pair was listed, even if the walk reached IEND without error.
    return entries > 0;
}

bool png_list_text_chunks(const std::u16string& path, uint8_t* buffer, PngContext* context) {
    const MappedRead file(path, context);
    return file.size() != 0 && png_list_text_chunks_mapped(buffer, context);
}
