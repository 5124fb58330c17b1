// The program's batch conversion under Wine, for the Windows build:
//   batch_convert_winbench FOLDER [PHOTOS [LONG_SIDE [SMALL_FILES [PASSES]]]]
// starts the program's main window with both views, lists PHOTOS (40) generated 12-megapixel
// photos in the first view, opens the batch window by its command and starts "変換" (JPEG,
// reduced to LONG_SIDE (800) on the long side, or at full size with 0) into a folder of its
// own, FOLDER\batchout, and reports how long the run took and the processor time of this
// process over it (all its threads), the fastest of PASSES (3) runs over the same files. The
// outputs of the last run are left for scripts/run-bench.sh to set their sizes and fidelity
// beside those of vipsthumbnail, mogrify and the native pipeline.
// With SMALL_FILES above 0 (one run): while the run goes on, opens a folder of SMALL_FILES
// copies of one photo in the second view, with the thumbnail cache off, and times the first
// row of thumbnails painted there. The same opens are timed again once the run has ended, and
// the fastest of each side is reported with their ratio (busy / idle; 1 would be no cost at
// all). A row counts as painted when every cell of the view's first row has painted itself with
// its thumbnail, seen by hooks on the view's thread.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/browser_thumbnail_common.h"
#include "common/win/app_messages.h"
#include "common/win/message_box.h"
#include "dialogs/batch_window.h"
#include "shell/core/command_rules.h"
#include "shell/core/folder_listing.h"
#include "shell/entry_points.h"
#include "shell/main_window.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/thumbnail_view.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/shell/settings_file_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWatchedView = 1;

double ms_between(Clock::time_point a, Clock::time_point z) {
    return std::chrono::duration<double, std::milli>(z - a).count();
}

// Processor seconds of this process so far, all its threads. On one processor shared with
// other work, a run's own processor time is the time it would take on a machine of its own.
double process_cpu_seconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    auto seconds = [](const FILETIME& t) {
        return (double(t.dwHighDateTime) * 4294967296.0 + double(t.dwLowDateTime)) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The completion box of the run is answered at once.
int answer_box(HWND, const wchar_t*, const wchar_t*, UINT) {
    return IDOK;
}

bool pump_until(const std::function<bool()>& done, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= timeout_ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// The first-row watch of the second view, run on its thread by the hooks.
struct FirstRowWatch {
    bool armed = false;
    bool done = false;
    Clock::time_point painted_at;
    uint64_t painted = 0;  // bit i: the cell of entry i painted with its thumbnail
};
FirstRowWatch g_watch;

bool is_thumbnail_cell(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return lstrcmpW(name, L"Pexaron_thimg1_class") == 0 || lstrcmpW(name, L"Pexaron_thimg2_class") == 0;
}

int first_row_columns(HWND cell) {
    RECT base = {}, box = {};
    GetClientRect(view_base_window(kWatchedView), &base);
    GetWindowRect(cell, &box);
    const int cell_width = box.right - box.left;
    int columns = cell_width > 0 ? base.right / cell_width : 1;
    if (columns < 1) columns = 1;
    if (columns > 64) columns = 64;
    const ViewState& state = view_state(kWatchedView);
    return state.count < columns ? state.count : columns;
}

void cell_painted(HWND cell) {
    if (!g_watch.armed || g_watch.done || !is_thumbnail_cell(cell)) return;
    if (GetParent(cell) != view_base_window(kWatchedView)) return;
    const ViewState& state = view_state(kWatchedView);
    const int index = GetDlgCtrlID(cell) - kFirstCellControlId;
    if (index < 0 || index >= 64 || index >= state.count || !state.entries ||
        !state.entries[index].thumbnail_bits)
        return;
    g_watch.painted |= uint64_t{1} << index;
    const int columns = first_row_columns(cell);
    const uint64_t row = columns >= 64 ? ~uint64_t{0} : (uint64_t{1} << columns) - 1;
    if ((g_watch.painted & row) == row) {
        g_watch.painted_at = Clock::now();
        g_watch.done = true;
    }
}

HWND g_dispatched_paint = nullptr;

LRESULT CALLBACK sent_hook(int code, WPARAM wparam, LPARAM lparam) {
    const CWPRETSTRUCT* m = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    if (code == HC_ACTION && m->message == WM_PAINT) cell_painted(m->hwnd);
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK fetched_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && wparam == PM_REMOVE) {
        if (g_dispatched_paint) cell_painted(g_dispatched_paint);
        const MSG* m = reinterpret_cast<const MSG*>(lparam);
        g_dispatched_paint = m->message == WM_PAINT ? m->hwnd : nullptr;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Opens `folder` in the second view; the time to its first painted row, or -1.
double first_row_ms(const std::string& folder) {
    g_watch = FirstRowWatch{};
    g_dispatched_paint = nullptr;
    g_watch.armed = true;
    const Clock::time_point start = Clock::now();
    open_folder_in_view(kWatchedView, widen(folder).c_str());
    bool saw_busy = false;
    const bool ended = pump_until(
        [&] {
            if (view_state(kWatchedView).busy) saw_busy = true;
            return saw_busy && view_state(kWatchedView).busy == 0 && g_watch.done;
        },
        120000);
    g_watch.armed = false;
    return ended ? ms_between(start, g_watch.painted_at) : -1;
}

// `count` copies of one generated photo in `folder`.
bool small_folder(const std::string& folder, int count) {
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string first = folder + "\\s100000.jpg";
    std::vector<unsigned char> row(3 * thumbnail_bench::kWidth);
    if (!thumbnail_bench::file_present(first) &&
        !thumbnail_bench::encode_picture(first.c_str(), 7, row.data()))
        return false;
    for (int i = 1; i < count; ++i) {
        const std::string name = folder + "\\s" + std::to_string(100000 + i) + ".jpg";
        if (!thumbnail_bench::file_present(name) && !CopyFileA(first.c_str(), name.c_str(), FALSE))
            return false;
    }
    return true;
}

bool write_settings(const std::wstring& appdata, const std::wstring& output, int long_side) {
    const std::wstring folder = appdata + L"\\Pexaron";
    CreateDirectoryW(folder.c_str(), nullptr);
    SettingsFileBuilder b;
    // Window at the origin, 1000 x 760, both views; no help boxes; the batch writes JPEG, at full
    // size or reduced to the long side, into the output folder, which heads its history.
    b.integer(1, 0).integer(2, 0).integer(3, 1000).integer(4, 760).integer(42, 0).integer(46, 0);
    b.integer(94, 2).integer(136, 1);
    if (long_side > 0) b.integer(101, 3).integer(102, long_side);
    b.text(164, std::u16string(output.begin(), output.end()));
    const std::wstring path = folder + L"\\Pexaron.ini";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, b.bytes().data(), DWORD(b.bytes().size()), &written, nullptr) &&
                    written == b.bytes().size();
    CloseHandle(file);
    return ok;
}

std::string windows_path(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

void empty_folder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [PHOTOS [LONG_SIDE [SMALL_FILES [PASSES]]]]\n", argv[0]);
        return 2;
    }
    const std::string root = windows_path(argv[1]);
    CreateDirectoryA(root.c_str(), nullptr);
    const int photo_count = argc > 2 ? std::atoi(argv[2]) : 40;
    const int long_side = argc > 3 ? std::atoi(argv[3]) : 800;
    const int small_count = argc > 4 ? std::atoi(argv[4]) : 0;
    // The latency opens need a run going on: one run, not the fastest of several.
    const int passes = small_count > 0 ? 1 : std::max(1, argc > 5 ? std::atoi(argv[5]) : 3);
    const std::string photos = root + "\\batchin";
    const std::string output = root + "\\batchout";
    const std::string small = root + "\\latency" + std::to_string(small_count);
    CreateDirectoryA(photos.c_str(), nullptr);
    CreateDirectoryA(output.c_str(), nullptr);
    empty_folder(output);
    if (int(thumbnail_bench::bench_files(photos, photo_count).size()) != photo_count ||
        (small_count > 0 && !small_folder(small, small_count))) {
        std::fprintf(stderr, "cannot make the benchmark folders\n");
        return 1;
    }

    set_message_box_hook(answer_box);
    const std::wstring appdata = widen(root) + L"\\appdata-" + std::to_wstring(GetTickCount());
    CreateDirectoryW(appdata.c_str(), nullptr);
    lstrcpynW(g_shell.appdata_folder, appdata.c_str(), MAX_PATH);
    g_shell.instance = GetModuleHandleW(nullptr);
    g_shell.os_class = detect_os_version();
    create_ui_font();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ShellEntryPoints table = shell_entry_points();
    fill_batch_conversion_entry_points(&table);
    install_shell_entry_points(table);
    if (!write_settings(appdata, widen(output), long_side) ||
        !start_single_instance(SW_SHOWNORMAL, L"Pexaron.exe") ||
        !pump_until([] { return startup_tail_done(); }, 30000)) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    // Every open decodes every thumbnail.
    g_shell.main_settings.cache_enabled = 0;
    const DWORD view_thread = GetWindowThreadProcessId(view_frame_window(kWatchedView), nullptr);
    HHOOK sent = SetWindowsHookExW(WH_CALLWNDPROCRET, sent_hook, nullptr, view_thread);
    HHOOK fetched = SetWindowsHookExW(WH_GETMESSAGE, fetched_hook, nullptr, view_thread);

    open_folder_in_view(0, widen(photos).c_str());
    bool complete =
        pump_until([&] { return view_state(0).busy == 0 && view_state(0).count == photo_count; }, 600000);
    PostMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(kCommandBatchConversion, 0), 0);
    HWND run = nullptr;
    complete = complete && pump_until(
                               [&] {
                                   HWND batch = batch_window();
                                   HWND panel = batch ? GetDlgItem(batch, 3000) : nullptr;
                                   run = panel ? GetDlgItem(panel, 3013) : nullptr;
                                   return run != nullptr;
                               },
                               30000);
    std::vector<double> busy;
    double run_s = -1, run_cpu_s = -1;
    for (int pass = 0; complete && pass < passes; ++pass) {
        // Each run writes into an empty folder, so that no output asks to be replaced. The
        // output folder heads the history; the input folder went on top of it when the window
        // opened, so the output is typed in as a user would.
        empty_folder(output);
        HWND combo = GetDlgItem(GetDlgItem(batch_window(), 3000), 3004);
        SendMessageW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(widen(output).c_str()));
        PostMessageW(run, BM_CLICK, 0, 0);
        complete = pump_until([] { return batch_conversion_running(); }, 30000);
        const Clock::time_point run_start = Clock::now();
        const double cpu_start = process_cpu_seconds();
        while (complete && small_count > 0 && batch_conversion_running() && busy.size() < 8) {
            const double ms = first_row_ms(small);
            // Only opens that ended while the run was still going count.
            if (ms >= 0 && batch_conversion_running()) busy.push_back(ms);
            open_folder_in_view(kWatchedView, widen(root).c_str());
            pump_until([] { return view_state(kWatchedView).busy == 0; }, 60000);
        }
        complete = complete && pump_until([] { return !batch_conversion_running(); }, 1800000);
        const double s = ms_between(run_start, Clock::now()) / 1000;
        const double cpu = process_cpu_seconds() - cpu_start;
        if (complete && (run_s < 0 || s < run_s)) run_s = s;
        if (complete && (run_cpu_s < 0 || cpu < run_cpu_s)) run_cpu_s = cpu;
    }
    const std::string what =
        long_side > 0 ? "JPEG, long side " + std::to_string(long_side) : std::string("JPEG, full size");
    if (complete)
        std::printf("batch run of %d photos (%s): %.2f s, processor %.2f s, the fastest of %d run%s\n",
                    photo_count, what.c_str(), run_s, run_cpu_s, passes, passes > 1 ? "s" : "");
    std::vector<double> idle;
    for (int i = 0; complete && small_count > 0 && i < 5; ++i) {
        const double ms = first_row_ms(small);
        if (ms >= 0) idle.push_back(ms);
        open_folder_in_view(kWatchedView, widen(root).c_str());
        pump_until([] { return view_state(kWatchedView).busy == 0; }, 60000);
    }
    auto fastest = [](const std::vector<double>& v) {
        double best = -1;
        for (double x : v) best = best < 0 || x < best ? x : best;
        return best;
    };
    if (!busy.empty() && !idle.empty()) {
        std::printf(
            "second view, %d files, first painted row: during a batch run %8.1f ms (%zu opens), "
            "idle %8.1f ms (%zu opens)\n",
            small_count, fastest(busy), busy.size(), fastest(idle), idle.size());
        std::printf("ratio busy/idle      %8.3f\n", fastest(busy) / fastest(idle));
    } else if (small_count > 0) {
        std::fprintf(stderr, "no timing: the run ended before an open (busy %zu, idle %zu)\n", busy.size(),
                     idle.size());
        complete = false;
    }

    if (sent) UnhookWindowsHookEx(sent);
    if (fetched) UnhookWindowsHookEx(fetched);
    if (HWND batch = batch_window()) {
        PostMessageW(batch, WM_CLOSE, 0, 0);
        pump_until([] { return batch_window() == nullptr; }, 30000);
    }
    PostMessageW(g_shell.main_window, WM_CLOSE, 0, 0);
    pump_until([] { return g_shell.main_window == nullptr; }, 30000);
    CoUninitialize();
    return complete ? 0 : 1;
}
