// The colour adjustment tools and equalize in the running edit window under Wine, opened from a
// view on files the test wrote: the menu command, the panel, apply, save, and the saved pixels
// against the colour kernels' own output on the same values; the settings they read from and
// write to the settings file on disk.
#include <windows.h>
#include <gtest/gtest.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imagewin/edit_menus.h"
#include "imagewin/edit_window_state.h"
#include "kernels/colour_adjust.h"
#include "kernels/colour_model.h"
#include "kernels/lookup_tables.h"
#include "loading/browser_load.h"
#include "loading/reader_display_options.h"
#include "shell/launch.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tests/imagewin/menu_readback_win.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/colour_adjust_tools.h"
#include "tools/colour_tools.h"
#include "tools/histogram_tool.h"
#include "tools/tone_tools.h"
#include "tools/tool_framework.h"

namespace {

// The tables every kernel run below shares, built once.
struct KernelTables {
    // gamma stays zero until the shadow/highlight kernel fills it through build_gamma_curves.
    // squares is rebuilt by build_context_squares_table for each context, and hsl is installed per
    // context in kernel_result.
    std::vector<uint8_t> blend = std::vector<uint8_t>(kBlendTableSize);
    std::vector<uint8_t> gamma = std::vector<uint8_t>(kGammaCurvesSize);
    int32_t squares[kSquaresTableSize] = {};
    HslTables hsl;
    LuminanceTables luminance;
};

// Built on the first call and kept for the life of the process, so every kernel run, and every
// lambda that reaches tables().luminance, shares one blend table and one set of luminance tables.
KernelTables& tables() {
    static KernelTables* t = [] {
        auto* k = new KernelTables;
        build_blend_table(k->blend.data());
        build_luminance_tables(&k->luminance);
        return k;
    }();
    return *t;
}

using KernelRun = std::function<void(AdjustContext*, bool eight)>;

// What the kernels make of `source`: the pixels of a 24-bit image, the palette of an 8-bit one.
HarnessBitmap kernel_result(const HarnessBitmap& source, const KernelRun& run) {
    // out starts as a copy of source, so it has the same size, rows and palette. The context reads
    // from source and writes into out. An 8-bit run goes to a palette kernel, which leaves the
    // copied index rows as they are.
    KernelTables& t = tables();
    HarnessBitmap out = source;
    auto c = std::make_unique<AdjustContext>();
    set_adjust_image(c.get(), source.width, source.height, source.bits, source.rows.data(), out.rows.data(),
                     nullptr, source.palette.empty() ? nullptr : source.palette.data(),
                     out.palette.empty() ? nullptr : out.palette.data());
    // The blend table, the HSL tables and the squares table are all set on the context before run,
    // since the kernels read them through it.
    c->blend = t.blend.data();
    install_hsl_tables_for_adjust(&t.hsl, c.get());
    build_context_squares_table(t.squares, c.get());
    run(c.get(), source.bits == 8);
    return out;
}

// An 8-bit image through its palette, as 24-bit rows.
HarnessBitmap expanded24(const HarnessBitmap& source) {
    // A 24-bit image is returned as it is. An 8-bit one becomes 24-bit by copying the first three
    // palette bytes of each pixel's index; for example, index 5 takes palette bytes 20 to 22, and
    // the fourth byte is dropped.
    if (source.bits == 24) return source;
    HarnessBitmap out;
    out.width = source.width;
    out.height = source.height;
    out.bits = 24;
    // Rows are zeroed first, so the pad bytes at the end of each row are 0.
    out.rows.assign(size_t(out.stride() * out.height), 0);
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x) {
            const uint8_t index = source.rows[size_t(source.stride() * y + x)];
            std::memcpy(&out.rows[size_t(out.stride() * y + 3 * x)], &source.palette[4 * index], 3);
        }
    return out;
}

// Equalize only has a 24-bit kernel, so an 8-bit source is expanded first. The window does the
// same: an 8-bit image comes out of equalize as a 24-bit one.
HarnessBitmap kernel_equalize(const HarnessBitmap& source) {
    const HarnessBitmap wide = expanded24(source);
    return kernel_result(wide, [](AdjustContext* c, bool) { equalize_rgb(c); });
}

// Palettes compare on their colour bytes; the fourth byte is not the kernels'.
void expect_same_image(const HarnessBitmap& got, const HarnessBitmap& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.bits, want.bits);
    ASSERT_EQ(got.rows.size(), want.rows.size());
    // Only width × bits / 8 bytes of each row are compared, whatever padding stride() adds; for
    // example, 39 bytes for a 24-bit image 13 pixels wide.
    const int64_t used = int64_t(got.width) * got.bits / 8;
    for (int32_t y = 0; y < got.height; ++y) {
        const int64_t row = got.stride() * y;
        ASSERT_EQ(std::memcmp(got.rows.data() + row, want.rows.data() + row, size_t(used)), 0) << "row " << y;
    }
    if (got.bits == 8) {
        ASSERT_EQ(got.palette.size(), 1024u);
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(got.palette[4 * i + k], want.palette[4 * i + k]) << i << "/" << k;
    }
}

// A stricter check than expect_same_image: whole rows including padding, and all four bytes of
// each palette entry for 8-bit images. It gives a yes/no answer for checks that expect either a
// match or a difference.
bool same_image(const HarnessBitmap& a, const HarnessBitmap& b) {
    return a.bits == b.bits && a.rows == b.rows && (a.bits == 24 || a.palette == b.palette);
}

// Runs the edit window with only the colour adjustment tools registered. Each test starts from an
// empty settings file in folder_, with g_shell.settings_path pointing at it until TearDown clears
// it.
class ColourAdjustToolsWin : public EditToolHarness {
public:
    // What the cases' drive routines use.
    using EditToolHarness::click;
    using EditToolHarness::scroll_trackbar;
    using EditToolHarness::set_field;

protected:
    void fill_tools(EditToolTable* tools) override { register_colour_adjust_tools(tools); }

    void SetUp() override {
        EditToolHarness::SetUp();
        // The settings file is written empty before the shell is pointed at it, so every tool
        // opens on its defaults whatever an earlier test stored.
        settings_ = folder_ + L"\\Pexaron.ini";
        SettingsFileBuilder empty;
        write_settings(empty);
        // lstrcpynW truncates to MAX_PATH and always terminates the string.
        lstrcpynW(g_shell.settings_path, settings_.c_str(), MAX_PATH);
    }
    void TearDown() override {
        // Cleared before the base teardown, so nothing after this test writes into a file in the
        // test's folder.
        g_shell.settings_path[0] = 0;
        EditToolHarness::TearDown();
    }

    void write_settings(SettingsFileBuilder& file) {
        // Each wchar_t is widened into a char16_t, which keeps the path as it is where both are 16
        // bits wide.
        const std::u16string path(settings_.begin(), settings_.end());
        ASSERT_TRUE(write_bytes(path, file.bytes()));
    }
    // A slot's integer in the settings file on disk.
    int32_t stored_slot(int slot) {
        std::vector<uint8_t> bytes;
        const std::u16string path(settings_.begin(), settings_.end());
        if (!read_bytes(path, &bytes) || bytes.size() < 4004) return -1;
        if (le32_at(bytes, 4 + 8 * slot) != 1) return -1;
        return int32_t(le32_at(bytes, 8 + 8 * slot));
    }

public:
    // A colour box clicked: the chooser answers with `rgb`.
    void choose_in_box(int id, uint8_t r, uint8_t g, uint8_t b) {
        chooser_accepts = true;
        chooser_rgb[0] = r;
        chooser_rgb[1] = g;
        chooser_rgb[2] = b;
        HWND box = panel_item(id);
        ASSERT_NE(box, nullptr);
        SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        sync();
        chooser_accepts = false;
    }

protected:
    // Any message box the window raises while closing is answered with IDNO, and IDOK is restored
    // for later boxes. The pump waits for both the frame and the window's thread to be gone.
    void close_window() {
        // Answered before the close is posted: the window's thread may ask at once.
        box_answer = IDNO;
        PostMessageW(frame(), WM_CLOSE, 0, 0);
        // The window's thread has ended too (its 170 handled), or the next open is refused.
        ASSERT_TRUE(pump_until([this] { return frame() == nullptr && !image_window_running(); }));
        box_answer = IDOK;
    }

    std::wstring settings_;
};

// command is the menu command that opens the tool; kind is the g_edit_state.tool.kind it must set;
// step is the history name the apply adds; kernel applies the same values that drive sets through
// the panel.
struct ToolCase {
    const char* what;
    int command;
    int kind;
    std::u16string step;
    // Sets the panel's values as a user does.
    std::function<void(ColourAdjustToolsWin*)> drive;
    KernelRun kernel;
};

// Each drive sets its values through the panel's controls, and its kernel passes the same numbers
// to the colour kernels, taking the palette variant when eight is true. In the first case, the
// values typed after each of the three radios reach the kernel in the same order: 40, -30, 60.
std::vector<ToolCase> tool_cases() {
    return {
        {"hue/saturation", 8428, 14, u"色相/彩度",
         [](ColourAdjustToolsWin* t) {
             t->click(1500);
             t->set_field(1521, 40);
             t->click(1501);
             t->set_field(1521, -30);
             t->click(1502);
             t->set_field(1521, 60);
         },
         [](AdjustContext* c, bool eight) {
             if (eight)
                 apply_hue_saturation_palette(c, 40, -30, 60);
             else
                 apply_hue_saturation_rgb(c, 40, -30, 60);
         }},
        {"hue/saturation in a colour range", 8428, 14, u"色相/彩度",
         [](ColourAdjustToolsWin* t) {
             // The reference colour goes into box 1531, the range 90 into field 1533, and 1530
             // switches the colour range on. The kernel mirrors this by setting a falloff of 90
             // before the in-range apply, with the same reference bytes.
             t->choose_in_box(1531, 200, 60, 90);
             t->set_field(1533, 90);
             t->click(1530);
             t->click(1500);
             t->scroll_trackbar(1520, -120);
         },
         [](AdjustContext* c, bool eight) {
             const uint8_t reference[3] = {200, 60, 90};
             set_range_falloff(90, c);
             if (eight)
                 apply_hue_saturation_in_range_palette(c, -120, 0, 0, reference);
             else
                 apply_hue_saturation_in_range_rgb(c, -120, 0, 0, reference);
         }},
        {"colour replace", 8429, 15, u"色の置き換え",
         [](ColourAdjustToolsWin* t) {
             // Boxes 1601 and 1631 take the source and target colours, field 1621 the range, and
             // trackbar 1650 the strength. The kernel sets a falloff of 110 and replaces with
             // strength 180.
             t->choose_in_box(1601, 30, 200, 120);
             t->choose_in_box(1631, 250, 10, 10);
             t->set_field(1621, 110);
             t->scroll_trackbar(1650, 180);
         },
         [](AdjustContext* c, bool eight) {
             const uint8_t source[3] = {30, 200, 120};
             const uint8_t target[3] = {250, 10, 10};
             set_range_falloff(110, c);
             if (eight)
                 replace_colour_palette(c, 180, source, target);
             else
                 replace_colour_rgb(c, 180, source, target);
         }},
        {"shadow/highlight", 8423, 9, u"明暗域補正",
         [](ColourAdjustToolsWin* t) {
             t->set_field(2402, 30);
             t->scroll_trackbar(2411, 20);
         },
         [](AdjustContext* c, bool eight) {
             // This kernel needs the gamma curves and the default range falloff on the context
             // before it runs, which kernel_result does not set up.
             c->gamma = build_gamma_curves(tables().gamma.data());
             set_default_range_falloff(c);
             if (eight)
                 apply_shadow_highlight_palette(c, 30, 20);
             else
                 apply_shadow_highlight_rgb(c, 30, 20);
         }},
        {"posterize", 8446, 24, u"ポスタリゼーション", [](ColourAdjustToolsWin* t) { t->set_field(2501, 4); },
         [](AdjustContext* c, bool eight) {
             uint8_t table[256];
             if (eight)
                 apply_posterize_palette(c, 4, table);
             else
                 apply_posterize_rgb(c, 4, table);
         }},
        {"colour filter", 8441, 20, u"カラーフィルタ",
         [](ColourAdjustToolsWin* t) {
             // Density 180, then the third filter radio and the matching colour box. Only the
             // chosen colour reaches the kernel.
             t->set_field(2801, 180);
             t->click(2822);
             t->choose_in_box(2832, 40, 90, 220);
         },
         [](AdjustContext* c, bool eight) {
             const uint8_t colour[3] = {40, 90, 220};
             if (eight)
                 apply_colour_filter_palette(c, &tables().luminance, 180, colour);
             else
                 apply_colour_filter_rgb(c, &tables().luminance, 180, colour);
         }},
        {"colour balance", 8427, 13, u"カラーバランス",
         [](ColourAdjustToolsWin* t) {
             // Balance takes two values typed into fields and one set by scrolling a trackbar; the
             // kernel receives them in order as -60, 40, 100.
             t->set_field(2920, -60);
             t->scroll_trackbar(2911, 40);
             t->set_field(2922, 100);
         },
         [](AdjustContext* c, bool eight) {
             if (eight)
                 apply_colour_balance_palette(c, &tables().luminance, -60, 40, 100);
             else
                 apply_colour_balance_rgb(c, &tables().luminance, -60, 40, 100);
         }},
    };
}

// For every tool case at 24 and 8 bits, the test opens a fresh fixture and checks the preview
// against the kernel while the image itself stays untouched. It then applies, checks the image and
// the history, saves, reads the saved file back, steps back with 8401 and closes the window.
TEST_F(ColourAdjustToolsWin, EachToolAppliedAndSavedMatchesTheKernelAt24And8Bits) {
    // Registered, their menu items and buttons are live.
    for (const int kind : {9, 13, 14, 15, 20, 24})
        EXPECT_EQ(missing_edit_tool_kinds() & (1u << kind), 0u) << kind;
    EXPECT_EQ(missing_edit_one_shots() & (1u << edit_one_shot_index(8422)), 0u);
    int n = 0;
    for (const ToolCase& tc : tool_cases()) {
        for (const bool eight : {false, true}) {
            SCOPED_TRACE(std::string(tc.what) + (eight ? " 8-bit" : " 24-bit"));
            // n is incremented here, before the save below, so runs alternate: odd n saves over
            // the fixture and even n saves a copy. Each case is therefore saved once each way
            // across its two bit depths.
            const std::wstring name = L"adjust" + std::to_wstring(n++) + L".bmp";
            const HarnessBitmap source = eight ? harness_palette8(13, 7) : harness_ramp24(13, 7);
            const std::wstring path = write_fixture(name, source);
            ASSERT_TRUE(open_in_edit_window(name));

            // Commands above 8440 live on the processing menu and the rest on the correction menu.
            ASSERT_TRUE(menu_command(tc.command > 8440 ? kEditMenuProcess : kEditMenuCorrect, tc.command));
            ASSERT_EQ(g_edit_state.tool.kind, tc.kind);
            EXPECT_EQ(g_edit_state.tool.pane_mode, 2);
            tc.drive(this);
            ASSERT_TRUE(wait_preview());
            const HarnessBitmap want = kernel_result(source, tc.kernel);
            // If the chosen values left the image as it was, the comparisons that follow would
            // prove nothing.
            ASSERT_FALSE(same_image(want, source)) << "the values change the image";
            expect_same_image(preview_image(), want);
            EXPECT_TRUE(same_image(current_image(), source)) << "the image itself waits for apply";

            command(9000);
            EXPECT_EQ(g_edit_state.tool.kind, 0);
            expect_same_image(current_image(), want);
            // After the apply, the history holds exactly the original image and this tool's step.
            EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", tc.step}));

            HarnessBitmap saved;
            if (n % 2) {
                ASSERT_TRUE(save_over());
                ASSERT_TRUE(harness_read_bmp(path, &saved));
            } else {
                const std::wstring copy = folder_ + L"\\saved" + std::to_wstring(n) + L".bmp";
                ASSERT_TRUE(save_as(copy));
                ASSERT_TRUE(harness_read_bmp(copy, &saved));
            }
            expect_same_image(saved, want);

            // Stepping back must restore the source exactly, both pixels and palette.
            command(8401);
            expect_same_image(current_image(), source);
            close_window();
        }
    }
    // boxes holds the texts of the message boxes the window raised; no run may have reported a
    // failure to show the image.
    for (const std::wstring& text : boxes) EXPECT_NE(text, L"画像の表示に失敗しました。");
}

// For each tool, cancelling after a change, and applying with the value moved back to neutral,
// must both leave the image and the history empty of steps. Posterize is checked separately at the
// end because it has no neutral value.
TEST_F(ColourAdjustToolsWin, CancelAndNeutralApplyLeaveImageAndHistoryAlone) {
    const HarnessBitmap source = harness_ramp24(9, 5);
    write_fixture(L"neutral.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"neutral.bmp"));

    struct Neutral {
        int command;
        int field;
        // changed and neutral both go into field, the one control each case drives.
        int changed;  // a value that changes the image
        int neutral;  // and one that does not
    } const cases[] = {
        {8428, 1521, 80, 0},  {8429, 1651, 90, 0},  {8423, 2402, 25, 0},
        {8441, 2801, 150, 0}, {8427, 2921, -70, 0},
    };
    for (const Neutral& c : cases) {
        SCOPED_TRACE(c.command);
        // Cancel after a change.
        command(c.command);
        ASSERT_NE(g_edit_state.tool.kind, 0);
        set_field(c.field, c.changed);
        ASSERT_TRUE(wait_preview());
        // Shows the changed value really reached the preview, so the cancel has something to undo.
        EXPECT_FALSE(same_image(preview_image(), source));
        command(9001);
        EXPECT_EQ(g_edit_state.tool.kind, 0);
        EXPECT_TRUE(same_image(current_image(), source));
        EXPECT_TRUE(history_names().empty());
        // Closing the tool puts the pane mode back from the tool's 2 to 1.
        EXPECT_EQ(g_edit_state.tool.pane_mode, 1);

        // Apply with the value moved back: no step.
        command(c.command);
        set_field(c.field, c.changed);
        // The field goes to the changing value first, so the tool has seen a change before it
        // returns to neutral; the apply must still add no step.
        set_field(c.field, c.neutral);
        ASSERT_TRUE(wait_preview());
        command(9000);
        EXPECT_EQ(g_edit_state.tool.kind, 0);
        EXPECT_TRUE(same_image(current_image(), source));
        EXPECT_TRUE(history_names().empty());
    }

    // Posterize commits even untouched; cancelled it leaves nothing.
    command(8446);
    ASSERT_TRUE(wait_preview());
    command(9001);
    EXPECT_TRUE(same_image(current_image(), source));
    EXPECT_TRUE(history_names().empty());
    command(8446);
    ASSERT_TRUE(wait_preview());
    command(9000);
    // With nothing touched, the apply uses 5 levels, the settings default.
    expect_same_image(current_image(), kernel_result(source, [](AdjustContext* c, bool) {
                          uint8_t table[256];
                          apply_posterize_rgb(c, 5, table);
                      }));
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"ポスタリゼーション"}));
    close_window();
}

// Checks that typed values are clamped both for the preview and in the field once focus leaves,
// that accelerators are suspended only while a field has focus, that balance trackbars give
// negative positions, and that an immediate apply commits the typed value.
TEST_F(ColourAdjustToolsWin, TypedValuesClampAndTrackbarsGiveSignedPositions) {
    const HarnessBitmap source = harness_ramp24(7, 4);
    write_fixture(L"clamp.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"clamp.bmp"));

    command(8446);
    // Posterize levels run 2..32, so 1 becomes 2 and 40 becomes 32. The preview already uses the
    // clamped number; the field shows it only after EN_KILLFOCUS.
    for (const auto& typed : {std::pair<int, int>{1, 2}, {40, 32}}) {
        field_notification(2501, EN_SETFOCUS);
        EXPECT_TRUE(g_edit_state.tool.accelerators_suspended);
        set_field(2501, typed.first);
        ASSERT_TRUE(wait_preview());
        expect_same_image(preview_image(), kernel_result(source, [&](AdjustContext* c, bool) {
                              uint8_t table[256];
                              apply_posterize_rgb(c, typed.second, table);
                          }));
        field_notification(2501, EN_KILLFOCUS);
        EXPECT_FALSE(g_edit_state.tool.accelerators_suspended);
        EXPECT_EQ(field_value(2501), typed.second);
    }
    command(9001);

    // The shadow field takes 60 while typed, but its range ends at 50, which is what it shows once
    // focus leaves.
    command(8423);
    set_field(2402, 60);
    ASSERT_TRUE(wait_preview());
    field_notification(2402, EN_KILLFOCUS);
    EXPECT_EQ(field_value(2402), 50);
    command(9001);

    // The balance bars run below zero: a drag to the far left writes -255 into the edit.
    command(8427);
    // Balance opens at zero on every bar, so its first preview is the source.
    EXPECT_TRUE(same_image(preview_image(), source)) << "balance opens on the unchanged image";
    scroll_trackbar(2912, -255);
    EXPECT_EQ(field_value(2922), -255);
    // A thumb-position message writes the signed position as well, not only the drag.
    scroll_trackbar(2910, -17, TB_THUMBPOSITION);
    EXPECT_EQ(field_value(2920), -17);
    ASSERT_TRUE(wait_preview());
    expect_same_image(preview_image(), kernel_result(source, [](AdjustContext* c, bool) {
                          apply_colour_balance_rgb(c, &tables().luminance, -17, 0, -255);
                      }));
    command(9001);

    // A value typed and applied at once is what is committed, whatever the preview showed.
    command(8427);
    // No wait_preview before the apply, so the commit must use 77 even if the worker had not
    // finished a preview with it.
    set_field(2921, 77);
    command(9000);
    expect_same_image(current_image(), kernel_result(source, [](AdjustContext* c, bool) {
                          apply_colour_balance_rgb(c, &tables().luminance, 0, 77, 0);
                      }));
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"カラーバランス"}));
    close_window();
}

// Each hue/saturation radio keeps its own value. Switching swaps the field, the trackbar's range
// and its position, but asks for no recompute: both the requested generation and the recompute
// count stay the same.
TEST_F(ColourAdjustToolsWin, RadiosSwitchValuesWithoutARecomputeAndKeepTheirChoice) {
    const HarnessBitmap source = harness_ramp24(6, 3);
    write_fixture(L"radio.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"radio.bmp"));
    command(8428);
    EXPECT_TRUE(checked(1502)) << "saturation is chosen at first";
    set_field(1521, 200);
    ASSERT_TRUE(wait_preview());
    const uint32_t recomputes = tool_recompute_count();
    const uint32_t requested = tool_requested_generation();

    click(1500);
    // The hue was never set, so it reads 0.
    EXPECT_EQ(field_value(1521), 0);
    EXPECT_EQ(SendMessageW(panel_item(1520), TBM_GETRANGEMIN, 0, 0), -180);
    EXPECT_EQ(SendMessageW(panel_item(1520), TBM_GETRANGEMAX, 0, 0), 180);
    click(1502);
    EXPECT_EQ(field_value(1521), 200);
    EXPECT_EQ(SendMessageW(panel_item(1520), TBM_GETRANGEMIN, 0, 0), -255);
    EXPECT_EQ(SendMessageW(panel_item(1520), TBM_GETPOS, 0, 0), 200);
    EXPECT_EQ(tool_requested_generation(), requested);
    EXPECT_EQ(tool_recompute_count(), recomputes);

    // A reference colour chosen while 色域指定 is off is kept, and the image shows the values
    // without a range.
    choose_in_box(1531, 10, 20, 30);
    ASSERT_TRUE(wait_preview());
    expect_same_image(preview_image(), kernel_result(source, [](AdjustContext* c, bool) {
                          apply_hue_saturation_rgb(c, 0, 0, 200);
                      }));
    command(9001);
    // The cancel still writes the settings. Colours pack as R | G << 8 | B << 16, so (10, 20, 30)
    // gives 0x0A | 0x14 << 8 | 0x1E << 16 = 0x1E140A.
    EXPECT_EQ(stored_slot(303), 0x1E140A);

    // Colour filter without density: another filter colour asks for no preview.
    command(8441);
    set_field(2801, 0);
    ASSERT_TRUE(wait_preview());
    // At density 0 the filter changes nothing, so picking another colour must ask for no new
    // preview.
    const uint32_t before = tool_requested_generation();
    click(2823);
    EXPECT_TRUE(checked(2823));
    EXPECT_EQ(tool_requested_generation(), before);
    command(9000);
    EXPECT_TRUE(history_names().empty());
    // The radio 2823 is stored as index 3, and 2820 is index 0.
    EXPECT_EQ(stored_slot(311), 3);
    close_window();
}

// Picks a reference colour from the view while the colour range is off. The pick ends pick mode
// and returns the pane mode to 2, but asks for no recompute and leaves the preview alone; the
// colour is still stored in slot 303 when the tool is cancelled.
TEST_F(ColourAdjustToolsWin, AHueSaturationPickWithoutAColourRangeKeepsThePreviewButNotTheColour) {
    const HarnessBitmap source = harness_ramp24(30, 20);
    write_fixture(L"huepick.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"huepick.bmp"));
    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8428));
    set_field(1521, 90);
    ASSERT_TRUE(wait_preview());
    const HarnessBitmap before = preview_image();
    const uint32_t requested = tool_requested_generation();

    click(1532);
    ASSERT_TRUE(g_edit_state.tool.pick_mode);
    HWND pane = first_view_pane();
    RECT client;
    GetClientRect(pane, &client);
    // A point at the middle of the pane's client area. The mouse moves there before the press, so
    // a pick tracking the pointer has a position.
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    SendMessageW(pane, WM_MOUSEMOVE, 0, middle);
    SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    SendMessageW(pane, WM_LBUTTONUP, 0, middle);
    sync();
    EXPECT_FALSE(g_edit_state.tool.pick_mode);
    EXPECT_EQ(g_edit_state.tool.pane_mode, 2);
    uint8_t picked[3];
    std::memcpy(picked, g_edit_state.tool.picked, 3);
    EXPECT_EQ(tool_requested_generation(), requested) << "no range in use: nothing to recompute";
    expect_same_image(preview_image(), before);
    command(9001);
    EXPECT_EQ(stored_slot(303), picked[0] | picked[1] << 8 | picked[2] << 16);
    // A default white result would mean nothing was picked.
    EXPECT_NE(stored_slot(303), 0xFFFFFF) << "the picked colour is not the default white";
    close_window();
}

// Picks the target colour from the view and checks the preview uses it. A second pick, for the
// source colour, is ended by a right click and must leave the source colour at its default.
TEST_F(ColourAdjustToolsWin, APickedColourIsTakenAndACancelledPickKeepsTheOldOne) {
    const HarnessBitmap source = harness_ramp24(40, 30);
    write_fixture(L"pick.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"pick.bmp"));
    command(8429);
    set_field(1621, 40);
    ASSERT_TRUE(wait_preview());

    // "Pic" beside OUT, then a press on the middle of the shown image.
    click(1632);
    ASSERT_TRUE(g_edit_state.tool.pick_mode);
    HWND pane = first_view_pane();
    RECT client;
    GetClientRect(pane, &client);
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    SendMessageW(pane, WM_MOUSEMOVE, 0, middle);
    SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    SendMessageW(pane, WM_LBUTTONUP, 0, middle);
    sync();
    EXPECT_FALSE(g_edit_state.tool.pick_mode);
    EXPECT_EQ(g_edit_state.tool.pane_mode, 2) << "the pick gives the tool's pane mode back";
    uint8_t picked[3];
    std::memcpy(picked, g_edit_state.tool.picked, 3);
    ASSERT_TRUE(wait_preview());
    const auto replaced = [&](const uint8_t* from, const uint8_t* to) {
        return kernel_result(source, [&](AdjustContext* c, bool) {
            set_range_falloff(40, c);
            replace_colour_rgb(c, 100, from, to);
        });
    };
    // The default source slot 0xFFA060, split as R 96, G 160, B 255.
    const uint8_t default_source[3] = {96, 160, 255};
    expect_same_image(preview_image(), replaced(default_source, picked));

    // A pick for IN ended by a right click keeps the colour it had.
    click(1602);
    ASSERT_TRUE(g_edit_state.tool.pick_mode);
    SendMessageW(pane, WM_MOUSEMOVE, 0, MAKELPARAM(client.right / 2 + 3, client.bottom / 2 + 2));
    SendMessageW(pane, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(client.right / 2 + 3, client.bottom / 2 + 2));
    SendMessageW(pane, WM_RBUTTONUP, 0, MAKELPARAM(client.right / 2 + 3, client.bottom / 2 + 2));
    sync();
    EXPECT_FALSE(g_edit_state.tool.pick_mode);
    ASSERT_TRUE(wait_preview());
    expect_same_image(preview_image(), replaced(default_source, picked));
    command(9001);
    // The source slot keeps its default; the target slot holds the picked colour, packed R | G <<
    // 8 | B << 16.
    EXPECT_EQ(stored_slot(305), 0xFFA060);
    EXPECT_EQ(stored_slot(306), picked[0] | picked[1] << 8 | picked[2] << 16);
    close_window();
}

// The snapshot lists the threads of every process, so only those owned by this process are
// counted. Returns -1 when the snapshot fails.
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

// Wine keeps no count of GDI objects; a DIB section takes address space instead.
int64_t used_address_space() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return int64_t(status.ullTotalVirtual - status.ullAvailVirtual);
}

// Fifty cycles run on a 1000×800 image. Cycle i opens tool i % 6, sets its field to 20 + i % 7,
// then cancels when i is even, or applies and steps back when i is odd. The thread count must
// return to its baseline, and address space may grow by less than 6 << 20 bytes (6 MiB).
TEST_F(ColourAdjustToolsWin, FiftyOpenAndCloseCyclesLeaveNoThreadOrBitmapBehind) {
    const HarnessBitmap source = harness_ramp24(1000, 800);
    write_fixture(L"cycles.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"cycles.bmp"));
    const int commands[] = {8428, 8429, 8423, 8446, 8441, 8427};
    const int fields[] = {1521, 1651, 2402, 2501, 2801, 2920};
    // One cycle first, so that what the first use of a control class makes is not counted.
    command(8446);
    ASSERT_TRUE(wait_preview());
    command(9001);
    const int threads = thread_count();
    const int64_t used = used_address_space();
    // The edit window runs on its own thread, so the baseline count has at least two threads.
    ASSERT_GT(threads, 1);
    for (int i = 0; i < 50; ++i) {
        command(commands[i % 6]);
        ASSERT_NE(g_edit_state.tool.kind, 0) << i;
        set_field(fields[i % 6], 20 + i % 7);
        ASSERT_TRUE(wait_preview());
        command(i % 2 ? 9000 : 9001);
        ASSERT_EQ(g_edit_state.tool.kind, 0);
        if (i % 2) command(8401);  // the applied image goes back, the steps stay few
    }
    EXPECT_EQ(thread_count(), threads);
    // Each cycle makes a 2.4 MB result bitmap: even the eight of one tool kept would take 19 MB.
    EXPECT_LT(used_address_space() - used, 6 << 20) << "no result bitmap is kept";
    expect_same_image(current_image(), source);
    close_window();
}

// Out-of-range stored values are clamped on the way in: 309 = 1 gives 2, 311 = 9 gives 0, 310 =
// 999 gives 255, 307 = -5 gives 0, 308 = 4000 gives 255, 302 = 7 gives 2. Closing a tool writes
// the clamped values back to the file.
TEST_F(ColourAdjustToolsWin, SettingsComeFromTheFileClampedAndGoBackOnClose) {
    SettingsFileBuilder file;
    file.integer(309, 1).integer(311, 9).integer(310, 999).integer(307, -5).integer(308, 4000).integer(302,
                                                                                                       7);
    write_settings(file);
    const HarnessBitmap source = harness_ramp24(8, 4);
    write_fixture(L"slots.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"slots.bmp"));

    command(8446);
    EXPECT_EQ(field_value(2501), 2);
    ASSERT_TRUE(wait_preview());
    command(9001);
    EXPECT_EQ(stored_slot(309), 2);

    command(8441);
    EXPECT_EQ(field_value(2801), 255);
    EXPECT_TRUE(checked(2820)) << "an index past the buttons reads as the first";
    // Box 2831 is the second filter colour, slot 313; (1, 2, 3) packs as 0x030201. Choosing it
    // does not move the radio, which stays at index 0.
    choose_in_box(2831, 1, 2, 3);
    ASSERT_TRUE(wait_preview());
    command(9001);
    EXPECT_EQ(stored_slot(311), 0);
    EXPECT_EQ(stored_slot(313), 0x030201) << "a chosen colour stays for the next use";

    command(8429);
    EXPECT_EQ(field_value(1621), 0);
    EXPECT_EQ(field_value(1651), 255);
    ASSERT_TRUE(wait_preview());
    // The default colours over a range of 0: only pixels of exactly the source colour move.
    expect_same_image(preview_image(), kernel_result(source, [](AdjustContext* c, bool) {
                          const uint8_t from[3] = {96, 160, 255};
                          const uint8_t to[3] = {255, 0, 128};
                          set_range_falloff(0, c);
                          replace_colour_rgb(c, 255, from, to);
                      }));
    command(9001);
    EXPECT_EQ(stored_slot(305), 0xFFA060);
    EXPECT_EQ(stored_slot(306), 0x8000FF);

    command(8428);
    EXPECT_TRUE(checked(1502));
    command(9001);
    EXPECT_EQ(stored_slot(302), 2);
    close_window();
}

// Equalize is a one-shot: it applies at once with no panel, turns an 8-bit image into a 24-bit
// one, and must match the kernel both in the window and in the saved file. An image whose pixels
// all share one luma must come back untouched, with no step and no question when the window
// closes.
TEST_F(ColourAdjustToolsWin, EqualizeMakesOneStepAndLeavesAnImageOfOneLumaAlone) {
    for (const bool eight : {false, true}) {
        SCOPED_TRACE(eight ? "8-bit" : "24-bit");
        const std::wstring name = eight ? L"eq8.bmp" : L"eq24.bmp";
        const HarnessBitmap source = eight ? harness_palette8(11, 6) : harness_ramp24(11, 6);
        const std::wstring path = write_fixture(name, source);
        ASSERT_TRUE(open_in_edit_window(name));
        ASSERT_TRUE(menu_command(kEditMenuCorrect, 8422));
        const HarnessBitmap want = kernel_equalize(source);
        expect_same_image(current_image(), want);
        EXPECT_EQ(current_image().bits, 24) << "an 8-bit image becomes a 24-bit one";
        EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"イコライズ(平均化)"}));
        ASSERT_TRUE(save_over());
        HarnessBitmap saved;
        ASSERT_TRUE(harness_read_bmp(path, &saved));
        expect_same_image(saved, want);
        command(8401);
        expect_same_image(current_image(), source);
        close_window();
    }

    // One luma: a grey 24-bit image and an 8-bit one whose colours all share a luma.
    HarnessBitmap grey = harness_ramp24(5, 4);
    // Every byte, padding included, becomes 77, so each pixel is the grey (77, 77, 77).
    for (size_t i = 0; i < grey.rows.size(); ++i) grey.rows[i] = 77;
    HarnessBitmap flat = harness_palette8(5, 4);
    // The palette cycles through three blue, green, red triples that share one luma, so whatever
    // index a pixel holds, its luma is the same.
    for (int i = 0; i < 256; ++i) {
        const uint8_t bgr[3][3] = {{29, 29, 29}, {255, 0, 0}, {0, 49, 0}};
        std::memcpy(&flat.palette[4 * i], bgr[i % 3], 3);
    }
    // The boxes from the first loop are checked before the list is cleared, so the final check
    // sees only what the one-luma images raised.
    for (const std::wstring& text : boxes) EXPECT_NE(text, L"画像の表示に失敗しました。");
    boxes.clear();
    for (const HarnessBitmap* image : {&grey, &flat}) {
        SCOPED_TRACE(image->bits);
        write_fixture(L"flat.bmp", *image);
        ASSERT_TRUE(open_in_edit_window(L"flat.bmp"));
        command(8422);
        expect_same_image(current_image(), *image);
        EXPECT_TRUE(history_names().empty());
        close_window();
    }
    EXPECT_TRUE(boxes.empty()) << "nothing failed, and an unchanged image closes without a question";
}

// Holds the worker after its first recompute until the edit window sends it something (the
// close of an apply), so that the close overtakes whatever was asked for meanwhile.
HANDLE g_arrived = nullptr;
// Only the first call to the hook holds the worker; later calls pass straight through.
std::atomic<int> g_hook_calls{0};

// Sets g_arrived so the test knows the worker is inside its first recompute. It then waits up to
// 10 s for a message sent to the worker's thread, which is when the apply closes the tool.
void hold_until_close_is_sent() {
    if (g_hook_calls.fetch_add(1) != 0) return;
    SetEvent(g_arrived);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE);
}

// The worker is held in its recompute for density 150 while the test picks a filter colour and
// posts the apply. The committed image must use both the density and the colour chosen after the
// held recompute began.
TEST_F(ColourAdjustToolsWin, AFilterColourChosenAndAppliedAtOnceIsTheOneCommitted) {
    const HarnessBitmap source = harness_ramp24(11, 6);
    write_fixture(L"chosen.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"chosen.bmp"));
    command(8441);
    ASSERT_TRUE(wait_preview());
    g_arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_hook_calls = 0;
    set_tool_worker_hook(hold_until_close_is_sent);
    set_field(2801, 150);
    ASSERT_TRUE(pump_until([] { return WaitForSingleObject(g_arrived, 0) == WAIT_OBJECT_0; }));
    // The worker is still on the density when the colour is chosen and the tool applied.
    choose_in_box(2830, 40, 90, 220);
    // Posted rather than sent, so the test's thread stays free to pump while the window's thread
    // waits on the held worker.
    post_command(9000);
    const bool closed = pump_until([this] {
        sync();
        return g_edit_state.tool.kind == 0;
    });
    // The hook and the event are removed before the result is asserted, so a failed wait does not
    // leave the hook installed for later tests.
    set_tool_worker_hook(nullptr);
    CloseHandle(g_arrived);
    g_arrived = nullptr;
    ASSERT_TRUE(closed);
    expect_same_image(current_image(), kernel_result(source, [](AdjustContext* c, bool) {
                          const uint8_t colour[3] = {40, 90, 220};
                          apply_colour_filter_rgb(c, &tables().luminance, 150, colour);
                      }));
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"カラーフィルタ"}));
    close_window();
}

TEST_F(ColourAdjustToolsWin, ColourReplaceOpensOnItsStoredValuesWithTheChangeShownAtOnce) {
    // A 24-bit image that holds the default source colour exactly.
    HarnessBitmap source = harness_ramp24(12, 8);
    // In blue, green, red order this is R 96, G 160, B 255, the default source colour, so the
    // default replace has pixels to act on.
    const uint8_t light_blue[3] = {255, 160, 96};  // B, G, R
    for (int x = 0; x < 4; ++x) std::memcpy(&source.rows[size_t(source.stride() * 2 + 3 * x)], light_blue, 3);
    write_fixture(L"replace.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"replace.bmp"));
    const auto replaced = [&](int range, int strength, const uint8_t* from, const uint8_t* to) {
        return kernel_result(source, [=](AdjustContext* c, bool) {
            set_range_falloff(range, c);
            replace_colour_rgb(c, strength, from, to);
        });
    };
    const uint8_t default_from[3] = {96, 160, 255};
    const uint8_t default_to[3] = {255, 0, 128};

    // Nothing touched: the defaults already pull light blue toward pink.
    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8429));
    // The defaults shown on opening match the slot defaults: range 75 and strength 100, with the
    // range trackbar at the same position.
    EXPECT_EQ(field_value(1621), 75);
    EXPECT_EQ(field_value(1651), 100);
    EXPECT_EQ(SendMessageW(panel_item(1620), TBM_GETPOS, 0, 0), 75);
    ASSERT_TRUE(wait_preview());
    const HarnessBitmap at_open = replaced(75, 100, default_from, default_to);
    ASSERT_FALSE(same_image(at_open, source));
    expect_same_image(preview_image(), at_open);

    // Changed and closed without applying: the next opening starts from these values.
    choose_in_box(1601, 10, 200, 30);
    choose_in_box(1631, 0, 0, 255);
    scroll_trackbar(1620, 120);
    set_field(1651, 0);
    ASSERT_TRUE(wait_preview());
    // At strength 0 the preview is the source.
    expect_same_image(preview_image(), source);
    command(9000);
    EXPECT_TRUE(history_names().empty()) << "strength 0 applies nothing";
    // (10, 200, 30) packs as 0x0A | 0xC8 << 8 | 0x1E << 16 = 0x1EC80A; blue 255 alone gives
    // 0xFF0000.
    EXPECT_EQ(stored_slot(305), 0x1EC80A);
    EXPECT_EQ(stored_slot(306), 0xFF0000);
    EXPECT_EQ(stored_slot(307), 120);
    EXPECT_EQ(stored_slot(308), 0);

    // On reopening, the fields show the values stored by the last use rather than the defaults.
    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8429));
    EXPECT_EQ(field_value(1621), 120);
    EXPECT_EQ(field_value(1651), 0);
    set_field(1651, 200);
    ASSERT_TRUE(wait_preview());
    const uint8_t from[3] = {10, 200, 30};
    const uint8_t to[3] = {0, 0, 255};
    expect_same_image(preview_image(), replaced(120, 200, from, to));
    command(9001);
    close_window();
}

// The main settings group loaded as the program's start-up loads it; what that set is put back
// afterwards, so that the tests after this one meet the shell as they found it.
class ProgramStartUp {
public:
    // Takes copies of the shell state that the main settings load replaces, then runs that load.
    // The destructor writes the copies back and resets the main accelerators. Copying is deleted,
    // so the restore happens exactly once.
    ProgramStartUp()
        : settings_(g_shell.main_settings),
          keys_(g_shell.main_keys),
          read_(g_shell.settings_read),
          options_(g_browser_options),
          display_(browser_display_options()),
          active_(g_shell.active_view),
          menu_(g_shell.open_menu),
          filter_(g_shell.filter_index) {
        std::memcpy(colours_, g_shell.custom_colours, sizeof colours_);
        load_main_settings_group();
    }
    ~ProgramStartUp() {
        g_shell.main_settings = settings_;
        g_shell.main_keys = keys_;
        g_shell.settings_read = read_;
        g_browser_options = options_;
        set_browser_display_options(display_);
        g_shell.active_view = active_;
        g_shell.open_menu = menu_;
        g_shell.filter_index = filter_;
        g_shell.main_accelerators.reset();
        std::memcpy(g_shell.custom_colours, colours_, sizeof colours_);
    }
    ProgramStartUp(const ProgramStartUp&) = delete;
    ProgramStartUp& operator=(const ProgramStartUp&) = delete;

private:
    MainSettings settings_;
    KeyTable keys_;
    SettingsGroupsRead read_;
    BrowserOptions options_;
    ReaderDisplayOptions display_;
    LONG active_;
    int menu_;
    int filter_;
    COLORREF colours_[16] = {};
};

// custom is the array pointer the dialog was given; offered is a copy of its 16 entries taken
// before the dialog changed them.
struct ColourDialogCall {
    const COLORREF* custom;
    std::vector<COLORREF> offered;  // the custom colours as the dialog showed them
};
std::vector<ColourDialogCall> g_colour_dialogs;

// The program's colour dialog answered as a user answers it: each showing keeps one more custom
// colour (the n-th in slot n) before it chooses a colour.
bool keeping_colour_dialog(HWND, BYTE* rgb, COLORREF* custom) {
    // The record is taken before the change below, so offered shows what this call received. The
    // first call keeps RGB(10, 20, 30) in slot 0, the second RGB(11, 21, 31) in slot 1.
    g_colour_dialogs.push_back({custom, std::vector<COLORREF>(custom, custom + 16)});
    const int n = int(g_colour_dialogs.size()) - 1;
    custom[n] = RGB(10 + n, 20 + n, 30 + n);
    rgb[0] = 50;
    rgb[1] = 100;
    rgb[2] = 150;
    return true;
}

// The tools' colour boxes open the program's colour dialog on the program's one array of custom
// colours, white after the start-up, the one the options dialog hands it too: a colour kept in
// one tool's dialog is offered by the next tool's and stays with the program.
TEST_F(ColourAdjustToolsWin, TheToolsColourDialogsKeepTheProgramsCustomColours) {
    write_fixture(L"custom.bmp", harness_ramp24(6, 4));
    ASSERT_TRUE(open_in_edit_window(L"custom.bmp"));
    // The start-up load runs after the window has opened and stays in force until the end of the
    // test, when the shell state is put back.
    ProgramStartUp start_up;
    g_colour_dialogs.clear();
    // The tools' own chooser, which goes to the program's colour dialog.
    const ToolColourChooser harness_chooser = set_tool_colour_chooser(nullptr);
    const ChooseColorRoutine previous = set_choose_color_routine(keeping_colour_dialog);
    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8428));
    choose_in_box(1531, 0, 0, 0);
    command(9001);
    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8429));
    choose_in_box(1631, 0, 0, 0);
    command(9001);
    set_choose_color_routine(previous);
    set_tool_colour_chooser(harness_chooser);

    ASSERT_EQ(g_colour_dialogs.size(), 2u);
    const std::vector<COLORREF> white(16, RGB(255, 255, 255));
    std::vector<COLORREF> kept = white;
    // Each call must receive the shell's own array. The first must offer all white, and the second
    // white with slot 0 already kept; kept grows one slot per call to follow this.
    for (size_t i = 0; i < g_colour_dialogs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_colour_dialogs[i].custom, g_shell.custom_colours) << "the program's array";
        EXPECT_EQ(g_colour_dialogs[i].offered, kept);
        kept[i] = RGB(10 + int(i), 20 + int(i), 30 + int(i));
    }
    EXPECT_EQ(std::vector<COLORREF>(g_shell.custom_colours, g_shell.custom_colours + 16), kept)
        << "what the tools kept is the program's";
    close_window();
}

TEST_F(ColourAdjustToolsWin, AColourRangeOfZeroChangesOnlyPixelsOfTheReferenceColour) {
    HarnessBitmap source = harness_ramp24(9, 5);
    const uint8_t reference_bgr[3] = {30, 120, 210};
    // The reference colour goes into x = 4 of rows 1 and 3. In blue, green, red order this is the
    // (210, 120, 30) given to the box below.
    for (int y : {1, 3}) std::memcpy(&source.rows[size_t(source.stride() * y + 3 * 4)], reference_bgr, 3);
    write_fixture(L"range0.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"range0.bmp"));
    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8428));
    choose_in_box(1531, 210, 120, 30);
    set_field(1533, 0);
    click(1530);
    set_field(1521, 200);  // saturation
    ASSERT_TRUE(wait_preview());
    const HarnessBitmap preview = preview_image();
    int changed = 0;
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x) {
            const size_t at = size_t(source.stride() * y + 3 * x);
            const bool reference = std::memcmp(&source.rows[at], reference_bgr, 3) == 0;
            const bool moved = std::memcmp(&source.rows[at], &preview.rows[at], 3) != 0;
            // A pixel may change only if it holds the reference colour exactly.
            EXPECT_TRUE(reference || !moved) << x << "," << y;
            changed += moved ? 1 : 0;
        }
    EXPECT_EQ(changed, 2) << "both pixels of the reference colour change";
    command(9000);
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"色相/彩度"}));
    close_window();
}

// Every colour tool and one-shot command of the correction and processing menus, as a user meets
// them with the tone tools and histogram correction registered too.
class ColourToolCommandsWin : public ColourAdjustToolsWin {
protected:
    // Registers the colour tools alongside the colour adjustment tools, so the menus hold every
    // colour command.
    void fill_tools(EditToolTable* tools) override {
        register_colour_tools(tools);
        register_colour_adjust_tools(tools);
    }
};

struct MenuEntry {
    int menu;
    int id;
    const wchar_t* text;
};

const MenuEntry kColourMenuEntries[] = {
    {kEditMenuCorrect, 8421, L"ヒストグラム補正(&H)..."},
    {kEditMenuCorrect, 8422, L"イコライズ(平均化)(&E)"},
    {kEditMenuCorrect, 8423, L"明暗域補正(&A)..."},
    {kEditMenuCorrect, 8424, L"ガンマ補正(&G)..."},
    {kEditMenuCorrect, 8425, L"明るさ補正(&L)..."},
    {kEditMenuCorrect, 8426, L"コントラスト(&C)..."},
    {kEditMenuCorrect, 8427, L"カラーバランス(&B)..."},
    {kEditMenuCorrect, 8428, L"色相/彩度(&V)..."},
    {kEditMenuCorrect, 8429, L"色の置き換え(&R)..."},
    {kEditMenuCorrect, 8430, L"階調反転(&N)"},
    {kEditMenuProcess, 8441, L"カラーフィルタ(&L)..."},
    {kEditMenuProcess, 8446, L"ポスタリゼーション(&P)..."},
    {kEditMenuContext, 8310, L"ヒストグラム表示(&H)"},
};

// The menus as the window draws them, and whether each item is live.
std::vector<std::pair<std::wstring, bool>> drawn_colour_items(HWND frame) {
    SendMessageW(frame, WM_INITMENU, 0, 0);
    std::vector<std::pair<std::wstring, bool>> out;
    for (const MenuEntry& e : kColourMenuEntries) {
        HMENU menu = edit_menu(e.menu);
        std::wstring text;
        for (const DrawnMenuItem& item : draw_menu_items(frame, menu))
            if (item.id == UINT(e.id) && !item.drawn.empty()) text = item.drawn[0];
        const UINT state = GetMenuState(menu, UINT(e.id), MF_BYCOMMAND);
        out.emplace_back(text, state != UINT(-1) && !(state & MF_GRAYED));
    }
    return out;
}

TEST_F(ColourToolCommandsWin, TheMenusOfferEveryColourCommandAndGreyThemWhileAToolIsOpen) {
    write_fixture(L"menus.bmp", harness_ramp24(6, 4));
    ASSERT_TRUE(open_in_edit_window(L"menus.bmp"));
    std::vector<std::pair<std::wstring, bool>> live, grey;
    for (const MenuEntry& e : kColourMenuEntries) {
        // The expected text is the first line drawn_line produces from the entry's label; it is
        // paired with live in one list and greyed in the other.
        live.emplace_back(drawn_line(e.text)[0], true);
        grey.emplace_back(drawn_line(e.text)[0], false);
    }
    EXPECT_EQ(drawn_colour_items(frame()), live);
    ASSERT_TRUE(menu_command(kEditMenuCorrect, 8426));
    EXPECT_EQ(drawn_colour_items(frame()), grey);
    // menu_command fails on a greyed item, so a second tool cannot open over the first.
    EXPECT_FALSE(menu_command(kEditMenuCorrect, 8424)) << "greyed items cannot be chosen";
    command(9001);
    EXPECT_EQ(drawn_colour_items(frame()), live);
    close_window();
}

// With the tool opened by 8425 (kind 11) holding a value of 60, every colour command sent to the
// frame must leave that tool, its field, its preview request and the image as they are. No
// histogram window may appear either.
TEST_F(ColourToolCommandsWin, AColourCommandWhileAToolIsOpenChangesNothing) {
    const HarnessBitmap source = harness_ramp24(8, 5);
    write_fixture(L"busy.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"busy.bmp"));
    command(8425);
    set_field(1422, 60);
    ASSERT_TRUE(wait_preview());
    const uint32_t requested = tool_requested_generation();
    const HarnessBitmap preview = preview_image();
    for (const MenuEntry& e : kColourMenuEntries) {
        SCOPED_TRACE(e.id);
        // A command that was not refused might hold the window in a modal dialog.
        DWORD_PTR answer = 0;
        // A non-zero result means the window handled the command within 10 s instead of blocking
        // in a modal dialog.
        EXPECT_NE(SendMessageTimeoutW(frame(), WM_COMMAND, WPARAM(e.id), 0, SMTO_NORMAL, 10000, &answer), 0);
        EXPECT_EQ(g_edit_state.tool.kind, 11);
        EXPECT_EQ(field_value(1422), 60);
        EXPECT_EQ(tool_requested_generation(), requested);
        EXPECT_EQ(FindWindowW(nullptr, L"ヒストグラム(輝度)"), nullptr);
        EXPECT_EQ(histogram_graph_window(), nullptr);
    }
    expect_same_image(preview_image(), preview);
    EXPECT_TRUE(same_image(current_image(), source));
    EXPECT_TRUE(history_names().empty());
    command(9001);
    close_window();
}

TEST_F(ColourToolCommandsWin, EnterInAFieldAppliesEscCancelsAndEscDuringAPickOnlyEndsThePick) {
    const HarnessBitmap source = harness_ramp24(16, 10);
    write_fixture(L"keys.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"keys.bmp"));
    // The keyboard goes to the edit window's thread: its frame in front, the focus in a field.
    const auto type_into = [this](int id) {
        // Attaching the test's input to the window's thread lets SetForegroundWindow and SetFocus
        // act on that thread's windows; the attachment is removed once the focus is set.
        HWND edit = panel_item(id);
        ASSERT_NE(edit, nullptr);
        const DWORD window_thread = GetWindowThreadProcessId(frame(), nullptr);
        AttachThreadInput(GetCurrentThreadId(), window_thread, TRUE);
        SetForegroundWindow(frame());
        SetFocus(edit);
        AttachThreadInput(GetCurrentThreadId(), window_thread, FALSE);
        sync();
    };
    const auto closed = [this] {
        return pump_until([this] {
            sync();
            return g_edit_state.tool.kind == 0;
        });
    };

    // Enter in the gamma field applies: one step. Esc in the brightness field cancels: the image
    // stays the gamma result and the history keeps its two entries.
    command(8424);
    set_field(1422, 30);
    ASSERT_TRUE(wait_preview());
    type_into(1422);
    press_key(VK_RETURN);
    ASSERT_TRUE(closed());
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"ガンマ補正"}));
    const HarnessBitmap gamma = current_image();
    EXPECT_FALSE(same_image(gamma, source));

    command(8425);
    set_field(1422, -90);
    ASSERT_TRUE(wait_preview());
    type_into(1422);
    press_key(VK_ESCAPE);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(same_image(current_image(), gamma));
    EXPECT_EQ(history_names().size(), 2u);

    // A pick: Enter passes on to it, Esc ends only the pick, the next Enter applies.
    command(8428);
    set_field(1521, 120);
    ASSERT_TRUE(wait_preview());
    type_into(1521);
    click(1532);
    ASSERT_TRUE(g_edit_state.tool.pick_mode);
    press_key(VK_RETURN);
    press_key(VK_ESCAPE);
    ASSERT_TRUE(pump_until([this] {
        sync();
        return !g_edit_state.tool.pick_mode;
    }));
    // The hue/saturation tool is still open after the Enter and the Esc.
    EXPECT_EQ(g_edit_state.tool.kind, 14) << "Enter during the pick did not apply, Esc did not cancel";
    press_key(VK_RETURN);
    ASSERT_TRUE(closed());
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"ガンマ補正", u"色相/彩度"}));
    close_window();
}

// Not a check: holds each colour tool's panel (and histogram correction's graph window, then
// the luminance histogram) for a screenshot taken from outside under a window manager: a file
// named <name>.ready appears in PX_SHOT_DIR and the test goes on once <name>.done exists.
TEST_F(ColourToolCommandsWin, DISABLED_PanelsHeldForScreenshots) {
    wchar_t dir[MAX_PATH] = {};
    // Without PX_SHOT_DIR the test is skipped.
    if (!GetEnvironmentVariableW(L"PX_SHOT_DIR", dir, MAX_PATH)) GTEST_SKIP();
    // Redraws the frame and any histogram graph, creates <name>.ready, then waits up to 120000 ms
    // for <name>.done to exist.
    const auto shoot = [&](const std::wstring& name) {
        sync();
        RedrawWindow(frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        if (HWND graph = histogram_graph_window())
            RedrawWindow(graph, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const std::wstring base = std::wstring(dir) + L"\\" + name;
        HANDLE ready =
            CreateFileW((base + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(ready);
        EXPECT_TRUE(pump_until(
            [&] { return GetFileAttributesW((base + L".done").c_str()) != INVALID_FILE_ATTRIBUTES; }, 120000))
            << name;
    };
    create_ui_font();
    write_fixture(L"shots.bmp", harness_ramp24(320, 200));
    ASSERT_TRUE(open_in_edit_window(L"shots.bmp"));
    ShowWindow(frame(), SW_SHOWMAXIMIZED);
    const struct {
        int command;
        int field;
        int value;
        const wchar_t* name;
    } panels[] = {{8424, 1422, 40, L"gamma"},         {8426, 1422, -30, L"contrast"},
                  {8421, 1321, 40, L"histogram"},     {8428, 1521, 120, L"hue_saturation"},
                  {8429, 0, 0, L"colour_replace"},    {8423, 2402, 30, L"shadow_highlight"},
                  {8446, 0, 0, L"posterize"},         {8441, 0, 0, L"colour_filter"},
                  {8427, 2922, 90, L"colour_balance"}};
    for (const auto& p : panels) {
        command(p.command);
        // A field of 0 means the panel is shot as it opens.
        if (p.field) set_field(p.field, p.value);
        ASSERT_TRUE(wait_preview());
        shoot(p.name);
        command(9001);
    }
    // The sync check off: each channel's own field and up-down.
    command(8425);
    click(1440);
    set_field(1420, -50);
    ASSERT_TRUE(wait_preview());
    shoot(L"brightness_channels");
    command(9001);
    // Posted, so the test can pump and find the histogram dialog while the window shows it; the
    // dialog is then closed with IDOK and the test waits until it is gone.
    post_command(8310);
    HWND dialog = nullptr;
    ASSERT_TRUE(pump_until([&dialog] {
        dialog = FindWindowW(nullptr, L"ヒストグラム(輝度)");
        return dialog != nullptr && IsWindowVisible(dialog);
    }));
    shoot(L"luminance_histogram");
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }));
    close_window();
    delete_ui_font();
}

}  // namespace
