/*
 * Creates the application's main window and routes its messages. It fits the window to the nearest
 * monitor's work area, builds the rebar and a client child that hosts the folder tree pane, and
 * passes window, notification and private app messages to the shell's other parts. Shared state
 * lives in g_shell, and this file adds a once-per-window startup tail flag and an optional
 * replacement for the process command line. The tail runs when both view frames have reported in.
 * Keyboard and mouse hook procedures drive menu-bar navigation by posting app codes back through
 * main_window_proc to main_app_message.
 */
#include "shell/main_window.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <string>

#include "common/win/app_messages.h"
#include "common/win/error_message.h"
#include "shell/core/shell_rules.h"
#include "shell/entry_points.h"
#include "shell/folder_tree.h"
#include "shell/folder_watch.h"
#include "shell/launch.h"
#include "shell/main_commands.h"
#include "shell/main_layout.h"
#include "shell/main_menus.h"
#include "shell/main_rebar.h"
#include "shell/shell_helpers.h"
#include "shell/shell_ids.h"
#include "shell/shell_state.h"
#include "shell/shutdown.h"
#include "shell/thumbnail_view.h"

namespace {

// Hot indices are valid only in 0..kMenuButtons-1, and -1 means no hot button.
constexpr int kMenuButtons = kMenuBarButtonCount;

// Cleared by create_main_window and set by run_startup_tail, so the tail runs once for each window
// created.
bool g_tail_done = false;
std::wstring g_command_line;
// Tells "no override" apart from an override that is an empty string.
bool g_command_line_set = false;

// Returns 0 while there is no rebar, so the client child then starts at the top of the client
// area.
int rebar_bottom() {
    if (!g_shell.rebar) return 0;
    RECT rc;
    GetWindowRect(g_shell.rebar, &rc);
    return rc.bottom - rc.top;
}

void place_client_window() {
    if (!g_shell.client_window) return;
    RECT rc;
    GetClientRect(g_shell.main_window, &rc);
    const int top = rebar_bottom();
    // The height is clamped at 0 so a client area shorter than the rebar gives no negative height.
    // For example, a client 300 high under a rebar 40 high gives a child at y 40 that is 260 high.
    MoveWindow(g_shell.client_window, 0, top, rc.right, rc.bottom - top > 0 ? rc.bottom - top : 0, TRUE);
}

// Fills out, which must hold MAX_PATH wide chars, with the first argument after the program name
// in long-path form. out stays empty when there is no argument, parsing fails or the argument is
// MAX_PATH long or more.
void first_argument_long_form(wchar_t* out) {
    out[0] = 0;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(startup_command_line(), &count);
    if (!args) return;
    if (count >= 2 && lstrlenW(args[1]) < MAX_PATH) {
        const DWORD n = GetLongPathNameW(args[1], out, MAX_PATH);
        // GetLongPathNameW returns 0 on failure, for example for a path that does not exist, or
        // the needed size when the buffer is too small. In either case the argument is copied as
        // given.
        if (n == 0 || n >= MAX_PATH) lstrcpynW(out, args[1], MAX_PATH);
    }
    LocalFree(args);
}

void run_startup_tail() {
    // Set before the work so a second pair of frame reports cannot run the tail again.
    g_tail_done = true;
    layout_panes();
    wchar_t path[MAX_PATH];
    first_argument_long_form(path);
    if (path[0]) open_path_in_folder_tree(path);
    // Help is shown only when the setting's first character is non-zero and the entry point is
    // provided.
    if (g_shell.main_settings.help_at_start[0] && shell_entry_points().show_main_operations_help)
        shell_entry_points().show_main_operations_help(g_shell.main_window);
}

// Turns the click command into a real left press and release at the cursor, but only when
// TB_HITTEST finds the cursor over a menu button. A negative result means no button.
void click_hot_menu_button() {
    POINT cursor;
    GetCursorPos(&cursor);
    POINT local = cursor;
    ScreenToClient(g_shell.menu_toolbar, &local);
    const LRESULT hit = SendMessageW(g_shell.menu_toolbar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&local));
    if (hit >= 0 && hit < kMenuButtons) {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
}

// The two ends wrap round over the five buttons.
void move_hot(int step) {
    int hot = menu_bar_hot();
    // With no hot button, the first one becomes hot whatever the step. Adding kMenuButtons keeps
    // the dividend non-negative, so with five buttons hot 0 and step -1 gives (0 - 1 + 5) % 5 = 4.
    hot = hot < 0 ? 0 : (hot + step + kMenuButtons) % kMenuButtons;
    set_menu_bar_hot(hot);
}

void leave_menu_keyboard_mode() {
    set_menu_bar_hot(-1);
    g_shell.menu_keyboard_mode = false;
}

// Id 0 (activation going to no thread at all) is never ours, even while a thread is not running.
bool is_own_ui_thread(DWORD thread_id) {
    if (thread_id == 0) return false;
    // Covers the main thread, both view threads and the preview thread.
    return thread_id == g_shell.main_thread_id || thread_id == g_shell.view_thread_id[0] ||
           thread_id == g_shell.view_thread_id[1] || thread_id == g_shell.preview_thread_id;
}

}  // namespace

// nullptr restores GetCommandLineW as the source. Any other pointer, even to an empty string, is
// copied and used instead.
void set_startup_command_line(const wchar_t* command_line) {
    g_command_line_set = command_line != nullptr;
    g_command_line = command_line ? command_line : L"";
}

const wchar_t* startup_command_line() {
    // The pointer stays valid until the next call to set_startup_command_line.
    return g_command_line_set ? g_command_line.c_str() : GetCommandLineW();
}

bool startup_tail_done() {
    return g_tail_done;
}

// The requested rectangle is used only to choose the nearest monitor. If that monitor's info can't
// be read, the saved placement is used unfitted.
HWND create_main_window(const WindowPlace& place, int show) {
    RECT wanted = {place.left, place.top, place.left + place.width, place.top + place.height};
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    WindowPlace fitted = place;
    if (GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& w = monitor.rcWork;
        fitted = fit_window_to_work_area(place, ScreenRect{w.left, w.top, w.right, w.bottom});
    }
    // Cleared before creation so the new window's tail runs once both of its view frames report.
    g_tail_done = false;
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, L"Pexaron_main_class", L"Pexaron",
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, fitted.left, fitted.top,
                                  fitted.width, fitted.height, nullptr, nullptr, g_shell.instance, nullptr);
    if (!window) return nullptr;
    // A start that asks for no particular state (SW_SHOWDEFAULT when the starter set no show
    // command, as the runtime passes it on) brings the window back as it was left.
    if (show == SW_SHOWNORMAL || show == SW_SHOW || show == SW_SHOWDEFAULT)
        show = g_shell.main_settings.maximised ? SW_MAXIMIZE : SW_SHOWNORMAL;
    // Other show commands, such as a minimised start, pass through unchanged.
    ShowWindow(window, show);
    UpdateWindow(window);
    return window;
}

void set_main_title() {
    wchar_t folder[MAX_PATH];
    // Any non-zero active_view maps to view index 1.
    const int active = g_shell.active_view ? 1 : 0;
    view_folder(active, folder);
    const std::u16string title = main_title_text(active, u16(folder));
    // The title is applied only once the handle is stored; WM_CREATE stores it before calling
    // here.
    if (g_shell.main_window) SetWindowTextW(g_shell.main_window, wide(title));
}

// Takes a path sent by WM_COPYDATA with dwData 0. It is refused while either view is busy. The
// payload must be wide chars, 4 to MAX_PATH*2 bytes long, with a single trailing NUL. For example,
// L"C:" is 6 bytes, which is 3 units of which 2 are text, so it is accepted.
bool receive_forwarded_path(const COPYDATASTRUCT* data) {
    if (g_shell.view_busy[0] || g_shell.view_busy[1]) return false;
    if (!data || data->dwData != 0 || !data->lpData) return false;
    const DWORD bytes = data->cbData;
    // The upper bound keeps the copy into path within MAX_PATH, and the odd-size test rejects
    // payloads that are not whole wide chars.
    if (bytes < 4 || bytes % 2 != 0 || bytes > MAX_PATH * sizeof(wchar_t)) return false;
    const wchar_t* text = static_cast<const wchar_t*>(data->lpData);
    const size_t units = bytes / 2;
    // Exactly one terminator, at the end: an embedded NUL means the count and the text disagree.
    size_t length = 0;
    while (length < units && text[length]) ++length;
    // Also rejects a payload with no terminator, where length equals units.
    if (length != units - 1) return false;
    wchar_t path[MAX_PATH];
    lstrcpynW(path, text, MAX_PATH);
    open_path_in_folder_tree(path);
    return true;
}

// For paired codes, the view index is the code minus the pair's first code, which gives 0 or 1.
void main_app_message(WPARAM code, LPARAM value) {
    switch (code) {
        case kMainView1Frame:
        case kMainView2Frame:
            // The frames may report in either order. The tail runs when the second one arrives,
            // and only if it has not run yet.
            g_shell.view_frame[code - kMainView1Frame] = reinterpret_cast<HWND>(value);
            if (g_shell.view_frame[0] && g_shell.view_frame[1] && !g_tail_done) run_startup_tail();
            break;
        case kMainOpenHotMenu: {
            const int hot = menu_bar_hot();
            // Nothing opens when no button is hot.
            if (hot >= 0 && hot < kMenuButtons) open_menu_bar_menu(hot);
            break;
        }
        case kMainHotPrevious: move_hot(-1); break;
        case kMainHotNext: move_hot(1); break;
        case kMainOpenMenuFirst:
        case kMainOpenMenuFirst + 1:
        case kMainOpenMenuFirst + 2:
        case kMainOpenMenuFirst + 3:
        case kMainOpenMenuLast:
            // value carries the hot button index and the code selects the menu. Both callers in
            // this file pass matching pairs.
            set_menu_bar_hot(static_cast<int>(value));
            open_menu_bar_menu(static_cast<int>(code - kMainOpenMenuFirst));
            break;
        case kMainClickHotButton: click_hot_menu_button(); break;
        case kMainThumbMenu: {
            // The coordinates are packed as 16-bit words. Casting through short keeps negative
            // screen positions on monitors left of or above the primary one.
            POINT p = {static_cast<short>(LOWORD(value)), static_cast<short>(HIWORD(value))};
            show_thumbnail_menu(p);
            break;
        }
        // The entry the view reports is in lParam.
        case kMainActionImage1:
        case kMainActionImage2:
            run_mouse_action(g_shell.main_settings.action_image_double,
                             static_cast<int>(code - kMainActionImage1), static_cast<int>(value));
            break;
        case kMainActionInfo1:
        case kMainActionInfo2:
            run_mouse_action(g_shell.main_settings.action_info_double,
                             static_cast<int>(code - kMainActionInfo1), static_cast<int>(value));
            break;
        case kMainBothImage1:
        case kMainBothImage2:
            run_mouse_action(g_shell.main_settings.action_image_both,
                             static_cast<int>(code - kMainBothImage1), static_cast<int>(value));
            break;
        case kMainBothInfo1:
        case kMainBothInfo2:
            run_mouse_action(g_shell.main_settings.action_info_both, static_cast<int>(code - kMainBothInfo1),
                             static_cast<int>(value));
            break;
        case kMainFilesDropped: {
            HDROP drop = reinterpret_cast<HDROP>(value);
            wchar_t path[MAX_PATH] = {};
            // Only the first dropped file is used. DragFinish frees the handle after the name is
            // copied, and n is 0 when nothing was copied.
            const UINT n = DragQueryFileW(drop, 0, path, MAX_PATH);
            DragFinish(drop);
            SetForegroundWindow(g_shell.main_window);
            if (n) open_path_in_folder_tree(path);
            break;
        }
        case kMainToolbarChecks: update_toolbar_checks(); break;
        case kMainFolderChanged: set_main_title(); break;
        case kMainAutoTree:
            // Only value 1 shows the tree; any other value hides it.
            g_shell.auto_tree_visible = value == 1;
            if (g_shell.tree_pane) ShowWindow(g_shell.tree_pane, value == 1 ? SW_SHOW : SW_HIDE);
            break;
        case kMainActiveView:
            set_main_title();
            tree_active_view_changed();
            break;
        case kMainDragStarts: tree_pane_drag_starts(); break;
        case kMainInfo1:
        case kMainInfo2: {
            const int view = static_cast<int>(code - kMainInfo1);
            show_entry_info(view, reinterpret_cast<LPARAM>(entry_of_selection_message(view, value)));
            break;
        }
        case kMainShowError: show_posted_error(g_shell.main_window, value); break;
        case kMainThreadEnded: {
            // Waits up to 1000 ms. The handle is released unless the wait reports the thread still
            // running, in which case the handle is kept.
            KernelHandle* thread = reinterpret_cast<KernelHandle*>(value);
            if (thread && thread->valid() &&
                wait_for_thread(thread->get(), 1000, nullptr) != ThreadWait::left_running)
                thread->reset();
            break;
        }
        case kMainOpenEditWindow:
            // Starts the edit window thread only when no handle is held. The handle and thread id
            // are stored in g_shell.
            if (!g_shell.image_thread.valid())
                g_shell.image_thread.reset(
                    shell_entry_points().start_edit_window_thread(&g_shell.image_thread_id));
            break;
        case kMainFolderConverted:
            // value points to a wide folder path that both the views and the tree act on.
            refresh_views_showing(reinterpret_cast<const wchar_t*>(value));
            tree_mark_parent_expandable(reinterpret_cast<const wchar_t*>(value));
            break;
        default: break;
    }
}

// Lays out the panes again on every resize of the client child and leaves all other messages to
// the default.
LRESULT CALLBACK client_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_SIZE) {
        layout_panes();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_CREATE: {
            g_shell.main_window = window;
            // The rebar comes first because the client child's top is placed one pixel below the
            // rebar's height.
            create_rebar(window);
            RECT rc;
            GetClientRect(window, &rc);
            const int top = rebar_bottom() + 1;
            g_shell.client_window = CreateWindowExW(
                0, L"Pexaron_client_class", nullptr,
                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, top, rc.right,
                rc.bottom - top > 0 ? rc.bottom - top : 0, window,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kClientId)), g_shell.instance, nullptr);
            create_folder_tree_pane(g_shell.client_window);
            set_main_title();
            // Without auto-show the tree is visible from the start. With auto-show, kMainAutoTree
            // messages decide when it appears.
            if (!g_shell.main_settings.tree_auto_show && g_shell.tree_pane)
                ShowWindow(g_shell.tree_pane, SW_SHOW);
            return 0;
        }
        case WM_DESTROY: PostQuitMessage(0); return 0;
        // Clears the stored handles once the window and its children are gone, so code that tests
        // them for null sees none left.
        case WM_NCDESTROY:
            g_shell.main_window = nullptr;
            g_shell.client_window = nullptr;
            g_shell.rebar = nullptr;
            g_shell.menu_toolbar = nullptr;
            g_shell.tree_pane = nullptr;
            g_shell.tree = nullptr;
            g_shell.info_list = nullptr;
            g_shell.view_frame[0] = g_shell.view_frame[1] = nullptr;
            break;
        case WM_SIZE:
            // A minimise changes neither the layout nor the saved maximised flag.
            if (wparam == SIZE_MINIMIZED) break;
            if (g_shell.rebar) {
                SendMessageW(g_shell.rebar, WM_SIZE, wparam, lparam);
                // With a single rebar row, band 1 is maximised to fill that row.
                if (SendMessageW(g_shell.rebar, RB_GETROWCOUNT, 0, 0) == 1)
                    SendMessageW(g_shell.rebar, RB_MAXIMIZEBAND, 1, 0);
            }
            place_client_window();
            if (wparam == SIZE_MAXIMIZED) g_shell.main_settings.maximised = 1;
            if (wparam == SIZE_RESTORED) g_shell.main_settings.maximised = 0;
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE) {
                // This flag gates both hook procedures below. Losing activation also ends keyboard
                // mode and clears hover.
                InterlockedExchange(&g_shell.main_active, 1);
            } else {
                InterlockedExchange(&g_shell.main_active, 0);
                g_shell.menu_keyboard_mode = false;
                clear_menu_bar_hover();
            }
            break;
        case WM_CLOSE:
            // The window is destroyed only when shutdown_main_window agrees; otherwise it stays
            // open.
            if (shutdown_main_window()) DestroyWindow(window);
            return 0;
        case WM_WININICHANGE:
            measure_screen();
            rebuild_menu_gdi_objects();
            if (shell_entry_points().running_image_window() && shell_entry_points().image_window_remeasure)
                shell_entry_points().image_window_remeasure();
            break;
        case WM_ACTIVATEAPP:
            // Regaining activation rechecks the views' folders. Losing it starts folder watching,
            // except when activation goes to one of the shell's own UI threads.
            if (wparam) {
                recheck_view_folders();
            } else if (!is_own_ui_thread(static_cast<DWORD>(lparam))) {
                start_folder_watch();
            }
            break;
        case WM_DRAWITEM:
        // Both owner-draw messages report that they were handled.
        case WM_MEASUREITEM: draw_menu_item(message, lparam); return 1;
        case WM_COPYDATA: receive_forwarded_path(reinterpret_cast<const COPYDATASTRUCT*>(lparam)); return 1;
        case WM_NOTIFY: {
            NMHDR* header = reinterpret_cast<NMHDR*>(lparam);
            if (header->idFrom == kRebarId && header->code == RBN_HEIGHTCHANGE) {
                place_client_window();
            } else if (header->idFrom == kMenuBarId && header->code == TBN_DROPDOWN) {
                const int button = reinterpret_cast<NMTOOLBARW*>(lparam)->iItem;
                // Menu buttons have ids spaced kMenuBarButtonStep apart from kMenuBarFirstButton,
                // so first + 2 * step gives index 2. Ids below the first, off that spacing or past
                // the count are ignored.
                const int index = (button - kMenuBarFirstButton) / kMenuBarButtonStep;
                if (button >= kMenuBarFirstButton &&
                    (button - kMenuBarFirstButton) % kMenuBarButtonStep == 0 && index < kMenuBarButtonCount)
                    main_app_message(kMainOpenMenuFirst + index, index);
            } else if ((header->idFrom == kMenuBarId || header->idFrom == kMainToolbarId) &&
                       header->code == NM_CUSTOMDRAW) {
                return menu_bar_custom_draw(header);
            }
            return 0;
        }
        case WM_CONTEXTMENU:
            // The context menu goes to the tree pane by a post, not a send, when the tree asks for
            // it.
            if (tree_wants_context_menu() && g_shell.tree_pane) {
                PostMessageW(g_shell.tree_pane, WM_CONTEXTMENU, wparam, lparam);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            // Any press in the main window or its frame hides the preview and takes the focus.
            if (g_shell.preview_window) PostMessageW(g_shell.preview_window, kAppMessage, kPreviewHide, 0);
            SetFocus(window);
            break;
        case WM_COMMAND: (void)on_main_command(window, wparam, lparam); return 0;
        case WM_INITMENUPOPUP: init_menu_popup(reinterpret_cast<HMENU>(wparam)); return 0;
        // -1 means no menu is open; the keyboard hook handles keys only in that state.
        case WM_EXITMENULOOP: g_shell.open_menu = -1; return 0;
        case kAppMessage:
            // Codes outside the main range are ignored.
            if (wparam >= kMainFirstCode && wparam <= kMainLastCode) main_app_message(wparam, lparam);
            return 0;
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Acts only while the main window is active. A move clears the hover and is swallowed when
// menu_bar_track_mouse reports it handled. A press ends keyboard mode.
LRESULT CALLBACK main_mouse_hook(int code, WPARAM wparam, LPARAM lparam) noexcept {
    if (code == HC_ACTION && g_shell.main_active) {
        const MOUSEHOOKSTRUCT* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lparam);
        if (wparam == WM_MOUSEMOVE || wparam == WM_NCMOUSEMOVE) {
            clear_menu_bar_hover();
            if (menu_bar_track_mouse(info)) return 1;
        } else if ((wparam == WM_LBUTTONDOWN || wparam == WM_RBUTTONDOWN || wparam == WM_NCLBUTTONDOWN ||
                    wparam == WM_NCRBUTTONDOWN) &&
                   g_shell.menu_keyboard_mode) {
            leave_menu_keyboard_mode();
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK main_keyboard_hook(int code, WPARAM wparam, LPARAM lparam) noexcept {
    // While a menu is open, every key passes on to the menu.
    if (code != HC_ACTION || !g_shell.main_active || g_shell.open_menu != -1)
        return CallNextHookEx(nullptr, code, wparam, lparam);
    // Bit 31 is set for a release, and bit 30 is set when the key was already down, as on
    // auto-repeat.
    const bool released = (lparam & 0x80000000) != 0;
    const bool repeat = (lparam & 0x40000000) != 0;
    if (wparam == VK_SHIFT && g_shell.tree && !file_drag_runs()) {
        // Over the tree Shift sends a chosen folder to the other view: the cursor and the
        // selection follow the key at once.
        POINT p = {};
        GetCursorPos(&p);
        // Over the tree, a first Shift press sets the target view and the release clears it. This
        // is skipped while a file drag runs.
        if (WindowFromPoint(p) == g_shell.tree) {
            if (!released && !repeat)
                set_tree_target_view(true, false);
            else if (released)
                set_tree_target_view(false, true);
        }
    }
    if (wparam == VK_MENU) {
        // The first Alt press enters keyboard mode and the next one leaves it, and both are
        // swallowed. A release while in the mode makes button 0 hot and is passed on.
        if (!released && !repeat) {
            if (!g_shell.menu_keyboard_mode) {
                g_shell.menu_keyboard_mode = true;
            } else {
                leave_menu_keyboard_mode();
            }
            return 1;
        }
        if (released && g_shell.menu_keyboard_mode) set_menu_bar_hot(0);
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
    // Keys other than Alt and Shift are handled only in keyboard mode.
    if (!g_shell.menu_keyboard_mode) return CallNextHookEx(nullptr, code, wparam, lparam);
    if (wparam == VK_ESCAPE) {
        leave_menu_keyboard_mode();
        return 1;
    }
    // Enter, Up and Down open the hot menu, Left and Right move the hot button, and each letter
    // opens its menu, with value as the new hot index.
    struct KeyCode {
        WPARAM key;
        WPARAM code;
        LPARAM value;
    } static const kKeys[] = {{VK_RETURN, kMainOpenHotMenu, 0}, {VK_UP, kMainOpenHotMenu, 0},
                              {VK_DOWN, kMainOpenHotMenu, 0},   {VK_LEFT, kMainHotPrevious, 0},
                              {VK_RIGHT, kMainHotNext, 0},      {'F', kMainOpenMenuFirst, 0},
                              {'V', kMainOpenMenuFirst + 1, 1}, {'I', kMainOpenMenuFirst + 2, 2},
                              {'T', kMainOpenMenuFirst + 3, 3}, {'H', kMainOpenMenuLast, 4}};
    for (const KeyCode& k : kKeys) {
        if (k.key != wparam) continue;
        // Both the press and the release of a mapped key are swallowed, but only presses post, so
        // each press, repeats included, acts once.
        if (!released) PostMessageW(g_shell.main_window, kAppMessage, k.code, k.value);
        return 1;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}
