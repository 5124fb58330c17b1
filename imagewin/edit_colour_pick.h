// Picking a colour from the edit window's first view: the transparent colour's pick (command
// 8610) and the end of every pick, a tool's too (a tool starts its own through tool_host.h). A
// pick shows the plain image in the first view alone and holds the mouse until it ends.
#pragma once

#include <windows.h>

// Command 8610: turns the transparent colour off, or on with a pick from the first view.
void start_transparent_colour_pick();
// Ends that pick; `take` keeps the colour under the cursor as the transparent colour.
void end_transparent_colour_pick(bool take);
// Ends the pick on show, the open tool's through its end_colour_pick or else the transparent
// colour's: on the left press (taken inside the image), Esc, a right click, deactivation or
// capture loss. The pane mode before a tool's pick is given back.
void end_tool_colour_pick(bool take);
// The colour under a first-view point into the picked colour and the title ("r:-  g:-  b:-"
// outside the shown image); false outside.
bool read_pixel_under_cursor(POINT point);
// The pick moved over the image: the swatch being picked is painted again.
void repaint_picked_colour_box();
