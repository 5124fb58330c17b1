// Preview latency of the Gaussian-based filter tools under Wine: a 12-megapixel 24-bit image
// (4000 x 3000) in the edit window, the tool opened with its menu command, a value typed into
// its field, and the time until the worker's recompute has been repainted on the edited pane.
// Beside it, the kernel alone on the same pixels with its row bands on every core and on one
// thread. Blur in "ガウスぼかし" mode at several radii; soft focus at its start (the radius-20
// blur on the edit window's thread, then the first blend shown) and per blend.
//   filter_preview_winbench [FOLDER] [REPEATS]   (the folder is unused)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/tool_host.h"
#include "kernels/filter_work.h"
#include "kernels/filters.h"
#include "kernels/lookup_tables.h"
#include "shell/shell_state.h"
#include "tools/filter_tools.h"
#include "tools/tool_framework.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kCancel = 9001;

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int silent_box(HWND, const wchar_t*, const wchar_t*, UINT) {
    return IDOK;
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool pump_until_preview(DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    while (tool_completed_generation() != tool_requested_generation()) {
        if (GetTickCount() - start >= timeout_ms) return false;
        // The completed generation is a counter, not a message: look at it often.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        pump();
    }
    return true;
}

double median(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

LoadedImage make_image() {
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
            for (size_t x = 0; x < stride; ++x)
                image.pixels[y * stride + x] = static_cast<uint8_t>(x * 7 + y * 3 + (x * y >> 5));
    }
    return image;
}

// The median time of `work` after one warming run (pages touched, helper threads made).
double kernel_ms(const std::function<void()>& work, int repeats) {
    work();
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const double start = now_ms();
        work();
        times.push_back(now_ms() - start);
    }
    return median(times);
}

// Typed into `field`, alternately `values[0]` and `values[1]`: the median time from the typing
// to the repainted pane. -1 when a preview never came.
double typed_preview_ms(HWND field, const int values[2], int repeats) {
    std::vector<double> times;
    for (int i = 0; i <= repeats; ++i) {
        wchar_t text[16];
        swprintf(text, 16, L"%d", values[i % 2]);
        const double start = now_ms();
        SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        if (!pump_until_preview(120000)) return -1;
        if (i > 0) times.push_back(now_ms() - start);  // the first run warms the caches
    }
    return median(times);
}

HWND panel_item(int id) {
    HWND bar = tool_option_bar();
    return bar ? GetDlgItem(bar, id) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    if (repeats < 1) return 1;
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
    register_filter_tools(&tools);
    install_edit_tool_table(&tools);
    HWND frame = CreateWindowExW(0, L"Pexaron_swin_class", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 1000, 700, nullptr, nullptr, instance, nullptr);
    LoadedImage image = make_image();
    if (!frame || !image.bitmap) {
        std::fprintf(stderr, "cannot make the edit window or the image\n");
        return 1;
    }
    (void)install_edit_image(image, false, true);
    (void)set_current_image_info(image, u"C:\\bench\\photo.bmp", kHistoryClear);
    refresh_after_image_change(true);
    pump();

    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    std::printf("%d x %d, 24 bits, %lu processors, %d repeats (medians)\n", kWidth, kHeight,
                static_cast<unsigned long>(system.dwNumberOfProcessors), repeats);

    // The kernels alone, on the image's own pixels into a buffer of their own.
    const size_t stride = (size_t(kWidth) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> result(stride * kHeight), buffer(result.size()), blurred(result.size());
    FilterWork work;
    work.blend = tool_blend_table();
    auto kernel_pair = [&](const std::function<void()>& run, double* banded, double* single) {
        work.threads = 0;
        *banded = kernel_ms(run, repeats);
        work.threads = 1;
        *single = kernel_ms(run, repeats);
    };
    int status = 0;

    // Blur, "ガウスぼかし": the radius typed into 1811.
    SendMessageW(frame, WM_COMMAND, 8432, 0);
    if (!panel_item(1811) || !pump_until_preview(120000)) {
        std::fprintf(stderr, "blur: the tool did not open\n");
        return 1;
    }
    SendMessageW(panel_item(1802), BM_CLICK, 0, 0);
    for (int radius : {2, 10, 20}) {
        const int values[2] = {radius, radius - 1};
        const double preview = typed_preview_ms(panel_item(1811), values, repeats);
        if (preview < 0) {
            std::fprintf(stderr, "blur: no preview at radius %d\n", radius);
            status = 1;
            break;
        }
        set_filter_image(&work, kWidth, kHeight, g_edit_state.bits, result.data(), nullptr);
        double banded = 0, single = 0;
        kernel_pair([&] { blur_gaussian(&work, buffer.data(), radius); }, &banded, &single);
        std::printf(
            "blur Gaussian radius %2d: typed to repainted %8.1f ms; kernel %8.1f ms with row bands, %8.1f ms "
            "on one thread; preview/kernel %.2f, one thread/bands %.2f\n",
            radius, preview, banded, single, preview / banded, single / banded);
    }
    SendMessageW(frame, WM_COMMAND, kCancel, 0);
    pump();

    // Soft focus: its start (the radius-20 blur, then the first blend shown), then the
    // strength typed into 1851.
    const double open_start = now_ms();
    SendMessageW(frame, WM_COMMAND, 8433, 0);
    const double started = now_ms() - open_start;  // the blur done and the panel built
    if (!panel_item(1851) || !pump_until_preview(120000)) {
        std::fprintf(stderr, "soft focus: the tool did not open\n");
        return 1;
    }
    const double opened = now_ms() - open_start;
    const int strengths[2] = {150, 60};
    const double preview = typed_preview_ms(panel_item(1851), strengths, repeats);
    SendMessageW(frame, WM_COMMAND, kCancel, 0);
    pump();
    if (preview < 0) {
        std::fprintf(stderr, "soft focus: no preview\n");
        return 1;
    }
    set_filter_image(&work, kWidth, kHeight, g_edit_state.bits, blurred.data(), nullptr);
    double blur_banded = 0, blur_single = 0;
    kernel_pair([&] { blur_gaussian(&work, buffer.data(), 20); }, &blur_banded, &blur_single);
    set_filter_image(&work, kWidth, kHeight, g_edit_state.bits, result.data(), nullptr);
    double blend_banded = 0, blend_single = 0;
    kernel_pair([&] { soft_focus_blend(&work, 150, blurred.data()); }, &blend_banded, &blend_single);
    std::printf(
        "soft focus start: command handled %8.1f ms, first preview shown %8.1f ms; its radius-20 blur %8.1f "
        "ms with row bands, %8.1f ms on one thread; start/blur %.2f, one thread/bands %.2f\n",
        started, opened, blur_banded, blur_single, opened / blur_banded, blur_single / blur_banded);
    std::printf(
        "soft focus preview: typed to repainted %8.1f ms; blend %8.1f ms with row bands, %8.1f ms on one "
        "thread; preview/kernel %.2f, one thread/bands %.2f\n",
        preview, blend_banded, blend_single, preview / blend_banded, blend_single / blend_banded);

    DestroyWindow(frame);
    pump();
    return status;
}
