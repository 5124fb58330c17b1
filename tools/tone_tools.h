// The gamma, brightness and contrast tools (kinds 10-12, one context and one panel), tone
// inversion (command 8430), and the registration of the colour tools of this family.
#pragma once

#include <windows.h>

#include <cstdint>

#include "imagewin/tool_host.h"

// The tone tools (kinds 10-12), histogram correction (kind 8), tone inversion (8430) and the
// luminance histogram (8310).
void register_colour_tools(EditToolTable* tools);

// Gamma, brightness and contrast: three rows over one panel and one set of operations, started
// with kToneGamma, kToneBrightness or kToneContrast.
void register_tone_tools(EditToolTable* tools);
void* tone_tool_create();
bool tone_tool_start(void* context, int32_t kind);
bool tone_tool_finish(void* context, bool apply);
void tone_tool_destroy(void* context);
void tone_tool_on_command(void* context, WPARAM wparam, HWND control);
void tone_tool_on_trackbar(void* context, WPARAM wparam, LPARAM trackbar);
void tone_tool_on_preview(void* context, intptr_t word);
LRESULT CALLBACK tone_worker_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Command 8430: the current image inverted (24-bit through the selection, 8-bit through its
// palette as a whole) with the step "階調反転". True when the image changed.
bool apply_invert_tones(int32_t command);
