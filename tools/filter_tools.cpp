/*
 * Seven interactive image filters and two one-shot commands (edge extraction and painting style)
 * run on a 24-bit working copy of the edited image. Each tool's context owns that copy, a 24-bit
 * result DIB section and the buffers and tables its kernel needs. Start makes the source and
 * result, builds the tables and launches a worker thread. Each panel edit updates the settings and
 * asks the worker for a new preview into the shown result. Finish stops the worker, recomputes
 * once if the last request is still stale, and either commits the result to the image window or
 * deletes it. Destroy writes the settings back and frees whatever the context still holds.
 */
#include "tools/filter_tools.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <new>

#include "codecs/conversion.h"
#include "common/win/dib_section.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "kernels/filter_rows.h"
#include "kernels/filters.h"
#include "kernels/lookup_tables.h"
#include "loading/codec_set.h"
#include "tools/core/filter_rules.h"
#include "tools/core/tool_texts.h"
#include "tools/tool_framework.h"

namespace {

// Soft focus blurs its source once at start with this radius.
constexpr int32_t kSoftFocusRadius = 20;

// Page-granular pixel memory from VirtualAlloc; a zero or negative size (as from an overflowing
// size calculation) yields nullptr without calling the OS.
uint8_t* alloc_pixels(int64_t bytes) {
    if (bytes <= 0) return nullptr;
    return static_cast<uint8_t*>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

// Releases a block from alloc_pixels; MEM_RELEASE needs size 0 and the base address VirtualAlloc
// returned, so only such pointers may come here. Null is ignored.
void free_pixels(void* pixels) {
    if (pixels) VirtualFree(pixels, 0, MEM_RELEASE);
}

// Per-instance state of one filter tool; kind decides which of the per-tool groups below are used,
// the others stay empty. The worker thread reads settings, tables and buffers through work while
// the window thread edits settings.
struct FilterToolContext {
    int32_t kind = 0;
    FilterWork* work = nullptr;  // owned
    // What show_tool_result displaced, handed back to hide_tool_result at finish.
    HGDIOBJ previous = nullptr;
    // Guards hide_tool_result so a start that failed before showing does not restore anything.
    bool result_shown = false;
    uint8_t* private_copy = nullptr;  // the 24-bit copy of an image of another depth
    const uint8_t* source = nullptr;  // the image's own pixels when 24-bit, else the copy
    // Byte size of one 24-bit image as filter_pixel_bytes gives it; the size of source, private
    // copy, result and every full-image scratch buffer.
    int64_t pixel_bytes = 0;
    LoadedImage result = {};
    ToolWorker worker;
    // Handed to the kernels through work->cancel; set only when the worker could not be stopped
    // normally.
    std::atomic<bool> cancel{false};

    uint8_t percent[kPercentTableSize] = {};
    uint8_t div9[kDiv9TableSize] = {};
    uint8_t div25[kDiv25TableSize] = {};

    UnsharpSettings unsharp;
    UnsharpTables* unsharp_tables = nullptr;
    int8_t* difference = nullptr;

    BlurSettings blur;
    uint8_t* blur_buffer = nullptr;

    SoftFocusSettings soft_focus;
    uint8_t* blurred = nullptr;

    NoiseSettings noise;
    uint8_t grey[kGreyTables256Size] = {};

    EmbossSettings emboss;
    int32_t* coefficient_storage = nullptr;
    EmbossKernel emboss_kernel = {};

    MosaicSettings mosaic;
    uint8_t* cells = nullptr;

    DiffuseSettings diffuse;
    DiffuseSequence sequence;

    SquaresTable squares = {};  // painting style
};

// The framework passes the context as void*; every callback below casts back through here.
FilterToolContext* as_filter(void* context) {
    return static_cast<FilterToolContext*>(context);
}

HWND edit_window() {
    return g_edit_state.image_window;
}

// ---- Settings ----

void read_filter_settings(FilterToolContext* c) {
    // Loads the saved settings of this kind into its settings member; an unknown kind keeps the
    // defaults.
    switch (c->kind) {
        case kToolUnsharpMask: read_tool_settings(load_unsharp_settings, &c->unsharp); break;
        case kToolBlur: read_tool_settings(load_blur_settings, &c->blur); break;
        case kToolSoftFocus: read_tool_settings(load_soft_focus_settings, &c->soft_focus); break;
        case kToolNoiseRemoval: read_tool_settings(load_noise_settings, &c->noise); break;
        case kToolMosaic: read_tool_settings(load_mosaic_settings, &c->mosaic); break;
        case kToolDiffuse: read_tool_settings(load_diffuse_settings, &c->diffuse); break;
        case kToolEmboss: read_tool_settings(load_emboss_settings, &c->emboss); break;
        default: break;
    }
}

void write_filter_settings(const FilterToolContext* c) {
    // Mirror of read_filter_settings; a failed save is ignored, the tool is ending either way.
    switch (c->kind) {
        case kToolUnsharpMask: (void)write_tool_settings(kUnsharpSlots, c->unsharp); break;
        case kToolBlur: (void)write_tool_settings(kBlurSlots, c->blur); break;
        case kToolSoftFocus: (void)write_tool_settings(kSoftFocusSlots, c->soft_focus); break;
        case kToolNoiseRemoval: (void)write_tool_settings(kNoiseSlots, c->noise); break;
        case kToolMosaic: (void)write_tool_settings(kMosaicSlots, c->mosaic); break;
        case kToolDiffuse: (void)write_tool_settings(kDiffuseSlots, c->diffuse); break;
        case kToolEmboss: (void)write_tool_settings(kEmbossSlots, c->emboss); break;
        default: break;
    }
}

// ---- Worker windows: one procedure per tool, all alike ----

LRESULT CALLBACK unsharp_worker_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return tool_worker_window_message(w, m, wp, lp);
}
LRESULT CALLBACK blur_worker_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return tool_worker_window_message(w, m, wp, lp);
}
LRESULT CALLBACK soft_focus_worker_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return tool_worker_window_message(w, m, wp, lp);
}
LRESULT CALLBACK noise_worker_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return tool_worker_window_message(w, m, wp, lp);
}
LRESULT CALLBACK mosaic_worker_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return tool_worker_window_message(w, m, wp, lp);
}
LRESULT CALLBACK diffuse_worker_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return tool_worker_window_message(w, m, wp, lp);
}
LRESULT CALLBACK emboss_worker_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return tool_worker_window_message(w, m, wp, lp);
}

// Kind to worker procedure; emboss and any unknown kind share the default branch.
WNDPROC worker_procedure(int32_t kind) {
    switch (kind) {
        case kToolUnsharpMask: return unsharp_worker_window_proc;
        case kToolBlur: return blur_worker_window_proc;
        case kToolSoftFocus: return soft_focus_worker_window_proc;
        case kToolNoiseRemoval: return noise_worker_window_proc;
        case kToolMosaic: return mosaic_worker_window_proc;
        case kToolDiffuse: return diffuse_worker_window_proc;
        default: return emboss_worker_window_proc;
    }
}

// ---- Recompute (worker thread; once on the edit window thread for a stale apply) ----

void recompute_filter(void* context, intptr_t word) {
    // Called for each preview request with the word given to request_tool_preview. The result
    // pixels are rewritten in place, so the shown bitmap changes without being replaced.
    FilterToolContext* c = as_filter(context);
    FilterWork* w = c->work;
    switch (c->kind) {
        case kToolUnsharpMask: unsharp_apply(w, c->unsharp.strength, c->unsharp.range); break;
        case kToolBlur: {
            // The mode travels with the request, so a burst ending in a mode switch computes the
            // mode the user chose last.
            const auto mode = static_cast<int32_t>(word);
            // The Gaussian is the one preview slow enough on a large image to need the wait cursor.
            if (mode == kBlurModeGaussian) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            // Blur strength range depends on the mode; filter_command clamps it through
            // filter_field_range before a request reaches here.
            run_blur_preview(w, c->percent, c->blur_buffer, mode, c->blur.strength);
            if (mode == kBlurModeGaussian) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            break;
        }
        // The radius-20 blur made at start is blended with the source by strength; nothing is
        // blurred again here.
        case kToolSoftFocus: soft_focus_blend(w, c->soft_focus.strength, c->blurred); break;
        case kToolNoiseRemoval: filter_remove_noise(w, c->noise.value); break;
        case kToolMosaic: run_mosaic_preview(w, c->cells, c->mosaic); break;
        case kToolDiffuse: run_diffuse_preview(w, &c->sequence, c->percent, c->diffuse); break;
        // The kernel is rebuilt on the window thread when direction, strength or colour change;
        // here it is only used.
        case kToolEmboss: run_emboss_preview(w, c->emboss_kernel, c->emboss.colour != 0); break;
        default: break;
    }
}

// Number fields are laid out trackbar, edit, up-down with consecutive ids (e.g. trackbar 1710,
// edit 1711, up-down 1712), so the edit to update is the trackbar's id plus one.
void trackbar_scrolled(void* /*context*/, WPARAM wparam, LPARAM lparam) {
    // Every filter trackbar's edit is the next control id.
    HWND trackbar = reinterpret_cast<HWND>(lparam);
    if (!trackbar) return;
    tool_trackbar_scrolled(wparam, trackbar, GetDlgCtrlID(trackbar) + 1);
}

// ---- Construction and release ----

FilterToolContext* create_filter(int32_t kind) {
    // nothrow new: a failed allocation returns nullptr to the framework instead of throwing.
    auto* c = new (std::nothrow) FilterToolContext;
    if (!c) return nullptr;
    c->kind = kind;
    // Opens the tool's option bar state before anything else; filter_tool_release ends it with
    // tool_end.
    tool_begin(trackbar_scrolled, nullptr);
    // A null FilterWork is not checked here; prepare_source_and_result refuses to start without
    // one.
    c->work = new (std::nothrow) FilterWork;
    read_filter_settings(c);
    (void)register_tool_worker_class(worker_procedure(kind));
    return c;
}

// The common end of every filter context, the painting style's temporary one included: the
// private 24-bit copy and the FilterWork go, the option bar is closed and the edit window's
// bars and tool groups come back.
void filter_tool_release(FilterToolContext* c) {
    // private_copy exists only for images that are not 24-bit; source either aliases the image's
    // own bits or this copy, so it is cleared with it.
    free_pixels(c->private_copy);
    c->private_copy = nullptr;
    c->source = nullptr;
    delete c->work;
    c->work = nullptr;
    tool_end();
}

// What a context may still hold after release (a result that was not committed, buffers of a
// start that failed half-way), then the context itself.
void discard_filter_context(FilterToolContext* c) {
    // Only an uncommitted result still has a bitmap; commit clears result so the image window's
    // bitmap is not deleted.
    if (c->result.bitmap) DeleteObject(reinterpret_cast<HBITMAP>(c->result.bitmap));
    // These may already be null after finish_filter; free_pixels and delete accept null.
    free_pixels(c->blur_buffer);
    free_pixels(c->blurred);
    delete c->unsharp_tables;
    delete[] c->coefficient_storage;
    // The context is gone after this; no caller may touch c afterwards.
    delete c;
}

void destroy_filter(void* context) {
    FilterToolContext* c = as_filter(context);
    // Order matters: the worker class goes before the panel routines, settings are saved while c
    // is whole, then release and discard free the rest and c itself.
    free_pixels(c->difference);
    c->difference = nullptr;
    free_pixels(c->cells);
    c->cells = nullptr;
    unregister_tool_worker_class();
    set_tool_trackbar_routines(nullptr, nullptr);
    write_filter_settings(c);
    filter_tool_release(c);
    discard_filter_context(c);
}

// The 24-bit source under the process-wide lock (the image's own rows when it is 24-bit) and
// the 24-bit result DIB section. False, with nothing shown, when either cannot be had.
bool prepare_source_and_result(FilterToolContext* c) {
    // work is null when create_filter could not allocate it.
    if (!c->work) return false;
    const EditImageDescription& image = g_edit_state.image;
    c->pixel_bytes = filter_pixel_bytes(image.width, image.height);
    // A negative size marks an image too large to address.
    if (c->pixel_bytes < 0) return false;
    {
        // The lock is held only while the image's bits are read or converted; the result DIB is
        // made outside it.
        ProcessLockGuard lock;
        if (image.bit_count == 24) {
            // No copy for a 24-bit image: the filters read the image's own rows, which is why they
            // may never be written.
            c->source = g_edit_state.bits;
        } else {
            auto* conversion = new (std::nothrow) ConversionContext;
            if (!conversion) return false;
            init_conversion_context(conversion);
            conversion->width = image.width;
            conversion->height = image.height;
            conversion->source_bits = image.bit_count;
            conversion->target_bits = 24;
            conversion->dither_mode = kDitherNone;
            compute_row_sizes(conversion);
            // size_overflow set by compute_row_sizes skips the allocation, so converted below
            // becomes false.
            c->private_copy = conversion->size_overflow ? nullptr : alloc_pixels(c->pixel_bytes);
            RgbQuad palette[256];
            // The palette is copied into a local 256-entry array and that copy is handed to
            // convert_pixel_depth.
            std::memcpy(palette, image.palette, sizeof palette);
            const bool converted =
                c->private_copy &&
                convert_pixel_depth(nullptr, c->private_copy, conversion, palette, g_edit_state.bits);
            delete conversion;
            // On failure the half-made copy stays in private_copy and is freed by
            // filter_tool_release.
            if (!converted) return false;
            c->source = c->private_copy;
        }
    }
    void* bits = nullptr;
    // Bottom-up 24-bit DIB section; bits receives its pixel memory, which is the preview the
    // worker writes.
    HBITMAP bitmap = create_dib(image.width, image.height, 24, nullptr, &bits);
    if (!bitmap || !bits) return false;
    c->result = {};
    // 40 is the size of a BITMAPINFOHEADER, the header this info describes.
    c->result.info.size = 40;
    c->result.info.width = image.width;
    c->result.info.height = image.height;
    c->result.info.planes = 1;
    c->result.info.bit_count = 24;
    c->result.pixels = static_cast<uint8_t*>(bits);
    c->result.bitmap = reinterpret_cast<OsHandle>(bitmap);
    c->result.source_bits = 24;
    return true;
}

// Points the kernels at the source, the given destination and the current selection mask, and
// wires the shared blend table and this context's cancel flag. Called again whenever the
// destination changes, as soft focus first writes to blurred and then to the result.
void point_work_at(FilterToolContext* c, uint8_t* destination) {
    set_filter_image(c->work, g_edit_state.image.width, g_edit_state.image.height, c->source, destination,
                     edit_selection_mask());
    c->work->blend = g_blend_table;
    c->work->cancel = &c->cancel;
}

void rebuild_emboss_kernel(FilterToolContext* c) {
    // The kernel depends on all three emboss settings, so any change to one must rebuild it before
    // the next preview.
    c->emboss_kernel = build_emboss_kernel(c->emboss.direction, c->emboss.strength, c->emboss.colour != 0);
}

// The title says "wait..." and the wait cursor shows while a long step runs on this thread.
class WaitScope {
public:
    // Saves up to 259 characters of the current title; a longer title comes back truncated.
    WaitScope() {
        if (edit_window()) GetWindowTextW(edit_window(), saved_, 260);
        if (edit_window()) SetWindowTextW(edit_window(), wide(kFilterWaitCaption));
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    }
    // Restores in reverse order; the destructor runs even when the scope is left early.
    ~WaitScope() {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        if (edit_window()) SetWindowTextW(edit_window(), saved_);
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    wchar_t saved_[260] = {};
};

// ---- Panels ----

HWND label(int id, const char16_t* text, int x, int width) {
    // Static text at y 4, 16 pixels high, on the tool panel.
    return tool_panel_control(L"STATIC", wide(text), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, x, 4, width, 16, id);
}

void number_field(int trackbar_id, int edit_x, int chars, int32_t low, int32_t high, int32_t value,
                  int track_x, int track_width, int page) {
    // Ids follow the trackbar id: edit +1, up-down +2; for example 1710 makes edit 1711 and
    // up-down 1712, which field_value and trackbar_scrolled expect.
    const ToolNumberField field{trackbar_id + 1, trackbar_id + 2, trackbar_id, low, high};
    create_tool_number_field(field, edit_x, 2, chars, value, track_x, track_width);
    // Page size is how far a click in the trackbar's channel moves it.
    if (HWND trackbar = tool_panel_item(trackbar_id)) SendMessageW(trackbar, TBM_SETPAGESIZE, 0, page);
}

// Widens a check box or radio button whose caption the UI font makes longer than its place
// (box, gap and text), up to `room` pixels; the width it now has.
int fit_caption(HWND button, int width, int room) {
    // Without a button or a DC the width stays as given and nothing is resized.
    if (!button) return width;
    wchar_t text[64] = {};
    const int length = GetWindowTextW(button, text, 64);
    HDC dc = GetDC(button);
    if (!dc) return width;
    // The button's own font is selected so the measured extent matches what it draws; the old font
    // is put back before the DC is released.
    HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(button, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text, length, &extent);
    SelectObject(dc, old_font);
    ReleaseDC(button, dc);
    // Text extent plus the check mark width plus 6 pixels of gap and margin.
    const int needed = extent.cx + GetSystemMetrics(SM_CXMENUCHECK) + 6;
    // Never shrinks, and is capped at room: with width 78 and room 200 a need of 95 gives 95, a
    // need of 250 gives 200, a need of 60 keeps 78.
    const int fitted = needed > width ? (needed < room ? needed : room) : width;
    if (fitted != width)
        SetWindowPos(button, nullptr, 0, 0, fitted, 16, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return fitted;
}

HWND check_box(int id, const char16_t* text, int x, int width, int y, bool checked, int room) {
    HWND box = tool_panel_control(L"BUTTON", wide(text), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                  0, x, y, width, 16, id);
    if (box) SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    fit_caption(box, width, room);
    return box;
}

void enable_mosaic_height(bool enable) {
    // Turns on or off labels 2610 and 2620 together with the height trackbar, edit and up-down
    // (2621-2623); called with the inverse of the square setting.
    for (int id : {2610, 2620, 2621, 2622, 2623})
        if (HWND item = tool_panel_item(id)) EnableWindow(item, enable ? TRUE : FALSE);
}

void build_panel(FilterToolContext* c) {
    HWND bar = begin_tool_panel();
    // Unsharp mask has no case assignment of its own, so its caption is this starting value.
    const char16_t* caption = kUnsharpName;
    switch (c->kind) {
        case kToolUnsharpMask:
            label(1700, kFilterStrengthLabel, 58, 24);
            number_field(1710, 244, 3, 0, kUnsharpMax, c->unsharp.strength, 83, 160, 5);
            label(1720, kFilterRangeLabel, 304, 28);
            number_field(1730, 494, 3, 0, kUnsharpMax, c->unsharp.range, 333, 160, 10);
            break;
        case kToolBlur: {
            caption = kBlurName;
            const struct {
                int id;
                const char16_t* text;
                int x, width;
            } radios[3] = {{1800, kBlurMode3x3Label, 58, 38},
                           {1801, kBlurMode5x5Label, 100, 38},
                           {1802, kBlurModeGaussianLabel, 142, 78}};
            // What the last caption needs beyond its place moves the strength field along.
            int shift = 0;
            for (int i = 0; i < 3; ++i) {
                const DWORD style =
                    WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
                HWND radio = tool_panel_control(L"BUTTON", wide(radios[i].text), style, 0, radios[i].x, 3,
                                                radios[i].width, 16, radios[i].id);
                if (radio)
                    SendMessageW(radio, BM_SETCHECK, i == c->blur.mode ? BST_CHECKED : BST_UNCHECKED, 0);
                const int room = i < 2 ? radios[i + 1].x - radios[i].x - 4 : 200;
                shift = fit_caption(radio, radios[i].width, room) - radios[i].width;
            }
            // The strength range starts at the current mode's limit; switch_blur_mode changes it
            // when the mode changes.
            number_field(1810, 375 + shift, 2, 0, blur_strength_limit(c->blur.mode), c->blur.strength,
                         224 + shift, 150, 2);
            break;
        }
        case kToolSoftFocus:
            caption = kSoftFocusName;
            number_field(1850, 279, 3, 0, kSoftFocusMax, c->soft_focus.strength, 58, 220, 10);
            break;
        case kToolNoiseRemoval:
            caption = kNoiseName;
            number_field(1900, 279, 3, 0, kNoiseMax, c->noise.value, 58, 220, 10);
            break;
        case kToolEmboss: {
            caption = kEmbossBandName;
            label(2550, kEmbossDirectionLabel, 58, 27);
            // Height 400 is the drop-down list's extent, not the control's; CB_SETEXTENDEDUI makes
            // arrow keys open the list.
            HWND list = tool_panel_control(L"COMBOBOX", L"",
                                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                           0, 86, 1, 50, 400, 2551);
            if (list) {
                for (const char16_t* item : kEmbossDirectionItems)
                    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item)));
                SendMessageW(list, CB_SETEXTENDEDUI, TRUE, 0);
                // direction indexes kEmbossDirectionItems in their added order; filter_command
                // keeps it within kEmbossDirectionCount.
                SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(c->emboss.direction), 0);
            }
            label(2560, kFilterStrengthLabel, 156, 24);
            number_field(2561, 402, 2, kEmbossStrengthMin, kEmbossStrengthMax, c->emboss.strength, 181, 220,
                         2);
            check_box(2570, kEmbossColourLabel, 472, 50, 3, c->emboss.colour != 0, 200);
            break;
        }
        case kToolMosaic:
            caption = kMosaicName;
            // Room 125 - 58 - 2 = 65 keeps the square box clear of the width label at x 125.
            check_box(2600, kMosaicSquareLabel, 58, 57, 3, c->mosaic.square != 0, 125 - 58 - 2);
            label(2610, kMosaicWidthLabel, 125, 12);
            number_field(2611, 289, 3, kMosaicCellMin, kMosaicCellMax, c->mosaic.cell_width, 138, 150, 10);
            label(2620, kMosaicHeightLabel, 349, 11);
            number_field(2621, 512, 3, kMosaicCellMin, kMosaicCellMax, c->mosaic.cell_height, 361, 150, 10);
            check_box(2630, kMosaicShiftLabel, 582, 47, 3, c->mosaic.shift != 0, 639 - 582 - 2);
            check_box(2631, kMosaicTileLabel, 639, 57, 3, c->mosaic.tile != 0, 200);
            // A square cell has no separate height, so its controls are greyed while square is
            // set.
            enable_mosaic_height(c->mosaic.square == 0);
            break;
        case kToolDiffuse:
            caption = kDiffuseName;
            label(2710, kFilterRangeLabel, 58, 28);
            number_field(2711, 248, 3, kDiffuseMin, kDiffuseMax, c->diffuse.range, 87, 160, 10);
            label(2700, kDiffuseDensityLabel, 308, 24);
            number_field(2701, 494, 3, kDiffuseMin, kDiffuseMax, c->diffuse.density, 333, 160, 10);
            break;
        default: break;
    }
    finish_tool_panel(bar, wide(caption));
}

// ---- Start ----

bool allocate_tool_buffers(FilterToolContext* c) {
    // Kinds with no extra buffer (soft focus, noise removal, diffuse) succeed at once. On a
    // partial failure, such as difference allocated but not the tables, the pieces stay in the
    // context for destroy_filter to free.
    switch (c->kind) {
        case kToolUnsharpMask:
            c->difference = reinterpret_cast<int8_t*>(alloc_pixels(c->pixel_bytes));
            c->unsharp_tables = new (std::nothrow) UnsharpTables;
            return c->difference && c->unsharp_tables;
        case kToolBlur: return (c->blur_buffer = alloc_pixels(c->pixel_bytes)) != nullptr;
        case kToolMosaic:
            // The mosaic cell buffer is sized by the kernel's own rule for the image size, not by
            // pixel_bytes.
            return (c->cells = alloc_pixels(mosaic_cell_buffer_bytes(g_edit_state.image.width,
                                                                     g_edit_state.image.height))) != nullptr;
        case kToolEmboss:
            return (c->coefficient_storage = new (std::nothrow) int32_t[kCoefficientTablesSize]) != nullptr;
        default: return true;
    }
}

// Runs after point_work_at, and fills tables in context storage that the kernels then read through
// work; the context must outlive the worker.
void build_tool_tables(FilterToolContext* c) {
    FilterWork* w = c->work;
    switch (c->kind) {
        case kToolUnsharpMask:
            // The clamp table position comes from build_unsharp_tables; rows is the base of the
            // row tables.
            w->unsharp_clamp = build_unsharp_tables(c->unsharp_tables->rows, c->unsharp_tables->clamp);
            w->unsharp_rows = c->unsharp_tables->rows;
            filter_build_div25_table(c->div25, w);
            w->difference = c->difference;
            break;
        case kToolBlur:
            build_percent_table(c->percent);
            filter_build_div9_table(c->div9, w);
            filter_build_div25_table(c->div25, w);
            break;
        case kToolNoiseRemoval: w->grey = build_luma_tables_256(c->grey); break;
        case kToolEmboss:
            w->coefficients = build_coefficient_tables(c->coefficient_storage);
            rebuild_emboss_kernel(c);
            break;
        case kToolDiffuse:
            build_percent_table(c->percent);
            // Reset so each start of the diffuse tool begins from a fresh sequence.
            c->sequence = DiffuseSequence{};
            break;
        default: break;
    }
}

// Soft focus: the radius-20 blur of the whole source, once, before anything is shown.
bool blur_soft_focus_source(FilterToolContext* c) {
    // If only temporary fails, blurred stays allocated and finish or discard frees it.
    c->blurred = alloc_pixels(c->pixel_bytes);
    uint8_t* temporary = alloc_pixels(c->pixel_bytes);
    if (!c->blurred || !temporary) {
        free_pixels(temporary);
        return false;
    }
    {
        // The blur is synchronous and may take long, hence the wait title and cursor; WaitScope
        // restores both as soon as the blur ends.
        WaitScope wait;
        point_work_at(c, c->blurred);
        // Writes the blurred source into blurred, with temporary as the blur's intermediate
        // buffer.
        blur_gaussian(c->work, temporary, kSoftFocusRadius);
    }
    free_pixels(temporary);
    return true;
}

intptr_t preview_word(const FilterToolContext* c) {
    // Only blur previews depend on a word (its mode); the other kinds ignore it, so 0 is sent.
    return c->kind == kToolBlur ? c->blur.mode : 0;
}

bool start_filter(void* context, int32_t /*argument*/) {
    FilterToolContext* c = as_filter(context);
    const EditImageDescription& image = g_edit_state.image;
    // Size limits of the kernels; past them the command is reported unavailable and nothing is
    // allocated.
    if (!filter_image_size_ok(image.width, image.height)) {
        show_view_error(edit_window(), kErrorCommandUnavailable);
        return false;
    }
    // Steps chain on ok, so the first failure skips the rest; whatever was allocated is left for
    // finish and destroy to free.
    bool ok = prepare_source_and_result(c);
    if (ok && c->kind == kToolSoftFocus) ok = blur_soft_focus_source(c);
    ok = ok && allocate_tool_buffers(c);
    // Every kind except unsharp shows the untouched source until the first preview arrives; the
    // unsharp result is computed synchronously below instead.
    if (ok && c->kind != kToolUnsharpMask)
        std::memcpy(c->result.pixels, c->source, static_cast<size_t>(c->pixel_bytes));
    if (ok) {
        point_work_at(c, c->result.pixels);
        build_tool_tables(c);
        // The worker needs the tables and work pointers in place before it can receive a request.
        ok = start_tool_worker(&c->worker, c, recompute_filter);
    }
    if (!ok) {
        show_view_error(edit_window(), kErrorImageDisplay);
        return false;
    }
    // From here result_shown makes finish_filter restore the previous object.
    c->previous = show_tool_result(reinterpret_cast<HBITMAP>(c->result.bitmap));
    c->result_shown = true;
    if (c->kind == kToolUnsharpMask) {
        // The 5x5 difference does not depend on the panel: computed once, then applied.
        unsharp_difference(c->work);
        // Panel values applied to the precomputed difference; later strength or range changes only
        // repeat this step through recompute_filter.
        unsharp_apply(c->work, c->unsharp.strength, c->unsharp.range);
    }
    build_panel(c);
    // Unsharp has its result already, so a repaint suffices; the other kinds ask the worker for
    // their first preview with the current word.
    if (c->kind == kToolUnsharpMask)
        repaint_edited_pane();
    else
        request_tool_preview(&c->worker, preview_word(c));
    return true;
}

// ---- Finish ----

bool filter_changes(const FilterToolContext* c) {
    // For these four kinds a neutral setting means no change and nothing is committed; mosaic,
    // diffuse and emboss always count as a change.
    switch (c->kind) {
        case kToolUnsharpMask: return unsharp_changes(c->unsharp);
        case kToolBlur: return blur_changes(c->blur);
        case kToolSoftFocus: return soft_focus_changes(c->soft_focus);
        case kToolNoiseRemoval: return noise_changes(c->noise);
        default: return true;
    }
}

// Undo step name per kind; emboss and unknown kinds use the default.
const char16_t* step_name(int32_t kind) {
    switch (kind) {
        case kToolUnsharpMask: return kUnsharpName;
        case kToolBlur: return kBlurName;
        case kToolSoftFocus: return kSoftFocusName;
        case kToolNoiseRemoval: return kNoiseName;
        case kToolMosaic: return kMosaicName;
        case kToolDiffuse: return kDiffuseName;
        default: return kEmbossStepName;
    }
}

bool finish_filter(void* context, bool apply) {
    FilterToolContext* c = as_filter(context);
    // Computed before the worker stops, so a cancel never commits and an apply with neutral
    // settings commits nothing.
    bool change = apply && filter_changes(c);
    if (!stop_tool_worker(&c->worker)) {
        // The worker was ended from outside: its kernel's helpers stop at their next band and
        // must be gone before the buffers they write are freed.
        c->cancel = true;
        // Waits at most 10 seconds; the signed difference of the tick counts stays right across
        // GetTickCount's 49.7-day wrap.
        const DWORD deadline = GetTickCount() + 10000;
        while (filter_helper_threads_running() > 0 && static_cast<int32_t>(deadline - GetTickCount()) > 0)
            Sleep(1);
        // The result may be half-written, so it is not committed and the user is told.
        if (change) show_view_error(edit_window(), kErrorImageDisplay);
        change = false;
    } else if (change && tool_preview_stale(&c->worker)) {
        // The worker stopped before it handled the last request: that preview is computed here on
        // this thread, so the committed pixels match the panel.
        recompute_filter(c, preview_word(c));
    }
    // These buffers are no longer needed once no worker can run; destroy later frees the rest.
    free_pixels(c->blur_buffer);
    c->blur_buffer = nullptr;
    free_pixels(c->blurred);
    c->blurred = nullptr;
    // The previous object comes back before commit, so commit replaces the image window's bitmap
    // rather than the preview.
    if (c->result_shown) hide_tool_result(c->previous);
    c->result_shown = false;
    if (change && commit_tool_result(c->result, false, step_name(c->kind))) {
        c->result = {};  // the image window owns the bitmap now
        return true;
    }
    // Not applied, unchanged or failed to commit: the result bitmap is this context's to delete.
    if (c->result.bitmap) DeleteObject(reinterpret_cast<HBITMAP>(c->result.bitmap));
    c->result = {};
    return false;
}

// ---- Commands ----

void request_preview(FilterToolContext* c) {
    request_tool_preview(&c->worker, preview_word(c));
}

// Maps an edit control id (trackbar id plus one) to the setting it edits; any other id gives
// nullptr and falls to the button and combo cases.
int32_t* field_value(FilterToolContext* c, int edit_id) {
    switch (edit_id) {
        case 1711: return &c->unsharp.strength;
        case 1731: return &c->unsharp.range;
        case 1811: return &c->blur.strength;
        case 1851: return &c->soft_focus.strength;
        case 1901: return &c->noise.value;
        case 2562: return &c->emboss.strength;
        case 2612: return &c->mosaic.cell_width;
        case 2622: return &c->mosaic.cell_height;
        case 2702: return &c->diffuse.density;
        case 2712: return &c->diffuse.range;
        default: return nullptr;
    }
}

bool checked(HWND control) {
    return control && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// blur_switch_mode updates the settings and reports whether a new preview is needed; false means
// the mode was not switched and nothing else is touched.
void switch_blur_mode(FilterToolContext* c, int32_t mode) {
    bool preview = false;
    if (!blur_switch_mode(&c->blur, mode, &preview)) return;
    const int32_t limit = blur_strength_limit(mode);
    {
        ToolPanelQuiet quiet;
        // Trackbar and up-down get the new mode's range and the edit is rewritten with the
        // strength inside ToolPanelQuiet's scope, before any preview is requested.
        if (HWND trackbar = tool_panel_item(1810))
            SendMessageW(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, limit));
        if (HWND updown = tool_panel_item(1812)) SendMessageW(updown, UDM_SETRANGE32, 0, limit);
        write_tool_field_quietly(ToolNumberField{1811, 1812, 1810, 0, limit}, c->blur.strength);
    }
    if (preview) request_preview(c);
}

void filter_command(void* context, WPARAM wparam, HWND control) {
    FilterToolContext* c = as_filter(context);
    const int id = tool_command_id(wparam);
    const WORD code = tool_command_code(wparam);
    if (int32_t* value = field_value(c, id)) {
        // Focus notifications are handled by the helper; only text updates on a finished panel go
        // on.
        if (tool_field_focus(code, id, *value)) return;
        if (code != EN_UPDATE || !tool_panel_ready()) return;
        FilterFieldRange range{};
        // The range depends on the edit id and, for blur strength, on the current blur mode.
        if (!filter_field_range(id, c->blur.mode, &range)) return;
        // From the edit id: up-down is id + 1 and trackbar id - 1, as number_field created them.
        const ToolNumberField field{id, id + 1, id - 1, range.low, range.high};
        // False when the text did not yield a new value in range; no preview then.
        if (!tool_field_update(field, value)) return;
        if (c->kind == kToolEmboss) rebuild_emboss_kernel(c);
        request_preview(c);
        return;
    }
    if (!tool_panel_ready()) return;
    switch (id) {
        case 1800:
        case 1801:
        case 1802:
            // The newly unchecked radio also sends BN_CLICKED; only the checked one switches. Ids
            // 1800-1802 give modes 0-2.
            if (code == BN_CLICKED && checked(control)) switch_blur_mode(c, id - 1800);
            break;
        case 2551:
            if (code != CBN_SELCHANGE) break;
            {
                const LRESULT selected = SendMessageW(control, CB_GETCURSEL, 0, 0);
                // CB_ERR (-1) and indexes past the list are ignored.
                if (selected < 0 || selected >= kEmbossDirectionCount) break;
                c->emboss.direction = static_cast<int32_t>(selected);
            }
            rebuild_emboss_kernel(c);
            request_preview(c);
            break;
        case 2570:
            if (code != BN_CLICKED) break;
            c->emboss.colour = checked(control) ? 1 : 0;
            rebuild_emboss_kernel(c);
            request_preview(c);
            break;
        case 2600:
            if (code != BN_CLICKED) break;
            c->mosaic.square = checked(control) ? 1 : 0;
            enable_mosaic_height(c->mosaic.square == 0);
            request_preview(c);
            break;
        case 2630:
        case 2631:
            if (code != BN_CLICKED) break;
            (id == 2630 ? c->mosaic.shift : c->mosaic.tile) = checked(control) ? 1 : 0;
            request_preview(c);
            break;
        default: break;
    }
}

// ---- Kinds ----

template <int32_t Kind>
void* create_kind() {
    // One argument-free creator per kind, as EditToolOps.create needs a plain function pointer.
    return create_filter(Kind);
}

// All seven kinds share these callbacks; only create differs.
EditToolOps filter_ops(void* (*create)()) {
    EditToolOps ops;
    ops.create = create;
    ops.start = start_filter;
    ops.finish = finish_filter;
    ops.destroy = destroy_filter;
    ops.command = filter_command;
    return ops;
}

// ---- One-shot commands ----

// Edge extraction runs on the emboss tool's context: its settings are read and written back
// unchanged, and the bars are greyed while it computes.
bool run_edge_extraction(int32_t /*command*/) {
    // create_filter reads the emboss settings and opens the tool bar; destroy_filter below saves
    // them and closes it again.
    FilterToolContext* c = create_filter(kToolEmboss);
    if (!c) {
        show_view_error(edit_window(), kErrorMemory);
        return false;
    }
    bool changed = false;
    const EditImageDescription& image = g_edit_state.image;
    if (!filter_image_size_ok(image.width, image.height)) {
        show_view_error(edit_window(), kErrorCommandUnavailable);
    } else if (!prepare_source_and_result(c) ||
               !(c->coefficient_storage = new (std::nothrow) int32_t[kCoefficientTablesSize])) {
        show_view_error(edit_window(), kErrorImageDisplay);
    } else {
        {
            WaitScope wait;
            point_work_at(c, c->result.pixels);
            c->work->coefficients = build_coefficient_tables(c->coefficient_storage);
            // Synchronous: no worker runs, so the result is written before commit and nothing can
            // be stale.
            extract_edges(c->work, edge_extraction_kernel());
        }
        changed = commit_tool_result(c->result, false, kEdgeStepName);
        // Committed: the image window owns the bitmap, so destroy_filter must not delete it.
        if (changed) c->result = {};
    }
    // Runs on every path, so every failure above also frees the context.
    destroy_filter(c);
    return changed;
}

// Painting style: blur 3x3 at full strength, then the painting effect twice, every pass
// through the selection, on a context its caller made and releases.
bool apply_painting_style(FilterToolContext* c) {
    const EditImageDescription& image = g_edit_state.image;
    // Below 2 x 2 the 3x3 blur has no neighbourhood to work on.
    if (!painting_style_size_ok(image.width, image.height)) {
        show_view_error(edit_window(), kErrorCommandUnavailable);
        return false;
    }
    uint8_t* scratch = nullptr;
    // On failure the partial source and result stay in c for the caller's release and discard.
    if (!prepare_source_and_result(c) || !(scratch = alloc_pixels(c->pixel_bytes))) {
        show_view_error(edit_window(), kErrorImageDisplay);
        return false;
    }
    {
        WaitScope wait;
        // build_squares_table fills squares and returns the pointer the painting kernel uses as
        // its centre.
        const int32_t* centre = build_squares_table(c->squares);
        point_work_at(c, c->result.pixels);
        filter_build_div9_table(c->div9, c->work);
        // scratch is the kernel's intermediate buffer between the blur and the painting passes.
        run_painting_style(c->work, c->source, c->result.pixels, scratch, centre);
    }
    free_pixels(scratch);
    // On a failed commit result keeps its bitmap, which discard_filter_context deletes.
    if (!commit_tool_result(c->result, false, kPaintingStepName)) return false;
    c->result = {};
    return true;
}

bool run_painting_style_command(int32_t /*command*/) {
    // A bare context: no settings are read or saved, no worker class is registered and no panel is
    // built.
    auto* c = new (std::nothrow) FilterToolContext;
    if (!c) {
        show_view_error(edit_window(), kErrorMemory);
        return false;
    }
    // A missing FilterWork is the start's failure, reported by apply_painting_style.
    c->work = new (std::nothrow) FilterWork;
    const bool changed = apply_painting_style(c);
    // Releases the copy and FilterWork, then discard frees the uncommitted bitmap and the context.
    filter_tool_release(c);
    discard_filter_context(c);
    return changed;
}

}  // namespace

void register_filter_tools(EditToolTable* tools) {
    // Panel control id ranges per tool, handed to the framework with each row; they list the
    // edits, radios, combo and check boxes that the tool's panel uses.
    static const EditPanelIdRange kUnsharpPanel[] = {{1711, 1711, true}, {1731, 1731, true}};
    static const EditPanelIdRange kBlurPanel[] = {{1800, 1802, false}, {1811, 1811, false}};
    static const EditPanelIdRange kSoftFocusPanel[] = {{1851, 1851, true}};
    static const EditPanelIdRange kNoisePanel[] = {{1901, 1901, true}};
    static const EditPanelIdRange kMosaicPanel[] = {
        {2600, 2600, false}, {2612, 2612, false}, {2622, 2622, false}, {2630, 2631, false}};
    static const EditPanelIdRange kDiffusePanel[] = {{2702, 2702, true}, {2712, 2712, true}};
    static const EditPanelIdRange kEmbossPanel[] = {
        {2551, 2551, false}, {2562, 2562, false}, {2570, 2570, false}};
    // Each row pairs a tool's kind, command, menu text, tool group with its order value, and panel
    // ids with that kind's creator.
    const struct {
        EditToolRow row;
        void* (*create)();
    } kFilters[] = {
        {{kToolUnsharpMask,
          kCmdUnsharpMaskTool,
          u"アンシャープマスク(&U)...",
          {kCmdToolGroupCorrect, 110, true},
          kUnsharpPanel},
         create_kind<kToolUnsharpMask>},
        {{kToolBlur, kCmdBlurTool, u"ぼかし(&S)...", {kCmdToolGroupCorrect, 120, false}, kBlurPanel},
         create_kind<kToolBlur>},
        {{kToolSoftFocus,
          kCmdSoftFocusTool,
          u"ソフトフォーカス(&F)...",
          {kCmdToolGroupCorrect, 130, false},
          kSoftFocusPanel},
         create_kind<kToolSoftFocus>},
        {{kToolNoiseRemoval,
          kCmdNoiseRemovalTool,
          u"ノイズ除去(&D)...",
          {kCmdToolGroupCorrect, 140, false},
          kNoisePanel},
         create_kind<kToolNoiseRemoval>},
        {{kToolMosaic, kCmdMosaicTool, u"モザイク(&M)...", {kCmdToolGroupProcess, 20, true}, kMosaicPanel},
         create_kind<kToolMosaic>},
        {{kToolDiffuse, kCmdDiffuseTool, u"拡散(&J)...", {kCmdToolGroupProcess, 30, false}, kDiffusePanel},
         create_kind<kToolDiffuse>},
        {{kToolEmboss,
          kCmdEmbossTool,
          u"エンボス(浮き彫り)(&E)...",
          {kCmdToolGroupProcess, 40, true},
          kEmbossPanel},
         create_kind<kToolEmboss>},
    };
    // Registration results are ignored; a row that fails to register leaves the others in place.
    for (const auto& filter : kFilters)
        (void)register_edit_tool(tools, filter.row, filter_ops(filter.create));
    // The two one-shot commands get no tool ops, only a function run once per command.
    register_edit_one_shot(tools, kCmdEdgeExtraction, run_edge_extraction);
    register_edit_one_shot(tools, kCmdPaintingStyle, run_painting_style_command);
}
