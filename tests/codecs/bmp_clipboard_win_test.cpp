/*
 * Sends images through the clipboard in CF_DIB form and checks what comes back. Images from
 * make_image go out through copy_dib_to_clipboard or put_image_on_clipboard. They come back
 * through read_clipboard_dib, or as the raw clipboard block, and the tests compare header fields,
 * file size, pixels and palette. Other cases cover a block too small for its own header, an empty
 * clipboard and a 4-bit depth. Call order matters: a copy needs the clipboard opened first and
 * leaves it closed, while a read opens it itself and bmp_release closes it. Each test proves the
 * close by opening the clipboard again.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codecs/bmp/win/clipboard_dib.h"

namespace {

struct Image {
    int32_t width, height;
    int bits;
    RgbQuad palette[256];
    std::vector<uint8_t> rows;
};

// Each palette entry differs from all others in its first byte. Every row byte, padding included,
// is set to i * 29 + 3 wrapped to a byte, so a read-back that shifts or drops bytes fails the
// memcmp.
Image make_image(int bits, int32_t w, int32_t h) {
    Image img{w, h, bits, {}, {}};
    for (int i = 0; i < 256; ++i)
        img.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 5), static_cast<uint8_t>(255 - i),
                          0};
    img.rows.resize(stride_for_depth(w, bits) * h);
    for (size_t i = 0; i < img.rows.size(); ++i) img.rows[i] = static_cast<uint8_t>(i * 29 + 3);
    return img;
}

// Only size and depth are set on a freshly initialised context. copy_dib_to_clipboard needs the
// clipboard already open, so a failed open returns false without calling it.
bool copy(const Image& img) {
    BmpContext c;
    init_bmp_context(&c, 0);
    c.conversion.width = img.width;
    c.conversion.height = img.height;
    c.conversion.source_bits = img.bits;
    if (!OpenClipboard(nullptr)) return false;
    return copy_dib_to_clipboard(&c, img.palette, img.rows.data());
}

TEST(BmpClipboard, CopyAndPasteGiveTheSameImage) {
    // Widths 1, 3 and 5 give 1, 3 or 5 data bytes per row at 8 bits and 3, 9 or 15 at 24 bits, all
    // short of a padded stride, so padding is carried through every round trip.
    for (int bits : {8, 24}) {
        for (int32_t w : {1, 3, 5}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << w);
            const Image img = make_image(bits, w, 3);
            ASSERT_TRUE(copy(img));
            BmpContext r;
            init_bmp_context(&r, 0);
            bmp_reader_reset(&r);
            r.in_memory = 1;  // the clipboard path makes a DIB section regardless
            LoadedImage* image = read_clipboard_dib(&r);
            ASSERT_NE(image, nullptr) << r.error;
            EXPECT_NE(image->bitmap, 0);
            EXPECT_EQ(image->info.width, w);
            EXPECT_EQ(image->info.height, 3);
            EXPECT_EQ(image->info.bit_count, bits);
            EXPECT_EQ(image->format, 1);
            // The 54 bytes are the 14-byte file header plus the 40-byte info header, and an 8-bit
            // image adds 256 four-byte palette entries. Width 5 at 8 bits pads to 8 bytes, so
            // three rows take 24 and the total is 1102.
            EXPECT_EQ(image->file_size, 54 + (bits == 8 ? 1024u : 0u) + img.rows.size());
            EXPECT_EQ(std::memcmp(image->pixels, img.rows.data(), img.rows.size()), 0);
            if (bits == 8) {
                EXPECT_EQ(std::memcmp(image->palette, img.palette, sizeof(img.palette)), 0);
            }
            LoadedImage kept = *image;
            bmp_release(&r);
            free_loaded_image(&kept);
            // The release closed the clipboard.
            ASSERT_TRUE(OpenClipboard(nullptr));
            CloseClipboard();
        }
    }
}

// The rows need 100 × 300 = 30000 bytes, but only 900 follow the header. The zero-filled rest of
// the header leaves compression at BI_RGB and the image size at 0, so the reader can only work the
// size out from width, height and depth.
TEST(BmpClipboard, TooSmallBlockIsRefused) {
    // A header for 100 x 100 at 24 bits in a block with room for only a few rows.
    const SIZE_T size = 40 + 3 * 300;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    ASSERT_NE(memory, nullptr);
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
    header->biSize = 40;
    header->biWidth = 100;
    header->biHeight = 100;
    header->biPlanes = 1;
    header->biBitCount = 24;
    // Once SetClipboardData succeeds the system owns the block, so the test never frees it.
    GlobalUnlock(memory);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_NE(SetClipboardData(CF_DIB, memory), nullptr);
    CloseClipboard();

    BmpContext r;
    init_bmp_context(&r, 0);
    bmp_reader_reset(&r);
    EXPECT_EQ(read_clipboard_dib(&r), nullptr);
    EXPECT_EQ(r.error, kCodecBadData);
    bmp_release(&r);
    ASSERT_TRUE(OpenClipboard(nullptr));
    CloseClipboard();
}

TEST(BmpClipboard, NothingToPaste) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    BmpContext r;
    init_bmp_context(&r, 0);
    bmp_reader_reset(&r);
    EXPECT_EQ(read_clipboard_dib(&r), nullptr);
    bmp_release(&r);
    // Depths other than 8 and 24 are not copied; the clipboard is closed anyway.
    Image four = make_image(4, 3, 2);
    EXPECT_FALSE(copy(four));
    ASSERT_TRUE(OpenClipboard(nullptr));
    CloseClipboard();
}

// The CF_DIB block on the clipboard, read with the clipboard opened and closed again.
std::vector<uint8_t> clipboard_block() {
    std::vector<uint8_t> bytes;
    if (!OpenClipboard(nullptr)) return bytes;
    HANDLE memory = GetClipboardData(CF_DIB);
    const uint8_t* data = memory ? static_cast<const uint8_t*>(GlobalLock(memory)) : nullptr;
    if (data) {
        bytes.assign(data, data + GlobalSize(memory));
        GlobalUnlock(memory);
    }
    CloseClipboard();
    return bytes;
}

TEST(BmpClipboard, OneCallPutsWhatTheCopyOfAContextPuts) {
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        const Image img = make_image(bits, 5, 3);
        BmpContext c;
        init_bmp_context(&c, 0);
        c.conversion.width = img.width;
        c.conversion.height = img.height;
        c.conversion.source_bits = img.bits;
        // Unequal horizontal and vertical values show that both reach the block unswapped.
        c.x_ppm = 2835;
        c.y_ppm = 1417;
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(copy_dib_to_clipboard(&c, img.palette, img.rows.data()));
        const std::vector<uint8_t> expected = clipboard_block();
        ASSERT_GT(expected.size(), 40u);

        ASSERT_TRUE(OpenClipboard(nullptr));
        // Emptying first stops the block from the earlier copy from being read back, which would
        // match whatever put_image_on_clipboard did.
        EmptyClipboard();
        ASSERT_TRUE(put_image_on_clipboard(
            WriterImage{img.width, img.height, img.bits, img.palette, img.rows.data()}, 2835, 1417));
        // Read back through a fresh open: the call closed the clipboard.
        EXPECT_TRUE(clipboard_block() == expected);
    }
    // A depth the clipboard does not take puts nothing there and still closes it.
    const Image four = make_image(4, 3, 2);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(put_image_on_clipboard(
        WriterImage{four.width, four.height, 4, four.palette, four.rows.data()}, 0, 0));
    // The loop left a 24-bit block on the clipboard, so this also requires the refused put to have
    // emptied it.
    EXPECT_TRUE(clipboard_block().empty());
}

}  // namespace
