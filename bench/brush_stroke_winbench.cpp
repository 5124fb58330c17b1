// Dabs per second of the paint and partial correction brushes under Wine along a 500-pixel
// stroke at the largest tip (128) on a 12-megapixel 24-bit image (4000 x 3000):
// - the kernels alone, every point of the path dabbed, beside a naive dab that blends the
//   colour over the tip square pixel by pixel with a division;
// - the paint tool in the running edit window: size 128 typed into its panel, then strokes
//   dragged across the edited pane as mouse messages, from the press to the last move handled
//   (the frame's walk, its dabs one per 17 pixels of a straight line, and the invalidations),
//   beside the paint kernel alone on the same dabs; the release (the stroke file written and
//   the pane repainted) is timed on its own.
//   brush_stroke_winbench [FOLDER] [REPEATS]   (the folder is unused)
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
#include "kernels/brush_kernels.h"
#include "kernels/lookup_tables.h"
#include "shell/shell_state.h"
#include "tools/brush_frame.h"
#include "tools/brush_tools.h"
#include "view/core/view_mapping.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kTip = 128;
constexpr int kStrokeLength = 500;

double dabs_per_second(const std::function<void(const DabRect*)>& dab, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    int dabs = 0;
    for (int r = 0; r < repeats; ++r)
        for (int i = 0; i < kStrokeLength; ++i, ++dabs) {
            const int x = 1000 + i, y = 1500 + i / 3;
            const DabRect rect{x - kTip / 2, y - kTip / 2, x - kTip / 2 + kTip, y - kTip / 2 + kTip};
            dab(&rect);
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return dabs / seconds;
}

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

struct ToolStrokes {
    double dab_ms = 0;      // press to the last move, median over the strokes
    double release_ms = 0;  // the release, median
    int dabs = 0;           // per stroke
    int moves = 0;
};

// Strokes of 500 image pixels along rows of the pane, one mouse move per pane pixel, in the
// paint tool at size 128. False when the window or the tool did not come up.
bool tool_strokes(int repeats, ToolStrokes* out) {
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
    register_brush_tools(&tools);
    install_edit_tool_table(&tools);
    HWND frame = CreateWindowExW(0, L"Pexaron_swin_class", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 1000, 700, nullptr, nullptr, instance, nullptr);
    LoadedImage image = make_image();
    if (!frame || !image.bitmap) return false;
    (void)install_edit_image(image, false, true);
    (void)set_current_image_info(image, u"C:\\bench\\photo.bmp", kHistoryClear);
    refresh_after_image_change(true);
    pump();
    SendMessageW(frame, WM_COMMAND, 8406, 0);
    HWND size_field = tool_option_bar() ? GetDlgItem(tool_option_bar(), 2101) : nullptr;
    HWND pane = edited_view_pane();
    if (!size_field || !pane) return false;
    SendMessageW(size_field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"128"));
    pump();

    const ViewGeometry& v = g_edit_state.view;
    const int32_t bias_x = window_to_image_bias_x(v);
    std::vector<double> dab_times, release_times;
    for (int r = 0; r < repeats; ++r) {
        // A row of the pane inside the image, a little lower each stroke.
        const int32_t wy = image_to_window_y(v, 1000 + 50 * r, 0);
        const int32_t x0 = image_to_window_x(v, 1000, 0);
        int32_t x1 = x0;
        while (window_to_image_x(v, x1, bias_x) < window_to_image_x(v, x0, bias_x) + kStrokeLength) ++x1;
        const int32_t start = window_to_image_x(v, x0, bias_x), end = window_to_image_x(v, x1, bias_x);
        SendMessageW(pane, WM_MOUSEMOVE, 0, MAKELPARAM(x0, wy));
        const double t0 = now_ms();
        SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, wy));
        for (int32_t x = x0 + 1; x <= x1; ++x)
            SendMessageW(pane, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, wy));
        GdiFlush();
        const double t1 = now_ms();
        SendMessageW(pane, WM_LBUTTONUP, 0, MAKELPARAM(x1, wy));
        const double t2 = now_ms();
        pump();
        dab_times.push_back(t1 - t0);
        release_times.push_back(t2 - t1);
        // The walk of a straight row: the press, then one dab each time the path has gone 17
        // pixels (more than the spacing of 16) beyond the last; the end point is not walked.
        out->dabs = 1 + (end - 1 - start) / 17;
        out->moves = x1 - x0;
    }
    SendMessageW(frame, WM_COMMAND, 9001, 0);
    pump();
    DestroyWindow(frame);
    pump();
    std::sort(dab_times.begin(), dab_times.end());
    std::sort(release_times.begin(), release_times.end());
    out->dab_ms = dab_times[dab_times.size() / 2];
    out->release_ms = release_times[release_times.size() / 2];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    if (repeats < 1) return 1;
    const size_t stride = (size_t(kWidth) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> source(stride * kHeight), canvas;
    for (size_t y = 0; y < size_t(kHeight); ++y)
        for (size_t x = 0; x < stride; ++x) source[y * stride + x] = static_cast<uint8_t>(x * 7 + y * 3);
    canvas = source;
    static BlendTable blend;
    static PercentTable percent;
    static GammaCurves gamma;
    static HslTables hsl;
    static Div9Table div9;
    static GreyTables256 grey;
    BrushTips tips;
    tips.block = build_brush_tips(tips.tips);
    if (!tips.block) return 1;
    const uint8_t colour[3] = {220, 20, 60};
    g_brush_state.tips = tips.tips;
    g_brush_state.blend = build_blend_table(blend);
    g_brush_state.paint_colour = colour;
    g_brush_state.opacity = build_percent_table(percent)[50];
    build_gamma_curves(gamma);
    g_brush_state.gamma = gamma + 100 * 256;
    install_hsl_tables_for_brush(&hsl);
    brush_build_div9_table(div9);
    g_brush_state.grey = build_luma_tables_256(grey);
    set_brush_image(kWidth, kHeight, source.data(), canvas.data(), nullptr);

    std::printf("%d x %d, 24 bits, tip %d, %d-pixel stroke, %d repeats\n", kWidth, kHeight, kTip,
                kStrokeLength, repeats);
    const uint8_t* tip = tips.tips[kTip - 3];
    const double naive = dabs_per_second(
        [&](const DabRect* r) {
            for (int y = r->top; y < r->bottom; ++y)
                for (int x = r->left; x < r->right; ++x) {
                    const int weight = tip[(y - r->top) * kTip + (x - r->left)] * 50 / 100;
                    uint8_t* p = canvas.data() + size_t(kHeight - 1 - y) * stride + size_t(x) * 3;
                    const uint8_t* s = source.data() + size_t(kHeight - 1 - y) * stride + size_t(x) * 3;
                    for (int c = 0; c < 3; ++c)
                        p[c] = uint8_t((colour[2 - c] * weight + s[c] * (255 - weight)) / 255);
                }
        },
        repeats);
    std::printf("naive paint dab: %10.0f dabs/s\n", naive);
    const struct {
        const char* name;
        void (*dab)(const DabRect*);
        int level;
    } kernels[] = {{"paint_dab", paint_dab, 0},
                   {"brush_tone", brush_tone, 20},
                   {"brush_saturation", brush_saturation, 50},
                   {"brush_sharpen", brush_sharpen, 200},
                   {"brush_blur", brush_blur, 200},
                   {"brush_denoise", brush_denoise, 0},
                   {"brush_red_eye", brush_red_eye, 0}};
    for (const auto& k : kernels) {
        g_brush_state.level = k.level;
        const double rate = dabs_per_second(k.dab, repeats);
        std::printf("%-17s %10.0f dabs/s; %.2f x the naive dab\n", k.name, rate, rate / naive);
    }
    // The paint kernel alone on a tool stroke's dabs: 17 pixels apart along a row.
    g_brush_state.level = 0;
    const auto kernel_start = std::chrono::steady_clock::now();
    int kernel_dabs = 0;
    for (int r = 0; r < repeats; ++r)
        for (int i = 0; i < kStrokeLength; i += 17, ++kernel_dabs) {
            const int x = 1000 + i, y = 1000 + 50 * r;
            const DabRect rect{x - kTip / 2, y - kTip / 2, x - kTip / 2 + kTip, y - kTip / 2 + kTip};
            paint_dab(&rect);
        }
    const double kernel_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - kernel_start).count();
    const double kernel_rate = kernel_dabs / kernel_seconds;
    free_brush_tips(tips.block);
    g_brush_state = BrushKernelState{};

    if (!process_lock_exists()) process_lock_init();
    set_message_box_hook(silent_box);
    ToolStrokes strokes;
    if (!tool_strokes(repeats, &strokes)) {
        std::fprintf(stderr, "cannot open the edit window or the paint tool\n");
        return 1;
    }
    const double tool_rate = strokes.dabs / (strokes.dab_ms / 1000.0);
    std::printf(
        "paint tool, edit window: %d moves, %d dabs per stroke: %.2f ms, %10.0f dabs/s; "
        "%.2f x the kernel alone (%.0f dabs/s); release %.2f ms\n",
        strokes.moves, strokes.dabs, strokes.dab_ms, tool_rate, tool_rate / kernel_rate, kernel_rate,
        strokes.release_ms);
    return 0;
}
