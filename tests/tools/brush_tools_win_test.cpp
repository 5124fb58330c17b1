// The paint and partial correction brushes in the running edit window under Wine, opened from a
// view on files the test wrote: the menu command, the panel, strokes by mouse messages to the
// edited pane, stroke undo and redo by the window's own commands, apply, save, and the saved
// pixels against the brush kernels' output for the same dabs.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernels/brush_kernels.h"
#include "kernels/lookup_tables.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/brush_frame.h"
#include "tools/brush_tools.h"
#include "tools/core/brush_rules.h"
#include "tools/core/brush_stroke_history.h"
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
// the image as the previous strokes left it.
HarnessBitmap kernel_strokes(const HarnessBitmap& source, const std::vector<Dab>& dabs, int32_t size,
                             BrushDabRoutine routine) {
    HarnessBitmap working = source;
    HarnessBitmap canvas = source;
    BrushTips tips;
    tips.block = build_brush_tips(tips.tips);
    g_brush_state.tips = tips.tips;
    set_brush_image(source.width, source.height, working.rows.data(), canvas.rows.data(), nullptr);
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

class BrushToolsWin : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override { register_brush_tools(tools); }
    // The tests move the system cursor: later windows must not open under it.
    void SetUp() override {
        GetCursorPos(&cursor_);
        EditToolHarness::SetUp();
    }
    void TearDown() override {
        SetCursorPos(cursor_.x, cursor_.y);
        EditToolHarness::TearDown();
    }
    POINT cursor_ = {};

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
    // Each message waits for what the window posted meanwhile (the pane's leave notice), as a
    // user's messages would queue behind it.
    // The system cursor goes there too: the window system's own moves (after a capture, say)
    // then report the same point.
    void mouse(UINT message, WPARAM keys, int32_t x, int32_t y) const {
        const LPARAM point = at(x, y);
        POINT screen = {short(LOWORD(point)), short(HIWORD(point))};
        ClientToScreen(edited_view_pane(), &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageW(edited_view_pane(), message, keys, point);
        pump_until([] { return false; }, 0);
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
        command(kPaintCommand);
        ASSERT_EQ(g_edit_tool.kind, kToolPaint);
    }
};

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
    ASSERT_EQ(g_edit_tool.kind, 0);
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
    for (int32_t x = 8; x <= 40; ++x) {
        const uint8_t* p = pixel(canvas, x, 15);
        EXPECT_EQ(p[2], 255) << x;
        EXPECT_EQ(p[1], 0) << x;
        EXPECT_EQ(p[0], 16) << x;
    }
    EXPECT_EQ(std::memcmp(pixel(canvas, 8, 25), pixel(source, 8, 25), 3), 0) << "beyond the brush";
    command(kCancel);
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
    const uint8_t white[3] = {255, 255, 255};
    set_paint_kernel(white, 50);
    {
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
    EXPECT_EQ(g_edit_tool.kind, 0);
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
        ASSERT_EQ(g_edit_tool.kind, kToolPaint);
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
        if (!apply) EXPECT_EQ(count_temp_files(), before);
    }
}

TEST_F(BrushToolsWin, DamagedOrMissingStrokeFilesShowTheRunFailureAndKeepTheIndex) {
    const HarnessBitmap source = harness_ramp24(30, 20);
    open_paint(L"damaged.bmp", source);
    click_at(5, 5);
    click_at(20, 12);
    sync();
    ASSERT_EQ(brush_stroke_index(), 1);
    // The newest file's rectangle pushed beyond the canvas.
    {
        HANDLE f = CreateFileW(reinterpret_cast<const wchar_t*>(brush_stroke_path(1)), GENERIC_WRITE, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        const uint8_t right[4] = {0xFF, 0x7F, 0, 0};
        SetFilePointer(f, 8, nullptr, FILE_BEGIN);
        DWORD written = 0;
        WriteFile(f, right, 4, &written, nullptr);
        CloseHandle(f);
    }
    const HarnessBitmap shown = preview_image();
    boxes.clear();
    command(kUndo);
    sync();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"履歴の実行に失敗しました。");
    EXPECT_EQ(brush_stroke_index(), 1);
    expect_same_pixels(preview_image(), shown);
    // The older file deleted: its redo after a good undo fails the same way.
    ASSERT_TRUE(DeleteFileW(reinterpret_cast<const wchar_t*>(brush_stroke_path(0))));
    boxes.clear();
    command(kUndo);  // still entry 1: fails again
    EXPECT_EQ(brush_stroke_index(), 1);
    EXPECT_EQ(boxes.size(), 1u);
    command(kCancel);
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

TEST_F(BrushToolsWin, EachCorrectionModeDabsWithItsKernelAndLevel) {
    struct Mode {
        int mode;
        int32_t level;
        BrushDabRoutine routine;
        bool strength;
    } modes[] = {
        {0, 20, brush_tone, true},        {1, -20, brush_tone, true},    {2, 50, brush_saturation, true},
        {3, -50, brush_saturation, true}, {4, 200, brush_sharpen, true}, {5, 200, brush_blur, true},
        {6, 0, brush_denoise, false},     {7, 0, brush_red_eye, false},
    };
    // One file: each mode corrects what the modes before it left, and the file is saved last.
    write_fixture(L"modes.bmp", harness_ramp24(31, 21));
    ASSERT_TRUE(open_in_edit_window(L"modes.bmp"));
    HarnessBitmap want;
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        const HarnessBitmap source = current_image();
        command(kCorrectionCommand);
        ASSERT_EQ(g_edit_tool.kind, kToolPartialCorrection);
        EXPECT_TRUE(checked(2202)) << "slot 320's default mode";
        click(2200 + m.mode);
        EXPECT_TRUE(checked(2200 + m.mode));
        EXPECT_EQ(enabled(2221), m.strength);
        EXPECT_EQ(enabled(2222), m.strength);
        EXPECT_EQ(enabled(2220), m.strength);
        if (m.strength) EXPECT_EQ(field_value(2221), m.mode >= 4 ? 100 : m.mode >= 2 ? 50 : 20);
        set_field(2211, 11);
        sync();
        EXPECT_EQ(g_brush_state.level, m.level);
        click_at(15, 10);
        click_at(20, 12);
        command(kApply);
        sync();
        ASSERT_EQ(g_edit_tool.kind, 0);
        EXPECT_EQ(history_names().back(), u"部分補正");
        set_correction_kernel(m.level);
        want = kernel_strokes(source, {{15, 10}, {20, 12}}, 11, m.routine);
        expect_same_pixels(current_image(), want);
    }
    ASSERT_TRUE(save_over());
    HarnessBitmap file;
    ASSERT_TRUE(harness_read_bmp(folder_ + L"\\modes.bmp", &file));
    expect_same_pixels(file, want);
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
        const RECT outline = g_edit_tool.brush_outline;
        const ViewGeometry& v = g_edit_state.view;
        EXPECT_EQ(outline.right - outline.left, image_to_window_x(v, size, 0) - image_to_window_x(v, 0, 0))
            << typed;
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
    ASSERT_EQ(g_edit_tool.kind, kToolPaint);
    set_field(2101, 7);
    click_at(10, 7);
    command(kApply);
    sync();
    ASSERT_EQ(g_edit_tool.kind, 0);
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

}  // namespace
