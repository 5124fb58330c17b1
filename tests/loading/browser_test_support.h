// Helpers of the browser loader tests: decoding a JPEG file to pixels with libjpeg directly,
// and the in-place transform steps that tests swap in.
#pragma once

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "common/utf16.h"
#include "tests/support/test_support.h"

// Filled only by decode; samples holds width * height * components bytes, with row y starting at
// byte y * width * components.
struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> samples;  // top-down, no padding
};

namespace browser_test_detail {
// The manager must stay the first member, because error_exit gets back only the err pointer that
// libjpeg holds and casts it to the whole Error to reach recovery.
struct Error {
    jpeg_error_mgr manager;
    jmp_buf recovery;
};
// Replaces libjpeg's default error exit, which would end the process. It jumps back to the setjmp
// in decode, which then returns false.
inline void error_exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Error*>(info->err)->recovery, 1);
}

// Owns nothing with a destructor across the library calls.
inline bool decode(const std::vector<uint8_t>* bytes, DecodedJpeg* out) {
    jpeg_decompress_struct info;
    Error error;
    // The error manager is set up before jpeg_create_decompress, so that a failure in any later
    // library call also reaches error_exit.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = error_exit;
    // setjmp returns nonzero only when error_exit jumps here; destroying the decompressor frees
    // whatever the library had allocated before the failure.
    if (setjmp(error.recovery)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // The library only reads the buffer, but jpeg_mem_src takes a non-const pointer. The vector
    // must stay alive until the decode finishes.
    jpeg_mem_src(&info, const_cast<unsigned char*>(bytes->data()), static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(&info, TRUE);
    // Chooses the accurate integer inverse DCT rather than the library's default method.
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    out->width = int(info.output_width);
    out->height = int(info.output_height);
    out->components = info.output_components;
    // A 301 x 17 RGB image gives 301 * 17 * 3 = 15351 bytes.
    out->samples.resize(size_t(out->width) * out->height * out->components);
    // jpeg_read_scanlines may deliver fewer rows than asked for, so the loop follows
    // output_scanline, which the library advances, instead of counting its own calls.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out->samples[size_t(info.output_scanline) * out->width * out->components];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
}  // namespace browser_test_detail

// Returns false for an unreadable file or an empty one; an empty file is refused before libjpeg
// sees it.
inline bool decode_jpeg_file(const std::u16string& path, DecodedJpeg* out) {
    std::vector<uint8_t> bytes;
    return read_bytes(path, &bytes) && !bytes.empty() && browser_test_detail::decode(&bytes, out);
}

// Builds the path from the source tree with '/' separators and converts it to UTF-16 for
// read_bytes.
inline std::u16string browser_fixture(const std::string& name) {
    return utf8_to_utf16(test_source_dir() + "/tests/loading/browser_fixtures/" + name);
}

// Reads a binary PPM (as Pillow writes it) into 24-bit rows in the bitmap's layout:
// bottom-up, blue-green-red, padded to 4.
inline bool read_ppm_as_bitmap_rows(const std::u16string& path, int* width, int* height,
                                    std::vector<uint8_t>* rows) {
    std::vector<uint8_t> bytes;
    if (!read_bytes(path, &bytes)) return false;
    int fields[3] = {};
    // Parsing starts after the two magic bytes, which are checked on the next line.
    size_t at = 2;
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return false;
    // Reads width, height and maximum value in order: skip whitespace, then add up decimal digits.
    // A missing number is left at 0.
    for (int& field : fields) {
        while (at < bytes.size() &&
               (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t'))
            ++at;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9')
            field = field * 10 + (bytes[at++] - '0');
    }
    ++at;  // the single whitespace byte after the maximum value
    *width = fields[0];
    *height = fields[1];
    // Rounds 3 * width up to a multiple of 4; for width 5 that is (15 + 3) & ~3 = 16.
    const size_t stride = (3 * size_t(*width) + 3) & ~size_t(3);
    // Only one byte per sample is accepted, and the file must hold all 3 * width * height pixel
    // bytes after the header.
    if (fields[2] != 255 || bytes.size() < at + 3 * size_t(*width) * *height) return false;
    // Starts from zeros so that the padding bytes at the end of each row stay 0.
    rows->assign(stride * *height, 0);
    for (int y = 0; y < *height; ++y) {
        const uint8_t* src = &bytes[at + 3 * size_t(*width) * y];
        // PPM row y goes to bitmap row height - 1 - y, which makes the result bottom-up.
        uint8_t* dst = &(*rows)[stride * (*height - 1 - y)];
        for (int x = 0; x < *width; ++x) {
            // Red, green, blue in the file become blue, green, red in the bitmap.
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return true;
}
