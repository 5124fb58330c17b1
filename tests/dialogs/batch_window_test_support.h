// The batch conversion window under Wine as a user meets it: the real main program started on
// the test's thread with its settings in a scratch folder on disk, a thumbnail view listing a
// scratch folder of generated pictures, marks made by clicks on the cells, command 7230 posted
// to the main window, and the batch window's buttons, pages and dialogs worked from the test's
// thread while the batch thread runs them. Every box is recorded and answered here.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "dialogs/batch_window.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/core/batch_pipeline.h"
#include "shell/core/command_rules.h"
#include "shell/entry_points.h"
#include "shell/thumbnail_view.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/shell/running_app.h"

namespace batch_test {

using running_app::pump_for;
using running_app::pump_until;

// ---- Boxes, asked on whichever thread shows them

struct Box {
    std::wstring text;
    std::wstring caption;
    UINT style;
};

inline std::mutex g_box_lock;
inline std::vector<Box> g_boxes;
// The answer of a yes/no box; others get OK.
inline int g_yes_no_answer = IDYES;

inline int record_box(HWND, const wchar_t* text, const wchar_t* caption, UINT style) {
    std::lock_guard<std::mutex> hold(g_box_lock);
    g_boxes.push_back({text ? text : L"", caption ? caption : L"", style});
    return (style & 0xF) == MB_YESNO ? g_yes_no_answer : IDOK;
}

inline std::vector<Box> boxes() {
    std::lock_guard<std::mutex> hold(g_box_lock);
    return g_boxes;
}

inline size_t box_count() {
    std::lock_guard<std::mutex> hold(g_box_lock);
    return g_boxes.size();
}

inline void clear_boxes() {
    std::lock_guard<std::mutex> hold(g_box_lock);
    g_boxes.clear();
}

// ---- Files

inline std::wstring wide(const std::u16string& s) {
    return std::wstring(s.begin(), s.end());
}
inline std::u16string u16w(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}

inline bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::vector<std::wstring> folder_names(const std::wstring& folder) {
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

// A picture of `width` x `height` with ramps and a checker, written in the format of `format`.
inline bool write_picture(const std::wstring& path, int32_t width, int32_t height, int32_t format,
                          int seed = 0) {
    BatchImage image;
    image.width = width;
    image.height = height;
    image.bits = 24;
    const int64_t stride = batch_stride(width, 24);
    if (!image.pixels.allocate(size_t(stride * height))) return false;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[size_t(y * stride + x * 3)];
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = uint8_t(((x / 7 + y / 7 + seed) % 2) ? 210 : 40);
        }
    BatchSettings s;
    s.format = format;
    BatchJob job;
    return job.alloc_batch_job(s) && job.write(image, u16w(path), "");
}

// The size of a picture as the program's own loader reads it; 0 x 0 when it cannot.
inline std::pair<int32_t, int32_t> picture_size(const std::wstring& path) {
    BatchSettings s;
    BatchJob job;
    BatchImage image;
    if (!job.alloc_batch_job(s) || !job.load_batch_image(u16w(path), &image)) return {0, 0};
    return {image.width, image.height};
}

// ---- Windows of the batch thread

struct Found {
    const wchar_t* cls;
    const wchar_t* caption;  // null: any
    HWND window;
};

inline BOOL CALLBACK match_window(HWND window, LPARAM data) {
    Found* f = reinterpret_cast<Found*>(data);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    if (IsWindowVisible(window) && lstrcmpW(cls, f->cls) == 0 &&
        (!f->caption || lstrcmpW(caption, f->caption) == 0)) {
        f->window = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the batch thread.
inline HWND batch_thread_window(const wchar_t* cls, const wchar_t* caption = nullptr) {
    HWND batch = batch_window();
    if (!batch) return nullptr;
    Found f{cls, caption, nullptr};
    EnumThreadWindows(GetWindowThreadProcessId(batch, nullptr), match_window, reinterpret_cast<LPARAM>(&f));
    return f.window;
}

inline HWND wait_for_dialog(const wchar_t* caption, DWORD timeout_ms = 20000) {
    HWND found = nullptr;
    pump_until([&] { return (found = batch_thread_window(L"#32770", caption)) != nullptr; }, timeout_ms);
    return found;
}

inline std::wstring text_of(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

inline std::wstring list_cell(HWND list, int row, int column) {
    wchar_t text[520] = {};
    LVITEMW cell = {};
    cell.iSubItem = column;
    cell.pszText = text;
    cell.cchTextMax = 520;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
    return text;
}

using Rows = std::vector<std::pair<std::wstring, std::wstring>>;

inline Rows list_rows(HWND list) {
    Rows rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) rows.emplace_back(list_cell(list, i, 0), list_cell(list, i, 1));
    return rows;
}

// With PX_BATCH_SHOT_DIR set (a Windows path), leaves what is on screen for a screenshot: a file
// <name>.wait appears there and the test goes on (pumping, so the windows paint) once a script
// outside took the picture and deleted it, or after 30 s.
inline void hold_for_screenshot(const wchar_t* name) {
    const wchar_t* dir = _wgetenv(L"PX_BATCH_SHOT_DIR");
    if (!dir || !*dir) return;
    const std::wstring marker = std::wstring(dir) + L"\\" + name + L".wait";
    pump_for(500);
    if (!write_bytes(u16w(marker), {'1'})) return;
    pump_until([&] { return !exists(marker); }, 30000);
}

// ---- The running program

class BatchWindowTest : public running_app::RunningAppTest {
protected:
    void SetUp() override {
        running_app::RunningAppTest::SetUp();
        // Classes outlive the programs started before in this process: one started without
        // the batch window left placeholders under these names, which the start below would
        // keep.
        for (const wchar_t* name : {L"Pexaron_cvtmain_class", L"Pexaron_cvtbase_class",
                                    L"Pexaron_tabbase_class", L"Pexaron_oprv_class"}) {
            UnregisterClassW(name, GetModuleHandleW(nullptr));
            if (g_shell.instance) UnregisterClassW(name, g_shell.instance);
        }
        ShellEntryPoints table = shell_entry_points();
        fill_batch_conversion_entry_points(&table);
        table.comment_create_dialog_proc = comment_create_dialog_proc;
        install_shell_entry_points(table);
        set_message_box_hook(record_box);
        clear_boxes();
        g_yes_no_answer = IDYES;
        input_ = running_app::make_scratch_folder("batch-in");
        output_ = running_app::make_scratch_folder("batch-out");
    }

    void TearDown() override {
        if (HWND batch = batch_window()) {
            PostMessageW(batch, WM_CLOSE, 0, 0);
            pump_until([] { return batch_window() == nullptr && !g_shell.batch_thread.valid(); }, 15000);
        }
        running_app::RunningAppTest::TearDown();
    }

    // The program with these settings on disk; the main window's help stays shut, and the
    // batch window's too unless the test says otherwise.
    void start(SettingsFileBuilder& settings, bool batch_help = false) {
        settings.integer(42, 0).integer(46, batch_help ? 1 : 0);
        // A window large enough that the view shows every cell of the small folders here.
        settings.integer(1, 0).integer(2, 0).integer(3, 1000).integer(4, 760);
        g_shell.settings_read = SettingsGroupsRead{};
        start_app(settings);
    }

    // View 0 lists the input folder; `marked` are clicked with Ctrl, as a user marks them.
    void list_input(size_t expected, const std::vector<int>& marked = {}) {
        open_folder_in_view(0, input_.c_str());
        ASSERT_TRUE(pump_until([&] {
            const ViewState& v = view_state(0);
            return v.busy == kViewIdle && g_shell.view_busy[0] == 0 && size_t(v.count) == expected;
        }));
        for (int index : marked) ctrl_click_cell(index);
        ASSERT_TRUE(pump_until([&] { return view_state(0).marked_count == int32_t(marked.size()); }));
    }

    // A click with Ctrl on a thumbnail: its mark toggles.
    void ctrl_click_cell(int index) {
        HWND cell = GetDlgItem(view_base_window(0), kFirstCellControlId + index);
        ASSERT_NE(cell, nullptr) << index;
        SendMessageW(cell, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(5, 5));
        SendMessageW(cell, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(5, 5));
    }

    // Command 7230 as the menu sends it; the window with its pages, or null.
    HWND open_batch_window() {
        PostMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(kCommandBatchConversion, 0), 0);
        HWND batch = nullptr;
        pump_until([&] {
            batch = batch_window();
            return batch && GetDlgItem(batch, 3000) && page(3102);
        });
        return batch;
    }

    HWND panel() { return GetDlgItem(batch_window(), 3000); }
    HWND tab() { return GetDlgItem(panel(), 3020); }
    // A control of either page.
    HWND page(int id) {
        HWND t = GetDlgItem(GetDlgItem(batch_window(), 3000), 3020);
        if (!t) return nullptr;
        HWND found = GetDlgItem(GetDlgItem(t, 3021), id);
        return found ? found : GetDlgItem(GetDlgItem(t, 3023), id);
    }

    // A click as the button reports it to its parent, posted to the batch thread.
    void click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }
    void click_panel(int id) { click(GetDlgItem(panel(), id)); }
    void click_page(int id) { click(page(id)); }
    bool checked(int id) { return SendMessageW(page(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool enabled(int id) { return IsWindowEnabled(page(id)) != FALSE; }
    // A choice in a drop-down list, reported as the list reports a user's choice.
    void choose(int id, int index) {
        HWND list = page(id);
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    // Typed text: the edit reports the change, and leaving it the loss of focus.
    void type(int id, const wchar_t* text, bool leave = true) {
        HWND edit = page(id);
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        if (leave)
            SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(edit));
    }
    void set_output_folder(const std::wstring& folder) {
        SendMessageW(GetDlgItem(panel(), 3004), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    }
    std::wstring combo_item(int i) {
        HWND combo = GetDlgItem(panel(), 3004);
        wchar_t text[MAX_PATH] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        return text;
    }
    int combo_count() { return static_cast<int>(SendMessageW(GetDlgItem(panel(), 3004), CB_GETCOUNT, 0, 0)); }

    // "変換" and the end of the run: its report box, or the other box that stopped it.
    bool run_and_wait(size_t boxes_before, DWORD timeout_ms = 60000) {
        click_panel(3013);
        return wait_for_boxes(boxes_before + 1, timeout_ms) &&
               pump_until([] { return !batch_conversion_running(); }, timeout_ms);
    }
    bool wait_for_boxes(size_t count, DWORD timeout_ms = 60000) {
        return pump_until([&] { return box_count() >= count; }, timeout_ms);
    }

    // Closes the batch window by its close box and waits until its thread has gone.
    bool close_batch_window() {
        PostMessageW(batch_window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        return pump_until([] { return batch_window() == nullptr && !g_shell.batch_thread.valid(); }, 15000);
    }

    // The settings file as the exit pass left it.
    SettingsReader close_and_read_settings() {
        EXPECT_TRUE(close_app());
        const std::wstring file = appdata_ + L"\\Pexaron\\Pexaron.ini";
        return settings_open_read(std::u16string(file.begin(), file.end()));
    }

    std::wstring in(const std::wstring& name) const { return input_ + L"\\" + name; }
    std::wstring out(const std::wstring& name) const { return output_ + L"\\" + name; }

    std::wstring input_;
    std::wstring output_;
};

}  // namespace batch_test
