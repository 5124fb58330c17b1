// The edit window's tool contract under Wine with tools of the test's own: a colour tool that
// inverts the image into a result DIB and commits it on apply, a mouse tool that records what
// the window hands it and draws an overlay, and a trimming tool whose sub-state the test sets.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_commands.h"
#include "imagewin/edit_tool_host.h"
#include "imagewin/edit_window.h"
#include "imagewin/image_windows.h"
#include "tests/imagewin/program_tools_win.h"

namespace {

// Text of each message box raised while the hook from SetUp is installed, in the order raised;
// SetUp clears it, and the tests expect it to be empty or to hold only the one memory message.
std::vector<std::wstring> g_boxes;

// Stands in for the message box: it keeps only the text and answers IDOK at once, so no dialog
// waits for a user. The window, caption and flags are ignored.
int recording_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

// Bytes in one DIB row, padded up to a multiple of four. For width 5 at 24 bits: 5*24/8 = 15,
// (15+3)/4*4 = 16, so the 5x3 test image takes 48 bytes. The width is widened to 64 bits before
// the multiply so the product cannot overflow.
int64_t stride_of(int32_t width, int32_t bits) {
    return (int64_t(width) * bits / 8 + 3) / 4 * 4;
}

// Makes a 24-bit DIB section with no palette. The height is positive, so the rows are stored
// bottom-up. The pixel pointer that CreateDIBSection hands back is passed out through bits.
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

// Wraps a new DIB in a LoadedImage with a 40-byte info header and fills every byte, padding
// included, with i*7+1 kept to its low byte. Byte 0 is 1, byte 1 is 8 and byte 37 is 260 mod 256 =
// 4, so neighbouring bytes differ and an inversion shows up in any byte.
LoadedImage make_image(int32_t width, int32_t height) {
    LoadedImage image = {};
    image.info.size = 40;
    image.info.width = width;
    image.info.height = height;
    image.info.planes = 1;
    image.info.bit_count = 24;
    image.format = 2;
    image.source_bits = 24;
    HBITMAP bitmap = make_dib(width, height, &image.pixels);
    image.bitmap = reinterpret_cast<OsHandle>(bitmap);
    for (int64_t i = 0; i < stride_of(width, 24) * height; ++i) image.pixels[i] = uint8_t(i * 7 + 1);
    return image;
}

// Copies the bytes of the image now on show (stride times height, 48 for the test image), so a
// test can compare the whole picture before and after a tool runs.
std::vector<uint8_t> shown_rows() {
    const EditState& s = g_edit_state;
    return std::vector<uint8_t>(s.bits, s.bits + stride_of(s.image.width, 24) * s.image.height);
}

// What the test tools were asked to do, in order.
std::vector<std::string> g_calls;

// ---- The colour tool: inverts into its own result, commits on apply ----

struct InvertContext {
    // Inverted DIB made by start. Apply hands it to the installed image and sets this to null, so
    // destroy deletes it only when nothing else took it.
    HBITMAP result = nullptr;
    uint8_t* result_bits = nullptr;
    // Bitmap that was selected into the work DC before start selected the result. Finish puts it
    // back so the result DIB is not left selected in the DC.
    HGDIOBJ old_bitmap = nullptr;
};

// Makes invert_start fail, to check that the host destroys a tool whose start refuses.
bool g_refuse_start = false;
// Makes invert_create return no context, which the test expects to bring up the memory box.
bool g_out_of_memory = false;

// Returns before arming the hook when out of memory, so a failed create leaves hook_armed as it
// was. Otherwise it arms the hook (destroy disarms it) and allocates the context that destroy
// deletes.
void* invert_create() {
    g_calls.push_back("create");
    if (g_out_of_memory) return nullptr;
    g_edit_state.tool.hook_armed = true;
    return new InvertContext;
}

// Builds the preview and leaves the shown bits alone. It makes a DIB the size of the shown image,
// sets each byte to 255 minus the shown byte (1 becomes 254), selects that DIB into the work DC
// and marks a result present. The int argument is ignored.
bool invert_start(void* context, int32_t) {
    g_calls.push_back("start");
    if (g_refuse_start) return false;
    auto* c = static_cast<InvertContext*>(context);
    const EditState& s = g_edit_state;
    c->result = make_dib(s.image.width, s.image.height, &c->result_bits);
    const int64_t bytes = stride_of(s.image.width, 24) * s.image.height;
    for (int64_t i = 0; i < bytes; ++i) c->result_bits[i] = uint8_t(255 - s.bits[i]);
    c->old_bitmap = SelectObject(g_edit_state.tool.work_dc, c->result);
    g_edit_state.tool.result_present = true;
    return true;
}

// Both paths restore the work DC's bitmap and clear result_present; cancel then returns false.
// Apply wraps the result DIB in a LoadedImage, installs it as the edit image and pushes a history
// step, so after the earlier clear the history holds the old image and the result.
bool invert_finish(void* context, bool apply) {
    g_calls.push_back(apply ? "finish apply" : "finish cancel");
    auto* c = static_cast<InvertContext*>(context);
    SelectObject(g_edit_state.tool.work_dc, c->old_bitmap);
    g_edit_state.tool.result_present = false;
    if (!apply) return false;
    LoadedImage result = {};
    result.info.size = 40;
    result.info.width = g_edit_state.image.width;
    result.info.height = g_edit_state.image.height;
    result.info.planes = 1;
    result.info.bit_count = 24;
    result.source_bits = 24;
    result.pixels = c->result_bits;
    result.bitmap = reinterpret_cast<OsHandle>(c->result);
    c->result = nullptr;
    // A failed install returns false before any history step is pushed.
    if (install_edit_image(result, true, false) != UndoResult::ok) return false;
    (void)set_current_image_info(result, nullptr, kHistoryPush, u"反転");
    return true;
}

// Deletes the result DIB only while the context still owns it: after a cancel it does, after an
// apply it does not. It then disarms the hook that create armed.
void invert_destroy(void* context) {
    g_calls.push_back("destroy");
    auto* c = static_cast<InvertContext*>(context);
    if (c->result) DeleteObject(c->result);
    delete c;
    g_edit_state.tool.hook_armed = false;
}

// Records the low word of wparam, the panel command id that reached the tool, so a test can see
// which ids the host passes on. The mouse tool uses it too.
void invert_command(void*, WPARAM wparam, HWND) {
    g_calls.push_back("command " + std::to_string(LOWORD(wparam)));
}

// ---- The mouse tool: records the pane services ----

int g_tool_memory = 0;

// The mouse tool keeps no state of its own, so a static int's address serves as its context and
// destroy frees nothing.
void* mouse_create() {
    g_calls.push_back("create");
    g_edit_state.tool.hook_armed = true;
    return &g_tool_memory;
}
bool mouse_start(void*, int32_t) {
    g_calls.push_back("start");
    return true;
}
// Records whether apply or cancel was asked and always returns false; this tool never commits an
// image.
bool mouse_finish(void*, bool apply) {
    g_calls.push_back(apply ? "finish apply" : "finish cancel");
    return false;
}
void mouse_destroy(void*) {
    g_calls.push_back("destroy");
}
// Draws a small rectangle into the DC it is given, so the host's overlay pass has something to
// draw, and records that it was called.
void mouse_overlay(void*, HDC dc) {
    g_calls.push_back("overlay");
    Rectangle(dc, 1, 1, 5, 5);
}
// Records the image point the host gives for the brush, so a test can check the host's arithmetic.
void mouse_place_brush(void*, int32_t x, int32_t y) {
    g_calls.push_back("brush " + std::to_string(x) + "," + std::to_string(y));
}
// Records whether the host ended the colour pick by taking the colour or by dropping it.
void mouse_end_pick(void*, bool take) {
    g_calls.push_back(take ? "pick taken" : "pick dropped");
}
void mouse_stroke_undo(void*) {
    g_calls.push_back("stroke undo");
}
void mouse_stroke_redo(void*) {
    g_calls.push_back("stroke redo");
}

// Only the five basic operations are set. Overlay, brush, pick, stroke undo/redo and colour
// choosing are left unset, so the host has none of them for this tool.
EditToolOps invert_ops() {
    EditToolOps ops;
    ops.create = invert_create;
    ops.start = invert_start;
    ops.finish = invert_finish;
    ops.destroy = invert_destroy;
    ops.command = invert_command;
    return ops;
}

// The five basic operations plus overlay, brush, pick end and stroke undo/redo. SetUp registers it
// for kinds 1, 2, 5 and 6.
EditToolOps mouse_ops() {
    EditToolOps ops;
    ops.create = mouse_create;
    ops.start = mouse_start;
    ops.finish = mouse_finish;
    ops.destroy = mouse_destroy;
    ops.command = invert_command;
    ops.draw_overlay = mouse_overlay;
    ops.place_brush = mouse_place_brush;
    ops.end_colour_pick = mouse_end_pick;
    ops.stroke_undo = mouse_stroke_undo;
    ops.stroke_redo = mouse_stroke_redo;
    return ops;
}

// Each test starts with an empty history, fresh work and memory DCs, recorded message boxes and
// test tools registered over the program's tool table.
class EditToolHostWin : public ::testing::Test {
protected:
    // The previous undo file operations and message box hook are kept for TearDown. The program's
    // tool rows are installed first; then kind 13 gets the invert tool and kinds 1, 2, 5 and 6 get
    // the mouse tool.
    void SetUp() override {
        if (!process_lock_exists()) process_lock_init();
        previous_ops_ = set_undo_file_ops(g_edit_state.history, &system_undo_file_ops());
        previous_hook_ = set_message_box_hook(recording_box);
        g_boxes.clear();
        g_calls.clear();
        g_refuse_start = false;
        g_out_of_memory = false;
        g_edit_state.tool = EditToolHost{};
        g_edit_state.tool.work_dc = CreateCompatibleDC(nullptr);
        g_edit_state.window_kind = 1;
        g_edit_state.memory_dc = CreateCompatibleDC(nullptr);
        const EditToolTable rows = program_tool_rows();
        install_edit_tool_table(&rows);
        register_edit_tool(13, invert_ops());  // colour balance
        for (int32_t kind : {1, 2, 5, 6}) register_edit_tool(kind, mouse_ops());
    }
    // An open tool is cancelled first, so its finish and destroy run while the work DC still
    // exists. Every kind up to kEditToolKindLimit is then reset to empty operations, so no test
    // sees a tool registered by another.
    void TearDown() override {
        if (g_edit_state.tool.kind) close_edit_tool(false);
        for (int32_t kind = 1; kind <= kEditToolKindLimit; ++kind) register_edit_tool(kind, EditToolOps{});
        history_clear();
        release_current_image();
        DeleteDC(g_edit_state.memory_dc);
        DeleteDC(g_edit_state.tool.work_dc);
        g_edit_state = EditState{};
        g_edit_state.tool = EditToolHost{};
        set_message_box_hook(previous_hook_);
        set_undo_file_ops(g_edit_state.history, previous_ops_);
    }

    // Installs a 5x3 image and sets its info with kHistoryClear, so the history holds no steps
    // until a tool commits.
    void load() {
        LoadedImage image = make_image(5, 3);
        (void)install_edit_image(image, false, true);
        (void)set_current_image_info(image, u"C:\\pics\\image.png", kHistoryClear);
    }

    // Sends a command id to the edit window with no window handle. The tests show, for example,
    // that 8427 opens kind 13, 9000 applies and 9001 cancels.
    static void command(int32_t id) { edit_window_command(nullptr, id); }

    UndoFileOps* previous_ops_ = nullptr;
    MessageBoxHook previous_hook_ = nullptr;
};

TEST_F(EditToolHostWin, ApplyCommitsTheResultWithOneStepAndCancelLeavesAll) {
    load();
    const std::vector<uint8_t> before = shown_rows();

    // Opening runs create and then start. The pane shows only the edited result, and the hook is
    // armed by create.
    command(8427);
    ASSERT_EQ(g_edit_state.tool.kind, 13);
    EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneEditedOnly);
    EXPECT_TRUE(g_edit_state.tool.result_present);
    EXPECT_TRUE(g_edit_state.tool.hook_armed);
    // The preview is in the work DC; the image on show is untouched.
    EXPECT_EQ(shown_rows(), before);
    uint8_t* preview = nullptr;
    BITMAP shown = {};
    // Reads back the bitmap now selected in the work DC, the preview that start selected. Its
    // first byte should be 255 - 1 = 254.
    ASSERT_NE(GetObjectW(GetCurrentObject(g_edit_state.tool.work_dc, OBJ_BITMAP), sizeof shown, &shown), 0);
    preview = static_cast<uint8_t*>(shown.bmBits);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview[0], uint8_t(255 - before[0]));

    // Cancelling runs finish cancel and destroy and leaves the shown bytes and the empty history
    // as they were. The pane returns to the first image only.
    command(9001);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(shown_rows(), before);
    EXPECT_EQ(g_edit_state.history.step_count(), 0);
    EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneFirstOnly);
    EXPECT_FALSE(g_edit_state.tool.hook_armed);

    command(8427);
    command(9000);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_FALSE(g_edit_state.tool.result_present);
    const std::vector<uint8_t> after = shown_rows();
    ASSERT_EQ(after.size(), before.size());
    // The first 15 bytes are the five pixels of one row, stopping before that row's padding byte.
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(after[i], uint8_t(255 - before[i])) << i;
    // The image before and the result: two steps, the result current.
    EXPECT_EQ(g_edit_state.history.step_count(), 2);
    // Steps are counted from zero, so current_step 1 is the second step, the result.
    EXPECT_EQ(g_edit_state.history.current_step, 1);

    const std::vector<std::string> want = {"create", "start", "finish cancel", "destroy",
                                           "create", "start", "finish apply",  "destroy"};
    EXPECT_EQ(g_calls, want);

    // Undo through the command goes to the history now that no tool is open.
    command(8401);
    // Undoing steps back to the loaded image, byte for byte, and raises no box.
    EXPECT_EQ(shown_rows(), before);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(EditToolHostWin, OpeningIsRefusedWithoutImageToolOrOperations) {
    command(8427);  // no image
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_TRUE(g_calls.empty());

    load();
    // Blur has no operations in this test, so opening it does nothing, and no box is raised.
    command(8432);  // blur has no operations yet: refused without a word
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(g_boxes.empty());

    // Once the invert tool is open, asking for another tool is ignored and no operation is called.
    command(8427);
    ASSERT_EQ(g_edit_state.tool.kind, 13);
    g_calls.clear();
    command(8404);  // another tool while one is open
    EXPECT_EQ(g_edit_state.tool.kind, 13);
    EXPECT_TRUE(g_calls.empty());
    command(9001);

    // A start that refuses is destroyed at once; no tool opens and the hook is not left armed.
    g_calls.clear();
    g_refuse_start = true;
    // With start refusing, the expected calls are create, start, destroy: no finish, and kind
    // stays 0.
    command(8427);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_FALSE(g_edit_state.tool.hook_armed);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "start", "destroy"}));

    // No memory for the context: the memory box, nothing else.
    g_calls.clear();
    g_refuse_start = false;
    g_out_of_memory = true;
    // A null context from create ends the open at once with the memory box; start and destroy are
    // never called.
    command(8427);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"create"});
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], L"メモリ確保に失敗しました。");
}

TEST_F(EditToolHostWin, PanelCommandsReachOnlyTheToolThatOwnsThem) {
    load();
    // 8406 opens kind 2, which SetUp gave the mouse tool.
    command(8406);  // the paint slot holds the mouse tool
    ASSERT_EQ(g_edit_state.tool.kind, 2);
    g_calls.clear();
    command(2101);  // paint's own
    command(2301);  // the selection tool's: not open
    command(1421);  // the tone tools'
    // Of the three panel ids only 2101 reaches the open tool; the other two are dropped.
    EXPECT_EQ(g_calls, std::vector<std::string>{"command 2101"});

    command(9001);
    command(8427);
    g_calls.clear();
    command(2921);  // colour balance, live: passed while the program writes nothing
    // With controls_live cleared, the next colour balance id is not passed on.
    g_edit_state.tool.controls_live = false;
    command(2922);
    EXPECT_EQ(g_calls, std::vector<std::string>{"command 2921"});
}

TEST_F(EditToolHostWin, BrushToolTakesStrokeUndoAndPicksEndOnCaptureLoss) {
    load();
    command(8406);
    ASSERT_EQ(g_edit_state.tool.kind, 2);
    g_calls.clear();
    // With a brush tool open, undo and redo go to its stroke undo and redo. The history gains no
    // steps.
    command(8401);
    command(8402);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"stroke undo", "stroke redo"}));
    EXPECT_EQ(g_edit_state.history.step_count(), 0);

    // The overlay comes after the result for the tools that have one.
    g_calls.clear();
    HDC dc = CreateCompatibleDC(nullptr);
    draw_edit_tool_overlay(dc);
    EXPECT_EQ(g_calls, std::vector<std::string>{"overlay"});

    // A right press moves the brush out of view.
    g_edit_state.view.src_x = 10;
    g_edit_state.view.src_width = 50;
    g_edit_state.view.src_y = 0;
    g_edit_state.view.src_height = 20;
    g_calls.clear();
    EXPECT_TRUE(edit_tool_right_press());
    // The expected point is what the host works out from this source rectangle of the view.
    EXPECT_EQ(g_calls, std::vector<std::string>{"brush 188,148"});

    g_calls.clear();
    // Pick mode is set directly. Losing capture must end the pick, drop the colour and leave the
    // tool open.
    g_edit_state.tool.pick_mode = true;
    edit_tool_capture_lost();
    EXPECT_FALSE(g_edit_state.tool.pick_mode);
    EXPECT_EQ(g_calls, std::vector<std::string>{"pick dropped"});
    EXPECT_EQ(g_edit_state.tool.kind, 2);
    DeleteDC(dc);

    // A colour tool draws no overlay.
    command(9001);
    command(8427);
    g_calls.clear();
    HDC dc2 = CreateCompatibleDC(nullptr);
    draw_edit_tool_overlay(dc2);
    DeleteDC(dc2);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(EditToolHostWin, TrimmingRefusesWhatMovesTheViewWhileItDraws) {
    load();
    command(8411);
    ASSERT_EQ(g_edit_state.tool.kind, kToolTrimming);
    // In each of these sub-states Enter is eaten and the pane command 8230 leaves the pane on the
    // edited result.
    for (int32_t state : {0, 1, 2, 4}) {
        g_edit_state.tool.trimming_state = state;
        EXPECT_TRUE(edit_tool_holds_view()) << state;
        EXPECT_EQ(edit_hook_key(VK_RETURN, 0, false, false), EditHookKey::eat) << state;
        command(8230);
        EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneEditedOnly) << state;
    }
    // Adjusting a finished rectangle: the view may change, Enter applies, a right press scrolls.
    g_edit_state.tool.trimming_state = kTrimmingAdjusting;
    EXPECT_FALSE(edit_tool_holds_view());
    EXPECT_EQ(edit_hook_key(VK_RETURN, 0, false, false), EditHookKey::apply);
    command(8231);
    EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneFirstOnly);
    EXPECT_TRUE(edit_tool_right_press());
    EXPECT_EQ(g_edit_state.tool.kind, kToolTrimming);
    // Sub-state 4 swallows the press without cancelling.
    g_edit_state.tool.trimming_state = 4;
    EXPECT_FALSE(edit_tool_right_press());
    EXPECT_EQ(g_edit_state.tool.kind, kToolTrimming);

    // A right press while the rectangle is drawn cancels the tool.
    g_edit_state.tool.trimming_state = 1;
    g_calls.clear();
    EXPECT_FALSE(edit_tool_right_press());
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"finish cancel", "destroy"}));
    // Closing the tool also sets the trimming sub-state back to 0.
    EXPECT_EQ(g_edit_state.tool.trimming_state, 0);
}

// A tool with a preview worker: the colour its box's dialog returns asks the worker for a new
// preview, a dialog left without a colour asks nothing.
bool g_colour_chosen = true;
// Whether the edit window counted as modal each time the tool's colour dialog ran; the test
// expects one true per click.
std::vector<bool> g_colour_dialog_modal;
// Tells the host whether a colour was picked, as set by the test.
bool choose_tool_colour(void*, HWND) {
    g_colour_dialog_modal.push_back(edit_window_modal());
    return g_colour_chosen;
}
std::vector<WPARAM> g_worker_requests;
// Counts each WM_APP by its wparam as a preview request. Every message, WM_APP included, still
// goes to default processing.
LRESULT CALLBACK worker_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_APP) g_worker_requests.push_back(wparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(EditToolHostWin, AColourChosenForAPreviewingToolAsksItsWorkerForAPreview) {
    load();
    EditToolOps ops = invert_ops();
    ops.choose_colour = choose_tool_colour;
    register_edit_tool(kToolColourFilter, ops);
    // A message-only window of this class stands in for the tool's preview worker.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = worker_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"tool_worker_test";
    RegisterClassW(&wc);
    HWND worker =
        CreateWindowW(L"tool_worker_test", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    HWND box = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 18, 18, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(box, nullptr);
    SetWindowLongPtrW(box, GWLP_ID, 2830);  // a colour filter preset
    // Routes the static window through the program's colour box handling, so a click there behaves
    // like a click on a real colour box.
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(colour_box_proc));
    command(8441);
    ASSERT_EQ(g_edit_state.tool.kind, kToolColourFilter);
    // The worker is set after opening, so the host's preview requests reach the test window.
    g_edit_state.tool.worker_window = worker;
    for (bool chosen : {true, false}) {
        SCOPED_TRACE(chosen);
        g_colour_chosen = chosen;
        g_worker_requests.clear();
        g_colour_dialog_modal.clear();
        // The pump delivers whatever the click queued for the worker before the requests are
        // checked.
        SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        MSG msg;
        while (PeekMessageW(&msg, worker, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        EXPECT_EQ(g_colour_dialog_modal, std::vector<bool>{true});
        EXPECT_EQ(g_worker_requests, chosen ? std::vector<WPARAM>{500} : std::vector<WPARAM>{});
        // The hook stays armed whether or not a colour was chosen.
        EXPECT_TRUE(g_edit_state.tool.hook_armed);
    }
    command(9001);
    DestroyWindow(box);
    DestroyWindow(worker);
}

TEST_F(EditToolHostWin, CancellingResizeNeverRunsItsFinish) {
    load();
    command(8412);
    ASSERT_EQ(g_edit_state.tool.kind, kToolResize);
    EXPECT_EQ(g_edit_state.tool.pane_mode, kEditPaneFirstOnly);
    g_calls.clear();
    // Cancelling this tool runs only destroy; applying runs finish apply and then destroy.
    command(9001);
    EXPECT_EQ(g_calls, std::vector<std::string>{"destroy"});
    command(8412);
    g_calls.clear();
    command(9000);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"finish apply", "destroy"}));
}

TEST_F(EditToolHostWin, CommandsWaitForARightDragToEnd) {
    load();
    command(8427);
    // While a right-button pan is under way, apply and cancel are both ignored and the tool stays
    // open. Cancel works again once the drag mode is back to none.
    g_edit_state.view.drag_mode = kDragPanning;
    command(9000);
    command(9001);
    EXPECT_EQ(g_edit_state.tool.kind, 13);
    g_edit_state.view.drag_mode = kDragNone;
    command(9001);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
}

TEST_F(EditToolHostWin, HookKeysByState) {
    // Each case gives the tool kind, pick mode, key, focused control id, capture, whether the
    // history is open, and the action the hook should return.
    const struct {
        int32_t kind;
        bool pick;
        UINT key;
        int32_t focus;
        bool capture, history;
        EditHookKey want;
    } cases[] = {
        {0, false, VK_RETURN, 745, false, false, EditHookKey::save_preview},
        {0, false, VK_RETURN, 752, false, false, EditHookKey::save_preview},
        {0, false, VK_RETURN, 740, false, false, EditHookKey::pass},
        {0, false, VK_RETURN, 745, false, true, EditHookKey::pass},
        {0, false, VK_ESCAPE, 0, false, true, EditHookKey::close_history},
        {0, false, VK_ESCAPE, 0, false, false, EditHookKey::pass},
        {0, true, VK_ESCAPE, 0, true, false, EditHookKey::end_pick},
        {0, true, VK_RETURN, 0, true, false, EditHookKey::pass},
        {2, true, VK_ESCAPE, 0, true, false, EditHookKey::end_pick},
        {14, true, VK_ESCAPE, 0, true, false, EditHookKey::end_pick},
        {13, true, VK_ESCAPE, 0, true, false, EditHookKey::pass},
        {13, false, VK_RETURN, 0, false, false, EditHookKey::apply},
        {13, false, VK_ESCAPE, 0, false, false, EditHookKey::cancel},
        {7, false, VK_RETURN, 0, true, false, EditHookKey::eat},
        {7, false, VK_ESCAPE, 0, true, false, EditHookKey::eat},
        {7, false, VK_ESCAPE, 0, false, false, EditHookKey::cancel},
        {13, false, VK_SPACE, 0, false, false, EditHookKey::pass},
    };
    // The tool state is set directly and no tool is opened, so the hook reads only kind and pick
    // mode.
    for (const auto& c : cases) {
        g_edit_state.tool.kind = c.kind;
        g_edit_state.tool.pick_mode = c.pick;
        EXPECT_EQ(edit_hook_key(c.key, c.focus, c.capture, c.history), c.want)
            << "kind " << c.kind << " key " << c.key << " focus " << c.focus;
    }
    // Kind goes back to 0, so TearDown does not try to close a tool that was never opened.
    g_edit_state.tool.kind = 0;
    g_edit_state.tool.pick_mode = false;
}

}  // namespace
