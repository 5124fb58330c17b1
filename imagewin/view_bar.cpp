/*
 * Builds and runs the bar that drops over the top of the single view: a child bar window, a
 * toolbar inside it, a static title field inside the toolbar, and two tooltip windows, all
 * recorded in g_edit_state.single. Button clicks reach the bar window's sink, which forwards the
 * command id to the routine the view gave to create_view_bar. The toolbar is subclassed so that a
 * double click on the title field toggles full screen and right clicks are swallowed.
 * create_view_bar must run first; the other calls do nothing without a toolbar. destroy_view_bar
 * puts the toolbar's own procedure back before destroying the windows.
 */
#include "imagewin/view_bar.h"

#include <windows.h>
#include <commctrl.h>

#include "imagewin/core/single_view_rules.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_window_keys.h"
#include "shell/main_menus.h"
#include "shell/shell_state.h"
#include "view/core/view_geometry.h"
#include "view/win/view_windows.h"

namespace {

// Child window ids. The notify handler recognises the toolbar by kToolbarId.
constexpr int kBarId = 700;
constexpr int kToolbarId = 701;
constexpr int kTitleId = 702;
constexpr int kBarHeight = 28;
constexpr int kBitmapResource = 161;
constexpr int kBitmapImages = 25;
// Ids for entries that run no command, so TB_GETRECT, TB_SETBUTTONINFOW and TB_HIDEBUTTON can
// address the separators and the spacer by id.
constexpr int kSeparator = 9910;
constexpr int kFullScreenSeparator = 9911;
constexpr int kSpacer = 9912;
// These start hidden and are shown only by show_full_screen_bar_buttons.
constexpr int kFullScreenOnly[] = {kSpacer, kFullScreenSeparator, kCmdMinimise, kCmdFullScreen,
                                   kCmdCloseView};

struct BarButton {
    int id;
    int image;  // -1: a separator
};
// Toolbar order. Image indexes point into the strip added from kBitmapResource. The spacer's width
// is set in full screen, and the title field is placed over it.
constexpr BarButton kButtons[] = {
    {kCmdFileList, 0},  {kSeparator, -1},       {kCmdTurnLeft, 1},       {kCmdTurnRight, 2},
    {kSeparator, -1},   {kCmdZoomFit, 3},       {kCmdZoomActualSize, 4}, {kCmdZoomIn, 5},
    {kCmdZoomOut, 6},   {kSeparator, -1},       {kCmdFirstFile, 7},      {kCmdPreviousFile, 8},
    {kCmdNextFile, 9},  {kCmdLastFile, 10},     {kSeparator, -1},        {kCmdSlideShow, 11},
    {kSeparator, -1},   {kCmdToEditWindow, 12}, {kSpacer, -1},           {kFullScreenSeparator, -1},
    {kCmdMinimise, 13}, {kCmdFullScreen, 14},   {kCmdCloseView, 15},
};

// The view's dispatcher while the bar exists: the bar sits below the view and calls nothing of
// it but this.
ViewBarCommandRoutine g_view_command = nullptr;

void run_view_command(int32_t id) {
    // Clicks that arrive after destroy_view_bar find no routine and are dropped.
    if (g_view_command) g_view_command(id);
}

void bar_command(HWND, WPARAM wparam, LPARAM) {
    // The toolbar's WM_COMMAND carries the button id in the low word of wparam.
    run_view_command(LOWORD(wparam));
}

LRESULT view_bar_on_notify(HWND, NMHDR* header) {
    // Only notifications from the toolbar are handled; any other sender gets 0.
    if (!header || header->idFrom != UINT_PTR(kToolbarId)) return 0;
    switch (header->code) {
        case NM_LDOWN:
        case NM_RDOWN:
            // A press on the toolbar hands focus back to the image window; returning 0 still lets
            // the toolbar process the click.
            if (g_edit_state.image_window) SetFocus(g_edit_state.image_window);
            return 0;
        case NM_CUSTOMDRAW: {
            auto* draw = reinterpret_cast<NMTBCUSTOMDRAW*>(header);
            // Asking for per-item notifications lets draw_menubar_button paint each button at its
            // item prepaint stage.
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return draw_menubar_button(draw);
            return 0;
        }
        default: return 0;
    }
}

// The title field leaves its clicks to the toolbar: a double click on it toggles full screen, as
// one on the framed window's caption does.
LRESULT CALLBACK view_toolbar_subclass_proc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) noexcept {
    const SingleViewState& v = g_edit_state.single;
    switch (message) {
        case WM_RBUTTONDOWN:
        // Right clicks are swallowed before the toolbar sees them.
        case WM_RBUTTONDBLCLK: return 0;
        case WM_LBUTTONDBLCLK:
            if (v.bar_title && IsWindowVisible(v.bar_title)) {
                RECT title;
                GetWindowRect(v.bar_title, &title);
                // The title's screen rectangle is mapped into toolbar client coordinates, which is
                // the space of the click in lparam; the RECT is mapped as its two corner points.
                MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&title), 2);
                // The short casts keep negative coordinates negative.
                const POINT p = {short(LOWORD(lparam)), short(HIWORD(lparam))};
                if (PtInRect(&title, p)) {
                    run_view_command(kCmdFullScreen);
                    return 0;
                }
            }
            break;
        default: break;
    }
    // Until the subclass has recorded the toolbar's own procedure, messages fall back to
    // DefWindowProcW.
    if (!v.toolbar_proc) return DefWindowProcW(window, message, wparam, lparam);
    return CallWindowProcW(v.toolbar_proc, window, message, wparam, lparam);
}

// Passed to the bar window as its creation data.
const ViewBarSink kSink = {bar_command, view_bar_on_notify};

bool is_full_screen_only(int id) {
    for (int only : kFullScreenOnly)
        if (only == id) return true;
    return false;
}

HWND make_tooltip(HWND owner) {
    HWND tip =
        CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, g_shell.instance, nullptr);
    if (!tip) return nullptr;
    // Tips appear after 300 ms on a white background.
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
    SendMessageW(tip, TTM_SETTIPBKCOLOR, RGB(255, 255, 255), 0);
    return tip;
}

}  // namespace

bool create_view_bar(ViewBarCommandRoutine command) {
    EditState& s = g_edit_state;
    SingleViewState& v = s.single;
    HWND view = s.image_window;
    // An existing bar counts as success with nothing changed; with no image window there is
    // nothing to attach to, so the call fails.
    if (!view || v.bar) return v.bar != nullptr;
    g_view_command = command;
    RECT client;
    GetClientRect(view, &client);
    // The bar sits at -2,-2 and is 4 px wider than the client area, so its dialog frame falls
    // outside the view. It is created without WS_VISIBLE, so it starts hidden.
    v.bar = CreateWindowExW(0, kViewBarClassName, nullptr,
                            WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DLGFRAME, -2, -2,
                            client.right + 4, kBarHeight, view, reinterpret_cast<HMENU>(INT_PTR(kBarId)),
                            g_shell.instance, const_cast<ViewBarSink*>(&kSink));
    if (!v.bar) return false;
    v.toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, 0x56000840, 0, 0, 0, 0, v.bar,
                                reinterpret_cast<HMENU>(INT_PTR(kToolbarId)), g_shell.instance, nullptr);
    // If the toolbar fails, v.bar is left set; destroy_view_bar removes it.
    if (!v.toolbar) return false;
    // The structure size must be sent before any buttons are added.
    SendMessageW(v.toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(v.toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 16));
    TBADDBITMAP bitmap = {g_shell.instance, UINT_PTR(kBitmapResource)};
    SendMessageW(v.toolbar, TB_ADDBITMAP, kBitmapImages, reinterpret_cast<LPARAM>(&bitmap));
    SendMessageW(v.toolbar, TB_SETINDENT, 1, 0);
    TBBUTTON buttons[sizeof kButtons / sizeof kButtons[0]] = {};
    int count = 0;
    for (const BarButton& b : kButtons) {
        TBBUTTON& t = buttons[count++];
        t.idCommand = b.id;
        // Separators take image 0, which they never show.
        t.iBitmap = b.image < 0 ? 0 : b.image;
        t.fsStyle = BYTE(b.image < 0 ? BTNS_SEP : BTNS_BUTTON);
        // Every button starts enabled; the full-screen-only ones also start hidden.
        t.fsState = BYTE(TBSTATE_ENABLED | (is_full_screen_only(b.id) ? TBSTATE_HIDDEN : 0));
    }
    SendMessageW(v.toolbar, TB_ADDBUTTONSW, WPARAM(count), reinterpret_cast<LPARAM>(buttons));
    // The title field is a child of the toolbar, so it moves with the toolbar; it stays hidden
    // until full screen.
    v.bar_title = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, v.toolbar,
                                  reinterpret_cast<HMENU>(INT_PTR(kTitleId)), g_shell.instance, nullptr);
    if (v.bar_title && g_shell.ui_font.get())
        SendMessageW(v.bar_title, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    // Both tooltip windows are owned by the image window; only the first is filled and attached to
    // the toolbar here.
    v.tooltips[0] = make_tooltip(view);
    v.tooltips[1] = make_tooltip(view);
    const ImageBarTips tips{v.toolbar, kSingleViewBarCommands,
                            int(sizeof kSingleViewBarCommands / sizeof kSingleViewBarCommands[0])};
    update_bar_tooltips(v.tooltips[0], tips, TTM_ADDTOOLW);
    if (v.tooltips[0]) SendMessageW(v.toolbar, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(v.tooltips[0]), 0);
    set_image_window_bars(v.tooltips[0], &tips, 1);
    // The toolbar's own procedure is saved, so the subclass can chain to it and destroy_view_bar
    // can put it back.
    v.toolbar_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(v.toolbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(view_toolbar_subclass_proc)));
    return true;
}

void destroy_view_bar() {
    SingleViewState& v = g_edit_state.single;
    // The image window drops its reference to the bars before the tooltips are destroyed.
    set_image_window_bars(nullptr, nullptr, 0);
    // The procedure goes back before the window is destroyed, so no message reaches the subclass
    // after the state is cleared.
    if (v.toolbar && v.toolbar_proc)
        SetWindowLongPtrW(v.toolbar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(v.toolbar_proc));
    v.toolbar_proc = nullptr;
    for (HWND& tip : v.tooltips) {
        if (tip) DestroyWindow(tip);
        tip = nullptr;
    }
    // Destroying the bar also destroys its child windows, the toolbar and the title field, so
    // their handles are only cleared.
    if (v.bar) DestroyWindow(v.bar);
    v.bar = nullptr;
    v.toolbar = nullptr;
    v.bar_title = nullptr;
    v.bar_shown = false;
    g_view_command = nullptr;
}

void update_view_bar_buttons(const ViewCommandContext& context) {
    const SingleViewState& v = g_edit_state.single;
    if (!v.toolbar) return;
    for (uint16_t id : kViewBarStateCommands) {
        // A button is enabled only when both the view's command state and the image allow it.
        // Otherwise it is set indeterminate, not disabled.
        const bool enabled = view_command_state(id, context).enabled && image_command_available(id);
        SendMessageW(v.toolbar, TB_SETSTATE, id,
                     MAKELPARAM(enabled ? TBSTATE_ENABLED : TBSTATE_INDETERMINATE, 0));
    }
}

void show_full_screen_bar_buttons(bool show, int32_t monitor_width) {
    const SingleViewState& v = g_edit_state.single;
    if (!v.toolbar) return;
    for (int id : kFullScreenOnly)
        SendMessageW(v.toolbar, TB_HIDEBUTTON, WPARAM(id), MAKELPARAM(show ? FALSE : TRUE, 0));
    if (!show) {
        if (v.bar_title) ShowWindow(v.bar_title, SW_HIDE);
        return;
    }
    RECT separator = {}, edit_button = {};
    SendMessageW(v.toolbar, TB_GETRECT, kFullScreenSeparator, reinterpret_cast<LPARAM>(&separator));
    SendMessageW(v.toolbar, TB_GETRECT, kCmdToEditWindow, reinterpret_cast<LPARAM>(&edit_button));
    const FullScreenBarLayout layout =
        full_screen_bar_layout(monitor_width, edit_button.right, edit_button.right - edit_button.left,
                               separator.right - separator.left);
    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_SIZE;
    // Only the size is set, through TBIF_SIZE. The width is cut to a WORD as the structure
    // requires.
    info.cx = WORD(layout.spacer_width);
    SendMessageW(v.toolbar, TB_SETBUTTONINFOW, kSpacer, reinterpret_cast<LPARAM>(&info));
    if (!v.bar_title) return;
    RECT spacer = {};
    SendMessageW(v.toolbar, TB_GETRECT, kSpacer, reinterpret_cast<LPARAM>(&spacer));
    // The title is 15 px high and centred vertically in the spacer. For example, a spacer 22 px
    // high puts it 3 px below the spacer's top.
    SetWindowPos(v.bar_title, nullptr, spacer.left + 1, spacer.top + (spacer.bottom - spacer.top - 15) / 2,
                 layout.title_width, 15, SWP_NOZORDER | SWP_NOACTIVATE);
    wchar_t title[512] = {};
    // The title copies the image window's caption, truncated to 511 characters.
    GetWindowTextW(g_edit_state.image_window, title, 512);
    SetWindowTextW(v.bar_title, title);
    ShowWindow(v.bar_title, SW_SHOWNA);
}

void set_view_bar_title(const wchar_t* title) {
    const SingleViewState& v = g_edit_state.single;
    // A null title clears the field.
    if (v.bar_title) SetWindowTextW(v.bar_title, title ? title : L"");
}
