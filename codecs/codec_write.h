// What the one-call writers of every format share: the image they take and what they return.
//
// Each format's one call (write_bmp, write_png, write_jpeg, write_tiff, write_gif, and the
// JPEG transform and the comment rewrites) makes its own context, resets it, writes and
// releases it before it returns, so its caller holds no context and no open file. The calls
// run under the process-wide lock like every other codec work; the caller takes it.
//
// A writer or transform call that fails discards the file it opened (OutputFile::discard): a
// partial file may still read back as a whole picture, as the BMP and JPEG readers make up the
// rows that are missing. The comment rewrites instead report a destination they left, for their
// caller to delete.
//
// Each one call has a form that also takes an OutputMaker: given one, it has the maker make the file it
// writes into instead of creating the path it was given, and discards that file as above on failure.
#pragma once

#include <cstdint>

#include "codecs/codec_context.h"

// The image to write: bottom-up rows padded to 4 bytes at `bits` per pixel, and the palette
// of an indexed image (read only; null for 24 bits).
struct WriterImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    const RgbQuad* palette = nullptr;
    const uint8_t* rows = nullptr;
};

struct WriteResult {
    bool ok = false;
    // The context's code after the write: on failure the first one recorded, 0 when the
    // failure recorded none (a library failure of JPEG, a source depth a writer does not take).
    int32_t error = kCodecOk;
};

// A comment rewrite's outcome: `mode` as the format's rewrite leaves it (1 added to a file that
// had none, 0 replaced or nothing to remove, -1 removed), and whether a destination file is
// left (a removal from a file without a comment makes none, a failed flush deletes it).
struct CommentWriteResult : WriteResult {
    int32_t mode = 0;
    bool written = false;
};

// The conversion record of a fresh writer context for the image: size, source and target
// depth, dither mode and the row sizes of the target depth.
void set_writer_conversion(ConversionContext* conversion, const WriterImage& image, int32_t target_bits,
                           int32_t dither_mode);
