/*
 * Adds a paint brush to the edit tool table. register_paint_tool fills a brush row and ops table
 * with the paint routines, and the host drives them through the void* that paint_create returns.
 * paint_create loads the saved settings and unpacks the colour. paint_start publishes pointers to
 * the tool's colour and a percent-scaled opacity in g_brush_state and builds the option panel, and
 * paint_command reacts to its controls. paint_destroy packs the values back and saves them.
 * g_brush_state only points at the tool's colour, so a picked or chosen colour takes effect
 * without being published again.
 */
#include <windows.h>
#include <commctrl.h>

#include <new>

#include "common/win/wide_text.h"
#include "tools/brush_frame.h"
#include "tools/core/tool_texts.h"
#include "tools/tool_framework.h"

namespace {

constexpr int kSizeEdit = 2101;
constexpr int kSizeUpDown = 2102;
constexpr int kColourBox = 2111;
constexpr int kPickButton = 2112;
constexpr int kOpacityEdit = 2121;
constexpr int kOpacityUpDown = 2122;
constexpr int kFillButton = 2130;

constexpr ToolNumberField kSizeField = {kSizeEdit, kSizeUpDown, 0, kBrushSizeLow, kBrushSizeHigh};
constexpr ToolNumberField kOpacityField = {kOpacityEdit, kOpacityUpDown, 0, 0, 100};

struct PaintTool : BrushToolContext {
    PaintSettings settings;
    uint8_t colour[3] = {};  // R, G, B
    PercentTable percent = {};
    // Frame caption read at create and written back after each colour pick; GetWindowTextW
    // truncates it to 259 characters plus the terminator.
    wchar_t saved_caption[260] = {};
};

// The host holds the frame's address.
PaintTool* of(void* context) {
    // The void* is the BrushToolContext subobject that paint_create returned, so it is cast to the
    // base first and only then down to PaintTool.
    return static_cast<PaintTool*>(static_cast<BrushToolContext*>(context));
}

void* paint_create() {
    auto* t = new (std::nothrow) PaintTool;
    if (!t) return nullptr;
    brush_tool_init(t);
    read_tool_settings(kPaintSlots, &t->settings);
    t->brush_size = t->settings.brush_size;
    // The setting keeps red in the low byte, as COLORREF does: 0x00FF8000 gives red 0x00, green
    // 0x80 and blue 0xFF.
    t->colour[0] = uint8_t(t->settings.colour);
    t->colour[1] = uint8_t(t->settings.colour >> 8);
    t->colour[2] = uint8_t(t->settings.colour >> 16);
    if (HWND frame = g_edit_state.image_window) GetWindowTextW(frame, t->saved_caption, 260);
    return static_cast<BrushToolContext*>(t);
}

void build_panel(PaintTool* t) {
    HWND bar = begin_tool_panel();
    if (!bar) return;
    tool_panel_control(L"STATIC", wide(kBrushSizeLabel), 0, 0, 58, 5, 32, 12, 2100);
    create_tool_number_field(kSizeField, 91, 2, 3, t->brush_size);
    tool_panel_control(L"STATIC", wide(kPaintColourLabel), 0, 0, 161, 5, 40, 12, 2110);
    create_tool_colour_box(kColourBox, 202, 2, 18, 18);
    tool_panel_control(L"BUTTON", wide(kPaintPickButton), BS_PUSHBUTTON, 0, 221, 1, 28, 20, kPickButton);
    tool_panel_control(L"STATIC", wide(kPaintOpacityLabel), 0, 0, 269, 5, 52, 12, 2120);
    create_tool_number_field(kOpacityField, 322, 2, 3, t->settings.opacity);
    tool_panel_control(L"BUTTON", wide(kPaintFillButton), BS_PUSHBUTTON, 0, 412, 1, 64, 20, kFillButton);
    finish_tool_panel(nullptr, wide(kPaintCaption));
}

bool paint_start(void* context, int32_t) {
    PaintTool* t = of(context);
    if (!brush_tool_start(t)) return false;
    build_percent_table(t->percent);
    // g_brush_state keeps this pointer into the tool, so paint_destroy clears it before the tool
    // is freed.
    g_brush_state.paint_colour = t->colour;
    g_brush_state.blend = tool_blend_table();
    // Opacity runs 0..100, the field's range, and indexes the percent table built just above.
    g_brush_state.opacity = t->percent[t->settings.opacity];
    build_panel(t);
    // The masked or plain kernel is chosen once, from whether a selection mask exists when the
    // tool starts.
    t->dab = edit_selection_mask() ? paint_dab_masked : paint_dab;
    return true;
}

bool paint_finish(void* context, bool apply) {
    return brush_tool_finish(of(context), apply, kPaintCaption);
}

void paint_destroy(void* context) {
    PaintTool* t = of(context);
    t->settings.brush_size = t->brush_size;
    // Repacks the three bytes in the layout paint_create unpacked.
    t->settings.colour = t->colour[0] | t->colour[1] << 8 | t->colour[2] << 16;
    (void)write_tool_settings(kPaintSlots, t->settings);
    g_brush_state.paint_colour = nullptr;
    brush_tool_release(t);
    delete t;
}

void paint_command(void* context, WPARAM wparam, HWND) {
    PaintTool* t = of(context);
    if (!tool_panel_ready()) return;
    const int id = tool_command_id(wparam);
    const WORD code = tool_command_code(wparam);
    switch (id) {
        case kSizeEdit: brush_size_field_command(t, kSizeField, code); return;
        case kOpacityEdit:
            // When tool_field_focus returns true the code needs no more work; otherwise only an
            // EN_UPDATE whose value tool_field_update accepts changes the opacity and its
            // published level.
            if (tool_field_focus(code, id, t->settings.opacity)) return;
            if (code == EN_UPDATE && tool_field_update(kOpacityField, &t->settings.opacity))
                g_brush_state.opacity = t->percent[t->settings.opacity];
            return;
        case kPickButton:
            if (code == BN_CLICKED) (void)start_tool_colour_pick();
            return;
        case kFillButton:
            // A fill runs only on a BN_CLICKED while the brush tool is working.
            if (code != BN_CLICKED || !t->working) return;
            // GdiFlush completes pending GDI drawing before the fill writes the pixels.
            GdiFlush();
            if (edit_selection_mask())
                paint_fill_masked();
            else
                paint_fill();
            // A fill can change any pixel, so the whole image is recorded rather than a dab area.
            brush_record_whole_image(t);
            return;
        default: return;
    }
}

void paint_end_colour_pick(void* context, bool take) {
    PaintTool* t = of(context);
    // With take false the colour stays, but the box is still repainted and the caption restored.
    if (take) {
        t->colour[0] = g_edit_state.tool.picked[0];
        t->colour[1] = g_edit_state.tool.picked[1];
        t->colour[2] = g_edit_state.tool.picked[2];
    }
    if (HWND box = tool_panel_item(kColourBox)) InvalidateRect(box, nullptr, TRUE);
    if (HWND frame = g_edit_state.image_window) SetWindowTextW(frame, t->saved_caption);
}

COLORREF paint_colour_box(void* context, int32_t) {
    const PaintTool* t = of(context);
    return RGB(t->colour[0], t->colour[1], t->colour[2]);
}

bool paint_choose_colour(void* context, HWND box) {
    PaintTool* t = of(context);
    if (!choose_tool_colour(g_edit_state.image_window, t->colour)) return false;
    if (box) InvalidateRect(box, nullptr, TRUE);
    return true;
}

}  // namespace

void register_paint_tool(EditToolTable* tools) {
    static const EditPanelIdRange kPanel[] = {
        {2101, 2101, false}, {2112, 2112, false}, {2121, 2121, false}, {2130, 2130, false}};
    EditToolRow row(kToolPaint, kCmdPaintTool, u"ペイント(&P)...", {kCmdToolGroupEdit, 30, true}, kPanel);
    brush_fill_row(&row);
    // The host's colour picking is tied to the colour box, whose paint and dialog routines are set
    // below.
    row.colour_pick = true;
    row.pick_box = kColourBox;
    EditToolOps ops;
    brush_fill_ops(&ops);
    ops.create = paint_create;
    ops.start = paint_start;
    ops.finish = paint_finish;
    ops.destroy = paint_destroy;
    ops.command = paint_command;
    ops.end_colour_pick = paint_end_colour_pick;
    ops.colour_box = paint_colour_box;
    ops.choose_colour = paint_choose_colour;
    (void)register_edit_tool(tools, row, ops);
}
