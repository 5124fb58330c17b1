// Preview latency of the arbitrary-angle rotation under Wine: a 12-megapixel 24-bit image
// (4000 x 3000) in the edit window, an angle typed into the open tool's field, and the time until
// the worker's nearest-pixel preview has been repainted on the edited pane; beside the kernel's
// own time on the same pixels in the same run, and beside the same turn with 8.8 sine and cosine
// in 32 bits, the kernel as it was before its positions went to 16.16 in 64 bits.
//   rotation_preview_winbench [FOLDER] [REPEATS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/tool_host.h"
#include "kernels/geometry.h"
#include "shell/shell_state.h"
#include "tools/tool_framework.h"
#include "tools/transform_tools.h"

namespace {

// The stride works out to (4000 * 3 + 3) / 4 * 4 = 12000 bytes, already a multiple of four, so
// rows carry no padding at this width.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Milliseconds on the steady clock as a double; only differences of two readings are used.
double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Handed to set_message_box_hook in main: it shows nothing and answers IDOK at once, so the run
// never waits on a person.
int silent_box(HWND, const wchar_t*, const wchar_t*, UINT) {
    return IDOK;
}

// Drains every queued message without blocking and returns as soon as the queue is empty.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Returns false once `timeout_ms` has passed. GetTickCount differences are DWORD arithmetic, so
// they stay right across the counter's wrap.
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

// Each byte of each row gets x * 7 + y * 3 cut to 8 bits; byte 10 of row 2 gets 76. If
// CreateDIBSection fails, bitmap and pixels are null, which main checks.
LoadedImage make_image() {
    LoadedImage image = {};
    // 40 is the size of a BITMAPINFOHEADER, the same as biSize below.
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

// The nearest-pixel turn with trunc(256 sin) and trunc(256 cos) and 32-bit positions: what the
// kernel computed before, as the baseline of what 64-bit positions cost.
void rotate_nearest_8_8(const uint8_t* source, uint8_t* destination, int angle, const uint8_t* background) {
    // The angle is in tenths of a degree. For 123: 12.3 degrees is 0.2147 rad, sn = trunc(54.5) =
    // 54 and cs = trunc(250.1) = 250.
    const double a = angle / 10.0 * 3.1415926535 / 180.0;
    const int32_t sn = int32_t(256 * std::sin(a)), cs = int32_t(256 * std::cos(a));
    const int32_t cx = kWidth >> 1, cy = kHeight >> 1;
    const int32_t stride = (kWidth * 3 + 3) / 4 * 4;
    for (int32_t y = 0; y < kHeight; ++y) {
        // u and v are the source position of column 0 in 8.8 fixed point, turned about the centre
        // (2000, 1500). On row 1500: u = 512000 - 500000 = 12000 gives sx 46, and v = 384000 -
        // 108000 = 276000 gives sy 1078.
        int32_t u = 256 * cx - cx * cs - (y - cy) * sn;
        int32_t v = 256 * cy - cx * sn + (y - cy) * cs;
        uint8_t* d = destination + int64_t(y) * stride;
        for (int32_t x = 0; x < kWidth; ++x, d += 3, u += cs, v += sn) {
            const int32_t sx = u >> 8, sy = v >> 8;
            // Testing u and v rather than sx and sy sends every negative position to the
            // background.
            if (u >= 0 && v >= 0 && sx < kWidth && sy < kHeight) {
                const uint8_t* s = source + int64_t(sy) * stride + 3 * sx;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            } else {
                // The background is given red first and written reversed, since a 24-bit DIB
                // stores blue, green, red.
                d[0] = background[2];
                d[1] = background[1];
                d[2] = background[0];
            }
        }
    }
}

// `repeats` must be at least 1, or the middle element of an empty vector is read.
template <typename F>
double median_ms(int repeats, F run) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const double start = now_ms();
        run();
        times.push_back(now_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric count gives 0 from atoi, which the check below rejects.
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 15;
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
    register_transform_tools(&tools);
    install_edit_tool_table(&tools);
    HWND frame = CreateWindowExW(0, L"Pexaron_swin_class", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 1000, 700, nullptr, nullptr, instance, nullptr);
    LoadedImage image = make_image();
    // A repeat count below 1 also stops here, with the same message.
    if (!frame || !image.bitmap || repeats < 1) {
        std::fprintf(stderr, "cannot make the edit window or the image\n");
        return 1;
    }
    (void)install_edit_image(image, false, true);
    (void)set_current_image_info(image, u"C:\\bench\\photo.bmp", kHistoryClear);
    refresh_after_image_change(true);
    pump();

    // The run goes on only if this command leaves an option bar holding control 1202.
    SendMessageW(frame, WM_COMMAND, 8413, 0);
    HWND field = tool_option_bar() ? GetDlgItem(tool_option_bar(), 1202) : nullptr;
    if (!field) {
        std::fprintf(stderr, "the rotation tool did not open\n");
        return 1;
    }
    pump();
    // The two angles alternate, so each typed text differs from the one already in the field.
    const wchar_t* angles[] = {L"12.3", L"-7.5"};
    std::vector<double> times;
    // Runs repeats + 1 times; the first is dropped, so `times` ends with `repeats` entries.
    for (int i = 0; i <= repeats; ++i) {
        // The time runs until the completed counter catches up, which pump_until_preview checks
        // about once a millisecond, so the figure is as coarse as that.
        const double start = now_ms();
        SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(angles[i % 2]));
        if (!pump_until_preview(30000)) {
            std::fprintf(stderr, "no preview\n");
            return 1;
        }
        if (i > 0) times.push_back(now_ms() - start);  // the first run warms the caches
    }
    SendMessageW(frame, WM_COMMAND, 9001, 0);
    pump();
    std::sort(times.begin(), times.end());
    // The median: with 15 repeats, element 7 of the sorted 15.
    const double preview = times[times.size() / 2];

    const EditState& s = g_edit_state;
    // 12000 bytes times 3000 rows gives 36,000,000 bytes, one DIB the size of the source.
    std::vector<uint8_t> out(size_t((kWidth * 3 + 3) / 4 * 4) * kHeight);
    const uint8_t white[3] = {255, 255, 255};
    const DibPair pair{kWidth, kHeight, s.bits, out.data()};
    // 123 tenths is the same 12.3 degrees as the first typed angle.
    const double kernel = median_ms(repeats, [&] { rotate_pixels_nearest(pair, 123, white); });
    const double old_kernel = median_ms(repeats, [&] { rotate_nearest_8_8(s.bits, out.data(), 123, white); });
    // The smooth kernel gets a third of the repeats, at least one: 15 gives 5, 2 gives 1.
    const double smooth =
        median_ms(std::max(1, repeats / 3), [&] { rotate_pixels_smooth(pair, 123, white, kWidth, kHeight); });
    std::printf(
        "rotation 12 MP 24-bit: angle typed to repainted pane %8.2f ms, nearest kernel %8.2f ms, "
        "ratio %.3f\n",
        preview, kernel, preview / kernel);
    // A ratio above 1 means the 16.16 positions in 64 bits cost more than the 8.8 ones in 32.
    std::printf("nearest kernel 16.16 in 64 bits %8.2f ms, 8.8 in 32 bits %8.2f ms, ratio %.3f\n", kernel,
                old_kernel, kernel / old_kernel);
    std::printf("smooth kernel (the result) %8.2f ms\n", smooth);
    DestroyWindow(frame);
    // Handles the messages the destruction queued before the process exits.
    pump();
    return 0;
}
