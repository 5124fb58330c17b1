/*
 * Hosts the edit tools: it keeps the installed tool table in g_edit_window.tools, sends the option
 * bar's messages and its colour boxes' paints and clicks to the open tool through
 * g_edit_state.tool, and provides the services a tool calls. Between create_tool_option_bar and
 * close_tool_option_bar the option bar's procedure is replaced by tool_band_proc, and the saved
 * procedure handles what it passes on. Results reach the image through commit_tool_result, which
 * gives them BMP format data before installing them and pushing a history step, and selections
 * through install_edit_selection, which takes over the mask. After an image change
 * refresh_after_image_change updates the view, bars, title and file list.
 */
#include "imagewin/tool_host.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdlib>

#include "common/stride.h"
#include "common/win/app_messages.h"
#include "common/win/dib_section.h"
#include "imagewin/core/edit_window_rules.h"
#include "imagewin/core/save_settings.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_view.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_file_list.h"
#include "imagewin/save_edit_image.h"
#include "imagewin/undo_history.h"
#include "view/core/view_geometry.h"

namespace {

EditToolTable& table() {
    return g_edit_window.tools;
}

const EditToolOps* open_ops() {
    return edit_tool_ops(g_edit_state.tool.kind);
}

EditBars& bars() {
    return g_edit_window.bars;
}

EditPanes& panes() {
    return g_edit_window.panes;
}

// Nothing happens without a bar; the state goes in the low word of lParam as TB_SETSTATE expects.
void set_state(HWND bar, int id, uint8_t state) {
    if (bar) SendMessageW(bar, TB_SETSTATE, WPARAM(id), MAKELPARAM(state, 0));
}

// A panel control's WM_NOTIFY for the open tool; 0 when no tool takes it.
LRESULT route_edit_tool_notify(const NMHDR* header) {
    const EditToolHost& host = g_edit_state.tool;
    const EditToolOps* ops = open_ops();
    // A missing tool context also answers 0, as does a null header.
    if (!header || !ops || !ops->notify || !host.context) return 0;
    return ops->notify(host.context, header);
}

// The option bar: the open tool's trackbars, notifications and panel commands go to it.
LRESULT CALLBACK tool_band_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_HSCROLL:
            // Trackbar scrolls are swallowed (0) whether or not a routine is set; a routine gets
            // the tool's context and the raw message parameters.
            if (g_edit_state.tool.horizontal_trackbar)
                g_edit_state.tool.horizontal_trackbar(g_edit_state.tool.context, wparam, lparam);
            return 0;
        case WM_VSCROLL:
            if (g_edit_state.tool.vertical_trackbar)
                g_edit_state.tool.vertical_trackbar(g_edit_state.tool.context, wparam, lparam);
            return 0;
        case WM_NOTIFY: return route_edit_tool_notify(reinterpret_cast<const NMHDR*>(lparam));
        case WM_CTLCOLORSTATIC: return edit_bar_static_colour(wparam);
        case WM_COMMAND:
            // Only commands from controls (non-null lParam) go to the bar frame; menu and
            // accelerator commands fall through to the saved procedure.
            if (lparam) {
                SendMessageW(bars().frame, WM_COMMAND, wparam, lparam);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
        // Left and middle presses take the focus and still reach the saved procedure, so buttons
        // keep working; a right press only takes the focus.
        case WM_MBUTTONDOWN: SetFocus(window); break;
        case WM_RBUTTONDOWN: SetFocus(window); return 0;
        default: break;
    }
    // DefWindowProcW stands in once the saved procedure has been cleared.
    return bars().option_bar_proc ? CallWindowProcW(bars().option_bar_proc, window, message, wparam, lparam)
                                  : DefWindowProcW(window, message, wparam, lparam);
}

// The colour box of the open tool was given a new colour in the dialog.
void edit_tool_colour_chosen(HWND box) {
    const EditToolHost& host = g_edit_state.tool;
    InvalidateRect(box, nullptr, FALSE);
    // A tool that asks for its own preview counts the request, so that an apply right after the
    // choice still commits the new colour.
    const EditToolOps* ops = open_ops();
    // A tool with apply_range_colour takes the colour itself, so no kToolRecompute is posted to
    // the worker.
    if (ops && ops->apply_range_colour) {
        ops->apply_range_colour(host.context);
        return;
    }
    const EditToolRow* row = open_edit_tool_row();
    // Otherwise a recompute is posted only when the row asks for it on a colour change and a
    // worker window is registered.
    if (row && row->recompute_on_colour && host.worker_window)
        PostMessageW(host.worker_window, kAppMessage, kToolRecompute, 0);
}

COLORREF colour_of(const uint8_t rgb[3]) {
    return RGB(rgb[0], rgb[1], rgb[2]);
}

// The colour a box shows: the live pick, the open tool's, else the transparent colour.
COLORREF paint_colour_box(HWND box) {
    const EditToolHost& host = g_edit_state.tool;
    // A running pick wins over the tool's colour, even with a tool open.
    if (host.pick_mode) return colour_of(host.picked);
    if (host.kind != kToolNone) {
        const EditToolOps* ops = edit_tool_ops(host.kind);
        // A tool without a colour_box routine shows white.
        return ops && ops->colour_box ? ops->colour_box(host.context, GetDlgCtrlID(box)) : RGB(255, 255, 255);
    }
    uint8_t rgb[3];
    transparent_colour_bytes(g_edit_state.save.transparent_colour, rgb);
    return colour_of(rgb);
}

void on_colour_box_click(HWND box) {
    EditToolHost& host = g_edit_state.tool;
    // With no tool open the box stands for the save settings' transparent colour.
    if (host.kind == kToolNone) {
        uint8_t rgb[3];
        transparent_colour_bytes(g_edit_state.save.transparent_colour, rgb);
        CHOOSECOLORW choose = {};
        choose.lStructSize = sizeof choose;
        choose.hwndOwner = bars().frame;
        choose.rgbResult = colour_of(rgb);
        // The custom colours live in g_edit_window, so they persist from one dialog to the next.
        choose.lpCustColors = g_edit_window.transparent_custom_colours;
        choose.Flags = CC_RGBINIT | CC_FULLOPEN;
        bool chosen = false;
        {
            EditModalScope modal;
            chosen = ChooseColorW(&choose) != FALSE;
        }
        if (!chosen) return;
        // Only the COLORREF's low 24 bits are stored; the transparent choice is then set to 1 and
        // the save bar updated.
        g_edit_state.save.transparent_colour = int32_t(choose.rgbResult & 0xFFFFFF);
        g_edit_state.save_choices.transparent = 1;
        update_save_bar();
        InvalidateRect(box, nullptr, FALSE);
        return;
    }
    const EditToolOps* ops = edit_tool_ops(host.kind);
    if (!ops || !ops->choose_colour) return;
    // Focus moves to the bar frame and the hook stays disarmed while the tool's dialog runs, then
    // is armed again whatever the outcome.
    if (bars().frame) SetFocus(bars().frame);
    host.hook_armed = false;
    bool chosen = false;
    {
        EditModalScope modal;
        chosen = ops->choose_colour(host.context, box);
    }
    host.hook_armed = true;
    if (chosen) edit_tool_colour_chosen(box);
}

}  // namespace

bool register_edit_tool(EditToolTable* tools, const EditToolRow& row, const EditToolOps& ops) {
    // A null table or a row add_edit_tool_row rejects writes nothing; the operations go in under
    // the row's kind only once the row is in.
    if (!tools || !add_edit_tool_row(&tools->rows, row)) return false;
    tools->kinds[row.kind] = ops;
    return true;
}

void register_edit_one_shot(EditToolTable* tools, int32_t command, EditOneShotRoutine routine) {
    // A command with a negative index is ignored, as is a null table.
    const int32_t index = edit_one_shot_index(command);
    if (tools && index >= 0) tools->one_shots[index] = routine;
}

void install_edit_tool_table(const EditToolTable* installed) {
    // Copied, so the caller's table need not outlive the call; null installs an empty table.
    table() = installed ? *installed : EditToolTable{};
}

void register_edit_tool(int32_t kind, const EditToolOps& ops) {
    // A kind without a row in the installed table is ignored.
    if (edit_tool_row(kind)) table().kinds[kind] = ops;
}

void register_edit_one_shot(int32_t command, EditOneShotRoutine routine) {
    register_edit_one_shot(&table(), command, routine);
}

void create_tool_option_bar() {
    // Needs the rebar and builds the bar once: with the bar present a second call does nothing.
    if (!bars().rebar || bars().option_bar) return;
    const EditBarButton buttons[] = {
        {9000, 14, BTNS_BUTTON, 0}, {9001, 15, BTNS_BUTTON, 0}, {kBarSeparatorId, 0, BTNS_SEP, 6}};
    bars().option_bar = create_edit_bar_toolbar(kOptionBandId, 162, 16, buttons, 3, 0);
    if (!bars().option_bar) return;
    // The toolbar's procedure is kept so tool_band_proc can pass messages on and
    // close_tool_option_bar can put it back.
    bars().option_bar_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(bars().option_bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tool_band_proc)));
    add_edit_bar_tips();
}

void close_tool_option_bar() {
    if (!bars().option_bar) return;
    // The save bar goes back into the band first and is shown without activation.
    set_option_band_child(bars().save_bar, L"保存設定");
    ShowWindow(bars().save_bar, SW_SHOWNA);
    // The original procedure is restored before the window goes, and the two buttons' tips are
    // removed from the tip control.
    SetWindowLongPtrW(bars().option_bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(bars().option_bar_proc));
    bars().option_bar_proc = nullptr;
    for (int id : {9000, 9001}) {
        TOOLINFOW info = {};
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.hwnd = bars().option_bar;
        info.uId = UINT_PTR(id);
        if (bars().tips) SendMessageW(bars().tips, TTM_DELTOOLW, 0, LPARAM(&info));
    }
    DestroyWindow(bars().option_bar);
    // Cleared so that a later create_tool_option_bar builds the bar anew.
    bars().option_bar = nullptr;
}

void set_tool_band_child(HWND window, const wchar_t* caption) {
    // The save bar is hidden unless it is the window being put into the band.
    if (bars().save_bar && window != bars().save_bar) ShowWindow(bars().save_bar, SW_HIDE);
    set_option_band_child(window, caption);
}

bool commit_tool_result(LoadedImage& result, bool drop_selection, const char16_t* step_name,
                        bool reset_transparency) {
    const int64_t pixel_bytes =
        row_stride_bytes(result.info.width, result.info.bit_count) * result.info.height;
    result.format = kUndoFormatBmp;
    // Example: with 30000 pixel bytes an 8-bit result gets 54 + 30000 + 1024 = 31078, a 24-bit one
    // 30054.
    result.file_size = uint32_t(54 + pixel_bytes + (result.info.bit_count == 8 ? 1024 : 0));
    // Resolution is zeroed before the result is installed.
    result.info.x_pels_per_meter = 0;
    result.info.y_pels_per_meter = 0;
    // When installing fails nothing further happens: no image info update and no history step.
    if (install_edit_image(result, true, drop_selection) != UndoResult::ok) return false;
    (void)set_current_image_info(result, nullptr, kHistoryLeave, nullptr,
                                 reset_transparency ? kResetTransparency : 0);
    // The image changed whether or not its step could be stored (the box then said so).
    (void)history_push_step(step_name ? step_name : u"");
    return true;
}

const uint8_t* edit_selection_mask() {
    return g_edit_state.selection.selection_mask.get();
}

bool install_edit_selection(uint8_t* mask) {
    EditState& s = g_edit_state;
    // Passing the mask already held changes nothing and must not free it; null while no selection
    // exists reports false.
    if (mask == s.selection.selection_mask.get()) return mask != nullptr;
    // Every other call drops the old selection first, so a rejected mask leaves none.
    drop_edit_selection();
    if (!mask) return false;
    // Only a loaded 24-bit image takes a selection; otherwise the mask is freed here.
    if (!edit_image_loaded() || s.image.bit_count != 24) {
        std::free(mask);
        return false;
    }
    void* pixels = nullptr;
    HBITMAP overlay = create_dib(s.image.width, s.image.height, 24, nullptr, &pixels);
    if (!overlay) {
        std::free(mask);
        show_view_error(s.image_window, kErrorMemory);
        return false;
    }
    // From here the selection owns mask and overlay; a failed refresh releases both through
    // drop_edit_selection.
    s.selection.selection_mask.reset(mask);
    s.selection.selection_overlay.reset(overlay);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = s.image.width;
    header.biHeight = s.image.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    if (!refresh_selection_overlay(header)) {
        drop_edit_selection();
        return false;
    }
    // While the selection is shown, the memory DC holds the overlay in place of the plain bitmap.
    if (s.selection.show_selection && s.memory_dc) SelectObject(s.memory_dc, overlay);
    repaint_view_pane(first_view_pane());
    return true;
}

HGDIOBJ show_tool_result(HBITMAP result) {
    EditToolHost& host = g_edit_state.tool;
    // Without a work DC or a result nothing is selected, null comes back and the flag keeps its
    // value.
    if (!host.work_dc || !result) return nullptr;
    HGDIOBJ previous = SelectObject(host.work_dc, result);
    host.result_present = true;
    return previous;
}

void hide_tool_result(HGDIOBJ previous) {
    EditToolHost& host = g_edit_state.tool;
    // The flag is cleared even when nothing could be selected back.
    if (host.work_dc && previous) SelectObject(host.work_dc, previous);
    host.result_present = false;
}

void set_tool_worker_window(HWND window) {
    g_edit_state.tool.worker_window = window;
}

void set_tool_trackbar_routines(ToolTrackbarRoutine horizontal, ToolTrackbarRoutine vertical) {
    g_edit_state.tool.horizontal_trackbar = horizontal;
    g_edit_state.tool.vertical_trackbar = vertical;
}

void set_edit_pane_mode(int32_t mode) {
    // Stored before the relayout, so the panes and the view-option buttons read the new mode.
    g_edit_state.tool.pane_mode = mode;
    relayout_edit_panes();
    update_view_options_buttons();
}

HWND edited_view_pane() {
    return panes().edited;
}

HWND first_view_pane() {
    return panes().first;
}

void repaint_edited_pane() {
    repaint_view_pane(panes().edited);
}

HDC edited_pane_overlay_dc() {
    return panes().edited_dc.get();
}

HWND tool_option_bar() {
    return edit_bar_control(kOptionBandId);
}

HWND create_tool_colour_box(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    HWND bar = tool_option_bar();
    if (!bar) return nullptr;
    // The control id travels as the child's menu handle; paint_colour_box reads it back with
    // GetDlgCtrlID to ask the tool for that box's colour.
    HWND box = CreateWindowExW(WS_EX_STATICEDGE, L"Pexaron_cbox_class", nullptr, WS_CHILD | WS_VISIBLE, x, y,
                               width, height, bar, reinterpret_cast<HMENU>(INT_PTR(id)),
                               GetModuleHandleW(nullptr), nullptr);
    // Subclassed straight to colour_box_proc without keeping the class procedure.
    if (box) SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(colour_box_proc));
    return box;
}

void enable_edit_main_toolbar(bool enable) {
    if (HWND bar = edit_bar_control(kToolTabBarId)) EnableWindow(bar, enable ? TRUE : FALSE);
}

void set_tool_group_buttons_state(int32_t state) {
    for (int id : {8400, 8410, 8420, 8440}) set_state(bars().tool_tab, id, uint8_t(state));
}

void set_edit_toolbar_button_state(int32_t id, int32_t state) {
    if (HWND bar = edit_bar_control(kToolTabBarId))
        SendMessageW(bar, TB_SETSTATE, WPARAM(id), MAKELPARAM(state, 0));
}

void update_edit_toolbar_states() {
    const EditCommandContext c = current_edit_command_context();
    const bool image = c.has_image;
    const uint8_t on = kButtonEnabled, off = kButtonGreyed;
    set_state(bars().tool_tab, 8000, image ? on : off);
    set_state(bars().tool_tab, 8031, image ? on : off);
    // 8401 needs a step before the current one, 8402 one after it: with 3 steps and current 2, 2 +
    // 1 < 3 fails and 8402 greys; with current 1 it is enabled.
    set_state(bars().tool_tab, 8401, image && c.history_current > 0 ? on : off);
    set_state(bars().tool_tab, 8402, image && c.history_current + 1 < c.history_count ? on : off);
    // The tool-group buttons are left alone while a tool is open.
    if (g_edit_state.tool.kind == kToolNone) set_tool_group_buttons_state(image ? on : off);
}

bool start_tool_colour_pick() {
    EditToolHost& host = g_edit_state.tool;
    const EditToolRow* row = open_edit_tool_row();
    // Refuses when the open tool's row does not pick colours, when a pick already runs, or when no
    // image is loaded.
    if (host.kind != kToolNone && !(row && row->colour_pick)) return false;
    if (host.pick_mode || !edit_image_loaded()) return false;
    EditState& s = g_edit_state;
    host.pick_mode = true;
    host.accelerators_suspended = true;
    host.hook_armed = true;
    // The pane mode in force is kept for the pick's end, with accelerators suspended and the hook
    // armed meanwhile.
    host.pick_return_mode = host.pane_mode;
    // The pick reads the plain image, never the selection's highlighted copy.
    if (s.selection.selection_overlay.valid() && s.bitmap && s.memory_dc) SelectObject(s.memory_dc, s.bitmap);
    // Changing the mode relays out the panes; already in first-only mode, the first pane is
    // repainted directly to show the plain image.
    if (host.pane_mode != kEditPaneFirstOnly)
        set_edit_pane_mode(kEditPaneFirstOnly);
    else
        repaint_view_pane(first_view_pane());
    // Capture lets the first pane receive mouse messages from outside itself.
    if (HWND first = first_view_pane()) SetCapture(first);
    SetCursor(LoadCursorW(nullptr, IDC_CROSS));
    return true;
}

void draw_brush_outline() {
    draw_brush_outline_on(edited_pane_overlay_dc());
}

void draw_brush_outline_on(HDC dc) {
    const RECT& r = g_edit_state.tool.brush_outline;
    // An empty or inverted rectangle draws nothing.
    if (!dc || r.right <= r.left || r.bottom <= r.top) return;
    // The null brush leaves the inside untouched and R2_NOT inverts the pixels under the outline;
    // the DC's brush and mix mode are put back after.
    const HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int previous_mode = SetROP2(dc, R2_NOT);
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    SetROP2(dc, previous_mode);
    SelectObject(dc, brush);
}

void refresh_after_image_change(bool reset_zoom) {
    // Refits the view first, then drops the save preview and updates the zoom display, lists,
    // toolbars, save bar, title and folder list in turn.
    refit_edit_view(reset_zoom);
    discard_save_preview();
    show_zoom_in_edit();
    update_format_list();
    update_bit_depth_list();
    update_edit_toolbar_states();
    update_view_options_buttons();
    update_save_bar();
    update_image_window_title();
    sync_image_folder_list();
}

void set_zoom_controls_enabled(bool enable, UINT scroll_arrow_flags) {
    for (HWND window : {edit_bar_control(kZoomBarId), edit_bar_control(kZoomTrackId),
                        edit_bar_control(kZoomEditId), edit_bar_control(kZoomUpDownId)})
        if (window) EnableWindow(window, enable ? TRUE : FALSE);
    // With `enable` every scroll arrow is enabled; otherwise `scroll_arrow_flags` decides which
    // are disabled.
    if (HWND pane = edited_view_pane())
        EnableScrollBar(pane, SB_BOTH, enable ? ESB_ENABLE_BOTH : scroll_arrow_flags);
}

LRESULT CALLBACK colour_box_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            // A brush is made on each paint from paint_colour_box and deleted after the fill.
            HBRUSH brush = CreateSolidBrush(paint_colour_box(window));
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            EndPaint(window, &ps);
            return 0;
        }
        // A left click runs the colour choice and is not passed on.
        case WM_LBUTTONDOWN: on_colour_box_click(window); return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}
