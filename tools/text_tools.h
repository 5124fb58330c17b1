// The text insertion tool (kind 4, command 8408): one line of text in a TrueType font, drawn
// from stored glyph coverage into a 24-bit canvas the user drags over the image.
#pragma once

#include <windows.h>

#include "imagewin/tool_host.h"

void register_text_tools(EditToolTable* tools);

// The open text tool's font window ("Pexaron_drtp_class"), null when none is open.
HWND text_tool_font_window();
