/*
 * Runs the program's real edit window inside the test process, on its own image thread, and gives
 * gtest fixtures the means to drive it. SetUp registers the window classes, installs the tool
 * table and shell entry points, and creates a never-shown main window. It also swaps the message
 * box, save dialog and colour chooser for recorders, which TearDown restores after closing the
 * image window. Tests write BMP fixtures into a scratch folder for each test, open one through the
 * shell, and then send commands and panel messages. They wait with pump_until, which keeps this
 * thread's queue moving, and read back the committed image, the preview DIB and the undo names
 * from g_edit_state after a sync. BMP writers and a reader, and a way to run a Unix shell command
 * under Wine, sit alongside.
 */
#include "tests/tools/tool_test_harness.h"

#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "common/win/app_messages.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_menus.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/save_dialog.h"
#include "imagewin/single_view.h"
#include "loading/codec_set.h"
#include "shell/core/folder_listing.h"
#include "shell/entry_points.h"
#include "shell/launch.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/imagewin/program_tools_win.h"
#include "tests/support/test_support.h"
#include "tools/tool_framework.h"

// These statics are shared between the test body and the hooks below, which the window's thread
// calls: boxes records each message-box text in order, and every box returns box_answer.
std::vector<std::wstring> EditToolHarness::boxes;
int EditToolHarness::box_answer = IDOK;
bool EditToolHarness::chooser_accepts = false;
uint8_t EditToolHarness::chooser_rgb[3] = {};
int EditToolHarness::chooser_calls = 0;
HWND EditToolHarness::chooser_owner = nullptr;
void (*EditToolHarness::chooser_probe)() = nullptr;

namespace {

std::mutex g_box_mutex;
// The path the next save dialog answers with; while it is empty, the dialog reports a cancel.
std::wstring g_save_path;

// Stands in for every message box: it records the text (an empty string for null) and returns
// box_answer without showing anything.
int answering_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    std::lock_guard<std::mutex> hold(g_box_mutex);
    EditToolHarness::boxes.push_back(text ? text : L"");
    return EditToolHarness::box_answer;
}

BOOL answering_save_dialog(OPENFILENAMEW* request) {
    // Returning FALSE is what a cancelled dialog returns; otherwise the path is copied, cut to
    // nMaxFile characters.
    if (g_save_path.empty()) return FALSE;
    lstrcpynW(request->lpstrFile, g_save_path.c_str(), int(request->nMaxFile));
    request->nFilterIndex = 1;  // BMP
    return TRUE;
}

// The call is counted and its owner stored before the probe and the accept check, so a declined
// choice is recorded too; rgb is written only when accepting.
bool answering_chooser(HWND owner, uint8_t* rgb) {
    ++EditToolHarness::chooser_calls;
    EditToolHarness::chooser_owner = owner;
    if (EditToolHarness::chooser_probe) EditToolHarness::chooser_probe();
    if (!EditToolHarness::chooser_accepts) return false;
    std::memcpy(rgb, EditToolHarness::chooser_rgb, 3);
    return true;
}

// The main window as far as opening an image window goes: its private codes reach the shell.
LRESULT CALLBACK harness_main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == kAppMessage) {
        main_app_message(wparam, lparam);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Little-endian writers for the BMP header: put32(out, 0x12345678) appends 78 56 34 12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Reads little-endian values at a byte offset; bounds are left to the caller, and harness_read_bmp
// first requires at least 54 bytes.
uint32_t get32(const std::vector<uint8_t>& in, size_t at) {
    return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 |
           uint32_t(in[at + 3]) << 24;
}

uint16_t get16(const std::vector<uint8_t>& in, size_t at) {
    return uint16_t(in[at] | in[at + 1] << 8);
}

// Converts each wchar_t to char16_t one unit at a time, which leaves the text unchanged where both
// types are 16 bits, as on Windows.
std::u16string u16(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace

// Fills a 24-bit image with a pattern known in advance: byte 0 ramps with x from 0 to 255, byte 1
// ramps with y, and byte 2 mixes both. For a width of 15, x = 1 gives 255/14 = 18.
HarnessBitmap harness_ramp24(int32_t width, int32_t height) {
    HarnessBitmap image;
    image.width = width;
    image.height = height;
    image.bits = 24;
    // Rows are sized by stride(), and the buffer starts zeroed, so any bytes past 3 * width in a
    // row stay 0.
    image.rows.assign(size_t(image.stride() * height), 0);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image.rows.data() + image.stride() * y;
        for (int32_t x = 0; x < width; ++x) {
            // A width or height of 1 divides by 1 rather than 0, giving a constant 0 on that axis.
            row[3 * x + 0] = uint8_t((x * 255) / (width > 1 ? width - 1 : 1));
            row[3 * x + 1] = uint8_t((y * 255) / (height > 1 ? height - 1 : 1));
            row[3 * x + 2] = uint8_t((x * 37 + y * 91 + 13) & 0xFF);
        }
    }
    return image;
}

// An 8-bit image with a full palette of 256 four-byte entries; pixel (x, y) holds index (x + 3y) &
// 255.
HarnessBitmap harness_palette8(int32_t width, int32_t height) {
    HarnessBitmap image;
    image.width = width;
    image.height = height;
    image.bits = 8;
    image.palette.assign(1024, 0);
    for (int i = 0; i < 256; ++i) {
        image.palette[4 * i + 0] = uint8_t(i);
        image.palette[4 * i + 1] = uint8_t((i * 7 + 40) & 0xFF);
        image.palette[4 * i + 2] = uint8_t(255 - i);
    }
    image.rows.assign(size_t(image.stride() * height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.rows[size_t(image.stride() * y + x)] = uint8_t((x + 3 * y) & 0xFF);
    return image;
}

// Writes the 14-byte file header and the 40-byte info header, then the palette and the pixel rows
// as they are. The pixel offset is 54 for 24 bits and 54 + 1024 = 1078 for 8 bits.
std::vector<uint8_t> harness_bmp_bytes(const HarnessBitmap& image) {
    const uint32_t palette_bytes = image.bits == 8 ? 1024 : 0;
    const uint32_t offset = 14 + 40 + palette_bytes;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, uint32_t(offset + image.rows.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, uint32_t(image.width));
    put32(out, uint32_t(image.height));
    put16(out, 1);
    put16(out, uint16_t(image.bits));
    // Compression 0, the pixel byte count, 2835 pixels per metre on both axes, and 256 used
    // colours for 8 bits or 0 for 24.
    put32(out, 0);
    put32(out, uint32_t(image.rows.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, image.bits == 8 ? 256 : 0);
    put32(out, 0);
    out.insert(out.end(), image.palette.begin(), image.palette.end());
    out.insert(out.end(), image.rows.begin(), image.rows.end());
    return out;
}

// Accepts only uncompressed 8-bit or 24-bit files with a positive width and height, so a negative
// (top-down) height is refused.
bool harness_read_bmp(const std::wstring& path, HarnessBitmap* out) {
    std::vector<uint8_t> bytes;
    if (!read_bytes(u16(path), &bytes) || bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    HarnessBitmap image;
    const uint32_t offset = get32(bytes, 10);
    const uint32_t header = get32(bytes, 14);
    image.width = int32_t(get32(bytes, 18));
    image.height = int32_t(get32(bytes, 22));
    image.bits = get16(bytes, 28);
    if (get32(bytes, 30) != 0 || image.width <= 0 || image.height <= 0) return false;
    if (image.bits != 8 && image.bits != 24) return false;
    if (image.bits == 8) {
        // The palette starts right after the info header, whose size is read from the file; a
        // used-colour count of 0 means 256.
        uint32_t used = get32(bytes, 46);
        if (used == 0) used = 256;
        const size_t at = 14 + header;
        if (at + 4 * used > bytes.size()) return false;
        image.palette.assign(1024, 0);
        std::memcpy(image.palette.data(), bytes.data() + at, 4 * used);
    }
    // Pixel data is taken from the header's offset, stride times height bytes; a shorter file is
    // refused.
    const size_t size = size_t(image.stride() * image.height);
    if (offset + size > bytes.size()) return false;
    image.rows.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    *out = std::move(image);
    return true;
}

// Asks Wine for the Unix form of a Windows path through the wine_get_unix_file_name export, looked
// up once and kept in the static. Without that export, or when the call fails, the result is
// empty; the returned name is freed from the process heap.
std::string harness_unix_path(const std::wstring& path) {
    using Converter = char*(CDECL*)(const wchar_t*);
    static const auto convert = reinterpret_cast<Converter>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return std::string();
    char* name = convert(path.c_str());
    if (!name) return std::string();
    std::string out(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

bool harness_run_unix(const std::string& command) {
    // Wine neither waits for a Unix program nor hands its exit code back: the command leaves
    // its status in a marker file, renamed into place once written, and the wait is on that
    // file with a deadline.
    const std::u16string marker16 = scratch_path("harness_status.txt");
    const std::wstring marker(marker16.begin(), marker16.end());
    DeleteFileW(marker.c_str());
    const std::string unix_marker = harness_unix_path(marker);
    if (unix_marker.empty()) return false;
    // The command runs in a subshell, and its exit status goes first to a .part file that mv then
    // moves onto the marker.
    const std::string line = "/usr/bin/sh -c \"(" + command + "); echo $? > '" + unix_marker +
                             ".part'; mv '" + unix_marker + ".part' '" + unix_marker + "'\"";
    if (!start_unix_program(L"/usr/bin/sh", std::wstring(line.begin(), line.end()))) return false;
    std::vector<uint8_t> status;
    const DWORD begun = GetTickCount();
    // Waits up to 120 seconds, dispatching this thread's messages meanwhile; a marker that is
    // missing or still empty counts as not there yet.
    while (!read_bytes(marker16, &status) || status.empty()) {
        if (GetTickCount() - begun >= 120000) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DeleteFileW(marker.c_str());
    // Only the first character is checked; of exit codes 0 to 255, only 0 starts with '0'.
    return status[0] == '0';
}

// ---- The fixture ----

void EditToolHarness::fill_tools(EditToolTable*) {}

// Order matters: the classes and the tool table must exist before the main window or any image
// window is made, and the recorder state is reset before the hooks that use it are installed.
void EditToolHarness::SetUp() {
    if (!process_lock_exists()) process_lock_init();
    ASSERT_TRUE(create_codec_contexts());
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    g_shell.instance = instance;
    for (int32_t& flag : g_shell.main_settings.help_at_start) flag = 0;
    ASSERT_TRUE(register_single_view_classes(instance));
    // Only the edit window class gets a real procedure; the other program classes get the default
    // one, and tool_harness_main plays the main window. The result of RegisterClassExW is not
    // checked, so a class still registered from an earlier test is kept.
    const struct {
        const wchar_t* name;
        WNDPROC procedure;
    } classes[] = {{L"Pexaron_swin_class", edit_window_proc}, {L"Pexaron_sch1_class", DefWindowProcW},
                   {L"Pexaron_sch2_class", DefWindowProcW},   {L"Pexaron_hisw_class", DefWindowProcW},
                   {L"Pexaron_cbox_class", DefWindowProcW},   {L"tool_harness_main", harness_main_proc}};
    for (const auto& c : classes) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = c.procedure;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = c.name;
        RegisterClassExW(&wc);
    }
    // The table lives in the fixture, so the pointers installed below stay valid until TearDown
    // uninstalls them; the derived fixture may change rows or kinds before installation.
    tools_ = program_tool_rows();
    fill_tools(&tools_);
    ShellEntryPoints table;
    fill_image_window_entry_points(&table);
    fill_single_view_entry_points(&table);
    table.edit_tools = &tools_;
    install_shell_entry_points(table);
    install_edit_tool_table(&tools_);
    g_shell.main_window = CreateWindowExW(0, L"tool_harness_main", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr,
                                          nullptr, instance, nullptr);
    ASSERT_NE(g_shell.main_window, nullptr);
    boxes.clear();
    box_answer = IDOK;
    chooser_accepts = false;
    chooser_calls = 0;
    chooser_owner = nullptr;
    chooser_probe = nullptr;
    g_save_path.clear();
    // The previous routines are kept as void* and cast back on restore in TearDown.
    previous_box_hook_ = reinterpret_cast<void*>(set_message_box_hook(answering_box));
    previous_save_dialog_ = reinterpret_cast<void*>(set_save_file_dialog_routine(answering_save_dialog));
    previous_chooser_ = reinterpret_cast<void*>(set_tool_colour_chooser(answering_chooser));

    // Each test gets a scratch folder named after the test; a failure because the folder already
    // exists is ignored.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::u16string folder = scratch_path(std::string("tools_") + info->name());
    folder_.assign(folder.begin(), folder.end());
    CreateDirectoryW(folder_.c_str(), nullptr);
}

void EditToolHarness::TearDown() {
    // A close asks about unsaved changes: leave them.
    box_answer = IDNO;
    // Posts the close, then waits until the shell has released the image thread handle; only after
    // that are the globals below reset.
    if (HWND image = shell_entry_points().current_image_window()) PostMessageW(image, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pump_until([] { return !g_shell.image_thread.valid(); }));
    view_state(0) = ViewState{};
    DestroyWindow(g_shell.main_window);
    g_shell.main_window = nullptr;
    install_shell_entry_points(ShellEntryPoints{});
    install_edit_tool_table(nullptr);
    set_message_box_hook(reinterpret_cast<MessageBoxHook>(previous_box_hook_));
    set_save_file_dialog_routine(reinterpret_cast<SaveFileDialogRoutine>(previous_save_dialog_));
    set_tool_colour_chooser(reinterpret_cast<ToolColourChooser>(previous_chooser_));
    g_edit_state = EditState{};
    g_edit_state.tool = EditToolHost{};
    g_shell.single_view = SingleViewSettings{};
    destroy_codec_contexts();
    // Only files recorded in names_ are deleted, so RemoveDirectoryW fails if anything else was
    // left in the folder.
    for (const std::wstring& name : names_) DeleteFileW((folder_ + L"\\" + name).c_str());
    RemoveDirectoryW(folder_.c_str());
}

// Records the name so that open_in_edit_window can find the file and TearDown can delete it; a
// failed write fails the test, but the path is still returned.
std::wstring EditToolHarness::write_fixture(const std::wstring& name, const HarnessBitmap& image) {
    const std::wstring path = folder_ + L"\\" + name;
    EXPECT_TRUE(write_bytes(u16(path), harness_bmp_bytes(image)));
    names_.push_back(name);
    return path;
}

// Closes the current image window with No as the answer to any unsaved-changes box, then puts the
// test's box_answer back; returns false if the thread is still there when pump_until times out.
bool EditToolHarness::end_image_window() {
    if (HWND window = shell_entry_points().current_image_window()) {
        const int answer = box_answer;
        box_answer = IDNO;
        PostMessageW(window, WM_CLOSE, 0, 0);
        const bool closed = pump_until([] { return !g_shell.image_thread.valid(); });
        box_answer = answer;
        return closed;
    }
    // A window gone from the screen still has its thread unhooking and telling the main window
    // it has ended; the shell refuses a new image window until that message has closed the
    // handle, so the open waits for it rather than for the window alone.
    return pump_until([] { return !g_shell.image_thread.valid(); });
}

// An unknown name returns false before anything is closed; otherwise the shell gets every fixture
// name in write order, and index picks this one.
bool EditToolHarness::open_in_edit_window(const std::wstring& name) {
    size_t index = 0;
    while (index < names_.size() && names_[index] != name) ++index;
    if (index == names_.size()) return false;
    // entries_ is raw bytes sized for one FileEntry per name and zeroed, so each name is
    // terminated; lstrcpynW cuts names to kViewPathChars, and the buffer outlives this call while
    // the window reads it.
    entries_.assign(names_.size() * sizeof(FileEntry), 0);
    auto* entries = reinterpret_cast<FileEntry*>(entries_.data());
    for (size_t i = 0; i < names_.size(); ++i)
        lstrcpynW(reinterpret_cast<wchar_t*>(entries[i].name), names_[i].c_str(), kViewPathChars);
    ViewState& view = view_state(0);
    view = ViewState{};
    view.entries = entries;
    view.count = int32_t(names_.size());
    lstrcpynW(reinterpret_cast<wchar_t*>(view.folder), folder_.c_str(), kViewPathChars);
    // Each file gets an edit window of its own: a window already open is closed first, leaving
    // whatever it holds, as the next test would find the program.
    if (!end_image_window()) return false;
    // The second argument is 2 here and 0 in open_in_single_view.
    if (!open_image_window(0, 2, int(index))) return false;
    // An edit window already open takes the file in its own time, releasing the image it
    // showed first: the open is done once the window shows this file.
    const std::u16string wanted(name.begin(), name.end());
    return pump_until([this, &wanted] {
        sync();
        return frame() != nullptr && edit_image_loaded() &&
               std::u16string(g_edit_state.image.file_name) == wanted;
    });
}

// Unlike open_in_edit_window, this refuses while any image window exists; WM_NULL is sent each
// round so the window's thread has caught up before its class and file name are checked.
bool EditToolHarness::open_in_single_view(const std::wstring& name) {
    size_t index = 0;
    while (index < names_.size() && names_[index] != name) ++index;
    if (index == names_.size() || shell_entry_points().current_image_window()) return false;
    if (!end_image_window()) return false;
    entries_.assign(names_.size() * sizeof(FileEntry), 0);
    auto* entries = reinterpret_cast<FileEntry*>(entries_.data());
    for (size_t i = 0; i < names_.size(); ++i)
        lstrcpynW(reinterpret_cast<wchar_t*>(entries[i].name), names_[i].c_str(), kViewPathChars);
    ViewState& view = view_state(0);
    view = ViewState{};
    view.entries = entries;
    view.count = int32_t(names_.size());
    lstrcpynW(reinterpret_cast<wchar_t*>(view.folder), folder_.c_str(), kViewPathChars);
    if (!open_image_window(0, 0, int(index))) return false;
    const std::u16string wanted(name.begin(), name.end());
    return pump_until([&wanted] {
        HWND window = shell_entry_points().current_image_window();
        if (!window) return false;
        SendMessageW(window, WM_NULL, 0, 0);
        wchar_t class_name[64] = {};
        GetClassNameW(window, class_name, 64);
        return lstrcmpW(class_name, kViewWindowClassName) == 0 && edit_image_loaded() &&
               std::u16string(g_edit_state.image.file_name) == wanted;
    });
}

// Returns the current image window only when it has the edit window class; any other image window
// gives null.
HWND EditToolHarness::frame() const {
    HWND window = shell_entry_points().current_image_window();
    if (!window) return nullptr;
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return lstrcmpW(name, L"Pexaron_swin_class") == 0 ? window : nullptr;
}

// A cross-thread send returns only after the window's thread retrieves and handles it, so whatever
// that thread was busy with in an earlier handler has finished by then.
void EditToolHarness::sync() const {
    if (HWND window = frame()) SendMessageW(window, WM_NULL, 0, 0);
}

// ---- Commands and panel controls ----

void EditToolHarness::command(int id) const {
    // Sent, so it returns after the window has handled the command; post_command queues it
    // instead, so the caller continues before the command runs.
    SendMessageW(frame(), WM_COMMAND, WPARAM(id), 0);
}

void EditToolHarness::post_command(int id) const {
    PostMessageW(frame(), WM_COMMAND, WPARAM(id), 0);
}

// For the four tool-group menus, the matching tab button (one of kGroupButtons, by offset from
// kEditMenuEdit) must be enabled. WM_INITMENU then lets the window set the item states, and an
// item that is missing, grey or disabled returns false without anything being sent.
bool EditToolHarness::menu_command(int menu, int id, bool post) const {
    HWND window = frame();
    HMENU items = edit_menu(menu);
    if (!window || !items) return false;
    if (menu >= kEditMenuEdit && menu <= kEditMenuProcess) {
        static const int kGroupButtons[] = {8400, 8410, 8420, 8440};
        HWND tabs = edit_bar_control(kToolTabBarId);
        const LRESULT state =
            tabs ? SendMessageW(tabs, TB_GETSTATE, WPARAM(kGroupButtons[menu - kEditMenuEdit]), 0) : -1;
        if (state == -1 || !(state & TBSTATE_ENABLED)) return false;
    }
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(items), 0);
    const UINT state = GetMenuState(items, UINT(id), MF_BYCOMMAND);
    if (state == UINT(-1) || (state & (MF_GRAYED | MF_DISABLED))) return false;
    if (post)
        post_command(id);
    else
        command(id);
    return true;
}

HWND EditToolHarness::option_bar() const {
    sync();
    // A sync comes first so a tool opened by a posted command is seen; null while no tool is
    // active.
    return g_edit_state.tool.kind ? tool_option_bar() : nullptr;
}

HWND EditToolHarness::panel_item(int id) const {
    HWND bar = option_bar();
    return bar ? GetDlgItem(bar, id) : nullptr;
}

void EditToolHarness::set_field(int id, int32_t value) const {
    set_field_text(id, std::to_wstring(value).c_str());
}

void EditToolHarness::set_field_text(int id, const wchar_t* text) const {
    HWND edit = panel_item(id);
    // An ASSERT in a void function only returns from that function; the test itself goes on.
    ASSERT_NE(edit, nullptr) << id;
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

int32_t EditToolHarness::field_value(int id) const {
    // _wtoi gives 0 for text that is not a number, and so for a missing control too, since
    // item_text then returns an empty string.
    return int32_t(_wtoi(item_text(id).c_str()));
}

std::wstring EditToolHarness::item_text(int id) const {
    HWND item = panel_item(id);
    if (!item) return L"";
    wchar_t text[64] = {};
    // Reads at most 63 characters plus the terminator.
    SendMessageW(item, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    return text;
}

void EditToolHarness::field_notification(int id, WORD code) const {
    HWND edit = panel_item(id);
    ASSERT_NE(edit, nullptr) << id;
    // Sends the parent the WM_COMMAND that the control itself would send, with the control id and
    // the given notification code.
    SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(edit));
}

void EditToolHarness::scroll_trackbar(int id, int32_t position, WORD code) const {
    HWND track = panel_item(id);
    ASSERT_NE(track, nullptr) << id;
    // Moves the thumb without a notification, then sends WM_HSCROLL itself with the position as 16
    // bits in the high word, so -5 travels as 0xFFFB.
    SendMessageW(track, TBM_SETPOS, TRUE, position);
    SendMessageW(GetParent(track), WM_HSCROLL, MAKEWPARAM(code, uint16_t(int16_t(position))),
                 reinterpret_cast<LPARAM>(track));
}

void EditToolHarness::click(int id) const {
    HWND button = panel_item(id);
    ASSERT_NE(button, nullptr) << id;
    SendMessageW(button, BM_CLICK, 0, 0);
}

void EditToolHarness::focus_field(int id) const {
    HWND control = panel_item(id);
    ASSERT_NE(control, nullptr) << id;
    const DWORD window_thread = GetWindowThreadProcessId(frame(), nullptr);
    // Focus belongs to the thread that owns the window, so this thread's input is joined to the
    // window thread's for SetForegroundWindow and SetFocus, and unjoined at once.
    AttachThreadInput(GetCurrentThreadId(), window_thread, TRUE);
    SetForegroundWindow(frame());
    SetFocus(control);
    AttachThreadInput(GetCurrentThreadId(), window_thread, FALSE);
    sync();
}

// Builds the key-down and key-up events, wrapped in Shift down and up when shift is set, and gives
// them to one SendInput call so they arrive as one series.
void EditToolHarness::press_key(WORD key, bool shift) {
    INPUT keys[4] = {};
    UINT count = 0;
    if (shift) keys[count++].ki.wVk = VK_SHIFT;
    keys[count++].ki.wVk = key;
    keys[count].ki.wVk = key;
    keys[count++].ki.dwFlags = KEYEVENTF_KEYUP;
    if (shift) {
        keys[count].ki.wVk = VK_SHIFT;
        keys[count++].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    for (UINT i = 0; i < count; ++i) keys[i].type = INPUT_KEYBOARD;
    SendInput(count, keys, sizeof(INPUT));
}

bool EditToolHarness::type_into(int id, const std::wstring& text) const {
    focus_field(id);
    // End, then Shift+Home selects the whole text so the typed keys replace it; only digits, minus
    // and full stop have keys here, and other characters are dropped.
    press_key(VK_END);
    press_key(VK_HOME, true);
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9')
            press_key(WORD(c));
        else if (c == L'-')
            press_key(VK_OEM_MINUS);
        else if (c == L'.')
            press_key(VK_OEM_PERIOD);
    }
    // Succeeds once the field shows exactly the text with the caret at its end, within 5 seconds.
    return pump_until([&] { return item_text(id) == text && caret(id) == int32_t(text.size()); }, 5000);
}

int32_t EditToolHarness::caret(int id) const {
    HWND edit = panel_item(id);
    DWORD start = 0, end = 0;
    // The end of the selection is taken as the caret; a missing control gives 0.
    if (edit) SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return int32_t(end);
}

namespace {

HHOOK g_real_mouse_hook = nullptr;
HWND g_real_mouse_window = nullptr;
std::atomic<int> g_real_mouse_moves_held_off{0};

// Runs on the window's thread for every mouse message it takes from its queue; sent messages
// never pass here.
LRESULT CALLBACK real_mouse_filter(int code, WPARAM wparam, LPARAM lparam) {
    // Returning 1 discards messages for the held window, and moves among them are counted, so the
    // real pointer cannot disturb a test; messages for other windows pass on down the hook chain.
    if (code == HC_ACTION && lparam &&
        reinterpret_cast<const MOUSEHOOKSTRUCT*>(lparam)->hwnd == g_real_mouse_window) {
        if (wparam == WM_MOUSEMOVE) ++g_real_mouse_moves_held_off;
        return 1;
    }
    return CallNextHookEx(g_real_mouse_hook, code, wparam, lparam);
}

}  // namespace

// Removes any earlier hook, then installs a WH_MOUSE hook on the window's thread only; a null
// window or one with no thread leaves no hook installed.
void EditToolHarness::hold_off_real_mouse(HWND window) {
    let_real_mouse_in();
    const DWORD thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    if (!thread) return;
    g_real_mouse_window = window;
    g_real_mouse_hook = SetWindowsHookExW(WH_MOUSE, real_mouse_filter, nullptr, thread);
    EXPECT_NE(g_real_mouse_hook, nullptr);
}

int EditToolHarness::real_mouse_moves_held_off() {
    return g_real_mouse_moves_held_off.load();
}

void EditToolHarness::let_real_mouse_in() {
    if (g_real_mouse_hook) UnhookWindowsHookEx(g_real_mouse_hook);
    g_real_mouse_hook = nullptr;
    g_real_mouse_window = nullptr;
}

bool EditToolHarness::checked(int id) const {
    HWND button = panel_item(id);
    // False both for a missing control and for any state other than BST_CHECKED.
    return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool EditToolHarness::enabled(int id) const {
    HWND item = panel_item(id);
    return item && IsWindowEnabled(item);
}

// ---- Waiting ----

bool EditToolHarness::pump_until(const std::function<bool()>& done, DWORD timeout_ms) {
    // Each round checks done, then waits up to 20 ms for input and dispatches everything queued.
    // WM_QUIT is dropped so it cannot end the wait. The unsigned tick difference stays correct
    // across a GetTickCount wrap.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= timeout_ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

bool EditToolHarness::wait_preview(DWORD timeout_ms) {
    // The preview is current once the last completed generation equals the last requested one;
    // with 11 requested and 10 completed, pumping goes on.
    return pump_until([] { return tool_completed_generation() == tool_requested_generation(); }, timeout_ms);
}

// ---- Reading back ----

HarnessBitmap EditToolHarness::current_image() const {
    sync();
    const EditState& s = g_edit_state;
    HarnessBitmap image;
    image.width = s.image.width;
    image.height = s.image.height;
    image.bits = s.image.bit_count;
    // With no pixel buffer, only the size and depth come back and the rows stay empty; otherwise
    // stride times height bytes are copied.
    if (!s.bits) return image;
    image.rows.assign(s.bits, s.bits + image.stride() * image.height);
    if (image.bits == 8) {
        image.palette.assign(1024, 0);
        std::memcpy(image.palette.data(), s.image.palette, 1024);
    }
    return image;
}

HarnessBitmap EditToolHarness::preview_image() const {
    sync();
    HarnessBitmap image;
    // Reads the bitmap selected into the tool's work DC. It comes back empty when there is no DC,
    // no result, or the selected object is not a DIB section with bits.
    if (!g_edit_state.tool.work_dc || !g_edit_state.tool.result_present) return image;
    HGDIOBJ shown = GetCurrentObject(g_edit_state.tool.work_dc, OBJ_BITMAP);
    DIBSECTION dib = {};
    if (GetObjectW(shown, sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits) return image;
    image.width = dib.dsBmih.biWidth;
    image.height = dib.dsBmih.biHeight;
    image.bits = dib.dsBmih.biBitCount;
    const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
    image.rows.assign(bits, bits + image.stride() * image.height);
    if (image.bits == 8) {
        image.palette.assign(1024, 0);
        GetDIBColorTable(g_edit_state.tool.work_dc, 0, 256, reinterpret_cast<RGBQUAD*>(image.palette.data()));
    }
    return image;
}

std::vector<std::u16string> EditToolHarness::history_names() const {
    sync();
    std::vector<std::u16string> names;
    // Names come in step order, as kept in the history.
    for (const UndoStep& step : g_edit_state.history.steps) names.push_back(step.name);
    return names;
}

std::wstring EditToolHarness::caption() const {
    wchar_t text[300] = {};
    GetWindowTextW(frame(), text, 300);
    return text;
}

// ---- Saving ----

bool EditToolHarness::save_over() {
    sync();
    // Forces BMP at the current depth without greyscale, answers Yes to the confirming box and
    // then puts OK back; success means the saved serial has caught up with the shown one.
    g_edit_state.save.save_format = kSaveBmp;
    g_edit_state.save.target_bits = g_edit_state.image.bit_count;
    g_edit_state.save.greyscale = 0;
    box_answer = IDYES;
    command(8032);
    box_answer = IDOK;
    sync();
    return g_edit_state.history.saved_serial == g_edit_state.history.shown_serial;
}

bool EditToolHarness::save_as(const std::wstring& path) {
    sync();
    g_edit_state.save.save_format = kSaveBmp;
    g_edit_state.save.target_bits = g_edit_state.image.bit_count;
    g_edit_state.save.greyscale = 0;
    g_save_path = path;
    // Only the file name is recorded, and TearDown deletes it from the scratch folder; success is
    // judged by the file existing afterwards.
    names_.push_back(path.substr(path.find_last_of(L'\\') + 1));
    box_answer = IDYES;
    command(8031);
    box_answer = IDOK;
    g_save_path.clear();
    sync();
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
