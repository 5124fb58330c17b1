// The single view's drop-down button bar: the bar window, its toolbar with the button states of
// the command-state table for the view's context as the view gives it, the full-screen buttons
// and title field, and the tooltips. Its buttons run the view's commands through the routine
// the view gives when it creates the bar.
#pragma once

#include <windows.h>

#include <cstdint>

#include "imagewin/core/single_view_rules.h"

constexpr wchar_t kViewBarClassName[] = L"Pexaron_vbar_class";

// The view's command dispatcher, given a command id.
using ViewBarCommandRoutine = void (*)(int32_t id);

// Creates the bar hidden over the top of the image window; `command` runs its buttons' commands
// until the bar is destroyed.
bool create_view_bar(ViewBarCommandRoutine command);
void destroy_view_bar();
void update_view_bar_buttons(const ViewCommandContext& context);
// The full-screen buttons and the title field, laid out for a monitor `monitor_width` wide.
void show_full_screen_bar_buttons(bool show, int32_t monitor_width);
void set_view_bar_title(const wchar_t* title);
