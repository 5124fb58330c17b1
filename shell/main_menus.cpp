// The ten menus, their labels and the owner-drawn painting of their items.
#include "shell/main_menus.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "common/win/wide_text.h"
#include "shell/main_menus_internal.h"
#include "shell/shell_state.h"

// Menu handles, key entries and the current label set, filled by build_main_menus; fill_tools_menu
// reads the keys and labels later.
MenuSet g_menus;
// Brushes, pens, font and system colours for owner drawing; refresh_menu_metrics recreates the
// colour- and font-dependent ones.
MenuDrawing g_menu_drawing;

namespace {

// Labels live for the whole run; a rebuild writes the set the older menus do not use.
MenuLabelStore g_label_store;

// The item data holds the label's address, which measure_menu_item and draw_menu_item read back,
// so the label must outlive the item; returns whether the item was inserted.
bool insert_item(HMENU popup, UINT position, UINT id, UINT type, MenuItemLabel* label, HMENU submenu) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_DATA | MIIM_ID | (submenu ? MIIM_SUBMENU : 0);
    info.fType = type;
    info.wID = id;
    info.dwTypeData = const_cast<wchar_t*>(wide(label->text));
    info.dwItemData = reinterpret_cast<ULONG_PTR>(label);
    info.hSubMenu = submenu;
    return InsertMenuItemW(popup, position, TRUE, &info) != FALSE;
}

// A failed separator insert is not reported, and insert_rows advances the position anyway.
void insert_separator(HMENU popup, UINT position) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    info.fType = MFT_SEPARATOR;
    info.wID = kMenuSeparatorId;
    InsertMenuItemW(popup, position, TRUE, &info);
}

// Appends a popup's fixed rows from `position` on; returns the position after the last.
UINT insert_rows(HMENU popup, int which, UINT position, const KeyEntry* keys, MenuLabelSet& labels) {
    const MenuRows rows = popup_rows(which);
    for (int i = 0; i < rows.count; ++i) {
        const MenuRow& row = rows.rows[i];
        if (row.kind == MenuRowKind::separator) {
            insert_separator(popup, position++);
            continue;
        }
        // A row whose id has no key entry is skipped and takes no position.
        const int index = menu_label_index(keys, row.id);
        if (index < 0) continue;
        UINT type = MFT_OWNERDRAW;
        if (row.kind == MenuRowKind::radio) type |= MFT_RADIOCHECK;
        // Every submenu row opens the shared view submenu.
        HMENU submenu = row.kind == MenuRowKind::submenu ? g_menus.popup[kPopupViewSubmenu] : nullptr;
        if (insert_item(popup, position, row.id, type, &labels.labels[index], submenu)) ++position;
    }
    return position;
}

// Deletes by command id, so the tool items and the placeholder go wherever they sit; ids not
// present are simply not found.
void delete_tool_items(HMENU popup) {
    DeleteMenu(popup, kNoToolItemId, MF_BYCOMMAND);
    for (int slot = 0; slot < kToolCount; ++slot) DeleteMenu(popup, kFirstToolItemId + slot, MF_BYCOMMAND);
}

// The system colours and the menu font of the non-client metrics; the structure is given its
// size before Vista, which every version accepts.
void create_menu_font() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = 500;
    static_assert(sizeof metrics >= 500, "the structure holds the XP-sized metrics");
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0))
        g_menu_drawing.font.reset(CreateFontIndirectW(&metrics.lfMenuFont));
    // Falls back to the stock GUI font when the metrics query or the font creation fails.
    if (!g_menu_drawing.font.valid())
        g_menu_drawing.font.reset(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

// Text, modifier and key are measured as one string, covering both pieces that draw_menu_item
// paints on the line.
std::wstring joined_label(const MenuItemLabel& label) {
    std::wstring s = wide(label.text);
    s += wide(label.modifier);
    s += wide(label.key);
    return s;
}

}  // namespace

void create_main_menus() {
    // Creates one popup per slot of the array; they are attached to the bar only by
    // build_main_menus.
    g_menus.container = CreateMenu();
    for (HMENU& popup : g_menus.popup) popup = CreatePopupMenu();
}

void init_main_menus(const KeyTable& keys) {
    create_main_menus();
    // Colours and the font are set up before the fixed brushes and pens and before the first
    // build.
    refresh_menu_metrics();
    g_menu_drawing.light_brush.reset(CreateSolidBrush(RGB(232, 255, 255)));
    g_menu_drawing.white_brush.reset(CreateSolidBrush(RGB(255, 255, 255)));
    g_menu_drawing.pen_a.reset(CreatePen(PS_SOLID, 1, RGB(72, 144, 144)));
    g_menu_drawing.pen_b.reset(CreatePen(PS_SOLID, 1, RGB(192, 96, 192)));
    g_menu_drawing.bar_brush.reset(CreateSolidBrush(RGB(236, 236, 240)));
    build_main_menus(keys);
}

void build_main_menus(const KeyTable& keys) {
    // Needs create_main_menus first; without a container nothing is built.
    if (!g_menus.container) return;
    KeyEntry entries[kMainKeyCount] = {};
    // At most kMainKeyCount entries are copied; slots beyond keys.count stay zeroed.
    for (int i = 0; i < kMainKeyCount && i < keys.count; ++i) entries[i] = keys.entries[i];
    // Kept for fill_tools_menu, which looks up tool labels by command id later.
    for (int i = 0; i < kMainKeyCount; ++i) g_menus.keys[i] = entries[i];
    // Becomes the current set, which fill_tools_menu writes tool text into.
    MenuLabelSet& labels = g_label_store.rebuild(entries);
    g_menus.labels = &labels;
    // The first kContainerPopupCount popups become the menu bar's entries, attached by submenu
    // alone.
    for (int p = 0; p < kContainerPopupCount; ++p) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_SUBMENU;
        info.hSubMenu = g_menus.popup[p];
        InsertMenuItemW(g_menus.container, p, TRUE, &info);
    }
    for (int p = 0; p < kMenuPopupCount; ++p) {
        if (p == kPopupTools) continue;
        insert_rows(g_menus.popup[p], p, 0, entries, labels);
    }
    // The tools popup gets its fixed rows after the others, then fill_tools_menu inserts the
    // configured tools from position 0, ahead of those rows.
    insert_rows(g_menus.popup[kPopupTools], kPopupTools, 0, entries, labels);
    fill_tools_menu(g_menus.popup[kPopupTools]);
}

void destroy_main_menus() {
    // DestroyMenu takes a menu's submenus with it: detach them first so that each of the ten is
    // destroyed exactly once.
    if (g_menus.container)
        while (GetMenuItemCount(g_menus.container) > 0) RemoveMenu(g_menus.container, 0, MF_BYPOSITION);
    HMENU view = g_menus.popup[kPopupView];
    // Walks backwards so a removal does not shift positions still to be visited; only the items
    // opening the view submenu are removed.
    for (int i = view ? GetMenuItemCount(view) - 1 : -1; i >= 0; --i)
        if (GetSubMenu(view, i) == g_menus.popup[kPopupViewSubmenu]) RemoveMenu(view, i, MF_BYPOSITION);
    for (HMENU& popup : g_menus.popup) {
        if (popup) DestroyMenu(popup);
        popup = nullptr;
    }
    if (g_menus.container) DestroyMenu(g_menus.container);
    g_menus.container = nullptr;
}

// Drawing objects are released first, then the menus.
void delete_menu_resources() {
    g_menu_drawing.light_brush.reset();
    g_menu_drawing.white_brush.reset();
    g_menu_drawing.pen_a.reset();
    g_menu_drawing.pen_b.reset();
    g_menu_drawing.bar_brush.reset();
    g_menu_drawing.font.reset();
    g_menu_drawing.menu_brush.reset();
    destroy_main_menus();
}

void refresh_menu_metrics() {
    g_menu_drawing.menu_text = GetSysColor(COLOR_MENUTEXT);
    g_menu_drawing.gray_text = GetSysColor(COLOR_GRAYTEXT);
    g_menu_drawing.menu_brush.reset(CreateSolidBrush(GetSysColor(COLOR_MENU)));
    // The old font is released before create_menu_font makes a new one.
    g_menu_drawing.font.reset();
    create_menu_font();
}

void rebuild_menu_gdi_objects() {
    refresh_menu_metrics();
}

HMENU main_menu_popup(int position) {
    // Positions outside the popup array give null.
    return position >= 0 && position < kMenuPopupCount ? g_menus.popup[position] : nullptr;
}

void fill_tools_menu(HMENU popup) {
    if (!popup || !g_menus.labels) return;
    MenuLabelSet& labels = *g_menus.labels;
    UINT position = 0;
    for (int slot = 0; slot < kToolCount; ++slot) {
        // Slots without a program path get no item; position only grows for items actually
        // inserted.
        if (g_shell.main_settings.tool_path[slot].empty()) continue;
        // The slot's display text goes into the current label set before its item is inserted.
        write_tool_item_text(g_shell.main_settings.tool_name[slot], slot, labels.tool_text[slot]);
        const UINT id = kFirstToolItemId + slot;
        const int index = menu_label_index(g_menus.keys, static_cast<int>(id));
        if (index < 0) continue;
        if (insert_item(popup, position, id, MFT_OWNERDRAW, &labels.labels[index], nullptr)) ++position;
    }
    // With no tools inserted, the popup gets a single greyed placeholder item.
    if (position == 0) {
        const int index = menu_label_index(g_menus.keys, kNoToolItemId);
        insert_item(popup, 0, kNoToolItemId, MFT_OWNERDRAW, &labels.labels[index], nullptr);
        EnableMenuItem(popup, kNoToolItemId, MF_BYCOMMAND | MF_GRAYED);
    }
}

void fill_tools_menu() {
    fill_tools_menu(g_menus.popup[kPopupTools]);
}

void clear_tools_menu(HMENU popup) {
    if (popup) delete_tool_items(popup);
    // Also empties every tool path in the settings, so run_external_tool ignores those slots
    // afterwards.
    for (std::u16string& path : g_shell.main_settings.tool_path) path.clear();
}

void clear_tools_menu() {
    clear_tools_menu(g_menus.popup[kPopupTools]);
}

void measure_menu_item(MEASUREITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU || !item->itemData) return;
    const MenuItemLabel& label = *reinterpret_cast<const MenuItemLabel*>(item->itemData);
    const std::wstring text = joined_label(label);
    HWND window = g_shell.main_window;
    HDC dc = GetDC(window);
    // Without a DC the item keeps whatever size it already had.
    if (!dc) return;
    SIZE extent = {};
    {
        SelectGuard font(dc, g_menu_drawing.font.get());
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    }
    ReleaseDC(window, dc);
    // The extra 20 pixels match where draw_menu_item starts the text, past the check box at 4 to
    // 14; 6 adds vertical padding, so text 80 by 16 gives an item 100 by 22.
    item->itemWidth = static_cast<UINT>(extent.cx + 20);
    item->itemHeight = static_cast<UINT>(extent.cy + 6);
}

void draw_menu_item(const DRAWITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU || !item->itemData) return;
    const MenuItemLabel& label = *reinterpret_cast<const MenuItemLabel*>(item->itemData);
    HDC dc = item->hDC;
    const RECT& r = item->rcItem;
    SelectGuard font(dc, g_menu_drawing.font.get());
    SetBkMode(dc, TRANSPARENT);
    // Disabled items only get grey text, with no background fill and no check mark.
    if (item->itemState & (ODS_DISABLED | ODS_GRAYED)) {
        SetTextColor(dc, g_menu_drawing.gray_text);
    } else {
        SetTextColor(dc, g_menu_drawing.menu_text);
        if (item->itemState & ODS_SELECTED) {
            SelectGuard brush(dc, g_menu_drawing.light_brush.get());
            SelectGuard pen(dc, g_menu_drawing.pen_a.get());
            // A selected item is drawn as a light rectangle outlined with pen_a.
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
        } else {
            FillRect(dc, &r, g_menu_drawing.menu_brush.get());
        }
        if (item->itemState & ODS_CHECKED) {
            SelectGuard brush(dc, g_menu_drawing.white_brush.get());
            SelectGuard pen(dc, g_menu_drawing.pen_b.get());
            // The check mark is a 10-pixel box at 4 to 14 from the item's top-left corner, crossed
            // by two lines.
            Rectangle(dc, r.left + 4, r.top + 4, r.left + 14, r.top + 14);
            MoveToEx(dc, r.left + 5, r.top + 5, nullptr);
            LineTo(dc, r.left + 13, r.top + 13);
            MoveToEx(dc, r.left + 5, r.top + 12, nullptr);
            LineTo(dc, r.left + 13, r.top + 4);
        }
    }
    // Text starts 20 pixels in and stops 12 short of the right edge; the key text is right-aligned
    // in the same rectangle.
    RECT text = {r.left + 20, r.top, r.right - 12, r.bottom};
    DrawTextW(dc, wide(label.text), -1, &text, DT_SINGLELINE | DT_VCENTER);
    // Modifier and key are drawn only when the key is non-empty.
    if (*label.key) {
        std::wstring keys = wide(label.modifier);
        keys += wide(label.key);
        DrawTextW(dc, keys.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
}

// Routes WM_MEASUREITEM and WM_DRAWITEM to the handlers above and returns TRUE for any message.
LRESULT draw_menu_item(UINT message, LPARAM lparam) {
    if (message == WM_MEASUREITEM)
        measure_menu_item(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam));
    else if (message == WM_DRAWITEM)
        draw_menu_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    return TRUE;
}
