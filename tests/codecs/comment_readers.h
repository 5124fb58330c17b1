// The comment of a PNG or JPEG file as the codecs read it back, for the comment rewrites' tests.
#pragma once

#include <string>
#include <vector>

#include "codecs/jpeg/jpeg.h"
#include "codecs/png/png.h"

inline std::string png_comment(const std::u16string& path) {
    PngContext c;
    init_codec_context(&c, 0);
    png_build_crc_table(&c);
    std::vector<char> text(kPngCommentBytes, 0);
    png_read_comment(&c, path, text.data());
    close_codec_files(&c);
    return text.data();
}

inline std::string jpeg_comment(const std::u16string& path) {
    CodecContext c;
    init_codec_context(&c, 0);
    std::vector<char> text(kJpegMaxCommentBytes + 1, 0);
    jpeg_read_comment(path, &c, text.data(), static_cast<uint32_t>(text.size()));
    close_codec_files(&c);
    return text.data();
}
