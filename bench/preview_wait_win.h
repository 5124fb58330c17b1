// The timing the colour tools' preview harnesses share: the edited pane's procedure wrapped so
// that the end of each of its paints is timed, and one timed preview: a value typed into the
// open tool's field, then the wait until the worker's recompute has been repainted on the pane.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "imagewin/edit_window.h"
#include "tools/tool_framework.h"

namespace preview_timing {

inline double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The preview has reached the user once the paint that follows its recompute has ended.
// `g_timed_from` is the start of the preview being timed.
inline WNDPROC g_pane_proc = nullptr;
inline double g_painted_ms = 0;
inline double g_timed_from = 0;

inline LRESULT CALLBACK timed_pane_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const LRESULT result = CallWindowProcW(g_pane_proc, window, message, wparam, lparam);
    if (message == WM_PAINT) g_painted_ms = now_ms();
    return result;
}

// The moment the field's value changed: the edit control has taken the typed text and tells its
// parent, which is where the tool hears of it. The control's own work on the text before that
// is the typing's, not the preview's.
inline WNDPROC g_field_parent_proc = nullptr;
inline double g_changed_ms = 0;

inline LRESULT CALLBACK timed_field_parent_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND && HIWORD(wparam) == EN_UPDATE && g_changed_ms < g_timed_from)
        g_changed_ms = now_ms();
    return CallWindowProcW(g_field_parent_proc, window, message, wparam, lparam);
}

// Wraps the procedure of the window the open tool's field tells of its changes; once for each
// opening of a tool.
inline void time_field_changes(HWND field) {
    g_field_parent_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        GetParent(field), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(timed_field_parent_proc)));
}

// Wraps the edited pane's procedure; once, after the image is shown.
inline void time_edited_pane_paints() {
    g_pane_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edited_view_pane(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(timed_pane_proc)));
}

// Pumps this thread's messages until the open tool's worker has completed every preview asked
// for. Until the timed paint is over the thread sleeps in its wait as the edit window's thread
// sleeps in its message loop, and the worker's repaint, a sent WM_PAINT, wakes it: a thread that
// wakes every millisecond takes a core the worker may share and slows the very preview it
// times. Once the paint is over the timing is done, and the counter, which the worker raises
// just after the paint, is looked at often.
inline bool pump_until_preview(DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    while (tool_completed_generation() != tool_requested_generation()) {
        if (GetTickCount() - start >= timeout_ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, g_painted_ms > g_timed_from ? 1 : 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// One timed preview: `value` typed into `field`. Gives the time from the typing to the end of the
// pane's paint, in `sent_ms` the time the field took to answer (the request is posted within
// it) and in `changed_ms` when the field told of the change (with time_field_changes); below
// zero when no preview came within half a minute.
inline double timed_preview(HWND field, int value, double* sent_ms = nullptr, double* changed_ms = nullptr) {
    wchar_t text[16];
    swprintf(text, 16, L"%d", value);
    const double start = now_ms();
    g_timed_from = start;
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    if (sent_ms) *sent_ms = now_ms() - start;
    if (!pump_until_preview(30000)) return -1;
    if (changed_ms) *changed_ms = g_changed_ms - start;
    return g_painted_ms - start;
}

// What one repaint of the edited pane from the result costs on its own, for reading the
// difference between a preview's time and its kernel's: the median of `repeats`.
inline double repaint_alone_ms(int repeats) {
    std::vector<double> paints;
    for (int i = 0; i < repeats; ++i) {
        const double start = now_ms();
        RedrawWindow(edited_view_pane(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        paints.push_back(now_ms() - start);
    }
    return median(paints);
}

}  // namespace preview_timing
