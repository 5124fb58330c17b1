// What the colour tools' preview harnesses share: an edit window on a 12-megapixel 24-bit image
// (4000 x 3000), its edited pane's procedure wrapped so that the end of each paint is timed, and
// one timed preview: a value typed into the open tool's field, then the wait until the worker's
// recompute has been repainted on the pane.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/tool_host.h"
#include "shell/shell_state.h"
#include "tools/tool_framework.h"

namespace preview_harness {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

inline double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The edited pane's procedure, wrapped: the preview has reached the user once the paint that
// follows its recompute has ended. `timed_from` is the start of the preview being timed.
inline WNDPROC g_pane_proc = nullptr;
inline double g_painted_ms = 0;
inline double g_timed_from = 0;

inline LRESULT CALLBACK timed_pane_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const LRESULT result = CallWindowProcW(g_pane_proc, window, message, wparam, lparam);
    if (message == WM_PAINT) g_painted_ms = now_ms();
    return result;
}

inline bool painted_since_start() {
    return g_painted_ms > g_timed_from;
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
        MsgWaitForMultipleObjects(0, nullptr, FALSE, painted_since_start() ? 1 : 50, QS_ALLINPUT);
        pump();
    }
    return true;
}

// One timed preview: `value` typed into `field`. Gives the time from the typing to the end of the
// pane's paint, and in `sent_ms` the time the field took to answer (the request is posted
// within it); below zero when no preview came within half a minute.
inline double timed_preview(HWND field, int value, double* sent_ms = nullptr) {
    wchar_t text[16];
    swprintf(text, 16, L"%d", value);
    const double start = now_ms();
    g_timed_from = start;
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    if (sent_ms) *sent_ms = now_ms() - start;
    if (!pump_until_preview(30000)) return -1;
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

inline int silent_box(HWND, const wchar_t*, const wchar_t*, UINT) {
    return IDOK;
}

inline LoadedImage make_image() {
    LoadedImage image = {};
    image.info.size = 40;
    image.info.width = kWidth;
    image.info.height = kHeight;
    image.info.planes = 1;
    image.info.bit_count = 24;
    image.format = 1;
    image.source_bits = 24;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    image.bitmap = reinterpret_cast<OsHandle>(bitmap);
    image.pixels = static_cast<uint8_t*>(pixels);
    if (pixels) {
        const size_t stride = (size_t(kWidth) * 3 + 3) / 4 * 4;
        for (size_t y = 0; y < size_t(kHeight); ++y)
            for (size_t x = 0; x < stride; ++x) image.pixels[y * stride + x] = uint8_t(x * 7 + y * 3);
    }
    return image;
}

// The edit window with the tools `register_tools` puts in its table, showing the image with its
// pane's paints timed; null when the window or the image could not be made.
inline HWND open_timed_edit_window(void (*register_tools)(EditToolTable*)) {
    if (!process_lock_exists()) process_lock_init();
    set_message_box_hook(silent_box);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    g_shell.instance = instance;
    const struct {
        const wchar_t* name;
        WNDPROC procedure;
    } classes[] = {{L"Pexaron_swin_class", edit_window_proc},
                   {L"Pexaron_sch1_class", DefWindowProcW},
                   {L"Pexaron_sch2_class", DefWindowProcW},
                   {L"Pexaron_hisw_class", DefWindowProcW},
                   {L"Pexaron_cbox_class", DefWindowProcW}};
    for (const auto& c : classes) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = c.procedure;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = c.name;
        RegisterClassExW(&wc);
    }
    static EditToolTable tools;
    register_tools(&tools);
    install_edit_tool_table(&tools);
    HWND frame = CreateWindowExW(0, L"Pexaron_swin_class", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 1000, 700, nullptr, nullptr, instance, nullptr);
    LoadedImage image = make_image();
    if (!frame || !image.bitmap) {
        std::fprintf(stderr, "cannot make the edit window or the image\n");
        return nullptr;
    }
    (void)install_edit_image(image, false, true);
    (void)set_current_image_info(image, u"C:\\bench\\photo.bmp", kHistoryClear);
    refresh_after_image_change(true);
    pump();
    g_pane_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edited_view_pane(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(timed_pane_proc)));
    return frame;
}

}  // namespace preview_harness
