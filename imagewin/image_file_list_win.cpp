/*
 * Builds and runs the image windows' file list window, a tool window whose list box copies
 * `g_edit_window.file_list`, the names in the current image's folder. Picking an entry in the box
 * runs open_selected_list_file, and navigate_file_list moves through the list by kind. Both first
 * let the edit window ask about unsaved changes, then load through load_list_entry, which shows
 * the image and syncs the list to the new path. A file that fails to load is dropped from the list
 * and from the box. refresh_image_folder_list and sync_image_folder_list keep the list in step
 * with the folder through a change notification that is polled without waiting.
 */
#include "imagewin/image_file_list_win.h"

#include <utility>
#include <vector>

#include "common/win/error_message.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/image_commands_win.h"
#include "imagewin/image_view_win.h"
#include "imagewin/saving_seam.h"
#include "imagewin/single_view.h"
#include "imagewin/tool_host.h"
#include "loading/browser_load.h"
#include "loading/codec_set.h"
#include "loading/plugin.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"

namespace {

// Window styles of the list window: a sizable tool window with a caption and a system menu.
constexpr DWORD kListWindowStyle = 0x86CC0000;

// Null when no list window has been made; the box is found by its child id.
HWND list_box() {
    HWND window = g_edit_state.file_list_window;
    return window ? GetDlgItem(window, kFileListBoxId) : nullptr;
}

// char16_t and wchar_t are both 16-bit UTF-16 units on Windows, so the text passes through
// unchanged.
const wchar_t* wide_text(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

int compare_list_names(const std::u16string& a, const std::u16string& b) {
    return compare_names(a.c_str(), b.c_str());
}

// The list box shows `g_edit_window.file_list`: its names in order and its selection.
void mirror_list() {
    HWND box = list_box();
    if (!box) return;
    // Redraw is off while the box is emptied and refilled, and the InvalidateRect repaints it once
    // at the end, because turning redraw back on does not repaint.
    SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    SendMessageW(box, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& name : g_edit_window.file_list.names)
        SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide_text(name.c_str())));
    // A selection of -1 reaches LB_SETCURSEL as WPARAM(-1), which clears the box's selection.
    SendMessageW(box, LB_SETCURSEL, WPARAM(g_edit_window.file_list.selected), 0);
    SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box, nullptr, TRUE);
}

void mirror_selection() {
    HWND box = list_box();
    if (box) SendMessageW(box, LB_SETCURSEL, WPARAM(g_edit_window.file_list.selected), 0);
}

void select_current_file() {
    g_edit_window.file_list.selected =
        find_list_entry(g_edit_window.file_list, g_edit_state.image.file_name, compare_list_names);
    mirror_selection();
}

bool folder_change_fired() {
    const ChangeNotificationHandle& change = g_edit_window.folder_change;
    // A zero timeout polls the notification. Signalled means a file name in the watched folder
    // changed since the handle was made.
    return change.valid() && WaitForSingleObject(change.get(), 0) == WAIT_OBJECT_0;
}

std::vector<std::u16string> plugin_patterns() {
    std::vector<std::u16string> patterns;
    const std::u16string& folder = g_browser_options.plugin_folder;
    // Only a loaded plugin with an existing plugin folder adds patterns, and no more than
    // kPluginPatternLimit of them are kept.
    if (g_codecs.plugin && !folder.empty() && plugin_folder_exists(folder))
        plugin_scan_folder(&patterns, g_codecs.plugin, folder, true);
    if (patterns.size() > size_t(kPluginPatternLimit)) patterns.resize(size_t(kPluginPatternLimit));
    return patterns;
}

// A pattern that matches nothing is an empty answer; only a folder that cannot be searched fails.
bool enumerate_folder(const std::u16string& pattern, std::vector<FolderItem>* items) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(wide_text(pattern.c_str()), &data);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // No match is an empty but successful listing; any other error fails it.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
    }
    do {
        items->push_back(
            FolderItem{reinterpret_cast<const char16_t*>(data.cFileName), data.dwFileAttributes});
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return true;
}

void show_list_error(HWND owner, int code) {
    report_view_error(owner, code);
}

// Loads an entry's file and shows it in the window that is open.
bool load_list_entry(int32_t index) {
    std::u16string path;
    // An index outside the list fails before anything is loaded.
    if (!list_entry_full_path(index, &path)) return false;
    if (!load_image_into_edit_state(path)) return false;
    // The edit window, kind 1, refreshes itself after the image change; any other window shows the
    // loaded image.
    if (g_edit_state.window_kind == 1)
        refresh_after_image_change(true);
    else
        show_loaded_image();
    // The new path may lie in another folder, so afterwards the list is either rebuilt or only
    // reselected.
    sync_image_folder_list();
    return true;
}

// The edit window asks before the image on show is replaced; false stops.
bool may_replace_image() {
    // Only the edit window asks; any other kind replaces at once.
    if (g_edit_state.window_kind != 1) return true;
    const int32_t answer = ask_save_changes();
    if (answer == kSaveAnswerCancel) return false;
    // When the save returns false, the replacement stops as on cancel. Go on replaces without
    // saving.
    if (answer == kSaveAnswerSaveFirst && !save_edit_image_as()) return false;
    return true;
}

}  // namespace

const ImageFileList& image_file_list() {
    return g_edit_window.file_list;
}

HWND create_file_list_window() {
    EditState& s = g_edit_state;
    // Falls back to the executable's own module when the shell has no instance.
    HINSTANCE instance = g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // The class is registered only if this instance does not have it yet, so a later window reuses
    // it.
    if (!GetClassInfoExW(instance, kFileListClassName, &existing))
        register_window_class(file_list_window_proc, nullptr, LoadCursorW(nullptr, IDC_ARROW),
                              COLOR_BTNFACE + 1, kFileListClassName);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kFileListClassName, L"ファイルリスト", kListWindowStyle,
                                  0, 0, 180, 300, s.image_window, nullptr, instance, nullptr);
    if (!window) return nullptr;
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
        // Positions are deleted from the highest down, because each deletion moves the items after
        // it up one place.
        for (int position : {5, 4, 3, 0}) DeleteMenu(menu, UINT(position), MF_BYPOSITION);
    }
    RECT client;
    GetClientRect(window, &client);
    // The list box fills the client area, and WM_SIZE keeps it that way.
    HWND box =
        CreateWindowExW(WS_EX_STATICEDGE, L"LISTBOX", nullptr,
                        WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0, client.right, client.bottom,
                        window, reinterpret_cast<HMENU>(INT_PTR(kFileListBoxId)), instance, nullptr);
    if (box && g_shell.ui_font.get()) SendMessageW(box, WM_SETFONT, WPARAM(g_shell.ui_font.get()), FALSE);
    // The window is stored before the sync, because the sync reaches the box through this handle.
    s.file_list_window = window;
    // With no image loaded the box starts empty.
    if (edit_image_loaded()) sync_image_folder_list();
    return window;
}

LRESULT CALLBACK file_list_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_SIZE:
            if (HWND box = GetDlgItem(window, kFileListBoxId))
                MoveWindow(box, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
            return 0;
        // Close only hides the window, so it and the stored handle stay valid.
        case WM_CLOSE: ShowWindow(window, SW_HIDE); return 0;
        case WM_COMMAND:
            // Only a selection change in the box opens a file.
            if (LOWORD(wparam) == kFileListBoxId && HIWORD(wparam) == LBN_SELCHANGE)
                open_selected_list_file();
            return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

void refresh_image_folder_list() {
    EditState& s = g_edit_state;
    const std::u16string folder = s.image.folder;
    std::vector<std::u16string> names;
    bool listed = false;
    {
        EditLockScope lock;
        // The previous notification is released first, so a fired handle never survives a rebuild.
        g_edit_window.folder_change.reset();
        if (!folder.empty())
            g_edit_window.folder_change.reset(
                FindFirstChangeNotificationW(wide_text(folder.c_str()), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME));
        ImageListSources sources;
        sources.enumerate = enumerate_folder;
        sources.compare = compare_list_names;
        sources.excluded_attributes = static_cast<uint32_t>(g_shell.main_settings.hidden_mask);
        sources.plugin_patterns = plugin_patterns();
        // An empty folder or a failed build leaves the old names in place.
        listed = !folder.empty() && build_image_folder_list(folder, sources, &names);
    }
    if (!listed) return;
    // The current file name is passed so that set_list_names can select it among the new names.
    set_list_names(g_edit_window.file_list, std::move(names), s.image.file_name, compare_list_names);
    mirror_list();
}

void sync_image_folder_list() {
    EditState& s = g_edit_state;
    std::u16string folder = s.image.folder;
    const bool fired = folder_change_fired();
    switch (decide_list_sync(s.image.path, &folder, fired)) {
        case ListSync::nothing: return;
        case ListSync::rebuild: {
            size_t n = 0;
            // The copy stops at kEditPathChars - 1 characters and adds a terminator. For example,
            // with kEditPathChars 8, a 10-character folder keeps 7 characters.
            for (; n < folder.size() && n + 1 < size_t(kEditPathChars); ++n) s.image.folder[n] = folder[n];
            s.image.folder[n] = 0;
            refresh_image_folder_list();
            return;
        }
        case ListSync::select: select_current_file(); return;
    }
}

void place_file_list_window() {
    EditState& s = g_edit_state;
    HWND list = s.file_list_window;
    if (!list || !s.image_window) return;
    RECT list_rect;
    RECT view_rect;
    GetWindowRect(list, &list_rect);
    GetWindowRect(s.image_window, &view_rect);
    const int list_width = list_rect.right - list_rect.left;
    int x = view_rect.left - list_width;
    int y = view_rect.top;
    // The edit window puts the list left of the rebar and below it, or at the view's top without a
    // rebar.
    if (s.window_kind == 1) {
        HWND rebar = edit_window_rebar();
        RECT rebar_rect = view_rect;
        if (rebar) GetWindowRect(rebar, &rebar_rect);
        x = rebar_rect.left - list_width;
        y = rebar ? rebar_rect.bottom : view_rect.top;
    } else if (single_view_full_screen()) {
        x = view_rect.left;
        y = view_rect.top + 24;
    } else {
        RECT frame = {0, 0, 0, 0};
        // frame.top is negative, so subtracting it lowers y. With frame.top -30, y ends 54 below
        // the view's top.
        AdjustWindowRectEx(&frame, 0x82CF0000, FALSE, 0);
        y = view_rect.top + 24 - frame.top;
    }
    RECT work_area;
    get_monitor_rects(s.image_window, &work_area, nullptr);
    // Only the left edge is clamped to the work area.
    if (x < work_area.left) x = work_area.left;
    SetWindowPos(list, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (!IsWindowVisible(list)) ShowWindow(list, SW_SHOW);
}

void open_selected_list_file() {
    EditState& s = g_edit_state;
    HWND box = list_box();
    if (!box) return;
    // LB_GETCURSEL gives -1 when nothing is selected, and clicked_entry_opens decides whether the
    // index opens a file.
    const int32_t index = int32_t(SendMessageW(box, LB_GETCURSEL, 0, 0));
    if (!clicked_entry_opens(g_edit_window.file_list, index, s.image.file_name)) return;
    // When the user refuses at the save question, the list is synced and the box's selection is
    // put back, so the box does not stay on the clicked entry that was not opened.
    if (!may_replace_image()) {
        sync_image_folder_list();
        mirror_selection();
        return;
    }
    // A failed load reports the error, then drops the entry from the list and from the box, and
    // the box shows whatever selection remains.
    if (!load_list_entry(index)) {
        show_list_error(s.file_list_window, kErrorImageDisplay);
        remove_list_entry(g_edit_window.file_list, index);
        SendMessageW(box, LB_DELETESTRING, WPARAM(index), 0);
        mirror_selection();
    }
    // The title is updated whether or not the load succeeded.
    update_image_window_title();
}

int32_t navigate_file_list(int32_t kind) {
    // navigation_target picks the index from the kind, the entry count and the selection; below 0
    // means there is nowhere to go.
    const int32_t target = navigation_target(kind, int32_t(g_edit_window.file_list.names.size()),
                                             g_edit_window.file_list.selected);
    if (target < 0) return kNavigateNothing;
    // A refusal at the save question moves nothing and reports nothing.
    if (!may_replace_image()) return kNavigateNothing;
    if (load_list_entry(target)) return kNavigateLoaded;
    // Unlike open_selected_list_file, a failed move shows no error. The entry is dropped and
    // kNavigateFailed is returned.
    remove_list_entry(g_edit_window.file_list, target);
    if (HWND box = list_box()) SendMessageW(box, LB_DELETESTRING, WPARAM(target), 0);
    mirror_selection();
    return kNavigateFailed;
}

int32_t remove_selected_list_entry() {
    const int32_t index = g_edit_window.file_list.selected;
    // With no selection nothing is removed and -1 is returned.
    if (index < 0) return -1;
    remove_list_entry(g_edit_window.file_list, index);
    if (HWND box = list_box()) SendMessageW(box, LB_DELETESTRING, WPARAM(index), 0);
    mirror_selection();
    return index;
}

void clear_list_selection() {
    g_edit_window.file_list.selected = -1;
    // The selection is cleared in the list and then in the box.
    mirror_selection();
}

bool list_entry_full_path(int32_t index, std::u16string* path) {
    // An index of -1 or one past the end gives false before `path` is touched.
    if (index < 0 || index >= int32_t(g_edit_window.file_list.names.size())) return false;
    return list_entry_path(g_edit_state.image.folder, g_edit_window.file_list.names[size_t(index)], path);
}
