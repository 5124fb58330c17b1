/*
 * Adds the partial correction brush, whose eight modes share one brush. Each mode takes a dab
 * kernel from a masked or plain table and a level from correction_level with the mode's stored
 * strength. correction_create allocates the gamma and HSL tables and loads the settings.
 * correction_start refuses to run if either allocation failed; otherwise it builds the gamma, HSL,
 * divide-by-nine and luma tables, publishes pointers to them in g_brush_state and builds the
 * panel. apply_mode is where a mode change takes effect, from the panel build and from mode radio
 * clicks. correction_destroy clears the published pointers before freeing the tool.
 */
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <new>

#include "common/win/wide_text.h"
#include "tools/brush_frame.h"
#include "tools/core/tool_texts.h"
#include "tools/tool_framework.h"

namespace {

constexpr int kFirstModeButton = 2200;
constexpr int kSizeEdit = 2211;
constexpr int kSizeUpDown = 2212;
constexpr int kStrengthLabel = 2220;
constexpr int kStrengthEdit = 2221;
constexpr int kStrengthUpDown = 2222;

constexpr ToolNumberField kSizeField = {kSizeEdit, kSizeUpDown, 0, kBrushSizeLow, kBrushSizeHigh};

// The dab kernels of the eight modes, with and without a selection mask.
constexpr BrushDabRoutine kMaskedDabs[kCorrectionModeCount] = {
    brush_tone_masked,    brush_tone_masked, brush_saturation_masked, brush_saturation_masked,
    brush_sharpen_masked, brush_blur_masked, brush_denoise_masked,    brush_red_eye_masked};
// Both tables are indexed by settings.mode, so their order must match the mode buttons; modes 0
// and 1 share the tone kernel and modes 2 and 3 the saturation kernel, and they can differ only
// through the level correction_level gives each mode.
constexpr BrushDabRoutine kPlainDabs[kCorrectionModeCount] = {
    brush_tone,    brush_tone, brush_saturation, brush_saturation,
    brush_sharpen, brush_blur, brush_denoise,    brush_red_eye};

struct ModeButton {
    int x;
    int width;
};
// Left edge and width of each mode button, in the same mode order.
constexpr ModeButton kModeButtons[kCorrectionModeCount] = {{58, 46},  {106, 37}, {145, 52}, {199, 38},
                                                           {239, 57}, {298, 49}, {349, 72}, {423, 72}};

struct CorrectionTool : BrushToolContext {
    CorrectionSettings settings;
    std::unique_ptr<uint8_t[]> gamma;
    std::unique_ptr<HslTables> hsl;
    Div9Table div9 = {};
    GreyTables256 luma = {};
};

CorrectionTool* of(void* context) {
    return static_cast<CorrectionTool*>(static_cast<BrushToolContext*>(context));
}

// Modes that store no strength get 1.
int32_t mode_strength(CorrectionTool* t) {
    const int32_t* s = correction_strength(&t->settings, t->settings.mode);
    return s ? *s : 1;
}

// The kernel, its level and the strength controls follow the current mode.
void apply_mode(CorrectionTool* t) {
    const int32_t mode = t->settings.mode;
    t->dab = edit_selection_mask() ? kMaskedDabs[mode] : kPlainDabs[mode];
    g_brush_state.level = correction_level(mode, mode_strength(t));
    const bool has = correction_mode_has_strength(mode);
    if (has) {
        ToolPanelQuiet quiet;
        // The strength field shows each mode's own stored value, so switching modes swaps the
        // value shown.
        SendMessageW(tool_panel_item(kStrengthUpDown), UDM_SETPOS32, 0, mode_strength(t));
        SetDlgItemInt(tool_option_bar(), kStrengthEdit, UINT(mode_strength(t)), FALSE);
    }
    // The strength label, field and up-down are disabled for modes without a strength.
    for (int id : {kStrengthLabel, kStrengthEdit, kStrengthUpDown})
        if (HWND c = tool_panel_item(id)) EnableWindow(c, has ? TRUE : FALSE);
}

void* correction_create() {
    auto* t = new (std::nothrow) CorrectionTool;
    if (!t) return nullptr;
    // Failed allocations leave the pointers empty; creation still succeeds, and correction_start
    // reports the error.
    t->gamma.reset(new (std::nothrow) uint8_t[kGammaCurvesSize]);
    t->hsl.reset(new (std::nothrow) HslTables);
    brush_tool_init(t);
    read_tool_settings(kCorrectionSlots, &t->settings);
    t->brush_size = t->settings.brush_size;
    return static_cast<BrushToolContext*>(t);
}

void build_panel(CorrectionTool* t) {
    HWND bar = begin_tool_panel();
    if (!bar) return;
    for (int mode = 0; mode < kCorrectionModeCount; ++mode)
        tool_panel_control(L"BUTTON", wide(kCorrectionModeLabels[mode]),
                           BS_AUTORADIOBUTTON | (mode == 0 ? WS_GROUP : 0), 0, kModeButtons[mode].x, 3,
                           kModeButtons[mode].width, 16, kFirstModeButton + mode);
    // Checks the saved mode's button among the eight radio buttons.
    CheckRadioButton(bar, kFirstModeButton, kFirstModeButton + kCorrectionModeCount - 1,
                     kFirstModeButton + t->settings.mode);
    tool_panel_control(L"STATIC", wide(kBrushSizeLabel), 0, 0, 515, 5, 32, 12, 2210);
    create_tool_number_field(kSizeField, 548, 2, 3, t->brush_size);
    tool_panel_control(L"STATIC", wide(kCorrectionStrengthLabel), 0, 0, 618, 5, 24, 12, kStrengthLabel);
    // The strength field starts at 1 over 1..100; apply_mode then loads the current mode's value
    // and enables or disables the controls.
    create_tool_number_field(ToolNumberField{kStrengthEdit, kStrengthUpDown, 0, 1, 100}, 643, 2, 3, 1);
    // apply_mode writes to the controls by ID, so it runs only after they all exist.
    apply_mode(t);
    finish_tool_panel(nullptr, wide(kCorrectionCaption));
}

bool correction_start(void* context, int32_t) {
    CorrectionTool* t = of(context);
    if (!t->gamma || !t->hsl) {
        show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        return false;
    }
    if (!brush_tool_start(t)) return false;
    g_brush_state.blend = tool_blend_table();
    build_gamma_curves(t->gamma.get());
    // The published gamma pointer starts 100 * 256 bytes into the curves, not at their first byte.
    g_brush_state.gamma = t->gamma.get() + 100 * 256;
    install_hsl_tables_for_brush(t->hsl.get());
    brush_build_div9_table(t->div9);
    build_luma_tables_256(t->luma);
    g_brush_state.grey = t->luma;
    build_panel(t);
    return true;
}

bool correction_finish(void* context, bool apply) {
    return brush_tool_finish(of(context), apply, kCorrectionCaption);
}

void correction_destroy(void* context) {
    CorrectionTool* t = of(context);
    t->settings.brush_size = t->brush_size;
    (void)write_tool_settings(kCorrectionSlots, t->settings);
    // The gamma and luma pointers point into this tool, so they are cleared before it is deleted.
    g_brush_state.gamma = nullptr;
    g_brush_state.grey = nullptr;
    brush_tool_release(t);
    delete t;
}

void strength_left(CorrectionTool* t) {
    g_edit_state.tool.accelerators_suspended = false;
    // The entry is read only when focus leaves the field, then written back to the up-down and
    // field, so both show what correction_strength_entry returned.
    const int32_t value = correction_strength_entry(read_tool_field(kStrengthEdit));
    if (int32_t* s = correction_strength(&t->settings, t->settings.mode)) {
        *s = value;
        g_brush_state.level = correction_level(t->settings.mode, value);
    }
    ToolPanelQuiet quiet;
    SendMessageW(tool_panel_item(kStrengthUpDown), UDM_SETPOS32, 0, value);
    SetDlgItemInt(tool_option_bar(), kStrengthEdit, UINT(value), FALSE);
}

void correction_command(void* context, WPARAM wparam, HWND control) {
    CorrectionTool* t = of(context);
    if (!tool_panel_ready()) return;
    const int id = tool_command_id(wparam);
    const WORD code = tool_command_code(wparam);
    if (id >= kFirstModeButton && id < kFirstModeButton + kCorrectionModeCount) {
        const int32_t mode = id - kFirstModeButton;
        // control can be null; the button is then found by its ID.
        HWND button = control ? control : tool_panel_item(id);
        // Only a newly checked button for another mode changes anything; notifications from an
        // unchecked button or a re-click of the current mode are dropped.
        if (SendMessageW(button, BM_GETCHECK, 0, 0) != BST_CHECKED || mode == t->settings.mode) return;
        t->settings.mode = mode;
        apply_mode(t);
        return;
    }
    switch (id) {
        case kSizeEdit: brush_size_field_command(t, kSizeField, code); return;
        // Strength applies when focus leaves the field, not on each EN_UPDATE.
        case kStrengthEdit:
            if (code == EN_SETFOCUS) {
                (void)tool_field_focus(code, id, mode_strength(t));
            } else if (code == EN_KILLFOCUS) {
                strength_left(t);
            }
            return;
        default: return;
    }
}

}  // namespace

void register_correction_tool(EditToolTable* tools) {
    // 2200..2207 are the eight mode buttons.
    static const EditPanelIdRange kPanel[] = {{2200, 2207, false}, {2211, 2211, false}, {2221, 2221, false}};
    EditToolRow row(kToolPartialCorrection, kCmdPartialCorrectionTool, u"部分補正(&C)...",
                    {kCmdToolGroupEdit, 40, false}, kPanel);
    brush_fill_row(&row);
    EditToolOps ops;
    brush_fill_ops(&ops);
    ops.create = correction_create;
    ops.start = correction_start;
    ops.finish = correction_finish;
    ops.destroy = correction_destroy;
    ops.command = correction_command;
    (void)register_edit_tool(tools, row, ops);
}
