// The colour adjustment tools of the edit window: hue/saturation (kind 14) with equalize
// (command 8422), colour replace (15), shadow/highlight (9), colour balance (13), colour
// filter (20) and posterize (24).
#pragma once

#include <windows.h>

#include "imagewin/tool_host.h"

void register_colour_adjust_tools(EditToolTable* tools);

// The worker window procedures, one per tool, each running its tool's recompute.
LRESULT CALLBACK hue_saturation_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) noexcept;
LRESULT CALLBACK colour_replace_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) noexcept;
LRESULT CALLBACK shadow_highlight_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                     LPARAM lparam) noexcept;
LRESULT CALLBACK posterize_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept;
LRESULT CALLBACK colour_filter_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) noexcept;
LRESULT CALLBACK colour_balance_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) noexcept;

// Command 8422: the image equalised into a new 24-bit image with one undo step; an image of
// one luma is left as it is. True when the image changed.
bool apply_equalize(int32_t command);
