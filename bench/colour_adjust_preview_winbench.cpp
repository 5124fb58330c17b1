// Preview latency of the colour adjustment tools under Wine: a 12-megapixel 24-bit image (4000
// x 3000) in the edit window, a value typed into the open tool's field, and the time until the
// worker's recompute has been repainted on the edited pane (the end of that paint, timed in the
// pane's procedure); beside the kernel's own time on the same pixels and values, the two taking
// turns in the same run, and the cost of one repaint alone. The goal is at most 1.3 times the
// kernel's time.
//   colour_adjust_preview_winbench [FOLDER] [REPEATS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/preview_harness_win.h"
#include "kernels/colour_adjust.h"
#include "kernels/colour_model.h"
#include "kernels/lookup_tables.h"
#include "tools/colour_adjust_tools.h"

namespace {

using namespace preview_harness;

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
    HWND frame = open_timed_edit_window(register_colour_adjust_tools);
    if (!frame || repeats < 1) return 1;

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
        // Preview and kernel take turns on the same values, so that both see the same load.
        static KernelAlone* kernel_alone = new KernelAlone;
        std::vector<double> times;
        std::vector<double> kernels;
        // A tool whose kernel takes a tenth of a second varies little from one preview to the
        // next: a few seconds of its previews are enough.
        const double case_start = now_ms();
        for (int i = 0; i <= repeats && (i <= 11 || now_ms() - case_start < 3000); ++i) {
            const double latency = timed_preview(field, c.values[i % 2]);
            if (latency < 0) {
                std::fprintf(stderr, "%s: no preview\n", c.name);
                status = 1;
                break;
            }
            if (i > 0) {  // the first run warms the caches
                times.push_back(latency);
                kernels.push_back(kernel_alone->run_ms(c, c.values[i % 2]));
            }
        }
        const double paint = times.empty() ? 0 : repaint_alone_ms(repeats);
        SendMessageW(frame, WM_COMMAND, 9001, 0);
        pump();
        if (times.empty()) continue;
        const double preview = median(times);
        const double kernel = median(kernels);
        std::printf(
            "%-10s 12 MP 24-bit: value change to repainted pane %8.2f ms, kernel %8.2f ms, ratio %.3f"
            " (a repaint alone %.2f ms)\n",
            c.name, preview, kernel, preview / kernel, paint);
    }
    DestroyWindow(frame);
    pump();
    return status;
}
