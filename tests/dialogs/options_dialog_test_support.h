// The settings dialogs under Wine as a user meets them: the real main program started on the
// test's thread with its settings in a scratch folder, this room's entries in the program's
// table, commands sent to the main window, and a script of steps that acts on the modal dialogs
// those commands open, run from a timer inside their modal loops.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/win/message_box.h"
#include "dialogs/options_dialog.h"
#include "shell/core/command_rules.h"
#include "shell/entry_points.h"
#include "shell/folder_tree.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/shell/running_app.h"
#include "tests/support/test_support.h"

namespace options_test {

// --- Steps run inside modal loops

inline std::vector<std::function<bool()>> g_steps;
inline size_t g_next_step = 0;
inline UINT_PTR g_timer = 0;

inline void CALLBACK run_step(HWND, UINT, UINT_PTR, DWORD) noexcept {
    static bool running = false;
    if (running || g_next_step >= g_steps.size()) return;
    running = true;
    if (g_steps[g_next_step]()) ++g_next_step;
    running = false;
}

// Each step is tried on every tick until it reports done; a step must post whatever opens a
// modal loop, so that the tick returns.
inline void script(std::vector<std::function<bool()>> steps) {
    g_steps = std::move(steps);
    g_next_step = 0;
    if (!g_timer) g_timer = SetTimer(nullptr, 0, 40, run_step);
}

inline bool script_done() {
    return g_next_step >= g_steps.size();
}

inline void stop_script() {
    if (g_timer) KillTimer(nullptr, g_timer);
    g_timer = 0;
    g_steps.clear();
    g_next_step = 0;
}

struct WindowSearch {
    const wchar_t* caption;
    HWND found;
};

inline BOOL CALLBACK match_caption(HWND window, LPARAM data) {
    WindowSearch* s = reinterpret_cast<WindowSearch*>(data);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (IsWindowVisible(window) && lstrcmpW(title, s->caption) == 0) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of this thread with this exact caption.
inline HWND find_window(const wchar_t* caption) {
    WindowSearch search{caption, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), match_caption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// --- Acting on controls as a click or a typed text would

inline void click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline void set_check(HWND page, int id, bool on) {
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

inline void set_radio(HWND page, int first, int last, int id) {
    CheckRadioButton(page, first, last, id);
}

inline std::wstring text_of(HWND page, int id) {
    wchar_t buffer[512] = {};
    GetDlgItemTextW(page, id, buffer, 512);
    return buffer;
}

inline std::wstring list_text(HWND list, int row, int column) {
    wchar_t buffer[512] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

inline int list_count(HWND list) {
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

inline void select_row(HWND list, int row) {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

inline void check_row(HWND list, int row, bool on) {
    LVITEMW item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// A mouse click on tab `index` of a tab control, where the tab is drawn.
inline void click_tab(HWND tabs, int index) {
    RECT r = {};
    SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
}

// Typing into an edit that has the focus, key by key, over what it held.
inline void type_into(HWND edit, const std::wstring& text) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    for (wchar_t c : text) SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
}

// Enter pressed in the focused control, through the dialog manager of the loop that runs.
inline void press_enter() {
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
}

// With PX_SCREENSHOT_DIR set (a folder of the machine), the screen as a user sees it now, for
// looking at (never checked).
inline void shoot(const char* name) {
    char dir[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("PX_SCREENSHOT_DIR", dir, MAX_PATH)) return;
    // The window manager maps and frames a new window after it shows: let it paint first.
    running_app::pump_for(1500);
    const std::string unix_path = std::string(dir) + "/" + name + ".png";
    std::wstring file = L"Z:" + std::wstring(unix_path.begin(), unix_path.end());
    for (wchar_t& c : file)
        if (c == L'/') c = L'\\';
    DeleteFileW(file.c_str());
    std::string command = "Z:\\usr\\bin\\import -window root " + unix_path;
    if (!start_unix_program(L"", std::wstring(command.begin(), command.end()))) return;
    // The handle of a program of the machine can end before the program does: the picture is
    // taken once its file stops growing.
    LONGLONG last = -1;
    running_app::pump_until(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return false;
            const LONGLONG size = (LONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            const bool settled = size > 0 && size == last;
            last = size;
            return settled;
        },
        30000);
}

// The page of the open options dialog: its child dialog that holds control `id`.
inline HWND options_page(HWND dialog, int id) {
    OptionsWorkingCopy* copy = options_working_copy();
    if (!copy) return nullptr;
    for (HWND page : copy->pages)
        if (page && GetDlgItem(page, id)) return page;
    (void)dialog;
    return nullptr;
}

// --- Boxes

struct Box {
    std::wstring text;
    std::wstring caption;
};
inline std::vector<Box> g_boxes;
inline int g_box_answer = IDOK;

inline int record_box(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
    g_boxes.push_back(Box{text, caption});
    return g_box_answer;
}

// --- Files

// A 3x2 24-bit BMP: rows bottom-up, each padded to 12 bytes.
inline std::vector<uint8_t> small_bmp(const uint8_t (&pixels)[2][9]) {
    std::vector<uint8_t> b(54 + 24, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 3);
    put32(22, 2);
    b[26] = 1;
    b[28] = 24;
    put32(34, 24);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 9; ++i) b[54 + row * 12 + i] = pixels[row][i];
    return b;
}

// --- The running program with this room's entries

class SettingsDialogsTest : public running_app::RunningAppTest {
protected:
    void SetUp() override {
        running_app::RunningAppTest::SetUp();
        ShellEntryPoints table = shell_entry_points();
        fill_settings_dialog_entry_points(&table);
        install_shell_entry_points(table);
        set_message_box_hook(record_box);
        g_boxes.clear();
        g_box_answer = IDOK;
    }
    void TearDown() override {
        stop_script();
        set_open_file_dialog_runner(nullptr);
        running_app::RunningAppTest::TearDown();
    }

    // Starts the program without the mouse help that a first start shows: its modal loop would
    // hold the start-up.
    void start(SettingsFileBuilder& settings) {
        if (!help_wanted_) settings.integer(42, 0);
        // Each test is a fresh run of the program: no group has been read yet.
        g_shell.settings_read = SettingsGroupsRead{};
        start_app(settings);
    }

    void command(int id) { PostMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    // Sends the command and runs the steps inside the dialogs it opens; true when every step ran
    // and no dialog of the script is left open.
    bool run(int id, std::vector<std::function<bool()>> steps, DWORD timeout_ms = 20000) {
        script(std::move(steps));
        command(id);
        const bool done = running_app::pump_until([] { return script_done(); }, timeout_ms);
        running_app::pump_for(100);
        stop_script();
        return done;
    }

    bool help_wanted_ = false;

    // A scratch folder of `names` shown in the active view, every file marked.
    std::wstring show_folder_marked(const std::vector<std::wstring>& names,
                                    const std::vector<uint8_t>& bytes) {
        const std::wstring folder = running_app::make_scratch_folder("marked");
        for (const std::wstring& name : names) {
            const std::wstring path = folder + L"\\" + name;
            EXPECT_TRUE(write_bytes(std::u16string(path.begin(), path.end()), bytes));
        }
        open_path_in_folder_tree(folder.c_str());
        const int v = g_shell.active_view;
        EXPECT_TRUE(running_app::pump_until([&] {
            const ViewState& s = view_state(v);
            return s.busy == kViewIdle && s.count == static_cast<int32_t>(names.size());
        }));
        command(kCommandSelectAll);
        EXPECT_TRUE(running_app::pump_until(
            [&] { return view_state(v).marked_count == static_cast<int32_t>(names.size()); }));
        return folder;
    }

    // The settings file as the exit pass left it.
    SettingsReader close_and_read_settings() {
        EXPECT_TRUE(close_app());
        const std::wstring file = appdata_ + L"\\Pexaron\\Pexaron.ini";
        return settings_open_read(std::u16string(file.begin(), file.end()));
    }
};

}  // namespace options_test
