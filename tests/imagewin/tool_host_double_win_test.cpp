// One tool of the test's own, written against tool_host.h only and installed through the table
// the program fills, driven through the real edit window: opening, the preview in the work DC,
// apply with its undo step, cancel, a first step that cannot be stored, the pane mouse with
// real input, a colour pick, a panel notification, and the one-shot commands with the menu
// state of one that nobody registered.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_menus.h"
#include "imagewin/edit_panes.h"
#include "imagewin/edit_window.h"
#include "imagewin/image_windows.h"
#include "imagewin/tool_host.h"
#include "shell/shell_state.h"
#include "tests/imagewin/menu_readback_win.h"
#include "tests/imagewin/program_tools_win.h"

namespace {

// Text of every message box the hook intercepts, in order; tests expect it empty, or holding the
// one history failure.
std::vector<std::wstring> g_boxes;
// Every tool callback and one-shot appends a line here; tests compare the whole sequence or search
// it with called().
std::vector<std::string> g_calls;

// Installed through set_message_box_hook in SetUp, so no dialog blocks the test; returning IDOK
// answers as if the box were confirmed.
int recording_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

void note(const std::string& call) {
    g_calls.push_back(call);
}

// Linear search for an exact match, so "move 0" does not match "move 1".
bool called(const std::string& call) {
    for (const std::string& c : g_calls)
        if (c == call) return true;
    return false;
}

// Each 24-bit row is padded up to a multiple of 4 bytes: width 40 gives 120+3=123, /4=30, *4=120;
// width 5 gives 15+3=18, /4=4, *4=16.
int64_t stride_of(int32_t width) {
    return (int64_t(width) * 3 + 3) / 4 * 4;
}

// A positive height makes a bottom-up DIB, so row 0 in memory is the bottom row; the caller owns
// the returned bitmap and gets its pixel pointer through bits.
HBITMAP make_dib(int32_t width, int32_t height, uint8_t** bits) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<uint8_t*>(pixels);
    return bitmap;
}

// Copies stride times height bytes of the edited image's bits, padding included; for the 40x30
// fixture image that is 120*30=3600 bytes.
std::vector<uint8_t> shown_rows() {
    const EditState& s = g_edit_state;
    return std::vector<uint8_t>(s.bits, s.bits + stride_of(s.image.width) * s.image.height);
}

// The current image inverted into a new DIB described as a tool's result.
LoadedImage inverted_copy(HBITMAP* bitmap_out) {
    const EditState& s = g_edit_state;
    LoadedImage result = {};
    // 40 is the size of a BITMAPINFOHEADER.
    result.info.size = 40;
    result.info.width = s.image.width;
    result.info.height = s.image.height;
    result.info.planes = 1;
    result.info.bit_count = 24;
    result.source_bits = 24;
    HBITMAP bitmap = make_dib(s.image.width, s.image.height, &result.pixels);
    // Padding bytes are inverted too, so a whole-buffer comparison stays meaningful; a source byte
    // of 8 becomes 247.
    for (int64_t i = 0; i < stride_of(s.image.width) * s.image.height; ++i)
        result.pixels[i] = uint8_t(255 - s.bits[i]);
    // The handle goes both into the result and out to the caller, who must delete it if the commit
    // refuses it.
    result.bitmap = reinterpret_cast<OsHandle>(bitmap);
    *bitmap_out = bitmap;
    return result;
}

// ---- The tool ----

int g_overlays = 0;  // the tool's overlay drawn on the edited pane

// Per-open context that create returns and every callback receives: the preview DIB (owned until
// committed), its image description, the object show_tool_result replaced, the colour box child,
// and the colour a pick stored.
struct DoubleTool {
    HBITMAP result = nullptr;
    LoadedImage image = {};
    HGDIOBJ previous = nullptr;
    HWND box = nullptr;
    COLORREF range = 0;
};

constexpr int32_t kPickButton = 1530;  // the hue/saturation panel's "Pic"
// Control ID of the colour box that double_start puts on the option bar; the pick and notification
// tests find it through GetDlgItem.
constexpr int32_t kRangeBox = 1531;
// Return value of double_choose; SetUp resets it, and the pick test flips it to check that a
// declined dialog applies no range colour.
bool g_colour_chosen = true;

// The note records whether the host passed the tool's context back; the first test expects the
// context form.
void trackbar(void* context, WPARAM wparam, LPARAM) {
    note(context ? "hscroll " + std::to_string(LOWORD(wparam)) : "hscroll without context");
}

// Arms the host hook and sets the group buttons; double_destroy sets them to 4 and disarms the
// hook. The returned context belongs to the host until destroy.
void* double_create() {
    note("create");
    g_edit_state.tool.hook_armed = true;
    set_tool_group_buttons_state(16);
    set_tool_trackbar_routines(trackbar, nullptr);
    return new DoubleTool;
}

// Fails if no option bar exists. On success it builds the inverted preview and shows it, keeping
// the object it displaced so finish can put it back.
bool double_start(void* context, int32_t) {
    note("start");
    auto* tool = static_cast<DoubleTool*>(context);
    create_tool_option_bar();
    HWND bar = tool_option_bar();
    if (!bar) return false;
    tool->box = CreateWindowExW(0, L"Pexaron_cbox_class", L"", WS_CHILD | WS_VISIBLE, 58, 3, 18, 18, bar,
                                reinterpret_cast<HMENU>(kRangeBox), GetModuleHandleW(nullptr), nullptr);
    set_tool_band_child(bar, L"double");
    tool->image = inverted_copy(&tool->result);
    tool->previous = show_tool_result(tool->result);
    return true;
}

// The preview is hidden on both apply and cancel before anything else. A cancel returns false with
// the result still owned, so destroy deletes it.
bool double_finish(void* context, bool apply) {
    note(apply ? "finish apply" : "finish cancel");
    auto* tool = static_cast<DoubleTool*>(context);
    hide_tool_result(tool->previous);
    if (!apply) return false;
    // The step's name is built here and gone when the history lists it.
    std::u16string name = u"ダブル";
    // If the commit fails, result is left set, so double_destroy deletes the bitmap the window did
    // not take.
    if (!commit_tool_result(tool->image, false, name.c_str())) return false;
    // Overwriting the buffer after the commit lets the test catch a history that kept only the
    // pointer: it would read x's instead of the name.
    name.assign(u"xxxxxx");
    tool->result = nullptr;  // the window's now
    return true;
}

// Deletes the preview only while the tool still owns it; after a successful apply result is null
// and the bitmap belongs to the window.
void double_destroy(void* context) {
    note("destroy");
    auto* tool = static_cast<DoubleTool*>(context);
    if (tool->result) DeleteObject(tool->result);
    close_tool_option_bar();
    set_tool_group_buttons_state(4);
    delete tool;
    g_edit_state.tool.hook_armed = false;
}

// Every panel command is noted by its low word; only the pick button starts a colour pick, and its
// result is ignored.
void double_command(void*, WPARAM wparam, HWND) {
    note("command " + std::to_string(LOWORD(wparam)));
    if (LOWORD(wparam) == kPickButton) (void)start_tool_colour_pick();
}

// Returns 77 so the test can see the tool's return value come back through the bar's WM_NOTIFY.
LRESULT double_notify(void*, const NMHDR* header) {
    note("notify " + std::to_string(header->idFrom) + " " + std::to_string(int(header->code)));
    return 77;
}

void double_down(void*, LPARAM, WPARAM) {
    note("down");
}
void double_up(void*, LPARAM, WPARAM) {
    note("up");
}
// The key flags are recorded, so "move 0" marks a move with no button and "move 1" one with
// MK_LBUTTON.
void double_move(void*, LPARAM, WPARAM keys) {
    note("move " + std::to_string(keys));
}
void double_leave(void*) {
    note("leave");
}
// When the pick is taken, the three picked bytes become the range colour. double_box returns that
// colour for the option bar's box to show.
void double_end_pick(void* context, bool take) {
    auto* tool = static_cast<DoubleTool*>(context);
    if (take)
        tool->range =
            RGB(g_edit_state.tool.picked[0], g_edit_state.tool.picked[1], g_edit_state.tool.picked[2]);
    note(take ? "pick taken" : "pick dropped");
}
COLORREF double_box(void* context, int32_t) {
    return static_cast<DoubleTool*>(context)->range;
}
// The test expects apply_range_colour to follow only when this returns true.
bool double_choose(void*, HWND) {
    note("colour dialog");
    return g_colour_chosen;
}
void double_range(void*) {
    note("range colour");
}

// Fills every callback, and the same set serves all five kinds the table overrides; the overlay
// lambda only counts paints for the repaint test.
EditToolOps double_ops() {
    EditToolOps ops;
    ops.create = double_create;
    ops.start = double_start;
    ops.finish = double_finish;
    ops.destroy = double_destroy;
    ops.command = double_command;
    ops.notify = double_notify;
    ops.mouse_down = double_down;
    ops.mouse_up = double_up;
    ops.mouse_move = double_move;
    ops.mouse_leave = double_leave;
    ops.end_colour_pick = double_end_pick;
    ops.colour_box = double_box;
    ops.choose_colour = double_choose;
    ops.apply_range_colour = double_range;
    ops.draw_overlay = [](void*, HDC) { ++g_overlays; };
    return ops;
}

// Invert tones at once, as the one-shot commands commit their results.
bool invert_at_once(int32_t command) {
    // Noted before committing, so a refused commit still shows the routine ran.
    note("one-shot " + std::to_string(command));
    HBITMAP bitmap = nullptr;
    LoadedImage result = inverted_copy(&bitmap);
    // On failure the window has not taken the DIB, so it is deleted here; on success it is left to
    // the window, as in double_finish.
    if (!commit_tool_result(result, false, u"階調反転")) {
        DeleteObject(bitmap);
        return false;
    }
    return true;
}

// Pixels outside the mask go black; selected ones are copied.
void black_outside(const uint8_t* mask, uint8_t* out_rows, const uint8_t* image_rows, int32_t width,
                   int32_t height, int32_t, const RgbQuad*) {
    // A mask byte of 0 copies the pixel and any other value writes black; the mask has one byte
    // per pixel without padding. For width 40, pixel (39,0) covers bytes 117 to 119 and mask byte
    // 39.
    const int64_t stride = stride_of(width);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int64_t at = y * stride + x * 3 + c;
                out_rows[at] = mask[int64_t(y) * width + x] == 0 ? image_rows[at] : 0;
            }
}

// Starts from the program's own rows and replaces the selection renderer, five tool kinds and one
// one-shot slot.
EditToolTable make_table() {
    EditToolTable table = program_tool_rows();
    table.render_selection_overlay = black_outside;
    // The paint slot for the mouse, hue/saturation for the pick and the range colour,
    // trimming for the zoom controls.
    for (int32_t kind : {kToolPaint, kToolText, kToolTrimming, kToolHueSaturation, kToolColourBalance})
        table.kinds[kind] = double_ops();
    // Command 8430 is mapped to its slot by edit_one_shot_index, so invert_at_once runs when that
    // command is sent.
    table.one_shots[edit_one_shot_index(8430)] = invert_at_once;
    return table;
}

// History files that cannot be made.
class FailingUndoFiles : public UndoFileOps {
public:
    // Every operation fails, so the first history step can never be written.
    bool create_temp_file(std::u16string*) override { return false; }
    OsHandle open_write(const std::u16string&) override { return kClosedFile; }
    bool write(OsHandle, const void*, uint32_t) override { return false; }
    OsHandle open_read(const std::u16string&) override { return kClosedFile; }
    bool size(OsHandle, uint64_t*) override { return false; }
    bool read(OsHandle, void*, uint32_t, uint32_t*) override { return false; }
    void close(OsHandle) override {}
    void delete_file(const std::u16string&) override {}
};

// Drains without blocking. WM_QUIT is skipped instead of dispatched, so draining carries on past
// it.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps until `done` or 5 s have passed.
template <typename Done>
bool pump_until(Done done) {
    // The unsigned tick subtraction stays correct across a wrap; each round waits up to 50 ms for
    // input, then drains, and gives up after 5000 ms.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 5000) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        pump();
    }
    return true;
}

// Absolute SendInput coordinates run from 0 to 65535 across the screen, rounded to the nearest
// value: on a 1920-wide screen, x=960 gives (62914560+960)/1919 = 32785.
void move_mouse_to(POINT screen) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx =
        LONG((screen.x * 65535 + GetSystemMetrics(SM_CXSCREEN) / 2) / (GetSystemMetrics(SM_CXSCREEN) - 1));
    input.mi.dy =
        LONG((screen.y * 65535 + GetSystemMetrics(SM_CYSCREEN) / 2) / (GetSystemMetrics(SM_CYSCREEN) - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

// A 200x100 client area gives (100,50) before conversion to screen coordinates.
POINT pane_centre_on_screen(HWND pane) {
    RECT r;
    GetClientRect(pane, &r);
    POINT p = {r.right / 2, r.bottom / 2};
    ClientToScreen(pane, &p);
    return p;
}

// The frame runs edit_window_proc, two classes get the default procedure, and the colour box class
// is the one double_start creates. Registration failures are ignored.
void register_classes() {
    const struct {
        const wchar_t* name;
        WNDPROC procedure;
    } classes[] = {{L"Pexaron_swin_class", edit_window_proc},
                   {L"Pexaron_sch1_class", DefWindowProcW},
                   {L"Pexaron_sch2_class", DefWindowProcW},
                   {L"Pexaron_cbox_class", colour_box_proc}};
    for (const auto& c : classes) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = c.procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = c.name;
        RegisterClassExW(&wc);
    }
}

class ToolHostDouble : public ::testing::Test {
protected:
    static void SetUpTestSuite() { register_classes(); }

    // The tool table is installed before build_edit_menus because the menus are built from it; the
    // new-kind test rebuilds them after installing its own table.
    void SetUp() override {
        if (!process_lock_exists()) process_lock_init();
        previous_ops_ = set_undo_file_ops(g_edit_state.history, &system_undo_file_ops());
        previous_hook_ = set_message_box_hook(recording_box);
        g_boxes.clear();
        g_calls.clear();
        g_colour_chosen = true;
        g_shell.instance = GetModuleHandleW(nullptr);
        g_edit_state.tool = EditToolHost{};
        const EditToolTable table = make_table();
        install_edit_tool_table(&table);
        build_edit_menus();
        // The frame is brought to the foreground so the synthesized mouse input in the real-mouse
        // test reaches its panes.
        frame_ = CreateWindowExW(0, L"Pexaron_swin_class", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(frame_, nullptr);
        SetForegroundWindow(frame_);
        pump();
        HBITMAP bitmap = nullptr;
        LoadedImage image = {};
        image.info.size = 40;
        image.info.width = 40;
        image.info.height = 30;
        image.info.planes = 1;
        image.info.bit_count = 24;
        image.format = 2;
        image.source_bits = 24;
        bitmap = make_dib(40, 30, &image.pixels);
        image.bitmap = reinterpret_cast<OsHandle>(bitmap);
        // The pattern i*7+1, truncated to a byte, gives 1, 8, 15, ..., so every byte differs from
        // its inversion (255-b equals b for no integer b).
        for (int64_t i = 0; i < stride_of(40) * 30; ++i) image.pixels[i] = uint8_t(i * 7 + 1);
        (void)install_edit_image(image, false, true);
        (void)set_current_image_info(image, u"C:\\pics\\image.png", kHistoryClear);
        refresh_after_image_change(true);
        pump();
    }

    // An open tool is cancelled first. The system file ops go back before history_clear, so
    // clearing runs on working files even after the failing-ops test.
    void TearDown() override {
        if (g_edit_state.tool.kind) command(9001);
        set_undo_file_ops(g_edit_state.history, &system_undo_file_ops());
        history_clear();
        // The panes' DCs go as the window's close lets them go: the next window's would otherwise
        // be released in their stead.
        destroy_edit_pane_dcs();
        if (IsWindow(frame_)) DestroyWindow(frame_);
        pump();
        destroy_edit_menus();
        install_edit_tool_table(nullptr);
        release_current_image();
        if (g_edit_state.memory_dc) DeleteDC(g_edit_state.memory_dc);
        // Resetting the whole state and then restoring the previous ops puts them on the fresh
        // history.
        g_edit_state = EditState{};
        g_edit_state.tool = EditToolHost{};
        set_message_box_hook(previous_hook_);
        set_undo_file_ops(g_edit_state.history, previous_ops_);
    }

    // SendMessageW is synchronous, so each command's effect can be checked on the next line.
    void command(int32_t id) { SendMessageW(frame_, WM_COMMAND, WPARAM(id), 0); }

    HWND frame_ = nullptr;
    UndoFileOps* previous_ops_ = nullptr;
    MessageBoxHook previous_hook_ = nullptr;
};

TEST_F(ToolHostDouble, OpenPreviewApplyAndCancel) {
    const std::vector<uint8_t> before = shown_rows();
    command(8427);  // colour balance, in the slot of the double
    ASSERT_EQ(g_edit_state.tool.kind, 13);
    EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneEditedOnly);
    ASSERT_TRUE(g_edit_state.tool.result_present);
    BITMAP shown = {};
    // The preview is read from the bitmap selected into the work DC: its first byte is inverted
    // while the image's own bits stay unchanged.
    ASSERT_NE(GetObjectW(GetCurrentObject(g_edit_state.tool.work_dc, OBJ_BITMAP), sizeof shown, &shown), 0);
    ASSERT_NE(shown.bmBits, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(shown.bmBits)[0], uint8_t(255 - before[0]));
    EXPECT_EQ(shown_rows(), before);

    // The panel's trackbar scroll reaches the tool with its context.
    SendMessageW(tool_option_bar(), WM_HSCROLL, TB_THUMBTRACK, 0);
    EXPECT_TRUE(called("hscroll " + std::to_string(TB_THUMBTRACK)));

    // Cancelling leaves no history step, restores the image and closes the option bar.
    command(9001);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(shown_rows(), before);
    EXPECT_EQ(g_edit_state.history.step_count(), 0);
    EXPECT_EQ(tool_option_bar(), nullptr);

    // Reopening and applying leaves two steps, the original image and the tool's; the 12 bytes
    // checked are the first four pixels.
    command(8427);
    command(9000);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    const std::vector<uint8_t> after = shown_rows();
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(after[i], uint8_t(255 - before[i])) << i;
    ASSERT_EQ(g_edit_state.history.step_count(), 2);
    EXPECT_EQ(g_edit_state.history.steps[0].name, std::u16string(u"元の画像"));
    // The name outlives the text the tool built it from.
    EXPECT_EQ(g_edit_state.history.steps[1].name, std::u16string(u"ダブル"));
    // A tool's result is described as a BMP of its pixel bytes.
    EXPECT_EQ(g_edit_state.image.source_format, 1);
    // 54 is the 14-byte file header plus the 40-byte info header; 54+3600 gives 3654.
    EXPECT_EQ(g_edit_state.image.file_size, 54 + stride_of(40) * 30);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ToolHostDouble, AFirstStepThatCannotBeStoredInstallsNothing) {
    const std::vector<uint8_t> before = shown_rows();
    const HBITMAP bitmap = g_edit_state.bitmap;
    FailingUndoFiles failing;
    // With the failing ops, applying must leave the same bitmap, the same bytes, no step, one
    // message box, and the first pane alone.
    set_undo_file_ops(g_edit_state.history, &failing);
    command(8427);
    ASSERT_EQ(g_edit_state.tool.kind, 13);
    command(9000);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(g_edit_state.bitmap, bitmap);
    EXPECT_EQ(shown_rows(), before);
    EXPECT_EQ(g_edit_state.history.step_count(), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], L"履歴の保存に失敗しました。");
    EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneFirstOnly);

    // The one-shot commands follow the same contract.
    g_boxes.clear();
    // invert_at_once sees the commit refused and deletes its own DIB, so the image is unchanged
    // and one more box appears.
    command(8430);
    EXPECT_EQ(g_edit_state.bitmap, bitmap);
    EXPECT_EQ(shown_rows(), before);
    EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(ToolHostDouble, RealMouseReachesTheToolAndLeavingIsTold) {
    command(8406);  // paint
    ASSERT_EQ(g_edit_state.tool.kind, kToolPaint);
    HWND pane = edited_view_pane();
    ASSERT_TRUE(IsWindowVisible(pane));
    // Real input through SendInput, so the host's hover tracking runs; "move 0" is a move with no
    // button held.
    move_mouse_to(pane_centre_on_screen(pane));
    ASSERT_TRUE(pump_until([] { return called("move 0"); }));
    RECT frame_rect;
    GetWindowRect(frame_, &frame_rect);
    // 40 pixels past the frame's bottom-right corner is outside the pane, which must produce the
    // leave callback.
    move_mouse_to({frame_rect.right + 40, frame_rect.bottom + 40});
    EXPECT_TRUE(pump_until([] { return called("leave"); }));

    // Moves with only the right button or with Ctrl and the left one are the view's.
    g_calls.clear();
    // The Ctrl+left move is kept by the view, so only down and up reach the tool.
    SendMessageW(pane, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MAKELPARAM(5, 5));
    SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(pane, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"down", "up"}));
    command(9001);

    // The text tool takes moves only with the left button down.
    command(8408);
    ASSERT_EQ(g_edit_state.tool.kind, kToolText);
    g_calls.clear();
    // Without a button the move is not delivered, and the leave is not either for this tool; only
    // the left-button move reaches it.
    SendMessageW(pane, WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
    SendMessageW(pane, WM_MOUSELEAVE, 0, 0);
    SendMessageW(pane, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(7, 7));
    EXPECT_EQ(g_calls, std::vector<std::string>{"move " + std::to_string(MK_LBUTTON)});
    command(9001);

    // A colour tool has no pane services.
    command(8427);
    g_calls.clear();
    // Colour balance gets neither presses nor moves from the pane.
    SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(pane, WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ToolHostDouble, AColourPickTracksTheBoxAndEndsOnThePress) {
    command(8428);  // hue/saturation
    ASSERT_EQ(g_edit_state.tool.kind, kToolHueSaturation);
    HWND bar = tool_option_bar();
    HWND box = GetDlgItem(bar, kRangeBox);
    ASSERT_NE(box, nullptr);
    // The click is sent with the bar as lParam, as a real button notification would be, so it is
    // routed to the tool's command callback.
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(kPickButton, BN_CLICKED), LPARAM(bar));
    ASSERT_TRUE(g_edit_state.tool.pick_mode);
    EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneFirstOnly);
    HWND first = first_view_pane();
    EXPECT_EQ(GetCapture(), first);
    const ViewGeometry& v = g_edit_state.view;
    // One pixel inside the image's drawn origin, so the point falls on image pixels and not on the
    // pane's margin.
    const LPARAM inside = MAKELPARAM(v.dest_x + 1, v.dest_y + 1);

    // Validating the box first means any update region found afterwards comes from the pick move.
    UpdateWindow(box);
    SendMessageW(first, WM_MOUSEMOVE, 0, inside);
    RECT dirty;
    EXPECT_TRUE(GetUpdateRect(box, &dirty, FALSE));
    wchar_t title[64] = {};
    GetWindowTextW(frame_, title, 64);
    // The frame title shows the colour under the pointer; the dash form would mean no pixel was
    // read.
    EXPECT_EQ(std::wstring(title).substr(0, 2), L"r:");
    EXPECT_NE(std::wstring(title), L"r:-  g:-  b:-");

    // The press takes the colour, ends pick mode, releases capture and shows the edited pane
    // again, with the tool still open.
    SendMessageW(first, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    EXPECT_TRUE(called("pick taken"));
    EXPECT_FALSE(g_edit_state.tool.pick_mode);
    EXPECT_NE(GetCapture(), first);
    EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneEditedOnly);
    EXPECT_EQ(g_edit_state.tool.kind, kToolHueSaturation);

    // The range colour from the dialog rebuilds the tool's range; a dialog left without a
    // colour does not.
    for (bool chosen : {true, false}) {
        g_calls.clear();
        g_colour_chosen = chosen;
        // A press on the colour box opens the tool's dialog each time; the range colour must
        // follow only a chosen colour, and the hook stays armed either way.
        SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        EXPECT_EQ(called("range colour"), chosen);
        EXPECT_TRUE(g_edit_state.tool.hook_armed);
    }
}

// A preview worker's repaint of `parameter`, the pane, from its own thread.
DWORD WINAPI repaint_from_another_thread(LPVOID parameter) {
    HWND pane = static_cast<HWND>(parameter);
    InvalidateRect(pane, nullptr, FALSE);
    UpdateWindow(pane);
    return 0;
}

TEST_F(ToolHostDouble, APaneAlreadyValidIsNotPaintedAgain) {
    command(8411);  // trimming, a tool with an overlay
    ASSERT_EQ(g_edit_state.tool.kind, kToolTrimming);
    ASSERT_TRUE(g_edit_state.tool.result_present);
    HWND pane = edited_view_pane();
    ASSERT_NE(pane, nullptr);
    // Clears any pending paint left by opening the tool before the count is reset.
    UpdateWindow(pane);

    g_overlays = 0;
    InvalidateRect(pane, nullptr, FALSE);
    UpdateWindow(pane);
    EXPECT_EQ(g_overlays, 1);
    // The region is already valid, so a forced WM_PAINT must not draw the overlay again.
    SendMessageW(pane, WM_PAINT, 0, 0);  // nothing left to paint
    EXPECT_EQ(g_overlays, 1);

    // A worker's repaint: the invalidation and the update come from its thread while this one
    // paints what the invalidation asked for; whichever paint comes second finds nothing to do.
    g_overlays = 0;
    HANDLE worker = CreateThread(nullptr, 0, repaint_from_another_thread, pane, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) pump();
    CloseHandle(worker);
    pump();
    EXPECT_EQ(g_overlays, 1);
    command(9001);
}

TEST_F(ToolHostDouble, PanelNotificationsReachTheTool) {
    command(8427);
    ASSERT_EQ(g_edit_state.tool.kind, 13);
    HWND bar = tool_option_bar();
    NMHDR header = {};
    header.hwndFrom = GetDlgItem(bar, kRangeBox);
    header.idFrom = kRangeBox;
    header.code = UINT(NM_CLICK);
    // The tool's 77 must come back as the bar's result, and the note shows the ID and code arrived
    // unchanged.
    EXPECT_EQ(SendMessageW(bar, WM_NOTIFY, kRangeBox, LPARAM(&header)), 77);
    EXPECT_TRUE(called("notify 1531 " + std::to_string(int(NM_CLICK))));
}

TEST_F(ToolHostDouble, OneShotCommandsRunAndTheUnregisteredOnesAreGrey) {
    const std::vector<uint8_t> before = shown_rows();
    HMENU correct = edit_menu(kEditMenuCorrect);
    // WM_INITMENU makes the window grey each item by its table entry: 8430 has a one-shot routine,
    // while 8422 and 8432 have neither a routine nor a tool.
    SendMessageW(frame_, WM_INITMENU, WPARAM(correct), 0);
    EXPECT_EQ(GetMenuState(correct, 8430, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_NE(GetMenuState(correct, 8422, MF_BYCOMMAND) & MF_GRAYED, 0u);  // equalize: no routine
    EXPECT_NE(GetMenuState(correct, 8432, MF_BYCOMMAND) & MF_GRAYED, 0u);  // blur: no tool
    HMENU transform = edit_menu(kEditMenuTransform);
    SendMessageW(frame_, WM_INITMENU, WPARAM(transform), 0);
    EXPECT_NE(GetMenuState(transform, 8414, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuState(transform, 8411, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // A greyed command sent anyway leaves the image untouched.
    command(8422);
    EXPECT_EQ(shown_rows(), before);
    command(8430);
    EXPECT_TRUE(called("one-shot 8430"));
    const std::vector<uint8_t> after = shown_rows();
    EXPECT_EQ(after[0], uint8_t(255 - before[0]));
    EXPECT_EQ(g_edit_state.history.step_count(), 2);

    // Refused while a tool is open.
    command(8427);
    g_calls.clear();
    command(8430);
    EXPECT_FALSE(called("one-shot 8430"));
}

// A kind the program does not have, entered the way every tool enters itself: its row alone
// puts its item into the menu it names, lets its command open it, routes its panel's controls
// to it and gives it the pane's mouse as the row asks.
TEST_F(ToolHostDouble, AToolOfANewKindNeedsOnlyItsRow) {
    // The panel owns control IDs 1960 to 1961; the command check below uses 1961.
    static const EditPanelIdRange kPanel[] = {{1960, 1961, false}};
    EditToolRow row(25, 8409, u"シャープ(&H)...", {kCmdToolGroupCorrect, 115, false}, kPanel);
    row.mouse = true;
    row.mouse_leave = true;
    EditToolTable table = make_table();
    // The menus were built from SetUp's table, so they are torn down and rebuilt from the one
    // holding the new row.
    ASSERT_TRUE(register_edit_tool(&table, row, double_ops()));
    destroy_edit_menus();
    install_edit_tool_table(&table);
    build_edit_menus();

    HMENU correct = edit_menu(kEditMenuCorrect);
    const std::vector<DrawnMenuItem> items = draw_menu_items(frame_, correct);
    std::vector<UINT> ids;
    for (const DrawnMenuItem& item : items) ids.push_back(item.id);
    // The new 8409 item appears between 8431 and 8432, the position its row asks for in the
    // correct menu.
    EXPECT_EQ(ids, (std::vector<UINT>{8421, 8422, 9900, 8423, 8424, 8425, 8426, 9900, 8427, 8428, 8429, 8430,
                                      9900, 8431, 8409, 8432, 8433, 8434}));
    for (const DrawnMenuItem& item : items) {
        if (item.id != 8409) continue;
        EXPECT_EQ(item.drawn, drawn_line(L"シャープ(&H)..."));
    }
    SendMessageW(frame_, WM_INITMENU, WPARAM(correct), 0);
    EXPECT_EQ(GetMenuState(correct, 8409, MF_BYCOMMAND) & MF_GRAYED, 0u);

    command(8409);
    ASSERT_EQ(g_edit_state.tool.kind, 25);
    EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneEditedOnly);
    // A command from a control in the row's ID range, sent from the option bar, reaches the new
    // tool.
    SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(1961, BN_CLICKED), LPARAM(tool_option_bar()));
    EXPECT_TRUE(called("command 1961"));
    HWND pane = edited_view_pane();
    g_calls.clear();
    SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(pane, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // row.mouse and row.mouse_leave are what let down, up and leave all reach the tool.
    SendMessageW(pane, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"down", "up", "leave"}));
    command(9001);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
}

TEST_F(ToolHostDouble, TrimmingGivesTheZoomControlsBack) {
    command(8411);
    ASSERT_EQ(g_edit_state.tool.kind, kToolTrimming);
    // Trimming disables the zoom trackbar while it is open, and cancelling enables it again.
    HWND zoom = edit_bar_control(kZoomTrackId);
    ASSERT_NE(zoom, nullptr);
    EXPECT_FALSE(IsWindowEnabled(zoom));
    command(9001);
    EXPECT_TRUE(IsWindowEnabled(zoom));
}

TEST_F(ToolHostDouble, ToolResultsKeepTheSaveChoicesUnlessAsked) {
    g_edit_state.save_choices.transparent = 1;
    g_edit_state.save_choices.insert_comment = 1;
    g_edit_state.save_choices.lossless_operation = 2;
    command(8427);
    command(9000);
    EXPECT_EQ(g_edit_state.save_choices.transparent, 1);
    EXPECT_EQ(g_edit_state.save_choices.insert_comment, 1);
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 2);

    HBITMAP bitmap = nullptr;
    LoadedImage result = inverted_copy(&bitmap);
    // The fourth argument resets the transparency choice but leaves insert_comment as it was.
    ASSERT_TRUE(commit_tool_result(result, false, u"x", true));
    EXPECT_EQ(g_edit_state.save_choices.transparent, 0);
    EXPECT_EQ(g_edit_state.save_choices.insert_comment, 1);
}

TEST_F(ToolHostDouble, TheSelectionViewComesFromTheRegisteredRenderer) {
    const int32_t width = g_edit_state.image.width;
    const int32_t height = g_edit_state.image.height;
    auto* mask = static_cast<uint8_t*>(std::malloc(size_t(width) * height));
    ASSERT_NE(mask, nullptr);
    // The left half selected.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) mask[y * width + x] = x < width / 2 ? 0 : 255;
    ASSERT_TRUE(install_edit_selection(mask));
    ASSERT_NE(g_edit_state.selection.selection_overlay.get(), nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    std::vector<uint8_t> rows(size_t(stride_of(width) * height));
    HDC dc = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(dc, g_edit_state.selection.selection_overlay.get(), 0, UINT(height), rows.data(),
                        &info, DIB_RGB_COLORS),
              height);
    ReleaseDC(nullptr, dc);
    const int64_t stride = stride_of(width);
    for (int32_t y : {0, height - 1}) {
        // On the top and bottom rows the rightmost pixel is black and the leftmost matches the
        // image bytes; on row 29 of a 120-byte stride that is offset 3480.
        EXPECT_EQ(rows[size_t(y * stride + (width - 1) * 3)], 0) << y;
        EXPECT_EQ(rows[size_t(y * stride)], g_edit_state.bits[y * stride]) << y;
    }
}

TEST_F(ToolHostDouble, TheBrushOutlineIsAHollowEllipseGoneWhenDrawnAgain) {
    // Drawn on a bitmap of its own: a pane's pixels read back only while it is on top.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 64, 64);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(canvas, nullptr);
    const HGDIOBJ previous = SelectObject(dc, canvas);
    RECT all = {0, 0, 64, 64};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The outline's square runs from (10,10) to (31,31); (20,10) lies on the ellipse's top edge.
    g_edit_state.tool.brush_outline = {10, 10, 31, 31};
    draw_brush_outline_on(dc);
    EXPECT_EQ(GetPixel(dc, 20, 10), RGB(0, 0, 0));        // on the ellipse
    EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 255, 255));  // hollow
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));  // the square's corner is outside it
    // A second draw over the same square brings the white back, so drawing twice erases the
    // outline.
    draw_brush_outline_on(dc);
    EXPECT_EQ(GetPixel(dc, 20, 10), RGB(255, 255, 255));
    // An empty square draws nothing.
    g_edit_state.tool.brush_outline = {};
    draw_brush_outline_on(dc);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    SelectObject(dc, previous);
    DeleteObject(canvas);
    DeleteDC(dc);
    // On the edited pane itself it is drawn without harm when the pane has a DC.
    set_edit_pane_mode(kEditPaneBoth);
    pump();
    g_edit_state.tool.brush_outline = {10, 10, 31, 31};
    draw_brush_outline();
    draw_brush_outline();
}

TEST_F(ToolHostDouble, DeselectDropsTheMaskAndItsCopy) {
    const size_t bytes = size_t(g_edit_state.image.width) * g_edit_state.image.height;
    auto* mask = static_cast<uint8_t*>(std::malloc(bytes));
    ASSERT_NE(mask, nullptr);
    std::memset(mask, 0, bytes);
    ASSERT_TRUE(install_edit_selection(mask));
    EXPECT_EQ(edit_selection_mask(), mask);
    EXPECT_NE(g_edit_state.selection.selection_overlay.get(), nullptr);
    // Command 8405 drops both the mask and its overlay copy.
    command(8405);
    EXPECT_EQ(edit_selection_mask(), nullptr);
    EXPECT_EQ(g_edit_state.selection.selection_overlay.get(), nullptr);
}

}  // namespace
