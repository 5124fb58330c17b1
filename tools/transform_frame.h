// What the trimming, resize and rotation tools share: the context head with the 24-bit source
// and the preview canvas, the install of a result of a new size, the common teardown, the
// panel's controls and the preset dialog 6200 in its two roles.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "imagewin/tool_host.h"
#include "kernels/geometry.h"
#include "tools/core/transform_rules.h"
#include "tools/tool_framework.h"

struct TransformToolContext {
    DibPair* pair = nullptr;
    HBITMAP canvas = nullptr;
    HGDIOBJ saved_work_bitmap = nullptr;
    uint8_t* own_copy = nullptr;  // only for an image that is not 24-bit
    const uint8_t* source = nullptr;
    uint8_t* canvas_pixels = nullptr;
    uint32_t byte_size = 0;
    int32_t stride = 0;
};

// The head's common constructor steps: tool busy, the DibPair, the tool bar and the groups greyed.
bool transform_tool_begin(TransformToolContext* ctx);
// The 24-bit source: the image's own rows, or a copy converted under the process-wide lock.
bool transform_tool_prepare_source(TransformToolContext* ctx);
// A 24-bit DIB section of the image's size holding a copy of the source.
bool transform_tool_create_canvas(TransformToolContext* ctx);
// Shows the canvas in the edited pane.
void transform_tool_show_canvas(TransformToolContext* ctx);
// The pane gets the work DC's bitmap back and the canvas goes.
void transform_tool_end_preview(TransformToolContext* ctx);
// The result of a new size becomes the image with one step: format BMP, the selection dropped,
// the lossless JPEG save and the orientation state gone, the transparency choice cleared.
bool install_transformed_image(LoadedImage& image, const char16_t* step_name);
void transform_tool_release(TransformToolContext* ctx);

// A DIB section for a result; 8-bit ones take the current image's palette. Fills `image`.
HBITMAP create_result_dib(int32_t width, int32_t height, int32_t bits, LoadedImage* image);

// Panel controls, children of the option bar, in the UI font.
HWND panel_control(const wchar_t* window_class, const wchar_t* text, DWORD style, int x, int y, int width,
                   int height, int id, DWORD ex_style = 0);
void set_apply_button_enabled(bool enable);
// The text of a panel control.
std::u16string control_text(HWND control, int limit);
void set_control_text(int id, const std::u16string& text);
HWND panel_item(int id);

// The preset dialog: `trimming` picks the ratio role, else the size role. The presets and
// the combo are the open tool's; answers 1 (OK) or 2 (cancel).
struct PresetDialogRole {
    bool trimming = false;
    TransformPresets* presets = nullptr;
    HWND combo = nullptr;
    int32_t selection_after = 0;  // the combo's selection after OK
    HWND* open_dialog = nullptr;  // trimming: where its finish finds the dialog to close
};
// Runs dialog 6200 modally over the edit window with the tool keys left to it. 0 when the tool
// that opened it was closed meanwhile (its context and panel are gone: the caller must not touch
// them).
INT_PTR run_preset_dialog(PresetDialogRole* role);
// The tool whose context is `tool` is still the open one.
bool preset_dialog_owner_open(const void* tool);
// Dialog 6200's procedures in its two roles: WM_INITDIALOG runs the role's init with the combo
// that came as the dialog's parameter, WM_COMMAND its command; both answer TRUE, others FALSE.
INT_PTR CALLBACK ratio_register_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
INT_PTR CALLBACK size_register_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// Caption, the presets into the sixteen edits (4 characters each), the dialog placed under the
// combo.
void ratio_dialog_init(HWND dialog, HWND combo);
void size_dialog_init(HWND dialog, HWND combo);
// OK (1) stores the edits as presets and refills the combo; cancel (2) leaves both.
void ratio_dialog_on_command(HWND dialog, int command);
void size_dialog_on_command(HWND dialog, int command);
// Fills the preset combo: item 0, the eight presets, "登録".
void fill_preset_combo(HWND combo, const PresetDialogRole& role);
