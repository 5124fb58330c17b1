// The file dialogs as a user meets them: the real main program started on the test's thread with
// its settings in a scratch folder, the real image windows and this room's dialogs in the
// program's table, a folder shown in the active view through the folder tree, files marked by
// clicks on their cells, and the commands of the main window and the single view. The dialogs
// of the main window run on this thread inside their modal loops; those of the image windows on
// the image window's thread: both are found by caption among this process's windows and acted on
// with messages, as clicks and keys would.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/batch_rename_dialog.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/exif_dialog.h"
#include "dialogs/png_text_dialog.h"
#include "dialogs/rename_dialog.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/single_view.h"
#include "shell/folder_tree.h"
#include "shell/thumbnail_view_parts.h"
#include "shell/thumbnail_view_windows.h"
#include "tests/dialogs/options_dialog_test_support.h"
#include "tests/imagewin/image_window_table_win.h"

namespace file_dialogs_app {

struct CaptionSearch {
    std::wstring caption;
    HWND found;
};

inline BOOL CALLBACK match_process_window(HWND window, LPARAM data) noexcept {
    CaptionSearch* s = reinterpret_cast<CaptionSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (s->caption == title) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// Cancels a visible dialog box of this process, on whichever thread runs it.
inline BOOL CALLBACK cancel_process_dialog(HWND window, LPARAM) noexcept {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && lstrcmpW(name, L"#32770") == 0)
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
}

// A visible top-level window of this process, on any of its threads, with this exact caption.
inline HWND find_window(const std::wstring& caption) {
    CaptionSearch search{caption, nullptr};
    EnumWindows(match_process_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::wstring text_of(HWND window) {
    wchar_t text[10240] = {};
    GetWindowTextW(window, text, 10240);
    return text;
}

inline std::wstring item_text(HWND dialog, int id) {
    return text_of(GetDlgItem(dialog, id));
}

// A click on a button of a dialog on any thread: the button checks or unchecks itself as a real
// click would, then tells its dialog.
inline void press(HWND dialog, int id) {
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// The keys' characters into an edit, after selecting what it holds, as typing over it does.
inline void type_over(HWND dialog, int id, const std::wstring& text) {
    HWND edit = GetDlgItem(dialog, id);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty()) SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    for (wchar_t c : text) SendMessageW(edit, WM_CHAR, WPARAM(c), 1);
}

inline std::wstring list_cell(HWND list, int row, int column) {
    wchar_t text[1100] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1100;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

using Rows = std::vector<std::pair<std::wstring, std::wstring>>;

inline Rows list_rows(HWND list) {
    Rows rows;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) rows.emplace_back(list_cell(list, i, 0), list_cell(list, i, 1));
    return rows;
}

inline int column_width(HWND list, int column) {
    return int(SendMessageW(list, LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
}

inline std::wstring column_title(HWND list, int column) {
    wchar_t text[64] = {};
    LVCOLUMNW c = {};
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 64;
    SendMessageW(list, LVM_GETCOLUMNW, WPARAM(column), reinterpret_cast<LPARAM>(&c));
    return text;
}

inline std::wstring wide(const std::u16string& s) {
    return std::wstring(s.begin(), s.end());
}

inline std::u16string u16(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}

inline std::vector<uint8_t> bytes_of(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    (void)read_bytes(u16(path), &bytes);
    return bytes;
}

inline bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The files (not folders) in the folder, sorted.
inline std::vector<std::wstring> file_names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// With PX_DIALOG_REFERENCE_DIR set, a copy of the file under `name` in that folder, where a
// script checks it with tools nobody here wrote (tests/reference/dialogs_comment.sh).
inline void keep_for_reference(const std::wstring& file, const wchar_t* name) {
    const wchar_t* folder = _wgetenv(L"PX_DIALOG_REFERENCE_DIR");
    if (folder && *folder) CopyFileW(file.c_str(), (std::wstring(folder) + L"\\" + name).c_str(), FALSE);
}

// The same for a text the program showed, written as UTF-8.
inline void keep_text_for_reference(const std::wstring& text, const wchar_t* name) {
    const wchar_t* folder = _wgetenv(L"PX_DIALOG_REFERENCE_DIR");
    if (!folder || !*folder) return;
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::vector<uint8_t> utf8(size_t(bytes > 0 ? bytes : 0));
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), reinterpret_cast<char*>(utf8.data()),
                            bytes, nullptr, nullptr);
    (void)write_bytes(u16(std::wstring(folder) + L"\\" + name), utf8);
}

// Wine's recycle bin is the desktop's trash folder of the user's Unix home: the copies of `name`
// in it.
inline std::vector<std::wstring> trashed_copies(const std::wstring& name) {
    std::vector<std::wstring> copies;
    // Wine names the home as an NT path: \??\Z:\root.
    const wchar_t* home = _wgetenv(L"WINEHOMEDIR");
    if (!home || !*home) return copies;
    std::wstring trash = home;
    if (trash.compare(0, 4, L"\\??\\") == 0) trash.erase(0, 4);
    trash += L"\\.local\\share\\Trash\\files";
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((trash + L"\\" + name + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return copies;
    do copies.push_back(trash + L"\\" + found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return copies;
}

// With PX_DIALOG_SHOT_MS set, the dialog stays on screen that long before the test acts on it,
// for a screenshot taken from outside.
inline void hold_for_screenshot() {
    const char* shot = std::getenv("PX_DIALOG_SHOT_MS");
    if (!shot) return;
    const DWORD start = GetTickCount();
    const DWORD hold = DWORD(std::atoi(shot));
    MSG msg;
    while (GetTickCount() - start < hold) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

class FileDialogsApp : public options_test::SettingsDialogsTest {
protected:
    void SetUp() override {
        options_test::SettingsDialogsTest::SetUp();
        // The program's table as app/ fills it for these dialogs and the image windows.
        ShellEntryPoints table = image_window_program_table();
        table.image_comment_dialog_proc = image_comment_dialog_proc;
        table.png_text_dialog_proc = png_text_dialog_proc;
        table.exif_dialog_proc = exif_dialog_proc;
        table.comment_create_dialog_proc = comment_create_dialog_proc;
        table.batch_rename_dialog_proc = batch_rename_dialog_proc;
        table.comment_dialog_proc = comment_dialog_proc;
        table.rename_dialog_proc = rename_dialog_proc;
        table.format_exif_fields = format_exif_fields;
        install_shell_entry_points(table);
        folder_ = running_app::make_scratch_folder("files");
    }

    void TearDown() override {
        if (g_shell.main_window) {
            if (HWND image = shell_entry_points().current_image_window()) PostMessageW(image, WM_CLOSE, 0, 0);
            EXPECT_TRUE(running_app::pump_until([] { return !g_shell.image_thread.valid(); }));
        }
        options_test::SettingsDialogsTest::TearDown();
        g_edit_state = EditState{};
    }

    // Starts the program with no help dialog at any start.
    void start_program(SettingsFileBuilder& settings) {
        for (int slot = 42; slot < 42 + kHelpFlagCount; ++slot) settings.integer(slot, 0);
        start(settings);
    }

    std::wstring path(const std::wstring& name) const { return folder_ + L"\\" + name; }

    bool copy_fixture(const std::string& fixture, const std::wstring& name) const {
        return CopyFileW(wide(fixture_path(fixture)).c_str(), path(name).c_str(), FALSE) != FALSE;
    }

    // The folder shown in the active view as the folder tree opens it, once listed.
    void show_folder() {
        open_path_in_folder_tree(folder_.c_str());
        const int v = g_shell.active_view;
        const int32_t count = int32_t(file_names(folder_).size());
        ASSERT_TRUE(running_app::pump_until([&] {
            const ViewState& s = view_state(v);
            return s.busy == kViewIdle && s.count == count && lstrcmpiW(w(s.folder), folder_.c_str()) == 0;
        })) << "the view did not list the folder: busy "
            << view_state(v).busy << ", " << view_state(v).count << " entries";
    }

    int entry_index(const std::wstring& name) const {
        const ViewState& s = view_state(g_shell.active_view);
        for (int32_t i = 0; i < s.count; ++i)
            if (name == w(s.entries[i].name)) return i;
        return -1;
    }

    std::vector<std::wstring> entry_names() const {
        std::vector<std::wstring> names;
        const ViewState& s = view_state(g_shell.active_view);
        for (int32_t i = 0; s.entries && i < s.count; ++i) names.push_back(w(s.entries[i].name));
        std::sort(names.begin(), names.end());
        return names;
    }

    // A plain click on the file's cell: it alone is marked.
    void click_file(const std::wstring& name) {
        const int v = g_shell.active_view;
        const int index = entry_index(name);
        ASSERT_GE(index, 0) << "not listed";
        HWND cell = cell_of_entry(v, index);
        ASSERT_NE(cell, nullptr);
        PostMessageW(cell, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(cell, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ASSERT_TRUE(running_app::pump_until([&] {
            const ViewState& s = view_state(v);
            return s.marked_count == 1 && s.entries[index].marked == kEntryMarked;
        }));
    }

    // A click with Ctrl held on the file's cell: its mark is turned over, the others stay. (A
    // plain click on a file already marked leaves every mark as it is.)
    void ctrl_click_file(const std::wstring& name) {
        const int v = g_shell.active_view;
        const int index = entry_index(name);
        ASSERT_GE(index, 0) << "not listed";
        HWND cell = cell_of_entry(v, index);
        ASSERT_NE(cell, nullptr);
        const bool was_marked = view_state(v).entries[index].marked == kEntryMarked;
        PostMessageW(cell, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(5, 5));
        PostMessageW(cell, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(5, 5));
        ASSERT_TRUE(running_app::pump_until(
            [&] { return (view_state(v).entries[index].marked == kEntryMarked) != was_marked; }));
    }

    // The single view on the marked file, by the main window's command, once it shows it.
    HWND open_single_view(const std::wstring& name) {
        command(kCommandSingleViewWindow);
        HWND window = nullptr;
        const bool shown = running_app::pump_until([&] {
            window = shell_entry_points().current_image_window();
            return window && IsWindowVisible(window) && text_of(window).find(name) != std::wstring::npos;
        });
        EXPECT_TRUE(shown) << "the single view did not show " << std::string(name.begin(), name.end());
        return shown ? window : nullptr;
    }

    void close_image_window() {
        if (HWND image = shell_entry_points().current_image_window()) PostMessageW(image, WM_CLOSE, 0, 0);
        EXPECT_TRUE(running_app::pump_until([] { return !g_shell.image_thread.valid(); }));
    }

    // Runs `trigger` (a command given as the user gives it), then the steps, each tried on every
    // tick of a thread timer until it reports done. The timer fires inside the modal loop of a
    // dialog of this thread as well as in the pump that waits here for a dialog of the image
    // window's thread, and only once the messages posted before the tick were handled.
    // A step still not done at the deadline cancels every dialog of the process, so that a
    // modal loop the trigger entered returns and the test fails instead of waiting for ever.
    bool run_steps(const std::function<void()>& trigger, std::vector<std::function<bool()>> steps,
                   DWORD timeout_ms = 20000) {
        const DWORD started = GetTickCount();
        bool timed_out = false;
        for (auto& step : steps)
            step = [inner = std::move(step), started, timeout_ms, &timed_out] {
                if (!timed_out && inner()) return true;
                if (GetTickCount() - started < timeout_ms) return false;
                timed_out = true;
                EnumWindows(cancel_process_dialog, 0);
                return true;
            };
        options_test::script(std::move(steps));
        trigger();
        const bool done =
            running_app::pump_until([] { return options_test::script_done(); }, timeout_ms + 5000);
        options_test::stop_script();
        return done && !timed_out;
    }

    // Waits for the dialog with this caption, runs `act` on it and waits until it is gone.
    bool act_on_dialog(const std::function<void()>& trigger, const std::wstring& caption,
                       const std::function<void(HWND)>& act, DWORD timeout_ms = 20000) {
        HWND dialog = nullptr;
        return run_steps(trigger,
                         {
                             [&] {
                                 dialog = find_window(caption);
                                 if (!dialog) return false;
                                 hold_for_screenshot();
                                 act(dialog);
                                 return true;
                             },
                             [&] { return !IsWindow(dialog); },
                         },
                         timeout_ms);
    }

    // The same for a command of the main window.
    bool act_on_dialog(int command_id, const std::wstring& caption, const std::function<void(HWND)>& act) {
        return act_on_dialog([&] { command(command_id); }, caption, act);
    }

    static const wchar_t* w(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

    std::wstring folder_;
};

}  // namespace file_dialogs_app
