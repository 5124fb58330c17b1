// What the tests that open image windows the program's way set up around them: the classes of
// the edit window and its panes, and a hidden main window that takes the program's own
// messages, as the program's main window does.
#pragma once

#include <windows.h>

#include "common/win/app_messages.h"
#include "imagewin/edit_window.h"
#include "imagewin/single_view.h"
#include "shell/main_window.h"

namespace image_window_host {

inline LRESULT CALLBACK main_codes_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == kAppMessage) {
        main_app_message(wparam, lparam);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Registers the image windows' classes and `main_class`, and makes the main window of that
// class; null when either fails.
inline HWND make_main_window(HINSTANCE instance, const wchar_t* main_class) {
    if (!register_single_view_classes(instance)) return nullptr;
    const struct {
        const wchar_t* name;
        WNDPROC procedure;
    } classes[] = {{L"Pexaron_swin_class", edit_window_proc},
                   {L"Pexaron_sch1_class", DefWindowProcW},
                   {L"Pexaron_sch2_class", DefWindowProcW},
                   {main_class, main_codes_proc}};
    for (const auto& c : classes) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = c.procedure;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = c.name;
        RegisterClassExW(&wc);
    }
    return CreateWindowExW(0, main_class, nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance,
                           nullptr);
}

}  // namespace image_window_host
