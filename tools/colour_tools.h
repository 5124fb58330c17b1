// The colour tools of the edit window's colour menu that work on tones: gamma, brightness and
// contrast, histogram correction, tone inversion and the luminance histogram.
#pragma once

#include "imagewin/tool_host.h"

// Enters the tone tools (kinds 10-12), histogram correction (kind 8), tone inversion (8430)
// and the luminance histogram (8310).
void register_colour_tools(EditToolTable* tools);
