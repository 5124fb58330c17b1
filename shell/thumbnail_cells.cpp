// The thumbnail and caption cells of the views. Only the rows on screen (and one more) have
// windows: the pool's windows pass from entry to entry as the view scrolls, each taking the
// control id 10000 + index of the entry it shows, so a cell's messages name their entry as
// they would with one window per entry.
#include "shell/thumbnail_cells.h"

#include <windows.h>
#include <windowsx.h>

#include <string>

#include "common/win/app_messages.h"
#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "shell/core/cell_selection.h"
#include "shell/folder_watch.h"
#include "shell/preview_window.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view.h"
#include "shell/thumbnail_view_windows.h"

// The sizes must match because paint_cell passes an entry's stored header to StretchDIBits as a
// BITMAPINFO; if they differ, the build stops here instead of the pixel rows being read with the
// wrong header.
static_assert(sizeof(BitmapInfoHeader) == sizeof(BITMAPINFOHEADER), "entries keep the system's header");

namespace {

// This is the minimum image side in pixels for the click preview. click_preview skips an image
// only when both its width and its height are below this, so a 300×50 image still previews but an
// 80×90 one does not.
constexpr int32_t kPreviewMinimumSide = 100;

// Process-wide: one pointer, one pressed button.
volatile LONG g_pressed_button = kNoButton;
// Holds the screen point of the last button-down on a cell, or of the last move that drag_test
// measured. drag_test takes each move's offset from this point and then stores the new point, so
// the threshold applies to the step since the previous move.
POINT g_recorded_point = {};

// These are the two message codes a cell posts to the main window. kCellCodes picks them by view
// and by whether the picture or the caption was used; chord is sent when a button is released
// while the other is still down.
struct CellCodes {
    WPARAM double_click;
    WPARAM chord;
};
// [view][caption]
constexpr CellCodes kCellCodes[2][2] = {
    {{kMainActionImage1, kMainBothImage1}, {kMainActionInfo1, kMainBothInfo1}},
    {{kMainActionImage2, kMainBothImage2}, {kMainActionInfo2, kMainBothInfo2}},
};

// Finds a pool window's entry through its control id, which show_cells_for_position sets to
// kFirstCellControlId plus the entry index. Returns null when the list is freed or the id falls
// outside the current count, as when a window still carries an id from a longer list.
FileEntry* entry_of_window(int n, HWND window) {
    ViewState& state = view_state(n);
    const int index = GetDlgCtrlID(window) - kFirstCellControlId;
    if (!state.entries || index < 0 || index >= state.count) return nullptr;
    return &state.entries[index];
}

// Uses the same id arithmetic as entry_of_window but without its bounds check, so the result may
// be negative or past the count.
int index_of_window(HWND window) {
    return GetDlgCtrlID(window) - kFirstCellControlId;
}

// Gives the colour for a marked entry's frame and caption background: the settings' marked colour
// when view n is active, otherwise kActiveViewColour.
COLORREF mark_colour(int n) {
    return view_is_active(n) ? static_cast<COLORREF>(g_shell.main_settings.marked_colour) : kActiveViewColour;
}

// Skips empty or inverted rectangles. paint_cell produces these when the picture reaches a side of
// the box; for example y0 == 0 makes the top strip zero rows high.
void fill(HDC dc, const RECT& r, COLORREF colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    BrushHandle brush(CreateSolidBrush(colour));
    FillRect(dc, &r, brush.get());
}

// Centres the thumbnail in the bw×bh box and fills only the four strips around it with the
// background, so the picture area is drawn once. Because cell_message answers WM_ERASEBKGND with
// 1, this routine must cover the whole box itself.
void paint_cell(int n, HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    const COLORREF background = view_is_active(n) ? kActiveViewColour : kInactiveViewColour;
    const int32_t bw = g_cell_layout.box_width;
    const int32_t bh = g_cell_layout.box_height;
    const FileEntry* e = entry_of_window(n, window);
    if (e && e->thumbnail_bits) {
        // An entry stored without a fitted size shows its bitmap as it is.
        const int32_t dw = e->display_width > 0 ? e->display_width : e->thumbnail_width;
        const int32_t dh = e->display_height > 0 ? e->display_height : e->thumbnail_height;
        // Centring example: a 144×108 box and a 100×108 picture give x0 = 22 and y0 = 0. A picture
        // wider than the box starts at x0 = 0 and is clipped on the right.
        const int32_t x0 = dw < bw ? (bw - dw) / 2 : 0;
        const int32_t y0 = dh < bh ? (bh - dh) / 2 : 0;
        // The four fills cover the strips above, below, left and right of the picture. The left
        // and right strips span only the picture's rows, so no pixel is filled twice.
        fill(dc, RECT{0, 0, bw, y0}, background);
        fill(dc, RECT{0, y0 + dh, bw, bh}, background);
        fill(dc, RECT{0, y0, x0, y0 + dh}, background);
        fill(dc, RECT{x0 + dw, y0, bw, y0 + dh}, background);
        // COLORONCOLOR drops rows and columns when shrinking instead of blending them, which keeps
        // the stretch cheap.
        SetStretchBltMode(dc, COLORONCOLOR);
        // Stretches the stored thumbnail_width×thumbnail_height bitmap into the dw×dh area at (x0,
        // y0). With no fitted size stored the two sizes are equal, so the copy is 1:1.
        StretchDIBits(dc, x0, y0, dw, dh, 0, 0, e->thumbnail_width, e->thumbnail_height, e->thumbnail_bits,
                      reinterpret_cast<const BITMAPINFO*>(&e->thumbnail_header), DIB_RGB_COLORS, SRCCOPY);
        // A marked entry gets a one-pixel frame in the mark colour around the full box, drawn over
        // the picture's edge.
        if (e->marked == kEntryMarked) {
            BrushHandle frame(CreateSolidBrush(mark_colour(n)));
            const RECT box = {0, 0, bw, bh};
            FrameRect(dc, &box, frame.get());
        }
    } else {
        // With no entry or no bitmap yet, the whole box shows the plain background, so a slot
        // still waiting for its thumbnail looks empty.
        fill(dc, RECT{0, 0, bw, bh}, background);
    }
    EndPaint(window, &ps);
}

// Converts the UTC file time to local time and then to calendar parts. The process lock is taken
// around the conversion only when that lock exists. If either conversion fails, the caption line
// is left empty rather than showing a partial date.
std::wstring date_text(const FileTime& time) {
    FILETIME utc = {time.low, time.high};
    FILETIME local = {};
    SYSTEMTIME st = {};
    LocalFileTime parts;
    {
        const bool locked = process_lock_exists();
        if (locked) process_lock_enter();
        const bool ok = FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &st);
        if (locked) process_lock_leave();
        if (!ok) return std::wstring();
    }
    parts.year = st.wYear;
    parts.month = st.wMonth;
    parts.day = st.wDay;
    parts.hour = st.wHour;
    parts.minute = st.wMinute;
    parts.second = st.wSecond;
    // format_file_time returns UTF-16 text. Copying its units one by one into a std::wstring is
    // exact on Windows, where wchar_t is also 16 bits.
    const std::u16string text = format_file_time(parts);
    return std::wstring(text.begin(), text.end());
}

}  // namespace

std::wstring caption_line(const FileEntry& e, int line) {
    switch (line) {
        case 0: return std::wstring(wide(e.name));
        case 1: {
            const std::u16string t = caption_size_text(e.load_info.width, e.load_info.height,
                                                       static_cast<uint32_t>(e.load_info.file_size));
            return std::wstring(t.begin(), t.end());
        }
        case 2: {
            const std::u16string t = caption_depth_text(e.load_info);
            return std::wstring(t.begin(), t.end());
        }
        default: return date_text(e.load_info.last_write);
    }
}

namespace {

// A file name is text, not a label: "a&b.jpg" keeps its ampersand and underlines nothing.
constexpr UINT kCaptionTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_NOPREFIX;

// Fills the caption's whole client area with the mark colour for a marked entry, otherwise with
// kCaptionColour. Each enabled line is then drawn in its own kCaptionLineHeight band. A disabled
// line takes no band, so the shown lines stack from the top without gaps.
void paint_caption(int n, HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    RECT client = {};
    GetClientRect(window, &client);
    const FileEntry* e = entry_of_window(n, window);
    fill(dc, client, e && e->marked == kEntryMarked ? mark_colour(n) : kCaptionColour);
    // Text is drawn only once the entry has a bitmap, so the caption under a thumbnail that is
    // still loading stays blank.
    if (e && e->thumbnail_bits) {
        SetBkMode(dc, TRANSPARENT);
        SelectGuard font(dc, g_shell.ui_font.get());
        RECT line = {0, 0, client.right, kCaptionLineHeight};
        for (int i = 0; i < kCaptionLineCount; ++i) {
            if (!g_shell.main_settings.caption_lines[i]) continue;
            const std::wstring text = caption_line(*e, i);
            DrawTextW(dc, text.c_str(), -1, &line, kCaptionTextFormat);
            OffsetRect(&line, 0, kCaptionLineHeight);
        }
    }
    EndPaint(window, &ps);
}

// GET_X_LPARAM and GET_Y_LPARAM keep the sign, so a point left of or above the window stays
// negative instead of wrapping to 65,535 before it is converted to screen coordinates.
POINT screen_point(HWND window, LPARAM lparam) {
    POINT p = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ClientToScreen(window, &p);
    return p;
}

// Invalidates without erasing and paints at once through UpdateWindow, so the new mark state is on
// screen before the main window handles the message posted afterwards.
void repaint_now(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

// Paints the entry's cell and its caption at once, but only when the entry currently has a window.
// The caption is found as the cell's first child, which is how create_slot_windows builds the
// pair.
void repaint_entry_now(int n, int index) {
    HWND cell = cell_of_entry(n, index);
    if (!cell) return;
    repaint_now(cell);
    if (HWND caption = GetWindow(cell, GW_CHILD)) repaint_now(caption);
}

// The selection core decides what the click marks. When it reports a change, the main window gets
// a selection message for the entry. The press point and the pressed window are recorded so that
// drag_test can measure movement and chord can check that the release came on the same cell.
void click(int n, HWND window, int keys, LPARAM lparam) {
    const int index = index_of_window(window);
    const SelectionPost post = click_action(&view_state(n), index, keys, any_view_busy());
    if (post.post) post_selection(n, post.entry);
    update_view_status_text(n);
    make_view_active(n);
    g_recorded_point = screen_point(window, lparam);
    g_view_windows[n].pressed = window;
}

// Acts only when the release happens over the cell that took the press and that cell shows a
// thumbnail. The entry is made the only marked one, and the chord code is posted with the entry
// index whether or not the marks changed.
void chord(int n, HWND window, bool caption) {
    const FileEntry* e = entry_of_window(n, window);
    if (window != g_view_windows[n].pressed || !e || !e->thumbnail_bits) return;
    const int index = index_of_window(window);
    if (mark_only(&view_state(n), index)) {
        // Every shown cell is invalidated because other entries may have lost their marks. The
        // clicked cell is also painted at once, so it is current before the posted message runs.
        repaint_shown_cells(n);
        repaint_entry_now(n, index);
        update_view_status_text(n);
    }
    PostMessageW(g_shell.main_window, kAppMessage, kCellCodes[n][caption].chord, index);
}

// double_click_acts decides from the collected facts whether the double-click does anything:
// thumbnail presence, picture or caption, the preview setting, and the image, box and preview
// sizes. If it does, the entry becomes the only marked one and this view's double-click code for
// the window kind is posted.
void double_click(int n, HWND window, bool caption) {
    const FileEntry* e = entry_of_window(n, window);
    if (!e) return;
    DoubleClickFacts facts;
    facts.has_thumbnail = e->thumbnail_bits != nullptr;
    facts.on_thumbnail_cell = !caption;
    facts.click_preview_on = g_shell.main_settings.preview_enabled != 0;
    facts.image_width = e->load_info.width;
    facts.image_height = e->load_info.height;
    facts.box_width = g_cell_layout.box_width;
    facts.box_height = g_cell_layout.box_height;
    facts.preview_size = g_shell.main_settings.preview_max;
    if (!double_click_acts(facts)) return;
    const int index = index_of_window(window);
    if (mark_only(&view_state(n), index)) {
        repaint_shown_cells(n);
        update_view_status_text(n);
    }
    PostMessageW(g_shell.main_window, kAppMessage, kCellCodes[n][caption].double_click, index);
}

// Asks for the thumbnail menu only over a marked entry. The screen point is packed as two 16-bit
// words, so a negative coordinate is carried as its low word.
void cell_context_menu(int n, HWND window, LPARAM lparam) {
    const FileEntry* e = entry_of_window(n, window);
    if (!e || e->marked != kEntryMarked) return;
    const POINT p = screen_point(window, lparam);
    PostMessageW(g_shell.main_window, kAppMessage, kMainThumbMenu,
                 MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// Starts a drag of the marked files once the step since the last recorded point passes
// drag_threshold_passed. No drag starts while any view is busy, when no button press on a cell is
// recorded, or when path_free_of_conversion rejects the folder. The tree takes the capture so it
// receives the rest of the mouse input.
void drag_test(int n, HWND window, LPARAM lparam) {
    wchar_t folder[MAX_PATH];
    view_folder(n, folder);
    if (!path_free_of_conversion(folder) || any_view_busy() || g_pressed_button == kNoButton) return;
    const POINT p = screen_point(window, lparam);
    const int32_t dx = p.x - g_recorded_point.x;
    const int32_t dy = p.y - g_recorded_point.y;
    g_recorded_point = p;
    if (!drag_threshold_passed(dx, dy)) return;
    if (g_shell.tree) SetCapture(g_shell.tree);
    PostMessageW(g_shell.main_window, kAppMessage, kMainDragStarts, 0);
}

// The index is recorded as the preview entry in every case. The preview itself opens only for a
// marked entry whose joined path fits, and whose width or height reaches kPreviewMinimumSide.
void click_preview(int n, HWND window) {
    const int index = index_of_window(window);
    set_preview_entry_index(index);
    const FileEntry* e = entry_of_window(n, window);
    if (!e || e->marked != kEntryMarked) return;
    if (e->load_info.width < kPreviewMinimumSide && e->load_info.height < kPreviewMinimumSide) return;
    wchar_t path[MAX_PATH];
    if (!entry_path(n, index, path)) return;
    show_preview_for_cell(window, path);
}

// This is the shared handler for all four cell classes: n picks the view, and caption tells the
// caption child from the picture cell. WM_ERASEBKGND returns 1 because both paint routines cover
// their whole area themselves.
LRESULT cell_message(int n, bool caption, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
            if (caption)
                paint_caption(n, window);
            else
                paint_cell(n, window);
            return 0;
        case WM_LBUTTONDOWN:
            // The button is stored with an interlocked exchange because pressed_button_state may
            // read it from another thread.
            InterlockedExchange(&g_pressed_button, kLeftButton);
            click(n, window, static_cast<int>(wparam), lparam);
            return 0;
        case WM_RBUTTONDOWN:
            InterlockedExchange(&g_pressed_button, kRightButton);
            click(n, window, static_cast<int>(wparam), lparam);
            return 0;
        // The middle button counts as a click with kClickCtrlLeft but does not set the
        // pressed-button state. It therefore neither enables drag_test nor leads to a click
        // preview.
        case WM_MBUTTONDOWN: click(n, window, kClickCtrlLeft, lparam); return 0;
        case WM_LBUTTONUP:
            // With the right button still down, this release completes a chord. A plain left
            // release (wparam 0, so no other button, Ctrl or Shift) on a picture cell opens the
            // click preview, but only if the press was recorded as a left press.
            if (wparam & MK_RBUTTON) {
                chord(n, window, caption);
            } else if (!caption && wparam == 0 && g_pressed_button == kLeftButton &&
                       g_shell.main_settings.preview_enabled) {
                click_preview(n, window);
            }
            // The state is cleared on every release, so a later move without a new press cannot
            // start a drag.
            InterlockedExchange(&g_pressed_button, kNoButton);
            return 0;
        case WM_RBUTTONUP:
            // This mirrors the left release. With the left button still down it is a chord; a
            // plain right release after a recorded right press asks for the context menu.
            if (wparam & MK_LBUTTON)
                chord(n, window, caption);
            else if (wparam == 0 && g_pressed_button == kRightButton)
                cell_context_menu(n, window, lparam);
            InterlockedExchange(&g_pressed_button, kNoButton);
            return 0;
        case WM_LBUTTONDBLCLK:
            // Only a double-click with the left button alone counts. With Ctrl or Shift held,
            // wparam carries extra bits and nothing happens.
            if (wparam == MK_LBUTTON) double_click(n, window, caption);
            return 0;
        case WM_MOUSEMOVE:
            // With no button down, the move only runs the tree-edge test. With the left or right
            // button held it may start a drag. The middle button alone matches neither branch.
            if (wparam == 0)
                tree_hover_test(screen_point(window, lparam).x);
            else if (wparam & (MK_LBUTTON | MK_RBUTTON))
                drag_test(n, window, lparam);
            return 0;
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            // Only the picture cell activates its view on a non-client press; the default handling
            // still follows for both kinds.
            if (!caption) make_view_active(n);
            return DefWindowProcW(window, message, wparam, lparam);
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

// The template gives one window procedure per view and window kind, so each registered class knows
// its view and caption flag without any per-window data.
template <int N, bool Caption>
LRESULT CALLBACK cell_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return cell_message(N, Caption, window, message, wparam, lparam);
}

// Posts the display error at most once per view until clear_view resets the flag. A scroll past
// many slots that fail to create therefore raises a single error.
void report_cell_failure(int n) {
    ViewWindows& v = g_view_windows[n];
    if (v.cell_failure_reported) return;
    v.cell_failure_reported = true;
    PostMessageW(g_shell.main_window, kAppMessage, kMainShowError, kErrorImageDisplay);
}

// The picture window is created without WS_VISIBLE; show_cells_for_position shows it after placing
// it. The caption is a visible child sitting below the box. If the caption fails, the cell is
// destroyed, so a slot never holds only half of its windows.
bool create_slot_windows(int n, CellWindows* slot, int id) {
    ViewWindows& v = g_view_windows[n];
    // For a child window, the menu argument carries the control id; both windows get the entry's
    // id.
    HMENU menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
    slot->cell = CreateWindowExW(WS_EX_STATICEDGE, cell_class_name(n), nullptr,
                                 WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, g_cell_layout.cell_width,
                                 g_cell_layout.cell_height, v.base, menu, g_shell.instance, nullptr);
    if (!slot->cell) return false;
    slot->caption =
        CreateWindowExW(0, caption_class_name(n), nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                        g_cell_layout.box_height, g_cell_layout.box_width, kCaptionCellHeight, slot->cell,
                        menu, g_shell.instance, nullptr);
    if (!slot->caption) {
        DestroyWindow(slot->cell);
        slot->cell = nullptr;
        return false;
    }
    // paint_caption selects g_shell.ui_font itself, so drawing does not depend on this message.
    SendMessageW(slot->caption, WM_SETFONT, reinterpret_cast<WPARAM>(g_shell.ui_font.get()), FALSE);
    return true;
}

// The pool fits the grid and the cell size it was made for; anything else starts it afresh.
void fit_pool(int n) {
    ViewWindows& v = g_view_windows[n];
    // The pool's size comes from the grid and the layout. The pool is reused only if both its size
    // and the cell dimensions it was built for still match.
    const size_t size = static_cast<size_t>(cell_pool_size(v.grid, g_cell_layout));
    const bool same_cells = v.pool_layout.cell_width == g_cell_layout.cell_width &&
                            v.pool_layout.cell_height == g_cell_layout.cell_height &&
                            v.pool_layout.box_height == g_cell_layout.box_height;
    if (same_cells && v.pool.size() == size) return;
    ViewState& state = view_state(n);
    // Every entry held in a slot loses its shown flag first, because slot_entry is reset to -1
    // below and show_cells_for_position flags the entries again.
    for (size_t s = 0; s < v.slot_entry.size(); ++s) {
        const int32_t e = v.slot_entry[s];
        if (e >= 0 && e < state.count && state.entries) state.entries[e].shown = 0;
    }
    // If the cell dimensions changed, every window is destroyed, since its size and caption
    // position were fixed at creation. If only the count changed, windows past the new size are
    // destroyed and the rest are hidden for reuse.
    if (!same_cells) {
        destroy_view_cells(n);
    } else {
        for (size_t s = size; s < v.pool.size(); ++s)
            if (v.pool[s].cell) DestroyWindow(v.pool[s].cell);
        for (CellWindows& c : v.pool)
            if (c.cell) ShowWindow(c.cell, SW_HIDE);
    }
    v.pool.resize(size);
    // All slots start empty; show_cells_for_position assigns them next.
    v.slot_entry.assign(size, -1);
    v.pool_layout = g_cell_layout;
}

}  // namespace

int pressed_button_state() {
    // Swapping kNoButton for kNoButton reads the value atomically without changing it.
    return static_cast<int>(InterlockedCompareExchange(&g_pressed_button, kNoButton, kNoButton));
}

void clear_pressed_button_state() {
    InterlockedExchange(&g_pressed_button, kNoButton);
}

// Each view has its own class names, so each class can be registered with that view's own template
// procedure.
const wchar_t* cell_class_name(int view) {
    return view ? L"Pexaron_thimg2_class" : L"Pexaron_thimg1_class";
}
const wchar_t* caption_class_name(int view) {
    return view ? L"Pexaron_thtxt2_class" : L"Pexaron_thtxt1_class";
}

// Registers one view's picture and caption classes with the procedure instances built for that
// view number. view_thread calls this before any cell is created.
void register_cell_classes(int view) {
    register_window_class(view ? cell_proc<1, false> : cell_proc<0, false>, nullptr, g_shell.arrow_cursor, 0,
                          cell_class_name(view));
    register_window_class(view ? cell_proc<1, true> : cell_proc<0, true>, nullptr, g_shell.arrow_cursor, 0,
                          caption_class_name(view));
}

// Joins the view's folder and the entry's name, adding a backslash only when the folder does not
// already end in one. For example, "C:\" with "a.jpg" gives "C:\a.jpg", and "C:\pics" gives
// "C:\pics\a.jpg". path must hold MAX_PATH characters.
bool entry_path(int view, int index, wchar_t* path) {
    const ViewState& state = view_state(view);
    if (!state.entries || index < 0 || index >= state.count) return false;
    wchar_t folder[MAX_PATH];
    view_folder(view, folder);
    const wchar_t* name = wide(state.entries[index].name);
    const int folder_length = lstrlenW(folder);
    const bool needs_separator = folder_length > 0 && folder[folder_length - 1] != L'\\';
    // A joined path that does not fit is refused: cut short it would name another file.
    if (folder_length + (needs_separator ? 1 : 0) + lstrlenW(name) >= MAX_PATH) return false;
    lstrcpyW(path, folder);
    if (needs_separator) lstrcatW(path, L"\\");
    lstrcatW(path, name);
    return true;
}

// Slots are addressed by entry index modulo the pool size, so each entry can use only one slot,
// and it has a window only while that slot holds it. For example, a pool of 24 puts entry 50 in
// slot 2.
HWND cell_of_entry(int view, int index) {
    ViewWindows& v = g_view_windows[view];
    if (v.slot_entry.empty() || index < 0) return nullptr;
    const size_t slot = static_cast<size_t>(index) % v.slot_entry.size();
    return v.slot_entry[slot] == index ? v.pool[slot].cell : nullptr;
}

// assign_cell_slots reports which slots change entry. Each changed slot clears its old entry's
// shown flag, then hides if it is now empty; otherwise it gets windows (made on first use) and the
// new control id, and is invalidated. Finally every shown entry's cell is placed in the grid and
// shown.
void show_cells_for_position(int view, int position) {
    ViewWindows& v = g_view_windows[view];
    ViewState& state = view_state(view);
    if (!v.base) return;
    fit_pool(view);
    v.position = position;
    const ShownRange shown = shown_range(position, state.entries ? state.count : 0, v.grid, g_cell_layout);
    // This copy keeps each slot's previous entry, because assign_cell_slots rewrites slot_entry in
    // place.
    const std::vector<int32_t> before = v.slot_entry;
    const std::vector<CellSlotChange> changes = assign_cell_slots(shown, &v.slot_entry);
    for (const CellSlotChange& c : changes) {
        const int32_t old = before[c.slot];
        if (old >= 0 && old < state.count) state.entries[old].shown = 0;
        CellWindows& slot = v.pool[c.slot];
        if (c.entry < 0) {
            if (slot.cell) ShowWindow(slot.cell, SW_HIDE);
            continue;
        }
        // The id is how a window's messages find their entry. Both windows take it, so the caption
        // names the same entry as its cell.
        const int id = kFirstCellControlId + c.entry;
        if (!slot.cell && !create_slot_windows(view, &slot, id)) {
            report_cell_failure(view);
            // A slot whose windows cannot be made stays empty, and its entry simply shows no cell.
            v.slot_entry[c.slot] = -1;
            continue;
        }
        SetWindowLongPtrW(slot.cell, GWLP_ID, id);
        SetWindowLongPtrW(slot.caption, GWLP_ID, id);
        InvalidateRect(slot.cell, nullptr, FALSE);
        InvalidateRect(slot.caption, nullptr, FALSE);
    }
    const int32_t columns = v.grid.columns;
    for (int32_t i = shown.first; i < shown.end; ++i) {
        HWND cell = cell_of_entry(view, i);
        if (!cell) continue;
        // Positions are relative to the first shown entry: entry i sits at column i % columns and
        // row (i - first) / columns. For example, with 5 columns and first = 10, entry 17 is at
        // column 2, row 1.
        SetWindowPos(cell, nullptr, (i % columns) * g_cell_layout.cell_width,
                     (i - shown.first) / columns * g_cell_layout.cell_height, g_cell_layout.cell_width,
                     g_cell_layout.cell_height, SWP_NOZORDER | SWP_NOSENDCHANGING | SWP_NOACTIVATE);
        ShowWindow(cell, SW_SHOWNA);
        // The shown flag is set only for entries that actually got a placed, visible cell.
        state.entries[i].shown = kEntryShown;
    }
    state.first_visible = shown.first;
}

// Invalidates both windows of every occupied slot without erasing. They repaint on the next
// WM_PAINT, unlike repaint_entry_now, which paints at once.
void repaint_shown_cells(int view) {
    ViewWindows& v = g_view_windows[view];
    for (size_t s = 0; s < v.pool.size(); ++s) {
        if (v.slot_entry[s] < 0 || !v.pool[s].cell) continue;
        InvalidateRect(v.pool[s].cell, nullptr, FALSE);
        InvalidateRect(v.pool[s].caption, nullptr, FALSE);
    }
}

// Destroys every pool window, and destroying a cell also destroys its caption child. It clears the
// shown flag of each entry that had a slot. The pool keeps its length with empty slots, so
// create_slot_windows remakes windows when they are next needed.
void destroy_view_cells(int view) {
    ViewWindows& v = g_view_windows[view];
    ViewState& state = view_state(view);
    for (size_t s = 0; s < v.pool.size(); ++s) {
        const int32_t e = s < v.slot_entry.size() ? v.slot_entry[s] : -1;
        if (e >= 0 && e < state.count && state.entries) state.entries[e].shown = 0;
        if (v.pool[s].cell) DestroyWindow(v.pool[s].cell);
        v.pool[s] = CellWindows{};
    }
    v.slot_entry.assign(v.slot_entry.size(), -1);
}

// Rebuilds the layout from the settings, takes the grid from the base's client size, resets to the
// top and shows the first screen of cells. view & 1 maps any view number to 0 or 1.
void create_view_cells(int view) {
    const int n = view & 1;
    ViewWindows& v = g_view_windows[n];
    if (!v.base) return;
    update_cell_layout();
    RECT rc = {};
    GetClientRect(v.base, &rc);
    v.grid = view_grid(rc.right, rc.bottom, g_cell_layout);
    v.position = 0;
    set_view_scroll_info(n);
    show_cells_for_position(n, 0);
}

// This is the deferred counterpart of repaint_entry_now. An entry without a window is skipped,
// since it is painted when it scrolls into view.
void repaint_entry_cells(int view, int index) {
    HWND cell = cell_of_entry(view & 1, index);
    if (!cell) return;
    InvalidateRect(cell, nullptr, FALSE);
    if (HWND caption = GetWindow(cell, GW_CHILD)) InvalidateRect(caption, nullptr, FALSE);
}

// Drops the last failed entries, freeing their bitmaps and shrinking the count. For example, 40
// entries with 3 failed keep indices 0 to 36. When failed reaches the count, the list becomes
// empty. The view then returns to the top and is shown again.
void drop_failed_cells(int view, int failed) {
    const int n = view & 1;
    ViewWindows& v = g_view_windows[n];
    ViewState& state = view_state(n);
    if (failed <= 0) return;
    const int32_t keep = failed < state.count ? state.count - failed : 0;
    for (int32_t i = keep; i < state.count; ++i) {
        FileEntry& e = state.entries[i];
        e.shown = 0;
        if (e.thumbnail_bits) free_entry_bits(e.thumbnail_bits);
        e.thumbnail_bits = nullptr;
    }
    state.count = keep;
    state.first_visible = 0;
    v.position = 0;
    set_view_scroll_info(n);
    show_cells_for_position(n, 0);
    // TRUE erases the base, so the area of the dropped cells is repainted with the background.
    InvalidateRect(v.base, nullptr, TRUE);
}
