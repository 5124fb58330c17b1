// The text insertion tool in the running edit window under Wine, opened from a view on a file
// the test wrote: command 8408, the panel and the font window driven through their controls,
// the text typed into its field and dragged with the edited pane's mouse, then applied and
// saved, and the saved pixels read back from disk. The face is the one the test prefix maps
// "MS UI Gothic" to; no assertion depends on a glyph's exact shape.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shell/core/settings_store.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/core/text_render.h"
#include "tools/text_tools.h"

namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 90;
constexpr uint8_t kGrey = 128;

HarnessBitmap grey_image() {
    HarnessBitmap b;
    b.width = kWidth;
    b.height = kHeight;
    b.rows.assign(size_t(b.stride() * kHeight), kGrey);
    return b;
}

// The box of pixels that differ between two images of one size (y from the top), and whether
// a pixel of exactly `rgb` is among them.
struct Ink {
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    int64_t count = 0;
    bool exact_colour = false;
};

Ink ink_between(const HarnessBitmap& a, const HarnessBitmap& b, const uint8_t* rgb) {
    Ink ink;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const size_t at = size_t(a.stride() * (a.height - 1 - y) + 3 * x);
            if (std::memcmp(&a.rows[at], &b.rows[at], 3) == 0) continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            if (b.rows[at] == rgb[2] && b.rows[at + 1] == rgb[1] && b.rows[at + 2] == rgb[0])
                ink.exact_colour = true;
        }
    return ink;
}

class TextToolWin : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override { register_text_tools(tools); }

    void SetUp() override {
        EditToolHarness::SetUp();
        settings_ = folder_ + L"\\Pexaron.ini";
        names_.push_back(L"Pexaron.ini");
        lstrcpynW(g_shell.settings_path, settings_.c_str(), MAX_PATH);
    }
    void TearDown() override {
        g_shell.settings_path[0] = 0;
        EditToolHarness::TearDown();
    }

    void write_settings(SettingsFileBuilder& file) {
        ASSERT_TRUE(write_bytes(std::u16string(settings_.begin(), settings_.end()), file.bytes()));
    }
    TextSettings stored_settings() {
        std::vector<uint8_t> bytes;
        TextSettings s;
        EXPECT_TRUE(read_bytes(std::u16string(settings_.begin(), settings_.end()), &bytes));
        SettingsReader reader = settings_parse(bytes.data(), bytes.size());
        EXPECT_TRUE(reader.ok);
        load_settings_slots(reader, kTextSlots, &s);
        return s;
    }
    // Red text at full opacity, shadow as asked, 24 points in the mapped face.
    void write_red_settings(int32_t shadow, const std::u16string& text = u"A B") {
        SettingsFileBuilder file;
        file.text(368, text).text(369, u"MS UI Gothic").text(370, u"MS UI Gothic");
        file.integer(371, 0x0000FF).integer(372, 100).integer(373, 24).integer(378, shadow);
        write_settings(file);
    }

    void open(const HarnessBitmap& image) {
        write_fixture(L"text.bmp", image);
        ASSERT_TRUE(open_in_edit_window(L"text.bmp"));
        command(8408);
        ASSERT_EQ(g_edit_tool.kind, kToolText);
    }

    HWND font_item(int id) const {
        HWND w = text_tool_font_window();
        return w ? GetDlgItem(w, id) : nullptr;
    }
    void set_font_field(int id, const wchar_t* text) {
        HWND edit = font_item(id);
        ASSERT_NE(edit, nullptr) << id;
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    void click_font(int id) {
        HWND button = font_item(id);
        ASSERT_NE(button, nullptr) << id;
        SendMessageW(button, BM_CLICK, 0, 0);
    }

    // A left-button drag on the edited pane by (dx, dy) view pixels in `steps` moves.
    void drag(int32_t dx, int32_t dy, int steps = 4) {
        HWND pane = edited_view_pane();
        ASSERT_NE(pane, nullptr);
        const ViewGeometry& v = g_edit_state.view;
        const int32_t x0 = v.dest_x + 20, y0 = v.dest_y + 20;
        SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
        for (int i = 1; i <= steps; ++i)
            SendMessageW(pane, WM_MOUSEMOVE, MK_LBUTTON,
                         MAKELPARAM(x0 + dx * i / steps, y0 + dy * i / steps));
        SendMessageW(pane, WM_LBUTTONUP, 0, MAKELPARAM(x0 + dx, y0 + dy));
        sync();
    }

    // Applies, saves under a new name and reads the file back.
    HarnessBitmap apply_and_save(const wchar_t* name) {
        command(9000);
        sync();
        EXPECT_EQ(g_edit_tool.kind, 0);
        HarnessBitmap saved;
        const std::wstring path = folder_ + L"\\" + name;
        EXPECT_TRUE(save_as(path));
        EXPECT_TRUE(harness_read_bmp(path, &saved));
        return saved;
    }

    std::wstring settings_;
};

const uint8_t kRed[3] = {255, 0, 0};

TEST_F(TextToolWin, FirstUseWithoutASettingsFileShowsTheDefaultsAndWritesEverySlotBack) {
    DeleteFileW(settings_.c_str());
    const HarnessBitmap source = grey_image();
    open(source);
    EXPECT_EQ(item_text(2020), std::wstring(reinterpret_cast<const wchar_t*>(kTextDefaultText)));
    EXPECT_EQ(field_value(2021), 70);
    ASSERT_NE(text_tool_font_window(), nullptr);
    EXPECT_FALSE(IsWindowVisible(text_tool_font_window()));
    EXPECT_EQ(GetDlgItemInt(text_tool_font_window(), 2022, nullptr, FALSE), 36u);
    EXPECT_EQ(GetDlgItemInt(text_tool_font_window(), 2024, nullptr, FALSE), 2u);
    EXPECT_EQ(GetDlgItemInt(text_tool_font_window(), 2025, nullptr, FALSE), 2u);
    EXPECT_EQ(SendMessageW(font_item(2072), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(font_item(2061), BM_GETCHECK, 0, 0), BST_CHECKED);
    // Drawn at once at the top-left of the visible image, in white over its black shadow.
    const HarnessBitmap preview = preview_image();
    const uint8_t white[3] = {255, 255, 255};
    const Ink ink = ink_between(source, preview, white);
    EXPECT_GT(ink.count, 0);
    EXPECT_LT(ink.left, 10);
    EXPECT_LT(ink.top, 20);
    command(9001);
    sync();
    const TextSettings s = stored_settings();
    EXPECT_EQ(s.text, kTextDefaultText);
    EXPECT_EQ(s.western_face, kTextDefaultFace);
    EXPECT_EQ(s.japanese_face, kTextDefaultFace);
    EXPECT_EQ(s.colour, 0xFFFFFF);
    EXPECT_EQ(s.opacity, 70);
    EXPECT_EQ(s.size, 36);
    EXPECT_EQ(s.weight, 400);
    EXPECT_EQ(s.charset, 128);
    EXPECT_EQ(s.shadow, 1);
    EXPECT_EQ(s.shadow_dx, 2);
    EXPECT_EQ(s.shadow_colour, 0);
    EXPECT_EQ(history_names().size(), 0u);
}

TEST_F(TextToolWin, TypedTextWithASpaceIsAppliedSavedAndKeepsTheSelection) {
    write_red_settings(1, u"x");
    const HarnessBitmap source = grey_image();
    open(source);
    // Typing into the field suspends the accelerators, so Enter and Esc stay in it.
    field_notification(2020, EN_SETFOCUS);
    EXPECT_TRUE(g_edit_tool.accelerators_suspended);
    EXPECT_FALSE(g_edit_tool.hook_armed);
    set_field_text(2020, L"A B");
    field_notification(2020, EN_KILLFOCUS);
    EXPECT_FALSE(g_edit_tool.accelerators_suspended);
    EXPECT_TRUE(g_edit_tool.hook_armed);
    EXPECT_TRUE(boxes.empty()) << "a space builds";
    auto* mask = static_cast<uint8_t*>(std::malloc(size_t(kWidth) * kHeight));
    std::memset(mask, 0, size_t(kWidth) * kHeight);
    ASSERT_TRUE(install_edit_selection(mask));
    drag(30, 20);
    const HarnessBitmap saved = apply_and_save(L"applied.bmp");
    EXPECT_NE(edit_selection_mask(), nullptr) << "the image keeps its size, so the selection stays";
    const std::vector<std::u16string> steps = history_names();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), u"テキスト挿入");
    const Ink ink = ink_between(source, saved, kRed);
    EXPECT_TRUE(ink.exact_colour) << "full coverage at full opacity gives the colour itself";
    // 24 points at the screen's 96 dpi: a 32-pixel line from (30, 20), shadow 2 further.
    EXPECT_GE(ink.left, 30 - 4);
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.bottom, 20 + 32 + 2);
    EXPECT_LT(ink.right, 30 + 3 * 32 + 2);
    // The two letters are apart: a column without ink lies between them (the space's advance).
    bool gap = false;
    for (int32_t x = ink.left; x <= ink.right && !gap; ++x) {
        bool inked = false;
        for (int32_t y = 0; y < kHeight && !inked; ++y) {
            const size_t at = size_t(saved.stride() * (kHeight - 1 - y) + 3 * x);
            inked = std::memcmp(&saved.rows[at], &source.rows[at], 3) != 0;
        }
        gap = !inked;
    }
    EXPECT_TRUE(gap);
    EXPECT_EQ(stored_settings().text, u"A B");
}

TEST_F(TextToolWin, DraggingStopsAtTheLeftInkAndOneBeyondTheRightAndLeavesNoGhost) {
    write_red_settings(0);
    const HarnessBitmap source = grey_image();
    open(source);
    drag(40, 30);
    drag(-400, 0, 8);  // far to the left
    HarnessBitmap preview = preview_image();
    Ink ink = ink_between(source, preview, kRed);
    EXPECT_EQ(ink.left, 0) << "the leftmost ink stops at column 0";
    EXPECT_GE(ink.top, 30 - 4) << "the earlier drawing was removed";
    drag(600, 0, 8);  // far to the right
    preview = preview_image();
    ink = ink_between(source, preview, kRed);
    EXPECT_EQ(ink.right, kWidth - 1);
    EXPECT_GT(ink.left, 60) << "no ink is left where the text was";
    drag(0, -400, 8);
    const HarnessBitmap saved = apply_and_save(L"dragged.bmp");
    ink = ink_between(source, saved, kRed);
    EXPECT_EQ(ink.top, 0) << "the topmost ink stops at row 0";
    EXPECT_EQ(ink.right, kWidth - 1);
    EXPECT_TRUE(ink.exact_colour);
}

TEST_F(TextToolWin, FieldsAreClampedAndTheFontWindowValuesGoBackToTheFile) {
    write_red_settings(1);
    open(grey_image());
    click(2000);
    EXPECT_TRUE(IsWindowVisible(text_tool_font_window()));
    set_font_field(2022, L"800");
    set_font_field(2023, L"100");
    set_font_field(2024, L"0");
    set_font_field(2025, L"100");
    set_field(2021, 150);
    click_font(2070);
    click_font(2071);
    click_font(2072);
    click_font(2060);
    sync();
    EXPECT_TRUE(boxes.empty());
    // The face list of the Western set: TrueType faces only, no vertical variants.
    HWND combo = font_item(2050);
    const LRESULT faces = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    EXPECT_GT(faces, 0);
    for (LRESULT i = 0; i < faces; ++i) {
        wchar_t face[260] = {};
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(face));
        EXPECT_NE(face[0], L'@');
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    wchar_t first[260] = {};
    SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    SendMessageW(text_tool_font_window(), WM_COMMAND, MAKEWPARAM(2050, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    // Closing the font window only hides it.
    SendMessageW(text_tool_font_window(), WM_CLOSE, 0, 0);
    ASSERT_NE(text_tool_font_window(), nullptr);
    EXPECT_FALSE(IsWindowVisible(text_tool_font_window()));
    command(9001);
    sync();
    const TextSettings s = stored_settings();
    EXPECT_EQ(s.size, 720);
    EXPECT_EQ(s.spacing, 99);
    EXPECT_EQ(s.shadow_dx, 1);
    EXPECT_EQ(s.shadow_dy, 99);
    EXPECT_EQ(s.opacity, 100);
    EXPECT_EQ(s.weight, 700);
    EXPECT_EQ(s.italic, 1);
    EXPECT_EQ(s.shadow, 0);
    EXPECT_EQ(s.charset, 0);
    EXPECT_EQ(s.western_face, std::u16string(reinterpret_cast<const char16_t*>(first)));
    EXPECT_EQ(s.japanese_face, u"MS UI Gothic") << "each character set keeps its own face";

    // A size below the range, read back from the file by the next opening.
    command(8408);
    set_font_field(2022, L"5");
    command(9001);
    sync();
    EXPECT_EQ(stored_settings().size, 6);
}

TEST_F(TextToolWin, EmptyingTheTextRemovesTheDrawingAndApplyRecordsNoStep) {
    write_red_settings(1);
    const HarnessBitmap source = grey_image();
    open(source);
    ASSERT_GT(ink_between(source, preview_image(), kRed).count, 0);
    set_field_text(2020, L"");
    EXPECT_EQ(ink_between(source, preview_image(), kRed).count, 0);
    // Font changes and moves with no text draw nothing and raise no box.
    click_font(2070);
    set_font_field(2022, L"40");
    set_field(2021, 50);
    drag(10, 10);
    sync();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ink_between(source, preview_image(), kRed).count, 0);
    command(9000);
    sync();
    EXPECT_EQ(history_names().size(), 0u);
    EXPECT_EQ(ink_between(source, current_image(), kRed).count, 0);
}

TEST_F(TextToolWin, TypingIntoTheFieldGoesPastTheAcceleratorsUntilItLosesFocus) {
    write_red_settings(1, u"");
    const HarnessBitmap source = grey_image();
    open(source);
    EXPECT_EQ(ink_between(source, preview_image(), kRed).count, 0) << "nothing to draw yet";
    // A key table whose plain D cancels the open tool, as a user's key setting may make it.
    ACCEL keys[] = {{FVIRTKEY, 'D', 9001}};
    g_shell.view_accelerators.reset(CreateAcceleratorTableW(keys, 1));
    field_notification(2020, EN_SETFOCUS);
    HWND edit = panel_item(2020);
    PostMessageW(edit, WM_CHAR, L'A', 0);
    PostMessageW(edit, WM_KEYDOWN, 'D', 0);
    PostMessageW(edit, WM_CHAR, L'D', 0);
    // Handled after the key, so its arrival says the key was (the key's own translated character
    // may come after it).
    PostMessageW(edit, WM_CHAR, L'Z', 0);
    EXPECT_TRUE(pump_until([&] { return item_text(2020).find(L'Z') != std::wstring::npos; }));
    EXPECT_EQ(item_text(2020).substr(0, 2), L"AD");
    EXPECT_EQ(g_edit_tool.kind, kToolText);
    EXPECT_GT(ink_between(source, preview_image(), kRed).count, 0) << "typed text is drawn";
    field_notification(2020, EN_KILLFOCUS);
    PostMessageW(edit, WM_KEYDOWN, 'D', 0);
    EXPECT_TRUE(pump_until([] { return g_edit_tool.kind == 0; }))
        << "the key acts again once the field is left";
    g_shell.view_accelerators.reset();
    EXPECT_EQ(history_names().size(), 0u);
}

TEST_F(TextToolWin, EverySlotFromTheFileReachesTheControlsAndGoesBackUnchanged) {
    SettingsFileBuilder file;
    file.text(368, u"Ab").text(369, u"Western Face").text(370, u"MS UI Gothic");
    file.integer(371, 0x00FF00).integer(372, 55).integer(373, 20).integer(374, 700).integer(375, 1);
    file.integer(376, 128).integer(377, 12).integer(378, 1).integer(379, 7).integer(380, 9).integer(381,
                                                                                                    0x0000FF);
    write_settings(file);
    const HarnessBitmap source = grey_image();
    open(source);
    EXPECT_EQ(item_text(2020), L"Ab");
    EXPECT_EQ(field_value(2021), 55);
    HWND w = text_tool_font_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetDlgItemInt(w, 2022, nullptr, FALSE), 20u);
    EXPECT_EQ(GetDlgItemInt(w, 2023, nullptr, FALSE), 12u);
    EXPECT_EQ(GetDlgItemInt(w, 2024, nullptr, FALSE), 7u);
    EXPECT_EQ(GetDlgItemInt(w, 2025, nullptr, FALSE), 9u);
    EXPECT_EQ(SendMessageW(font_item(2070), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(font_item(2071), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(font_item(2072), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(font_item(2061), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_GT(ink_between(source, preview_image(), kRed).count, 0) << "the red shadow is drawn";
    command(9001);
    sync();
    const TextSettings s = stored_settings();
    EXPECT_EQ(s.text, u"Ab");
    EXPECT_EQ(s.western_face, u"Western Face");
    EXPECT_EQ(s.japanese_face, u"MS UI Gothic");
    EXPECT_EQ(s.colour, 0x00FF00);
    EXPECT_EQ(s.opacity, 55);
    EXPECT_EQ(s.size, 20);
    EXPECT_EQ(s.weight, 700);
    EXPECT_EQ(s.italic, 1);
    EXPECT_EQ(s.charset, 128);
    EXPECT_EQ(s.spacing, 12);
    EXPECT_EQ(s.shadow, 1);
    EXPECT_EQ(s.shadow_dx, 7);
    EXPECT_EQ(s.shadow_dy, 9);
    EXPECT_EQ(s.shadow_colour, 0x0000FF);
}

TEST_F(TextToolWin, ColourBoxesRecolourTheTextAndItsShadow) {
    write_red_settings(1);
    const HarnessBitmap source = grey_image();
    open(source);
    const uint8_t blue[3] = {0, 0, 255};
    const uint8_t yellow[3] = {255, 255, 0};
    chooser_accepts = true;
    std::memcpy(chooser_rgb, blue, 3);
    SendMessageW(panel_item(2040), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    sync();
    std::memcpy(chooser_rgb, yellow, 3);
    SendMessageW(font_item(2041), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    sync();
    EXPECT_EQ(chooser_calls, 2);
    EXPECT_TRUE(IsWindowEnabled(text_tool_font_window())) << "enabled again after the dialog";
    const HarnessBitmap preview = preview_image();
    EXPECT_FALSE(ink_between(source, preview, kRed).exact_colour);
    EXPECT_TRUE(ink_between(source, preview, blue).exact_colour);
    EXPECT_TRUE(ink_between(source, preview, yellow).exact_colour);
    // A cancelled choice changes nothing.
    chooser_accepts = false;
    SendMessageW(panel_item(2040), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    sync();
    EXPECT_TRUE(ink_between(source, preview_image(), blue).exact_colour);
    command(9001);
    sync();
    EXPECT_EQ(stored_settings().colour, 0xFF0000);
    EXPECT_EQ(stored_settings().shadow_colour, 0x00FFFF);
}

TEST_F(TextToolWin, AnEightBitImageGetsItsTextOnA24BitCopy) {
    write_red_settings(0);
    const HarnessBitmap source = harness_palette8(kWidth, kHeight);
    write_fixture(L"text8.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"text8.bmp"));
    command(8408);
    ASSERT_EQ(g_edit_tool.kind, kToolText);
    drag(50, 20);
    const HarnessBitmap saved = apply_and_save(L"text8_out.bmp");
    ASSERT_EQ(saved.bits, 24);
    HarnessBitmap expanded = saved;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint8_t index = source.rows[size_t(source.stride() * y + x)];
            std::memcpy(&expanded.rows[size_t(saved.stride() * y + 3 * x)], &source.palette[4u * index], 3);
        }
    const Ink ink = ink_between(expanded, saved, kRed);
    EXPECT_TRUE(ink.exact_colour);
    EXPECT_GE(ink.left, 50 - 4);
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.bottom, 20 + 32);
}

// Not run with the suite: the panel with the font window shown, then a placed text, each held
// for a screenshot taken from outside under a window manager. The folder in PX_SHOT_DIR gets
// "<name>.ready" when the window shows it; the shooter answers with "<name>.done".
TEST_F(TextToolWin, DISABLED_PanelFontWindowAndPlacedTextForScreenshots) {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"PX_SHOT_DIR", folder, MAX_PATH), 0u);
    auto shoot = [&](const std::wstring& name) {
        sync();
        RedrawWindow(frame(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const std::wstring base = std::wstring(folder) + L"\\" + name;
        HANDLE ready =
            CreateFileW((base + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(ready, INVALID_HANDLE_VALUE);
        CloseHandle(ready);
        EXPECT_TRUE(pump_until(
            [&] { return GetFileAttributesW((base + L".done").c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000))
            << name;
    };
    DeleteFileW(settings_.c_str());
    create_ui_font();  // the program's UI face, which the panels are laid out for
    write_fixture(L"text.bmp", harness_ramp24(640, 400));
    ASSERT_TRUE(open_in_edit_window(L"text.bmp"));
    ShowWindow(frame(), SW_MAXIMIZE);
    command(8408);
    ASSERT_EQ(g_edit_tool.kind, kToolText);
    click(2000);
    shoot(L"text_panel");
    set_field_text(2020, L"Pexaron テキスト A B");
    drag(120, 150);
    shoot(L"text_placed");
    command(9000);
    shoot(L"text_applied");
    delete_ui_font();
}

}  // namespace
