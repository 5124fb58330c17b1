// The transform tools under Wine, reached as a user reaches them: the edit window's own thread
// opens a file written by the test, the tools' menu commands go to the running window, their
// panels are driven through their controls and the edited pane's mouse, and the results are
// saved with "名前を付けて保存" and read back from disk, pixel by pixel against the kernels.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_tool_host.h"
#include "imagewin/edit_window.h"
#include "imagewin/image_windows.h"
#include "imagewin/save_dialog.h"
#include "kernels/geometry.h"
#include "loading/codec_set.h"
#include "shell/core/settings_store.h"
#include "shell/entry_points.h"
#include "shell/launch.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tools/core/transform_rules.h"
#include "tools/transform_tools.h"

namespace {

std::vector<std::wstring> g_boxes;
std::wstring g_save_path;

int answering_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

BOOL answering_save_dialog(OPENFILENAMEW* request) {
    if (g_save_path.empty()) return FALSE;
    lstrcpynW(request->lpstrFile, g_save_path.c_str(), int(request->nMaxFile));
    request->nFilterIndex = 1;  // BMP
    return TRUE;
}

std::wstring temp_path(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

int64_t stride_of(int32_t width, int32_t bits) {
    return (int64_t(width) * bits / 8 + 3) / 4 * 4;
}

// A bottom-up image: 24-bit rows, or 8-bit rows with their palette (blue, green, red, 0).
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 24;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette;  // 1,024 bytes for 8 bits

    // The 24-bit rows, palette indices expanded.
    std::vector<uint8_t> rgb_rows() const {
        if (bits == 24) return rows;
        if (bits != 8 || palette.size() < 1024) return {};
        std::vector<uint8_t> out(size_t(stride_of(width, 24) * height), 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t index = rows[size_t(y * stride_of(width, 8) + x)];
                std::memcpy(&out[size_t(y * stride_of(width, 24) + 3 * x)], &palette[index * 4u], 3);
            }
        return out;
    }
};

Picture pattern(int32_t width, int32_t height, int32_t bits) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.rows.assign(size_t(stride_of(width, bits) * height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.rows[size_t(y * stride_of(width, bits) + x * bits / 8)];
            if (bits == 8) {
                px[0] = uint8_t((x * 7 + y * 13) & 255);
            } else {
                px[0] = uint8_t(x * 5 + y);
                px[1] = uint8_t(y * 3 + 40);
                px[2] = uint8_t((x ^ y) * 11);
            }
        }
    if (bits == 8) {
        p.palette.resize(1024);
        for (int i = 0; i < 256; ++i) {
            p.palette[i * 4u] = uint8_t(i);
            p.palette[i * 4u + 1] = uint8_t(255 - i);
            p.palette[i * 4u + 2] = uint8_t(i * 3);
        }
    }
    return p;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void write_bmp(const std::wstring& path, const Picture& p) {
    const uint32_t palette_bytes = p.bits == 8 ? 1024 : 0;
    const uint32_t offset = 54 + palette_bytes;
    std::vector<uint8_t> b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(offset + p.rows.size()));
    put32(b, 10, offset);
    put32(b, 14, 40);
    put32(b, 18, uint32_t(p.width));
    put32(b, 22, uint32_t(p.height));
    b[26] = 1;
    b[28] = uint8_t(p.bits);
    put32(b, 34, uint32_t(p.rows.size()));
    if (p.bits == 8) {
        put32(b, 46, 256);
        std::memcpy(&b[54], p.palette.data(), 1024);
    }
    b.insert(b.end(), p.rows.begin(), p.rows.end());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, b.data(), DWORD(b.size()), &written, nullptr);
    CloseHandle(file);
}

std::vector<uint8_t> read_file(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

// An uncompressed bottom-up BMP of 8 or 24 bits as the program writes it.
Picture read_bmp(const std::wstring& path) {
    Picture p;
    const std::vector<uint8_t> b = read_file(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return p;
    p.width = int32_t(get32(b, 18));
    p.height = int32_t(get32(b, 22));
    p.bits = b[28];
    const uint32_t offset = get32(b, 10);
    if (p.bits == 8) {
        const uint32_t used = get32(b, 46) ? get32(b, 46) : 256;
        p.palette.assign(1024, 0);
        std::memcpy(p.palette.data(), &b[54], used * 4);
    }
    const size_t bytes = size_t(stride_of(p.width, p.bits) * p.height);
    if (b.size() < offset + bytes) return Picture{};
    p.rows.assign(b.begin() + offset, b.begin() + offset + bytes);
    return p;
}

std::vector<uint8_t> current_rows() {
    const EditState& s = g_edit_state;
    return std::vector<uint8_t>(s.bits,
                                s.bits + stride_of(s.image.width, s.image.bit_count) * s.image.height);
}

std::wstring history_name(int step) {
    const UndoHistory& h = g_edit_state.history;
    if (step < 0 || step >= h.step_count()) return L"";
    const std::u16string& name = h.steps[size_t(step)].name;
    return std::wstring(name.begin(), name.end());
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK find_control(HWND child, LPARAM data) {
    auto* s = reinterpret_cast<ControlSearch*>(data);
    if (GetDlgCtrlID(child) != s->id) return TRUE;
    s->found = child;
    return FALSE;
}

class TransformToolsWin : public ::testing::Test {
protected:
    static LRESULT CALLBACK main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        return DefWindowProcW(window, message, wparam, lparam);
    }

    static void SetUpTestSuite() {
        // The panels take the program's UI font, as they do in the program.
        if (!g_shell.ui_font.get()) create_ui_font();
        const struct {
            const wchar_t* name;
            WNDPROC procedure;
        } classes[] = {{L"Pexaron_swin_class", edit_window_proc},
                       {L"Pexaron_sch1_class", DefWindowProcW},
                       {L"Pexaron_sch2_class", DefWindowProcW},
                       {L"Pexaron_hisw_class", DefWindowProcW},
                       {L"Pexaron_cbox_class", DefWindowProcW}};
        for (const auto& c : classes) {
            WNDCLASSEXW wc = {};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = c.procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = c.name;
            RegisterClassExW(&wc);
        }
    }

    void SetUp() override {
        if (!process_lock_exists()) process_lock_init();
        ASSERT_TRUE(create_codec_contexts());
        previous_hook_ = set_message_box_hook(answering_box);
        previous_dialog_ = set_save_file_dialog_routine(answering_save_dialog);
        g_boxes.clear();
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = main_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"transform_test_main";
        RegisterClassExW(&wc);
        g_shell.instance = GetModuleHandleW(nullptr);
        g_shell.main_window = CreateWindowExW(0, L"transform_test_main", nullptr, WS_POPUP, 0, 0, 10, 10,
                                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        settings_ = temp_path(L"transform_tools_settings.ini");
        DeleteFileW(settings_.c_str());
        lstrcpynW(g_shell.settings_path, settings_.c_str(), MAX_PATH);
        fill_image_window_entry_points(&table_);
        EditToolTable tools;
        register_transform_tools(&tools);
        install_edit_tool_table(&tools);
    }

    void TearDown() override {
        if (window_) {
            SendMessageW(window_, WM_COMMAND, 9001, 0);
            g_boxes.clear();
            PostMessageW(window_, WM_CLOSE, 0, 0);
        }
        if (thread_) {
            for (int i = 0; i < 500 && WaitForSingleObject(thread_, 10) == WAIT_TIMEOUT; ++i) pump();
            CloseHandle(thread_);
        }
        DestroyWindow(g_shell.main_window);
        g_shell.main_window = nullptr;
        install_edit_tool_table(nullptr);
        set_save_file_dialog_routine(previous_dialog_);
        set_message_box_hook(previous_hook_);
        for (const std::wstring& f : files_) DeleteFileW(f.c_str());
        DeleteFileW(settings_.c_str());
    }

    static void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

    // The edit window on its own thread, opened on `path` as the browser opens it.
    void open(const std::wstring& path) {
        lstrcpynW(handover_path(), path.c_str(), MAX_PATH);
        unsigned id = 0;
        thread_ = table_.start_edit_window_thread(&id);
        ASSERT_NE(thread_, nullptr);
        window_ = table_.current_image_window();
        ASSERT_NE(window_, nullptr);
        SendMessageW(window_, WM_NULL, 0, 0);
        ASSERT_TRUE(edit_image_loaded());
    }

    std::wstring file(const wchar_t* name) {
        files_.push_back(temp_path(name));
        return files_.back();
    }

    void command(int id) { SendMessageW(window_, WM_COMMAND, id, 0); }

    // A control of the open tool's panel, a child of the option bar in the edit window's rebar.
    HWND panel(int id) {
        ControlSearch search{id, nullptr};
        EnumChildWindows(window_, find_control, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // A click into a panel field, which gives it the focus as the user's click does.
    void click(int id) {
        HWND control = panel(id);
        ASSERT_NE(control, nullptr) << id;
        SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }

    void type(int id, const wchar_t* text) {
        HWND edit = panel(id);
        ASSERT_NE(edit, nullptr) << id;
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }

    HWND pane() { return GetDlgItem(window_, 711); }

    // The pane point that shows image pixel (x, y) at the view's present zoom.
    LPARAM at(int32_t x, int32_t y) {
        const ViewGeometry& v = g_edit_state.view;
        if (v.src_width <= 0 || v.src_height <= 0) return 0;
        const int32_t px = v.dest_x + int32_t((int64_t(x) - v.src_x) * v.dest_width / v.src_width);
        const int32_t py = v.dest_y + int32_t((int64_t(y) - v.src_y) * v.dest_height / v.src_height);
        return MAKELPARAM(px, py);
    }

    // The pointer is put where the message says first: a move the system makes up on its own
    // (after a dialog, with the capture taken) then lands on the same point.
    void mouse(UINT message, WPARAM keys, LPARAM point) {
        POINT screen = {short(LOWORD(point)), short(HIWORD(point))};
        ClientToScreen(pane(), &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageW(pane(), message, keys, point);
    }

    // Saved as a 24-bit BMP through the save-as dialog, and read back.
    Picture save_as(const wchar_t* name) {
        g_save_path = file(name);
        DeleteFileW(g_save_path.c_str());
        g_edit_state.save.target_bits = 24;
        command(8031);
        Picture saved = read_bmp(g_save_path);
        EXPECT_EQ(saved.bits, 24);
        return saved;
    }

    ShellEntryPoints table_;
    HANDLE thread_ = nullptr;
    HWND window_ = nullptr;
    std::wstring settings_;
    std::vector<std::wstring> files_;
    MessageBoxHook previous_hook_ = nullptr;
    SaveFileDialogRoutine previous_dialog_ = nullptr;
};

TEST_F(TransformToolsWin, FourQuarterTurnsAreTheIdentityAndEachTurnIsSavedAsTheKernelTurnsIt) {
    const Picture source = pattern(7, 5, 24);
    const std::wstring path = file(L"transform_turns.bmp");
    write_bmp(path, source);
    ASSERT_NO_FATAL_FAILURE(open(path));

    command(8414);
    EXPECT_EQ(g_edit_state.image.width, 5);
    EXPECT_EQ(g_edit_state.image.height, 7);
    std::vector<uint8_t> turned(size_t(stride_of(5, 24) * 7), 0);
    ASSERT_TRUE(rotate_flip_pixels(DibPair{7, 5, source.rows.data(), turned.data()}, 1, 24));
    EXPECT_EQ(current_rows(), turned);
    const Picture saved = save_as(L"transform_turn90.bmp");
    ASSERT_EQ(saved.width, 5);
    ASSERT_EQ(saved.height, 7);
    EXPECT_EQ(saved.rgb_rows(), turned);

    for (int i = 0; i < 3; ++i) command(8414);
    EXPECT_EQ(g_edit_state.image.width, 7);
    EXPECT_EQ(current_rows(), source.rows);

    const struct {
        int command;
        int type;
        const wchar_t* step;
    } commands[] = {
        {8415, 2, L"180度回転"}, {8416, 3, L"270度回転"}, {8417, 4, L"左右反転"}, {8418, 5, L"上下反転"}};
    for (const auto& c : commands) {
        const EditState& s = g_edit_state;
        const Picture before{s.image.width, s.image.height, 24, current_rows(), {}};
        command(c.command);
        const bool quarter = c.type == 3;
        const int32_t out_width = quarter ? before.height : before.width;
        const int32_t out_height = quarter ? before.width : before.height;
        std::vector<uint8_t> want(size_t(stride_of(out_width, 24) * out_height), 0);
        ASSERT_TRUE(rotate_flip_pixels(DibPair{before.width, before.height, before.rows.data(), want.data()},
                                       c.type, 24));
        EXPECT_EQ(s.image.width, quarter ? before.height : before.width);
        EXPECT_EQ(current_rows(), want) << c.command;
        EXPECT_EQ(history_name(g_edit_state.history.current_step), c.step);
    }
    // Every turn and flip is one step after the image as loaded.
    EXPECT_EQ(g_edit_state.history.step_count(), 1 + 4 + 4);
    EXPECT_EQ(history_name(0), L"元の画像");
    EXPECT_EQ(history_name(1), L"90度回転");
    EXPECT_EQ(g_edit_state.image.source_format, 1);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(TransformToolsWin, JpegKeepsItsFormatThroughTurnsAndFallsBackToBmpAfterATurnAndAMirror) {
    const std::wstring path = file(L"transform_turns.jpg");
    ASSERT_TRUE(
        CopyFileW(L"" PX_TEST_SOURCE_DIR "/tests/codecs/browser_fixtures/jpeg_420.jpg", path.c_str(), FALSE));
    ASSERT_NO_FATAL_FAILURE(open(path));
    ASSERT_EQ(g_edit_state.image.source_format, 3);
    const int32_t width = g_edit_state.image.width, height = g_edit_state.image.height;
    const int32_t file_size = g_edit_state.image.file_size;
    g_edit_state.save.save_format = kSaveFormatLosslessJpeg;

    for (int turn = 1; turn <= 4; ++turn) {
        command(8414);
        EXPECT_EQ(g_edit_state.image.source_format, 3) << turn;
        EXPECT_EQ(g_edit_state.save_choices.lossless_operation, turn % 4) << turn;
        EXPECT_EQ(g_edit_state.save.save_format, kSaveFormatLosslessJpeg) << turn;
        EXPECT_EQ(g_edit_state.image.width, turn % 2 ? height : width);
        EXPECT_EQ(g_edit_state.image.file_size, file_size);
    }
    command(8415);
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 2);
    command(8417);  // a mirror after 180 degrees is a top-bottom flip
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 5);
    EXPECT_EQ(g_edit_state.image.source_format, 3);
    command(8417);  // and mirrored again, 180 degrees
    command(8416);  // then 270 more: turned 90 degrees
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 1);
    EXPECT_EQ(g_edit_state.image.source_format, 3);
    command(8417);  // a turn and a mirror have no lossless form
    EXPECT_EQ(g_edit_state.image.source_format, 1);
    EXPECT_EQ(g_edit_state.save.save_format, kSaveFormatJpeg);
    EXPECT_EQ(g_edit_state.save_choices.lossless_operation, 0);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(TransformToolsWin, ResizeByTheTrackBarToHalfOfSevenByFiveGivesFourByThree) {
    const Picture source = pattern(7, 5, 24);
    const std::wstring path = file(L"transform_resize.bmp");
    write_bmp(path, source);
    ASSERT_NO_FATAL_FAILURE(open(path));
    command(8412);
    ASSERT_EQ(open_edit_tool_kind(), kToolResize);

    // Typed sizes are held to twice the image, the other axis following the aspect ratio.
    type(1111, L"99");
    EXPECT_EQ(GetDlgItemInt(GetParent(panel(1111)), 1121, nullptr, FALSE), 10u);
    HWND track = panel(1100);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 200);

    SendMessageW(track, TBM_SETPOS, TRUE, 50);
    SendMessageW(GetParent(track), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(track));
    EXPECT_EQ(GetDlgItemInt(GetParent(track), 1111, nullptr, FALSE), 4u);
    EXPECT_EQ(GetDlgItemInt(GetParent(track), 1121, nullptr, FALSE), 3u);
    command(9000);
    ASSERT_EQ(open_edit_tool_kind(), 0);
    ASSERT_EQ(g_edit_state.image.width, 4);
    ASSERT_EQ(g_edit_state.image.height, 3);
    std::vector<uint8_t> want(size_t(stride_of(4, 24) * 3), 0);
    DibPair pair{7, 5, source.rows.data(), want.data()};
    ASSERT_TRUE(resize_pixels(pair, 4, 3));
    EXPECT_EQ(current_rows(), want);
    EXPECT_EQ(history_name(g_edit_state.history.current_step), L"リサイズ");
    const Picture saved = save_as(L"transform_resized.bmp");
    ASSERT_EQ(saved.width, 4);
    EXPECT_EQ(saved.rgb_rows(), want);

    // Applying the image's own size is no change and no step.
    const int steps = g_edit_state.history.step_count();
    command(8412);
    command(9000);
    EXPECT_EQ(g_edit_state.history.step_count(), steps);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(TransformToolsWin, NinetyDegreesOnFourHundredByThreeHundredGivesTheWholeTurnedImage) {
    const Picture source = pattern(400, 300, 24);
    const std::wstring path = file(L"transform_rotate.bmp");
    write_bmp(path, source);
    {
        // The background colour comes from the settings file: blue-green 0x00C08040 is R 64.
        SettingsWriter writer = settings_open_write(std::u16string(settings_.begin(), settings_.end()));
        ASSERT_TRUE(writer.ok);
        settings_write_int(writer, 367, 0x00C08040);
        ASSERT_TRUE(settings_close_write(writer));
    }
    ASSERT_NO_FATAL_FAILURE(open(path));
    command(8413);
    ASSERT_EQ(open_edit_tool_kind(), kToolRotation);
    type(1202, L"90");
    EXPECT_EQ(SendMessageW(panel(1201), TBM_GETPOS, 0, 0), 900);
    command(9000);
    ASSERT_EQ(open_edit_tool_kind(), 0);
    ASSERT_EQ(g_edit_state.image.width, 305);
    ASSERT_EQ(g_edit_state.image.height, 405);
    EXPECT_EQ(g_edit_state.image.bit_count, 24);
    const uint8_t background[3] = {0x40, 0x80, 0xC0};
    std::vector<uint8_t> want(size_t(stride_of(305, 24) * 405), 0);
    rotate_pixels_smooth(DibPair{400, 300, source.rows.data(), want.data()}, 900, background, 305, 405);
    EXPECT_EQ(current_rows(), want);
    // The corners lie outside the turned picture.
    for (size_t at : {size_t(0), size_t(stride_of(305, 24) * 404)}) {
        EXPECT_EQ(want[at], 0xC0);
        EXPECT_EQ(want[at + 1], 0x80);
        EXPECT_EQ(want[at + 2], 0x40);
    }
    EXPECT_EQ(history_name(g_edit_state.history.current_step), L"任意角度回転");
    const Picture saved = save_as(L"transform_rotated.bmp");
    ASSERT_EQ(saved.width, 305);
    EXPECT_EQ(saved.rgb_rows(), want);

    // Angle 0 closes without a step; the field shows signed angles.
    const int steps = g_edit_state.history.step_count();
    command(8413);
    type(1202, L"-10");
    EXPECT_EQ(SendMessageW(panel(1201), TBM_GETPOS, 0, 0), -100);
    type(1202, L"0");
    command(9000);
    EXPECT_EQ(g_edit_state.history.step_count(), steps);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(TransformToolsWin, MouseDrawnRectangleCropsAnEightBitImageKeepingItsPalette) {
    const Picture source = pattern(40, 30, 8);
    const std::wstring path = file(L"transform_trim8.bmp");
    write_bmp(path, source);
    ASSERT_NO_FATAL_FAILURE(open(path));
    ASSERT_EQ(g_edit_state.image.bit_count, 8);
    command(8411);
    ASSERT_EQ(open_edit_tool_kind(), kToolTrimming);
    EXPECT_EQ(g_edit_tool.trimming_state, 0);
    // Zooming waits for the first rectangle.
    HWND zoom = panel(730);
    ASSERT_NE(zoom, nullptr);
    EXPECT_FALSE(IsWindowEnabled(zoom));

    mouse(WM_MOUSEMOVE, 0, at(5, 4));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(5, 4));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(12, 9));
    EXPECT_EQ(g_edit_tool.trimming_state, 2);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(20, 17));
    mouse(WM_LBUTTONUP, 0, at(20, 17));
    ASSERT_EQ(g_edit_tool.trimming_state, kTrimmingAdjusting);
    EXPECT_TRUE(IsWindowEnabled(zoom));
    EXPECT_EQ(GetDlgItemInt(GetParent(panel(1001)), 1001, nullptr, FALSE), 5u);
    EXPECT_EQ(GetDlgItemInt(GetParent(panel(1001)), 1031, nullptr, FALSE), 17u);
    command(9000);
    ASSERT_EQ(open_edit_tool_kind(), 0);
    ASSERT_EQ(g_edit_state.image.width, 16);
    ASSERT_EQ(g_edit_state.image.height, 14);
    ASSERT_EQ(g_edit_state.image.bit_count, 8);
    EXPECT_EQ(std::memcmp(g_edit_state.image.palette, source.palette.data(), 1024), 0);
    std::vector<uint8_t> want(size_t(stride_of(16, 8) * 14), 0);
    ASSERT_TRUE(crop_pixels_8(DibPair{40, 30, source.rows.data(), want.data()}, 5, 4, 20, 17));
    EXPECT_EQ(current_rows(), want);
    // A BMP of 8 bits: 54 + 1,024 + rows.
    EXPECT_EQ(g_edit_state.image.file_size, 54 + 1024 + int32_t(want.size()));
    EXPECT_EQ(history_name(g_edit_state.history.current_step), L"トリミング");

    Picture cropped{16, 14, 8, want, source.palette};
    const Picture saved = save_as(L"transform_trimmed8.bmp");
    ASSERT_EQ(saved.width, 16);
    EXPECT_EQ(saved.rgb_rows(), cropped.rgb_rows());
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(TransformToolsWin, ClickClickSetsTheRectangleAndTheWholeImageRecordsNoStep) {
    const Picture source = pattern(30, 20, 24);
    const std::wstring path = file(L"transform_trim24.bmp");
    write_bmp(path, source);
    ASSERT_NO_FATAL_FAILURE(open(path));
    command(8411);
    mouse(WM_MOUSEMOVE, 0, at(3, 2));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(3, 2));
    mouse(WM_LBUTTONUP, 0, at(3, 2));
    EXPECT_EQ(g_edit_tool.trimming_state, 1);
    mouse(WM_MOUSEMOVE, 0, at(10, 12));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(10, 12));
    mouse(WM_LBUTTONUP, 0, at(10, 12));
    ASSERT_EQ(g_edit_tool.trimming_state, kTrimmingAdjusting);
    command(9000);
    ASSERT_EQ(g_edit_state.image.width, 8);
    ASSERT_EQ(g_edit_state.image.height, 11);
    std::vector<uint8_t> want(size_t(stride_of(8, 24) * 11), 0);
    ASSERT_TRUE(crop_pixels_24(DibPair{30, 20, source.rows.data(), want.data()}, 3, 2, 10, 12));
    EXPECT_EQ(current_rows(), want);
    // A 24-bit result has no palette in its file size.
    EXPECT_EQ(g_edit_state.image.file_size, 54 + int32_t(want.size()));
    const Picture saved = save_as(L"transform_trimmed24.bmp");
    EXPECT_EQ(saved.rgb_rows(), want);

    // The whole image as the rectangle: no change, no step.
    const int steps = g_edit_state.history.step_count();
    command(8411);
    mouse(WM_MOUSEMOVE, 0, at(0, 0));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(0, 0));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(7, 10));
    mouse(WM_LBUTTONUP, 0, at(7, 10));
    ASSERT_EQ(g_edit_tool.trimming_state, kTrimmingAdjusting);
    EXPECT_EQ(GetDlgItemInt(GetParent(panel(1001)), 1021, nullptr, FALSE), 7u);
    EXPECT_EQ(GetDlgItemInt(GetParent(panel(1001)), 1031, nullptr, FALSE), 10u);
    command(9000);
    EXPECT_EQ(open_edit_tool_kind(), 0);
    EXPECT_EQ(g_edit_state.history.step_count(), steps);
    EXPECT_EQ(g_edit_state.image.width, 8);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(TransformToolsWin, RatioCornerDragKeepsFourToThreeAndRefusesToLeaveTheImage) {
    const Picture source = pattern(120, 90, 24);
    const std::wstring path = file(L"transform_ratio.bmp");
    write_bmp(path, source);
    {
        SettingsWriter writer = settings_open_write(std::u16string(settings_.begin(), settings_.end()));
        ASSERT_TRUE(writer.ok);
        settings_write_int(writer, 354, 1);  // the ratio 1024:768 chosen
        ASSERT_TRUE(settings_close_write(writer));
    }
    ASSERT_NO_FATAL_FAILURE(open(path));
    command(8411);
    EXPECT_EQ(SendMessageW(panel(1061), CB_GETCURSEL, 0, 0), 1);
    mouse(WM_MOUSEMOVE, 0, at(10, 10));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(50, 40));
    mouse(WM_LBUTTONUP, 0, at(50, 40));
    ASSERT_EQ(g_edit_tool.trimming_state, kTrimmingAdjusting);
    HWND bar = GetParent(panel(1001));
    auto value = [&](int id) { return int32_t(GetDlgItemInt(bar, id, nullptr, FALSE)); };
    EXPECT_EQ((value(1021) - value(1001)) * 3, (value(1031) - value(1011)) * 4);

    // Drag the bottom-right corner outwards: both edges move and the ratio holds.
    mouse(WM_MOUSEMOVE, 0, at(value(1021), value(1031)));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(value(1021), value(1031)));
    ASSERT_EQ(g_edit_tool.trimming_state, 4);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(70, 52));
    const int32_t x2 = value(1021), y2 = value(1031);
    EXPECT_GT(x2, 50);
    EXPECT_NEAR(double(x2 - value(1001)) / (y2 - value(1011)), 4.0 / 3.0, 0.05);
    // Beyond the image: nothing changes.
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(119, 200));
    EXPECT_EQ(value(1021), x2);
    EXPECT_EQ(value(1031), y2);
    mouse(WM_LBUTTONUP, 0, at(119, 89));
    EXPECT_EQ(g_edit_tool.trimming_state, kTrimmingAdjusting);
    ASSERT_EQ(x2, 68);
    ASSERT_EQ(y2, 54);

    // A typed X2 keeps the ratio about the rectangle's vertical centre (y 32): 80 x 60.
    click(1021);
    type(1021, L"90");
    EXPECT_EQ(value(1021), 90);
    EXPECT_EQ(value(1011), 2);
    EXPECT_EQ(value(1031), 62);
    // A typed Y1 moves both X edges about the horizontal centre (x 50): 83 x 62.
    click(1011);
    type(1011, L"0");
    EXPECT_EQ(value(1001), 8);
    EXPECT_EQ(value(1021), 91);
    EXPECT_EQ(value(1031), 62);
    command(9000);
    EXPECT_EQ(g_edit_state.image.width, 91 - 8 + 1);
    EXPECT_EQ(g_edit_state.image.height, 62 + 1);
    EXPECT_TRUE(g_boxes.empty());
}

}  // namespace

namespace {

// The rows of the bitmap the edited pane shows while a tool is open.
std::vector<uint8_t> shown_canvas() {
    BITMAP shown = {};
    HGDIOBJ bitmap = GetCurrentObject(g_edit_tool.work_dc, OBJ_BITMAP);
    if (!bitmap || !GetObjectW(bitmap, sizeof shown, &shown) || !shown.bmBits) return {};
    const uint8_t* bits = static_cast<const uint8_t*>(shown.bmBits);
    return std::vector<uint8_t>(bits, bits + size_t(shown.bmWidthBytes) * size_t(shown.bmHeight));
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

}  // namespace

// The trimming canvas shades what lies outside the rectangle to half brightness; the rotation
// preview is the nearest-pixel kernel's output on the same sine and cosine as the result.
TEST_F(TransformToolsWin, TrimmingShadesOutsideAndTheRotationPreviewIsTheKernelsOutput) {
    const Picture source = pattern(240, 160, 24);
    const std::wstring path = file(L"transform_shots.bmp");
    write_bmp(path, source);
    ASSERT_NO_FATAL_FAILURE(open(path));
    command(8411);
    mouse(WM_MOUSEMOVE, 0, at(40, 30));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(40, 30));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(180, 120));
    mouse(WM_LBUTTONUP, 0, at(180, 120));
    ASSERT_EQ(g_edit_tool.trimming_state, kTrimmingAdjusting);
    const std::vector<uint8_t> canvas = shown_canvas();
    ASSERT_EQ(canvas.size(), source.rows.size());
    const int64_t stride = stride_of(240, 24);
    for (int32_t row = 0; row < 160; ++row)
        for (int32_t x = 0; x < 240; ++x) {
            const int32_t y = 159 - row;
            const bool inside = x >= 40 && x <= 180 && y >= 30 && y <= 120;
            for (int c = 0; c < 3; ++c) {
                const size_t at_byte = size_t(row * stride + 3 * x + c);
                ASSERT_EQ(canvas[at_byte], inside ? source.rows[at_byte] : source.rows[at_byte] >> 1)
                    << x << "," << y;
            }
        }
    hold_for_screenshot(window_);
    command(9001);
    EXPECT_EQ(g_edit_state.history.step_count(), 0);

    command(8413);
    type(1202, L"-12.5");
    EXPECT_EQ(SendMessageW(panel(1201), TBM_GETPOS, 0, 0), -125);
    const uint8_t white[3] = {255, 255, 255};
    std::vector<uint8_t> want(source.rows.size(), 0);
    rotate_pixels_nearest(DibPair{240, 160, source.rows.data(), want.data()}, 3475, white);
    // The worker paints the preview on its own thread: wait for it, with a deadline.
    const DWORD deadline = GetTickCount() + 5000;
    while (shown_canvas() != want && GetTickCount() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    }
    EXPECT_EQ(shown_canvas(), want);
    hold_for_screenshot(window_);
    command(9001);
    EXPECT_EQ(g_edit_state.history.step_count(), 0);
    EXPECT_EQ(g_edit_state.image.width, 240);
    EXPECT_TRUE(g_boxes.empty());
}

// A reference line drawn along a picture's slope sets the angle that straightens it.
TEST_F(TransformToolsWin, ReferenceLineSetsTheCorrectingAngle) {
    const Picture source = pattern(200, 150, 24);
    const std::wstring path = file(L"transform_line.bmp");
    write_bmp(path, source);
    ASSERT_NO_FATAL_FAILURE(open(path));
    command(8413);
    // Down to the right by atan(9 / 100) = 5.1 degrees.
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(20, 40));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(120, 49));
    mouse(WM_LBUTTONUP, 0, at(120, 49));
    EXPECT_EQ(SendMessageW(panel(1201), TBM_GETPOS, 0, 0), -51);
    // Shorter than 9 pixels both ways: ignored.
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(20, 40));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(28, 32));
    mouse(WM_LBUTTONUP, 0, at(28, 32));
    EXPECT_EQ(SendMessageW(panel(1201), TBM_GETPOS, 0, 0), -51);
    // In vertical mode a line leaning right by the same slope turns the other way.
    SendMessageW(panel(1221), BM_CLICK, 0, 0);
    type(1202, L"0");
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(50, 20));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(59, 120));
    mouse(WM_LBUTTONUP, 0, at(59, 120));
    EXPECT_EQ(SendMessageW(panel(1201), TBM_GETPOS, 0, 0), 51);
    command(9001);
    // The line mode went back to the settings file.
    RotationSettings stored;
    load_settings_file(std::u16string(settings_.begin(), settings_.end()), kRotationSlots, &stored);
    EXPECT_EQ(stored.line_mode, 1);
    EXPECT_EQ(g_edit_state.history.step_count(), 0);
}

// Size presets from the settings file: a lone width keeps the aspect ratio, a pair ticks
// "縦横比無視"; an 8-bit image comes out at 24 bits.
TEST_F(TransformToolsWin, SizePresetsAndAnEightBitImageBecomingTwentyFourBits) {
    const Picture source = pattern(40, 30, 8);
    const std::wstring path = file(L"transform_resize8.bmp");
    write_bmp(path, source);
    {
        SettingsWriter writer = settings_open_write(std::u16string(settings_.begin(), settings_.end()));
        ASSERT_TRUE(writer.ok);
        settings_write_int(writer, 357, 20);  // preset 2: width 20 alone
        settings_write_int(writer, 358, 0);
        settings_write_int(writer, 392, 50);  // preset 6: 50 x 70000 (held to 9999)
        settings_write_int(writer, 393, 70000);
        ASSERT_TRUE(settings_close_write(writer));
    }
    ASSERT_NO_FATAL_FAILURE(open(path));
    command(8412);
    HWND combo = panel(1140);
    ASSERT_NE(combo, nullptr);
    wchar_t item[32] = {};
    SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"W:20 ");
    SendMessageW(combo, CB_GETLBTEXT, 6, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"W:50 H:9999");
    SendMessageW(combo, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"登録");
    HWND bar = GetParent(combo);

    SendMessageW(combo, CB_SETCURSEL, 6, 0);
    SendMessageW(bar, WM_COMMAND, MAKEWPARAM(1140, CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(SendMessageW(panel(1130), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(panel(1100)));
    EXPECT_EQ(GetDlgItemInt(bar, 1111, nullptr, FALSE), 50u);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);

    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    SendMessageW(bar, WM_COMMAND, MAKEWPARAM(1140, CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(SendMessageW(panel(1130), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(IsWindowEnabled(panel(1100)));
    EXPECT_EQ(GetDlgItemInt(bar, 1111, nullptr, FALSE), 20u);
    EXPECT_EQ(GetDlgItemInt(bar, 1121, nullptr, FALSE), 15u);
    command(9000);
    ASSERT_EQ(g_edit_state.image.width, 20);
    ASSERT_EQ(g_edit_state.image.height, 15);
    EXPECT_EQ(g_edit_state.image.bit_count, 24);
    const Picture expanded{40, 30, 8, source.rows, source.palette};
    const std::vector<uint8_t> rgb = expanded.rgb_rows();
    std::vector<uint8_t> want(size_t(stride_of(20, 24) * 15), 0);
    DibPair pair{40, 30, rgb.data(), want.data()};
    ASSERT_TRUE(resize_pixels(pair, 20, 15));
    EXPECT_EQ(current_rows(), want);
    const Picture saved = save_as(L"transform_resized8.bmp");
    EXPECT_EQ(saved.rgb_rows(), want);
    EXPECT_TRUE(g_boxes.empty());
}

namespace {

HWND wait_for_dialog(const wchar_t* caption) {
    const DWORD deadline = GetTickCount() + 5000;
    HWND dialog = nullptr;
    while (!(dialog = FindWindowW(L"#32770", caption)) && GetTickCount() < deadline)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    return dialog;
}

}  // namespace

// The ratio dialog shows the stored pairs, takes a new one and drops a half pair; the combo and
// the settings file follow, and a chosen ratio then shapes a set rectangle about its centre.
TEST_F(TransformToolsWin, RatioDialogRegistersPairsAndAChosenRatioReshapesTheRectangle) {
    const Picture source = pattern(160, 120, 24);
    const std::wstring path = file(L"transform_ratio_dialog.bmp");
    write_bmp(path, source);
    ASSERT_NO_FATAL_FAILURE(open(path));
    command(8411);
    HWND combo = panel(1061);
    ASSERT_NE(combo, nullptr);
    HWND bar = GetParent(combo);
    SendMessageW(combo, CB_SETCURSEL, 9, 0);
    PostMessageW(bar, WM_COMMAND, MAKEWPARAM(1061, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    HWND dialog = wait_for_dialog(L"縦横比登録");
    ASSERT_NE(dialog, nullptr);
    wchar_t text[16] = {};
    GetDlgItemTextW(dialog, 6220, text, 16);
    EXPECT_STREQ(text, L"1024");
    GetDlgItemTextW(dialog, 6232, text, 16);
    EXPECT_STREQ(text, L"900");
    GetDlgItemTextW(dialog, 6223, text, 16);
    EXPECT_STREQ(text, L"");
    EXPECT_EQ(SendDlgItemMessageW(dialog, 6223, EM_GETLIMITTEXT, 0, 0), 4);
    SetDlgItemTextW(dialog, 6223, L"16");
    SetDlgItemTextW(dialog, 6233, L"9");
    SetDlgItemTextW(dialog, 6231, L"");  // preset 2 loses its height: the pair goes
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    const DWORD deadline = GetTickCount() + 5000;
    while (IsWindow(dialog) && GetTickCount() < deadline)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    SendMessageW(window_, WM_NULL, 0, 0);
    ASSERT_FALSE(IsWindow(dialog));
    wchar_t item[32] = {};
    SendMessageW(combo, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"16:9");
    SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"-");
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);

    // A 40 x 30 rectangle about (80, 60), then 16:9: the width follows the height about the centre.
    mouse(WM_MOUSEMOVE, 0, at(60, 45));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(60, 45));
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(100, 75));
    mouse(WM_LBUTTONUP, 0, at(100, 75));
    ASSERT_EQ(g_edit_tool.trimming_state, kTrimmingAdjusting);
    SendMessageW(combo, CB_SETCURSEL, 4, 0);
    SendMessageW(bar, WM_COMMAND, MAKEWPARAM(1061, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    auto value = [&](int id) { return int32_t(GetDlgItemInt(bar, id, nullptr, FALSE)); };
    EXPECT_EQ(value(1011), 45);
    EXPECT_EQ(value(1031), 75);
    EXPECT_EQ(value(1021) - value(1001), 53);  // round(16 x 30 / 9)
    EXPECT_EQ(value(1001), 80 - 27);
    // Moved from inside to beyond the left edge: pinned at x = 0 with its size kept.
    mouse(WM_MOUSEMOVE, 0, at(80, 60));
    mouse(WM_LBUTTONDOWN, MK_LBUTTON, at(80, 60));
    ASSERT_EQ(g_edit_tool.trimming_state, 4);
    mouse(WM_MOUSEMOVE, MK_LBUTTON, at(20, 62));
    mouse(WM_LBUTTONUP, 0, at(20, 62));
    EXPECT_EQ(g_edit_tool.trimming_state, kTrimmingAdjusting);
    EXPECT_EQ(value(1001), 0);
    EXPECT_EQ(value(1021), 53);
    EXPECT_EQ(value(1011), 47);
    EXPECT_EQ(value(1031), 77);
    command(9001);

    TrimmingSettings stored;
    load_settings_file(std::u16string(settings_.begin(), settings_.end()), kTrimmingSlots, &stored);
    EXPECT_EQ(stored.presets.widths[4], 16);
    EXPECT_EQ(stored.presets.heights[4], 9);
    EXPECT_EQ(stored.presets.widths[2], 0);
    EXPECT_EQ(stored.chosen_ratio, 4);
    EXPECT_EQ(g_edit_state.history.step_count(), 0);
    EXPECT_TRUE(g_boxes.empty());
}
