/*
 * Runs the tabbed options dialog. WM_INITDIALOG allocates an OptionsWorkingCopy, reached through
 * options_working_copy(), then creates six page dialogs over the tab control and fills them from
 * g_shell's settings. Edits live in the page controls and the working copy until OK or Apply calls
 * apply_options. That function writes them back to g_shell, rebuilds accelerators, menus and the
 * tools menu, and publishes reader options under the process lock. Commands from both the dialog
 * and its pages go through options_command. Key editing is handed to the key dialog through the
 * working copy's `keys`, and WM_DESTROY undoes subclassing, destroys the pages and frees the
 * working copy.
 */
#include "dialogs/options_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <uxtheme.h>

#include <new>

#include "common/win/app_messages.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/cache_info_dialog.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/display_info_dialog.h"
#include "dialogs/key_dialog.h"
#include "dialogs/mouse_help_dialog.h"
#include "dialogs/version_window.h"
#include "dialogs/wallpaper.h"
#include "imagewin/image_window_keys.h"
#include "loading/browser_load.h"
#include "loading/codec_set.h"
#include "loading/plugin.h"
#include "shell/core/thumbnail_cache_records.h"
#include "shell/entry_points.h"
#include "shell/main_menus.h"
#include "shell/main_rebar.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"

namespace {

OptionsWorkingCopy* options() {
    return options_working_copy();
}

// While null, run_open_file_dialog shows the common open-file dialog. set_open_file_dialog_runner
// can put another runner in its place.
OpenFileDialogRunner g_open_file_runner = nullptr;

bool run_open_file_dialog(OPENFILENAMEW* request) {
    if (g_open_file_runner) return g_open_file_runner(request);
    return GetOpenFileNameW(request) != FALSE;
}

constexpr wchar_t kSwatchClass[] = L"Pexaron_ocol_class";
// Dialog resource IDs in tab order. Tab i, pages[i] and the Page value i all refer to the same
// page.
constexpr int kPageIds[kOptionsPageCount] = {3600, 3700, 3800, 3900, 4200, 4300};
enum Page { kGeneral, kDisplay, kZoom, kMouse, kTools, kPlugins };

HWND item(int page, int id) {
    return GetDlgItem(options()->pages[page], id);
}

bool checked(int page, int id) {
    return IsDlgButtonChecked(options()->pages[page], id) == BST_CHECKED;
}

void check(int page, int id, int32_t on) {
    CheckDlgButton(options()->pages[page], id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Reads the field as signed and ignores the success flag, so empty or non-numeric text reads as 0.
int32_t number(int page, int id) {
    return static_cast<int32_t>(GetDlgItemInt(options()->pages[page], id, nullptr, TRUE));
}

// Text longer than MAX_PATH - 1 characters is cut.
std::u16string text_of(int page, int id) {
    wchar_t buffer[MAX_PATH] = {};
    GetDlgItemTextW(options()->pages[page], id, buffer, MAX_PATH);
    return u16(buffer);
}

// The preview upper bound is the largest square, but never below kPreviewMaxLow, so the range
// given to the up-down control and the clamp is never inverted.
int32_t screen_maximum() {
    return g_shell.largest_square > kPreviewMaxLow ? g_shell.largest_square : kPreviewMaxLow;
}

// The number field as it will be stored: typed digits confirmed with Enter reach apply without
// the field losing focus, so apply clamps them as well.
int32_t clamped_field(int page, int id, int32_t low, int32_t high) {
    // When clamp_option_number reports a change, the field is rewritten with the stored value, so
    // the dialog shows what apply keeps.
    const ClampedNumber n = clamp_option_number(number(page, id), low, high);
    if (n.changed) SetDlgItemInt(options()->pages[page], id, static_cast<UINT>(n.value), TRUE);
    return n.value;
}

// --- Key names and menu texts

void load_key_names(const KeyEntry* entries, int count, const char16_t* (*texts)[3], const char16_t** names,
                    bool main) {
    for (int i = 0; i < count; ++i) {
        names[i] = main ? main_key_name(i) : kViewKeyCommandNames[i];
        texts[i][0] = names[i];
        texts[i][1] = modifier_name(entries[i].fVirt);
        texts[i][2] = key_name(entries[i].key);
    }
}

// --- Pages

void init_general_page() {
    const MainSettings& s = g_shell.main_settings;
    const int32_t codes[4] = {s.action_image_double, s.action_info_double, s.action_image_both,
                              s.action_info_both};
    for (int c = 0; c < 4; ++c) {
        HWND combo = item(kGeneral, 3620 + c);
        for (const char16_t* text : kActionItemTexts)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(text)));
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(action_item_for_code(codes[c])), 0);
    }
    options()->selection = rgb_from_colorref(s.marked_colour);
    // If the live accelerator table does not yield exactly kMainKeyCount entries, the stored main
    // entries are copied instead.
    if (copy_accelerators(g_shell.main_accelerators.get(), options()->main_keys, kMainKeyCount) !=
        kMainKeyCount)
        for (int i = 0; i < kMainKeyCount; ++i) options()->main_keys[i] = g_shell.main_keys.entries[i];
    load_key_names(options()->main_keys, kMainKeyCount, options()->main_menu_texts, options()->main_names,
                   true);
    if (copy_accelerators(g_shell.view_accelerators.get(), options()->view_keys, kViewKeyCount) !=
        kViewKeyCount) {
        // The stored view entries are used only when their count matches; otherwise the defaults
        // fill the table.
        if (g_shell.view_keys.count == kViewKeyCount) {
            for (int i = 0; i < kViewKeyCount; ++i) options()->view_keys[i] = g_shell.view_keys.entries[i];
        } else {
            fill_default_view_keys(options()->view_keys);
        }
    }
    load_key_names(options()->view_keys, kViewKeyCount, options()->view_menu_texts, options()->view_names,
                   false);
    // Both flags start at 0, so apply rebuilds accelerators only after the key dialog has changed
    // a table.
    options()->main_keys_changed = 0;
    options()->view_keys_changed = 0;
    const DWORD n = GetModuleFileNameW(nullptr, options()->program_path, MAX_PATH);
    // A return of 0 (failure) or MAX_PATH (truncated path) leaves an empty program path, and so an
    // empty program name.
    if (n == 0 || n >= MAX_PATH) options()->program_path[0] = 0;
    lstrcpynW(options()->program_name, PathFindFileNameW(options()->program_path), MAX_PATH);
    wchar_t link[MAX_PATH] = {};
    // Remembers whether the Send To shortcut exists now. update_sendto_shortcut compares the
    // checkbox against this to decide whether to act.
    options()->sendto_existed = sendto_link_path(options()->program_name, link) &&
                                GetFileAttributesW(link) != INVALID_FILE_ATTRIBUTES;
    check(kGeneral, 3640, options()->sendto_existed);
}

// Sets the character limit, the up-down range and position, and the edit text itself, so the field
// shows the value even before the buddy control updates it.
void init_number_field(int page, int edit, int updown, int chars, int32_t low, int32_t high, int32_t value) {
    SendMessageW(item(page, edit), EM_SETLIMITTEXT, static_cast<WPARAM>(chars), 0);
    SendMessageW(item(page, updown), UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    SendMessageW(item(page, updown), UDM_SETPOS32, 0, static_cast<LPARAM>(value));
    SetDlgItemInt(options()->pages[page], edit, static_cast<UINT>(value), TRUE);
}

void init_display_page() {
    const MainSettings& s = g_shell.main_settings;
    const SingleViewSettings& v = g_shell.single_view;
    check(kDisplay, 3711, s.cache_enabled);
    check(kDisplay, 3712, s.optimise_cache);
    check(kDisplay, 3721, s.png_gamma_on);
    check(kDisplay, 3722, s.transparency_on);
    check(kDisplay, 3723, s.background_info_on);
    check(kDisplay, 3745, v.slide_repeat);
    check(kDisplay, 3750, s.expand_desktop);
    check(kDisplay, 3760, s.delete_silently);
    SendMessageW(item(kDisplay, 3726), EM_SETLIMITTEXT, 5, 0);
    // The gamma field takes at most 5 characters. It shows format_display_gamma's text and is read
    // back with parse_display_gamma on apply.
    SetWindowTextW(item(kDisplay, 3726), wide(format_display_gamma(s.display_gamma)));
    init_number_field(kDisplay, 3732, 3733, 4, kPreviewMaxLow, screen_maximum(), s.preview_max);
    init_number_field(kDisplay, 3743, 3744, 2, kSlideIntervalLow, kSlideIntervalHigh, v.slide_interval);
    init_number_field(kDisplay, 3781, 3782, 2, kViewerLimitLow, kViewerLimitHigh, s.viewer_limit);
}

void init_zoom_page() {
    const SingleViewSettings& v = g_shell.single_view;
    // A stretch_mode of 3 checks 3812 and any other value checks 3813. Apply writes 4 for 3813, so
    // a value other than 3 or 4 becomes 4.
    CheckRadioButton(options()->pages[kZoom], 3812, 3813, v.stretch_mode == 3 ? 3812 : 3813);
    // Each keep-zoom group is a radio pair at id and id + 1, and a set keep_zoom checks the second
    // button. Apply reads those second IDs, 3823, 3826 and 3829. Each fit ID holds fit_large, and
    // the ID after it holds enlarge_small.
    const int keep_ids[3] = {3822, 3825, 3828};
    const int fit_ids[3] = {3843, 3847, 3851};
    for (int i = 0; i < 3; ++i) {
        CheckRadioButton(options()->pages[kZoom], keep_ids[i], keep_ids[i] + 1,
                         v.keep_zoom[i] ? keep_ids[i] + 1 : keep_ids[i]);
        check(kZoom, fit_ids[i], v.fit_large[i]);
        check(kZoom, fit_ids[i] + 1, v.enlarge_small[i]);
    }
}

void init_mouse_page() {
    const SingleViewSettings& v = g_shell.single_view;
    // Same radio-pair layout as keep-zoom: a set wheel_action checks id + 1, and apply reads 3913,
    // 3916 and 3919.
    const int wheel_ids[3] = {3912, 3915, 3918};
    for (int i = 0; i < 3; ++i)
        CheckRadioButton(options()->pages[kMouse], wheel_ids[i], wheel_ids[i] + 1,
                         v.wheel_action[i] ? wheel_ids[i] + 1 : wheel_ids[i]);
    check(kMouse, 3931, v.drag_zooms_view);
    check(kMouse, 3932, v.drag_zooms_edit);
    check(kMouse, 3941, v.double_click_closes_view);
    check(kMouse, 3942, v.double_click_closes_edit);
    check(kMouse, 3950, v.both_buttons_edit);
    check(kMouse, 3960, v.wheel_reversed);
}

// An empty path clears the slot and shows kToolUnregisteredText in the name label 4220 + i. In
// both cases the parameter field 4230 + i is emptied.
void set_tool_slot(int i, const std::u16string& path, const std::u16string& name) {
    if (!path.empty()) {
        options()->tool_paths[i] = path;
        SetWindowTextW(item(kTools, 4220 + i), wide(name));
    } else {
        options()->tool_paths[i].clear();
        SetWindowTextW(item(kTools, 4220 + i), wide(kToolUnregisteredText));
    }
    SetWindowTextW(item(kTools, 4230 + i), L"");
}

void init_tools_page() {
    const MainSettings& s = g_shell.main_settings;
    for (int i = 0; i < kToolCount; ++i) {
        set_tool_slot(i, s.tool_path[i], s.tool_name[i]);
        // Parameters are written after set_tool_slot because that call blanks the field.
        SetWindowTextW(item(kTools, 4230 + i), wide(s.tool_params[i]));
    }
}

bool is_directory(const wchar_t* path) {
    const DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void set_list_text(HWND list, int row, int column, const std::u16string& text) {
    LVITEMW lv = {};
    lv.iSubItem = column;
    lv.pszText = const_cast<wchar_t*>(wide(text));
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&lv));
}

// Clears the remembered names, scans the folder, inserts at most kPluginListLimit rows, and fills
// each row's patterns and description. It ends by sorting the list, so afterwards rows no longer
// follow plugins[] order.
void list_plugins() {
    HWND list = item(kPlugins, 4321);
    for (std::u16string& name : options()->plugins) name.clear();
    std::vector<std::u16string> found;
    const std::u16string folder = u16(options()->plugin_folder);
    {
        // The scan loads each library through the shared plug-in record.
        ProcessLockGuard hold;
        // Uses the shared codec plug-in record when there is one, else a local record that lives
        // only for this scan.
        PluginContext* record = g_codecs.plugin;
        PluginContext local;
        plugin_scan_folder(&found, record ? record : &local, folder, false);
    }
    int rows = 0;
    for (const std::u16string& name : found) {
        if (rows >= kPluginListLimit) break;
        options()->plugins[rows] = name;
        LVITEMW lv = {};
        lv.mask = LVIF_TEXT | LVIF_PARAM;
        lv.iItem = rows;
        lv.pszText = const_cast<wchar_t*>(wide(name));
        lv.lParam = rows;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lv));
        ++rows;
    }
    // Row i still matches plugins[i] here because the sort comes after this loop.
    for (int i = 0; i < rows; ++i) {
        std::u16string path = folder;
        if (!path.empty() && path.back() != u'\\') path += u'\\';
        path += options()->plugins[i];
        std::u16string patterns;
        std::u16string description;
        {
            ProcessLockGuard hold;
            plugin_describe(&patterns, &description, path);
        }
        // Patterns and descriptions are cut to at most 259 characters before they are shown.
        if (patterns.size() > 259) patterns.resize(259);
        if (description.size() > 259) description.resize(259);
        set_list_text(list, i, 1, patterns);
        set_list_text(list, i, 2, description);
    }
    SendMessageW(list, LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(list),
                 reinterpret_cast<LPARAM>(compare_list_items_text));
}

// The selection mark can outlive the selection itself, so the row's selected state is checked too.
// The file name comes from the row text, not plugins[], because sorting has reordered rows.
void open_plugin_configuration() {
    HWND list = item(kPlugins, 4321);
    const int row = static_cast<int>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
    if (row < 0) return;
    if (!(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED))
        return;
    wchar_t name[MAX_PATH] = {};
    LVITEMW lv = {};
    lv.pszText = name;
    lv.cchTextMax = MAX_PATH;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&lv));
    std::u16string path = u16(options()->plugin_folder);
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    path += u16(name);
    plugin_open_configuration(path, reinterpret_cast<OsHandle>(options()->dialog));
}

LRESULT CALLBACK plugin_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    WNDPROC previous = options() ? options()->plugin_list_previous : nullptr;
    // On a double click the list handles the click first, so the selection is up to date before
    // the configuration opens.
    if (message == WM_LBUTTONDBLCLK && options()) {
        const LRESULT result = CallWindowProcW(previous, list, message, wparam, lparam);
        open_plugin_configuration();
        return result;
    }
    // Repaints the whole list once a vertical scroll ends.
    if (message == WM_VSCROLL && LOWORD(wparam) == SB_ENDSCROLL) {
        const LRESULT result = CallWindowProcW(previous, list, message, wparam, lparam);
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
        return result;
    }
    return previous ? CallWindowProcW(previous, list, message, wparam, lparam)
                    : DefWindowProcW(list, message, wparam, lparam);
}

// The folder is listed only when it names an existing directory. The subclass is installed after
// the rows are inserted.
void init_plugin_page() {
    if (options()->plugin_folder[0]) SetWindowTextW(item(kPlugins, 4311), options()->plugin_folder);
    HWND list = item(kPlugins, 4321);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = kPluginColumnWidths[c];
        column.pszText = const_cast<wchar_t*>(wide(kPluginColumnTexts[c]));
        column.iSubItem = c;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    if (is_directory(options()->plugin_folder)) list_plugins();
    options()->plugin_list_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(plugin_list_proc)));
}

// Runs on OK or Cancel and again on WM_DESTROY. Clearing the pointer makes the second call do
// nothing. It needs pages[kPlugins] to still exist.
void restore_plugin_list() {
    if (!options() || !options()->plugin_list_previous) return;
    SetWindowLongPtrW(item(kPlugins, 4321), GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(options()->plugin_list_previous));
    options()->plugin_list_previous = nullptr;
}

// The process's current directory is saved and restored around the folder browser. A cancelled
// browse changes nothing; a choice empties the list and rescans the new folder.
void choose_plugin_folder() {
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    wchar_t folder[MAX_PATH] = {};
    lstrcpynW(folder, options()->plugin_folder, MAX_PATH);
    const bool chosen = browse_for_folder(wide(kPluginFolderTitle), folder, options()->dialog);
    SetCurrentDirectoryW(current);
    if (!chosen) return;
    lstrcpynW(options()->plugin_folder, folder, MAX_PATH);
    SetWindowTextW(item(kPlugins, 4311), options()->plugin_folder);
    SendMessageW(item(kPlugins, 4321), LVM_DELETEALLITEMS, 0, 0);
    list_plugins();
}

// Only the working copy and the controls are cleared. apply_options stores the empty folder.
void clear_plugin_folder() {
    options()->plugin_folder[0] = 0;
    for (std::u16string& name : options()->plugins) name.clear();
    SetWindowTextW(item(kPlugins, 4311), L"");
    SendMessageW(item(kPlugins, 4321), LVM_DELETEALLITEMS, 0, 0);
}

// The browser starts in the folder of the current tool program, or in Program Files when that is
// not a directory, or with no initial folder when both fail. The current directory is restored,
// since the open-file dialog can change it. The label shows the file name without its extension,
// so viewer.exe becomes viewer.
void choose_tool_program(int i) {
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    wchar_t initial[MAX_PATH] = {};
    lstrcpynW(initial, wide(options()->tool_paths[i]), MAX_PATH);
    PathRemoveFileSpecW(initial);
    if (!is_directory(initial) && !SHGetSpecialFolderPathW(nullptr, initial, CSIDL_PROGRAM_FILES, FALSE))
        initial[0] = 0;
    wchar_t path[MAX_PATH] = {};
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = options()->dialog;
    ofn.lpstrFilter = wide(kToolPathFilter);
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = initial;
    ofn.lpstrTitle = wide(kToolPathTitle);
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    const bool chosen = run_open_file_dialog(&ofn);
    SetCurrentDirectoryW(current);
    if (!chosen) return;
    wchar_t name[MAX_PATH] = {};
    lstrcpynW(name, PathFindFileNameW(path), MAX_PATH);
    PathRemoveExtensionW(name);
    set_tool_slot(i, u16(path), u16(name));
}

// Control 3771 paints the selection colour and any other swatch paints the background colour.
// Without a working copy it paints white. The brush is deleted after the fill.
void paint_colour_swatch(HWND swatch) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(swatch, &ps);
    if (!dc) return;
    RgbBytes colour{255, 255, 255};
    if (options()) colour = GetDlgCtrlID(swatch) == 3771 ? options()->selection : options()->background;
    RECT client = {};
    GetClientRect(swatch, &client);
    HBRUSH brush = CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
    if (brush) {
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    }
    EndPaint(swatch, &ps);
}

// A cancelled colour choice leaves the colour alone. A chosen one goes into the working copy only,
// and the swatch repaints at once.
void pick_swatch_colour(int swatch_id, RgbBytes* colour) {
    HWND swatch = item(kDisplay, swatch_id);
    BYTE rgb[3] = {colour->red, colour->green, colour->blue};
    if (!choose_color(swatch, rgb, g_shell.custom_colours)) return;
    *colour = RgbBytes{rgb[0], rgb[1], rgb[2]};
    InvalidateRect(swatch, nullptr, TRUE);
    UpdateWindow(swatch);
}

// --- Apply

void update_sendto_shortcut() {
    const int now = checked(kGeneral, 3640) ? 1 : 0;
    if (now == options()->sendto_existed) return;
    options()->sendto_existed = now;
    wchar_t link[MAX_PATH] = {};
    if (!sendto_link_path(options()->program_name, link)) return;
    const bool exists = GetFileAttributesW(link) != INVALID_FILE_ATTRIBUTES;
    if (now && !exists) {
        create_shortcut(options()->program_path, link);
    } else if (!now && exists) {
        DeleteFileW(link);
    }
}

void rebuild_main_keys() {
    // The message loop translates through the live table: the new one is in place before the
    // old one goes.
    HACCEL fresh = create_accelerators(options()->main_keys, kMainKeyCount);
    // If the new table cannot be created, the old table, the stored keys and the menus stay as
    // they were.
    if (!fresh) return;
    AcceleratorHandle old(g_shell.main_accelerators.exchange(fresh));
    old.reset();
    // The stored keys, the rebuilt menus and the toolbar tooltips all follow the new table.
    for (int i = 0; i < kMainKeyCount; ++i) g_shell.main_keys.entries[i] = options()->main_keys[i];
    g_shell.main_keys.count = kMainKeyCount;
    destroy_main_menus();
    create_main_menus();
    build_main_menus(g_shell.main_keys);
    set_toolbar_tooltips(TTM_SETTOOLINFOW);
}

void apply_options() {
    MainSettings& s = g_shell.main_settings;
    SingleViewSettings& v = g_shell.single_view;
    int32_t* action_slots[4] = {&s.action_image_double, &s.action_info_double, &s.action_image_both,
                                &s.action_info_both};
    for (int c = 0; c < 4; ++c) {
        // CB_GETCURSEL returns -1 when nothing is selected, and that value goes to
        // action_code_for_item unchanged.
        const LRESULT selected = SendMessageW(item(kGeneral, 3620 + c), CB_GETCURSEL, 0, 0);
        *action_slots[c] = action_code_for_item(static_cast<int>(selected));
    }
    update_sendto_shortcut();
    if (options()->main_keys_changed) rebuild_main_keys();
    // The image windows' table carries the main table's external-tool keys, so a change of
    // either table rebuilds it.
    if ((options()->view_keys_changed || options()->main_keys_changed) && g_shell.view_accelerators.get())
        rebuild_image_window_accelerators(options()->view_keys, options()->main_keys);
    if (!(options()->selection == rgb_from_colorref(s.marked_colour))) {
        s.marked_colour = colorref_from_rgb(options()->selection);
        // Only when the marked colour has changed: an active_view of 1 picks frame 1, and any
        // other value picks frame 0.
        const LONG view = g_shell.active_view;
        if (HWND frame = g_shell.view_frame[view == 1 ? 1 : 0])
            PostMessageW(frame, kAppMessage, kViewRepaint, 0);
    }
    s.cache_enabled = checked(kDisplay, 3711);
    s.optimise_cache = checked(kDisplay, 3712);
    s.png_gamma_on = checked(kDisplay, 3721);
    s.transparency_on = checked(kDisplay, 3722);
    s.background_info_on = checked(kDisplay, 3723);
    s.background_colour = colorref_from_rgb(options()->background);
    s.display_gamma = parse_display_gamma(text_of(kDisplay, 3726));
    // The number fields are clamped again here because a value typed and confirmed with Enter has
    // not been through EN_KILLFOCUS.
    s.preview_max = clamped_field(kDisplay, 3732, kPreviewMaxLow, screen_maximum());
    v.slide_interval = clamped_field(kDisplay, 3743, kSlideIntervalLow, kSlideIntervalHigh);
    v.slide_repeat = checked(kDisplay, 3745);
    s.expand_desktop = checked(kDisplay, 3750);
    s.delete_silently = checked(kDisplay, 3760);
    s.viewer_limit = clamped_field(kDisplay, 3781, kViewerLimitLow, kViewerLimitHigh);

    v.stretch_mode = checked(kZoom, 3812) ? 3 : 4;
    const int keep_ids[3] = {3823, 3826, 3829};
    const int fit_ids[3] = {3843, 3847, 3851};
    const int wheel_ids[3] = {3913, 3916, 3919};
    for (int i = 0; i < 3; ++i) {
        v.keep_zoom[i] = checked(kZoom, keep_ids[i]);
        v.fit_large[i] = checked(kZoom, fit_ids[i]);
        v.enlarge_small[i] = checked(kZoom, fit_ids[i] + 1);
        v.wheel_action[i] = checked(kMouse, wheel_ids[i]);
    }
    v.drag_zooms_view = checked(kMouse, 3931);
    v.drag_zooms_edit = checked(kMouse, 3932);
    v.double_click_closes_view = checked(kMouse, 3941);
    v.double_click_closes_edit = checked(kMouse, 3942);
    v.both_buttons_edit = checked(kMouse, 3950);
    v.wheel_reversed = checked(kMouse, 3960);

    // The tools menu is emptied before the slots change and refilled after, so it lists the new
    // tools.
    clear_tools_menu();
    for (int i = kToolCount - 1; i >= 0; --i) {
        // An empty slot clears its path, name and parameters. A filled slot takes its name from
        // the label 4220 + i, which set_tool_slot set.
        if (options()->tool_paths[i].empty()) {
            s.tool_path[i].clear();
            s.tool_name[i].clear();
            s.tool_params[i].clear();
        } else {
            s.tool_path[i] = options()->tool_paths[i];
            s.tool_name[i] = text_of(kTools, 4220 + i);
            s.tool_params[i] = text_of(kTools, 4230 + i);
        }
    }
    fill_tools_menu();
    s.main_text = u16(options()->plugin_folder);
    // Remembers the current tab as options_page.
    s.options_page = options()->tab;
    {
        // Thumbnail views and the preview read these while they load.
        ProcessLockGuard hold;
        publish_reader_display_options();
        publish_thumbnail_box();
        g_browser_options.plugin_folder = s.main_text;
    }
}

// --- Dialog

void show_page(int tab) {
    // Pages that failed to create stay null and are skipped. The tab index is stored even so.
    for (int i = 0; i < kOptionsPageCount; ++i)
        if (options()->pages[i]) ShowWindow(options()->pages[i], i == tab ? SW_SHOW : SW_HIDE);
    options()->tab = tab;
}

// Clears the tool paths and copies the background colour and plug-in folder into the working copy.
// It registers the swatch window class, which the pages' swatch controls need before
// CreateDialogParamW creates them.
bool options_working_copy_create() {
    for (std::u16string& path : options()->tool_paths) path.clear();
    options()->background = rgb_from_colorref(g_shell.main_settings.background_colour);
    lstrcpynW(options()->plugin_folder, wide(g_shell.main_settings.main_text), MAX_PATH);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = colour_swatch_proc;
    wc.hInstance = g_shell.instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kSwatchClass;
    RegisterClassExW(&wc);
    return true;
}

// The plug-in list subclass is undone while its page still exists. Then the pages are destroyed,
// the swatch class is unregistered and the working copy freed; after that, options() returns null
// and the callbacks ignore commands.
void options_working_copy_destroy() {
    if (!options()) return;
    restore_plugin_list();
    for (HWND& page : options()->pages) {
        if (page) DestroyWindow(page);
        page = nullptr;
    }
    UnregisterClassW(kSwatchClass, g_shell.instance);
    delete options();
    set_options_working_copy(nullptr);
}

// The page area is the tab control's window rectangle mapped into the dialog, then shrunk by
// TCM_ADJUSTRECT to the display area. A page that fails to load stays null. An out-of-range
// starting tab becomes 0.
void init_options_dialog(HWND dialog, int tab) {
    options()->dialog = dialog;
    EnableThemeDialogTexture(dialog, ETDT_ENABLETAB);
    HWND tabs = GetDlgItem(dialog, 3501);
    for (int i = 0; i < kOptionsPageCount; ++i) {
        TCITEMW t = {};
        t.mask = TCIF_TEXT;
        t.pszText = const_cast<wchar_t*>(wide(kOptionsTabTexts[i]));
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&t));
    }
    RECT area = {};
    GetWindowRect(tabs, &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (int i = 0; i < kOptionsPageCount; ++i) {
        HWND page =
            CreateDialogParamW(g_shell.instance, MAKEINTRESOURCEW(kPageIds[i]), dialog, options_page_proc, 0);
        options()->pages[i] = page;
        if (!page) continue;
        EnableThemeDialogTexture(page, ETDT_ENABLETAB);
        // Keep the pages after the tab control in the z-order, so that they draw over it.
        SetWindowPos(page, tabs, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOACTIVATE);
    }
    init_general_page();
    init_display_page();
    init_zoom_page();
    init_mouse_page();
    init_tools_page();
    init_plugin_page();
    if (tab < 0 || tab >= kOptionsPageCount) tab = 0;
    SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    show_page(tab);
}

// Points `keys` at the main or view arrays, texts, changed flag and default filler, then runs the
// key dialog modally with the matching name array. Edits land in the working copy's key arrays.
void open_key_customisation(bool main) {
    KeyCustomisation& k = options()->keys;
    if (main) {
        k = KeyCustomisation{kMainKeyCount, options()->main_keys, options()->main_menu_texts,
                             &options()->main_keys_changed, fill_default_main_keys};
    } else {
        k = KeyCustomisation{kViewKeyCount, options()->view_keys, options()->view_menu_texts,
                             &options()->view_keys_changed, fill_default_view_keys};
    }
    DialogBoxParamW(g_shell.instance, MAKEINTRESOURCEW(5700), options()->dialog, key_dialog_proc,
                    reinterpret_cast<LPARAM>(main ? options()->main_names : options()->view_names));
}

void options_command(WPARAM wparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    switch (id) {
        // OK applies and then falls through to the Cancel path, which undoes the plug-in list
        // subclass and ends the dialog. Apply (3502) applies without closing.
        case IDOK: apply_options(); [[fallthrough]];
        case IDCANCEL:
            restore_plugin_list();
            EndDialog(options()->dialog, 0);
            return;
        case 3502: apply_options(); return;
        case 3633: open_key_customisation(true); return;
        case 3634: open_key_customisation(false); return;
        case 3713:
            DialogBoxParamW(g_shell.instance, MAKEINTRESOURCEW(4400), options()->dialog,
                            cache_info_dialog_proc, 0);
            return;
        case 3727: pick_swatch_colour(3728, &options()->background); return;
        case 3772: pick_swatch_colour(3771, &options()->selection); return;
        // The number fields are clamped when they lose focus.
        case 3732:
            if (code == EN_KILLFOCUS) clamped_field(kDisplay, 3732, kPreviewMaxLow, screen_maximum());
            return;
        case 3743:
            if (code == EN_KILLFOCUS) clamped_field(kDisplay, 3743, kSlideIntervalLow, kSlideIntervalHigh);
            return;
        case 3781:
            if (code == EN_KILLFOCUS) clamped_field(kDisplay, 3781, kViewerLimitLow, kViewerLimitHigh);
            return;
        case 4312: choose_plugin_folder(); return;
        case 4313: clear_plugin_folder(); return;
        default: break;
    }
    // Buttons 4240 to 4247 choose the program for tool slots 0 to 7. Buttons 4250 to 4257 clear
    // those slots. Both act only on BN_CLICKED.
    if (id >= 4240 && id <= 4247 && code == BN_CLICKED) choose_tool_program(id - 4240);
    if (id >= 4250 && id <= 4257 && code == BN_CLICKED) set_tool_slot(id - 4250, {}, {});
}

}  // namespace

// Returns the runner it replaces, so the caller can put it back. Passing null restores the common
// open-file dialog.
OpenFileDialogRunner set_open_file_dialog_runner(OpenFileDialogRunner runner) {
    const OpenFileDialogRunner previous = g_open_file_runner;
    g_open_file_runner = runner;
    return previous;
}

// `link` must hold MAX_PATH characters. The link is the Send To folder joined with the program
// name, its extension replaced by .lnk, so prog.exe gives prog.lnk. The function returns false
// with an empty link when the folder is unknown, the name is empty, or either path call fails.
bool sendto_link_path(const wchar_t* program_name, wchar_t* link) {
    link[0] = 0;
    wchar_t folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_SENDTO, FALSE)) return false;
    wchar_t name[MAX_PATH] = {};
    lstrcpynW(name, program_name, MAX_PATH);
    if (!name[0] || !PathRenameExtensionW(name, L".lnk")) return false;
    if (!PathCombineW(link, folder, name)) {
        link[0] = 0;
        return false;
    }
    return true;
}

INT_PTR CALLBACK options_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG:
            // If allocation or setup fails, the dialog ends with 0 and no working copy remains.
            set_options_working_copy(new (std::nothrow) OptionsWorkingCopy);
            if (!options() || !options_working_copy_create()) {
                delete options();
                set_options_working_copy(nullptr);
                EndDialog(dialog, 0);
                return TRUE;
            }
            init_options_dialog(dialog, static_cast<int>(lparam));
            return TRUE;
        case WM_NOTIFY: {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
            // Shows the page for the newly selected tab. Any other notification falls through with
            // FALSE.
            if (options() && header->idFrom == 3501 && header->code == TCN_SELCHANGE) {
                const LRESULT tab = SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0);
                if (tab >= 0 && tab < kOptionsPageCount) show_page(static_cast<int>(tab));
            }
            return FALSE;
        }
        case WM_COMMAND:
            if (options()) options_command(wparam);
            return TRUE;
        // EndDialog leads here, so the working copy is freed whichever way the dialog closed.
        case WM_DESTROY: options_working_copy_destroy(); return FALSE;
        default: return FALSE;
    }
}

// Page commands go through the same handler as the main dialog's. A page's IDOK or IDCANCEL
// therefore also applies or closes, because EndDialog targets options()->dialog.
INT_PTR CALLBACK options_page_proc(HWND, UINT message, WPARAM wparam, LPARAM) noexcept {
    if (message == WM_COMMAND && options()) {
        options_command(wparam);
        return TRUE;
    }
    return FALSE;
}

// Swatches only paint; every other message gets default handling.
LRESULT CALLBACK colour_swatch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_PAINT) {
        paint_colour_swatch(window);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Fills the settings dialogs' slots in the shell's entry-point table.
void fill_settings_dialog_entry_points(ShellEntryPoints* table) {
    table->options_dialog_proc = options_dialog_proc;
    table->display_info_dialog_proc = display_info_dialog_proc;
    table->mouse_help_dialog_proc = mouse_help_dialog_proc;
    table->show_main_operations_help = show_main_operations_help;
    table->set_wallpaper_from_selection = set_wallpaper_from_selection;
    table->create_version_window = create_version_window;
}
