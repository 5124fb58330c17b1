/*
 * Lets the user type a text in the option bar, choose its face, size, style and shadow in a
 * floating font window, drag it over the image, and on finish commit it as the image's new pixels.
 * Create reads the saved settings, makes a memory DC and registers the font window's class. Start
 * copies the 24-bit source into a canvas bitmap that is shown in place of the image, then builds
 * the option bar and font window. Each font change rebuilds the glyph array from GDI grey
 * outlines, and any other change only recomposes. Every composition first restores the previous
 * text area from the source. The font window's procedure reaches the tool through one global
 * pointer, set in create and cleared in destroy.
 */
#include "tools/text_tools.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/win/wide_text.h"
#include "kernels/lookup_tables.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "tools/core/text_render.h"
#include "tools/core/tool_texts.h"
#include "tools/tool_framework.h"
#include "tools/transform_frame.h"

namespace {

// The class is registered in text_tool_create and unregistered in text_tool_destroy, so the font
// window can exist only between those two calls.
constexpr wchar_t kFontWindowClass[] = L"Pexaron_drtp_class";
// Resource ID of the cursor that text_tool_set_cursor loads from the module.
constexpr int kMoveCursor = 150;

// IDs 2000, 2020 and 2021 fall in the panel ranges given to register_edit_tool; the font window's
// controls are children of their own window, so their IDs are resolved against it.
constexpr int kIdFontButton = 2000;
constexpr int kIdText = 2020;
constexpr int kIdOpacity = 2021;
constexpr int kIdOpacityUpdown = 2030;
constexpr int kIdTextColour = 2040;
constexpr int kIdShadowColour = 2041;
constexpr int kIdFaces = 2050;
constexpr int kIdWestern = 2060;
constexpr int kIdJapanese = 2061;
// These four are the fields that font_field_value maps onto settings; the font window handles
// their notifications before it handles any button.
constexpr int kIdSize = 2022;
constexpr int kIdSpacing = 2023;
constexpr int kIdShadowX = 2024;
constexpr int kIdShadowY = 2025;
constexpr int kIdBold = 2070;
constexpr int kIdItalic = 2071;
constexpr int kIdShadow = 2072;

// One instance lives from create to destroy; start and finish may run between, and finish leaves
// the object ready for destroy.
struct TextTool {
    TransformToolContext head;  // the 24-bit source and the tool's common teardown
    // The settings are read and normalised in create and written back in destroy.
    TextSettings s;
    HWND font_window = nullptr;
    HWND font_combo = nullptr;
    // The canvas is the source's copy with the text composed into it; canvas_bitmap owns it until
    // commit_tool_result takes it.
    LoadedImage canvas = {};
    HBITMAP canvas_bitmap = nullptr;
    // What show_tool_result returned; hide_tool_result gets it back in finish.
    HGDIOBJ saved_work_bitmap = nullptr;
    bool canvas_shown = false;
    HDC font_dc = nullptr;  // where fonts are measured and outlines fetched
    HFONT font = nullptr;
    HGDIOBJ saved_font = nullptr;
    int32_t ascent = 0;
    int32_t cell_height = 0;
    // Extents of the whole glyph set around the ascent; each drag step is clamped with them.
    GlyphSetBounds bounds;
    // VirtualAlloc zeroes the array, so entries past glyph_count have a null coverage, which is
    // where text_tool_free_glyphs stops.
    GlyphBitmap* glyphs = nullptr;
    uint32_t glyph_count = 0;
    // The text position in image pixels; start sets it to the view's first visible source pixel.
    int32_t x = 0;
    int32_t y = 0;
    // The last composition; restore_text_area uses it to put the source pixels back under the
    // text.
    TextDrawing drawing;
    // The pane rectangle last invalidated, with its margin, so the old ink can be repainted away.
    RECT drawn_area = {};
    bool drawn = false;
    bool dragging = false;
    // The last mouse point at source scale; each move is measured from it.
    POINT reference = {};
    // Holds one entry per GGO_GRAY8_BITMAP level (0..64); start fills it.
    uint8_t coverage[65] = {};
    PercentTable percent = {};
};

// The font window carries no pointer to its tool, so its procedure and text_tool_font_window go
// through this one.
TextTool* g_open_text_tool = nullptr;

// A single stride serves both buffers, so the canvas and the source share one row layout.
TextCanvas canvas_of(const TextTool* t) {
    return {t->canvas.pixels, t->head.source, g_edit_state.image.width, g_edit_state.image.height,
            t->head.stride};
}

TextTables tables_of(const TextTool* t) {
    return {tool_blend_table(), t->coverage, t->percent};
}

// The low byte goes first, as in COLORREF, so 0x336699 gives {0x99, 0x66, 0x33}.
void rgb_of(int32_t colour, uint8_t* rgb) {
    rgb[0] = uint8_t(colour & 0xFF);
    rgb[1] = uint8_t((colour >> 8) & 0xFF);
    rgb[2] = uint8_t((colour >> 16) & 0xFF);
}

// The inverse of rgb_of; a top byte is not carried over.
int32_t colour_of(const uint8_t* rgb) {
    return rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
}

// Each charset keeps its own face, so switching charsets restores the face last chosen for it.
const std::u16string& current_face(const TextTool* t) {
    return t->s.charset != 0 ? t->s.japanese_face : t->s.western_face;
}

// Copies the view's source and pane rectangles into the form text_view_rect expects.
TextViewMapping mapping() {
    const ViewGeometry& v = g_edit_state.view;
    TextViewMapping m;
    m.src_x = v.src_x, m.src_y = v.src_y, m.src_width = v.src_width, m.src_height = v.src_height;
    m.dest_x = v.dest_x, m.dest_y = v.dest_y, m.dest_width = v.dest_width, m.dest_height = v.dest_height;
    return m;
}

// ---- Glyphs and drawing ----

void text_tool_restore_area(TextTool* t) {
    // Without a drawn text there is nothing to put back. The pane is only invalidated here, and
    // whoever calls this decides when it paints.
    if (!t->drawn) return;
    restore_text_area(canvas_of(t), t->drawing);
    t->drawn = false;
    if (HWND pane = edited_view_pane()) InvalidateRect(pane, &t->drawn_area, FALSE);
}

void text_tool_render(TextTool* t, int32_t x, int32_t y) {
    // With no glyphs or no canvas, x and y stay as they were, so a later text appears at the old
    // position.
    if (t->glyph_count == 0 || !t->canvas.pixels) return;
    // Restoring first means the composition starts from clean source pixels, and the old area
    // joins the update region.
    text_tool_restore_area(t);
    t->x = x;
    t->y = y;
    TextStyle style;
    rgb_of(t->s.colour, style.text_rgb);
    rgb_of(t->s.shadow_colour, style.shadow_rgb);
    style.opacity = t->s.opacity;
    style.spacing = t->s.spacing;
    style.shadow = t->s.shadow != 0;
    style.shadow_dx = t->s.shadow_dx;
    style.shadow_dy = t->s.shadow_dy;
    style.ascent = t->ascent;
    // The text colour, opacity, spacing and shadow come from the settings, and the ascent comes
    // from the last font built.
    t->drawing = compose_text(canvas_of(t), t->glyphs, t->glyph_count, style, x, y, tables_of(t));
    t->drawn = true;
    // The repaint reaches back to whatever ink lies left of or above the position.
    const TextViewRect r = text_view_rect(mapping(), std::min(x, t->drawing.left),
                                          std::min(y, t->drawing.top), t->drawing.right, t->drawing.bottom);
    // A 4-pixel margin on each side, so a view rectangle {10,20,50,40} is invalidated as
    // {6,16,54,44}.
    t->drawn_area = {r.left - 4, r.top - 4, r.right + 4, r.bottom + 4};
    if (HWND pane = edited_view_pane()) {
        // Painting at once makes each drag step visible, and the old area restored above is
        // repainted in the same pass.
        InvalidateRect(pane, &t->drawn_area, FALSE);
        UpdateWindow(pane);
    }
}

// Only entries with an allocated buffer are counted, so an array left half filled by a failed
// fetch is freed as far as it got.
void text_tool_free_glyphs(TextTool* t) {
    if (t->glyphs) {
        for (uint32_t i = 0; i < t->glyph_count; ++i) {
            if (!t->glyphs[i].coverage) break;
            VirtualFree(t->glyphs[i].coverage, 0, MEM_RELEASE);
        }
        VirtualFree(t->glyphs, 0, MEM_RELEASE);
    }
    t->glyphs = nullptr;
    t->glyph_count = 0;
}

// The DC's previous font is selected back before the font is deleted, so the DC is not using it
// when it goes. Running this twice does nothing more.
void release_font(TextTool* t) {
    if (t->saved_font) SelectObject(t->font_dc, t->saved_font);
    t->saved_font = nullptr;
    if (t->font) DeleteObject(t->font);
    t->font = nullptr;
}

// The height comes from the DC's vertical DPI and the point size. The zeroed LOGFONTW ends the
// face name when fewer than its 32 characters are copied.
bool text_tool_create_font(TextTool* t) {
    LOGFONTW lf = {};
    lf.lfHeight = text_font_height(GetDeviceCaps(t->font_dc, LOGPIXELSY), t->s.size);
    lf.lfWeight = t->s.weight;
    lf.lfItalic = t->s.italic ? TRUE : FALSE;
    lf.lfCharSet = static_cast<BYTE>(t->s.charset);
    const std::u16string& face = current_face(t);
    const size_t n = std::min<size_t>(face.size(), kTextFaceChars);
    std::memcpy(lf.lfFaceName, face.data(), n * sizeof(char16_t));
    t->font = CreateFontIndirectW(&lf);
    if (!t->font) return false;
    // The font stays selected only until release_font, and the metrics are read while it is
    // selected.
    t->saved_font = SelectObject(t->font_dc, t->font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(t->font_dc, &metrics);
    t->ascent = metrics.tmAscent;
    t->cell_height = metrics.tmHeight;
    return true;
}

// Each character is queried twice: first with no buffer to learn the size, then again to fill the
// buffer. Only the empty text of build is kept from here, so n is at least 1. On any failure this
// returns false, and the caller frees whatever was counted.
bool fetch_glyphs(TextTool* t) {
    const size_t n = t->s.text.size();
    t->glyphs = static_cast<GlyphBitmap*>(
        VirtualAlloc(nullptr, n * sizeof(GlyphBitmap), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!t->glyphs) return false;
    // The FIXED pairs are {fract, value}, so {0, 1} is 1.0 and this matrix leaves outlines
    // unchanged.
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    for (size_t i = 0; i < n; ++i) {
        GLYPHMETRICS m = {};
        const UINT c = t->s.text[i];
        const DWORD size = GetGlyphOutlineW(t->font_dc, c, GGO_GRAY8_BITMAP, &m, 0, nullptr, &identity);
        if (size == GDI_ERROR) return false;
        // A character without ink gets a zeroed buffer of its black box so that only its advance
        // counts; one with ink gets at least the padded rows the compositor reads.
        const uint64_t rows = glyph_coverage_bytes(m.gmBlackBoxX, m.gmBlackBoxY);
        // The buffer is the largest of GDI's size, the padded rows and 4 bytes, so a space
        // reporting size 0 still gets a buffer of at least 4 zeroed bytes.
        const uint64_t bytes = std::max<uint64_t>(std::max<uint64_t>(size, rows), 4);
        // The limit keeps the size within a positive 32-bit value before the SIZE_T cast and the
        // allocation.
        if (bytes > 0x7FFFFFFF) return false;
        void* buffer = VirtualAlloc(nullptr, SIZE_T(bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!buffer) return false;
        GlyphBitmap& g = t->glyphs[i];
        g.coverage = static_cast<uint8_t*>(buffer);
        // The count is raised as soon as the buffer exists, so a failure of the second call below
        // still frees it.
        t->glyph_count = uint32_t(i + 1);
        // A size of 0 means no ink, and the zeroed buffer stands as it is.
        if (size > 0) {
            const DWORD filled =
                GetGlyphOutlineW(t->font_dc, c, GGO_GRAY8_BITMAP, &m, size, buffer, &identity);
            // A fill that returns 0 bytes after a nonzero size is treated as a failure.
            if (filled == 0 || filled == GDI_ERROR) return false;
        }
        g.width = m.gmBlackBoxX;
        g.height = m.gmBlackBoxY;
        g.origin_x = m.gmptGlyphOrigin.x;
        g.origin_y = m.gmptGlyphOrigin.y;
        g.cell_x = m.gmCellIncX;
        g.cell_y = m.gmCellIncY;
    }
    // The bounds are computed once per build over all glyphs and used by every drag step.
    t->bounds = glyph_set_bounds(t->glyphs, t->glyph_count, t->ascent);
    return true;
}

// The font lives only while glyphs are fetched and is released on success or failure. After a
// failure, no glyphs remain and the memory error is shown. After a success, the text is recomposed
// at its current position.
bool text_tool_build_glyphs(TextTool* t) {
    text_tool_free_glyphs(t);
    // A font change while the field is empty has nothing to fetch; it is no failure.
    if (t->s.text.empty()) return true;
    const bool ok = text_tool_create_font(t) && fetch_glyphs(t);
    release_font(t);
    if (!ok) {
        text_tool_free_glyphs(t);
        show_view_error(g_edit_state.image_window, kErrorMemory);
        return false;
    }
    text_tool_render(t, t->x, t->y);
    return true;
}

// For changes that keep the glyphs, such as colour, opacity, spacing and shadow offsets.
void rerender(TextTool* t) {
    text_tool_render(t, t->x, t->y);
}

// ---- Font window ----

int CALLBACK font_enum_proc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM data) {
    auto* t = reinterpret_cast<TextTool*>(data);
    if ((type & TRUETYPE_FONTTYPE) && font->lfFaceName[0] != L'@' && font->lfCharSet == t->s.charset &&
        t->font_combo)
        SendMessageW(t->font_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
    (void)metrics;
    return 1;
}

// The combo box sorts its entries. If the stored face is not listed, the selection is cleared
// rather than left on a wrong face.
void text_tool_fill_font_list(TextTool* t) {
    if (!t->font_combo) return;
    ToolPanelQuiet quiet;
    SendMessageW(t->font_combo, CB_RESETCONTENT, 0, 0);
    LOGFONTW query = {};
    query.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(t->font_dc, &query, reinterpret_cast<FONTENUMPROCW>(font_enum_proc),
                        reinterpret_cast<LPARAM>(t), 0);
    const std::u16string& face = current_face(t);
    const LRESULT item =
        SendMessageW(t->font_combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(face.c_str()));
    SendMessageW(t->font_combo, CB_SETCURSEL, item == CB_ERR ? WPARAM(-1) : WPARAM(item), 0);
}

// Reads a signed value; empty or non-numeric text gives 0.
int32_t read_int(HWND parent, int id) {
    BOOL ok = FALSE;
    const int v = static_cast<int>(GetDlgItemInt(parent, id, &ok, TRUE));
    return ok ? v : 0;
}

// Writes a value into an edit field while a ToolPanelQuiet is held.
void write_int(HWND parent, int id, int32_t value) {
    ToolPanelQuiet quiet;
    SetDlgItemInt(parent, id, UINT(value), TRUE);
}

// A null result tells font_window_on_command that the ID is not a number field.
int32_t* font_field_value(TextTool* t, int id) {
    switch (id) {
        case kIdSize: return &t->s.size;
        case kIdSpacing: return &t->s.spacing;
        case kIdShadowX: return &t->s.shadow_dx;
        case kIdShadowY: return &t->s.shadow_dy;
        default: return nullptr;
    }
}

// In the number fields, focus suspends the accelerators and turns the IME off. Losing focus writes
// back the stored value, so a value the clamp changed is shown as it is in effect. Every edit goes
// through EN_UPDATE.
void font_window_on_command(TextTool* t, HWND control, WORD code, int id) {
    if (!tool_panel_ready()) return;
    HWND w = t->font_window;
    if (int32_t* stored = font_field_value(t, id)) {
        if (code == EN_SETFOCUS) {
            g_edit_state.tool.accelerators_suspended = true;
            turn_ime_off(g_edit_state.image_window);
        } else if (code == EN_KILLFOCUS) {
            write_int(w, id, *stored);
            g_edit_state.tool.accelerators_suspended = false;
        } else if (code == EN_UPDATE) {
            // Paints the typed character before a rebuild, which may take time.
            UpdateWindow(control);
            const int32_t v = read_int(w, id);
            // The write-back on focus loss also raises EN_UPDATE; it ends here because the value
            // then equals the stored one.
            if (v == *stored) return;
            // Only the size changes the glyph shapes; spacing and offsets just recompose.
            if (id == kIdSize) {
                *stored = clamp_text_size(v);
                (void)text_tool_build_glyphs(t);
            } else {
                *stored = id == kIdSpacing ? clamp_text_spacing(v) : clamp_text_shadow_offset(v);
                rerender(t);
            }
        }
        return;
    }
    switch (id) {
        case kIdFaces:
            if (code == CBN_SELCHANGE) {
                // After the selection changes, the face is read from the combo's own text.
                wchar_t face[260] = {};
                GetWindowTextW(control, face, 260);
                std::u16string& target = t->s.charset != 0 ? t->s.japanese_face : t->s.western_face;
                target.assign(reinterpret_cast<const char16_t*>(face));
                (void)text_tool_build_glyphs(t);
            }
            break;
        case kIdWestern:
        case kIdJapanese: {
            // Only the button that becomes checked acts, so the one being unchecked is ignored.
            if (code != BN_CLICKED || SendMessageW(control, BM_GETCHECK, 0, 0) != BST_CHECKED) break;
            const int32_t charset = id == kIdWestern ? kTextCharsetWestern : kTextCharsetJapanese;
            // A new charset refills the list, selecting that charset's stored face, then rebuilds
            // with it.
            if (charset == t->s.charset) break;
            t->s.charset = charset;
            text_tool_fill_font_list(t);
            (void)text_tool_build_glyphs(t);
            break;
        }
        case kIdBold:
        case kIdItalic:
        case kIdShadow: {
            if (code != BN_CLICKED) break;
            const bool on = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
            // Bold means weight 700 and regular means 400; font_window_build checks Bold only when
            // the weight is exactly 700.
            if (id == kIdBold) t->s.weight = on ? 700 : 400;
            if (id == kIdItalic) t->s.italic = on ? 1 : 0;
            if (id == kIdShadow) t->s.shadow = on ? 1 : 0;
            (void)text_tool_build_glyphs(t);
            break;
        }
        default: break;
    }
}

// Only notifications from controls, where lparam holds the control, reach the handler. Closing
// only hides the window; it is destroyed in finish or destroy.
LRESULT CALLBACK font_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_COMMAND:
            if (g_open_text_tool && lparam)
                font_window_on_command(g_open_text_tool, reinterpret_cast<HWND>(lparam), HIWORD(wparam),
                                       LOWORD(wparam));
            return 0;
        case WM_CLOSE: ShowWindow(window, SW_HIDE); return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

// Each control is a visible child whose ID travels as its HMENU; the shell's UI font is applied
// when one exists.
HWND font_control(HWND parent, const wchar_t* window_class, const wchar_t* text, DWORD style, int x, int y,
                  int width, int height, int id, DWORD ex_style = 0) {
    HWND control =
        CreateWindowExW(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                        parent, reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (control && g_shell.ui_font.get())
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    return control;
}

// With UDS_SETBUDDYINT the arrows write the number into the edit, so they arrive as EN_UPDATE like
// typing. The range binds only the arrows, and typed values rely on the clamps.
void number_field(HWND parent, int edit_id, int updown_id, int x, int y, int width, int chars, int32_t low,
                  int32_t high, int32_t value, DWORD extra_style) {
    HWND edit = font_control(parent, L"EDIT", L"", extra_style | ES_AUTOHSCROLL | WS_TABSTOP, x, y, width, 18,
                             edit_id, WS_EX_CLIENTEDGE);
    SendMessageW(edit, EM_SETLIMITTEXT, WPARAM(chars), 0);
    SetDlgItemInt(parent, edit_id, UINT(value), TRUE);
    HWND updown = font_control(parent, UPDOWN_CLASSW, L"",
                               UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0,
                               updown_id);
    SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageW(updown, UDM_SETRANGE32, WPARAM(low), LPARAM(high));
    SendMessageW(updown, UDM_SETPOS32, 0, LPARAM(value));
}

// The height is two borders, a small caption and 77 client pixels. The option bar is the owner,
// not the parent, since WS_CHILD is absent. Without WS_VISIBLE the window starts hidden, and
// toggle_font_window places and shows it.
void font_window_build(TextTool* t) {
    const int height = 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYSMCAPTION) + 77;
    HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, kFontWindowClass, wide(kTextFontWindowCaption), WS_SYSMENU, 0,
                             0, 272, height, tool_option_bar(), nullptr, GetModuleHandleW(nullptr), nullptr);
    t->font_window = w;
    if (!w) return;
    t->font_combo = font_control(w, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP,
                                 4, 4, 160, 400, kIdFaces);
    // With the extended UI, the down arrow opens the list.
    SendMessageW(t->font_combo, CB_SETEXTENDEDUI, TRUE, 0);
    // WS_GROUP on the first radio button starts the charset group.
    font_control(w, L"BUTTON", wide(kTextWestern), BS_AUTORADIOBUTTON | WS_GROUP, 172, 6, 44, 16, kIdWestern);
    font_control(w, L"BUTTON", wide(kTextJapanese), BS_AUTORADIOBUTTON, 220, 6, 44, 16, kIdJapanese);
    CheckRadioButton(w, kIdWestern, kIdJapanese, t->s.charset != 0 ? kIdJapanese : kIdWestern);
    font_control(w, L"STATIC", wide(kTextSizeLabel), 0, 4, 32, 32, 12, 2012);
    // Sizes run from 6 to 720, at most 3 digits.
    number_field(w, kIdSize, 2031, 37, 29, 48, 3, 6, 720, t->s.size, ES_NUMBER | ES_RIGHT);
    font_control(w, L"STATIC", wide(kTextSpacingLabel), 0, 93, 32, 28, 12, 2013);
    // Only the size is a digits field; the spacing and offsets are plain edits whose typed value
    // is held to its range on EN_UPDATE.
    number_field(w, kIdSpacing, 2032, 122, 29, 42, 2, 0, 99, t->s.spacing, 0);
    font_control(w, L"BUTTON", wide(kTextBold), BS_AUTOCHECKBOX | WS_TABSTOP, 172, 30, 44, 16, kIdBold);
    font_control(w, L"BUTTON", wide(kTextItalic), BS_AUTOCHECKBOX | WS_TABSTOP, 220, 30, 44, 16, kIdItalic);
    font_control(w, L"BUTTON", wide(kTextShadow), BS_AUTOCHECKBOX | WS_TABSTOP, 6, 53, 30, 16, kIdShadow);
    CheckDlgButton(w, kIdBold, t->s.weight == 700 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(w, kIdItalic, t->s.italic ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(w, kIdShadow, t->s.shadow ? BST_CHECKED : BST_UNCHECKED);
    font_control(w, L"STATIC", L"X:", 0, 46, 55, 12, 12, 2014);
    number_field(w, kIdShadowX, 2033, 59, 52, 42, 2, 1, 99, t->s.shadow_dx, 0);
    font_control(w, L"STATIC", L"Y:", 0, 109, 55, 12, 12, 2015);
    number_field(w, kIdShadowY, 2034, 122, 52, 42, 2, 1, 99, t->s.shadow_dy, 0);
    font_control(w, L"STATIC", wide(kTextShadowColourLabel), 0, 179, 55, 40, 12, 2016);
    // After creation, the box's window procedure is replaced with colour_box_proc.
    // text_tool_pick_colour recognises the shadow box by its ID.
    HWND box = CreateWindowExW(WS_EX_STATICEDGE, L"Pexaron_cbox_class", nullptr, WS_CHILD | WS_VISIBLE, 220,
                               52, 18, 18, w, reinterpret_cast<HMENU>(INT_PTR(kIdShadowColour)),
                               GetModuleHandleW(nullptr), nullptr);
    if (box) SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(colour_box_proc));
    // The list is filled last, once the combo exists and the charset is known.
    text_tool_fill_font_list(t);
}

// ---- Panel ----

void text_tool_build_panel(TextTool* t) {
    // While panel_ready is false, both command handlers return at once, so notifications raised
    // while controls are created and filled are ignored.
    g_edit_state.tool.panel_ready = false;
    create_tool_option_bar();
    HWND text = panel_control(L"EDIT", wide(t->s.text), ES_AUTOHSCROLL | WS_TABSTOP, 58, 2, 370, 18, kIdText,
                              WS_EX_CLIENTEDGE);
    // The limit matches the kTextMaxChars + 1 buffer that text_tool_on_command reads into.
    SendMessageW(text, EM_SETLIMITTEXT, kTextMaxChars, 0);
    panel_control(L"BUTTON", wide(kTextFontButton), BS_PUSHBUTTON | WS_TABSTOP, 428, 1, 45, 20,
                  kIdFontButton);
    panel_control(L"STATIC", wide(kTextColourLabel), 0, 489, 5, 40, 12, 2010);
    create_tool_colour_box(kIdTextColour, 530, 2, 18, 18);
    panel_control(L"STATIC", wide(kTextOpacityLabel), 0, 565, 5, 52, 12, 2011);
    HWND opacity = panel_control(L"EDIT", L"", ES_NUMBER | ES_RIGHT | ES_AUTOHSCROLL | WS_TABSTOP, 618, 2, 50,
                                 18, kIdOpacity, WS_EX_CLIENTEDGE);
    SendMessageW(opacity, EM_SETLIMITTEXT, 3, 0);
    SetDlgItemInt(tool_option_bar(), kIdOpacity, UINT(t->s.opacity), FALSE);
    HWND updown =
        panel_control(UPDOWN_CLASSW, L"", UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                      0, 0, 0, 0, kIdOpacityUpdown);
    SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(opacity), 0);
    // The arrows are bounded to 0..100.
    SendMessageW(updown, UDM_SETRANGE32, 0, 100);
    SendMessageW(updown, UDM_SETPOS32, 0, t->s.opacity);
    // The option bar must exist first, since it owns the font window.
    font_window_build(t);
    set_tool_band_child(tool_option_bar(), wide(kStepText));
    g_edit_state.tool.panel_ready = true;
}

// A visible window is hidden. A hidden one is moved under the Font button in screen coordinates
// and shown without activation, so the focus stays where it was.
void toggle_font_window(TextTool* t) {
    if (!t->font_window) return;
    if (IsWindowVisible(t->font_window)) {
        ShowWindow(t->font_window, SW_HIDE);
        return;
    }
    RECT button = {};
    GetWindowRect(panel_item(kIdFontButton), &button);
    SetWindowPos(t->font_window, nullptr, button.left, button.bottom, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(t->font_window, SW_SHOWNA);
}

// Focus in the text field suspends the accelerators and disarms the hook, and losing focus undoes
// both.
void text_tool_on_command(void* context, WPARAM wparam, HWND control) {
    auto* t = static_cast<TextTool*>(context);
    if (!tool_panel_ready()) return;
    const int id = LOWORD(wparam);
    const WORD code = HIWORD(wparam);
    switch (id) {
        case kIdFontButton:
            if (code == BN_CLICKED) toggle_font_window(t);
            break;
        case kIdText:
            if (code == EN_SETFOCUS) {
                g_edit_state.tool.accelerators_suspended = true;
                g_edit_state.tool.hook_armed = false;
            } else if (code == EN_KILLFOCUS) {
                g_edit_state.tool.accelerators_suspended = false;
                g_edit_state.tool.hook_armed = true;
            } else if (code == EN_UPDATE) {
                // Each change reads the whole text, with room for kTextMaxChars and the
                // terminator.
                wchar_t buffer[kTextMaxChars + 1] = {};
                GetWindowTextW(control, buffer, kTextMaxChars + 1);
                t->s.text.assign(reinterpret_cast<const char16_t*>(buffer));
                // An empty text gets no render, so its old ink is restored and painted here.
                if (!t->s.text.empty()) {
                    (void)text_tool_build_glyphs(t);
                } else {
                    text_tool_free_glyphs(t);
                    text_tool_restore_area(t);
                    if (HWND pane = edited_view_pane()) UpdateWindow(pane);
                }
            }
            break;
        case kIdOpacity:
            if (code == EN_SETFOCUS) {
                g_edit_state.tool.accelerators_suspended = true;
                turn_ime_off(g_edit_state.image_window);
            } else if (code == EN_KILLFOCUS) {
                g_edit_state.tool.accelerators_suspended = false;
                // Shows the clamped opacity that is in effect.
                write_int(tool_option_bar(), kIdOpacity, t->s.opacity);
            } else if (code == EN_UPDATE) {
                UpdateWindow(control);
                const int32_t v = read_int(tool_option_bar(), kIdOpacity);
                // Stops the write-back on focus loss from recomposing again.
                if (v == t->s.opacity) break;
                t->s.opacity = clamp_text_opacity(v);
                rerender(t);
            }
            break;
        default: break;
    }
}

// ---- Life cycle ----

void* text_tool_create() {
    // Returns null when allocation fails.
    auto* t = new (std::nothrow) TextTool;
    if (!t) return nullptr;
    (void)transform_tool_begin(&t->head);
    // Settings are read and normalised before any control shows them.
    read_tool_settings(kTextSlots, &t->s);
    normalise_text_settings(&t->s);
    // A memory DC compatible with the screen, used to measure fonts and fetch outlines; start
    // fails when it is missing.
    t->font_dc = CreateCompatibleDC(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = font_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The system-colour value plus one, the usual way to give a class a system brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFontWindowClass;
    RegisterClassExW(&wc);
    // Set last, once the tool is fully built.
    g_open_text_tool = t;
    return t;
}

// The 24-bit source pixels: the image's own rows, or a converted copy the tool owns.
bool text_tool_prepare_source(TextTool* t) {
    return transform_tool_prepare_source(&t->head);
}

// A 24-bit DIB section of the image's size; the source is copied in by the start.
bool text_tool_create_canvas(TextTool* t) {
    const EditImageDescription& image = g_edit_state.image;
    t->canvas_bitmap = create_result_dib(image.width, image.height, 24, &t->canvas);
    return t->canvas_bitmap != nullptr;
}

bool text_tool_start(void* context, int32_t) {
    auto* t = static_cast<TextTool*>(context);
    HWND owner = g_edit_state.image_window;
    // The source must exist before the canvas copy below.
    if (!t->font_dc || !text_tool_prepare_source(t)) {
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    if (!text_tool_create_canvas(t)) {
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    build_text_coverage_table(t->coverage);
    build_percent_table(t->percent);
    // The canvas starts as an exact copy of the source, which restore_text_area depends on when it
    // copies pixels back.
    std::memcpy(t->canvas.pixels, t->head.source, t->head.byte_size);
    const ViewGeometry& v = g_edit_state.view;
    t->x = v.src_x;
    t->y = v.src_y;
    // An empty rectangle at the pane's origin, so nothing is invalidated before the first render.
    t->drawn_area = {v.dest_x, v.dest_y, v.dest_x, v.dest_y};
    // The glyphs are built and composed before the canvas is shown. On failure the canvas is
    // dropped, so finish later sees no bitmap.
    if (!t->s.text.empty() && !text_tool_build_glyphs(t)) {
        DeleteObject(t->canvas_bitmap);
        t->canvas_bitmap = nullptr;
        t->canvas = {};
        show_view_error(owner, kErrorImageDisplay);
        return false;
    }
    t->saved_work_bitmap = show_tool_result(t->canvas_bitmap);
    t->canvas_shown = true;
    // The panel is built last; its controls start from the settings already in effect.
    text_tool_build_panel(t);
    return true;
}

// It ends any drag, hides the canvas, drops the font window and glyphs, and then either commits or
// discards the canvas. It returns true only after a commit, and an empty text or a cancel
// discards.
bool text_tool_finish(void* context, bool apply) {
    auto* t = static_cast<TextTool*>(context);
    if (t->dragging) {
        t->dragging = false;
        ReleaseCapture();
    }
    if (t->canvas_shown) hide_tool_result(t->saved_work_bitmap);
    t->canvas_shown = false;
    t->saved_work_bitmap = nullptr;
    if (t->font_window) DestroyWindow(t->font_window);
    t->font_window = nullptr;
    t->font_combo = nullptr;
    text_tool_free_glyphs(t);
    release_font(t);
    if (!t->canvas_bitmap) return false;
    if (!apply || t->s.text.empty()) {
        DeleteObject(t->canvas_bitmap);
        t->canvas_bitmap = nullptr;
        return false;
    }
    if (!commit_tool_result(t->canvas, false, kStepText)) {
        DeleteObject(t->canvas_bitmap);
        t->canvas_bitmap = nullptr;
        return false;
    }
    // Clearing the handle keeps destroy from deleting a bitmap that is no longer the tool's.
    t->canvas_bitmap = nullptr;  // the image's now
    return true;
}

// It may run with or without a finish before it, so it releases whatever is still held. The font
// window goes before the class is unregistered, because a class with windows still open cannot be
// unregistered.
void text_tool_destroy(void* context) {
    auto* t = static_cast<TextTool*>(context);
    if (t->font_window) DestroyWindow(t->font_window);
    if (t->canvas_bitmap) DeleteObject(t->canvas_bitmap);
    text_tool_free_glyphs(t);
    release_font(t);
    (void)write_tool_settings(kTextSlots, t->s);
    transform_tool_release(&t->head);
    UnregisterClassW(kFontWindowClass, GetModuleHandleW(nullptr));
    if (t->font_dc) DeleteDC(t->font_dc);
    g_open_text_tool = nullptr;
    delete t;
}

// ---- Colours ----

COLORREF text_tool_colour_box(void* context, int32_t box_id) {
    const auto* t = static_cast<TextTool*>(context);
    const int32_t c = box_id == kIdShadowColour ? t->s.shadow_colour : t->s.colour;
    return COLORREF(c & 0xFFFFFF);
}

// The font window is disabled while the colour dialog runs and re-enabled afterwards. The dialog
// is owned by the panel's text colour box when it exists.
bool text_tool_pick_colour(void* context, HWND box) {
    auto* t = static_cast<TextTool*>(context);
    const bool shadow = GetDlgCtrlID(box) == kIdShadowColour;
    int32_t& colour = shadow ? t->s.shadow_colour : t->s.colour;
    uint8_t rgb[3];
    rgb_of(colour, rgb);
    if (t->font_window) EnableWindow(t->font_window, FALSE);
    HWND owner = panel_item(kIdTextColour);
    const bool chosen = choose_tool_colour(owner ? owner : box, rgb);
    if (chosen) {
        colour = colour_of(rgb);
        InvalidateRect(box, nullptr, FALSE);
        rerender(t);
    }
    if (t->font_window) EnableWindow(t->font_window, TRUE);
    return chosen;
}

// ---- Dragging ----

POINT scaled(LPARAM point) {
    const ViewGeometry& v = g_edit_state.view;
    const int32_t px = GET_X_LPARAM(point), py = GET_Y_LPARAM(point);
    return {text_drag_scale(px, v.src_width, v.dest_width), text_drag_scale(py, v.src_height, v.dest_height)};
}

// Capture keeps moves arriving after the pointer leaves the pane.
void text_tool_on_mouse_down(void* context, LPARAM point, WPARAM) {
    auto* t = static_cast<TextTool*>(context);
    t->dragging = true;
    if (HWND pane = edited_view_pane()) SetCapture(pane);
    t->reference = scaled(point);
}

void text_tool_on_mouse_move(void* context, LPARAM point, WPARAM) {
    auto* t = static_cast<TextTool*>(context);
    if (!t->dragging) return;
    const POINT p = scaled(point);
    // When the view is zoomed in, several pane pixels map to one source pixel, so a move within
    // them changes nothing.
    if (p.x == t->reference.x && p.y == t->reference.y) return;
    const int32_t dx = p.x - t->reference.x, dy = p.y - t->reference.y;
    t->reference = p;
    // The position goes in through a copy of the last drawing, with x and y taken from the tool,
    // because a skipped render leaves the drawing's own position stale.
    TextDrawing at = t->drawing;
    at.x = t->x;
    at.y = t->y;
    const TextDragPosition next =
        text_drag_step(at, dx, dy, g_edit_state.image.width, g_edit_state.image.height, t->bounds);
    // Without glyphs nothing is drawn and the position stays: the extents of a text that was
    // emptied would otherwise steer where a new one appears.
    text_tool_render(t, next.x, next.y);
}

// Ends the drag and repaints the whole pane.
void text_tool_on_mouse_up(void* context, LPARAM, WPARAM) {
    auto* t = static_cast<TextTool*>(context);
    if (!t->dragging) return;
    t->dragging = false;
    ReleaseCapture();
    repaint_edited_pane();
}

// Returns false if the module has no such cursor, and leaves the cursor unchanged.
bool text_tool_set_cursor(void*) {
    HCURSOR cursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMoveCursor));
    if (!cursor) return false;
    SetCursor(cursor);
    return true;
}

}  // namespace

// Null when no text tool exists or its font window is closed.
HWND text_tool_font_window() {
    return g_open_text_tool ? g_open_text_tool->font_window : nullptr;
}

void register_text_tools(EditToolTable* tools) {
    if (!tools) return;
    // {2000, 2000} is the Font button and {2020, 2021} are the text and opacity fields.
    static const EditPanelIdRange kPanel[] = {{2000, 2000, false}, {2020, 2021, false}};
    EditToolRow row(kToolText, kCmdTextTool, u"テキスト挿入(&T)...", {kCmdToolGroupEdit, 50, true}, kPanel);
    row.mouse = true;
    // The text is dragged; a move without the button is no business of the tool.
    row.moves_need_left_button = true;
    // Every operation below is a function of this file; each one receives the context returned by
    // text_tool_create.
    EditToolOps ops;
    ops.create = text_tool_create;
    ops.start = text_tool_start;
    ops.finish = text_tool_finish;
    ops.destroy = text_tool_destroy;
    ops.command = text_tool_on_command;
    ops.mouse_down = text_tool_on_mouse_down;
    ops.mouse_move = text_tool_on_mouse_move;
    ops.mouse_up = text_tool_on_mouse_up;
    ops.set_cursor = text_tool_set_cursor;
    ops.colour_box = text_tool_colour_box;
    ops.choose_colour = text_tool_pick_colour;
    (void)register_edit_tool(tools, row, ops);
}
