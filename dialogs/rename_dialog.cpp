/*
 * Runs one dialog for three jobs, chosen by the command in the init parameter: renaming the single
 * marked file of a thumbnail view, renaming the folder selected in the tree, or creating a folder
 * inside it. init_rename_dialog checks the job is allowed, fills the name edit and caption, and
 * moves the dialog beside the cell or tree item; a refusal ends the dialog at once. On OK,
 * apply_name builds the target path, renames through shell_rename or creates the folder, then
 * updates the views or the tree. A FileDialogState in DWLP_USER carries the command, view, entry
 * and kept text between these steps.
 */
#include "dialogs/rename_dialog.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <new>
#include <optional>

#include "common/win/error_message.h"
#include "common/win/message_box.h"
#include "common/win/wide_text.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/core/rename_names.h"
#include "shell/core/command_rules.h"
#include "shell/folder_tree.h"
#include "shell/folder_watch.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"
#include "shell/thumbnail_view_windows.h"

namespace {

constexpr int kNameEdit = 5520;
// Command number of folder rename; any command other than it and kCommandRename creates a folder.
constexpr int kFolderRename = 7631;

FileDialogState* state_of(HWND dialog) {
    return reinterpret_cast<FileDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

ScreenRect screen_rect(const RECT& r) {
    ScreenRect s;
    s.left = r.left;
    s.top = r.top;
    s.right = r.right;
    s.bottom = r.bottom;
    return s;
}

// Uses the work area of the monitor nearest the window, falling back to the system work area when
// no monitor info is available.
ScreenRect work_area_of(HWND window) {
    RECT area = {};
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoW(monitor, &info))
        area = info.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return screen_rect(area);
}

// Exact, case-sensitive comparison of the two views' folder texts.
bool same_folder(const ViewState& a, const ViewState& b) {
    return lstrcmpW(wide(a.folder), wide(b.folder)) == 0;
}

void move_dialog(HWND dialog, DialogPosition p) {
    SetWindowPos(dialog, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void place_under_cell(HWND dialog, HWND cell) {
    RECT cell_rect = {};
    RECT own = {};
    // Without a cell or either rectangle, the dialog stays where the template placed it.
    if (!cell || !GetWindowRect(cell, &cell_rect) || !GetWindowRect(dialog, &own)) return;
    move_dialog(dialog, place_under_cell(screen_rect(cell_rect), own.right - own.left, own.bottom - own.top,
                                         work_area_of(dialog)));
}

void place_beside_tree(HWND dialog) {
    const int top = tree_selected_item_top();
    RECT pane = {};
    RECT own = {};
    // A selected item top of 0 is taken as no position, and the dialog is not moved.
    if (top == 0 || !g_shell.tree_pane || !GetWindowRect(g_shell.tree_pane, &pane) ||
        !GetWindowRect(dialog, &own))
        return;
    move_dialog(dialog, place_beside_tree(pane.right, top, own.bottom - own.top, work_area_of(dialog)));
}

bool init_file_rename(HWND dialog, FileDialogState* state) {
    // Only views 0 and 1 exist; 1 - view picks the other one.
    if (state->view != 0 && state->view != 1) return false;
    const ViewState& v = view_state(state->view);
    const ViewState& other = view_state(1 - state->view);
    if (!path_free_of_conversion(wide(v.folder))) return false;
    // Refused while this view is busy, or while the other view is busy on the same folder.
    if (v.busy != kViewIdle || (other.busy != kViewIdle && same_folder(v, other))) return false;
    // Exactly one entry must be marked.
    if (!v.entries || v.marked_count != 1) return false;
    const int32_t entry = first_selected_entry(v);
    if (entry < 0) return false;
    state->entry = entry;
    place_under_cell(dialog, cell_of_entry(state->view, entry));
    const std::u16string_view name(v.entries[entry].name);
    // The extension is kept aside and the edit shows only the rest of the name, so apply_name
    // re-attaches it. An entry whose kept extension is .png, typed as b, becomes b.png.
    state->kept = std::u16string(name_extension(name));
    SetDlgItemTextW(dialog, kNameEdit, wide(std::u16string(name_without_extension(name))));
    SetWindowTextW(dialog, wide(kRenameFileCaption));
    return true;
}

// True when any busy view shows a folder that compare_folder_with_path matches against this one
// with a non-negative result; an empty view folder never counts.
bool busy_view_shows(const std::u16string& folder) {
    for (int view = 0; view < 2; ++view) {
        const ViewState& v = view_state(view);
        if (v.busy != kViewIdle && v.folder[0] && compare_folder_with_path(wide(folder), wide(v.folder)) >= 0)
            return true;
    }
    return false;
}

bool selected_folder(std::u16string* folder) {
    if (!g_shell.tree) return false;
    HTREEITEM item = TreeView_GetSelection(g_shell.tree);
    wchar_t path[MAX_PATH] = {};
    if (!item || !tree_item_folder_path(item, path)) return false;
    *folder = std::u16string(reinterpret_cast<const char16_t*>(path));
    return true;
}

bool init_folder_rename(HWND dialog, FileDialogState* state) {
    if (!g_shell.tree) return false;
    HTREEITEM item = TreeView_GetSelection(g_shell.tree);
    // Refuses the desktop and registered roots, system folders, folders needing conversion or
    // shown by a busy view, and paths lacking a last component or a parent.
    if (!item || item == desktop_root_item() || item == registered_root_item()) return false;
    std::u16string folder;
    if (!selected_folder(&folder)) return false;
    if (PathIsSystemFolderW(wide(folder), 0)) return false;
    if (!folder_free_of_conversion(wide(folder)) || busy_view_shows(folder)) return false;
    const std::u16string_view last = path_last_component(folder);
    if (last.empty() || path_parent(folder).empty()) return false;
    // For folder rename, kept holds the folder's full path; apply_name renames it within its
    // parent.
    state->kept = folder;
    SetDlgItemTextW(dialog, kNameEdit, wide(std::u16string(last)));
    SetWindowTextW(dialog, wide(kRenameFolderCaption));
    place_beside_tree(dialog);
    return true;
}

bool init_folder_create(HWND dialog, FileDialogState* state) {
    std::u16string folder;
    if (!selected_folder(&folder)) return false;
    // For folder creation, kept holds the parent folder; the edit starts empty and the caption
    // names that parent.
    state->kept = folder;
    const std::u16string caption =
        std::u16string(path_last_component(folder)) + kCreateFolderSeparator + kCreateFolderCaption;
    SetWindowTextW(dialog, wide(caption));
    place_beside_tree(dialog);
    return true;
}

bool init_rename_dialog(HWND dialog, FileDialogState* state) {
    // MAX_PATH - 1 characters leave room for the terminator in typed_name's buffer.
    SendDlgItemMessageW(dialog, kNameEdit, EM_LIMITTEXT, MAX_PATH - 1, 0);
    if (state->command == kCommandRename) return init_file_rename(dialog, state);
    if (state->command == kFolderRename) return init_folder_rename(dialog, state);
    return init_folder_create(dialog, state);
}

std::u16string typed_name(HWND dialog) {
    wchar_t text[MAX_PATH] = {};
    GetDlgItemTextW(dialog, kNameEdit, text, MAX_PATH);
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Every entry matching old_name without regard to case is renamed, its name cut to kViewPathChars,
// and its cells are repainted.
void rename_entries(int view, const std::u16string& old_name, const std::u16string& new_name) {
    ViewState& v = view_state(view);
    if (!v.entries) return;
    for (int32_t i = 0; i < v.count; ++i) {
        if (lstrcmpiW(wide(v.entries[i].name), wide(old_name)) != 0) continue;
        lstrcpynW(reinterpret_cast<wchar_t*>(v.entries[i].name), wide(new_name), kViewPathChars);
        repaint_entry_cells(view, i);
    }
}

// True when the dialog may end; false keeps it open for another name.
bool apply_name(HWND dialog, FileDialogState* state) {
    // Only an invalid or, for a file, empty name keeps the dialog open. An entry that vanished, an
    // overlong path or a failed operation all end it, and the shell or show_error_message has
    // already reported any failure.
    const std::u16string typed = typed_name(dialog);
    if (state->command == kCommandRename) {
        const ViewState& v = view_state(state->view);
        if (!v.entries || state->entry < 0 || state->entry >= v.count) return true;
        const std::u16string old_name(v.entries[state->entry].name);
        // The kept extension is appended, so the check below covers the full new name.
        const std::u16string new_name = typed + state->kept;
        const std::optional<std::u16string> source = join_folder_name(v.folder, old_name);
        if (!source || source->size() >= MAX_PATH - 1) return true;
        const std::optional<std::u16string> target = join_folder_name(v.folder, new_name);
        if (typed.empty() || !file_name_valid(new_name) || !target) {
            app_message_box(dialog, wide(kInvalidNameMessage), wide(kFileDialogErrorCaption), MB_ICONERROR);
            return false;
        }
        if (!shell_rename(dialog, *source, *target, kRenameFileCaption)) return true;
        rename_entries(state->view, old_name, new_name);
        const ViewState& other = view_state(1 - state->view);
        // The other view shows the same folder's entries, so it gets the new name too.
        if (same_folder(v, other)) rename_entries(1 - state->view, old_name, new_name);
        return true;
    }
    const std::u16string& folder = state->kept;
    if (state->command == kFolderRename) {
        if (folder.size() >= MAX_PATH - 1) return true;
        const std::optional<std::u16string> target = join_folder_name(path_parent(folder), typed);
        if (!file_name_valid(typed) || !target) {
            app_message_box(dialog, wide(kInvalidNameMessage), wide(kFileDialogErrorCaption), MB_ICONERROR);
            return false;
        }
        if (shell_rename(dialog, folder, *target, kRenameFolderCaption))
            tree_after_folder_rename(wide(*target), wide(folder));
        return true;
    }
    const std::optional<std::u16string> target = join_folder_name(folder, typed);
    if (!file_name_valid(typed) || !target) {
        app_message_box(dialog, wide(kInvalidNameMessage), wide(kFileDialogErrorCaption), MB_ICONERROR);
        return false;
    }
    if (!CreateDirectoryW(wide(*target), nullptr)) {
        show_error_message(dialog, kErrorFolderCreate);
        return true;
    }
    // The tree is refreshed at the parent, where the new folder appears.
    tree_after_folder_create(wide(folder));
    return true;
}

}  // namespace

// SHFileOperationW takes lists ended by an extra terminator, so each path gets two null characters
// appended. True only when the operation returns 0 and the user aborted nothing.
bool shell_rename(HWND owner, const std::u16string& source, const std::u16string& target,
                  const char16_t* title) {
    std::u16string from = source;
    from.append(2, u'\0');
    std::u16string to = target;
    to.append(2, u'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = owner;
    operation.wFunc = FO_RENAME;
    operation.pFrom = wide(from);
    operation.pTo = wide(to);
    operation.lpszProgressTitle = wide(title);
    return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

INT_PTR CALLBACK rename_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG: {
            FileDialogState* state = new (std::nothrow) FileDialogState();
            SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            g_file_dialog_state = state;
            if (state) {
                // The init parameter packs the command in its low word and the view in its high
                // word.
                state->command = LOWORD(lparam);
                state->view = HIWORD(lparam);
            }
            // The state is stored before init so that WM_DESTROY frees it even when init refuses
            // and EndDialog runs here.
            if (!state || !init_rename_dialog(dialog, state)) EndDialog(dialog, 0);
            return TRUE;
        }
        case WM_COMMAND: {
            FileDialogState* state = state_of(dialog);
            if (LOWORD(wparam) == IDOK && state) {
                // A refused name leaves the dialog open with focus back in the edit; without a
                // state, OK does nothing.
                if (apply_name(dialog, state))
                    EndDialog(dialog, IDOK);
                else
                    SetFocus(GetDlgItem(dialog, kNameEdit));
            } else if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
            }
            return TRUE;
        }
        case WM_DESTROY: {
            FileDialogState* state = state_of(dialog);
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
            // Cleared only while it still points at this dialog's state, so a newer dialog's state
            // stays published.
            if (g_file_dialog_state == state) g_file_dialog_state = nullptr;
            delete state;
            return FALSE;
        }
        default: return FALSE;
    }
}
