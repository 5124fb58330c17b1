// Histogram correction and the luminance histogram in the running edit window under Wine:
// fields, channel buttons, graph clicks and drags, the automatic setting, and the saved
// result against the levels kernel on the same points.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "imagewin/edit_menus.h"
#include "kernels/colour_adjust.h"
#include "kernels/lookup_tables.h"
#include "shell/entry_points.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/colour_tools.h"
#include "tools/histogram_tool.h"
#include "tools/tone_tools.h"
#include "tools/tool_framework.h"

namespace {

// One call of the levels kernel: the channel index as the kernel takes it, then the black and
// white points. The kernel functions take white before black, so kernel_levels swaps the order
// when it passes them on.
struct Levels {
    int channel, black, white;
};

// The levels kernel on `source`, one call per entry, in order.
HarnessBitmap kernel_levels(const HarnessBitmap& source, const std::vector<Levels>& calls) {
    // Both tables are static, so their storage stays in place across calls. Each call still
    // rebuilds them into that storage before the context points at them.
    static LevelsStretchTable table;
    static BlendTable blend;
    // The output starts as a copy of the source, so the kernel writes into out's rows and palette
    // while source stays as it was.
    HarnessBitmap out = source;
    AdjustContext c;
    // Source rows are the input and out's rows the output. A palette pointer is passed only when
    // that bitmap has one, so a 24-bit image hands the kernel nulls.
    set_adjust_image(&c, source.width, source.height, source.bits, source.rows.data(), out.rows.data(),
                     nullptr, source.palette.empty() ? nullptr : source.palette.data(),
                     out.palette.empty() ? nullptr : out.palette.data());
    c.levels = build_levels_stretch_table(table);
    c.blend = build_blend_table(blend);
    // The entries run in list order on the same output, so each one works on what the earlier ones
    // left.
    for (const Levels& l : calls) {
        // Only 24-bit images go through the pixel kernel; every other depth is treated as a
        // palette image, whose kernel changes only the palette.
        if (source.bits == 24)
            apply_levels_rgb(&c, l.white, l.black, l.channel);
        else
            apply_levels_palette(&c, l.white, l.black, l.channel);
    }
    return out;
}

// Compares depth and size, then only the bytes each row uses, so any padding at the end of a
// stride is ignored. For 8-bit images it also compares the first three bytes of each four-byte
// palette entry.
void expect_same_pixels(const HarnessBitmap& got, const HarnessBitmap& want) {
    ASSERT_EQ(got.bits, want.bits);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    // Worked in 64 bits before dividing. For example, width 19 at 24 bits gives 57 bytes compared
    // per row.
    const int64_t used = int64_t(got.width) * got.bits / 8;
    for (int32_t y = 0; y < got.height; ++y) {
        const int same = std::memcmp(got.rows.data() + got.stride() * y, want.rows.data() + want.stride() * y,
                                     size_t(used));
        ASSERT_EQ(same, 0) << "row " << y;
    }
    if (got.bits != 8) return;
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(got.palette[4 * i + k], want.palette[4 * i + k]) << i << "/" << k;
        }
    }
}

// These are shared by the test thread and whichever thread runs the worker hook. SetUp creates
// them anew for each test as manual-reset events that start unsignalled.
HANDLE g_arrived = nullptr;
HANDLE g_release = nullptr;
std::atomic<int> g_hook_calls{0};

// Only the first call of the hook stops. fetch_add hands out 0 exactly once, even if calls race.
// That call signals its arrival and then blocks for up to ten seconds until released; every later
// call returns at once.
void hold_first_recompute() {
    if (g_hook_calls.fetch_add(1) != 0) return;
    SetEvent(g_arrived);
    WaitForSingleObject(g_release, 10000);
}

// Registers only the colour tools into the harness's tool table.
class HistogramToolWin : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override { register_colour_tools(tools); }
    void SetUp() override {
        EditToolHarness::SetUp();
        g_arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_hook_calls = 0;
    }
    // Release comes first, so a worker still held in the hook can finish. The hook is removed
    // before the harness tears down, and the handles are closed last so nothing is left waiting on
    // them.
    void TearDown() override {
        SetEvent(g_release);
        set_tool_worker_hook(nullptr);
        EditToolHarness::TearDown();
        CloseHandle(g_arrived);
        CloseHandle(g_release);
    }
    // Syncs before the lookup. The result is null while no histogram graph window exists.
    HWND graph() const {
        sync();
        HWND window = histogram_graph_window();
        return window ? GetDlgItem(window, 1360) : nullptr;
    }
    // The mouse on the graph, sent as the window system sends a user's. Moves the window system
    // queues at the real pointer (after a capture, or as the display echoes a warp) are held off
    // while the test drives, so only the test's own positions reach the graph.
    void mouse(UINT message, WPARAM keys, int x, int y = 50) const {
        // SendMessageW returns only after the graph has handled the message, so each step has
        // taken effect before the test's next call.
        SendMessageW(graph(), message, keys, MAKELPARAM(x, y));
    }
    // Polls the capture owner of the graph's thread until whether the graph holds capture matches
    // `wanted`, and passes on pump_until's result.
    bool graph_captures(bool wanted) const {
        HWND window = graph();
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        return pump_until([&] {
            GUITHREADINFO info = {};
            info.cbSize = sizeof info;
            return GetGUIThreadInfo(thread, &info) && (info.hwndCapture == window) == wanted;
        });
    }
    // Syncs on each poll, since the field changes only after the graph's message has been handled.
    bool field_becomes(int id, int32_t value) const {
        return pump_until([&] {
            sync();
            return field_value(id) == value;
        });
    }
};

// Checks that the tool opens with the RGB button and the graph toggle checked. It also checks that
// the graph window can be moved but not sized or maximised: GetMenuState returns -1 for a missing
// item.
TEST_F(HistogramToolWin, RgbLevelsAppliedAndSavedMatchTheKernel) {
    const HarnessBitmap source = harness_ramp24(19, 11);
    const std::wstring path = write_fixture(L"levels.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"levels.bmp"));

    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8421));
    ASSERT_EQ(g_edit_state.tool.kind, 8);
    EXPECT_TRUE(checked(1303));
    EXPECT_TRUE(checked(1350));
    HWND window = histogram_graph_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    HMENU menu = GetSystemMenu(window, FALSE);
    EXPECT_EQ(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND), UINT(-1));
    EXPECT_NE(GetMenuState(menu, SC_MOVE, MF_BYCOMMAND), UINT(-1));

    // Black 30 and white 200 on all channels; the preview must match the kernel byte for byte.
    set_field(1321, 30);
    set_field(1331, 200);
    ASSERT_TRUE(wait_preview());
    const HarnessBitmap want = kernel_levels(source, {{kLevelsAll, 30, 200}});
    expect_same_pixels(preview_image(), want);

    // After this command the graph window is gone and the result is in the image and history. It
    // must survive a save and a re-read, and command 8401 brings back the source rows.
    command(9000);
    EXPECT_EQ(histogram_graph_window(), nullptr);
    expect_same_pixels(current_image(), want);
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"ヒストグラム補正"}));
    ASSERT_TRUE(save_over());
    HarnessBitmap saved;
    ASSERT_TRUE(harness_read_bmp(path, &saved));
    expect_same_pixels(saved, want);
    command(8401);
    EXPECT_EQ(current_image().rows, source.rows);
}

// A palette image whose channel levels leave every pixel index as it was, so only its palette
// differs.
TEST_F(HistogramToolWin, ChannelLevelsOfAPaletteImageChangeOnlyItsPalette) {
    const HarnessBitmap source = harness_palette8(14, 6);
    write_fixture(L"levels8.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"levels8.bmp"));
    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8421));

    // The RGB value set here is absent from the expected calls. Channel 2 gets black 40 after
    // button 1302, channel 1 gets white 180 after button 1301, and channel 0 stays neutral.
    set_field(1321, 10);  // RGB mode: shown while RGB, not applied in channel mode
    click(1302);          // R
    EXPECT_TRUE(checked(1302));
    EXPECT_FALSE(checked(1303));
    EXPECT_EQ(field_value(1321), 0) << "the channel's own values";
    set_field(1321, 40);
    click(1301);  // G
    set_field(1331, 180);
    ASSERT_TRUE(wait_preview());
    const HarnessBitmap want = kernel_levels(source, {{2, 40, 255}, {1, 0, 180}, {0, 0, 255}});
    expect_same_pixels(preview_image(), want);

    command(9000);
    const HarnessBitmap got = current_image();
    EXPECT_EQ(got.bits, 8);
    EXPECT_EQ(got.rows, source.rows);
    expect_same_pixels(got, want);
    const std::wstring copy = folder_ + L"\\levels8_saved.bmp";
    ASSERT_TRUE(save_as(copy));
    HarnessBitmap saved;
    ASSERT_TRUE(harness_read_bmp(copy, &saved));
    EXPECT_EQ(saved.bits, 8);
    expect_same_pixels(saved, want);
}

// While a recompute is held in the hook, the test queues a switch to a channel and a change to
// that channel. After release, the preview must show only that channel's levels, with the other
// channels neutral rather than at the RGB 50/250.
TEST_F(HistogramToolWin, AMergedSwitchToAChannelRecomputesEveryChannel) {
    const HarnessBitmap source = harness_ramp24(16, 8);
    write_fixture(L"merge.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"merge.bmp"));
    command(8421);
    set_field(1321, 50);
    ASSERT_TRUE(wait_preview());

    // The hook goes in after the first preview has finished, so the recompute it holds is the one
    // started by the next field change.
    set_tool_worker_hook(hold_first_recompute);
    set_field(1331, 250);  // RGB, computed while the rest queues
    // Waits until a worker is inside the hook before queueing the rest.
    ASSERT_TRUE(pump_until([] { return WaitForSingleObject(g_arrived, 0) == WAIT_OBJECT_0; }));
    click(1300);          // to blue: a full recompute
    set_field(1321, 20);  // then blue alone
    SetEvent(g_release);
    ASSERT_TRUE(wait_preview());
    // Green and red show their own (neutral) levels, not the RGB ones left from before.
    expect_same_pixels(preview_image(), kernel_levels(source, {{0, 20, 255}, {1, 0, 255}, {2, 0, 255}}));
    command(9001);
}

TEST_F(HistogramToolWin, GraphClicksDragsAndTheAutomaticSettingMoveThePoints) {
    // Setting every row byte to 90 makes every pixel the same grey, padding included.
    HarnessBitmap grey = harness_ramp24(12, 12);
    for (size_t i = 0; i < grey.rows.size(); ++i) grey.rows[i] = 90;
    write_fixture(L"grey.bmp", grey);
    ASSERT_TRUE(open_in_edit_window(L"grey.bmp"));
    command(8421);
    ASSERT_NE(graph(), nullptr);

    // An image of one colour: both points on it, then Max one above.
    click(1340);
    // Both points land on 90, and Max is then clamped one above Min, giving 91.
    ASSERT_TRUE(wait_preview());
    EXPECT_EQ(field_value(1321), 90);
    EXPECT_EQ(field_value(1331), 91);
    expect_same_pixels(preview_image(), kernel_levels(grey, {{kLevelsAll, 90, 91}}));

    // The graph is on the screen, where the user's mouse can reach it.
    RECT shown;
    GetWindowRect(graph(), &shown);
    ASSERT_GE(shown.left, 0);
    ASSERT_GE(shown.top, 0);
    ASSERT_LE(shown.right, GetSystemMetrics(SM_CXSCREEN));
    ASSERT_LE(shown.bottom, GetSystemMetrics(SM_CYSCREEN));
    // The destructor lets the real mouse back in when the scope ends, even when an ASSERT returns
    // early.
    hold_off_real_mouse(graph());
    struct LetIn {
        ~LetIn() { let_real_mouse_in(); }
    } let_in;

    // A left click sets Min, a right click Max.
    mouse(WM_MOUSEMOVE, 0, 30);
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, 30);
    ASSERT_TRUE(graph_captures(true));
    mouse(WM_LBUTTONUP, 0, 30);
    EXPECT_TRUE(field_becomes(1321, 30));
    mouse(WM_MOUSEMOVE, 0, 220);
    mouse(WM_RBUTTONDOWN, MK_RBUTTON, 220);
    ASSERT_TRUE(graph_captures(true));
    mouse(WM_RBUTTONUP, 0, 220);
    EXPECT_TRUE(field_becomes(1331, 220));

    // Over the Min marker, press and drag it; it stops below Max.
    mouse(WM_MOUSEMOVE, 0, 31);
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, 31);
    ASSERT_TRUE(graph_captures(true));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, 60);
    EXPECT_TRUE(field_becomes(1321, 60));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, 240);
    EXPECT_TRUE(field_becomes(1321, 219));
    mouse(WM_LBUTTONUP, 0, 240);
    ASSERT_TRUE(graph_captures(false));
    ASSERT_TRUE(wait_preview());
    expect_same_pixels(preview_image(), kernel_levels(grey, {{kLevelsAll, 219, 220}}));

    // A press away from the markers that moves 4 pixels is no click: its release leaves Min
    // where it was (the right click after it shows the release was handled).
    mouse(WM_MOUSEMOVE, 0, 120);
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, 120);
    ASSERT_TRUE(graph_captures(true));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, 124);
    ASSERT_TRUE(graph_captures(false)) << "the press is given up";
    mouse(WM_LBUTTONUP, 0, 124);
    mouse(WM_MOUSEMOVE, 0, 230);
    mouse(WM_RBUTTONDOWN, MK_RBUTTON, 230);
    mouse(WM_RBUTTONUP, 0, 230);
    EXPECT_TRUE(field_becomes(1331, 230));
    EXPECT_EQ(field_value(1321), 219);

    // The applied result must be the last Min and Max, 219 and 230.
    ASSERT_TRUE(wait_preview());
    command(9000);
    expect_same_pixels(current_image(), kernel_levels(grey, {{kLevelsAll, 219, 230}}));
}

// Cancelling leaves the image and history untouched. The graph toggle hides and shows the window,
// and WM_CLOSE only hides it and unchecks the toggle. Applying neutral channel levels adds no
// history entry and destroys the graph window.
TEST_F(HistogramToolWin, CancelNeutralApplyAndTheGraphWindowCheck) {
    const HarnessBitmap source = harness_ramp24(9, 9);
    write_fixture(L"neutral.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"neutral.bmp"));

    command(8421);
    set_field(1321, 60);
    ASSERT_TRUE(wait_preview());
    command(9001);
    EXPECT_EQ(current_image().rows, source.rows);
    EXPECT_TRUE(history_names().empty());

    command(8421);
    HWND window = histogram_graph_window();
    click(1350);
    EXPECT_FALSE(IsWindowVisible(window));
    click(1350);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(checked(1350));
    EXPECT_TRUE(IsWindow(window)) << "closing only hides it";
    // Moving white to 100 and back to 255 leaves the channel neutral again.
    click(1300);  // a channel, all neutral
    set_field(1331, 100);
    set_field(1331, 255);
    ASSERT_TRUE(wait_preview());
    command(9000);
    EXPECT_EQ(current_image().rows, source.rows);
    EXPECT_TRUE(history_names().empty());
    EXPECT_FALSE(IsWindow(window));
}

// Opens the luminance dialog from the context menu. It checks the dialog's plot class, its second
// control and its owner, then closes it with OK and confirms the image, history and boxes are
// unchanged.
TEST_F(HistogramToolWin, TheLuminanceHistogramShowsAndChangesNothing) {
    const HarnessBitmap source = harness_palette8(20, 10);
    write_fixture(L"luma.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"luma.bmp"));
    ASSERT_TRUE(menu_command(kEditMenuContext, 8310, true));
    HWND dialog = nullptr;
    ASSERT_TRUE(pump_until([&dialog] {
        dialog = FindWindowW(nullptr, L"ヒストグラム(輝度)");
        return dialog != nullptr && IsWindowVisible(dialog);
    }));
    HWND plot = GetDlgItem(dialog, 1360);
    ASSERT_NE(plot, nullptr);
    wchar_t name[64] = {};
    GetClassNameW(plot, name, 64);
    EXPECT_STREQ(name, L"Pexaron_hgml_class");
    EXPECT_NE(GetDlgItem(dialog, 1370), nullptr);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), frame());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }));
    expect_same_pixels(current_image(), source);
    EXPECT_TRUE(history_names().empty());
    EXPECT_TRUE(boxes.empty());
    // A tool opens normally afterwards: the dialog left the class and the flags as they were.
    command(8421);
    EXPECT_EQ(g_edit_state.tool.kind, 8);
    command(9001);
}

// The same dialog opened from a single-image view is owned by that view instead of the frame.
TEST_F(HistogramToolWin, TheSingleViewShowsTheLuminanceHistogramToo) {
    const HarnessBitmap source = harness_ramp24(18, 9);
    write_fixture(L"view.bmp", source);
    ASSERT_TRUE(open_in_single_view(L"view.bmp"));
    HWND view = shell_entry_points().current_image_window();
    PostMessageW(view, WM_COMMAND, 8310, 0);
    HWND dialog = nullptr;
    ASSERT_TRUE(pump_until([&dialog] {
        dialog = FindWindowW(nullptr, L"ヒストグラム(輝度)");
        return dialog != nullptr && IsWindowVisible(dialog);
    }));
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), view);
    EXPECT_NE(GetDlgItem(dialog, 1360), nullptr);
    EXPECT_NE(GetDlgItem(dialog, 1370), nullptr);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }));
    // A blocking WM_NULL returns only once the view's thread has handled it, so the IsWindow check
    // follows any closing the cancel might have caused.
    SendMessageW(view, WM_NULL, 0, 0);
    EXPECT_TRUE(IsWindow(view)) << "the view stays open";
    EXPECT_EQ(current_image().rows, source.rows);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
