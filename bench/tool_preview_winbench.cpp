// Preview latency of the colour tools under Wine: a 12-megapixel 24-bit image (4000 x 3000) in
// the edit window, a value typed into the open tool's field, and the time from the value's
// change (the field telling its parent, EN_UPDATE) until the worker's recompute has been
// repainted on the edited pane (the end of that paint, timed in the pane's procedure); beside
// the kernel's own time on the same pixels and values, the two taking turns in the same run,
// the time from the typing itself (the edit control's own work on the text included), the cost
// of one repaint alone, and where the time of one preview goes (value changed, request posted,
// taken by the worker, the kernel on the worker). The goal is at most 1.3 times the kernel's
// time. The figures are medians of REPEATS previews (31 by default) over three openings of each
// tool.
//   tool_preview_winbench [FOLDER] [REPEATS]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/preview_wait_win.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/tool_host.h"
#include "kernels/colour_adjust.h"
#include "kernels/lookup_tables.h"
#include "shell/shell_state.h"
#include "tools/colour_tools.h"
#include "tools/tool_framework.h"

namespace {

using namespace preview_timing;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kRounds = 3;

// The worker's side of one preview: when its window took the request and when the kernel
// ended (the worker's hook runs right after it), on the worker's thread.
WNDPROC g_worker_proc = nullptr;
std::atomic<double> g_taken_ms{0};
std::atomic<double> g_computed_ms{0};

LRESULT CALLBACK timed_worker_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP && wparam == 500) g_taken_ms.store(now_ms());
    return CallWindowProcW(g_worker_proc, window, message, wparam, lparam);
}

void computed() {
    g_computed_ms.store(now_ms());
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
            for (size_t x = 0; x < stride; ++x) image.pixels[y * stride + x] = uint8_t(x * 7 + y * 3);
    }
    return image;
}

struct Case {
    const char* name;
    int command;
    int field;
    int values[2];
};

// The kernel alone on the image's pixels into a buffer of its own, as the worker runs it for a
// case.
class KernelAlone {
public:
    KernelAlone() : out_(size_t((kWidth * 3 + 3) / 4 * 4) * kHeight) {
        set_adjust_image(&adjust_, kWidth, kHeight, 24, g_edit_state.bits, out_.data(), nullptr, nullptr,
                         nullptr);
        adjust_.blend = build_blend_table(blend_);
        adjust_.gamma = build_gamma_curves(gamma_);
        adjust_.clamp = build_clamp_table(clamp_);
        adjust_.levels = build_levels_stretch_table(levels_);
        prepare_contrast_tables(&adjust_, luma_, contrast_);
    }

    double run_ms(const Case& c, int value) {
        const double start = now_ms();
        switch (c.command) {
            case 8424: apply_gamma_rgb(&adjust_, value, value, value); break;
            case 8425: apply_brightness_rgb(&adjust_, value, value, value); break;
            case 8426: apply_contrast_rgb(&adjust_, value, value, value); break;
            default: apply_levels_rgb(&adjust_, 255, value, kLevelsAll); break;
        }
        return now_ms() - start;
    }

private:
    std::vector<uint8_t> out_;
    AdjustContext adjust_;
    BlendTable blend_;
    GammaCurves gamma_;
    ClampTable clamp_;
    ContrastTables contrast_;
    LumaTables1024 luma_;
    LevelsStretchTable levels_;
};

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 31;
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
    register_colour_tools(&tools);
    install_edit_tool_table(&tools);
    HWND frame = CreateWindowExW(0, L"Pexaron_swin_class", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 1000, 700, nullptr, nullptr, instance, nullptr);
    LoadedImage image = make_image();
    if (!frame || !image.bitmap || repeats < 1) {
        std::fprintf(stderr, "cannot make the edit window or the image\n");
        return 1;
    }
    (void)install_edit_image(image, false, true);
    (void)set_current_image_info(image, u"C:\\bench\\photo.bmp", kHistoryClear);
    refresh_after_image_change(true);
    pump();
    time_edited_pane_paints();

    const Case cases[] = {{"gamma", 8424, 1422, {40, -40}},
                          {"brightness", 8425, 1422, {60, -60}},
                          {"contrast", 8426, 1422, {50, -50}},
                          {"histogram", 8421, 1321, {30, 60}}};
    int status = 0;
    set_tool_worker_hook(computed);
    for (const Case& c : cases) {
        // Preview and kernel take turns on the same values, so that both see the same load.
        static KernelAlone* kernel_alone = new KernelAlone;
        std::vector<double> times;
        std::vector<double> kernels;
        std::vector<double> typed, changes, posted, taken, computed_at, worker_kernel;
        std::vector<double> paints;
        // The tool is opened anew for each round: each opening starts a worker thread of its own,
        // which the system may place on another core, and a figure of one worker alone would
        // be one sample of that.
        for (int round = 0; round < kRounds; ++round) {
            SendMessageW(frame, WM_COMMAND, WPARAM(c.command), 0);
            HWND field = tool_option_bar() ? GetDlgItem(tool_option_bar(), c.field) : nullptr;
            if (!field) {
                std::fprintf(stderr, "%s: the tool did not open\n", c.name);
                status = 1;
                break;
            }
            pump();
            time_field_changes(field);
            g_worker_proc =
                reinterpret_cast<WNDPROC>(SetWindowLongPtrW(g_edit_state.tool.worker_window, GWLP_WNDPROC,
                                                            reinterpret_cast<LONG_PTR>(timed_worker_proc)));
            const int previews = std::max(1, repeats / kRounds);
            for (int i = 0; i <= previews; ++i) {
                double sent = 0, changed = 0;
                const double latency = timed_preview(field, c.values[i % 2], &sent, &changed);
                if (latency < 0) {
                    std::fprintf(stderr, "%s: no preview\n", c.name);
                    status = 1;
                    break;
                }
                if (i > 0) {  // the first run warms the caches
                    const double start = g_timed_from;
                    typed.push_back(latency);
                    times.push_back(latency - changed);
                    changes.push_back(changed);
                    posted.push_back(sent);
                    taken.push_back(g_taken_ms.load() - start);
                    computed_at.push_back(g_computed_ms.load() - start);
                    worker_kernel.push_back(g_computed_ms.load() - g_taken_ms.load());
                    kernels.push_back(kernel_alone->run_ms(c, c.values[i % 2]));
                }
            }
            if (!times.empty()) paints.push_back(repaint_alone_ms(previews));
            SendMessageW(frame, WM_COMMAND, 9001, 0);
            pump();
        }
        if (times.empty()) continue;
        const double preview = median(times);
        const double kernel = median(kernels);
        const double from_typing = median(typed);
        std::printf(
            "%-10s 12 MP 24-bit: value change to repainted pane %8.2f ms, kernel %8.2f ms, ratio %.3f;"
            " from the typing %8.2f ms, ratio %.3f (a repaint alone %.2f ms)\n",
            c.name, preview, kernel, preview / kernel, from_typing, from_typing / kernel, median(paints));
        std::printf(
            "%-10s   from the typing: value changed at %.2f ms, request posted by %.2f ms, taken by the "
            "worker"
            " at %.2f ms, its kernel %.2f ms, ended at %.2f ms\n",
            "", median(changes), median(posted), median(taken), median(worker_kernel), median(computed_at));
    }
    DestroyWindow(frame);
    pump();
    return status;
}
