// The colour adjustment tools and equalize in the running edit window under Wine, opened from a
// view on files the test wrote: the menu command, the panel, apply, save, and the saved pixels
// against the colour kernels' own output on the same values; the settings they read from and
// write to the settings file on disk.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernels/colour_adjust.h"
#include "kernels/colour_model.h"
#include "kernels/lookup_tables.h"
#include "shell/launch.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/colour_adjust_tools.h"
#include "tools/tool_framework.h"

namespace {

// The tables every kernel run below shares, built once.
struct KernelTables {
    std::vector<uint8_t> blend = std::vector<uint8_t>(kBlendTableSize);
    std::vector<uint8_t> gamma = std::vector<uint8_t>(kGammaCurvesSize);
    int32_t squares[kSquaresTableSize] = {};
    HslTables hsl;
    LuminanceTables luminance;
};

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
    KernelTables& t = tables();
    HarnessBitmap out = source;
    auto c = std::make_unique<AdjustContext>();
    set_adjust_image(c.get(), source.width, source.height, source.bits, source.rows.data(), out.rows.data(),
                     nullptr, source.palette.empty() ? nullptr : source.palette.data(),
                     out.palette.empty() ? nullptr : out.palette.data());
    c->blend = t.blend.data();
    install_hsl_tables_for_adjust(&t.hsl, c.get());
    build_context_squares_table(t.squares, c.get());
    run(c.get(), source.bits == 8);
    return out;
}

// An 8-bit image through its palette, as 24-bit rows.
HarnessBitmap expanded24(const HarnessBitmap& source) {
    if (source.bits == 24) return source;
    HarnessBitmap out;
    out.width = source.width;
    out.height = source.height;
    out.bits = 24;
    out.rows.assign(size_t(out.stride() * out.height), 0);
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x) {
            const uint8_t index = source.rows[size_t(source.stride() * y + x)];
            std::memcpy(&out.rows[size_t(out.stride() * y + 3 * x)], &source.palette[4 * index], 3);
        }
    return out;
}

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

bool same_image(const HarnessBitmap& a, const HarnessBitmap& b) {
    return a.bits == b.bits && a.rows == b.rows && (a.bits == 24 || a.palette == b.palette);
}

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
        settings_ = folder_ + L"\\Pexaron.ini";
        SettingsFileBuilder empty;
        write_settings(empty);
        lstrcpynW(g_shell.settings_path, settings_.c_str(), MAX_PATH);
    }
    void TearDown() override {
        g_shell.settings_path[0] = 0;
        EditToolHarness::TearDown();
    }

    void write_settings(SettingsFileBuilder& file) {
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

struct ToolCase {
    const char* what;
    int command;
    int kind;
    std::u16string step;
    // Sets the panel's values as a user does.
    std::function<void(ColourAdjustToolsWin*)> drive;
    KernelRun kernel;
};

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

TEST_F(ColourAdjustToolsWin, EachToolAppliedAndSavedMatchesTheKernelAt24And8Bits) {
    // Registered, their menu items and buttons are live.
    for (const int kind : {9, 13, 14, 15, 20, 24})
        EXPECT_EQ(missing_edit_tool_kinds() & (1u << kind), 0u) << kind;
    EXPECT_EQ(missing_edit_one_shots() & (1u << edit_one_shot_index(8422)), 0u);
    int n = 0;
    for (const ToolCase& tc : tool_cases()) {
        for (const bool eight : {false, true}) {
            SCOPED_TRACE(std::string(tc.what) + (eight ? " 8-bit" : " 24-bit"));
            const std::wstring name = L"adjust" + std::to_wstring(n++) + L".bmp";
            const HarnessBitmap source = eight ? harness_palette8(13, 7) : harness_ramp24(13, 7);
            const std::wstring path = write_fixture(name, source);
            ASSERT_TRUE(open_in_edit_window(name));

            command(tc.command);
            ASSERT_EQ(g_edit_tool.kind, tc.kind);
            EXPECT_EQ(g_edit_tool.pane_mode, 2);
            tc.drive(this);
            ASSERT_TRUE(wait_preview());
            const HarnessBitmap want = kernel_result(source, tc.kernel);
            ASSERT_FALSE(same_image(want, source)) << "the values change the image";
            expect_same_image(preview_image(), want);
            EXPECT_TRUE(same_image(current_image(), source)) << "the image itself waits for apply";

            command(9000);
            EXPECT_EQ(g_edit_tool.kind, 0);
            expect_same_image(current_image(), want);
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

            command(8401);
            expect_same_image(current_image(), source);
            close_window();
        }
    }
    for (const std::wstring& text : boxes) EXPECT_NE(text, L"画像の表示に失敗しました。");
}

TEST_F(ColourAdjustToolsWin, CancelAndNeutralApplyLeaveImageAndHistoryAlone) {
    const HarnessBitmap source = harness_ramp24(9, 5);
    write_fixture(L"neutral.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"neutral.bmp"));

    struct Neutral {
        int command;
        int field;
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
        ASSERT_NE(g_edit_tool.kind, 0);
        set_field(c.field, c.changed);
        ASSERT_TRUE(wait_preview());
        EXPECT_FALSE(same_image(preview_image(), source));
        command(9001);
        EXPECT_EQ(g_edit_tool.kind, 0);
        EXPECT_TRUE(same_image(current_image(), source));
        EXPECT_TRUE(history_names().empty());
        EXPECT_EQ(g_edit_tool.pane_mode, 1);

        // Apply with the value moved back: no step.
        command(c.command);
        set_field(c.field, c.changed);
        set_field(c.field, c.neutral);
        ASSERT_TRUE(wait_preview());
        command(9000);
        EXPECT_EQ(g_edit_tool.kind, 0);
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
    expect_same_image(current_image(), kernel_result(source, [](AdjustContext* c, bool) {
                          uint8_t table[256];
                          apply_posterize_rgb(c, 5, table);
                      }));
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"ポスタリゼーション"}));
    close_window();
}

TEST_F(ColourAdjustToolsWin, TypedValuesClampAndTrackbarsGiveSignedPositions) {
    const HarnessBitmap source = harness_ramp24(7, 4);
    write_fixture(L"clamp.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"clamp.bmp"));

    command(8446);
    for (const auto& typed : {std::pair<int, int>{1, 2}, {40, 32}}) {
        field_notification(2501, EN_SETFOCUS);
        EXPECT_TRUE(g_edit_tool.accelerators_suspended);
        set_field(2501, typed.first);
        ASSERT_TRUE(wait_preview());
        expect_same_image(preview_image(), kernel_result(source, [&](AdjustContext* c, bool) {
                              uint8_t table[256];
                              apply_posterize_rgb(c, typed.second, table);
                          }));
        field_notification(2501, EN_KILLFOCUS);
        EXPECT_FALSE(g_edit_tool.accelerators_suspended);
        EXPECT_EQ(field_value(2501), typed.second);
    }
    command(9001);

    command(8423);
    set_field(2402, 60);
    ASSERT_TRUE(wait_preview());
    field_notification(2402, EN_KILLFOCUS);
    EXPECT_EQ(field_value(2402), 50);
    command(9001);

    // The balance bars run below zero: a drag to the far left writes -255 into the edit.
    command(8427);
    EXPECT_TRUE(same_image(preview_image(), source)) << "balance opens on the unchanged image";
    scroll_trackbar(2912, -255);
    EXPECT_EQ(field_value(2922), -255);
    scroll_trackbar(2910, -17, TB_THUMBPOSITION);
    EXPECT_EQ(field_value(2920), -17);
    ASSERT_TRUE(wait_preview());
    expect_same_image(preview_image(), kernel_result(source, [](AdjustContext* c, bool) {
                          apply_colour_balance_rgb(c, &tables().luminance, -17, 0, -255);
                      }));
    command(9001);

    // A value typed and applied at once is what is committed, whatever the preview showed.
    command(8427);
    set_field(2921, 77);
    command(9000);
    expect_same_image(current_image(), kernel_result(source, [](AdjustContext* c, bool) {
                          apply_colour_balance_rgb(c, &tables().luminance, 0, 77, 0);
                      }));
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"カラーバランス"}));
    close_window();
}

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
    EXPECT_EQ(stored_slot(303), 0x1E140A);

    // Colour filter without density: another filter colour asks for no preview.
    command(8441);
    set_field(2801, 0);
    ASSERT_TRUE(wait_preview());
    const uint32_t before = tool_requested_generation();
    click(2823);
    EXPECT_TRUE(checked(2823));
    EXPECT_EQ(tool_requested_generation(), before);
    command(9000);
    EXPECT_TRUE(history_names().empty());
    EXPECT_EQ(stored_slot(311), 3);
    close_window();
}

TEST_F(ColourAdjustToolsWin, APickedColourIsTakenAndACancelledPickKeepsTheOldOne) {
    const HarnessBitmap source = harness_ramp24(40, 30);
    write_fixture(L"pick.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"pick.bmp"));
    command(8429);
    set_field(1621, 40);
    ASSERT_TRUE(wait_preview());

    // "Pic" beside OUT, then a press on the middle of the shown image.
    click(1632);
    ASSERT_TRUE(g_edit_tool.pick_mode);
    HWND pane = first_view_pane();
    RECT client;
    GetClientRect(pane, &client);
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    SendMessageW(pane, WM_MOUSEMOVE, 0, middle);
    SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    SendMessageW(pane, WM_LBUTTONUP, 0, middle);
    sync();
    EXPECT_FALSE(g_edit_tool.pick_mode);
    EXPECT_EQ(g_edit_tool.pane_mode, 2) << "the pick gives the tool's pane mode back";
    uint8_t picked[3];
    std::memcpy(picked, g_edit_tool.picked, 3);
    ASSERT_TRUE(wait_preview());
    const auto replaced = [&](const uint8_t* from, const uint8_t* to) {
        return kernel_result(source, [&](AdjustContext* c, bool) {
            set_range_falloff(40, c);
            replace_colour_rgb(c, 100, from, to);
        });
    };
    const uint8_t default_source[3] = {96, 160, 255};
    expect_same_image(preview_image(), replaced(default_source, picked));

    // A pick for IN ended by a right click keeps the colour it had.
    click(1602);
    ASSERT_TRUE(g_edit_tool.pick_mode);
    SendMessageW(pane, WM_MOUSEMOVE, 0, MAKELPARAM(client.right / 2 + 3, client.bottom / 2 + 2));
    SendMessageW(pane, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(client.right / 2 + 3, client.bottom / 2 + 2));
    SendMessageW(pane, WM_RBUTTONUP, 0, MAKELPARAM(client.right / 2 + 3, client.bottom / 2 + 2));
    sync();
    EXPECT_FALSE(g_edit_tool.pick_mode);
    ASSERT_TRUE(wait_preview());
    expect_same_image(preview_image(), replaced(default_source, picked));
    command(9001);
    EXPECT_EQ(stored_slot(305), 0xFFA060);
    EXPECT_EQ(stored_slot(306), picked[0] | picked[1] << 8 | picked[2] << 16);
    close_window();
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

// Wine keeps no count of GDI objects; a DIB section takes address space instead.
int64_t used_address_space() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return int64_t(status.ullTotalVirtual - status.ullAvailVirtual);
}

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
    ASSERT_GT(threads, 1);
    for (int i = 0; i < 50; ++i) {
        command(commands[i % 6]);
        ASSERT_NE(g_edit_tool.kind, 0) << i;
        set_field(fields[i % 6], 20 + i % 7);
        ASSERT_TRUE(wait_preview());
        command(i % 2 ? 9000 : 9001);
        ASSERT_EQ(g_edit_tool.kind, 0);
        if (i % 2) command(8401);  // the applied image goes back, the steps stay few
    }
    EXPECT_EQ(thread_count(), threads);
    // Each cycle makes a 2.4 MB result bitmap: even the eight of one tool kept would take 19 MB.
    EXPECT_LT(used_address_space() - used, 6 << 20) << "no result bitmap is kept";
    expect_same_image(current_image(), source);
    close_window();
}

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

TEST_F(ColourAdjustToolsWin, EqualizeMakesOneStepAndLeavesAnImageOfOneLumaAlone) {
    for (const bool eight : {false, true}) {
        SCOPED_TRACE(eight ? "8-bit" : "24-bit");
        const std::wstring name = eight ? L"eq8.bmp" : L"eq24.bmp";
        const HarnessBitmap source = eight ? harness_palette8(11, 6) : harness_ramp24(11, 6);
        const std::wstring path = write_fixture(name, source);
        ASSERT_TRUE(open_in_edit_window(name));
        command(8422);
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
    for (size_t i = 0; i < grey.rows.size(); ++i) grey.rows[i] = 77;
    HarnessBitmap flat = harness_palette8(5, 4);
    for (int i = 0; i < 256; ++i) {
        const uint8_t bgr[3][3] = {{29, 29, 29}, {255, 0, 0}, {0, 49, 0}};
        std::memcpy(&flat.palette[4 * i], bgr[i % 3], 3);
    }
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

}  // namespace

// Not a check: holds each panel open for a screenshot taken from outside (a file named
// shot-<n>.ready appears in PX_SHOT_DIR; the test goes on once shot-<n>.done exists).
TEST_F(ColourAdjustToolsWin, DISABLED_PanelsHeldForScreenshots) {
    wchar_t dir[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"PX_SHOT_DIR", dir, MAX_PATH)) GTEST_SKIP();
    create_ui_font();
    write_fixture(L"shots.bmp", harness_ramp24(320, 200));
    ASSERT_TRUE(open_in_edit_window(L"shots.bmp"));
    ShowWindow(frame(), SW_SHOWMAXIMIZED);
    const int commands[] = {8428, 8429, 8423, 8446, 8441, 8427};
    for (int i = 0; i < 6; ++i) {
        command(commands[i]);
        ASSERT_TRUE(wait_preview());
        const std::wstring base = std::wstring(dir) + L"\\shot-" + std::to_wstring(i);
        HANDLE ready =
            CreateFileW((base + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(ready);
        ASSERT_TRUE(pump_until(
            [&] { return GetFileAttributesW((base + L".done").c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000));
        command(9001);
    }
    close_window();
    delete_ui_font();
}
