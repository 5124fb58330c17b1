// The transform tools: trimming, resize, arbitrary-angle rotation and the fixed rotations and
// flips.
#pragma once

#include "imagewin/tool_host.h"

// Fills kinds 5-7 and the one-shot commands 8414-8418.
void register_transform_tools(EditToolTable* tools);
