/*
 * Keeps the image windows' file list, the names of the current folder in
 * `g_edit_window.file_list`, and copies it into the list box of the list window.
 * refresh_image_folder_list lists the folder under the edit lock and arms a new file-name change
 * notification. sync_image_folder_list polls that notification and the current path, then rebuilds
 * the list, selects the current file, or does nothing. The list is the record and the list box is
 * only a copy of it. Every removal or selection change edits the list first and then repeats it in
 * the box, and each box step is skipped when file_list_box returns null.
 */
#include "imagewin/image_file_list.h"

#include <utility>
#include <vector>

#include "common/win/wide_text.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "loading/browser_load.h"
#include "loading/codec_set.h"
#include "loading/plugin.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"

namespace {

int compare_list_names(const std::u16string& a, const std::u16string& b) {
    return compare_names(a.c_str(), b.c_str());
}

// The list box shows `g_edit_window.file_list`: its names in order and its selection.
void mirror_list() {
    HWND box = file_list_box();
    if (!box) return;
    // Redraw is off while the box is emptied and refilled, so it does not repaint once per added
    // name. Turning redraw back on does not repaint by itself, hence the InvalidateRect.
    SendMessageW(box, WM_SETREDRAW, FALSE, 0);
    SendMessageW(box, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& name : g_edit_window.file_list.names)
        SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(name)));
    // A selected index of -1 becomes WPARAM(-1), which LB_SETCURSEL takes as no selection.
    SendMessageW(box, LB_SETCURSEL, WPARAM(g_edit_window.file_list.selected), 0);
    SendMessageW(box, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box, nullptr, TRUE);
}

void select_current_file() {
    g_edit_window.file_list.selected =
        find_list_entry(g_edit_window.file_list, g_edit_state.image.file_name, compare_list_names);
    show_list_selection();
}

bool folder_change_fired() {
    const ChangeNotificationHandle& change = g_edit_window.folder_change;
    // A zero timeout only polls and never blocks. The handle is not re-armed here; a rebuild
    // replaces it instead.
    return change.valid() && WaitForSingleObject(change.get(), 0) == WAIT_OBJECT_0;
}

std::vector<std::u16string> plugin_patterns() {
    std::vector<std::u16string> patterns;
    const std::u16string& folder = g_browser_options.plugin_folder;
    // Plugin patterns are asked for only with a plugin loaded and a plugin folder that is set and
    // exists. The result is cut to kPluginPatternLimit entries.
    if (g_codecs.plugin && !folder.empty() && plugin_folder_exists(folder))
        plugin_scan_folder(&patterns, g_codecs.plugin, folder, true);
    if (patterns.size() > size_t(kPluginPatternLimit)) patterns.resize(size_t(kPluginPatternLimit));
    return patterns;
}

// A pattern that matches nothing is an empty answer; only a folder that cannot be searched fails.
bool enumerate_folder(const std::u16string& pattern, std::vector<FolderItem>* items) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(wide(pattern), &data);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Only these two errors count as an empty answer; any other error makes the listing fail.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
    }
    do {
        items->push_back(
            FolderItem{reinterpret_cast<const char16_t*>(data.cFileName), data.dwFileAttributes});
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return true;
}

}  // namespace

const ImageFileList& image_file_list() {
    return g_edit_window.file_list;
}

HWND file_list_box() {
    HWND window = g_edit_state.file_list_window;
    return window ? GetDlgItem(window, kFileListBoxId) : nullptr;
}

void show_list_selection() {
    HWND box = file_list_box();
    if (box) SendMessageW(box, LB_SETCURSEL, WPARAM(g_edit_window.file_list.selected), 0);
}

void refresh_image_folder_list() {
    EditState& s = g_edit_state;
    // The folder is copied out of the image record before the lock is taken, and the copy is what
    // gets listed and watched.
    const std::u16string folder = s.image.folder;
    std::vector<std::u16string> names;
    bool listed = false;
    {
        EditLockScope lock;
        // The old notification goes before a new one is made, so a handle that has fired is
        // dropped and a fresh one starts unsignalled. An empty folder is left unwatched.
        g_edit_window.folder_change.reset();
        if (!folder.empty())
            g_edit_window.folder_change.reset(
                FindFirstChangeNotificationW(wide(folder), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME));
        ImageListSources sources;
        sources.enumerate = enumerate_folder;
        sources.compare = compare_list_names;
        sources.excluded_attributes = static_cast<uint32_t>(g_shell.main_settings.hidden_mask);
        sources.plugin_patterns = plugin_patterns();
        // An empty folder leaves `listed` false, as does a failed build, and in both cases the old
        // names stay.
        listed = !folder.empty() && build_image_folder_list(folder, sources, &names);
    }
    if (!listed) return;
    // The names are stored outside the lock. The current file name goes with them so that
    // set_list_names can place the selection among the new names.
    set_list_names(g_edit_window.file_list, std::move(names), s.image.file_name, compare_list_names);
    mirror_list();
}

void sync_image_folder_list() {
    EditState& s = g_edit_state;
    std::u16string folder = s.image.folder;
    const bool fired = folder_change_fired();
    // decide_list_sync may rewrite `folder`, and on a rebuild the rewritten folder is the one
    // copied into the image record.
    switch (decide_list_sync(s.image.path, &folder, fired)) {
        case ListSync::nothing: return;
        case ListSync::rebuild: {
            size_t n = 0;
            // At most kEditPathChars - 1 characters are copied, plus a terminator. For example,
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
    // In the edit window the list goes to the left of the rebar and just below it, or level with
    // the view's top when there is no rebar.
    if (s.window_kind == 1) {
        HWND rebar = edit_window_rebar();
        RECT rebar_rect = view_rect;
        if (rebar) GetWindowRect(rebar, &rebar_rect);
        x = rebar_rect.left - list_width;
        y = rebar ? rebar_rect.bottom : view_rect.top;
    } else if (s.single.full_screen) {
        x = view_rect.left;
        y = view_rect.top + 24;
    } else {
        RECT frame = {0, 0, 0, 0};
        // frame.top comes back negative, so subtracting it moves y down. For example, with
        // frame.top -30, y is the view's top plus 54.
        AdjustWindowRectEx(&frame, 0x82CF0000, FALSE, 0);
        y = view_rect.top + 24 - frame.top;
    }
    RECT work_area;
    get_monitor_rects(s.image_window, &work_area, nullptr);
    // Only the left edge is held inside the work area; the list may still reach past the other
    // edges.
    if (x < work_area.left) x = work_area.left;
    SetWindowPos(list, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (!IsWindowVisible(list)) ShowWindow(list, SW_SHOW);
}

int32_t remove_selected_list_entry() {
    const int32_t index = g_edit_window.file_list.selected;
    // With no selection nothing is removed.
    if (index < 0) return -1;
    remove_list_entry(g_edit_window.file_list, index);
    if (HWND box = file_list_box()) SendMessageW(box, LB_DELETESTRING, WPARAM(index), 0);
    show_list_selection();
    return index;
}

void remove_file_list_entry(int32_t index) {
    remove_list_entry(g_edit_window.file_list, index);
    if (HWND box = file_list_box()) SendMessageW(box, LB_DELETESTRING, WPARAM(index), 0);
    show_list_selection();
}

void clear_list_selection() {
    g_edit_window.file_list.selected = -1;
    show_list_selection();
}

bool list_entry_full_path(int32_t index, std::u16string* path) {
    // An index of -1 or one past the end gives false before `path` is touched.
    if (index < 0 || index >= int32_t(g_edit_window.file_list.names.size())) return false;
    return list_entry_path(g_edit_state.image.folder, g_edit_window.file_list.names[size_t(index)], path);
}
