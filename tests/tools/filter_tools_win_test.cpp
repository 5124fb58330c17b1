// The filter tools in the running edit window: each reached through its menu command, its
// panel set as a user sets it, applied and saved; the saved file's pixels are compared with
// the kernel run directly on the same source with the same values.
#include <gtest/gtest.h>

#include "tools/filter_tools.h"
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imagewin/edit_menus.h"
#include "kernels/filters.h"
#include "kernels/lookup_tables.h"
#include "shell/shell_state.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/core/filter_rules.h"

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
        ASSERT_EQ(g_edit_tool.kind, kind) << command_id;
        ASSERT_NE(option_bar(), nullptr);
    }

    void apply_and_expect(const HarnessBitmap& expected, const char16_t* step, const std::wstring& name) {
        ASSERT_TRUE(wait_preview());
        command(kApply);
        sync();
        EXPECT_EQ(g_edit_tool.kind, 0);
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
    // Opens on its default: 5x5 at strength 0.
    EXPECT_TRUE(checked(1801));
    EXPECT_EQ(field_value(1811), 0);
    click(1802);
    set_field(1811, 15);
    EXPECT_EQ(field_value(1811), 15);
    click(1800);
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
    open_tool(kSoftFocusCommand, 18);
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
    command(kEdgesCommand);
    sync();
    EXPECT_EQ(g_edit_tool.kind, 0);
    EXPECT_EQ(history_names(), (std::vector<std::u16string>{u"元の画像", u"輪郭抽出"}));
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
}

TEST_F(FilterTools, ImagesBelowTheirMinimumSizeAreRefused) {
    open(harness_ramp24(4, 100));
    for (int id : {kUnsharpCommand, kBlurCommand, kSoftFocusCommand, kNoiseCommand, kMosaicCommand,
                   kDiffuseCommand, kEmbossCommand, kEdgesCommand}) {
        boxes.clear();
        command(id);
        sync();
        EXPECT_EQ(g_edit_tool.kind, 0) << id;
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
        EXPECT_EQ(g_edit_tool.kind, 0) << c.command_id;
        EXPECT_TRUE(history_names().empty()) << c.command_id;
        EXPECT_TRUE(current_image().rows == before.rows) << c.command_id;
    }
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
        ASSERT_EQ(g_edit_tool.kind, 0);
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
