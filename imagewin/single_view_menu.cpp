/*
 * Builds the single view's right-click menu from owner-drawn items, each carrying a pointer to its
 * command's label row as item data, and keeps the handles in g_edit_window.view_menus.
 * build_view_menus has to run first: without the popup it stores, view_on_init_menu and
 * track_image_window_popup do nothing. Item states are set at menu initialisation rather than at
 * build time. destroy_view_menus releases the whole tree and nulls every handle.
 */
#include "imagewin/single_view_menu.h"

#include "common/win/wide_text.h"
#include "imagewin/core/single_view_rules.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_window_keys.h"
#include "shell/main_menus.h"

namespace {

// Every separator gets this same id; nothing in this file looks an item up by it.
constexpr UINT kSeparatorId = 9900;
// Id of the Tools submenu item, which has no command-label row, so label_of answers it from
// kToolsLabel.
constexpr UINT kToolsMenuId = 7300;

// The two submenu items draw fixed texts without keys.
const MenuItemLabel kBackgroundLabel = {u"背景色(&G)", u"", u""};
const MenuItemLabel kToolsLabel = {u"ツール(&T)", u"", u""};

// What an item draws: the command's live label row, so that a key change shows at once.
const MenuItemLabel* label_of(UINT id) {
    // The returned pointer becomes the item's dwItemData, which the owner-draw messages hand back;
    // ordinary ids come from image_command_labels on each call.
    if (id == kCmdBackgroundMenu) return &kBackgroundLabel;
    if (id == kToolsMenuId) return &kToolsLabel;
    return find_command_label(image_command_labels(), uint16_t(id));
}

// Inserts by position (TRUE), not by command; the text is stored as well as the owner-draw type, a
// submenu is attached only when given, and radio items carry MFT_RADIOCHECK.
void insert_item(HMENU menu, UINT position, UINT id, const char16_t* text, HMENU submenu, bool radio) {
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_DATA | MIIM_ID | (submenu ? MIIM_SUBMENU : 0u);
    item.fType = MFT_OWNERDRAW | (radio ? MFT_RADIOCHECK : 0u);
    item.wID = id;
    item.hSubMenu = submenu;
    item.dwTypeData = const_cast<wchar_t*>(wide(text));
    item.dwItemData = reinterpret_cast<ULONG_PTR>(label_of(id));
    InsertMenuItemW(menu, position, TRUE, &item);
}

// The current item count as the position appends at the end.
void append_item(HMENU menu, UINT id, const char16_t* text, HMENU submenu = nullptr, bool radio = false) {
    insert_item(menu, UINT(GetMenuItemCount(menu)), id, text, submenu, radio);
}

// Inserts by command (FALSE), so the separator lands before the item with id `command` wherever
// earlier insertions moved it.
void insert_separator_before(HMENU menu, UINT command) {
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_ID;
    item.fType = MFT_SEPARATOR;
    item.wID = kSeparatorId;
    InsertMenuItemW(menu, command, FALSE, &item);
}

// Writes both flags together, so a grey or check that no longer applies is cleared too.
void set_state(HMENU menu, UINT id, const CommandState& state) {
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE;
    item.fState = (state.enabled ? 0u : MFS_GRAYED) | (state.checked ? MFS_CHECKED : 0u);
    SetMenuItemInfoW(menu, id, FALSE, &item);
}

}  // namespace

void build_view_menus() {
    // An earlier set of menus is released first, so calling this again keeps only one set of
    // handles.
    destroy_view_menus();
    refresh_image_command_labels();
    g_edit_window.view_menus.container = CreateMenu();
    g_edit_window.view_menus.popup = CreatePopupMenu();
    g_edit_window.view_menus.background = CreatePopupMenu();
    g_edit_window.view_menus.tools = CreatePopupMenu();
    // If any of the four menus could not be made, whatever was made is released and every handle
    // left null.
    if (!g_edit_window.view_menus.container || !g_edit_window.view_menus.popup ||
        !g_edit_window.view_menus.background || !g_edit_window.view_menus.tools) {
        destroy_view_menus();
        return;
    }
    // The popup hangs under an empty-titled item of the container, which makes the container its
    // owner.
    AppendMenuW(g_edit_window.view_menus.container, MF_POPUP,
                reinterpret_cast<UINT_PTR>(g_edit_window.view_menus.popup), L"");
    append_item(g_edit_window.view_menus.popup, kCmdBackgroundMenu, kBackgroundLabel.text,
                g_edit_window.view_menus.background);
    append_item(g_edit_window.view_menus.popup, kToolsMenuId, kToolsLabel.text,
                g_edit_window.view_menus.tools);
    // These nine go in at positions 0 to 8, ahead of the two submenu items appended above, which
    // so end up last.
    const struct {
        UINT id;
        const char16_t* text;
    } items[] = {
        {8040, u"右回転保存(JEPGロスレス)(&R)"}, {8041, u"左回転保存(JEPGロスレス)(&L)"},
        {8320, u"コピー(クリップボード)(&C)"},   {8050, u"削除(&D)"},
        {8060, u"コメント表示/編集(&E)..."},     {8061, u"テキストデータ表示(&T)"},
        {8310, u"ヒストグラム表示(&H)"},         {8311, u"使用色数確認(&N)"},
        {8070, u"印刷(プレビュー)(&P)..."},
    };
    UINT position = 0;
    for (const auto& item : items)
        insert_item(g_edit_window.view_menus.popup, position++, item.id, item.text, nullptr, false);
    const char16_t* colours[] = {u"白(&W)", u"ライトグレイ(&L)", u"グレイ(&G)", u"ダークグレイ(&D)",
                                 u"黒(&B)"};
    // Five radio items with consecutive ids from kCmdBackgroundWhite; view_on_init_menu walks the
    // same range up to kCmdBackgroundBlack.
    for (UINT i = 0; i < 5; ++i)
        append_item(g_edit_window.view_menus.background, kCmdBackgroundWhite + i, colours[i], nullptr, true);
    fill_tools_menu(g_edit_window.view_menus.tools);
    // Placed by command once every item exists, e.g. one between 8041 and 8320 and one between
    // 8061 and 8310.
    for (UINT command : {8320u, 8060u, 8070u, 8310u, 8210u})
        insert_separator_before(g_edit_window.view_menus.popup, command);
}

void destroy_view_menus() {
    // The container owns the popup, and the popup its submenus.
    if (g_edit_window.view_menus.container) {
        DestroyMenu(g_edit_window.view_menus.container);
    } else if (g_edit_window.view_menus.popup) {
        DestroyMenu(g_edit_window.view_menus.popup);
    } else {
        if (g_edit_window.view_menus.background) DestroyMenu(g_edit_window.view_menus.background);
        if (g_edit_window.view_menus.tools) DestroyMenu(g_edit_window.view_menus.tools);
    }
    // Every handle reset to null, so view_popup_menu and view_on_init_menu then see no menu.
    g_edit_window.view_menus = SingleViewMenus{};
}

HMENU view_popup_menu() {
    return g_edit_window.view_menus.popup;
}

void view_on_init_menu(const ViewCommandContext& c) {
    if (!g_edit_window.view_menus.popup) return;
    for (int32_t id : {kCmdRotateSaveRight, kCmdRotateSaveLeft, kCmdComment, kCmdDeleteFile, kCmdPrintPreview,
                       kCmdTextData, kCmdCopyImage, kCmdHistogram, kCmdColourCount}) {
        // A command the state table greys stays grey; one it enables is still greyed when
        // image_command_available refuses it.
        CommandState state = view_command_state(id, c);
        state.enabled = state.enabled && image_command_available(id);
        set_state(g_edit_window.view_menus.popup, UINT(id), state);
    }
    // The background items take the table's state unchanged, its checked flag included.
    for (UINT id = kCmdBackgroundWhite; id <= UINT(kCmdBackgroundBlack); ++id)
        set_state(g_edit_window.view_menus.background, id, view_command_state(int32_t(id), c));
}

bool track_image_window_popup(POINT point, HWND window) {
    if (!g_edit_window.view_menus.popup || !window) return true;
    // -1,-1 is the menu key: the popup opens at the client area's top-left corner, turned into
    // screen coordinates.
    if (point.x == -1 && point.y == -1) {
        point = POINT{0, 0};
        ClientToScreen(window, &point);
    } else {
        POINT client_point = point;
        ScreenToClient(window, &client_point);
        RECT client;
        GetClientRect(window, &client);
        // A point above the client area, or at or past its right or bottom edge, returns true
        // without tracking.
        if (client_point.y < 0 || client_point.x >= client.right || client_point.y >= client.bottom)
            return true;
    }
    // Without TPM_RETURNCMD the chosen item arrives at `window` as WM_COMMAND.
    TrackPopupMenuEx(g_edit_window.view_menus.popup, TPM_NOANIMATION, point.x, point.y, window, nullptr);
    return false;
}
