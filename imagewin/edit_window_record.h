// What the image windows hold besides the image, in one record so that each resource has one
// owner and one place where it goes. Its members live for different spans, and the record keeps
// them in groups that say so: the edit window's own (reset when it closes), those of whichever
// image window is open (the edit window or the single view), the single view's, and the tables
// kept for the whole run (the tools, the command labels, replaced routines). Owned by the
// image-window thread but for the members the main thread reads, which say so; the image
// itself, its selection, its history and the open tool live in `g_edit_state`.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/win/handle.h"
#include "imagewin/core/command_labels.h"
#include "imagewin/core/edit_window_rules.h"
#include "imagewin/core/image_file_list.h"
#include "imagewin/edit_tool_types.h"
#include "imagewin/image_bar_tips.h"
#include "imagewin/single_view_paint.h"
#include "shell/shell_state.h"

// The bars above the panes: the rebar, its bands and their tips.
struct EditBars {
    HWND frame = nullptr;
    HWND rebar = nullptr;
    HWND tool_tab = nullptr;
    HWND zoom_bar = nullptr;
    HWND save_bar = nullptr;
    HWND option_bar = nullptr;
    HWND tips = nullptr;
    HWND control_tips = nullptr;
    BrushHandle bar_brush;
    // Each subclassed window's own procedure, given back before the window goes.
    WNDPROC tool_tab_proc = nullptr;
    WNDPROC zoom_bar_proc = nullptr;
    WNDPROC save_bar_proc = nullptr;
    WNDPROC option_bar_proc = nullptr;
    WNDPROC zoom_track_proc = nullptr;
    int32_t last_track = -1;  // the zoom track's position as last set
    ToolGroupRect group_rects[kToolGroupCount] = {};
};

// The two view panes: the image as loaded (first) and as edited, each with its DC kept for the
// window's life.
struct EditPanes {
    HWND first = nullptr;
    HWND edited = nullptr;
    WindowDc first_dc;
    WindowDc edited_dc;
    bool zoom_rect_on_edited = false;  // the zoom rectangle is drawn on the edited pane
};

// The edit window's menus: a container whose two items are the context and zoom menus, the
// tool groups' drop-downs and the two submenus, all made once and destroyed with the window.
struct EditMenus {
    static constexpr int kCount = 8;
    HMENU container = nullptr;
    HMENU drop_downs[kCount] = {};
    int open_group = -1;  // the tool group whose drop-down is open
    // What the item of a tool whose command has no key draws, by kind.
    MenuItemLabel keyless_tools[kEditToolKindLimit + 1] = {};
};

// The single view's menus, made when its window is.
struct SingleViewMenus {
    HMENU container = nullptr;
    HMENU popup = nullptr;
    HMENU background = nullptr;
    HMENU tools = nullptr;
};

// While a load holds the process-wide lock, a box would keep every thumbnail view and the
// preview from decoding for as long as the user takes: the first error's code waits here for
// the lock's end.
struct DeferredViewError {
    int lock_scopes = 0;
    int code = -1;
    HWND owner = nullptr;
};

// The same for the save boxes: while a save holds the lock its boxes queue here.
struct PendingSaveBox {
    std::u16string text;
    const wchar_t* caption = nullptr;
    UINT style = 0;
};
struct PendingSaveBoxes {
    int lock_depth = 0;
    std::vector<PendingSaveBox> boxes;
};

// The save dialog's frame, subclassed while the dialog is open to place it over the window.
struct SaveDialogFrame {
    HWND frame = nullptr;
    WNDPROC frame_proc = nullptr;
    bool placed = false;
    int place_attempts = 0;
};

// The open image window's tooltip control and the bars whose tips follow key changes.
struct OpenImageBars {
    static constexpr int kMaxBars = 4;
    HWND tooltip = nullptr;
    ImageBarTips bars[kMaxBars];
    int count = 0;
};

class SaveFileOps;

// Routines a test puts in place of the system's (null: the system's own), kept for the whole run.
struct ReplacedRoutines {
    INT_PTR (*image_dialog)(int32_t dialog_id, HWND owner, LPARAM param) = nullptr;
    BOOL (*save_file_dialog)(OPENFILENAMEW* request) = nullptr;
    SaveFileOps* save_file_ops = nullptr;
};

// The image-window thread runs the edit window or the single view; what either holds lives
// here, grouped by how long it lives.
struct EditWindow {
    // ---- The edit window's, reset when it closes ----

    // Read by the main thread: the window while its thread runs, and the event the starter waits
    // on until the window exists.
    HWND volatile window = nullptr;
    HANDLE volatile ready = nullptr;
    // The thread's own hooks; the main thread may take them away from a thread that hangs, so
    // each is exchanged out once before it is unhooked.
    HHOOK volatile keyboard_hook = nullptr;
    HHOOK volatile mouse_hook = nullptr;
    // Message loops of boxes and dialogs running over the window; read by the main thread when
    // the program closes.
    std::atomic<int> modal_depth{0};
    // A close came while a modal loop ran: it is asked again once the last loop ends.
    bool close_waiting = false;
    // The screen point of the move that switched tool groups, until the frame pressed there.
    POINT group_point = {-1, -1};
    EditBars bars;
    EditPanes panes;
    EditMenus menus;
    HWND history_window = nullptr;

    // ---- Whichever image window is open: the edit window or the single view ----

    // The watch on the folder of the image on show; empty when the image has no folder or the
    // watch failed. Reset whenever the folder is listed again and when the window closes.
    ChangeNotificationHandle folder_change;
    // The folder's image files as the file list window shows them.
    ImageFileList file_list;
    // Boxes waiting for the process-wide lock's end.
    DeferredViewError deferred_error;
    PendingSaveBoxes pending_save_boxes;
    // While the save dialog is open.
    SaveDialogFrame save_dialog;
    // The open window's bars whose tips show keys.
    OpenImageBars open_bars;

    // ---- The single view's ----

    // Its window and the event its starter waits on (read by the main thread), its menus and its
    // display-size copy.
    HWND volatile view_window = nullptr;
    HANDLE volatile view_ready = nullptr;
    SingleViewMenus view_menus;
    DisplayCopy display_copy;

    // ---- Kept for the whole run ----

    // The colour chooser's custom colours of the transparent colour.
    COLORREF transparent_custom_colours[16] = {};
    // The labels the owner-drawn menu items point at: the rows must stay in place.
    CommandLabels labels;
    // The edit window's own answer to "which image window runs", which the single view's
    // answer falls back on.
    HWND (*other_image_window)() = nullptr;
    ReplacedRoutines replaced;
    // The edit tools' operations and one-shot commands: installed where the program is put
    // together, whichever image window is open.
    EditToolTable tools;
};

extern EditWindow g_edit_window;
