// Preview latency of the colour adjustment tools under Wine: a 12-megapixel 24-bit image (4000
// x 3000) in the edit window, a value typed into the open tool's field, and the time from the
// value's change (the field telling its parent, EN_UPDATE) until the worker's recompute has
// been repainted on the edited pane (the end of that paint, timed in the pane's procedure);
// beside the kernel's own time on the same pixels and values, the two taking turns in the same
// run, the time from the typing itself, and the cost of one repaint alone. The goal is at most
// 1.3 times the kernel's time.
//   colour_adjust_preview_winbench [FOLDER] [REPEATS]
#include <windows.h>

#include <algorithm>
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
#include "kernels/colour_model.h"
#include "kernels/lookup_tables.h"
#include "shell/shell_state.h"
#include "tools/colour_adjust_tools.h"
#include "tools/tool_framework.h"

namespace {

using namespace preview_timing;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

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
// case with the tool's starting values besides `value`.
class KernelAlone {
public:
    KernelAlone() : out_(size_t((kWidth * 3 + 3) / 4 * 4) * kHeight) {
        set_adjust_image(&adjust_, kWidth, kHeight, 24, g_edit_state.bits, out_.data(), nullptr, nullptr,
                         nullptr);
        adjust_.blend = build_blend_table(blend_);
        adjust_.gamma = build_gamma_curves(gamma_.data());
        build_context_squares_table(squares_, &adjust_);
        install_hsl_tables_for_adjust(&hsl_, &adjust_);
        build_luminance_tables(&luminance_);
    }

    double run_ms(const Case& c, int value) {
        const uint8_t from[3] = {96, 160, 255};
        const uint8_t to[3] = {255, 0, 128};
        const uint8_t filter[3] = {112, 66, 20};
        uint8_t table[256];
        switch (c.command) {
            case 8429: set_range_falloff(75, &adjust_); break;
            case 8423: set_default_range_falloff(&adjust_); break;
            default: break;
        }
        const double start = now_ms();
        switch (c.command) {
            case 8428: apply_hue_saturation_rgb(&adjust_, 0, 0, value); break;
            case 8429: replace_colour_rgb(&adjust_, value, from, to); break;
            case 8423: apply_shadow_highlight_rgb(&adjust_, value, 0); break;
            case 8446: apply_posterize_rgb(&adjust_, value, table); break;
            case 8441: apply_colour_filter_rgb(&adjust_, &luminance_, value, filter); break;
            default: apply_colour_balance_rgb(&adjust_, &luminance_, 0, 0, value); break;
        }
        return now_ms() - start;
    }

private:
    std::vector<uint8_t> out_;
    AdjustContext adjust_;
    BlendTable blend_;
    std::vector<uint8_t> gamma_ = std::vector<uint8_t>(kGammaCurvesSize);
    int32_t squares_[kSquaresTableSize] = {};
    HslTables hsl_;
    LuminanceTables luminance_;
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
    register_colour_adjust_tools(&tools);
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

    const Case cases[] = {{"hue/sat", 8428, 1521, {60, -60}}, {"replace", 8429, 1651, {150, 80}},
                          {"shadow", 8423, 2402, {30, 10}},   {"posterize", 8446, 2501, {4, 7}},
                          {"filter", 8441, 2801, {180, 90}},  {"balance", 8427, 2922, {100, -100}}};
    int status = 0;
    for (const Case& c : cases) {
        SendMessageW(frame, WM_COMMAND, WPARAM(c.command), 0);
        HWND field = tool_option_bar() ? GetDlgItem(tool_option_bar(), c.field) : nullptr;
        if (!field) {
            std::fprintf(stderr, "%s: the tool did not open\n", c.name);
            status = 1;
            continue;
        }
        pump();
        time_field_changes(field);
        // Preview and kernel take turns on the same values, so that both see the same load.
        static KernelAlone* kernel_alone = new KernelAlone;
        std::vector<double> times, typed;
        std::vector<double> kernels;
        // A tool whose kernel takes a tenth of a second varies little from one preview to the
        // next: a few seconds of its previews are enough.
        const double case_start = now_ms();
        for (int i = 0; i <= repeats && (i <= 11 || now_ms() - case_start < 3000); ++i) {
            double changed = 0;
            const double latency = timed_preview(field, c.values[i % 2], nullptr, &changed);
            if (latency < 0) {
                std::fprintf(stderr, "%s: no preview\n", c.name);
                status = 1;
                break;
            }
            if (i > 0) {  // the first run warms the caches
                typed.push_back(latency);
                times.push_back(latency - changed);
                kernels.push_back(kernel_alone->run_ms(c, c.values[i % 2]));
            }
        }
        const double paint = times.empty() ? 0 : repaint_alone_ms(repeats);
        SendMessageW(frame, WM_COMMAND, 9001, 0);
        pump();
        if (times.empty()) continue;
        const double preview = median(times);
        const double kernel = median(kernels);
        const double from_typing = median(typed);
        std::printf(
            "%-10s 12 MP 24-bit: value change to repainted pane %8.2f ms, kernel %8.2f ms, ratio %.3f;"
            " from the typing %8.2f ms, ratio %.3f (a repaint alone %.2f ms)\n",
            c.name, preview, kernel, preview / kernel, from_typing, from_typing / kernel, paint);
    }
    DestroyWindow(frame);
    pump();
    return status;
}
