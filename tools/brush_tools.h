// The two brush tools of the edit window: paint (kind 2) and partial correction (kind 3).
#pragma once

struct EditToolTable;

void register_brush_tools(EditToolTable* tools);
