/*
 * Runs the batch conversion window on a thread of its own. batch_conversion_thread copies the
 * view's file list, registers the window classes, creates the window and pumps messages until
 * WM_DESTROY posts the quit; it then clears the shared state, deletes the BatchWindow and posts
 * the main window. The main thread reads only g_window, g_running and the two folder buffers,
 * through the exported getters. g_job must be set before the window exists, because both window
 * procedures and WM_CREATE read it. The remaining functions give a run its checks: the output
 * folder, the input-folder watch, the selected-only switch and the comment bytes.
 */
#include "dialogs/batch_window.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "codecs/file_type.h"
#include "common/win/app_messages.h"
#include "common/win/error_message.h"
#include "common/win/wide_text.h"
#include "dialogs/batch_window_internal.h"
#include "dialogs/comment_text.h"
#include "dialogs/core/dialog_texts.h"
#include "shell/entry_points.h"
#include "shell/launch.h"
#include "shell/shell_helpers.h"
#include "shell/thumbnail_view_parts.h"

namespace {

using namespace batch_ids;

// register_batch_classes checks only the first of these names; when it is registered, all four are
// taken as registered.
constexpr wchar_t kMainClass[] = L"Pexaron_cvtmain_class";
constexpr wchar_t kBaseClass[] = L"Pexaron_cvtbase_class";
constexpr wchar_t kTabBaseClass[] = L"Pexaron_tabbase_class";
constexpr wchar_t kPreviewClass[] = L"Pexaron_oprv_class";
// The fixed client size that every control position below is laid out for; create_batch_window
// adds the frame and caption to it.
constexpr int kClientWidth = 540;
constexpr int kClientHeight = 496;
// The comment writers take at most this many bytes and a terminating zero.
constexpr size_t kCommentBufferBytes = 10000;

// What the main thread may read while the batch thread runs: the window, the running flag and
// the two folders, copied under a lock of their own that never nests in another.
std::atomic<HWND> g_window{nullptr};
std::atomic<bool> g_running{false};
std::mutex g_folders_lock;
wchar_t g_input_folder[MAX_PATH] = {};
wchar_t g_output_folder[MAX_PATH] = {};

// Set by the batch thread before the window is created and cleared after its message loop ends;
// every window procedure checks it for null before use.
BatchWindow* g_job = nullptr;

// The erase that the classes' missing brush leaves to the window.
bool erase_with(HWND window, HDC dc, int colour) {
    RECT client = {};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(colour));
    // A nonzero answer to WM_ERASEBKGND tells the system the background is already erased.
    return true;
}

// The classes are the shell's (registered with the program's table at start); a program that
// did not register them gets them here.
void register_batch_classes() {
    HINSTANCE instance = g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr);
    WNDCLASSEXW existing = {sizeof existing};
    if (GetClassInfoExW(instance, kMainClass, &existing)) return;
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(100));
    register_window_class(cvtmain_window_proc, icon, arrow, COLOR_BTNFACE + 1, kMainClass);
    register_window_class(cvtbase_window_proc, nullptr, arrow, COLOR_BTNFACE + 1, kBaseClass);
    // Under visual styles the tab control's body is the window colour, and so are its pages.
    register_window_class(tabbase_window_proc, nullptr, arrow,
                          (g_shell.themed ? COLOR_WINDOW : COLOR_BTNFACE) + 1, kTabBaseClass);
    // A zero brush gives this class no background of its own.
    register_window_class(oprv_window_proc, nullptr, arrow, 0, kPreviewClass);
}

HWND make_child(HWND parent, const wchar_t* cls, const char16_t* text, DWORD style, int x, int y, int width,
                int height, int id) {
    // A null text becomes an empty title, and the id travels in the menu argument as the child's
    // control id.
    HWND child = CreateWindowExW(0, cls, text ? wide(text) : L"", WS_CHILD | WS_VISIBLE | style, x, y, width,
                                 height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr), nullptr);
    // The shell's UI font is set without a redraw, since the child is not painted yet.
    if (child) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    return child;
}

// The view's list as it is now: the thread takes a copy before any window exists, so that
// nothing later reads the view's live entries (which its own thread may replace at any time).
// False when memory is short: no window is made then.
bool copy_view_records(BatchWindow* b) {
    const ViewState& state = view_state(b->view);
    const int32_t count = state.count;
    const FileEntry* entries = state.entries;
    b->marked_count = 0;
    // An empty or missing list is not a failure: the window still opens, with no records and a
    // marked count of zero.
    if (!entries || count <= 0) return true;
    try {
        // The reserve and each name copy can throw; either way the catch empties the list so that
        // no window is made on a partial copy.
        b->records.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            BatchInputRecord record;
            record.name = std::u16string(entries[i].name);
            record.type = detect_type_from_extension(record.name);
            record.selected = entries[i].marked == kEntryMarked;
            if (record.selected) ++b->marked_count;
            b->records.push_back(std::move(record));
        }
    } catch (const std::bad_alloc&) {
        b->records.clear();
        return false;
    }
    return true;
}

// Stored folders are added first, stopping at the first empty one or at kBatchHistoryMax entries.
// The input folder then goes to the top: inserted when absent (and the list cut back to the
// maximum), moved when found lower down, left alone when already at index 0. For example, with a
// full list and a new input folder, the insert makes max+1 entries and the last one is deleted.
void fill_history(BatchWindow* b) {
    HWND combo = b->combo;
    for (const std::u16string& folder : b->settings.history) {
        if (folder.empty()) break;
        if (SendMessageW(combo, CB_GETCOUNT, 0, 0) >= kBatchHistoryMax) break;
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(folder)));
    }
    const LRESULT found = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(wide(b->input_folder)));
    if (found == CB_ERR) {
        SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(wide(b->input_folder)));
        if (SendMessageW(combo, CB_GETCOUNT, 0, 0) > kBatchHistoryMax)
            SendMessageW(combo, CB_DELETESTRING, kBatchHistoryMax, 0);
    } else if (found > 0) {
        SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(found), 0);
        SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(wide(b->input_folder)));
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void create_batch_panel(BatchWindow* b, HWND window) {
    b->window = window;
    HMENU system = GetSystemMenu(window, FALSE);
    // Maximise and size: the window keeps the one size its pages are laid out for.
    DeleteMenu(system, 4, MF_BYPOSITION);
    // Position 4 is deleted first so that position 2 still names the item it named in the
    // unchanged menu.
    DeleteMenu(system, 2, MF_BYPOSITION);
    // The panel covers the whole client area; every control is its child, so their commands reach
    // cvtbase_window_proc.
    HWND panel = make_child(window, kBaseClass, nullptr, WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                            kClientWidth, kClientHeight, kPanel);
    b->panel = panel;
    make_child(panel, L"STATIC", kBatchInputFolderLabel, 0, 8, 9, 64, 15, 3001);
    make_child(panel, L"EDIT", nullptr, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, 72, 6, 460, 18,
               kInputFolder);
    SetDlgItemTextW(panel, kInputFolder, wide(b->input_folder));
    make_child(panel, L"STATIC", kBatchOutputFolderLabel, 0, 8, 33, 64, 15, 3003);
    b->combo =
        make_child(panel, L"COMBOBOX", nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 72,
                   29, 420, 96, kOutputCombo);
    SendMessageW(b->combo, CB_SETEXTENDEDUI, TRUE, 0);
    // The limit keeps the typed folder within the MAX_PATH buffer that check_output_folder reads
    // it into.
    SendMessageW(b->combo, CB_LIMITTEXT, MAX_PATH - 1, 0);
    make_child(panel, L"BUTTON", kBatchBrowseButton, BS_PUSHBUTTON | WS_TABSTOP, 492, 28, 40, 22, kBrowse);
    b->progress = make_child(panel, PROGRESS_CLASSW, nullptr, 0, 10, 446, 520, 10, kProgress);
    // One step per file: the run's progress hook sends PBM_STEPIT, up to the range set from the
    // target count.
    SendMessageW(b->progress, PBM_SETSTEP, 1, 0);
    SendMessageW(b->progress, PBM_SETPOS, 0, 0);
    make_child(panel, L"BUTTON", kBatchPreviewButton, BS_PUSHBUTTON | WS_TABSTOP, 10, 463, 100, 24, kPreview);
    make_child(panel, L"BUTTON", kBatchNameCheckButton, BS_PUSHBUTTON | WS_TABSTOP, 120, 463, 140, 24,
               kNameCheck);
    make_child(panel, L"BUTTON", kBatchRunButton, BS_PUSHBUTTON | WS_TABSTOP, 270, 463, 100, 24, kRun);
    make_child(panel, L"BUTTON", kBatchStopButton, BS_PUSHBUTTON | WS_TABSTOP, 380, 463, 70, 24, kStop);
    make_child(panel, L"BUTTON", kBatchCloseButton, BS_PUSHBUTTON | WS_TABSTOP, 460, 463, 70, 24, kClose);
    // Needs b->combo and b->input_folder, so it comes after the combo is made.
    fill_history(b);
    create_batch_tabs(b);
}

// Runs on WM_CLOSE when no run is under way. It closes the input watch, reads the page controls
// into the settings and rebuilds the history from the combo. An entry of MAX_PATH characters or
// more would not fit the buffer, so it is skipped and not truncated.
void save_batch_window_state(BatchWindow* b) {
    b->change.reset();
    read_batch_controls(b);
    b->settings.history.clear();
    const LRESULT count = SendMessageW(b->combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count && i < kBatchHistoryMax; ++i) {
        wchar_t folder[MAX_PATH] = {};
        if (SendMessageW(b->combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= MAX_PATH) continue;
        SendMessageW(b->combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(folder));
        b->settings.history.push_back(u16(folder));
    }
    // The shell writes the group at exit, and only when this run read it.
    batch_settings_to_group(b->settings, &g_shell.conversion);
    if (g_shell.main_window) SetForegroundWindow(g_shell.main_window);
}

// The input folder is published and any earlier output folder cleared before the window exists.
// The client area is centred on the main window: with main.left 100 and main.right 1100, left is
// 100 + ((1000 - 540) >> 1) = 330. With no main window the rectangle stays zero, and the position
// is centred on the origin.
HWND create_batch_window(BatchWindow* b) {
    {
        std::lock_guard<std::mutex> hold(g_folders_lock);
        lstrcpynW(g_input_folder, wide(b->input_folder), MAX_PATH);
        g_output_folder[0] = 0;
    }
    rearm_input_watch(b);
    RECT main = {};
    if (g_shell.main_window) GetWindowRect(g_shell.main_window, &main);
    const int outer_width = kClientWidth + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    const int outer_height =
        kClientHeight + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    const int left = main.left + ((main.right - main.left - kClientWidth) >> 1);
    const int top = main.top + ((main.bottom - main.top - kClientHeight) >> 1);
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kMainClass, wide(kBatchWindowTitle),
                                  WS_VISIBLE | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, left, top,
                                  outer_width, outer_height, nullptr, nullptr,
                                  g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr), b);
    if (!window) return nullptr;
    // Stored only after CreateWindowExW returns, so batch_window() still answers null while
    // WM_CREATE builds the panel.
    g_window.store(window);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

}  // namespace

// A WM_CLOSE with no run in progress saves the state and falls through to DefWindowProcW, which
// destroys the window. WM_DESTROY then posts the quit that ends the thread's loop.
LRESULT CALLBACK cvtmain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    BatchWindow* b = g_job;
    switch (message) {
        case WM_CREATE:
            if (b) create_batch_panel(b, window);
            return 0;
        case WM_CLOSE:
            // A run is under way (a close sent from another thread lands in the run's own
            // message checks): it ends after the current file instead, and the window stays.
            if (batch_running_now()) {
                PostMessageW(window, kAppMessage, kBatchStop, 0);
                return 0;
            }
            if (b) save_batch_window_state(b);
            break;
        case WM_DESTROY:
            g_window.store(nullptr);
            PostQuitMessage(0);
            return 0;
        case WM_ERASEBKGND: return erase_with(window, reinterpret_cast<HDC>(wparam), COLOR_BTNFACE);
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        // Clicks on the frame take the focus back to the window before the default handling.
        case WM_NCMBUTTONDOWN: SetFocus(window); break;
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Tab changes arrive as TCN_SELCHANGE from the kTab control. Every WM_COMMAND from the panel's
// children goes on with its id, notification code and control handle.
LRESULT CALLBACK cvtbase_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    BatchWindow* b = g_job;
    switch (message) {
        case WM_NOTIFY: {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
            if (b && header && header->idFrom == static_cast<UINT_PTR>(kTab) && header->code == TCN_SELCHANGE)
                on_batch_tab_change(b);
            return 0;
        }
        case WM_COMMAND:
            if (b) on_batch_command(b, LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
            return 0;
        case WM_ERASEBKGND: return erase_with(window, reinterpret_cast<HDC>(wparam), COLOR_BTNFACE);
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

BatchWindow* batch_job_state() {
    return g_job;
}

void set_batch_output_folder(const wchar_t* folder) {
    std::lock_guard<std::mutex> hold(g_folders_lock);
    lstrcpynW(g_output_folder, folder, MAX_PATH);
}

const wchar_t* batch_output_folder_buffer() {
    return g_output_folder;
}

void set_batch_running(bool running) {
    g_running.store(running);
}

bool batch_running_now() {
    return g_running.load();
}

// The old handle is closed before a new watch is made. The watch covers only the folder itself,
// not its subfolders, and reacts to name and last-write changes.
void rearm_input_watch(BatchWindow* b) {
    b->change.reset();
    b->change.reset(FindFirstChangeNotificationW(
        wide(b->input_folder), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE));
}

// Reports a change once: a signalled watch is re-armed, so the next check sees only later changes.
// With no watch it always answers false.
bool input_folder_changed(BatchWindow* b) {
    if (!b->change.valid() || WaitForSingleObject(b->change.get(), 0) != WAIT_OBJECT_0) return false;
    rearm_input_watch(b);
    return true;
}

// Moves or inserts the folder to the top and selects it, then drops the entry past
// kBatchHistoryMax.
void push_output_folder_history(BatchWindow* b, const wchar_t* folder) {
    HWND combo = b->combo;
    const LRESULT found =
        SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(folder));
    if (found != CB_ERR) SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(found), 0);
    SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(folder));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    if (SendMessageW(combo, CB_GETCOUNT, 0, 0) > kBatchHistoryMax)
        SendMessageW(combo, CB_DELETESTRING, kBatchHistoryMax, 0);
}

// The combo's text must pass batch_output_folder_acceptable and name an existing directory. Only
// then is it published for the run and pushed to the top of the history.
bool check_output_folder(BatchWindow* b) {
    wchar_t folder[MAX_PATH] = {};
    GetWindowTextW(b->combo, folder, MAX_PATH);
    const DWORD attributes = GetFileAttributesW(folder);
    // A relative folder would resolve against whatever the current directory happens to be.
    if (!batch_output_folder_acceptable(u16(folder)) || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        show_error_message(b->window, kErrorOutputFolder);
        return false;
    }
    set_batch_output_folder(folder);
    push_output_folder_history(b, folder);
    return true;
}

bool batch_selected_only(BatchWindow* b) {
    return IsDlgButtonChecked(b->general, kInputSelected) == BST_CHECKED;
}

// A binary search over the prefix length in UTF-16 units, keeping the last prefix whose ANSI bytes
// are under kCommentBufferBytes. It relies on the byte count growing with the prefix. For example,
// 6000 characters of two bytes each give 12000 bytes, and the search settles on 4999 characters,
// which is 9998 bytes. The break on mid == 0 keeps high from wrapping below zero.
std::string batch_comment_bytes(const BatchSettings& settings) {
    if (!settings.comment_on || settings.comment.empty()) return {};
    // The longest prefix whose bytes fit the writers' buffer, cut between characters.
    size_t low = 0;
    size_t high = settings.comment.size();
    std::string best;
    while (low <= high) {
        const size_t mid = (low + high) / 2;
        std::string bytes = utf16_to_ansi(settings.comment.data(), mid);
        if (bytes.size() < kCommentBufferBytes) {
            best = std::move(bytes);
            if (mid == high) break;
            low = mid + 1;
        } else {
            if (mid == 0) break;
            high = mid - 1;
        }
    }
    return best;
}

HWND batch_window() {
    return g_window.load();
}

bool batch_conversion_running() {
    return g_running.load();
}

void batch_input_folder(wchar_t* folder) {
    std::lock_guard<std::mutex> hold(g_folders_lock);
    lstrcpynW(folder, g_input_folder, MAX_PATH);
}

void batch_output_folder(wchar_t* folder) {
    std::lock_guard<std::mutex> hold(g_folders_lock);
    lstrcpynW(folder, g_output_folder, MAX_PATH);
}

INT_PTR CALLBACK batch_help_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    // A checked box means "do not show": OK stores the inverse into the flag, and Cancel leaves it
    // as it was.
    int32_t& help_at_start = g_shell.main_settings.help_at_start[4];
    switch (message) {
        case WM_INITDIALOG:
            CheckDlgButton(dialog, kHelpNoShow, help_at_start ? BST_UNCHECKED : BST_CHECKED);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK) {
                help_at_start = IsDlgButtonChecked(dialog, kHelpNoShow) == BST_CHECKED ? 0 : 1;
                EndDialog(dialog, 1);
            } else if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, 2);
            }
            return TRUE;
        default: return FALSE;
    }
}

// The low bit of the parameter picks view 0 or 1. The handover path is copied and then cleared, so
// each path starts one window only. If the BatchWindow cannot be allocated, the thread still
// uninitialises COM and tells the main window it has ended.
unsigned __stdcall batch_conversion_thread(void* view) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES |
                                                          ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    BatchWindow* b = new (std::nothrow) BatchWindow();
    if (b) {
        b->view = static_cast<int>(reinterpret_cast<INT_PTR>(view)) & 1;
        wchar_t* pending = handover_path();
        b->input_folder = u16(pending);
        pending[0] = 0;
        b->settings = batch_settings_from_group(g_shell.conversion);
        // Set before the classes and the window, because WM_CREATE builds the panel from g_job.
        g_job = b;
        register_batch_classes();
        if (copy_view_records(b) && create_batch_window(b)) {
            // The help dialog is modal to the new window and runs before the loop, while the flag
            // asks for it at start.
            if (g_shell.main_settings.help_at_start[4])
                DialogBoxParamW(g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr),
                                MAKEINTRESOURCEW(kHelpDialog), b->window, batch_help_dialog_proc, 0);
            MSG msg;
            // Ends on the WM_QUIT from WM_DESTROY; an error result of -1 also ends it.
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        // Every shared value is cleared before the delete, so the getters no longer hand out the
        // window, the running flag or the folders of a freed job.
        g_job = nullptr;
        g_window.store(nullptr);
        set_batch_running(false);
        {
            std::lock_guard<std::mutex> hold(g_folders_lock);
            g_input_folder[0] = 0;
            g_output_folder[0] = 0;
        }
        delete b;
    }
    CoUninitialize();
    if (g_shell.main_window)
        PostMessageW(g_shell.main_window, kAppMessage, kMainThreadEnded,
                     reinterpret_cast<LPARAM>(&g_shell.batch_thread));
    return 0;
}

// Hands the shell the window procedures, the getters, the help dialog procedure and the thread
// entry, each under its own slot.
void fill_batch_conversion_entry_points(ShellEntryPoints* table) {
    table->batch_window_proc = cvtmain_window_proc;
    table->batch_panel_proc = cvtbase_window_proc;
    table->batch_page_proc = tabbase_window_proc;
    table->batch_preview_proc = oprv_window_proc;
    table->batch_window = batch_window;
    table->batch_conversion_running = batch_conversion_running;
    table->batch_input_folder = batch_input_folder;
    table->batch_output_folder = batch_output_folder;
    table->batch_help_dialog_proc = batch_help_dialog_proc;
    table->batch_conversion_thread = batch_conversion_thread;
}
