#include "tools/transform_tools.h"

#include "tools/resize_tool.h"
#include "tools/rotate_fixed.h"
#include "tools/rotate_tool.h"
#include "tools/trim_tool.h"

void register_transform_tools(EditToolTable* tools) {
    if (!tools) return;
    tools->kinds[kToolTrimming] = trim_tool_ops();
    tools->kinds[kToolResize] = resize_tool_ops();
    tools->kinds[kToolRotation] = rotate_tool_ops();
    for (int32_t command = 8414; command <= 8418; ++command)
        tools->one_shots[edit_one_shot_index(command)] = rotate_flip_image;
}
