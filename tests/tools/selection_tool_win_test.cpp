// The selection tool in the real edit window: opened by its menu command, driven by mouse
// messages to the edited pane and by its panel, applied with 9000, with the selection the
// window then holds compared to the mask operations' own output.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/stride.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_menus.h"
#include "imagewin/edit_panes.h"
#include "imagewin/edit_window.h"
#include "imagewin/image_windows.h"
#include "imagewin/tool_host.h"
#include "kernels/lookup_tables.h"
#include "loading/codec_set.h"
#include "shell/launch.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/support/test_support.h"
#include "tools/core/selection_mask.h"
#include "tools/core/selection_settings.h"
#include "tools/selection_tools.h"
#include "view/core/view_mapping.h"

namespace {

// Every image, mask and DIB in the fixture is 40 by 30 pixels; a mask holds one byte per pixel,
// 1200 bytes.
constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;

// Holds the text of each message box shown while the hook is set; most tests end by expecting it
// empty, so any box the tool raises fails them.
std::vector<std::wstring> g_boxes;

// Stands in for the message box: it records the text and answers IDOK at once, so no test waits on
// a box.
int recording_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

// Dispatches every message already queued and returns once the queue is empty, without waiting; a
// WM_QUIT is removed and ignored rather than dispatched.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Makes a bottom-up DIB section (positive height) with a zeroed colour table and returns its bits
// through bits; if creation fails, both the handle and *bits are null.
HBITMAP make_dib(int32_t width, int32_t height, int32_t bits_per_pixel, uint8_t** bits) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bits_per_pixel);
    void* pixels = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<uint8_t*>(pixels);
    return bitmap;
}

// Registers four classes: the frame's with edit_window_proc, the colour box with colour_box_proc
// and two with DefWindowProcW. A failed or repeated registration is not checked.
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

// A mask of the test's own, y from the top.
struct Mask {
    // Starts as 1200 zero bytes, the state an expected mask has before any writer runs when there
    // is no prior selection.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kWidth) * kHeight, 0);
    SelectionMask view() { return SelectionMask{bytes.data(), kWidth, kHeight}; }
    // Rows run bottom row first, as in the image's DIB: at(3, 0) reads byte (30 - 1 - 0) * 40 + 3
    // = 1163.
    uint8_t at(int32_t x, int32_t y) const { return bytes[size_t(kHeight - 1 - y) * kWidth + x]; }
};

// Copies the window's mask so that tests compare by value; an empty vector stands for no
// selection.
std::vector<uint8_t> current_selection() {
    const uint8_t* mask = edit_selection_mask();
    if (!mask) return {};
    return std::vector<uint8_t>(mask, mask + size_t(kWidth) * kHeight);
}

// Answers dialog 6000 without a modal loop: the real template and procedure, the field typed
// into and the button pressed by messages.
const wchar_t* g_blur_typed = L"7";
// Filled in by blur_dialog_runner for the tests to check: the amount the parameter held before OK,
// the range label, the field's text after leaving it, and the placed and template-sized window
// rects.
int32_t g_blur_seen_amount = 0;
std::wstring g_blur_range_text;
std::wstring g_blur_field_after;
RECT g_blur_dialog_rect = {};
RECT g_blur_dialog_template_rect = {};
// Ignores every message, so a dialog made with it keeps the template's own size and place.
INT_PTR CALLBACK plain_dialog_proc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}
// Installed as the modal dialog runner. Only dialog 6000 gets a window; any other id is answered
// IDCANCEL at once. The dialog is made modeless with the real procedure and driven in a fixed
// order: record its rect, read label 6030, type into 6010, leave the field, read it back, read the
// amount, then press OK.
INT_PTR blur_dialog_runner(HWND owner, int dialog_id, DLGPROC procedure, LPARAM parameter) {
    if (dialog_id != 6000) return IDCANCEL;
    HWND dialog =
        CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(6000), owner, procedure, parameter);
    // -1 is returned when the dialog could not be created, before any global is touched.
    if (!dialog) return -1;
    GetWindowRect(dialog, &g_blur_dialog_rect);
    // The same template without the procedure's placement, for its size.
    HWND plain =
        CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(6000), owner, plain_dialog_proc, 0);
    if (plain) {
        GetWindowRect(plain, &g_blur_dialog_template_rect);
        DestroyWindow(plain);
    }
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, 6030, text, 64);
    g_blur_range_text = text;
    // The EN_KILLFOCUS sent next stands for leaving the field. The text read back after it shows
    // what the procedure made of the typed value: 100 when 250 was typed, 1 when 0 was.
    SetDlgItemTextW(dialog, 6010, g_blur_typed);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(6010, EN_KILLFOCUS), LPARAM(GetDlgItem(dialog, 6010)));
    GetDlgItemTextW(dialog, 6010, text, 64);
    g_blur_field_after = text;
    // The parameter is read as an int32_t after the kill-focus step and before OK. It already
    // holds the adjusted amount there: 250 typed gives 100, 0 typed gives 1.
    g_blur_seen_amount = *reinterpret_cast<int32_t*>(parameter);
    // OK is pressed by message and the window destroyed here, since no modal loop ends it; IDOK is
    // returned whatever the dialog did.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
    DestroyWindow(dialog);
    return IDOK;
}

class SelectionTool : public ::testing::Test {
protected:
    // Runs once per suite: the window classes, and g_blend_table, which the overlay drawing and
    // the expected brush dabs read through selection_tables.
    static void SetUpTestSuite() {
        register_classes();
        build_blend_table(g_blend_table);
    }

    // Swaps in the system undo file ops, the recording message box and the dialog runner, keeping
    // the replaced ones for TearDown. It then points the settings at a scratch file and opens a
    // fresh edit window on a 24-bit image.
    void SetUp() override {
        if (!process_lock_exists()) process_lock_init();
        previous_ops_ = set_undo_file_ops(g_edit_state.history, &system_undo_file_ops());
        previous_hook_ = set_message_box_hook(recording_box);
        previous_runner_ = set_modal_dialog_runner(blur_dialog_runner);
        g_boxes.clear();
        g_shell.instance = GetModuleHandleW(nullptr);
        const std::u16string settings = scratch_path("selection-tool-settings.ini");
        // The path buffer is zeroed before the UTF-16 copy (two bytes a unit), so the copied path
        // is followed by zeros.
        std::memset(g_shell.settings_path, 0, sizeof g_shell.settings_path);
        std::memcpy(g_shell.settings_path, settings.c_str(), settings.size() * 2);
        // Each test starts from the defaults, whatever the one before it left.
        DeleteFileW(g_shell.settings_path);
        g_edit_state.tool = EditToolHost{};
        EditToolTable table;
        register_selection_tools(&table);
        install_edit_tool_table(&table);
        build_edit_menus();
        // The frame is created visible at 640 by 480, and the pump after it handles its creation
        // messages before the image is installed.
        frame_ = CreateWindowExW(0, L"Pexaron_swin_class", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(frame_, nullptr);
        pump();
        install_image(24);
    }

    // Installs a kWidth by kHeight image of the given depth. Every byte of every row, padding
    // included, is set to (r * 11 + i * 5) & 0xFF; row 1, byte 2 holds 21. drop_selection is
    // passed through so that a test can keep its selection under a new image.
    void install_image(int32_t bits_per_pixel, bool drop_selection = true) {
        LoadedImage image = {};
        image.info.size = 40;
        image.info.width = kWidth;
        image.info.height = kHeight;
        image.info.planes = 1;
        image.info.bit_count = bits_per_pixel;
        image.format = 1;
        image.source_bits = bits_per_pixel;
        HBITMAP bitmap = make_dib(kWidth, kHeight, bits_per_pixel, &image.pixels);
        image.bitmap = reinterpret_cast<OsHandle>(bitmap);
        const int64_t stride = row_stride_bytes(kWidth, bits_per_pixel);
        for (int32_t r = 0; r < kHeight; ++r)
            for (int64_t i = 0; i < stride; ++i)
                image.pixels[r * stride + i] = uint8_t((r * 11 + i * 5) & 0xFF);
        // Palette entry i holds i, 255 - i and i * 3 cut to a byte (entry 100 gets 44), so no two
        // entries are the same colour.
        for (int i = 0; i < 256; ++i)
            image.palette[i] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
        (void)install_edit_image(image, false, drop_selection);
        (void)set_current_image_info(image, u"C:\\pics\\image.bmp", kHistoryClear);
        // The new image is shown and pending messages handled before a test starts mapping pixels
        // to window points.
        refresh_after_image_change(true);
        pump();
    }

    // An open tool is closed with 9001 first, while the frame still exists. Then the history,
    // selection, window, pane DCs, menus, tool table and image go, and the global state is reset
    // before the hooks saved in SetUp are put back.
    void TearDown() override {
        if (g_edit_state.tool.kind) command(9001);
        history_clear();
        drop_edit_selection();
        if (IsWindow(frame_)) DestroyWindow(frame_);
        pump();
        // The next window makes its DCs afresh from its own panes.
        destroy_edit_pane_dcs();
        destroy_edit_menus();
        install_edit_tool_table(nullptr);
        release_current_image();
        if (g_edit_state.memory_dc) DeleteDC(g_edit_state.memory_dc);
        g_edit_state = EditState{};
        g_edit_state.tool = EditToolHost{};
        set_modal_dialog_runner(previous_runner_);
        set_message_box_hook(previous_hook_);
        set_undo_file_ops(g_edit_state.history, previous_ops_);
    }

    // Sent, not posted, so the command has fully run when this returns.
    void command(int32_t id) { SendMessageW(frame_, WM_COMMAND, WPARAM(id), 0); }
    // The frame's child with id 711, the pane that every mouse message in these tests goes to,
    // looked up on each call.
    HWND pane() { return GetDlgItem(frame_, 711); }
    HWND panel(int32_t id) { return GetDlgItem(tool_option_bar(), id); }

    void open_tool(int32_t method, int32_t shape) {
        // 8404 must open the selection tool; this is checked before the panel is driven.
        command(8404);
        ASSERT_EQ(g_edit_state.tool.kind, kToolSelection);
        choose_method(method);
        click_shape(shape);
    }
    void choose_method(int32_t entry) {
        // CB_SETCURSEL sends no CBN_SELCHANGE of its own, so the notification a user's choice
        // would send is sent by hand.
        SendMessageW(panel(2301), CB_SETCURSEL, WPARAM(entry), 0);
        SendMessageW(tool_option_bar(), WM_COMMAND, MAKEWPARAM(2301, CBN_SELCHANGE), LPARAM(panel(2301)));
        pump();
    }
    void click_shape(int32_t shape) {
        // Shape buttons are numbered 2310 plus the shape. BM_CLICK makes the button send its own
        // click notification, as a real click would.
        SendMessageW(panel(2310 + shape), BM_CLICK, 0, 0);
        pump();
    }
    void press_button(int32_t id) {
        SendMessageW(panel(id), BM_CLICK, 0, 0);
        pump();
    }

    // The window point at the middle of image pixel (x, y), checked to map back to it.
    LPARAM at(int32_t x, int32_t y) {
        // The window positions of pixel x's left edge and of x + 1's are averaged to land inside
        // the pixel. The checks map the point back with the view's bias, so a point that rounds
        // into a neighbour fails here rather than in a later mask compare.
        const ViewGeometry& v = g_edit_state.view;
        const int32_t wx = (image_to_window_x(v, x, 0) + image_to_window_x(v, x + 1, 0)) / 2;
        const int32_t wy = (image_to_window_y(v, y, 0) + image_to_window_y(v, y + 1, 0)) / 2;
        EXPECT_EQ(window_to_image_x(v, wx, window_to_image_bias_x(v)), x);
        EXPECT_EQ(window_to_image_y(v, wy, window_to_image_bias_y(v)), y);
        return MAKELPARAM(wx, wy);
    }
    void down(int32_t x, int32_t y) { SendMessageW(pane(), WM_LBUTTONDOWN, MK_LBUTTON, at(x, y)); }
    void move(int32_t x, int32_t y, WPARAM keys = MK_LBUTTON) {
        SendMessageW(pane(), WM_MOUSEMOVE, keys, at(x, y));
    }
    void up(int32_t x, int32_t y) { SendMessageW(pane(), WM_LBUTTONUP, 0, at(x, y)); }
    // Press, one move to the midpoint, one to the end, release; extra keys such as MK_SHIFT are
    // sent only with the moves.
    void drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, WPARAM extra = 0) {
        down(x0, y0);
        move((x0 + x1) / 2, (y0 + y1) / 2, MK_LBUTTON | extra);
        move(x1, y1, MK_LBUTTON | extra);
        up(x1, y1);
        pump();
    }

    // A selection of the left half, installed as the window's own.
    void install_left_half() {
        // Columns 0 to 19 are 0 and 20 to 39 are 255 on every row, so row order does not matter.
        // The block is handed to install_edit_selection and not freed here.
        auto* mask = static_cast<uint8_t*>(std::malloc(size_t(kWidth) * kHeight));
        for (int32_t r = 0; r < kHeight; ++r)
            for (int32_t x = 0; x < kWidth; ++x) mask[r * kWidth + x] = x < kWidth / 2 ? 0 : 255;
        ASSERT_TRUE(install_edit_selection(mask));
    }

    HWND frame_ = nullptr;
    UndoFileOps* previous_ops_ = nullptr;
    MessageBoxHook previous_hook_ = nullptr;
    ModalDialogRunner previous_runner_ = nullptr;
};

TEST_F(SelectionTool, PriorSelectionMethodAndShapeTable) {
    // Every shape over the edge of a prior selection of the left half (x < 20): added, excluded
    // or new, and the same without a prior selection. Each expected mask is the mask
    // operations' own output for the writers the method and the prior selection call for.
    enum Gesture { kRectangle, kEllipse, kLasso, kBrush, kRangeGlobal, kRangeContiguous };
    struct Case {
        bool prior;
        int32_t method;
        Gesture gesture;
    };
    const char* const names[] = {"rectangle", "ellipse",      "lasso",
                                 "brush",     "colour range", "contiguous range"};
    std::vector<Case> cases;
    // 2 prior states times 3 methods times 6 gestures make 36 cases, all run in the same window.
    for (bool prior : {false, true})
        for (int32_t method : {kSelectionNew, kSelectionAdd, kSelectionExclude})
            for (Gesture g : {kRectangle, kEllipse, kLasso, kBrush, kRangeGlobal, kRangeContiguous})
                cases.push_back({prior, method, g});
    BrushTips tips;
    // Brush tips for the expected dab. FreeTips frees the block on every way out of the test, a
    // failed ASSERT included.
    tips.block = build_brush_tips(tips.tips);
    ASSERT_NE(tips.block, nullptr);
    struct FreeTips {
        uint8_t* block;
        ~FreeTips() { free_brush_tips(block); }
    } free_tips{tips.block};
    static SquaresTable squares_storage;
    const int32_t* squares = build_squares_table(squares_storage);
    // Columns 14 to 26 straddle the prior selection's edge at x 20, so every method changes the
    // mask whether or not a prior exists.
    const MaskBox box{14, 5, 26, 20};
    // row_stride_bytes(40, 24) is the byte width of one 24-bit DIB row; 40 pixels of 3 bytes make
    // 120, already a multiple of four.
    const int32_t stride = int32_t(row_stride_bytes(kWidth, 24));
    for (const Case& c : cases) {
        // Each case starts from no selection or from exactly the left half, never from what the
        // case before left.
        drop_edit_selection();
        if (c.prior) install_left_half();
        Mask expected;
        // The expected mask starts as a copy of the window's prior and then gets the same writers
        // applied.
        if (c.prior) std::memcpy(expected.bytes.data(), edit_selection_mask(), expected.bytes.size());
        // The writers come from the method and from whether a prior exists, the choice the tool's
        // own apply is compared against.
        const MaskWriters writers = selection_choose_writers(c.method, c.prior);
        open_tool(c.method, c.gesture == kRectangle ? kSelectionShapeRectangle
                            : c.gesture == kEllipse ? kSelectionShapeEllipse
                            : c.gesture == kLasso   ? kSelectionShapeLasso
                            : c.gesture == kBrush   ? kSelectionShapeBrush
                                                    : kSelectionShapeColourRange);
        switch (c.gesture) {
            case kRectangle:
            case kEllipse:
                drag(box.min_x, box.min_y, box.max_x, box.max_y);
                if (c.gesture == kRectangle)
                    selection_fill_rectangle(expected.view(), box, writers);
                else
                    selection_fill_ellipse(expected.view(), box, writers);
                break;
            case kLasso:
                // Round the box's edge, ending beside the start: the box with its outline.
                down(box.min_x, box.min_y);
                move(box.max_x, box.min_y);
                move(box.max_x, box.max_y);
                move(box.min_x, box.max_y);
                move(box.min_x, box.min_y + 1);
                up(box.min_x, box.min_y + 1);
                pump();
                selection_fill_rectangle(expected.view(), box, writers);
                break;
            case kBrush: {
                // While a brush shape is chosen, field 2331 holds the brush size; 9 gives a tip 9
                // pixels wide.
                SetDlgItemTextW(tool_option_bar(), 2331, L"9");
                pump();
                down(20, 12);
                up(20, 12);
                pump();
                // The dab's corner is the click less 9 / 2 = 4 on each axis, (16, 8), which
                // centres the 9-wide tip on (20, 12). The stroke supplies the value painted for
                // this method and prior.
                const BrushStroke stroke = selection_begin_brush_stroke(expected.view(), c.method, c.prior);
                selection_brush_dab(selection_tables(g_blend_table), expected.view(), tips.tips, 9, 20 - 4,
                                    12 - 4, stroke.paint_value, nullptr, OverlaySource{});
                break;
            }
            case kRangeGlobal:
            case kRangeContiguous: {
                // With the colour-range shape the same field holds the range; 40 is the range
                // passed to both expected calls below.
                SetDlgItemTextW(tool_option_bar(), 2331, L"40");
                const bool contiguous = c.gesture == kRangeContiguous;
                // The contiguous box toggles and keeps its state from case to case, so it is
                // pressed only when its state differs from what this case needs.
                if ((SendMessageW(panel(2333), BM_GETCHECK, 0, 0) == BST_CHECKED) != contiguous)
                    press_button(2333);
                down(20, 12);
                up(20, 12);
                pump();
                // The DIB is bottom-up, so image y 12 lives in row 30 - 1 - 12 = 17. Its bytes are
                // blue, green, red, reordered into the red-first order that picked uses.
                const uint8_t* pixel = g_edit_state.bits + (kHeight - 1 - 12) * stride + 20 * 3;
                const uint8_t picked[3] = {pixel[2], pixel[1], pixel[0]};
                const WorkingRows rows{g_edit_state.bits, stride};
                // The contiguous fill is seeded at column 20 of that same row 17, given in row
                // terms rather than image y.
                if (contiguous)
                    ASSERT_TRUE(selection_colour_range_contiguous(expected.view(), rows, picked, 40, squares,
                                                                  20, kHeight - 1 - 12, writers));
                else
                    selection_colour_range_global(expected.view(), rows, picked, 40, squares, writers);
                break;
            }
        }
        // Applying must close the tool (kind 0) and leave the window's selection equal to the
        // expected mask.
        command(9000);
        EXPECT_EQ(g_edit_state.tool.kind, 0);
        const std::vector<uint8_t> got = current_selection();
        EXPECT_EQ(got, expected.bytes)
            << "prior " << c.prior << " method " << c.method << " " << names[c.gesture];
        // Each case makes a difference to what was there: no case passes by leaving it.
        std::vector<uint8_t> before(expected.bytes.size(), 0);
        // Rebuilds the state before the case: all 0 with no prior, otherwise the left half as
        // install_left_half made it.
        if (c.prior)
            for (int32_t r = 0; r < kHeight; ++r)
                for (int32_t x = 0; x < kWidth; ++x)
                    before[size_t(r) * kWidth + x] = x < kWidth / 2 ? 0 : 255;
        EXPECT_NE(got, before) << "prior " << c.prior << " method " << c.method << " " << names[c.gesture];
        // Selecting adds no undo step, whatever the method, gesture or prior.
        EXPECT_EQ(g_edit_state.history.step_count(), 0);
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SelectionTool, ShiftKeepsTheRectangleSquare) {
    open_tool(kSelectionNew, kSelectionShapeRectangle);
    // 6 across and 10 down become 8 and 8.
    drag(4, 4, 10, 14, MK_SHIFT);
    // The expected mask is the square 4 to 12 on both axes, its corner at the press point.
    command(9000);
    Mask expected;
    selection_fill_rectangle(expected.view(), MaskBox{4, 4, 12, 12},
                             selection_choose_writers(kSelectionNew, false));
    EXPECT_EQ(current_selection(), expected.bytes);
}

TEST_F(SelectionTool, ClicksWithoutMovementChangeNothing) {
    // For each drag shape, a press and release on one pixel followed by 9000 must leave no
    // selection at all.
    for (int32_t shape : {kSelectionShapeRectangle, kSelectionShapeEllipse, kSelectionShapeLasso}) {
        open_tool(kSelectionNew, shape);
        down(10, 10);
        up(10, 10);
        pump();
        command(9000);
        EXPECT_EQ(edit_selection_mask(), nullptr) << shape;
    }
    // A lasso after a click starts afresh: only its own outline counts.
    open_tool(kSelectionNew, kSelectionShapeLasso);
    // The click at (30, 25) must leave nothing for the lasso that follows to join. That lasso ends
    // at (2, 3), one pixel below its start.
    down(30, 25);
    up(30, 25);
    down(2, 2);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{12, 2}, {12, 12}, {2, 12}, {2, 3}}) move(x, y);
    up(2, 3);
    pump();
    command(9000);
    Mask expected;
    selection_fill_rectangle(expected.view(), MaskBox{2, 2, 12, 12},
                             selection_choose_writers(kSelectionNew, false));
    EXPECT_EQ(current_selection(), expected.bytes);
}

TEST_F(SelectionTool, LassoEndingOnItsStartPixelIsApplied) {
    // Add with no prior selection is expected to give the same mask as a new selection, hence the
    // New writers below. The outline returns to (5, 5), its start pixel, and is still applied.
    open_tool(kSelectionAdd, kSelectionShapeLasso);
    down(5, 5);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{15, 5}, {15, 15}, {5, 15}, {5, 5}}) move(x, y);
    up(5, 5);
    pump();
    command(9000);
    Mask expected;
    selection_fill_rectangle(expected.view(), MaskBox{5, 5, 15, 15},
                             selection_choose_writers(kSelectionNew, false));
    EXPECT_EQ(current_selection(), expected.bytes);
}

TEST_F(SelectionTool, LassoEndsByItselfWhenItsListIsFull) {
    open_tool(kSelectionNew, kSelectionShapeLasso);
    down(1, 1);
    // Back and forth across the image: 38 points a sweep, so about 1,053 sweeps fill the list.
    int sweeps = 0;
    // Capture is held while the lasso runs, and its loss marks the lasso's end; 1200 sweeps cap
    // the loop should it never end.
    while (GetCapture() == pane() && sweeps < 1200) {
        // x alternates between 39 and 1 and y between 1 and 2, so each move crosses the image.
        move(sweeps % 2 ? 1 : 39, 1 + sweeps % 2);
        ++sweeps;
    }
    EXPECT_NE(GetCapture(), pane());
    EXPECT_GE(sweeps, 1050);
    EXPECT_LE(sweeps, 1055);
    // The release that follows finds no drag; the lasso was applied when it ended.
    up(1, 1);
    command(9000);
    const std::vector<uint8_t> mask = current_selection();
    ASSERT_FALSE(mask.empty());
    Mask got;
    got.bytes = mask;
    // The strip the sweeps cover, rows 1 and 2, is selected (0); a row far below is not (255).
    EXPECT_EQ(got.at(20, 1), 0);
    EXPECT_EQ(got.at(20, 20), 255);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SelectionTool, LassoThatFillsItsListClosesBackToItsStart) {
    // Down the left edge, along the bottom, then up and down the diagonal until the list is
    // full: it ends somewhere on the diagonal, short of the start. The triangle below the
    // diagonal is selected, outline included, as if the lasso had been closed by hand.
    open_tool(kSelectionNew, kSelectionShapeLasso);
    down(1, 1);
    move(1, 28);
    move(28, 28);
    int sweeps = 0;
    while (GetCapture() == pane() && sweeps < 3000) {
        // The moves alternate between (5, 5) and (28, 28), back and forth along the diagonal.
        const int32_t end = sweeps % 2 ? 28 : 5;
        move(end, end);
        ++sweeps;
    }
    EXPECT_NE(GetCapture(), pane());
    up(5, 5);
    command(9000);
    Mask got;
    got.bytes = current_selection();
    ASSERT_EQ(got.bytes.size(), size_t(kWidth) * kHeight);
    // The triangle is x >= 1, x <= y and y <= 28. (1, 1) and (28, 28) are selected; (0, 5) lies
    // left of the lasso's edge and (6, 5) above the diagonal, so both are 255.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(got.at(x, y), x >= 1 && x <= y && y <= 28 ? 0 : 255) << x << "," << y;
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SelectionTool, ApplyingWithoutAChangeLeavesTheSelectionAndTheImage) {
    // Moves, a click and shape or method changes are no change: the window keeps its own mask
    // (the same block), the image its bits and depth.
    install_left_half();
    const uint8_t* before = edit_selection_mask();
    const std::vector<uint8_t> mask = current_selection();
    const HBITMAP bitmap = g_edit_state.bitmap;
    open_tool(kSelectionAdd, kSelectionShapeRectangle);
    // A move with no button, a click, a shape change and a method change follow; none of them
    // alters the mask.
    move(5, 5, 0);
    down(8, 8);
    up(8, 8);
    click_shape(kSelectionShapeEllipse);
    choose_method(kSelectionExclude);
    command(9000);
    // The same pointer, not just equal bytes: the window's mask block was not replaced.
    EXPECT_EQ(edit_selection_mask(), before);
    EXPECT_EQ(current_selection(), mask);
    EXPECT_EQ(g_edit_state.bitmap, bitmap);

    drop_edit_selection();
    install_image(8);
    const std::vector<uint8_t> indices(g_edit_state.bits,
                                       g_edit_state.bits + row_stride_bytes(kWidth, 8) * kHeight);
    // On an 8-bit image, an apply with no change must keep the depth and the indices. Applying a
    // real selection does make it 24-bit, as a later test shows.
    open_tool(kSelectionNew, kSelectionShapeLasso);
    down(8, 8);
    up(8, 8);
    command(9000);
    EXPECT_EQ(g_edit_state.image.bit_count, 8);
    EXPECT_EQ(edit_selection_mask(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(g_edit_state.bits, g_edit_state.bits + indices.size()), indices);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SelectionTool, BrushStrokePaintsAlongItsPath) {
    open_tool(kSelectionNew, kSelectionShapeBrush);
    SetDlgItemTextW(tool_option_bar(), 2331, L"5");
    pump();
    down(5, 15);
    // A 5-wide brush is dragged one pixel at a time along row 15, from x 5 to 34.
    for (int x = 6; x <= 34; ++x) move(x, 15);
    up(34, 15);
    pump();
    command(9000);
    Mask got;
    got.bytes = current_selection();
    ASSERT_EQ(got.bytes.size(), size_t(kWidth) * kHeight);
    // Each pixel under the path is at least half selected (below 128). Rows 10 away, beyond a
    // 5-wide tip's reach, stay at 255.
    for (int x = 5; x <= 34; ++x) EXPECT_LT(got.at(x, 15), 128) << x;
    EXPECT_EQ(got.at(20, 5), 255);
    EXPECT_EQ(got.at(20, 25), 255);
}

TEST_F(SelectionTool, PressAfterTheBrushWasParkedPaintsNoStreak) {
    open_tool(kSelectionNew, kSelectionShapeBrush);
    SetDlgItemTextW(tool_option_bar(), 2331, L"3");
    pump();
    // A hover at (3, 3) with no button comes first, so a streak from there to the later press
    // would show in the mask.
    move(3, 3, 0);
    // A right press parks the brush beyond the view.
    SendMessageW(pane(), WM_RBUTTONDOWN, MK_RBUTTON, at(20, 20));
    SendMessageW(pane(), WM_RBUTTONUP, 0, at(20, 20));
    pump();
    down(30, 20);
    move(31, 20);
    up(31, 20);
    pump();
    command(9000);
    Mask got;
    got.bytes = current_selection();
    ASSERT_FALSE(got.bytes.empty());
    int selected = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (got.at(x, y) != 255) {
                ++selected;
                // Only the 3-wide dabs at (30, 20) and (31, 20) may select. Any pixel outside x 29
                // to 32 and y 19 to 21 would belong to a streak from an earlier point.
                EXPECT_TRUE(x >= 29 && x <= 32 && y >= 19 && y <= 21) << x << "," << y;
            }
    EXPECT_GT(selected, 0);
}

TEST_F(SelectionTool, ColourRangeInvertAndWholeImageCommands) {
    open_tool(kSelectionNew, kSelectionShapeColourRange);
    SetDlgItemTextW(tool_option_bar(), 2331, L"0");
    SendMessageW(panel(2333), BM_SETCHECK, BST_UNCHECKED, 0);
    // BM_SETCHECK sends no notification, so the BN_CLICKED that a real click would send is sent by
    // hand.
    SendMessageW(tool_option_bar(), WM_COMMAND, MAKEWPARAM(2333, BN_CLICKED), LPARAM(panel(2333)));
    down(7, 9);
    up(7, 9);
    pump();
    const uint8_t* pixel = g_edit_state.bits + (kHeight - 1 - 9) * row_stride_bytes(kWidth, 24) + 7 * 3;
    // picked is red first: its [0] is the pixel's red byte, which the BGR row stores third.
    EXPECT_EQ(g_edit_state.tool.picked[0], pixel[2]);
    EXPECT_EQ(g_edit_state.tool.picked[2], pixel[0]);
    Mask expected;
    SquaresTable squares;
    // The expected mask is built from the colour the tool stored, with range 0, and is then
    // inverted to match the window's mask after the 2340 press.
    selection_colour_range_global(expected.view(),
                                  WorkingRows{g_edit_state.bits, int32_t(row_stride_bytes(kWidth, 24))},
                                  g_edit_state.tool.picked, 0, build_squares_table(squares),
                                  selection_choose_writers(kSelectionNew, false));
    press_button(2340);  // invert
    selection_invert_mask(expected.view());
    command(9000);
    EXPECT_EQ(current_selection(), expected.bytes);

    open_tool(kSelectionNew, kSelectionShapeRectangle);
    choose_method(4);  // 全除外
    // Entry 4 acts at once, and the box goes back to the method in use, kSelectionNew; applying
    // then leaves every pixel at 255.
    EXPECT_EQ(SendMessageW(panel(2301), CB_GETCURSEL, 0, 0), kSelectionNew);
    command(9000);
    EXPECT_EQ(current_selection(), std::vector<uint8_t>(size_t(kWidth) * kHeight, 255));
    open_tool(kSelectionExclude, kSelectionShapeRectangle);
    choose_method(3);  // 全選択
    // Entry 3 likewise sends the box back to kSelectionExclude. After cancelling with 9001, the
    // mask is still the all-255 one left by entry 4.
    EXPECT_EQ(SendMessageW(panel(2301), CB_GETCURSEL, 0, 0), kSelectionExclude);
    command(9001);
    EXPECT_EQ(current_selection(), std::vector<uint8_t>(size_t(kWidth) * kHeight, 255));
}

TEST_F(SelectionTool, EdgeBlurDialogRoundTrip) {
    install_left_half();
    Mask expected;
    std::memcpy(expected.bytes.data(), edit_selection_mask(), expected.bytes.size());
    open_tool(kSelectionNew, kSelectionShapeRectangle);
    // 250 is above the range the dialog shows, so both the field and the amount come back as 100.
    g_blur_typed = L"250";
    press_button(2350);
    // Its top-left corner at the bottom-left corner of "ぼかし", its size the template's.
    RECT button = {};
    GetWindowRect(panel(2350), &button);
    // The dialog's rect is compared with the 2350 button's screen rect and with the size of the
    // unplaced template copy.
    EXPECT_EQ(g_blur_dialog_rect.left, button.left);
    EXPECT_EQ(g_blur_dialog_rect.top, button.bottom);
    EXPECT_EQ(g_blur_dialog_rect.right - g_blur_dialog_rect.left,
              g_blur_dialog_template_rect.right - g_blur_dialog_template_rect.left);
    EXPECT_EQ(g_blur_dialog_rect.bottom - g_blur_dialog_rect.top,
              g_blur_dialog_template_rect.bottom - g_blur_dialog_template_rect.top);
    EXPECT_EQ(g_blur_range_text, L"( 1 - 100 )");
    EXPECT_EQ(g_blur_field_after, L"100");
    EXPECT_EQ(g_blur_seen_amount, 100);
    std::vector<uint8_t> work(expected.bytes.size());
    // The expected mask is the left half blurred by 100, the amount the dialog returned, using a
    // scratch buffer of the mask's size.
    blur_selection_edge(expected.view(), 100, work.data());
    command(9000);
    EXPECT_EQ(current_selection(), expected.bytes);
    // The amount is kept for the next time.
    open_tool(kSelectionNew, kSelectionShapeRectangle);
    // 0 is below the range, so 1 comes back; this run is cancelled, so no mask is compared.
    g_blur_typed = L"0";
    g_blur_seen_amount = -1;
    press_button(2350);
    EXPECT_EQ(g_blur_field_after, L"1");
    EXPECT_EQ(g_blur_seen_amount, 1);
    command(9001);
}

TEST_F(SelectionTool, BlurIsNotOfferedWithoutASelection) {
    open_tool(kSelectionNew, kSelectionShapeRectangle);
    // A sentinel that the runner overwrites only if it gets as far as reading the amount. It
    // staying -5 shows the dialog never got that far.
    g_blur_seen_amount = -5;
    press_button(2350);
    EXPECT_EQ(g_blur_seen_amount, -5);
    command(9000);
    EXPECT_EQ(edit_selection_mask(), nullptr);
}

TEST_F(SelectionTool, ApplyingOnAnEightBitImageGivesItsTwentyFourBitCopyWithoutAStep) {
    // With the selection display on, the image DC shows the display copy; off, the image.
    for (bool display : {false, true}) {
        drop_edit_selection();
        install_image(8);
        // 8150 switches the selection display; it is sent only when the state differs from the one
        // this pass wants.
        if (g_edit_state.selection.show_selection != display) command(8150);
        ASSERT_EQ(g_edit_state.selection.show_selection, display);
        // The expected 24-bit bits: each index is looked up in the palette and written blue,
        // green, red into the same bottom-up rows, 120 bytes a row.
        std::vector<uint8_t> expanded(size_t(row_stride_bytes(kWidth, 24)) * kHeight);
        const int64_t stride8 = row_stride_bytes(kWidth, 8);
        for (int32_t r = 0; r < kHeight; ++r)
            for (int32_t x = 0; x < kWidth; ++x) {
                const RgbQuad& q = g_edit_state.image.palette[g_edit_state.bits[r * stride8 + x]];
                uint8_t* p = expanded.data() + r * row_stride_bytes(kWidth, 24) + x * 3;
                p[0] = q.blue;
                p[1] = q.green;
                p[2] = q.red;
            }
        // Cancelling leaves the 8-bit image as it was.
        open_tool(kSelectionNew, kSelectionShapeRectangle);
        drag(3, 3, 9, 9);
        command(9001);
        EXPECT_EQ(g_edit_state.image.bit_count, 8);
        const HBITMAP old = g_edit_state.bitmap;
        open_tool(kSelectionNew, kSelectionShapeRectangle);
        drag(3, 3, 9, 9);
        command(9000);
        EXPECT_EQ(g_edit_state.image.bit_count, 24);
        EXPECT_EQ(g_edit_state.image.source_bits, 24);
        // The switch to 24 bits adds no undo step.
        EXPECT_EQ(g_edit_state.history.step_count(), 0);
        ASSERT_NE(g_edit_state.bits, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(g_edit_state.bits, g_edit_state.bits + expanded.size()), expanded);
        // The 8-bit bitmap is gone (it could not have been while the DC held it) and the image DC
        // holds the new bitmap or the selection's display copy.
        EXPECT_NE(g_edit_state.bitmap, old);
        // GetObjectType gives 0 for a handle that no longer names a GDI object, so this shows the
        // 8-bit bitmap was deleted.
        EXPECT_EQ(GetObjectType(old), 0u) << "display " << display;
        const HGDIOBJ held = GetCurrentObject(g_edit_state.memory_dc, OBJ_BITMAP);
        EXPECT_EQ(held, display ? HGDIOBJ(g_edit_state.selection.selection_overlay.get())
                                : HGDIOBJ(g_edit_state.bitmap));
        BITMAP shown = {};
        ASSERT_NE(GetObjectW(held, sizeof shown, &shown), 0);
        // Whichever bitmap the DC holds, its pixels are 24-bit.
        EXPECT_EQ(shown.bmBitsPixel, 24);
        ASSERT_NE(edit_selection_mask(), nullptr);
    }
}

TEST_F(SelectionTool, DisplayCopyOfAnEightBitImageIsDrawnThroughItsPalette) {
    // A selection made on a 24-bit image stays when an 8-bit image comes back under it, as an
    // undo to an 8-bit step does; its display copy is then drawn from the 8-bit rows.
    install_left_half();
    // false keeps the selection that was made on the 24-bit image in place under the new 8-bit
    // one.
    install_image(8, false);
    ASSERT_NE(edit_selection_mask(), nullptr);
    ASSERT_EQ(g_edit_state.image.bit_count, 8);
    std::vector<uint8_t> expected(size_t(row_stride_bytes(kWidth, 24)) * kHeight);
    // The expected display copy is drawn from the 8-bit rows and their palette into a buffer of
    // 24-bit rows.
    render_selection_overlay(
        selection_tables(g_blend_table), edit_selection_mask(), expected.data(),
        OverlaySource{g_edit_state.bits, kWidth, kHeight, 8, g_edit_state.image.palette});
    BITMAP copy = {};
    ASSERT_NE(GetObjectW(g_edit_state.selection.selection_overlay.get(), sizeof copy, &copy), 0);
    ASSERT_NE(copy.bmBits, nullptr);
    // GdiFlush completes pending GDI drawing before the DIB's bits are read directly.
    GdiFlush();
    const auto* shown = static_cast<const uint8_t*>(copy.bmBits);
    EXPECT_EQ(std::vector<uint8_t>(shown, shown + expected.size()), expected);
}

TEST_F(SelectionTool, SettingsComeFromTheFileInTheirRangesAndGoBackToIt) {
    const std::u16string path(reinterpret_cast<const char16_t*>(g_shell.settings_path));
    SettingsFileBuilder stored;
    // Stored values: method 2, shape 3, size 200, range 300, contiguous 2, blur 55. The loader
    // holds size to 128 and range to 255, and contiguous 2 reads as 0, like the 6 in the
    // settings-file cases.
    stored.integer(296, 2).integer(297, 3).integer(298, 200).integer(299, 300).integer(300, 2).integer(301,
                                                                                                       55);
    ASSERT_TRUE(write_bytes(path, stored.bytes()));
    command(8404);
    ASSERT_EQ(g_edit_state.tool.kind, kToolSelection);
    // Shape 3 checks button 2313. With that shape, field 2331 shows the size, and the contiguous
    // box is unchecked and disabled.
    EXPECT_EQ(SendMessageW(panel(2301), CB_GETCURSEL, 0, 0), kSelectionExclude);
    EXPECT_EQ(SendMessageW(panel(2313), BM_GETCHECK, 0, 0), BST_CHECKED);
    wchar_t text[32] = {};
    GetWindowTextW(panel(2331), text, 32);
    EXPECT_STREQ(text, L"128");
    GetWindowTextW(panel(2330), text, 32);
    EXPECT_STREQ(text, L"サイズ");
    EXPECT_FALSE(IsWindowEnabled(panel(2333)));
    EXPECT_EQ(SendMessageW(panel(2333), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // Choosing the colour-range shape switches the field to the range, 255, changes label 2330 and
    // enables the box.
    click_shape(kSelectionShapeColourRange);
    GetWindowTextW(panel(2331), text, 32);
    EXPECT_STREQ(text, L"255");
    GetWindowTextW(panel(2330), text, 32);
    EXPECT_STREQ(text, L"範囲");
    EXPECT_TRUE(IsWindowEnabled(panel(2333)));
    click_shape(kSelectionShapeEllipse);
    // With the ellipse the field is disabled.
    EXPECT_FALSE(IsWindowEnabled(panel(2331)));
    // The settings are written back on cancel too: the values held to their ranges, with the last
    // shape chosen.
    command(9001);
    SelectionSettings back;
    ASSERT_TRUE(load_settings_file(path, kSelectionSlots, &back));
    EXPECT_EQ(back.method, kSelectionExclude);
    EXPECT_EQ(back.shape, kSelectionShapeEllipse);
    EXPECT_EQ(back.brush_size, 128);
    EXPECT_EQ(back.colour_range, 255);
    EXPECT_EQ(back.contiguous, 0);
    EXPECT_EQ(back.blur_amount, 55);
}

// Not a check: holds the edit window with a selection shown until PX_LOOK_DONE names a file
// that exists (or a minute passes), so that the overlay can be looked at under a window
// manager. Run with --gtest_also_run_disabled_tests and PX_LOOK_BITS=8 or 24.
TEST_F(SelectionTool, DISABLED_LookAtTheOverlay) {
    char bits_text[8] = {};
    GetEnvironmentVariableA("PX_LOOK_BITS", bits_text, sizeof bits_text);
    // Any value other than 8 gives a 24-bit image.
    const int32_t bits = std::atoi(bits_text) == 8 ? 8 : 24;
    create_ui_font();
    // A colour wheel of sorts: hue across, brightness down; the 8-bit one through a palette of
    // 256 such colours.
    const int32_t width = 320, height = 240;
    LoadedImage image = {};
    image.info.size = 40;
    image.info.width = width;
    image.info.height = height;
    image.info.planes = 1;
    image.info.bit_count = bits;
    image.format = 1;
    image.source_bits = bits;
    image.bitmap = reinterpret_cast<OsHandle>(make_dib(width, height, bits, &image.pixels));
    // Blue grows across 320 pixels, green grows down 240, and red falls across: pixel (160, 120)
    // gets 127, 127, 128.
    auto colour = [](int32_t x, int32_t y, uint8_t* bgr) {
        bgr[0] = uint8_t(255 * x / 320);
        bgr[1] = uint8_t(255 * y / 240);
        bgr[2] = uint8_t(255 - 255 * x / 320);
    };
    // The 16 by 16 palette samples the same colours every 20 columns and 15 rows: entry i stands
    // for x = (i % 16) * 20 and y = (i / 16) * 15.
    for (int i = 0; i < 256; ++i) {
        uint8_t c[3];
        colour((i % 16) * 20, (i / 16) * 15, c);
        image.palette[i] = RgbQuad{c[0], c[1], c[2], 0};
    }
    const int64_t stride = row_stride_bytes(width, bits);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t x = 0; x < width; ++x) {
            // y counts from the top, while r is a bottom-up row. An 8-bit pixel takes the entry of
            // its 20 by 15 cell: (45, 100) gets (100 / 15) * 16 + 45 / 20 = 98.
            const int32_t y = height - 1 - r;
            if (bits == 8)
                image.pixels[r * stride + x] = uint8_t((y / 15) * 16 + x / 20);
            else
                colour(x, y, image.pixels + r * stride + x * 3);
        }
    (void)install_edit_image(image, false, true);
    (void)set_current_image_info(image, u"C:\\pics\\look.bmp", kHistoryClear);
    // The frame is enlarged so that the 320 by 240 image can be seen.
    SetWindowPos(frame_, nullptr, 20, 20, 760, 520, SWP_NOZORDER);
    refresh_after_image_change(true);
    pump();
    open_tool(kSelectionNew, kSelectionShapeEllipse);
    drag(40, 30, 200, 180);
    char done[MAX_PATH] = {};
    GetEnvironmentVariableA("PX_LOOK_DONE", done, sizeof done);
    // Waits, handling messages at least every 100 ms, until the named file exists or 60000 ms
    // pass. It then deletes the file so the next hold waits again.
    auto hold = [&] {
        const DWORD start = GetTickCount();
        while (GetFileAttributesA(done) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 60000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            pump();
        }
        DeleteFileA(done);
    };
    // First the tool's overlay, then the selection's display copy in the first view; of an
    // 8-bit image, the image comes back under the selection as an undo to its step brings it.
    hold();
    command(9000);
    if (bits == 8) {
        // A fresh 8-bit DIB with the same indices comes back under the selection, with the
        // selection kept and the history left alone.
        HBITMAP again = make_dib(width, height, 8, &image.pixels);
        image.bitmap = reinterpret_cast<OsHandle>(again);
        const int64_t stride8 = row_stride_bytes(width, 8);
        for (int32_t r = 0; r < height; ++r)
            for (int32_t x = 0; x < width; ++x)
                image.pixels[r * stride8 + x] = uint8_t(((height - 1 - r) / 15) * 16 + x / 20);
        // The bitmap's own colours too, for when the plain image is shown.
        RGBQUAD colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = RGBQUAD{image.palette[i].blue, image.palette[i].green, image.palette[i].red, 0};
        // SetDIBColorTable works on the DIB selected into a DC, so a memory DC holds it just long
        // enough to set the table.
        HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ was = SelectObject(dc, again);
        SetDIBColorTable(dc, 0, 256, colours);
        SelectObject(dc, was);
        DeleteDC(dc);
        (void)install_edit_image(image, false, false);
        (void)set_current_image_info(image, nullptr, kHistoryLeave);
        refresh_after_image_change(false);
    }
    // The selection display is turned on if it is off, so the second hold shows the display copy.
    if (!g_edit_state.selection.show_selection) command(8150);
    pump();
    hold();
}

}  // namespace
