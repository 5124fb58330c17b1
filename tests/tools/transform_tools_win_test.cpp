// The transform tools under Wine, reached as a user reaches them: the edit window is opened from
// a thumbnail view's entry on a file the test wrote, each tool comes from its menu command (the
// item read back from the edit window's menu), its panel is driven through its controls and the
// edited pane's mouse, and the results are saved with "名前を付けて保存" or "上書き保存" and read
// back from disk, pixel by pixel against the kernels (and a JPEG turned losslessly against
// jpegtran).
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "imagewin/edit_menus.h"
#include "imagewin/edit_state.h"
#include "kernels/geometry.h"
#include "shell/core/settings_store.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_test_harness.h"
#include "tools/core/transform_rules.h"
#include "tools/tool_framework.h"
#include "tools/transform_tools.h"

namespace {

constexpr int kApply = 9000;
constexpr int kCancel = 9001;

std::vector<uint8_t> rgb_rows(const HarnessBitmap& image) {
    if (image.bits == 24) return image.rows;
    HarnessBitmap out;
    out.width = image.width;
    out.height = image.height;
    out.bits = 24;
    std::vector<uint8_t> rows(size_t(out.stride() * out.height), 0);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t index = image.rows[size_t(y * image.stride() + x)];
            std::memcpy(&rows[size_t(y * out.stride() + 3 * x)], &image.palette[index * 4u], 3);
        }
    return rows;
}

HarnessBitmap with_rows(int32_t width, int32_t height, int32_t bits, std::vector<uint8_t> rows,
                        std::vector<uint8_t> palette = {}) {
    HarnessBitmap image;
    image.width = width;
    image.height = height;
    image.bits = bits;
    image.rows = std::move(rows);
    image.palette = std::move(palette);
    return image;
}

// The kernel's turn or flip of `image`.
HarnessBitmap turned(const HarnessBitmap& image, int type) {
    const bool quarter = type == 1 || type == 3;
    HarnessBitmap out = with_rows(quarter ? image.height : image.width, quarter ? image.width : image.height,
                                  image.bits, {}, image.palette);
    out.rows.assign(size_t(out.stride() * out.height), 0);
    EXPECT_TRUE(rotate_flip_pixels(DibPair{image.width, image.height, image.rows.data(), out.rows.data()},
                                   type, image.bits));
    return out;
}

// The SOF frame size of a baseline or progressive JPEG file; false when none was found.
bool jpeg_frame_size(const std::vector<uint8_t>& bytes, int32_t* width, int32_t* height) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    size_t at = 2;
    while (at + 9 < bytes.size() && bytes[at] == 0xFF) {
        const uint8_t marker = bytes[at + 1];
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            *height = int32_t(bytes[at + 5]) << 8 | bytes[at + 6];
            *width = int32_t(bytes[at + 7]) << 8 | bytes[at + 8];
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// With PX_SHOT_WAIT_MS set, the window stays up that long for a screenshot taken from outside.
void hold_for_screenshot(HWND window) {
    wchar_t wait[16] = {};
    if (!GetEnvironmentVariableW(L"PX_SHOT_WAIT_MS", wait, 16)) return;
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    const DWORD end = GetTickCount() + DWORD(_wtoi(wait));
    while (GetTickCount() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

// A dialog of the edit window's thread once it is initialised: a modal dialog shows itself only
// after its WM_INITDIALOG has filled it.
HWND wait_for_dialog(const wchar_t* caption) {
    const DWORD begun = GetTickCount();
    HWND dialog = nullptr;
    while (!((dialog = FindWindowW(L"#32770", caption)) && IsWindowVisible(dialog)) &&
           GetTickCount() - begun < 10000)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK find_control(HWND child, LPARAM data) {
    auto* search = reinterpret_cast<ControlSearch*>(data);
    if (GetDlgCtrlID(child) != search->id) return TRUE;
    search->found = child;
    return FALSE;
}

// A control anywhere under `window`.
HWND descendant(HWND window, int id) {
    ControlSearch search{id, nullptr};
    EnumChildWindows(window, find_control, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Mouse moves the edit window's thread has taken from its queue: the system's own moves (after
// SetCursorPos) are counted there.
std::atomic<long> g_queued_moves{0};

LRESULT CALLBACK count_queued_moves(int code, WPARAM removal, LPARAM message) noexcept {
    const auto* msg = reinterpret_cast<const MSG*>(message);
    if (code >= 0 && removal == PM_REMOVE && msg->message == WM_MOUSEMOVE) ++g_queued_moves;
    return CallNextHookEx(nullptr, code, removal, message);
}

bool wait_gone(HWND window) {
    const DWORD begun = GetTickCount();
    while (IsWindow(window) && GetTickCount() - begun < 10000)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    return !IsWindow(window);
}

class TransformToolsWin : public EditToolHarness {
protected:
    void fill_tools(EditToolTable* tools) override { register_transform_tools(tools); }

    void SetUp() override {
        EditToolHarness::SetUp();
        // The panels take the program's UI font, as they do in the program.
        if (!g_shell.ui_font.get()) {
            create_ui_font();
            own_font_ = true;
        }
        // The tools read their slots from a settings file on disk and write them back there.
        settings_ = folder_ + L"\\Pexaron.ini";
        lstrcpynW(g_shell.settings_path, settings_.c_str(), MAX_PATH);
    }

    void TearDown() override {
        if (move_hook_) UnhookWindowsHookEx(move_hook_);
        move_hook_ = nullptr;
        EditToolHarness::TearDown();
        // A tool closed with the window writes its slots last.
        DeleteFileW(settings_.c_str());
        RemoveDirectoryW(folder_.c_str());
        g_shell.settings_path[0] = 0;
        if (own_font_) delete_ui_font();
    }

    std::u16string settings_file() const { return std::u16string(settings_.begin(), settings_.end()); }

    void open(const std::wstring& name, const HarnessBitmap& image) {
        write_fixture(name, image);
        ASSERT_NO_FATAL_FAILURE(open_file(name));
    }

    // Opens a file of the test's folder and watches the window thread's queue for mouse moves.
    void open_file(const std::wstring& name) {
        ASSERT_TRUE(open_in_edit_window(name))
            << "the edit window did not show " << std::string(name.begin(), name.end());
        if (move_hook_) UnhookWindowsHookEx(move_hook_);
        move_hook_ = SetWindowsHookExW(WH_GETMESSAGE, count_queued_moves, nullptr,
                                       GetWindowThreadProcessId(frame(), nullptr));
        ASSERT_NE(move_hook_, nullptr);
    }

    // A JPEG of the codec fixtures copied into the test's folder as `name`.
    std::wstring copy_jpeg(const std::wstring& name) {
        const std::wstring path = folder_ + L"\\" + name;
        EXPECT_TRUE(
            CopyFileW(widen(test_source_dir() + "/tests/loading/browser_fixtures/jpeg_420.jpg").c_str(),
                      path.c_str(), FALSE));
        names_.push_back(name);
        return path;
    }

    // The item of the edit window's transform menu as the menu draws it: its text, and whether it
    // is greyed at the menu's opening.
    std::wstring menu_text(int id) {
        wchar_t text[64] = {};
        GetMenuStringW(edit_menu(kEditMenuTransform), UINT(id), text, 64, MF_BYCOMMAND);
        return text;
    }
    bool menu_greyed(int id) {
        sync();
        SendMessageW(frame(), WM_INITMENU, 0, 0);
        const UINT state = GetMenuState(edit_menu(kEditMenuTransform), UINT(id), MF_BYCOMMAND);
        EXPECT_NE(state, UINT(-1)) << id;
        return (state & MF_GRAYED) != 0;
    }

    // A command chosen from the transform menu: offered and live, then sent as the menu sends it.
    void menu_command(int id) {
        ASSERT_FALSE(menu_greyed(id)) << id;
        command(id);
        sync();
    }

    void open_tool(int id, int32_t kind) {
        ASSERT_NO_FATAL_FAILURE(menu_command(id));
        ASSERT_EQ(g_edit_state.tool.kind, kind) << id;
        ASSERT_NE(option_bar(), nullptr);
    }

    HWND pane() const { return GetDlgItem(frame(), 711); }

    // The pane point that shows image pixel (x, y) at the view's present zoom.
    LPARAM at(int32_t x, int32_t y) const {
        sync();
        const ViewGeometry& v = g_edit_state.view;
        if (v.src_width <= 0 || v.src_height <= 0) return 0;
        const int32_t px = v.dest_x + int32_t((int64_t(x) - v.src_x) * v.dest_width / v.src_width);
        const int32_t py = v.dest_y + int32_t((int64_t(y) - v.src_y) * v.dest_height / v.src_height);
        return MAKELPARAM(px, py);
    }

    // The pointer is put where the message says first: a move the system makes up on its own
    // (after a dialog, with the capture taken) then lands on the same point. The move that
    // putting the pointer there queues is taken by the window before the test's message, so
    // that it cannot land after a later one and drag the rectangle back.
    void mouse(UINT message, WPARAM keys, LPARAM point) const {
        POINT screen = {short(LOWORD(point)), short(HIWORD(point))};
        ClientToScreen(pane(), &screen);
        POINT now = {};
        GetCursorPos(&now);
        if (now.x != screen.x || now.y != screen.y) {
            const long before = g_queued_moves.load();
            SetCursorPos(screen.x, screen.y);
            (void)pump_until([before] { return g_queued_moves.load() != before; }, 5000);
        }
        SendMessageW(pane(), message, keys, point);
    }

    // A rectangle dragged from one image pixel to another.
    void drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
        mouse(WM_MOUSEMOVE, 0, at(x1, y1));
        mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(x1, y1));
        mouse(WM_MOUSEMOVE, MK_LBUTTON, at((x1 + x2) / 2, (y1 + y2) / 2));
        mouse(WM_MOUSEMOVE, MK_LBUTTON, at(x2, y2));
        mouse(WM_LBUTTONUP, 0, at(x2, y2));
    }

    // The trimming rectangle as its four fields show it.
    TrimRect fields() const {
        return {field_value(1001), field_value(1011), field_value(1021), field_value(1031)};
    }

    // The current image saved under a new name and read back from the file.
    HarnessBitmap saved(const std::wstring& name) {
        const std::wstring path = folder_ + L"\\" + name;
        EXPECT_TRUE(save_as(path));
        HarnessBitmap out;
        EXPECT_TRUE(harness_read_bmp(path, &out)) << "saved file";
        return out;
    }

    std::u16string last_step() const {
        const std::vector<std::u16string> names = history_names();
        return names.empty() ? std::u16string() : names.back();
    }

    void write_slots(std::initializer_list<std::pair<int, int32_t>> slots) const {
        SettingsWriter writer = settings_open_write(settings_file());
        ASSERT_TRUE(writer.ok);
        for (const auto& slot : slots) settings_write_int(writer, slot.first, slot.second);
        ASSERT_TRUE(settings_close_write(writer));
    }

    std::wstring settings_;
    HHOOK move_hook_ = nullptr;
    bool own_font_ = false;
};

bool same_rect(const TrimRect& a, const TrimRect& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// A field's text for a failure message (the fields hold digits, signs and points only).
std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

std::string rect_text(const TrimRect& r) {
    return std::to_string(r.x1) + "," + std::to_string(r.y1) + " - " + std::to_string(r.x2) + "," +
           std::to_string(r.y2);
}

// The transform menu offers every command with its text, and greys them all while one of the
// tools is open.
TEST_F(TransformToolsWin, TheMenuOffersEveryTransformCommand) {
    open(L"menu.bmp", harness_ramp24(12, 10));
    const struct {
        int id;
        const wchar_t* text;
    } items[] = {{8411, L"トリミング(&T)..."}, {8412, L"リサイズ(&Z)..."}, {8413, L"任意角度回転(&O)..."},
                 {8414, L"90度回転(&R)"},      {8415, L"180度回転(&B)"},   {8416, L"270度回転(&L)"},
                 {8417, L"左右反転(&M)"},      {8418, L"上下反転(&F)"}};
    for (const auto& item : items) {
        EXPECT_EQ(menu_text(item.id), item.text) << item.id;
        EXPECT_FALSE(menu_greyed(item.id)) << item.id;
    }
    for (int tool : {8411, 8412, 8413}) {
        ASSERT_NO_FATAL_FAILURE(menu_command(tool));
        for (const auto& item : items) EXPECT_TRUE(menu_greyed(item.id)) << tool << " open, " << item.id;
        command(kCancel);
        sync();
        EXPECT_EQ(g_edit_state.tool.kind, 0);
    }
    for (const auto& item : items) EXPECT_FALSE(menu_greyed(item.id)) << item.id;
    EXPECT_TRUE(history_names().empty());
}

TEST_F(TransformToolsWin, FourQuarterTurnsAreTheIdentityAndEachTurnIsSavedAsTheKernelTurnsIt) {
    const HarnessBitmap source = harness_ramp24(7, 5);
    open(L"turns.bmp", source);

    ASSERT_NO_FATAL_FAILURE(menu_command(8414));
    const HarnessBitmap quarter = turned(source, 1);
    EXPECT_EQ(current_image().width, 5);
    EXPECT_EQ(current_image().height, 7);
    EXPECT_EQ(current_image().rows, quarter.rows);
    const HarnessBitmap file = saved(L"turn90.bmp");
    ASSERT_EQ(file.width, 5);
    ASSERT_EQ(file.height, 7);
    EXPECT_EQ(file.rows, quarter.rows);

    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(menu_command(8414));
    EXPECT_EQ(current_image().width, 7);
    EXPECT_EQ(current_image().rows, source.rows);

    const struct {
        int command;
        int type;
        const char16_t* step;
    } commands[] = {
        {8415, 2, u"180度回転"}, {8416, 3, u"270度回転"}, {8417, 4, u"左右反転"}, {8418, 5, u"上下反転"}};
    for (const auto& c : commands) {
        const HarnessBitmap before = current_image();
        ASSERT_NO_FATAL_FAILURE(menu_command(c.command));
        const HarnessBitmap want = turned(before, c.type);
        EXPECT_EQ(current_image().width, want.width) << c.command;
        EXPECT_EQ(current_image().rows, want.rows) << c.command;
        EXPECT_EQ(last_step(), c.step);
    }
    // Every turn and flip is one step after the image as loaded.
    const std::vector<std::u16string> names = history_names();
    ASSERT_EQ(names.size(), 1u + 4 + 4);
    EXPECT_EQ(names[0], u"元の画像");
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(names[i], u"90度回転");
    EXPECT_EQ(g_edit_state.image.source_format, 1);
    // A result of 24 bits is a BMP of 54 bytes of header and its rows.
    EXPECT_EQ(g_edit_state.image.file_size, 54 + int32_t(current_image().rows.size()));
    const HarnessBitmap last = saved(L"flipped.bmp");
    EXPECT_EQ(last.rows, current_image().rows);
    EXPECT_TRUE(boxes.empty());
}

// An 8-bit image turns at 8 bits with its palette, and is written over itself ("上書き保存").
TEST_F(TransformToolsWin, AnEightBitImageTurnsWithItsPaletteAndIsSavedOverItself) {
    const HarnessBitmap source = harness_palette8(13, 6);
    open(L"turn8.bmp", source);
    ASSERT_NO_FATAL_FAILURE(menu_command(8416));
    const HarnessBitmap want = turned(source, 3);
    const HarnessBitmap now = current_image();
    ASSERT_EQ(now.bits, 8);
    EXPECT_EQ(now.palette, source.palette);
    EXPECT_EQ(now.rows, want.rows);
    // The rows of 6 pixels are padded to 8 bytes; with the palette the file is 54 + 1,024 + rows.
    EXPECT_EQ(g_edit_state.image.file_size, 54 + 1024 + int32_t(want.rows.size()));
    EXPECT_EQ(last_step(), u"270度回転");
    ASSERT_TRUE(save_over());
    HarnessBitmap file;
    ASSERT_TRUE(harness_read_bmp(folder_ + L"\\turn8.bmp", &file));
    EXPECT_EQ(file.bits, 8);
    EXPECT_EQ(file.width, 6);
    EXPECT_EQ(file.height, 13);
    EXPECT_EQ(file.rows, want.rows);
    EXPECT_EQ(file.palette, source.palette);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TransformToolsWin, JpegKeepsItsFormatThroughTurnsAndFallsBackToBmpAfterATurnAndAMirror) {
    copy_jpeg(L"turns.jpg");
    ASSERT_NO_FATAL_FAILURE(open_file(L"turns.jpg"));
    ASSERT_EQ(g_edit_state.image.source_format, 3);
    const int32_t width = g_edit_state.image.width, height = g_edit_state.image.height;
    const int32_t file_size = g_edit_state.image.file_size;
    g_edit_state.save.save_format = kSaveFormatLosslessJpeg;

    for (int turn = 1; turn <= 4; ++turn) {
        ASSERT_NO_FATAL_FAILURE(menu_command(8414));
        EXPECT_EQ(g_edit_state.image.source_format, 3) << turn;
        EXPECT_EQ(g_edit_state.save_choices.lossless_operation, turn % 4) << turn;
        EXPECT_EQ(g_edit_state.save.save_format, kSaveFormatLosslessJpeg) << turn;
        EXPECT_EQ(g_edit_state.image.width, turn % 2 ? height : width);
        EXPECT_EQ(g_edit_state.image.file_size, file_size);
    }
    ASSERT_NO_FATAL_FAILURE(menu_command(8415));
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 2);
    ASSERT_NO_FATAL_FAILURE(menu_command(8417));  // a mirror after 180 degrees is a top-bottom flip
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 5);
    EXPECT_EQ(g_edit_state.image.source_format, 3);
    ASSERT_NO_FATAL_FAILURE(menu_command(8417));  // and mirrored again, 180 degrees
    ASSERT_NO_FATAL_FAILURE(menu_command(8416));  // then 270 more: turned 90 degrees
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 1);
    EXPECT_EQ(g_edit_state.image.source_format, 3);
    ASSERT_NO_FATAL_FAILURE(menu_command(8417));  // a turn and a mirror have no lossless form
    EXPECT_EQ(g_edit_state.image.source_format, 1);
    EXPECT_EQ(g_edit_state.save.save_format, kSaveFormatJpeg);
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 0);
    const std::vector<std::u16string> names = history_names();
    ASSERT_EQ(names.size(), 1u + 9);
    EXPECT_EQ(names.back(), u"左右反転");
    EXPECT_TRUE(boxes.empty());
}

// A JPEG turned 90 degrees and saved over itself losslessly is the file jpegtran turns the same
// way, decoded pixel for pixel by djpeg.
TEST_F(TransformToolsWin, AJpegTurnedAndSavedOverLosslesslyIsJpegtransTurn) {
    copy_jpeg(L"lossless.jpg");
    const std::wstring pristine = copy_jpeg(L"pristine.jpg");
    ASSERT_NO_FATAL_FAILURE(open_file(L"lossless.jpg"));
    ASSERT_NO_FATAL_FAILURE(menu_command(8414));
    ASSERT_EQ(g_edit_state.image.source_format, 3);
    ASSERT_EQ(g_edit_state.save_choices.lossless_operation, 1);
    EditState& s = g_edit_state;
    s.save.save_format = kSaveFormatLosslessJpeg;
    s.save.jpeg_markers = 2;
    s.save.jpeg_trim = 0;
    s.save.progressive = 0;
    s.save.greyscale = 0;
    box_answer = IDYES;
    command(8032);
    sync();
    box_answer = IDOK;
    ASSERT_TRUE(boxes.empty()) << std::string(boxes.front().begin(), boxes.front().end());
    const std::string ours = harness_unix_path(folder_ + L"\\lossless.jpg");
    const std::string theirs = harness_unix_path(pristine);
    names_.push_back(L"expected.jpg");
    names_.push_back(L"ours.ppm");
    names_.push_back(L"theirs.ppm");
    const std::string folder = harness_unix_path(folder_);
    ASSERT_TRUE(harness_run_unix("/usr/bin/jpegtran -copy all -rotate 90 '" + theirs + "' > '" + folder +
                                 "/expected.jpg' && /usr/bin/djpeg -ppm '" + folder + "/expected.jpg' > '" +
                                 folder + "/theirs.ppm' && /usr/bin/djpeg -ppm '" + ours + "' > '" + folder +
                                 "/ours.ppm' && cmp -s '" + folder + "/ours.ppm' '" + folder +
                                 "/theirs.ppm'"))
        << "the saved file does not decode as jpegtran's turn does";
}

// A tool result on a JPEG that was to be saved losslessly is saved as an ordinary JPEG of the
// result's size.
TEST_F(TransformToolsWin, AResizedJpegIsSavedAsAnOrdinaryJpeg) {
    copy_jpeg(L"resized.jpg");
    ASSERT_NO_FATAL_FAILURE(open_file(L"resized.jpg"));
    ASSERT_NO_FATAL_FAILURE(menu_command(8414));
    g_edit_state.save.save_format = kSaveFormatLosslessJpeg;
    ASSERT_EQ(g_edit_state.save_choices.lossless_operation, 1);
    const int32_t width = g_edit_state.image.width, height = g_edit_state.image.height;
    ASSERT_NO_FATAL_FAILURE(open_tool(8412, kToolResize));
    set_field(1111, 50);
    const int32_t want_height = int32_t(height * 50.0 / width + 0.5);
    EXPECT_EQ(field_value(1121), want_height);
    command(kApply);
    sync();
    EXPECT_EQ(g_edit_state.image.source_format, 1);
    EXPECT_EQ(g_edit_state.save.save_format, kSaveFormatJpeg);
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 0);
    EXPECT_EQ(last_step(), u"リサイズ");
    g_edit_state.save.save_format = kSaveFormatJpeg;  // what the save bar now shows
    box_answer = IDYES;
    command(8032);
    sync();
    box_answer = IDOK;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_bytes(std::u16string(folder_.begin(), folder_.end()) + u"\\resized.jpg", &bytes));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(jpeg_frame_size(bytes, &w, &h));
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, want_height);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TransformToolsWin, ResizeByTheTrackBarToHalfOfSevenByFiveGivesFourByThree) {
    const HarnessBitmap source = harness_ramp24(7, 5);
    open(L"resize.bmp", source);
    ASSERT_NO_FATAL_FAILURE(open_tool(8412, kToolResize));
    EXPECT_EQ(field_value(1111), 7);
    EXPECT_EQ(field_value(1121), 5);
    int32_t low = 0, high = 0;
    SendMessageW(panel_item(1112), UDM_GETRANGE32, WPARAM(&low), LPARAM(&high));
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 14);

    // Typed sizes are held to twice the image, the other axis following the aspect ratio.
    set_field(1111, 99);
    EXPECT_EQ(field_value(1121), 10);
    EXPECT_EQ(SendMessageW(panel_item(1100), TBM_GETPOS, 0, 0), 200);
    field_notification(1111, EN_KILLFOCUS);
    EXPECT_EQ(field_value(1111), 14);  // the held value shows once the field is left
    set_field(1111, 0);
    EXPECT_EQ(field_value(1121), 1);  // at least 1, round(1 x 5 / 7) = 1

    scroll_trackbar(1100, 50, TB_ENDTRACK);
    EXPECT_EQ(field_value(1111), 4);
    EXPECT_EQ(field_value(1121), 3);
    command(kApply);
    sync();
    ASSERT_EQ(g_edit_state.tool.kind, 0);
    HarnessBitmap want = with_rows(4, 3, 24, {});
    want.rows.assign(size_t(want.stride() * 3), 0);
    DibPair pair{7, 5, source.rows.data(), want.rows.data()};
    ASSERT_TRUE(resize_pixels(pair, 4, 3));
    EXPECT_EQ(current_image().rows, want.rows);
    EXPECT_EQ(last_step(), u"リサイズ");
    const HarnessBitmap file = saved(L"resized.bmp");
    ASSERT_EQ(file.width, 4);
    EXPECT_EQ(file.rows, want.rows);

    // Applying the image's own size is no change and no step; "縦横比無視" frees the height and
    // rests the track bar.
    const size_t steps = history_names().size();
    ASSERT_NO_FATAL_FAILURE(open_tool(8412, kToolResize));
    click(1130);
    EXPECT_FALSE(enabled(1100));
    set_field(1111, 6);
    EXPECT_EQ(field_value(1121), 3);
    set_field(1111, 4);
    command(kApply);
    sync();
    EXPECT_EQ(history_names().size(), steps);
    EXPECT_EQ(current_image().width, 4);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TransformToolsWin, NinetyDegreesOnFourHundredByThreeHundredGivesTheWholeTurnedImage) {
    const HarnessBitmap source = harness_ramp24(400, 300);
    // The background colour comes from the settings file: 0x00C08040 is R 0x40, G 0x80, B 0xC0.
    write_slots({{367, 0x00C08040}});
    open(L"rotate.bmp", source);
    ASSERT_NO_FATAL_FAILURE(open_tool(8413, kToolRotation));
    set_field_text(1202, L"90");
    EXPECT_EQ(SendMessageW(panel_item(1201), TBM_GETPOS, 0, 0), 900);
    ASSERT_TRUE(wait_preview());
    command(kApply);
    sync();
    ASSERT_EQ(g_edit_state.tool.kind, 0);
    ASSERT_EQ(g_edit_state.image.width, 305);
    ASSERT_EQ(g_edit_state.image.height, 405);
    EXPECT_EQ(g_edit_state.image.bit_count, 24);
    const uint8_t background[3] = {0x40, 0x80, 0xC0};
    HarnessBitmap want = with_rows(305, 405, 24, {});
    want.rows.assign(size_t(want.stride() * 405), 0);
    rotate_pixels_smooth(DibPair{400, 300, source.rows.data(), want.rows.data()}, 900, background, 305, 405);
    EXPECT_EQ(current_image().rows, want.rows);
    // The corners lie outside the turned picture.
    for (size_t at : {size_t(0), size_t(want.stride() * 404), size_t(want.stride() * 404 + 3 * 304)}) {
        EXPECT_EQ(want.rows[at], 0xC0);
        EXPECT_EQ(want.rows[at + 1], 0x80);
        EXPECT_EQ(want.rows[at + 2], 0x40);
    }
    EXPECT_EQ(last_step(), u"任意角度回転");
    EXPECT_EQ(g_edit_state.image.file_size, 54 + int32_t(want.rows.size()));
    const HarnessBitmap file = saved(L"rotated.bmp");
    ASSERT_EQ(file.width, 305);
    EXPECT_EQ(file.rows, want.rows);

    // Angle 0 closes without a step; the field shows signed angles.
    const size_t steps = history_names().size();
    ASSERT_NO_FATAL_FAILURE(open_tool(8413, kToolRotation));
    set_field_text(1202, L"-10");
    EXPECT_EQ(SendMessageW(panel_item(1201), TBM_GETPOS, 0, 0), -100);
    set_field_text(1202, L"0");
    command(kApply);
    sync();
    EXPECT_EQ(history_names().size(), steps);
    EXPECT_TRUE(boxes.empty());
}

// The angle field: a negative angle is stored past 180 and shown signed once the field is left;
// beyond 180 degrees it clamps; a text that names no angle leaves the angle as it was.
TEST_F(TransformToolsWin, TheAngleFieldClampsAndRefusesWhatIsNoAngle) {
    open(L"angles.bmp", harness_ramp24(40, 30));
    ASSERT_NO_FATAL_FAILURE(open_tool(8413, kToolRotation));
    EXPECT_EQ(item_text(1202), L"0.0");
    const struct {
        const wchar_t* typed;
        int32_t track;
        const wchar_t* shown;
    } cases[] = {
        {L"-10", -100, L"-10.0"}, {L"200", 1800, L"180.0"}, {L"1e300", 1800, L"180.0"},
        {L"12.35", 124, L"12.4"}, {L"inf", 124, L"12.4"},   {L"nan", 124, L"12.4"},
        {L"-0.05", -1, L"-0.1"},  {L"-1e9", -1, L"-0.1"},   {L"-180", -1800, L"180.0"},
    };
    for (const auto& c : cases) {
        field_notification(1202, EN_SETFOCUS);
        set_field_text(1202, c.typed);
        const std::wstring typed(c.typed);
        EXPECT_EQ(SendMessageW(panel_item(1201), TBM_GETPOS, 0, 0), c.track)
            << std::string(typed.begin(), typed.end());
        field_notification(1202, EN_KILLFOCUS);
        EXPECT_EQ(item_text(1202), c.shown) << std::string(typed.begin(), typed.end());
    }
    // The track bar and the up-down set the field, which sets the angle.
    scroll_trackbar(1201, 455, TB_THUMBTRACK);
    EXPECT_EQ(item_text(1202), L"45.5");
    SendMessageW(panel_item(1203), UDM_SETPOS32, 0, -25);
    SendMessageW(option_bar(), WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                 reinterpret_cast<LPARAM>(panel_item(1203)));
    EXPECT_EQ(item_text(1202), L"-2.5");
    EXPECT_EQ(SendMessageW(panel_item(1201), TBM_GETPOS, 0, 0), -25);
    ASSERT_TRUE(wait_preview());
    const HarnessBitmap source = current_image();
    HarnessBitmap want = with_rows(40, 30, 24, {});
    want.rows.assign(source.rows.size(), 0);
    const uint8_t white[3] = {255, 255, 255};
    rotate_pixels_nearest(DibPair{40, 30, source.rows.data(), want.rows.data()}, 3575, white);
    EXPECT_EQ(preview_image().rows, want.rows);
    command(kCancel);
    sync();
    EXPECT_EQ(current_image().rows, source.rows);
    EXPECT_TRUE(history_names().empty());
}

// The background colour chosen through the panel's colour box repaints the preview, turns the
// result's corners and goes back to the settings file; the grid choice goes there too.
TEST_F(TransformToolsWin, TheColourBoxSetsTheBackgroundAndTheGridChoiceIsKept) {
    const HarnessBitmap source = harness_ramp24(60, 40);
    open(L"background.bmp", source);
    ASSERT_NO_FATAL_FAILURE(open_tool(8413, kToolRotation));
    EXPECT_TRUE(checked(1210));  // the grid is on by default
    click(1210);
    EXPECT_FALSE(checked(1210));
    set_field_text(1202, L"30");
    ASSERT_TRUE(wait_preview());
    chooser_accepts = true;
    chooser_rgb[0] = 10;
    chooser_rgb[1] = 200;
    chooser_rgb[2] = 30;
    HWND box = panel_item(1231);
    ASSERT_NE(box, nullptr);
    SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(chooser_calls, 1);
    ASSERT_TRUE(wait_preview());
    const uint8_t green[3] = {10, 200, 30};
    HarnessBitmap want = with_rows(60, 40, 24, {});
    want.rows.assign(source.rows.size(), 0);
    rotate_pixels_nearest(DibPair{60, 40, source.rows.data(), want.rows.data()}, 300, green);
    EXPECT_EQ(preview_image().rows, want.rows);
    command(kApply);
    sync();
    const RotatedSize size = rotated_size(60, 40, 300);
    HarnessBitmap result = with_rows(size.width, size.height, 24, {});
    result.rows.assign(size_t(result.stride() * size.height), 0);
    rotate_pixels_smooth(DibPair{60, 40, source.rows.data(), result.rows.data()}, 300, green, size.width,
                         size.height);
    const HarnessBitmap file = saved(L"green_corners.bmp");
    EXPECT_EQ(file.width, size.width);
    EXPECT_EQ(file.rows, result.rows);
    EXPECT_EQ(file.rows[0], 30);  // blue, green, red of the corner
    EXPECT_EQ(file.rows[1], 200);
    EXPECT_EQ(file.rows[2], 10);
    RotationSettings stored;
    load_settings_file(settings_file(), kRotationSlots, &stored);
    EXPECT_EQ(stored.grid, 0);
    EXPECT_EQ(stored.background, 0x001EC80A);
    // The next opening takes both back.
    ASSERT_NO_FATAL_FAILURE(open_tool(8413, kToolRotation));
    EXPECT_FALSE(checked(1210));
    command(kCancel);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TransformToolsWin, MouseDrawnRectangleCropsAnEightBitImageKeepingItsPalette) {
    const HarnessBitmap source = harness_palette8(40, 30);
    open(L"trim8.bmp", source);
    ASSERT_EQ(g_edit_state.image.bit_count, 8);
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    EXPECT_EQ(g_edit_state.tool.trimming_state, 0);
    // Zooming waits for the first rectangle, and the fields and apply for a rectangle.
    HWND zoom = descendant(frame(), 730);  // the zoom track bar of the view toolbar
    ASSERT_NE(zoom, nullptr);
    EXPECT_FALSE(IsWindowEnabled(zoom));
    EXPECT_FALSE(enabled(1001));
    EXPECT_EQ(SendMessageW(option_bar(), TB_GETSTATE, kApply, 0) & TBSTATE_ENABLED, 0);

    mouse(WM_MOUSEMOVE, 0, at(5, 4));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(5, 4));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(12, 9));
    EXPECT_EQ(g_edit_state.tool.trimming_state, 2);
    EXPECT_EQ(field_value(1041), 12 - 5 + 1);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(20, 17));
    mouse(WM_LBUTTONUP, 0, at(20, 17));
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    EXPECT_TRUE(IsWindowEnabled(zoom));
    EXPECT_TRUE(enabled(1001));
    EXPECT_NE(SendMessageW(option_bar(), TB_GETSTATE, kApply, 0) & TBSTATE_ENABLED, 0);
    EXPECT_TRUE(same_rect(fields(), TrimRect{5, 4, 20, 17})) << rect_text(fields());
    EXPECT_EQ(field_value(1041), 16);
    EXPECT_EQ(field_value(1051), 14);
    command(kApply);
    sync();
    ASSERT_EQ(g_edit_state.tool.kind, 0);
    const HarnessBitmap now = current_image();
    ASSERT_EQ(now.width, 16);
    ASSERT_EQ(now.height, 14);
    ASSERT_EQ(now.bits, 8);
    EXPECT_EQ(now.palette, source.palette);
    HarnessBitmap want = with_rows(16, 14, 8, {}, source.palette);
    want.rows.assign(size_t(want.stride() * 14), 0);
    ASSERT_TRUE(crop_pixels_8(DibPair{40, 30, source.rows.data(), want.rows.data()}, 5, 4, 20, 17));
    EXPECT_EQ(now.rows, want.rows);
    // A BMP of 8 bits: 54 + 1,024 + rows.
    EXPECT_EQ(g_edit_state.image.file_size, 54 + 1024 + int32_t(want.rows.size()));
    EXPECT_EQ(last_step(), u"トリミング");

    const HarnessBitmap file = saved(L"trimmed8.bmp");
    ASSERT_EQ(file.width, 16);
    EXPECT_EQ(file.bits, 8);
    EXPECT_EQ(file.palette, source.palette);
    EXPECT_EQ(rgb_rows(file), rgb_rows(want));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TransformToolsWin, ClickClickSetsTheRectangleAndTheWholeImageRecordsNoStep) {
    const HarnessBitmap source = harness_ramp24(30, 20);
    open(L"trim24.bmp", source);
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    mouse(WM_MOUSEMOVE, 0, at(3, 2));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(3, 2));
    mouse(WM_LBUTTONUP, 0, at(3, 2));
    EXPECT_EQ(g_edit_state.tool.trimming_state, 1);
    mouse(WM_MOUSEMOVE, 0, at(10, 12));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(10, 12));
    mouse(WM_LBUTTONUP, 0, at(10, 12));
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    command(kApply);
    sync();
    ASSERT_EQ(g_edit_state.image.width, 8);
    ASSERT_EQ(g_edit_state.image.height, 11);
    HarnessBitmap want = with_rows(8, 11, 24, {});
    want.rows.assign(size_t(want.stride() * 11), 0);
    ASSERT_TRUE(crop_pixels_24(DibPair{30, 20, source.rows.data(), want.rows.data()}, 3, 2, 10, 12));
    EXPECT_EQ(current_image().rows, want.rows);
    // A 24-bit result has no palette in its file size.
    EXPECT_EQ(g_edit_state.image.file_size, 54 + int32_t(want.rows.size()));
    ASSERT_TRUE(save_over());
    HarnessBitmap file;
    ASSERT_TRUE(harness_read_bmp(folder_ + L"\\trim24.bmp", &file));
    EXPECT_EQ(file.rows, want.rows);

    // The whole image as the rectangle: no change, no step.
    const size_t steps = history_names().size();
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    drag(0, 0, 7, 10);
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    EXPECT_EQ(field_value(1021), 7);
    EXPECT_EQ(field_value(1031), 10);
    command(kApply);
    sync();
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_EQ(history_names().size(), steps);
    EXPECT_EQ(g_edit_state.image.width, 8);
    EXPECT_EQ(current_image().rows, want.rows);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TransformToolsWin, RatioCornerDragKeepsFourToThreeAndRefusesToLeaveTheImage) {
    const HarnessBitmap source = harness_ramp24(120, 90);
    write_slots({{354, 1}});  // the ratio 1024:768 chosen
    open(L"ratio.bmp", source);
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    EXPECT_EQ(SendMessageW(panel_item(1061), CB_GETCURSEL, 0, 0), 1);
    drag(10, 10, 50, 40);
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    TrimRect r = fields();
    EXPECT_EQ((r.x2 - r.x1) * 3, (r.y2 - r.y1) * 4) << rect_text(r);

    // Drag the bottom-right corner outwards: both edges move and the ratio holds.
    mouse(WM_MOUSEMOVE, 0, at(r.x2, r.y2));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(r.x2, r.y2));
    ASSERT_EQ(g_edit_state.tool.trimming_state, 4);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(70, 52));
    r = fields();
    EXPECT_GT(r.x2, 50);
    EXPECT_NEAR(double(r.x2 - r.x1) / (r.y2 - r.y1), 4.0 / 3.0, 0.05) << rect_text(r);
    // Beyond the image: nothing changes.
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(119, 200));
    EXPECT_TRUE(same_rect(fields(), r)) << rect_text(fields());
    mouse(WM_LBUTTONUP, 0, at(119, 89));
    EXPECT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    ASSERT_EQ(r.x2, 68);
    ASSERT_EQ(r.y2, 54);

    // A typed X2 keeps the ratio about the rectangle's vertical centre (y 32): 80 x 60.
    field_notification(1021, EN_SETFOCUS);
    set_field(1021, 90);
    EXPECT_TRUE(same_rect(fields(), TrimRect{10, 2, 90, 62})) << rect_text(fields());
    field_notification(1021, EN_KILLFOCUS);
    // A typed Y1 moves both X edges about the horizontal centre (x 50): 83 x 62.
    field_notification(1011, EN_SETFOCUS);
    set_field(1011, 0);
    EXPECT_TRUE(same_rect(fields(), TrimRect{8, 0, 91, 62})) << rect_text(fields());
    field_notification(1011, EN_KILLFOCUS);
    command(kApply);
    sync();
    EXPECT_EQ(g_edit_state.image.width, 91 - 8 + 1);
    EXPECT_EQ(g_edit_state.image.height, 62 + 1);
    EXPECT_TRUE(boxes.empty());
}

// A set rectangle follows the view through a zoom: its edge is found and dragged where the new
// zoom shows it.
TEST_F(TransformToolsWin, ARectangleSetBeforeAZoomIsDraggedAtTheNewZoom) {
    open(L"zoomed.bmp", harness_ramp24(60, 40));
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    drag(10, 10, 30, 20);
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    const int32_t width_before = g_edit_state.view.dest_width;
    command(8122);  // 200 %
    sync();
    ASSERT_EQ(g_edit_state.view.dest_width, 2 * width_before);
    ASSERT_EQ(g_edit_state.tool.kind, kToolTrimming);
    // The right edge at its new place, dragged ten pixels further.
    mouse(WM_MOUSEMOVE, 0, at(30, 15));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(30, 15));
    ASSERT_EQ(g_edit_state.tool.trimming_state, 4);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(40, 15));
    mouse(WM_LBUTTONUP, 0, at(40, 15));
    EXPECT_TRUE(same_rect(fields(), TrimRect{10, 10, 40, 20})) << rect_text(fields());
    command(kApply);
    sync();
    EXPECT_EQ(g_edit_state.image.width, 31);
    EXPECT_EQ(g_edit_state.image.height, 11);
    EXPECT_TRUE(boxes.empty());
}

// With a ratio, dragging an edge moves the other axis about its centre so that the ratio holds;
// an edge that would push the other axis out of the image stays where it was.
TEST_F(TransformToolsWin, RatioEdgeDragFollowsAboutTheCentreAndStopsAtTheImage) {
    const HarnessBitmap source = harness_ramp24(120, 90);
    write_slots({{386, 3}, {387, 4}, {354, 6}});  // preset 6 is 3:4, and chosen
    open(L"ratio_edge.bmp", source);
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    wchar_t item[32] = {};
    SendMessageW(panel_item(1061), CB_GETLBTEXT, 6, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"3:4");
    drag(20, 10, 50, 50);
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    ASSERT_TRUE(same_rect(fields(), TrimRect{20, 10, 50, 50})) << rect_text(fields());

    // The right edge from 50 to 59: 39 wide asks for round(4 x 39 / 3) = 52 high about y 30.
    mouse(WM_MOUSEMOVE, 0, at(50, 30));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(50, 30));
    ASSERT_EQ(g_edit_state.tool.trimming_state, 4);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(59, 30));
    EXPECT_TRUE(same_rect(fields(), TrimRect{20, 4, 59, 56})) << rect_text(fields());
    // To 90: 70 wide would need 93 rows of the 90 there are.
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(90, 30));
    EXPECT_TRUE(same_rect(fields(), TrimRect{20, 4, 59, 56})) << rect_text(fields());
    mouse(WM_LBUTTONUP, 0, at(90, 30));
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);

    // The bottom edge up to 44: 40 high asks for 30 wide about x 39.
    mouse(WM_MOUSEMOVE, 0, at(40, 56));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(40, 56));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(40, 44));
    mouse(WM_LBUTTONUP, 0, at(40, 44));
    EXPECT_TRUE(same_rect(fields(), TrimRect{24, 4, 54, 44})) << rect_text(fields());
    command(kApply);
    sync();
    EXPECT_EQ(g_edit_state.image.width, 31);
    EXPECT_EQ(g_edit_state.image.height, 41);
    HarnessBitmap want = with_rows(31, 41, 24, {});
    want.rows.assign(size_t(want.stride() * 41), 0);
    ASSERT_TRUE(crop_pixels_24(DibPair{120, 90, source.rows.data(), want.rows.data()}, 24, 4, 54, 44));
    EXPECT_EQ(saved(L"ratio_edge_out.bmp").rows, want.rows);
    EXPECT_TRUE(boxes.empty());
}

// The trimming canvas shades what lies outside the rectangle to half brightness; the rotation
// preview is the nearest-pixel kernel's output on the same sine and cosine as the result.
TEST_F(TransformToolsWin, TrimmingShadesOutsideAndTheRotationPreviewIsTheKernelsOutput) {
    const HarnessBitmap source = harness_ramp24(240, 160);
    open(L"shots.bmp", source);
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    drag(40, 30, 180, 120);
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    const HarnessBitmap canvas = preview_image();
    ASSERT_EQ(canvas.rows.size(), source.rows.size());
    for (int32_t row = 0; row < 160; ++row)
        for (int32_t x = 0; x < 240; ++x) {
            const int32_t y = 159 - row;
            const bool inside = x >= 40 && x <= 180 && y >= 30 && y <= 120;
            for (int c = 0; c < 3; ++c) {
                const size_t at_byte = size_t(row * source.stride() + 3 * x + c);
                ASSERT_EQ(canvas.rows[at_byte], inside ? source.rows[at_byte] : source.rows[at_byte] >> 1)
                    << x << "," << y;
            }
        }
    hold_for_screenshot(frame());
    command(kCancel);
    sync();
    EXPECT_TRUE(history_names().empty());
    EXPECT_EQ(current_image().rows, source.rows);

    ASSERT_NO_FATAL_FAILURE(open_tool(8413, kToolRotation));
    set_field_text(1202, L"-12.5");
    EXPECT_EQ(SendMessageW(panel_item(1201), TBM_GETPOS, 0, 0), -125);
    ASSERT_TRUE(wait_preview());
    const uint8_t white[3] = {255, 255, 255};
    HarnessBitmap want = with_rows(240, 160, 24, {});
    want.rows.assign(source.rows.size(), 0);
    rotate_pixels_nearest(DibPair{240, 160, source.rows.data(), want.rows.data()}, 3475, white);
    EXPECT_EQ(preview_image().rows, want.rows);
    hold_for_screenshot(frame());
    command(kCancel);
    sync();
    EXPECT_TRUE(history_names().empty());
    EXPECT_EQ(current_image().rows, source.rows);
    EXPECT_TRUE(boxes.empty());
}

// A reference line drawn along a picture's slope sets the angle that straightens it.
TEST_F(TransformToolsWin, ReferenceLineSetsTheCorrectingAngle) {
    open(L"line.bmp", harness_ramp24(200, 150));
    ASSERT_NO_FATAL_FAILURE(open_tool(8413, kToolRotation));
    // Down to the right by atan(9 / 100) = 5.1 degrees.
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(20, 40));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(120, 49));
    mouse(WM_LBUTTONUP, 0, at(120, 49));
    EXPECT_EQ(SendMessageW(panel_item(1201), TBM_GETPOS, 0, 0), -51);
    EXPECT_EQ(item_text(1202), L"-5.1");
    // Shorter than 9 pixels both ways: ignored.
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(20, 40));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(28, 32));
    mouse(WM_LBUTTONUP, 0, at(28, 32));
    EXPECT_EQ(SendMessageW(panel_item(1201), TBM_GETPOS, 0, 0), -51);
    // In vertical mode a line leaning right by the same slope turns the other way.
    click(1221);
    set_field_text(1202, L"0");
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(50, 20));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(59, 120));
    mouse(WM_LBUTTONUP, 0, at(59, 120));
    EXPECT_EQ(SendMessageW(panel_item(1201), TBM_GETPOS, 0, 0), 51);
    command(kCancel);
    sync();
    // The line mode went back to the settings file.
    RotationSettings stored;
    load_settings_file(settings_file(), kRotationSlots, &stored);
    EXPECT_EQ(stored.line_mode, 1);
    EXPECT_TRUE(history_names().empty());
}

// Size presets from the settings file: a lone width keeps the aspect ratio, a pair ticks
// "縦横比無視"; an 8-bit image comes out at 24 bits.
TEST_F(TransformToolsWin, SizePresetsAndAnEightBitImageBecomingTwentyFourBits) {
    const HarnessBitmap source = harness_palette8(40, 30);
    write_slots({{357, 20}, {358, 0}, {392, 50}, {393, 70000}});  // preset 2: width 20 alone; 6: 50 x 9999
    open(L"resize8.bmp", source);
    ASSERT_NO_FATAL_FAILURE(open_tool(8412, kToolResize));
    hold_for_screenshot(frame());
    HWND combo = panel_item(1140);
    ASSERT_NE(combo, nullptr);
    wchar_t item[32] = {};
    SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"プリセット");
    SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"W:1024 H:768");
    SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"W:20 ");
    SendMessageW(combo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"H:120");
    SendMessageW(combo, CB_GETLBTEXT, 6, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"W:50 H:9999");
    SendMessageW(combo, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"登録");
    HWND bar = option_bar();

    SendMessageW(combo, CB_SETCURSEL, 6, 0);
    SendMessageW(bar, WM_COMMAND, MAKEWPARAM(1140, CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo));
    EXPECT_TRUE(checked(1130));
    EXPECT_FALSE(enabled(1100));
    EXPECT_EQ(field_value(1111), 50);
    EXPECT_EQ(field_value(1121), 9999);
    field_notification(1121, EN_KILLFOCUS);
    EXPECT_EQ(field_value(1121), 60);  // held to twice the image's height, shown once left
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);

    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    SendMessageW(bar, WM_COMMAND, MAKEWPARAM(1140, CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo));
    EXPECT_FALSE(checked(1130));
    EXPECT_TRUE(enabled(1100));
    EXPECT_EQ(field_value(1111), 20);
    EXPECT_EQ(field_value(1121), 15);
    command(kApply);
    sync();
    const HarnessBitmap now = current_image();
    ASSERT_EQ(now.width, 20);
    ASSERT_EQ(now.height, 15);
    EXPECT_EQ(now.bits, 24);
    const std::vector<uint8_t> rgb = rgb_rows(source);
    HarnessBitmap want = with_rows(20, 15, 24, {});
    want.rows.assign(size_t(want.stride() * 15), 0);
    DibPair pair{40, 30, rgb.data(), want.rows.data()};
    ASSERT_TRUE(resize_pixels(pair, 20, 15));
    EXPECT_EQ(now.rows, want.rows);
    const HarnessBitmap file = saved(L"resized8.bmp");
    EXPECT_EQ(file.bits, 24);
    EXPECT_EQ(file.rows, want.rows);
    EXPECT_TRUE(boxes.empty());
}

// The ratio dialog shows the stored pairs, takes a new one and drops a half pair; the combo and
// the settings file follow, and a chosen ratio then shapes a set rectangle about its centre.
TEST_F(TransformToolsWin, RatioDialogRegistersPairsAndAChosenRatioReshapesTheRectangle) {
    open(L"ratio_dialog.bmp", harness_ramp24(160, 120));
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    HWND combo = panel_item(1061);
    ASSERT_NE(combo, nullptr);
    HWND bar = option_bar();
    SendMessageW(combo, CB_SETCURSEL, 9, 0);
    PostMessageW(bar, WM_COMMAND, MAKEWPARAM(1061, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    HWND dialog = wait_for_dialog(L"縦横比登録");
    ASSERT_NE(dialog, nullptr);
    // The dialog sits under the combo.
    RECT combo_rect = {}, dialog_rect = {};
    GetWindowRect(combo, &combo_rect);
    GetWindowRect(dialog, &dialog_rect);
    EXPECT_EQ(dialog_rect.left, combo_rect.left);
    EXPECT_EQ(dialog_rect.top, combo_rect.bottom);
    wchar_t text[16] = {};
    GetDlgItemTextW(dialog, 6220, text, 16);
    EXPECT_STREQ(text, L"1024");
    GetDlgItemTextW(dialog, 6232, text, 16);
    EXPECT_STREQ(text, L"900");
    GetDlgItemTextW(dialog, 6223, text, 16);
    EXPECT_STREQ(text, L"");
    EXPECT_EQ(SendDlgItemMessageW(dialog, 6223, EM_GETLIMITTEXT, 0, 0), 4);
    EXPECT_NE(GetWindowLongW(GetDlgItem(dialog, 6223), GWL_STYLE) & ES_RIGHT, 0);
    SetDlgItemTextW(dialog, 6223, L"16");
    SetDlgItemTextW(dialog, 6233, L"9");
    SetDlgItemTextW(dialog, 6231, L"");  // preset 2 loses its height: the pair goes
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(wait_gone(dialog));
    sync();
    wchar_t item[32] = {};
    SendMessageW(combo, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"16:9");
    SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"-");
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);

    // Cancelled, the dialog leaves the pairs and the combo as they were.
    SendMessageW(combo, CB_SETCURSEL, 9, 0);
    PostMessageW(bar, WM_COMMAND, MAKEWPARAM(1061, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    dialog = wait_for_dialog(L"縦横比登録");
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextW(dialog, 6224, L"5");
    SetDlgItemTextW(dialog, 6234, L"4");
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(wait_gone(dialog));
    sync();
    SendMessageW(combo, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"-");
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 10);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);

    // A 40 x 30 rectangle about (80, 60), then 16:9: the width follows the height about the centre.
    drag(60, 45, 100, 75);
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    EXPECT_TRUE(same_rect(fields(), TrimRect{60, 45, 100, 75})) << rect_text(fields());
    SendMessageW(combo, CB_SETCURSEL, 4, 0);
    SendMessageW(bar, WM_COMMAND, MAKEWPARAM(1061, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    TrimRect r = fields();
    EXPECT_EQ(r.y1, 45);
    EXPECT_EQ(r.y2, 75);
    EXPECT_EQ(r.x2 - r.x1, 53);  // round(16 x 30 / 9)
    EXPECT_EQ(r.x1, 80 - 27);
    // Moved from inside to beyond the left edge: pinned at x = 0 with its size kept.
    mouse(WM_MOUSEMOVE, 0, at(80, 60));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(80, 60));
    ASSERT_EQ(g_edit_state.tool.trimming_state, 4);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(20, 62));
    mouse(WM_LBUTTONUP, 0, at(20, 62));
    EXPECT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    EXPECT_TRUE(same_rect(fields(), TrimRect{0, 47, 53, 77})) << rect_text(fields());
    // And beyond the right edge: x2 pinned to the last column.
    mouse(WM_MOUSEMOVE, 0, at(30, 60));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(30, 60));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(159, 60));
    mouse(WM_LBUTTONUP, 0, at(159, 60));
    EXPECT_TRUE(same_rect(fields(), TrimRect{159 - 53, 47, 159, 77})) << rect_text(fields());
    command(kCancel);
    sync();

    TrimmingSettings stored;
    load_settings_file(settings_file(), kTrimmingSlots, &stored);
    EXPECT_EQ(stored.presets.widths[4], 16);
    EXPECT_EQ(stored.presets.heights[4], 9);
    EXPECT_EQ(stored.presets.widths[2], 0);
    EXPECT_EQ(stored.presets.widths[5], 0);
    EXPECT_EQ(stored.chosen_ratio, 4);
    EXPECT_TRUE(history_names().empty());
    EXPECT_TRUE(boxes.empty());
}

// A ratio that would push the rectangle's width out of the image changes its height instead.
TEST_F(TransformToolsWin, AChosenRatioThatCannotWidenChangesTheHeight) {
    open(L"ratio_height.bmp", harness_ramp24(100, 100));
    write_slots({{352, 4}, {353, 1}});  // preset 5 is 4:1
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    drag(20, 20, 80, 60);
    ASSERT_TRUE(same_rect(fields(), TrimRect{20, 20, 80, 60})) << rect_text(fields());
    HWND combo = panel_item(1061);
    SendMessageW(combo, CB_SETCURSEL, 5, 0);
    SendMessageW(option_bar(), WM_COMMAND, MAKEWPARAM(1061, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    // 4 x 40 = 160 columns do not fit 100: the height becomes round(60 / 4) = 15 about y 40.
    EXPECT_TRUE(same_rect(fields(), TrimRect{20, 32, 80, 47})) << rect_text(fields());
    command(kCancel);
}

// The size dialog keeps a lone width or height, shows the pairs it stores and leaves the combo
// at "プリセット".
TEST_F(TransformToolsWin, SizeDialogKeepsALoneValue) {
    open(L"size_dialog.bmp", harness_ramp24(50, 40));
    ASSERT_NO_FATAL_FAILURE(open_tool(8412, kToolResize));
    HWND combo = panel_item(1140);
    SendMessageW(combo, CB_SETCURSEL, 9, 0);
    PostMessageW(option_bar(), WM_COMMAND, MAKEWPARAM(1140, CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo));
    HWND dialog = wait_for_dialog(L"サイズ登録");
    ASSERT_NE(dialog, nullptr);
    wchar_t text[16] = {};
    GetDlgItemTextW(dialog, 6221, text, 16);
    EXPECT_STREQ(text, L"240");
    GetDlgItemTextW(dialog, 6231, text, 16);
    EXPECT_STREQ(text, L"");
    SetDlgItemTextW(dialog, 6225, L"9999");
    SetDlgItemTextW(dialog, 6236, L"33");
    SetDlgItemTextW(dialog, 6220, L"");  // preset 1 keeps its height alone
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(wait_gone(dialog));
    sync();
    wchar_t item[32] = {};
    const struct {
        int index;
        const wchar_t* text;
    } items[] = {{0, L"プリセット"}, {1, L"H:768"}, {6, L"W:9999 "}, {7, L"H:33"}, {8, L"-"}, {9, L"登録"}};
    for (const auto& i : items) {
        SendMessageW(combo, CB_GETLBTEXT, i.index, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(item, i.text) << i.index;
    }
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    // The lone height 33 keeps the aspect ratio: 50 x 40 becomes round(33 x 50 / 40) = 41 x 33.
    SendMessageW(combo, CB_SETCURSEL, 7, 0);
    SendMessageW(option_bar(), WM_COMMAND, MAKEWPARAM(1140, CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(field_value(1111), 41);
    EXPECT_EQ(field_value(1121), 33);
    EXPECT_EQ(SendMessageW(panel_item(1100), TBM_GETPOS, 0, 0), 83);  // round(33 x 100 / 40)
    command(kCancel);
    sync();
    ResizeSettings stored;
    load_settings_file(settings_file(), kResizeSlots, &stored);
    EXPECT_EQ(stored.presets.widths[1], 0);
    EXPECT_EQ(stored.presets.heights[1], 768);
    EXPECT_EQ(stored.presets.widths[6], 9999);
    EXPECT_EQ(stored.presets.heights[7], 33);
    EXPECT_TRUE(history_names().empty());
}

// The program deactivated while the ratio dialog is open over a trimming tool that has no
// rectangle yet closes the tool; the dialog goes with it, and nothing of the tool is left armed.
// The four trimming fields typed into with the keyboard: the field being typed in keeps its
// text and caret (a value beyond its range too, until the field is left), the rectangle and
// its W: and H: follow each key, and Enter crops to what was typed.
TEST_F(TransformToolsWin, TypedTrimmingFieldsKeepTheirTextAndEnterCropsToThem) {
    const HarnessBitmap source = harness_ramp24(600, 400);
    open(L"typed_trim.bmp", source);
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    drag(100, 50, 200, 150);
    ASSERT_EQ(g_edit_state.tool.trimming_state, kTrimmingAdjusting);
    const TrimRect dragged = fields();

    EXPECT_TRUE(type_into(1021, L"700")) << "X2 shows " << narrow(item_text(1021));
    EXPECT_EQ(field_value(1041), 599 - dragged.x1 + 1) << "X2 held to the image";
    EXPECT_TRUE(type_into(1001, L"500")) << "X1 shows " << narrow(item_text(1001));
    EXPECT_EQ(field_value(1021), 599) << "the held value shows once the field is left";
    EXPECT_EQ(field_value(1041), 100);
    EXPECT_TRUE(type_into(1021, L"550")) << "X2 shows " << narrow(item_text(1021));
    EXPECT_EQ(field_value(1041), 51);
    EXPECT_TRUE(type_into(1031, L"300")) << "Y2 shows " << narrow(item_text(1031));
    EXPECT_TRUE(type_into(1011, L"60")) << "Y1 shows " << narrow(item_text(1011));
    EXPECT_EQ(field_value(1051), 241);
    EXPECT_TRUE(same_rect(fields(), TrimRect{500, 60, 550, 300})) << rect_text(fields());

    press_key(VK_RETURN);
    ASSERT_TRUE(pump_until([this] {
        sync();
        return g_edit_state.tool.kind == 0;
    }));
    ASSERT_EQ(g_edit_state.image.width, 51);
    ASSERT_EQ(g_edit_state.image.height, 241);
    HarnessBitmap want = with_rows(51, 241, 24, {});
    want.rows.assign(size_t(want.stride() * 241), 0);
    ASSERT_TRUE(crop_pixels_24(DibPair{600, 400, source.rows.data(), want.rows.data()}, 500, 60, 550, 300));
    EXPECT_EQ(current_image().rows, want.rows);
    EXPECT_EQ(last_step(), u"トリミング");
}

// The resize and rotation fields typed into with the keyboard keep their text and caret while
// the other size follows, and Enter applies what was typed.
TEST_F(TransformToolsWin, TypedResizeAndAngleFieldsKeepTheirTextAndEnterAppliesThem) {
    open(L"typed_sizes.bmp", harness_ramp24(300, 200));
    const auto applied = [this] {
        return pump_until([this] {
            sync();
            return g_edit_state.tool.kind == 0;
        });
    };
    ASSERT_NO_FATAL_FAILURE(open_tool(8412, kToolResize));
    EXPECT_TRUE(type_into(1111, L"500")) << "W shows " << narrow(item_text(1111));
    EXPECT_EQ(field_value(1121), 333);
    EXPECT_TRUE(type_into(1121, L"150")) << "H shows " << narrow(item_text(1121));
    EXPECT_EQ(field_value(1111), 225);
    press_key(VK_RETURN);
    ASSERT_TRUE(applied());
    EXPECT_EQ(g_edit_state.image.width, 225);
    EXPECT_EQ(g_edit_state.image.height, 150);
    EXPECT_EQ(last_step(), u"リサイズ");

    ASSERT_NO_FATAL_FAILURE(open_tool(8413, kToolRotation));
    EXPECT_TRUE(type_into(1202, L"-12.5")) << "the angle shows " << narrow(item_text(1202));
    EXPECT_EQ(SendMessageW(panel_item(1201), TBM_GETPOS, 0, 0), -125);
    press_key(VK_RETURN);
    ASSERT_TRUE(applied());
    // floor(|225 cos| + |150 sin|) + 5 by floor(|225 sin| + |150 cos|) + 5 at 12.5 degrees.
    EXPECT_EQ(g_edit_state.image.width, 257);
    EXPECT_EQ(g_edit_state.image.height, 200);
    EXPECT_EQ(last_step(), u"任意角度回転");
}

TEST_F(TransformToolsWin, ATrimmingToolClosedUnderItsRatioDialogLeavesNothingBehind) {
    open(L"closed_under.bmp", harness_ramp24(64, 48));
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    HWND combo = panel_item(1061);
    SendMessageW(combo, CB_SETCURSEL, 9, 0);
    PostMessageW(option_bar(), WM_COMMAND, MAKEWPARAM(1061, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    HWND dialog = wait_for_dialog(L"縦横比登録");
    ASSERT_NE(dialog, nullptr);
    PostMessageW(frame(), WM_ACTIVATEAPP, FALSE, 0);
    ASSERT_TRUE(wait_gone(dialog));
    sync();
    EXPECT_EQ(g_edit_state.tool.kind, 0);
    EXPECT_FALSE(g_edit_state.tool.hook_armed);
    EXPECT_TRUE(history_names().empty());
    // The window goes on: a tool opens again.
    ASSERT_NO_FATAL_FAILURE(open_tool(8411, kToolTrimming));
    command(kCancel);
}

}  // namespace
