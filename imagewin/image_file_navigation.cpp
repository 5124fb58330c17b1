/*
 * Creates the image windows' file list window, answers its messages, and loads the entry picked in
 * the box or chosen by navigate_file_list. Loading goes through load_list_entry. For the edit
 * window it refreshes that window. Otherwise it calls the show routine installed with
 * set_single_view_show_routine, or only updates the title when none is set. The list, its box and
 * removals from both come from the helpers of image_file_list.h.
 */
#include "imagewin/image_file_navigation.h"

#include <string>

#include "common/win/error_message.h"
#include "imagewin/core/image_commands.h"
#include "imagewin/core/image_file_list.h"
#include "imagewin/edit_image_load.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/image_commands.h"
#include "imagewin/image_file_list.h"
#include "imagewin/image_view.h"
#include "imagewin/save_dialog.h"
#include "imagewin/tool_host.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"

namespace {

// Window styles of the list window: a sizable tool window with a caption and a system menu.
constexpr DWORD kListWindowStyle = 0x86CC0000;

// The single view's, while it is open.
SingleViewShowRoutine g_single_view_show = nullptr;

// Loads an entry's file and shows it in the window that is open.
bool load_list_entry(int32_t index) {
    std::u16string path;
    if (!list_entry_full_path(index, &path)) return false;
    if (!load_image_into_edit_state(path)) return false;
    if (g_edit_state.window_kind == 1)
        refresh_after_image_change(true);
    else if (g_single_view_show)
        g_single_view_show();
    else
        update_image_window_title();
    // The loaded path may be in another folder, so the list is then rebuilt or only reselected.
    sync_image_folder_list();
    return true;
}

// The edit window asks before the image on show is replaced; false stops.
bool may_replace_image() {
    // Only the edit window has a save question; any other kind replaces at once.
    if (g_edit_state.window_kind != 1) return true;
    const int32_t answer = ask_save_changes();
    if (answer == kSaveAnswerCancel) return false;
    // When the save returns false, the replacement stops as on cancel.
    if (answer == kSaveAnswerSaveFirst && !save_edit_image_as()) return false;
    return true;
}

}  // namespace

void set_single_view_show_routine(SingleViewShowRoutine show) {
    // A null routine is stored too, and later loads then only update the title.
    g_single_view_show = show;
}

HWND create_file_list_window() {
    EditState& s = g_edit_state;
    HINSTANCE instance = g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // The class is registered only once per instance.
    if (!GetClassInfoExW(instance, kFileListClassName, &existing))
        register_window_class(file_list_window_proc, nullptr, LoadCursorW(nullptr, IDC_ARROW),
                              COLOR_BTNFACE + 1, kFileListClassName);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kFileListClassName, L"ファイルリスト", kListWindowStyle,
                                  0, 0, 180, 300, s.image_window, nullptr, instance, nullptr);
    if (!window) return nullptr;
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
        // Deleting from the highest position down keeps the remaining positions from shifting
        // before they are deleted.
        for (int position : {5, 4, 3, 0}) DeleteMenu(menu, UINT(position), MF_BYPOSITION);
    }
    RECT client;
    GetClientRect(window, &client);
    HWND box =
        CreateWindowExW(WS_EX_STATICEDGE, L"LISTBOX", nullptr,
                        WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0, client.right, client.bottom,
                        window, reinterpret_cast<HMENU>(INT_PTR(kFileListBoxId)), instance, nullptr);
    if (box && g_shell.ui_font.get()) SendMessageW(box, WM_SETFONT, WPARAM(g_shell.ui_font.get()), FALSE);
    // The handle is stored before the sync, which finds the box through it.
    s.file_list_window = window;
    if (edit_image_loaded()) sync_image_folder_list();
    return window;
}

LRESULT CALLBACK file_list_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_SIZE:
            if (HWND box = GetDlgItem(window, kFileListBoxId))
                MoveWindow(box, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
            return 0;
        // Close only hides the window, so the stored handle stays valid.
        case WM_CLOSE: ShowWindow(window, SW_HIDE); return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == kFileListBoxId && HIWORD(wparam) == LBN_SELCHANGE)
                open_selected_list_file();
            return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

void open_selected_list_file() {
    EditState& s = g_edit_state;
    HWND box = file_list_box();
    if (!box) return;
    const int32_t index = int32_t(SendMessageW(box, LB_GETCURSEL, 0, 0));
    if (!clicked_entry_opens(g_edit_window.file_list, index, s.image.file_name)) return;
    // After a refusal, the list is synced and the box's selection is restored to the current
    // file's entry.
    if (!may_replace_image()) {
        sync_image_folder_list();
        show_list_selection();
        return;
    }
    if (!load_list_entry(index)) {
        report_view_error(s.file_list_window, kErrorImageDisplay);
        // The failed entry leaves the list and the box together.
        remove_file_list_entry(index);
    }
    update_image_window_title();
}

int32_t navigate_file_list(int32_t kind) {
    const int32_t target = navigation_target(kind, int32_t(g_edit_window.file_list.names.size()),
                                             g_edit_window.file_list.selected);
    // Below 0 means navigation_target found nowhere to go.
    if (target < 0) return kNavigateNothing;
    if (!may_replace_image()) return kNavigateNothing;
    if (load_list_entry(target)) return kNavigateLoaded;
    // A failed move shows no error; the entry is dropped and the caller gets kNavigateFailed.
    remove_file_list_entry(target);
    return kNavigateFailed;
}
