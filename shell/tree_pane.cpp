// The folder tree pane on the left of the main window: the registered-folder buttons, the tree
// and, below it, the information list; which view a tree selection opens in, the context
// commands, and the file drags that end on the tree.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <windowsx.h>

#include <vector>

#include "common/win/app_messages.h"
#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "shell/core/folder_tree_rules.h"
#include "shell/entry_points.h"
#include "shell/folder_tree.h"
#include "shell/folder_watch.h"
#include "shell/main_menus.h"
#include "shell/main_window.h"
#include "shell/shell_helpers.h"
#include "shell/shell_ids.h"
#include "shell/shell_state.h"
#include "shell/shell_texts.h"
#include "shell/thumbnail_cells.h"
#include "shell/thumbnail_view.h"
#include "shell/thumbnail_view_parts.h"

namespace {

// The two show-in-view commands must stay consecutive: the command handler subtracts the first
// from the chosen id to get the view index, so 7610 opens in view 0 and 7611 in view 1.
constexpr int kCmdShowInView1 = 7610;
constexpr int kCmdShowInView2 = 7611;
constexpr int kCmdRegister = 7620;
constexpr int kCmdUnregister = 7621;
constexpr int kCmdCreateFolder = 7630;
constexpr int kCmdRenameFolder = 7631;
constexpr int kCmdDeleteFolder = 7632;
constexpr int kCmdExplore = 7640;
constexpr int kCmdHiddenFolders = 7160;
// Stored in g_shell.open_menu while the tree's context menu is tracked; WM_EXITMENULOOP puts -1
// back.
constexpr int kTreeContextMenuId = 7600;
constexpr int kNameDialogId = 5500;
// Timer id on the tree pane that expands an item after a file drag has rested on its expand button
// for kHoverDelayMs.
constexpr UINT_PTR kHoverTimer = 100000;
constexpr UINT kHoverDelayMs = 800;

// The tree's ties to the two views: linked[v] is the item view v was last opened from, target_view
// is the view a tree selection opens in, and source is handed to tree_selection_outcome to decide
// how selection notifications are treated.
struct TreeLink {
    HTREEITEM linked[2] = {};
    int target_view = 0;
    TreeSelectionSource source = TreeSelectionSource::user;
};

// Every link starts at, and falls back to, the registered root item.
TreeLink g_link;
// Enabled or greyed by update_register_buttons after each selection change.
HWND g_register_button = nullptr;
HWND g_unregister_button = nullptr;
// Set while layout_panes runs from layout_tree_pane, so the WM_SIZE that layout sends back to the
// pane does not start a second layout.
bool g_laying_out = false;
// Copied with lstrcpynW, so a folder longer than the buffer is cut short.
wchar_t g_last_folder[MAX_PATH] = {};

// The item the context menu, a folder drag or a file drop refers to; cleared after each use.
HTREEITEM g_target_item = nullptr;
// Set when the tree starts dragging one of its own items and cleared when that drag ends on the
// pane.
bool g_folder_drag = false;
// True while TrackMouseEvent has a WM_MOUSELEAVE pending for the tree; WM_SETCURSOR uses it to
// re-evaluate the target view only on the first cursor set after the pointer enters.
bool g_tracking_leave = false;
// Auto-show was on when a file drag started and comes back after the drop.
bool g_shown_for_drag = false;
// Recomputed on each WM_SIZE of the tree and read by file_drag_over to scroll near the edges.
AutoScrollBand g_band;
// The controls' own procedures, saved when they are subclassed and put back by
// restore_subclassed_controls.
WNDPROC g_tree_proc = nullptr;
WNDPROC g_info_list_proc = nullptr;

// Worked layout: the tree starts at y 56 and is h - 287 high with the list, so it ends at h - 231;
// the list starts at tree height + 58 = h - 229 and ends at h - 30. Without the list the tree ends
// at h - 30 too. The difference, 287 - 86 = 201, is the shift toggle_info_list applies.
constexpr int kTreeTop = 56;
constexpr int kListGap = 58;
constexpr int kListHeight = 199;
constexpr int kTreeShortfallWithList = 287;
constexpr int kTreeShortfallWithoutList = 86;
constexpr int kListToggleShift = 201;

// The program's own drag cursors, loaded once with the pane; a missing picture falls back to
// the arrow so that the pointer never disappears.
HCURSOR g_tree_cursors[kTreeCursorCount] = {};

// Cursor resources are numbered consecutively from kFirstTreeCursorId; slots already filled are
// kept, and a failed load leaves the slot null for tree_cursor's arrow fallback.
void load_tree_cursors() {
    for (int i = 0; i < kTreeCursorCount; ++i) {
        if (g_tree_cursors[i]) continue;
        g_tree_cursors[i] =
            static_cast<HCURSOR>(LoadImageW(g_shell.instance, MAKEINTRESOURCEW(kFirstTreeCursorId + i),
                                            IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    }
}

// Goes through tree_cursor, so an unloaded picture shows the arrow.
void set_drag_cursor(TreeCursor which) {
    SetCursor(tree_cursor(which));
}

void set_arrow_cursor() {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// View 0 gets the first view cursor; any other value gets the second.
void set_view_cursor(int view) {
    set_drag_cursor(view ? TreeCursor::view2 : TreeCursor::view1);
}

// Sizes the tree and information list from the pane's client size, then, when the user has changed
// the pane's width, saves that width and lays out the sibling panes.
void layout_tree_pane(HWND pane) {
    RECT rc;
    GetClientRect(pane, &rc);
    const int w = rc.right;
    const int h = rc.bottom;
    const int tree_height =
        h - (g_shell.main_settings.info_list_shown ? kTreeShortfallWithList : kTreeShortfallWithoutList);
    if (g_shell.tree) MoveWindow(g_shell.tree, 0, kTreeTop, w, tree_height, TRUE);
    if (g_shell.info_list) MoveWindow(g_shell.info_list, 0, tree_height + kListGap, w, kListHeight, TRUE);
    // Only a pane the user can see was sized by the user; a hidden one is sized from the setting.
    if (g_laying_out || !IsWindowVisible(pane) || w <= 0 || w == g_shell.main_settings.tree_width) return;
    // The new width is saved before layout_panes so the panes are placed with it.
    g_shell.main_settings.tree_width = w;
    g_laying_out = true;
    layout_panes();
    g_laying_out = false;
    // Under view layout 0 the whole client window is repainted after the width change.
    if (g_shell.main_settings.view_layout == 0 && g_shell.client_window)
        InvalidateRect(g_shell.client_window, nullptr, TRUE);
}

// An empty string stands for "no folder": a null item or a failed lookup gives it, and callers
// test for it instead of a flag.
std::wstring item_folder(HTREEITEM item) {
    wchar_t path[MAX_PATH];
    return item && tree_item_folder_path(item, path) ? std::wstring(path) : std::wstring();
}

// The path stored with the item, compared against paths when a folder is deleted, renamed or
// created; empty on a null item or a failed lookup.
std::wstring stored_path(HTREEITEM item) {
    wchar_t path[MAX_PATH];
    return item && tree_item_stored_path(item, path) ? std::wstring(path) : std::wstring();
}

// Widens element by element; on Windows wchar_t is 16 bits, so the code units carry over
// unchanged.
std::u16string as_u16(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}

// The buffer starts zeroed, so a view that reports no folder yields an empty string.
std::wstring folder_shown_by(int view) {
    wchar_t folder[MAX_PATH] = {};
    view_folder(view, folder);
    return folder;
}

// The folder itself or one inside it, as compare_folder_with_path counts it.
bool lies_in_or_is(const std::wstring& folder, const std::wstring& path) {
    // An empty path never counts as inside any folder.
    return !path.empty() && compare_folder_with_path(folder.c_str(), path.c_str()) >= 0;
}

bool view_busy(int view) {
    return g_shell.view_busy[view] != 0;
}

// The source is in force for this one call only, so that later moves the control makes of its
// own accord (deletions, collapses) are refused again.
void select_with_source(HTREEITEM item, TreeSelectionSource source) {
    // The previous source is put back rather than reset to user, so nested calls unwind to
    // whatever the outer call had set.
    const TreeSelectionSource previous = g_link.source;
    g_link.source = source;
    SendMessageW(g_shell.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    g_link.source = previous;
}

// A null item clears the drop highlight.
void set_drop_highlight(HTREEITEM item) {
    SendMessageW(g_shell.tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
}

// Links the target view to the new item, or to the registered root when the selection was cleared,
// opens the folder there and remembers it as the last folder.
void tree_selection_changed(HTREEITEM item, const std::wstring& folder) {
    const int view = g_link.target_view;
    g_link.linked[view] = item ? item : registered_root_item();
    open_folder_in_view(view, folder.c_str());
    lstrcpynW(g_last_folder, folder.c_str(), MAX_PATH);
}

// can-add: a registered subfolder or a shell item with a folder; can-remove: a registered entry.
void tree_item_kinds(HTREEITEM item, bool* can_add, bool* can_remove) {
    *can_add = *can_remove = false;
    // An item without data allows neither registering nor unregistering.
    const FolderTreeItem* record = tree_item_data(item);
    if (!record) return;
    if (record->kind == kFileSystemTreeItem) {
        *can_add = record->registration == kRegisteredSubfolder;
        *can_remove = record->registration == kRegisteredEntry;
    } else {
        *can_add = !item_folder(item).empty();
    }
}

// A null item greys both buttons.
void update_register_buttons(HTREEITEM item) {
    bool can_add = false;
    bool can_remove = false;
    if (item) tree_item_kinds(item, &can_add, &can_remove);
    if (g_register_button) EnableWindow(g_register_button, can_add);
    if (g_unregister_button) EnableWindow(g_unregister_button, can_remove);
}

// Strictly below: the walk starts at the item's parent, so an item never lies below itself, and a
// null item lies below nothing.
bool lies_below(HTREEITEM item, HTREEITEM ancestor) {
    for (HTREEITEM p = item ? TreeView_GetParent(g_shell.tree, item) : nullptr; p;
         p = TreeView_GetParent(g_shell.tree, p))
        if (p == ancestor) return true;
    return false;
}

// Falls back to the registered root; when something is selected, clearing the selection with the
// apply source lets the selection notifications update the view, otherwise the view is given an
// empty folder directly.
void reset_view_tree_link(int view) {
    g_link.linked[view] = registered_root_item();
    if (TreeView_GetSelection(g_shell.tree)) {
        g_link.target_view = view;
        select_with_source(nullptr, TreeSelectionSource::apply);
    } else {
        open_folder_in_view(view, L"");
    }
}

void link_view_to_tree_item(HTREEITEM item, int view, const std::wstring& path) {
    g_link.linked[view] = item;
    // The folder goes first, so that selecting the item finds it shown and reopens nothing more.
    open_folder_in_view(view, path.c_str());
    // Only the active view's link moves the tree's selection; the other view's link is recorded
    // without touching it.
    if (view == (g_shell.active_view ? 1 : 0)) {
        g_link.target_view = view;
        select_with_source(item, TreeSelectionSource::apply);
    }
}

// Registers only items tree_item_kinds marks as addable and that resolve to a folder.
void register_tree_folder(HTREEITEM item) {
    bool can_add = false;
    bool can_remove = false;
    tree_item_kinds(item, &can_add, &can_remove);
    if (!can_add) return;
    const std::wstring folder = item_folder(item);
    if (!folder.empty()) add_registered_folder(folder.c_str());
}

void unregister_tree_folder(HTREEITEM item) {
    // Noted before removal because removing the items fires TVN_DELETEITEM, which resets the links
    // to the registered root and would hide which views were under the removed branch.
    bool affected[2] = {};
    for (int v = 0; v < 2; ++v) {
        HTREEITEM linked = g_link.linked[v];
        affected[v] =
            linked && is_registered_branch_item(linked) && (linked == item || lies_below(linked, item));
    }
    // If the removal fails, no view link is reset.
    if (!remove_registered_folder(item)) return;
    for (int v = 0; v < 2; ++v)
        if (affected[v]) reset_view_tree_link(v);
    update_register_buttons(TreeView_GetSelection(g_shell.tree));
}

// Opens the item's folder in `view` while the tree's selection stays empty.
void show_item_in_view(HTREEITEM item, int view) {
    g_link.target_view = view;
    // Clearing first makes the next selection a change even when the item is already selected, so
    // its folder is always opened in the chosen view.
    select_with_source(nullptr, TreeSelectionSource::silent);
    select_with_source(item, TreeSelectionSource::folder_only);
}

// Reads the item's children afresh; the views keep their links only where the caller relinks.
void reread_children(HTREEITEM item) {
    // The collapse-reset drops the children; the expansion then fires TVN_ITEMEXPANDING, where
    // fill_tree_children reads them again.
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(item));
    SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

// Refuses null, the desktop root, items without a folder, system folders, folders
// folder_free_of_conversion rejects, and any folder that a busy view shows or lies inside.
// `*folder` is set whenever the item is neither null nor the desktop root.
bool folder_operations_allowed(HTREEITEM item, std::wstring* folder) {
    if (!item || item == desktop_root_item()) return false;
    *folder = item_folder(item);
    if (folder->empty() || PathIsSystemFolderW(folder->c_str(), 0) ||
        !folder_free_of_conversion(folder->c_str()))
        return false;
    for (int v = 0; v < 2; ++v)
        if (view_busy(v) && lies_in_or_is(*folder, folder_shown_by(v))) return false;
    return true;
}

void delete_tree_folder() {
    // Acts on the item the context menu was opened on, not on the tree's selection.
    HTREEITEM target = g_target_item;
    std::wstring folder;
    if (!folder_operations_allowed(target, &folder)) return;
    // The path, its terminator and the list's second zero.
    std::vector<wchar_t> list(folder.begin(), folder.end());
    list.push_back(0);
    list.push_back(0);
    // With delete_silently set, the shell is told not to ask, and the lock is held around the call
    // instead.
    const bool confirm = !g_shell.main_settings.delete_silently;
    FILEOP_FLAGS flags = confirm ? 0 : FOF_NOCONFIRMATION;
    if (confirm) {
        // The shell's confirmation is modal: holding the lock through it would stall every
        // thread that reads an image until the user answers.
        recycle_files_ex(list.data(), list.size(), g_shell.main_window, &flags);
    } else {
        // Held only for the unattended call: no dialog waits on the user while the lock is taken.
        ProcessLockGuard hold;
        recycle_files_ex(list.data(), list.size(), g_shell.main_window, &flags);
    }
    // The folder itself says whether it went: the shell's result does not tell a cancelled
    // confirmation from a failure, nor a partial removal from a whole one.
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return;

    // Every visible item that stores the deleted path is removed, since the same folder can appear
    // both as a registered entry and inside the file-system branch.
    HTREEITEM item = TreeView_GetRoot(g_shell.tree);
    while (item) {
        if (stored_path(item) != folder) {
            item = TreeView_GetNextVisible(g_shell.tree, item);
            continue;
        }
        // Noted before the item goes, because the deleted handle cannot be walked from; the walk
        // resumes at whatever is now visible after the previous item, or at the root when the
        // deleted item was first.
        HTREEITEM previous = TreeView_GetPrevVisible(g_shell.tree, item);
        const FolderTreeItem* record = tree_item_data(item);
        // A registered entry is dropped through the registration list; any other item is deleted
        // directly, and a parent left without children loses its expand button.
        if (record && record->kind == kFileSystemTreeItem && record->registration == kRegisteredEntry) {
            remove_registered_folder(item);
        } else {
            HTREEITEM parent = TreeView_GetParent(g_shell.tree, item);
            SendMessageW(g_shell.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
            if (parent && !TreeView_GetChild(g_shell.tree, parent)) set_children_flag(parent, 0);
        }
        item = previous ? TreeView_GetNextVisible(g_shell.tree, previous) : TreeView_GetRoot(g_shell.tree);
    }
    // A view showing the deleted folder or one inside it is relinked to the registered root.
    for (int v = 0; v < 2; ++v)
        if (lies_in_or_is(folder, folder_shown_by(v))) reset_view_tree_link(v);
    update_register_buttons(TreeView_GetSelection(g_shell.tree));
}

// Shell items are opened by their ID list and file-system items by path; the registered root has
// no folder and opens nothing.
void explore_tree_item(HTREEITEM item) {
    const FolderTreeItem* record = tree_item_data(item);
    if (!record) return;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // SEE_MASK_FLAG_NO_UI keeps the shell from showing its own error box; a failure is reported by
    // the program's message instead.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = g_shell.main_window;
    info.lpVerb = L"explore";
    info.nShow = SW_SHOW;
    if (record->kind == kShellTreeItem) {
        info.fMask |= SEE_MASK_IDLIST;
        info.lpIDList = record->absolute;
    } else {
        if (record->registration == kRegisteredRoot) return;
        info.lpFile = record->path;
    }
    if (!ShellExecuteExW(&info)) show_error_message(g_shell.main_window, kErrorFileRun);
}

void open_name_dialog(HTREEITEM item, int command) {
    // The dialog works on the tree's selected item: it must be the item the menu was opened on,
    // not whatever folder happened to be selected before.
    if (TreeView_GetSelection(g_shell.tree) != item) select_with_source(item, TreeSelectionSource::silent);
    // Without a dialog procedure nothing opens; the menu greys these commands in that case too.
    if (!shell_entry_points().rename_dialog_proc) return;
    // Packs the active view into the high word and the command into the low word: view 1 renaming
    // gives 65536 + 7631 = 73167.
    const LPARAM parameter = (g_shell.active_view ? 1 : 0) * 65536 + command;
    DialogBoxParamW(g_shell.instance, MAKEINTRESOURCEW(kNameDialogId), g_shell.main_window,
                    shell_entry_points().rename_dialog_proc, parameter);
}

// Handles the pane's buttons and the context menu's commands; menu commands act on g_target_item,
// the buttons on the tree's selection.
void tree_pane_command(WPARAM wparam) {
    const int id = LOWORD(wparam);
    HTREEITEM target = g_target_item;
    switch (id) {
        case kTreeRegisterButtonId:
        case kTreeUnregisterButtonId: {
            // The preview is asked to hide before the registration list changes.
            if (g_shell.preview_window) PostMessageW(g_shell.preview_window, WM_APP, kPreviewHide, 0);
            HTREEITEM selected = TreeView_GetSelection(g_shell.tree);
            if (selected) {
                if (id == kTreeRegisterButtonId)
                    register_tree_folder(selected);
                else
                    unregister_tree_folder(selected);
            }
            // Focus goes back to the main window so the pushed button does not keep it.
            if (g_shell.main_window) SetFocus(g_shell.main_window);
            // Returns without clearing g_target_item, which the buttons never use.
            return;
        }
        case kCmdShowInView1:
        case kCmdShowInView2:
            if (target) show_item_in_view(target, id - kCmdShowInView1);
            break;
        case kCmdRegister:
            if (target) register_tree_folder(target);
            break;
        case kCmdUnregister:
            if (target) unregister_tree_folder(target);
            break;
        case kCmdCreateFolder:
        case kCmdRenameFolder:
            if (target) open_name_dialog(target, id);
            break;
        case kCmdDeleteFolder: delete_tree_folder(); break;
        case kCmdHiddenFolders: toggle_hidden_folders(); break;
        case kCmdExplore:
            if (target) explore_tree_item(target);
            break;
        // Ids this pane does not own leave the target item as it is.
        default: return;
    }
    // Each handled menu command consumes the target, so a later command cannot act on a stale
    // item.
    g_target_item = nullptr;
}

// Each item is found by its command id (FALSE in SetMenuItemInfoW) and given the state
// tree_context_item_state computes for it.
void update_tree_menu_states(HMENU popup) {
    static const int kItems[] = {kCmdShowInView1,  kCmdShowInView2,   kCmdRegister,
                                 kCmdUnregister,   kCmdCreateFolder,  kCmdRenameFolder,
                                 kCmdDeleteFolder, kCmdHiddenFolders, kCmdExplore};
    for (int id : kItems) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE;
        info.fState = tree_context_item_state(id);
        SetMenuItemInfoW(popup, static_cast<UINT>(id), FALSE, &info);
    }
}

// Opens the context menu for the item under the mouse, or for the selected item when the menu key
// sent the message.
void show_tree_context_menu(LPARAM lparam) {
    HWND tree = g_shell.tree;
    POINT at = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    HTREEITEM item = nullptr;
    // A keyboard-invoked WM_CONTEXTMENU carries -1, -1 instead of a point.
    const bool from_keyboard = at.x == -1 && at.y == -1;
    if (from_keyboard) {
        item = TreeView_GetSelection(tree);
        RECT rc;
        if (!item || !TreeView_GetItemRect(tree, item, &rc, TRUE)) return;
        // The menu opens at the lower left of the selected item's text, in screen coordinates.
        at = {rc.left, rc.bottom};
        ClientToScreen(tree, &at);
    } else {
        TVHITTESTINFO hit = {};
        hit.pt = at;
        ScreenToClient(tree, &hit.pt);
        item = TreeView_HitTest(tree, &hit);
    }
    // The registered root and empty space get no menu.
    if (!item || item == registered_root_item()) return;
    // A mouse-opened menu highlights its item as a drop target, since the selection may show a
    // different item; the keyboard case already acts on the selection.
    if (!from_keyboard) set_drop_highlight(item);
    g_target_item = item;
    if (HMENU popup = folder_tree_context_popup()) {
        // The chosen command arrives as the pane's WM_COMMAND and is handled by tree_pane_command,
        // which reads the g_target_item set just above.
        g_shell.open_menu = kTreeContextMenuId;
        TrackPopupMenu(popup, TPM_NOANIMATION, at.x, at.y, 0, g_shell.tree_pane, nullptr);
    }
    if (!from_keyboard) set_drop_highlight(nullptr);
}

// Stops the hover timer, removes the highlight and forgets the target, so a drop made after it
// hits no item.
void end_drag_highlight() {
    KillTimer(g_shell.tree_pane, kHoverTimer);
    set_drop_highlight(nullptr);
    g_target_item = nullptr;
}

// A drop is allowed only onto a folder, and only onto one other than the folder the view already
// shows.
bool drag_cursor_allows(int view, const std::wstring& folder) {
    return !folder.empty() && folder != folder_shown_by(view);
}

// The left button moves and the right button copies, matching move_or_copy_marked_files.
void file_drag_cursor(bool allowed) {
    if (!allowed)
        set_drag_cursor(TreeCursor::no_drop);
    else
        set_drag_cursor(file_drag_state() == kRightButton ? TreeCursor::copy : TreeCursor::move);
}

// The view frame under a point of the tree's client area, or -1.
int view_frame_at(POINT tree_point, HWND from) {
    if (!g_shell.client_window) return -1;
    POINT p = tree_point;
    // The point is in `from`'s client coordinates; the tree and the pane both call this with their
    // own.
    MapWindowPoints(from, g_shell.client_window, &p, 1);
    // Hidden children are skipped, so a view frame that is not shown never counts.
    HWND child = ChildWindowFromPointEx(g_shell.client_window, p, CWP_SKIPINVISIBLE);
    for (int v = 0; v < 2; ++v)
        if (child && child == g_shell.view_frame[v]) return v;
    return -1;
}

// Tracks a file drag over the tree: the cursor says whether a drop is allowed, the item under the
// pointer is highlighted and becomes the drop target, and the view scrolls near its edges.
void file_drag_over(POINT point) {
    HWND tree = g_shell.tree;
    const int active = g_shell.active_view ? 1 : 0;
    TVHITTESTINFO hit = {};
    hit.pt = point;
    HTREEITEM item = TreeView_HitTest(tree, &hit);
    if (!item) {
        // Off the items, the cursor allows the active view's frame, and the other view's frame
        // when that view shows a folder different from the active one's.
        const int over = view_frame_at(point, tree);
        const std::wstring other_folder = folder_shown_by(1 - active);
        file_drag_cursor(over == active || (over == 1 - active && !other_folder.empty() &&
                                            drag_cursor_allows(active, other_folder)));
        end_drag_highlight();
        return;
    }
    const std::wstring folder = item_folder(item);
    file_drag_cursor(drag_cursor_allows(active, folder));
    // SetTimer with the same id restarts the timer, so each move over the expand button pushes the
    // expansion back; it fires only after 800 ms without leaving the button.
    if (hit.flags & TVHT_ONITEMBUTTON)
        SetTimer(g_shell.tree_pane, kHoverTimer, kHoverDelayMs, nullptr);
    else
        KillTimer(g_shell.tree_pane, kHoverTimer);
    // Nothing more to do while the pointer stays on the current target.
    if (item == g_target_item) return;
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    HTREEITEM neighbour = nullptr;
    // Inside the scroll band near the top or bottom, the neighbouring item is also made visible,
    // so the tree scrolls one row toward the pointer.
    switch (auto_scroll_direction(g_band, point.y)) {
        case AutoScroll::previous: neighbour = TreeView_GetPrevVisible(tree, item); break;
        case AutoScroll::next: neighbour = TreeView_GetNextVisible(tree, item); break;
        case AutoScroll::none: break;
    }
    if (neighbour) SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(neighbour));
    set_drop_highlight(item);
    g_target_item = item;
}

// Rereads the folder a view shows; a view with no folder is left alone.
void reopen_view(int view) {
    const std::wstring folder = folder_shown_by(view);
    if (!folder.empty()) open_folder_in_view(view, folder.c_str());
}

// Ends a file drag: s is the view the drag started in and o the other one.
void file_drag_drop(POINT point) {
    ReleaseCapture();
    const int s = g_shell.active_view ? 1 : 0;
    const int o = 1 - s;
    const std::wstring source_folder = folder_shown_by(s);
    const std::wstring other_folder = folder_shown_by(o);
    if (g_target_item) {
        const std::wstring folder = item_folder(g_target_item);
        // Refused when the item has no folder, is the source's own folder or fails
        // path_free_of_conversion; the other view is rescanned only when the files changed the
        // folder it shows.
        if (!folder.empty() && folder != source_folder && path_free_of_conversion(folder.c_str()) &&
            move_or_copy_marked_files(folder.c_str(), s) && folder == other_folder)
            reopen_view(o);
        end_drag_highlight();
    } else if (g_shell.main_settings.view_layout == 0 && !other_folder.empty() &&
               path_free_of_conversion(other_folder.c_str()) && other_folder != source_folder &&
               view_frame_at(point, g_shell.tree) == o) {
        if (move_or_copy_marked_files(other_folder.c_str(), s)) reopen_view(o);
    }
    // Runs on every drop, whether or not files moved.
    KillTimer(g_shell.tree_pane, kHoverTimer);
    set_arrow_cursor();
    // Auto-show was switched off for the drag; toggling switches it back on, which hides the pane
    // again.
    if (g_shown_for_drag) {
        g_shown_for_drag = false;
        toggle_tree_auto_show();
    }
    // The cell that started the drag never sees this button-up: the tree ends its press.
    clear_pressed_button_state();
}

// Ends a drag of a tree item: the point is in the pane's client coordinates because the pane holds
// the capture, and a drop on a view frame opens the dragged item's folder there.
void tree_drag_end(POINT pane_point) {
    ReleaseCapture();
    g_folder_drag = false;
    HTREEITEM item = g_target_item;
    set_drop_highlight(nullptr);
    set_arrow_cursor();
    if (item && !item_folder(item).empty()) {
        const int view = view_frame_at(pane_point, g_shell.tree_pane);
        if (view >= 0) show_item_in_view(item, view);
    }
    g_target_item = nullptr;
}

// One-shot: the timer is killed first, then the item under the drag is expanded.
void tree_hover_timer() {
    KillTimer(g_shell.tree_pane, kHoverTimer);
    if (g_target_item)
        SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(g_target_item));
}

void drop_files_on_tree(HDROP drop) {
    wchar_t path[MAX_PATH] = {};
    // Only the first dropped path is used, and none while either view is busy.
    const bool take = !view_busy(0) && !view_busy(1) && DragQueryFileW(drop, 0, path, MAX_PATH) > 0;
    // Finished either way: an ignored drop still holds the sender's memory.
    DragFinish(drop);
    if (!take) return;
    if (g_shell.main_window) SetForegroundWindow(g_shell.main_window);
    // The dropped path is registered (its folder when it names a file) and selected in the tree.
    go_to_path(path);
}

LRESULT CALLBACK folder_tree_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_SIZE: {
            RECT rc;
            GetClientRect(window, &rc);
            // The auto-scroll band depends on the row height, the client height and the scroll bar
            // size, so it is rebuilt whenever the tree is resized.
            g_band =
                auto_scroll_band(TreeView_GetItemHeight(window), rc.bottom, GetSystemMetrics(SM_CXHSCROLL));
            break;
        }
        case WM_SETCURSOR:
            // The first cursor set after the pointer enters re-evaluates the target view from
            // Shift and reselects that view's linked item; later sets only show the view cursor.
            if (LOWORD(lparam) == HTCLIENT && !g_tracking_leave) {
                set_tree_target_view(GetKeyState(VK_SHIFT) < 0, true);
                return TRUE;
            }
            if (LOWORD(lparam) == HTCLIENT) {
                set_view_cursor(g_link.target_view);
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            const POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            const int button = file_drag_state();
            // During a file drag, a move with the drag's button still down is handled here and
            // never reaches the control, so the control does not start its own selection or drag.
            if (file_drag_runs() && ((button == kLeftButton && (wparam & MK_LBUTTON)) ||
                                     (button == kRightButton && (wparam & MK_RBUTTON)))) {
                file_drag_over(point);
                return 0;
            }
            // Leave tracking is requested only with no button down, so a drag does not end it.
            if (!(wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && !g_tracking_leave) {
                TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
                g_tracking_leave = TrackMouseEvent(&track) != FALSE;
            }
            break;
        }
        // The next entry re-evaluates the target view.
        case WM_MOUSELEAVE: g_tracking_leave = false; break;
        case WM_LBUTTONUP:
            // Only the button that started the file drag drops the files; the other button falls
            // through to the control.
            if (file_drag_runs() && file_drag_state() == kLeftButton) {
                file_drag_drop({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
                return 0;
            }
            break;
        case WM_RBUTTONUP:
            if (file_drag_runs() && file_drag_state() == kRightButton) {
                file_drag_drop({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
                return 0;
            }
            break;
        // Files dropped from another program (the tree accepts them through WS_EX_ACCEPTFILES).
        case WM_DROPFILES: drop_files_on_tree(reinterpret_cast<HDROP>(wparam)); return 0;
        default: break;
    }
    return CallWindowProcW(g_tree_proc, window, message, wparam, lparam);
}

LRESULT CALLBACK info_list_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // The control handles the message first; the repaint comes after it.
    const LRESULT result = CallWindowProcW(g_info_list_proc, window, message, wparam, lparam);
    // When a vertical scroll ends, the whole list is repainted.
    if (message == WM_VSCROLL && LOWORD(wparam) == SB_ENDSCROLL) InvalidateRect(window, nullptr, TRUE);
    return result;
}

LRESULT tree_notify(const NMHDR* header) {
    // Notifications from other controls are ignored.
    if (header->idFrom != static_cast<UINT_PTR>(kTreeId)) return 0;
    const NMTREEVIEWW* tree = reinterpret_cast<const NMTREEVIEWW*>(header);
    switch (header->code) {
        case TVN_SELCHANGINGW: {
            const bool by_user = tree->action == TVC_BYMOUSE || tree->action == TVC_BYKEYBOARD;
            if (by_user)
                g_link.target_view = tree_target_view(g_shell.active_view, GetKeyState(VK_SHIFT) < 0);
            const std::wstring folder = item_folder(tree->itemNew.hItem);
            const TreeSelectionOutcome outcome = tree_selection_outcome(
                g_link.source,
                by_user ? TreeSelectionEvent::changing_by_user : TreeSelectionEvent::changing_by_program,
                as_u16(folder), as_u16(folder_shown_by(g_link.target_view)));
            if (outcome.open_folder) tree_selection_changed(tree->itemNew.hItem, folder);
            // Returning TRUE cancels the selection change; the folder may already have been opened
            // above even when the change is refused.
            return outcome.allow_change ? FALSE : TRUE;
        }
        case TVN_SELCHANGEDW: {
            HTREEITEM item = tree->itemNew.hItem;
            const std::wstring folder = item_folder(item);
            const TreeSelectionOutcome outcome =
                tree_selection_outcome(g_link.source, TreeSelectionEvent::changed, as_u16(folder),
                                       as_u16(folder_shown_by(g_link.target_view)));
            if (outcome.open_folder) tree_selection_changed(item, folder);
            // The newly selected item is scrolled into view.
            if (item) SendMessageW(g_shell.tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
            update_register_buttons(item);
            return 0;
        }
        case TVN_ITEMEXPANDINGW:
            // Children are read when an item expands, and the expansion goes ahead.
            if (tree->action & TVE_EXPAND) {
                fill_tree_children(tree);
                return FALSE;
            }
            if (tree->action & TVE_COLLAPSE) {
                // Views linked below the collapsing item are relinked to the registered root,
                // since its children are about to be discarded.
                for (int v = 0; v < 2; ++v)
                    if (lies_below(g_link.linked[v], tree->itemNew.hItem)) reset_view_tree_link(v);
                // A collapse discards the children; the next expansion reads them afresh.
                SendMessageW(g_shell.tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET,
                             reinterpret_cast<LPARAM>(tree->itemNew.hItem));
                // TRUE stops the control's own collapse; the collapse-reset sent just above has
                // taken its place.
                return TRUE;
            }
            return FALSE;
        case TVN_BEGINDRAGW:
            // The dragged item becomes the target; the pane takes the capture, so the drag ends in
            // the pane's WM_LBUTTONUP.
            g_target_item = tree->itemNew.hItem;
            set_drop_highlight(g_target_item);
            set_drag_cursor(TreeCursor::folder);
            g_folder_drag = true;
            SetCapture(g_shell.tree_pane);
            return 0;
        case TVN_DELETEITEMW:
            // No link may outlive its item, whichever way the item goes.
            for (int v = 0; v < 2; ++v)
                if (g_link.linked[v] == tree->itemOld.hItem) g_link.linked[v] = registered_root_item();
            if (g_target_item == tree->itemOld.hItem) g_target_item = nullptr;
            // The item's data is released after the links and target no longer refer to it.
            free_tree_item(tree);
            return 0;
        default: return 0;
    }
}

// Every child is created in the tree pane; the control id travels in the HMENU argument, as
// CreateWindowExW takes it for child windows.
HWND create_child(DWORD ex_style, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w,
                  int h, int id) {
    return CreateWindowExW(ex_style, cls, text, style, x, y, w, h, g_shell.tree_pane,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_shell.instance, nullptr);
}

// Null windows are skipped; FALSE sets the font without redrawing.
void set_ui_font(HWND window) {
    if (window) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
}

}  // namespace

LRESULT CALLBACK tree_pane_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_SIZE: layout_tree_pane(window); return 0;
        case WM_GETMINMAXINFO: {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
            // The pane can be dragged between 44 and 400 pixels wide.
            info->ptMinTrackSize.x = 44;
            info->ptMaxTrackSize.x = 400;
            return 0;
        }
        case WM_MEASUREITEM:
        // Menu items are owner-drawn by draw_menu_item.
        case WM_DRAWITEM: return draw_menu_item(message, lparam);
        case WM_NOTIFY: return tree_notify(reinterpret_cast<const NMHDR*>(lparam));
        case WM_CONTEXTMENU:
            // No context menu during a file drag or while the preview window is shown.
            if (!file_drag_runs() && !(g_shell.preview_window && IsWindowVisible(g_shell.preview_window)))
                show_tree_context_menu(lparam);
            return 0;
        case WM_COMMAND: tree_pane_command(wparam); return 0;
        case WM_TIMER:
            if (wparam == kHoverTimer) tree_hover_timer();
            return 0;
        case WM_INITMENUPOPUP: {
            HMENU popup = reinterpret_cast<HMENU>(wparam);
            init_menu_popup(popup);
            if (popup && popup == folder_tree_context_popup()) update_tree_menu_states(popup);
            return 0;
        }
        case WM_LBUTTONUP:
            // Ends a folder drag only while the pane still holds the capture and a dragged item is
            // known.
            if (g_folder_drag && g_target_item && GetCapture() == window)
                tree_drag_end({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        case WM_EXITMENULOOP: g_shell.open_menu = -1; return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Resets the pane's state, creates the pane with its label, buttons, tree and information list,
// subclasses the tree and list, and builds the desktop and registered roots.
void create_folder_tree_pane(HWND client) {
    load_tree_cursors();
    g_link = TreeLink{};
    g_target_item = nullptr;
    g_folder_drag = false;
    g_tracking_leave = false;
    g_shown_for_drag = false;
    g_shell.tree_pane = CreateWindowExW(WS_EX_DLGMODALFRAME, L"Pexaron_trbase_class", nullptr,
                                        WS_CHILD | WS_CLIPCHILDREN | WS_THICKFRAME, 0, 0, 0, 0, client,
                                        reinterpret_cast<HMENU>(kTreePaneId), g_shell.instance, nullptr);
    const DWORD child = WS_CHILD | WS_VISIBLE;
    set_ui_font(create_child(0, L"STATIC", kTreeRegisteredRoot, child | WS_CLIPSIBLINGS | SS_ENDELLIPSIS, 6,
                             37, 62, 19, kTreeLabelId));
    g_register_button =
        create_child(0, L"BUTTON", kTreeRegisterButton, child, 69, 32, 40, 22, kTreeRegisterButtonId);
    g_unregister_button =
        create_child(0, L"BUTTON", kTreeUnregisterButton, child, 109, 32, 40, 22, kTreeUnregisterButtonId);
    set_ui_font(g_register_button);
    set_ui_font(g_unregister_button);
    // The tree and list are created with no size; the pane's WM_SIZE places them through
    // layout_tree_pane.
    g_shell.tree = create_child(
        WS_EX_STATICEDGE | WS_EX_ACCEPTFILES, WC_TREEVIEWW, nullptr,
        child | WS_CLIPSIBLINGS | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0,
        kTreeTop, 0, 0, kTreeId);
    g_shell.info_list =
        create_child(WS_EX_STATICEDGE, WC_LISTVIEWW, nullptr,
                     child | WS_CLIPSIBLINGS | LVS_REPORT | LVS_NOSORTHEADER, 0, 0, 0, 0, kInfoListId);
    // The information list is a two-column report with grid lines.
    SendMessageW(g_shell.info_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES);
    set_ui_font(g_shell.info_list);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // Both column widths come from the settings.
    column.cx = g_shell.main_settings.info_column_width[0];
    column.pszText = const_cast<wchar_t*>(kInfoColumnItem);
    SendMessageW(g_shell.info_list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = g_shell.main_settings.info_column_width[1];
    column.pszText = const_cast<wchar_t*>(kInfoColumnValue);
    SendMessageW(g_shell.info_list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    // Subclassing keeps the control's own procedure, which the replacements pass every message on
    // to.
    if (g_shell.tree)
        g_tree_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(g_shell.tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(folder_tree_proc)));
    if (g_shell.info_list)
        g_info_list_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(g_shell.info_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(info_list_proc)));

    // The tree's context gets the hidden-folder mask and the registered-folder list before any
    // root is built.
    set_folder_tree_context(g_shell.tree, g_shell.heap, static_cast<DWORD>(g_shell.main_settings.hidden_mask),
                            &g_shell.main_settings.folders);
    HTREEITEM desktop = create_desktop_root(g_shell.tree);
    HTREEITEM registered = create_registered_root(&g_shell.main_settings.folders);
    // Both views start linked to the registered root, and the target is the active view.
    g_link.linked[0] = g_link.linked[1] = registered;
    g_link.target_view = g_shell.active_view ? 1 : 0;
    if (g_shell.main_settings.expand_desktop && desktop)
        SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(desktop));
    if (registered) SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(registered));
    // Both buttons start greyed, as nothing is selected yet.
    update_register_buttons(nullptr);
}

void restore_subclassed_controls() {
    // Each procedure is put back only when it was saved.
    if (g_shell.tree && g_tree_proc)
        SetWindowLongPtrW(g_shell.tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_tree_proc));
    if (g_shell.info_list && g_info_list_proc)
        SetWindowLongPtrW(g_shell.info_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_info_list_proc));
}

bool tree_wants_context_menu() {
    // Only when the tree has the keyboard focus.
    return g_shell.tree && GetFocus() == g_shell.tree;
}

void clear_tree_drop_target() {
    // The highlight is cleared only when there is a target, but the target is always forgotten.
    if (g_shell.tree && g_target_item) set_drop_highlight(nullptr);
    g_target_item = nullptr;
}

int file_drag_state() {
    // The pressed-button state of the view cells: no button, left or right.
    return pressed_button_state();
}

bool file_drag_runs() {
    // A file drag is running while a button is recorded as pressed and the tree holds the mouse
    // capture.
    return g_shell.tree && file_drag_state() != kNoButton && GetCapture() == g_shell.tree;
}

void tree_pane_drag_starts() {
    // With auto-show on the pane may be hidden, so auto-show is switched off and the pane shown
    // for the drag; file_drag_drop switches it back.
    if (g_shell.main_settings.tree_auto_show) {
        g_shown_for_drag = true;
        g_shell.main_settings.tree_auto_show = 0;
        if (g_shell.tree_pane) ShowWindow(g_shell.tree_pane, SW_SHOW);
        layout_panes();
    }
    clear_tree_drop_target();
}

// The left button moves and the right button copies the view's selected files into `folder`; true
// when the destination folder changed.
bool move_or_copy_marked_files(const wchar_t* folder, int view) {
    const int button = file_drag_state();
    const bool move = button == kLeftButton;
    if (!move && button != kRightButton) return false;
    const ViewState& state = view_state(view);
    const std::u16string sources = build_selected_path_list(state);
    // A list shorter than two code units is treated as nothing to move.
    if (sources.size() < 2) return false;
    std::vector<wchar_t> destination(folder, folder + lstrlenW(folder));
    // pTo must end with two zeros, like pFrom.
    destination.push_back(0);
    destination.push_back(0);
    SHFILEOPSTRUCTW op = {};
    op.hwnd = g_shell.main_window;
    op.wFunc = move ? FO_MOVE : FO_COPY;
    op.pFrom = wide(sources);
    op.pTo = destination.data();
    op.lpszProgressTitle = move ? kTreeMoveTitle : kTreeCopyTitle;
    // The call's result is not used: what happened is read from the files themselves below.
    SHFileOperationW(&op);

    std::vector<bool> left;
    std::vector<bool> arrived;
    // Walks the zero-separated paths until the empty entry that ends the list.
    for (size_t at = 0; at < sources.size() && sources[at];) {
        const std::u16string source(sources.c_str() + at);
        at += source.size() + 1;
        const size_t slash = source.rfind(u'\\');
        const std::u16string name = slash == std::u16string::npos ? source : source.substr(slash + 1);
        char16_t target[MAX_PATH];
        // Worked case: moving C:\a\x.jpg to D:\b gives left true when C:\a\x.jpg no longer exists
        // and arrived true when D:\b\x.jpg exists; a path join that fails counts as not arrived.
        left.push_back(GetFileAttributesW(wide(source)) == INVALID_FILE_ATTRIBUTES);
        arrived.push_back(
            join_folder_path(reinterpret_cast<const char16_t*>(folder), name.c_str(), target, MAX_PATH) &&
            GetFileAttributesW(wide(target)) != INVALID_FILE_ATTRIBUTES);
    }
    // file_operation_follow_up decides from the move flag and both lists whether to drop the
    // marked entries, rescan the source and report the destination changed.
    const FileOperationFollowUp follow_up = file_operation_follow_up(move, left, arrived);
    if (follow_up.remove_marked && g_shell.view_frame[view])
        PostMessageW(g_shell.view_frame[view], kAppMessage, kViewRemoveMarked, 0);
    if (follow_up.rescan_source) reopen_view(view);
    return follow_up.destination_changed;
}

void toggle_tree_auto_show() {
    MainSettings& settings = g_shell.main_settings;
    // Auto-show on hides the pane; off shows it.
    settings.tree_auto_show = settings.tree_auto_show ? 0 : 1;
    if (g_shell.tree_pane) ShowWindow(g_shell.tree_pane, settings.tree_auto_show ? SW_HIDE : SW_SHOW);
    update_toolbar_checks();
    layout_panes();
    if (g_shell.client_window) InvalidateRect(g_shell.client_window, nullptr, TRUE);
}

// Moves the tree's bottom by 201 pixels so the list fits below it: a tree 400 high becomes 199
// with the list shown, and the list goes at 199 + 58.
void toggle_info_list() {
    MainSettings& settings = g_shell.main_settings;
    settings.info_list_shown = settings.info_list_shown ? 0 : 1;
    update_toolbar_checks();
    if (!g_shell.tree) return;
    RECT rc;
    GetWindowRect(g_shell.tree, &rc);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top + (settings.info_list_shown ? -kListToggleShift : kListToggleShift);
    SetWindowPos(g_shell.tree, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (g_shell.info_list) MoveWindow(g_shell.info_list, 0, height + kListGap, width, kListHeight, TRUE);
}

void toggle_hidden_folders() {
    // Refused while either view is busy; the mask is either 0 or FILE_ATTRIBUTE_HIDDEN.
    if (view_busy(0) || view_busy(1)) return;
    const int32_t mask = g_shell.main_settings.hidden_mask ? 0 : FILE_ATTRIBUTE_HIDDEN;
    g_shell.main_settings.hidden_mask = mask;
    set_folder_tree_hidden_mask(static_cast<DWORD>(mask));
}

// The state of each context-menu command for the current target item; unknown ids are greyed.
UINT tree_context_item_state(int command) {
    bool can_add = false;
    bool can_remove = false;
    if (g_target_item) tree_item_kinds(g_target_item, &can_add, &can_remove);
    std::wstring folder;
    switch (command) {
        case kCmdShowInView1:
        case kCmdShowInView2:
        case kCmdExplore: return MF_ENABLED;
        case kCmdRegister: return can_add ? MF_ENABLED : MF_GRAYED;
        case kCmdUnregister: return can_remove ? MF_ENABLED : MF_GRAYED;
        // Creating and renaming go through the name dialog: without one they are unavailable.
        case kCmdCreateFolder:
            if (!shell_entry_points().rename_dialog_proc) return MF_GRAYED;
            // Creating is offered on items that can be registered or unregistered.
            return can_add || can_remove ? MF_ENABLED : MF_GRAYED;
        case kCmdRenameFolder:
            if (!shell_entry_points().rename_dialog_proc) return MF_GRAYED;
            return folder_operations_allowed(g_target_item, &folder) ? MF_ENABLED : MF_GRAYED;
        case kCmdDeleteFolder:
            return folder_operations_allowed(g_target_item, &folder) ? MF_ENABLED : MF_GRAYED;
        case kCmdHiddenFolders:
            if (view_busy(0) || view_busy(1)) return MF_GRAYED;
            // The command is shown checked while the mask is 0.
            return g_shell.main_settings.hidden_mask == 0 ? MF_ENABLED | MF_CHECKED : MF_ENABLED;
        default: return MF_GRAYED;
    }
}

// With Shift, the other view becomes the target and the selection is cleared silently, so that
// picking any item is a change; without it, the active view is the target and, when `select` is
// set, its linked item is reselected silently.
void set_tree_target_view(bool shift, bool select) {
    const int active = g_shell.active_view ? 1 : 0;
    if (shift) {
        g_link.target_view = 1 - active;
        set_view_cursor(g_link.target_view);
        select_with_source(nullptr, TreeSelectionSource::silent);
        return;
    }
    g_link.target_view = active;
    set_view_cursor(active);
    if (select) select_with_source(g_link.linked[active], TreeSelectionSource::silent);
}

// After a folder rename, every visible item for the old path has its parent's children reread,
// registered entries get the new path, and each view is relinked to the matching new item or
// reset.
void tree_after_folder_rename(const wchar_t* new_path, const wchar_t* old_path) {
    if (!g_shell.tree || !new_path || !old_path) return;
    const std::wstring renamed = new_path;
    const std::wstring old = old_path;
    // The views' links are noted first: rereading a parent deletes the items below it.
    HTREEITEM linked_parent[2] = {};
    std::wstring shown[2];
    for (int v = 0; v < 2; ++v) {
        linked_parent[v] = g_link.linked[v] ? TreeView_GetParent(g_shell.tree, g_link.linked[v]) : nullptr;
        shown[v] = folder_shown_by(v);
    }
    std::vector<HTREEITEM> parents;
    HTREEITEM item = TreeView_GetRoot(g_shell.tree);
    while (item) {
        // Only items storing exactly the old path count.
        if (stored_path(item) != old) {
            item = TreeView_GetNextVisible(g_shell.tree, item);
            continue;
        }
        const FolderTreeItem* record = tree_item_data(item);
        if (record && record->kind == kFileSystemTreeItem && record->registration == kRegisteredEntry)
            replace_registered_path(old_path, new_path);
        HTREEITEM parent = TreeView_GetParent(g_shell.tree, item);
        // A root item has no parent to reread and is passed over.
        if (!parent) {
            item = TreeView_GetNextVisible(g_shell.tree, item);
            continue;
        }
        // The reread deletes the matched item, so the walk resumes after its parent.
        reread_children(parent);
        parents.push_back(parent);
        item = TreeView_GetNextVisible(g_shell.tree, parent);
    }
    wchar_t old_parent[MAX_PATH];
    // The folder that held the renamed one.
    lstrcpynW(old_parent, old_path, MAX_PATH);
    PathRemoveFileSpecW(old_parent);
    for (int v = 0; v < 2; ++v) {
        if (shown[v].empty()) continue;
        const bool was_renamed = shown[v] == old;
        bool sibling = false;
        for (HTREEITEM p : parents) sibling = sibling || p == linked_parent[v];
        // A view neither showing the renamed folder nor linked under a reread parent is reset when
        // its folder scores above zero against the old parent folder.
        if (!was_renamed && !sibling) {
            if (compare_folder_with_path(old_parent, shown[v].c_str()) > 0) reset_view_tree_link(v);
            continue;
        }
        // The renamed view looks for the new path; a view linked among the siblings looks for its
        // own path again.
        const std::wstring path = was_renamed ? renamed : shown[v];
        HTREEITEM found = nullptr;
        for (HTREEITEM p : parents)
            if (!found) found = find_child_by_path(path.c_str(), p);
        // A view whose item is gone after the reread falls back to the registered root.
        if (found)
            link_view_to_tree_item(found, v, path);
        else
            reset_view_tree_link(v);
    }
}

// After a folder is created under `parent_path`, every visible item for that parent is made
// expandable and re-expanded, and the views are relinked into the reread children.
void tree_after_folder_create(const wchar_t* parent_path) {
    if (!g_shell.tree || !parent_path) return;
    const std::wstring parent = parent_path;
    const std::wstring shown[2] = {folder_shown_by(0), folder_shown_by(1)};
    std::vector<HTREEITEM> refreshed;
    for (HTREEITEM item = TreeView_GetRoot(g_shell.tree); item;
         item = TreeView_GetNextVisible(g_shell.tree, item)) {
        if (stored_path(item) != parent) continue;
        // Loaded children are discarded so the expansion reads them again; an item without any
        // gets the children flag so it can expand at all.
        if (TreeView_GetChild(g_shell.tree, item))
            SendMessageW(g_shell.tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET,
                         reinterpret_cast<LPARAM>(item));
        else
            set_children_flag(item, 1);
        SendMessageW(g_shell.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        refreshed.push_back(item);
    }
    for (int v = 0; v < 2; ++v) {
        // Views with no folder, or whose folder does not score above zero against the parent, keep
        // their links.
        if (shown[v].empty() || compare_folder_with_path(parent_path, shown[v].c_str()) <= 0) continue;
        HTREEITEM found = nullptr;
        for (HTREEITEM p : refreshed)
            if (!found) found = find_child_by_path(shown[v].c_str(), p);
        if (found)
            link_view_to_tree_item(found, v, shown[v]);
        else
            reset_view_tree_link(v);
    }
}

// The screen y of the top of g_target_item's row; 0 when there is no target or its rectangle
// cannot be had.
int tree_selected_item_top() {
    RECT rc;
    if (!g_shell.tree || !g_target_item || !TreeView_GetItemRect(g_shell.tree, g_target_item, &rc, FALSE))
        return 0;
    POINT top = {rc.left, rc.top};
    ClientToScreen(g_shell.tree, &top);
    return top.y;
}

void tree_mark_parent_expandable(const wchar_t* path) {
    if (!g_shell.tree || !path) return;
    wchar_t parent[MAX_PATH];
    lstrcpynW(parent, path, MAX_PATH);
    // A path without a folder part leaves nothing to mark.
    if (!PathRemoveFileSpecW(parent)) return;
    for (HTREEITEM item = TreeView_GetRoot(g_shell.tree); item;
         item = TreeView_GetNextVisible(g_shell.tree, item)) {
        // Items whose children are already loaded are skipped; the others, for the parent folder,
        // get an expand button.
        if (TreeView_GetChild(g_shell.tree, item) || stored_path(item) != parent) continue;
        set_children_flag(item, 1);
    }
}

bool go_to_path(const wchar_t* path) {
    if (!path || !g_shell.tree) return false;
    wchar_t folder[MAX_PATH];
    // A longer path cut to MAX_PATH would name another file or folder.
    if (lstrlenW(path) >= MAX_PATH) return false;
    lstrcpynW(folder, path, MAX_PATH);
    // A shortcut is replaced by its target.
    if (is_shortcut(folder)) resolve_shortcut(folder);
    // A file's path becomes its folder.
    if (!PathIsDirectoryW(folder)) PathRemoveFileSpecW(folder);
    // The folder is registered and its tree item fetched; without an item nothing is opened.
    HTREEITEM item = add_registered_folder(folder);
    if (!item) return false;
    g_link.target_view = g_shell.active_view ? 1 : 0;
    if (TreeView_GetSelection(g_shell.tree) == item) {
        // Selecting the selected item notifies nothing, yet the active view may show another
        // folder than the one it was asked to go to.
        const std::wstring target = item_folder(item);
        if (target != folder_shown_by(g_link.target_view)) tree_selection_changed(item, target);
        return true;
    }
    // Selecting with the apply source lets the selection notifications open the folder in the
    // active view.
    select_with_source(item, TreeSelectionSource::apply);
    return true;
}

void open_path_in_folder_tree(const wchar_t* path) {
    // Same as go_to_path, with the result dropped.
    go_to_path(path);
}

void tree_active_view_changed() {
    if (!g_shell.tree) return;
    POINT p = {};
    GetCursorPos(&p);
    // Only when the pointer is over the tree does the target follow the new active view at once;
    // elsewhere the next WM_SETCURSOR settles it.
    if (WindowFromPoint(p) != g_shell.tree) return;
    g_link.target_view = g_shell.active_view ? 1 : 0;
    set_view_cursor(g_link.target_view);
}

HCURSOR tree_cursor(TreeCursor which) {
    const int i = static_cast<int>(which);
    // An out-of-range index or an unloaded picture gives the system arrow.
    if (i < 0 || i >= kTreeCursorCount || !g_tree_cursors[i]) return LoadCursorW(nullptr, IDC_ARROW);
    return g_tree_cursors[i];
}

int tree_target_view_now() {
    return g_link.target_view;
}

HTREEITEM tree_linked_item(int view) {
    // Any nonzero view maps to the second link.
    return g_link.linked[view ? 1 : 0];
}

const wchar_t* last_opened_folder() {
    // The buffer is overwritten by the next folder the tree opens.
    return g_last_folder;
}
