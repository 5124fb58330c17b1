// The single view under Wine: the real window over a scratch folder of images, driven by its
// commands, posted mouse messages and its own timers; the thread's hand-over to the main window.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <process.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/utf16.h"
#include "common/win/app_messages.h"
#include "common/win/dib_section.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "imagewin/image_windows.h"
#include "imagewin/single_view.h"
#include "imagewin/single_view_menu.h"
#include "imagewin/single_view_paint.h"
#include "imagewin/tool_host.h"
#include "kernels/geometry.h"
#include "loading/browser_load.h"
#include "loading/codec_set.h"
#include "shell/entry_points.h"
#include "shell/launch.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tests/imagewin/help_dialog_readback_win.h"
#include "tests/imagewin/menu_readback_win.h"
#include "tests/shell/unique_scratch.h"
#include "tests/support/test_double_dialog.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Texts of every message box the view raised during a test, in order, filled by recording_box.
// SetUp clears it, so a test that expects no failure can check that it is empty at its end.
std::vector<std::wstring> g_boxes;

// Installed through set_message_box_hook in place of the real box. It keeps only the text and
// answers IDOK, so code that waits on a box goes on as if it had been confirmed, and no dialog
// blocks the test.
int recording_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    g_boxes.push_back(text);
    return IDOK;
}

// Appends the low 16 bits of v, low byte first. For example, 0x1234 gives 0x34 and then 0x12, the
// byte order BMP and GIF fields use.
void put16(Bytes* b, int v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
// Writes the low half and then the high half, so the four bytes come out least significant first.
// For example, 54 gives 54, 0, 0, 0.
void put32(Bytes* b, uint32_t v) {
    put16(b, int(v & 0xFFFF));
    put16(b, int(v >> 16));
}

// A 24-bit BMP of width x height whose pixels follow `seed`.
Bytes bmp_file(int width, int height, int seed) {
    // Rows of a 24-bit BMP are padded to a multiple of four bytes. A width of 30 gives 90 bytes,
    // rounded up to 92, and a width of 320 gives 960 with no padding.
    const uint32_t stride = uint32_t(width * 3 + 3) / 4 * 4;
    // The size of the pixel data alone, padding included. For 30 x 20 it is 92 * 20 = 1840.
    const uint32_t size = stride * uint32_t(height);
    // The 14-byte file header and the 40-byte info header make 54 bytes. That is the pixel offset
    // written below and the offset the turn test reads the original pixels from.
    Bytes b = {'B', 'M'};
    // Total file size: the headers plus the pixel data.
    put32(&b, 54 + size);
    // The two reserved 16-bit fields, both zero.
    put32(&b, 0);
    // Offset from the start of the file to the pixels.
    put32(&b, 54);
    // Info header size 40, so readers take it as the plain BITMAPINFOHEADER layout.
    put32(&b, 40);
    put32(&b, uint32_t(width));
    // A positive height stores the rows bottom-up, which pixel_at assumes when it finds row y from
    // the top.
    put32(&b, uint32_t(height));
    // One plane and 24 bits per pixel, three bytes per pixel in blue, green, red order.
    put16(&b, 1);
    put16(&b, 24);
    // Six zero fields complete the 40-byte header: 4 + 4 + 4 + 2 + 2 + 24. The zero compression
    // field means uncompressed pixels.
    for (int i = 0; i < 6; ++i) put32(&b, 0);
    // Every byte, padding included, is i * 13 + seed modulo 256. With seed 1 the data begins 1,
    // 14, 27, and a different seed shifts every byte, so two files of one size still differ.
    for (uint32_t i = 0; i < size; ++i) b.push_back(uint8_t(i * 13 + uint32_t(seed)));
    return b;
}

// An animated GIF of `frames` frames of 3 x 2 pixels, 5/100 s each, playing `loops` times.
Bytes animated_gif(int frames, int loops) {
    // The 89a signature, needed because the extension blocks below belong to that version.
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    // Logical screen of 3 x 2 pixels, the same size every frame covers.
    put16(&b, 3);
    put16(&b, 2);
    // The packed byte declares a global colour table of 2^(2+1) = 8 entries. It is followed by
    // background index 0 and aspect ratio 0.
    b.insert(b.end(), {0x82, 0, 0});
    // Eight RGB entries. Entry i is (30i, 255 - 30i, 10i), so entry 2 is (60, 195, 20). The
    // entries differ, so frames using different indices differ.
    for (int i = 0; i < 8; ++i) b.insert(b.end(), {uint8_t(30 * i), uint8_t(255 - 30 * i), uint8_t(10 * i)});
    const char id[] = "NETSCAPE2.0";
    // Application extension introducer, label, and an 11-byte identifier block.
    b.insert(b.end(), {0x21, 0xFF, 11});
    b.insert(b.end(), id, id + 11);
    // A 3-byte sub-block with sub-block id 1, then the 16-bit loop count. The tests use 1 for a
    // single play and 0 for endless playing.
    b.insert(b.end(), {3, 1});
    put16(&b, loops);
    // Zero-length sub-block ending the application extension.
    b.push_back(0);
    for (int f = 0; f < frames; ++f) {
        // Graphic control extension of 4 bytes. Its packed byte sets disposal method 1, so the
        // frame is left in place, and no transparency.
        b.insert(b.end(), {0x21, 0xF9, 4, 0x04});
        // Frame delay in hundredths of a second: 5, so three frames last 0.15 s per play.
        put16(&b, 5);
        // Transparent index 0, unused without the transparency flag, then the block terminator.
        b.insert(b.end(), {0, 0});
        // Image descriptor at 0, 0 covering the whole 3 x 2 screen. Its zero packed byte means no
        // local table and no interlace.
        b.push_back(0x2C);
        put16(&b, 0);
        put16(&b, 0);
        put16(&b, 3);
        put16(&b, 2);
        b.push_back(0);
        // Minimum code size 3; clear (8), six literal indices, end (9), all in 4-bit codes.
        const uint8_t v = uint8_t(f & 7);
        // Frame f fills all six pixels with colour f & 7, so frames 0, 1 and 2 show indices 0, 1
        // and 2 and each frame differs from the one before.
        const uint8_t codes[8] = {8, v, v, v, v, v, v, 9};
        Bytes lzw;
        // Two 4-bit codes per byte, the earlier code in the low nibble. For f = 1 the bytes are
        // 0x18, 0x11, 0x11 and 0x91.
        for (int i = 0; i < 8; i += 2) lzw.push_back(uint8_t(codes[i] | (codes[i + 1] << 4)));
        // LZW minimum code size. It makes 8 the clear code and 9 the end code used above.
        b.push_back(3);
        // Length of the single data sub-block: four bytes for the eight codes.
        b.push_back(uint8_t(lzw.size()));
        b.insert(b.end(), lzw.begin(), lzw.end());
        // Zero-length sub-block closing the frame's image data.
        b.push_back(0);
    }
    // Trailer byte ending the file.
    b.push_back(0x3B);
    return b;
}

// Runs this thread's message loop for about ms milliseconds, so posted messages, sent cross-thread
// messages and timers of windows on this thread all get handled. It always makes at least one
// pass, even for 0. The unsigned subtraction of tick counts stays right across a wrap of
// GetTickCount.
void pump_for(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // With no handles this returns as soon as any input arrives or after 5 ms, so the loop
        // neither spins nor sleeps past a message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

// Pumps in 5 ms slices until done() holds. It checks done() before each slice, so a condition that
// is already true returns true without pumping. It returns false once more than ms has passed, and
// the callers assert or expect on that result.
template <typename Done>
bool pump_until(Done done, DWORD ms) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        pump_for(5);
    }
    return true;
}

// Short access to the global edit state that the view's code and these tests share.
EditState& s() {
    return g_edit_state;
}

// Packs client coordinates as mouse messages carry them: x in the low word, y in the high word.
LPARAM at(int x, int y) {
    return MAKELPARAM(x, y);
}

// Each test gets fresh codec contexts, single-view settings pinned to known values, a message box
// hook that records instead of showing, and test-double entry points. TearDown closes any view
// still open and restores what SetUp changed.
class SingleViewWin : public ::testing::Test {
protected:
    void SetUp() override {
        // The lock is made once per process; later tests find it already there.
        if (!process_lock_exists()) process_lock_init();
        ASSERT_TRUE(create_codec_contexts());
        // Kept so TearDown can restore the options. The plugin folder stays empty for the tests.
        saved_options_ = g_browser_options;
        g_browser_options.plugin_folder.clear();
        g_shell.instance = GetModuleHandleW(nullptr);
        // Window classes must be registered before any view window can be created.
        ASSERT_TRUE(register_single_view_classes(g_shell.instance));
        SingleViewSettings& v = g_shell.single_view;
        // Pinned so window sizes, zooms and menu checks do not depend on whatever settings the
        // process held. The loop resets each of the three entries of the per-mode arrays.
        v.stretch_mode = 4;
        for (int i = 0; i < 3; ++i) {
            v.keep_zoom[i] = 0;
            v.fit_large[i] = 1;
            v.enlarge_small[i] = 0;
            v.wheel_action[i] = 0;
        }
        v.drag_zooms_view = 1;
        v.double_click_closes_view = 1;
        v.both_buttons_edit = 1;
        // No looping by default. The slide-show test turns slide_repeat on where it needs the show
        // to wrap round.
        v.slide_repeat = 0;
        // Shortest slide interval, so a show over three files ends well within the five seconds
        // the test waits.
        v.slide_interval = 1;
        v.view_background = 3;
        // No help dialog opens at start unless a test sets its flag again.
        for (int32_t& flag : g_shell.main_settings.help_at_start) flag = 0;
        g_boxes.clear();
        // The previous hook is restored in TearDown.
        previous_hook_ = set_message_box_hook(recording_box);
        ShellEntryPoints table;
        // The test double dialogs fill the table first. The histogram one-shot is registered
        // before the table is installed.
        test_double_dialog::fill_entry_points(&table);
        // The histogram is a one-shot of the tools: present, so the view's menu offers it.
        register_edit_one_shot(kCmdHistogram, [](int32_t) { return false; });
        install_shell_entry_points(table);
    }

    void TearDown() override {
        // The view is closed first, while entry points and codecs are still installed, since
        // closing may still call into them.
        close_view();
        // A fresh state, so no handle or flag from this test reaches the next.
        g_edit_state = EditState{};
        install_shell_entry_points(ShellEntryPoints{});
        install_edit_tool_table(nullptr);
        set_message_box_hook(previous_hook_);
        g_browser_options = saved_options_;
        destroy_codec_contexts();
        // Clears any start path a test left unread, so it is never taken as the next view's start
        // path.
        set_handover_text(u"");
    }

    // A scratch folder with the named files, each written from its bytes; named afresh in each
    // run, as an earlier run with the same process id leaves its folders behind.
    std::u16string folder_of(const std::vector<std::pair<std::string, Bytes>>& files) {
        // The serial gives each call within one run a distinct folder, so a test that calls
        // folder_of in a loop never reuses files.
        const std::u16string folder = unique_scratch_path("view" + std::to_string(folder_serial_++));
        // The folder has to exist before write_bytes can create files in it.
        CreateDirectoryW(wide(folder), nullptr);
        for (const auto& f : files)
            EXPECT_TRUE(write_bytes(folder + u"\\" + utf8_to_utf16(f.first), f.second));
        return folder;
    }

    // Sets the handover text that the view takes as its start path, creates the window in the
    // given mode on this thread, and pumps 50 ms so the load and first layout are handled before
    // the caller looks. The handle can be null when creation fails.
    HWND open(const std::u16string& path, int32_t mode) {
        set_handover_text(path);
        HWND window = create_view_window(mode);
        pump_for(50);
        return window;
    }

    // Does nothing when no view is open. Otherwise it sends WM_CLOSE and waits up to two seconds
    // for the window to be destroyed, which needs this thread's messages to run.
    void close_view() {
        if (!s().image_window) return;
        HWND window = s().image_window;
        SendMessageW(window, WM_CLOSE, 0, 0);
        pump_until([&] { return !IsWindow(window); }, 2000);
    }

    // Sends the id as a menu would, with lParam 0 and a zero high word, then pumps 20 ms so any
    // follow-up messages the command posts are handled before the test checks.
    void command(int id) {
        SendMessageW(s().image_window, WM_COMMAND, WPARAM(id), 0);
        pump_for(20);
    }

    // The current window style of the open view.
    DWORD style() { return DWORD(GetWindowLongW(s().image_window, GWL_STYLE)); }

    // The view's title, cut at 511 characters.
    std::wstring title() {
        wchar_t text[512] = {};
        GetWindowTextW(s().image_window, text, 512);
        return text;
    }

    // The client rectangle starts at 0, 0, so right and bottom are the width and height.
    SIZE client_size() {
        RECT r;
        GetClientRect(s().image_window, &r);
        return SIZE{r.right, r.bottom};
    }

    // Browser options as they were before SetUp, put back in TearDown.
    BrowserOptions saved_options_;
    // The hook that was active before recording_box, put back in TearDown.
    MessageBoxHook previous_hook_ = nullptr;
    // Counter making every folder_of call within one run name a new folder.
    int folder_serial_ = 0;
};

// Checks that the view opens in both modes and that closing it releases its memory DC and bitmap.
TEST_F(SingleViewWin, OpensInBothModesAndCloseReleasesItsObjects) {
    const std::u16string folder =
        folder_of({{"a.bmp", bmp_file(320, 200, 1)}, {"b.bmp", bmp_file(30, 20, 2)}});
    struct Case {
        int32_t mode;
        bool full_screen;
        DWORD style_bits;
    };
    // Mode 0 opens framed and mode 1 full screen. Each case has the style bits expected in the
    // high word.
    for (const Case& c : {Case{0, false, 0x82CF0000}, Case{1, true, 0x820B0000}}) {
        SCOPED_TRACE(c.mode);
        HWND window = open(folder + u"\\a.bmp", c.mode);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(s().image_window, window);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(single_view_full_screen(), c.full_screen);
        // Keeps only the high-word style bits and drops visible, maximised and clip-siblings,
        // which follow the window's state rather than its mode.
        EXPECT_EQ(style() & 0xFFFF0000 & ~DWORD(WS_VISIBLE | WS_MAXIMIZE | WS_CLIPSIBLINGS), c.style_bits);
        // A 320 x 200 image opens at actual size under the fixture's settings.
        EXPECT_EQ(s().view.zoom, kZoomActualSize);
        EXPECT_NE(title().find(L"a.bmp"), std::wstring::npos) << title();
        // The view takes the handover text once and empties it, so a second view does not reopen
        // the same path.
        EXPECT_TRUE(handover_text().empty()) << "the start path is taken once";
        if (!c.full_screen) {
            // The window is sized to the image at 100 %.
            EXPECT_EQ(client_size().cx, 320);
            EXPECT_EQ(client_size().cy, 200);
        }
        // The handles are kept before closing. GetObjectType returns 0 once a GDI handle no longer
        // names an object, which shows whether closing deleted them.
        const HDC memory_dc = s().memory_dc;
        const HBITMAP bitmap = s().bitmap;
        ASSERT_NE(GetObjectType(memory_dc), 0u);
        ASSERT_NE(GetObjectType(bitmap), 0u);
        // Sent on this thread. The window then goes away through its own messages, which the pump
        // below handles.
        command(8202);
        pump_until([&] { return !IsWindow(window); }, 2000);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(s().image_window, nullptr);
        EXPECT_EQ(GetObjectType(memory_dc), 0u) << "memory DC left behind";
        EXPECT_EQ(GetObjectType(bitmap), 0u) << "image bitmap left behind";
        EXPECT_EQ(s().bitmap, nullptr);
        // The stored folder is emptied, so no path of the closed view remains in the shared state.
        EXPECT_EQ(s().image.folder[0], 0);
    }
    // Neither mode raised a box.
    EXPECT_TRUE(g_boxes.empty());
}

// A file that fails to load must raise exactly one box and close the view by itself.
TEST_F(SingleViewWin, AnImageThatDoesNotLoadShowsTheBoxAndCloses) {
    // The BMP signature followed by two bytes: far too short for a header, so the load fails.
    const std::u16string folder = folder_of({{"bad.bmp", Bytes{'B', 'M', 1, 2}}});
    HWND window = open(folder + u"\\bad.bmp", 0);
    ASSERT_NE(window, nullptr);
    // The window closes itself after the box, without any command from the test.
    pump_until([&] { return !IsWindow(window); }, 2000);
    EXPECT_FALSE(IsWindow(window));
    ASSERT_EQ(g_boxes.size(), 1u);
    // The exact text the view passes to the message box.
    EXPECT_EQ(g_boxes[0], L"画像の表示に失敗しました。");
}

// Checks that zoom commands resize the window to the displayed image, and that full screen is
// entered and left again.
TEST_F(SingleViewWin, ZoomCommandsAndFullScreenBothWays) {
    const std::u16string folder = folder_of({{"a.bmp", bmp_file(300, 200, 1)}});
    ASSERT_NE(open(folder + u"\\a.bmp", 0), nullptr);
    struct Step {
        int command;
        int32_t zoom;  // 0: a fitted zoom other than 100 %
    };
    // Zoom is in units where 10000 is 100 %. At 20000 the 300 x 200 image needs a 600 x 400
    // client; at 5000 it needs 150 x 100.
    const Step steps[] = {{8122, 20000}, {8112, 10000}, {8123, 5000},
                          {8110, 10000}, {8131, 0},     {8110, 10000}};
    for (const Step& step : steps) {
        command(step.command);
        SCOPED_TRACE(step.command);
        // A zero zoom in a step marks a fitted zoom, whose value depends on the screen, so only
        // its difference from 100 % is checked.
        if (step.zoom) {
            EXPECT_EQ(s().view.zoom, step.zoom);
            // The window is placed around the displayed size.
            EXPECT_EQ(client_size().cx, 300 * step.zoom / 10000);
            EXPECT_EQ(client_size().cy, 200 * step.zoom / 10000);
        } else {
            EXPECT_NE(s().view.zoom, 10000);
        }
        // The title shows the zoom in whole percent: 20000 / 100 gives "200%".
        EXPECT_NE(title().find(std::to_wstring(s().view.zoom / 100) + L"%"), std::wstring::npos) << title();
    }
    // 8110 at exactly 100 % fits the image to the largest client the work area allows.
    command(8112);
    command(8110);
    EXPECT_GT(s().view.zoom, 10000);

    // The 300 ms pump lets the restyle and resize to the monitor finish before the checks.
    command(8200);
    pump_for(300);
    EXPECT_TRUE(single_view_full_screen());
    EXPECT_EQ(style() & WS_CAPTION, 0u);
    RECT work, monitor;
    // The client must cover the whole monitor, not just the work area.
    get_monitor_rects(s().image_window, &work, &monitor);
    EXPECT_EQ(client_size().cx, monitor.right - monitor.left);
    EXPECT_EQ(client_size().cy, monitor.bottom - monitor.top);
    HWND toolbar = s().single.toolbar;
    ASSERT_NE(toolbar, nullptr);
    // TB_ISBUTTONHIDDEN returns nonzero for a hidden button. The full-screen buttons are shown
    // only in full screen.
    EXPECT_FALSE(SendMessageW(toolbar, TB_ISBUTTONHIDDEN, 8200, 0)) << "full-screen buttons shown";
    command(8200);
    EXPECT_FALSE(single_view_full_screen());
    EXPECT_EQ(style() & WS_CAPTION, DWORD(WS_CAPTION));
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONHIDDEN, 8200, 0));
    // Back in a frame, the client is again placed around the displayed image.
    EXPECT_EQ(client_size().cx, s().view.display_width);
    EXPECT_EQ(s().view.zoom, 10000) << "window mode without keep-zoom starts again at 100 %";
}

// A left click as the system posts it, at a point of `window`'s client area.
void click(HWND window, POINT point) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at(point.x, point.y));
    PostMessageW(window, WM_LBUTTONUP, 0, at(point.x, point.y));
}

// Integer midpoint of a rectangle, in the rectangle's own coordinates.
POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A file the next-file command or a click in the file list loads is on show once the load has
// returned: the window is placed around it at 100 %.
TEST_F(SingleViewWin, NextFileAndAClickInTheListShowTheFileInAWindowFittedToIt) {
    // Three images of different sizes, so each load shows in the window's size.
    const std::u16string folder = folder_of({{"a.bmp", bmp_file(300, 200, 1)},
                                             {"b.bmp", bmp_file(150, 100, 2)},
                                             {"c.bmp", bmp_file(240, 160, 3)}});
    ASSERT_NE(open(folder + u"\\a.bmp", 0), nullptr);
    ASSERT_EQ(client_size().cx, 300);

    // Sent directly, with no pump after it, so the checks that follow show the load and the resize
    // were done before SendMessageW returned.
    SendMessageW(s().image_window, WM_COMMAND, WPARAM(8013), 0);
    EXPECT_NE(title().find(L"b.bmp"), std::wstring::npos) << title();
    EXPECT_EQ(client_size().cx, 150);
    EXPECT_EQ(client_size().cy, 100);
    EXPECT_EQ(s().view.display_width, 150);

    // The file list has to be visible before one of its items can be clicked.
    command(8000);
    HWND box = file_list_box();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(IsWindowVisible(box));
    RECT item;
    // LB_GETITEMRECT returns LB_ERR for an index the list does not hold. Index 2 is the third
    // file, c.bmp.
    ASSERT_NE(SendMessageW(box, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item)), LB_ERR);
    click(box, centre(item));
    // The click is only posted, so the test pumps until the title names the third file.
    ASSERT_TRUE(pump_until([&] { return title().find(L"c.bmp") != std::wstring::npos; }, 2000)) << title();
    EXPECT_EQ(client_size().cx, 240);
    EXPECT_EQ(client_size().cy, 160);
    // The list's selection follows the file on show.
    EXPECT_EQ(image_file_list().selected, 2);
    EXPECT_TRUE(g_boxes.empty());
}

// The bar's buttons run the view's commands; in full screen a double click on the bar's title
// leaves it, as one on the framed window's caption enters it.
TEST_F(SingleViewWin, TheBarsButtonsAndTitleRunTheViewsCommands) {
    const std::u16string folder = folder_of({{"a.bmp", bmp_file(300, 200, 1)}});
    ASSERT_NE(open(folder + u"\\a.bmp", 0), nullptr);
    const HWND toolbar = s().single.toolbar;
    ASSERT_NE(toolbar, nullptr);
    // The toolbar is made visible so the posted click lands on its button.
    show_view_bar(true);
    RECT button;
    // TB_GETRECT looks the button up by its command id and gives its rectangle in toolbar client
    // coordinates.
    ASSERT_TRUE(SendMessageW(toolbar, TB_GETRECT, 8130, reinterpret_cast<LPARAM>(&button)));
    click(toolbar, centre(button));
    // The zoom only passes 100 % once the button's command has run.
    ASSERT_TRUE(pump_until([] { return s().view.zoom > 10000; }, 2000)) << "zoom in";
    EXPECT_EQ(client_size().cx, s().view.display_width);
    EXPECT_FALSE(s().single.bar_shown) << "a command in window mode takes the bar away";

    // A second toolbar test follows: the title field, which is present only in full screen.
    command(8200);
    pump_for(300);
    ASSERT_TRUE(single_view_full_screen());
    // The bar is shown again after entering full screen, so its title field is visible and can be
    // hit.
    show_view_bar(true);
    const HWND title_field = s().single.bar_title;
    ASSERT_NE(title_field, nullptr);
    ASSERT_TRUE(IsWindowVisible(title_field));
    RECT field;
    GetWindowRect(title_field, &field);
    // The field's rectangle is converted from screen coordinates into toolbar client coordinates,
    // as its two corner points, so the double click can be posted to the toolbar.
    MapWindowPoints(nullptr, toolbar, reinterpret_cast<POINT*>(&field), 2);
    const POINT p = centre(field);
    PostMessageW(toolbar, WM_LBUTTONDBLCLK, MK_LBUTTON, at(p.x, p.y));
    ASSERT_TRUE(pump_until([] { return !single_view_full_screen(); }, 2000));
    EXPECT_EQ(style() & WS_CAPTION, DWORD(WS_CAPTION));
}

// Checks that a right drag pans a large image by the shifted mouse delta and is refused when the
// image fits.
TEST_F(SingleViewWin, RightDragPansByTheShiftedDeltaOrIsRefusedWhenTheImageFits) {
    const std::u16string folder =
        folder_of({{"big.bmp", bmp_file(2600, 2000, 1)}, {"small.bmp", bmp_file(40, 30, 2)}});
    HWND window = open(folder + u"\\big.bmp", 0);
    ASSERT_NE(window, nullptr);
    // The 2600 x 2000 image at actual size is larger than the client, so it can be panned.
    command(8112);
    ASSERT_LT(s().view.client_width, s().view.display_width);
    // A shift of 1 doubles every mouse delta.
    const int32_t shift = s().view.large_image_shift;
    EXPECT_EQ(shift, 1) << "an image larger than the screen pans twice as fast";
    const int32_t x0 = s().view.src_x, y0 = s().view.src_y;
    // The expected deltas count only the second move, 10 left and 5 up, doubled to 20 and 10. The
    // pointer moving left and up raises src_x and src_y.
    PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, at(200, 200));
    PostMessageW(window, WM_MOUSEMOVE, MK_RBUTTON, at(200, 190));
    PostMessageW(window, WM_MOUSEMOVE, MK_RBUTTON, at(190, 185));
    pump_for(50);
    EXPECT_EQ(s().view.drag_mode, kDragPanning);
    EXPECT_EQ(s().view.src_x - x0, 10 << shift);
    EXPECT_EQ(s().view.src_y - y0, 5 << shift);
    // The view holds the mouse capture for as long as the pan lasts.
    EXPECT_EQ(GetCapture(), window);
    PostMessageW(window, WM_RBUTTONUP, 0, at(190, 185));
    pump_for(50);
    EXPECT_EQ(s().view.drag_mode, kDragNone);
    EXPECT_NE(GetCapture(), window);

    // The next file is the 40 x 30 image, which fits the client at any of these zooms.
    command(8013);
    ASSERT_NE(title().find(L"small.bmp"), std::wstring::npos) << title();
    PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, at(10, 10));
    PostMessageW(window, WM_MOUSEMOVE, MK_RBUTTON, at(20, 10));
    pump_for(50);
    // With nothing to scroll, the drag is marked refused instead of panning.
    EXPECT_EQ(s().view.drag_mode, kDragRefused);
    // The button is released so no drag state is left for TearDown.
    PostMessageW(window, WM_RBUTTONUP, 0, at(20, 10));
    pump_for(50);
}

// Checks that losing the capture mid-drag clears every drag state, so later commands still run and
// nothing is handed over.
TEST_F(SingleViewWin, CaptureLossEndsEveryDragAndCommandsRunAgain) {
    const std::u16string folder = folder_of({{"big.bmp", bmp_file(2600, 2000, 1)}});
    // Full screen mode, with the large image at actual size, so both the pan and the zoom
    // rectangle have room.
    HWND window = open(folder + u"\\big.bmp", 1);
    ASSERT_NE(window, nullptr);
    command(8112);
    // A popup on this thread that takes the capture away from the view.
    HWND thief =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(thief, nullptr);
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> input;
    };
    // Each case leaves the view in a different drag state: panning, a pressed right button, a zoom
    // rectangle, or both buttons down.
    const Case cases[] = {
        {"pan", {{WM_RBUTTONDOWN, {MK_RBUTTON, at(300, 300)}}, {WM_MOUSEMOVE, {MK_RBUTTON, at(280, 300)}}}},
        {"pressed", {{WM_RBUTTONDOWN, {MK_RBUTTON, at(300, 300)}}}},
        {"zoom rectangle",
         {{WM_LBUTTONDOWN, {MK_LBUTTON, at(300, 300)}}, {WM_MOUSEMOVE, {MK_LBUTTON, at(350, 340)}}}},
        {"both buttons",
         {{WM_RBUTTONDOWN, {MK_RBUTTON, at(300, 300)}},
          {WM_LBUTTONDOWN, {MK_LBUTTON | MK_RBUTTON, at(300, 300)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& m : c.input) PostMessageW(window, m.first, m.second.first, m.second.second);
        pump_for(30);
        // Taking the capture sends the view WM_CAPTURECHANGED. That message alone must end
        // whichever drag the case began, since no button-up ever arrives.
        SetCapture(thief);
        pump_for(20);
        ReleaseCapture();
        EXPECT_EQ(s().view.drag_mode, kDragNone);
        EXPECT_FALSE(s().view.zoom_drag_active);
        EXPECT_FALSE(s().single.both_buttons_pending);
        // The half-size zoom proves commands are not blocked by a drag left over. The actual-size
        // command then resets the view for the next case.
        command(8123);
        EXPECT_EQ(s().view.zoom, 5000) << "a command after the lost release still runs";
        command(8112);
    }
    EXPECT_TRUE(IsWindow(window)) << "no hand-over from a release that never came";
    DestroyWindow(thief);
}

// Checks that the slide show advances on its own timer, stops after the last file, and wraps round
// when looping is on.
TEST_F(SingleViewWin, SlideShowStepsByItsTimerAndStopsAfterTheLastFile) {
    const std::u16string folder = folder_of(
        {{"a.bmp", bmp_file(30, 20, 1)}, {"b.bmp", bmp_file(30, 20, 2)}, {"c.bmp", bmp_file(30, 20, 3)}});
    // The show starts from the middle file, so it steps once to c.bmp and then ends.
    HWND window = open(folder + u"\\b.bmp", 0);
    ASSERT_NE(window, nullptr);
    command(8020);
    EXPECT_TRUE(s().single.slide_show);
    EXPECT_TRUE(single_view_full_screen()) << "a slide show runs full screen";
    // During the show the bar greys navigation and zoom, but not the full-screen buttons.
    HWND toolbar = s().single.toolbar;
    // TB_ISBUTTONENABLED returns nonzero only for an enabled button.
    EXPECT_FALSE(SendMessageW(toolbar, TB_ISBUTTONENABLED, 8013, 0));
    EXPECT_FALSE(SendMessageW(toolbar, TB_ISBUTTONENABLED, 8111, 0));
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONENABLED, 8202, 0));
    // With slide_interval 1 and no looping, the show ends by itself on the last file.
    ASSERT_TRUE(pump_until([] { return !s().single.slide_show; }, 5000));
    EXPECT_EQ(image_file_list().selected, 2);
    EXPECT_NE(title().find(L"c.bmp"), std::wstring::npos) << title();
    // Navigation is enabled again once the show has stopped.
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONENABLED, 8013, 0));
    EXPECT_TRUE(IsWindow(window));

    // Without looping nothing starts on the last file; with looping the show wraps round.
    command(8020);
    EXPECT_FALSE(s().single.slide_show);
    // With looping on, the same command now starts on the last file and wraps round to the first.
    g_shell.single_view.slide_repeat = 1;
    command(8020);
    ASSERT_TRUE(s().single.slide_show);
    ASSERT_TRUE(pump_until([] { return image_file_list().selected == 0; }, 3000));
    EXPECT_TRUE(s().single.slide_show);
    // Any key stops the show without running that key's command.
    PostMessageW(window, WM_KEYDOWN, VK_RIGHT, 0);
    pump_for(30);
    EXPECT_FALSE(s().single.slide_show);
    // The selection stays at 0, so the right arrow key did not step to the next file.
    EXPECT_EQ(image_file_list().selected, 0);
    EXPECT_TRUE(g_boxes.empty());
}

// A show over a single file does not start, even with looping on.
TEST_F(SingleViewWin, SlideShowOverOneFileDoesNotStart) {
    const std::u16string folder = folder_of({{"only.bmp", bmp_file(30, 20, 1)}});
    ASSERT_NE(open(folder + u"\\only.bmp", 0), nullptr);
    g_shell.single_view.slide_repeat = 1;
    command(8020);
    EXPECT_FALSE(s().single.slide_show);
}

// Checks that an animated GIF plays its loops and ends on the view's own bitmap.
TEST_F(SingleViewWin, GifPlaysItsLoopsAndEndsOnItsOwnBitmap) {
    const std::u16string folder =
        folder_of({{"a_once.gif", animated_gif(3, 1)}, {"b_loop.gif", animated_gif(3, 0)}});
    ASSERT_NE(open(folder + u"\\a_once.gif", 0), nullptr);
    // The three-frame GIF is recognised as animated.
    ASSERT_TRUE(s().animation.animated);
    int32_t highest = 0;
    // Tracks the highest frame index seen. It stops once at least one frame has advanced and the
    // memory DC holds the view's own bitmap again, which ends a play that runs once.
    const bool ended = pump_until(
        [&] {
            highest = std::max(highest, s().animation.current_frame);
            return GetCurrentObject(s().memory_dc, OBJ_BITMAP) == s().bitmap && highest > 0;
        },
        3000);
    EXPECT_TRUE(ended);
    // Three frames give indices 0 to 2, so 2 shows each frame was reached.
    EXPECT_EQ(highest, 2) << "every frame was shown";
    pump_for(200);
    EXPECT_EQ(GetCurrentObject(s().memory_dc, OBJ_BITMAP), s().bitmap) << "playback stays ended";

    // The next file in the folder is the endlessly looping GIF.
    command(8013);
    ASSERT_TRUE(s().animation.animated);
    int wraps = 0;
    int32_t last = 0;
    pump_until(
        [&] {
            // A frame index lower than the one before marks a wrap back to the start. Two wraps
            // show that a loop count of 0 keeps playing.
            if (s().animation.current_frame < last) ++wraps;
            last = s().animation.current_frame;
            return wraps >= 2;
        },
        3000);
    EXPECT_GE(wraps, 2) << "loop count 0 plays on";
}

// Checks that turning the display swaps the shown size without adding anything to the edit
// history.
TEST_F(SingleViewWin, TurningTheDisplayKeepsNoHistory) {
    const std::u16string folder = folder_of({{"a.bmp", bmp_file(30, 20, 1)}});
    ASSERT_NE(open(folder + u"\\a.bmp", 0), nullptr);
    // The 30 x 20 image becomes 20 x 30, and the second command turns it back.
    command(8101);
    EXPECT_EQ(s().image.width, 20);
    EXPECT_EQ(s().image.height, 30);
    command(8100);
    EXPECT_EQ(s().image.width, 30);
    // Display turns are not edits, so the history stays empty.
    EXPECT_EQ(s().history.step_count(), 0);
    EXPECT_NE(title().find(L"a.bmp"), std::wstring::npos) << "the file is still the one on show";
}

// The edit tools' fixed turns stand in here through the one-shot table: a 90-degree clockwise
// turn and a top-bottom flip of the 24-bit image, committed as a tool's result.
bool turn_or_flip_at_once(int32_t command) {
    // Command 8414 turns; the other registered id, 8418, flips. A turn swaps width and height: 30
    // x 20 becomes 20 x 30.
    EditState& e = g_edit_state;
    const bool turn = command == 8414;
    const int32_t width = turn ? e.image.height : e.image.width;
    const int32_t height = turn ? e.image.width : e.image.height;
    void* pixels = nullptr;
    // A fresh 24-bit DIB of the result's size. If creating it fails, the one-shot reports false
    // and changes nothing.
    HBITMAP bitmap = create_dib(width, height, 24, nullptr, &pixels);
    if (!bitmap) return false;
    // Source size and pixels of the image on show, paired with the destination pixels just
    // created.
    const DibPair pair{e.image.width, e.image.height, e.bits, static_cast<uint8_t*>(pixels)};
    if (!rotate_flip_pixels(pair, turn ? kRotate90 : kFlipRows, 24)) {
        // The new bitmap is deleted when the pixel operation fails, so no handle is left behind.
        DeleteObject(bitmap);
        return false;
    }
    // A 40-byte header, the size of BITMAPINFOHEADER, describing the new 24-bit image.
    LoadedImage result = {};
    result.info.size = 40;
    result.info.width = width;
    result.info.height = height;
    result.info.planes = 1;
    result.info.bit_count = 24;
    result.pixels = static_cast<uint8_t*>(pixels);
    // The bitmap and its pixels go to the committed result, so this function does not delete them
    // on success.
    result.bitmap = reinterpret_cast<OsHandle>(bitmap);
    result.source_bits = 24;
    // The second argument and the label are passed to commit_tool_result as given. The test then
    // expects two history steps after a turn or flip.
    return commit_tool_result(result, true, turn ? u"90度回転" : u"上下反転");
}

// One pixel {B, G, R} of a bottom-up 24-bit image, counted from the top-left corner.
std::vector<uint8_t> pixel_at(const uint8_t* rows, int width, int height, int x, int y) {
    // Rows are padded to four bytes. Row y from the top is stored at height - 1 - y. For a 30 x 20
    // image the stride is 92, so pixel (0, 0) starts at 19 * 92 = 1748.
    const int stride = (width * 3 + 3) / 4 * 4;
    const uint8_t* p = rows + (height - 1 - y) * stride + x * 3;
    return {p[0], p[1], p[2]};
}

// Presses the keys in order and releases them in reverse, all in one SendInput call. {Ctrl, Shift,
// F2} gives Ctrl down, Shift down, F2 down, then F2, Shift and Ctrl up. The input goes to the
// foreground window, which is why the caller first makes the view the foreground.
void press_keys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> input;
    for (WORD key : keys) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = key;
        input.push_back(i);
    }
    // Walks the list backwards, so the last key pressed is the first one released.
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = *--it;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        input.push_back(i);
    }
    SendInput(UINT(input.size()), input.data(), sizeof(INPUT));
}

// Where a pixel (x, y) of the image on show comes from in the 30 x 20 file, from the top-left.
POINT turned_right(int x, int y) {
    // For the 90-degree clockwise turn of the 30 x 20 file into 20 x 30, shown pixel (x, y) comes
    // from (y, 19 - x). Shown (0, 0) comes from (0, 19), the file's bottom-left corner.
    return POINT{y, 19 - x};
}
POINT flipped(int x, int y) {
    // A top-bottom flip keeps x and mirrors y across the 20 rows.
    return POINT{x, 19 - y};
}
POINT unchanged(int x, int y) {
    // Also marks the cases where nothing should change: the test compares against this function to
    // expect an empty history.
    return POINT{x, y};
}

// The histogram one-shot's run as the view makes it: whether the file list was disabled then.
int g_histogram_runs = 0;
// True when the file list window existed and was disabled at the moment the histogram ran.
bool g_histogram_list_disabled = false;
// Counts each run and samples the list's state while the one-shot runs. Returning false commits
// nothing, so the image stays as it was.
bool record_histogram(int32_t) {
    ++g_histogram_runs;
    HWND list = g_edit_state.file_list_window;
    g_histogram_list_disabled = list && !IsWindowEnabled(list);
    return false;
}

// A key of the image-window key table in the settings file runs the edit tools' fixed turn or
// flip in the single view: the view shows the new image in a window fitted to it and its size
// in the title. A program without the operation does nothing on that key. The histogram's key
// runs the histogram with the file list disabled meanwhile.
TEST_F(SingleViewWin, KeysBoundToTheFixedTurnsAndFlipsTurnTheShownImage) {
    // Ctrl+Shift+F2 turns, Ctrl+Shift+F3 flips, Ctrl+Shift+F4 shows the histogram.
    ASSERT_TRUE(load_view_keys_from_file("turn-keys.ini",
                                         {{0x0D, VK_F2, 8414}, {0x0D, VK_F3, 8418}, {0x0D, VK_F4, 8310}}));
    // The file's bytes are kept, so the expected pixels can be read from the original after its
    // 54-byte header.
    const Bytes file = bmp_file(30, 20, 7);
    const std::u16string folder = folder_of({{"a.bmp", file}});
    const uint8_t* original = file.data() + 54;
    struct Case {
        const char* name;
        bool available;
        WORD key;
        int width, height;
        POINT (*source)(int x, int y);
        const wchar_t* size_text;
        int histogram_runs;
    } const cases[] = {
        {"turn", true, VK_F2, 20, 30, turned_right, L"( 20x30  24bit", 0},
        {"flip", true, VK_F3, 30, 20, flipped, L"( 30x20  24bit", 0},
        {"no turn in the program", false, VK_F2, 30, 20, unchanged, L"( 30x20  24bit", 0},
        {"histogram", true, VK_F4, 30, 20, unchanged, L"( 30x20  24bit", 1},
    };
    // Each case opens a fresh view on its own thread, presses one bound key, and checks the image,
    // the history, the title and the histogram's runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering null makes the operation absent, so its key must do nothing.
        register_edit_one_shot(8414, c.available ? turn_or_flip_at_once : nullptr);
        register_edit_one_shot(8418, c.available ? turn_or_flip_at_once : nullptr);
        // The histogram's one-shot is registered again in each case.
        register_edit_one_shot(8310, record_histogram);
        g_histogram_runs = 0;
        g_histogram_list_disabled = false;
        set_handover_text(folder + u"\\a.bmp");
        unsigned id = 0;
        // The view runs on its own thread, so this thread only pumps and watches through the
        // shared state.
        HANDLE thread = start_single_view_thread(kViewStartWindow, &id);
        ASSERT_NE(thread, nullptr);
        HWND view = current_single_view();
        ASSERT_NE(view, nullptr);
        // The key must not be pressed before the image is loaded and the window visible.
        ASSERT_TRUE(pump_until([&] { return edit_image_loaded() && IsWindowVisible(view); }, 5000));
        // SendInput reaches only the foreground window, so the test waits until the view really is
        // the foreground.
        SetForegroundWindow(view);
        ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == view; }, 5000));
        // Zoom before the keys, compared against after the PageUp below.
        const int32_t zoom = s().view.zoom;
        press_keys({VK_CONTROL, VK_SHIFT, c.key});
        // PageUp zooms in: once it has, the key before it has been handled too.
        press_keys({VK_PRIOR});
        EXPECT_TRUE(pump_until([&] { return s().view.zoom != zoom; }, 5000));
        EXPECT_EQ(s().image.width, c.width);
        EXPECT_EQ(s().image.height, c.height);
        const bool changed = c.source != unchanged;
        // A turn or flip records two steps; an unchanged image records none.
        EXPECT_EQ(s().history.step_count(), changed ? 2 : 0) << "the image before it and the change";
        const uint8_t* shown = s().bits;
        ASSERT_NE(shown, nullptr);
        // The memory DC must hold the committed bitmap, not the one shown before.
        EXPECT_EQ(GetCurrentObject(s().memory_dc, OBJ_BITMAP), s().bitmap) << "the view shows the new image";
        // Every pixel is compared with the one the mapping names in the original. The first
        // mismatch stops the loop and reports its coordinates.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const POINT from = c.source(x, y);
                ASSERT_EQ(pixel_at(shown, c.width, c.height, x, y),
                          pixel_at(original, 30, 20, from.x, from.y))
                    << x << "," << y;
            }
        wchar_t text[512] = {};
        GetWindowTextW(view, text, 512);
        EXPECT_NE(std::wstring(text).find(c.size_text), std::wstring::npos) << text;
        EXPECT_NE(std::wstring(text).find(L"a.bmp"), std::wstring::npos) << text;
        EXPECT_EQ(g_histogram_runs, c.histogram_runs);
        EXPECT_EQ(g_histogram_list_disabled, c.histogram_runs > 0);
        // Posted, not sent, because the window belongs to the view's thread. The thread must then
        // end within five seconds.
        PostMessageW(view, WM_COMMAND, WPARAM(8202), 0);
        EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        CloseHandle(thread);
        pump_for(20);
    }
    // Restores the default keys and forgets the settings file, so later tests do not see the keys
    // loaded here.
    fill_default_view_keys(g_shell.view_keys.entries);
    g_shell.view_accelerators.reset();
    g_shell.settings_read.single_view = false;
    g_shell.settings_path[0] = 0;
}

// Checks which inputs close the view without a hand-over, and that the hand-over command only
// restores a minimised view.
TEST_F(SingleViewWin, WaysToCloseAndTheMinimisedHandOver) {
    // Set for the delete case and reset after the loop.
    g_shell.main_settings.delete_silently = 1;
    struct Case {
        const char* name;
        UINT message;
        WPARAM wparam;
        bool closes;
    };
    // A plain double click closes, one with Ctrl held does not, and deleting the only file leaves
    // nothing to show and closes.
    const Case cases[] = {
        {"double-click", WM_LBUTTONDBLCLK, MK_LBUTTON, true},
        {"double-click with Ctrl", WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, false},
        {"delete the only file", WM_COMMAND, 8050, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string folder = folder_of({{"only.bmp", bmp_file(30, 20, 1)}});
        HWND window = open(folder + u"\\only.bmp", 0);
        ASSERT_NE(window, nullptr);
        // Posted at client point 10, 10. The WM_COMMAND case carries the id in wParam.
        PostMessageW(window, c.message, c.wparam, at(10, 10));
        // In the case that does not close, this wait simply runs out.
        pump_until([&] { return !IsWindow(window); }, 1500);
        EXPECT_EQ(!IsWindow(window), c.closes);
        // None of these closings hands a path over.
        EXPECT_TRUE(handover_text().empty());
        // Closes the view left open by the Ctrl case before the next case opens another.
        close_view();
    }
    g_shell.main_settings.delete_silently = 0;

    // 8201 from a minimised view only restores it.
    const std::u16string folder = folder_of({{"a.bmp", bmp_file(30, 20, 1)}});
    HWND window = open(folder + u"\\a.bmp", 0);
    ASSERT_NE(window, nullptr);
    // The view has to be minimised first, as IsIconic then confirms.
    command(8203);
    ASSERT_TRUE(IsIconic(window));
    command(8201);
    pump_for(100);
    // The window survives, is restored, and hands nothing over.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(handover_text().empty());
}

// A 24-bit DIB section of width x height whose bytes follow `seed`, and its rows.
HBITMAP dib(int width, int height, int seed, uint8_t** rows) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *rows = static_cast<uint8_t*>(pixels);
    const int stride = (width * 3 + 3) / 4 * 4;
    for (int i = 0; i < stride * height; ++i) (*rows)[i] = uint8_t(i * 5 + seed);
    return bitmap;
}

// Checks that DisplayCopy paints the same bytes as painting the pane directly, and that it follows
// a change of bitmap but not a change of pixels until it is invalidated.
TEST(SingleViewDisplayCopy, PaintsWhatTheDirectStretchPaintsAndFollowsTheBitmap) {
    // A 97 x 61 image in a 50 x 40 client needs a zoom below 100 %, so both paths really stretch.
    constexpr int kImageW = 97, kImageH = 61, kClientW = 50, kClientH = 40;
    HDC screen = GetDC(nullptr);
    HDC image_dc = CreateCompatibleDC(screen);
    HDC target_dc = CreateCompatibleDC(screen);
    uint8_t *first_rows = nullptr, *second_rows = nullptr, *target_rows = nullptr;
    HBITMAP first = dib(kImageW, kImageH, 1, &first_rows);
    HBITMAP second = dib(kImageW, kImageH, 77, &second_rows);
    HBITMAP target = dib(kClientW, kClientH, 0, &target_rows);
    HGDIOBJ old_image = SelectObject(image_dc, first);
    HGDIOBJ old_target = SelectObject(target_dc, target);
    ViewGeometry view;
    view.image_width = kImageW;
    view.image_height = kImageH;
    view.client_width = kClientW;
    view.client_height = kClientH;
    view.zoom = kZoomActualSize;
    // The fitted zoom for this client replaces the actual-size zoom set above, as the assertion
    // below requires.
    compute_fit_zoom(view, kClientW, kImageH, kImageW, kClientH);
    view.centre_x = kImageW / 2;
    view.centre_y = kImageH / 2;
    update_view_rects(view);
    ASSERT_LT(view.zoom, kZoomActualSize);
    const RECT client = {0, 0, kClientW, kClientH};
    HBRUSH brush = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    // Each target row is 150 bytes padded to 152, so 152 * 40 = 6080 bytes.
    const int bytes = (kClientW * 3 + 3) / 4 * 4 * kClientH;
    // Row padding is never painted: both sides start from the same bytes.
    auto direct = [&] {
        std::memset(target_rows, 0x5A, size_t(bytes));
        set_view_stretch_mode(target_dc, view, false);
        paint_original_pane(target_dc, client, view, image_dc, brush);
        GdiFlush();
        return std::vector<uint8_t>(target_rows, target_rows + bytes);
    };
    DisplayCopy copy;
    // The same paint done through the DisplayCopy, from target bytes reset the same way.
    auto copied = [&] {
        std::memset(target_rows, 0x5A, size_t(bytes));
        copy.paint(target_dc, client, view, image_dc, brush, false);
        GdiFlush();
        return std::vector<uint8_t>(target_rows, target_rows + bytes);
    };
    const std::vector<uint8_t> want_first = direct();
    EXPECT_EQ(copied(), want_first);
    // The second paint comes from the copy, and must still match.
    EXPECT_EQ(copied(), want_first) << "the second paint comes from the copy";
    // A different bitmap in the image DC must be noticed without an invalidation.
    SelectObject(image_dc, second);
    const std::vector<uint8_t> want_second = direct();
    ASSERT_NE(want_second, want_first);
    EXPECT_EQ(copied(), want_second) << "another bitmap in the image DC";
    // The same bitmap with other pixels: only an invalidation tells.
    std::memcpy(second_rows, first_rows, size_t((kImageW * 3 + 3) / 4 * 4 * kImageH));
    EXPECT_EQ(copied(), want_second);
    copy.invalidate();
    EXPECT_EQ(copied(), want_first);
    SelectObject(image_dc, old_image);
    SelectObject(target_dc, old_target);
    DeleteDC(image_dc);
    DeleteDC(target_dc);
    DeleteObject(first);
    DeleteObject(second);
    DeleteObject(target);
    ReleaseDC(nullptr, screen);
}

// Globals, because the lambdas installed as entry points below capture nothing.
bool g_batch_running = false;
std::wstring g_batch_folder;

// Checks that the menu's grey and check states and the keys all follow one table.
TEST_F(SingleViewWin, MenuStatesAndKeysFollowOneTable) {
    const std::u16string folder = folder_of({{"a.bmp", bmp_file(30, 20, 1)}, {"b.bmp", bmp_file(30, 20, 2)}});
    HWND window = open(folder + u"\\a.bmp", 0);
    ASSERT_NE(window, nullptr);
    HMENU popup = view_popup_menu();
    ASSERT_NE(popup, nullptr);
    // WM_INITMENU makes the view bring the popup's grey and check states up to date.
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(popup), 0);
    struct Item {
        UINT id;
        bool grey;
    };
    // Each id with whether the view greys it for this two-file folder.
    for (const Item& item : {Item{8040, true}, Item{8041, true}, Item{8060, true}, Item{8050, false},
                             Item{8320, false}, Item{8061, true}, Item{8070, false}})
        EXPECT_EQ((GetMenuState(popup, item.id, MF_BYCOMMAND) & MF_GRAYED) != 0, item.grey) << item.id;
    EXPECT_NE(GetMenuState(popup, 8214, MF_BYCOMMAND) & MF_CHECKED, 0u) << "background from the setting";
    EXPECT_EQ(GetMenuState(popup, 7310, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED)) << "no tool registered";
    int separators = 0;
    // Separators carry id 9900. Five of them match the five in the popup's layout checked in the
    // next test.
    for (int i = 0; i < GetMenuItemCount(popup); ++i)
        if (GetMenuItemID(popup, i) == 9900) ++separators;
    EXPECT_EQ(separators, 5);

    // Choosing 8213 moves the check from 8214 to 8213.
    command(8213);
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_NE(GetMenuState(popup, 8213, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(popup, 8214, MF_BYCOMMAND) & MF_CHECKED, 0u);

    // A batch conversion on the folder greys delete, and its key cannot run it either.
    g_batch_running = true;
    // The batch's input folder is this view's folder, so delete is blocked here.
    g_batch_folder = wide(folder);
    ShellEntryPoints entries;
    entries.batch_conversion_running = [] { return g_batch_running; };
    entries.batch_input_folder = [](wchar_t* out) { lstrcpynW(out, g_batch_folder.c_str(), MAX_PATH); };
    install_shell_entry_points(entries);
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_NE(GetMenuState(popup, 8050, MF_BYCOMMAND) & MF_GRAYED, 0u);
    // A high word of 1 marks the command as coming from an accelerator key. The key path is
    // refused as well.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(8050, 1), 0);
    pump_for(30);
    // The file still exists and is still on show.
    EXPECT_NE(GetFileAttributesW(wide(folder + u"\\a.bmp")), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(title().find(L"a.bmp"), std::wstring::npos);
    install_shell_entry_points(ShellEntryPoints{});
}

// The main window's side of the thread protocol: the codes it receives, in order.
std::vector<WPARAM> g_codes;
// Records wParam of each application message the view's thread sends or posts to the main window,
// in arrival order.
LRESULT CALLBACK recorder_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == kAppMessage) g_codes.push_back(wparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

// Checks that the thread reports its end to the main window and, on the hand-over command, asks it
// to open the edit window.
TEST_F(SingleViewWin, TheThreadReportsItsEndAndHandsOverToTheEditWindow) {
    const std::u16string folder = folder_of({{"a.bmp", bmp_file(30, 20, 1)}});
    WNDCLASSW wc = {};
    wc.lpfnWndProc = recorder_proc;
    wc.hInstance = g_shell.instance;
    wc.lpszClassName = L"Test_single_view_main";
    // Messages to the main window go through recorder_proc.
    RegisterClassW(&wc);
    HWND main = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                g_shell.instance, nullptr);
    ASSERT_NE(main, nullptr);
    // The view's thread reports to the window named here.
    g_shell.main_window = main;
    struct Case {
        int command;
        std::vector<WPARAM> codes;
        bool handed_over;
    };
    // Closing reports only the end. The hand-over reports the end and then the request to open the
    // edit window, and leaves the path as the handover text.
    const Case cases[] = {{8202, {kMainThreadEnded}, false},
                          {8201, {kMainThreadEnded, kMainOpenEditWindow}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        g_codes.clear();
        const std::u16string path = folder + u"\\a.bmp";
        set_handover_text(path);
        unsigned id = 0;
        HANDLE thread = start_single_view_thread(0, &id);
        ASSERT_NE(thread, nullptr);
        HWND view = current_single_view();
        ASSERT_NE(view, nullptr);
        // Gives the thread time to load before the command is posted.
        pump_for(100);
        PostMessageW(view, WM_COMMAND, WPARAM(c.command), 0);
        // The codes are sent to this thread's window, so they arrive only while it pumps.
        EXPECT_TRUE(pump_until([&] { return g_codes.size() >= c.codes.size(); }, 5000));
        EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        pump_for(50);
        CloseHandle(thread);
        EXPECT_EQ(g_codes, c.codes);
        // No view is registered once the thread has ended.
        EXPECT_EQ(current_single_view(), nullptr);
        EXPECT_EQ(handover_text(), c.handed_over ? path : std::u16string());
        // Cleared, so the next case starts with no hand-over.
        set_handover_text(u"");
    }
    g_shell.main_window = nullptr;
    DestroyWindow(main);
}

TEST_F(SingleViewWin, RightClickMenuAndBarShowEachCommandWithItsKeyFromTheSettingsFile) {
    // Ctrl+H, Shift+Delete, Alt+E (Alt never survives loading) and Ctrl+Shift+F1.
    ASSERT_TRUE(load_view_keys_from_file(
        "view-keys.ini",
        {{0x09, 'H', 8310}, {0x05, VK_DELETE, 8050}, {0x11, 'E', 8060}, {0x0D, VK_F1, 8111}}));
    const std::u16string folder =
        folder_of({{"a.bmp", bmp_file(320, 200, 1)}, {"b.bmp", bmp_file(30, 20, 2)}});
    HWND window = open(folder + u"\\a.bmp", 0);
    ASSERT_NE(window, nullptr);
    HMENU popup = view_popup_menu();
    ASSERT_NE(popup, nullptr);

    // Separator id, as the menu gives it.
    constexpr UINT kSep = 9900;
    const struct {
        UINT id;
        std::vector<std::wstring> drawn;
    } want[] = {
        {8040, drawn_line(L"右回転保存(JEPGロスレス)(&R)")},
        {8041, drawn_line(L"左回転保存(JEPGロスレス)(&L)")},
        {kSep, {}},
        {8320, drawn_line(L"コピー(クリップボード)(&C)", L"C")},
        {8050, drawn_line(L"削除(&D)", L"Shift+Delete")},
        {kSep, {}},
        {8060, drawn_line(L"コメント表示/編集(&E)...", L"E")},
        {8061, drawn_line(L"テキストデータ表示(&T)")},
        {kSep, {}},
        {8310, drawn_line(L"ヒストグラム表示(&H)", L"Ctrl+H")},
        {8311, drawn_line(L"使用色数確認(&N)")},
        {kSep, {}},
        {8070, drawn_line(L"印刷(プレビュー)(&P)...", L"Ctrl+P")},
        {kSep, {}},
        {UINT(-1), drawn_line(L"背景色(&G)")},
        {UINT(-1), drawn_line(L"ツール(&T)")},
    };
    // Measures and draws each owner-drawn item, returning its size and drawn texts.
    const std::vector<DrawnMenuItem> items = draw_menu_items(window, popup);
    ASSERT_EQ(items.size(), std::size(want));
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        // Submenu entries have no command id to compare.
        if (!items[i].submenu) {
            EXPECT_EQ(items[i].id, want[i].id);
        }
        EXPECT_EQ(items[i].separator, want[i].id == kSep);
        if (items[i].separator) continue;
        // Each drawn item must have a real size, not an empty one.
        EXPECT_GT(items[i].measured.cx, 20);
        EXPECT_GT(items[i].measured.cy, 6);
        EXPECT_EQ(items[i].drawn, want[i].drawn);
    }
    // Position 14 is the first submenu in the layout above.
    const std::vector<DrawnMenuItem> colours = draw_menu_items(window, GetSubMenu(popup, 14));
    const wchar_t* colour_texts[] = {L"白(&W)", L"ライトグレイ(&L)", L"グレイ(&G)", L"ダークグレイ(&D)",
                                     L"黒(&B)"};
    ASSERT_EQ(colours.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(colours[i].drawn, drawn_line(colour_texts[i])) << i;

    // The bar's tooltips name the same keys.
    const SingleViewState& v = s().single;
    const struct {
        UINT id;
        const wchar_t* tip;
    } tips[] = {{8000, L"ファイルリスト表示"},
                {8010, L"先頭へ (←)"},
                {8111, L"画面に合わせて表示 (Ctrl+Shift+F1)"},
                {8130, L"拡大表示 (PageUp)"},
                {8201, L"編集/保存 (Tab)"},
                {8202, L"閉じる (Esc)"}};
    // The first tooltip window of the bar answers for each button id.
    for (const auto& t : tips) EXPECT_EQ(tooltip_text(v.tooltips[0], v.toolbar, t.id), t.tip) << t.id;

    close_view();
    // Restores the default keys and forgets the settings file, as the turn test does.
    fill_default_view_keys(g_shell.view_keys.entries);
    g_shell.view_accelerators.reset();
    g_shell.settings_read.single_view = false;
    g_shell.settings_path[0] = 0;
}

// What the real right button makes of the view: the popups the view's thread opened for it, each
// closed again by the Escape key as soon as it is seen.
struct PopupWatch {
    // The view window whose popups are watched.
    HWND window = nullptr;
    // Each menu the view opened, in order.
    std::vector<HMENU> opened;
    // Set once Escape has been sent for the current popup, so each popup gets one Escape.
    bool escape_pressed = false;
};
PopupWatch g_popup_watch;

// A call-window-procedure hook sees every message sent to windows of this thread. WM_INITMENUPOPUP
// carries the menu being opened, and each new one arms another Escape.
LRESULT CALLBACK watch_popups(int code, WPARAM wparam, LPARAM lparam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && sent->hwnd == g_popup_watch.window && sent->message == WM_INITMENUPOPUP) {
        g_popup_watch.opened.push_back(reinterpret_cast<HMENU>(sent->wParam));
        g_popup_watch.escape_pressed = false;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// A thread timer that fires inside the popup's loop too. It sends one Escape key press and release
// for each popup seen, then waits for the next.
void CALLBACK escape_open_popup(HWND, UINT, UINT_PTR, DWORD) {
    if (g_popup_watch.opened.empty() || g_popup_watch.escape_pressed) return;
    g_popup_watch.escape_pressed = true;
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// Presses and releases the real right button at a screen point, as the user's mouse would.
void right_click_at(POINT p) {
    // Absolute mouse input is normalised to 0 to 65535 across the screen. On a screen 1024 pixels
    // wide, x 512 gives (512 * 65535 + 512) / 1023 = 32800.
    INPUT input[3] = {};
    for (INPUT& i : input) i.type = INPUT_MOUSE;
    input[0].mi.dx =
        LONG((p.x * 65535 + GetSystemMetrics(SM_CXSCREEN) / 2) / (GetSystemMetrics(SM_CXSCREEN) - 1));
    input[0].mi.dy =
        LONG((p.y * 65535 + GetSystemMetrics(SM_CYSCREEN) / 2) / (GetSystemMetrics(SM_CYSCREEN) - 1));
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input[1].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    input[2].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    SendInput(3, input, sizeof(INPUT));
}

// Checks that the real right button opens the view's popup again after Escape closed it, in both
// modes.
TEST_F(SingleViewWin, TheRealRightButtonOpensThePopupAgainAfterEscapeInBothModes) {
    const std::u16string folder =
        folder_of({{"a.bmp", bmp_file(320, 200, 1)}, {"b.bmp", bmp_file(30, 20, 2)}});
    // The view runs on this thread through open(), so a hook on this thread sees its messages.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, watch_popups, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // Timers still fire inside the popup's own message loop.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, escape_open_popup);
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        HWND window = open(folder + u"\\a.bmp", mode);
        ASSERT_NE(window, nullptr);
        // Topmost and foreground, so the real mouse presses reach the view and not another window.
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(window);
        pump_for(100);
        // Watches only this view, with no popups counted yet.
        g_popup_watch = PopupWatch{window, {}, false};
        RECT client;
        GetClientRect(window, &client);
        // A second click after the first popup was closed with Escape opens it again; a freshly
        // shown window on the X server may miss the very first press, which is pressed again.
        for (int click = 1; click <= 2; ++click) {
            SCOPED_TRACE(click);
            // Each click lands at a slightly different point near the middle of the client.
            POINT p = {client.right / 2 + click * 5, client.bottom / 2 + click * 5};
            ClientToScreen(window, &p);
            const size_t before = g_popup_watch.opened.size();
            // Up to three tries, each waiting one second for a new popup.
            for (int attempt = 0; attempt < 3 && g_popup_watch.opened.size() == before; ++attempt) {
                right_click_at(p);
                pump_until([&] { return g_popup_watch.opened.size() > before; }, 1000);
            }
            ASSERT_EQ(g_popup_watch.opened.size(), before + 1);
            EXPECT_EQ(g_popup_watch.opened.back(), view_popup_menu());
            // The popup's loop has ended (Escape) and the view is no longer in a drag.
            pump_for(100);
            // Closing the popup leaves no drag started by the right button press.
            EXPECT_EQ(s().view.drag_mode, kDragNone);
            EXPECT_NE(GetCapture(), window);
        }
        EXPECT_TRUE(IsWindow(window)) << "Escape closed the popup, not the view";
        close_view();
    }
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);
    g_popup_watch = PopupWatch{};
}

TEST_F(SingleViewWin, HelpDialogsOpenWithTheirTextsAtStartAndFromTheMainHelpMenu) {
    // The runner records each help dialog with its texts instead of showing it.
    const ModalDialogRunner previous = set_modal_dialog_runner(read_help_dialog);
    g_help_dialogs.clear();
    // Flags 1 and 3 make the view's help and the slide show's help open at start.
    g_shell.main_settings.help_at_start[1] = 1;
    g_shell.main_settings.help_at_start[3] = 1;
    const std::u16string folder = folder_of({{"a.bmp", bmp_file(32, 20, 1)}, {"b.bmp", bmp_file(30, 20, 2)}});
    HWND window = open(folder + u"\\a.bmp", 0);
    ASSERT_NE(window, nullptr);
    // Starting the slide show opens the second help dialog.
    command(8020);
    pump_until([] { return g_help_dialogs.size() >= 2; }, 2000);
    stop_slide_show();
    close_view();
    set_modal_dialog_runner(previous);

    ASSERT_EQ(g_help_dialogs.size(), 2u);
    expect_help_dialog(g_help_dialogs[0], 6750, L"主なマウス操作 (シングルビュー)",
                       {{6753, L"ウィンドウ上端にポインタ移動\t= ツールバー表示"},
                        {6754, L"ウィンドウを右ボタンでクリック\t= メニュー表示"},
                        {6755, L"ウィンドウを右ボタンでドラッグ\t= スクロール"},
                        {6756, L"ホイールクリック/ホイール回転\t= ズーミング"},
                        {6757, L"ウィンドウをダブルクリック\t= 閉じる"},
                        {6758, L"ウィンドウを左右同時クリック\t= 編集/保存"},
                        {6759, L"※ウィンドウモード、全画面モード共通の操作です。"},
                        {6751, L"起動時に操作説明を表示しない"},
                        {IDOK, L"OK"}});
    expect_help_dialog(g_help_dialogs[1], 6780, L"スライドショー操作",
                       {{6783, L"マウスクリック/キー操作で、スライドショーが停止します。"},
                        {6784, L"停止後は、ダブルクリックまたは「Esc」キーで閉じます。"},
                        {6785, L"※操作方法は、シングルビューと同等です。"},
                        {6781, L"起動時に操作説明を表示しない"},
                        {IDOK, L"OK"}});
    // Confirmed with the box unticked: both go on showing at start.
    EXPECT_EQ(g_shell.main_settings.help_at_start[1], 1);
    EXPECT_EQ(g_shell.main_settings.help_at_start[3], 1);

    // The main window's help menu reaches the same two dialogs.
    ShellEntryPoints table;
    fill_single_view_entry_points(&table);
    // The main window reaches the same two dialog procedures through this table.
    EXPECT_EQ(table.view_help_dialog_proc, &view_help_dialog_proc);
    EXPECT_EQ(table.slide_show_help_dialog_proc, &slide_show_help_dialog_proc);
}

// What a desktop's window manager does around a first-use sheet, played on a display without
// one: it hands the focus to the main window just as the view shows, offers the view the focus
// a moment later, and gives the focus back to the main window when the sheet closes. The view's
// thread records what it meets.
struct SheetActivation {
    // The window that takes the focus while the view shows and when the sheet closes.
    HWND main = nullptr;
    // Set once the hook has moved the focus, so it moves only once.
    bool focus_taken = false;
    // Dialog id of the sheet that opened, or 0 while none has opened.
    int sheet = 0;
    // The sheet's owner as Windows reports it.
    HWND sheet_owner = nullptr;
    // The foreground window at the moment the sheet opened.
    HWND foreground_at_open = nullptr;
    // Set when the sheet has closed and the main window has been given the focus.
    bool sheet_closed = false;
};
SheetActivation g_sheet;

// Runs on the view's thread. The first WM_SETTEXT to a visible view window moves the foreground to
// the main window, once, as a window manager might as the view appears.
LRESULT CALLBACK take_focus_as_the_view_shows(int code, WPARAM wparam, LPARAM lparam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    wchar_t name[32] = {};
    if (code == HC_ACTION) GetClassNameW(sent->hwnd, name, 32);
    // The title is set once the view shows, after the view took the foreground itself.
    if (code == HC_ACTION && lstrcmpW(name, kViewWindowClassName) == 0 && sent->message == WM_SETTEXT &&
        IsWindowVisible(sent->hwnd) && !g_sheet.focus_taken) {
        g_sheet.focus_taken = true;
        SetForegroundWindow(g_sheet.main);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Stands in for the modal run. It records the foreground at open, makes the sheet modeless,
// records its owner, confirms it with OK and destroys it, then gives the foreground to the main
// window. It returns -1 when the sheet cannot be created.
INT_PTR run_sheet_under_a_manager(HWND owner, int dialog_id, DLGPROC procedure, LPARAM parameter) {
    g_sheet.foreground_at_open = GetForegroundWindow();
    HWND sheet = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialog_id), owner, procedure,
                                    parameter);
    if (!sheet) return -1;
    g_sheet.sheet = dialog_id;
    g_sheet.sheet_owner = GetWindow(sheet, GW_OWNER);
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    DestroyWindow(sheet);
    SetForegroundWindow(g_sheet.main);
    g_sheet.sheet_closed = true;
    return IDOK;
}

// The hook is installed on the view's own thread before the view runs, so it sees the view's
// messages from the start. It is removed after the view ends.
unsigned __stdcall watched_view_thread(void* start_mode) {
    HHOOK hook =
        SetWindowsHookExW(WH_CALLWNDPROC, take_focus_as_the_view_shows, nullptr, GetCurrentThreadId());
    view_window_thread(start_mode);
    if (hook) UnhookWindowsHookEx(hook);
    return 0;
}

// The view's first-use sheets open only once the view has taken the activation offered to it,
// are owned by the view, and leave the view the foreground window when they close, whichever
// window was activated as they went.
TEST_F(SingleViewWin, FirstUseSheetsOpenOverTheActiveViewAndGiveTheActivationBack) {
    const std::u16string folder = folder_of({{"a.bmp", bmp_file(32, 20, 1)}, {"b.bmp", bmp_file(30, 20, 2)}});
    // A visible window playing the main window, which takes the focus away.
    HWND main = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                nullptr, nullptr, g_shell.instance, nullptr);
    ASSERT_NE(main, nullptr);
    const ModalDialogRunner previous = set_modal_dialog_runner(run_sheet_under_a_manager);
    struct Case {
        const char* what;
        int32_t start_mode;
        int help_flag;
        int sheet;
    } const cases[] = {
        {"single view", kViewStartWindow, 1, 6750},
        {"slide show from the main window", kViewStartSlideShow, 3, 6780},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this case's help flag is set, so exactly one sheet opens.
        for (int32_t& flag : g_shell.main_settings.help_at_start) flag = 0;
        g_shell.main_settings.help_at_start[c.help_flag] = 1;
        SetForegroundWindow(main);
        ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == main; }, 5000));
        g_sheet = SheetActivation{};
        g_sheet.main = main;
        set_handover_text(folder + u"\\a.bmp");
        // Started directly rather than through start_single_view_thread, so the watching hook runs
        // on the view's thread.
        HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(
            nullptr, 0, watched_view_thread, reinterpret_cast<void*>(INT_PTR(c.start_mode)), 0, nullptr));
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(pump_until([] { return current_single_view() != nullptr; }, 5000));
        HWND view = current_single_view();
        // The manager's focus goes to the main window as the view shows; its offer to the view
        // comes a moment later, and is lost when the view is disabled under its sheet by then.
        EXPECT_TRUE(pump_until([] { return g_sheet.focus_taken || g_sheet.sheet != 0; }, 5000));
        pump_for(150);
        // The focus is offered to the view only while no sheet has opened yet.
        if (g_sheet.sheet == 0) SetForegroundWindow(view);
        EXPECT_TRUE(pump_until([] { return g_sheet.sheet_closed; }, 5000));
        EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == view; }, 5000));
        EXPECT_EQ(g_sheet.sheet, c.sheet);
        EXPECT_EQ(g_sheet.sheet_owner, view);
        // The foreground at open shows that the sheet waited for the view's activation.
        EXPECT_EQ(g_sheet.foreground_at_open, view) << "the sheet waited for the view's activation";
        pump_for(50);
        EXPECT_EQ(GetForegroundWindow(), view) << "the view stays active after the sheet";
        PostMessageW(view, WM_COMMAND, WPARAM(8202), 0);
        EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        CloseHandle(thread);
        pump_for(20);
    }
    set_modal_dialog_runner(previous);
    DestroyWindow(main);
}

// Checks the program's cursors: ids 120 to 134, plus 150 and 153.
TEST(ImageWindowCursors, PanMoveAndRotationCursorsLoadFromTheProgram) {
    std::vector<int> ids;
    for (int id = 120; id <= 134; ++id) ids.push_back(id);
    ids.push_back(150);
    ids.push_back(153);
    for (int id : ids) {
        // LR_SHARED returns a shared cursor, which is not destroyed here.
        HANDLE cursor = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_CURSOR, 0, 0,
                                   LR_DEFAULTSIZE | LR_SHARED);
        ASSERT_NE(cursor, nullptr) << id;
        ICONINFO info = {};
        // GetIconInfo creates mask and colour bitmaps that the caller must delete, as is done
        // below.
        ASSERT_TRUE(GetIconInfo(static_cast<HCURSOR>(cursor), &info)) << id;
        // Each cursor points from its middle: the pan marks and the rotation pivot.
        EXPECT_FALSE(info.fIcon) << id;
        EXPECT_EQ(info.xHotspot, 16u) << id;
        EXPECT_EQ(info.yHotspot, 16u) << id;
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    }
}

}  // namespace
