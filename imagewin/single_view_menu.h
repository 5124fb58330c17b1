// The single view's popup menu: built owner-drawn from the command labels, its item states from
// the same command-state table that decides whether a command runs, for the view's context as
// the view gives it. Its commands go to the window the popup is tracked for.
#pragma once

#include <windows.h>

#include "imagewin/core/single_view_rules.h"

void build_view_menus();
void destroy_view_menus();
// WM_INITMENU: every item's state from the command-state table.
void view_on_init_menu(const ViewCommandContext& context);
// True when the point (screen; -1,-1 for the menu key) lies outside the client area: the caller
// passes the message on. Otherwise the popup is tracked, its command going to `window`.
bool track_image_window_popup(POINT point, HWND window);
HMENU view_popup_menu();
