/*
 * Starts the program on its main thread: pexaron_main creates the private heap, detects the system
 * version, and sets up the UI font, help and COM. It then either hands the command line to an
 * already running main window, or initializes the application and runs the message loop. Once the
 * loop ends, it undoes that setup in reverse order. Initialization loads the settings, builds the
 * menus, creates the codec contexts, registers the window classes, installs this thread's mouse
 * and keyboard hooks and creates the main window. Only after the main window exists does it start
 * the two view threads and the preview thread. Each later step reads what the earlier ones left in
 * g_shell.
 */
#include "shell/startup.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <process.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <uxtheme.h>

#include <cstdlib>
#include <ctime>

#include "common/win/app_messages.h"
#include "common/win/error_message.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "loading/codec_set.h"
#include "shell/core/preview_rules.h"
#include "shell/core/shell_rules.h"
#include "shell/entry_points.h"
#include "shell/folder_tree.h"
#include "shell/folder_watch.h"
#include "shell/main_menus.h"
#include "shell/main_window.h"
#include "shell/message_loop.h"
#include "shell/preview_window.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "shell/shell_texts.h"
#include "shell/thumbnail_cache.h"
#include "shell/thumbnail_view.h"

namespace {

// Classes whose windows belong to the image windows and the dialogs; until those exist their
// windows get the default procedure.
LRESULT CALLBACK placeholder_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return DefWindowProcW(window, message, wparam, lparam);
}

// Used only for the batch subsystem's procedures: a null one still gets its class, with the
// default procedure. A null procedure anywhere else in the table makes the loop below skip that
// class.
WNDPROC or_placeholder(WNDPROC procedure) {
    return procedure ? procedure : placeholder_window_proc;
}

// The icon is loaded once and given only to classes marked with_icon. Every class gets the cursor
// kept in g_shell, except the two that the loop picks out by name.
void register_classes() {
    // With LR_SHARED the system owns the icon, so it is never destroyed here and one handle serves
    // every class.
    HICON icon = static_cast<HICON>(
        LoadImageW(g_shell.instance, MAKEINTRESOURCEW(100), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    HCURSOR arrow = g_shell.arrow_cursor;
    struct ClassEntry {
        const wchar_t* name;
        WNDPROC procedure;
        bool with_icon;
    } const classes[] = {
        {L"Pexaron_main_class", main_window_proc, true},
        {L"Pexaron_client_class", client_window_proc, false},
        {L"Pexaron_trbase_class", tree_pane_proc, false},
        {L"Pexaron_vwin_class", shell_entry_points().view_window_proc, true},
        {L"Pexaron_vbar_class", shell_entry_points().view_bar_proc, false},
        {L"Pexaron_swin_class", shell_entry_points().edit_window_proc, true},
        {L"Pexaron_sch1_class", placeholder_window_proc, false},
        {L"Pexaron_sch2_class", placeholder_window_proc, false},
        {L"Pexaron_list_class", shell_entry_points().file_list_window_proc, false},
        {L"Pexaron_hisw_class", placeholder_window_proc, false},
        {L"Pexaron_navi_class", shell_entry_points().navigator_window_proc, false},
        {L"Pexaron_cvtmain_class", or_placeholder(shell_entry_points().batch_window_proc), false},
        {L"Pexaron_cvtbase_class", or_placeholder(shell_entry_points().batch_panel_proc), false},
        {L"Pexaron_tabbase_class", or_placeholder(shell_entry_points().batch_page_proc), false},
        {L"Pexaron_oprv_class", or_placeholder(shell_entry_points().batch_preview_proc), false},
        {L"Pexaron_cbox_class", placeholder_window_proc, false},
    };
    for (const ClassEntry& c : classes) {
        // A subsystem the program was built without has no windows to register.
        if (!c.procedure) continue;
        HCURSOR cursor = arrow;
        // Only this class gets a system cursor loaded by numeric id instead of the arrow.
        if (lstrcmpW(c.name, L"Pexaron_cbox_class") == 0)
            cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));
        if (lstrcmpW(c.name, L"Pexaron_navi_class") == 0) {
            // The navigator keeps its own DC: its frame is drawn on it while the image pans.
            register_window_class_owndc(c.procedure, nullptr, nullptr, c.name);
            continue;
        }
        // Only the client class gets a background, the button-face system colour in the usual
        // colour-plus-one form; every other class passes 0.
        const int background = lstrcmpW(c.name, L"Pexaron_client_class") == 0 ? COLOR_BTNFACE + 1 : 0;
        register_window_class(c.procedure, c.with_icon ? icon : nullptr, cursor, background, c.name);
    }
}

}  // namespace

// Sends only the first argument after the program name, as a long path when one resolves, to the
// running main window in a single WM_COPYDATA. Any further arguments are ignored, and nothing is
// sent when there is no argument.
void forward_to_running_instance(HWND running, const wchar_t* command_line) {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(command_line, &count);
    if (!args) return;
    // A path that does not fit the receiver's buffer would arrive cut short: it is not sent.
    if (count >= 2 && lstrlenW(args[1]) < MAX_PATH) {
        wchar_t path[MAX_PATH] = {};
        const DWORD n = GetLongPathNameW(args[1], path, MAX_PATH);
        // GetLongPathNameW returns 0 on failure and the needed size when the buffer is too small,
        // so in either case the argument is sent as it was given.
        if (n == 0 || n >= MAX_PATH) lstrcpynW(path, args[1], MAX_PATH);
        COPYDATASTRUCT data = {};
        data.dwData = 0;
        // The byte count includes the terminating null: a 10-character path sends 22 bytes.
        data.cbData = static_cast<DWORD>(2 * lstrlenW(path) + 2);
        data.lpData = path;
        // SendMessageW waits until the receiver returns, so the stack buffer stays valid for the
        // whole copy.
        SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    LocalFree(args);
}

// Returns true only when this process became the running instance and initialized. It returns
// false on an error or after handing off to another instance, so the caller then runs no loop.
bool start_single_instance(int show, const wchar_t* command_line) {
    // A zero system class or a missing settings path stops the start with an error shown.
    if (g_shell.os_class == 0 || !build_settings_path()) {
        show_error_message(nullptr, kErrorFileRun);
        return false;
    }
    // The cache folder is the settings file's folder plus "\cache\", which is appended only when
    // its 7 characters and the terminator fit. For example, a settings file at C:\App\app.ini
    // gives C:\App\cache\.
    lstrcpynW(g_shell.cache_folder, g_shell.settings_path, MAX_PATH);
    PathRemoveFileSpecW(g_shell.cache_folder);
    if (lstrlenW(g_shell.cache_folder) + 7 < MAX_PATH) lstrcatW(g_shell.cache_folder, L"\\cache\\");
    // A window of the main class marks a running instance; this process has not yet registered
    // that class at this point.
    HWND running = FindWindowW(L"Pexaron_main_class", nullptr);
    if (!running) {
        set_startup_command_line(command_line);
        return init_application(show);
    }
    // The other window is restored and raised before the path arrives, so it opens in view.
    if (IsIconic(running)) ShowWindowAsync(running, SW_RESTORE);
    SetForegroundWindow(running);
    forward_to_running_instance(running, command_line);
    return false;
}

// Order matters here: the hooks are bound to the thread id taken just before them, and classes are
// registered before the main window is created. The worker threads start only after the window,
// the process lock and the cache are ready. A failed codec setup returns before anything needs
// undoing; a failed window undoes the hooks and codec contexts.
bool init_application(int show) {
    srand(static_cast<unsigned>(time(nullptr)));
    measure_screen();
    install_windows_settings_file_ops();
    load_main_settings_group();
    init_main_menus(g_shell.main_keys);
    if (!create_codec_contexts()) return false;
    register_classes();
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0x43F};
    InitCommonControlsEx(&controls);
    g_shell.main_thread_id = GetCurrentThreadId();
    g_shell.main_mouse_hook.reset(
        SetWindowsHookExW(WH_MOUSE, main_mouse_hook, nullptr, g_shell.main_thread_id));
    g_shell.main_keyboard_hook.reset(
        SetWindowsHookExW(WH_KEYBOARD, main_keyboard_hook, nullptr, g_shell.main_thread_id));
    // Both views start not busy; the view threads later set these flags with InterlockedExchange.
    g_shell.view_busy[0] = 0;
    g_shell.view_busy[1] = 0;
    if (!create_main_window(g_shell.main_settings.window, show)) {
        remove_main_hooks();
        destroy_codec_contexts();
        return false;
    }
    // The lock is set up before open_thumbnail_cache, which takes it, and before any view thread
    // can build under it.
    process_lock_init();
    open_thumbnail_cache();
    // Each thread's id is written to g_shell next to its handle.
    g_shell.view_thread[0].reset(reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, view1_thread_proc, nullptr, 0, &g_shell.view_thread_id[0])));
    g_shell.view_thread[1].reset(reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, view2_thread_proc, nullptr, 0, &g_shell.view_thread_id[1])));
    g_shell.preview_thread.reset(reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, preview_thread_proc, nullptr, 0, &g_shell.preview_thread_id)));
    return true;
}

// The loop's return value becomes the process exit code.
int run_message_loop() {
    return run_thread_message_loop(MainKeys::when_main_active);
}

int pexaron_main(HINSTANCE instance, int show) {
    g_shell.heap = HeapCreate(0, 0x10000, 0);
    // Everything after depends on the heap, so a failed HeapCreate returns 0 before any other
    // setup.
    if (!g_shell.heap) return 0;
    g_shell.instance = instance;
    g_shell.os_class = detect_os_version();
    create_ui_font();
    html_help_begin(&g_shell.help_cookie);
    // The folder tree and the shortcut helpers use the shell namespace from the first window on.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int exit_code = 0;
    // The loop runs only when this process started the application; otherwise the exit code stays
    // 0.
    if (start_single_instance(show, GetCommandLineW())) exit_code = run_message_loop();
    // CoUninitialize runs only when CoInitializeEx succeeded (S_FALSE included), which keeps the
    // two calls balanced.
    if (SUCCEEDED(com)) CoUninitialize();
    html_help_end(g_shell.help_cookie);
    delete_ui_font();
    // The heap is destroyed last, and its handle is cleared afterwards.
    HeapDestroy(g_shell.heap);
    g_shell.heap = nullptr;
    return exit_code;
}
