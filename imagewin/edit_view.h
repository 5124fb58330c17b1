// The edit window's view of the image in its two panes (edit_panes.h makes them): their layout,
// their painting (the current image in the first view; the open tool's result or the save
// preview in the edited view), the scroll bars, the view rectangles and scrolling. It reads the
// state and the open tool's operations and calls nothing above it: whoever changes the view
// brings the bars and the title along.
#pragma once

#include <windows.h>

#include <cstdint>

// The layout again for the frame's present client size.
void relayout_edit_panes();
// The panes placed for the pane mode in a client of that size; with `recompute` and an image the
// display size and the view follow, otherwise only the view rectangles.
void layout_edit_panes(int32_t client_height, int32_t client_width, bool recompute);

// Stretch mode, scroll bars or view rectangles, repaint of the visible panes.
void update_edit_view();
// A visible pane painted again now.
void repaint_view_pane(HWND pane);
// Pane mode 1 and the layout; with `reset_zoom` the zoom of a new image (kept or fitted).
void refit_edit_view(bool reset_zoom);
// Moves the source offset (image pixels) and repaints.
void scroll_edit_view(int32_t dy, int32_t dx);
// The scroll-bar setting turned over, the panes laid out for it.
void toggle_edit_scrollbars();
void on_edit_scroll(bool vertical, uint32_t code);
// A pane's scroll bar: shown with its range, page and position, or emptied and hidden.
void set_edit_pane_scroll_bar(HWND pane, int bar, bool shown, int32_t image_size, int32_t page,
                              int32_t position);
// The visible pane's client size without its static edge.
void visible_pane_client_size(int32_t* width, int32_t* height);

// WM_PAINT of either pane.
void paint_edit_pane(HWND pane);
// Paints the open tool's overlay on the edited pane, when its row asks for one.
void draw_edit_tool_overlay(HDC pane_dc);
