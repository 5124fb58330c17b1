// Drives the running edit window from the test thread the way a user does: the image window
// is opened from a thumbnail view's entry on a file the test wrote, on the window's own thread;
// commands go to the frame, values into the panel's controls (WM_SETTEXT, trackbar scrolls,
// button clicks, mouse messages), and the test waits on the open tool's completed generation
// (never on time). Message boxes, the save dialog and the colour chooser are answered through
// their replaceable routines.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagewin/tool_host.h"

// An uncompressed bottom-up BMP as the harness writes and reads it.
struct HarnessBitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 24;             // 8 or 24
    std::vector<uint8_t> palette;  // 1024 bytes B, G, R, 0 for 8 bits
    std::vector<uint8_t> rows;     // bottom row first, each padded to 4 bytes

    int64_t stride() const { return (int64_t(width) * bits / 8 + 3) / 4 * 4; }
};

// A 24-bit ramp: every channel differs along x and y, and widths that are not a multiple of 4
// leave padding in each row.
HarnessBitmap harness_ramp24(int32_t width, int32_t height);
// An 8-bit image over a 256-entry palette of spread colours, index = (x + 3y) mod 256.
HarnessBitmap harness_palette8(int32_t width, int32_t height);
std::vector<uint8_t> harness_bmp_bytes(const HarnessBitmap& image);
// False when the file is not an uncompressed 8- or 24-bit BMP.
bool harness_read_bmp(const std::wstring& path, HarnessBitmap* out);

// The Unix name of a Windows path under Wine ("" when there is none).
std::string harness_unix_path(const std::wstring& path);
// Runs a shell command line beside Wine (no double quotes in it) and tells whether it ran to its
// end with status 0; reference programs nobody here wrote (djpeg, jpegtran) run this way.
bool harness_run_unix(const std::string& command);

class EditToolHarness : public ::testing::Test {
public:
    // Boxes shown, in order (any thread); the answer every box gets.
    static std::vector<std::wstring> boxes;
    static int box_answer;
    // The colour the chooser answers with (R, G, B); false makes it a cancel.
    static bool chooser_accepts;
    static uint8_t chooser_rgb[3];
    static int chooser_calls;
    // The owner the last chooser was shown for, and a check run while it shows (null: none).
    static HWND chooser_owner;
    static void (*chooser_probe)();

protected:
    void SetUp() override;
    void TearDown() override;

    // The tools of the table the edit window runs with, given the program's rows without
    // operations; the default registers none.
    virtual void fill_tools(EditToolTable* tools);

    // ---- The file and the window ----

    // Writes `image` as `name` into the test's own folder; its full path.
    std::wstring write_fixture(const std::wstring& name, const HarnessBitmap& image);
    // Opens the file in the edit window from the first view (action 2) and waits for the load.
    bool open_in_edit_window(const std::wstring& name);
    // Opens the file in the single view in a window from the first view (action 0) and waits
    // until it shows the file; the view's window is then current_image_window() of the shell.
    bool open_in_single_view(const std::wstring& name);
    // Closes the image window shown (leaving its changes) and waits until its thread has ended
    // and the main window has let its handle go; false when that did not come in time.
    bool end_image_window();
    HWND frame() const;
    // Waits until the edit window's thread has handled everything sent so far.
    void sync() const;

    // ---- Commands and panel controls ----

    // WM_COMMAND to the frame, handled before this returns.
    void command(int id) const;
    // WM_COMMAND posted (commands that show a modal dialog or box).
    void post_command(int id) const;
    // A command chosen the way a user reaches it: the tool-group button of its drop-down menu
    // (kEditMenuEdit ... kEditMenuProcess of edit_menus.h; the pane's context menu otherwise)
    // must be live, the menu's item present and not greyed once the menu loop has set its
    // states; then its WM_COMMAND, handled (or only posted, for a command that shows a modal
    // dialog). False, and nothing sent, when the user could not have chosen it.
    bool menu_command(int menu, int id, bool post = false) const;
    HWND option_bar() const;
    HWND panel_item(int id) const;
    // The edit's text replaced (its EN_UPDATE runs on the window's thread).
    void set_field(int id, int32_t value) const;
    void set_field_text(int id, const wchar_t* text) const;
    int32_t field_value(int id) const;
    std::wstring item_text(int id) const;
    // An edit's focus notification (EN_SETFOCUS, EN_KILLFOCUS) as the edit sends it.
    void field_notification(int id, WORD code) const;
    // A trackbar moved to `position` and its scroll sent to the bar as the trackbar sends it.
    void scroll_trackbar(int id, int32_t position, WORD code = TB_THUMBTRACK) const;
    // A button clicked (BM_CLICK: a check box toggles, a radio is checked).
    void click(int id) const;
    // The keyboard's focus in a panel control as a click into it leaves it: the edit window in
    // front and the control focused on the window's own thread.
    void focus_field(int id) const;
    // A key pressed and released through the system's input (SendInput), with Shift held when
    // asked; the window with the focus takes it in its own time.
    static void press_key(WORD key, bool shift = false);
    // `text` (digits, '-' and '.') typed key by key into the field after its whole text was
    // selected with End and Shift+Home; true once the field shows it with the caret after it.
    bool type_into(int id, const std::wstring& text) const;
    // The field's caret: the end of its selection.
    int32_t caret(int id) const;
    // While held, the mouse messages that reach `window` through its thread's queue are
    // dropped there, and only the messages the test sends drive it. The window system queues
    // moves of its own at the real pointer (a window shown or moved under it, a capture ended,
    // an X event that arrives late on a busy machine): inside a drag such a move becomes the
    // drag's end point, a pixel the test never dragged over.
    static void hold_off_real_mouse(HWND window);
    static void let_real_mouse_in();
    // Moves of the real pointer dropped so far, over the whole run.
    static int real_mouse_moves_held_off();
    bool checked(int id) const;
    bool enabled(int id) const;

    // ---- Waiting ----

    // Pumps this thread's messages until `done` or the deadline.
    static bool pump_until(const std::function<bool()>& done, DWORD timeout_ms = 10000);
    // The preview shows the newest values: every request was computed.
    static bool wait_preview(DWORD timeout_ms = 10000);

    // ---- Reading back ----

    // The current image's rows (and palette for 8 bits), after sync.
    HarnessBitmap current_image() const;
    // The bitmap the edited pane shows while a tool is open.
    HarnessBitmap preview_image() const;
    std::vector<std::u16string> history_names() const;
    std::wstring caption() const;

    // ---- Saving ----

    // 上書き保存 (command 8032) as BMP at the image's depth; true when the file was rewritten.
    bool save_over();
    // 名前を付けて保存 (command 8031) to `path` as BMP, answered through the save dialog routine.
    bool save_as(const std::wstring& path);

    std::wstring folder_;
    std::vector<std::wstring> names_;

private:
    EditToolTable tools_;
    void* previous_box_hook_ = nullptr;
    void* previous_save_dialog_ = nullptr;
    void* previous_chooser_ = nullptr;
    std::vector<uint8_t> entries_;  // FileEntry records of the first view
};
