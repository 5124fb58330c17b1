/*
 * Adds the resize tool, which picks a new pixel size on a panel and resamples only when applied.
 * The width and height fields hold the working values. Each EN_UPDATE passes through
 * on_size_field, which clamps the value into target_width or target_height, makes the other side
 * follow the aspect ratio unless the ignore-aspect box is checked, and moves the percent trackbar.
 * The trackbar and the preset combo act only by writing those fields, so each of their changes
 * ends in on_size_field. g_edit_state.tool.panel_ready is cleared around control writes made by
 * the code itself, so the notifications they raise are ignored.
 */
#include "tools/resize_tool.h"

#include <commctrl.h>

#include <new>

#include "common/win/wide_text.h"
#include "shell/shell_helpers.h"
#include "tools/core/tool_texts.h"
#include "tools/transform_frame.h"

namespace {

// The host gets this struct's own address, not a base subobject; the targets hold the clamped
// sizes, and the limits come from resize_limit at start.
struct ResizeTool {
    TransformToolContext head;
    ResizeSettings settings;
    int32_t target_width = 0;
    int32_t target_height = 0;
    int32_t width_limit = 0;
    int32_t height_limit = 0;
};

// True only when box 1130 exists and is checked.
bool ignore_aspect() {
    HWND box = panel_item(1130);
    return box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void set_field(int id, int32_t value) {
    SetDlgItemInt(tool_option_bar(), id, static_cast<UINT>(value), FALSE);
}

// Empty or unreadable text gives 0, which on_size_field clamps to 1.
int32_t field_value(int id) {
    BOOL ok = FALSE;
    const int v = static_cast<int>(GetDlgItemInt(tool_option_bar(), id, &ok, TRUE));
    return ok ? v : 0;
}

void set_track(int32_t percent) {
    const bool live = g_edit_state.tool.panel_ready;
    // With panel_ready false, resize_tool_on_trackbar ignores what TBM_SETPOS raises; the previous
    // value is restored rather than set to true.
    g_edit_state.tool.panel_ready = false;
    if (HWND track = panel_item(1100)) SendMessageW(track, TBM_SETPOS, TRUE, percent);
    g_edit_state.tool.panel_ready = live;
}

// EN_UPDATE of 1111 (width) or 1121 (height).
void on_size_field(ResizeTool* t, bool width_field) {
    const EditImageDescription& image = g_edit_state.image;
    int32_t v = field_value(width_field ? 1111 : 1121);
    int32_t& target = width_field ? t->target_width : t->target_height;
    // Returns at once when the text already matches the target. This ends the follow write to the
    // other field without a loop, because that field's target is stored before set_field raises
    // its EN_UPDATE.
    if (v == target) return;
    const int32_t limit = width_field ? t->width_limit : t->height_limit;
    // With a limit of 4000, typing 5000 stores 4000; the text keeps 5000 until EN_KILLFOCUS writes
    // the target back.
    v = v < 1 ? 1 : v > limit ? limit : v;
    target = v;
    if (ignore_aspect()) return;
    const int32_t this_size = width_field ? image.width : image.height;
    const int32_t other_size = width_field ? image.height : image.width;
    int32_t& other = width_field ? t->target_height : t->target_width;
    const int32_t other_value =
        resize_follow(v, this_size, other_size, width_field ? t->height_limit : t->width_limit);
    if (other_value != other) {
        other = other_value;
        set_field(width_field ? 1121 : 1111, other_value);
    }
    // The trackbar shows the typed side as a percent of the image's side.
    set_track(resize_percent(v, this_size));
}

void resize_tool_on_trackbar(void* context, WPARAM wparam, LPARAM lparam) {
    auto* t = static_cast<ResizeTool*>(context);
    if (!t || !g_edit_state.tool.panel_ready) return;
    HWND track = reinterpret_cast<HWND>(lparam);
    if (!track || GetDlgCtrlID(track) != 1100) return;
    const int code = LOWORD(wparam);
    // Only thumb moves and TB_ENDTRACK count; line and page steps are ignored.
    if (code != TB_THUMBPOSITION && code != TB_THUMBTRACK && code != TB_ENDTRACK) return;
    const int32_t p = static_cast<int32_t>(SendMessageW(track, TBM_GETPOS, 0, 0));
    const EditImageDescription& image = g_edit_state.image;
    // Both fields get the same percent of the image, and their EN_UPDATE passes through
    // on_size_field store the targets.
    set_field(1111, resize_from_percent(image.width, p));
    set_field(1121, resize_from_percent(image.height, p));
}

void resize_tool_build_panel(ResizeTool* t) {
    // panel_ready stays false until every control exists, so notifications from creating and
    // setting them are not handled.
    g_edit_state.tool.panel_ready = false;
    create_tool_option_bar();
    const EditImageDescription& image = g_edit_state.image;
    HWND track = panel_control(TRACKBAR_CLASSW, L"", TBS_FIXEDLENGTH | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP,
                               58, 1, 220, 21, 1100, WS_EX_STATICEDGE);
    SendMessageW(track, TBM_SETTHUMBLENGTH, 14, 0);
    // Trackbar 1..200 percent starting at 100; the up-downs allow 1 to twice each image side, and
    // EM_SETLIMITTEXT keeps entries to five characters.
    SendMessageW(track, TBM_SETRANGE, FALSE, MAKELONG(1, 200));
    SendMessageW(track, TBM_SETPAGESIZE, 0, 10);
    SendMessageW(track, TBM_SETPOS, TRUE, 100);
    const struct {
        int label_id, label_x, label_w, edit_id, edit_x, updown_id, value, limit;
        const wchar_t* label;
    } fields[] = {{1110, 286, 12, 1111, 299, 1112, image.width, 2 * image.width, L"W"},
                  {1120, 364, 11, 1121, 376, 1122, image.height, 2 * image.height, L"H"}};
    for (const auto& f : fields) {
        panel_control(L"STATIC", f.label, 0, f.label_x, 5, f.label_w, 12, f.label_id);
        HWND edit = panel_control(L"EDIT", L"", ES_NUMBER | ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP, f.edit_x,
                                  2, 55, 18, f.edit_id, WS_EX_CLIENTEDGE);
        SendMessageW(edit, EM_SETLIMITTEXT, 5, 0);
        HWND updown = panel_control(UPDOWN_CLASSW, L"",
                                    UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0,
                                    0, 0, f.updown_id);
        SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
        SendMessageW(updown, UDM_SETRANGE32, 1, f.limit);
        SendMessageW(updown, UDM_SETPOS32, 0, f.value);
    }
    panel_control(L"BUTTON", wide(kResizeIgnoreAspect), BS_AUTOCHECKBOX | WS_TABSTOP, 447, 3, 82, 16, 1130);
    HWND combo =
        panel_control(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 549, 1, 90, 400, 1140);
    SendMessageW(combo, CB_SETEXTENDEDUI, TRUE, 0);
    PresetDialogRole role;
    role.presets = &t->settings.presets;
    fill_preset_combo(combo, role);
    // Item 0 stays selected; on_preset_chosen selects it again after each choice.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    set_tool_band_child(tool_option_bar(), wide(kResizeStep));
    g_edit_state.tool.panel_ready = true;
}

void on_preset_chosen(ResizeTool* t, HWND combo) {
    const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Item 9 or no selection opens the preset dialog; when run_preset_dialog returns 0, the
    // function returns before item 0 is selected again.
    if (item == 9 || item == CB_ERR) {
        PresetDialogRole role;
        role.presets = &t->settings.presets;
        role.combo = combo;
        if (run_preset_dialog(&role) == 0) return;
    } else if (item >= 1 && item <= kPresetCount) {
        // The preset arrays are indexed by the combo item itself.
        const int32_t w = t->settings.presets.widths[item], h = t->settings.presets.heights[item];
        HWND box = panel_item(1130);
        HWND track = panel_item(1100);
        // Both sides set: aspect ignored, trackbar disabled, both fields written. One side set:
        // aspect kept, so writing that field makes the other follow. Both zero: nothing changes.
        if (w > 0 && h > 0) {
            SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
            EnableWindow(track, FALSE);
            set_field(1111, w);
            set_field(1121, h);
        } else if (w > 0 || h > 0) {
            SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
            EnableWindow(track, TRUE);
            set_field(w > 0 ? 1111 : 1121, w > 0 ? w : h);
        }
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    if (g_edit_state.image_window) SetFocus(g_edit_state.image_window);
}

void* resize_tool_create() {
    auto* t = new (std::nothrow) ResizeTool;
    if (!t) return nullptr;
    (void)transform_tool_begin(&t->head);
    read_tool_settings(kResizeSlots, &t->settings);
    // The trackbar routine stays installed until resize_tool_destroy clears it.
    set_tool_trackbar_routines(resize_tool_on_trackbar, nullptr);
    return t;
}

bool resize_tool_start(void* context, int32_t) {
    auto* t = static_cast<ResizeTool*>(context);
    if (!t->head.pair) {
        show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        return false;
    }
    // Each start begins from the current image size and takes its limits from it.
    t->target_width = g_edit_state.image.width;
    t->target_height = g_edit_state.image.height;
    t->width_limit = resize_limit(g_edit_state.image.width);
    t->height_limit = resize_limit(g_edit_state.image.height);
    resize_tool_build_panel(t);
    return true;
}

bool resize_tool_finish(void* context, bool apply) {
    auto* t = static_cast<ResizeTool*>(context);
    const EditImageDescription& image = g_edit_state.image;
    // Cancelling or an unchanged size applies nothing and returns false.
    if (!apply || (t->target_width == image.width && t->target_height == image.height)) return false;
    HWND owner = g_edit_state.image_window;
    if (!transform_tool_prepare_source(&t->head)) {
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    LoadedImage result;
    // The result is 24 bits per pixel, whatever the source depth.
    HBITMAP bitmap = create_result_dib(t->target_width, t->target_height, 24, &result);
    if (!bitmap) {
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    DibPair pair{image.width, image.height, t->head.source, result.pixels};
    if (!resize_pixels(pair, t->target_width, t->target_height)) {
        // The DIB made above is deleted on each failure after it exists.
        DeleteObject(bitmap);
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    // A result that cannot go in has had its own box (the history's).
    if (!install_transformed_image(result, kResizeStep)) {
        DeleteObject(bitmap);
        return false;
    }
    return true;
}

void resize_tool_destroy(void* context) {
    auto* t = static_cast<ResizeTool*>(context);
    (void)write_tool_settings(kResizeSlots, t->settings);
    set_tool_trackbar_routines(nullptr, nullptr);
    transform_tool_release(&t->head);
    delete t;
}

void resize_tool_on_command(void* context, WPARAM wparam, HWND control) {
    auto* t = static_cast<ResizeTool*>(context);
    if (!g_edit_state.tool.panel_ready) return;
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    switch (id) {
        case 1111:
        case 1121:
            if (code == EN_SETFOCUS) {
                // While a size field has focus, accelerators are suspended and the IME is off, so
                // typed digits reach the field.
                g_edit_state.tool.accelerators_suspended = true;
                turn_ime_off(g_edit_state.image_window);
            } else if (code == EN_KILLFOCUS) {
                g_edit_state.tool.accelerators_suspended = false;
                // The stored target is written back with panel_ready false, replacing what was
                // typed with the clamped value without its EN_UPDATE reaching on_size_field.
                g_edit_state.tool.panel_ready = false;
                set_field(id, id == 1111 ? t->target_width : t->target_height);
                g_edit_state.tool.panel_ready = true;
            } else if (code == EN_UPDATE) {
                on_size_field(t, id == 1111);
            }
            break;
        case 1130:
            // The trackbar scales both sides by one percent, so it is disabled while the aspect
            // ratio is ignored.
            if (code == BN_CLICKED) EnableWindow(panel_item(1100), ignore_aspect() ? FALSE : TRUE);
            break;
        case 1140:
            if (code == CBN_SETFOCUS) g_edit_state.tool.accelerators_suspended = true;
            if (code == CBN_KILLFOCUS) g_edit_state.tool.accelerators_suspended = false;
            // The choice is taken when the list closes, from the combo handle passed in control.
            if (code == CBN_CLOSEUP) on_preset_chosen(t, control);
            break;
        default: break;
    }
}

}  // namespace

void register_resize_tool(EditToolTable* tools) {
    static const EditPanelIdRange kPanel[] = {
        {1111, 1111, false}, {1121, 1121, false}, {1130, 1130, false}, {1140, 1140, false}};
    EditToolRow row(kToolResize, kCmdResizeTool, u"リサイズ(&Z)...", {kCmdToolGroupTransform, 20, false},
                    kPanel);
    // No preview: the first view shows the image, and only applying resamples it.
    row.pane_mode = kEditPaneFirstOnly;
    row.resets_zoom = true;
    row.finish_on_cancel = false;
    EditToolOps ops;
    ops.create = resize_tool_create;
    ops.start = resize_tool_start;
    ops.finish = resize_tool_finish;
    ops.destroy = resize_tool_destroy;
    ops.command = resize_tool_on_command;
    (void)register_edit_tool(tools, row, ops);
}
