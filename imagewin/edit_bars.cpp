/*
 * Builds and runs the edit window's rebar, which holds three toolbars: a tab of tool groups whose
 * buttons drop down menus, a zoom bar with a trackbar, a percent field and arrows, and a
 * save-settings bar with combos, number fields, a colour box and check buttons. Every window
 * handle, original window procedure and the group rectangles live in g_edit_window.bars, and
 * control() finds a child by id on the zoom or save bar. The bar states are redrawn from
 * g_edit_state by the update functions, and user edits come back through edit_bars_command.
 * create_edit_bars must run before any other entry point, and destroy_edit_bars puts back every
 * replaced window procedure.
 */
#include "imagewin/edit_bars.h"

#include <uxtheme.h>

#include <string>

#include "common/win/wide_text.h"
#include "imagewin/core/command_labels.h"
#include "imagewin/core/edit_window_rules.h"
#include "imagewin/core/save_settings.h"
#include "imagewin/edit_menus.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_view.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_window_keys.h"
#include "shell/main_menus.h"
#include "shell/shell_state.h"
#include "view/core/view_geometry.h"

namespace {

constexpr COLORREF kBarColour = RGB(236, 236, 240);

// The single EditBars record that every function here reads and writes.
EditBars& bars() {
    return g_edit_window.bars;
}

// Searches the zoom bar first and then the save bar, returning the first child with that id. It
// returns null when neither bar exists or has it; the tool tab and the option bar are never
// searched.
HWND control(int id) {
    for (HWND bar : {bars().zoom_bar, bars().save_bar})
        if (bar)
            if (HWND child = GetDlgItem(bar, id)) return child;
    return nullptr;
}

// TB_GETMAXSIZE gives the total size of the bar's visible buttons; the size stays zero if the
// message fails.
SIZE toolbar_size(HWND bar) {
    SIZE size = {};
    SendMessageW(bar, TB_GETMAXSIZE, 0, LPARAM(&size));
    return size;
}

// The button's rectangle in the bar's client coordinates, or an empty rectangle for an id the bar
// lacks.
RECT button_rect(HWND bar, int id) {
    RECT r = {};
    SendMessageW(bar, TB_GETRECT, WPARAM(id), LPARAM(&r));
    return r;
}

// TTF_IDISHWND makes the whole control window the tool, with its handle as the id, and
// TTF_SUBCLASS lets the tooltip watch the mouse itself, so no messages have to be relayed. Nothing
// is added when the control tooltip window or the control was not created.
void add_control_tip(HWND window, const wchar_t* text) {
    if (!bars().control_tips || !window) return;
    TOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = GetParent(window);
    info.uId = UINT_PTR(window);
    info.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(bars().control_tips, TTM_ADDTOOLW, 0, LPARAM(&info));
}

// Each child is visible from the start, gets `id` as its control id and is given the stock GUI
// font. A failed creation returns null, and the font is then skipped.
HWND child(HWND parent, const wchar_t* cls, DWORD style, DWORD ex_style, int x, int y, int w, int h, int id,
           const wchar_t* text = nullptr) {
    HWND window = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                  reinterpret_cast<HMENU>(INT_PTR(id)), g_shell.instance, nullptr);
    if (window) SendMessageW(window, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return window;
}

// Clears controls_live while the text is written, so the EN_CHANGE that SetWindowTextW sends is
// seen as the program's own change, not the user's; the zoom branch of edit_bars_command then
// leaves the view alone. The previous value is restored afterwards, not forced to true.
void set_text(int id, const std::u16string& text) {
    EditToolHost& host = g_edit_state.tool;
    const bool live = host.controls_live;
    host.controls_live = false;
    if (HWND window = control(id)) SetWindowTextW(window, wide(text));
    host.controls_live = live;
}

// Reads at most 15 characters. Empty or non-numeric text gives 0, and wcstol stops at the first
// non-digit.
int32_t field_value(int id) {
    wchar_t text[16] = {};
    if (HWND window = control(id)) GetWindowTextW(window, text, 16);
    return int32_t(wcstol(text, nullptr, 10));
}

// Appends the band at the end (index -1). Without a caption the band gets a 3-pixel header; with
// one, the header width is left to the rebar. Every band is at least 24 pixels high, the same as
// the option band in set_option_band_child.
void add_band(HWND child_window, int id, UINT style, int min_width, int width, const wchar_t* caption) {
    REBARBANDINFOW band = {};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID | RBBIM_HEADERSIZE |
                 (caption ? RBBIM_TEXT : 0);
    band.fStyle = style;
    band.hwndChild = child_window;
    band.cxMinChild = UINT(min_width);
    band.cyMinChild = 24;
    band.cx = UINT(width);
    band.wID = UINT(id);
    band.cxHeader = caption ? 0 : 3;
    band.lpText = const_cast<wchar_t*>(caption);
    SendMessageW(bars().rebar, RB_INSERTBANDW, WPARAM(-1), LPARAM(&band));
}

// Swallows the right button press; every other message reaches the toolbar's own procedure.
LRESULT CALLBACK tool_tab_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_RBUTTONDOWN) return 0;
    return CallWindowProcW(bars().tool_tab_proc, window, message, wparam, lparam);
}

// A right release over the trackbar opens the zoom menu, but only while an image is loaded. The
// client coordinates are read as signed 16-bit values so that negative positions survive before
// they are turned into screen coordinates.
LRESULT CALLBACK zoom_track_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_RBUTTONUP && edit_image_loaded()) {
        POINT at = {int16_t(LOWORD(lparam)), int16_t(HIWORD(lparam))};
        ClientToScreen(window, &at);
        show_edit_zoom_menu(at);
        return 1;
    }
    return CallWindowProcW(bars().zoom_track_proc, window, message, wparam, lparam);
}

LRESULT CALLBACK zoom_bar_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_COMMAND:
            // The percent field's notifications are handled here, and the message still goes on to
            // the toolbar's own procedure.
            if (LOWORD(wparam) == kZoomEditId) edit_bars_command(kZoomEditId, HIWORD(wparam));
            break;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lparam) == control(kZoomTrackId)) {
                // HIWORD carries a position only for the thumb codes; on_zoom_trackbar asks the
                // trackbar itself for every other code.
                on_zoom_trackbar(LOWORD(wparam), int16_t(HIWORD(wparam)));
                return 0;
            }
            break;
        case WM_RBUTTONDOWN: return 0;
        // Read-only and disabled edits, as well as statics, ask through WM_CTLCOLORSTATIC, so they
        // are painted in the bar colour rather than the system one.
        case WM_CTLCOLORSTATIC: return edit_bar_static_colour(wparam);
        default: break;
    }
    return CallWindowProcW(bars().zoom_bar_proc, window, message, wparam, lparam);
}

LRESULT CALLBACK save_bar_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_COMMAND:
            // The bar's own controls sit on the toolbar: their notifications go on to the frame.
            if (lparam && GetParent(reinterpret_cast<HWND>(lparam)) == window) {
                SendMessageW(bars().frame, WM_COMMAND, wparam, lparam);
                return 0;
            }
            break;
        case WM_RBUTTONDOWN: return 0;
        case WM_CTLCOLORSTATIC: return edit_bar_static_colour(wparam);
        default: break;
    }
    return CallWindowProcW(bars().save_bar_proc, window, message, wparam, lparam);
}

// Replaces the whole list. A selection past the last item leaves the combo with no selection.
void fill_combo(HWND combo, const char16_t* const* items, int count, int selection) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i) SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(wide(items[i])));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selection), 0);
}

void create_save_bar(WNDPROC colour_box_procedure) {
    // Separators with ids from 9930 up serve as placeholders whose widths keep room for the
    // controls laid over them: 9940 (110 px) for the PNG level and filter or the JPEG quality,
    // 9941 (21 px) for the 18-px colour box, and 9942 (38 px) for the gamma field.
    const EditBarButton buttons[] = {
        {8600, 0, BTNS_CHECK, 0},       {kBarSeparatorId, 0, BTNS_SEP, 6},
        {8330, 1, BTNS_BUTTON, 0},      {9930, 0, BTNS_SEP, 6},
        {9940, 0, BTNS_SEP, 110},       {9931, 0, BTNS_SEP, 6},
        {8610, 3, BTNS_CHECK, 0},       {9941, 0, BTNS_SEP, 21},
        {9932, 0, BTNS_SEP, 6},         {8630, 2, BTNS_CHECK, 0},
        {9933, 0, BTNS_SEP, 6},         {8620, 4, BTNS_CHECK, 0},
        {9942, 0, BTNS_SEP, 38},        {8640, 6, BTNS_CHECKGROUP, 0},
        {8641, 7, BTNS_CHECKGROUP, 0},  {8642, 8, BTNS_CHECKGROUP, 0},
        {8650, 9, BTNS_CHECKGROUP, 0},  {8651, 10, BTNS_CHECKGROUP, 0},
        {8652, 11, BTNS_CHECKGROUP, 0}, {9934, 0, BTNS_SEP, 6},
        {8631, 5, BTNS_CHECK, 0},       {9935, 0, BTNS_SEP, 6},
        {8670, 13, BTNS_CHECK, 0},      {8660, 12, BTNS_CHECK, 0},
        {9936, 0, BTNS_SEP, 6},
    };
    bars().save_bar = create_edit_bar_toolbar(kSaveBarId, 162, 16, buttons, int(std::size(buttons)), 0);
    if (!bars().save_bar) return;
    // The indent keeps the left of the bar clear for the two combos: the format combo spans x 0 to
    // 100, the depth combo 104 to 209, and the buttons start at 213.
    SendMessageW(bars().save_bar, TB_SETINDENT, 213, 0);
    const DWORD combo_style = WS_VSCROLL | CBS_DROPDOWNLIST;
    HWND format = child(bars().save_bar, WC_COMBOBOXW, combo_style, 0, 0, 1, 100, 200, kFormatComboId);
    HWND depth = child(bars().save_bar, WC_COMBOBOXW, combo_style, 0, 104, 1, 105, 200, kBitDepthComboId);
    SendMessageW(format, CB_SETEXTENDEDUI, TRUE, 0);
    SendMessageW(depth, CB_SETEXTENDEDUI, TRUE, 0);
    // Placeholder rectangles are read only after every button is in. place_save_bar_controls moves
    // the controls again once the bar's real layout is known.
    const RECT slot = button_rect(bars().save_bar, 9940);
    const RECT gamma_slot = button_rect(bars().save_bar, 9942);
    const RECT gamma_button = button_rect(bars().save_bar, 8620);
    HWND level =
        child(bars().save_bar, WC_EDITW, ES_NUMBER, WS_EX_CLIENTEDGE, slot.left, 2, 36, 18, kPngLevelId);
    // The PNG level is a single digit, and its arrows keep it between 0 and 9.
    SendMessageW(level, EM_LIMITTEXT, 1, 0);
    // Arrows are created at zero size: with UDS_ALIGNRIGHT, setting the buddy moves them onto the
    // field's right end.
    HWND level_arrows = child(bars().save_bar, UPDOWN_CLASSW,
                              UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 0, 0, 0, 743);
    SendMessageW(level_arrows, UDM_SETBUDDY, WPARAM(level), 0);
    SendMessageW(level_arrows, UDM_SETRANGE32, 0, 9);
    HWND filter =
        child(bars().save_bar, WC_COMBOBOXW, combo_style, 0, slot.left + 40, 1, 70, 200, kPngFilterId);
    static const char16_t* const kFilters[] = {u"Auto", u"None", u"Sub", u"Up", u"Average", u"Paeth"};
    fill_combo(filter, kFilters, 6, g_edit_state.save.png_filter);
    // The quality field shares the level field's slot. update_save_bar decides which of the two is
    // shown.
    HWND quality =
        child(bars().save_bar, WC_EDITW, ES_NUMBER, WS_EX_CLIENTEDGE, slot.left, 2, 45, 18, kJpegQualityId);
    HWND quality_arrows = child(bars().save_bar, UPDOWN_CLASSW,
                                UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 0, 0, 0, 746);
    SendMessageW(quality_arrows, UDM_SETBUDDY, WPARAM(quality), 0);
    SendMessageW(quality_arrows, UDM_SETRANGE32, 1, 100);
    // The colour box gets its procedure from the caller, replacing the class procedure after
    // creation. Messages sent during creation therefore reach only the class procedure.
    if (HWND colour_box = child(bars().save_bar, L"Pexaron_cbox_class", 0, 0,
                                button_rect(bars().save_bar, 9941).left + 1, 3, 18, 18, kColourBoxId))
        SetWindowLongPtrW(colour_box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(colour_box_procedure));
    child(bars().save_bar, WC_EDITW, ES_RIGHT, WS_EX_CLIENTEDGE, gamma_slot.left + 2, 2, 35, 18,
          kGammaEditId);
    // The size-limit box, its field and its label sit over the gamma button and its placeholder.
    // They need the wider 186-px placeholder that place_save_bar_controls sets when they are
    // shown.
    HWND box = child(bars().save_bar, WC_BUTTONW, BS_AUTOCHECKBOX, 0, gamma_button.left, 4, 75, 16,
                     kSizeLimitBoxId, L"サイズ指定");
    HWND size = child(bars().save_bar, WC_EDITW, ES_NUMBER, WS_EX_CLIENTEDGE, gamma_button.left + 76, 2, 52,
                      18, kSizeLimitEditId);
    HWND size_arrows = child(bars().save_bar, UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
                             0, 0, 0, 0, 0, 749);
    SendMessageW(size_arrows, UDM_SETBUDDY, WPARAM(size), 0);
    SendMessageW(size_arrows, UDM_SETRANGE32, 1, 32767);
    child(bars().save_bar, WC_STATICW, 0, 0, gamma_button.left + 130, 4, 50, 16, 750, L"KB 以下");
    const SaveSettings& save = g_edit_state.save;
    // The field starts from the committed value, so an out-of-range setting is shown the way
    // edit_bars_command would store it. The text is '0' plus one digit.
    set_text(kPngLevelId, std::u16string(1, char16_t(u'0' + commit_png_level(save.png_compression))));
    // std::to_wstring builds decimal text, and its UTF-16 wchar_t text is reinterpreted as
    // char16_t. The temporary lives until the end of the full expression, so it is still there
    // when the u16string copy is made.
    set_text(kJpegQualityId, std::u16string(reinterpret_cast<const char16_t*>(
                                 std::to_wstring(commit_jpeg_quality(save.jpeg_quality)).c_str())));
    set_text(kSizeLimitEditId, std::u16string(reinterpret_cast<const char16_t*>(
                                   std::to_wstring(commit_size_limit(save.jpeg_size_limit_kb)).c_str())));
    set_text(kGammaEditId, gamma_text(save.gamma));
    SendMessageW(box, BM_SETCHECK, save.jpeg_size_limit_on ? BST_CHECKED : BST_UNCHECKED, 0);
    add_control_tip(format, L"保存ファイル形式");
    add_control_tip(depth, L"ビット深度");
    add_control_tip(control(kGammaEditId), L"ガンマ補正値");
    add_control_tip(control(kColourBoxId), L"透過色/選択");
    add_control_tip(level, L"圧縮レベル");
    add_control_tip(filter, L"フィルター");
    // The bar's procedure is installed last, so notifications sent while the controls were filled
    // reached only the toolbar's own procedure.
    bars().save_bar_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(bars().save_bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(save_bar_proc)));
}

void create_zoom_bar() {
    // Ids 8230 to 8232 form a check group whose states update_view_options_buttons sets from the
    // pane mode. The 239-px separator 9920 is the slot for the trackbar and the percent field.
    const EditBarButton buttons[] = {
        {8220, 19, BTNS_CHECK, 0},      {kBarSeparatorId, 0, BTNS_SEP, 6}, {8230, 20, BTNS_CHECKGROUP, 0},
        {8231, 21, BTNS_CHECKGROUP, 0}, {8232, 22, BTNS_CHECKGROUP, 0},    {kBarSeparatorId, 0, BTNS_SEP, 6},
        {8150, 23, BTNS_CHECK, 0},      {kBarSeparatorId, 0, BTNS_SEP, 6}, {8111, 3, BTNS_BUTTON, 0},
        {8112, 4, BTNS_BUTTON, 0},      {9920, 0, BTNS_SEP, 239},
    };
    bars().zoom_bar = create_edit_bar_toolbar(kZoomBarId, 161, 25, buttons, int(std::size(buttons)), 0);
    if (!bars().zoom_bar) return;
    const RECT slot = button_rect(bars().zoom_bar, 9920);
    // The trackbar takes slot x+3 to x+188 and the field x+189 to x+239, which fills the 239-px
    // slot.
    HWND track = child(bars().zoom_bar, TRACKBAR_CLASSW, TBS_BOTH | TBS_NOTICKS | TBS_FIXEDLENGTH,
                       WS_EX_STATICEDGE, slot.left + 3, 1, 185, 21, kZoomTrackId);
    SendMessageW(track, TBM_SETTHUMBLENGTH, 14, 0);
    SendMessageW(track, TBM_SETRANGE, FALSE, MAKELPARAM(0, kZoomTrackMax));
    SendMessageW(track, TBM_SETPAGESIZE, 0, 10);
    HWND edit = child(bars().zoom_bar, WC_EDITW, ES_NUMBER | ES_RIGHT, WS_EX_CLIENTEDGE, slot.left + 189, 2,
                      50, 18, kZoomEditId);
    // Four digits are enough for the largest percent the field accepts.
    SendMessageW(edit, EM_LIMITTEXT, 4, 0);
    // UDS_NOTHOUSANDS keeps separators out of the field; field_value's wcstol would stop at a
    // comma, so "1,000" would read as 1.
    HWND arrows = child(bars().zoom_bar, UPDOWN_CLASSW,
                        UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0, 0,
                        kZoomUpDownId);
    SendMessageW(arrows, UDM_SETBUDDY, WPARAM(edit), 0);
    SendMessageW(arrows, UDM_SETRANGE32, kZoomPercentMin, kZoomPercentMax);
    // Both controls start at 100 percent, written through set_text so the field's EN_CHANGE does
    // not set the zoom.
    set_text(kZoomEditId, u"100");
    set_zoom_trackbar(100);
    add_control_tip(track, L"表示倍率/右クリックでメニュー表示");
    bars().zoom_track_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(track, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(zoom_track_proc)));
    add_control_tip(edit, L"表示倍率");
    bars().zoom_bar_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(bars().zoom_bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(zoom_bar_proc)));
}

// Taken once every button is in: a text button's width moves the ones after it.
void store_tool_group_rects() {
    // The rectangles are kept in the tool tab's client coordinates, which is what
    // tool_group_button_at converts a screen point into.
    for (int32_t i = 0; i < kToolGroupCount; ++i) {
        const RECT r = button_rect(bars().tool_tab, kToolGroupIds[i]);
        bars().group_rects[i] = {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
    }
}

void create_tool_tab_bar() {
    const EditBarButton buttons[] = {
        {8000, 0, BTNS_BUTTON, 0},         {kBarSeparatorId, 0, BTNS_SEP, 6}, {8031, 16, BTNS_BUTTON, 0},
        {kBarSeparatorId, 0, BTNS_SEP, 6}, {8401, 17, BTNS_BUTTON, 0},        {8402, 18, BTNS_BUTTON, 0},
        {kBarSeparatorId, 0, BTNS_SEP, 6},
    };
    // TBSTYLE_LIST draws text beside the image, which the text-only group buttons below need.
    // WS_CLIPCHILDREN keeps the bar from painting over any children.
    bars().tool_tab = create_edit_bar_toolbar(kToolTabBarId, 161, 25, buttons, int(std::size(buttons)),
                                              TBSTYLE_LIST | WS_CLIPCHILDREN);
    if (!bars().tool_tab) return;
    // No separate arrow: a press anywhere on a group button drops its popup down.
    SendMessageW(bars().tool_tab, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
    static const struct {
        int id;
        const wchar_t* text;
    } groups[] = {{8400, L"編集"}, {8410, L"変形"}, {8420, L"補正"}, {8440, L"加工"}};
    // The group buttons are added one at a time with iString holding the text itself rather than a
    // string index. BTNS_AUTOSIZE sizes each button to its text, which is why the rectangles can
    // only be stored afterwards.
    for (int i = 0; i < 4; ++i) {
        TBBUTTON b = {};
        b.iBitmap = I_IMAGENONE;
        b.idCommand = groups[i].id;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = BTNS_SHOWTEXT | BTNS_DROPDOWN | BTNS_AUTOSIZE;
        b.iString = INT_PTR(groups[i].text);
        SendMessageW(bars().tool_tab, TB_ADDBUTTONSW, 1, LPARAM(&b));
    }
    store_tool_group_rects();
    bars().tool_tab_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(bars().tool_tab, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tool_tab_proc)));
}

// The state is written whole, replacing every other state flag of the button; a missing bar is
// skipped.
void set_state(HWND bar, int id, uint8_t state) {
    if (bar) SendMessageW(bar, TB_SETSTATE, WPARAM(id), MAKELPARAM(state, 0));
}

// SW_SHOWNA shows the control without activating it. The enabled state is set even when the
// control is hidden, so it is already right when the control shows again.
void show_control(int id, bool shown, bool enabled = true) {
    if (HWND window = control(id)) {
        ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
        EnableWindow(window, enabled ? TRUE : FALSE);
    }
}

}  // namespace

// The toolbar is a child of the rebar, so the rebar must exist first. CCS_NORESIZE and
// CCS_NOPARENTALIGN leave its size to the band that holds it. A null result means nothing else was
// set up.
HWND create_edit_bar_toolbar(int id, int bitmap, int bitmap_images, const EditBarButton* buttons, int count,
                             DWORD extra_style) {
    HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                               WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER |
                                   CCS_NOPARENTALIGN | CCS_NORESIZE | extra_style,
                               0, 0, 0, 0, bars().rebar, reinterpret_cast<HMENU>(INT_PTR(id)),
                               g_shell.instance, nullptr);
    if (!bar) return nullptr;
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 16));
    // All toolbars share one tooltip window, whose tips add_edit_bar_tips fills in later.
    if (bars().tips) SendMessageW(bar, TB_SETTOOLTIPS, WPARAM(bars().tips), 0);
    // `bitmap` is the resource id of a strip of `bitmap_images` images of 16 x 16 pixels, indexed
    // by EditBarButton::image.
    TBADDBITMAP add = {g_shell.instance, UINT_PTR(bitmap)};
    SendMessageW(bar, TB_ADDBITMAP, WPARAM(bitmap_images), LPARAM(&add));
    for (int i = 0; i < count; ++i) {
        TBBUTTON b = {};
        b.iBitmap = buttons[i].image;
        b.idCommand = buttons[i].id;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = buttons[i].style;
        // For a separator, iBitmap gives its width in pixels instead of an image index.
        if (buttons[i].style == BTNS_SEP) b.iBitmap = buttons[i].width;
        SendMessageW(bar, TB_ADDBUTTONSW, 1, LPARAM(&b));
    }
    return bar;
}

// Puts `window` into the option band with `caption` as the band's text. Nothing happens without a
// rebar or without a band of kOptionBandId. A null window empties the band and skips the placement
// below.
void set_option_band_child(HWND window, const wchar_t* caption) {
    if (!bars().rebar) return;
    const int index = int(SendMessageW(bars().rebar, RB_IDTOINDEX, kOptionBandId, 0));
    if (index < 0) return;
    REBARBANDINFOW band = {};
    band.cbSize = sizeof band;
    band.fMask = RBBIM_CHILD | RBBIM_TEXT | RBBIM_CHILDSIZE;
    band.hwndChild = window;
    band.lpText = const_cast<wchar_t*>(caption);
    // The same minimum size as the save bar's band in create_edit_bars, so swapping children does
    // not change the band.
    band.cxMinChild = 780;
    band.cyMinChild = 24;
    // Some rebars lay a band's caption out again only when the band moves: hidden while its
    // caption changes, it is laid out afresh when shown, so a longer caption is not cut.
    SendMessageW(bars().rebar, RB_SHOWBAND, WPARAM(index), FALSE);
    SendMessageW(bars().rebar, RB_SETBANDINFOW, WPARAM(index), LPARAM(&band));
    SendMessageW(bars().rebar, RB_SHOWBAND, WPARAM(index), TRUE);
    if (window) {
        // Some rebars keep a new child at the size it was made with (none): it is placed in the
        // band here.
        RECT area = {}, borders = {};
        SendMessageW(bars().rebar, RB_GETRECT, WPARAM(index), LPARAM(&area));
        SendMessageW(bars().rebar, RB_GETBANDBORDERS, WPARAM(index), LPARAM(&borders));
        // The child fills the band's rectangle minus its borders. For example, a band from 0 to
        // 800 with 10-px left and 2-px right borders gives left 10 and width 788. The move is
        // skipped when the band has no room.
        const int left = area.left + borders.left, top = area.top + borders.top;
        const int width = area.right - borders.right - left, height = area.bottom - borders.bottom - top;
        if (width > 0 && height > 0)
            SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(window, SW_SHOWNA);
    }
    // Repaints the whole rebar, including the band caption that may have changed.
    InvalidateRect(bars().rebar, nullptr, TRUE);
}

// Returns the brush kept in bars rather than a new one, so it still exists after the message
// returns and is not made anew on every paint.
LRESULT edit_bar_static_colour(WPARAM wparam) {
    HDC dc = reinterpret_cast<HDC>(wparam);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kBarColour);
    return LRESULT(bars().bar_brush.get());
}

void add_edit_bar_tips() {
    // Runs over each toolbar that exists, including the option bar whenever one is set.
    for (HWND bar : {bars().tool_tab, bars().zoom_bar, bars().save_bar, bars().option_bar}) {
        if (!bar) continue;
        const int count = int(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TBBUTTON b = {};
            SendMessageW(bar, TB_GETBUTTON, WPARAM(i), LPARAM(&b));
            if (b.fsStyle & BTNS_SEP) continue;
            // The save options' own tips come first. Otherwise the text is a command label's
            // tooltip, then the command's plain text, and then three fixed texts for 8330, 9000
            // and 9001. An empty label is used when none of these is found.
            const char16_t* text = save_option_tooltip(uint16_t(b.idCommand));
            std::u16string label;
            if (!text) {
                if (const CommandLabel* found =
                        find_command_label(image_command_labels(), uint16_t(b.idCommand)))
                    label = command_tooltip(*found);
                else if (const char16_t* plain = command_text(uint16_t(b.idCommand)))
                    label = plain;
                if (b.idCommand == 8330) label = u"保存プレビュー";
                if (b.idCommand == 9000) label = u"確定";
                if (b.idCommand == 9001) label = u"中止";
                text = label.c_str();
            }
            TOOLINFOW info = {};
            info.cbSize = TTTOOLINFOW_V2_SIZE;
            info.hwnd = bar;
            // Each tool is the button's rectangle, identified by its command id. That rectangle is
            // taken now, in the bar's client coordinates.
            info.uId = UINT_PTR(b.idCommand);
            info.lpszText = const_cast<wchar_t*>(wide(text));
            SendMessageW(bar, TB_GETRECT, WPARAM(b.idCommand), LPARAM(&info.rect));
            // Deleting first means that calling this again replaces each tip rather than adding a
            // second one for the same id.
            SendMessageW(bars().tips, TTM_DELTOOLW, 0, LPARAM(&info));
            SendMessageW(bars().tips, TTM_ADDTOOLW, 0, LPARAM(&info));
        }
    }
}

// The order matters here. The tooltip windows come before the toolbars, because the toolbars take
// `tips` when they are created and add_control_tip needs `control_tips`. The rebar must exist
// before any toolbar, since it is their parent.
void create_edit_bars(HWND frame, WNDPROC colour_box_procedure) {
    bars().frame = frame;
    INITCOMMONCONTROLSEX init = {
        sizeof init, ICC_BAR_CLASSES | ICC_COOL_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&init);
    // The brush is made before any bar can paint, because edit_bar_static_colour hands it out.
    bars().bar_brush.reset(CreateSolidBrush(kBarColour));
    // `tips` serves the toolbar buttons and `control_tips` the child controls. If either fails,
    // its setup is skipped, and the functions that use it check for null.
    for (HWND* tips : {&bars().tips, &bars().control_tips}) {
        *tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                frame, nullptr, g_shell.instance, nullptr);
        if (*tips) {
            SendMessageW(*tips, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
            SendMessageW(*tips, TTM_SETTIPBKCOLOR, RGB(255, 255, 255), 0);
        }
    }
    bars().rebar = CreateWindowExW(
        WS_EX_TOOLWINDOW, REBARCLASSNAMEW, nullptr,
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | RBS_DBLCLKTOGGLE |
            RBS_FIXEDORDER | RBS_BANDBORDERS | RBS_VARHEIGHT | CCS_NODIVIDER | CCS_NOPARENTALIGN,
        0, 0, 0, 0, frame, reinterpret_cast<HMENU>(INT_PTR(kRebarId)), g_shell.instance, nullptr);
    // Without the rebar no toolbar can be made, and the rest of the setup is skipped.
    if (!bars().rebar) return;
    SendMessageW(bars().rebar, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    // Turning off visual styles for the rebar lets the plain background colour set next be drawn.
    SetWindowTheme(bars().rebar, L"", L"");
    SendMessageW(bars().rebar, RB_SETBKCOLOR, 0, kBarColour);
    create_tool_tab_bar();
    create_zoom_bar();
    create_save_bar(colour_box_procedure);
    // Both widths come from the finished toolbars, so the bands are sized to the buttons actually
    // present.
    const int tab_width = int(toolbar_size(bars().tool_tab).cx);
    const int zoom_width = int(toolbar_size(bars().zoom_bar).cx);
    add_band(bars().tool_tab, kToolTabBarId, RBBS_NOGRIPPER | RBBS_CHILDEDGE, tab_width, tab_width + 7,
             nullptr);
    add_band(bars().zoom_bar, kZoomBarId, RBBS_NOGRIPPER | RBBS_CHILDEDGE, zoom_width + 4, zoom_width + 11,
             nullptr);
    // The save bar sits in the option band, 780 px wide, and starts a new row when the layout
    // setting is 2.
    add_band(bars().save_bar, kOptionBandId,
             RBBS_CHILDEDGE | (g_shell.single_view.edit_layout == 2 ? RBBS_BREAK : 0), 780, 780, L"保存設定");
    // Tips are added only now, when every bar exists and every button has its final rectangle.
    add_edit_bar_tips();
    // A key change rewrites these buttons' tips; the save options' tips name no key.
    const int count = int(std::size(kEditBarCommands));
    const ImageBarTips tip_bars[] = {{bars().tool_tab, kEditBarCommands, count},
                                     {bars().zoom_bar, kEditBarCommands, count},
                                     {bars().save_bar, kEditBarCommands, count}};
    set_image_window_bars(bars().tips, tip_bars, int(std::size(tip_bars)));
    // The format list is filled first, because the bit depth items and the save bar layout both
    // depend on the chosen format.
    update_format_list();
    update_bit_depth_list();
    update_save_bar();
}

// Every replaced procedure is put back while its window still exists, and each stored pointer is
// cleared even when its window is already gone. The trackbar is looked up before bars is reset,
// since control() reads from it.
void destroy_edit_bars() {
    const struct {
        HWND bar;
        WNDPROC* proc;
    } subclassed[] = {{bars().save_bar, &bars().save_bar_proc},
                      {bars().zoom_bar, &bars().zoom_bar_proc},
                      {bars().tool_tab, &bars().tool_tab_proc},
                      {bars().option_bar, &bars().option_bar_proc},
                      {control(kZoomTrackId), &bars().zoom_track_proc}};
    for (const auto& s : subclassed) {
        if (s.bar && *s.proc) SetWindowLongPtrW(s.bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(*s.proc));
        *s.proc = nullptr;
    }
    // Unregisters the bars from the key-change tip updates before the tooltip windows are
    // destroyed.
    set_image_window_bars(nullptr, nullptr, 0);
    // The tooltip windows are owned by the frame, not by the rebar, so they are destroyed here.
    // Then bars returns to its defaults.
    for (HWND tips : {bars().tips, bars().control_tips})
        if (tips) DestroyWindow(tips);
    g_edit_window.bars = EditBars{};
}

// The rebar and the bar ids map to their windows; every other id is looked up as a control on the
// zoom or save bar.
HWND edit_bar_control(int id) {
    if (id == kRebarId) return bars().rebar;
    if (id == kToolTabBarId) return bars().tool_tab;
    if (id == kZoomBarId) return bars().zoom_bar;
    if (id == kSaveBarId) return bars().save_bar;
    if (id == kOptionBandId) return bars().option_bar;
    return control(id);
}

void update_view_options_buttons() {
    const EditCommandContext c = current_edit_command_context();
    const uint8_t on = kButtonEnabled;
    // The scroll-bar button is checked when either the command context or the window setting has
    // scroll bars on.
    set_state(bars().zoom_bar, 8220,
              c.scroll_bars || g_shell.single_view.edit_scroll_bars ? kButtonChecked : on);
    // 8230 to 8232 act as radio buttons: the one equal to the pane mode (0 to 2) is checked.
    for (int mode = 0; mode < 3; ++mode)
        set_state(bars().zoom_bar, 8230 + mode, g_edit_state.tool.pane_mode == mode ? kButtonChecked : on);
    const bool image = c.has_image;
    set_state(bars().zoom_bar, 8111, image ? on : kButtonGreyed);
    set_state(bars().zoom_bar, 8112, image ? on : kButtonGreyed);
    // The zoom controls stay disabled until an image is loaded, which matches on_zoom_trackbar and
    // the zoom menu ignoring input without one.
    for (int id : {kZoomTrackId, kZoomEditId, kZoomUpDownId})
        if (HWND window = control(id)) EnableWindow(window, image ? TRUE : FALSE);
    const EditToolRow* row = open_edit_tool_row();
    // The selection-display button is greyed while the open tool row draws the selection itself;
    // otherwise it shows the show_selection setting.
    set_state(bars().zoom_bar, 8150,
              row && row->owns_selection_display      ? kButtonGreyed
              : g_edit_state.selection.show_selection ? kButtonChecked
                                                      : on);
}

void show_zoom_in_edit() {
    // view.zoom holds hundredths of a percent, so 15000 shows as 150. Written through set_text,
    // the field's EN_CHANGE does not set the zoom again.
    const int32_t percent = g_edit_state.view.zoom / 100;
    set_text(kZoomEditId,
             std::u16string(reinterpret_cast<const char16_t*>(std::to_wstring(percent).c_str())));
    set_zoom_trackbar(percent);
}

void set_zoom_trackbar(int32_t percent) {
    const int32_t position = zoom_percent_to_track(percent);
    // Recording the position lets on_zoom_trackbar ignore the scroll message that this
    // programmatic move may cause.
    bars().last_track = position;
    if (HWND track = control(kZoomTrackId)) SendMessageW(track, TBM_SETPOS, TRUE, position);
}

void on_zoom_trackbar(int code, int position) {
    if (!edit_image_loaded()) return;
    HWND track = control(kZoomTrackId);
    // Thumb codes carry the position with them; line, page and end codes are followed by reading
    // the trackbar's current position.
    const int32_t p = code == TB_THUMBPOSITION || code == TB_THUMBTRACK
                          ? position
                          : int32_t(track ? SendMessageW(track, TBM_GETPOS, 0, 0) : 0);
    if (p == bars().last_track) return;
    bars().last_track = p;
    const int32_t percent = zoom_track_to_percent(p);
    // The field is written directly, not through set_text, so its EN_CHANGE reaches
    // edit_bars_command, which sets the zoom. The trackbar thus changes the view only through the
    // percent field.
    if (percent != g_edit_state.view.zoom / 100)
        if (HWND edit = control(kZoomEditId)) SetWindowTextW(edit, std::to_wstring(percent).c_str());
}

void update_size_limit_controls() {
    const bool on = g_edit_state.save.jpeg_size_limit_on != 0;
    // Quality and the size limit rule each other out: the quality field and its arrows (746) are
    // enabled only with the limit off, and the size field, its arrows (749) and its label (750)
    // only with it on.
    for (int id : {kJpegQualityId, 746})
        if (HWND window = control(id)) EnableWindow(window, on ? FALSE : TRUE);
    for (int id : {kSizeLimitEditId, 749, 750})
        if (HWND window = control(id)) EnableWindow(window, on ? TRUE : FALSE);
}

void update_format_list() {
    HWND combo = control(kFormatComboId);
    if (!combo) return;
    const bool image = edit_image_loaded();
    // The number of formats offered depends on whether an image is loaded and whether its source
    // format is 3. A stored choice past the end falls back to JPEG before the combo is selected.
    const int32_t count = save_format_item_count(image, g_edit_state.image.source_format == 3);
    SaveSettings& save = g_edit_state.save;
    if (save.save_format >= count) save.save_format = kSaveJpeg;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int32_t i = 0; i < count; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(wide(save_format_label(i))));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(save.save_format), 0);
}

void update_bit_depth_list() {
    HWND combo = control(kBitDepthComboId);
    SaveSettings& save = g_edit_state.save;
    // The settings are brought into line with the format even when the combo does not exist.
    // Without an image the source depth counts as 0.
    const BitDepthState state = rebuild_bit_depth(save.save_format, save.target_bits, save.greyscale,
                                                  edit_image_loaded() ? g_edit_state.image.source_bits : 0);
    save.target_bits = state.target_bits;
    save.greyscale = state.greyscale;
    if (!combo) return;
    int32_t count = 0;
    const BitDepthItem* items = bit_depth_items(save.save_format, &count);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int32_t i = 0; i < count; ++i) SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(wide(items[i].label)));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(state.selection), 0);
}

namespace {

void place_control(int id, int x, int y, int width, int height) {
    if (HWND window = control(id))
        SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// An edit field with its arrows at the field's right end: the arrows take their width from it.
void place_field(int id, int arrows_id, int x, int width) {
    place_control(id, x, 2, width, 18);
    if (HWND arrows = control(arrows_id)) SendMessageW(arrows, UDM_SETBUDDY, WPARAM(control(id)), 0);
}

// For a separator placeholder the button size is its width, which moves every button after it.
void set_placeholder_width(int id, int width) {
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_SIZE;
    info.cx = WORD(width);
    SendMessageW(bars().save_bar, TB_SETBUTTONINFOW, WPARAM(id), LPARAM(&info));
}

// The controls sit on the placeholders, which move as a format shows and hides the buttons in
// front of them (the rectangles a bar gives while it is being built are not yet final either).
// The size limit needs more room than the gamma field that otherwise takes that place.
void place_save_bar_controls(bool size_controls) {
    // The placeholder is resized before any rectangle is read, so the rectangles below reflect it.
    // The size controls need 186 px: the box covers 0 to 75, the field 76 to 128 and the label 130
    // to 180. The gamma field needs 38, covering 2 to 37.
    set_placeholder_width(9942, size_controls ? 186 : 38);
    const RECT slot = button_rect(bars().save_bar, 9940);
    const RECT colour = button_rect(bars().save_bar, 9941);
    const RECT gamma = button_rect(bars().save_bar, 9942);
    place_field(kPngLevelId, 743, slot.left, 36);
    place_control(kPngFilterId, slot.left + 40, 1, 70, 200);
    place_field(kJpegQualityId, 746, slot.left, 45);
    place_control(kColourBoxId, colour.left + 1, 3, 18, 18);
    place_control(kGammaEditId, gamma.left + 2, 2, 35, 18);
    place_control(kSizeLimitBoxId, gamma.left, 4, 75, 16);
    place_field(kSizeLimitEditId, 749, gamma.left + 76, 52);
    place_control(750, gamma.left + 130, 4, 50, 16);
}

}  // namespace

void update_save_bar() {
    if (!bars().save_bar) return;
    const SaveSettings& save = g_edit_state.save;
    // Collects every setting that can change what the bar shows, so save_bar_layout decides
    // everything from one input.
    SaveBarInput in;
    in.format = save.save_format;
    in.has_image = edit_image_loaded();
    in.target_bits = save.target_bits;
    in.greyscale = save.greyscale;
    in.source_bits = g_edit_state.image.source_bits;
    in.dither_mode = save.dither_mode;
    in.transparent = g_edit_state.save_choices.transparent;
    in.interlace = save.interlace;
    in.write_gamma = save.write_gamma;
    in.progressive = save.progressive;
    in.jpeg_sampling = save.jpeg_sampling;
    in.jpeg_markers = save.jpeg_markers;
    in.jpeg_trim = save.jpeg_trim;
    in.comment = g_edit_state.save_choices.insert_comment;
    in.size_limit = save.jpeg_size_limit_on;
    const SaveBarLayout layout = save_bar_layout(in);
    for (int32_t i = 0; i < kSaveBarButtonCount; ++i) {
        uint8_t state = layout.buttons[i];
        // A button that the layout shows but whose command is unavailable is greyed; hidden
        // buttons stay hidden.
        if (!(state & kButtonHidden) && !image_command_available(kSaveBarButtons[i])) state = kButtonGreyed;
        set_state(bars().save_bar, kSaveBarButtons[i], state);
    }
    show_control(kPngLevelId, layout.png_controls);
    show_control(743, layout.png_controls);
    show_control(kPngFilterId, layout.png_controls, layout.filter_enabled);
    show_control(kJpegQualityId, layout.quality_controls, layout.quality_enabled);
    show_control(746, layout.quality_controls, layout.quality_enabled);
    show_control(kSizeLimitBoxId, layout.size_controls);
    for (int id : {kSizeLimitEditId, 749, 750}) show_control(id, layout.size_controls, layout.size_enabled);
    show_control(kGammaEditId, layout.gamma_edit);
    // The bit depth combo is always shown and is only enabled or disabled.
    show_control(kBitDepthComboId, true, layout.bit_depth_enabled);
    // The colour box is only shown or hidden and is never disabled.
    if (HWND box = control(kColourBoxId)) ShowWindow(box, layout.colour_box ? SW_SHOWNA : SW_HIDE);
    // Placed last, because the button states set above change which buttons take up room in front
    // of the placeholders.
    place_save_bar_controls(layout.size_controls);
}

LRESULT edit_bars_notify(const NMHDR* header) {
    const UINT_PTR id = header->idFrom;
    // Only notifications from ids between kRebarId and kSaveBarId are handled; anything else gets
    // 0.
    if (id < UINT_PTR(kRebarId) || id > UINT_PTR(kSaveBarId)) return 0;
    switch (header->code) {
        case RBN_HEIGHTCHANGE: relayout_edit_panes(); return 0;
        // A non-zero reply refuses the band drag while a tool holds the view.
        case RBN_BEGINDRAG: return edit_tool_holds_view() ? 1 : 0;
        case TBN_DROPDOWN: {
            const auto* drop = reinterpret_cast<const NMTOOLBARW*>(header);
            // The group's menu opens under the left edge of its button. TB_GETRECT gives client
            // coordinates, which are turned into screen ones.
            RECT r = button_rect(bars().tool_tab, drop->iItem);
            POINT at = {r.left, r.bottom};
            ClientToScreen(bars().tool_tab, &at);
            show_tool_group_menu(drop->iItem, at);
            return TBDDRET_DEFAULT;
        }
        case NM_LDOWN:
        case NM_RDOWN:
            // A press on a bar gives the focus back to the frame, so keyboard input does not stay
            // in a bar control.
            if (bars().frame) SetFocus(bars().frame);
            return 0;
        case NM_CUSTOMDRAW:
            // The buttons look like the main window's menu-bar buttons.
            if (id == UINT_PTR(kRebarId)) return CDRF_DODEFAULT;
            return menu_bar_custom_draw(const_cast<NMHDR*>(header));
        default: return 0;
    }
}

// Returns 0 when there is no tool tab. Otherwise the screen point is turned into tab coordinates
// and tested against the stored group rectangles, leaving out `except`.
int32_t tool_group_button_at(POINT screen, int32_t except) {
    if (!bars().tool_tab) return 0;
    POINT p = screen;
    ScreenToClient(bars().tool_tab, &p);
    return tool_group_at(bars().group_rects, p.x, p.y, except);
}

// Returns true when `id` belongs to a bar control, even when the notification code is ignored;
// false lets the caller handle the id.
bool edit_bars_command(int id, int code) {
    SaveSettings& save = g_edit_state.save;
    EditToolHost& host = g_edit_state.tool;
    switch (id) {
        case kZoomEditId:
            if (code == EN_SETFOCUS) {
                // While the field has the focus, accelerators are suspended, so typed digits are
                // not taken as shortcuts.
                host.accelerators_suspended = true;
            } else if (code == EN_KILLFOCUS) {
                host.accelerators_suspended = false;
                // On leaving the field, its text is rewritten from the zoom actually in force,
                // which discards any value that was never applied.
                show_zoom_in_edit();
            } else if (code == EN_CHANGE) {
                // The typed value is clamped before use. The trackbar follows on every change, but
                // the view changes only for a user edit with an image loaded and a percent that
                // differs from the current one.
                const int32_t percent = clamp_zoom_percent(field_value(kZoomEditId));
                if (HWND track = control(kZoomTrackId))
                    SendMessageW(track, TBM_SETPOS, TRUE, zoom_percent_to_track(percent));
                if (percent != g_edit_state.view.zoom / 100 && host.controls_live && edit_image_loaded()) {
                    // Stored in hundredths of a percent: 150 becomes 15000.
                    g_edit_state.view.zoom = percent * 100;
                    update_display_size(g_edit_state.view);
                    update_edit_view();
                }
            }
            return true;
        case kFormatComboId:
        case kBitDepthComboId:
        case kPngFilterId: {
            // The focus codes only switch the accelerators, and only a selection change acts; a
            // selection of -1 means nothing is chosen and is ignored.
            if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS) {
                host.accelerators_suspended = code == CBN_SETFOCUS;
                return true;
            }
            if (code != CBN_SELCHANGE) return true;
            const int selection = int(SendMessageW(control(id), CB_GETCURSEL, 0, 0));
            if (selection < 0) return true;
            if (id == kFormatComboId) {
                // A new format rebuilds the depth list, whose items depend on the format, before
                // the bar is laid out again.
                save.save_format = selection;
                update_bit_depth_list();
            } else if (id == kBitDepthComboId) {
                (void)choose_bit_depth(save.save_format, selection, &save.target_bits, &save.greyscale);
            } else {
                save.png_filter = selection;
            }
            update_save_bar();
            return true;
        }
        case kPngLevelId:
        case kJpegQualityId:
        case kSizeLimitEditId:
        case kGammaEditId:
            if (code == EN_SETFOCUS) {
                host.accelerators_suspended = true;
                // Each field commits its value only when it loses the focus; the text typed in
                // between is not read.
                host.hook_armed = true;
            } else if (code == EN_KILLFOCUS) {
                host.accelerators_suspended = false;
                host.hook_armed = false;
                if (id == kPngLevelId) {
                    // The committed level is written back as a single digit, so the field shows
                    // the stored value.
                    save.png_compression = commit_png_level(field_value(id));
                    set_text(id, std::u16string(1, char16_t(u'0' + save.png_compression)));
                } else if (id == kJpegQualityId || id == kSizeLimitEditId) {
                    // Quality and size limit share this path through a reference to the setting
                    // being committed.
                    int32_t& value = id == kJpegQualityId ? save.jpeg_quality : save.jpeg_size_limit_kb;
                    value = id == kJpegQualityId ? commit_jpeg_quality(field_value(id))
                                                 : commit_size_limit(field_value(id));
                    set_text(id, std::u16string(
                                     reinterpret_cast<const char16_t*>(std::to_wstring(value).c_str())));
                } else {
                    // Gamma text is read up to 7 characters. The field is rewritten only when the
                    // commit replaced what was typed.
                    wchar_t text[8] = {};
                    GetWindowTextW(control(id), text, 8);
                    const GammaCommit commit =
                        commit_gamma(std::u16string(reinterpret_cast<const char16_t*>(text)));
                    save.gamma = commit.gamma;
                    if (commit.replaced) set_text(id, commit.text);
                }
            }
            return true;
        case kSizeLimitBoxId:
            // The auto check box has already toggled itself, so its current state is the new
            // setting.
            save.jpeg_size_limit_on = SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
            update_size_limit_controls();
            return true;
        default: return false;
    }
}
