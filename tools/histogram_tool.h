// Histogram correction (kind 8): black and white points for the three channels together or
// each alone, set by number fields, by the markers of a histogram graph in a small tool window,
// or automatically; and the read-only luminance histogram (dialog 6100, command 8310).
#pragma once

#include <windows.h>

#include <cstdint>

#include "imagewin/tool_host.h"

void register_histogram_correction_tool(EditToolTable* tools);
void* histogram_correction_tool_create();
bool histogram_correction_tool_start(void* context, int32_t argument);
bool histogram_correction_tool_finish(void* context, bool apply);
void histogram_correction_tool_destroy(void* context);
void histogram_correction_tool_on_command(void* context, WPARAM wparam, HWND control);
void histogram_correction_on_preview(void* context, intptr_t word);

LRESULT CALLBACK histogram_correction_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                         LPARAM lparam) noexcept;
LRESULT CALLBACK histogram_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT CALLBACK histogram_graph_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Command 8310 of both image windows: dialog 6100 over the current image. Never changes it.
bool show_luminance_histogram_dialog(int32_t command);
INT_PTR CALLBACK luminance_histogram_dialog_proc(HWND dialog, UINT message, WPARAM wparam,
                                                 LPARAM lparam) noexcept;
LRESULT CALLBACK luminance_graph_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// The graph tool window of the open histogram correction, or null.
HWND histogram_graph_window();
