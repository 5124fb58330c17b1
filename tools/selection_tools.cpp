/*
 * Builds a per-pixel selection mask over the open image from rectangle, ellipse, lasso, brush or
 * colour-range input, combined with any existing selection by the chosen method. The mask is shown
 * by rendering it with the 24-bit working copy into an overlay DIB, which stays on screen through
 * show_tool_result while the tool is open. The host calls create, then start, then routes
 * option-bar commands and mouse events here, and ends with finish and destroy. Every mask change
 * goes through selection_refresh, which re-renders the overlay and marks the mask changed. When
 * finish applies a changed mask, an 8-bit image is first replaced by its 24-bit working copy, and
 * the mask is then installed as the image's selection.
 */
#include "tools/selection_tools.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "codecs/conversion.h"
#include "common/stride.h"
#include "common/win/dib_section.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "imagewin/tool_host.h"
#include "kernels/lookup_tables.h"
#include "loading/codec_set.h"
#include "shell/launch.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tools/core/selection_mask.h"
#include "tools/core/selection_settings.h"
#include "tools/core/tool_texts.h"
#include "tools/selection_tools.h"
#include "tools/tool_framework.h"
#include "view/core/view_mapping.h"

namespace {

// The image windows' error codes: memory short, image not shown.

constexpr int32_t kMethodList = 2301;
// The five shape radio buttons take consecutive ids from here, so a button's shape is its id minus
// this value.
constexpr int32_t kFirstShapeButton = 2310;
// One label, field and up-down pair serves two settings: brush size (3 to 128) for the brush,
// colour range (0 to 255) otherwise.
constexpr int32_t kNumberLabel = 2330;
constexpr int32_t kNumberField = 2331;
constexpr int32_t kNumberUpDown = 2332;
constexpr int32_t kContiguousBox = 2333;
constexpr int32_t kInvertButton = 2340;
constexpr int32_t kBlurButton = 2350;
// The edge-blur dialog's resource and its controls, handled by selection_blur_dialog_proc.
constexpr int32_t kBlurDialog = 6000;
constexpr int32_t kBlurField = 6010;
constexpr int32_t kBlurUpDown = 6020;
constexpr int32_t kBlurRangeText = 6030;

// Room for 40,000 points of which at most 39,999 are stored; a lasso passing 39,998 ends.
constexpr int32_t kLassoCapacity = 40000;
// add_lasso_segment never stores beyond this count, and mouse move ends the drag once the count
// exceeds kLassoEndAt.
constexpr int32_t kLassoMaxStored = kLassoCapacity - 1;
constexpr int32_t kLassoEndAt = 39998;
// The brush square waits this far beyond the pane's right and bottom edges.
constexpr int32_t kBrushParkDistance = 128;

// Per-open state shared by every entry point below; the host passes it back as the opaque context
// returned by create.
struct SelectionToolContext {
    // Indexed by the selection method, clamped to 0..2 in set_cursor.
    HCURSOR cursors[3] = {};
    // The 24-bit working copy: the image's own bits, or a converted DIB of an 8-bit image.
    uint8_t* working_bits = nullptr;
    // Non-null only for an 8-bit image; finish either hands it to the image or free_resources
    // deletes it.
    HBITMAP working_dib = nullptr;
    // One byte per pixel, width times height bytes with no row padding (mask_bytes).
    uint8_t* mask = nullptr;
    // A 24-bit DIB the same size as the image; overlay_bits is its pixel memory, rewritten by each
    // refresh or dab.
    HBITMAP overlay = nullptr;
    uint8_t* overlay_bits = nullptr;
    // What show_tool_result returned; it goes back to hide_tool_result on finish or on a failed
    // start.
    HGDIOBJ previous_bitmap = nullptr;
    BrushTips tips;
    SelectionSettings settings;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int64_t mask_bytes = 0;
    LassoPoint* lasso = nullptr;
    int32_t lasso_count = 0;
    // Bounding box of the stored lasso points, used by finish_drag to tell a click from a drawn
    // loop.
    MaskBox lasso_box;
    // Set by colour-range picks; the row counts from the bottom, the same as the working rows.
    int32_t seed_x = 0;
    int32_t seed_row = 0;
    // The brush: its square in image coordinates (y from the top) and the last brush point.
    int32_t brush_step = 3;
    // brush_step (size >> 3) is the Manhattan distance a stroke must exceed before it lays the
    // next dab; for example, size 40 gives 5.
    int32_t brush_left = 0;
    int32_t brush_top = 0;
    POINT brush_point = {};
    POINT last_dab = {};
    bool brush_parked = true;
    // Chosen by selection_begin_brush_stroke at each press and used by every dab of that stroke.
    uint8_t paint_value = 0;
    SquaresTable squares_storage = {};
    const int32_t* squares = nullptr;  // the table's centre: colour distances
    // Chosen at each press from the method and from whether a selection already exists.
    MaskWriters writers;
    POINT drag_start = {};  // window points
    POINT last_point = {};
    POINT shape_start = {};  // image point
    bool button_held = false;
    // Set by every refresh; finish installs the mask only when this is true.
    bool mask_changed = false;
    // Whether the image had a selection when the tool started; with mask_changed it tells the
    // writers and the blur that there is something to combine with.
    bool had_selection = false;
};

// Set by create and cleared by destroy, and only while it still points to the context being
// destroyed.
SelectionToolContext* g_open = nullptr;

ViewGeometry& view() {
    return g_edit_state.view;
}

// Converts a pane client point to image coordinates through the shared view geometry.
POINT to_image(POINT window) {
    const ViewGeometry& v = view();
    return POINT{window_to_image_x(v, window.x, window_to_image_bias_x(v)),
                 window_to_image_y(v, window.y, window_to_image_bias_y(v))};
}

// The casts to short sign-extend, so a captured point left of or above the pane comes out
// negative: 0xFFFB becomes -5.
POINT point_of(LPARAM lparam) {
    return POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

SelectionMask mask_of(SelectionToolContext* t) {
    return SelectionMask{t->mask, t->width, t->height};
}

const uint8_t* shared_blend_table() {
    // Built by the codec start-up; a host that skipped it still gets a correct table.
    if (g_blend_table[255 * 256 + 255] != 255) build_blend_table(g_blend_table);
    return g_blend_table;
}

SelectionTables tables() {
    return selection_tables(shared_blend_table());
}

OverlaySource working_source(SelectionToolContext* t) {
    return OverlaySource{t->working_bits, t->width, t->height, 24, nullptr};
}

// True when the mask already holds a selection that a new shape or stroke must be combined with.
bool prior(SelectionToolContext* t) {
    return t->had_selection || t->mask_changed;
}

// Null when the option bar does not exist, so the callers' window calls get a null handle.
HWND control(int32_t id) {
    HWND bar = tool_option_bar();
    return bar ? GetDlgItem(bar, id) : nullptr;
}

void selection_refresh(SelectionToolContext* t) {
    // Finishes pending GDI work before the DIB's bits are rewritten directly.
    GdiFlush();
    render_selection_overlay(tables(), t->mask, t->overlay_bits, working_source(t));
    t->mask_changed = true;
    repaint_edited_pane();
}

// ---- The brush ----

void brush_window_rect(SelectionToolContext* t) {
    // Converts the brush square from image to window coordinates into the shared outline rectangle
    // that draw_brush_outline and invalidate_brush use.
    const ViewGeometry& v = view();
    const int32_t size = t->settings.brush_size;
    g_edit_state.tool.brush_outline =
        RECT{image_to_window_x(v, t->brush_left, 0), image_to_window_y(v, t->brush_top, 0),
             image_to_window_x(v, t->brush_left + size, 0), image_to_window_y(v, t->brush_top + size, 0)};
}

// Centres the square on the point: size 9 at (100, 50) gives left 96 and top 46.
void place_selection_brush(SelectionToolContext* t, int32_t x, int32_t y) {
    const int32_t size = t->settings.brush_size;
    t->brush_point = POINT{x, y};
    t->brush_left = x - size / 2;
    t->brush_top = y - size / 2;
    brush_window_rect(t);
}

// Moves the square to the image point 128 pixels beyond the pane's bottom-right corner, keeping
// the outline out of sight; with no pane the client rectangle stays empty.
void park_brush(SelectionToolContext* t) {
    RECT client = {};
    if (HWND pane = edited_view_pane()) GetClientRect(pane, &client);
    const POINT far_point =
        to_image(POINT{client.right + kBrushParkDistance, client.bottom + kBrushParkDistance});
    place_selection_brush(t, far_point.x, far_point.y);
    t->brush_parked = true;
}

void invalidate_brush() {
    // Grows the outline rectangle by two pixels so the whole frame is repainted, not just its
    // interior.
    HWND pane = edited_view_pane();
    if (!pane) return;
    RECT r = g_edit_state.tool.brush_outline;
    InflateRect(&r, 2, 2);
    InvalidateRect(pane, &r, FALSE);
}

// Writes one brush square into the mask and the overlay, then records where it was laid for the
// stroke spacing test.
void dab(SelectionToolContext* t) {
    GdiFlush();
    selection_brush_dab(tables(), mask_of(t), t->tips.tips, t->settings.brush_size, t->brush_left,
                        t->brush_top, t->paint_value, t->overlay_bits, working_source(t));
    t->last_dab = t->brush_point;
}

// ---- Panel ----

void set_control_states(SelectionToolContext* t) {
    // Enables the contiguous box only for colour range and the number controls only for brush or
    // colour range, then loads the field with the current shape's value and range.
    const int32_t shape = t->settings.shape;
    const bool brush = shape == kSelectionShapeBrush;
    const bool range = shape == kSelectionShapeColourRange;
    EnableWindow(control(kContiguousBox), range ? TRUE : FALSE);
    for (int32_t id : {kNumberField, kNumberUpDown, kNumberLabel}) EnableWindow(control(id), brush || range);
    const bool was_ready = g_edit_state.tool.panel_ready;
    // Clearing panel_ready makes on_command ignore the EN_UPDATE notices raised by the
    // programmatic text changes below.
    g_edit_state.tool.panel_ready = false;
    SetWindowTextW(control(kNumberLabel), wide(brush ? kSelectionSizeLabel : kSelectionRangeLabel));
    if (brush) {
        SendMessageW(control(kNumberUpDown), UDM_SETRANGE32, 3, 128);
        SendMessageW(control(kNumberUpDown), UDM_SETPOS32, 0, t->settings.brush_size);
        SetDlgItemInt(tool_option_bar(), kNumberField, UINT(t->settings.brush_size), FALSE);
    } else {
        SendMessageW(control(kNumberUpDown), UDM_SETRANGE32, 0, 255);
        SendMessageW(control(kNumberUpDown), UDM_SETPOS32, 0, t->settings.colour_range);
        SetDlgItemInt(tool_option_bar(), kNumberField, UINT(t->settings.colour_range), FALSE);
    }
    g_edit_state.tool.panel_ready = was_ready;
    // Leaving the brush erases its outline, and the rectangle is cleared so it is no longer drawn;
    // choosing the brush starts it parked until the mouse moves.
    if (!brush) {
        // The outline goes with the brush.
        invalidate_brush();
        g_edit_state.tool.brush_outline = RECT{};
        t->brush_parked = true;
    } else {
        park_brush(t);
    }
}

// Every control is a visible child of the option bar, with its id as the menu handle and the
// shell's UI font when there is one.
HWND make_control(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int cx, int cy,
                  int32_t id, DWORD ex_style = 0) {
    HWND bar = tool_option_bar();
    HWND c = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, bar,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_shell.instance, nullptr);
    if (c && g_shell.ui_font.get()) SendMessageW(c, WM_SETFONT, WPARAM(g_shell.ui_font.get()), FALSE);
    return c;
}

// Builds the option-bar controls in their fixed positions and loads them from the settings. It
// returns false when the bar, the method list or the number field cannot be created.
bool build_panel(SelectionToolContext* t) {
    create_tool_option_bar();
    HWND bar = tool_option_bar();
    if (!bar) return false;
    // Stays false until the end, so notices sent while controls are created and filled are
    // ignored.
    g_edit_state.tool.panel_ready = false;
    make_control(L"STATIC", wide(kSelectionMethodLabel), 0, 58, 5, 55, 12, 2300);
    HWND list = make_control(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 114, 1, 52, 400,
                             kMethodList);
    if (!list) return false;
    for (const char16_t* item : kSelectionMethodItems)
        SendMessageW(list, CB_ADDSTRING, 0, LPARAM(wide(item)));
    SendMessageW(list, CB_SETEXTENDEDUI, TRUE, 0);
    // Entries 0..2 are the methods; entries 3 and 4 are one-shot actions handled in on_command.
    SendMessageW(list, CB_SETCURSEL, WPARAM(t->settings.method), 0);
    const int xs[5] = {196, 241, 286, 331, 377};
    for (int i = 0; i < 5; ++i)
        make_control(L"BUTTON", wide(kSelectionShapeLabels[i]), BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0),
                     xs[i], 3, i == 3 ? 45 : 44, 16, kFirstShapeButton + i);
    // Relies on the stored shape being 0..4, one per button.
    CheckRadioButton(bar, kFirstShapeButton, kFirstShapeButton + 4, kFirstShapeButton + t->settings.shape);
    make_control(L"STATIC", wide(kSelectionDash), 0, 423, 5, 12, 12, 2320);
    make_control(L"STATIC", wide(kSelectionRangeLabel), 0, 437, 5, 32, 12, kNumberLabel);
    HWND field = make_control(L"EDIT", L"", ES_NUMBER | ES_RIGHT | ES_AUTOHSCROLL, 470, 2, 50, 18,
                              kNumberField, WS_EX_CLIENTEDGE);
    if (!field) return false;
    // Three digits is enough for 255 and 128.
    SendMessageW(field, EM_SETLIMITTEXT, 3, 0);
    // Created with zero size; UDS_ALIGNRIGHT places it beside the field once the field is set as
    // its buddy on the next line.
    make_control(UPDOWN_CLASSW, L"", UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0,
                 0, 0, kNumberUpDown);
    SendMessageW(control(kNumberUpDown), UDM_SETBUDDY, WPARAM(field), 0);
    make_control(L"BUTTON", wide(kSelectionContiguous), BS_AUTOCHECKBOX, 528, 3, 44, 16, kContiguousBox);
    CheckDlgButton(bar, kContiguousBox, t->settings.contiguous ? BST_CHECKED : BST_UNCHECKED);
    make_control(L"BUTTON", wide(kSelectionInvert), BS_PUSHBUTTON, 592, 1, 40, 20, kInvertButton);
    make_control(L"BUTTON", wide(kSelectionBlur), BS_PUSHBUTTON, 632, 1, 40, 20, kBlurButton);
    set_control_states(t);
    set_tool_band_child(bar, wide(kSelectionBandCaption));
    g_edit_state.tool.panel_ready = true;
    return true;
}

// ---- Life cycle ----

void free_resources(SelectionToolContext* t) {
    // Deletes the DIBs and frees the mask, nulling each one so a second call does nothing.
    // working_bits is not freed here because it points into either the image or working_dib; the
    // brush tips and the lasso list are freed in destroy.
    if (t->working_dib) DeleteObject(t->working_dib);
    t->working_dib = nullptr;
    if (t->overlay) DeleteObject(t->overlay);
    t->overlay = nullptr;
    std::free(t->mask);
    t->mask = nullptr;
}

// Allocates the context and the whole lasso list up front, so a drag never allocates. It then
// disables the main toolbar, loads the three cursors and the stored settings. It returns null if
// either allocation fails.
void* selection_tool_create() {
    auto* t = new (std::nothrow) SelectionToolContext;
    if (!t) return nullptr;
    t->lasso = static_cast<LassoPoint*>(std::malloc(sizeof(LassoPoint) * kLassoCapacity));
    if (!t->lasso) {
        delete t;
        return nullptr;
    }
    g_edit_state.tool.hook_armed = true;
    enable_edit_main_toolbar(false);
    set_tool_group_buttons_state(16);
    t->cursors[0] = LoadCursorW(nullptr, IDC_CROSS);
    t->cursors[1] = LoadCursorW(nullptr, IDC_UPARROW);
    t->cursors[2] = LoadCursorW(nullptr, IDC_NO);
    read_tool_settings(kSelectionSlots, &t->settings);
    g_open = t;
    return t;
}

// The pixel pointer is written even when creation fails, so callers test the returned handle.
HBITMAP make_dib24(int32_t width, int32_t height, uint8_t** bits) {
    void* pixels = nullptr;
    HBITMAP dib = create_dib(width, height, 24, nullptr, &pixels);
    *bits = static_cast<uint8_t*>(pixels);
    return dib;
}

// Builds the 24-bit working copy of an 8-bit image through the palette, with no dither. When the
// conversion fails, working_dib is left set and free_resources deletes it.
bool convert_working_copy(SelectionToolContext* t) {
    const EditState& s = g_edit_state;
    t->working_dib = make_dib24(t->width, t->height, &t->working_bits);
    if (!t->working_dib) return false;
    auto* c = new (std::nothrow) ConversionContext;
    if (!c) return false;
    init_conversion_context(c);
    c->width = t->width;
    c->height = t->height;
    c->source_bits = 8;
    c->target_bits = 24;
    c->dither_mode = kDitherNone;
    compute_row_sizes(c);
    // The conversion gets a 256-entry local copy of the image palette.
    RgbQuad palette[256];
    std::memcpy(palette, s.image.palette, sizeof palette);
    bool converted = false;
    if (!c->size_overflow) {
        // The process lock is held around the conversion only when it exists.
        const bool locked = process_lock_exists();
        if (locked) process_lock_enter();
        converted = convert_pixel_depth(nullptr, t->working_bits, c, palette, s.bits);
        if (locked) process_lock_leave();
    }
    delete c;
    return converted;
}

// Sets up everything start needs in order: the working copy, the mask and overlay, the initial
// overlay picture, the brush tips, the distance table, the shown result and the panel. A false
// return leaves partial resources for selection_tool_start to release.
bool start_checked(SelectionToolContext* t) {
    const EditState& s = g_edit_state;
    t->width = s.image.width;
    t->height = s.image.height;
    t->stride = int32_t(row_stride_bytes(t->width, 24));
    // Computed in 64 bits: a 50,000 by 50,000 image needs 2,500,000,000 bytes, more than an
    // int32_t holds.
    t->mask_bytes = int64_t(t->width) * t->height;
    if (t->width <= 0 || t->height <= 0 || !s.bits) return false;
    // A 24-bit image is edited in place; only 8-bit images are converted, and any other depth
    // fails.
    if (s.image.bit_count == 24) {
        t->working_bits = s.bits;
    } else if (s.image.bit_count != 8 || !convert_working_copy(t)) {
        return false;
    }
    t->mask = static_cast<uint8_t*>(std::malloc(size_t(t->mask_bytes)));
    t->overlay = make_dib24(t->width, t->height, &t->overlay_bits);
    if (!t->mask || !t->overlay) return false;
    const uint8_t* current = edit_selection_mask();
    t->had_selection = current != nullptr;
    if (current) {
        std::memcpy(t->mask, current, size_t(t->mask_bytes));
        // An existing selection is copied in so the new mask starts from it.
        render_selection_overlay(tables(), t->mask, t->overlay_bits, working_source(t));
    } else {
        std::memset(t->mask, 0, size_t(t->mask_bytes));
        // With no selection the overlay is the plain working image; both are 24-bit and the same
        // size, so one stride serves both.
        std::memcpy(t->overlay_bits, t->working_bits, size_t(int64_t(t->stride) * t->height));
    }
    t->tips.block = build_brush_tips(t->tips.tips);
    if (!t->tips.block) return false;
    t->brush_step = t->settings.brush_size >> 3;
    t->squares = build_squares_table(t->squares_storage);
    t->previous_bitmap = show_tool_result(t->overlay);
    if (!build_panel(t)) return false;
    return true;
}

// On failure it takes back the shown bitmap, frees what start made, shows the display error and
// returns false.
bool selection_tool_start(void* context, int32_t) {
    auto* t = static_cast<SelectionToolContext*>(context);
    if (start_checked(t)) return true;
    if (t->previous_bitmap) hide_tool_result(t->previous_bitmap);
    t->previous_bitmap = nullptr;
    free_resources(t);
    show_view_error(g_edit_state.image_window, kErrorImageDisplay);
    return false;
}

// An 8-bit image becomes its 24-bit working copy: same size, no undo step.
void take_working_copy_as_image(SelectionToolContext* t) {
    // Hands working_dib over to the image, putting it in every place that held the old bitmap: the
    // memory DC and any animation frame slot. It then updates the image's bit depth fields.
    EditState& s = g_edit_state;
    HBITMAP old = s.bitmap;
    // The image DC must hold the new bitmap before the old one can be deleted.
    if (s.memory_dc && GetCurrentObject(s.memory_dc, OBJ_BITMAP) == old)
        SelectObject(s.memory_dc, t->working_dib);
    for (HBITMAP& frame : s.animation.frame_bitmaps)
        if (frame == old) frame = t->working_dib;
    DeleteObject(old);
    s.bitmap = t->working_dib;
    s.bits = t->working_bits;
    s.image.bit_count = 24;
    s.image.source_bits = 24;
    // The image now owns the DIB, so free_resources must not delete it.
    t->working_dib = nullptr;
}

// Restores the view, then installs the mask as the image's selection only when apply is set and
// the mask changed. It returns false on every path.
bool selection_tool_finish(void* context, bool apply) {
    auto* t = static_cast<SelectionToolContext*>(context);
    hide_tool_result(t->previous_bitmap);
    t->previous_bitmap = nullptr;
    if (!apply || !t->mask_changed) {
        free_resources(t);
        return false;
    }
    if (t->working_dib) take_working_copy_as_image(t);
    drop_edit_selection();
    // Ownership of the mask passes to install_edit_selection; nulling it keeps free_resources from
    // freeing it.
    uint8_t* mask = t->mask;
    t->mask = nullptr;
    (void)install_edit_selection(mask);
    free_resources(t);
    return false;
}

// Releases everything create and start made, writes the settings back and restores the main
// toolbar.
void selection_tool_destroy(void* context) {
    auto* t = static_cast<SelectionToolContext*>(context);
    free_brush_tips(t->tips.block);
    g_edit_state.tool.brush_outline = RECT{};
    close_tool_option_bar();
    enable_edit_main_toolbar(true);
    set_tool_group_buttons_state(4);
    (void)write_tool_settings(kSelectionSlots, t->settings);
    free_resources(t);
    std::free(t->lasso);
    g_edit_state.tool.hook_armed = false;
    g_edit_state.tool.panel_ready = false;
    if (g_open == t) g_open = nullptr;
    delete t;
}

// ---- Edge blur ----

void run_blur(SelectionToolContext* t) {
    // Blurs the selection's edge after the dialog confirms an amount. With no selection there is
    // nothing to blur, so it returns at once.
    if (!t->had_selection && !t->mask_changed) return;
    HWND frame = g_edit_state.image_window;
    if (frame) SetFocus(frame);
    // Unhooked while the modal dialog runs, and re-armed whatever the dialog returns.
    g_edit_state.tool.hook_armed = false;
    const INT_PTR result = run_modal_dialog(frame, kBlurDialog, selection_blur_dialog_proc,
                                            reinterpret_cast<LPARAM>(&t->settings.blur_amount));
    g_edit_state.tool.hook_armed = true;
    if (result != IDOK) return;
    if (frame) UpdateWindow(frame);
    auto* work = static_cast<uint8_t*>(std::malloc(size_t(t->mask_bytes)));
    if (!work) {
        show_view_error(frame, kErrorMemory);
        return;
    }
    // The window caption shows a wait text during the blur and is restored afterwards.
    wchar_t caption[256] = {};
    if (frame) {
        GetWindowTextW(frame, caption, 256);
        SetWindowTextW(frame, wide(kSelectionWaitCaption));
    }
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // The work buffer is the mask's size and lives only for this call.
    blur_selection_edge(mask_of(t), t->settings.blur_amount, work);
    std::free(work);
    selection_refresh(t);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    if (frame) SetWindowTextW(frame, caption);
}

// ---- Commands ----

void number_field_update(SelectionToolContext* t) {
    // Runs on every keystroke (EN_UPDATE), so typing 40 applies 4 and then 40. Each value is
    // clamped: for the brush, 200 becomes 128 and 1 becomes 3. Unparsable text changes nothing.
    BOOL ok = FALSE;
    const int value = int(GetDlgItemInt(tool_option_bar(), kNumberField, &ok, TRUE));
    if (!ok) return;
    if (t->settings.shape == kSelectionShapeBrush) {
        const int32_t size = std::clamp(value, 3, 128);
        if (size == t->settings.brush_size) return;
        t->settings.brush_size = size;
        t->brush_step = size >> 3;
        if (!t->brush_parked) {
            // The outline is drawn once before the square moves and once after, the same pairing
            // the hover path in mouse move uses; the square is re-centred on the cursor at its new
            // size.
            draw_brush_outline();
            POINT cursor;
            GetCursorPos(&cursor);
            ScreenToClient(edited_view_pane(), &cursor);
            const POINT p = to_image(cursor);
            place_selection_brush(t, p.x, p.y);
            draw_brush_outline();
        } else {
            park_brush(t);
        }
    } else {
        t->settings.colour_range = std::clamp(value, 0, 255);
    }
}

// Handles option-bar notices, but only after build_panel has finished and outside programmatic
// updates.
void selection_tool_on_command(void* context, WPARAM wparam, HWND) {
    auto* t = static_cast<SelectionToolContext*>(context);
    if (!g_edit_state.tool.panel_ready) return;
    const int32_t id = LOWORD(wparam);
    const int32_t code = HIWORD(wparam);
    HWND bar = tool_option_bar();
    switch (id) {
        case kMethodList: {
            if (code != CBN_SELCHANGE) return;
            const int32_t entry = int32_t(SendMessageW(control(kMethodList), CB_GETCURSEL, 0, 0));
            // Methods 0..2 are stored. Entries 3 and 4 clear or fill the whole mask, and the list
            // is then set back to the stored method so they act as buttons.
            if (entry >= 0 && entry <= 2) {
                t->settings.method = entry;
            } else if (entry == 3 || entry == 4) {
                selection_fill_mask(mask_of(t), entry == 3 ? 0 : 255);
                SendMessageW(control(kMethodList), CB_SETCURSEL, WPARAM(t->settings.method), 0);
                selection_refresh(t);
            }
            return;
        }
        case kNumberField:
            if (code == EN_SETFOCUS) {
                // Accelerators stay off while typing so digits reach the field.
                g_edit_state.tool.accelerators_suspended = true;
                turn_ime_off(g_edit_state.image_window);
            } else if (code == EN_KILLFOCUS) {
                g_edit_state.tool.accelerators_suspended = false;
                // Resets the field to the clamped stored value, for example 1 shown back as 3,
                // with panel_ready cleared so this text change does not re-enter
                // number_field_update.
                g_edit_state.tool.panel_ready = false;
                const int32_t stored = t->settings.shape == kSelectionShapeBrush ? t->settings.brush_size
                                                                                 : t->settings.colour_range;
                SetDlgItemInt(bar, kNumberField, UINT(stored), FALSE);
                g_edit_state.tool.panel_ready = true;
            } else if (code == EN_UPDATE) {
                number_field_update(t);
            }
            return;
        case kContiguousBox:
            t->settings.contiguous = IsDlgButtonChecked(bar, kContiguousBox) == BST_CHECKED;
            return;
        case kInvertButton:
            selection_invert_mask(mask_of(t));
            selection_refresh(t);
            return;
        case kBlurButton: run_blur(t); return;
        default: break;
    }
    // Radio buttons send notices that need not change anything; only a newly checked, different
    // shape is applied.
    if (id >= kFirstShapeButton && id <= kFirstShapeButton + 4) {
        const int32_t shape = id - kFirstShapeButton;
        if (IsDlgButtonChecked(bar, id) != BST_CHECKED || shape == t->settings.shape) return;
        t->settings.shape = shape;
        set_control_states(t);
    }
}

// ---- Mouse ----

void xor_frame(SelectionToolContext* t, POINT a, POINT b) {
    // Drawn with R2_NOT and a null brush, so drawing the same frame twice restores the pixels and
    // the interior is untouched. The +1 makes the far corner pixel part of the shape, since GDI
    // leaves out the right and bottom edges.
    HDC dc = edited_pane_overlay_dc();
    if (!dc) return;
    const int previous_mode = SetROP2(dc, R2_NOT);
    const HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int32_t left = std::min(a.x, b.x), right = std::max(a.x, b.x) + 1;
    const int32_t top = std::min(a.y, b.y), bottom = std::max(a.y, b.y) + 1;
    if (t->settings.shape == kSelectionShapeEllipse)
        Ellipse(dc, left, top, right, bottom);
    else
        Rectangle(dc, left, top, right, bottom);
    SelectObject(dc, brush);
    SetROP2(dc, previous_mode);
}

// Inverts a line on the pane, so a second pass along the same line restores it.
void xor_line(POINT from, POINT to) {
    HDC dc = edited_pane_overlay_dc();
    if (!dc) return;
    const int previous_mode = SetROP2(dc, R2_NOT);
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
    SetROP2(dc, previous_mode);
}

// The image points after `from` up to `to`, 8-adjacent, each bounded by the list's room.
void add_lasso_segment(SelectionToolContext* t, POINT from, POINT to) {
    // Each stored point also widens lasso_box; points past kLassoMaxStored are dropped.
    const LassoPoint a{from.x, from.y}, b{to.x, to.y};
    const int32_t length = lasso_segment_length(a, b);
    for (int32_t i = 1; i <= length && t->lasso_count < kLassoMaxStored; ++i) {
        const LassoPoint p = lasso_segment_point(a, b, i, length);
        t->lasso[t->lasso_count++] = p;
        MaskBox& box = t->lasso_box;
        box.min_x = std::min(box.min_x, p.x);
        box.min_y = std::min(box.min_y, p.y);
        box.max_x = std::max(box.max_x, p.x);
        box.max_y = std::max(box.max_y, p.y);
    }
}

// Needs at least one stored point, which mouse down always adds before any move.
POINT last_lasso_point(SelectionToolContext* t) {
    const LassoPoint& p = t->lasso[t->lasso_count - 1];
    return POINT{p.x, p.y};
}

// Shift keeps the rectangle or ellipse square: both offsets become the mean of their sizes.
POINT constrain_square(POINT start, POINT p) {
    // For start (10, 10) and point (16, 6): dx is 6, dy is -4, e is 5, giving (15, 5).
    const int32_t dx = p.x - start.x, dy = p.y - start.y;
    const int32_t e = (std::abs(dx) + std::abs(dy)) >> 1;
    return POINT{start.x + (dx < 0 ? -e : e), start.y + (dy < 0 ? -e : e)};
}

// Declared here because mouse move ends a full lasso through it.
void finish_drag(SelectionToolContext* t);

// Rectangle, ellipse and lasso capture the mouse and wait for moves. The brush lays its first dab
// at once. A colour-range pick applies on the press without holding the button. A press while the
// button is already held is ignored.
void selection_tool_on_mouse_down(void* context, LPARAM lparam, WPARAM) {
    auto* t = static_cast<SelectionToolContext*>(context);
    if (t->button_held) return;
    const POINT window = point_of(lparam);
    HWND pane = edited_view_pane();
    switch (t->settings.shape) {
        case kSelectionShapeRectangle:
        case kSelectionShapeEllipse:
        case kSelectionShapeLasso:
            t->button_held = true;
            t->writers = selection_choose_writers(t->settings.method, prior(t));
            t->drag_start = t->last_point = window;
            t->shape_start = to_image(window);
            if (pane) SetCapture(pane);
            if (t->settings.shape == kSelectionShapeLasso) {
                // Starts the lasso at the press point; a lasso always holds its first image point,
                // and the box starts as that single pixel.
                if (HDC dc = edited_pane_overlay_dc()) MoveToEx(dc, window.x, window.y, nullptr);
                t->lasso_count = 0;
                t->lasso[t->lasso_count++] = LassoPoint{t->shape_start.x, t->shape_start.y};
                t->lasso_box =
                    MaskBox{t->shape_start.x, t->shape_start.y, t->shape_start.x, t->shape_start.y};
            }
            return;
        case kSelectionShapeBrush: {
            t->button_held = true;
            const POINT p = to_image(window);
            // A parked brush (after a scroll or a right drag) starts where the press is, not
            // with a streak from outside the view.
            if (t->brush_parked || p.x != t->brush_point.x || p.y != t->brush_point.y) {
                invalidate_brush();
                place_selection_brush(t, p.x, p.y);
                t->brush_parked = false;
            }
            const BrushStroke stroke = selection_begin_brush_stroke(mask_of(t), t->settings.method, prior(t));
            t->paint_value = stroke.paint_value;
            // When the stroke begins by resetting the mask, the overlay is redrawn before the
            // first dab.
            if (stroke.mask_reset) selection_refresh(t);
            dab(t);
            invalidate_brush();
            t->last_point = window;
            if (pane) SetCapture(pane);
            return;
        }
        case kSelectionShapeColourRange: {
            t->writers = selection_choose_writers(t->settings.method, prior(t));
            int32_t cx = window.x, cy = window.y;
            // A true result ends the press without picking.
            if (clamp_point_to_view(view(), cx, cy)) return;
            const ViewGeometry& v = view();
            const int32_t x = window_to_image_x_clamped(v, window.x, window_to_image_bias_x(v));
            const int32_t y = window_to_image_y_clamped(v, window.y, window_to_image_bias_y(v));
            // Image y counts from the top while working rows are addressed from the bottom: with
            // height 100, y 0 is row 99.
            const int32_t row = t->height - 1 - y;
            GdiFlush();
            const uint8_t* pixel = t->working_bits + int64_t(row) * t->stride + x * 3;
            uint8_t* picked = g_edit_state.tool.picked;
            // The pixel's bytes are stored blue, green, red; the picked colour is kept as red,
            // green, blue.
            picked[0] = pixel[2];
            picked[1] = pixel[1];
            picked[2] = pixel[0];
            t->seed_x = x;
            t->seed_row = row;
            const WorkingRows rows{t->working_bits, t->stride};
            if (t->settings.contiguous) {
                // The contiguous fill can fail for lack of memory; the global pass has no failure
                // result.
                if (!selection_colour_range_contiguous(mask_of(t), rows, picked, t->settings.colour_range,
                                                       t->squares, x, row, t->writers)) {
                    show_view_error(g_edit_state.image_window, kErrorMemory);
                    return;
                }
            } else {
                selection_colour_range_global(mask_of(t), rows, picked, t->settings.colour_range, t->squares,
                                              t->writers);
            }
            selection_refresh(t);
            return;
        }
        default: return;
    }
}

// For the brush, moves over the same image pixel are ignored, and hovering only moves the outline.
// While dragging, the path from the old point is walked in steps of the larger axis distance. A
// dab is laid only where the Manhattan distance from the last dab exceeds brush_step. Other shapes
// act only while the button is held.
void selection_tool_on_mouse_move(void* context, LPARAM lparam, WPARAM keys) {
    auto* t = static_cast<SelectionToolContext*>(context);
    POINT window = point_of(lparam);
    const int32_t shape = t->settings.shape;
    if (shape == kSelectionShapeBrush) {
        const POINT p = to_image(window);
        if (!t->brush_parked && p.x == t->brush_point.x && p.y == t->brush_point.y) return;
        if (t->button_held) {
            if (t->brush_parked) {
                invalidate_brush();
                place_selection_brush(t, p.x, p.y);
                t->brush_parked = false;
                dab(t);
                invalidate_brush();
            } else {
                const POINT from = t->brush_point;
                // From (0, 0) to (10, 4) there are 10 steps, and step 3 is (3, 1); with brush_step
                // 3 that is a distance of 4 from the dab at (0, 0), so a dab is laid there.
                const int32_t steps = std::max(std::abs(p.x - from.x), std::abs(p.y - from.y));
                for (int32_t i = 1; i <= steps; ++i) {
                    // The product is taken in 64 bits before dividing, so long moves cannot
                    // overflow.
                    const int32_t x = from.x + int32_t(int64_t(p.x - from.x) * i / steps);
                    const int32_t y = from.y + int32_t(int64_t(p.y - from.y) * i / steps);
                    if (std::abs(x - t->last_dab.x) + std::abs(y - t->last_dab.y) <= t->brush_step) continue;
                    invalidate_brush();
                    place_selection_brush(t, x, y);
                    dab(t);
                    invalidate_brush();
                }
                // The square ends on the cursor even where no dab was due.
                invalidate_brush();
                place_selection_brush(t, p.x, p.y);
                invalidate_brush();
            }
            // Paints the invalidated brush areas now instead of waiting for the message queue.
            if (HWND pane = edited_view_pane()) UpdateWindow(pane);
        } else {
            if (!t->brush_parked) draw_brush_outline();
            place_selection_brush(t, p.x, p.y);
            t->brush_parked = false;
            draw_brush_outline();
        }
        t->last_point = window;
        return;
    }
    if (!t->button_held) return;
    if (shape == kSelectionShapeLasso) {
        xor_line(t->last_point, window);
        add_lasso_segment(t, last_lasso_point(t), to_image(window));
        t->last_point = window;
        if (t->lasso_count > kLassoEndAt) finish_drag(t);
        return;
    }
    // drag_start and last_point are window points, so the square constraint works in window
    // pixels.
    if (keys & MK_SHIFT) window = constrain_square(t->drag_start, window);
    // The first call erases the previous frame and the second draws the new one.
    xor_frame(t, t->drag_start, t->last_point);
    xor_frame(t, t->drag_start, window);
    t->last_point = window;
}

// Ends any drag: it releases the capture and then commits the shape that was held. A lasso that
// stayed on one pixel, or a rectangle or ellipse of zero size, is dropped, and repaint_edited_pane
// removes its inverted lines.
void finish_drag(SelectionToolContext* t) {
    t->button_held = false;
    if (GetCapture() == edited_view_pane()) ReleaseCapture();
    const int32_t shape = t->settings.shape;
    if (shape == kSelectionShapeBrush) {
        t->mask_changed = true;
        repaint_edited_pane();
        selection_refresh(t);
        return;
    }
    if (shape == kSelectionShapeLasso) {
        // A closed loop ends where it began: only a lasso that never left its first pixel is a click.
        const MaskBox& box = t->lasso_box;
        if (box.min_x == box.max_x && box.min_y == box.max_y) {
            t->lasso_count = 0;
            repaint_edited_pane();
            return;
        }
        xor_line(t->last_point, t->drag_start);
        // Closes the loop back to the first point before the lasso is applied.
        add_lasso_segment(t, last_lasso_point(t), POINT{t->lasso[0].x, t->lasso[0].y});
        if (!selection_apply_lasso(mask_of(t), t->lasso, t->lasso_count, t->writers)) {
            show_view_error(g_edit_state.image_window, kErrorMemory);
            repaint_edited_pane();
            return;
        }
        t->lasso_count = 0;
        selection_refresh(t);
        return;
    }
    // A rectangle or ellipse whose end equals its start in window pixels is a click and selects
    // nothing.
    if (std::abs(t->last_point.x - t->drag_start.x) < 1 && std::abs(t->last_point.y - t->drag_start.y) < 1) {
        repaint_edited_pane();
        return;
    }
    const POINT end = to_image(t->last_point);
    // Built from the image points at press and release, so its corners are ordered whichever way
    // the drag went.
    const MaskBox box = normalised_box(t->shape_start.x, t->shape_start.y, end.x, end.y);
    if (shape == kSelectionShapeRectangle)
        selection_fill_rectangle(mask_of(t), box, t->writers);
    else
        selection_fill_ellipse(mask_of(t), box, t->writers);
    selection_refresh(t);
}

void selection_tool_on_mouse_up(void* context, LPARAM, WPARAM) {
    auto* t = static_cast<SelectionToolContext*>(context);
    if (t->button_held) finish_drag(t);
}

// The brush parks when the mouse leaves, unless a stroke is in progress.
void selection_tool_on_mouse_leave(void* context) {
    auto* t = static_cast<SelectionToolContext*>(context);
    if (t->settings.shape != kSelectionShapeBrush || t->button_held) return;
    invalidate_brush();
    park_brush(t);
    repaint_edited_pane();
}

// The brush hides the system cursor and its outline is the pointer; other shapes get the cursor
// for the method.
bool selection_tool_set_cursor(void* context) {
    auto* t = static_cast<SelectionToolContext*>(context);
    if (t->settings.shape == kSelectionShapeBrush) {
        SetCursor(nullptr);
        return true;
    }
    SetCursor(t->cursors[std::clamp(t->settings.method, 0, 2)]);
    return true;
}

// The window rectangle is recomputed from the image square on each paint, so the outline follows
// scrolling and zooming.
void selection_draw_overlay(void* context, HDC pane_dc) {
    auto* t = static_cast<SelectionToolContext*>(context);
    if (t->settings.shape == kSelectionShapeBrush && !t->brush_parked) {
        brush_window_rect(t);
        draw_brush_outline_on(pane_dc);
    }
}

// A brush placed by the host starts parked, so the next press starts there without a streak from
// the old spot.
void selection_place_brush(void* context, int32_t x, int32_t y) {
    auto* t = static_cast<SelectionToolContext*>(context);
    place_selection_brush(t, x, y);
    t->brush_parked = true;
}

// The image windows' display copy of an installed selection.
void render_overlay_socket(const uint8_t* mask, uint8_t* out_rows, const uint8_t* image_rows, int32_t width,
                           int32_t height, int32_t bit_count, const RgbQuad* palette) {
    // Uses the same tables as the tool's own overlay, so the installed selection looks the same as
    // it did while being built.
    render_selection_overlay(tables(), mask, out_rows,
                             OverlaySource{image_rows, width, height, bit_count, palette});
}

}  // namespace

// The dialog edits the int32_t whose address arrives in lparam, kept in DWLP_USER for later
// messages. The value is held to 1..100, and unreadable text counts as 1.
INT_PTR CALLBACK selection_blur_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            auto* amount = reinterpret_cast<int32_t*>(lparam);
            const int32_t value = amount ? std::clamp(*amount, 1, 100) : 1;
            SendDlgItemMessageW(dialog, kBlurField, EM_SETLIMITTEXT, 3, 0);
            SendDlgItemMessageW(dialog, kBlurUpDown, UDM_SETRANGE32, 1, 100);
            SendDlgItemMessageW(dialog, kBlurUpDown, UDM_SETPOS32, 0, value);
            SetDlgItemInt(dialog, kBlurField, UINT(value), FALSE);
            const std::wstring range = L"( " + std::to_wstring(1) + L" - " + std::to_wstring(100) + L" )";
            SetDlgItemTextW(dialog, kBlurRangeText, range.c_str());
            // Below the panel's "ぼかし" button, left edges aligned.
            if (HWND button = control(kBlurButton)) {
                RECT r;
                GetWindowRect(button, &r);
                SetWindowPos(dialog, nullptr, r.left, r.bottom, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return TRUE;
        }
        case WM_COMMAND: {
            auto* amount = reinterpret_cast<int32_t*>(GetWindowLongPtrW(dialog, DWLP_USER));
            const int id = LOWORD(wparam);
            if (id == kBlurField && HIWORD(wparam) == EN_KILLFOCUS) {
                BOOL ok = FALSE;
                int value = int(GetDlgItemInt(dialog, kBlurField, &ok, TRUE));
                value = std::clamp(ok ? value : 1, 1, 100);
                if (amount) *amount = value;
                SetDlgItemInt(dialog, kBlurField, UINT(value), FALSE);
                return TRUE;
            }
            if (id == IDOK || id == IDCANCEL) {
                // The field may still hold the focus: its value counts as if it had lost it.
                if (id == IDOK)
                    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kBlurField, EN_KILLFOCUS),
                                 LPARAM(GetDlgItem(dialog, kBlurField)));
                EndDialog(dialog, id);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

// Registers the tool with its panel id ranges and the handlers above. It also installs the overlay
// renderer the image windows use to show an installed selection.
void register_selection_tools(EditToolTable* tools) {
    if (!tools) return;
    static const EditPanelIdRange kPanel[] = {{2301, 2301, false}, {2310, 2314, false}, {2331, 2331, false},
                                              {2333, 2333, false}, {2340, 2340, false}, {2350, 2350, false}};
    EditToolRow row(kToolSelection, kCmdSelectionTool, u"領域選択(&S)...", {kCmdToolGroupEdit, 10, false},
                    kPanel);
    row.overlay = true;
    row.mouse = true;
    row.mouse_leave = true;
    row.right_press_hides_brush = true;
    // While it is open the first view shows the selection it is building, not the display copy.
    row.owns_selection_display = true;
    row.checked_with_selection = true;
    EditToolOps ops;
    ops.create = selection_tool_create;
    ops.start = selection_tool_start;
    ops.finish = selection_tool_finish;
    ops.destroy = selection_tool_destroy;
    ops.command = selection_tool_on_command;
    ops.mouse_down = selection_tool_on_mouse_down;
    ops.mouse_up = selection_tool_on_mouse_up;
    ops.mouse_move = selection_tool_on_mouse_move;
    ops.mouse_leave = selection_tool_on_mouse_leave;
    ops.set_cursor = selection_tool_set_cursor;
    ops.draw_overlay = selection_draw_overlay;
    ops.place_brush = selection_place_brush;
    (void)register_edit_tool(tools, row, ops);
    tools->render_selection_overlay = render_overlay_socket;
}
