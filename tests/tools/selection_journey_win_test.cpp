// A selection made the way a user makes one, in the edit window opened from a view on a file
// the test wrote: "領域選択" from the menu, a rectangle dragged in the edited pane, applied; then
// a gamma correction, applied and saved. The saved pixels must be the gamma kernel's output
// through that selection: changed inside the rectangle only.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagewin/edit_menus.h"
#include "kernels/colour_adjust.h"
#include "kernels/lookup_tables.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/colour_tools.h"
#include "tools/core/selection_mask.h"
#include "tools/core/selection_settings.h"
#include "tools/selection_tools.h"
#include "tools/tone_tools.h"
#include "view/core/view_mapping.h"

namespace {

// The gamma kernel's result on `source` (24-bit) through `mask`.
HarnessBitmap kernel_gamma(const HarnessBitmap& source, int value, const std::vector<uint8_t>& mask) {
    static BlendTable blend;
    static GammaCurves gamma;
    HarnessBitmap out = source;
    AdjustContext c;
    set_adjust_image(&c, source.width, source.height, 24, source.rows.data(), out.rows.data(), mask.data(),
                     nullptr, nullptr);
    c.blend = build_blend_table(blend);
    c.gamma = build_gamma_curves(gamma);
    apply_gamma_rgb(&c, value, value, value);
    return out;
}

// An 8-bit image's rows through its palette.
HarnessBitmap expand_to_24(const HarnessBitmap& source) {
    HarnessBitmap out;
    out.width = source.width;
    out.height = source.height;
    out.bits = 24;
    out.rows.assign(size_t(out.stride() * out.height), 0);
    for (int32_t r = 0; r < source.height; ++r)
        for (int32_t x = 0; x < source.width; ++x) {
            const uint8_t index = source.rows[size_t(r * source.stride() + x)];
            for (int k = 0; k < 3; ++k)
                out.rows[size_t(r * out.stride() + x * 3 + k)] = source.palette[4 * index + k];
        }
    return out;
}

class SelectionJourney : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override {
        register_colour_tools(tools);
        register_selection_tools(tools);
    }
    void TearDown() override {
        let_real_mouse_in();
        EditToolHarness::TearDown();
    }

    HWND pane() const { return GetDlgItem(frame(), 711); }

    // The edited pane's point in the middle of image pixel (x, y from the top).
    LPARAM at(int32_t x, int32_t y) const {
        sync();
        const ViewGeometry& v = g_edit_state.view;
        const int32_t wx = (image_to_window_x(v, x, 0) + image_to_window_x(v, x + 1, 0)) / 2;
        const int32_t wy = (image_to_window_y(v, y, 0) + image_to_window_y(v, y + 1, 0)) / 2;
        EXPECT_EQ(window_to_image_x(v, wx, window_to_image_bias_x(v)), x);
        EXPECT_EQ(window_to_image_y(v, wy, window_to_image_bias_y(v)), y);
        return MAKELPARAM(wx, wy);
    }

    // The pane hears only the test's mouse while the tool is open: the real pointer rests
    // wherever earlier tests left it, and the moves the window system queues there would
    // otherwise reach the drag.
    void select_rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        command(8404);
        ASSERT_EQ(g_edit_state.tool.kind, kToolSelection);
        hold_off_real_mouse(pane());
        SendMessageW(panel_item(2301), CB_SETCURSEL, kSelectionNew, 0);
        SendMessageW(option_bar(), WM_COMMAND, MAKEWPARAM(2301, CBN_SELCHANGE), LPARAM(panel_item(2301)));
        click(2310 + kSelectionShapeRectangle);
        SendMessageW(pane(), WM_LBUTTONDOWN, MK_LBUTTON, at(x0, y0));
        SendMessageW(pane(), WM_MOUSEMOVE, MK_LBUTTON, at((x0 + x1) / 2, (y0 + y1) / 2));
        SendMessageW(pane(), WM_MOUSEMOVE, MK_LBUTTON, at(x1, y1));
        SendMessageW(pane(), WM_LBUTTONUP, 0, at(x1, y1));
        command(9000);
        let_real_mouse_in();
        EXPECT_EQ(g_edit_state.tool.kind, 0);
    }

    POINT screen_point(int32_t x, int32_t y) const {
        const LPARAM client = at(x, y);
        POINT p = {int16_t(LOWORD(client)), int16_t(HIWORD(client))};
        ClientToScreen(pane(), &p);
        return p;
    }

    std::vector<uint8_t> selection(int32_t width, int32_t height) const {
        sync();
        const uint8_t* mask = edit_selection_mask();
        return mask ? std::vector<uint8_t>(mask, mask + size_t(width) * height) : std::vector<uint8_t>{};
    }

    void gamma(int value) {
        command(8424);
        ASSERT_EQ(g_edit_state.tool.kind, 10);
        set_field(1422, value);
        ASSERT_TRUE(wait_preview());
        command(9000);
        EXPECT_EQ(g_edit_state.tool.kind, 0);
    }
};

// Only the rectangle's pixels differ from the source, and all of them are the kernel's.
void expect_changed_inside_only(const HarnessBitmap& saved, const HarnessBitmap& source,
                                const HarnessBitmap& want, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ASSERT_EQ(saved.bits, 24);
    ASSERT_EQ(saved.width, source.width);
    ASSERT_EQ(saved.height, source.height);
    int changed = 0;
    for (int32_t r = 0; r < saved.height; ++r) {
        const int32_t y = saved.height - 1 - r;
        for (int32_t x = 0; x < saved.width; ++x)
            for (int k = 0; k < 3; ++k) {
                const size_t i = size_t(r * saved.stride() + x * 3 + k);
                ASSERT_EQ(saved.rows[i], want.rows[i]) << x << "," << y << "/" << k;
                const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                if (!inside) {
                    ASSERT_EQ(saved.rows[i], source.rows[i]) << x << "," << y << "/" << k;
                }
                changed += saved.rows[i] != source.rows[i];
            }
    }
    EXPECT_GT(changed, (x1 - x0) * (y1 - y0));
}

TEST_F(SelectionJourney, GammaAfterARectangleSelectionChangesOnlyTheRectangle) {
    const HarnessBitmap source = harness_ramp24(37, 23);
    const std::wstring path = write_fixture(L"select24.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"select24.bmp"));
    // The tool-group menu as it opens: the item is there, live, and checked once a selection is.
    HMENU edit = edit_menu(kEditMenuEdit);
    ASSERT_NE(edit, nullptr);
    SendMessageW(frame(), WM_INITMENU, WPARAM(edit), 0);
    wchar_t label[64] = {};
    GetMenuStringW(edit, 8404, label, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(label), L"領域選択(&S)...");
    EXPECT_FALSE(GetMenuState(edit, 8404, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(edit, 8404, MF_BYCOMMAND) & MF_CHECKED);
    select_rectangle(6, 4, 21, 15);
    SendMessageW(frame(), WM_INITMENU, WPARAM(edit), 0);
    EXPECT_TRUE(GetMenuState(edit, 8404, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(edit, 8405, MF_BYCOMMAND) & MF_GRAYED);
    const std::vector<uint8_t> mask = selection(37, 23);
    ASSERT_EQ(mask.size(), size_t(37 * 23));
    EXPECT_TRUE(history_names().empty()) << "a selection records no step";
    gamma(40);
    ASSERT_TRUE(save_over());
    HarnessBitmap saved;
    ASSERT_TRUE(harness_read_bmp(path, &saved));
    expect_changed_inside_only(saved, source, kernel_gamma(source, 40, mask), 6, 4, 21, 15);
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"ガンマ補正"}));
    for (const std::wstring& text : boxes) ADD_FAILURE() << "box: " << std::string(text.begin(), text.end());
}

TEST_F(SelectionJourney, PointerMovesQueuedDuringADragNeverEndTheRectangle) {
    // The real pointer is moved onto the image, outside the rectangle, between the drag's last
    // move and its release: the window system queues that move to the pane holding the
    // capture. Were it let in, the rectangle would end there.
    const HarnessBitmap source = harness_ramp24(37, 23);
    write_fixture(L"pointer24.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"pointer24.bmp"));
    command(8404);
    ASSERT_EQ(g_edit_state.tool.kind, kToolSelection);
    hold_off_real_mouse(pane());
    SendMessageW(panel_item(2301), CB_SETCURSEL, kSelectionNew, 0);
    SendMessageW(option_bar(), WM_COMMAND, MAKEWPARAM(2301, CBN_SELCHANGE), LPARAM(panel_item(2301)));
    click(2310 + kSelectionShapeRectangle);
    SendMessageW(pane(), WM_LBUTTONDOWN, MK_LBUTTON, at(6, 4));
    SendMessageW(pane(), WM_MOUSEMOVE, MK_LBUTTON, at(21, 15));
    GUITHREADINFO input = {};
    input.cbSize = sizeof input;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(pane(), nullptr), &input));
    ASSERT_EQ(input.hwndCapture, pane()) << "the drag holds the capture";
    POINT now = {};
    GetCursorPos(&now);
    POINT there = screen_point(1, 18);
    if (there.x == now.x && there.y == now.y) there = screen_point(2, 19);
    const int before = real_mouse_moves_held_off();
    ASSERT_TRUE(SetCursorPos(there.x, there.y));
    ASSERT_TRUE(pump_until([&] { return real_mouse_moves_held_off() > before; }))
        << "no move of the real pointer reached the pane";
    SendMessageW(pane(), WM_LBUTTONUP, 0, at(21, 15));
    command(9000);
    let_real_mouse_in();
    ASSERT_EQ(g_edit_state.tool.kind, 0);
    const std::vector<uint8_t> mask = selection(37, 23);
    ASSERT_EQ(mask.size(), size_t(37 * 23));
    for (int32_t r = 0; r < 23; ++r)
        for (int32_t x = 0; x < 37; ++x) {
            const int32_t y = 23 - 1 - r;
            const bool inside = x >= 6 && x <= 21 && y >= 4 && y <= 15;
            ASSERT_EQ(mask[size_t(r * 37 + x)], inside ? 0 : 255) << x << "," << y;
        }
    for (const std::wstring& text : boxes) ADD_FAILURE() << "box: " << std::string(text.begin(), text.end());
}

TEST_F(SelectionJourney, SelectionOnAnEightBitImageMakesItTwentyFourBitAndGammaHonoursIt) {
    const HarnessBitmap source = harness_palette8(29, 17);
    write_fixture(L"select8.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"select8.bmp"));
    select_rectangle(20, 9, 27, 3);
    EXPECT_TRUE(history_names().empty());
    const HarnessBitmap expanded = expand_to_24(source);
    const HarnessBitmap now = current_image();
    EXPECT_EQ(now.bits, 24);
    EXPECT_EQ(now.rows, expanded.rows);
    const std::vector<uint8_t> mask = selection(29, 17);
    ASSERT_EQ(mask.size(), size_t(29 * 17));
    gamma(-50);
    const std::wstring copy = folder_ + L"\\select8-saved.bmp";
    ASSERT_TRUE(save_as(copy));
    HarnessBitmap saved;
    ASSERT_TRUE(harness_read_bmp(copy, &saved));
    expect_changed_inside_only(saved, expanded, kernel_gamma(expanded, -50, mask), 20, 3, 27, 9);
    for (const std::wstring& text : boxes) ADD_FAILURE() << "box: " << std::string(text.begin(), text.end());
}

TEST_F(SelectionJourney, SelectionSurvivesAnUndoToAnEightBitStepAndIsShownThroughItsPalette) {
    // An 8-bit image is gamma corrected through its palette (a step of 8 bits), then selected
    // on (the image becomes 24 bits without a step); the undo brings the 8-bit original back
    // under the selection, whose display copy must then be drawn from 8-bit rows.
    const HarnessBitmap source = harness_palette8(29, 17);
    write_fixture(L"undo8.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"undo8.bmp"));
    gamma(30);
    ASSERT_EQ(current_image().bits, 8);
    select_rectangle(3, 2, 12, 9);
    ASSERT_EQ(current_image().bits, 24);
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"ガンマ補正"}));
    const std::vector<uint8_t> mask = selection(29, 17);
    ASSERT_EQ(mask.size(), size_t(29 * 17));
    command(8401);
    const HarnessBitmap back = current_image();
    ASSERT_EQ(back.bits, 8);
    EXPECT_EQ(back.rows, source.rows);
    EXPECT_EQ(selection(29, 17), mask);
    // What the first view shows: the display copy, drawn from the original's colours.
    sync();
    const HGDIOBJ shown = GetCurrentObject(g_edit_state.memory_dc, OBJ_BITMAP);
    ASSERT_EQ(shown, g_edit_state.selection.selection_overlay.get());
    BITMAP copy = {};
    ASSERT_NE(GetObjectW(shown, sizeof copy, &copy), 0);
    ASSERT_NE(copy.bmBits, nullptr);
    ASSERT_EQ(copy.bmBitsPixel, 24);
    static BlendTable blend;
    const SelectionTables tables = selection_tables(build_blend_table(blend));
    const HarnessBitmap expanded = expand_to_24(source);
    std::vector<uint8_t> want(expanded.rows.size());
    render_selection_overlay(tables, mask.data(), want.data(),
                             OverlaySource{expanded.rows.data(), 29, 17, 24, nullptr});
    const auto* got = static_cast<const uint8_t*>(copy.bmBits);
    for (int32_t r = 0; r < 17; ++r)
        ASSERT_EQ(0, std::memcmp(got + r * expanded.stride(), want.data() + r * expanded.stride(), 29 * 3))
            << "row " << r;
    // The selection is the rectangle: its pixels in colour, the others grey.
    const uint8_t* inside = got + (17 - 1 - 5) * expanded.stride() + 6 * 3;
    const uint8_t* original = expanded.rows.data() + (17 - 1 - 5) * expanded.stride() + 6 * 3;
    EXPECT_EQ(std::vector<uint8_t>(inside, inside + 3), std::vector<uint8_t>(original, original + 3));
    const uint8_t* outside = got + (17 - 1 - 14) * expanded.stride() + 20 * 3;
    EXPECT_EQ(outside[0], outside[1]);
    EXPECT_EQ(outside[1], outside[2]);
    for (const std::wstring& text : boxes) ADD_FAILURE() << "box: " << std::string(text.begin(), text.end());
}

}  // namespace
