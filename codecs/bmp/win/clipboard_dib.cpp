/*
 * Moves bitmaps between the Windows clipboard's CF_DIB format and a BMP context. Pasting opens the
 * clipboard, locks its CF_DIB block and hands it to parse_packed_dib. The lock and the open
 * clipboard stay recorded in the context state until release_clipboard undoes them. Copying sizes
 * a packed DIB from the conversion record, fills a movable block with fill_packed_dib, gives it to
 * the clipboard and closes the clipboard whatever happened.
 */
#include "codecs/bmp/win/clipboard_dib.h"

#include <windows.h>

#include <memory>
#include <new>

namespace {

// Unlocks only when a lock succeeded, since clipboard_data is set just after GlobalLock, then
// closes the clipboard opened in read_clipboard_dib.
void release_clipboard(BmpContext* context) {
    if (context->state.clipboard_data)
        GlobalUnlock(reinterpret_cast<HGLOBAL>(context->state.clipboard_memory));
    CloseClipboard();
}

}  // namespace

LoadedImage* read_clipboard_dib(BmpContext* context) {
    if (!IsClipboardFormatAvailable(CF_DIB)) return nullptr;
    if (!OpenClipboard(reinterpret_cast<HWND>(context->clipboard_owner))) return nullptr;
    // Installed right after the open, so every return below, the null ones included, leaves the
    // clipboard for this routine to close.
    context->state.release_clipboard = &release_clipboard;
    HANDLE memory = GetClipboardData(CF_DIB);
    context->state.clipboard_memory = reinterpret_cast<OsHandle>(memory);
    if (!memory) return nullptr;
    void* data = GlobalLock(memory);
    if (!data) return nullptr;
    context->state.clipboard_data = static_cast<const uint8_t*>(data);
    // The block's real size bounds every read: a header that promises more rows than the
    // block holds is refused instead of read past its end.
    const SIZE_T size = GlobalSize(memory);
    return parse_packed_dib(context, context->state.clipboard_data, size);
}

bool copy_dib_to_clipboard(BmpContext* context, const RgbQuad* palette, const uint8_t* pixels) {
    EmptyClipboard();
    bool placed = false;
    const uint64_t size = packed_dib_size(&context->conversion);
    // An 8-bit source needs a palette for its colour table, and no block is allocated for a size
    // of 0.
    if (size != 0 && pixels && (context->conversion.source_bits != 8 || palette)) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
        if (memory) {
            void* block = GlobalLock(memory);
            if (block) {
                fill_packed_dib(context, palette, pixels, static_cast<uint8_t*>(block));
                GlobalUnlock(memory);
                placed = SetClipboardData(CF_DIB, memory) != nullptr;
            }
            // The clipboard owns the block only once it accepted it.
            if (!placed) GlobalFree(memory);
        }
    }
    CloseClipboard();
    return placed;
}

bool put_image_on_clipboard(const WriterImage& image, int32_t x_pixels_per_metre,
                            int32_t y_pixels_per_metre) {
    std::unique_ptr<BmpContext> context(new (std::nothrow) BmpContext());
    // copy_dib_to_clipboard closes the clipboard the caller opened, so this early failure has to
    // close it as well.
    if (!context) {
        CloseClipboard();
        return false;
    }
    init_bmp_context(context.get(), 0);
    // The target depth is the image's own depth.
    set_writer_conversion(&context->conversion, image, image.bits, kDitherDiv16);
    context->x_ppm = x_pixels_per_metre;
    context->y_ppm = y_pixels_per_metre;
    const bool placed = copy_dib_to_clipboard(context.get(), image.palette, image.rows);
    bmp_writer_release(context.get());
    return placed;
}
