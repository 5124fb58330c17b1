// The program's edit tools as app/pexaron_main.cpp registers them. Tests that drive the edit
// window with tools of their own start from the program's rows, so that the menus, commands
// and panel ids they meet are the program's and only the operations are the test's.
#pragma once

#include "imagewin/tool_host.h"
#include "tools/brush_tools.h"
#include "tools/colour_adjust_tools.h"
#include "tools/filter_tools.h"
#include "tools/selection_tools.h"
#include "tools/text_tools.h"
#include "tools/tone_tools.h"
#include "tools/transform_tools.h"

inline EditToolTable program_tool_table() {
    EditToolTable tools;
    register_colour_tools(&tools);
    register_filter_tools(&tools);
    register_transform_tools(&tools);
    register_selection_tools(&tools);
    register_colour_adjust_tools(&tools);
    register_text_tools(&tools);
    register_brush_tools(&tools);
    return tools;
}

// The program's rows alone: every kind is offered, and greyed until the test gives it
// operations; no one-shot command has a routine and there is no selection view.
inline EditToolTable program_tool_rows() {
    EditToolTable tools;
    tools.rows = program_tool_table().rows;
    return tools;
}
