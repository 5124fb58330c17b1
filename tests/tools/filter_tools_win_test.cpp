// The filter tools in the running edit window: each reached through its menu command, its
// panel set as a user sets it, applied and saved; the saved file's pixels are compared with
// the kernel run directly on the same source with the same values.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imagewin/edit_bars.h"
#include "imagewin/edit_menus.h"
#include "kernels/filters.h"
#include "kernels/lookup_tables.h"
#include "shell/shell_state.h"
#include "tests/imagewin/menu_readback_win.h"
#include "tests/shell/settings_file_builder.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/core/filter_rules.h"
#include "tools/filter_tools.h"
#include "tools/tool_framework.h"

namespace {

constexpr int kApply = 9000;
constexpr int kCancel = 9001;

constexpr int kUnsharpCommand = 8431;
constexpr int kBlurCommand = 8432;
constexpr int kSoftFocusCommand = 8433;
constexpr int kNoiseCommand = 8434;
constexpr int kMosaicCommand = 8442;
constexpr int kDiffuseCommand = 8443;
constexpr int kEmbossCommand = 8444;
constexpr int kEdgesCommand = 8445;
constexpr int kPaintingCommand = 8447;

const wchar_t kRefused[] = L"コマンドを実行できません。";

// The source as the filters see it: 24 bits, an 8-bit image through its palette.
HarnessBitmap as_24(const HarnessBitmap& image) {
    if (image.bits == 24) return image;
    HarnessBitmap out;
    out.width = image.width;
    out.height = image.height;
    out.bits = 24;
    out.rows.assign(size_t(out.stride() * out.height), 0);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t index = image.rows[size_t(y * image.stride() + x)];
            for (int c = 0; c < 3; ++c)
                out.rows[size_t(y * out.stride() + 3 * x + c)] = image.palette[size_t(4 * index + c)];
        }
    }
    return out;
}

// A 24-bit picture with texture: a ramp under pseudo-random noise, so that thresholds, ranges
// and neighbourhoods all matter (a smooth ramp leaves most kernels' values unused).
HarnessBitmap textured24(int32_t width, int32_t height, uint32_t seed) {
    HarnessBitmap image = harness_ramp24(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < 3 * width; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint8_t& v = image.rows[size_t(y * image.stride() + x)];
            v = uint8_t(v / 2 + ((seed >> 16) & 127));
        }
    }
    return image;
}

// A kernel run on its own FilterWork with its own tables: what the tool must produce.
struct Reference {
    std::vector<uint8_t> blend = std::vector<uint8_t>(kBlendTableSize);
    std::vector<uint8_t> div9 = std::vector<uint8_t>(kDiv9TableSize);
    std::vector<uint8_t> div25 = std::vector<uint8_t>(kDiv25TableSize);
    std::vector<uint8_t> percent = std::vector<uint8_t>(kPercentTableSize);
    FilterWork work;
    const uint8_t* mask = nullptr;

    Reference() {
        build_blend_table(blend.data());
        build_percent_table(percent.data());
    }
    // The rows padding aside: the tools never write it, and the saved file zeroes it.
    HarnessBitmap run(const HarnessBitmap& image,
                      const std::function<void(FilterWork*, const HarnessBitmap&)>& kernel) {
        HarnessBitmap source = as_24(image);
        HarnessBitmap out = source;
        bind(source, out.rows.data());
        kernel(&work, source);
        return out;
    }
    FilterWork* bind(const HarnessBitmap& source, uint8_t* destination) {
        set_filter_image(&work, source.width, source.height, source.rows.data(), destination, mask);
        work.blend = blend.data();
        work.threads = 1;
        filter_build_div9_table(div9.data(), &work);
        filter_build_div25_table(div25.data(), &work);
        return &work;
    }
};

// Pixels only: the padding bytes at the row ends are compared as zero.
std::vector<uint8_t> pixels_of(const HarnessBitmap& image) {
    std::vector<uint8_t> out;
    const int64_t row = int64_t(image.width) * image.bits / 8;
    for (int32_t y = 0; y < image.height; ++y)
        out.insert(out.end(), image.rows.begin() + y * image.stride(),
                   image.rows.begin() + y * image.stride() + row);
    return out;
}

class FilterTools : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override { register_filter_tools(tools); }

    void SetUp() override {
        EditToolHarness::SetUp();
        // The tools read and write their slots in a settings file on disk.
        settings_path_ = folder_ + L"\\Pexaron.ini";
        lstrcpynW(g_shell.settings_path, settings_path_.c_str(), MAX_PATH);
    }
    void TearDown() override {
        EditToolHarness::TearDown();
        DeleteFileW(settings_path_.c_str());
        g_shell.settings_path[0] = 0;
    }

    // The current image saved under a new name and read back from the file.
    HarnessBitmap saved(const std::wstring& name) {
        const std::wstring path = folder_ + L"\\" + name;
        names_.push_back(name);
        EXPECT_TRUE(save_as(path));
        HarnessBitmap out;
        EXPECT_TRUE(harness_read_bmp(path, &out)) << "saved file";
        return out;
    }

    void open(const HarnessBitmap& image) {
        write_fixture(L"source.bmp", image);
        ASSERT_TRUE(open_in_edit_window(L"source.bmp"));
    }

    // Opens a tool through its menu command; its kind is then the open tool.
    void open_tool(int command_id, int32_t kind) {
        command(command_id);
        sync();
        ASSERT_EQ(g_edit_state.tool.kind, kind) << command_id;
        ASSERT_NE(option_bar(), nullptr);
    }

    void apply_and_expect(const HarnessBitmap& expected, const char16_t* step, const std::wstring& name) {
        ASSERT_TRUE(wait_preview());
        command(kApply);
        sync();
        EXPECT_EQ(g_edit_state.tool.kind, 0);
        const std::vector<std::u16string> names = history_names();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), step);
        const HarnessBitmap file = saved(name);
        EXPECT_EQ(file.bits, 24);
        EXPECT_EQ(file.width, expected.width);
        EXPECT_EQ(file.height, expected.height);
        EXPECT_TRUE(pixels_of(file) == pixels_of(expected)) << "saved pixels differ from the kernel's";
    }

    void send_notification(int id, WORD code) {
        HWND item = panel_item(id);
        ASSERT_NE(item, nullptr) << id;
        SendMessageW(option_bar(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(item));
    }

    // The caption of the tool band (723) as the rebar holds it.
    std::wstring band_caption() const {
        HWND bar = option_bar();
        HWND rebar = bar ? GetParent(bar) : nullptr;
        if (!rebar) return L"";
        const LRESULT index = SendMessageW(rebar, RB_IDTOINDEX, 723, 0);
        wchar_t text[64] = {};
        REBARBANDINFOW band = {};
        band.cbSize = sizeof band;
        band.fMask = RBBIM_TEXT;
        band.lpText = text;
        band.cch = 64;
        if (index < 0 ||
            !SendMessageW(rebar, RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(&band)))
            return L"";
        return text;
    }

    // A control's rectangle in the option bar's client coordinates.
    RECT panel_rect(int id) const {
        RECT r = {};
        HWND item = panel_item(id);
        if (!item) return r;
        GetWindowRect(item, &r);
        MapWindowPoints(nullptr, option_bar(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // The integer slots of the settings file on disk, read byte by byte (marker 1 and the value
    // in the directory entry); -99999 for a slot that holds no integer.
    std::vector<int32_t> stored_slots(int first, int last) const {
        std::vector<uint8_t> bytes;
        std::vector<int32_t> out;
        const bool read = read_bytes(std::u16string(settings_path_.begin(), settings_path_.end()), &bytes);
        for (int slot = first; slot <= last; ++slot) {
            const size_t at = size_t(4 + 8 * slot);
            const bool integer = read && bytes.size() >= at + 8 && le32_at(bytes, at) == 1;
            out.push_back(integer ? int32_t(le32_at(bytes, at + 4)) : -99999);
        }
        return out;
    }

    Reference ref_;
    std::wstring settings_path_;
};

// The menus offer every filter command once the tools are registered, and grey them while one
// of the tools is open.
TEST_F(FilterTools, MenusOfferTheFilterCommands) {
    open(harness_ramp24(12, 10));
    const UINT ids[] = {8431, 8432, 8433, 8434, 8442, 8443, 8444, 8445, 8447};
    auto grey_states = [&] {
        SendMessageW(frame(), WM_INITMENU, 0, 0);
        std::vector<bool> grey;
        for (UINT id : ids) {
            HMENU menu = edit_menu(id < 8440 ? kEditMenuCorrect : kEditMenuProcess);
            const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
            EXPECT_NE(state, UINT(-1)) << id;
            grey.push_back((state & MF_GRAYED) != 0);
        }
        return grey;
    };
    EXPECT_EQ(grey_states(), std::vector<bool>(9, false));
    open_tool(kMosaicCommand, 21);
    EXPECT_EQ(grey_states(), std::vector<bool>(9, true));
    command(kCancel);
    EXPECT_EQ(grey_states(), std::vector<bool>(9, false));

    // Each command id is the one of the item the user reads, as the window draws the item.
    const struct {
        UINT id;
        const wchar_t* label;
    } labels[] = {
        {8431, L"アンシャープマスク(&U)..."}, {8432, L"ぼかし(&S)..."},   {8433, L"ソフトフォーカス(&F)..."},
        {8434, L"ノイズ除去(&D)..."},         {8442, L"モザイク(&M)..."}, {8443, L"拡散(&J)..."},
        {8444, L"エンボス(浮き彫り)(&E)..."}, {8445, L"輪郭抽出(&R)"},    {8447, L"絵画調(&A)"}};
    std::vector<DrawnMenuItem> drawn = draw_menu_items(frame(), edit_menu(kEditMenuCorrect));
    const std::vector<DrawnMenuItem> process = draw_menu_items(frame(), edit_menu(kEditMenuProcess));
    drawn.insert(drawn.end(), process.begin(), process.end());
    for (const auto& l : labels) {
        int found = 0;
        for (const DrawnMenuItem& item : drawn) {
            if (item.separator || item.drawn.empty() || item.drawn[0] != drawn_line(l.label)[0]) continue;
            ++found;
            EXPECT_EQ(item.id, l.id) << l.id;
        }
        EXPECT_EQ(found, 1) << l.id;
    }
}

// Each panel as its tool lays it out: the controls' classes, captions, places,
// ranges, page sizes, text limits and starting values (the defaults: no settings file yet),
// and the band's caption.
enum class Ctl { label, track, edit, updown, check, radio, list };

struct PanelWant {
    int id;
    Ctl type;
    const wchar_t* text;  // caption; an edit's starting text
    int x;
    int width;  // check boxes and radios: at least (they widen to their caption)
    int low = 0, high = 0;
    int extra = 0;  // trackbar: page size; edit: text limit; check, radio: checked
    bool enabled = true;
};

struct PanelCase {
    int command;
    int32_t kind;
    const wchar_t* band;
    std::vector<PanelWant> controls;
};

const wchar_t* class_of(Ctl type) {
    switch (type) {
        case Ctl::label: return L"Static";
        case Ctl::track: return L"msctls_trackbar32";
        case Ctl::edit: return L"Edit";
        case Ctl::updown: return L"msctls_updown32";
        case Ctl::list: return L"ComboBox";
        default: return L"Button";
    }
}

TEST_F(FilterTools, EveryPanelHoldsItsControls) {
    open(harness_ramp24(30, 20));
    const PanelCase cases[] = {
        {kUnsharpCommand,
         16,
         L"アンシャープマスク",
         {{1700, Ctl::label, L"強さ", 58, 24},
          {1710, Ctl::track, nullptr, 83, 160, 0, 100, 5},
          {1711, Ctl::edit, L"3", 244, 50, 0, 0, 3},
          {1712, Ctl::updown, nullptr, -1, 0, 0, 100},
          {1720, Ctl::label, L"範囲", 304, 28},
          {1730, Ctl::track, nullptr, 333, 160, 0, 100, 10},
          {1731, Ctl::edit, L"20", 494, 50, 0, 0, 3},
          {1732, Ctl::updown, nullptr, -1, 0, 0, 100}}},
        {kBlurCommand,
         17,
         L"ぼかし",
         {{1800, Ctl::radio, L"3x3", 58, 38, 0, 0, 0},
          {1801, Ctl::radio, L"5x5", 100, 38, 0, 0, 1},
          {1802, Ctl::radio, L"ガウスぼかし", 142, 78, 0, 0, 0},
          {1810, Ctl::track, nullptr, 224, 150, 0, 10, 2},
          {1811, Ctl::edit, L"0", 375, 50, 0, 0, 2},
          {1812, Ctl::updown, nullptr, -1, 0, 0, 10}}},
        {kSoftFocusCommand,
         18,
         L"ソフトフォーカス",
         {{1850, Ctl::track, nullptr, 58, 220, 0, 200, 10},
          {1851, Ctl::edit, L"100", 279, 50, 0, 0, 3},
          {1852, Ctl::updown, nullptr, -1, 0, 0, 200}}},
        {kNoiseCommand,
         19,
         L"ノイズ除去",
         {{1900, Ctl::track, nullptr, 58, 220, 0, 255, 10},
          {1901, Ctl::edit, L"255", 279, 50, 0, 0, 3},
          {1902, Ctl::updown, nullptr, -1, 0, 0, 255}}},
        {kEmbossCommand,
         23,
         L"エンボス",
         {{2550, Ctl::label, L"方向", 58, 27},
          {2551, Ctl::list, nullptr, 86, 50},
          {2560, Ctl::label, L"強さ", 156, 24},
          {2561, Ctl::track, nullptr, 181, 220, 1, 16, 2},
          {2562, Ctl::edit, L"1", 402, 50, 0, 0, 2},
          {2563, Ctl::updown, nullptr, -1, 0, 1, 16},
          {2570, Ctl::check, L"カラー", 472, 50, 0, 0, 0}}},
        {kMosaicCommand,
         21,
         L"モザイク",
         {{2600, Ctl::check, L"正方形", 58, 57, 0, 0, 1},
          {2610, Ctl::label, L"W", 125, 12, 0, 0, 0, false},
          {2611, Ctl::track, nullptr, 138, 150, 2, 100, 10},
          {2612, Ctl::edit, L"10", 289, 50, 0, 0, 3},
          {2613, Ctl::updown, nullptr, -1, 0, 2, 100},
          {2620, Ctl::label, L"H", 349, 11, 0, 0, 0, false},
          {2621, Ctl::track, nullptr, 361, 150, 2, 100, 10, false},
          {2622, Ctl::edit, L"10", 512, 50, 0, 0, 3, false},
          {2623, Ctl::updown, nullptr, -1, 0, 2, 100, 0, false},
          {2630, Ctl::check, L"シフト", 582, 47, 0, 0, 0},
          {2631, Ctl::check, L"タイル状", 639, 57, 0, 0, 0}}},
        {kDiffuseCommand,
         22,
         L"拡散",
         {{2710, Ctl::label, L"範囲", 58, 28},
          {2711, Ctl::track, nullptr, 87, 160, 1, 100, 10},
          {2712, Ctl::edit, L"20", 248, 50, 0, 0, 3},
          {2713, Ctl::updown, nullptr, -1, 0, 1, 100},
          {2700, Ctl::label, L"濃さ", 308, 24},
          {2701, Ctl::track, nullptr, 333, 160, 1, 100, 10},
          {2702, Ctl::edit, L"80", 494, 50, 0, 0, 3},
          {2703, Ctl::updown, nullptr, -1, 0, 1, 100}}},
    };
    for (const PanelCase& p : cases) {
        SCOPED_TRACE(p.command);
        open_tool(p.command, p.kind);
        EXPECT_EQ(band_caption(), p.band);
        // While a filter is open the tool bar rests, its four tool groups greyed, and Enter and
        // Esc belong to the tool.
        HWND tab = edit_bar_control(kToolTabBarId);
        EXPECT_FALSE(IsWindowEnabled(tab));
        for (int group : {8400, 8410, 8420, 8440})
            EXPECT_EQ(SendMessageW(tab, TB_GETSTATE, WPARAM(group), 0) & TBSTATE_ENABLED, 0) << group;
        EXPECT_TRUE(g_edit_state.tool.hook_armed);
        // The blur's strength field moves along by what its Gaussian radio had to widen by to
        // show its caption in the UI font.
        const int gauss_widened = p.kind == 17 ? int(panel_rect(1802).right - panel_rect(1802).left) - 78 : 0;
        for (const PanelWant& w : p.controls) {
            SCOPED_TRACE(w.id);
            HWND item = panel_item(w.id);
            ASSERT_NE(item, nullptr);
            wchar_t name[64] = {};
            GetClassNameW(item, name, 64);
            EXPECT_EQ(_wcsicmp(name, class_of(w.type)), 0) << name;
            EXPECT_EQ(enabled(w.id), w.enabled);
            const RECT r = panel_rect(w.id);
            EXPECT_GE(r.top, 1);
            EXPECT_LE(r.top, 5);
            const int shift = (w.id == 1810 || w.id == 1811) ? gauss_widened : 0;
            if (w.x >= 0) {
                EXPECT_EQ(r.left, w.x + shift);
            }
            const LONG_PTR style = GetWindowLongPtrW(item, GWL_STYLE);
            switch (w.type) {
                case Ctl::label:
                    EXPECT_EQ(item_text(w.id), w.text);
                    EXPECT_EQ(r.right - r.left, w.width);
                    break;
                case Ctl::track:
                    EXPECT_EQ(r.right - r.left, w.width);
                    EXPECT_EQ(SendMessageW(item, TBM_GETRANGEMIN, 0, 0), w.low);
                    EXPECT_EQ(SendMessageW(item, TBM_GETRANGEMAX, 0, 0), w.high);
                    EXPECT_EQ(SendMessageW(item, TBM_GETPAGESIZE, 0, 0), w.extra);
                    // The thumb stands at the field's value.
                    EXPECT_EQ(SendMessageW(item, TBM_GETPOS, 0, 0), field_value(w.id + 1));
                    break;
                case Ctl::edit:
                    EXPECT_EQ(item_text(w.id), w.text);
                    EXPECT_EQ(SendMessageW(item, EM_GETLIMITTEXT, 0, 0), w.extra);
                    EXPECT_NE(style & ES_NUMBER, 0);
                    // Typing into the field holds the window's keys back until it loses the focus.
                    field_notification(w.id, EN_SETFOCUS);
                    EXPECT_TRUE(g_edit_state.tool.accelerators_suspended);
                    field_notification(w.id, EN_KILLFOCUS);
                    EXPECT_FALSE(g_edit_state.tool.accelerators_suspended);
                    EXPECT_EQ(item_text(w.id), w.text);
                    break;
                case Ctl::updown: {
                    int32_t low = -1, high = -1;
                    SendMessageW(item, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                                 reinterpret_cast<LPARAM>(&high));
                    EXPECT_EQ(low, w.low);
                    EXPECT_EQ(high, w.high);
                    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(item, UDM_GETBUDDY, 0, 0)),
                              panel_item(w.id - 1));
                    break;
                }
                case Ctl::check:
                case Ctl::radio:
                    EXPECT_EQ(item_text(w.id), w.text);
                    EXPECT_GE(r.right - r.left, w.width);
                    EXPECT_EQ(r.top, 3);
                    EXPECT_EQ(r.bottom - r.top, 16);
                    EXPECT_EQ(checked(w.id), w.extra != 0);
                    EXPECT_EQ(style & BS_TYPEMASK,
                              w.type == Ctl::check ? BS_AUTOCHECKBOX : BS_AUTORADIOBUTTON);
                    if (w.type == Ctl::radio) {
                        EXPECT_EQ((style & WS_GROUP) != 0, w.id == 1800);
                    }
                    break;
                case Ctl::list: {
                    EXPECT_EQ(r.right - r.left, w.width);
                    EXPECT_EQ(style & 3, CBS_DROPDOWNLIST);
                    EXPECT_TRUE(SendMessageW(item, CB_GETEXTENDEDUI, 0, 0));
                    const wchar_t* items[] = {L"左上", L"上", L"右上", L"右", L"右下", L"下", L"左下", L"左"};
                    ASSERT_EQ(SendMessageW(item, CB_GETCOUNT, 0, 0), 8);
                    for (int i = 0; i < 8; ++i) {
                        wchar_t text[16] = {};
                        SendMessageW(item, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
                        EXPECT_STREQ(text, items[i]);
                    }
                    EXPECT_EQ(SendMessageW(item, CB_GETCURSEL, 0, 0), 0);
                    break;
                }
            }
        }
        command(kCancel);
        sync();
        EXPECT_TRUE(IsWindowEnabled(tab));
        for (int group : {8400, 8410, 8420, 8440})
            EXPECT_NE(SendMessageW(tab, TB_GETSTATE, WPARAM(group), 0) & TBSTATE_ENABLED, 0) << group;
        EXPECT_FALSE(g_edit_state.tool.hook_armed);
    }
}

// A settings file that an older or damaged program left: every value outside its field. The
// tools open on the values held to their fields, and the kernel never sees the stored ones.
TEST_F(FilterTools, SettingsFromADamagedFileAreHeldToTheirFields) {
    SettingsFileBuilder file;
    const int32_t stored[][2] = {{328, -5}, {329, 5000}, {330, 0}, {331, 15}, {332, 201}, {333, -70},
                                 {334, 8},  {335, 0},    {336, 3}, {337, 2},  {338, 1},   {339, 100000},
                                 {340, 3},  {341, -1},   {342, 0}, {343, 101}};
    for (const auto& v : stored) file.integer(v[0], v[1]);
    ASSERT_TRUE(write_bytes(std::u16string(settings_path_.begin(), settings_path_.end()), file.bytes()));
    const HarnessBitmap image = textured24(31, 22, 13);
    open(image);

    const struct {
        int command;
        int32_t kind;
        std::vector<std::pair<int, int32_t>> fields;  // edit id, value shown
        std::vector<std::pair<int, bool>> boxes;      // check box or radio id, checked
    } cases[] = {
        {kUnsharpCommand, 16, {{1711, 0}, {1731, 100}}, {}},
        {kBlurCommand, 17, {{1811, 10}}, {{1800, true}, {1801, false}, {1802, false}}},  // 3x3 stops at 10
        {kSoftFocusCommand, 18, {{1851, 200}}, {}},
        {kNoiseCommand, 19, {{1901, 0}}, {}},
        {kEmbossCommand, 23, {{2562, 1}}, {{2570, true}}},  // 3: bit 0
        {kDiffuseCommand, 22, {{2702, 1}, {2712, 100}}, {}},
        {kMosaicCommand, 21, {{2612, 2}, {2622, 100}}, {{2600, false}, {2630, true}, {2631, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        open_tool(c.command, c.kind);
        for (const auto& f : c.fields) {
            EXPECT_EQ(field_value(f.first), f.second) << f.first;
            EXPECT_EQ(SendMessageW(panel_item(f.first - 1), TBM_GETPOS, 0, 0), f.second) << f.first;
        }
        for (const auto& b : c.boxes) EXPECT_EQ(checked(b.first), b.second) << b.first;
        if (c.kind == 23) {
            EXPECT_EQ(SendMessageW(panel_item(2551), CB_GETCURSEL, 0, 0), 0);
        }
        if (c.kind == 17) {
            EXPECT_EQ(SendMessageW(panel_item(1810), TBM_GETRANGEMAX, 0, 0), 10);
        }
        if (c.kind != 21) {
            ASSERT_TRUE(wait_preview());
            command(kCancel);
            sync();
        }
    }
    // Cells of the stored 1 pixel would overrun the cell buffer: the mosaic works with 2 x 100.
    std::vector<uint8_t> cells(size_t(mosaic_cell_buffer_bytes(31, 22)));
    const HarnessBitmap expected = ref_.run(image, [&](FilterWork* w, const HarnessBitmap&) {
        apply_mosaic(w, cells.data(), 2, 100, true, true);
    });
    apply_and_expect(expected, u"モザイク", L"mosaic_from_file.bmp");
}

// Values set with the trackbars, check boxes, radios and the direction list are what the
// settings file holds once the tool closes, and each trackbar wrote its number into its field.
TEST_F(FilterTools, ChangedValuesReachTheSettingsFileWhenTheToolCloses) {
    open(textured24(24, 16, 14));
    struct Track {
        int id;
        int32_t position;
    };
    const struct {
        int command;
        int32_t kind;
        std::vector<int> clicks;  // before the trackbars
        std::vector<Track> tracks;
        int first_slot, last_slot;
        std::vector<int32_t> slots;
    } cases[] = {
        {kUnsharpCommand, 16, {}, {{1710, 55}, {1730, 9}}, 328, 329, {55, 9}},
        {kBlurCommand, 17, {1802}, {{1810, 17}}, 330, 331, {2, 17}},
        {kSoftFocusCommand, 18, {}, {{1850, 150}}, 332, 332, {150}},
        {kNoiseCommand, 19, {}, {{1900, 77}}, 333, 333, {77}},
        {kEmbossCommand, 23, {2570}, {{2561, 12}}, 334, 336, {3, 12, 1}},
        {kMosaicCommand, 21, {2600, 2630, 2631}, {{2611, 33}, {2621, 44}}, 337, 341, {0, 33, 44, 1, 1}},
        {kDiffuseCommand, 22, {}, {{2711, 5}, {2701, 95}}, 342, 343, {95, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        open_tool(c.command, c.kind);
        for (int id : c.clicks) click(id);
        if (c.kind == 23) {
            SendMessageW(panel_item(2551), CB_SETCURSEL, 3, 0);
            send_notification(2551, CBN_SELCHANGE);
        }
        for (const Track& t : c.tracks) {
            scroll_trackbar(t.id, t.position);
            EXPECT_EQ(field_value(t.id + 1), t.position) << t.id;
        }
        ASSERT_TRUE(wait_preview());
        command(kCancel);
        sync();
        EXPECT_EQ(stored_slots(c.first_slot, c.last_slot), c.slots);
    }
    EXPECT_TRUE(history_names().empty());
}

TEST_F(FilterTools, UnsharpMaskAppliesTheKernelWithThePanelValues) {
    const HarnessBitmap image = textured24(23, 17, 5);
    open(image);
    open_tool(kUnsharpCommand, 16);
    EXPECT_EQ(field_value(1711), 3);
    EXPECT_EQ(field_value(1731), 20);
    set_field(1711, 60);
    scroll_trackbar(1730, 7);
    EXPECT_EQ(field_value(1731), 7);
    std::vector<int8_t> difference(image.rows.size());
    UnsharpTables tables;
    const HarnessBitmap expected = ref_.run(image, [&](FilterWork* w, const HarnessBitmap&) {
        w->unsharp_clamp = build_unsharp_tables(tables.rows, tables.clamp);
        w->unsharp_rows = tables.rows;
        w->difference = difference.data();
        unsharp_difference(w);
        unsharp_apply(w, 60, 7);
    });
    apply_and_expect(expected, u"アンシャープマスク", L"unsharp.bmp");
}

TEST_F(FilterTools, BlurModesAndTheStrengthLimitOfTheBoxModes) {
    const HarnessBitmap image = textured24(21, 14, 6);
    open(image);
    open_tool(kBlurCommand, 17);
    // Opens on its default: 5x5 at strength 0, showing the image unchanged.
    EXPECT_TRUE(checked(1801));
    EXPECT_EQ(field_value(1811), 0);
    ASSERT_TRUE(wait_preview());
    EXPECT_TRUE(pixels_of(preview_image()) == pixels_of(image));
    // At strength 0 every mode shows the source: a mode switch asks for no computation.
    const uint32_t requested = tool_requested_generation();
    click(1802);
    EXPECT_EQ(tool_requested_generation(), requested);
    set_field(1811, 15);
    EXPECT_EQ(field_value(1811), 15);
    EXPECT_EQ(tool_requested_generation(), requested + 1);
    click(1800);
    EXPECT_EQ(tool_requested_generation(), requested + 2);
    EXPECT_TRUE(checked(1800));
    EXPECT_EQ(field_value(1811), 10);  // the box modes stop at 10
    EXPECT_EQ(SendMessageW(panel_item(1810), TBM_GETPOS, 0, 0), 10);
    EXPECT_EQ(SendMessageW(panel_item(1810), TBM_GETRANGEMAX, 0, 0), 10);
    set_field(1811, 4);
    const HarnessBitmap box3 =
        ref_.run(image, [&](FilterWork* w, const HarnessBitmap&) { blur_box3(w, ref_.percent[40]); });
    apply_and_expect(box3, u"ぼかし", L"blur3.bmp");

    // The Gaussian mode on the blurred image, with the radius typed beyond the box modes' limit.
    const HarnessBitmap current = current_image();
    open_tool(kBlurCommand, 17);
    EXPECT_TRUE(checked(1800));  // the mode came back from the settings file
    EXPECT_EQ(field_value(1811), 4);
    click(1802);
    set_field(1811, 13);
    std::vector<uint8_t> intermediate(current.rows.size());
    const HarnessBitmap gauss = ref_.run(
        current, [&](FilterWork* w, const HarnessBitmap&) { blur_gaussian(w, intermediate.data(), 13); });
    apply_and_expect(gauss, u"ぼかし", L"gauss.bmp");
}

TEST_F(FilterTools, SoftFocusBlendsWithItsRadius20Blur) {
    const HarnessBitmap image = textured24(45, 41, 7);
    open(image);
    const std::wstring title = caption();
    open_tool(kSoftFocusCommand, 18);
    // The start's "wait..." is gone once the blur is done.
    EXPECT_EQ(caption(), title);
    EXPECT_EQ(field_value(1851), 100);
    set_field(1851, 170);
    std::vector<uint8_t> blurred(image.rows.size()), intermediate(image.rows.size());
    const HarnessBitmap expected = ref_.run(image, [&](FilterWork* w, const HarnessBitmap& source) {
        uint8_t* destination = w->destination;
        ref_.bind(source, blurred.data());
        blur_gaussian(w, intermediate.data(), 20);
        ref_.bind(source, destination);
        soft_focus_blend(w, 170, blurred.data());
    });
    apply_and_expect(expected, u"ソフトフォーカス", L"soft.bmp");
}

TEST_F(FilterTools, NoiseRemovalOnAnEightBitImageGivesTwentyFourBits) {
    const HarnessBitmap image = harness_palette8(19, 13);
    open(image);
    open_tool(kNoiseCommand, 19);
    EXPECT_EQ(field_value(1901), 255);
    set_field(1901, 180);
    uint8_t grey[kGreyTables256Size];
    const HarnessBitmap expected = ref_.run(image, [&](FilterWork* w, const HarnessBitmap&) {
        w->grey = build_luma_tables_256(grey);
        filter_remove_noise(w, 180);
    });
    apply_and_expect(expected, u"ノイズ除去", L"noise.bmp");
    EXPECT_EQ(current_image().bits, 24);
}

TEST_F(FilterTools, MosaicSquareShiftAndTile) {
    const HarnessBitmap image = textured24(31, 22, 8);
    open(image);
    open_tool(kMosaicCommand, 21);
    EXPECT_TRUE(checked(2600));
    EXPECT_FALSE(enabled(2621));  // the height waits while the cells are square
    EXPECT_FALSE(enabled(2622));
    set_field(2612, 1);  // below the smallest cell
    field_notification(2612, EN_KILLFOCUS);
    EXPECT_EQ(field_value(2612), 2);
    set_field(2612, 6);
    set_field_text(2622, L"9");  // disabled: kept for later, unused while square
    click(2630);
    click(2631);
    std::vector<uint8_t> cells(size_t(mosaic_cell_buffer_bytes(31, 22)));
    const HarnessBitmap square = ref_.run(
        image, [&](FilterWork* w, const HarnessBitmap&) { apply_mosaic(w, cells.data(), 6, 6, true, true); });
    apply_and_expect(square, u"モザイク", L"mosaic_square.bmp");

    const HarnessBitmap current = current_image();
    open_tool(kMosaicCommand, 21);
    click(2600);
    EXPECT_TRUE(enabled(2622));
    EXPECT_EQ(field_value(2622), 9);
    click(2630);  // shift off again, tile stays
    const HarnessBitmap cells_6x9 = ref_.run(current, [&](FilterWork* w, const HarnessBitmap&) {
        apply_mosaic(w, cells.data(), 6, 9, false, true);
    });
    apply_and_expect(cells_6x9, u"モザイク", L"mosaic.bmp");
}

TEST_F(FilterTools, DiffuseStartsItsSequenceAfreshWithEachOpening) {
    const HarnessBitmap image = textured24(26, 18, 9);
    open(image);
    open_tool(kDiffuseCommand, 22);
    EXPECT_EQ(field_value(2712), 20);
    EXPECT_EQ(field_value(2702), 80);
    set_field(2712, 0);
    EXPECT_EQ(field_value(2712), 0);  // shown as typed until the field loses the focus
    field_notification(2712, EN_KILLFOCUS);
    EXPECT_EQ(field_value(2712), 1);
    set_field(2712, 9);
    set_field(2702, 65);
    ASSERT_TRUE(wait_preview());
    command(kCancel);
    sync();
    EXPECT_TRUE(history_names().empty());

    // Two more openings with the stored values: each starts from the same random state, so
    // each first preview is the kernel's first pattern on a fresh thread.
    HarnessBitmap expected;
    std::thread([&] {
        expected = ref_.run(
            image, [&](FilterWork* w, const HarnessBitmap&) { apply_diffusion(w, ref_.percent[65], 9); });
    }).join();
    open_tool(kDiffuseCommand, 22);
    EXPECT_EQ(field_value(2712), 9);
    ASSERT_TRUE(wait_preview());
    EXPECT_TRUE(pixels_of(preview_image()) == pixels_of(expected));
    command(kCancel);
    open_tool(kDiffuseCommand, 22);
    apply_and_expect(expected, u"拡散", L"diffuse.bmp");
}

TEST_F(FilterTools, EmbossDirectionStrengthAndColour) {
    const HarnessBitmap image = textured24(18, 15, 10);
    open(image);
    open_tool(kEmbossCommand, 23);
    EXPECT_EQ(SendMessageW(panel_item(2551), CB_GETCOUNT, 0, 0), 8);
    EXPECT_EQ(SendMessageW(panel_item(2551), CB_GETCURSEL, 0, 0), 0);
    SendMessageW(panel_item(2551), CB_SETCURSEL, 5, 0);
    send_notification(2551, CBN_SELCHANGE);
    set_field(2562, 40);
    field_notification(2562, EN_KILLFOCUS);
    EXPECT_EQ(field_value(2562), 16);
    set_field(2562, 6);
    const HarnessBitmap mono = ref_.run(image, [&](FilterWork* w, const HarnessBitmap&) {
        emboss_convolve(w, build_emboss_kernel(5, 6, false).kernel);
    });
    apply_and_expect(mono, u"エンボス(浮き彫り)", L"emboss.bmp");

    const HarnessBitmap current = current_image();
    open_tool(kEmbossCommand, 23);
    EXPECT_EQ(SendMessageW(panel_item(2551), CB_GETCURSEL, 0, 0), 5);
    click(2570);
    const HarnessBitmap colour = ref_.run(current, [&](FilterWork* w, const HarnessBitmap&) {
        convolve3x3_colour(w, build_emboss_kernel(5, 6, true).kernel, 11);
    });
    apply_and_expect(colour, u"エンボス(浮き彫り)", L"emboss_colour.bmp");
}

TEST_F(FilterTools, EdgeExtractionOnAnEightBitImageIsOneStep) {
    const HarnessBitmap image = harness_palette8(20, 16);
    open(image);
    const uint32_t bar_state = uint32_t(SendMessageW(edit_bar_control(kToolTabBarId), TB_GETSTATE, 8440, 0));
    command(kEdgesCommand);
    sync();
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"輪郭抽出"}));
    // The title is the image's again and the tool groups the emboss constructor greyed are back.
    EXPECT_EQ(caption().find(L"wait..."), std::wstring::npos) << caption();
    EXPECT_EQ(uint32_t(SendMessageW(edit_bar_control(kToolTabBarId), TB_GETSTATE, 8440, 0)), bar_state);
    EXPECT_FALSE(g_edit_state.tool.hook_armed);
    const HarnessBitmap expected = ref_.run(
        image, [&](FilterWork* w, const HarnessBitmap&) { extract_edges(w, edge_extraction_kernel()); });
    const HarnessBitmap file = saved(L"edges.bmp");
    EXPECT_EQ(file.bits, 24);
    EXPECT_TRUE(pixels_of(file) == pixels_of(expected));
}

TEST_F(FilterTools, PaintingStyleRunsItsThreePasses) {
    const HarnessBitmap image = textured24(17, 12, 11);
    open(image);
    command(kPaintingCommand);
    sync();
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"絵画調"}));
    std::vector<uint8_t> scratch(image.rows.size());
    SquaresTable squares;
    const int32_t* centre = build_squares_table(squares);
    const HarnessBitmap expected = ref_.run(image, [&](FilterWork* w, const HarnessBitmap& source) {
        run_painting_style(w, source.rows.data(), w->destination, scratch.data(), centre);
    });
    EXPECT_EQ(caption().find(L"wait..."), std::wstring::npos) << caption();
    // 上書き保存 rewrites the file the image came from.
    ASSERT_TRUE(save_over());
    HarnessBitmap file;
    ASSERT_TRUE(harness_read_bmp(folder_ + L"\\source.bmp", &file));
    EXPECT_EQ(file.bits, 24);
    EXPECT_TRUE(pixels_of(file) == pixels_of(expected));
}

TEST_F(FilterTools, EveryPassKeepsToTheSelection) {
    const HarnessBitmap image = textured24(20, 14, 12);
    open(image);
    // Left half selected, right half not, one partly selected column between.
    std::vector<uint8_t> mask(20 * 14);
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x) mask[size_t(y * 20 + x)] = x < 9 ? 0 : x == 9 ? 128 : 255;
    auto* installed = static_cast<uint8_t*>(std::malloc(mask.size()));
    std::memcpy(installed, mask.data(), mask.size());
    ASSERT_TRUE(install_edit_selection(installed));
    ref_.mask = mask.data();

    command(kPaintingCommand);
    sync();
    std::vector<uint8_t> scratch(image.rows.size());
    SquaresTable squares;
    const int32_t* centre = build_squares_table(squares);
    const HarnessBitmap painted = ref_.run(image, [&](FilterWork* w, const HarnessBitmap& source) {
        run_painting_style(w, source.rows.data(), w->destination, scratch.data(), centre);
    });
    EXPECT_TRUE(pixels_of(current_image()) == pixels_of(painted));
    // The unselected half is the source still.
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 10; x < 20; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(painted.rows[size_t(y * painted.stride() + 3 * x + c)],
                          image.rows[size_t(y * image.stride() + 3 * x + c)]);

    open_tool(kMosaicCommand, 21);
    std::vector<uint8_t> cells(size_t(mosaic_cell_buffer_bytes(20, 14)));
    const HarnessBitmap mosaic = ref_.run(painted, [&](FilterWork* w, const HarnessBitmap&) {
        apply_mosaic(w, cells.data(), 10, 10, false, false);
    });
    apply_and_expect(mosaic, u"モザイク", L"masked.bmp");

    // Soft focus blurs its source through the selection at start, and blends through it.
    open_tool(kSoftFocusCommand, 18);
    std::vector<uint8_t> blurred(image.rows.size()), intermediate(image.rows.size());
    const HarnessBitmap soft = ref_.run(mosaic, [&](FilterWork* w, const HarnessBitmap& source) {
        uint8_t* destination = w->destination;
        ref_.bind(source, blurred.data());
        blur_gaussian(w, intermediate.data(), 20);
        ref_.bind(source, destination);
        soft_focus_blend(w, 100, blurred.data());
    });
    apply_and_expect(soft, u"ソフトフォーカス", L"masked_soft.bmp");
}

TEST_F(FilterTools, ImagesBelowTheirMinimumSizeAreRefused) {
    open(harness_ramp24(4, 100));
    for (int id : {kUnsharpCommand, kBlurCommand, kSoftFocusCommand, kNoiseCommand, kMosaicCommand,
                   kDiffuseCommand, kEmbossCommand, kEdgesCommand}) {
        boxes.clear();
        command(id);
        sync();
        EXPECT_EQ(g_edit_state.tool.kind, 0) << id;
        ASSERT_EQ(boxes.size(), 1u) << id;
        EXPECT_EQ(boxes[0], kRefused) << id;
    }
    // Painting style takes 4 x 100 (its blur needs only 2 x 2) ...
    boxes.clear();
    command(kPaintingCommand);
    sync();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(history_names().size(), 2u);
}

TEST_F(FilterTools, PaintingStyleRefusesASinglePixelColumn) {
    open(harness_ramp24(1, 30));
    const HarnessBitmap before = current_image();
    command(kPaintingCommand);
    sync();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], kRefused);
    EXPECT_TRUE(history_names().empty());
    EXPECT_TRUE(current_image().rows == before.rows);
}

TEST_F(FilterTools, NeutralValuesRecordNoStep) {
    open(harness_ramp24(12, 12));
    const HarnessBitmap before = current_image();
    struct Case {
        int command_id;
        int32_t kind;
        int edit_id;  // set to 0 first; -1 keeps the opening value
    } const cases[] = {{kBlurCommand, 17, -1},
                       {kUnsharpCommand, 16, 1711},
                       {kSoftFocusCommand, 18, 1851},
                       {kNoiseCommand, 19, 1901}};
    for (const Case& c : cases) {
        open_tool(c.command_id, c.kind);
        if (c.edit_id > 0) set_field(c.edit_id, 0);
        ASSERT_TRUE(wait_preview());
        command(kApply);
        sync();
        EXPECT_EQ(g_edit_state.tool.kind, 0) << c.command_id;
        EXPECT_TRUE(history_names().empty()) << c.command_id;
        EXPECT_TRUE(current_image().rows == before.rows) << c.command_id;
    }
}

// ---- The worker at the end of a tool ----

HANDLE g_arrived = nullptr;
HANDLE g_release = nullptr;
std::atomic<int> g_hook_calls{0};

// Holds the worker after the first recompute it runs until the edit window sends it something
// (the close of an apply), so that the close overtakes the request queued meanwhile.
void hold_until_close_is_sent() {
    if (g_hook_calls.fetch_add(1) != 0) return;
    SetEvent(g_arrived);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_SENDMESSAGE);
}

// Takes the close (the worker's window goes) and then keeps the thread busy: a worker that
// never ends.
void outlive_the_close() {
    if (g_hook_calls.fetch_add(1) != 0) return;
    SetEvent(g_arrived);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    WaitForSingleObject(g_release, 60000);
}

class FilterToolsHeldWorker : public FilterTools {
protected:
    void SetUp() override {
        FilterTools::SetUp();
        g_arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_hook_calls = 0;
    }
    void TearDown() override {
        SetEvent(g_release);
        set_tool_worker_hook(nullptr);
        FilterTools::TearDown();
        CloseHandle(g_arrived);
        CloseHandle(g_release);
    }
    static bool arrived() {
        return pump_until([] { return WaitForSingleObject(g_arrived, 0) == WAIT_OBJECT_0; }, 20000);
    }
    bool tool_closed(DWORD timeout_ms) {
        return pump_until(
            [this] {
                sync();
                return g_edit_state.tool.kind == 0;
            },
            timeout_ms);
    }
};

// Enter right after a mode switch: the preview on screen is still the old mode's, and the
// image gets the mode and radius the user chose last.
TEST_F(FilterToolsHeldWorker, ApplyRightAfterAModeSwitchCommitsTheNewMode) {
    const HarnessBitmap image = textured24(19, 15, 21);
    open(image);
    open_tool(kBlurCommand, 17);
    ASSERT_TRUE(wait_preview());
    set_tool_worker_hook(hold_until_close_is_sent);
    set_field(1811, 6);  // 5x5 at 6
    ASSERT_TRUE(arrived());
    click(1802);  // the Gaussian of radius 6, queued behind the held recompute
    post_command(kApply);
    ASSERT_TRUE(tool_closed(20000));
    std::vector<uint8_t> intermediate(image.rows.size());
    const HarnessBitmap gauss = ref_.run(
        image, [&](FilterWork* w, const HarnessBitmap&) { blur_gaussian(w, intermediate.data(), 6); });
    EXPECT_TRUE(pixels_of(current_image()) == pixels_of(gauss));
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"ぼかし"}));
}

// A worker that takes its close but does not end is ended after 9999 ms; the apply is then
// reported and nothing is committed.
TEST_F(FilterToolsHeldWorker, AWorkerThatDoesNotEndIsEndedAndNothingIsCommitted) {
    const HarnessBitmap image = textured24(16, 12, 22);
    open(image);
    open_tool(kMosaicCommand, 21);
    ASSERT_TRUE(wait_preview());
    set_tool_worker_hook(outlive_the_close);
    set_field(2612, 4);
    ASSERT_TRUE(arrived());
    boxes.clear();
    post_command(kApply);
    ASSERT_TRUE(tool_closed(60000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"画像の表示に失敗しました。");
    EXPECT_TRUE(history_names().empty());
    EXPECT_TRUE(current_image().rows == image.rows);
    EXPECT_EQ(g_edit_state.tool.worker_window, nullptr);
    EXPECT_FALSE(g_edit_state.tool.result_present);
}

// What a cycle could leave behind, as Wine can count it (it counts no GDI or USER objects):
// private bytes (every pixel buffer and DIB section is one image or more), threads (the
// worker and the kernels' helpers) and the process's top-level windows (the worker's).
struct ProcessCounts {
    size_t private_bytes = 0;
    int threads = 0;
    int windows = 0;
};

BOOL CALLBACK count_own_window(HWND window, LPARAM counter) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

ProcessCounts process_counts() {
    ProcessCounts out;
    // Looked up at run time: the test program links no psapi.
    using MemoryInfo = BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);
    static const auto memory_info = reinterpret_cast<MemoryInfo>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"psapi.dll"), "GetProcessMemoryInfo")));
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (memory_info && memory_info(GetCurrentProcess(), &memory, sizeof memory))
        out.private_bytes = memory.PagefileUsage;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread = {};
    thread.dwSize = sizeof thread;
    if (snapshot != INVALID_HANDLE_VALUE && Thread32First(snapshot, &thread)) {
        do {
            if (thread.th32OwnerProcessID == GetCurrentProcessId()) ++out.threads;
        } while (Thread32Next(snapshot, &thread));
    }
    if (snapshot != INVALID_HANDLE_VALUE) CloseHandle(snapshot);
    EnumWindows(count_own_window, reinterpret_cast<LPARAM>(&out.windows));
    return out;
}

TEST_F(FilterTools, TwentyOpenCancelCyclesLeakNothing) {
    // An 8-bit image: each opening also makes the private 24-bit copy (about 230 KB, as is the
    // result and each tool buffer), so one lost buffer a cycle would add megabytes.
    open(harness_palette8(320, 240));
    const int commands[] = {kUnsharpCommand, kBlurCommand,    kSoftFocusCommand, kNoiseCommand,
                            kMosaicCommand,  kDiffuseCommand, kEmbossCommand};
    const int32_t kinds[] = {16, 17, 18, 19, 21, 22, 23};
    auto cycle = [&](int i) {
        open_tool(commands[i % 7], kinds[i % 7]);
        ASSERT_TRUE(wait_preview());
        command(kCancel);
        sync();
        ASSERT_EQ(g_edit_state.tool.kind, 0);
    };
    for (int i = 0; i < 7; ++i) cycle(i);  // whatever the first openings set up for good
    const ProcessCounts before = process_counts();
    ASSERT_GT(before.private_bytes, 0u);
    ASSERT_GT(before.threads, 0);
    for (int i = 0; i < 20; ++i) cycle(i);
    const ProcessCounts after = process_counts();
    EXPECT_LT(after.private_bytes, before.private_bytes + 1024 * 1024)
        << before.private_bytes << " -> " << after.private_bytes;
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_TRUE(history_names().empty());
}

// Not run with the suite: shows each filter panel, then a mosaic and an emboss result, and
// waits at each for a screenshot taken from outside (under a window manager). The folder in
// PX_SHOT_DIR gets "<name>.ready" when the window shows what <name> is about; the shooter
// answers with "<name>.done".
TEST_F(FilterTools, DISABLED_PanelsAndResultsForScreenshots) {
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
    open(harness_ramp24(640, 400));
    ShowWindow(frame(), SW_MAXIMIZE);
    const struct {
        int command_id;
        int32_t kind;
        const wchar_t* name;
    } panels[] = {{kUnsharpCommand, 16, L"unsharp"}, {kBlurCommand, 17, L"blur"},
                  {kSoftFocusCommand, 18, L"soft"},  {kNoiseCommand, 19, L"noise"},
                  {kMosaicCommand, 21, L"mosaic"},   {kDiffuseCommand, 22, L"diffuse"},
                  {kEmbossCommand, 23, L"emboss"}};
    for (const auto& p : panels) {
        open_tool(p.command_id, p.kind);
        ASSERT_TRUE(wait_preview());
        shoot(p.name);
        command(kCancel);
    }
    open_tool(kMosaicCommand, 21);
    click(2631);
    ASSERT_TRUE(wait_preview());
    command(kApply);
    shoot(L"mosaic_result");
    open_tool(kEmbossCommand, 23);
    set_field(2562, 4);
    ASSERT_TRUE(wait_preview());
    command(kApply);
    shoot(L"emboss_result");
}

}  // namespace
