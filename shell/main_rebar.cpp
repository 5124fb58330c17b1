/*
 * Builds the main window's rebar with two bands, the menu-bar toolbar and then the main toolbar,
 * and runs the main toolbar's two drop-down lists, one for thumbnail size presets and one for a
 * filter. create_rebar needs the UI font already made; it calls create_main_toolbar, which
 * subclasses the toolbar with main_toolbar_proc, places the lists as toolbar children and
 * registers button and list tooltips. A pick in the size list goes through size_preset_selected,
 * which lets choose_size_entry decide what happens and may open the presets dialog. That dialog
 * receives the list handle as its init parameter, keeps it in GWLP_USERDATA, and rewrites the
 * list's preset entries on OK.
 */
#include "shell/main_rebar.h"

#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <string>

#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "shell/core/menu_rules.h"
#include "shell/entry_points.h"
#include "shell/launch.h"
#include "shell/main_menus.h"
#include "shell/main_menus_internal.h"
#include "shell/settings.h"
#include "shell/shell_ids.h"
#include "shell/shell_state.h"

namespace {

// Background of the rebar and, through WM_CTLCOLORSTATIC, of static-coloured children of the main
// toolbar, together with the bar brush.
constexpr COLORREF kBarColour = RGB(236, 236, 240);
constexpr int kBandHeight = 24;

HWND g_toolbar = nullptr;
HWND g_button_tips = nullptr;
HWND g_list_tips = nullptr;
// The toolbar's own window procedure, saved when main_toolbar_proc subclasses it.
WNDPROC g_toolbar_default = nullptr;

// Topmost tip window with a 300 ms initial delay and a white background; null on failure, which
// every caller checks.
HWND create_tooltip(HWND owner) {
    HWND tip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, g_shell.instance, nullptr);
    if (!tip) return nullptr;
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
    SendMessageW(tip, TTM_SETTIPBKCOLOR, RGB(255, 255, 255), 0);
    return tip;
}

// Appends the band at the end (index -1) with a fixed 24-pixel height; the band is 14 pixels wider
// than its child, so a 300-pixel toolbar gets a 314-pixel band, plus a 3-pixel header in place of
// a gripper.
void insert_band(HWND rebar, HWND child, int width, UINT id) {
    REBARBANDINFOW band = {};
    band.cbSize = REBARBANDINFOW_V6_SIZE;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID | RBBIM_HEADERSIZE;
    band.fStyle = RBBS_CHILDEDGE | RBBS_NOGRIPPER;
    band.hwndChild = child;
    band.cxMinChild = static_cast<UINT>(width);
    band.cyMinChild = kBandHeight;
    band.cx = static_cast<UINT>(width + 14);
    band.cxHeader = 3;
    band.wID = id;
    SendMessageW(rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
}

// Drop-down list without an edit field, one pixel below the toolbar's top; the 400-pixel height
// includes the dropped list, and the extended UI makes Down open the list instead of changing the
// selection.
HWND create_list(HWND toolbar, int id, int x, int width) {
    HWND list = CreateWindowExW(
        0, WC_COMBOBOXW, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, x, 1, width, 400,
        toolbar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_shell.instance, nullptr);
    if (!list) return nullptr;
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    SendMessageW(list, CB_SETEXTENDEDUI, TRUE, 0);
    return list;
}

// TTF_IDISHWND with uId set to the list's handle makes the whole list window the tool, and
// TTF_SUBCLASS lets the tip see its mouse messages without relaying.
void add_list_tip(HWND toolbar, HWND list, const wchar_t* text) {
    if (!g_list_tips || !list) return;
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = toolbar;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(g_list_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

SizePreset current_box() {
    return SizePreset{g_shell.main_settings.thumb_width, g_shell.main_settings.thumb_height};
}

// A combo box cannot rewrite an entry, so it is deleted and reinserted at the same index, keeping
// the order.
void replace_entry(HWND list, int entry, const std::u16string& text) {
    SendMessageW(list, CB_DELETESTRING, static_cast<WPARAM>(entry), 0);
    SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(wide(text)));
}

// Entry 0 shows the current size, and focus returns to the main window so its keys work again.
void back_to_entry_zero(HWND list) {
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    if (g_shell.main_window) SetFocus(g_shell.main_window);
}

}  // namespace

void create_rebar(HWND main_window) {
    g_button_tips = create_tooltip(main_window);
    g_list_tips = create_tooltip(main_window);
    HWND rebar = CreateWindowExW(
        WS_EX_TOOLWINDOW, REBARCLASSNAMEW, nullptr,
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | RBS_VARHEIGHT |
            RBS_BANDBORDERS | RBS_FIXEDORDER | RBS_DBLCLKTOGGLE | CCS_NODIVIDER,
        0, 0, 0, 0, main_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRebarId)), g_shell.instance,
        nullptr);
    g_shell.rebar = rebar;
    if (!rebar) return;
    SendMessageW(rebar, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    // Empty theme names turn off visual styles for the rebar, so the colour set by RB_SETBKCOLOR
    // shows.
    SetWindowTheme(rebar, L"", L"");
    SendMessageW(rebar, RB_SETBKCOLOR, 0, kBarColour);
    REBARINFO info = {};
    info.cbSize = sizeof info;
    SendMessageW(rebar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info));
    const int menu_width = create_menubar_toolbar(rebar);
    // The menu-bar band goes in first; with RBS_FIXEDORDER it stays ahead of the main toolbar
    // band.
    insert_band(rebar, g_shell.menu_toolbar, menu_width, kMenuBarId);
    const int toolbar_width = create_main_toolbar(rebar);
    insert_band(rebar, g_toolbar, toolbar_width, kMainToolbarId);
    // Checks are applied last, once the main toolbar's buttons exist.
    update_toolbar_checks();
}

int create_main_toolbar(HWND rebar) {
    HWND bar = CreateWindowExW(
        0, TOOLBARCLASSNAMEW, nullptr,
        WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, 0, 0, 0, 0,
        rebar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMainToolbarId)), g_shell.instance, nullptr);
    g_toolbar = bar;
    if (!bar) return 0;
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELONG(16, 16));
    TBADDBITMAP bitmap = {g_shell.instance, kToolbarBitmapId};
    const LRESULT added =
        SendMessageW(bar, TB_ADDBITMAP, kToolbarImageCount, reinterpret_cast<LPARAM>(&bitmap));
    // TB_ADDBITMAP returns the index of the first added image, or -1 on failure, which is treated
    // as 0.
    const int first = added < 0 ? 0 : static_cast<int>(added);
    TBBUTTON buttons[kToolbarButtonCount] = {};
    const ToolbarButton* table = toolbar_buttons();
    for (int i = 0; i < kToolbarButtonCount; ++i) {
        const ToolbarButton& b = table[i];
        TBBUTTON& t = buttons[i];
        t.idCommand = b.id;
        // Buttons start enabled only if their command is available at creation.
        t.fsState = main_command_available(b.id) ? TBSTATE_ENABLED : 0;
        switch (b.kind) {
            case ToolbarButtonKind::check: t.fsStyle = BTNS_CHECK; break;
            case ToolbarButtonKind::group: t.fsStyle = BTNS_CHECKGROUP; break;
            case ToolbarButtonKind::button: t.fsStyle = BTNS_BUTTON; break;
            case ToolbarButtonKind::separator: t.fsStyle = BTNS_SEP; break;
        }
        // Table images are offsets from the first added image; a negative image uses image 0.
        t.iBitmap = b.image < 0 ? 0 : first + b.image;
        t.iString = -1;
    }
    SendMessageW(bar, TB_ADDBUTTONSW, kToolbarButtonCount, reinterpret_cast<LPARAM>(buttons));
    g_toolbar_default = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(main_toolbar_proc)));
    SIZE size = {};
    SendMessageW(bar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    const int width = size.cx;

    // The size list sits 6 pixels past the buttons and is 70 wide; the filter list starts 78
    // pixels further on, leaving an 8-pixel gap, and is 54 wide.
    HWND sizes = create_list(bar, kSizeListId, width + 6, 70);
    const SizePreset box = current_box();
    // Entries 0 through kSizeRegisterEntry inclusive; entry 0 shows the current box.
    for (int i = 0; sizes && i <= kSizeRegisterEntry; ++i) {
        const std::u16string text = size_list_entry_text(i, box, g_shell.main_settings.presets);
        SendMessageW(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(text)));
    }
    if (sizes) SendMessageW(sizes, CB_SETCURSEL, 0, 0);
    HWND filter = create_list(bar, kFilterListId, width + 6 + 78, 54);
    for (int i = 0; filter && i < kFilterCount; ++i)
        SendMessageW(filter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(filter_entry_text(i))));
    if (filter) SendMessageW(filter, CB_SETCURSEL, static_cast<WPARAM>(g_shell.filter_index), 0);
    add_list_tip(bar, sizes, wide(kSizeListTip));
    add_list_tip(bar, filter, wide(kFilterListTip));
    set_toolbar_tooltips(TTM_ADDTOOLW);
    if (g_button_tips) SendMessageW(bar, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(g_button_tips), 0);
    // Buttons plus both lists: a 400-pixel button row gives 538.
    return width + 6 + 78 + 54;
}

HWND main_toolbar_window() {
    return g_toolbar;
}

// The same TOOLINFO serves TTM_ADDTOOLW at creation and any other tooltip message that takes one;
// texts come from g_menus.keys, separators get no tip, and each tip covers its button's current
// rectangle.
void set_toolbar_tooltips(UINT message) {
    if (!g_button_tips || !g_toolbar) return;
    const ToolbarButton* table = toolbar_buttons();
    for (int i = 0; i < kToolbarButtonCount; ++i) {
        const ToolbarButton& b = table[i];
        if (b.kind == ToolbarButtonKind::separator) continue;
        const std::u16string text = toolbar_tip_text(b, g_menus.keys);
        TOOLINFOW tool = {};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = g_toolbar;
        tool.uId = b.id;
        SendMessageW(g_toolbar, TB_GETRECT, b.id, reinterpret_cast<LPARAM>(&tool.rect));
        tool.lpszText = const_cast<wchar_t*>(wide(text));
        SendMessageW(g_button_tips, message, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void update_toolbar_checks() {
    if (!g_toolbar) return;
    const MainSettings& s = g_shell.main_settings;
    struct Toggle {
        int id;
        bool on;
    } const toggles[] = {{7110, s.tree_auto_show != 0}, {7111, s.info_list_shown != 0},
                         {7121, s.view_layout == 0},    {7122, s.view_layout == 1},
                         {7123, s.view_layout == 2},    {7130, s.preview_enabled != 0},
                         {7140, s.captions_shown != 0}};
    for (const Toggle& t : toggles)
        SendMessageW(g_toolbar, TB_SETSTATE, static_cast<WPARAM>(t.id),
                     MAKELONG(TBSTATE_ENABLED | (t.on ? TBSTATE_CHECKED : 0), 0));
}

LRESULT CALLBACK main_toolbar_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_CTLCOLORSTATIC:
            SetBkMode(reinterpret_cast<HDC>(wparam), OPAQUE);
            SetBkColor(reinterpret_cast<HDC>(wparam), kBarColour);
            return reinterpret_cast<LRESULT>(g_menu_drawing.bar_brush.get());
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // A click hands focus to the main window, and the click still goes on to the toolbar's
            // own procedure.
            if (g_shell.main_window) SetFocus(g_shell.main_window);
            break;
        default: break;
    }
    // Falls back to the default procedure if the saved one is missing.
    if (!g_toolbar_default) return DefWindowProcW(window, message, wparam, lparam);
    return CallWindowProcW(g_toolbar_default, window, message, wparam, lparam);
}

void size_preset_selected(HWND list) {
    // choose_size_entry reads the selected entry and may change box to the chosen size.
    const int entry = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
    SizePreset box = current_box();
    MainSettings& s = g_shell.main_settings;
    switch (choose_size_entry(entry, &box, s.presets)) {
        case SizeChoice::nothing: return;
        case SizeChoice::open_dialog:
            // The list is reset before the modal dialog, which receives the list so it can rewrite
            // the entries.
            back_to_entry_zero(list);
            DialogBoxParamW(g_shell.instance, MAKEINTRESOURCEW(kSizePresetsDialogId), g_shell.main_window,
                            size_presets_dialog_proc, reinterpret_cast<LPARAM>(list));
            return;
        case SizeChoice::same_size: back_to_entry_zero(list); return;
        case SizeChoice::apply_preset: {
            s.thumb_width = box.width;
            s.thumb_height = box.height;
            {
                ProcessLockGuard hold;
                // The new box is published while holding the process lock.
                publish_thumbnail_box();
            }
            replace_entry(list, 0, size_text(box.width, box.height));
            back_to_entry_zero(list);
            const int active = g_shell.active_view ? 1 : 0;
            // Both views reopen their folders, the active one first, so thumbnails take the new
            // size.
            open_view_folder(0, active);
            open_view_folder(0, 1 - active);
            return;
        }
        case SizeChoice::store_current:
            // Entry n shows preset n - 1, because entry 0 is the current box; entry 3 rewrites the
            // text of presets[2].
            replace_entry(list, entry, preset_entry_text(entry - 1, s.presets[entry - 1]));
            back_to_entry_zero(list);
            return;
    }
}

// Zero sizes leave their fields blank, every field takes at most three digits, and the dialog is
// moved to the list's bottom-left corner on screen.
void init_size_presets_dialog(HWND dialog, HWND list) {
    SetWindowTextW(dialog, wide(kSizePresetsCaption));
    for (int i = 0; i < kSizePresetCount; ++i) {
        const SizePreset& p = g_shell.main_settings.presets[i];
        HWND width = GetDlgItem(dialog, kSizePresetsFirstWidthId + i);
        HWND height = GetDlgItem(dialog, kSizePresetsFirstHeightId + i);
        if (p.width) SetDlgItemInt(dialog, kSizePresetsFirstWidthId + i, static_cast<UINT>(p.width), FALSE);
        if (p.height)
            SetDlgItemInt(dialog, kSizePresetsFirstHeightId + i, static_cast<UINT>(p.height), FALSE);
        SendMessageW(width, EM_LIMITTEXT, 3, 0);
        SendMessageW(height, EM_LIMITTEXT, 3, 0);
    }
    RECT r = {};
    if (list && GetWindowRect(list, &r))
        SetWindowPos(dialog, nullptr, r.left, r.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void apply_size_presets_dialog(HWND dialog, int command) {
    if (command == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    // Commands other than OK and Cancel leave the dialog open.
    if (command != IDOK) return;
    HWND list = reinterpret_cast<HWND>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    for (int i = 1; i <= kSizePresetCount; ++i) {
        // GetDlgItemInt gives 0 for a blank or invalid field; preset_from_row builds the preset
        // from the two numbers.
        const UINT width = GetDlgItemInt(dialog, kSizePresetsFirstWidthId + i - 1, nullptr, FALSE);
        const UINT height = GetDlgItemInt(dialog, kSizePresetsFirstHeightId + i - 1, nullptr, FALSE);
        SizePreset& preset = g_shell.main_settings.presets[i - 1];
        preset = preset_from_row(width, height);
        if (list) replace_entry(list, i, preset_entry_text(i - 1, preset));
    }
    if (list) SendMessageW(list, CB_SETCURSEL, 0, 0);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK size_presets_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG:
            // The list handle is stored first so that apply_size_presets_dialog can read it back
            // on OK.
            SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
            init_size_presets_dialog(dialog, reinterpret_cast<HWND>(lparam));
            return TRUE;
        case WM_COMMAND: apply_size_presets_dialog(dialog, LOWORD(wparam)); return TRUE;
        default: return FALSE;
    }
}
