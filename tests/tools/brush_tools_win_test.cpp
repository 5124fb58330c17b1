// The paint and partial correction brushes in the running edit window under Wine, opened from a
// view on files the test wrote: the menu command, the panel, strokes by mouse messages to the
// edited pane, stroke undo and redo by the window's own commands, apply, save, and the saved
// pixels against the brush kernels' output for the same dabs.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagewin/edit_bars.h"
#include "imagewin/edit_menus.h"
#include "kernels/brush_kernels.h"
#include "kernels/lookup_tables.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/brush_frame.h"
#include "tools/brush_tools.h"
#include "tools/core/brush_rules.h"
#include "tools/core/brush_stroke_history.h"
#include "tools/core/selection_mask.h"
#include "tools/core/selection_settings.h"
#include "tools/selection_tools.h"
#include "view/core/view_mapping.h"

namespace {

constexpr int kPaintCommand = 8406;
constexpr int kCorrectionCommand = 8407;
constexpr int kUndo = 8401;
constexpr int kRedo = 8402;
constexpr int kApply = 9000;
constexpr int kCancel = 9001;

struct Dab {
    int32_t x;
    int32_t y;
};

// The kernels' own result of dabs of `size` at `dabs`, each one stroke: a stroke paints from
// the image as the previous strokes left it. `mask` is a selection mask or empty.
HarnessBitmap kernel_strokes(const HarnessBitmap& source, const std::vector<Dab>& dabs, int32_t size,
                             BrushDabRoutine routine, const std::vector<uint8_t>& mask = {}) {
    HarnessBitmap working = source;
    HarnessBitmap canvas = source;
    BrushTips tips;
    tips.block = build_brush_tips(tips.tips);
    g_brush_state.tips = tips.tips;
    set_brush_image(source.width, source.height, working.rows.data(), canvas.rows.data(),
                    mask.empty() ? nullptr : mask.data());
    for (const Dab& d : dabs) {
        const BrushRect r = brush_square(d.x, d.y, size);
        const DabRect rect{r.left, r.top, r.right, r.bottom};
        routine(&rect);
        working.rows = canvas.rows;
    }
    free_brush_tips(tips.block);
    g_brush_state.tips = nullptr;
    return canvas;
}

void set_paint_kernel(const uint8_t* rgb, int32_t opacity_percent) {
    static BlendTable blend;
    static PercentTable percent;
    static uint8_t colour[3];
    std::memcpy(colour, rgb, 3);
    g_brush_state.paint_colour = colour;
    g_brush_state.blend = build_blend_table(blend);
    g_brush_state.opacity = build_percent_table(percent)[opacity_percent];
}

void set_correction_kernel(int32_t level) {
    static BlendTable blend;
    static GammaCurves gamma;
    static HslTables hsl;
    static Div9Table div9;
    static GreyTables256 grey;
    g_brush_state.blend = build_blend_table(blend);
    build_gamma_curves(gamma);
    g_brush_state.gamma = gamma + 100 * 256;
    install_hsl_tables_for_brush(&hsl);
    brush_build_div9_table(div9);
    g_brush_state.grey = build_luma_tables_256(grey);
    g_brush_state.level = level;
}

// The kernels' state is the open tool's: a reference worked out while a tool is open leaves it
// as it found it.
class KeepBrushState {
public:
    KeepBrushState() : saved_(g_brush_state) {}
    ~KeepBrushState() { g_brush_state = saved_; }
    KeepBrushState(const KeepBrushState&) = delete;
    KeepBrushState& operator=(const KeepBrushState&) = delete;

private:
    BrushKernelState saved_;
};

// Pixel B, G, R at x, y (y from the top).
const uint8_t* pixel(const HarnessBitmap& image, int32_t x, int32_t y) {
    return image.rows.data() + image.stride() * (image.height - 1 - y) + x * 3;
}

void expect_same_pixels(const HarnessBitmap& got, const HarnessBitmap& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.bits, 24);
    for (int32_t y = 0; y < got.height; ++y)
        ASSERT_EQ(std::memcmp(pixel(got, 0, y), pixel(want, 0, y), size_t(got.width) * 3), 0) << "row " << y;
}

int count_temp_files() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((std::wstring(folder) + L"tmp*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n;
    while (FindNextFileW(find, &data));
    FindClose(find);
    return n;
}

bool file_exists(const char16_t* path) {
    return path && GetFileAttributesW(reinterpret_cast<const wchar_t*>(path)) != INVALID_FILE_ATTRIBUTES;
}

// A button's state on the edit window's main toolbar.
LRESULT toolbar_state(int id) {
    return SendMessageW(edit_bar_control(kToolTabBarId), TB_GETSTATE, WPARAM(id), 0);
}

bool toolbar_enabled(int id) {
    return (toolbar_state(id) & TBSTATE_ENABLED) != 0;
}

// The caption of the tool band (723) in the rebar.
std::wstring band_caption() {
    HWND rebar = edit_bar_control(kRebarId);
    const LRESULT index = SendMessageW(rebar, RB_IDTOINDEX, kOptionBandId, 0);
    if (index < 0) return L"?";
    wchar_t text[64] = {};
    REBARBANDINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_TEXT;
    info.lpText = text;
    info.cch = 64;
    SendMessageW(rebar, RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&info));
    return text;
}

// The window system's own mouse moves on the edit window's thread: the move it queues for each
// SetCursorPos, the display's echo of the same warp, the move after a capture ends. The edit
// window takes them whenever it gets to them, maybe after the test's next press, and then at a
// point the test has left: such a move in the middle of a stroke would paint a line from the
// press back to it. The test's own messages are the mouse, so these are dropped.
LRESULT CALLBACK drop_system_moves(int code, WPARAM removal, LPARAM message) noexcept {
    auto* msg = reinterpret_cast<MSG*>(message);
    if (code >= 0 && msg->message == WM_MOUSEMOVE) msg->message = WM_NULL;
    return CallNextHookEx(nullptr, code, removal, message);
}

class BrushToolsWin : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override {
        register_brush_tools(tools);
        register_selection_tools(tools);
    }
    // The tests move the system cursor: later windows must not open under it. The tools read
    // and write their slots in a settings file on disk, empty at first.
    void SetUp() override {
        GetCursorPos(&cursor_);
        EditToolHarness::SetUp();
        settings_ = folder_ + L"\\Pexaron.ini";
        SettingsFileBuilder empty;
        write_settings(empty);
        lstrcpynW(g_shell.settings_path, settings_.c_str(), MAX_PATH);
    }
    void TearDown() override {
        if (move_hook_) UnhookWindowsHookEx(move_hook_);
        move_hook_ = nullptr;
        hooked_thread_ = 0;
        SetCursorPos(cursor_.x, cursor_.y);
        EditToolHarness::TearDown();
        g_shell.settings_path[0] = 0;
        DeleteFileW(settings_.c_str());
    }
    POINT cursor_ = {};
    std::wstring settings_;
    mutable HHOOK move_hook_ = nullptr;
    mutable DWORD hooked_thread_ = 0;

    void write_settings(SettingsFileBuilder& file) {
        ASSERT_TRUE(write_bytes(std::u16string(settings_.begin(), settings_.end()), file.bytes()));
    }
    // A slot's integer in the settings file on disk; -1 when it holds none.
    int32_t stored_slot(int slot) const {
        std::vector<uint8_t> bytes;
        if (!read_bytes(std::u16string(settings_.begin(), settings_.end()), &bytes) || bytes.size() < 4004)
            return -1;
        if (le32_at(bytes, size_t(4 + 8 * slot)) != 1) return -1;
        return int32_t(le32_at(bytes, size_t(8 + 8 * slot)));
    }

    // The tool opened the way a user opens it: the tool-group popup's item, read as the menu
    // shows it, then chosen.
    void open_from_menu(int id, const wchar_t* label, int32_t kind) {
        SendMessageW(frame(), WM_INITMENU, 0, 0);
        HMENU menu = edit_menu(kEditMenuEdit);
        wchar_t text[64] = {};
        ASSERT_GT(GetMenuStringW(menu, UINT(id), text, 64, MF_BYCOMMAND), 0) << id;
        EXPECT_STREQ(text, label);
        EXPECT_EQ(GetMenuState(menu, UINT(id), MF_BYCOMMAND) & MF_GRAYED, 0u) << id;
        drop_system_moves_of_edit_window();
        command(id);
        ASSERT_EQ(g_edit_state.tool.kind, kind);
    }

    // A rectangle selection made with the selection tool and applied (corners inclusive).
    void select_rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        command(8404);
        ASSERT_EQ(g_edit_state.tool.kind, kToolSelection);
        SendMessageW(panel_item(2301), CB_SETCURSEL, kSelectionNew, 0);
        SendMessageW(option_bar(), WM_COMMAND, MAKEWPARAM(2301, CBN_SELCHANGE), LPARAM(panel_item(2301)));
        click(2310 + kSelectionShapeRectangle);
        press(x0, y0);
        move((x0 + x1) / 2, (y0 + y1) / 2, MK_LBUTTON);
        move(x1, y1, MK_LBUTTON);
        release(x1, y1);
        command(kApply);
        ASSERT_EQ(g_edit_state.tool.kind, 0);
    }
    std::vector<uint8_t> selection() const {
        sync();
        const uint8_t* mask = edit_selection_mask();
        const size_t bytes = size_t(g_edit_state.image.width) * size_t(g_edit_state.image.height);
        return mask ? std::vector<uint8_t>(mask, mask + bytes) : std::vector<uint8_t>{};
    }

    // The window point of the edited pane that maps to image point x, y.
    LPARAM at(int32_t x, int32_t y) const {
        sync();
        const ViewGeometry& v = g_edit_state.view;
        int32_t wx = image_to_window_x(v, x, 0), wy = image_to_window_y(v, y, 0);
        for (int32_t d = -4; d <= 4; ++d)
            if (window_to_image_x(v, image_to_window_x(v, x, 0) + d, window_to_image_bias_x(v)) == x) {
                wx = image_to_window_x(v, x, 0) + d;
                break;
            }
        for (int32_t d = -4; d <= 4; ++d)
            if (window_to_image_y(v, image_to_window_y(v, y, 0) + d, window_to_image_bias_y(v)) == y) {
                wy = image_to_window_y(v, y, 0) + d;
                break;
            }
        return MAKELPARAM(wx, wy);
    }
    void drop_system_moves_of_edit_window() const {
        const DWORD thread = GetWindowThreadProcessId(frame(), nullptr);
        if (thread == hooked_thread_) return;
        if (move_hook_) UnhookWindowsHookEx(move_hook_);
        move_hook_ = SetWindowsHookExW(WH_GETMESSAGE, drop_system_moves, nullptr, thread);
        ASSERT_NE(move_hook_, nullptr);
        hooked_thread_ = thread;
    }
    // The message goes to the pane on the edit window's thread and is handled when SendMessage
    // returns. The system cursor goes there too, so that what asks where the cursor is (the
    // outline after a typed size) finds the test's point; the moves the window system makes of
    // it are dropped (drop_system_moves).
    void mouse(UINT message, WPARAM keys, int32_t x, int32_t y) const {
        drop_system_moves_of_edit_window();
        const LPARAM point = at(x, y);
        POINT screen = {short(LOWORD(point)), short(HIWORD(point))};
        ClientToScreen(edited_view_pane(), &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageW(edited_view_pane(), message, keys, point);
        sync();
    }
    void move(int32_t x, int32_t y, WPARAM keys = 0) const { mouse(WM_MOUSEMOVE, keys, x, y); }
    void press(int32_t x, int32_t y) const { mouse(WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
    void release(int32_t x, int32_t y) const { mouse(WM_LBUTTONUP, 0, x, y); }
    // A stroke of one dab: the brush follows the mouse there, the button goes down and up.
    void click_at(int32_t x, int32_t y) const {
        move(x, y);
        press(x, y);
        release(x, y);
    }
    void choose_colour(const uint8_t* rgb) {
        chooser_accepts = true;
        std::memcpy(chooser_rgb, rgb, 3);
        SendMessageW(panel_item(2111), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageW(panel_item(2111), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }
    void open_paint(const std::wstring& name, const HarnessBitmap& image) {
        write_fixture(name, image);
        ASSERT_TRUE(open_in_edit_window(name));
        open_from_menu(kPaintCommand, L"ペイント(&P)...", kToolPaint);
    }
    void run_correction_modes(const std::wstring& name, bool through_selection);

    // The file of a StrokeHistory entry; empty when there is none.
    std::u16string stroke_file(int32_t index) const {
        sync();
        const char16_t* path = brush_stroke_path(index);
        return path ? path : u"";
    }
};

void BrushToolsWin::run_correction_modes(const std::wstring& name, bool through_selection) {
    struct Mode {
        int mode;
        int32_t level;
        BrushDabRoutine plain;
        BrushDabRoutine masked;
        bool strength;
    } modes[] = {
        {0, 20, brush_tone, brush_tone_masked, true},
        {1, -20, brush_tone, brush_tone_masked, true},
        {2, 50, brush_saturation, brush_saturation_masked, true},
        {3, -50, brush_saturation, brush_saturation_masked, true},
        {4, 200, brush_sharpen, brush_sharpen_masked, true},
        {5, 200, brush_blur, brush_blur_masked, true},
        {6, 0, brush_denoise, brush_denoise_masked, false},
        {7, 0, brush_red_eye, brush_red_eye_masked, false},
    };
    write_fixture(name, harness_ramp24(31, 21));
    ASSERT_TRUE(open_in_edit_window(name));
    std::vector<uint8_t> mask;
    if (through_selection) {
        // The strokes below run across its right and bottom edges.
        select_rectangle(9, 6, 19, 11);
        mask = selection();
        ASSERT_EQ(mask.size(), size_t(31 * 21));
    }
    HarnessBitmap want;
    int previous = 2;  // slot 320's default
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        const HarnessBitmap source = current_image();
        if (m.mode == 0)
            open_from_menu(kCorrectionCommand, L"部分補正(&C)...", kToolPartialCorrection);
        else
            command(kCorrectionCommand);
        ASSERT_EQ(g_edit_state.tool.kind, kToolPartialCorrection);
        EXPECT_TRUE(checked(2200 + previous)) << "the mode the tool closed with";
        click(2200 + m.mode);
        EXPECT_TRUE(checked(2200 + m.mode));
        EXPECT_EQ(enabled(2221), m.strength);
        EXPECT_EQ(enabled(2222), m.strength);
        EXPECT_EQ(enabled(2220), m.strength);
        if (m.strength) {
            EXPECT_EQ(field_value(2221), m.mode >= 4 ? 100 : m.mode >= 2 ? 50 : 20);
        }
        set_field(2211, 11);
        sync();
        EXPECT_EQ(g_brush_state.level, m.level);
        click_at(15, 10);
        click_at(20, 12);
        command(kApply);
        sync();
        ASSERT_EQ(g_edit_state.tool.kind, 0);
        EXPECT_EQ(history_names().back(), u"部分補正");
        set_correction_kernel(m.level);
        want = kernel_strokes(source, {{15, 10}, {20, 12}}, 11, through_selection ? m.masked : m.plain, mask);
        expect_same_pixels(current_image(), want);
        if (through_selection && m.strength) {
            // The same strokes without the mask would have changed pixels outside it.
            const HarnessBitmap unmasked = kernel_strokes(source, {{15, 10}, {20, 12}}, 11, m.plain);
            EXPECT_NE(unmasked.rows, want.rows);
        }
        previous = m.mode;
    }
    EXPECT_EQ(selection(), mask) << "a result of the same size keeps the selection";
    ASSERT_TRUE(save_over());
    HarnessBitmap file;
    ASSERT_TRUE(harness_read_bmp(folder_ + L"\\" + name, &file));
    expect_same_pixels(file, want);
}

TEST_F(BrushToolsWin, PaintStrokesUndoRedoApplyAndSaveMatchTheKernel) {
    const HarnessBitmap source = harness_ramp24(61, 43);
    open_paint(L"paint.bmp", source);
    EXPECT_EQ(item_text(2130), L"塗りつぶし");
    EXPECT_EQ(field_value(2101), 24) << "slot 317's default";
    EXPECT_EQ(field_value(2121), 50) << "slot 318's default";
    set_field(2101, 9);
    set_field(2121, 60);
    const uint8_t rgb[3] = {200, 30, 90};
    choose_colour(rgb);
    EXPECT_EQ(chooser_calls, 1);
    const std::vector<Dab> dabs = {{10, 10}, {14, 12}, {58, 40}, {0, 0}};
    for (const Dab& d : dabs) {
        click_at(d.x, d.y);
        sync();
    }
    EXPECT_EQ(brush_stroke_count(), 4);
    EXPECT_EQ(brush_stroke_index(), 3);
    EXPECT_EQ(current_image().rows, source.rows) << "the image waits for apply";
    const HarnessBitmap painted = preview_image();

    // Undo and redo step through the strokes while the tool is open.
    command(kUndo);
    command(kUndo);
    sync();
    EXPECT_EQ(brush_stroke_index(), 1);
    const HarnessBitmap undone = preview_image();
    EXPECT_EQ(std::memcmp(pixel(undone, 58, 40), pixel(source, 58, 40), 3), 0);
    EXPECT_NE(std::memcmp(pixel(undone, 10, 10), pixel(source, 10, 10), 3), 0);
    command(kRedo);
    command(kRedo);
    sync();
    EXPECT_EQ(brush_stroke_index(), 3);
    expect_same_pixels(preview_image(), painted);

    command(kApply);
    sync();
    ASSERT_EQ(g_edit_state.tool.kind, 0);
    const std::vector<std::u16string> names = history_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), u"ペイント");
    EXPECT_EQ(brush_stroke_count(), 0);

    const std::wstring saved = folder_ + L"\\painted.bmp";
    ASSERT_TRUE(save_as(saved));
    HarnessBitmap file;
    ASSERT_TRUE(harness_read_bmp(saved, &file));
    set_paint_kernel(rgb, 60);
    expect_same_pixels(file, kernel_strokes(source, dabs, 9, paint_dab));
    expect_same_pixels(file, painted);
}

TEST_F(BrushToolsWin, OpacityHundredGivesTheExactColourAlongADraggedStroke) {
    const HarnessBitmap source = harness_ramp24(50, 30);
    open_paint(L"drag.bmp", source);
    set_field(2101, 5);  // spacing 0: every point of the path gets a dab
    set_field(2121, 100);
    const uint8_t rgb[3] = {255, 0, 16};
    choose_colour(rgb);
    move(8, 15);
    press(8, 15);
    for (int32_t x = 10; x <= 40; x += 3) move(x, 15, MK_LBUTTON);
    release(40, 15);
    sync();
    EXPECT_EQ(brush_stroke_count(), 1) << "one press and release is one stroke";
    const HarnessBitmap canvas = preview_image();
    command(kCancel);
    // Each move walks from the last dab up to, not onto, the mouse: the dab centres run from
    // the press to one pixel short of the release.
    std::vector<Dab> centres;
    for (int32_t x = 8; x < 40; ++x) {
        centres.push_back({x, 15});
        const uint8_t* p = pixel(canvas, x, 15);
        EXPECT_EQ(p[2], 255) << x;
        EXPECT_EQ(p[1], 0) << x;
        EXPECT_EQ(p[0], 16) << x;
    }
    set_paint_kernel(rgb, 100);
    expect_same_pixels(canvas, kernel_strokes(source, centres, 5, paint_dab));
    EXPECT_EQ(std::memcmp(pixel(canvas, 8, 25), pixel(source, 8, 25), 3), 0) << "beyond the brush";
}

TEST_F(BrushToolsWin, APressAfterTheBrushWasParkedPaintsAtThePress) {
    const HarnessBitmap source = harness_ramp24(40, 30);
    open_paint(L"park.bmp", source);
    set_field(2101, 3);
    set_field(2121, 100);
    const uint8_t rgb[3] = {1, 2, 3};
    choose_colour(rgb);
    move(5, 5);
    SendMessageW(edited_view_pane(), WM_MOUSELEAVE, 0, 0);
    press(30, 20);
    release(30, 20);
    sync();
    const HarnessBitmap canvas = preview_image();
    EXPECT_EQ(pixel(canvas, 30, 20)[2], 1);
    EXPECT_EQ(std::memcmp(pixel(canvas, 5, 5), pixel(source, 5, 5), 3), 0);
    command(kCancel);
}

TEST_F(BrushToolsWin, FillIsOneStrokeAndItsUndoRestoresTheWholeImage) {
    const HarnessBitmap source = harness_ramp24(23, 17);
    open_paint(L"fill.bmp", source);
    click(2130);
    sync();
    ASSERT_EQ(brush_stroke_count(), 1);
    const HarnessBitmap filled = preview_image();
    {
        KeepBrushState keep;
        const uint8_t white[3] = {255, 255, 255};
        set_paint_kernel(white, 50);
        HarnessBitmap want = source, work = source;
        set_brush_image(source.width, source.height, work.rows.data(), want.rows.data(), nullptr);
        paint_fill();
        expect_same_pixels(filled, want);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(reinterpret_cast<const wchar_t*>(brush_stroke_path(0)),
                                     GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 16u + 2u * 23 * 3 * 17) << "the whole image twice";
    command(kUndo);
    sync();
    expect_same_pixels(preview_image(), source);
    // Everything undone: apply records nothing.
    const size_t steps = history_names().size();
    command(kApply);
    sync();
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(history_names().size(), steps);
    EXPECT_EQ(current_image().rows, source.rows);
}

TEST_F(BrushToolsWin, StrokeFilesAreDeletedWhenTheToolCloses) {
    const HarnessBitmap source = harness_ramp24(30, 20);
    write_fixture(L"clean.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"clean.bmp"));
    for (int apply : {0, 1}) {
        // The edit window keeps undo files of its own there: only the tool's must go.
        const int before = count_temp_files();
        command(kPaintCommand);
        ASSERT_EQ(g_edit_state.tool.kind, kToolPaint);
        click_at(5, 5);
        click_at(15, 10);
        click(2130);
        command(kUndo);
        sync();
        std::vector<std::u16string> paths;
        for (int32_t i = 0; i < brush_stroke_count(); ++i) paths.push_back(brush_stroke_path(i));
        ASSERT_EQ(paths.size(), 3u);
        for (const auto& p : paths) EXPECT_TRUE(file_exists(p.c_str()));
        command(apply ? kApply : kCancel);
        sync();
        for (const auto& p : paths) EXPECT_FALSE(file_exists(p.c_str())) << apply;
        if (!apply) {
            EXPECT_EQ(count_temp_files(), before);
        }
    }
}

// Rewrites part of a stroke file on disk, or cuts it, as a damaged disk or another program might.
bool damage_file(const std::u16string& path, int64_t at, const std::vector<uint8_t>& bytes, bool cut) {
    HANDLE f = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER position;
    position.QuadPart = at;
    bool ok = SetFilePointerEx(f, position, nullptr, FILE_BEGIN) != FALSE;
    if (cut) {
        ok = ok && SetEndOfFile(f);
    } else {
        DWORD written = 0;
        ok = ok && WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
             written == bytes.size();
    }
    CloseHandle(f);
    return ok;
}

TEST_F(BrushToolsWin, DamagedOrMissingStrokeFilesShowTheRunFailureAndKeepTheIndex) {
    const HarnessBitmap source = harness_ramp24(30, 20);
    write_fixture(L"damaged.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"damaged.bmp"));
    // Each damage done to the file that the undo (entry 1) or the redo (entry 1, after one
    // undo) reads next. A stroke of size 24 at (20, 12) covers 8..30 x 0..20 of the image.
    const int64_t file_bytes = 16 + 2 * 22 * 3 * 20;
    const struct {
        const char* what;
        int64_t at;
        std::vector<uint8_t> bytes;
        bool cut;
        bool remove;
    } damages[] = {
        {"right far beyond the canvas", 8, {0xFF, 0x7F, 0, 0}, false, false},
        {"bottom one row beyond", 12, {21, 0, 0, 0}, false, false},
        {"negative top", 4, {0xFF, 0xFF, 0xFF, 0xFF}, false, false},
        {"one byte short", file_bytes - 1, {}, true, false},
        {"header cut", 10, {}, true, false},
        {"one byte long", file_bytes, {0}, false, false},
        {"deleted", 0, {}, false, true},
    };
    for (const auto& d : damages) {
        for (const bool redo : {false, true}) {
            SCOPED_TRACE(std::string(d.what) + (redo ? " (redo)" : " (undo)"));
            command(kPaintCommand);
            ASSERT_EQ(g_edit_state.tool.kind, kToolPaint);
            click_at(5, 5);
            click_at(20, 12);
            if (redo) command(kUndo);
            sync();
            ASSERT_EQ(brush_stroke_index(), redo ? 0 : 1);
            const std::u16string path = stroke_file(1);
            WIN32_FILE_ATTRIBUTE_DATA data;
            ASSERT_TRUE(GetFileAttributesExW(reinterpret_cast<const wchar_t*>(path.c_str()),
                                             GetFileExInfoStandard, &data));
            ASSERT_EQ(data.nFileSizeLow, uint32_t(file_bytes));
            if (d.remove)
                ASSERT_TRUE(DeleteFileW(reinterpret_cast<const wchar_t*>(path.c_str())));
            else
                ASSERT_TRUE(damage_file(path, d.at, d.bytes, d.cut));
            const HarnessBitmap shown = preview_image();
            const int32_t index = brush_stroke_index();
            boxes.clear();
            command(redo ? kRedo : kUndo);
            sync();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], L"履歴の実行に失敗しました。");
            EXPECT_EQ(brush_stroke_index(), index);
            expect_same_pixels(preview_image(), shown);
            if (redo) {
                command(kUndo);
                sync();
                EXPECT_EQ(brush_stroke_index(), -1) << "the good entry before it still undoes";
                expect_same_pixels(preview_image(), source);
            }
            command(kCancel);
            sync();
            ASSERT_EQ(g_edit_state.tool.kind, 0);
            EXPECT_EQ(current_image().rows, source.rows);
        }
    }
}

TEST_F(BrushToolsWin, TheStrokeAfterTheThousandthEvictsTheOldestFile) {
    const HarnessBitmap source = harness_ramp24(16, 12);
    open_paint(L"limit.bmp", source);
    set_field(2101, 3);
    for (int i = 0; i < kStrokeHistoryLimit; ++i) click_at(2 + i % 11, 2 + i / 11 % 8);
    sync();
    ASSERT_EQ(brush_stroke_count(), kStrokeHistoryLimit);
    const std::u16string oldest = brush_stroke_path(0), second = brush_stroke_path(1);
    click_at(8, 8);
    sync();
    EXPECT_EQ(brush_stroke_count(), kStrokeHistoryLimit);
    EXPECT_EQ(brush_stroke_index(), kStrokeHistoryLimit - 1);
    EXPECT_FALSE(file_exists(oldest.c_str()));
    EXPECT_EQ(std::u16string(brush_stroke_path(0)), second);
    command(kCancel);
}

// Each mode of the partial correction tool in turn on one file, through a rectangle selection
// or without one: the mode's button, its strength controls, two strokes, apply; each mode
// corrects what the modes before it left, and the file is saved last. Each opening finds the
// mode the last one closed with (slot 320 on disk).

TEST_F(BrushToolsWin, EachCorrectionModeDabsWithItsKernelAndLevel) {
    run_correction_modes(L"modes.bmp", false);
}

TEST_F(BrushToolsWin, EachCorrectionModeDabsThroughTheSelectionWithItsMaskedKernel) {
    run_correction_modes(L"masked-modes.bmp", true);
}

TEST_F(BrushToolsWin, CorrectionStrengthTakesEffectWhenTheFieldLosesTheFocus) {
    const HarnessBitmap source = harness_ramp24(20, 20);
    write_fixture(L"strength.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"strength.bmp"));
    command(kCorrectionCommand);
    click(2200);
    EXPECT_EQ(g_brush_state.level, 20);
    click(2201);
    EXPECT_EQ(field_value(2221), 20);
    EXPECT_EQ(g_brush_state.level, -20);
    field_notification(2221, EN_SETFOCUS);
    set_field_text(2221, L"0");
    EXPECT_EQ(g_brush_state.level, -20) << "nothing until the focus leaves";
    field_notification(2221, EN_KILLFOCUS);
    EXPECT_EQ(field_value(2221), 1);
    EXPECT_EQ(g_brush_state.level, -1);
    click(2206);
    EXPECT_FALSE(enabled(2221));
    click(2200);
    EXPECT_TRUE(enabled(2221));
    EXPECT_EQ(field_value(2221), 20) << "each mode keeps its own strength";
    click(2201);
    EXPECT_EQ(field_value(2221), 1);
    command(kCancel);
}

TEST_F(BrushToolsWin, TypedSizesAreHeldToTheRangeAndTheOutlineFollows) {
    const HarnessBitmap source = harness_ramp24(300, 200);
    open_paint(L"size.bmp", source);
    move(100, 80);
    for (const auto& [typed, size] : {std::pair<int32_t, int32_t>{200, 128}, {2, 3}, {40, 40}}) {
        set_field(2101, typed);
        sync();
        const RECT outline = g_edit_state.tool.brush_outline;
        const ViewGeometry& v = g_edit_state.view;
        EXPECT_EQ(outline.right - outline.left, image_to_window_x(v, size, 0) - image_to_window_x(v, 0, 0))
            << typed;
        // Centred on the image point under the cursor, which the last move left at 100, 80.
        EXPECT_EQ(outline.left, image_to_window_x(v, 100 - (size >> 1), 0)) << typed;
        EXPECT_EQ(outline.top, image_to_window_y(v, 80 - (size >> 1), 0)) << typed;
    }
    // Size 40 stays after the focus leaves; a stroke then covers the 40-pixel square only.
    field_notification(2101, EN_KILLFOCUS);
    EXPECT_EQ(field_value(2101), 40);
    set_field(2121, 100);
    click_at(100, 80);
    sync();
    const HarnessBitmap canvas = preview_image();
    command(kCancel);
    const uint8_t white[3] = {255, 255, 255};
    set_paint_kernel(white, 100);
    expect_same_pixels(canvas, kernel_strokes(source, {{100, 80}}, 40, paint_dab));
    EXPECT_EQ(std::memcmp(pixel(canvas, 100, 59), pixel(source, 100, 59), 3), 0) << "above the square";
}

TEST_F(BrushToolsWin, AnEightBitImageIsPaintedAsTwentyFourBits) {
    const HarnessBitmap source = harness_palette8(21, 15);
    write_fixture(L"eight.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"eight.bmp"));
    command(kPaintCommand);
    ASSERT_EQ(g_edit_state.tool.kind, kToolPaint);
    set_field(2101, 7);
    click_at(10, 7);
    command(kApply);
    sync();
    ASSERT_EQ(g_edit_state.tool.kind, 0);
    HarnessBitmap expanded;
    expanded.width = source.width;
    expanded.height = source.height;
    expanded.bits = 24;
    expanded.rows.assign(size_t(expanded.stride() * expanded.height), 0);
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x) {
            const uint8_t index = source.rows[size_t(source.stride() * y + x)];
            std::memcpy(expanded.rows.data() + expanded.stride() * y + x * 3, &source.palette[index * 4u], 3);
        }
    const uint8_t white[3] = {255, 255, 255};
    set_paint_kernel(white, 50);
    ASSERT_TRUE(save_over());
    HarnessBitmap file;
    ASSERT_TRUE(harness_read_bmp(folder_ + L"\\eight.bmp", &file));
    expect_same_pixels(file, kernel_strokes(expanded, {{10, 7}}, 7, paint_dab));
}

// Whatever depth the image had, a brush's result is a 24-bit image, and the edit window's title
// says so.
TEST_F(BrushToolsWin, ABrushResultIsTitledAsTwentyFourBits) {
    const struct {
        int command;
        int32_t kind;
        const wchar_t* file;
    } cases[] = {{kPaintCommand, kToolPaint, L"titled_paint.bmp"},
                 {kCorrectionCommand, kToolPartialCorrection, L"titled_correction.bmp"}};
    for (const auto& c : cases) {
        const std::wstring file(c.file);
        SCOPED_TRACE(std::string(file.begin(), file.end()));
        write_fixture(file, harness_palette8(21, 15));
        ASSERT_TRUE(open_in_edit_window(file));
        std::wstring title = caption();
        EXPECT_NE(title.find(L"  8bit  "), std::wstring::npos) << std::string(title.begin(), title.end());
        command(c.command);
        ASSERT_EQ(g_edit_state.tool.kind, c.kind);
        click_at(10, 7);
        command(kApply);
        sync();
        ASSERT_EQ(g_edit_state.tool.kind, 0);
        ASSERT_EQ(history_names().size(), 2u);
        title = caption();
        EXPECT_NE(title.find(L"  24bit  "), std::wstring::npos) << std::string(title.begin(), title.end());
    }
}

TEST_F(BrushToolsWin, AStrokeWhoseFileCannotBeMadeStaysOnTheCanvasWithoutAnEntry) {
    const HarnessBitmap source = harness_ramp24(30, 20);
    open_paint(L"nofile.bmp", source);
    click_at(5, 5);
    sync();
    ASSERT_EQ(brush_stroke_count(), 1);
    wchar_t saved[MAX_PATH] = {};
    const DWORD kept = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
    const std::wstring missing = folder_ + L"\\no such folder\\";
    SetEnvironmentVariableW(L"TMP", missing.c_str());
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    ASSERT_EQ(std::wstring(temp), missing) << "the temporary folder follows TMP";
    boxes.clear();
    click_at(20, 12);
    sync();
    SetEnvironmentVariableW(L"TMP", kept ? saved : nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"履歴の保存に失敗しました。");
    EXPECT_EQ(brush_stroke_count(), 1);
    EXPECT_EQ(brush_stroke_index(), 0);
    const HarnessBitmap canvas = preview_image();
    EXPECT_NE(std::memcmp(pixel(canvas, 20, 12), pixel(source, 20, 12), 3), 0) << "the stroke stays";
    // The recorded stroke still undoes; the unrecorded one is not on record to undo.
    command(kUndo);
    sync();
    EXPECT_EQ(brush_stroke_index(), -1);
    EXPECT_EQ(std::memcmp(pixel(preview_image(), 5, 5), pixel(source, 5, 5), 3), 0);
    command(kCancel);
}

// Opening a brush greys save, save-as and the tool groups and hands undo and redo to the
// strokes; closing without a result gives the buttons back to the UndoHistory.
TEST_F(BrushToolsWin, TheToolbarFollowsTheStrokesAndThenTheUndoHistoryAgain) {
    const HarnessBitmap source = harness_ramp24(40, 30);
    open_paint(L"bars.bmp", source);
    EXPECT_EQ(band_caption(), L"ペイント");
    click_at(10, 10);
    command(kApply);
    sync();
    ASSERT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"ペイント"}));
    const HarnessBitmap painted = current_image();

    open_from_menu(kCorrectionCommand, L"部分補正(&C)...", kToolPartialCorrection);
    EXPECT_EQ(band_caption(), L"部分補正");
    EXPECT_TRUE(IsWindowEnabled(edit_bar_control(kToolTabBarId))) << "undo and redo stay usable";
    const int ids[] = {8000, 8031, 8401, 8402, 8400, 8410, 8420, 8440};
    const struct {
        const char* after;
        int action;  // 0 none, 1 a stroke, 2 undo, 3 redo, 4 cancel
        bool on[8];
    } steps[] = {
        {"opening", 0, {false, false, false, false, false, false, false, false}},
        {"a stroke", 1, {false, false, true, false, false, false, false, false}},
        {"its undo", 2, {false, false, false, true, false, false, false, false}},
        {"its redo", 3, {false, false, true, false, false, false, false, false}},
        {"its undo again", 2, {false, false, false, true, false, false, false, false}},
        {"cancel", 4, {true, true, true, false, true, true, true, true}},
    };
    for (const auto& step : steps) {
        switch (step.action) {
            case 1: click_at(20, 15); break;
            case 2: command(kUndo); break;
            case 3: command(kRedo); break;
            case 4: command(kCancel); break;
            default: break;
        }
        sync();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(toolbar_enabled(ids[i]), step.on[i]) << step.after << ": " << ids[i];
    }
    EXPECT_EQ(current_image().rows, painted.rows) << "a cancelled correction changes nothing";
    // Undo is the UndoHistory's again: it goes back to the image before the paint.
    command(kUndo);
    EXPECT_EQ(current_image().rows, source.rows);
}

// The slots come from the settings file on disk, held to their ranges (a mode outside 0..7 opens
// in the default mode), and go back to it when the tool closes.
TEST_F(BrushToolsWin, SettingsComeFromTheFileOnDiskAndGoBackToIt) {
    SettingsFileBuilder file;
    file.integer(317, 40).integer(318, 100).integer(319, 0x0000FF);
    file.integer(320, 9).integer(321, 2).integer(322, 33).integer(323, 0).integer(326, 150);
    write_settings(file);
    const HarnessBitmap source = harness_ramp24(60, 40);
    open_paint(L"slots.bmp", source);
    EXPECT_EQ(field_value(2101), 40);
    EXPECT_EQ(field_value(2121), 100);
    click_at(30, 20);
    const HarnessBitmap stroked = preview_image();
    command(kCancel);
    const uint8_t red[3] = {255, 0, 0};
    set_paint_kernel(red, 100);
    expect_same_pixels(stroked, kernel_strokes(source, {{30, 20}}, 40, paint_dab));
    EXPECT_EQ(stored_slot(317), 40);
    EXPECT_EQ(stored_slot(318), 100);
    EXPECT_EQ(stored_slot(319), 0x0000FF);

    command(kPaintCommand);
    set_field(2101, 17);
    set_field(2121, 35);
    const uint8_t rgb[3] = {10, 20, 30};
    choose_colour(rgb);
    command(kCancel);
    EXPECT_EQ(stored_slot(317), 17);
    EXPECT_EQ(stored_slot(318), 35);
    EXPECT_EQ(stored_slot(319), 10 + 20 * 256 + 30 * 65536);

    command(kCorrectionCommand);
    ASSERT_EQ(g_edit_state.tool.kind, kToolPartialCorrection);
    EXPECT_TRUE(checked(2202)) << "a stored mode of 9 opens in the default mode";
    EXPECT_EQ(field_value(2211), 3) << "a stored size of 2";
    EXPECT_EQ(field_value(2221), 50);
    EXPECT_EQ(g_brush_state.level, 50);
    const struct {
        int button;
        int32_t strength;
    } modes[] = {{2200, 33}, {2201, 1}, {2204, 100}};
    for (const auto& m : modes) {
        click(m.button);
        EXPECT_EQ(field_value(2221), m.strength) << m.button;
    }
    command(kCancel);
    const int32_t written[] = {4, 3, 33, 1, 50, 50, 100, 100};
    for (int slot = 320; slot <= 327; ++slot) EXPECT_EQ(stored_slot(slot), written[slot - 320]) << slot;
}

// "Pic" takes the colour under a press inside the shown image; a pick ended outside it keeps the
// colour the tool had. The window's caption comes back either way.
TEST_F(BrushToolsWin, APickedColourPaintsAndAPickEndedOutsideTheImageKeepsIt) {
    HarnessBitmap source = harness_ramp24(40, 30);
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x) {
            uint8_t* p = source.rows.data() + source.stride() * y + 3 * x;
            p[0] = 77, p[1] = 200, p[2] = 12;
        }
    open_paint(L"pick.bmp", source);
    set_field(2101, 5);
    set_field(2121, 100);
    const std::wstring title = caption();
    HWND pane = first_view_pane();
    RECT client = {};
    const struct {
        const char* what;
        bool inside;
    } picks[] = {{"inside", true}, {"outside", false}};
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.what);
        click(2112);
        sync();
        ASSERT_TRUE(g_edit_state.tool.pick_mode);
        EXPECT_EQ(g_edit_state.tool.pane_mode, 1) << "the first view alone";
        GetClientRect(pane, &client);
        LPARAM point = MAKELPARAM(client.right / 2, client.bottom / 2);
        if (!pick.inside) {
            const ViewGeometry& v = g_edit_state.view;
            ASSERT_LT(window_to_image_x(v, 1, window_to_image_bias_x(v)), 0)
                << "the pane is wider than the image";
            point = MAKELPARAM(1, 1);
        }
        SendMessageW(pane, WM_MOUSEMOVE, 0, point);
        sync();
        if (pick.inside) {
            EXPECT_EQ(caption(), L"r:12  g:200  b:77");
        }
        SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, point);
        SendMessageW(pane, WM_LBUTTONUP, 0, point);
        sync();
        EXPECT_FALSE(g_edit_state.tool.pick_mode);
        EXPECT_EQ(g_edit_state.tool.pane_mode, 2) << "the brush's pane mode back";
        EXPECT_EQ(caption(), title);
    }
    click_at(20, 15);
    const HarnessBitmap stroked = preview_image();
    command(kCancel);
    const uint8_t picked[3] = {12, 200, 77};
    set_paint_kernel(picked, 100);
    expect_same_pixels(stroked, kernel_strokes(source, {{20, 15}}, 5, paint_dab));
    EXPECT_EQ(std::memcmp(pixel(stroked, 20, 15), source.rows.data(), 3), 0);
    EXPECT_EQ(stored_slot(319), 12 + 200 * 256 + 77 * 65536);
}

// With the selection shown, the first pane shows the plain image while a colour is picked from
// it, and the selection's highlight again once the pick ends, taken or not.
TEST_F(BrushToolsWin, APickShowsThePlainImageAndThenTheSelectionAgain) {
    write_fixture(L"pickmask.bmp", harness_ramp24(40, 30));
    ASSERT_TRUE(open_in_edit_window(L"pickmask.bmp"));
    select_rectangle(5, 5, 30, 25);
    open_from_menu(kPaintCommand, L"ペイント(&P)...", kToolPaint);
    const EditState& s = g_edit_state;
    auto shown = [&] {
        sync();
        return reinterpret_cast<HBITMAP>(GetCurrentObject(s.memory_dc, OBJ_BITMAP));
    };
    ASSERT_TRUE(s.selection.show_selection);
    ASSERT_NE(s.selection.selection_overlay.get(), nullptr);
    EXPECT_EQ(shown(), s.selection.selection_overlay.get()) << "the highlight before the pick";
    HWND pane = first_view_pane();
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        click(2112);
        ASSERT_TRUE(g_edit_state.tool.pick_mode);
        EXPECT_EQ(shown(), s.bitmap) << "the plain image while picking";
        RECT client = {};
        GetClientRect(pane, &client);
        const LPARAM point = inside ? MAKELPARAM(client.right / 2, client.bottom / 2) : MAKELPARAM(1, 1);
        SendMessageW(pane, WM_MOUSEMOVE, 0, point);
        SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, point);
        SendMessageW(pane, WM_LBUTTONUP, 0, point);
        sync();
        ASSERT_FALSE(g_edit_state.tool.pick_mode);
        EXPECT_EQ(shown(), s.selection.selection_overlay.get()) << "the highlight after the pick";
    }
    command(kCancel);
}

// Through a selection the paint dab and the fill are the masked kernels: saved, the file holds
// their pixels, unchanged outside the rectangle.
TEST_F(BrushToolsWin, PaintThroughASelectionUsesTheMaskedDabAndFill) {
    const HarnessBitmap source = harness_ramp24(40, 30);
    write_fixture(L"masked.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"masked.bmp"));
    select_rectangle(10, 8, 25, 20);
    const std::vector<uint8_t> mask = selection();
    ASSERT_EQ(mask.size(), size_t(40 * 30));
    open_from_menu(kPaintCommand, L"ペイント(&P)...", kToolPaint);
    set_field(2101, 9);
    set_field(2121, 80);
    const std::vector<Dab> dabs = {{10, 8}, {26, 21}, {18, 14}};
    for (const Dab& d : dabs) click_at(d.x, d.y);
    const uint8_t white[3] = {255, 255, 255};
    HarnessBitmap want;
    {
        KeepBrushState keep;
        set_paint_kernel(white, 80);
        want = kernel_strokes(source, dabs, 9, paint_dab_masked, mask);
        EXPECT_NE(kernel_strokes(source, dabs, 9, paint_dab).rows, want.rows) << "the mask matters here";
    }
    expect_same_pixels(preview_image(), want);
    click(2130);
    {
        KeepBrushState keep;
        set_paint_kernel(white, 80);
        HarnessBitmap work = want;
        set_brush_image(want.width, want.height, work.rows.data(), want.rows.data(), mask.data());
        paint_fill_masked();
    }
    expect_same_pixels(preview_image(), want);
    command(kApply);
    sync();
    ASSERT_EQ(g_edit_state.tool.kind, 0);
    const std::wstring saved = folder_ + L"\\masked-out.bmp";
    ASSERT_TRUE(save_as(saved));
    HarnessBitmap out;
    ASSERT_TRUE(harness_read_bmp(saved, &out));
    expect_same_pixels(out, want);
    for (const Dab& p : std::vector<Dab>{{0, 0}, {39, 29}, {9, 14}, {26, 14}, {18, 7}, {18, 21}})
        EXPECT_EQ(std::memcmp(pixel(out, p.x, p.y), pixel(source, p.x, p.y), 3), 0) << p.x << "," << p.y;
}

// The modes share one StrokeHistory: a blur stroke and a lighten stroke over it undo in reverse
// order and redo forward again.
TEST_F(BrushToolsWin, BlurAndLightenStrokesUndoInReverseOrder) {
    const HarnessBitmap source = harness_ramp24(40, 30);
    write_fixture(L"order.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"order.bmp"));
    command(kCorrectionCommand);
    ASSERT_EQ(g_edit_state.tool.kind, kToolPartialCorrection);
    set_field(2211, 15);
    click(2205);
    click_at(15, 12);
    const HarnessBitmap blurred = preview_image();
    click(2200);
    click_at(22, 15);
    const HarnessBitmap both = preview_image();
    {
        KeepBrushState keep;
        set_correction_kernel(200);
        const HarnessBitmap want_blur = kernel_strokes(source, {{15, 12}}, 15, brush_blur);
        set_correction_kernel(20);
        expect_same_pixels(blurred, want_blur);
        expect_same_pixels(both, kernel_strokes(want_blur, {{22, 15}}, 15, brush_tone));
    }
    const struct {
        int command_id;
        int32_t index;
        const HarnessBitmap* shows;
    } steps[] = {{kUndo, 0, &blurred}, {kUndo, -1, &source}, {kRedo, 0, &blurred}, {kRedo, 1, &both}};
    for (const auto& step : steps) {
        command(step.command_id);
        sync();
        EXPECT_EQ(brush_stroke_index(), step.index);
        expect_same_pixels(preview_image(), *step.shows);
    }
    command(kCancel);
}

// Apply records a step exactly when a stroke is on record, even one that changed nothing.
TEST_F(BrushToolsWin, ApplyRecordsAStepExactlyWhenAStrokeIsOnRecord) {
    const struct {
        const wchar_t* file;
        int32_t opacity;
        bool stroke;
        std::vector<std::u16string> steps;
    } cases[] = {
        {L"nostroke.bmp", 50, false, {}},
        {L"opacity0.bmp", 0, true, {u"元の画像", u"ペイント"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
        const HarnessBitmap source = harness_ramp24(30, 20);
        open_paint(c.file, source);
        set_field(2121, c.opacity);
        if (c.stroke) {
            click_at(10, 10);
            click_at(20, 12);
            EXPECT_EQ(brush_stroke_count(), 2);
            expect_same_pixels(preview_image(), source);
        }
        command(kApply);
        sync();
        ASSERT_EQ(g_edit_state.tool.kind, 0);
        EXPECT_EQ(history_names(), c.steps);
        EXPECT_EQ(current_image().rows, source.rows);
    }
}

// A stroke whose dabs all fall outside the image records nothing but drops the redo entries,
// files included; after an undo a new stroke deletes the undone stroke's file at once.
TEST_F(BrushToolsWin, AStrokeOutsideTheImageRecordsNothingButDropsTheRedoEntries) {
    const HarnessBitmap source = harness_ramp24(20, 12);
    open_paint(L"outside.bmp", source);
    set_field(2101, 5);
    click_at(5, 5);
    click_at(12, 6);
    command(kUndo);
    sync();
    ASSERT_EQ(brush_stroke_count(), 2);
    const std::u16string undone = stroke_file(1);
    ASSERT_TRUE(file_exists(undone.c_str()));
    const HarnessBitmap before = preview_image();
    click_at(-30, 5);
    EXPECT_EQ(brush_stroke_count(), 1);
    EXPECT_EQ(brush_stroke_index(), 0);
    EXPECT_FALSE(file_exists(undone.c_str()));
    expect_same_pixels(preview_image(), before);

    const std::u16string first = stroke_file(0);
    command(kUndo);
    sync();
    ASSERT_TRUE(file_exists(first.c_str()));
    click_at(10, 8);
    EXPECT_FALSE(file_exists(first.c_str()));
    EXPECT_EQ(brush_stroke_count(), 1);
    EXPECT_EQ(brush_stroke_index(), 0);
    EXPECT_NE(stroke_file(0), first);
    command(kCancel);
}

// The mouse leaving the pane while the button is held does not park the brush: the stroke goes
// on from its last dab, never from the parking place beyond the pane.
TEST_F(BrushToolsWin, ALeaveDuringAStrokeKeepsTheBrushWhereItWas) {
    const HarnessBitmap source = harness_ramp24(60, 40);
    open_paint(L"leave.bmp", source);
    set_field(2101, 3);
    set_field(2121, 100);
    move(5, 5);
    press(5, 5);
    SendMessageW(edited_view_pane(), WM_MOUSELEAVE, 0, 0);
    move(12, 5, MK_LBUTTON);
    release(12, 5);
    const HarnessBitmap canvas = preview_image();
    command(kCancel);
    // The walk from 5 to 12 dabs every point but its end (spacing 0).
    std::vector<Dab> dabs;
    for (int32_t x = 5; x < 12; ++x) dabs.push_back({x, 5});
    const uint8_t white[3] = {255, 255, 255};
    set_paint_kernel(white, 100);
    expect_same_pixels(canvas, kernel_strokes(source, dabs, 3, paint_dab));
}

// What the two panels show: each control where the tool's table puts it, with its text, range
// and limit.
TEST_F(BrushToolsWin, PanelsShowTheirControls) {
    write_fixture(L"panels.bmp", harness_ramp24(30, 20));
    ASSERT_TRUE(open_in_edit_window(L"panels.bmp"));
    struct Control {
        int id;
        const wchar_t* window_class;
        const wchar_t* text;
        int x, y, width, height;
        int updown;  // the buddy up-down of a number field, 0 for none
        int32_t low, high;
    };
    const std::vector<Control> paint = {
        {2100, L"Static", L"サイズ", 58, 5, 32, 12, 0, 0, 0},
        {2101, L"Edit", L"24", 91, 2, 50, 18, 2102, 3, 128},
        {2110, L"Static", L"描画色", 161, 5, 40, 12, 0, 0, 0},
        {2111, L"Pexaron_cbox_class", L"", 202, 2, 18, 18, 0, 0, 0},
        {2112, L"Button", L"Pic", 221, 1, 28, 20, 0, 0, 0},
        {2120, L"Static", L"不透明度", 269, 5, 52, 12, 0, 0, 0},
        {2121, L"Edit", L"50", 322, 2, 50, 18, 2122, 0, 100},
        {2130, L"Button", L"塗りつぶし", 412, 1, 64, 20, 0, 0, 0},
    };
    const std::vector<Control> correction = {
        {2200, L"Button", L"明るく", 58, 3, 46, 16, 0, 0, 0},
        {2201, L"Button", L"暗く", 106, 3, 37, 16, 0, 0, 0},
        {2202, L"Button", L"鮮やか", 145, 3, 52, 16, 0, 0, 0},
        {2203, L"Button", L"淡く", 199, 3, 38, 16, 0, 0, 0},
        {2204, L"Button", L"シャープ", 239, 3, 57, 16, 0, 0, 0},
        {2205, L"Button", L"ぼかし", 298, 3, 49, 16, 0, 0, 0},
        {2206, L"Button", L"ノイズ除去", 349, 3, 72, 16, 0, 0, 0},
        {2207, L"Button", L"赤目補正", 423, 3, 72, 16, 0, 0, 0},
        {2210, L"Static", L"サイズ", 515, 5, 32, 12, 0, 0, 0},
        {2211, L"Edit", L"24", 548, 2, 50, 18, 2212, 3, 128},
        {2220, L"Static", L"強さ", 618, 5, 24, 12, 0, 0, 0},
        {2221, L"Edit", L"50", 643, 2, 50, 18, 2222, 1, 100},
    };
    const struct {
        int command_id;
        const std::vector<Control>* controls;
    } panels[] = {{kPaintCommand, &paint}, {kCorrectionCommand, &correction}};
    for (const auto& panel : panels) {
        command(panel.command_id);
        ASSERT_NE(g_edit_state.tool.kind, 0);
        for (const Control& c : *panel.controls) {
            SCOPED_TRACE(c.id);
            HWND item = panel_item(c.id);
            ASSERT_NE(item, nullptr);
            wchar_t name[64] = {};
            GetClassNameW(item, name, 64);
            EXPECT_EQ(lstrcmpiW(name, c.window_class), 0) << name;
            EXPECT_EQ(item_text(c.id), c.text);
            RECT r = {};
            GetWindowRect(item, &r);
            if (c.updown) {
                // The up-down takes the right of the field's 50 pixels, over the edit's border.
                RECT u = {};
                GetWindowRect(panel_item(c.updown), &u);
                r.right = u.right;
                int32_t low = 0, high = 0;
                SendMessageW(panel_item(c.updown), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                             reinterpret_cast<LPARAM>(&high));
                EXPECT_EQ(low, c.low);
                EXPECT_EQ(high, c.high);
                EXPECT_EQ(SendMessageW(item, EM_GETLIMITTEXT, 0, 0), 3);
            }
            MapWindowPoints(nullptr, option_bar(), reinterpret_cast<POINT*>(&r), 2);
            EXPECT_EQ(r.left, c.x);
            EXPECT_EQ(r.top, c.y);
            if (c.updown) {
                EXPECT_LE(r.right - r.left, c.width);
                EXPECT_GE(r.right - r.left, c.width - 2);
            } else {
                EXPECT_EQ(r.right - r.left, c.width);
            }
            EXPECT_EQ(r.bottom - r.top, c.height);
        }
        if (panel.command_id == kCorrectionCommand) {
            EXPECT_TRUE(checked(2202));
            for (int id = 2200; id <= 2207; ++id)
                EXPECT_EQ((GetWindowLongW(panel_item(id), GWL_STYLE) & WS_GROUP) != 0, id == 2200) << id;
        }
        command(kCancel);
    }
}

// Not a check: holds the two panels and a painted stroke on screen for a screenshot taken from
// outside under a window manager (PX_SHOT_DIR gets shot-<name>.ready; the test goes on once
// shot-<name>.done exists).
TEST_F(BrushToolsWin, DISABLED_PanelsAndAStrokeHeldForScreenshots) {
    wchar_t dir[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"PX_SHOT_DIR", dir, MAX_PATH)) GTEST_SKIP();
    // `as_is`: the window as it painted itself, nothing redrawn for the shot.
    auto shoot = [&](const std::wstring& name, bool as_is = false) {
        sync();
        if (!as_is) RedrawWindow(frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        sync();
        const std::wstring base = std::wstring(dir) + L"\\shot-" + name;
        HANDLE ready =
            CreateFileW((base + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(ready);
        ASSERT_TRUE(pump_until(
            [&] { return GetFileAttributesW((base + L".done").c_str()) != INVALID_FILE_ATTRIBUTES; },
            120000));
    };
    create_ui_font();
    write_fixture(L"shots.bmp", harness_ramp24(480, 320));
    ASSERT_TRUE(open_in_edit_window(L"shots.bmp"));
    ShowWindow(frame(), SW_SHOWMAXIMIZED);
    open_from_menu(kPaintCommand, L"ペイント(&P)...", kToolPaint);
    set_field(2101, 40);
    set_field(2121, 80);
    const uint8_t red[3] = {230, 30, 40};
    choose_colour(red);
    move(60, 60);
    press(60, 60);
    for (int32_t x = 70; x <= 400; x += 10) move(x, 60 + (x - 60) / 2, MK_LBUTTON);
    shoot(L"paint-dragging", true);
    release(400, 230);
    move(300, 120);
    shoot(L"paint");
    command(kCancel);
    command(kCorrectionCommand);
    click(2205);
    set_field(2211, 64);
    move(240, 160);
    shoot(L"correction");
    click(2206);
    shoot(L"correction-denoise");
    command(kCancel);
    delete_ui_font();
}

}  // namespace
