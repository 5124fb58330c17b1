/*
 * Starts the work the shell hands off: image and slide-show window threads, the associated
 * program, external tools, viewer processes, and the comment, rename and properties dialogs. It
 * also handles the view reloads and cell size these depend on. Each thread starter writes the
 * chosen file's path into the shared handover buffer just before it calls the thread entry point,
 * then stores the thread handle, and a valid handle blocks a second image window. Shell launches
 * go through shell_execute with the system's error UI off, so callers report failures themselves.
 * Every modal dialog passes through a replaceable runner that defaults to DialogBoxParamW.
 */
#include "shell/launch.h"

#include <windows.h>
#include <process.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "common/win/app_messages.h"
#include "common/win/error_message.h"
#include "common/win/wide_text.h"
#include "shell/core/launch_rules.h"
#include "shell/entry_points.h"
#include "shell/folder_watch.h"
#include "shell/settings.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"

namespace {

// Path buffer handed to a starting image or conversion thread; lstrcpynW truncates each write to
// fit MAX_PATH with its terminator, and each start overwrites it.
wchar_t g_handover_path[MAX_PATH] = {};
// Hold what recompute_cell_size last computed; view_cell_size and view_caption_height only read
// them.
CellSize g_cell;
int32_t g_caption_height = 0;
// Set by set_viewer_folder; while the flag is false, start_viewer_processes uses the running
// executable's folder instead.
std::wstring g_viewer_folder;
bool g_viewer_folder_set = false;

// Loads the dialog template by id from the shell's module instance.
INT_PTR default_dialog_runner(HWND owner, int dialog_id, DLGPROC procedure, LPARAM parameter) {
    return DialogBoxParamW(g_shell.instance, MAKEINTRESOURCEW(dialog_id), owner, procedure, parameter);
}
// Every modal dialog goes through this pointer; set_modal_dialog_runner swaps it and never leaves
// it null.
ModalDialogRunner g_dialog_runner = default_dialog_runner;

// SEE_MASK_FLAG_NO_UI is always added so the shell shows no error box of its own, and an empty
// parameter string is passed as null; returns whether the launch succeeded.
bool shell_execute(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, ULONG mask) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = mask | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters && parameters[0] ? parameters : nullptr;
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info) != FALSE;
}

void show_file_run_error() {
    show_error_message(g_shell.main_window, kErrorFileRun);
}

// The entry's path, quoted when it holds a blank; nothing when either would not fit.
std::u16string quoted_entry_path(const ViewState& view, int32_t index) {
    // An out-of-range index or a missing entry array yields the empty string, which callers treat
    // as failure.
    if (index < 0 || index >= view.count || !view.entries) return {};
    const std::optional<std::u16string> path = join_entry_path(view.folder, view.entries[index].name);
    if (!path) return {};
    const std::optional<std::u16string> quoted = quote_path_with_spaces(*path);
    return quoted ? *quoted : std::u16string();
}

// GetBinaryTypeW succeeds only for files it recognises as executables; the answer is passed on to
// build_tool_parameters.
bool program_is_executable(const wchar_t* path) {
    DWORD type = 0;
    return GetBinaryTypeW(path, &type) != FALSE;
}

// Replaces the stored image thread handle; the id is kept only with a non-null handle, so a failed
// start leaves the id at 0.
void store_image_thread(HANDLE thread, unsigned id) {
    g_shell.image_thread.reset(thread);
    g_shell.image_thread_id = thread ? id : 0;
}

// Any nonzero active_view maps to 1, so the result always indexes one of the two views.
int active_view() {
    return g_shell.active_view ? 1 : 0;
}

}  // namespace

wchar_t* handover_path() {
    return g_handover_path;
}

bool image_window_running() {
    return g_shell.image_thread.valid();
}

// The three image-window kinds do nothing while an image window runs; the raw action value goes on
// as the mode, which open_image_window reads as 2 for the edit window and 1 for full screen.
void run_mouse_action(int action, int view, int entry) {
    const MouseAction a = decode_mouse_action(action);
    switch (a.kind) {
        case MouseActionKind::single_view_window:
        case MouseActionKind::single_view_full_screen:
        case MouseActionKind::edit_window:
            if (image_window_running()) return;
            load_single_view_settings_group();
            open_image_window(view, action, entry);
            break;
        case MouseActionKind::rename:
            // The dialog parameter packs the view above the low word and the command in it: view 1
            // gives 0x10000 + kCommandRename, view 0 just kCommandRename.
            run_modal_dialog(g_shell.main_window, 5500, shell_entry_points().rename_dialog_proc,
                             static_cast<LPARAM>(view) * 0x10000 + kCommandRename);
            break;
        case MouseActionKind::associated_program: open_with_associated_program(view); break;
        case MouseActionKind::external_tool: run_external_tool(view, a.tool); break;
        case MouseActionKind::viewer: start_viewer_processes(view); break;
    }
}

// Fails when an image window already runs, no entry is chosen, the path cannot be built, or the
// needed entry point is missing.
bool open_image_window(int view, int mode, int entry) {
    if (image_window_running()) return false;
    const ViewState& state = view_state(view);
    const int32_t index = image_window_entry(state, entry);
    if (index < 0) return false;
    const std::optional<std::u16string> path = join_entry_path(state.folder, state.entries[index].name);
    if (!path) return false;
    lstrcpynW(g_handover_path, wide(*path), MAX_PATH);
    unsigned id = 0;
    const ShellEntryPoints& entry_points = shell_entry_points();
    // Mode 2 needs the edit-window entry point and every other mode the view-window one; a missing
    // one fails without starting a thread.
    if (!(mode == 2 ? entry_points.start_edit_window_thread != nullptr
                    : entry_points.start_view_window_thread != nullptr))
        return false;
    HANDLE thread = mode == 2 ? entry_points.start_edit_window_thread(&id)
                              : entry_points.start_view_window_thread(mode == 1 ? 1 : 0, &id);
    store_image_thread(thread, id);
    return thread != nullptr;
}

// Starts the view window thread in slide-show mode at the active view's first entry; the view must
// be idle and hold at least one entry.
bool start_slide_show() {
    if (image_window_running() || !shell_entry_points().start_view_window_thread) return false;
    const ViewState& state = view_state(active_view());
    if (state.busy != kViewIdle || !state.entries || state.count <= 0) return false;
    const std::optional<std::u16string> path = join_entry_path(state.folder, state.entries[0].name);
    if (!path) return false;
    lstrcpynW(g_handover_path, wide(*path), MAX_PATH);
    unsigned id = 0;
    HANDLE thread = shell_entry_points().start_view_window_thread(2, &id);
    store_image_thread(thread, id);
    return thread != nullptr;
}

// The view's marks stay as they are: the count is what the views and the other commands rely
// on to find the marked entries.
void open_with_associated_program(int view) {
    const ViewState& state = view_state(view);
    const int32_t first = first_selected_entry(state);
    // No marked entry or an empty name ends here silently; a later failure to build the path or
    // launch shows the file-run error.
    if (first < 0 || state.entries[first].name[0] == 0) return;
    const std::u16string file = quoted_entry_path(state, first);
    if (file.empty() || !shell_execute(nullptr, wide(file), nullptr, 0)) show_file_run_error();
}

void run_external_tool(int view, int tool) {
    // Slots outside the table and slots with no program path are ignored without a message.
    if (tool < 0 || tool >= kToolCount) return;
    const std::u16string& program = g_shell.main_settings.tool_path[tool];
    if (program.empty()) return;
    const std::optional<std::u16string> parameters =
        build_tool_parameters(program, g_shell.main_settings.tool_params[tool],
                              program_is_executable(wide(program)), view_state(view));
    // A failure to build the parameters and a failed launch are reported the same way.
    if (!parameters || !shell_execute(nullptr, wide(program), wide(*parameters), 0)) show_file_run_error();
}

// Launches one viewer process per entry that plan_viewer_launches returns for both views and
// viewer_limit; failed launches are not reported.
void start_viewer_processes(int view) {
    wchar_t program[MAX_PATH] = {};
    if (g_viewer_folder_set) {
        lstrcpynW(program, g_viewer_folder.c_str(), MAX_PATH);
    } else {
        // GetModuleFileNameW returns MAX_PATH when it truncates, so n >= MAX_PATH rejects a
        // cut-off path; PathRemoveFileSpecW then leaves only the folder.
        const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return;
        PathRemoveFileSpecW(program);
    }
    // PathAppendW fails when the joined path would not fit, and then nothing is launched.
    if (!PathAppendW(program, L"Qelvo.exe")) return;
    const ViewState* views[2] = {&view_state(0), &view_state(1)};
    for (const ViewerLaunch& launch : plan_viewer_launches(views, view, g_shell.main_settings.viewer_limit))
        shell_execute(nullptr, program, wide(launch.parameter), 0);
}

void show_comment_dialog() {
    const int v = active_view();
    const ViewState& state = view_state(v);
    CommandScene scene;
    scene.active = &state;
    scene.other = &view_state(1 - v);
    // command_allowed needs a non-empty folder that also passes path_free_of_conversion.
    scene.folder_valid = state.folder[0] != 0 && path_free_of_conversion(wide(state.folder));
    if (!command_allowed(kCommandComment, scene)) return;
    const int32_t index = first_selected_entry(state);
    const std::optional<std::u16string> path = join_entry_path(state.folder, state.entries[index].name);
    // The file must still exist when the dialog is about to open; a failed join or lookup shows
    // the read error instead.
    if (!path || GetFileAttributesW(wide(*path)) == INVALID_FILE_ATTRIBUTES) {
        show_error_message(g_shell.main_window, kErrorDataRead);
        return;
    }
    // The dialog gets the plain view index as its parameter.
    run_modal_dialog(g_shell.main_window, 5200, shell_entry_points().comment_dialog_proc, v);
    // The third caption line carries the comment count.
    if (g_shell.main_settings.captions_shown && g_shell.main_settings.caption_lines[2])
        repaint_entry_cells(v, index);
}

void show_properties() {
    const ViewState& state = view_state(active_view());
    // Only exactly one marked entry opens a property sheet.
    if (!state.entries || state.marked_count != 1) return;
    const std::u16string file = quoted_entry_path(state, first_selected_entry(state));
    // The properties verb with SEE_MASK_INVOKEIDLIST asks the shell for the file's property sheet;
    // a failure is silent.
    if (!file.empty()) shell_execute(L"properties", wide(file), nullptr, SEE_MASK_INVOKEIDLIST);
}

// A nonzero refresh also scrolls the view back to its first cell, and both posted messages carry
// it.
void open_view_folder(int refresh, int view) {
    ViewState& state = view_state(view);
    if (!path_free_of_conversion(wide(state.folder))) return;
    if (g_shell.main_settings.tree_auto_show && g_shell.tree_pane) {
        // An auto-shown folder tree is hidden whenever a view reloads.
        ShowWindow(g_shell.tree_pane, SW_HIDE);
        g_shell.auto_tree_visible = false;
    }
    // Recomputed before the reload so the view lays out cells from the current settings.
    recompute_cell_size();
    if (refresh) state.first_visible = 0;
    // view & 1 keeps the index within the two frames; a view without a frame keeps its reset
    // scroll position but gets no messages.
    HWND frame = g_shell.view_frame[view & 1];
    if (!frame) return;
    // Posted in this order, the clear is handled before the refresh.
    PostMessageW(frame, kAppMessage, kViewClear, refresh);
    PostMessageW(frame, kAppMessage, kViewRefresh, refresh);
}

// A modal dialog disables the main window; the views must not reload under it, nor while a
// batch conversion writes into their folders; the watch is then left as it is.
void recheck_view_folders() {
    if (!g_shell.main_window || !IsWindowEnabled(g_shell.main_window) ||
        shell_entry_points().conversion_running())
        return;
    bool changed[2] = {};
    // Each flag reports a change in one view's folder; a changed view reloads with refresh 0, so
    // its scroll position is kept.
    poll_folder_watch(&changed[0], &changed[1]);
    for (int i = 0; i < 2; ++i)
        if (changed[i]) open_view_folder(0, i);
}

void recompute_cell_size() {
    const MainSettings& s = g_shell.main_settings;
    // Caption height comes first because the cell size includes it.
    g_caption_height = caption_height(s.captions_shown, s.caption_lines);
    g_cell = cell_size(s.thumb_width, s.thumb_height, g_caption_height, GetSystemMetrics(SM_CXEDGE),
                       GetSystemMetrics(SM_CYEDGE));
}

CellSize view_cell_size() {
    return g_cell;
}

int32_t view_caption_height() {
    return g_caption_height;
}

void set_viewer_folder(const wchar_t* folder) {
    // A null folder returns to the executable's own folder.
    g_viewer_folder_set = folder != nullptr;
    g_viewer_folder = folder ? folder : L"";
}

INT_PTR run_modal_dialog(HWND owner, int dialog_id, DLGPROC procedure, LPARAM parameter) {
    // A missing procedure returns kDialogUnavailable without showing anything.
    if (!procedure) return kDialogUnavailable;
    return g_dialog_runner(owner, dialog_id, procedure, parameter);
}

// A null runner restores the default; the previous runner is returned so the caller can put it
// back.
ModalDialogRunner set_modal_dialog_runner(ModalDialogRunner runner) {
    const ModalDialogRunner previous = g_dialog_runner;
    g_dialog_runner = runner ? runner : default_dialog_runner;
    return previous;
}
