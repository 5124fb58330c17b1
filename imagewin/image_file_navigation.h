// Moving through the image windows' file list: the list window "ファイルリスト" with its click,
// and the first, previous, next and last commands. Each loads the file into the window that is
// open, the edit window asking first whether to save its changes; a file that no longer loads
// leaves the list. The single view sits above the list: a file loaded in it is shown through
// the routine the view registers while it is open.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr wchar_t kFileListClassName[] = L"Pexaron_list_class";

// Shows the image just loaded into the state in the single view, fitted to its window, before
// the load returns. Without one (no view open) a load from the list brings only the title along.
using SingleViewShowRoutine = void (*)();
void set_single_view_show_routine(SingleViewShowRoutine show);

// Created hidden, owned by the image window; listed at once when an image is loaded.
HWND create_file_list_window();
LRESULT CALLBACK file_list_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// Opens the file clicked in the list unless it is the one on show.
void open_selected_list_file();

constexpr int32_t kNavigateNothing = 0;
constexpr int32_t kNavigateFailed = 1;  // the target did not load and left the list
constexpr int32_t kNavigateLoaded = 2;
// `kind`: kNavigateFirst, kNavigateLast, kNavigatePrevious or kNavigateNext.
int32_t navigate_file_list(int32_t kind);
