// The resize tool (kind 6): a new pixel size by percent, by width and height with or without the
// aspect ratio, or from eight size presets, resampled when applied; no preview.
#pragma once

#include "imagewin/tool_host.h"

void register_resize_tool(EditToolTable* tools);
