/*
 * Shows a codec error's text in a message box with an error icon, owned by the given window,
 * taking the code directly or from a context's stored error.
 */
#include "codecs/win/codec_error_box.h"

#include "common/win/message_box.h"
#include "common/win/wide_text.h"

void show_codec_error(HWND owner, int32_t code) {
    const char16_t* text = codec_error_text(code);
    if (!text) return;
    app_message_box(owner, wide(text), L"Error", MB_ICONERROR | MB_SETFOREGROUND);
}

void show_codec_error(HWND owner, const CodecContext* context) {
    show_codec_error(owner, context->error);
}
