/*
 * Holds six colour adjustment tools and the one-shot equalize command. Each tool type derives from
 * ColourToolContext. Create allocates the tool and reads any saved settings. Start sets up the
 * AdjustContext, the tables and the option panel. Panel commands change a value and request a
 * preview from the worker. The worker's recompute routine runs the palette kernel for 8-bit
 * images, then publishes the palette, or runs the RGB kernel otherwise. Finish commits unless the
 * values are neutral. Destroy writes back kept settings and frees the tool.
 * register_colour_adjust_tools wires these routines in, passing each context as void*.
 */
#include "tools/colour_adjust_tools.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/conversion.h"
#include "common/win/dib_section.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "kernels/colour_adjust.h"
#include "kernels/colour_model.h"
#include "tools/core/colour_adjust_rules.h"
#include "tools/core/tool_texts.h"
#include "tools/tool_framework.h"

namespace {

// The void* context is the ColourToolContext base address made by as_context. The cast therefore
// goes through the base type first, which stays right even if the base sits at a non-zero offset
// in the derived type.
template <typename T>
T* tool_of(void* context) {
    return static_cast<T*>(static_cast<ColourToolContext*>(context));
}

// Each tool's address is handed out as its ColourToolContext base, the form tool_of expects back.
template <typename T>
void* as_context(T* tool) {
    return static_cast<ColourToolContext*>(tool);
}

// An 8-bit image is adjusted through its palette; any other depth is adjusted pixel by pixel.
bool eight_bit(const ColourToolContext* tool) {
    return tool->adjust->bits == 8;
}

void request_preview(ColourToolContext* tool) {
    request_tool_preview(&tool->worker);
}

// Stored colours are three bytes in red, green, blue order.
COLORREF colour_ref(const uint8_t* rgb) {
    return RGB(rgb[0], rgb[1], rgb[2]);
}

HWND panel_label(const char16_t* text, int x, int y, int width, int height, int id, DWORD style = 0) {
    return tool_panel_control(WC_STATICW, wide(text), style, 0, x, y, width, height, id);
}

// A null text gives an empty caption, and every button is made a tab stop.
HWND panel_button(const char16_t* text, DWORD style, int x, int y, int width, int height, int id) {
    return tool_panel_control(WC_BUTTONW, text ? wide(text) : L"", style | WS_TABSTOP, 0, x, y, width, height,
                              id);
}

// Returns false when the control does not exist.
bool button_checked(int id) {
    HWND button = tool_panel_item(id);
    return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The common edit notifications of a number field; true when a new value was stored.
bool field_changed(WPARAM wparam, const ToolNumberField& field, int32_t* value) {
    // Focus notifications are taken by tool_field_focus and never count as a new value.
    const WORD code = tool_command_code(wparam);
    if (tool_field_focus(code, field.edit_id, *value)) return false;
    if (code != EN_UPDATE) return false;
    return tool_field_update(field, value);
}

// The trackbar routine of the panels whose trackbar sits just before its edit.
void trackbar_to_buddy_edit(void*, WPARAM wparam, LPARAM lparam) {
    // The edit's id is the trackbar's id plus 1; for example, replace range trackbar 1620 drives
    // edit 1621.
    HWND bar = reinterpret_cast<HWND>(lparam);
    if (bar) tool_trackbar_scrolled(wparam, bar, GetDlgCtrlID(bar) + 1);
}

// ---- Hue/saturation ----

constexpr int kHueRadio = 1500;  // + the chosen value
// The shared value field: 1521 is its edit, 1522 its arrows and 1520 its trackbar.
constexpr int kHueTrackbar = 1520;
constexpr int kHueEdit = 1521;
constexpr int kHueUpDown = 1522;
constexpr int kHueRangeCheck = 1530;
constexpr int kHueColourBox = 1531;
constexpr int kHuePick = 1532;
// The colour range field has no trackbar, so its third id is 0.
constexpr ToolNumberField kHueRangeField = {1533, 1534, 0, kColourRangeRange.low, kColourRangeRange.high};

// Hue, lightness and saturation start at 0 and are never saved. Only the settings (the chosen
// value, the colour range and the reference colour) persist between uses.
struct HueSaturationTool : ColourToolContext {
    int32_t hue = 0;
    int32_t lightness = 0;
    int32_t saturation = 0;
    bool in_range = false;
    HueSaturationSettings settings;
    uint8_t reference[3] = {};
    // A squares table filled from the AdjustContext at start.
    int32_t squares[kSquaresTableSize] = {};
    // Heap tables allocated separately at create and freed in destroy.
    HslTables* hsl = nullptr;
};

// Hue, saturation and lightness share one edit, arrow and trackbar set; its limits come from the
// chosen value's range.
ToolNumberField hue_value_field(const HueSaturationTool* tool) {
    const ValueRange r = hue_saturation_value_range(tool->settings.chosen);
    return {kHueEdit, kHueUpDown, kHueTrackbar, r.low, r.high};
}

// Any chosen value other than hue or lightness maps to saturation.
int32_t* hue_chosen_value(HueSaturationTool* tool) {
    switch (tool->settings.chosen) {
        case kChosenHue: return &tool->hue;
        case kChosenLightness: return &tool->lightness;
        default: return &tool->saturation;
    }
}

// The in-range variants also take the reference colour; the colour range reaches them through the
// falloff held in the AdjustContext.
void hue_saturation_recompute(void* context, intptr_t) {
    auto* tool = tool_of<HueSaturationTool>(context);
    AdjustContext* c = tool->adjust;
    if (eight_bit(tool)) {
        if (tool->in_range)
            apply_hue_saturation_in_range_palette(c, tool->hue, tool->lightness, tool->saturation,
                                                  tool->reference);
        else
            apply_hue_saturation_palette(c, tool->hue, tool->lightness, tool->saturation);
        colour_tool_publish_palette(tool);
    } else if (tool->in_range) {
        apply_hue_saturation_in_range_rgb(c, tool->hue, tool->lightness, tool->saturation, tool->reference);
    } else {
        apply_hue_saturation_rgb(c, tool->hue, tool->lightness, tool->saturation);
    }
}

// The single trackbar always drives kHueEdit, whichever value is chosen.
void hue_saturation_tool_on_trackbar(void*, WPARAM wparam, LPARAM lparam) {
    HWND bar = reinterpret_cast<HWND>(lparam);
    if (bar) tool_trackbar_scrolled(wparam, bar, kHueEdit);
}

// Returns null when either the tool or its HslTables cannot be allocated.
void* hue_saturation_tool_create() {
    auto* tool = new (std::nothrow) HueSaturationTool;
    if (!tool) return nullptr;
    tool->hsl = static_cast<HslTables*>(std::malloc(sizeof(HslTables)));
    if (!tool->hsl) {
        delete tool;
        return nullptr;
    }
    // Without its AdjustContext the tool's start refuses, after the box.
    (void)colour_tool_create(tool, hue_saturation_worker_window_proc, hue_saturation_tool_on_trackbar);
    // Settings and the reference colour are read at create time, before start builds the panel
    // that shows them.
    read_tool_settings(kHueSaturationSlots, &tool->settings);
    colour_slot_to_rgb(tool->settings.reference_colour, tool->reference);
    // The caption is saved so that a colour pick can restore it afterwards.
    save_tool_caption(tool);
    return as_context(tool);
}

// The radio ids are kHueRadio plus each chosen value, so a click maps back to its value by
// subtraction. The shared field starts at the chosen value's current number.
void hue_saturation_tool_build_panel(HueSaturationTool* tool) {
    HWND bar = begin_tool_panel();
    const DWORD radio = BS_AUTORADIOBUTTON;
    panel_button(kLabelHue, radio | WS_GROUP, 58, 3, 44, 16, kHueRadio + kChosenHue);
    panel_button(kLabelSaturation, radio, 106, 3, 44, 16, kHueRadio + kChosenSaturation);
    panel_button(kLabelLightness, radio, 154, 3, 44, 16, kHueRadio + kChosenLightness);
    create_tool_number_field(hue_value_field(tool), 423, 2, 4, *hue_chosen_value(tool), 202, 220);
    panel_button(kLabelColourRange, BS_AUTOCHECKBOX | WS_GROUP, 493, 3, 70, 16, kHueRangeCheck);
    create_tool_colour_box(kHueColourBox, 564, 2, 18, 18);
    panel_button(kLabelPick, BS_PUSHBUTTON, 583, 1, 28, 20, kHuePick);
    create_tool_number_field(kHueRangeField, 612, 2, 4, tool->settings.colour_range);
    // Once all radios exist, the stored choice is checked.
    if (HWND chosen = tool_panel_item(kHueRadio + tool->settings.chosen))
        SendMessageW(chosen, BM_SETCHECK, BST_CHECKED, 0);
    finish_tool_panel(bar, wide(kBandHueSaturation));
}

// colour_tool_start must succeed first, because the tables and the falloff are written into its
// AdjustContext. No preview is requested here.
bool hue_saturation_tool_start(void* context, int32_t) {
    auto* tool = tool_of<HueSaturationTool>(context);
    if (!colour_tool_start(tool, hue_saturation_recompute)) return false;
    install_hsl_tables_for_adjust(tool->hsl, tool->adjust);
    build_context_squares_table(tool->squares, tool->adjust);
    set_range_falloff(tool->settings.colour_range, tool->adjust);
    hue_saturation_tool_build_panel(tool);
    return true;
}

// The radio buttons hand the trackbar and field to another value; nothing is recomputed.
void hue_saturation_choose(HueSaturationTool* tool, int32_t chosen) {
    if (chosen == tool->settings.chosen) return;
    tool->settings.chosen = chosen;
    const ToolNumberField field = hue_value_field(tool);
    ToolPanelQuiet quiet;
    if (HWND bar = tool_panel_item(kHueTrackbar)) {
        // The minimum is set without a redraw and the maximum with one, so the bar repaints only
        // once.
        SendMessageW(bar, TBM_SETRANGEMIN, FALSE, field.low);
        SendMessageW(bar, TBM_SETRANGEMAX, TRUE, field.high);
    }
    if (HWND arrows = tool_panel_item(kHueUpDown))
        SendMessageW(arrows, UDM_SETRANGE32, field.low, field.high);
    // Shows the newly chosen value's number in the field.
    write_tool_field_quietly(field, *hue_chosen_value(tool));
}

// Ignored until the panel reports ready. A radio takes effect only on BN_CLICKED for a button that
// is now checked.
void hue_saturation_tool_on_command(void* context, WPARAM wparam, HWND) {
    auto* tool = tool_of<HueSaturationTool>(context);
    if (!tool_panel_ready()) return;
    const int id = tool_command_id(wparam);
    switch (id) {
        case kHueRadio + kChosenHue:
        case kHueRadio + kChosenLightness:
        case kHueRadio + kChosenSaturation:
            if (tool_command_code(wparam) == BN_CLICKED && button_checked(id))
                hue_saturation_choose(tool, id - kHueRadio);
            return;
        case kHueEdit:
            if (field_changed(wparam, hue_value_field(tool), hue_chosen_value(tool))) request_preview(tool);
            return;
        // Only a click toggles in_range; the preview shows the image with or without the
        // restriction.
        case kHueRangeCheck:
            if (tool_command_code(wparam) != BN_CLICKED) return;
            tool->in_range = button_checked(kHueRangeCheck);
            request_preview(tool);
            return;
        case kHuePick:
            // The pick's outcome arrives later through hue_saturation_tool_end_colour_pick.
            if (tool_command_code(wparam) == BN_CLICKED) (void)start_tool_colour_pick();
            return;
        case kHueRangeField.edit_id:
            // A new range resets the falloff before the preview that uses it.
            if (field_changed(wparam, kHueRangeField, &tool->settings.colour_range)) {
                set_range_falloff(tool->settings.colour_range, tool->adjust);
                request_preview(tool);
            }
            return;
        default: return;
    }
}

// The caption comes back whether or not the pick was taken. A taken colour becomes the reference,
// and a preview follows only when in_range is on.
void hue_saturation_tool_end_colour_pick(void* context, bool take) {
    auto* tool = tool_of<HueSaturationTool>(context);
    restore_tool_caption(tool);
    if (!take) return;
    std::memcpy(tool->reference, g_edit_state.tool.picked, 3);
    if (tool->in_range) {
        set_range_falloff(tool->settings.colour_range, tool->adjust);
        request_preview(tool);
    }
}

// Any box id gives the reference, since this tool has a single box.
COLORREF hue_saturation_tool_colour_box(void* context, int32_t) {
    return colour_ref(tool_of<HueSaturationTool>(context)->reference);
}

// The box's parent owns the colour dialog, and the reference is edited in place.
bool hue_saturation_tool_choose_colour(void* context, HWND box) {
    return choose_tool_colour(GetParent(box), tool_of<HueSaturationTool>(context)->reference);
}

// Resets the falloff and previews after a colour is chosen, even when in_range is off.
void hue_saturation_tool_apply_range_colour(void* context) {
    auto* tool = tool_of<HueSaturationTool>(context);
    set_range_falloff(tool->settings.colour_range, tool->adjust);
    request_preview(tool);
}

// Commits only when the three values are not neutral, as judged by hue_saturation_is_neutral.
bool hue_saturation_tool_finish(void* context, bool apply) {
    auto* tool = tool_of<HueSaturationTool>(context);
    return colour_tool_finish(tool, apply,
                              hue_saturation_is_neutral(tool->hue, tool->lightness, tool->saturation),
                              kStepHueSaturation);
}

// The reference is packed back into its slot before the settings are written. The AdjustContext
// side is released before the tables and the object are freed.
void hue_saturation_tool_destroy(void* context) {
    auto* tool = tool_of<HueSaturationTool>(context);
    tool->settings.reference_colour = rgb_to_colour_slot(tool->reference);
    (void)write_tool_settings(kHueSaturationSlots, tool->settings);
    colour_tool_destroy(tool);
    std::free(tool->hsl);
    delete tool;
}

// ---- Colour replace ----

constexpr int kReplaceSourceBox = 1601;
// Each pick button's id is one above its box's id.
constexpr int kReplaceSourcePick = 1602;
constexpr int kReplaceTargetBox = 1631;
constexpr int kReplaceTargetPick = 1632;
// Range field: edit 1621, arrows 1622, trackbar 1620.
constexpr ToolNumberField kReplaceRangeField = {1621, 1622, 1620, kColourRangeRange.low,
                                                kColourRangeRange.high};
// Strength field: edit 1651, arrows 1652, trackbar 1650.
constexpr ToolNumberField kReplaceStrengthField = {1651, 1652, 1650, kReplaceStrengthRange.low,
                                                   kReplaceStrengthRange.high};

// The source and target colours are unpacked from the settings at create and packed back at
// destroy.
struct ColourReplaceTool : ColourToolContext {
    ColourReplaceSettings settings;
    uint8_t source[3] = {};
    uint8_t target[3] = {};
    int32_t pick_box = kReplaceSourceBox;  // the box a pick is for
    int32_t squares[kSquaresTableSize] = {};
};

// Any id other than the target box selects the source.
uint8_t* replace_colour_of_box(ColourReplaceTool* tool, int32_t box_id) {
    return box_id == kReplaceTargetBox ? tool->target : tool->source;
}

// The strength weights the change from source towards target, in the palette or in the pixels.
void colour_replace_recompute(void* context, intptr_t) {
    auto* tool = tool_of<ColourReplaceTool>(context);
    if (eight_bit(tool)) {
        replace_colour_palette(tool->adjust, tool->settings.strength, tool->source, tool->target);
        colour_tool_publish_palette(tool);
    } else {
        replace_colour_rgb(tool->adjust, tool->settings.strength, tool->source, tool->target);
    }
}

// No separate allocation is needed here; both colours come from the saved settings.
void* colour_replace_tool_create() {
    auto* tool = new (std::nothrow) ColourReplaceTool;
    if (!tool) return nullptr;
    (void)colour_tool_create(tool, colour_replace_worker_window_proc, trackbar_to_buddy_edit);
    read_tool_settings(kColourReplaceSlots, &tool->settings);
    colour_slot_to_rgb(tool->settings.source_colour, tool->source);
    colour_slot_to_rgb(tool->settings.target_colour, tool->target);
    save_tool_caption(tool);
    return as_context(tool);
}

// Static labels get ids 1600, 1610, 1630 and 1640, outside the listed panel control ranges.
void colour_replace_tool_build_panel(ColourReplaceTool* tool) {
    HWND bar = begin_tool_panel();
    panel_label(kLabelReplaceIn, 58, 5, 14, 12, 1600);
    create_tool_colour_box(kReplaceSourceBox, 73, 2, 18, 18);
    panel_button(kLabelPick, BS_PUSHBUTTON, 92, 1, 28, 20, kReplaceSourcePick);
    panel_label(kLabelReplaceRange, 126, 5, 28, 12, 1610);
    create_tool_number_field(kReplaceRangeField, 306, 2, 3, tool->settings.colour_range, 155, 150);
    panel_label(kLabelReplaceOut, 366, 5, 53, 12, 1630);
    create_tool_colour_box(kReplaceTargetBox, 420, 2, 18, 18);
    panel_button(kLabelPick, BS_PUSHBUTTON, 439, 1, 28, 20, kReplaceTargetPick);
    panel_label(kLabelReplaceStrength, 473, 5, 24, 12, 1640);
    create_tool_number_field(kReplaceStrengthField, 649, 2, 3, tool->settings.strength, 498, 150);
    finish_tool_panel(bar, wide(kBandColourReplace));
}

// The squares table and the falloff must be ready before the first preview at the end.
bool colour_replace_tool_start(void* context, int32_t) {
    auto* tool = tool_of<ColourReplaceTool>(context);
    if (!colour_tool_start(tool, colour_replace_recompute)) return false;
    build_context_squares_table(tool->squares, tool->adjust);
    set_range_falloff(tool->settings.colour_range, tool->adjust);
    colour_replace_tool_build_panel(tool);
    // The stored strength already changes the image.
    request_preview(tool);
    return true;
}

// A pick button records which box the pick is for before the pick starts, so that
// colour_replace_tool_end_colour_pick knows where to store the colour.
void colour_replace_tool_on_command(void* context, WPARAM wparam, HWND) {
    auto* tool = tool_of<ColourReplaceTool>(context);
    if (!tool_panel_ready()) return;
    switch (tool_command_id(wparam)) {
        case kReplaceSourcePick:
        case kReplaceTargetPick:
            if (tool_command_code(wparam) != BN_CLICKED) return;
            tool->pick_box =
                tool_command_id(wparam) == kReplaceTargetPick ? kReplaceTargetBox : kReplaceSourceBox;
            (void)start_tool_colour_pick();
            return;
        case kReplaceRangeField.edit_id:
            // A new range resets the falloff before the preview that uses it.
            if (field_changed(wparam, kReplaceRangeField, &tool->settings.colour_range)) {
                set_range_falloff(tool->settings.colour_range, tool->adjust);
                request_preview(tool);
            }
            return;
        case kReplaceStrengthField.edit_id:
            if (field_changed(wparam, kReplaceStrengthField, &tool->settings.strength)) request_preview(tool);
            return;
        default: return;
    }
}

// A taken colour goes into the box that started the pick. The falloff is reset and a preview
// requested for either box.
void colour_replace_tool_end_colour_pick(void* context, bool take) {
    auto* tool = tool_of<ColourReplaceTool>(context);
    restore_tool_caption(tool);
    if (!take) return;
    std::memcpy(replace_colour_of_box(tool, tool->pick_box), g_edit_state.tool.picked, 3);
    set_range_falloff(tool->settings.colour_range, tool->adjust);
    request_preview(tool);
}

// Reports the box that the current or last pick fills.
int32_t colour_replace_tool_pick_box(void* context) {
    return tool_of<ColourReplaceTool>(context)->pick_box;
}

COLORREF colour_replace_tool_colour_box(void* context, int32_t box_id) {
    return colour_ref(replace_colour_of_box(tool_of<ColourReplaceTool>(context), box_id));
}

// The box's control id selects whether the source or the target is edited.
bool colour_replace_tool_choose_colour(void* context, HWND box) {
    auto* tool = tool_of<ColourReplaceTool>(context);
    return choose_tool_colour(GetParent(box), replace_colour_of_box(tool, GetDlgCtrlID(box)));
}

void colour_replace_tool_apply_range_colour(void* context) {
    auto* tool = tool_of<ColourReplaceTool>(context);
    set_range_falloff(tool->settings.colour_range, tool->adjust);
    request_preview(tool);
}

// Neutrality depends on the strength alone, not on the two colours.
bool colour_replace_tool_finish(void* context, bool apply) {
    auto* tool = tool_of<ColourReplaceTool>(context);
    return colour_tool_finish(tool, apply, colour_replace_is_neutral(tool->settings.strength),
                              kStepColourReplace);
}

// Both colours are packed back into their slots before the settings are written.
void colour_replace_tool_destroy(void* context) {
    auto* tool = tool_of<ColourReplaceTool>(context);
    tool->settings.source_colour = rgb_to_colour_slot(tool->source);
    tool->settings.target_colour = rgb_to_colour_slot(tool->target);
    (void)write_tool_settings(kColourReplaceSlots, tool->settings);
    colour_tool_destroy(tool);
    delete tool;
}

// ---- Shadow/highlight ----

constexpr ToolNumberField kShadowField = {2402, 2403, 2401, kShadowHighlightRange.low,
                                          kShadowHighlightRange.high};
// Highlight field: edit 2412, arrows 2413, trackbar 2411; both fields share one range.
constexpr ToolNumberField kHighlightField = {2412, 2413, 2411, kShadowHighlightRange.low,
                                             kShadowHighlightRange.high};

// Shadow and highlight start at 0 each time the tool opens and are never saved.
struct ShadowHighlightTool : ColourToolContext {
    int32_t shadow = 0;
    int32_t highlight = 0;
    // Filled by build_gamma_curves at start; the AdjustContext gets the value it returns.
    uint8_t gamma_curves[kGammaCurvesSize] = {};
    int32_t squares[kSquaresTableSize] = {};
};

// Runs the palette or the RGB kernel with the two current values.
void shadow_highlight_recompute(void* context, intptr_t) {
    auto* tool = tool_of<ShadowHighlightTool>(context);
    if (eight_bit(tool)) {
        apply_shadow_highlight_palette(tool->adjust, tool->shadow, tool->highlight);
        colour_tool_publish_palette(tool);
    } else {
        apply_shadow_highlight_rgb(tool->adjust, tool->shadow, tool->highlight);
    }
}

// Reads no settings, because nothing persists between uses.
void* shadow_highlight_tool_create() {
    auto* tool = new (std::nothrow) ShadowHighlightTool;
    if (!tool) return nullptr;
    (void)colour_tool_create(tool, shadow_highlight_worker_window_proc, trackbar_to_buddy_edit);
    return as_context(tool);
}

// After colour_tool_start, the gamma curves, the squares table and the default falloff all go into
// its AdjustContext. The panel follows, and then a first preview.
bool shadow_highlight_tool_start(void* context, int32_t) {
    auto* tool = tool_of<ShadowHighlightTool>(context);
    if (!colour_tool_start(tool, shadow_highlight_recompute)) return false;
    tool->adjust->gamma = build_gamma_curves(tool->gamma_curves);
    build_context_squares_table(tool->squares, tool->adjust);
    set_default_range_falloff(tool->adjust);
    HWND bar = begin_tool_panel();
    panel_label(kLabelShadow, 58, 5, 40, 12, 2400);
    create_tool_number_field(kShadowField, 250, 2, 2, tool->shadow, 99, 150);
    panel_label(kLabelHighlight, 320, 5, 48, 12, 2410);
    create_tool_number_field(kHighlightField, 520, 2, 2, tool->highlight, 369, 150);
    finish_tool_panel(bar, wide(kBandShadowHighlight));
    request_preview(tool);
    return true;
}

// The two ids are checked independently, and only the matching field's value changes.
void shadow_highlight_tool_on_command(void* context, WPARAM wparam, HWND) {
    auto* tool = tool_of<ShadowHighlightTool>(context);
    if (!tool_panel_ready()) return;
    const int id = tool_command_id(wparam);
    if (id == kShadowField.edit_id && field_changed(wparam, kShadowField, &tool->shadow))
        request_preview(tool);
    if (id == kHighlightField.edit_id && field_changed(wparam, kHighlightField, &tool->highlight))
        request_preview(tool);
}

// Commits only when shadow_highlight_is_neutral says the pair is not neutral.
bool shadow_highlight_tool_finish(void* context, bool apply) {
    auto* tool = tool_of<ShadowHighlightTool>(context);
    return colour_tool_finish(tool, apply, shadow_highlight_is_neutral(tool->shadow, tool->highlight),
                              kStepShadowHighlight);
}

// Shadow/highlight and colour balance keep nothing between uses.
template <typename T>
void unsaved_tool_destroy(void* context) {
    // Releases the shared tool resources before freeing the derived object.
    auto* tool = tool_of<T>(context);
    colour_tool_destroy(tool);
    delete tool;
}

// ---- Posterize ----

constexpr ToolNumberField kPosterizeField = {2501, 2502, 2500, kPosterizeLevelRange.low,
                                             kPosterizeLevelRange.high};

// A 256-entry byte table handed to the kernels together with the level count.
struct PosterizeTool : ColourToolContext {
    PosterizeSettings settings;
    uint8_t table[256] = {};
};

// Runs the palette or the RGB kernel with the stored level count and the tool's table.
void posterize_recompute(void* context, intptr_t) {
    auto* tool = tool_of<PosterizeTool>(context);
    if (eight_bit(tool)) {
        apply_posterize_palette(tool->adjust, tool->settings.levels, tool->table);
        colour_tool_publish_palette(tool);
    } else {
        apply_posterize_rgb(tool->adjust, tool->settings.levels, tool->table);
    }
}

// The level count comes from the saved settings.
void* posterize_tool_create() {
    auto* tool = new (std::nothrow) PosterizeTool;
    if (!tool) return nullptr;
    (void)colour_tool_create(tool, posterize_worker_window_proc, trackbar_to_buddy_edit);
    read_tool_settings(kPosterizeSlots, &tool->settings);
    return as_context(tool);
}

// The field and the trackbar are created as separate calls, with the trackbar under the field's
// trackbar id and both starting at the stored level count.
bool posterize_tool_start(void* context, int32_t) {
    auto* tool = tool_of<PosterizeTool>(context);
    if (!colour_tool_start(tool, posterize_recompute)) return false;
    HWND bar = begin_tool_panel();
    create_tool_number_field(kPosterizeField, 279, 2, 2, tool->settings.levels);
    create_tool_trackbar(kPosterizeField.trackbar_id, 58, 1, 220, 21, kPosterizeField.low,
                         kPosterizeField.high, tool->settings.levels, 2);
    finish_tool_panel(bar, wide(kBandPosterize));
    request_preview(tool);
    return true;
}

// Only the level field's edit notifications matter here.
void posterize_tool_on_command(void* context, WPARAM wparam, HWND) {
    auto* tool = tool_of<PosterizeTool>(context);
    if (!tool_panel_ready()) return;
    if (tool_command_id(wparam) == kPosterizeField.edit_id &&
        field_changed(wparam, kPosterizeField, &tool->settings.levels))
        request_preview(tool);
}

// posterize_is_neutral takes no value, so the level count never decides whether the result is
// committed.
bool posterize_tool_finish(void* context, bool apply) {
    return colour_tool_finish(tool_of<PosterizeTool>(context), apply, posterize_is_neutral(), kStepPosterize);
}

// The level count is written back before the shared resources and the object are freed.
void posterize_tool_destroy(void* context) {
    auto* tool = tool_of<PosterizeTool>(context);
    (void)write_tool_settings(kPosterizeSlots, tool->settings);
    colour_tool_destroy(tool);
    delete tool;
}

// ---- Colour filter ----

constexpr ToolNumberField kDensityField = {2801, 2802, 2800, kFilterDensityRange.low,
                                           kFilterDensityRange.high};
// Radios use ids 2820 upward, one per filter colour.
constexpr int kFilterRadio = 2820;
// Colour boxes use ids 2830 upward, in the same order as the radios.
constexpr int kFilterBox = 2830;

// One colour per radio, unpacked from the settings, plus luminance tables built at start.
struct ColourFilterTool : ColourToolContext {
    ColourFilterSettings settings;
    uint8_t colours[kFilterColourCount][3] = {};
    LuminanceTables luminance = {};
};

// The chosen index is clamped to the valid colour indices, so a stored value out of range still
// selects an existing colour.
void colour_filter_recompute(void* context, intptr_t) {
    auto* tool = tool_of<ColourFilterTool>(context);
    const uint8_t* colour = tool->colours[clamp_to_range(tool->settings.chosen, kFilterColourIndexRange)];
    if (eight_bit(tool)) {
        apply_colour_filter_palette(tool->adjust, &tool->luminance, tool->settings.density, colour);
        colour_tool_publish_palette(tool);
    } else {
        apply_colour_filter_rgb(tool->adjust, &tool->luminance, tool->settings.density, colour);
    }
}

// Every filter colour is unpacked from its slot.
void* colour_filter_tool_create() {
    auto* tool = new (std::nothrow) ColourFilterTool;
    if (!tool) return nullptr;
    (void)colour_tool_create(tool, colour_filter_worker_window_proc, trackbar_to_buddy_edit);
    read_tool_settings(kColourFilterSlots, &tool->settings);
    for (int i = 0; i < kFilterColourCount; ++i)
        colour_slot_to_rgb(tool->settings.colours[i], tool->colours[i]);
    return as_context(tool);
}

// Each radio and box pair sits 47 pixels to the right of the previous one; for example, index 2
// puts the radio at 483 and the box at 500. Only the first radio starts a group.
bool colour_filter_tool_start(void* context, int32_t) {
    auto* tool = tool_of<ColourFilterTool>(context);
    if (!colour_tool_start(tool, colour_filter_recompute)) return false;
    build_luminance_tables(&tool->luminance);
    HWND bar = begin_tool_panel();
    create_tool_number_field(kDensityField, 279, 2, 3, tool->settings.density, 58, 220);
    panel_label(kLabelFilterColour, 349, 5, 30, 12, 2810);
    for (int i = 0; i < kFilterColourCount; ++i) {
        panel_button(nullptr, BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), 389 + 47 * i, 3, 16, 16,
                     kFilterRadio + i);
        create_tool_colour_box(kFilterBox + i, 406 + 47 * i, 2, 18, 18);
    }
    // Once all radios exist, the stored choice is checked.
    if (HWND chosen = tool_panel_item(kFilterRadio + tool->settings.chosen))
        SendMessageW(chosen, BM_SETCHECK, BST_CHECKED, 0);
    finish_tool_panel(bar, wide(kBandColourFilter));
    request_preview(tool);
    return true;
}

// The density field and the radio range are told apart by control id.
void colour_filter_tool_on_command(void* context, WPARAM wparam, HWND) {
    auto* tool = tool_of<ColourFilterTool>(context);
    if (!tool_panel_ready()) return;
    const int id = tool_command_id(wparam);
    if (id == kDensityField.edit_id) {
        if (field_changed(wparam, kDensityField, &tool->settings.density)) request_preview(tool);
        return;
    }
    // Radios act only on BN_CLICKED for a button that is now checked; clicking the current choice
    // again changes nothing.
    if (id >= kFilterRadio && id < kFilterRadio + kFilterColourCount) {
        if (tool_command_code(wparam) != BN_CLICKED || !button_checked(id)) return;
        if (id - kFilterRadio == tool->settings.chosen) return;
        tool->settings.chosen = id - kFilterRadio;
        // With no density the image shows no filter colour to change.
        if (!colour_filter_is_neutral(tool->settings.density)) request_preview(tool);
    }
}

// The box id minus kFilterBox gives the index, clamped to a valid one; box 2832 gives index 2.
uint8_t* filter_colour_of_box(ColourFilterTool* tool, int32_t box_id) {
    const int32_t index = clamp_to_range(box_id - kFilterBox, kFilterColourIndexRange);
    return tool->colours[index];
}

COLORREF colour_filter_tool_colour_box(void* context, int32_t box_id) {
    return colour_ref(filter_colour_of_box(tool_of<ColourFilterTool>(context), box_id));
}

// The box's parent owns the colour dialog, and the colour is edited in place.
bool colour_filter_tool_choose_colour(void* context, HWND box) {
    auto* tool = tool_of<ColourFilterTool>(context);
    return choose_tool_colour(GetParent(box), filter_colour_of_box(tool, GetDlgCtrlID(box)));
}

// A chosen colour asks for a preview whatever the density, as the box shows it at once.
void colour_filter_tool_colour_chosen(void* context) {
    request_preview(tool_of<ColourFilterTool>(context));
}

// Neutrality depends on the density alone.
bool colour_filter_tool_finish(void* context, bool apply) {
    auto* tool = tool_of<ColourFilterTool>(context);
    return colour_tool_finish(tool, apply, colour_filter_is_neutral(tool->settings.density),
                              kStepColourFilter);
}

// Every colour is packed back into its slot before the settings are written.
void colour_filter_tool_destroy(void* context) {
    auto* tool = tool_of<ColourFilterTool>(context);
    for (int i = 0; i < kFilterColourCount; ++i)
        tool->settings.colours[i] = rgb_to_colour_slot(tool->colours[i]);
    (void)write_tool_settings(kColourFilterSlots, tool->settings);
    colour_tool_destroy(tool);
    delete tool;
}

// ---- Colour balance ----

// Rows in panel order: cyan-red, magenta-green, yellow-blue. Each trackbar sits 10 ids below
// its edit.
struct BalanceRow {
    // The row's edit, arrow and trackbar ids together with the shared balance range.
    ToolNumberField field;
    // Label id at the trackbar's left end; minus 2900, it indexes kLabelBalanceEnds.
    int left_label_id;
    int left_x;
    // Label id at the trackbar's right end, indexed the same way.
    int right_label_id;
    int right_x;
};

// For the first row, left label 2905 takes text index 5, right label 2902 takes index 2, and
// trackbar 2912 drives edit 2922, the cyan-red value.
constexpr BalanceRow kBalanceRows[3] = {
    {{2922, 2932, 2912, kBalanceRange.low, kBalanceRange.high}, 2905, 58, 2902, 212},
    {{2921, 2931, 2911, kBalanceRange.low, kBalanceRange.high}, 2904, 283, 2901, 437},
    {{2920, 2930, 2910, kBalanceRange.low, kBalanceRange.high}, 2903, 508, 2900, 662},
};

// The three values start at 0 each time the tool opens and are never saved.
struct ColourBalanceTool : ColourToolContext {
    int32_t yellow_blue = 0;
    int32_t magenta_green = 0;
    int32_t cyan_red = 0;
    LuminanceTables luminance = {};
};

// Edit ids 2920 to 2922 map to yellow-blue, magenta-green and cyan-red; any other id gives null.
int32_t* balance_value(ColourBalanceTool* tool, int edit_id) {
    switch (edit_id) {
        case 2920: return &tool->yellow_blue;
        case 2921: return &tool->magenta_green;
        case 2922: return &tool->cyan_red;
        default: return nullptr;
    }
}

// Runs the palette or the RGB kernel with all three values and the luminance tables.
void colour_balance_recompute(void* context, intptr_t) {
    auto* tool = tool_of<ColourBalanceTool>(context);
    if (eight_bit(tool)) {
        apply_colour_balance_palette(tool->adjust, &tool->luminance, tool->yellow_blue, tool->magenta_green,
                                     tool->cyan_red);
        colour_tool_publish_palette(tool);
    } else {
        apply_colour_balance_rgb(tool->adjust, &tool->luminance, tool->yellow_blue, tool->magenta_green,
                                 tool->cyan_red);
    }
}

// Adds 10 to the trackbar's id; for example, 2912 drives edit 2922.
void colour_balance_on_trackbar(void*, WPARAM wparam, LPARAM lparam) {
    HWND bar = reinterpret_cast<HWND>(lparam);
    if (bar) tool_trackbar_scrolled(wparam, bar, GetDlgCtrlID(bar) + 10);
}

void* colour_balance_tool_create() {
    auto* tool = new (std::nothrow) ColourBalanceTool;
    if (!tool) return nullptr;
    (void)colour_tool_create(tool, colour_balance_worker_window_proc, colour_balance_on_trackbar);
    return as_context(tool);
}

// Each row places its two end labels, then a field starting at 0 and placed 13 pixels past the
// right label. No preview is requested.
bool colour_balance_tool_start(void* context, int32_t) {
    auto* tool = tool_of<ColourBalanceTool>(context);
    if (!colour_tool_start(tool, colour_balance_recompute)) return false;
    build_luminance_tables(&tool->luminance);
    HWND bar = begin_tool_panel();
    for (const BalanceRow& row : kBalanceRows) {
        panel_label(kLabelBalanceEnds[row.left_label_id - 2900], row.left_x, 5, 12, 12, row.left_label_id,
                    SS_CENTER);
        panel_label(kLabelBalanceEnds[row.right_label_id - 2900], row.right_x, 5, 12, 12, row.right_label_id,
                    SS_CENTER);
        create_tool_number_field(row.field, row.right_x + 13, 2, 4, 0, row.left_x + 13, 140);
    }
    finish_tool_panel(bar, wide(kBandColourBalance));
    return true;
}

// A value is looked up only for an id that matches a row's edit, so balance_value never returns
// null here.
void colour_balance_tool_on_command(void* context, WPARAM wparam, HWND) {
    auto* tool = tool_of<ColourBalanceTool>(context);
    if (!tool_panel_ready()) return;
    const int id = tool_command_id(wparam);
    for (const BalanceRow& row : kBalanceRows)
        if (row.field.edit_id == id && field_changed(wparam, row.field, balance_value(tool, id)))
            request_preview(tool);
}

// Commits only when colour_balance_is_neutral says the three values are not neutral.
bool colour_balance_tool_finish(void* context, bool apply) {
    auto* tool = tool_of<ColourBalanceTool>(context);
    return colour_tool_finish(
        tool, apply, colour_balance_is_neutral(tool->yellow_blue, tool->magenta_green, tool->cyan_red),
        kStepColourBalance);
}

// ---- Equalize ----

// The current image as 24-bit rows: its own bits, or an 8-bit image expanded through its
// palette into `expanded` (freed by the caller).
const uint8_t* equalize_source(uint8_t** expanded) {
    // A 24-bit image returns its own bits and leaves expanded null.
    EditState& s = g_edit_state;
    *expanded = nullptr;
    if (s.image.bit_count == 24) return s.bits;
    ConversionContext conversion;
    init_conversion_context(&conversion);
    conversion.width = s.image.width;
    conversion.height = s.image.height;
    conversion.source_bits = 8;
    conversion.target_bits = 24;
    compute_row_sizes(&conversion);
    // A size overflow or a non-positive byte count gives no source.
    if (conversion.size_overflow || conversion.image_bytes <= 0) return nullptr;
    auto* rows = static_cast<uint8_t*>(std::malloc(size_t(conversion.image_bytes)));
    if (!rows) return nullptr;
    bool converted = false;
    {
        // The lock is held only while the image bits are read and converted.
        ProcessLockGuard lock;
        converted = convert_pixel_depth(nullptr, rows, &conversion, s.image.palette, s.bits);
    }
    // A failed conversion frees the rows, so the caller has nothing to free.
    if (!converted) {
        std::free(rows);
        return nullptr;
    }
    *expanded = rows;
    return rows;
}

// Zeroes the result and fills a 24-bit header of the image's size. Unlike the brush canvas, the
// result keeps the image's own source_bits. Returns null on failure, and the pixels are then left
// unset.
HBITMAP make_equalize_result(LoadedImage* result) {
    const EditState& s = g_edit_state;
    std::memset(result, 0, sizeof *result);
    result->info.size = 40;
    result->info.width = s.image.width;
    result->info.height = s.image.height;
    result->info.planes = 1;
    result->info.bit_count = 24;
    result->source_bits = s.image.source_bits;
    void* pixels = nullptr;
    HBITMAP bitmap = create_dib(s.image.width, s.image.height, 24, nullptr, &pixels);
    if (!bitmap) return nullptr;
    result->pixels = static_cast<uint8_t*>(pixels);
    result->bitmap = reinterpret_cast<OsHandle>(bitmap);
    return bitmap;
}

// Holds the adjust context and the HSL tables in one heap block allocated per run.
struct EqualizeWork {
    AdjustContext adjust;
    HslTables hsl;
};

}  // namespace

// Refused without a loaded image or while a tool is open. The histogram is counted over the
// selection, and only when equalize_changes_image says the image would change is a result DIB
// made, filled and committed as one step. An unchanged image returns false with no error. A
// missing source or a failed DIB shows the image-display error.
bool apply_equalize(int32_t) {
    EditState& s = g_edit_state;
    if (!edit_image_loaded() || g_edit_state.tool.kind != kToolNone) return false;
    HWND owner = s.image_window;
    // The hue/saturation settings are read and written back unchanged, as when the tool opens.
    HueSaturationSettings settings;
    read_tool_settings(kHueSaturationSlots, &settings);
    bool changed = false;
    auto* work = new (std::nothrow) EqualizeWork;
    if (!work) {
        show_view_error(owner, kErrorMemory);
        return false;
    }
    uint8_t* expanded = nullptr;
    const uint8_t* source = equalize_source(&expanded);
    LoadedImage result;
    HBITMAP bitmap = nullptr;
    bool failed = !source;
    if (source) {
        set_adjust_image(&work->adjust, s.image.width, s.image.height, 24, source, nullptr,
                         edit_selection_mask(), nullptr, nullptr);
        int32_t histogram[256] = {};
        count_luma_histogram_rgb(&work->adjust, histogram);
        if (equalize_changes_image(histogram)) {
            bitmap = make_equalize_result(&result);
            failed = !bitmap;
        }
    }
    if (bitmap) {
        // The caption shows a wait text during the work; the title is restored here only when the
        // commit fails.
        if (owner) SetWindowTextW(owner, L"wait...");
        HCURSOR previous_cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        // The destination and the blend table are set only once the result DIB exists.
        work->adjust.destination_pixels = result.pixels;
        work->adjust.blend = tool_blend_table();
        install_hsl_tables_for_adjust(&work->hsl, &work->adjust);
        equalize_rgb(&work->adjust);
        changed = commit_tool_result(result, false, kStepEqualize);
        // A failed commit leaves the bitmap with this function, which deletes it.
        if (!changed) DeleteObject(bitmap);
        SetCursor(previous_cursor ? previous_cursor : LoadCursorW(nullptr, IDC_ARROW));
        if (!changed) update_image_window_title();
    }
    // Freeing a null pointer does nothing, so this also holds for a 24-bit source.
    std::free(expanded);
    delete work;
    (void)write_tool_settings(kHueSaturationSlots, settings);
    if (failed) show_view_error(owner, kErrorImageDisplay);
    return changed;
}

// Each tool has its own worker window procedure, and each one forwards every message unchanged to
// tool_worker_window_message.
LRESULT CALLBACK hue_saturation_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

LRESULT CALLBACK colour_replace_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

LRESULT CALLBACK shadow_highlight_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                     LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

LRESULT CALLBACK posterize_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

LRESULT CALLBACK colour_filter_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

LRESULT CALLBACK colour_balance_worker_window_proc(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

// Each tool gets a row and an ops table. The row holds the kind, menu command, menu text, group
// placement and the control id ranges of its panel.
void register_colour_adjust_tools(EditToolTable* tools) {
    // The ranges cover the three radios 1500 to 1502, the value edit 1521, the range check 1530,
    // and the pick button and range edit 1532 to 1533.
    static const EditPanelIdRange kHuePanel[] = {
        {1500, 1502, false}, {1521, 1521, false}, {1530, 1530, false}, {1532, 1533, false}};
    EditToolRow hue_row(kToolHueSaturation, kCmdHueSaturationTool, u"色相/彩度(&V)...",
                        {kCmdToolGroupCorrect, 80, false}, kHuePanel);
    // Hue/saturation picks into its single reference box.
    hue_row.colour_pick = true;
    hue_row.pick_box = kHueColourBox;
    EditToolOps hue;
    hue.create = hue_saturation_tool_create;
    hue.start = hue_saturation_tool_start;
    hue.finish = hue_saturation_tool_finish;
    hue.destroy = hue_saturation_tool_destroy;
    hue.command = hue_saturation_tool_on_command;
    hue.end_colour_pick = hue_saturation_tool_end_colour_pick;
    hue.colour_box = hue_saturation_tool_colour_box;
    hue.choose_colour = hue_saturation_tool_choose_colour;
    hue.apply_range_colour = hue_saturation_tool_apply_range_colour;
    (void)register_edit_tool(tools, hue_row, hue);

    static const EditPanelIdRange kReplacePanel[] = {
        {1602, 1602, true}, {1621, 1621, true}, {1632, 1632, true}, {1651, 1651, true}};
    EditToolRow replace_row(kToolColourReplace, kCmdColourReplaceTool, u"色の置き換え(&R)...",
                            {kCmdToolGroupCorrect, 90, false}, kReplacePanel);
    replace_row.colour_pick = true;
    // The pick box starts at the source; the pick_box operation reports the box chosen since then.
    replace_row.pick_box = kReplaceSourceBox;
    EditToolOps replace;
    replace.create = colour_replace_tool_create;
    replace.start = colour_replace_tool_start;
    replace.finish = colour_replace_tool_finish;
    replace.destroy = colour_replace_tool_destroy;
    replace.command = colour_replace_tool_on_command;
    replace.end_colour_pick = colour_replace_tool_end_colour_pick;
    replace.pick_box = colour_replace_tool_pick_box;
    replace.colour_box = colour_replace_tool_colour_box;
    replace.choose_colour = colour_replace_tool_choose_colour;
    replace.apply_range_colour = colour_replace_tool_apply_range_colour;
    (void)register_edit_tool(tools, replace_row, replace);

    // Only the two edits are listed; the trackbars sit at 2401 and 2411.
    static const EditPanelIdRange kShadowPanel[] = {{2402, 2402, true}, {2412, 2412, true}};
    EditToolOps shadow;
    shadow.create = shadow_highlight_tool_create;
    shadow.start = shadow_highlight_tool_start;
    shadow.finish = shadow_highlight_tool_finish;
    shadow.destroy = unsaved_tool_destroy<ShadowHighlightTool>;
    shadow.command = shadow_highlight_tool_on_command;
    (void)register_edit_tool(tools,
                             EditToolRow(kToolShadowHighlight, kCmdShadowHighlightTool, u"明暗域補正(&A)...",
                                         {kCmdToolGroupCorrect, 30, true}, kShadowPanel),
                             shadow);

    static const EditPanelIdRange kPosterizePanel[] = {{2501, 2501, true}};
    EditToolOps posterize;
    posterize.create = posterize_tool_create;
    posterize.start = posterize_tool_start;
    posterize.finish = posterize_tool_finish;
    posterize.destroy = posterize_tool_destroy;
    posterize.command = posterize_tool_on_command;
    (void)register_edit_tool(tools,
                             EditToolRow(kToolPosterize, kCmdPosterizeTool, u"ポスタリゼーション(&P)...",
                                         {kCmdToolGroupProcess, 60, true}, kPosterizePanel),
                             posterize);

    // Covers the density edit and the five ids 2820 to 2824, from the first filter radio onward.
    static const EditPanelIdRange kFilterPanel[] = {{2801, 2801, false}, {2820, 2824, false}};
    EditToolRow filter_row(kToolColourFilter, kCmdColourFilterTool, u"カラーフィルタ(&L)...",
                           {kCmdToolGroupProcess, 10, false}, kFilterPanel);
    // Routes a chosen colour to colour_filter_tool_colour_chosen, which requests a preview
    // whatever the density.
    filter_row.recompute_on_colour = true;
    EditToolOps filter;
    filter.create = colour_filter_tool_create;
    filter.start = colour_filter_tool_start;
    filter.finish = colour_filter_tool_finish;
    filter.destroy = colour_filter_tool_destroy;
    filter.command = colour_filter_tool_on_command;
    filter.colour_box = colour_filter_tool_colour_box;
    filter.choose_colour = colour_filter_tool_choose_colour;
    filter.apply_range_colour = colour_filter_tool_colour_chosen;
    (void)register_edit_tool(tools, filter_row, filter);

    // Covers the three balance edits, 2920 to 2922.
    static const EditPanelIdRange kBalancePanel[] = {{2920, 2922, true}};
    EditToolOps balance;
    balance.create = colour_balance_tool_create;
    balance.start = colour_balance_tool_start;
    balance.finish = colour_balance_tool_finish;
    balance.destroy = unsaved_tool_destroy<ColourBalanceTool>;
    balance.command = colour_balance_tool_on_command;
    (void)register_edit_tool(tools,
                             EditToolRow(kToolColourBalance, kCmdColourBalanceTool, u"カラーバランス(&B)...",
                                         {kCmdToolGroupCorrect, 70, true}, kBalancePanel),
                             balance);

    // Equalize opens no panel; apply_equalize runs it once on the command.
    register_edit_one_shot(tools, kCmdEqualize, apply_equalize);
}
