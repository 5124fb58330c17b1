/*
 * Dispatches the main window's WM_COMMAND ids. on_main_command splits the id from the notification
 * code, hides the preview for accelerator commands, and then acts directly or hands off to helpers
 * here and in the launch code. Guarded commands build a CommandScene from both views, the folder
 * check and the batch state, and command_allowed decides. Views change through kAppMessage codes
 * posted to their frames or reload through open_view_folder. Settings such as thumbnail size,
 * layout, filter and hidden mask are changed in g_shell and then republished. Ids outside the
 * switch fall through to range and table lookups for tools, help dialogs, column counts, filters
 * and scroll steps.
 */
#include "shell/main_commands.h"

#include <windows.h>
#include <commctrl.h>
#include <process.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "common/win/app_messages.h"
#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "shell/core/folder_tree_rules.h"
#include "shell/core/path_rules.h"
#include "shell/entry_points.h"
#include "shell/folder_tree.h"
#include "shell/folder_watch.h"
#include "shell/launch.h"
#include "shell/main_layout.h"
#include "shell/main_menus.h"
#include "shell/main_rebar.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"

namespace {

constexpr UINT kHelpDisplayTopic = 0x0000;

int active() {
    return g_shell.active_view ? 1 : 0;
}

// Rebuilt on every call, so command_allowed always sees the views and the batch state as they are
// at that moment.
CommandScene scene() {
    const int v = active();
    CommandScene s;
    s.active = &view_state(v);
    s.other = &view_state(1 - v);
    s.folder_valid = s.active->folder[0] != 0 && path_free_of_conversion(wide(s.active->folder));
    s.batch_running = shell_entry_points().conversion_running();
    s.batch_thread_exists = g_shell.batch_thread.valid();
    return s;
}

bool allowed(int id) {
    return command_allowed(id, scene());
}

// view & 1 keeps the index to the two frames; without a frame the message is dropped.
void post_to_view(int view, WPARAM code, LPARAM value) {
    if (HWND frame = g_shell.view_frame[view & 1]) PostMessageW(frame, kAppMessage, code, value);
}

// Ignored when the layout is unchanged; after the panes are laid out, layout 1 activates view 0
// and layout 2 activates view 1.
void set_view_layout(int layout) {
    if (g_shell.main_settings.view_layout == layout) return;
    g_shell.main_settings.view_layout = layout;
    layout_panes();
    if (layout == 1) post_to_view(0, kViewActivate, 0);
    if (layout == 2) post_to_view(1, kViewActivate, 0);
    update_toolbar_checks();
}

HWND toolbar_child(int id) {
    HWND toolbar = main_toolbar_window();
    return toolbar ? GetDlgItem(toolbar, id) : nullptr;
}

// Derives thumbnail width and height from the view's client width and the column count through
// columns_box; with neither body nor frame the width is 0.
void set_columns(int columns) {
    const int v = active();
    HWND body = view_base_window(v);
    // Until the view has its body, its frame stands for it.
    if (!body) body = g_shell.view_frame[v];
    RECT client = {};
    if (body) GetClientRect(body, &client);
    const SizePreset box = columns_box(client.right, columns);
    MainSettings& s = g_shell.main_settings;
    // An unchanged box returns before anything is published, shown or reloaded.
    if (box.width == s.thumb_width && box.height == s.thumb_height) return;
    s.thumb_width = box.width;
    s.thumb_height = box.height;
    {
        // The new box is published only while the process-wide lock is held; the guard releases it
        // at the end of this block.
        ProcessLockGuard hold;
        publish_thumbnail_box();
    }
    // The size combo's first item is replaced by the new size text and selected, so the combo
    // shows the new box.
    if (HWND list = toolbar_child(kSizeListId)) {
        const std::u16string text = size_text(box.width, box.height);
        SendMessageW(list, CB_DELETESTRING, 0, 0);
        SendMessageW(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(list, CB_SETCURSEL, 0, 0);
    }
    // Focus goes back to the main window, away from the toolbar.
    SetFocus(g_shell.main_window);
    // Both views reload with refresh 0, which keeps their scroll positions.
    open_view_folder(0, v);
    open_view_folder(0, 1 - v);
}

void select_filter(int index) {
    // Negative or unchanged indexes are ignored; only the active view reloads, scrolled back to
    // the top.
    if (index < 0 || index == g_shell.filter_index) return;
    g_shell.filter_index = index;
    open_view_folder(1, active());
}

// The files go to the bin without the process-wide lock: the shell may ask the user first, and
// the lock is never held while a box is up. Nothing else reads them meanwhile: this view is
// idle, and so is the other one when it shows the same folder.
// What the views show afterwards follows the files, not the shell's result: a cancelled or
// failed operation may have binned some of them already, and a success may have skipped some.
void delete_marked_files() {
    if (!allowed(kCommandDelete)) return;
    const int v = active();
    const ViewState& state = view_state(v);
    const std::u16string list = build_selected_path_list(state);
    if (list.size() < 2) return;
    // delete_silently adds FOF_NOCONFIRMATION; otherwise the shell may ask first.
    FILEOP_FLAGS flags = g_shell.main_settings.delete_silently ? FOF_NOCONFIRMATION : 0;
    recycle_files_ex(wide(list), list.size(), g_shell.main_window, &flags);
    std::vector<bool> gone;
    // Walks the null-separated paths and stops at an empty one or the end: for the list "a\0b\0"
    // it checks "a", moves to 2, checks "b" and stops at 4. A path that no longer exists counts as
    // gone.
    for (size_t at = 0; at < list.size() && list[at];) {
        const wchar_t* path = wide(list.c_str() + at);
        gone.push_back(GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES);
        at += static_cast<size_t>(lstrlenW(path)) + 1;
    }
    // Turns the per-file results into what the views must do; no destination paths are passed.
    const FileOperationFollowUp follow_up = file_operation_follow_up(true, gone, {});
    if (follow_up.remove_marked) post_to_view(v, kViewRemoveMarked, 0);
    if (follow_up.rescan_source) open_view_folder(0, v);
    const ViewState& other = view_state(1 - v);
    // The other view reloads only when it is idle and shows the same folder, compared by path
    // text.
    if (follow_up.destination_changed && other.busy == kViewIdle &&
        same_path_text(other.folder, state.folder))
        open_view_folder(0, 1 - v);
}

void toggle_hidden_files() {
    // Refused while either view is busy; the tree gets the new mask at once, but neither view
    // reloads here.
    if (view_state(0).busy != kViewIdle || view_state(1).busy != kViewIdle) return;
    MainSettings& s = g_shell.main_settings;
    // Toggles between no mask and FILE_ATTRIBUTE_HIDDEN.
    s.hidden_mask = s.hidden_mask == 0 ? FILE_ATTRIBUTE_HIDDEN : 0;
    set_folder_tree_hidden_mask(static_cast<DWORD>(s.hidden_mask));
}

// Cell sizes depend on the captions, so they are recomputed before both views relayout; value is 0
// from the caption toggle and 1 after the caption settings dialog.
void captions_changed(LPARAM value) {
    recompute_cell_size();
    post_to_view(0, kViewRelayout, value);
    post_to_view(1, kViewRelayout, value);
}

void start_batch_conversion() {
    if (!allowed(kCommandBatchConversion)) return;
    const int v = active();
    // Only a conversion that starts takes the pending path: it may still be an image window's.
    lstrcpynW(handover_path(), wide(view_state(v).folder), MAX_PATH);
    load_conversion_settings_group();
    unsigned id = 0;
    // The thread gets the view index cast through its pointer argument; _beginthreadex returns 0
    // on failure, and that value is stored in batch_thread as well.
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, shell_entry_points().batch_conversion_thread,
                                                reinterpret_cast<void*>(static_cast<INT_PTR>(v)), 0, &id));
    g_shell.batch_thread.reset(thread);
}

void open_options(int id) {
    if (!allowed(id)) return;
    load_single_view_settings_group();
    // Register tools always opens the tools page; the options command opens the page stored in
    // options_page.
    const int page = id == kCommandRegisterTools ? kOptionsToolsPage : g_shell.main_settings.options_page;
    run_modal_dialog(g_shell.main_window, 3500, shell_entry_points().options_dialog_proc, page);
}

void show_help_file() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Looks for a .chm with the executable's base name beside it; a truncated module path, a
    // failed rename or a missing file ends here.
    if (n == 0 || n >= MAX_PATH || !PathRenameExtensionW(path, L".chm")) return;
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
    using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
    // GetModuleHandleW only finds a module that is already loaded, so help opens only when the
    // HTML Help library is already in the process.
    HMODULE library = GetModuleHandleW(L"hhctrl.ocx");
    if (!library) return;
    auto html_help =
        reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(GetProcAddress(library, "HtmlHelpW")));
    if (html_help) html_help(nullptr, path, kHelpDisplayTopic, 0);
}

void open_columns_popup() {
    HWND toolbar = main_toolbar_window();
    HMENU popup = main_menu_popup(kPopupColumns);
    if (!toolbar || !popup) return;
    RECT rc = {};
    // The popup opens at the button's bottom-left corner in screen coordinates; open_menu records
    // which button owns it.
    if (!SendMessageW(toolbar, TB_GETRECT, kCommandColumnsButton, reinterpret_cast<LPARAM>(&rc))) return;
    POINT corner = {rc.left, rc.bottom};
    ClientToScreen(toolbar, &corner);
    g_shell.open_menu = kCommandColumnsButton;
    TrackPopupMenuEx(popup, TPM_NOANIMATION, corner.x, corner.y, g_shell.main_window, nullptr);
}

}  // namespace

// Returns false only for ids that main_command_available rejects; every other id counts as
// handled, even one that no branch acts on.
bool on_main_command(HWND main_window, WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (!main_command_available(id)) return false;
    // Notification code 1 marks an accelerator, and such commands first hide the preview window.
    if (code == 1 && g_shell.preview_window)
        PostMessageW(g_shell.preview_window, kAppMessage, kPreviewHide, 0);
    const int v = active();
    switch (id) {
        case kCommandSizeList:
            // The size combo acts only when its drop-down list closes.
            if (code == CBN_CLOSEUP) size_preset_selected(reinterpret_cast<HWND>(lparam));
            return true;
        case kCommandFilterList: {
            const LRESULT selected = SendMessageW(reinterpret_cast<HWND>(lparam), CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives -1 with no selection; only indexes 0 to 5 go on to select_filter.
            if (selected >= 0 && selected <= 5) select_filter(static_cast<int>(selected));
            return true;
        }
        case kCommandComment: show_comment_dialog(); return true;
        case kCommandDelete: delete_marked_files(); return true;
        case kCommandRename:
            run_modal_dialog(main_window, 5500, shell_entry_points().rename_dialog_proc,
                             static_cast<LPARAM>(v) * 0x10000 + kCommandRename);
            return true;
        case kCommandSelectAll:
            if (allowed(id)) post_to_view(v, kViewToggleMarks, 0);
            return true;
        case kCommandPrintThumbnails:
            if (allowed(id) &&
                run_modal_dialog(main_window, 6300, shell_entry_points().thumbnail_print_dialog_proc, 0) < 0)
                show_error_message(main_window, kErrorPrintPreview);
            return true;
        case kCommandWallpaper: shell_entry_points().set_wallpaper_from_selection(); return true;
        case kCommandProperties: show_properties(); return true;
        case kCommandExitProgram: SendMessageW(main_window, WM_CLOSE, 0, 0); return true;
        case kCommandTreeAutoShow: toggle_tree_auto_show(); return true;
        case kCommandInfoList: toggle_info_list(); return true;
        case kCommandLayoutSideBySide:
        case kCommandLayoutOnlyView1:
        // Relies on the three layout ids being consecutive: side by side gives 0, only view 1
        // gives 1, only view 2 gives 2.
        case kCommandLayoutOnlyView2: set_view_layout(id - kCommandLayoutSideBySide); return true;
        case kCommandPreview:
            // Flips the stored flag between 0 and 1, then refreshes the toolbar's checked buttons.
            g_shell.main_settings.preview_enabled = g_shell.main_settings.preview_enabled ? 0 : 1;
            update_toolbar_checks();
            return true;
        case kCommandCaptions:
            g_shell.main_settings.captions_shown = g_shell.main_settings.captions_shown ? 0 : 1;
            update_toolbar_checks();
            captions_changed(0);
            return true;
        case kCommandCaptionSettings:
            // Only result 1 from the dialog triggers the relayout.
            if (run_modal_dialog(main_window, 5800, shell_entry_points().display_info_dialog_proc, 0) == 1)
                captions_changed(1);
            return true;
        case kCommandRefresh:
            // Both views reload with refresh 0, keeping their scroll positions.
            open_view_folder(0, v);
            open_view_folder(0, 1 - v);
            return true;
        case kCommandClearViews:
            post_to_view(0, kViewClear, 0);
            post_to_view(1, kViewClear, 0);
            return true;
        case kCommandHiddenFiles: toggle_hidden_files(); return true;
        case kCommandSingleViewWindow:
        case kCommandSingleViewFullScreen:
        case kCommandEditWindow:
            // Ignored while an image window runs; the three ids become modes 0, 1 and 2 by their
            // distance from kCommandSingleViewWindow, and entry -1 is passed on to
            // image_window_entry.
            if (image_window_running()) return true;
            load_single_view_settings_group();
            open_image_window(v, id - kCommandSingleViewWindow, -1);
            return true;
        case kCommandSlideShow:
            if (image_window_running()) return true;
            load_single_view_settings_group();
            start_slide_show();
            return true;
        case kCommandViewer: start_viewer_processes(v); return true;
        case kCommandRotateRight:
        case kCommandRotateLeft:
            // Posted only when allowed; right passes 1 and left 3.
            if (allowed(id)) post_to_view(v, kViewTransform, id == kCommandRotateRight ? 1 : 3);
            return true;
        case kCommandBatchConversion: start_batch_conversion(); return true;
        case kCommandBatchRename:
            if (!allowed(id)) return true;
            // The folder watch starts before the dialog so changes made while it is open are
            // caught, and recheck_view_folders reloads the changed views after it closes.
            start_folder_watch();
            run_modal_dialog(main_window, 5000, shell_entry_points().batch_rename_dialog_proc, v);
            recheck_view_folders();
            return true;
        case kCommandAssociatedProgram: open_with_associated_program(v); return true;
        case kCommandRegisterTools:
        case kCommandOptions: open_options(id); return true;
        case kCommandHelpFile: show_help_file(); return true;
        case kCommandVersion:
            // A failure to create the version window is reported as a memory error.
            if (!shell_entry_points().create_version_window(main_window))
                show_error_message(main_window, kErrorMemory);
            return true;
        case kCommandColumnsButton: open_columns_popup(); return true;
        case kCommandSwitchView:
            // Switching to the other view first returns to the side-by-side layout.
            set_view_layout(0);
            post_to_view(1 - v, kViewActivate, 0);
            return true;
        default: break;
    }
    // Ids not handled above are tried in this order; each lookup yields 0, or a negative step,
    // when the id is not its own.
    if (id >= kCommandToolFirst && id <= kCommandToolLast) {
        run_external_tool(v, id - kCommandToolFirst);
    } else if (const int32_t dialog = help_dialog_for_command(id)) {
        run_modal_dialog(main_window, dialog, help_dialog_proc(dialog), 0);
    } else if (const int32_t columns = columns_for_command(id)) {
        set_columns(columns);
    } else if (id >= kCommandFilterFirst && id <= kCommandFilterLast) {
        const int index = id - kCommandFilterFirst;
        // A filter id for the current filter does nothing; otherwise the filter combo is synced
        // before the view reloads.
        if (index == g_shell.filter_index) return true;
        if (HWND list = toolbar_child(kFilterListId)) SendMessageW(list, CB_SETCURSEL, index, 0);
        select_filter(index);
    } else if (const int32_t step = scroll_step_for_command(id); step >= 0) {
        post_to_view(v, kViewScroll, step);
    }
    return true;
}
