// The transform tools: trimming, resize, arbitrary-angle rotation and the fixed rotations and
// flips.
#pragma once

#include "imagewin/tool_host.h"

// Enters the trimming, resize and rotation tools and the fixed rotations and flips.
void register_transform_tools(EditToolTable* tools);
