/*
 * Shared steps of the transform tools: transform_tool_begin and transform_tool_release bracket a
 * tool (hook armed, DibPair, toolbars greyed and enabled again), transform_tool_prepare_source
 * gives a 24-bit source (the image's own bits when it is already 24-bit, else a converted copy the
 * context owns), and the canvas is a 24-bit DIB filled from that source, shown in the work DC and
 * later taken away and deleted. install_transformed_image commits a result as one step. Panel
 * helpers read and write option bar controls, and dialog 6200 serves both preset roles through
 * g_dialog_role, set only while run_preset_dialog's modal loop runs.
 */
#include "tools/transform_frame.h"

#include <commctrl.h>

#include <cstring>
#include <new>

#include "codecs/conversion.h"
#include "common/stride.h"
#include "common/win/dib_section.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "shell/shell_state.h"
#include "tools/core/tool_texts.h"

namespace {}  // namespace

// The hook and the toolbar states change even when the allocation fails; transform_tool_release
// undoes each of the four steps.
bool transform_tool_begin(TransformToolContext* ctx) {
    g_edit_state.tool.hook_armed = true;
    ctx->pair = new (std::nothrow) DibPair;
    enable_edit_main_toolbar(false);
    set_tool_group_buttons_state(16);
    return ctx->pair != nullptr;
}

// Sizes are those of a 24-bit copy whatever the image depth, because the canvas and every
// transform work in 24 bits.
bool transform_tool_prepare_source(TransformToolContext* ctx) {
    const EditState& s = g_edit_state;
    const EditImageDescription& image = s.image;
    const int64_t stride = row_stride_bytes(image.width, 24);
    const int64_t bytes = stride * image.height;
    // Keeps the casts below exact: a stride of 3000 and a height of 2000 give 6,000,000 bytes,
    // which passes; a product above 0x7FFFFFFF is refused before anything is allocated.
    if (stride <= 0 || image.height <= 0 || bytes > 0x7FFFFFFF) return false;
    ctx->stride = static_cast<int32_t>(stride);
    ctx->byte_size = static_cast<uint32_t>(bytes);
    // The source is borrowed here, so own_copy is not set and release has nothing of this to free.
    if (image.bit_count == 24) {
        ctx->source = s.bits;
        return true;
    }
    // Other depths get a private copy, freed only by transform_tool_release.
    void* copy = VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!copy) return false;
    bool ok = false;
    {
        // The converter works on a local copy of the 256-entry palette, so nothing it does with it
        // reaches image.palette.
        ProcessLockGuard lock;
        ConversionContext conversion;
        init_conversion_context(&conversion);
        conversion.width = image.width;
        conversion.height = image.height;
        conversion.source_bits = image.bit_count;
        conversion.target_bits = 24;
        conversion.dither_mode = kDitherNone;
        compute_row_sizes(&conversion);
        RgbQuad palette[256];
        std::memcpy(palette, image.palette, sizeof palette);
        ok = convert_pixel_depth(nullptr, static_cast<uint8_t*>(copy), &conversion, palette, s.bits);
    }
    // On failure the copy is given back and ctx->source is left as it was.
    if (!ok) {
        VirtualFree(copy, 0, MEM_RELEASE);
        return false;
    }
    ctx->own_copy = static_cast<uint8_t*>(copy);
    ctx->source = ctx->own_copy;
    return true;
}

// Without `image` only the bitmap is made; with it, a LoadedImage header (size 40, one plane)
// describes the DIB's own pixels and handle, and the palette is copied only for 8 bits.
HBITMAP create_result_dib(int32_t width, int32_t height, int32_t bits, LoadedImage* image) {
    void* pixels = nullptr;
    HBITMAP bitmap = create_dib(width, height, bits, g_edit_state.image.palette, &pixels);
    if (!bitmap || !image) return bitmap;
    *image = LoadedImage{};
    image->info.size = 40;
    image->info.width = width;
    image->info.height = height;
    image->info.planes = 1;
    image->info.bit_count = static_cast<uint16_t>(bits);
    if (bits == 8) std::memcpy(image->palette, g_edit_state.image.palette, sizeof image->palette);
    image->pixels = static_cast<uint8_t*>(pixels);
    image->bitmap = reinterpret_cast<OsHandle>(bitmap);
    image->source_bits = bits;
    image->format = 1;
    return bitmap;
}

// Copies byte_size bytes from source, so prepare_source must have succeeded first; the canvas is
// 24-bit at the image's size, matching that size.
bool transform_tool_create_canvas(TransformToolContext* ctx) {
    LoadedImage canvas;
    ctx->canvas = create_result_dib(g_edit_state.image.width, g_edit_state.image.height, 24, &canvas);
    if (!ctx->canvas) return false;
    ctx->canvas_pixels = canvas.pixels;
    std::memcpy(ctx->canvas_pixels, ctx->source, ctx->byte_size);
    return true;
}

// show_tool_result's return is kept so end_preview can put the previous work bitmap back.
void transform_tool_show_canvas(TransformToolContext* ctx) {
    ctx->saved_work_bitmap = show_tool_result(ctx->canvas);
}

// The "wait..." caption and the wait cursor stay up for the work that follows; release sets the
// arrow again. The work DC gets its bitmap back before DeleteObject, since GDI will not delete a
// bitmap still selected into a DC.
void transform_tool_end_preview(TransformToolContext* ctx) {
    if (g_edit_state.image_window) SetWindowTextW(g_edit_state.image_window, L"wait...");
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    hide_tool_result(ctx->saved_work_bitmap);
    ctx->saved_work_bitmap = nullptr;
    if (ctx->canvas) DeleteObject(ctx->canvas);
    ctx->canvas = nullptr;
    ctx->canvas_pixels = nullptr;
}

// When the commit fails, lossless_operation is left unchanged.
bool install_transformed_image(LoadedImage& image, const char16_t* step_name) {
    if (!commit_tool_result(image, true, step_name, true)) return false;
    // A result of any tool is no longer the JPEG file turned: the lossless save has nothing
    // to turn.
    g_edit_state.save_choices.lossless_operation = 0;
    return true;
}

// Every pointer is nulled after it is freed, so a second call frees nothing twice; the group
// buttons return to 4 (TBSTATE_ENABLED) from begin's 16.
void transform_tool_release(TransformToolContext* ctx) {
    if (ctx->own_copy) VirtualFree(ctx->own_copy, 0, MEM_RELEASE);
    ctx->own_copy = nullptr;
    delete ctx->pair;
    ctx->pair = nullptr;
    close_tool_option_bar();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    enable_edit_main_toolbar(true);
    set_tool_group_buttons_state(4);
    g_edit_state.tool.hook_armed = false;
}

// WS_CHILD and WS_VISIBLE are always added; the id travels as the HMENU, and the UI font is set
// only when one exists.
HWND panel_control(const wchar_t* window_class, const wchar_t* text, DWORD style, int x, int y, int width,
                   int height, int id, DWORD ex_style) {
    HWND bar = tool_option_bar();
    HWND control = CreateWindowExW(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, x, y, width,
                                   height, bar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (control && g_shell.ui_font.get())
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    return control;
}

// Null when no option bar is open.
HWND panel_item(int id) {
    HWND bar = tool_option_bar();
    return bar ? GetDlgItem(bar, id) : nullptr;
}

// 4 is TBSTATE_ENABLED, 16 TBSTATE_INDETERMINATE, the greyed look.
void set_apply_button_enabled(bool enable) {
    if (HWND bar = tool_option_bar())
        SendMessageW(bar, TB_SETSTATE, kCmdApplyTool, MAKELONG(enable ? 4 : 16, 0));
}

// The buffer holds `limit` characters plus the terminator: limit 8 gives 9 slots and at most 8
// characters. A null control or a failed read gives an empty string.
std::u16string control_text(HWND control, int limit) {
    std::u16string text(static_cast<size_t>(limit) + 1, u'\0');
    const int n = control ? GetWindowTextW(control, reinterpret_cast<wchar_t*>(&text[0]), limit + 1) : 0;
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

void set_control_text(int id, const std::u16string& text) {
    if (HWND control = panel_item(id)) SetWindowTextW(control, wide(text));
}

// ---- The preset dialog ----

void fill_preset_combo(HWND combo, const PresetDialogRole& role) {
    // Item 0 is the no-ratio or preset entry, items 1 to kPresetCount the presets, and the last
    // item the register entry, so a preset's index is its number.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    SendMessageW(combo, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(wide(role.trimming ? kTrimmingNoRatio : kResizePresetItem)));
    for (int32_t i = 1; i <= kPresetCount; ++i) {
        const std::u16string text =
            role.trimming ? ratio_preset_text(*role.presets, i) : size_preset_text(*role.presets, i);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(text)));
    }
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(kPresetRegisterItem)));
}

namespace {

// The open tool's side of dialog 6200 while it runs: one dialog is open at a time, on the edit
// window's thread.
PresetDialogRole* g_dialog_role = nullptr;

// Publishes the dialog handle through open_dialog, fills each preset's width edit (6219 + i) and
// height edit (6229 + i), with preset 1 in 6220 and 6230, each held to 4 characters, and puts the
// dialog's top-left at the combo's bottom-left.
void preset_dialog_init(HWND dialog, HWND combo, PresetDialogRole* role) {
    SetWindowTextW(dialog, wide(role->trimming ? kRatioDialogCaption : kSizeDialogCaption));
    if (role->open_dialog) *role->open_dialog = dialog;
    for (int32_t i = 1; i <= kPresetCount; ++i) {
        for (bool height : {false, true}) {
            const int id = (height ? 6229 : 6219) + i;
            const std::u16string text = role->trimming ? ratio_dialog_text(*role->presets, i, height)
                                                       : size_dialog_text(*role->presets, i, height);
            SetDlgItemTextW(dialog, id, wide(text));
            SendDlgItemMessageW(dialog, id, EM_SETLIMITTEXT, 4, 0);
        }
    }
    RECT below = {};
    if (combo && GetWindowRect(combo, &below))
        SetWindowPos(dialog, nullptr, below.left, below.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// OK stores every pair, then rebuilds the combo so its items show the new values and selects
// selection_after. Both OK and Cancel clear open_dialog before the dialog ends with 1 or 2.
void preset_dialog_on_command(HWND dialog, int id, PresetDialogRole* role) {
    if (id != IDOK && id != IDCANCEL) return;
    if (id == IDOK) {
        // Trimming reads up to 16 characters, resize up to 8; the edits hold at most 4 digits.
        const int chars = role->trimming ? 16 : 8;
        for (int32_t i = 1; i <= kPresetCount; ++i) {
            const int32_t w = parse_preset_value(control_text(GetDlgItem(dialog, 6219 + i), chars));
            const int32_t h = parse_preset_value(control_text(GetDlgItem(dialog, 6229 + i), chars));
            if (role->trimming) {
                store_ratio_preset(role->presets, i, w, h);
            } else {
                store_size_preset(role->presets, i, w, h);
            }
        }
        if (role->combo) {
            fill_preset_combo(role->combo, *role);
            SendMessageW(role->combo, CB_SETCURSEL, static_cast<WPARAM>(role->selection_after), 0);
        }
    }
    if (role->open_dialog) *role->open_dialog = nullptr;
    EndDialog(dialog, id == IDOK ? 1 : 2);
}

}  // namespace

// Without a role the dialog keeps its resource texts.
void ratio_dialog_init(HWND dialog, HWND combo) {
    if (g_dialog_role) preset_dialog_init(dialog, combo, g_dialog_role);
}

void size_dialog_init(HWND dialog, HWND combo) {
    if (g_dialog_role) preset_dialog_init(dialog, combo, g_dialog_role);
}

// Without a role OK and Cancel still close the dialog, so it can always be dismissed.
void ratio_dialog_on_command(HWND dialog, int command) {
    if (g_dialog_role) {
        preset_dialog_on_command(dialog, command, g_dialog_role);
    } else if (command == IDOK || command == IDCANCEL) {
        EndDialog(dialog, command == IDOK ? 1 : 2);
    }
}

void size_dialog_on_command(HWND dialog, int command) {
    ratio_dialog_on_command(dialog, command);
}

// WM_INITDIALOG's lparam is the combo handed to DialogBoxParamW; TRUE lets the dialog set the
// default focus.
INT_PTR CALLBACK ratio_register_dialog_proc(HWND dialog, UINT message, WPARAM wparam,
                                            LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG: ratio_dialog_init(dialog, reinterpret_cast<HWND>(lparam)); return TRUE;
        case WM_COMMAND: ratio_dialog_on_command(dialog, LOWORD(wparam)); return TRUE;
        default: return FALSE;
    }
}

INT_PTR CALLBACK size_register_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG: size_dialog_init(dialog, reinterpret_cast<HWND>(lparam)); return TRUE;
        case WM_COMMAND: size_dialog_on_command(dialog, LOWORD(wparam)); return TRUE;
        default: return FALSE;
    }
}

// The tool's context is remembered before the modal loop, so the check after it can tell whether
// that same tool is still open.
INT_PTR run_preset_dialog(PresetDialogRole* role) {
    HWND frame = g_edit_state.image_window;
    if (frame) SetFocus(frame);
    // Enter and Esc belong to the dialog while it is open.
    g_edit_state.tool.hook_armed = false;
    g_dialog_role = role;
    const void* tool = g_edit_state.tool.context;
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(6200), frame,
                        role->trimming ? ratio_register_dialog_proc : size_register_dialog_proc,
                        reinterpret_cast<LPARAM>(role->combo));
    // The result is 1 for OK, 2 for Cancel, or DialogBoxParamW's own failure value.
    g_dialog_role = nullptr;
    // The tool may have been closed under the dialog (the program deactivated while a trimming
    // rectangle was still being drawn closes it): then there is no tool to hand the keys back to.
    if (!preset_dialog_owner_open(tool)) return 0;
    // The hook is armed again only for the same tool; otherwise 0 is returned and the hook stays
    // off.
    g_edit_state.tool.hook_armed = true;
    return result;
}

// A null tool never counts as open, even when no tool context is set.
bool preset_dialog_owner_open(const void* tool) {
    return tool && g_edit_state.tool.context == tool;
}
