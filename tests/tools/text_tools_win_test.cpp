// The text insertion tool in the running edit window under Wine, opened from a view on a file
// the test wrote: its menu item, the panel and the font window driven through their controls,
// the text typed into its field and dragged with the edited pane's mouse, then applied and
// saved, and the saved pixels read back from disk.
//
// Most tests draw with the font the project ships for its tests (tests/data/fonts, made by
// scripts/make-test-font.py): every glyph is one or two rectangles on whole pixels at 32
// pixels per em, so the box a text covers is known exactly without depending on a
// rasteriser's anti-aliasing. The first-use test draws with the face the test prefix maps
// "MS UI Gothic" to and asserts no glyph's shape.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/win/wide_text.h"
#include "imagewin/edit_menus.h"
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

// The shipped font: its face (31 characters, the most a LOGFONT holds), and its glyphs at
// 24 points on a 96-dpi screen (32 pixels per em): advance and ink boxes in pixels, x from
// the pen, y up from the baseline, a hole where the glyph has one.
constexpr char16_t kBoxFace[] = u"PX Test Boxes for the Text Tool";
constexpr int32_t kBoxSize = 24;
constexpr int32_t kBoxAscent = 26;
struct BoxGlyph {
    char16_t c;
    int32_t advance;
    int32_t x0, y0, x1, y1;  // ink; x0 == x1 for none
    int32_t hx0, hy0, hx1, hy1;
};
constexpr BoxGlyph kBoxGlyphs[] = {
    {u' ', 8, 0, 0, 0, 0, 0, 0, 0, 0},     {u'A', 16, 2, 0, 14, 20, 0, 0, 0, 0},
    {u'B', 14, 2, 0, 12, 16, 5, 5, 9, 11}, {u'J', 8, -4, -6, 6, 18, 0, 0, 0, 0},
    {u'T', 10, 1, 0, 9, 26, 0, 0, 0, 0},   {u'\u3042', 32, 2, -2, 30, 24, 0, 0, 0, 0},
};

const BoxGlyph& box_glyph(char16_t c) {
    for (const BoxGlyph& g : kBoxGlyphs)
        if (g.c == c) return g;
    ADD_FAILURE() << "no box glyph " << int(c);
    return kBoxGlyphs[0];
}

HarnessBitmap grey_image() {
    HarnessBitmap b;
    b.width = kWidth;
    b.height = kHeight;
    b.rows.assign(size_t(b.stride() * kHeight), kGrey);
    return b;
}

// An inclusive box of image pixels, y from the top; empty when right < left.
struct Box {
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    void add(int32_t x, int32_t y) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    bool contains(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const Box& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "[" << b.left << ".." << b.right << "] x [" << b.top << ".." << b.bottom << "]";
}

// The box the ink of `text` in the shipped font covers with the pen's start at (x, y) (the
// top of the line's cell), with an optional shadow offset, clipped to the image.
Box text_box(const std::u16string& text, int32_t x, int32_t y, int32_t spacing = 0, bool shadow = false,
             int32_t dx = 0, int32_t dy = 0) {
    Box box;
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        int32_t pen = x + (pass == 0 ? dx : 0);
        const int32_t base = y + kBoxAscent + (pass == 0 ? dy : 0);
        for (char16_t c : text) {
            const BoxGlyph& g = box_glyph(c);
            if (g.x1 > g.x0) {
                box.add(std::max(0, pen + g.x0), std::max(0, base - g.y1));
                box.add(std::min(kWidth - 1, pen + g.x1 - 1), std::min(kHeight - 1, base - g.y0 - 1));
            }
            pen += g.advance + spacing;
        }
    }
    return box;
}

// The pixels that differ between two images of one size (y from the top): their box, their
// count, and whether a pixel of exactly `rgb` is among them.
struct Ink {
    Box box;
    int64_t count = 0;
    bool exact_colour = false;
};

const uint8_t* pixel(const HarnessBitmap& image, int32_t x, int32_t y) {
    return &image.rows[size_t(image.stride() * (image.height - 1 - y) + 3 * x)];
}

Ink ink_between(const HarnessBitmap& a, const HarnessBitmap& b, const uint8_t* rgb) {
    Ink ink;
    if (a.width != b.width || a.height != b.height || b.rows.empty()) {
        ADD_FAILURE() << "images of different sizes";
        return ink;
    }
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const uint8_t* p = pixel(b, x, y);
            if (std::memcmp(pixel(a, x, y), p, 3) == 0) continue;
            ++ink.count;
            ink.box.add(x, y);
            if (p[0] == rgb[2] && p[1] == rgb[1] && p[2] == rgb[0]) ink.exact_colour = true;
        }
    return ink;
}

// Pixel (x, y) of `image` holds exactly `rgb`.
bool is_colour(const HarnessBitmap& image, int32_t x, int32_t y, const uint8_t* rgb) {
    const uint8_t* p = pixel(image, x, y);
    return p[0] == rgb[2] && p[1] == rgb[1] && p[2] == rgb[0];
}

const uint8_t kRed[3] = {255, 0, 0};
const uint8_t kBlue[3] = {0, 0, 255};

int CALLBACK collect_face(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
    if ((type & TRUETYPE_FONTTYPE) && font->lfFaceName[0] != L'@')
        reinterpret_cast<std::set<std::wstring>*>(data)->insert(font->lfFaceName);
    return 1;
}

// The faces the platform lists for one character set, as the font window should offer them:
// TrueType, no vertical-writing variants.
std::set<std::wstring> platform_faces(BYTE charset) {
    std::set<std::wstring> faces;
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW query = {};
    query.lfCharSet = charset;
    EnumFontFamiliesExW(dc, &query, collect_face, reinterpret_cast<LPARAM>(&faces), 0);
    DeleteDC(dc);
    return faces;
}

// The caption of the rebar band that holds `child`, found among the window's descendants.
struct BandSearch {
    HWND child;
    std::wstring caption;
    bool found;
};

BOOL CALLBACK search_rebar(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<BandSearch*>(data);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpiW(name, REBARCLASSNAMEW) != 0) return TRUE;
    const LRESULT bands = SendMessageW(window, RB_GETBANDCOUNT, 0, 0);
    for (LRESULT i = 0; i < bands; ++i) {
        wchar_t text[64] = {};
        REBARBANDINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = RBBIM_CHILD | RBBIM_TEXT;
        info.lpText = text;
        info.cch = 64;
        SendMessageW(window, RB_GETBANDINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&info));
        if (info.hwndChild == search->child) {
            search->caption = text;
            search->found = true;
        }
    }
    return TRUE;
}

std::wstring band_caption(HWND window, HWND child) {
    BandSearch search{child, L"", false};
    EnumChildWindows(window, search_rebar, reinterpret_cast<LPARAM>(&search));
    EXPECT_TRUE(search.found);
    return search.caption;
}

std::vector<std::wstring> combo_items(HWND combo) {
    std::vector<std::wstring> items;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t face[260] = {};
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(face));
        items.push_back(face);
    }
    return items;
}

class TextToolWin : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override { register_text_tools(tools); }

    void SetUp() override {
        EditToolHarness::SetUp();
        settings_ = folder_ + L"\\Pexaron.ini";
        names_.push_back(L"Pexaron.ini");
        lstrcpynW(g_shell.settings_path, settings_.c_str(), MAX_PATH);
        const std::u16string font = fixture_path("fonts/px_test_boxes.ttf");
        font_.assign(font.begin(), font.end());
        ASSERT_GT(AddFontResourceExW(font_.c_str(), FR_PRIVATE, nullptr), 0);
    }
    void TearDown() override {
        g_shell.settings_path[0] = 0;
        EditToolHarness::TearDown();
        RemoveFontResourceExW(font_.c_str(), FR_PRIVATE, nullptr);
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
    // Red text at full opacity in the shipped font at 32 pixels per em, a blue shadow as asked.
    void write_box_settings(int32_t shadow, const std::u16string& text = u"A B", int32_t spacing = 0) {
        SettingsFileBuilder file;
        file.text(368, text).text(369, kBoxFace).text(370, kBoxFace);
        file.integer(371, 0x0000FF).integer(372, 100).integer(373, kBoxSize).integer(378, shadow);
        file.integer(377, spacing).integer(379, 2).integer(380, 2).integer(381, 0xFF0000);
        write_settings(file);
    }

    // The edit window opened from the view on `image`, then the tool from its menu item in the
    // edit group, read back as the user sees it and live.
    void open(const HarnessBitmap& image, const wchar_t* name = L"text.bmp") {
        write_fixture(name, image);
        ASSERT_TRUE(open_in_edit_window(name));
        sync();
        // One image pixel per view pixel, so a drag by n view pixels moves the text n pixels.
        ASSERT_EQ(g_edit_state.view.src_width, g_edit_state.view.dest_width);
        ASSERT_EQ(g_edit_state.view.src_height, g_edit_state.view.dest_height);
        ASSERT_EQ(g_edit_state.view.src_x, 0);
        ASSERT_EQ(g_edit_state.view.src_y, 0);
        SendMessageW(frame(), WM_INITMENU, 0, 0);
        HMENU menu = edit_menu(kEditMenuEdit);
        ASSERT_NE(menu, nullptr);
        wchar_t label[64] = {};
        ASSERT_GT(GetMenuStringW(menu, 8408, label, 64, MF_BYCOMMAND), 0);
        EXPECT_STREQ(label, L"テキスト挿入(&T)...");
        EXPECT_EQ(GetMenuState(menu, 8408, MF_BYCOMMAND) & MF_GRAYED, 0u);
        command(8408);
        ASSERT_EQ(g_edit_state.tool.kind, kToolText);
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
    void font_field_notification(int id, WORD code) {
        HWND edit = font_item(id);
        ASSERT_NE(edit, nullptr) << id;
        SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(edit));
    }
    std::wstring font_text(int id) const {
        wchar_t text[64] = {};
        if (HWND item = font_item(id)) SendMessageW(item, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
        return text;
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

    // Applies, saves under a new name (名前を付けて保存) and reads the file back.
    HarnessBitmap apply_and_save(const wchar_t* name) {
        command(9000);
        sync();
        EXPECT_EQ(g_edit_state.tool.kind, 0);
        HarnessBitmap saved;
        const std::wstring path = folder_ + L"\\" + name;
        EXPECT_TRUE(save_as(path));
        EXPECT_TRUE(harness_read_bmp(path, &saved));
        return saved;
    }

    std::wstring settings_;
    std::wstring font_;
};

// The shipped font is what the other tests take it for: listed as TrueType for both character
// sets, and giving the platform's glyph queries the boxes of its table at 32 pixels per em.
TEST_F(TextToolWin, TheShippedFontGivesItsBoxesThroughThePlatform) {
    for (const BYTE charset : {BYTE(0), BYTE(128)})
        EXPECT_EQ(platform_faces(charset).count(wide(kBoxFace)), 1u) << int(charset);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96) << "the boxes are laid out for 96 dpi";
    LOGFONTW lf = {};
    lf.lfHeight = text_font_height(96, kBoxSize);
    ASSERT_EQ(lf.lfHeight, -32);
    lf.lfWeight = 400;
    lf.lfCharSet = 128;
    lstrcpynW(lf.lfFaceName, wide(kBoxFace), LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    EXPECT_STREQ(face, wide(kBoxFace));
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    EXPECT_EQ(tm.tmAscent, kBoxAscent);
    EXPECT_EQ(tm.tmHeight, 32);
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (const BoxGlyph& g : kBoxGlyphs) {
        GLYPHMETRICS m = {};
        const DWORD size = GetGlyphOutlineW(dc, g.c, GGO_GRAY8_BITMAP, &m, 0, nullptr, &identity);
        ASSERT_NE(size, GDI_ERROR) << int(g.c);
        EXPECT_EQ(m.gmCellIncX, g.advance) << int(g.c);
        if (g.x1 == g.x0) continue;
        EXPECT_EQ(int32_t(m.gmBlackBoxX), g.x1 - g.x0) << int(g.c);
        EXPECT_EQ(int32_t(m.gmBlackBoxY), g.y1 - g.y0) << int(g.c);
        EXPECT_EQ(m.gmptGlyphOrigin.x, g.x0) << int(g.c);
        EXPECT_EQ(m.gmptGlyphOrigin.y, g.y1) << int(g.c);
        std::vector<uint8_t> coverage(size);
        ASSERT_NE(GetGlyphOutlineW(dc, g.c, GGO_GRAY8_BITMAP, &m, size, coverage.data(), &identity),
                  GDI_ERROR);
        const uint32_t stride = glyph_coverage_stride(m.gmBlackBoxX);
        ASSERT_GE(size, stride * m.gmBlackBoxY);
        for (int32_t r = 0; r < g.y1 - g.y0; ++r)
            for (int32_t c = 0; c < g.x1 - g.x0; ++c) {
                const int32_t x = g.x0 + c, y = g.y1 - 1 - r;
                const bool hole = x >= g.hx0 && x < g.hx1 && y >= g.hy0 && y < g.hy1;
                ASSERT_EQ(coverage[r * stride + c], hole ? 0 : 64) << int(g.c) << " " << c << "," << r;
            }
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST_F(TextToolWin, FirstUseWithoutASettingsFileShowsTheDefaultsAndWritesEverySlotBack) {
    DeleteFileW(settings_.c_str());
    const HarnessBitmap source = grey_image();
    open(source);
    EXPECT_EQ(item_text(2020), std::wstring(wide(kTextDefaultText)));
    EXPECT_EQ(field_value(2021), 70);
    ASSERT_NE(text_tool_font_window(), nullptr);
    EXPECT_FALSE(IsWindowVisible(text_tool_font_window()));
    EXPECT_EQ(GetDlgItemInt(text_tool_font_window(), 2022, nullptr, FALSE), 36u);
    EXPECT_EQ(GetDlgItemInt(text_tool_font_window(), 2023, nullptr, FALSE), 0u);
    EXPECT_EQ(GetDlgItemInt(text_tool_font_window(), 2024, nullptr, FALSE), 2u);
    EXPECT_EQ(GetDlgItemInt(text_tool_font_window(), 2025, nullptr, FALSE), 2u);
    EXPECT_EQ(SendMessageW(font_item(2070), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(font_item(2071), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(font_item(2072), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(font_item(2061), BM_GETCHECK, 0, 0), BST_CHECKED);
    // Drawn at once at the top-left of the visible image, in white over its black shadow.
    const HarnessBitmap preview = preview_image();
    const uint8_t white[3] = {255, 255, 255};
    const uint8_t black[3] = {0, 0, 0};
    Ink ink = ink_between(source, preview, white);
    EXPECT_GT(ink.count, 0);
    EXPECT_LT(ink.box.left, 10);
    EXPECT_LT(ink.box.top, 20);
    EXPECT_FALSE(ink.exact_colour) << "70 % opacity over grey is not white";
    // The line is 48 pixels high at 36 points: nothing lies below it and its shadow.
    EXPECT_LE(ink.box.bottom, 48 + 2);
    ink = ink_between(source, preview, black);
    EXPECT_FALSE(ink.exact_colour);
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
    EXPECT_EQ(s.italic, 0);
    EXPECT_EQ(s.charset, 128);
    EXPECT_EQ(s.spacing, 0);
    EXPECT_EQ(s.shadow, 1);
    EXPECT_EQ(s.shadow_dx, 2);
    EXPECT_EQ(s.shadow_dy, 2);
    EXPECT_EQ(s.shadow_colour, 0);
    EXPECT_EQ(history_names().size(), 0u);
}

// The user's whole road: the menu item, "A B" typed into the field (a space has no ink and
// only its advance counts), a drag, apply, and 上書き保存. The file on disk differs from the
// original only inside the text's box, which holds the text and shadow colours.
TEST_F(TextToolWin, TypedTextWithASpaceIsAppliedSavedOverTheFileAndKeepsTheSelection) {
    write_box_settings(1, u"x");
    const HarnessBitmap source = grey_image();
    open(source);
    // Typing into the field suspends the accelerators, so Enter and Esc stay in it.
    field_notification(2020, EN_SETFOCUS);
    EXPECT_TRUE(g_edit_state.tool.accelerators_suspended);
    EXPECT_FALSE(g_edit_state.tool.hook_armed);
    set_field_text(2020, L"A B");
    field_notification(2020, EN_KILLFOCUS);
    EXPECT_FALSE(g_edit_state.tool.accelerators_suspended);
    EXPECT_TRUE(g_edit_state.tool.hook_armed);
    EXPECT_TRUE(boxes.empty()) << "a space builds";
    auto* mask = static_cast<uint8_t*>(std::malloc(size_t(kWidth) * kHeight));
    std::memset(mask, 0, size_t(kWidth) * kHeight);
    ASSERT_TRUE(install_edit_selection(mask));
    drag(30, 20);
    command(9000);
    sync();
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_NE(edit_selection_mask(), nullptr) << "the image keeps its size, so the selection stays";
    const std::vector<std::u16string> steps = history_names();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), u"テキスト挿入");
    ASSERT_TRUE(save_over());
    HarnessBitmap saved;
    ASSERT_TRUE(harness_read_bmp(folder_ + L"\\text.bmp", &saved));
    ASSERT_EQ(saved.bits, 24);
    const Box box = text_box(u"A B", 30, 20, 0, true, 2, 2);
    const Ink ink = ink_between(source, saved, kRed);
    EXPECT_EQ(ink.box, box) << "nothing differs outside the text's box, and the box is inked to its edges";
    EXPECT_TRUE(ink.exact_colour) << "full coverage at full opacity gives the colour itself";
    // A from x 32, B from 30 + 16 + 8 + 2 = 56: the space moved the pen and drew nothing.
    EXPECT_TRUE(is_colour(saved, 32, 26, kRed));
    EXPECT_TRUE(is_colour(saved, 43, 45, kRed));
    EXPECT_TRUE(is_colour(saved, 56, 30, kRed));
    EXPECT_TRUE(is_colour(saved, 45, 47, kBlue)) << "A's shadow, 2 right and 2 down";
    const uint8_t grey[3] = {kGrey, kGrey, kGrey};
    EXPECT_TRUE(is_colour(saved, 62, 40, grey)) << "B's hole shows the image";
    for (int32_t x = 46; x < 56; ++x)
        for (int32_t y = 0; y < kHeight; ++y)
            ASSERT_TRUE(std::memcmp(pixel(saved, x, y), pixel(source, x, y), 3) == 0) << x << "," << y;
    EXPECT_EQ(stored_settings().text, u"A B");
}

// The undo step of a text keeps the selection: undone and redone, the mask is still there.
TEST_F(TextToolWin, UndoAndRedoOfTheTextKeepTheSelection) {
    write_box_settings(0, u"AB");
    const HarnessBitmap source = grey_image();
    open(source);
    auto* mask = static_cast<uint8_t*>(std::malloc(size_t(kWidth) * kHeight));
    std::memset(mask, 0, size_t(kWidth) * kHeight);
    ASSERT_TRUE(install_edit_selection(mask));
    auto everything_selected = [] {
        const uint8_t* kept = edit_selection_mask();
        return kept && std::all_of(kept, kept + size_t(kWidth) * kHeight, [](uint8_t m) { return m == 0; });
    };
    drag(40, 10);
    command(9000);
    sync();
    const HarnessBitmap applied = current_image();
    EXPECT_EQ(ink_between(source, applied, kRed).box, text_box(u"AB", 40, 10));
    command(8401);
    sync();
    EXPECT_EQ(ink_between(source, current_image(), kRed).count, 0) << "undone";
    EXPECT_TRUE(everything_selected());
    command(8402);
    sync();
    EXPECT_EQ(ink_between(applied, current_image(), kRed).count, 0) << "redone";
    EXPECT_TRUE(everything_selected());
}

// Dragged about with a glyph whose ink reaches left of the pen (J), every earlier drawing
// goes, that ink included, and the applied image holds only the last one. (The platform clips
// a glyph's ink to the font's ascent, so ink above the line's cell is left to the native
// tests of the restore.)
TEST_F(TextToolWin, DraggingLeavesNoGhostOfInkLeftOfThePen) {
    write_box_settings(1, u"JT");
    const HarnessBitmap source = grey_image();
    open(source);
    drag(40, 30);
    drag(-20, 10);
    drag(100, -15);
    const Box box = text_box(u"JT", 120, 25, 0, true, 2, 2);
    const Ink ink = ink_between(source, preview_image(), kRed);
    EXPECT_EQ(ink.box, box);
    EXPECT_TRUE(ink.exact_colour);
    const HarnessBitmap saved = apply_and_save(L"dragged.bmp");
    EXPECT_EQ(ink_between(source, saved, kRed).box, box) << "no ghost is committed";
    EXPECT_TRUE(is_colour(saved, 116, 33, kRed)) << "J's first column, left of the pen";
    EXPECT_TRUE(is_colour(saved, 129, 25, kRed)) << "T's top row, the top of the line's cell";
}

// The limits of a drag, exactly: the leftmost ink stops at column 0 and the topmost at row 0;
// to the right and bottom the extents stop one beyond the image.
TEST_F(TextToolWin, DraggingStopsAtTheLeftAndTopInkAndOneBeyondTheRightAndBottom) {
    write_box_settings(0, u"A");
    const HarnessBitmap source = grey_image();
    open(source);
    drag(40, 30);
    drag(-400, 0, 8);  // far to the left: x = -2, A's ink from column 0
    Ink ink = ink_between(source, preview_image(), kRed);
    EXPECT_EQ(ink.box, text_box(u"A", -2, 30));
    drag(600, 0, 8);  // far to the right: the extent x + 14 lands on width + 1
    ink = ink_between(source, preview_image(), kRed);
    EXPECT_EQ(ink.box, text_box(u"A", kWidth + 1 - 14, 30));
    EXPECT_EQ(ink.box.left, kWidth + 1 - 12);
    drag(0, -400, 8);  // far up: y = -6, A's ink from row 0
    ink = ink_between(source, preview_image(), kRed);
    EXPECT_EQ(ink.box, text_box(u"A", kWidth + 1 - 14, -6));
    drag(0, 400, 8);  // far down: the extent y + 26 lands on height + 1
    const HarnessBitmap saved = apply_and_save(L"limits.bmp");
    ink = ink_between(source, saved, kRed);
    EXPECT_EQ(ink.box, text_box(u"A", kWidth + 1 - 14, kHeight + 1 - kBoxAscent));
    EXPECT_EQ(ink.box.top, kHeight + 1 - 20);
    EXPECT_EQ(ink.box.right, kWidth - 1);
    EXPECT_TRUE(ink.exact_colour);
}

// The panel and the font window hold their controls at their places, with their texts,
// limits and styles.
TEST_F(TextToolWin, PanelAndFontWindowHoldTheirControls) {
    write_box_settings(1);
    open(grey_image());
    HWND bar = option_bar();
    HWND w = text_tool_font_window();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(band_caption(frame(), bar), L"テキスト挿入");
    const struct {
        bool font_window;
        int id;
        const wchar_t* window_class;
        int x, y, width, height;
        const wchar_t* text;  // null: not checked
        DWORD style;          // bits that must be set
        DWORD absent;         // bits that must be clear
        int limit;            // EM_GETLIMITTEXT of an edit, 0 otherwise
        int updown;           // the up-down bound to the edit, 0 for none
    } controls[] = {
        {false, 2020, L"Edit", 58, 2, 370, 18, L"A B", ES_AUTOHSCROLL, ES_NUMBER | ES_MULTILINE, 259, 0},
        {false, 2000, L"Button", 428, 1, 45, 20, L"フォント", 0, BS_AUTOCHECKBOX, 0, 0},
        {false, 2010, L"Static", 489, 5, 40, 12, L"文字色", 0, 0, 0, 0},
        {false, 2040, L"Pexaron_cbox_class", 530, 2, 18, 18, nullptr, 0, 0, 0, 0},
        {false, 2011, L"Static", 565, 5, 52, 12, L"不透明度", 0, 0, 0, 0},
        {false, 2021, L"Edit", 618, 2, 50, 18, L"100", ES_NUMBER | ES_RIGHT, 0, 3, 2030},
        {true, 2050, L"ComboBox", 4, 4, 160, 0, nullptr, CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 0},
        {true, 2060, L"Button", 172, 6, 44, 16, L"英文", BS_AUTORADIOBUTTON | WS_GROUP, 0, 0, 0},
        {true, 2061, L"Button", 220, 6, 44, 16, L"日文", BS_AUTORADIOBUTTON, WS_GROUP, 0, 0},
        {true, 2012, L"Static", 4, 32, 32, 12, L"サイズ", 0, 0, 0, 0},
        {true, 2022, L"Edit", 37, 29, 48, 18, L"24", ES_NUMBER | ES_RIGHT, 0, 3, 2031},
        {true, 2013, L"Static", 93, 32, 28, 12, L"間隔", 0, 0, 0, 0},
        {true, 2023, L"Edit", 122, 29, 42, 18, L"0", 0, ES_NUMBER, 2, 2032},
        {true, 2070, L"Button", 172, 30, 44, 16, L"太字", BS_AUTOCHECKBOX, 0, 0, 0},
        {true, 2071, L"Button", 220, 30, 44, 16, L"斜体", BS_AUTOCHECKBOX, 0, 0, 0},
        {true, 2072, L"Button", 6, 53, 30, 16, L"影", BS_AUTOCHECKBOX, 0, 0, 0},
        {true, 2014, L"Static", 46, 55, 12, 12, L"X:", 0, 0, 0, 0},
        {true, 2024, L"Edit", 59, 52, 42, 18, L"2", 0, ES_NUMBER, 2, 2033},
        {true, 2015, L"Static", 109, 55, 12, 12, L"Y:", 0, 0, 0, 0},
        {true, 2025, L"Edit", 122, 52, 42, 18, L"2", 0, ES_NUMBER, 2, 2034},
        {true, 2016, L"Static", 179, 55, 40, 12, L"影の色", 0, 0, 0, 0},
        {true, 2041, L"Pexaron_cbox_class", 220, 52, 18, 18, nullptr, 0, 0, 0, 0},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.id);
        HWND parent = c.font_window ? w : bar;
        HWND item = GetDlgItem(parent, c.id);
        ASSERT_NE(item, nullptr);
        wchar_t name[64] = {};
        GetClassNameW(item, name, 64);
        EXPECT_EQ(lstrcmpiW(name, c.window_class), 0) << name;
        RECT r = {};
        GetWindowRect(item, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        if (c.height) {
            EXPECT_EQ(r.bottom - r.top, c.height);
        }
        // An up-down aligned to its edit's right takes its width from the edit: the pair
        // fills the field's place.
        if (c.updown) {
            HWND updown = GetDlgItem(parent, c.updown);
            ASSERT_NE(updown, nullptr);
            EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(updown, UDM_GETBUDDY, 0, 0)), item);
            RECT u = {};
            GetWindowRect(updown, &u);
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&u), 2);
            // (Less the 2 pixels it lays over a bordered edit.)
            EXPECT_LE(u.right, c.x + c.width);
            EXPECT_GE(u.right, c.x + c.width - 2);
            EXPECT_NE(GetWindowLongW(updown, GWL_STYLE) & UDS_SETBUDDYINT, 0);
        } else {
            EXPECT_EQ(r.right - r.left, c.width);
        }
        const DWORD style = DWORD(GetWindowLongW(item, GWL_STYLE));
        EXPECT_EQ(style & c.style, c.style);
        EXPECT_EQ(style & c.absent, 0u);
        EXPECT_NE(style & WS_VISIBLE, 0u);
        if (c.text) {
            wchar_t text[300] = {};
            GetWindowTextW(item, text, 300);
            EXPECT_STREQ(text, c.text);
        }
        if (c.limit) {
            EXPECT_EQ(SendMessageW(item, EM_GETLIMITTEXT, 0, 0), c.limit);
        }
    }
    const struct {
        bool font_window;
        int id;
        int low, high;
    } ranges[] = {{false, 2030, 0, 100},
                  {true, 2031, 6, 720},
                  {true, 2032, 0, 99},
                  {true, 2033, 1, 99},
                  {true, 2034, 1, 99}};
    for (const auto& range : ranges) {
        int low = -1, high = -1;
        SendMessageW(GetDlgItem(range.font_window ? w : bar, range.id), UDM_GETRANGE32, WPARAM(&low),
                     LPARAM(&high));
        EXPECT_EQ(low, range.low) << range.id;
        EXPECT_EQ(high, range.high) << range.id;
    }
    HWND combo = GetDlgItem(w, 2050);
    EXPECT_EQ(SendMessageW(combo, CB_GETEXTENDEDUI, 0, 0), TRUE);
    // Made 400 high when dropped, less what does not make a whole list item.
    RECT dropped = {};
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    const LRESULT item_height = SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0);
    EXPECT_LE(dropped.bottom - dropped.top, 400);
    EXPECT_GT(dropped.bottom - dropped.top, 400 - 3 * item_height);
    wchar_t face[LF_FACESIZE] = {};
    GetWindowTextW(combo, face, LF_FACESIZE);
    EXPECT_STREQ(face, wide(kBoxFace)) << "the current face is selected";

    // The font window itself.
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    EXPECT_STREQ(name, L"Pexaron_drtp_class");
    EXPECT_EQ(GetClassLongPtrW(w, GCL_STYLE), ULONG_PTR(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS));
    EXPECT_EQ(GetClassLongPtrW(w, GCLP_HBRBACKGROUND), ULONG_PTR(COLOR_BTNFACE + 1));
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(w, GCLP_HCURSOR)), LoadCursorW(nullptr, IDC_ARROW));
    wchar_t caption[64] = {};
    GetWindowTextW(w, caption, 64);
    EXPECT_STREQ(caption, L"フォント設定");
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_THICKFRAME), 0);
    EXPECT_NE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    RECT r = {};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 272);
    EXPECT_EQ(r.bottom - r.top, 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYSMCAPTION) + 77);
    EXPECT_EQ(GetWindow(w, GW_OWNER), GetAncestor(bar, GA_ROOT)) << "owned through the option bar";
}

// The font button shows the window with its top-left corner at the button's bottom-left, at
// its own size, and a second click hides it; closing it only hides it.
TEST_F(TextToolWin, FontButtonShowsTheWindowBelowItAndHidesItAgain) {
    write_box_settings(1);
    open(grey_image());
    HWND w = text_tool_font_window();
    ASSERT_NE(w, nullptr);
    RECT before = {};
    GetWindowRect(w, &before);
    click(2000);
    sync();
    EXPECT_TRUE(IsWindowVisible(w));
    RECT button = {}, shown = {};
    GetWindowRect(panel_item(2000), &button);
    GetWindowRect(w, &shown);
    EXPECT_EQ(shown.left, button.left);
    EXPECT_EQ(shown.top, button.bottom);
    EXPECT_EQ(shown.right - shown.left, before.right - before.left);
    EXPECT_EQ(shown.bottom - shown.top, before.bottom - before.top);
    click(2000);
    sync();
    EXPECT_FALSE(IsWindowVisible(w));
    click(2000);
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(text_tool_font_window(), w);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(TextToolWin, FieldsAreClampedShowTheStoredValueOnceLeftAndGoBackToTheFile) {
    write_box_settings(1);
    open(grey_image());
    click(2000);
    const struct {
        bool font_window;
        int id;
        const wchar_t* typed;
        const wchar_t* shown_after;
    } fields[] = {
        {true, 2022, L"800", L"720"}, {true, 2023, L"100", L"99"},   {true, 2024, L"0", L"1"},
        {true, 2025, L"100", L"99"},  {false, 2021, L"150", L"100"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.id);
        if (f.font_window) {
            font_field_notification(f.id, EN_SETFOCUS);
            EXPECT_TRUE(g_edit_state.tool.accelerators_suspended);
            set_font_field(f.id, f.typed);
            EXPECT_EQ(font_text(f.id), f.typed) << "the typed text stays while the field has the focus";
            font_field_notification(f.id, EN_KILLFOCUS);
            EXPECT_EQ(font_text(f.id), f.shown_after);
        } else {
            field_notification(f.id, EN_SETFOCUS);
            EXPECT_TRUE(g_edit_state.tool.accelerators_suspended);
            set_field_text(f.id, f.typed);
            field_notification(f.id, EN_KILLFOCUS);
            EXPECT_EQ(item_text(f.id), f.shown_after);
        }
        EXPECT_FALSE(g_edit_state.tool.accelerators_suspended);
    }
    // The spacing and offsets are plain edits: a minus sign reaches the range rule.
    set_font_field(2023, L"-5");
    font_field_notification(2023, EN_KILLFOCUS);
    EXPECT_EQ(font_text(2023), L"0");
    click_font(2070);
    click_font(2071);
    click_font(2072);
    click_font(2060);
    sync();
    EXPECT_TRUE(boxes.empty());
    // The face chosen for the Western set is kept apart from the Japanese one.
    HWND combo = font_item(2050);
    const std::vector<std::wstring> faces = combo_items(combo);
    ASSERT_FALSE(faces.empty());
    size_t other = 0;
    while (other < faces.size() && faces[other] == wide(kBoxFace)) ++other;
    ASSERT_LT(other, faces.size());
    SendMessageW(combo, CB_SETCURSEL, WPARAM(other), 0);
    SendMessageW(text_tool_font_window(), WM_COMMAND, MAKEWPARAM(2050, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    click_font(2061);
    wchar_t shown[LF_FACESIZE] = {};
    GetWindowTextW(combo, shown, LF_FACESIZE);
    EXPECT_STREQ(shown, wide(kBoxFace)) << "the Japanese set's face is selected again";
    click_font(2060);
    command(9001);
    sync();
    const TextSettings s = stored_settings();
    EXPECT_EQ(s.size, 720);
    EXPECT_EQ(s.spacing, 0);
    EXPECT_EQ(s.shadow_dx, 1);
    EXPECT_EQ(s.shadow_dy, 99);
    EXPECT_EQ(s.opacity, 100);
    EXPECT_EQ(s.weight, 700);
    EXPECT_EQ(s.italic, 1);
    EXPECT_EQ(s.shadow, 0);
    EXPECT_EQ(s.charset, 0);
    EXPECT_EQ(s.western_face, std::u16string(faces[other].begin(), faces[other].end()));
    EXPECT_EQ(s.japanese_face, kBoxFace) << "each character set keeps its own face";

    // A size below the range, read back from the file by the next opening.
    command(8408);
    set_font_field(2022, L"5");
    command(9001);
    sync();
    EXPECT_EQ(stored_settings().size, 6);
}

// Each character set lists exactly the TrueType faces the platform has for it, vertical
// variants left out, sorted, the current face selected.
TEST_F(TextToolWin, EachCharacterSetListsItsOwnTrueTypeFaces) {
    write_box_settings(1);
    open(grey_image());
    HWND combo = font_item(2050);
    ASSERT_NE(combo, nullptr);
    for (const int id : {2060, 2061, 2060}) {
        click_font(id);
        const BYTE charset = id == 2060 ? 0 : 128;
        SCOPED_TRACE(int(charset));
        const std::vector<std::wstring> listed = combo_items(combo);
        const std::set<std::wstring> wanted = platform_faces(charset);
        EXPECT_EQ(std::set<std::wstring>(listed.begin(), listed.end()), wanted);
        EXPECT_TRUE(
            std::is_sorted(listed.begin(), listed.end(), [](const std::wstring& a, const std::wstring& b) {
                return lstrcmpiW(a.c_str(), b.c_str()) < 0;
            }));
        EXPECT_EQ(std::count(listed.begin(), listed.end(), std::wstring(wide(kBoxFace))), 1);
        wchar_t shown[LF_FACESIZE] = {};
        GetWindowTextW(combo, shown, LF_FACESIZE);
        EXPECT_STREQ(shown, wide(kBoxFace));
    }
    EXPECT_TRUE(boxes.empty());
}

// A stored face longer than a LOGFONT holds is cut to its first 31 characters: here that is
// the shipped font's whole name, which then draws.
TEST_F(TextToolWin, AFaceLongerThanALogfontHoldsIsCutTo31Characters) {
    const std::u16string long_face = std::u16string(kBoxFace) + u" Extra";
    SettingsFileBuilder file;
    file.text(368, u"A").text(369, long_face).text(370, long_face);
    file.integer(371, 0x0000FF).integer(372, 100).integer(373, kBoxSize).integer(378, 0);
    write_settings(file);
    const HarnessBitmap source = grey_image();
    open(source);
    const Ink ink = ink_between(source, preview_image(), kRed);
    EXPECT_EQ(ink.box, text_box(u"A", 0, 0));
    EXPECT_TRUE(ink.exact_colour);
    command(9001);
    sync();
    EXPECT_EQ(stored_settings().japanese_face, long_face) << "the slot keeps what was stored";
}

TEST_F(TextToolWin, EmptyingTheTextRemovesTheDrawingAndApplyRecordsNoStep) {
    write_box_settings(1, u"A");
    const HarnessBitmap source = grey_image();
    open(source);
    drag(30, 20);
    ASSERT_EQ(ink_between(source, preview_image(), kRed).box, text_box(u"A", 30, 20, 0, true, 2, 2));
    set_field_text(2020, L"");
    EXPECT_EQ(ink_between(source, preview_image(), kRed).count, 0);
    // Font changes, moves and an opacity change with no text draw nothing and raise no box.
    click_font(2070);
    set_font_field(2022, L"40");
    set_field(2021, 50);
    drag(50, 10);
    sync();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ink_between(source, preview_image(), kRed).count, 0);
    command(9000);
    sync();
    EXPECT_EQ(history_names().size(), 0u);
    EXPECT_EQ(ink_between(source, current_image(), kRed).count, 0);
}

// A drag while the field is empty moves nothing: a text typed afterwards appears where the
// last one was.
TEST_F(TextToolWin, ADragWithoutTextLeavesThePosition) {
    write_box_settings(0, u"A");
    const HarnessBitmap source = grey_image();
    open(source);
    drag(30, 20);
    set_field_text(2020, L"");
    drag(100, 40);
    set_field_text(2020, L"A");
    EXPECT_EQ(ink_between(source, preview_image(), kRed).box, text_box(u"A", 30, 20));
}

TEST_F(TextToolWin, TypingIntoTheFieldGoesPastTheAcceleratorsUntilItLosesFocus) {
    write_box_settings(1, u"");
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
    EXPECT_EQ(g_edit_state.tool.kind, kToolText);
    EXPECT_GT(ink_between(source, preview_image(), kRed).count, 0) << "typed text is drawn";
    field_notification(2020, EN_KILLFOCUS);
    PostMessageW(edit, WM_KEYDOWN, 'D', 0);
    EXPECT_TRUE(pump_until([] { return g_edit_state.tool.kind == 0; }))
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

// While the colour dialog shows, the font window is disabled; the dialog is owned by the text
// colour box for either box.
bool g_font_window_enabled_in_dialog = true;

TEST_F(TextToolWin, ColourBoxesRecolourTheTextAndItsShadow) {
    write_box_settings(1, u"A");
    const HarnessBitmap source = grey_image();
    open(source);
    drag(30, 20);
    const uint8_t green[3] = {0, 255, 0};
    const uint8_t yellow[3] = {255, 255, 0};
    chooser_accepts = true;
    chooser_probe = [] {
        g_font_window_enabled_in_dialog = IsWindowEnabled(text_tool_font_window()) != FALSE;
    };
    std::memcpy(chooser_rgb, green, 3);
    g_font_window_enabled_in_dialog = true;
    SendMessageW(panel_item(2040), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    sync();
    EXPECT_EQ(chooser_owner, panel_item(2040));
    EXPECT_FALSE(g_font_window_enabled_in_dialog);
    std::memcpy(chooser_rgb, yellow, 3);
    g_font_window_enabled_in_dialog = true;
    chooser_owner = nullptr;
    SendMessageW(font_item(2041), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    sync();
    EXPECT_EQ(chooser_owner, panel_item(2040)) << "the shadow's dialog too";
    EXPECT_FALSE(g_font_window_enabled_in_dialog);
    EXPECT_EQ(chooser_calls, 2);
    EXPECT_TRUE(IsWindowEnabled(text_tool_font_window())) << "enabled again after the dialog";
    const HarnessBitmap preview = preview_image();
    EXPECT_EQ(ink_between(source, preview, green).box, text_box(u"A", 30, 20, 0, true, 2, 2));
    EXPECT_TRUE(is_colour(preview, 32, 26, green));
    EXPECT_TRUE(is_colour(preview, 45, 47, yellow));
    // A cancelled choice changes nothing.
    chooser_accepts = false;
    SendMessageW(panel_item(2040), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    sync();
    EXPECT_TRUE(is_colour(preview_image(), 32, 26, green));
    command(9001);
    sync();
    EXPECT_EQ(stored_settings().colour, 0x00FF00);
    EXPECT_EQ(stored_settings().shadow_colour, 0x00FFFF);
}

TEST_F(TextToolWin, AnEightBitImageGetsItsTextOnA24BitCopy) {
    write_box_settings(0, u"AB");
    const HarnessBitmap source = harness_palette8(kWidth, kHeight);
    write_fixture(L"text8.bmp", source);
    ASSERT_TRUE(open_in_edit_window(L"text8.bmp"));
    command(8408);
    ASSERT_EQ(g_edit_state.tool.kind, kToolText);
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
    EXPECT_EQ(ink.box, text_box(u"AB", 50, 20));
    EXPECT_TRUE(ink.exact_colour);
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
    ASSERT_EQ(g_edit_state.tool.kind, kToolText);
    click(2000);
    shoot(L"text_panel");
    // The Western faces, the shipped test font among them, dropped down.
    click_font(2060);
    SendMessageW(font_item(2050), CB_SHOWDROPDOWN, TRUE, 0);
    shoot(L"text_faces");
    SendMessageW(font_item(2050), CB_SHOWDROPDOWN, FALSE, 0);
    click_font(2061);
    set_field_text(2020, L"Pexaron テキスト A B");
    drag(120, 150);
    shoot(L"text_placed");
    command(9000);
    shoot(L"text_applied");
    delete_ui_font();
}

}  // namespace
