/*
 * Registers both brush tools, paint then correction; a null table is ignored.
 */
#include "tools/brush_tools.h"

#include "tools/brush_frame.h"

void register_brush_tools(EditToolTable* tools) {
    if (!tools) return;
    register_paint_tool(tools);
    register_correction_tool(tools);
}
