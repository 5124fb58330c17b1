// The arbitrary-angle rotation tool (kind 7): angle by track bar, field or a reference line
// drawn on the view, a nearest-pixel preview on a worker thread, the interpolated result in a
// canvas that holds the whole turned image with the background colour in its corners.
#pragma once

#include "imagewin/tool_host.h"

void register_rotate_tool(EditToolTable* tools);
