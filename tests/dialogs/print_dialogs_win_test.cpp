// The printing dialogs end to end on the test bed's printer: Wine's PostScript driver writing
// each job to C:\px-printer\output.ps (scripts/wine-test-printer.sh). The pages are counted in
// the PostScript and rasterised by Ghostscript, and the pictures are looked for where the
// layout puts them on paper.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/win/error_message.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "dialogs/image_print.h"
#include "dialogs/print_printer.h"
#include "dialogs/thumbnail_print.h"
#include "imagewin/edit_state.h"
#include "imagewin/image_commands.h"
#include "imagewin/single_view.h"
#include "loading/codec_set.h"
#include "shell/core/command_rules.h"
#include "shell/entry_points.h"
#include "shell/folder_tree.h"
#include "shell/launch.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/dialogs/options_dialog_test_support.h"
#include "tests/dialogs/print_test_printer.h"
#include "tests/support/test_support.h"

namespace {

constexpr wchar_t kOutput[] = L"C:\\px-printer\\output.ps";
constexpr int kRasterDpi = 50;  // printer pixels (300 dpi) / 6
constexpr int kPrinterOffset = 75;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kColours[] = {{220, 30, 30}, {30, 160, 40}, {30, 40, 200}, {200, 160, 20}};

bool close_to(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
}

std::string describe(const Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// A 24-bit BMP file whose pixel (x, y) from the top has colour(x, y).
bool write_bmp(const std::wstring& path, int width, int height, const std::function<Rgb(int, int)>& colour,
               uint32_t pixels_per_metre = 0) {
    const int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> b(54 + stride * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    b[26] = 1;
    b[28] = 24;
    put32(38, pixels_per_metre);
    put32(42, pixels_per_metre);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            uint8_t* p = &b[54 + (height - 1 - y) * stride + x * 3];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    return write_bytes(std::u16string(path.begin(), path.end()), b);
}

// An 8-bit BMP file of the four kColours, pixel (x, y) from the top being entry index(x, y).
bool write_bmp8(const std::wstring& path, int width, int height, const std::function<int(int, int)>& index,
                uint32_t pixels_per_metre) {
    const int stride = (width + 3) & ~3;
    const size_t bits_at = 54 + 4 * 4;
    std::vector<uint8_t> b(bits_at + stride * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, static_cast<uint32_t>(bits_at));
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    b[26] = 1;
    b[28] = 8;
    put32(38, pixels_per_metre);
    put32(42, pixels_per_metre);
    put32(46, 4);
    for (int i = 0; i < 4; ++i) {
        b[54 + i * 4] = kColours[i].b;
        b[54 + i * 4 + 1] = kColours[i].g;
        b[54 + i * 4 + 2] = kColours[i].r;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b[bits_at + (height - 1 - y) * stride + x] = static_cast<uint8_t>(index(x, y));
    return write_bytes(std::u16string(path.begin(), path.end()), b);
}

std::string unix_path(const std::wstring& path) {
    using Convert = char*(CDECL*)(const wchar_t*);
    auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return {};
    char* unix = convert(path.c_str());
    if (!unix) return {};
    std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

std::string read_output() {
    std::vector<uint8_t> bytes;
    if (!read_bytes(u"C:\\px-printer\\output.ps", &bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

int count_pages(const std::string& ps) {
    int pages = 0;
    for (size_t at = ps.find("\n%%Page:"); at != std::string::npos; at = ps.find("\n%%Page:", at + 1))
        ++pages;
    return pages;
}

struct Raster {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    // At a point given in printer pixels from the paper's corner.
    Rgb at_printer(int x, int y) const { return at(x * kRasterDpi / 300, y * kRasterDpi / 300); }
};

// A complete binary PPM: "P6", width, height and maximum as text (lines starting with '#' are
// comments), one white-space character, then the pixels.
bool parse_ppm(const std::vector<uint8_t>& bytes, Raster* raster) {
    size_t at = 0;
    int fields[4] = {};
    for (int field = 0; field < 4 && at < bytes.size();) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        } else if (std::isspace(bytes[at])) {
            ++at;
        } else {
            const size_t start = at;
            while (at < bytes.size() && !std::isspace(bytes[at])) ++at;
            const std::string token(bytes.begin() + start, bytes.begin() + at);
            fields[field] = field == 0 ? (token == "P6") : std::atoi(token.c_str());
            ++field;
        }
    }
    if (!fields[0] || fields[1] <= 0 || fields[2] <= 0 || at >= bytes.size()) return false;
    const size_t size = static_cast<size_t>(fields[1]) * fields[2] * 3;
    if (bytes.size() < at + 1 + size) return false;
    raster->width = fields[1];
    raster->height = fields[2];
    raster->rgb.assign(bytes.begin() + at + 1, bytes.begin() + at + 1 + size);
    return true;
}

// Page `page` (from 1) of the last job, rasterised by Ghostscript at `dpi`.
bool rasterise(int page, Raster* raster, int dpi = kRasterDpi) {
    const std::string ps = unix_path(kOutput);
    const std::wstring ppm_w = L"C:\\px-printer\\page.ppm";
    DeleteFileW(ppm_w.c_str());
    const std::string ppm = unix_path(ppm_w);
    std::string command = "Z:\\usr\\bin\\gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r" +
                          std::to_string(dpi) + " -dFirstPage=" + std::to_string(page) +
                          " -dLastPage=" + std::to_string(page) + " -sOutputFile=" + ppm + " " + ps;
    if (!start_unix_program(L"", std::wstring(command.begin(), command.end()))) return false;
    // Nothing tells when the Unix program ends: its file is polled to a deadline.
    const DWORD start = GetTickCount();
    do {
        std::vector<uint8_t> bytes;
        if (read_bytes(u"C:\\px-printer\\page.ppm", &bytes) && parse_ppm(bytes, raster)) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, 0);
    } while (GetTickCount() - start < 30000);
    return false;
}

// With PX_SCREENSHOT_DIR set, the screen as a user sees it now, for looking at (never checked).
void shoot(const char* name) {
    char dir[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("PX_SCREENSHOT_DIR", dir, MAX_PATH)) return;
    // The window manager maps and frames the dialog after it shows: let it paint first.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 1500) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    std::string command = std::string("Z:\\usr\\bin\\import -window root ") + dir + "/" + name + ".png";
    start_unix_program(L"", std::wstring(command.begin(), command.end()));
}

// The print dialogs answered as a user who takes the default printer; a page range when set.
int g_from_page = 0;
int g_to_page = 0;
bool g_no_printer = false;  // as on a machine without any printer
BOOL answer_print_dialog(PRINTDLGW* pd) {
    if (g_no_printer) return FALSE;
    free_printer_handle_copies(pd->hDevMode, pd->hDevNames);
    pd->hDevMode = nullptr;
    pd->hDevNames = nullptr;
    const DWORD asked = pd->Flags;
    pd->Flags = PD_RETURNDC | PD_RETURNDEFAULT;
    if (!PrintDlgW(pd)) return FALSE;
    pd->Flags = asked & ~PD_PAGENUMS;
    if (g_from_page > 0) {
        pd->Flags |= PD_PAGENUMS;
        pd->nFromPage = static_cast<WORD>(g_from_page);
        pd->nToPage = static_cast<WORD>(g_to_page);
    }
    return TRUE;
}

PrintMargins g_page_setup_margins;
BOOL answer_page_setup(PAGESETUPDLGW* ps) {
    ps->rtMargin = {g_page_setup_margins.left, g_page_setup_margins.top, g_page_setup_margins.right,
                    g_page_setup_margins.bottom};
    return TRUE;
}

std::vector<std::wstring> g_boxes;
int record_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

// Runs a modal dialog of the program's templates; `script` acts on it once it shows, and the
// dialog is then closed with its "閉じる" button.
std::function<void(HWND)> g_script;
bool g_script_ran = false;

BOOL CALLBACK find_dialog(HWND window, LPARAM found) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK script_timer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || g_script_ran) return;
    g_script_ran = true;
    KillTimer(nullptr, id);
    UpdateWindow(dialog);
    if (g_script) g_script(dialog);
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

INT_PTR run_dialog(int id, DLGPROC procedure, const std::function<void(HWND)>& script) {
    g_script = script;
    g_script_ran = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, script_timer);
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), nullptr, procedure, 0);
    KillTimer(nullptr, timer);
    return result;
}

void click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::wstring text_of(HWND dialog, int id) {
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, id, text, 64);
    return text;
}

// Prints through the dialog's own button and waits for the spooled file.
void print_with(HWND dialog, int button) {
    DeleteFileW(kOutput);
    click(dialog, button);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 20000) {
        if (read_output().find("%%EOF") != std::string::npos) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

class PrintDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        if (!process_lock_exists()) process_lock_init();
        create_codec_contexts();
        g_shell.instance = GetModuleHandleW(nullptr);
    }

    void SetUp() override {
        previous_box_ = set_message_box_hook(record_box);
        previous_print_ = set_print_dialog_runner(answer_print_dialog);
        previous_setup_ = set_page_setup_runner(answer_page_setup);
        g_boxes.clear();
        g_from_page = g_to_page = 0;
        g_no_printer = false;
        free_printer_setup_handles();
        ASSERT_GT(GetFileAttributesW(L"C:\\px-printer"), 0u) << "no test printer in this prefix";
    }

    void TearDown() override {
        set_message_box_hook(previous_box_);
        set_print_dialog_runner(previous_print_);
        set_page_setup_runner(previous_setup_);
        free_printer_setup_handles();
        clear_view();
    }

    // The active view with `count` files of kColours (entry `missing` has no file on disk), each
    // 64 x 48, marked as `marks` says ('x' marked).
    void fill_view(int count, int missing, const std::string& marks = "") {
        const std::u16string f = scratch_path("print_view");
        folder_.assign(f.begin(), f.end());
        CreateDirectoryW(folder_.c_str(), nullptr);
        entries_.assign(count, FileEntry{});
        thumbs_.assign(count, std::vector<uint8_t>(8 * 3 * 6, 0));
        ViewState& s = view_state(0);
        s.entries = entries_.data();
        s.count = count;
        s.marked_count = 0;
        s.busy = kViewIdle;
        lstrcpynW(reinterpret_cast<wchar_t*>(s.folder), folder_.c_str(), kViewPathChars);
        for (int i = 0; i < count; ++i) {
            FileEntry& e = entries_[i];
            const Rgb c = kColours[i % 4];
            const std::wstring name = L"file" + std::to_wstring(100 + i) + L".bmp";
            lstrcpynW(reinterpret_cast<wchar_t*>(e.name), name.c_str(), kViewPathChars);
            // The folder outlives a run: a missing file may be left from another test.
            if (i == missing) {
                DeleteFileW((folder_ + L"\\" + name).c_str());
            } else {
                ASSERT_TRUE(write_bmp(folder_ + L"\\" + name, 64, 48, [&](int, int) { return c; }));
            }
            e.load_info.width = 64;
            e.load_info.height = 48;
            e.thumbnail_header = {40, 8, 6, 1, 24, 0, 0, 0, 0, 0, 0};
            for (size_t p = 0; p + 2 < thumbs_[i].size(); p += 3) {
                thumbs_[i][p] = c.b;
                thumbs_[i][p + 1] = c.g;
                thumbs_[i][p + 2] = c.r;
            }
            e.thumbnail_bits = thumbs_[i].data();
            e.marked = i < static_cast<int>(marks.size()) && marks[i] == 'x' ? kEntryMarked : kEntryUnmarked;
            s.marked_count += e.marked == kEntryMarked;
        }
        g_shell.active_view = 0;
    }

    void clear_view() {
        ViewState& s = view_state(0);
        s.entries = nullptr;
        s.count = 0;
        s.marked_count = 0;
    }

    MessageBoxHook previous_box_ = nullptr;
    PrintDialogRunner previous_print_ = nullptr;
    PageSetupRunner previous_setup_ = nullptr;
    std::wstring folder_;
    std::vector<FileEntry> entries_;
    std::vector<std::vector<uint8_t>> thumbs_;
};

TEST_F(PrintDialogTest, ThumbnailPagesArePrintedWithTheirPicturesInPlace) {
    g_shell.main_settings.thumb_print_option = 6;
    // Item 1 has no file: it takes no cell on paper, item 2 moves up into cell 1.
    fill_view(13, 1);
    std::wstring pages_shown;
    Raster page1, page3, range_page;
    int pages_printed = 0, range_pages = 0;
    const INT_PTR result = run_dialog(6300, thumbnail_print_dialog_proc, [&](HWND dialog) {
        // Nothing marked: all files, and the marked choice is unavailable.
        EXPECT_EQ(IsDlgButtonChecked(dialog, 6311), BST_CHECKED);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 6312)));
        EXPECT_EQ(text_of(dialog, 6332), L"1");  // 9 rows of 6 on A4
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 6336)));
        // Margins of 25.4 mm left and top, and a bottom margin that leaves one row per page.
        g_page_setup_margins = {2540, 2540, 635, 23000};
        click(dialog, 6302);
        pages_shown = text_of(dialog, 6332);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 6336)));
        print_with(dialog, 6301);
        const std::string ps = read_output();
        pages_printed = count_pages(ps);
        EXPECT_TRUE(rasterise(1, &page1));
        EXPECT_TRUE(rasterise(3, &page3));
        // The third page alone, chosen in the print dialog.
        g_from_page = g_to_page = 3;
        print_with(dialog, 6301);
        range_pages = count_pages(read_output());
        EXPECT_TRUE(rasterise(1, &range_page));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(pages_shown, L"3");
    EXPECT_EQ(pages_printed, 3);
    ASSERT_GT(page1.width, 0);
    // A4 at 50 dpi.
    EXPECT_EQ(page1.width, 413);
    EXPECT_EQ(page1.height, 585);
    // The grid starts at the user's margins (300, 300 on paper). In the 2104 pixels left between
    // the margins, six cells are 339 wide, 352 apart, the 4:3 pictures 338 x 254.
    const int x0 = 300, y0 = 300;
    const Rgb first = page1.at_printer(x0 + 169, y0 + 127);
    EXPECT_TRUE(close_to(first, kColours[0])) << describe(first);
    const Rgb second = page1.at_printer(x0 + 352 + 169, y0 + 127);
    EXPECT_TRUE(close_to(second, kColours[2])) << describe(second);
    // Left of the grid, above it and between the first two cells: paper.
    for (const POINT p : {POINT{x0 - 40, y0 + 127}, POINT{x0 + 169, y0 - 40}, POINT{x0 + 345, y0 + 127}}) {
        const Rgb paper = page1.at_printer(p.x, p.y);
        EXPECT_TRUE(close_to(paper, {255, 255, 255})) << p.x << "," << p.y << " " << describe(paper);
    }
    // Page 3 holds the thirteenth file alone.
    ASSERT_GT(page3.width, 0);
    EXPECT_TRUE(close_to(page3.at_printer(x0 + 169, y0 + 127), kColours[12 % 4]));
    EXPECT_TRUE(close_to(page3.at_printer(x0 + 352 + 169, y0 + 127), {255, 255, 255}));
    EXPECT_EQ(range_pages, 1);
    ASSERT_GT(range_page.width, 0);
    EXPECT_TRUE(close_to(range_page.at_printer(x0 + 169, y0 + 127), kColours[12 % 4]));
    EXPECT_TRUE(close_to(range_page.at_printer(x0 + 352 + 169, y0 + 127), {255, 255, 255}));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PrintDialogTest, ThumbnailPreviewShowsTheMarkedFilesAndFollowsTheColumnEdit) {
    g_shell.main_settings.thumb_print_option = 6;
    fill_view(5, -1, ".x.x.");
    std::vector<std::wstring> columns_shown;
    Rgb first_cell = {}, beside_page = {};
    run_dialog(6300, thumbnail_print_dialog_proc, [&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, 6312), BST_CHECKED);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 6312)));
        HWND preview = GetDlgItem(dialog, kPrintPreviewId);
        ASSERT_NE(preview, nullptr);
        RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(preview);
        // Page left 58 + margin 8, first cell 42 x 31: its centre shows the first marked file.
        first_cell = [&] {
            const COLORREF c = GetPixel(dc, 58 + 8 + 21, 8 + 15);
            return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
        }();
        const COLORREF band = GetPixel(dc, 20, 200);
        beside_page = {GetRValue(band), GetGValue(band), GetBValue(band)};
        ReleaseDC(preview, dc);
        shoot("thumbnail_print");
        for (const wchar_t* typed : {L"1", L"99", L"4"}) {
            SetDlgItemTextW(dialog, 6322, typed);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(6322, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, 6322)));
            columns_shown.push_back(text_of(dialog, 6322));
        }
        // Back to all files.
        click(dialog, 6311);
    });
    EXPECT_TRUE(close_to(first_cell, kColours[1])) << describe(first_cell);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_TRUE(close_to(beside_page, {GetRValue(face), GetGValue(face), GetBValue(face)}));
    EXPECT_EQ(columns_shown, (std::vector<std::wstring>{L"2", L"12", L"4"}));
    EXPECT_EQ(g_shell.main_settings.thumb_print_option, 4);
}

// The pixels of `rect` in a 32-bit top-down copy of `width` x `height` pixels.
std::vector<uint32_t> pixels_in(const std::vector<uint32_t>& all, int width, const RECT& rect) {
    std::vector<uint32_t> out;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) out.push_back(all[size_t(y) * width + x] & 0xFFFFFF);
    return out;
}

// A 32-bit top-down memory bitmap to draw into or copy a window into.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int width, height;
    Canvas(int w, int h) : width(w), height(h) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::vector<uint32_t> pixels() const {
        GdiFlush();
        return std::vector<uint32_t>(bits, bits + size_t(width) * height);
    }
};

HFONT caption_font(int height) {
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS UI Gothic");
}

constexpr UINT kCaptionAsText = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOPREFIX;

// A job on the test printer that draws only `text` in `rect` (printable-area pixels) with the
// captions' font, as the file name is to look on paper.
bool print_reference_text(const wchar_t* text, const RECT& rect) {
    PRINTDLGW pd = {};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDC | PD_RETURNDEFAULT;
    if (!PrintDlgW(&pd) || !pd.hDC) return false;
    DeleteFileW(kOutput);
    DOCINFOW doc = {};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = L"reference";
    bool ok = StartDocW(pd.hDC, &doc) > 0 && StartPage(pd.hDC) > 0;
    HFONT font = caption_font(printer_font_height(GetDeviceCaps(pd.hDC, LOGPIXELSY)));
    HGDIOBJ old = SelectObject(pd.hDC, font);
    SetBkMode(pd.hDC, TRANSPARENT);
    RECT r = rect;
    ok = ok && DrawTextW(pd.hDC, text, -1, &r, kCaptionAsText) != 0;
    SelectObject(pd.hDC, old);
    DeleteObject(font);
    ok = EndPage(pd.hDC) > 0 && ok;
    ok = EndDoc(pd.hDC) > 0 && ok;
    DeleteDC(pd.hDC);
    free_printer_handle_copies(pd.hDevMode, pd.hDevNames);
    const DWORD start = GetTickCount();
    while (ok && read_output().find("%%EOF") == std::string::npos) {
        if (GetTickCount() - start > 20000) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return ok;
}

// A file name is text: "a&b.bmp" keeps its ampersand and has no underlined letter, in the
// preview and on paper. Each caption is compared with the same name drawn as plain text in the
// same place with the same font: in a bitmap for the preview, in a second job on the same
// printer for the page.
TEST_F(PrintDialogTest, AnAmpersandInAFileNameIsShownAndPrintedAsItIs) {
    g_shell.main_settings.thumb_print_option = 2;
    fill_view(1, -1);
    const wchar_t name[] = L"a&b.bmp";
    ASSERT_TRUE(MoveFileExW((folder_ + L"\\file100.bmp").c_str(), (folder_ + L"\\" + name).c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    lstrcpynW(reinterpret_cast<wchar_t*>(entries_[0].name), name, kViewPathChars);

    // Where the layout puts the first caption, with the printer's own margins.
    const PrinterMetrics printer = print_test::test_printer_metrics();
    ThumbnailLayout layout;
    layout_thumbnail_page(printer, minimum_margins(printer), print_test::kTestPrinterLineHeight, &layout);
    ThumbnailPrintItem item;
    item.image_width = 64;
    item.image_height = 48;
    layout_thumbnail_pages(2, &item, 1, &layout);
    const CellRect in_preview = preview_cell(layout, item, 0);
    const int px = layout.frame.left + layout.preview_margin_left;
    const int py = layout.frame.top + layout.preview_margin_top;
    const RECT preview_caption = {px + in_preview.caption_left, py + in_preview.caption_top,
                                  px + in_preview.caption_right, py + in_preview.caption_bottom};
    const CellRect on_paper = printer_cell(layout, item, 0);
    int gx = 0, gy = 0;
    printed_grid_origin(layout, &gx, &gy);
    const RECT paper_caption = {gx + on_paper.caption_left, gy + on_paper.caption_top,
                                gx + on_paper.caption_right, gy + on_paper.caption_bottom};

    Canvas shown(kPreviewSide + 2, kPreviewSide + 2);
    Raster printed;
    run_dialog(6300, thumbnail_print_dialog_proc, [&](HWND dialog) {
        HWND preview = GetDlgItem(dialog, kPrintPreviewId);
        RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(preview);
        BitBlt(shown.dc, 0, 0, shown.width, shown.height, dc, 0, 0, SRCCOPY);
        ReleaseDC(preview, dc);
        print_with(dialog, 6301);
        EXPECT_TRUE(rasterise(1, &printed, 150));
    });
    EXPECT_TRUE(g_boxes.empty());

    Canvas expected(shown.width, shown.height);
    RECT all = {0, 0, expected.width, expected.height};
    FillRect(expected.dc, &all, GetSysColorBrush(COLOR_WINDOW));
    HFONT font = caption_font(layout.preview_font_height);
    HGDIOBJ old = SelectObject(expected.dc, font);
    SetBkMode(expected.dc, TRANSPARENT);
    RECT r = preview_caption;
    DrawTextW(expected.dc, name, -1, &r, kCaptionAsText);
    SelectObject(expected.dc, old);
    DeleteObject(font);
    const std::vector<uint32_t> want = pixels_in(expected.pixels(), expected.width, preview_caption);
    const uint32_t page = GetSysColor(COLOR_WINDOW);
    const uint32_t page_rgb = (page & 0xFF) << 16 | (page & 0xFF00) | (page >> 16 & 0xFF);
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [&](uint32_t p) { return p != page_rgb; }))
        << "the caption's line holds text";
    EXPECT_TRUE(pixels_in(shown.pixels(), shown.width, preview_caption) == want) << "the preview's caption";

    // On paper: the printable area starts at the printer's offset on the rasterised sheet.
    ASSERT_GT(printed.width, 0);
    Raster reference;
    ASSERT_TRUE(print_reference_text(name, paper_caption));
    ASSERT_TRUE(rasterise(1, &reference, 150));
    ASSERT_EQ(reference.width, printed.width);
    const auto to_raster = [](int printer_pixels) { return (kPrinterOffset + printer_pixels) * 150 / 300; };
    int ink = 0, differing = 0;
    for (int y = to_raster(paper_caption.top); y < to_raster(paper_caption.bottom); ++y)
        for (int x = to_raster(paper_caption.left); x < to_raster(paper_caption.right); ++x) {
            const Rgb a = printed.at(x, y);
            const Rgb b = reference.at(x, y);
            ink += b.r < 128;
            differing += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_GT(ink, 0) << "the reference caption holds text";
    EXPECT_EQ(differing, 0) << "the printed caption differs from the name drawn as text";
}

TEST_F(PrintDialogTest, ThumbnailPrintingRefusesAViewThatIsBuilding) {
    fill_view(3, -1);
    view_state(0).busy = kViewBuilding;
    EXPECT_EQ(run_dialog(6300, thumbnail_print_dialog_proc, nullptr), -1);
    view_state(0).busy = kViewIdle;
    clear_view();
    EXPECT_EQ(run_dialog(6300, thumbnail_print_dialog_proc, nullptr), -1);
}

TEST_F(PrintDialogTest, WithoutAPrinterThePreviewIsEmpty) {
    fill_view(3, -1);
    g_no_printer = true;
    std::wstring pages;
    Rgb centre = {};
    const INT_PTR result = run_dialog(6300, thumbnail_print_dialog_proc, [&](HWND dialog) {
        pages = text_of(dialog, 6332);
        HWND preview = GetDlgItem(dialog, kPrintPreviewId);
        RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(preview);
        const COLORREF c = GetPixel(dc, 200, 200);
        ReleaseDC(preview, dc);
        centre = {GetRValue(c), GetGValue(c), GetBValue(c)};
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(pages, L"0");
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_TRUE(close_to(centre, {GetRValue(face), GetGValue(face), GetBValue(face)})) << describe(centre);
}

// The image windows' current image: a DIB section in a memory DC, as the single view holds it.
class ImageOnShow {
public:
    ImageOnShow(int width, int height, int32_t ppm, const std::function<Rgb(int, int)>& colour) {
        EditState& s = g_edit_state;
        BITMAPINFOHEADER h = {sizeof(h), width, height, 1, 24, BI_RGB};
        void* bits = nullptr;
        s.bitmap =
            CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
        s.bits = static_cast<uint8_t*>(bits);
        const int stride = (width * 3 + 3) & ~3;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb c = colour(x, y);
                uint8_t* p = s.bits + (height - 1 - y) * stride + x * 3;
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        s.memory_dc = CreateCompatibleDC(nullptr);
        s.dc_initial_bitmap = static_cast<HBITMAP>(SelectObject(s.memory_dc, s.bitmap));
        s.image.width = width;
        s.image.height = height;
        s.image.bit_count = 24;
        s.image.x_resolution = ppm;
        s.image.y_resolution = ppm;
        lstrcpynW(reinterpret_cast<wchar_t*>(s.image.file_name), L"print.bmp", kEditPathChars);
    }
    ~ImageOnShow() {
        EditState& s = g_edit_state;
        SelectObject(s.memory_dc, s.dc_initial_bitmap);
        DeleteDC(s.memory_dc);
        DeleteObject(s.bitmap);
        s.memory_dc = nullptr;
        s.bitmap = nullptr;
        s.bits = nullptr;
        s.dc_initial_bitmap = nullptr;
    }
};

// Left half red, right half blue.
Rgb halves(int x, int) {
    return x < 150 ? kColours[0] : kColours[2];
}

TEST_F(PrintDialogTest, ImageIsPrintedAtItsPlaceAndSizeInBothModes) {
    // 300 x 150 pixels at 300 dpi: 25.4 x 12.7 mm, 300 x 150 printer pixels.
    ImageOnShow image(300, 150, 11811, halves);
    std::wstring width, height, dpi, moved_left;
    Raster at_origin, moved, full;
    int pages = 0;
    const INT_PTR result = run_dialog(6400, image_print_dialog_proc, [&](HWND dialog) {
        width = text_of(dialog, 6432);
        height = text_of(dialog, 6433);
        dpi = text_of(dialog, 6450);
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        shoot("image_print_normal");
        print_with(dialog, 6410);
        pages = count_pages(read_output());
        EXPECT_TRUE(rasterise(1, &at_origin));
        // 50.0 mm from the left: 591 printer pixels further.
        SetDlgItemTextW(dialog, 6430, L"50");
        moved_left = text_of(dialog, 6430);
        print_with(dialog, 6410);
        EXPECT_TRUE(rasterise(1, &moved));
        click(dialog, 6421);
        CheckRadioButton(dialog, 6420, 6421, 6421);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 6430)));
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        shoot("image_print_full_page");
        print_with(dialog, 6410);
        EXPECT_TRUE(rasterise(1, &full));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(width, L"25.4");
    EXPECT_EQ(height, L"12.7");
    EXPECT_EQ(dpi, L"300");
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(moved_left, L"50");
    ASSERT_GT(at_origin.width, 0);
    const int o = kPrinterOffset;
    // At the printable area's corner: red then blue, paper right of and below the image.
    EXPECT_TRUE(close_to(at_origin.at_printer(o + 60, o + 75), kColours[0]))
        << describe(at_origin.at_printer(o + 60, o + 75));
    EXPECT_TRUE(close_to(at_origin.at_printer(o + 240, o + 75), kColours[2]));
    EXPECT_TRUE(close_to(at_origin.at_printer(o + 340, o + 75), {255, 255, 255}));
    EXPECT_TRUE(close_to(at_origin.at_printer(o + 60, o + 190), {255, 255, 255}));
    ASSERT_GT(moved.width, 0);
    EXPECT_TRUE(close_to(moved.at_printer(o + 60, o + 75), {255, 255, 255}));
    EXPECT_TRUE(close_to(moved.at_printer(o + 591 + 60, o + 75), kColours[0]));
    EXPECT_TRUE(close_to(moved.at_printer(o + 591 + 240, o + 75), kColours[2]));
    // Full page: the printable area filled, the wide image cut equally on both sides, so its
    // middle (the border of the halves) lands in the middle of the area.
    ASSERT_GT(full.width, 0);
    EXPECT_TRUE(close_to(full.at_printer(o + 2329 / 4, o + 3358 / 2), kColours[0]));
    EXPECT_TRUE(close_to(full.at_printer(o + 2329 * 3 / 4, o + 3358 - 60), kColours[2]));
    EXPECT_TRUE(close_to(full.at_printer(o / 2, o + 100), {255, 255, 255}));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PrintDialogTest, ImageEditsFollowTheRules) {
    ImageOnShow image(960, 480, 0, halves);  // no resolution: the screen's
    std::vector<std::wstring> seen;
    run_dialog(6400, image_print_dialog_proc, [&](HWND dialog) {
        seen.push_back(text_of(dialog, 6450));  // dpi at the screen's 96: 254.0 mm, fitted to 197.1
        SetDlgItemTextW(dialog, 6432, L"500");  // wider than the page: the printable width
        seen.push_back(text_of(dialog, 6432));
        seen.push_back(text_of(dialog, 6433));
        SetDlgItemTextW(dialog, 6432, L"100");
        seen.push_back(text_of(dialog, 6433));
        // One up-down click on the width: 1.0 mm more, exactly.
        HWND updown = GetDlgItem(dialog, 6442);
        SendMessageW(dialog, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1), reinterpret_cast<LPARAM>(updown));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(6432, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, 6432)));
        seen.push_back(text_of(dialog, 6432));
        seen.push_back(text_of(dialog, 6433));
        // A negative position is taken as 0.
        SetDlgItemTextW(dialog, 6430, L"-20");
        seen.push_back(text_of(dialog, 6430));
    });
    EXPECT_EQ(seen,
              (std::vector<std::wstring>{L"124", L"197.1", L"98.6", L"50.0", L"101.0", L"50.5", L"0.0"}));
}

TEST_F(PrintDialogTest, WithoutAPrinterTheImageWindowShowsItsMessage) {
    ImageOnShow image(30, 20, 0, halves);
    ShellEntryPoints table;
    table.image_print_dialog_proc = image_print_dialog_proc;
    install_shell_entry_points(table);
    g_no_printer = true;
    show_print_preview_for_image();
    install_shell_entry_points(ShellEntryPoints{});
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], error_message_text(kErrorPrintPreview));
}

TEST_F(PrintDialogTest, TestPrinterReportsTheMetricsTheLayoutIsComputedFrom) {
    HDC dc = create_kept_printer_dc(true);
    ASSERT_NE(dc, nullptr);
    const PrinterMetrics m = read_printer_metrics(dc);
    const PrinterMetrics want = print_test::test_printer_metrics();
    EXPECT_EQ(m.printable_width, want.printable_width);
    EXPECT_EQ(m.printable_height, want.printable_height);
    EXPECT_EQ(m.paper_width, want.paper_width);
    EXPECT_EQ(m.paper_height, want.paper_height);
    EXPECT_EQ(m.offset_x, want.offset_x);
    EXPECT_EQ(m.offset_y, want.offset_y);
    EXPECT_EQ(m.dpi_x, want.dpi_x);
    EXPECT_EQ(m.dpi_y, want.dpi_y);
    // The 10-point caption font as the printer measures it.
    HFONT font = CreateFontW(printer_font_height(m.dpi_y), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"MS UI Gothic");
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm = {};
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    SelectObject(dc, old);
    DeleteObject(font);
    EXPECT_EQ(tm.tmHeight, print_test::kTestPrinterLineHeight);
    // The first fetch of the default printer: its 18-point edges are the user's margins, and in
    // tenths of a millimetre the printable area is 197.1 x 284.3 mm of 209.9 x 297.0.
    const PrintMargins margins = user_print_margins();
    EXPECT_EQ(margins.left, 635);
    EXPECT_EQ(margins.top, 635);
    EXPECT_EQ(margins.right, 635);
    EXPECT_EQ(margins.bottom, 635);
    const PrinterMetricsMm mm = read_printer_metrics_mm(dc);
    EXPECT_EQ(mm.printable_width, 1971);
    EXPECT_EQ(mm.printable_height, 2843);
    EXPECT_EQ(mm.paper_width, 2099);
    EXPECT_EQ(mm.paper_height, 2970);
    EXPECT_EQ(mm.offset_left, 64);
    EXPECT_EQ(mm.offset_top, 64);
    DeleteDC(dc);
    EXPECT_TRUE(printer_kept());
}

TEST_F(PrintDialogTest, MarginsComeFromThePrinterAlsoWhenImagePrintingChoseItFirst) {
    {
        ImageOnShow image(30, 20, 0, halves);
        EXPECT_EQ(run_dialog(6400, image_print_dialog_proc, nullptr), IDCANCEL);
    }
    ASSERT_TRUE(printer_kept());
    g_shell.main_settings.thumb_print_option = 6;
    fill_view(3, -1);
    std::wstring pages;
    EXPECT_EQ(
        run_dialog(6300, thumbnail_print_dialog_proc, [&](HWND dialog) { pages = text_of(dialog, 6332); }),
        IDCANCEL);
    EXPECT_EQ(pages, L"1");
    const PrintMargins margins = user_print_margins();
    EXPECT_EQ(margins.left, 635);
    EXPECT_EQ(margins.top, 635);
    EXPECT_EQ(margins.right, 635);
    EXPECT_EQ(margins.bottom, 635);
}

Rgb preview_pixel(HWND dialog, int x, int y) {
    HWND preview = GetDlgItem(dialog, kPrintPreviewId);
    RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(preview);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(preview, dc);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

TEST_F(PrintDialogTest, ThumbnailChoiceMarginsAndPagingMoveThePreviewTogether) {
    g_shell.main_settings.thumb_print_option = 6;
    // Everything marked is the same as nothing marked.
    fill_view(3, -1, "xxx");
    bool all_checked = false, marked_enabled = true;
    run_dialog(6300, thumbnail_print_dialog_proc, [&](HWND dialog) {
        all_checked = IsDlgButtonChecked(dialog, 6311) == BST_CHECKED;
        marked_enabled = IsWindowEnabled(GetDlgItem(dialog, 6312));
    });
    EXPECT_TRUE(all_checked);
    EXPECT_FALSE(marked_enabled);

    // Seven of thirteen marked.
    fill_view(13, -1, "xxxxxxx");
    const Rgb white = {255, 255, 255};
    std::vector<std::wstring> seen;
    Rgb before_left = {}, before_row2 = {}, after_left = {}, after_row2 = {}, after_first = {},
        second_page = {};
    run_dialog(6300, thumbnail_print_dialog_proc, [&](HWND dialog) {
        // The printer's own margins: the page starts at 58, the grid 8 further in, cells 42 wide
        // with 31-high pictures, rows 42 apart.
        before_left = preview_pixel(dialog, 70, 23);
        before_row2 = preview_pixel(dialog, 87, 75);
        // 25.4 mm left and top, and a bottom margin that leaves one row per page.
        g_page_setup_margins = {2540, 2540, 635, 23000};
        click(dialog, 6302);
        after_left = preview_pixel(dialog, 70, 23);
        after_row2 = preview_pixel(dialog, 87, 75);
        after_first = preview_pixel(dialog, 58 + 34 + 19, 34 + 14);
        seen.push_back(text_of(dialog, 6332));  // seven in two pages of six
        click(dialog, 6336);
        seen.push_back(text_of(dialog, 6334));
        seen.push_back(IsWindowEnabled(GetDlgItem(dialog, 6335)) ? L"prev" : L"-");
        seen.push_back(IsWindowEnabled(GetDlgItem(dialog, 6336)) ? L"next" : L"-");
        second_page = preview_pixel(dialog, 58 + 34 + 19, 34 + 14);
        // All thirteen: three pages, still on the second, then the last.
        click(dialog, 6311);
        seen.push_back(text_of(dialog, 6332));
        seen.push_back(text_of(dialog, 6334));
        click(dialog, 6336);
        click(dialog, 6336);
        seen.push_back(text_of(dialog, 6334));
        // Back to the marked seven: the third page no longer exists, the second is shown.
        click(dialog, 6312);
        seen.push_back(text_of(dialog, 6332));
        seen.push_back(text_of(dialog, 6334));
        seen.push_back(IsWindowEnabled(GetDlgItem(dialog, 6336)) ? L"next" : L"-");
    });
    EXPECT_TRUE(close_to(before_left, kColours[0])) << describe(before_left);
    EXPECT_TRUE(close_to(before_row2, kColours[6 % 4])) << describe(before_row2);
    EXPECT_TRUE(close_to(after_left, white)) << describe(after_left);
    EXPECT_TRUE(close_to(after_row2, white)) << describe(after_row2);
    EXPECT_TRUE(close_to(after_first, kColours[0])) << describe(after_first);
    EXPECT_TRUE(close_to(second_page, kColours[6 % 4])) << describe(second_page);
    EXPECT_EQ(seen,
              (std::vector<std::wstring>{L"2", L"2", L"prev", L"-", L"3", L"2", L"3", L"2", L"2", L"-"}));
}

void mouse(HWND window, UINT message, int x, int y, WPARAM keys) {
    SendMessageW(window, message, keys, MAKELPARAM(x, y));
}

HCURSOR cursor_over(HWND preview, int x, int y) {
    mouse(preview, WM_MOUSEMOVE, x, y, 0);
    SetCursor(nullptr);
    if (!SendMessageW(preview, WM_SETCURSOR, reinterpret_cast<WPARAM>(preview),
                      MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)))
        return nullptr;
    return GetCursor();
}

TEST_F(PrintDialogTest, ImagePreviewIsDraggedWithTheMouseWithinItsLimits) {
    // 25.4 x 12.7 mm at the printable area's corner: in the preview (scale 0.1347 pixels per
    // tenth, page from 58, printable area 9 pixels in) the image spans 67..101 x 9..26.
    ImageOnShow image(300, 150, 11811, halves);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const HCURSOR nwse =
        static_cast<HCURSOR>(LoadImageW(instance, MAKEINTRESOURCEW(142), IMAGE_ICON, 0, 0, LR_SHARED));
    const HCURSOR nesw =
        static_cast<HCURSOR>(LoadImageW(instance, MAKEINTRESOURCEW(143), IMAGE_ICON, 0, 0, LR_SHARED));
    ASSERT_NE(nwse, nullptr);
    ASSERT_NE(nesw, nullptr);
    std::vector<std::wstring> seen;
    HCURSOR at_bottom_right = nullptr, at_top_right = nullptr, inside = nullptr, full_page_corner = nullptr;
    run_dialog(6400, image_print_dialog_proc, [&](HWND dialog) {
        HWND preview = GetDlgItem(dialog, 760);
        ASSERT_NE(preview, nullptr);
        at_bottom_right = cursor_over(preview, 99, 24);
        at_top_right = cursor_over(preview, 99, 11);
        inside = cursor_over(preview, 84, 17);
        // Moved 20 pixels right: 14.8 mm.
        mouse(preview, WM_LBUTTONDOWN, 84, 17, MK_LBUTTON);
        mouse(preview, WM_MOUSEMOVE, 104, 17, MK_LBUTTON);
        mouse(preview, WM_LBUTTONUP, 104, 17, 0);
        for (int id : {6430, 6431, 6432, 6433}) seen.push_back(text_of(dialog, id));
        // Now at 87..121: the bottom-right corner pulled far inwards stops at 20.0 mm.
        mouse(preview, WM_MOUSEMOVE, 119, 24, 0);
        mouse(preview, WM_LBUTTONDOWN, 119, 24, MK_LBUTTON);
        mouse(preview, WM_MOUSEMOVE, 70, 5, MK_LBUTTON);
        mouse(preview, WM_LBUTTONUP, 70, 5, 0);
        for (int id : {6430, 6431, 6432, 6433, 6450}) seen.push_back(text_of(dialog, id));
        // A move past the printable area's left edge stops at 0.
        mouse(preview, WM_MOUSEMOVE, 95, 15, 0);
        mouse(preview, WM_LBUTTONDOWN, 95, 15, MK_LBUTTON);
        mouse(preview, WM_MOUSEMOVE, 5, 15, MK_LBUTTON);
        mouse(preview, WM_LBUTTONUP, 5, 15, 0);
        seen.push_back(text_of(dialog, 6430));
        // Full page: no corners.
        click(dialog, 6421);
        full_page_corner = cursor_over(preview, 99, 24);
    });
    EXPECT_EQ(at_bottom_right, nwse);
    EXPECT_EQ(at_top_right, nesw);
    EXPECT_EQ(inside, nullptr);
    EXPECT_EQ(full_page_corner, nullptr);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"14.8", L"0.0", L"25.4", L"12.7", L"14.8", L"0.0", L"20.0",
                                               L"10.0", L"381", L"0.0"}));
}

BOOL answer_cancel(PRINTDLGW*) {
    return FALSE;
}

TEST_F(PrintDialogTest, PrinterSetUpRewritesTheValuesAndCancelChangesNothing) {
    ImageOnShow image(960, 480, 0, halves);  // 254.0 mm wide at the screen's 96 dpi
    std::vector<std::wstring> seen;
    run_dialog(6400, image_print_dialog_proc, [&](HWND dialog) {
        seen.push_back(text_of(dialog, 6432));  // reduced to the portrait page
        // A text that is no number changes nothing and stays until something rewrites it.
        SetDlgItemTextW(dialog, 6430, L"abc");
        set_print_dialog_runner(answer_cancel);
        click(dialog, 6411);
        seen.push_back(text_of(dialog, 6430));
        set_print_dialog_runner(answer_print_dialog);
        click(dialog, 6411);
        seen.push_back(text_of(dialog, 6430));
        seen.push_back(text_of(dialog, 6432));
        seen.push_back(text_of(dialog, 6450));
    });
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"197.1", L"abc", L"0.0", L"197.1", L"124"}));
    EXPECT_TRUE(printer_kept());
}

// The printer's port made unwritable: a folder where its output file goes.
class BlockedPort {
public:
    BlockedPort() {
        DeleteFileW(kOutput);
        CreateDirectoryW(kOutput, nullptr);
    }
    ~BlockedPort() { RemoveDirectoryW(kOutput); }
};

TEST_F(PrintDialogTest, AJobThatCannotBeWrittenIsReportedAndEndedInBothDialogs) {
    g_shell.main_settings.thumb_print_option = 6;
    fill_view(3, -1);
    std::vector<std::wstring> boxes_after_failure;
    int pages_after = -1;
    run_dialog(6300, thumbnail_print_dialog_proc, [&](HWND dialog) {
        {
            BlockedPort blocked;
            click(dialog, 6301);
            boxes_after_failure = g_boxes;
        }
        // The failed job is gone: the next one prints.
        print_with(dialog, 6301);
        pages_after = count_pages(read_output());
    });
    EXPECT_EQ(boxes_after_failure, std::vector<std::wstring>{error_message_text(kErrorPrint)});
    EXPECT_EQ(pages_after, 1);
    EXPECT_EQ(g_boxes.size(), 1u);

    g_boxes.clear();
    ImageOnShow image(30, 20, 0, halves);
    boxes_after_failure.clear();
    pages_after = -1;
    run_dialog(6400, image_print_dialog_proc, [&](HWND dialog) {
        {
            BlockedPort blocked;
            click(dialog, 6410);
            boxes_after_failure = g_boxes;
        }
        print_with(dialog, 6410);
        pages_after = count_pages(read_output());
    });
    EXPECT_EQ(boxes_after_failure, std::vector<std::wstring>{error_message_text(kErrorPrint)});
    EXPECT_EQ(pages_after, 1);
    EXPECT_EQ(g_boxes.size(), 1u);
}

// The printing dialogs reached as a user reaches them: the real program started with a settings
// file, its menu command or the single view's command, and the effect read from the printer's
// output and from the settings file the program leaves.
class PrintInProgramTest : public options_test::SettingsDialogsTest {
protected:
    void SetUp() override {
        options_test::SettingsDialogsTest::SetUp();
        ShellEntryPoints table = shell_entry_points();
        fill_single_view_entry_points(&table);
        table.thumbnail_print_dialog_proc = thumbnail_print_dialog_proc;
        table.image_print_dialog_proc = image_print_dialog_proc;
        table.free_printer_setup_handles = free_printer_setup_handles;
        install_shell_entry_points(table);
        previous_print_ = set_print_dialog_runner(answer_print_dialog);
        g_from_page = g_to_page = 0;
        g_no_printer = false;
        free_printer_setup_handles();
        DeleteFileW(kOutput);
    }
    void TearDown() override {
        options_test::SettingsDialogsTest::TearDown();
        set_print_dialog_runner(previous_print_);
        free_printer_setup_handles();
    }

    // Opens a scratch folder of 64 x 48 pictures in kColours order in the active view.
    void show_pictures(int count) {
        const std::wstring folder = running_app::make_scratch_folder("print_pictures");
        for (int i = 0; i < count; ++i) {
            const Rgb c = kColours[i % 4];
            const std::wstring name = folder + L"\\file" + std::to_wstring(100 + i) + L".bmp";
            ASSERT_TRUE(write_bmp(name, 64, 48, [&](int, int) { return c; }));
        }
        open_path_in_folder_tree(folder.c_str());
        const int v = g_shell.active_view;
        ASSERT_TRUE(running_app::pump_until([&] {
            const ViewState& s = view_state(v);
            return s.busy == kViewIdle && s.count == count;
        }));
    }

    static bool printed() { return read_output().find("%%EOF") != std::string::npos; }

    // The image windows show their boxes on their own thread.
    static int record_locked(HWND, const wchar_t* text, const wchar_t*, UINT) {
        std::lock_guard<std::mutex> hold(boxes_lock());
        boxes().push_back(text);
        return IDOK;
    }
    static std::vector<std::wstring> recorded() {
        std::lock_guard<std::mutex> hold(boxes_lock());
        return boxes();
    }
    static std::mutex& boxes_lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::wstring>& boxes() {
        static std::vector<std::wstring> b;
        return b;
    }

    PrintDialogRunner previous_print_ = nullptr;
};

struct CaptionSearch {
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK match_any_thread(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<CaptionSearch*>(data);
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    if (IsWindowVisible(window) && lstrcmpW(title, s->caption) == 0 &&
        GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of another thread of this process with this caption.
HWND find_other_thread_window(const wchar_t* caption) {
    CaptionSearch search{caption, nullptr};
    EnumWindows(match_any_thread, reinterpret_cast<LPARAM>(&search));
    DWORD process = 0;
    if (search.found) GetWindowThreadProcessId(search.found, &process);
    return process == GetCurrentProcessId() ? search.found : nullptr;
}

TEST_F(PrintInProgramTest, ThumbnailPrintingFromTheMenuPrintsTheViewAndTheProgramKeepsTheColumns) {
    SettingsFileBuilder settings;
    settings.integer(34, 99);  // edited by hand past the limit
    start(settings);
    show_pictures(7);
    std::wstring columns_opened, pages_opened, pages_typed;
    HWND dialog = nullptr;
    ASSERT_TRUE(run(kCommandPrintThumbnails,
                    {
                        [&] {
                            dialog = options_test::find_window(L"サムネイル印刷");
                            if (!dialog) return false;
                            columns_opened = text_of(dialog, 6322);
                            pages_opened = text_of(dialog, 6332);
                            options_test::shoot("thumbnail_print_in_program");
                            // Two columns of three rows: six cells a page.
                            options_test::type_into(GetDlgItem(dialog, 6322), L"2");
                            pages_typed = text_of(dialog, 6332);
                            DeleteFileW(kOutput);
                            options_test::click(dialog, 6301);
                            return true;
                        },
                        [&] {
                            if (!printed()) return false;
                            options_test::click(dialog, IDCANCEL);
                            return true;
                        },
                        [&] { return options_test::find_window(L"サムネイル印刷") == nullptr; },
                    },
                    60000));
    EXPECT_EQ(columns_opened, L"12");
    EXPECT_EQ(pages_opened, L"1");
    EXPECT_EQ(pages_typed, L"2");
    EXPECT_TRUE(options_test::g_boxes.empty());
    EXPECT_EQ(count_pages(read_output()), 2);
    // On A4 at 300 dpi inside the printer's own 75-pixel edges: two cells 1128 wide with a gap
    // of 72, pictures 1128 x 846, rows 1119 apart.
    Raster page1, page2;
    ASSERT_TRUE(rasterise(1, &page1));
    ASSERT_TRUE(rasterise(2, &page2));
    const int o = kPrinterOffset;
    const struct {
        const Raster* page;
        int x, y;
        Rgb colour;
    } spots[] = {
        {&page1, o + 564, o + 423, kColours[0]},
        {&page1, o + 1200 + 564, o + 423, kColours[1]},
        {&page1, o + 564, o + 1119 + 423, kColours[2]},
        {&page1, o + 1200 + 564, o + 2 * 1119 + 423, kColours[5 % 4]},
        {&page1, o + 1128 + 36, o + 423, {255, 255, 255}},  // the gap
        {&page2, o + 564, o + 423, kColours[6 % 4]},
        {&page2, o + 1200 + 564, o + 423, {255, 255, 255}},
    };
    for (const auto& s : spots) {
        const Rgb seen = s.page->at_printer(s.x, s.y);
        EXPECT_TRUE(close_to(seen, s.colour)) << s.x << "," << s.y << " " << describe(seen);
    }
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(settings_int(file, 34, -1), 2);
    settings_close_read(file);
}

TEST_F(PrintInProgramTest, ImagePrintingFromTheSingleViewPrintsTheImageAtItsResolution) {
    SettingsFileBuilder settings;
    settings.integer(43, 0);  // no mouse help when the single view opens
    start(settings);
    // 300 x 150 pixels at 300 dpi: 25.4 x 12.7 mm; 8 bits, so printing converts it to 24 first.
    const std::wstring folder = running_app::make_scratch_folder("print_image");
    ASSERT_TRUE(write_bmp8(
        folder + L"\\halves.bmp", 300, 150, [](int x, int) { return x < 150 ? 0 : 2; }, 11811));
    open_path_in_folder_tree(folder.c_str());
    const int v = g_shell.active_view;
    ASSERT_TRUE(running_app::pump_until([&] {
        const ViewState& s = view_state(v);
        return s.busy == kViewIdle && s.count == 1;
    }));
    command(kCommandSelectAll);
    ASSERT_TRUE(running_app::pump_until([&] { return view_state(v).marked_count == 1; }));
    command(kCommandSingleViewWindow);
    ASSERT_TRUE(running_app::pump_until([] { return current_single_view() != nullptr; }));
    HWND view = current_single_view();
    ASSERT_TRUE(
        running_app::pump_until([] { return edit_image_loaded() && g_edit_state.image.width == 300; }));
    EXPECT_EQ(g_edit_state.image.bit_count, 8);
    boxes().clear();
    set_message_box_hook(record_locked);
    // On a machine without a printer the dialog does not open and the image window says so.
    g_no_printer = true;
    PostMessageW(view, WM_COMMAND, MAKEWPARAM(8070, 0), 0);
    EXPECT_TRUE(running_app::pump_until([] { return !recorded().empty(); }));
    EXPECT_EQ(recorded(), std::vector<std::wstring>{error_message_text(kErrorPrintPreview)});
    EXPECT_EQ(find_other_thread_window(L"印刷(プレビュー)"), nullptr);
    boxes().clear();
    g_no_printer = false;
    PostMessageW(view, WM_COMMAND, MAKEWPARAM(8070, 0), 0);
    HWND dialog = nullptr;
    ASSERT_TRUE(
        running_app::pump_until([&] { return (dialog = find_other_thread_window(L"印刷(プレビュー)")); }));
    const std::wstring width = text_of(dialog, 6432);
    const std::wstring height = text_of(dialog, 6433);
    const std::wstring dpi = text_of(dialog, 6450);
    options_test::shoot("image_print_in_program");
    DeleteFileW(kOutput);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(6410, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, 6410)));
    EXPECT_TRUE(running_app::pump_until(printed, 30000));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(running_app::pump_until([&] { return !IsWindow(dialog); }));
    PostMessageW(view, WM_CLOSE, 0, 0);
    EXPECT_TRUE(
        running_app::pump_until([] { return current_single_view() == nullptr && !image_window_running(); }));
    EXPECT_EQ(width, L"25.4");
    EXPECT_EQ(height, L"12.7");
    EXPECT_EQ(dpi, L"300");
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(count_pages(read_output()), 1);
    Raster page;
    ASSERT_TRUE(rasterise(1, &page));
    const int o = kPrinterOffset;
    EXPECT_TRUE(close_to(page.at_printer(o + 60, o + 75), kColours[0]))
        << describe(page.at_printer(o + 60, o + 75));
    EXPECT_TRUE(close_to(page.at_printer(o + 240, o + 75), kColours[2]));
    EXPECT_TRUE(close_to(page.at_printer(o + 340, o + 75), {255, 255, 255}));
    EXPECT_TRUE(close_to(page.at_printer(o + 60, o + 190), {255, 255, 255}));
}

}  // namespace
