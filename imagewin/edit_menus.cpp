/*
 * Builds the image window's popup menus once, using owner-drawn items whose item data points at
 * their label rows. Each menu is shown at a given point, with every item's enabled and checked
 * state refreshed just before. The context, zoom and background menus come from fixed id arrays;
 * the four tool-group menus merge the window's own items with those of the registered tools,
 * ordered by place. destroy_edit_menus frees the menus and nulls every handle so that
 * build_edit_menus creates them again. show_tool_group_menu records the open group until
 * clear_tool_group_popup resets it.
 */
#include "imagewin/edit_menus.h"

#include <algorithm>
#include <vector>

#include "imagewin/core/command_labels.h"
#include "imagewin/core/edit_window_rules.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_window_keys.h"
#include "shell/core/menu_rules.h"
#include "shell/main_menus.h"

namespace {

// A zero entry in the id arrays below stands for a separator, not a command.
constexpr int kSeparator = 0;
constexpr int kMenuCount = EditMenus::kCount;

const int kContext[] = {
    kCmdReload,    kCmdSave,       kSeparator,      kCmdRotateSaveRight, kCmdRotateSaveLeft, kSeparator,
    kCmdCopyImage, kCmdPasteImage, kCmdDeleteFile,  kSeparator,          kCmdComment,        kCmdTextData,
    kSeparator,    kCmdHistogram,  kCmdColourCount, kSeparator,          kCmdPrintPreview,   kSeparator};
const int kZoom[] = {kCmdZoom1000, kCmdZoom400, kCmdZoom200, kSeparator, kCmdZoom50, kCmdZoom25, kCmdZoom10};
// The first four ids run on from kCmdBackgroundWhite. build_edit_menus fills all five as radio
// items.
const int kBackground[] = {kCmdBackgroundWhite, kCmdBackgroundWhite + 1, kCmdBackgroundWhite + 2,
                           kCmdBackgroundWhite + 3, kCmdBackgroundBlack};

// The window's own items of the tool-group menus, placed as the tools' rows place theirs
// (EditMenuPlace); the tools' items come from their rows.
struct GroupItem {
    EditMenuPlace place;
    int32_t command;
};
// Each entry gives a group, an order number and whether a separator goes before it. fill_group
// sorts these order numbers together with those of the tools' rows.
const GroupItem kGroupItems[] = {
    {{kCmdToolGroupEdit, 20, false}, kCmdDeselect},
    {{kCmdToolGroupEdit, 60, true}, kCmdHistoryWindow},
    {{kCmdToolGroupTransform, 40, true}, kCmdRotate90Right},
    {{kCmdToolGroupTransform, 50, false}, kCmdRotate180},
    {{kCmdToolGroupTransform, 60, false}, kCmdRotate90Left},
    {{kCmdToolGroupTransform, 70, true}, kCmdFlipLeftRight},
    {{kCmdToolGroupTransform, 80, false}, kCmdFlipTopBottom},
    {{kCmdToolGroupCorrect, 20, false}, kCmdEqualize},
    {{kCmdToolGroupCorrect, 100, false}, kCmdInvertTones},
    {{kCmdToolGroupProcess, 50, false}, kCmdEdgeExtraction},
    {{kCmdToolGroupProcess, 70, false}, kCmdPaintingStyle},
};

// The two submenu items draw fixed texts without keys.
const MenuItemLabel kBackgroundLabel = {u"背景色", u"", u""};
const MenuItemLabel kToolsLabel = {u"ツール(&T)", u"", u""};

// What an item draws: the command's live label row, so that a key change shows at once; a
// tool whose command has no key draws its row's text alone.
const MenuItemLabel* label_for(int id) {
    if (id == kCmdBackgroundMenu) return &kBackgroundLabel;
    if (id == 7300) return &kToolsLabel;
    if (const CommandLabel* row = find_command_label(image_command_labels(), uint16_t(id))) return row;
    const int32_t kind = edit_tool_for_command(edit_tool_rows(), id);
    if (kind == 0) return nullptr;
    // The label is built in a per-kind slot of the window record rather than in a local variable,
    // because the menu item keeps a pointer to it. It is rewritten on each call with the row's
    // current label.
    MenuItemLabel& keyless = g_edit_window.menus.keyless_tools[kind];
    keyless = {edit_tool_row(kind)->label, u"", u""};
    return &keyless;
}

void insert_item(HMENU menu, UINT position, int id, HMENU submenu = nullptr, bool radio = false) {
    const MenuItemLabel* label = label_for(id);
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_DATA | MIIM_ID | (submenu ? MIIM_SUBMENU : 0);
    info.fType = MFT_OWNERDRAW | (radio ? MFT_RADIOCHECK : 0);
    info.wID = UINT(id);
    info.hSubMenu = submenu;
    // The owner-draw code reads the label through this pointer, so the label must stay valid as
    // long as the item exists. A null label gives an empty string and null item data.
    info.dwItemData = ULONG_PTR(label);
    info.dwTypeData = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(label ? label->text : u""));
    InsertMenuItemW(menu, position, TRUE, &info);
}

void insert_separator(HMENU menu, UINT position) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    info.fType = MFT_SEPARATOR;
    // Every separator gets this id, which update_menu skips.
    info.wID = 9900;
    InsertMenuItemW(menu, position, TRUE, &info);
}

template <size_t N>
void fill(HMENU menu, const int (&ids)[N], UINT first = UINT(-1), bool radio = false) {
    UINT position = first;
    for (int id : ids) {
        if (id == kSeparator)
            insert_separator(menu, position);
        else
            insert_item(menu, position, id, nullptr, radio);
        // With the default first of UINT(-1), each item is appended. With an explicit start, each
        // item goes at the next position, which keeps the array's order.
        if (first != UINT(-1)) ++position;
    }
}

// A tool group's items, the window's own and the registered tools', in the order of their
// places; a separator goes in front of an item that asks for one unless it comes first.
void fill_group(HMENU menu, int32_t group) {
    struct Item {
        EditMenuPlace place;
        int32_t command;
    };
    std::vector<Item> items;
    for (const GroupItem& own : kGroupItems)
        if (own.place.group == group) items.push_back({own.place, own.command});
    for (int32_t kind = 1; kind <= kEditToolKindLimit; ++kind)
        if (const EditToolRow* row = edit_tool_row(kind))
            if (row->menu.group == group) items.push_back({row->menu, row->command});
    // Ties in order are broken by command id, so two items at order 40 appear with the lower id
    // first.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.place.order != b.place.order ? a.place.order < b.place.order : a.command < b.command;
    });
    for (size_t i = 0; i < items.size(); ++i) {
        // A separator requested by the first item is dropped, so a menu never opens with one.
        if (i > 0 && items[i].place.separator_before) insert_separator(menu, UINT(-1));
        insert_item(menu, UINT(-1), items[i].command);
    }
}

void update_menu(HMENU menu, const EditCommandContext& context) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        // A submenu item has no command id, so its submenu is updated recursively.
        if (id == UINT(-1)) {
            if (HMENU sub = GetSubMenu(menu, i)) update_menu(sub, context);
            continue;
        }
        if (id == 9900 || id == 7310) continue;
        const EditCommandState state = edit_command_state(int(id), context);
        // An item is enabled only when both the command rules and the command's availability allow
        // it.
        const bool enabled = state.enabled && image_command_available(int32_t(id));
        EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        CheckMenuItem(menu, id, MF_BYCOMMAND | (state.checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

}  // namespace

void build_edit_menus() {
    // The labels follow the keys in force when a window opens; items point at them.
    refresh_image_command_labels();
    // The menus are built only once; later calls only refresh the labels the items point at.
    if (g_edit_window.menus.container) return;
    g_edit_window.menus.container = CreateMenu();
    for (HMENU& menu : g_edit_window.menus.drop_downs) menu = CreatePopupMenu();
    // The container holds the context and zoom menus as its two popups. Their texts are empty.
    AppendMenuW(g_edit_window.menus.container, MF_POPUP,
                UINT_PTR(g_edit_window.menus.drop_downs[kEditMenuContext]), L"");
    AppendMenuW(g_edit_window.menus.container, MF_POPUP,
                UINT_PTR(g_edit_window.menus.drop_downs[kEditMenuZoom]), L"");
    // The background and tools submenu items are appended first. The kContext fill below inserts
    // from position 0, so its 18 entries end up ahead of them and the two submenus come last.
    insert_item(g_edit_window.menus.drop_downs[kEditMenuContext], UINT(-1), 8210,
                g_edit_window.menus.drop_downs[kEditMenuBackground]);
    insert_item(g_edit_window.menus.drop_downs[kEditMenuContext], UINT(-1), 7300,
                g_edit_window.menus.drop_downs[kEditMenuTools]);
    fill(g_edit_window.menus.drop_downs[kEditMenuZoom], kZoom);
    for (int32_t i = 0; i < kToolGroupCount; ++i)
        fill_group(g_edit_window.menus.drop_downs[kEditMenuEdit + i], kToolGroupIds[i]);
    fill(g_edit_window.menus.drop_downs[kEditMenuContext], kContext, 0);
    fill(g_edit_window.menus.drop_downs[kEditMenuBackground], kBackground, UINT(-1), true);
    fill_tools_menu(g_edit_window.menus.drop_downs[kEditMenuTools]);
}

void destroy_edit_menus() {
    if (!g_edit_window.menus.container) return;
    for (int which : {kEditMenuBackground, kEditMenuTools, kEditMenuEdit, kEditMenuTransform,
                      kEditMenuCorrect, kEditMenuProcess, kEditMenuZoom, kEditMenuContext})
        DestroyMenu(g_edit_window.menus.drop_downs[which]);
    DestroyMenu(g_edit_window.menus.container);
    g_edit_window.menus.container = nullptr;
    // Handles are nulled so that build_edit_menus starts over and edit_menu returns null in the
    // meantime.
    for (HMENU& menu : g_edit_window.menus.drop_downs) menu = nullptr;
}

HMENU edit_menu(int which) {
    // An index out of range gives null instead of reading past the array.
    return which >= 0 && which < kMenuCount ? g_edit_window.menus.drop_downs[which] : nullptr;
}

void update_edit_menu_states() {
    const EditCommandContext context = current_edit_command_context();
    for (int which = 0; which < kMenuCount; ++which)
        if (g_edit_window.menus.drop_downs[which] && which != kEditMenuTools)
            update_menu(g_edit_window.menus.drop_downs[which], context);
}

namespace {

// The menu's loop counts as a modal loop: a close meanwhile would destroy the menu it tracks.
void track_edit_popup(HMENU menu, POINT at) {
    if (!menu) return;
    update_edit_menu_states();
    EditModalScope modal;
    // Without TPM_RETURNCMD, the chosen item is sent to the image window as WM_COMMAND, so it
    // reaches the same dispatcher as the other commands.
    TrackPopupMenuEx(menu, TPM_NOANIMATION, at.x, at.y, g_edit_state.image_window, nullptr);
}

}  // namespace

bool show_edit_context_menu(HWND pane, LPARAM screen_point) {
    if (!g_edit_window.menus.container || !pane) return false;
    // The coordinates are sign-extended, so positions left of or above the primary monitor stay
    // negative.
    POINT at = {int16_t(LOWORD(screen_point)), int16_t(HIWORD(screen_point))};
    RECT client;
    GetClientRect(pane, &client);
    // A value of -1 means the menu was requested from the keyboard, so it opens at the pane's
    // top-left corner.
    if (screen_point == -1) {
        at = {0, 0};
        ClientToScreen(pane, &at);
    } else {
        POINT local = at;
        ScreenToClient(pane, &local);
        // A click outside the client area, such as on a scroll bar, returns false so that the
        // default handling runs.
        if (!PtInRect(&client, local)) return false;
    }
    track_edit_popup(g_edit_window.menus.drop_downs[kEditMenuContext], at);
    return true;
}

void show_edit_zoom_menu(POINT at) {
    track_edit_popup(g_edit_window.menus.drop_downs[kEditMenuZoom], at);
}

void show_tool_group_menu(int id, POINT at) {
    // Any id other than the first three groups selects the process menu.
    const int which = id == kToolGroupIds[0]   ? kEditMenuEdit
                      : id == kToolGroupIds[1] ? kEditMenuTransform
                      : id == kToolGroupIds[2] ? kEditMenuCorrect
                                               : kEditMenuProcess;
    // The group stays recorded after the menu closes, until clear_tool_group_popup sets it back to
    // -1.
    g_edit_window.menus.open_group = id;
    track_edit_popup(g_edit_window.menus.drop_downs[which], at);
}

int open_tool_group_popup() {
    return g_edit_window.menus.open_group;
}

void clear_tool_group_popup() {
    g_edit_window.menus.open_group = -1;
}
