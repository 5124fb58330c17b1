#pragma once

#include <windows.h>

#include "codecs/codec_context.h"

// Shows the text of the error; codes outside 1-24 show nothing.
void show_codec_error(HWND owner, int32_t code);
// The same for the context's error.
void show_codec_error(HWND owner, const CodecContext* context);
