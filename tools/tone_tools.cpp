/*
 * Runs the gamma, brightness and contrast tools on one ToneTool context. Start checks the kind,
 * takes its value range, starts the shared colour-tool preview worker, builds the kind's lookup
 * tables and then the panel. Panel commands update three per-channel values, with red driving
 * green and blue while synchronised, and request a preview. The worker computes that preview
 * through the kind's 24-bit or palette kernel. Finish commits the copy as a step unless the values
 * are neutral, and destroy frees the tables. apply_invert_tones is a one-shot command that builds
 * and commits an inverted copy directly.
 */
#include "tools/tone_tools.h"

#include <commctrl.h>

#include <cstring>
#include <new>

#include "common/win/dib_section.h"
#include "common/win/wide_text.h"
#include "kernels/colour_adjust.h"
#include "tools/core/tone_rules.h"
#include "tools/core/tool_texts.h"
#include "tools/histogram_tool.h"
#include "tools/tool_framework.h"

namespace {

constexpr int kTrackbarId = 1400;
constexpr int kBlueEditId = 1420;
constexpr int kRedEditId = 1422;
constexpr int kSyncId = 1440;

// Extends the colour-tool context (adjust context, result copy, worker) with the tone settings;
// the worker thread reads kind and value while the UI thread writes them.
struct ToneTool : ColourToolContext {
    uint8_t* table = nullptr;  // GammaCurves, ClampTable or ContrastTables
    int32_t* luma = nullptr;   // the contrast pivot's luma tables
    int32_t kind = 0;
    int32_t value[3] = {};  // by edit id - 1420: blue, green, red
    int32_t minimum = 0;
    int32_t maximum = 0;
    // Starts synchronised: one value, set by the red field or the trackbar, drives all three
    // channels.
    uint8_t sync = 1;
};

ToneTool* tone(void* context) {
    return static_cast<ToneTool*>(context);
}

// Edit id plus ten is the field's up-down (1430-1432). Trackbar id 0 keeps the trackbar out of the
// field helpers, so the sync path in tone_tool_on_command moves it itself.
ToolNumberField field_of(const ToneTool* t, int edit_id) {
    return ToolNumberField{edit_id, edit_id + 10, 0, t->minimum, t->maximum};
}

// Green and blue follow red while synchronised; the trackbar drives red then.
void apply_sync_states(const ToneTool* t) {
    const BOOL separate = t->sync ? FALSE : TRUE;
    // Label, edit and up-down of green (1411, 1421, 1431) and blue (1410, 1420, 1430); red's
    // controls stay enabled in both states.
    for (int id : {1411, 1421, 1431, 1410, 1420, 1430})
        if (HWND control = tool_panel_item(id)) EnableWindow(control, separate);
    if (HWND track = tool_panel_item(kTrackbarId)) EnableWindow(track, t->sync ? TRUE : FALSE);
}

// Allocates the kind's tables and fills them through the adjust context. A failed allocation
// returns false, and whatever was allocated stays in table or luma for tone_tool_destroy to free.
bool build_tables(ToneTool* t) {
    AdjustContext* a = t->adjust;
    switch (t->kind) {
        case kToneGamma:
            t->table = new (std::nothrow) uint8_t[kGammaCurvesSize];
            if (!t->table) return false;
            a->gamma = build_gamma_curves(t->table);
            return true;
        case kToneBrightness:
            t->table = new (std::nothrow) uint8_t[kClampTableSize];
            if (!t->table) return false;
            a->clamp = build_clamp_table(t->table);
            return true;
        case kToneContrast:
            t->table = new (std::nothrow) uint8_t[kContrastTablesSize];
            t->luma = new (std::nothrow) int32_t[kLumaTables1024Size];
            if (!t->table || !t->luma) return false;
            prepare_contrast_tables(a, t->luma, t->table);
            return true;
        default: return false;
    }
}

void build_panel(ToneTool* t) {
    begin_tool_panel();
    // Starts at 0, the value tone_tool_start gives every channel.
    create_tool_trackbar(kTrackbarId, 58, 1, 220, 21, t->minimum, t->maximum, 0);
    const struct {
        int label_id;
        const wchar_t* label;
        int x;
    } channels[] = {{1412, L"R", 286}, {1411, L"G", 357}, {1410, L"B", 428}};
    for (const auto& c : channels) {
        tool_panel_control(L"STATIC", c.label, SS_CENTER, 0, c.x, 5, 12, 12, c.label_id);
        // Label ids 1412, 1411 and 1410 give edit ids 1422, 1421 and 1420, so red reads value[2],
        // green value[1] and blue value[0].
        const int edit_id = c.label_id + 10;
        create_tool_number_field(field_of(t, edit_id), c.x + 13, 2, 4, t->value[edit_id - kBlueEditId]);
    }
    HWND sync = tool_panel_control(L"BUTTON", wide(kToneSyncLabel), BS_AUTOCHECKBOX | WS_TABSTOP, 0, 503, 3,
                                   45, 16, kSyncId);
    if (sync) SendMessageW(sync, BM_SETCHECK, t->sync ? BST_CHECKED : BST_UNCHECKED, 0);
    apply_sync_states(t);
    // Marks the panel ready; until then tone_tool_on_command ignores the notifications the new
    // controls send.
    finish_tool_panel(nullptr, wide(kToneToolNames[t->kind]));
}

}  // namespace

void* tone_tool_create() {
    ToneTool* t = new (std::nothrow) ToneTool;
    if (!t) return nullptr;
    // Registers the worker window class with this file's procedure and installs the trackbar
    // routine; the worker thread itself starts only in tone_tool_start.
    colour_tool_create(t, tone_worker_window_proc, tone_tool_on_trackbar);
    return t;
}

bool tone_tool_start(void* context, int32_t kind) {
    ToneTool* t = tone(context);
    if (!tone_kind_valid(kind)) {
        show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        return false;
    }
    t->kind = kind;
    // Every start resets all three channels to 0 and takes the kind's low and high bounds for the
    // fields and the trackbar.
    t->value[0] = t->value[1] = t->value[2] = 0;
    const ToneRange range = tone_range(kind);
    t->minimum = range.low;
    t->maximum = range.high;
    // colour_tool_start shows its own error when it fails.
    if (!colour_tool_start(t, tone_tool_on_preview)) return false;
    // The tables are built after colour_tool_start has pointed the adjust context at the image and
    // its copy. On failure the running worker and the copy are dropped through colour_tool_finish
    // with apply false, so nothing is committed.
    if (!build_tables(t)) {
        (void)colour_tool_finish(t, false, true, nullptr);
        show_view_error(g_edit_state.image_window, kErrorImageDisplay);
        return false;
    }
    build_panel(t);
    return true;
}

bool tone_tool_finish(void* context, bool apply) {
    ToneTool* t = tone(context);
    // Neutral values make colour_tool_finish discard the copy instead of committing a step.
    return colour_tool_finish(t, apply, tone_values_neutral(t->value), kToneToolNames[t->kind]);
}

void tone_tool_destroy(void* context) {
    ToneTool* t = tone(context);
    colour_tool_destroy(t);
    // delete[] of a null pointer does nothing, so a kind that never allocated luma needs no check.
    delete[] t->table;
    delete[] t->luma;
    delete t;
}

void tone_tool_on_command(void* context, WPARAM wparam, HWND control) {
    ToneTool* t = tone(context);
    // Readiness is cleared while the panel is built and during every ToolPanelQuiet write, so
    // changes made by code do not loop back here as user input.
    if (!tool_panel_ready()) return;
    const int id = tool_command_id(wparam);
    const WORD code = tool_command_code(wparam);
    if (id >= kBlueEditId && id <= kRedEditId) {
        // Focus gain and loss end in tool_field_focus. Only an EN_UPDATE that carries a changed
        // value, clamped to the range, goes on to the preview.
        if (tool_field_focus(code, id, t->value[id - kBlueEditId])) return;
        if (code != EN_UPDATE) return;
        if (!tool_field_update(field_of(t, id), &t->value[id - kBlueEditId])) return;
    } else if (id == kSyncId) {
        if (code != BN_CLICKED) return;
        const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        t->sync = checked ? 1 : 0;
        // Unchecking keeps each channel at its current value; the blue and green fields are
        // rewritten from value[0] and value[1] before apply_sync_states enables them.
        if (!checked) {
            write_tool_field_quietly(field_of(t, 1420), t->value[0]);
            write_tool_field_quietly(field_of(t, 1421), t->value[1]);
        }
        apply_sync_states(t);
    } else {
        return;
    }
    // Worked case: with sync on, typing 30 in red stores value[2] = 30 and copies it to value[0]
    // and value[1]. The trackbar moves to 30 under ToolPanelQuiet, so its notification is not
    // taken as a new change.
    if (t->sync) {
        t->value[0] = t->value[1] = t->value[2];
        // The greyed green and blue fields show the value that is applied to them.
        write_tool_field_quietly(field_of(t, kBlueEditId), t->value[0]);
        write_tool_field_quietly(field_of(t, kBlueEditId + 1), t->value[1]);
        ToolPanelQuiet quiet;
        if (HWND track = tool_panel_item(kTrackbarId)) SendMessageW(track, TBM_SETPOS, TRUE, t->value[2]);
    }
    request_tool_preview(&t->worker);
}

void tone_tool_on_trackbar(void*, WPARAM wparam, LPARAM trackbar) {
    // The trackbar never sets a value directly. It writes its position into the red field without
    // quieting, and that field's EN_UPDATE reaches tone_tool_on_command, which stores, syncs and
    // requests the preview.
    tool_trackbar_scrolled(wparam, reinterpret_cast<HWND>(trackbar), kRedEditId);
}

// Runs on the worker thread, or on the UI thread from colour_tool_finish when the preview is
// stale. A 24-bit image is recomputed pixel by pixel into the copy; an 8-bit one through its
// palette, which is then pushed into the displayed DIB.
void tone_tool_on_preview(void* context, intptr_t) {
    ToneTool* t = tone(context);
    AdjustContext* a = t->adjust;
    const int b = t->value[0], g = t->value[1], r = t->value[2];
    if (a->bits == 24) {
        switch (t->kind) {
            case kToneGamma: apply_gamma_rgb(a, b, g, r); break;
            case kToneBrightness: apply_brightness_rgb(a, b, g, r); break;
            // Contrast is the only other kind tone_tool_start accepts.
            default: apply_contrast_rgb(a, b, g, r); break;
        }
        return;
    }
    switch (t->kind) {
        case kToneGamma: apply_gamma_palette(a, b, g, r); break;
        case kToneBrightness: apply_brightness_palette(a, b, g, r); break;
        default: apply_contrast_palette(a, b, g, r); break;
    }
    colour_tool_publish_palette(t);
}

LRESULT CALLBACK tone_worker_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return tool_worker_window_message(window, message, wparam, lparam);
}

void register_tone_tools(EditToolTable* tools) {
    // One panel for the three: a command of its controls goes to whichever of them is open.
    static const EditPanelIdRange kPanel[] = {{1420, 1422, false}, {1440, 1440, false}};
    // The trackbar is in neither range; it reaches the tool through the trackbar routine installed
    // at create.
    EditToolOps ops;
    ops.create = tone_tool_create;
    ops.start = tone_tool_start;
    ops.finish = tone_tool_finish;
    ops.destroy = tone_tool_destroy;
    ops.command = tone_tool_on_command;
    const struct {
        int32_t kind;
        int32_t command;
        const char16_t* label;
        int32_t order;
        int32_t tone;
    } kTones[] = {{kToolGamma, kCmdGammaTool, u"ガンマ補正(&G)...", 40, kToneGamma},
                  {kToolBrightness, kCmdBrightnessTool, u"明るさ補正(&L)...", 50, kToneBrightness},
                  {kToolContrast, kCmdContrastTool, u"コントラスト(&C)...", 60, kToneContrast}};
    for (const auto& tone : kTones) {
        EditToolRow row(tone.kind, tone.command, tone.label, {kCmdToolGroupCorrect, tone.order, false},
                        kPanel);
        row.start_arg = tone.tone;
        (void)register_edit_tool(tools, row, ops);
    }
}

bool apply_invert_tones(int32_t) {
    const EditState& s = g_edit_state;
    // Only 8- and 24-bit images are handled; any other depth, or no image, returns false without
    // an error.
    if (!s.bits || (s.image.bit_count != 8 && s.image.bit_count != 24)) return false;
    const int32_t bits = s.image.bit_count;
    LoadedImage result = {};
    // 40 is the size of a BITMAPINFOHEADER.
    result.info.size = 40;
    result.info.width = s.image.width;
    result.info.height = s.image.height;
    result.info.planes = 1;
    result.info.bit_count = uint16_t(bits);
    result.source_bits = s.image.source_bits;

    AdjustContext adjust;
    // The destination is null for now: the DIB that receives the pixels is made next, and for 8
    // bits it needs the palette already inverted.
    set_adjust_image(&adjust, s.image.width, s.image.height, bits, s.bits, nullptr, edit_selection_mask(),
                     reinterpret_cast<const uint8_t*>(s.image.palette),
                     reinterpret_cast<uint8_t*>(result.palette));
    // A palette has no pixels to mask: the whole 8-bit image is inverted.
    if (bits == 8) invert_colours_palette(&adjust);

    void* pixels = nullptr;
    HBITMAP dib =
        create_dib(s.image.width, s.image.height, bits, bits == 8 ? result.palette : nullptr, &pixels);
    if (!dib) {
        show_view_error(s.image_window, kErrorMemory);
        return false;
    }
    result.pixels = static_cast<uint8_t*>(pixels);
    result.bitmap = reinterpret_cast<OsHandle>(dib);
    // 24-bit pixels are inverted from the source into the new DIB through the selection mask and
    // the blend table.
    if (bits == 24) {
        adjust.destination_pixels = result.pixels;
        adjust.blend = tool_blend_table();
        invert_colours_rgb(&adjust);
    } else {
        // 8-bit pixels are copied unchanged, stride times height bytes, because only the palette
        // differs.
        std::memcpy(result.pixels, s.bits, size_t(int64_t(adjust.stride) * s.image.height));
    }
    // After a successful commit the bitmap is left alone here, because the commit has taken it.
    if (!commit_tool_result(result, false, kInvertTonesStep)) {
        DeleteObject(dib);
        return false;
    }
    return true;
}
