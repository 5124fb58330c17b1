// The COM segment of a JPEG file, read and rewritten on the raw bytes without the library.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codecs/jpeg/jpeg.h"
#include "codecs/jpeg/jpeg_markers.h"

namespace {

// At most this many body bytes of a COM segment are read, however long the segment says it is.
constexpr uint32_t kCommentBodyLimit = 9999;

}  // namespace

// Skips bytes up to the next 0xFF, then the run of 0xFF fill bytes, and returns the byte after
// them. For FF FF D8 the marker is D8. Running out of data sets a read error.
bool jpeg_next_marker(CodecContext* context, uint8_t* marker) {
    ByteCursor& c = context->input;
    while (c.has(1) && c.data()[0] != 0xFF) c.skip(1);
    while (c.has(1) && c.data()[0] == 0xFF) c.skip(1);
    if (!c.has(1)) {
        set_codec_error(context, kCodecReadFailed);
        return false;
    }
    *marker = c.u8();
    return true;
}

// The cursor is just past the marker code. The length counts its own two bytes, so a length of 16
// moves 16 bytes from start, over 14 bytes of payload. A length under 2 or one running past the
// end is a read error.
bool jpeg_skip_segment(CodecContext* context) {
    ByteCursor& c = context->input;
    const size_t start = c.offset();
    if (!c.has(2)) {
        set_codec_error(context, kCodecReadFailed);
        return false;
    }
    const uint16_t length = c.be16();
    if (length < 2 || start + length > c.size()) {
        set_codec_error(context, kCodecReadFailed);
        return false;
    }
    c.seek(start + length);
    return true;
}

void jpeg_read_comment_at_cursor(CodecContext* context, char* out, uint32_t out_capacity) {
    if (out_capacity == 0) return;
    // Every early return leaves out as an empty string.
    out[0] = 0;
    ByteCursor& c = context->input;
    for (;;) {
        uint8_t marker = 0;
        if (!jpeg_next_marker(context, &marker)) return;
        // SOI has no length field, so the walk goes straight on to the next marker.
        if (marker == kJpegSoi) continue;
        // Only comments before the first scan are found.
        if (marker == kJpegEoi || marker == kJpegSos) return;
        if (marker != kJpegCom) {
            if (!jpeg_skip_segment(context)) return;
            continue;
        }
        if (!c.has(2)) {
            set_codec_error(context, kCodecReadFailed);
            return;
        }
        const size_t length_at = c.offset();
        const uint16_t length = c.be16();
        if (length == 0) {
            // An empty length field is no segment: the walk goes on from it.
            c.seek(length_at);
            continue;
        }
        // A length of 1 cannot even cover its own field.
        if (length == 1 || length_at + length > c.size()) {
            set_codec_error(context, kCodecReadFailed);
            return;
        }
        uint32_t body = length - 2u;
        if (body > kCommentBodyLimit) body = kCommentBodyLimit;
        const uint8_t* p = c.data();
        uint32_t written = 0;
        const uint32_t room = out_capacity - 1;  // the terminating zero
        for (uint32_t i = 0; i < body && written < room; ++i) {
            const uint8_t b = p[i];
            if (b == 0x1B) continue;
            // A bare LF gets a CR in front of it, so "a\nb" is read as "a\r\nb"; an LF already
            // after a CR is kept as it is.
            if (b == 0x0A && (written == 0 || out[written - 1] != 0x0D)) {
                // A CR without its LF would be a half line break: cut before the pair instead.
                if (written + 2 > room) break;
                out[written++] = 0x0D;
            }
            out[written++] = static_cast<char>(b);
        }
        out[written] = 0;
        return;
    }
}

void jpeg_read_comment(const std::u16string& path, CodecContext* context, char* out, uint32_t out_capacity) {
    // out is emptied first, so an empty or unreadable file yields an empty string.
    if (out_capacity > 0) out[0] = 0;
    const MappedRead file(path, context);
    if (file.size() != 0) jpeg_read_comment_at_cursor(context, out, out_capacity);
}

bool jpeg_find_comment_position(CodecContext* context, uint32_t* insert_offset, uint32_t* resume_offset) {
    *insert_offset = 0;
    *resume_offset = 0;
    ByteCursor& c = context->input;
    for (;;) {
        uint8_t marker = 0;
        if (!jpeg_next_marker(context, &marker)) return false;
        if (marker == kJpegSoi) continue;
        // Reaching a scan or the end is a success only when an APP0 or APP1 segment gave an insert
        // point.
        if (marker == kJpegEoi || marker == kJpegSos) return *insert_offset != 0;
        if (marker == kJpegCom) {
            // The marker starts two bytes back from the cursor: its 0xFF and the code.
            const uint32_t marker_at = static_cast<uint32_t>(c.offset() - 2);
            if (!jpeg_skip_segment(context)) return false;
            *insert_offset = marker_at;
            *resume_offset = static_cast<uint32_t>(c.offset());
            return true;
        }
        if (!jpeg_skip_segment(context)) return false;
        // The insert point follows the last APP0 or APP1 segment met. insert equal to resume means
        // nothing is cut out.
        if (marker == kJpegApp0 || marker == kJpegApp0 + 1) {
            *insert_offset = static_cast<uint32_t>(c.offset());
            *resume_offset = *insert_offset;
        }
    }
}

bool jpeg_write_comment_segment(const char* text, CodecContext* context) {
    std::vector<uint8_t> segment;
    segment.reserve(kJpegMaxCommentBytes + 4);
    // Room for 0xFF, the marker code and the two length bytes, filled in once the body's size is
    // known.
    segment.resize(4);
    for (uint32_t i = 0; i < kJpegMaxCommentBytes && text[i] != 0; ++i) {
        // The reader's inserted CRs are not stored.
        if (text[i] != 0x0D) segment.push_back(static_cast<uint8_t>(text[i]));
    }
    // The length covers the body and its own two bytes: "hi" makes a 6-byte segment with length 4.
    const size_t length = segment.size() - 2;
    segment[0] = 0xFF;
    segment[1] = kJpegCom;
    segment[2] = static_cast<uint8_t>(length >> 8);
    segment[3] = static_cast<uint8_t>(length);
    return write_output(context, segment.data(), segment.size());
}

namespace {

bool fail_create(CodecContext* context) {
    // Every failure of the rewrite but its flush is reported as the output not being made.
    context->error = kCodecCreateFailed;
    return false;
}

}  // namespace

bool jpeg_write_comment(const std::u16string& source, CodecContext* context,
                        const std::u16string& destination, const char* text, int32_t* mode) {
    const MappedRead file(source, context);
    if (file.size() == 0) return fail_create(context);
    uint32_t insert = 0;
    uint32_t resume = 0;
    if (!jpeg_find_comment_position(context, &insert, &resume)) return fail_create(context);
    // insert equal to resume means the file has no COM segment, so a removal has nothing to do.
    if (*mode == 0 && insert == resume) return true;  // nothing to remove, no file made
    // Any earlier output is closed and its failure flag cleared before the destination is opened.
    context->output_file.close();
    context->output_failed = false;
    if (!open_codec_output(context, destination)) return fail_create(context);
    const uint8_t* data = file.data();
    const uint64_t size = file.size();
    // Everything before the insert point is copied unchanged.
    if (!write_output(context, data, insert)) return fail_create(context);
    if (*mode != 0) {
        if (!jpeg_write_comment_segment(text ? text : "", context)) return fail_create(context);
        *mode = insert == resume ? 1 : 0;
    } else {
        *mode = -1;
    }
    // Copying resumes after the old COM segment, or at the insert point when there was none.
    if (!write_output(context, data + resume, size - resume)) return fail_create(context);
    return flush_output(context);
}

CommentWriteResult rewrite_jpeg_comment(const std::u16string& source, const std::u16string& destination,
                                        const char* text, OutputMaker* maker) {
    CommentWriteResult result;
    std::unique_ptr<CodecContext> c(new (std::nothrow) CodecContext());
    if (!c) {
        result.error = kCodecNoMemory;
        return result;
    }
    init_codec_context(c.get(), 0);
    // A text asks for a write, a null text for a removal; jpeg_write_comment overwrites this with
    // the outcome.
    result.mode = text ? 1 : 0;
    c->output_maker = maker;
    result.ok = jpeg_write_comment(source, c.get(), destination, text, &result.mode);
    result.error = c->error;
    // This is read before the files are closed; it stays false when nothing needed removing and no
    // file was made.
    result.written = c->output_file.is_open();
    close_codec_files(c.get());
    return result;
}
