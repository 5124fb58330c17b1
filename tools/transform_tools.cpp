/*
 * Enters the trimming, resize and rotation tools, then one one-shot command for each fixed
 * rotation or flip, all run by rotate_flip_image.
 */
#include "tools/transform_tools.h"

#include "tools/resize_tool.h"
#include "tools/rotate_fixed.h"
#include "tools/rotate_tool.h"
#include "tools/trim_tool.h"

void register_transform_tools(EditToolTable* tools) {
    if (!tools) return;
    register_trim_tool(tools);
    register_resize_tool(tools);
    register_rotate_tool(tools);
    for (int32_t command = kCmdRotate90Right; command <= kCmdFlipTopBottom; ++command)
        register_edit_one_shot(tools, command, rotate_flip_image);
}
