// The preview worker of the colour tools in the running edit window under Wine: bursts of
// changes while a recompute runs, an apply that comes before the worker saw the last value, a
// worker whose window cannot be made, and many open/apply cycles.
#include <windows.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernels/colour_adjust.h"
#include "kernels/lookup_tables.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/colour_tools.h"
#include "tools/tone_tools.h"
#include "tools/tool_framework.h"

namespace {

HarnessBitmap kernel_brightness(const HarnessBitmap& source, int value) {
    static ClampTable clamp;
    static BlendTable blend;
    HarnessBitmap out = source;
    AdjustContext c;
    set_adjust_image(&c, source.width, source.height, source.bits, source.rows.data(), out.rows.data(),
                     nullptr, nullptr, nullptr);
    c.blend = build_blend_table(blend);
    c.clamp = build_clamp_table(clamp);
    apply_brightness_rgb(&c, value, value, value);
    return out;
}

HANDLE g_arrived = nullptr;
HANDLE g_release = nullptr;
std::atomic<int> g_hook_calls{0};

// Holds the worker after its first recompute until the test lets it go.
void hold_first_recompute() {
    if (g_hook_calls.fetch_add(1) != 0) return;
    SetEvent(g_arrived);
    WaitForSingleObject(g_release, 10000);
}

// Holds the worker after its first recompute until the edit window sends it something (the
// close of an apply), so that the close comes before the request queued meanwhile.
void hold_until_close_is_sent() {
    if (g_hook_calls.fetch_add(1) != 0) return;
    SetEvent(g_arrived);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE);
}

// Holds the worker in its first recompute far longer than finish gives it.
void hang_first_recompute() {
    if (g_hook_calls.fetch_add(1) != 0) return;
    SetEvent(g_arrived);
    WaitForSingleObject(g_release, 120000);
}

int thread_count() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

bool thread_listed(DWORD id) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return true;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Thread32First(snapshot, &entry); more && !found; more = Thread32Next(snapshot, &entry))
        found = entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID == id;
    CloseHandle(snapshot);
    return found;
}

// Committed private memory of the process: the DIB sections of results among it.
int64_t committed_private_bytes() {
    int64_t total = 0;
    MEMORY_BASIC_INFORMATION info = {};
    const uint8_t* at = nullptr;
    while (VirtualQuery(at, &info, sizeof info) == sizeof info) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += int64_t(info.RegionSize);
        const uint8_t* next = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// A colour tool whose worker class is taken away before it starts: its worker cannot make
// its window.
struct BrokenTool : ColourToolContext {};

void* broken_create() {
    BrokenTool* t = new (std::nothrow) BrokenTool;
    if (!t) return nullptr;
    colour_tool_create(t, DefWindowProcW, nullptr);
    unregister_tool_worker_class();
    return t;
}
bool broken_start(void* context, int32_t) {
    return colour_tool_start(static_cast<BrokenTool*>(context), [](void*, intptr_t) {});
}
bool broken_finish(void* context, bool apply) {
    return colour_tool_finish(static_cast<BrokenTool*>(context), apply, false, u"x");
}
void broken_destroy(void* context) {
    colour_tool_destroy(static_cast<BrokenTool*>(context));
    delete static_cast<BrokenTool*>(context);
}

// A colour-replace stand-in with one colour box 1601 on its panel, to follow a click on the
// box through the host to the colour chooser.
struct BoxTool : ColourToolContext {
    uint8_t rgb[3] = {10, 20, 30};
    bool hook_armed_while_choosing = true;
    int ranges_applied = 0;
};
BoxTool* g_box_tool = nullptr;

LRESULT CALLBACK box_worker_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

void* box_create() {
    BoxTool* t = new (std::nothrow) BoxTool;
    if (!t) return nullptr;
    colour_tool_create(t, box_worker_proc, nullptr);
    g_box_tool = t;
    return t;
}
bool box_start(void* context, int32_t) {
    BoxTool* t = static_cast<BoxTool*>(context);
    if (!colour_tool_start(t, [](void*, intptr_t) {})) return false;
    begin_tool_panel();
    create_tool_colour_box(1601, 60, 2, 18, 18);
    finish_tool_panel(nullptr, L"box");
    return true;
}
bool box_finish(void* context, bool apply) {
    return colour_tool_finish(static_cast<BoxTool*>(context), apply, true, u"box");
}
void box_destroy(void* context) {
    colour_tool_destroy(static_cast<BoxTool*>(context));
    delete static_cast<BoxTool*>(context);
    g_box_tool = nullptr;
}
COLORREF box_colour(void* context, int32_t) {
    const BoxTool* t = static_cast<BoxTool*>(context);
    return RGB(t->rgb[0], t->rgb[1], t->rgb[2]);
}
bool box_choose(void* context, HWND box) {
    BoxTool* t = static_cast<BoxTool*>(context);
    const bool chosen = choose_tool_colour(box, t->rgb);
    return chosen;
}
void box_range(void* context) {
    ++static_cast<BoxTool*>(context)->ranges_applied;
}
bool g_seen_hook_armed = true;
bool seeing_chooser(HWND, uint8_t* rgb) {
    g_seen_hook_armed = g_edit_state.tool.hook_armed;
    rgb[0] = 200;
    rgb[1] = 100;
    rgb[2] = 50;
    return true;
}

class ToolFrameworkWin : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override {
        register_colour_tools(tools);
        tools->kinds[13].create = broken_create;
        tools->kinds[13].start = broken_start;
        tools->kinds[13].finish = broken_finish;
        tools->kinds[13].destroy = broken_destroy;
        EditToolOps& box = tools->kinds[15];
        box.create = box_create;
        box.start = box_start;
        box.finish = box_finish;
        box.destroy = box_destroy;
        box.colour_box = box_colour;
        box.choose_colour = box_choose;
        box.apply_range_colour = box_range;
    }
    void SetUp() override {
        EditToolHarness::SetUp();
        g_arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_hook_calls = 0;
    }
    void TearDown() override {
        SetEvent(g_release);
        set_tool_worker_hook(nullptr);
        EditToolHarness::TearDown();
        CloseHandle(g_arrived);
        CloseHandle(g_release);
    }
    static bool arrived() {
        return pump_until([] { return WaitForSingleObject(g_arrived, 0) == WAIT_OBJECT_0; });
    }
};

TEST_F(ToolFrameworkWin, TenChangesDuringARecomputeCostOneMoreRecomputeWithTheLastValue) {
    const HarnessBitmap source = harness_ramp24(15, 9);
    write_fixture(L"burst.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"burst.bmp"));
    command(8425);
    ASSERT_EQ(g_edit_state.tool.kind, 11);
    set_tool_worker_hook(hold_first_recompute);

    set_field(1422, 1);
    ASSERT_TRUE(arrived());
    for (int value = 2; value <= 11; ++value) set_field(1422, value * 7);
    EXPECT_EQ(tool_requested_generation(), 11u);
    SetEvent(g_release);
    ASSERT_TRUE(wait_preview());
    EXPECT_EQ(tool_recompute_count(), 2u);
    const HarnessBitmap want = kernel_brightness(source, 77);
    EXPECT_EQ(preview_image().rows, want.rows);
    command(9000);
    EXPECT_EQ(current_image().rows, want.rows);
}

TEST_F(ToolFrameworkWin, ApplyRightAfterTypingCommitsTheTypedValue) {
    const HarnessBitmap source = harness_ramp24(12, 5);
    write_fixture(L"stale.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"stale.bmp"));
    command(8425);
    set_tool_worker_hook(hold_until_close_is_sent);

    set_field(1422, 20);
    ASSERT_TRUE(arrived());
    // Typed, then Enter at once: the close reaches the worker before the queued request.
    set_field(1422, 40);
    post_command(9000);
    ASSERT_TRUE(pump_until([this] {
        sync();
        return g_edit_state.tool.kind == 0;
    }));
    EXPECT_EQ(current_image().rows, kernel_brightness(source, 40).rows);
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"明るさ補正"}));
}

TEST_F(ToolFrameworkWin, AWorkerStuckInARecomputeIsEndedAndNothingIsCommitted) {
    const HarnessBitmap source = harness_ramp24(10, 6);
    write_fixture(L"stuck.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"stuck.bmp"));
    set_tool_worker_hook(hang_first_recompute);
    // Applying a change reports the failure; cancelling ends silently. Either way the window
    // gets its thread back within the worker's allowance instead of waiting for ever.
    for (const bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "apply" : "cancel");
        g_hook_calls = 0;
        ResetEvent(g_arrived);
        boxes.clear();
        command(8425);
        ASSERT_EQ(g_edit_state.tool.kind, 11);
        set_field(1422, 50);
        ASSERT_TRUE(arrived());
        const DWORD worker = GetWindowThreadProcessId(g_edit_state.tool.worker_window, nullptr);
        ASSERT_NE(worker, 0u);
        ASSERT_TRUE(thread_listed(worker));
        command(apply ? 9000 : 9001);
        EXPECT_EQ(g_edit_state.tool.kind, 0);
        EXPECT_EQ(g_edit_state.tool.worker_window, nullptr);
        EXPECT_FALSE(g_edit_state.tool.result_present);
        EXPECT_EQ(boxes, apply ? std::vector<std::wstring>{L"画像の表示に失敗しました。"}
                               : std::vector<std::wstring>{});
        EXPECT_EQ(current_image().rows, source.rows);
        EXPECT_TRUE(history_names().empty());
        EXPECT_FALSE(thread_listed(worker)) << "the stuck worker is gone";
    }
    set_tool_worker_hook(nullptr);

    // The next tool's worker works.
    command(8425);
    set_field(1422, 30);
    ASSERT_TRUE(wait_preview());
    command(9000);
    EXPECT_EQ(current_image().rows, kernel_brightness(source, 30).rows);
}

TEST_F(ToolFrameworkWin, AWorkerWithoutItsWindowFailsTheStartAndLeavesNothingBehind) {
    const HarnessBitmap source = harness_ramp24(4, 4);
    write_fixture(L"broken.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"broken.bmp"));
    const int threads = thread_count();
    command(8427);
    sync();
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(g_edit_state.tool.worker_window, nullptr);
    EXPECT_FALSE(g_edit_state.tool.result_present);
    EXPECT_FALSE(g_edit_state.tool.hook_armed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"画像の表示に失敗しました。");
    EXPECT_EQ(thread_count(), threads);
    EXPECT_EQ(current_image().rows, source.rows);
    EXPECT_TRUE(history_names().empty());

    // The class is the next tool's again.
    command(8424);
    EXPECT_EQ(g_edit_state.tool.kind, 10);
    set_field(1422, 25);
    EXPECT_TRUE(wait_preview());
    command(9001);
}

TEST_F(ToolFrameworkWin, FiftyOpenApplyCyclesLeakNoThreadAndNoGdiObject) {
    // Large enough that a result bitmap left behind per cycle shows in the committed memory
    // (Wine counts no GDI objects: GetGuiResources says 0 there).
    const HarnessBitmap source = harness_ramp24(512, 384);
    write_fixture(L"cycles.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"cycles.bmp"));
    const int commands[] = {8424, 8425, 8426, 8421};
    // One cycle of each first, so that what is made once per window (history files, tables) exists.
    for (int id : commands) {
        command(id);
        set_field(id == 8421 ? 1321 : 1422, 5);
        ASSERT_TRUE(wait_preview());
        command(9000);
    }
    sync();
    const int threads = thread_count();
    const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const int64_t memory = committed_private_bytes();
    for (int i = 0; i < 50; ++i) {
        const int id = commands[i % 4];
        command(id);
        ASSERT_NE(g_edit_state.tool.kind, 0) << i;
        set_field(id == 8421 ? 1321 : 1422, i % 2 ? 3 : 7);
        ASSERT_TRUE(wait_preview()) << i;
        command(i % 2 ? 9001 : 9000);
        ASSERT_EQ(g_edit_state.tool.kind, 0) << i;
    }
    sync();
    EXPECT_EQ(thread_count(), threads);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdi);
    // 25 results lost by the cancels would be 14 MB.
    EXPECT_LT(committed_private_bytes() - memory, int64_t(6) << 20);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolFrameworkWin, AColourBoxClickAsksTheChooserWithEnterAndEscLeftToIt) {
    write_fixture(L"box.bmp", harness_ramp24(5, 5));
    ASSERT_TRUE(open_in_edit_window(L"box.bmp"));
    command(8429);
    ASSERT_EQ(g_edit_state.tool.kind, 15);
    HWND box = panel_item(1601);
    ASSERT_NE(box, nullptr);
    wchar_t name[64] = {};
    GetClassNameW(box, name, 64);
    EXPECT_STREQ(name, L"Pexaron_cbox_class");

    // Cancelled: nothing changes.
    chooser_accepts = false;
    SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(chooser_calls, 1);
    EXPECT_EQ(g_box_tool->ranges_applied, 0);
    EXPECT_TRUE(g_edit_state.tool.hook_armed);

    // Chosen: the tool's colour, its range rebuilt, the hook armed again afterwards.
    ToolColourChooser previous = set_tool_colour_chooser(seeing_chooser);
    SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    set_tool_colour_chooser(previous);
    sync();
    EXPECT_FALSE(g_seen_hook_armed) << "the dialog's Enter and Esc are its own";
    EXPECT_TRUE(g_edit_state.tool.hook_armed);
    EXPECT_EQ(g_box_tool->rgb[0], 200);
    EXPECT_EQ(g_box_tool->rgb[2], 50);
    EXPECT_EQ(g_box_tool->ranges_applied, 1);
    command(9001);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
}

}  // namespace
