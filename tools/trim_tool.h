// The trimming tool (kind 5): a rectangle drawn and adjusted on the view or in four fields,
// optionally kept at a width:height preset, the outside shaded on a 24-bit canvas; applying
// crops the image at its own depth.
#pragma once

#include "imagewin/tool_host.h"

void register_trim_tool(EditToolTable* tools);
