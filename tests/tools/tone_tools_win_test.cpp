// The gamma, brightness and contrast tools and tone inversion in the running edit window under
// Wine, opened from a view on files the test wrote: the menu command, the panel, apply, save,
// and the saved pixels against the colour kernels' own output on the same values.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imagewin/edit_menus.h"
#include "kernels/colour_adjust.h"
#include "kernels/lookup_tables.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/colour_tools.h"
#include "tools/tone_tools.h"
#include "tools/tool_framework.h"

namespace {

// What the kernel makes of `source` with one value per channel (blue, green, red): the pixels
// of a 24-bit image, the palette of an 8-bit one.
HarnessBitmap kernel_tone(const HarnessBitmap& source, int kind, int b, int g, int r,
                          const std::vector<uint8_t>* mask = nullptr) {
    // The tables are static, so their storage outlives each call and is shared by every call. The
    // context keeps what each build call returns. The contrast tables are prepared from the luma
    // tables before any kernel runs.
    static BlendTable blend;
    static GammaCurves gamma;
    static ClampTable clamp;
    static ContrastTables contrast;
    static LumaTables1024 luma;
    // The kernel reads `source` and writes into `out`, which starts as a copy of it. An empty
    // palette, as in a 24-bit image, is passed as null, and the mask is null unless a selection is
    // given.
    HarnessBitmap out = source;
    AdjustContext c;
    set_adjust_image(&c, source.width, source.height, source.bits, source.rows.data(), out.rows.data(),
                     mask ? mask->data() : nullptr, source.palette.empty() ? nullptr : source.palette.data(),
                     out.palette.empty() ? nullptr : out.palette.data());
    c.blend = build_blend_table(blend);
    c.gamma = build_gamma_curves(gamma);
    c.clamp = build_clamp_table(clamp);
    prepare_contrast_tables(&c, luma, contrast);
    // Kinds 0, 1 and 2 choose gamma, brightness and contrast. Any other kind leaves `out` equal to
    // `source`. Every depth other than 24 bits takes the palette path.
    if (source.bits == 24) {
        if (kind == 0) apply_gamma_rgb(&c, b, g, r);
        if (kind == 1) apply_brightness_rgb(&c, b, g, r);
        if (kind == 2) apply_contrast_rgb(&c, b, g, r);
    } else {
        if (kind == 0) apply_gamma_palette(&c, b, g, r);
        if (kind == 1) apply_brightness_palette(&c, b, g, r);
        if (kind == 2) apply_contrast_palette(&c, b, g, r);
    }
    return out;
}

// Palettes compare on their colour bytes; the fourth byte is not the kernels'.
void expect_same_image(const HarnessBitmap& got, const HarnessBitmap& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.bits, want.bits);
    ASSERT_EQ(got.rows.size(), want.rows.size());
    for (int32_t y = 0; y < got.height; ++y) {
        // Only the bytes the pixels use are compared: width times bits over 8, so 39 bytes for
        // width 13 at 24 bits. The padding from there up to the stride is ignored.
        const int64_t row = got.stride() * y;
        const int64_t used = int64_t(got.width) * got.bits / 8;
        ASSERT_EQ(std::memcmp(got.rows.data() + row, want.rows.data() + row, size_t(used)), 0) << "row " << y;
    }
    if (got.bits == 8) {
        // An 8-bit image must carry all 256 four-byte palette entries.
        ASSERT_EQ(got.palette.size(), 1024u);
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(got.palette[4 * i + k], want.palette[4 * i + k]) << i << "/" << k;
    }
}

// These are the menu commands for kinds 0, 1 and 2 in that order. Opening one sets the tool kind
// to 10 plus its index. kNames holds the history step each kind's apply adds.
constexpr int kCommands[3] = {8424, 8425, 8426};
const std::u16string kNames[3] = {u"ガンマ補正", u"明るさ補正", u"コントラスト"};

// The harness fixture registers only the colour tools into the edit window's tool table.
class ToneToolsWin : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override { register_colour_tools(tools); }
};

TEST_F(ToneToolsWin, EachKindAppliedAndSavedMatchesTheKernelAt24And8Bits) {
    // `eight` chooses the palette fixture over the 24-bit ramp. `save_over` chooses between saving
    // onto the fixture file and saving a copy in the folder.
    struct Case {
        int kind;
        bool eight;
        int b, g, r;  // typed per channel with sync off; all the red value with sync on
        bool sync;
        bool save_over;
    } cases[] = {
        {0, false, 35, 35, 35, true, true},    {1, false, -40, 17, 90, false, false},
        {2, false, 60, 60, 60, true, false},   {0, true, -55, 20, 80, false, true},
        {1, true, 120, 120, 120, true, false}, {2, true, -30, 45, 10, false, true},
    };
    // `n` numbers the fixture files so each case opens a file of its own. It is incremented as the
    // name is built, so case 0 writes tone0.bmp and would save its copy as saved1.bmp.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.eight ? " 8-bit" : " 24-bit"));
        const std::wstring name = L"tone" + std::to_wstring(n++) + L".bmp";
        const HarnessBitmap source = c.eight ? harness_palette8(13, 7) : harness_ramp24(13, 7);
        const std::wstring path = write_fixture(name, source);
        ASSERT_TRUE(open_in_edit_window(name));

        // Opening a tool from the menu sets kind 10 plus the index and pane mode 2. The sync box
        // starts ticked, the blue (1420) and green (1421) fields are greyed, and the trackbar 1400
        // is enabled.
        ASSERT_TRUE(menu_command(kEditMenuCorrect, kCommands[c.kind]));
        ASSERT_EQ(g_edit_state.tool.kind, 10 + c.kind);
        EXPECT_EQ(g_edit_state.tool.pane_mode, 2);
        EXPECT_TRUE(checked(1440)) << "channels start together";
        EXPECT_FALSE(enabled(1420));
        EXPECT_FALSE(enabled(1421));
        EXPECT_TRUE(enabled(1400));
        // With sync on, typing into the red field sets all three channels. With sync off, the box
        // is unticked first, which enables the blue and green fields and greys the trackbar.
        if (c.sync) {
            set_field(1422, c.r);
        } else {
            click(1440);
            EXPECT_TRUE(enabled(1420));
            EXPECT_FALSE(enabled(1400)) << "the trackbar drives only synchronised channels";
            set_field(1420, c.b);
            set_field(1421, c.g);
            set_field(1422, c.r);
        }
        ASSERT_TRUE(wait_preview());
        // With sync on the kernel gets the red value three times. In the second case sync is off,
        // so brightness runs with -40, 17 and 90 on blue, green and red.
        const HarnessBitmap want = kernel_tone(source, c.kind, c.sync ? c.r : c.b, c.sync ? c.r : c.g, c.r);
        expect_same_image(preview_image(), want);
        EXPECT_EQ(current_image().rows, source.rows) << "the image itself waits for apply";

        // Apply (9000) closes the tool, writes the previewed result into the image and adds one
        // history step after the original-image entry.
        command(9000);
        EXPECT_EQ(g_edit_state.tool.kind, 0);
        expect_same_image(current_image(), want);
        EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", kNames[c.kind]}));

        HarnessBitmap saved;
        // Either path must give back the same pixels once the file is read again, so saving keeps
        // the kernel's bytes exactly.
        if (c.save_over) {
            ASSERT_TRUE(save_over());
            ASSERT_TRUE(harness_read_bmp(path, &saved));
        } else {
            const std::wstring copy = folder_ + L"\\saved" + std::to_wstring(n) + L".bmp";
            ASSERT_TRUE(save_as(copy));
            ASSERT_TRUE(harness_read_bmp(copy, &saved));
        }
        expect_same_image(saved, want);

        // Undo gives back the exact bytes of the image as loaded.
        command(8401);
        EXPECT_EQ(current_image().rows, source.rows);
        if (c.eight) expect_same_image(current_image(), source);
        // Any box raised while the window closes is answered No. pump_until then waits for the
        // frame to disappear and prints the texts of the boxes shown if it never does. The answer
        // goes back to IDOK for the next case.
        box_answer = IDNO;
        PostMessageW(frame(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(pump_until([this] { return frame() == nullptr; })) << testing::PrintToString(boxes);
        box_answer = IDOK;
    }
    // Across all cases, none of the boxes shown may carry this display-failure text.
    for (const std::wstring& text : boxes) EXPECT_NE(text, L"画像の表示に失敗しました。");
}

TEST_F(ToneToolsWin, CancelAndNeutralApplyLeaveImageAndHistoryAlone) {
    const HarnessBitmap source = harness_ramp24(9, 5);
    write_fixture(L"neutral.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"neutral.bmp"));

    // The brightness tool is opened, previewed at 80 and cancelled with 9001. Cancelling closes
    // the tool without touching the image or adding any history.
    command(8425);
    set_field(1422, 80);
    ASSERT_TRUE(wait_preview());
    command(9001);
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(current_image().rows, source.rows);
    EXPECT_TRUE(history_names().empty());

    // Values moved and moved back: neutral, no step.
    command(8424);
    set_field(1422, 30);
    set_field(1422, 0);
    ASSERT_TRUE(wait_preview());
    command(9000);
    EXPECT_EQ(current_image().rows, source.rows);
    EXPECT_TRUE(history_names().empty());
    EXPECT_EQ(g_edit_state.tool.pane_mode, 1);
}

TEST_F(ToneToolsWin, TypedValuesClampAndShowTheirClampOnlyWhenTheFieldLosesFocus) {
    const HarnessBitmap source = harness_ramp24(6, 4);
    write_fixture(L"clamp.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"clamp.bmp"));

    command(8425);  // brightness, -255..255
    // Accelerators stay suspended while the field has focus and come back when it loses focus.
    field_notification(1422, EN_SETFOCUS);
    EXPECT_TRUE(g_edit_state.tool.accelerators_suspended);
    // The typed 300 is outside the range. The preview already uses 255, but the field text is only
    // rewritten to 255 on EN_KILLFOCUS.
    set_field(1422, 300);
    ASSERT_TRUE(wait_preview());
    EXPECT_EQ(item_text(1422), L"300") << "the typed text stays while typing";
    expect_same_image(preview_image(), kernel_tone(source, 1, 255, 255, 255));
    field_notification(1422, EN_KILLFOCUS);
    EXPECT_FALSE(g_edit_state.tool.accelerators_suspended);
    EXPECT_EQ(item_text(1422), L"255");

    // Unticking 同期 keeps the synchronised values in all three fields.
    click(1440);
    EXPECT_EQ(field_value(1420), 255);
    EXPECT_EQ(field_value(1421), 255);
    // -999 in the blue field clamps to -255 for the preview, while green and red keep their 255.
    set_field_text(1420, L"-999");
    ASSERT_TRUE(wait_preview());
    expect_same_image(preview_image(), kernel_tone(source, 1, -255, 255, 255));
    command(9001);
}

// Ticking "同期" again after the channels were set apart puts the red value into the greyed
// green and blue fields, which then follow red: every field shows the value the preview applies.
TEST_F(ToneToolsWin, TickingSyncAgainShowsTheAppliedValueInEveryField) {
    const HarnessBitmap source = harness_ramp24(10, 6);
    write_fixture(L"resync.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"resync.bmp"));
    const struct {
        int kind;
        int b, g, r;
        int later;  // red from the trackbar afterwards
    } cases[] = {{0, -20, 15, 40, -35}, {1, -90, 30, 120, 200}, {2, 70, -10, -25, 55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        command(kCommands[c.kind]);
        ASSERT_EQ(g_edit_state.tool.kind, 10 + c.kind);
        // Unticking sync lets each channel take its own value. Ticking it again has to copy red
        // into blue and green, which the following checks read back.
        click(1440);
        set_field(1420, c.b);
        set_field(1421, c.g);
        set_field(1422, c.r);
        ASSERT_TRUE(wait_preview());
        click(1440);
        EXPECT_TRUE(checked(1440));
        EXPECT_FALSE(enabled(1420));
        EXPECT_FALSE(enabled(1421));
        ASSERT_TRUE(wait_preview());
        EXPECT_EQ(field_value(1420), c.r);
        EXPECT_EQ(field_value(1421), c.r);
        EXPECT_EQ(field_value(1422), c.r);
        // The trackbar position is read back directly and must also equal the red value.
        EXPECT_EQ(SendMessageW(panel_item(1400), TBM_GETPOS, 0, 0), c.r);
        expect_same_image(preview_image(), kernel_tone(source, c.kind, c.r, c.r, c.r));

        // With sync on, dragging the thumb writes its position into all three fields, and the
        // preview applies it to every channel.
        scroll_trackbar(1400, c.later, TB_THUMBTRACK);
        ASSERT_TRUE(wait_preview());
        EXPECT_EQ(field_value(1420), c.later);
        EXPECT_EQ(field_value(1421), c.later);
        EXPECT_EQ(field_value(1422), c.later);
        expect_same_image(preview_image(), kernel_tone(source, c.kind, c.later, c.later, c.later));
        // Each case cancels so the next case opens its tool on the unchanged image.
        command(9001);
        ASSERT_EQ(g_edit_state.tool.kind, 0);
    }
}

TEST_F(ToneToolsWin, TheTrackbarDrivesTheRedFieldWithSignedPositions) {
    const HarnessBitmap source = harness_ramp24(8, 3);
    write_fixture(L"track.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"track.bmp"));

    command(8426);  // contrast, -100..100
    scroll_trackbar(1400, -70, TB_THUMBTRACK);
    ASSERT_TRUE(wait_preview());
    // A negative position read as an unsigned 16-bit value would give 65466 instead of -70.
    EXPECT_EQ(field_value(1422), -70) << "a negative thumb position is not read as 65466";
    expect_same_image(preview_image(), kernel_tone(source, 2, -70, -70, -70));
    scroll_trackbar(1400, -45, TB_LINEDOWN);  // codes other than the thumb read the position
    ASSERT_TRUE(wait_preview());
    EXPECT_EQ(field_value(1422), -45);
    scroll_trackbar(1400, 90, TB_ENDTRACK);  // the end of a drag changes nothing
    ASSERT_TRUE(wait_preview());
    EXPECT_EQ(field_value(1422), -45);

    // The up-down's lower arrow steps the field down through negative values.
    HWND updown = panel_item(1432);
    ASSERT_NE(updown, nullptr);
    RECT r;
    GetClientRect(updown, &r);
    // A press and release near the bottom edge of the up-down land on its lower arrow. One step
    // takes -45 to -46, and the field and the up-down must then agree.
    SendMessageW(updown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, r.bottom - 2));
    SendMessageW(updown, WM_LBUTTONUP, 0, MAKELPARAM(r.right / 2, r.bottom - 2));
    ASSERT_TRUE(wait_preview());
    EXPECT_EQ(field_value(1422), -46);
    EXPECT_EQ(tool_updown_position(updown), -46);

    // The applied image must match contrast at -46, the last value the up-down set.
    command(9000);
    expect_same_image(current_image(), kernel_tone(source, 2, -46, -46, -46));
}

TEST_F(ToneToolsWin, InversionOfA24BitImageIsSavedAndInvertsTwiceBack) {
    const HarnessBitmap source = harness_ramp24(10, 6);
    const std::wstring path = write_fixture(L"invert.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"invert.bmp"));

    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8430));
    HarnessBitmap want = source;
    // Inversion maps each colour byte b to 255 - b across the 3 * width used bytes of each row,
    // leaving row padding alone.
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < 3 * source.width; ++x)
            want.rows[size_t(source.stride() * y + x)] =
                uint8_t(255 - source.rows[size_t(source.stride() * y + x)]);
    expect_same_image(current_image(), want);
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"階調反転"}));
    ASSERT_TRUE(save_over());
    HarnessBitmap saved;
    ASSERT_TRUE(harness_read_bmp(path, &saved));
    expect_same_image(saved, want);
    // A second inversion restores the source, since 255 - (255 - b) = b, and adds a third history
    // entry. A refused inversion must leave the count at 3.
    command(8430);
    EXPECT_EQ(current_image().rows, source.rows);

    // Refused while a tool is open.
    command(8424);
    command(8430);
    EXPECT_EQ(history_names().size(), 3u);
    command(9001);
}

TEST_F(ToneToolsWin, ASelectionLimitsToneAndInversionAt24Bits) {
    const HarnessBitmap source = harness_ramp24(10, 6);
    write_fixture(L"masked.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"masked.bmp"));
    // Left half selected, right half outside, one column half selected.
    std::vector<uint8_t> mask(size_t(source.width * source.height));
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x)
            mask[size_t(y * source.width + x)] = x < 4 ? 0 : x == 4 ? 128 : 255;
    // The window thread has to be idle before the selection is installed.
    sync();
    // The installed mask is a malloc'd copy, which leaves the vector for the reference kernel
    // calls below.
    auto* owned = static_cast<uint8_t*>(std::malloc(mask.size()));
    std::memcpy(owned, mask.data(), mask.size());
    ASSERT_TRUE(install_edit_selection(owned));  // the window's thread is idle in its loop

    command(8425);
    set_field(1422, 90);
    ASSERT_TRUE(wait_preview());
    command(9000);
    const HarnessBitmap brightened = kernel_tone(source, 1, 90, 90, 90, &mask);
    expect_same_image(current_image(), brightened);
    // Unmasked brightness must differ from the masked result; otherwise this test could not tell
    // whether the mask was applied at all.
    EXPECT_NE(brightened.rows, kernel_tone(source, 1, 90, 90, 90).rows) << "the mask must matter here";
    EXPECT_NE(edit_selection_mask(), nullptr) << "a result of the same size keeps the selection";

    command(8430);
    static BlendTable blend;
    HarnessBitmap inverted = brightened;
    // The expected inversion runs the kernel on the brightened rows with the same mask.
    AdjustContext c;
    set_adjust_image(&c, source.width, source.height, 24, brightened.rows.data(), inverted.rows.data(),
                     mask.data(), nullptr, nullptr);
    c.blend = build_blend_table(blend);
    invert_colours_rgb(&c);
    expect_same_image(current_image(), inverted);
    // Byte 27 is the first byte of pixel 9 in row 0, at 3 bytes per pixel, where the mask byte is
    // 255.
    EXPECT_EQ(current_image().rows[size_t(3 * 9)], brightened.rows[size_t(3 * 9)]) << "outside stays";
}

TEST_F(ToneToolsWin, InversionOfAPaletteImageChangesOnlyThePalette) {
    const HarnessBitmap source = harness_palette8(11, 4);
    const std::wstring path = write_fixture(L"invert8.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"invert8.bmp"));
    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8430));
    const HarnessBitmap got = current_image();
    EXPECT_EQ(got.bits, 8);
    // For an 8-bit image the index rows stay the same, and only the three colour bytes of each
    // palette entry become 255 - b.
    EXPECT_EQ(got.rows, source.rows);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got.palette[4 * i + k], uint8_t(255 - source.palette[4 * i + k]));
    HarnessBitmap saved;
    ASSERT_TRUE(save_over());
    ASSERT_TRUE(harness_read_bmp(path, &saved));
    // Saving onto the file keeps the inverted palette exactly.
    expect_same_image(saved, got);
}

}  // namespace
