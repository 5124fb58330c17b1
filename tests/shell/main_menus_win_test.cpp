// The main menus, the menu bar and the main toolbar under Wine: the real main window, menus read
// back through the system, keys sent as input.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <process.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/win/app_messages.h"
#include "common/win/message_box.h"
#include "shell/core/command_rules.h"
#include "shell/folder_tree.h"
#include "shell/main_menus.h"
#include "shell/main_rebar.h"
#include "shell/main_window.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/shell/main_menu_texts.h"
#include "tests/shell/running_app.h"
#include "tests/shell/stand_in_subsystems.h"
#include "tests/shell/unique_scratch.h"

namespace {

// Installed as the message box hook in SetUp; it ignores the window, text, caption and style it is
// given and always answers IDOK, so a box the program raises through the hook returns at once
// instead of waiting for a user.
int answer_ok(HWND, const wchar_t*, const wchar_t*, UINT) {
    return IDOK;
}

// Runs the calling thread's message loop until done() turns true, checking it before every round;
// returns false once timeout_ms has passed since the first call to GetTickCount. Tests use it both
// to wait for the program's work and to keep dispatching while helper threads type keys into modal
// menu loops.
bool pump_until(const std::function<bool()>& done, DWORD timeout_ms = 10000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction keeps working across the tick counter's wrap: a start of 4294967000
        // and a current tick of 300 give an elapsed time of 596.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeout_ms) return false;
        // With no handles this is a sleep of at most 50 ms that ends early as soon as any input or
        // message reaches the queue.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A WM_QUIT is removed but not dispatched, so the wait continues until done or the
            // timeout.
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// char16_t and wchar_t are both 16-bit units on Windows, so the pointer is read in place; a null
// pointer gives an empty string rather than undefined behaviour.
std::wstring wide_of(const char16_t* s) {
    return s ? std::wstring(reinterpret_cast<const wchar_t*>(s)) : std::wstring();
}

class MainMenusTest : public ::testing::Test {
protected:
    // The order matters: the message box hook goes in first so any box raised while starting is
    // answered. The scratch application-data folder, instance, OS class and UI font are set in
    // g_shell before start_single_instance reads them. COM is initialised for the thread. The test
    // then pumps messages until startup_tail_done reports the deferred part of startup finished.
    // An ASSERT failing here ends the test before its body runs.
    void SetUp() override {
        previous_hook_ = set_message_box_hook(answer_ok);
        const std::u16string folder = unique_scratch_path("menus-appdata");
        // Copies the 16-bit units one by one from the u16string into the wide string.
        appdata_.assign(folder.begin(), folder.end());
        CreateDirectoryW(appdata_.c_str(), nullptr);
        // lstrcpynW copies at most MAX_PATH - 1 characters and always writes the terminator, so a
        // long scratch path is cut short rather than overrunning the field.
        lstrcpynW(g_shell.appdata_folder, appdata_.c_str(), MAX_PATH);
        g_shell.instance = GetModuleHandleW(nullptr);
        g_shell.os_class = detect_os_version();
        // The UI font is created only when it is not yet valid, so later tests in the same process
        // reuse the first one.
        if (!g_shell.ui_font.valid()) create_ui_font();
        // Balanced by CoUninitialize in TearDown.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        stand_in::install();
        ASSERT_TRUE(start_single_instance(SW_SHOWNORMAL, L"Pexaron.exe"));
        ASSERT_TRUE(pump_until([] { return startup_tail_done(); }));
    }

    // Undoes SetUp in reverse. It closes the running program, restores the previous message box
    // hook, empties the application-data folder name and the startup command line, and releases
    // COM.
    void TearDown() override {
        // Windows that later tests create must not appear under a cursor left over the tree.
        SetCursorPos(0, 0);
        // Both views are detached from any entry array a test installed, such as the static one in
        // ItemStatesFollowTheActiveView, before the program is closed.
        for (int v = 0; v < 2; ++v) {
            view_state(v).entries = nullptr;
            view_state(v).count = 0;
            view_state(v).marked_count = 0;
        }
        running_app::close_program();
        set_message_box_hook(previous_hook_);
        g_shell.appdata_folder[0] = 0;
        set_startup_command_line(nullptr);
        CoUninitialize();
    }

    // The hook that was in place before SetUp, put back in TearDown.
    MessageBoxHook previous_hook_ = nullptr;
    std::wstring appdata_;
};

// One menu item as the system reports it: its command id, its MFT_ type flags, its submenu handle,
// and the item data, which the tests treat as a pointer to the shell's MenuItemLabel.
struct ReadItem {
    UINT id;
    UINT type;
    HMENU submenu;
    const MenuItemLabel* label;
};

// Reads every item of a menu by position. If GetMenuItemInfoW fails for an item, that item keeps
// the zero-initialised fields, so its id is 0 and its label is null.
std::vector<ReadItem> read_menu(HMENU menu) {
    std::vector<ReadItem> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        // MIIM_DATA returns dwItemData, which holds the label pointer the shell attached; the
        // string itself is not requested here.
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        items.push_back(ReadItem{info.wID, info.fType, info.hSubMenu,
                                 reinterpret_cast<const MenuItemLabel*>(info.dwItemData)});
    }
    return items;
}

// The command id the shell gives its separators. The expected tables below use it to mark each
// separator's position.
constexpr UINT kSep = 9900;

// Checks all nine popups by position: item ids in order, separators, owner-draw and radio flags,
// the label attached to each item, the one submenu, and the key text shown beside selected items.
TEST_F(MainMenusTest, MenuStructureReadsBackThroughTheSystem) {
    // position is the index passed to main_menu_popup; ids lists the expected command ids from top
    // to bottom, with kSep where a separator stands.
    struct Popup {
        int position;
        std::vector<UINT> ids;
    } const popups[] = {
        {0, {7010, kSep, 7020, 7021, kSep, 7040, kSep, 7050, kSep, 7060, 7070, kSep, 7090}},
        {1, {7110, 7111, kSep, 7120, 7130, kSep, 7140, 7141, kSep, 7150, 7151, kSep, 7160}},
        {2, {7210, 7211, kSep, 7215, kSep, 7213, kSep, 7212, kSep, 7220, 7221, kSep, 7230, 7240}},
        {3, {7310, kSep, 7320, kSep, 7330, kSep, 7340}},
        {4, {7410, kSep, 7411, 7412, 7413, 7414, 7415, kSep, 7430}},
        {5, {7512, 7513, 7514, 7516, 7518, 7522, 7530}},
        {6, {7210, 7211, kSep, 7215, kSep, 7212, kSep, 7220, 7221, kSep, 7010, kSep, 7020, 7021, kSep, 7040}},
        {7, {7610, 7611, kSep, 7620, 7621, kSep, 7630, 7631, 7632, kSep, 7160, kSep, 7640}},
        {8, {7121, 7122, 7123}},
    };
    for (const Popup& p : popups) {
        HMENU menu = main_menu_popup(p.position);
        ASSERT_TRUE(IsMenu(menu)) << p.position;
        const std::vector<ReadItem> items = read_menu(menu);
        // A count mismatch stops the whole test here, because the index loop below would otherwise
        // read past the shorter list.
        ASSERT_EQ(items.size(), p.ids.size()) << p.position;
        for (size_t i = 0; i < items.size(); ++i) {
            const ReadItem& item = items[i];
            EXPECT_EQ(item.id, p.ids[i]) << p.position << " " << i;
            // A separator is checked only for its id and MFT_SEPARATOR; it has no label to
            // inspect.
            if (p.ids[i] == kSep) {
                EXPECT_EQ(item.type & MFT_SEPARATOR, UINT(MFT_SEPARATOR)) << p.position << " " << i;
                continue;
            }
            // Every other item must be owner-drawn. Only popup 8 uses radio-check marks. Each item
            // must carry a label with non-empty text, and only item 7120 has a submenu.
            EXPECT_EQ(item.type & MFT_OWNERDRAW, UINT(MFT_OWNERDRAW)) << item.id;
            EXPECT_EQ((item.type & MFT_RADIOCHECK) != 0, p.position == 8) << item.id;
            ASSERT_NE(item.label, nullptr) << item.id;
            EXPECT_FALSE(wide_of(item.label->text).empty()) << item.id;
            EXPECT_EQ(item.submenu != nullptr, item.id == 7120) << item.id;
        }
    }
    // Index 3 of popup 1 is item 7120, and its submenu must be the same menu handle that
    // main_menu_popup(8) returns.
    EXPECT_EQ(read_menu(main_menu_popup(1))[3].submenu, main_menu_popup(8));
    // Without registered tools the Tools popup starts with the greyed placeholder.
    EXPECT_EQ(read_menu(main_menu_popup(3))[0].id, 7310u);
    // MF_BYCOMMAND finds 7310 by id; the greyed bit is tested on its own, so other state bits do
    // not matter.
    EXPECT_TRUE(GetMenuState(main_menu_popup(3), 7310, MF_BYCOMMAND) & MF_GRAYED);

    // The key each item shows beside its text (the texts themselves: main_menu_texts.h).
    struct KeyCase {
        int position;
        UINT id;
        const wchar_t* keys;
    } const keys[] = {
        {0, 7040, L"Ctrl+A"}, {0, 7020, L"Delete"}, {0, 7050, L"Ctrl+P"}, {0, 7090, L""}, {1, 7150, L"F5"},
        {2, 7210, L"Space"},  {4, 7410, L"F1"},     {4, 7430, L""},       {7, 7160, L""}, {8, 7122, L"D"},
    };
    // Searches the popup for the id, so the cases need not follow menu order; found catches an id
    // that is missing from the popup.
    for (const KeyCase& k : keys) {
        bool found = false;
        for (const ReadItem& item : read_menu(main_menu_popup(k.position))) {
            if (item.id != k.id) continue;
            found = true;
            // The text shown beside the item is the label's modifier followed by its key; both
            // parts are compared together, so the test does not depend on where the shell splits
            // them.
            EXPECT_EQ(wide_of(item.label->modifier) + wide_of(item.label->key), k.keys) << k.id;
        }
        EXPECT_TRUE(found) << k.id;
    }
}

// Registers tools in slots 2 and 5 only and checks the Tools popup built from them. It then checks
// that clearing removes them and that refilling with no tools brings back the placeholder.
TEST_F(MainMenusTest, ToolItemsFollowTheRegisteredTools) {
    MainSettings& s = g_shell.main_settings;
    // Clearing first empties every slot, so only the two tools set below are registered.
    clear_tools_menu();
    s.tool_path[2] = u"C:\\tools\\third.exe";
    s.tool_name[2] = u"0123456789abcdefghijklmnopqrstuvwxyzABCD";
    s.tool_path[5] = u"C:\\tools\\sixth.exe";
    s.tool_name[5] = u"Sixth";
    // The tool items' ids follow the slot: slot 2 becomes 7313 and slot 5 becomes 7316, both ahead
    // of the fixed items.
    fill_tools_menu();
    std::vector<ReadItem> items = read_menu(main_menu_popup(3));
    // Two tool items plus the six fixed items (separator, 7320, separator, 7330, separator, 7340)
    // make eight; the placeholder 7310 is gone while tools exist.
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].id, 7313u);
    // The forty-character name is cut to its first 27 characters and followed by an accelerator
    // made from the slot number plus one; the same digit is the key shown beside the item.
    EXPECT_EQ(wide_of(items[0].label->text), L"0123456789abcdefghijklmnopq(&3)");
    EXPECT_EQ(wide_of(items[0].label->key), L"3");
    EXPECT_EQ(items[1].id, 7316u);
    EXPECT_EQ(wide_of(items[1].label->text), L"Sixth(&6)");
    EXPECT_EQ(items[2].id, kSep);
    // Clearing removes the tool items and forgets the paths; the fixed part stays.
    clear_tools_menu();
    EXPECT_TRUE(s.tool_path[2].empty());
    items = read_menu(main_menu_popup(3));
    // With no tools and before refilling, the popup holds only the six fixed items, so it now
    // starts with a separator.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].id, kSep);
    fill_tools_menu();
    // Refilling with every slot empty puts the greyed placeholder back at the top.
    EXPECT_EQ(read_menu(main_menu_popup(3))[0].id, 7310u);
}

// Asks the main toolbar's tooltip control for the tip of the button whose command id is given. The
// 256-character buffer caps the text, and a tool with no text returns an empty string.
std::wstring button_tip(UINT id) {
    HWND toolbar = main_toolbar_window();
    HWND tips = reinterpret_cast<HWND>(SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0));
    wchar_t text[256] = {};
    TOOLINFOW tool = {};
    // TTTOOLINFOW_V2_SIZE is the structure size the tooltip control accepts from this caller.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = toolbar;
    tool.uId = id;
    tool.lpszText = text;
    SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    return text;
}

// The options dialog's rebuild after a key change: fresh menus and tips from the edited table.
TEST_F(MainMenusTest, RebuildAfterAKeyChange) {
    // Before the change, a button's tip carries its command's key in parentheses after the text,
    // and a command with no key shows the text alone.
    EXPECT_EQ(button_tip(7150), L"サムネイル更新 (F5)");
    EXPECT_EQ(button_tip(7110), L"フォルダツリー自動表示");
    // Works on a copy, so g_shell.main_keys itself is left unchanged: 7150 loses its key and 7110
    // gets a new entry.
    KeyTable keys = g_shell.main_keys;
    for (int i = 0; i < keys.count; ++i) {
        if (keys.entries[i].cmd == 7150) keys.entries[i].key = 0;
        if (keys.entries[i].cmd == 7110) keys.entries[i] = KeyEntry{0x0D, 'T', 7110};
    }
    // The old File popup handle is kept so the test can show that destroy_main_menus really freed
    // it.
    HMENU old_file = main_menu_popup(0);
    destroy_main_menus();
    EXPECT_FALSE(IsMenu(old_file));
    // The rebuild follows the same order as the options dialog: new empty menus, items built from
    // the edited table, then the existing toolbar tools updated in place with TTM_SETTOOLINFOW.
    create_main_menus();
    build_main_menus(keys);
    set_toolbar_tooltips(TTM_SETTOOLINFOW);
    EXPECT_EQ(button_tip(7150), L"サムネイル更新");
    EXPECT_EQ(button_tip(7110), L"フォルダツリー自動表示 (Ctrl+Shift+T)");
    for (const ReadItem& item : read_menu(main_menu_popup(1))) {
        if (item.id == 7150) {
            // A removed key leaves the label's key empty, and the tip for 7150 above loses its
            // parenthesised key as well.
            EXPECT_EQ(wide_of(item.label->key), L"");
        }
        if (item.id == 7110) {
            EXPECT_EQ(wide_of(item.label->modifier) + wide_of(item.label->key), L"Ctrl+Shift+T");
        }
    }
}

// Installs three entries in the active view and checks how WM_INITMENUPOPUP sets item states. It
// covers the File popup with one entry marked and with all marked, the context popup while the
// view is building, and the View popup and its submenu from the settings.
TEST_F(MainMenusTest, ItemStatesFollowTheActiveView) {
    // Static so the view's pointer stays valid beyond this scope; TearDown clears the pointer. The
    // entries are reset first because a static array keeps its values from any earlier run.
    static FileEntry entries[3];
    for (FileEntry& e : entries) e = FileEntry{};
    entries[1].marked = kEntryMarked;
    entries[1].load_info.format = 2;  // PNG
    // The view index is 1 when g_shell.active_view is non-zero and 0 otherwise.
    const int active = g_shell.active_view ? 1 : 0;
    ViewState& v = view_state(active);
    v.entries = entries;
    v.count = 3;
    // marked_count is kept in step with the marked flags by hand, since the entries are set
    // directly rather than through the view.
    v.marked_count = 1;
    HMENU file = main_menu_popup(0);
    // Sent, not posted, so the main window has set every item's state before the GetMenuState
    // calls below read it.
    SendMessageW(g_shell.main_window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    // With one of three entries marked, 7010 and 7040 are neither greyed nor checked, and 7060 is
    // enabled.
    EXPECT_EQ(GetMenuState(file, 7010, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), 0u);
    EXPECT_EQ(GetMenuState(file, 7040, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), 0u);
    EXPECT_EQ(GetMenuState(file, 7060, MF_BYCOMMAND) & MF_GRAYED, 0u);
    for (FileEntry& e : entries) e.marked = kEntryMarked;
    v.marked_count = 3;
    SendMessageW(g_shell.main_window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    // With all three marked, 7040 shows a check, while 7010 and 7060 become greyed.
    EXPECT_TRUE(GetMenuState(file, 7040, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(file, 7010, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(file, 7060, MF_BYCOMMAND) & MF_GRAYED);
    // While the view reports kViewBuilding, the context popup greys 7040 and 7220 but leaves 7210
    // enabled; busy is set back to idle right after.
    v.busy = kViewBuilding;
    HMENU context = main_menu_popup(6);
    SendMessageW(g_shell.main_window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(context), 0);
    EXPECT_TRUE(GetMenuState(context, 7040, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(context, 7220, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(GetMenuState(context, 7210, MF_BYCOMMAND) & MF_GRAYED, 0u);
    v.busy = kViewIdle;
    // The View popup and its submenu from the settings.
    g_shell.main_settings.view_layout = 2;
    g_shell.main_settings.hidden_mask = 0;
    HMENU view = main_menu_popup(1);
    SendMessageW(g_shell.main_window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), 0);
    EXPECT_TRUE(GetMenuState(view, 7160, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(main_menu_popup(8), 7123, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(main_menu_popup(8), 7121, MF_BYCOMMAND) & MF_CHECKED);
}

// Checks the rebar and its two bands, the five menu bar buttons, the sixteen toolbar buttons and
// their image list, several tooltips, the two combo boxes with their contents and placement, and
// the check states that update_toolbar_checks sets from the settings.
TEST_F(MainMenusTest, RebarToolbarAndLists) {
    HWND rebar = g_shell.rebar;
    ASSERT_EQ(GetDlgCtrlID(rebar), 200);
    ASSERT_EQ(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0), 2);
    // Each band's id is 201 plus its index, and the child window it holds has the same control id:
    // 201 is the menu bar and 202 the main toolbar.
    for (UINT band = 0; band < 2; ++band) {
        REBARBANDINFOW info = {};
        info.cbSize = REBARBANDINFOW_V6_SIZE;
        info.fMask = RBBIM_ID | RBBIM_CHILD;
        SendMessageW(rebar, RB_GETBANDINFOW, band, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.wID, 201 + band);
        EXPECT_EQ(GetDlgCtrlID(info.hwndChild), static_cast<int>(201 + band));
    }

    HWND bar = g_shell.menu_toolbar;
    ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 5);
    const wchar_t* captions[] = {L"ファイル(&F)", L"表示(&V)", L"イメージ(&I)", L"ツール(&T)", L"ヘルプ(&H)"};
    for (int i = 0; i < 5; ++i) {
        TBBUTTON b = {};
        SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        // The menu bar buttons are 7000, 7100, 7200, 7300 and 7400. Each opens a drop-down, and
        // its dwData points to the caption it draws.
        EXPECT_EQ(b.idCommand, 7000 + 100 * i);
        EXPECT_TRUE(b.fsStyle & BTNS_DROPDOWN);
        EXPECT_STREQ(reinterpret_cast<const wchar_t*>(b.dwData), captions[i]);
    }

    HWND toolbar = main_toolbar_window();
    ASSERT_EQ(GetDlgCtrlID(toolbar), 202);
    // Separators report id 9910 here, which is distinct from the 9900 used for menu separators.
    ASSERT_EQ(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 16);
    struct Expected {
        int id;
        BYTE style;
    } const expected[] = {
        {7110, BTNS_CHECK},      {7111, BTNS_CHECK},      {9910, BTNS_SEP},    {7121, BTNS_CHECKGROUP},
        {7122, BTNS_CHECKGROUP}, {7123, BTNS_CHECKGROUP}, {9910, BTNS_SEP},    {7130, BTNS_CHECK},
        {9910, BTNS_SEP},        {7140, BTNS_CHECK},      {7141, BTNS_BUTTON}, {9910, BTNS_SEP},
        {7151, BTNS_BUTTON},     {7150, BTNS_BUTTON},     {9910, BTNS_SEP},    {7500, BTNS_BUTTON}};
    for (int i = 0; i < 16; ++i) {
        TBBUTTON b = {};
        SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        EXPECT_EQ(b.idCommand, expected[i].id) << i;
        // BTNS_CHECKGROUP is BTNS_CHECK | BTNS_GROUP, so masking with these three bits puts 7121
        // to 7123 in one radio group and leaves plain buttons at 0.
        EXPECT_EQ(b.fsStyle & (BTNS_SEP | BTNS_CHECK | BTNS_GROUP), expected[i].style) << i;
    }
    // The eleven images of bitmap 160 were loaded.
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(images, nullptr);
    // Eleven images serve the sixteen buttons, since the five separators draw no image.
    EXPECT_EQ(ImageList_GetImageCount(images), 11);

    // As in the menus, a key is appended in parentheses; 7500 has no key, so its tip is the text
    // alone.
    EXPECT_EQ(button_tip(7150), L"サムネイル更新 (F5)");
    EXPECT_EQ(button_tip(7151), L"中止/消去 (Esc)");
    EXPECT_EQ(button_tip(7122), L"サムネイルビュー1 (D)");
    EXPECT_EQ(button_tip(7500), L"表示列数");

    // Both combo boxes are child windows of the toolbar and are found by their control ids.
    HWND sizes = GetDlgItem(toolbar, kSizeListId);
    HWND filter = GetDlgItem(toolbar, kFilterListId);
    ASSERT_NE(sizes, nullptr);
    ASSERT_NE(filter, nullptr);
    auto entry = [](HWND list, int i) {
        wchar_t text[64] = {};
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        return std::wstring(text);
    };
    // Ten entries: entry 0 shows the current size, entries 1 to 8 are numbered presets that show
    // "-" when empty, and entry 9 opens registration. The selection rests on entry 0.
    ASSERT_EQ(SendMessageW(sizes, CB_GETCOUNT, 0, 0), 10);
    EXPECT_EQ(entry(sizes, 0), L"144x108");
    EXPECT_EQ(entry(sizes, 1), L"1. -");
    EXPECT_EQ(entry(sizes, 9), L"登録");
    EXPECT_EQ(SendMessageW(sizes, CB_GETCURSEL, 0, 0), 0);
    ASSERT_EQ(SendMessageW(filter, CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(entry(filter, 3), L"JPEG");
    EXPECT_EQ(SendMessageW(filter, CB_GETCURSEL, 0, 0), g_shell.filter_index);
    RECT bar_rect, sizes_rect, filter_rect;
    GetWindowRect(toolbar, &bar_rect);
    GetWindowRect(sizes, &sizes_rect);
    GetWindowRect(filter, &filter_rect);
    // The filter box starts 78 pixels right of the size box's left edge, and the size box is 70
    // pixels wide.
    EXPECT_EQ(filter_rect.left - sizes_rect.left, 78);
    EXPECT_EQ(sizes_rect.right - sizes_rect.left, 70);

    // Layout 1 checks 7122 and clears 7121 and 7123; preview_enabled 1 checks 7130, and
    // tree_auto_show 0 leaves 7110 unchecked.
    g_shell.main_settings.view_layout = 1;
    g_shell.main_settings.preview_enabled = 1;
    g_shell.main_settings.tree_auto_show = 0;
    update_toolbar_checks();
    struct Check {
        int id;
        bool on;
    } const checks[] = {{7110, false}, {7121, false}, {7122, true}, {7123, false}, {7130, true}};
    for (const Check& c : checks)
        EXPECT_EQ((SendMessageW(toolbar, TB_GETSTATE, c.id, 0) & TBSTATE_CHECKED) != 0, c.on) << c.id;
}

// Reads one combo box entry into a 64-character buffer; an index outside the list leaves the
// buffer empty.
std::wstring list_entry(HWND list, int i) {
    wchar_t text[64] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
}

// Input and result for find_list_tip: the list to look for, and the tip text once a tooltip window
// knows that list.
struct ListTipSearch {
    HWND list;
    std::wstring text;
};

// A named procedure: the 32-bit build needs the system's calling convention, which a lambda
// does not convert to.
BOOL CALLBACK find_list_tip(HWND window, LPARAM p) {
    // Returning TRUE continues the enumeration past windows of other classes and past tooltip
    // windows that have no text for this list. Returning FALSE stops it once the text is stored.
    ListTipSearch* s = reinterpret_cast<ListTipSearch*>(p);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpiW(name, TOOLTIPS_CLASSW) != 0) return TRUE;
    wchar_t text[256] = {};
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // With TTF_IDISHWND, uId holds the tool's window handle instead of a numeric id; hwnd is the
    // window that owns the tool, here the list's parent.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = GetParent(s->list);
    tool.uId = reinterpret_cast<UINT_PTR>(s->list);
    tool.lpszText = text;
    SendMessageW(window, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    if (!text[0]) return TRUE;
    s->text = text;
    return FALSE;
}

// The tip the lists' tooltip control holds for `list`: that control is one of the thread's
// tooltip windows, told apart by whether it knows the list as a tool.
std::wstring list_tip(HWND list) {
    // The text stays empty when no tooltip window of this thread has a tip for the list.
    ListTipSearch search{list, L""};
    EnumThreadWindows(GetCurrentThreadId(), find_list_tip, reinterpret_cast<LPARAM>(&search));
    return search.text;
}

// Copies the 16-bit units into a wide string, unlike the pointer overload above, which takes null
// as empty.
std::wstring wide_of(const std::u16string& s) {
    return std::wstring(s.begin(), s.end());
}

// Reads the string stored with the item at a position, up to 128 characters; the result is empty
// when the item has none.
std::wstring menu_string(HMENU menu, int position) {
    wchar_t text[128] = {};
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 128;
    GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
    return text;
}

// A white 32-bit bitmap to draw one menu item into.
struct ItemCanvas {
    // The canvas is a 480 by 24 DIB section with 32 bits per pixel. Its positive height makes the
    // rows bottom-up. dc is created in its member initialiser, so it already exists when the
    // constructor builds the bitmap for it.
    static constexpr int kWidth = 480, kHeight = 24;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;

    ItemCanvas() {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bitmap);
        // Filling every byte with 0xFF sets every pixel to white before any drawing.
        FillMemory(bits, kWidth * kHeight * 4, 0xFF);
    }
    ~ItemCanvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // GdiFlush makes GDI finish pending drawing before the pixels are copied out of the DIB
    // memory.
    std::vector<uint32_t> pixels() const {
        GdiFlush();
        return std::vector<uint32_t>(bits, bits + kWidth * kHeight);
    }
};

// What an unselected, enabled item with this text and key must look like: the menu background,
// the text from 20 pixels in, the key right-aligned 12 pixels before the end, in the menu font.
std::vector<uint32_t> expected_item_pixels(const std::wstring& text, const std::wstring& keys) {
    // Builds the reference image with ordinary GDI calls, so the shell's owner drawing has to
    // match these exact pixels.
    ItemCanvas canvas;
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = 500;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0);
    // The font comes from the non-client metrics' menu font, the same source
    // OwnerDrawnItemsMeasureAndPaint measures with.
    HFONT font = CreateFontIndirectW(&metrics.lfMenuFont);
    HGDIOBJ old_font = SelectObject(canvas.dc, font);
    RECT all = {0, 0, ItemCanvas::kWidth, ItemCanvas::kHeight};
    HBRUSH menu = CreateSolidBrush(GetSysColor(COLOR_MENU));
    FillRect(canvas.dc, &all, menu);
    DeleteObject(menu);
    SetBkMode(canvas.dc, TRANSPARENT);
    SetTextColor(canvas.dc, GetSysColor(COLOR_MENUTEXT));
    // The text starts at x = 20, and the key is right-aligned to x = 468 in the same column; both
    // are centred vertically on one line.
    RECT column = {20, 0, ItemCanvas::kWidth - 12, ItemCanvas::kHeight};
    DrawTextW(canvas.dc, text.c_str(), -1, &column, DT_SINGLELINE | DT_VCENTER);
    // Items without a key draw nothing on the right.
    if (!keys.empty()) DrawTextW(canvas.dc, keys.c_str(), -1, &column, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    SelectObject(canvas.dc, old_font);
    DeleteObject(font);
    return canvas.pixels();
}

// Asks the main window to draw one item into a fresh canvas. draw starts zeroed, so itemState is
// 0, which gives the unselected, enabled appearance that expected_item_pixels draws.
std::vector<uint32_t> drawn_item_pixels(UINT id, const MenuItemLabel* label) {
    ItemCanvas canvas;
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_MENU;
    draw.itemID = id;
    draw.hDC = canvas.dc;
    draw.rcItem = {0, 0, ItemCanvas::kWidth, ItemCanvas::kHeight};
    draw.itemData = reinterpret_cast<ULONG_PTR>(label);
    SendMessageW(g_shell.main_window, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    return canvas.pixels();
}

// Every item of every popup, read back from the real menus and drawn by the main window, shows
// the text written out in main_menu_texts.h; so do the menu bar's buttons and the toolbar's tips
// and lists.
TEST_F(MainMenusTest, EveryMenuAndBarTextIsTheWrittenText) {
    // The key text shown for each menu item id, collected so the toolbar tip check below can
    // expect the same key.
    std::map<UINT, std::wstring> keys_of;
    for (const main_menu_texts::Popup& expected : main_menu_texts::popups()) {
        SCOPED_TRACE(expected.position);
        HMENU menu = main_menu_popup(expected.position);
        ASSERT_TRUE(IsMenu(menu));
        const std::vector<ReadItem> items = read_menu(menu);
        ASSERT_EQ(items.size(), expected.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const main_menu_texts::Item& want = expected.items[i];
            const ReadItem& item = items[i];
            ASSERT_EQ(item.id, want.id) << i;
            // Entries with no text, such as separators, are checked only by id.
            if (!want.text) continue;
            const std::wstring text = wide_of(std::u16string(want.text));
            // The item's string as read through the system must match the written text, and the
            // label's text must match it too.
            EXPECT_EQ(menu_string(menu, static_cast<int>(i)), text) << item.id;
            ASSERT_NE(item.label, nullptr) << item.id;
            EXPECT_EQ(wide_of(item.label->text), text) << item.id;
            const std::wstring keys = wide_of(item.label->modifier) + wide_of(item.label->key);
            keys_of[item.id] = keys;
            // The shell's drawing and the reference must agree on every pixel of the 480 by 24
            // canvas.
            EXPECT_TRUE(drawn_item_pixels(item.id, item.label) == expected_item_pixels(text, keys))
                << "drawn text of " << item.id;
        }
    }

    HWND bar = g_shell.menu_toolbar;
    const std::vector<main_menu_texts::Item>& captions = main_menu_texts::menu_bar();
    // The button count must equal the number of written captions, so every button is compared.
    ASSERT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), static_cast<LRESULT>(captions.size()));
    for (size_t i = 0; i < captions.size(); ++i) {
        TBBUTTON b = {};
        SendMessageW(bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
        EXPECT_EQ(b.idCommand, captions[i].id);
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(b.dwData)),
                  wide_of(std::u16string(captions[i].text)));
    }

    // A tip carries its command's key as the menus show it; the columns button never does.
    for (const main_menu_texts::Item& tip : main_menu_texts::toolbar_tips()) {
        std::wstring want = wide_of(std::u16string(tip.text));
        // For example, when 7150 shows F5 in the menus, its tip must be the written text followed
        // by " (F5)". operator[] yields an empty string for an id no menu item carries, and such a
        // tip gets no suffix.
        if (tip.id != 7500 && !keys_of[tip.id].empty()) want += L" (" + keys_of[tip.id] + L")";
        EXPECT_EQ(button_tip(tip.id), want) << tip.id;
    }
    HWND toolbar = main_toolbar_window();
    HWND sizes = GetDlgItem(toolbar, kSizeListId);
    HWND filter = GetDlgItem(toolbar, kFilterListId);
    // Entry 9 of the size list is the registration entry.
    EXPECT_EQ(list_entry(sizes, 9), wide_of(std::u16string(main_menu_texts::size_register_entry())));
    const std::vector<const char16_t*>& filters = main_menu_texts::filter_entries();
    ASSERT_EQ(SendMessageW(filter, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(filters.size()));
    for (size_t i = 0; i < filters.size(); ++i)
        EXPECT_EQ(list_entry(filter, static_cast<int>(i)), wide_of(std::u16string(filters[i])));
    // The tips of both lists come from the thread's tooltip window that knows the list as a tool,
    // as list_tip describes.
    EXPECT_EQ(list_tip(sizes), wide_of(std::u16string(main_menu_texts::size_list_tip())));
    EXPECT_EQ(list_tip(filter), wide_of(std::u16string(main_menu_texts::filter_list_tip())));
}

// What the dialog showed before the timer typed into it and pressed OK.
struct DialogSeen {
    // Filled by fill_size_dialog from inside the dialog's modal loop and read by the test once the
    // dialog has closed.
    bool found = false;
    std::wstring caption;
    std::wstring first_width;
    LRESULT limit = 0;
    POINT corner = {};
};
// Global because a timer procedure receives no context pointer.
DialogSeen g_seen;

// A thread timer procedure that runs within the dialog's modal loop on the main thread. It does
// nothing on each tick until a dialog of class #32770 with the expected caption exists. It then
// kills its own timer, records what the dialog shows, types into three rows and posts IDOK.
void CALLBACK fill_size_dialog(HWND, UINT, UINT_PTR timer, DWORD) noexcept {
    HWND dialog = FindWindowW(L"#32770", L"サイズ登録");
    if (!dialog) return;
    KillTimer(nullptr, timer);
    g_seen.found = true;
    wchar_t text[64] = {};
    GetWindowTextW(dialog, text, 64);
    g_seen.caption = text;
    GetDlgItemTextW(dialog, kSizePresetsFirstWidthId, text, 64);
    g_seen.first_width = text;
    // kSizePresetsFirstWidthId + 7 is the width box of the eighth row, and its text limit is
    // recorded.
    g_seen.limit = SendDlgItemMessageW(dialog, kSizePresetsFirstWidthId + 7, EM_GETLIMITTEXT, 0, 0);
    RECT r;
    GetWindowRect(dialog, &r);
    g_seen.corner = {r.left, r.top};
    // Row 1 gets 20 by 900, which the test expects to be stored as 32 by 800; row 2 gets 50 with
    // an empty height, expected as 0 by 0; row 5 gets 300 by 200.
    SetDlgItemTextW(dialog, kSizePresetsFirstWidthId, L"20");
    SetDlgItemTextW(dialog, kSizePresetsFirstHeightId, L"900");
    SetDlgItemTextW(dialog, kSizePresetsFirstWidthId + 1, L"50");
    SetDlgItemTextW(dialog, kSizePresetsFirstHeightId + 1, L"");
    SetDlgItemTextW(dialog, kSizePresetsFirstWidthId + 4, L"300");
    SetDlgItemTextW(dialog, kSizePresetsFirstHeightId + 4, L"200");
    // Posted rather than sent, so OK is handled by the dialog's own loop after this timer call
    // returns.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// Picks entries from the size list as the user would and checks the stored sizes, the list's
// labels and selection, and the registration dialog's contents, position and result.
TEST_F(MainMenusTest, SizeListChoicesAndTheRegistrationDialog) {
    MainSettings& s = g_shell.main_settings;
    HWND sizes = GetDlgItem(main_toolbar_window(), kSizeListId);
    // Preset 1 holds 200 by 150 and preset 2 is empty, which gives the two cases chosen below.
    s.presets[0] = {200, 150};
    s.presets[1] = {};
    // Setting the selection does not notify the list's owner, so choose calls the selection
    // handler itself as the combo box notification would.
    auto choose = [&](int entry) {
        SendMessageW(sizes, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        size_preset_selected(sizes);
    };
    // Entry 1 applies preset 1: the thumbnail size becomes 200 by 150, entry 0 shows it, and the
    // selection returns to entry 0.
    choose(1);
    EXPECT_EQ(s.thumb_width, 200);
    EXPECT_EQ(s.thumb_height, 150);
    EXPECT_EQ(list_entry(sizes, 0), L"200x150");
    EXPECT_EQ(SendMessageW(sizes, CB_GETCURSEL, 0, 0), 0);
    choose(2);  // empty: takes the current size
    // Choosing an empty preset stores the current 200 by 150 in it, and its entry is relabelled
    // "2. 200x150".
    EXPECT_EQ(s.presets[1].width, 200);
    EXPECT_EQ(list_entry(sizes, 2), L"2. 200x150");
    EXPECT_EQ(SendMessageW(sizes, CB_GETCURSEL, 0, 0), 0);

    g_seen = DialogSeen{};
    // The timer is set before choose(9) because that call opens the modal dialog and does not
    // return until OK is handled. With no window, the timer's WM_TIMER is dispatched by the
    // dialog's loop to fill_size_dialog.
    SetTimer(nullptr, 0, 50, fill_size_dialog);
    choose(9);
    ASSERT_TRUE(g_seen.found);
    EXPECT_EQ(g_seen.caption, L"サイズ登録");
    EXPECT_EQ(g_seen.first_width, L"200");
    EXPECT_EQ(g_seen.limit, 3);
    RECT list_rect;
    GetWindowRect(sizes, &list_rect);
    // The dialog opens with its top-left corner at the size list's bottom-left corner.
    EXPECT_EQ(g_seen.corner.x, list_rect.left);
    EXPECT_EQ(g_seen.corner.y, list_rect.bottom);
    EXPECT_EQ(s.presets[0].width, 32);
    EXPECT_EQ(s.presets[0].height, 800);
    EXPECT_EQ(s.presets[1].width, 0);
    EXPECT_EQ(s.presets[1].height, 0);
    EXPECT_EQ(s.presets[4].width, 300);
    // After OK, the list is rebuilt from the stored presets: preset 1 shows 32x800, the cleared
    // preset 2 shows "-", and the count and selection stay as before.
    EXPECT_EQ(list_entry(sizes, 1), L"1. 32x800");
    EXPECT_EQ(list_entry(sizes, 2), L"2. -");
    EXPECT_EQ(list_entry(sizes, 5), L"5. 300x200");
    EXPECT_EQ(list_entry(sizes, 9), L"登録");
    EXPECT_EQ(SendMessageW(sizes, CB_GETCOUNT, 0, 0), 10);
    EXPECT_EQ(SendMessageW(sizes, CB_GETCURSEL, 0, 0), 0);
}

// Injects a single key-down or key-up event for a virtual key; the event goes to whichever thread
// has keyboard focus, here the main window's.
void send_key(WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

// One full keystroke: down, then up.
void press(WORD key) {
    send_key(key, false);
    send_key(key, true);
}

// Polling wait for the helper threads, which own no windows and so only sleep between checks. It
// returns false once more than timeout_ms has passed.
bool wait_for(const std::function<bool()>& done, DWORD timeout_ms = 5000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeout_ms) return false;
        Sleep(20);
    }
    return true;
}

// State shared by the main thread and the typing thread. done is written with InterlockedExchange
// and polled through the volatile read in pump_until.
struct KeyboardRun {
    std::vector<int> open_menus;  // the open-menu id after each step, -2 when it never came
    bool menu_window_seen = false;
    volatile LONG done = 0;
};

// Returns the wanted id, or -2 when g_shell.open_menu does not reach it within five seconds, so a
// miss shows up as -2 in the recorded sequence.
int wait_open_menu(int wanted) {
    return wait_for([&] { return g_shell.open_menu == wanted; }) ? wanted : -2;
}

// Types on another thread while the main thread runs the menus' modal loops.
unsigned __stdcall type_alt_f_and_arrows(void* arg) noexcept {
    KeyboardRun& run = *static_cast<KeyboardRun*>(arg);
    // A lone Alt press and release, with no key between them, puts the menu bar into keyboard mode
    // before F is typed.
    send_key(VK_MENU, false);
    send_key(VK_MENU, true);
    wait_for([] { return g_shell.menu_keyboard_mode; });
    press('F');
    run.open_menus.push_back(wait_open_menu(7000));
    // Checks that a popup window of the system menu class is actually visible, not only that the
    // shell recorded an open menu.
    run.menu_window_seen = wait_for([] {
        HWND menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu);
    });
    char hold[16] = {};
    // An optional delay in milliseconds read from the environment holds the File popup open before
    // the arrows are sent; when the variable is unset, no delay is added.
    if (GetEnvironmentVariableA("PX_HOLD_OPEN_MENU_MS", hold, sizeof hold))
        Sleep(static_cast<DWORD>(atoi(hold)));
    press(VK_RIGHT);
    run.open_menus.push_back(wait_open_menu(7100));
    press(VK_RIGHT);
    run.open_menus.push_back(wait_open_menu(7200));
    press(VK_LEFT);
    run.open_menus.push_back(wait_open_menu(7100));
    press(VK_LEFT);
    run.open_menus.push_back(wait_open_menu(7000));
    press(VK_LEFT);
    run.open_menus.push_back(wait_open_menu(7400));
    press(VK_ESCAPE);
    run.open_menus.push_back(wait_open_menu(-1));
    // A menu left open would keep the main thread in its modal loop for ever.
    for (int i = 0; i < 20 && g_shell.open_menu != -1; ++i) {
        // EndMenu and Esc are tried again up to twenty times, 100 ms apart, until the main thread
        // reports no open menu.
        EndMenu();
        press(VK_ESCAPE);
        Sleep(100);
    }
    InterlockedExchange(&run.done, 1);
    return 0;
}

// Activates the main window first, so the Alt key and the letter reach it and main_active reads 1
// before the typing thread starts.
TEST_F(MainMenusTest, AltThenFOpensFileAndTheArrowsMoveBetweenMenus) {
    SetForegroundWindow(g_shell.main_window);
    SetFocus(g_shell.main_window);
    SendMessageW(g_shell.main_window, WM_ACTIVATE, WA_ACTIVE, 0);
    ASSERT_EQ(g_shell.main_active, 1);
    KeyboardRun run;
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, type_alt_f_and_arrows, &run, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    // The main thread pumps messages for up to a minute, which keeps each menu loop running while
    // the helper types; the thread handle is then waited on and closed.
    EXPECT_TRUE(pump_until([&] { return run.done != 0; }, 60000));
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    EXPECT_TRUE(run.menu_window_seen);
    // After the run, keyboard mode is off and no menu bar button is left hot.
    EXPECT_EQ(run.open_menus, (std::vector<int>{7000, 7100, 7200, 7100, 7000, 7400, -1}));
    EXPECT_FALSE(g_shell.menu_keyboard_mode);
    EXPECT_EQ(menu_bar_hot(), -1);
}

// What the user saw of the columns popup and which keys chose from it.
struct ColumnsRun {
    std::vector<WORD> keys;
    int open_menu = -2;
    RECT menu_window = {};
    volatile LONG done = 0;
};

// Waits until a menu window is visible and the shell reports 7500 open. It then records the
// window's rectangle, presses the case's keys and waits for the popup to close, forcing it closed
// as the other runs do when it stays open.
unsigned __stdcall choose_from_columns_popup(void* arg) noexcept {
    ColumnsRun& run = *static_cast<ColumnsRun*>(arg);
    HWND menu = nullptr;
    wait_for([&] {
        menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu) && g_shell.open_menu == 7500;
    });
    run.open_menu = g_shell.open_menu;
    if (menu) GetWindowRect(menu, &run.menu_window);
    for (WORD key : run.keys) press(key);
    wait_for([] { return g_shell.open_menu == -1; });
    for (int i = 0; i < 20 && g_shell.open_menu != -1; ++i) {
        EndMenu();
        press(VK_ESCAPE);
        Sleep(100);
    }
    InterlockedExchange(&run.done, 1);
    return 0;
}

// For each case, opens the columns popup through the button's command and drives it with keys. It
// checks that the popup appears at the button's bottom-left corner and that a choice sets the
// thumbnail size columns_box computes for the view's width.
TEST_F(MainMenusTest, TheColumnsPopupOpensBelowItsButtonAndTheChoiceSetsTheBoxSize) {
    SetForegroundWindow(g_shell.main_window);
    SetFocus(g_shell.main_window);
    SendMessageW(g_shell.main_window, WM_ACTIVATE, WA_ACTIVE, 0);
    MainSettings& s = g_shell.main_settings;
    // An unusual starting size lets the Esc case prove that nothing was changed.
    s.thumb_width = 123;
    s.thumb_height = 45;
    // The view's base window is preferred for the client width, with the view frame used when
    // there is no base window.
    HWND body = view_base_window(g_shell.active_view);
    if (!body) body = g_shell.view_frame[g_shell.active_view];
    ASSERT_NE(body, nullptr);
    RECT client = {};
    GetClientRect(body, &client);
    HWND toolbar = main_toolbar_window();
    RECT button = {};
    ASSERT_TRUE(SendMessageW(toolbar, TB_GETRECT, 7500, reinterpret_cast<LPARAM>(&button)));
    // The button's bottom-left corner in screen coordinates is where the popup's window is
    // expected.
    POINT corner = {button.left, button.bottom};
    ClientToScreen(toolbar, &corner);

    struct Case {
        const char* name;
        std::vector<WORD> keys;
        int columns;  // 0: the popup is left without a choice
    } const cases[] = {
        {"Esc leaves the size", {VK_ESCAPE}, 0},
        {"the third item is four columns", {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 4},
        {"the last item is twenty columns", {VK_UP, VK_RETURN}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t width_before = s.thumb_width;
        const int32_t height_before = s.thumb_height;
        ColumnsRun run;
        run.keys = c.keys;
        HANDLE thread =
            reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, choose_from_columns_popup, &run, 0, nullptr));
        ASSERT_NE(thread, nullptr);
        // The button's own command, as a click on it sends.
        PostMessageW(g_shell.main_window, WM_COMMAND, MAKEWPARAM(7500, BN_CLICKED),
                     reinterpret_cast<LPARAM>(toolbar));
        EXPECT_TRUE(pump_until([&] { return run.done != 0; }, 30000));
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        // A further 200 ms of pumping lets messages queued by the choice be handled before the
        // settings are read.
        pump_until([] { return false; }, 200);
        EXPECT_EQ(run.open_menu, 7500);
        EXPECT_EQ(run.menu_window.left, corner.x);
        EXPECT_EQ(run.menu_window.top, corner.y);
        EXPECT_EQ(g_shell.open_menu, -1);
        if (c.columns == 0) {
            EXPECT_EQ(s.thumb_width, width_before);
            EXPECT_EQ(s.thumb_height, height_before);
            continue;
        }
        // The expected box is computed from the client width and the column count, and size list
        // entry 0 must show it as WxH.
        const SizePreset box = columns_box(client.right, c.columns);
        EXPECT_EQ(s.thumb_width, box.width);
        EXPECT_EQ(s.thumb_height, box.height);
        const std::wstring expected = std::to_wstring(box.width) + L"x" + std::to_wstring(box.height);
        EXPECT_EQ(list_entry(GetDlgItem(toolbar, kSizeListId), 0), expected);
    }
}

// view_button is set by the test before the thread starts; open_menus records 7000, 7100, then the
// closing state.
struct MouseRun {
    POINT view_button = {};  // screen centre of the menu bar's View button
    std::vector<int> open_menus;
    volatile LONG done = 0;
};

// Absolute mouse input uses 0 to 65535 across the screen. For a 1024-pixel-wide screen and x =
// 512, dx is (512 * 65536 + 65535) / 1024 = 32831, which maps back to pixel 512; adding 65535
// before dividing rounds upward so the result does not fall on the pixel before.
void move_mouse_to(POINT p) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((p.x * 65536 + 65535) / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = static_cast<LONG>((p.y * 65536 + 65535) / GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

// Opens File from the keyboard, then moves the pointer onto the View button without clicking,
// expecting the open menu to switch to 7100, and finally closes it.
unsigned __stdcall open_file_then_move_to_view(void* arg) noexcept {
    MouseRun& run = *static_cast<MouseRun*>(arg);
    send_key(VK_MENU, false);
    send_key(VK_MENU, true);
    wait_for([] { return g_shell.menu_keyboard_mode; });
    press('F');
    run.open_menus.push_back(wait_open_menu(7000));
    move_mouse_to(run.view_button);
    run.open_menus.push_back(wait_open_menu(7100));
    // The click that opened View may leave the button's own mouse handling pending; the menu is
    // closed directly rather than by a key that handling could swallow.
    EndMenu();
    // closed is -2 if the menu did not close within five seconds, which sends the loop below into
    // its retries.
    int closed = wait_open_menu(-1);
    // Ending the menu from another thread is not always honoured at once, and under load a key
    // can arrive before the menu loop reads input: Esc closes it too, asked again until it is.
    for (int i = 0; i < 20 && closed != -1; ++i) {
        EndMenu();
        press(VK_ESCAPE);
        closed = wait_open_menu(-1);
    }
    run.open_menus.push_back(closed);
    InterlockedExchange(&run.done, 1);
    return 0;
}

// Computes the screen centre of the menu bar's View button for the helper thread, then runs it
// with the main thread pumping; the expected sequence is File, View, closed.
TEST_F(MainMenusTest, MovingTheMouseOntoAnotherButtonSwitchesMenus) {
    SetForegroundWindow(g_shell.main_window);
    SetFocus(g_shell.main_window);
    SendMessageW(g_shell.main_window, WM_ACTIVATE, WA_ACTIVE, 0);
    MouseRun run;
    RECT r = {};
    SendMessageW(g_shell.menu_toolbar, TB_GETRECT, 7100, reinterpret_cast<LPARAM>(&r));
    run.view_button = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(g_shell.menu_toolbar, &run.view_button);
    // Start away from the bar, so that only the move onto the View button can switch.
    SetCursorPos(run.view_button.x + 300, run.view_button.y + 300);
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, open_file_then_move_to_view, &run, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(pump_until([&] { return run.done != 0; }, 60000));
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    EXPECT_EQ(run.open_menus, (std::vector<int>{7000, 7100, -1}));
}
// The open menu id seen by close_open_menu; 0 means no menu has opened yet.
int g_seen_open_menu = 0;

// Runs inside the popup's modal loop: records which menu is open and closes it.
void CALLBACK close_open_menu(HWND, UINT, UINT_PTR timer, DWORD) noexcept {
    if (g_shell.open_menu == -1) return;
    KillTimer(nullptr, timer);
    g_seen_open_menu = g_shell.open_menu;
    EndMenu();
}

// Posts app messages to the main window and checks which popup each one opens. hot_before sets the
// menu bar's hot button first; an expected id of 0 means nothing opened during the 1.5 s wait.
TEST_F(MainMenusTest, RequestsOpenTheirPopups) {
    struct Case {
        WPARAM code;
        LPARAM value;
        int hot_before;
        int open_menu;
    } const cases[] = {
        {113, 0, -1, 7000},
        {115, 2, -1, 7200},
        {117, 4, -1, 7400},
        {110, 0, 3, 7300},  // the hot button's popup
        {110, 0, -1, 0},    // nothing is hot: nothing opens
        {121, MAKELPARAM(120, 140), -1, 7700},
    };
    for (const Case& c : cases) {
        set_menu_bar_hot(c.hot_before);
        g_seen_open_menu = 0;
        // A fresh 30 ms timer for each case does the closing; it is killed afterwards because in
        // the case where nothing opens it is never killed by the procedure.
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, close_open_menu);
        PostMessageW(g_shell.main_window, kAppMessage, c.code, c.value);
        // The wait ends once a menu was seen and has closed, or after 1.5 seconds.
        pump_until([&] { return g_seen_open_menu != 0 && g_shell.open_menu == -1; }, 1500);
        KillTimer(nullptr, timer);
        EXPECT_EQ(g_seen_open_menu, c.open_menu) << c.code;
        EXPECT_EQ(g_shell.open_menu, -1) << c.code;
        // The hot button is not checked for the case whose code is kMainThumbMenu.
        if (c.code != kMainThumbMenu) {
            EXPECT_EQ(menu_bar_hot(), -1) << c.code;  // cleared when the popup closes
        }
    }
}

// Counts visible windows of the system popup menu class and always returns TRUE, so every
// top-level window is visited.
BOOL CALLBACK count_menu_window(HWND window, LPARAM count) noexcept {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32768") == 0 && IsWindowVisible(window)) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// The number of popup menu windows currently visible; with a submenu open it is two.
int visible_menu_windows() {
    int count = 0;
    EnumWindows(count_menu_window, reinterpret_cast<LPARAM>(&count));
    return count;
}

// menus_shown holds the visible menu window counts after Right and after Left inside View;
// open_menus holds the shell's open menu id after each step.
struct SubmenuRun {
    std::vector<int> menus_shown;  // visible menu windows after each step
    std::vector<int> open_menus;
    volatile LONG done = 0;
};

// In the View popup, Right on the submenu item opens the submenu and Left closes it again; only
// then does Left go on to the File popup.
unsigned __stdcall walk_into_the_view_submenu(void* arg) noexcept {
    SubmenuRun& run = *static_cast<SubmenuRun*>(arg);
    send_key(VK_MENU, false);
    send_key(VK_MENU, true);
    wait_for([] { return g_shell.menu_keyboard_mode; });
    press('V');
    run.open_menus.push_back(wait_open_menu(7100));
    // Waits for exactly one visible popup before moving, so the counts below are not taken from a
    // previous menu.
    wait_for([] { return visible_menu_windows() == 1; });
    for (int i = 0; i < 3; ++i) press(VK_DOWN);  // 7110, 7111, then past the separator to 7120
    // The 300 ms pauses give the menu loop time to move the highlight or close the submenu before
    // the next key or count.
    Sleep(300);
    press(VK_RIGHT);
    // Right on 7120 opens its submenu, making two visible menu windows, while the shell still
    // reports 7100 as open.
    wait_for([] { return visible_menu_windows() == 2; }, 2000);
    run.menus_shown.push_back(visible_menu_windows());
    run.open_menus.push_back(g_shell.open_menu);
    press(VK_LEFT);
    wait_for([] { return visible_menu_windows() == 1; }, 2000);
    Sleep(300);
    run.menus_shown.push_back(visible_menu_windows());
    run.open_menus.push_back(g_shell.open_menu);
    // With the submenu closed, Left leaves View and opens File, 7000.
    press(VK_LEFT);
    run.open_menus.push_back(wait_open_menu(7000));
    press(VK_ESCAPE);
    run.open_menus.push_back(wait_open_menu(-1));
    for (int i = 0; i < 20 && g_shell.open_menu != -1; ++i) {
        EndMenu();
        press(VK_ESCAPE);
        Sleep(100);
    }
    InterlockedExchange(&run.done, 1);
    return 0;
}

TEST_F(MainMenusTest, ArrowsOpenAndCloseTheViewSubmenuBeforeSwitching) {
    SetForegroundWindow(g_shell.main_window);
    SetFocus(g_shell.main_window);
    SendMessageW(g_shell.main_window, WM_ACTIVATE, WA_ACTIVE, 0);
    SubmenuRun run;
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, walk_into_the_view_submenu, &run, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(pump_until([&] { return run.done != 0; }, 60000));
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    EXPECT_EQ(run.menus_shown, (std::vector<int>{2, 1}));
    EXPECT_EQ(run.open_menus, (std::vector<int>{7100, 7100, 7100, 7000, -1}));
}

// Moves the pointer without clicking and expects the keyboard focus to follow: the tree, then the
// information list, then the main window when the pointer is near the toolbar's right end, then
// the tree again.
TEST_F(MainMenusTest, TheTreeAndTheInformationListTakeTheFocusUnderTheMouse) {
    SetForegroundWindow(g_shell.main_window);
    SendMessageW(g_shell.main_window, WM_ACTIVATE, WA_ACTIVE, 0);
    SetFocus(g_shell.main_window);
    auto centre = [](HWND window) {
        RECT r = {};
        GetWindowRect(window, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    RECT bar = {};
    GetWindowRect(main_toolbar_window(), &bar);
    struct Step {
        POINT point;
        HWND focus;
    } const steps[] = {
        {centre(g_shell.tree), g_shell.tree},
        {centre(g_shell.info_list), g_shell.info_list},
        {POINT{bar.right - 4, (bar.top + bar.bottom) / 2}, g_shell.main_window},
        {centre(g_shell.tree), g_shell.tree},
    };
    for (const Step& st : steps) {
        move_mouse_to(st.point);
        // Each step allows three seconds for the focus to change.
        EXPECT_TRUE(pump_until([&] { return GetFocus() == st.focus; }, 3000))
            << st.point.x << "," << st.point.y;
    }
}

// With the pointer over the focused tree, Shift switches the tree's cursor and target to the other
// view, releasing it switches them back, and making view 2 active retargets to it without Shift.
TEST_F(MainMenusTest, ShiftOverTheTreeShowsTheOtherViewsCursorAndAnActiveViewChangeRetargets) {
    SetForegroundWindow(g_shell.main_window);
    SendMessageW(g_shell.main_window, WM_ACTIVATE, WA_ACTIVE, 0);
    SetFocus(g_shell.main_window);
    ASSERT_EQ(g_shell.active_view, 0);
    RECT tree = {};
    GetWindowRect(g_shell.tree, &tree);
    move_mouse_to({(tree.left + tree.right) / 2, (tree.top + tree.bottom) / 2});
    // The tree must hold the focus before Shift is pressed, since the steps below depend on it.
    ASSERT_TRUE(pump_until([] { return GetFocus() == g_shell.tree; }, 3000));
    struct Step {
        const char* name;
        std::function<void()> act;
        TreeCursor cursor;
        int target_view;
    } const steps[] = {
        {"Shift pressed", [] { send_key(VK_SHIFT, false); }, TreeCursor::view2, 1},
        {"Shift released", [] { send_key(VK_SHIFT, true); }, TreeCursor::view1, 0},
        {"view 2 became active",
         [] {
             // The active view is changed directly, and the posted kMainActiveView message tells
             // the main window to update.
             g_shell.active_view = 1;
             PostMessageW(g_shell.main_window, kAppMessage, kMainActiveView, 0);
         },
         TreeCursor::view2, 1},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        // The cursor is reset to the arrow before each step, so the wait below can only succeed
        // once the shell sets the tree's cursor again.
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        st.act();
        EXPECT_TRUE(pump_until([&] { return GetCursor() == tree_cursor(st.cursor); }, 3000));
        EXPECT_EQ(tree_target_view_now(), st.target_view);
    }
    // Restored, because later tests assume view 0 is active.
    g_shell.active_view = 0;
}

// Reads a pixel at (x, y) from the top of a bottom-up 32-bit DIB. For example, with a height of
// 24, y = 0 is row 23 in memory, and a stored value of 0x00112233 becomes RGB(0x11, 0x22, 0x33).
COLORREF pixel_at(const uint32_t* bits, int width, int height, int x, int y) {
    const uint32_t v = bits[(height - 1 - y) * width + x];  // bottom-up rows, 0x00RRGGBB
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Measures and draws item 7040 from the File popup directly through WM_MEASUREITEM and
// WM_DRAWITEM, checking its size and the colours at fixed points for five item states.
TEST_F(MainMenusTest, OwnerDrawnItemsMeasureAndPaint) {
    const MenuItemLabel* label = nullptr;
    for (const ReadItem& item : read_menu(main_menu_popup(0)))
        if (item.id == 7040) label = item.label;
    ASSERT_NE(label, nullptr);

    // Measured with the menu font of the non-client metrics: text, modifier and key joined.
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = 500;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0));
    HFONT font = CreateFontIndirectW(&metrics.lfMenuFont);
    HDC screen = GetDC(g_shell.main_window);
    HGDIOBJ old_font = SelectObject(screen, font);
    SIZE extent = {};
    const std::wstring joined = L"すべて選択(&L)Ctrl+A";
    // The extent is taken over the text, with its accelerator marker written out literally,
    // followed by the key text; GetTextExtentPoint32W does not interpret the ampersand.
    GetTextExtentPoint32W(screen, joined.c_str(), static_cast<int>(joined.size()), &extent);
    SelectObject(screen, old_font);
    ReleaseDC(g_shell.main_window, screen);
    DeleteObject(font);
    MEASUREITEMSTRUCT measure = {};
    measure.CtlType = ODT_MENU;
    measure.itemID = 7040;
    measure.itemData = reinterpret_cast<ULONG_PTR>(label);
    // The main window returns 1 when it handles the message.
    EXPECT_EQ(SendMessageW(g_shell.main_window, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)), 1);
    // The item must be 20 pixels wider and 6 taller than the joined text; an extent of 150 by 16
    // gives 170 by 22.
    EXPECT_EQ(measure.itemWidth, static_cast<UINT>(extent.cx + 20));
    EXPECT_EQ(measure.itemHeight, static_cast<UINT>(extent.cy + 6));

    constexpr int kWidth = 200, kHeight = 24;
    const COLORREF kBlack = RGB(0, 0, 0), kPenA = RGB(72, 144, 144), kPenB = RGB(192, 96, 192),
                   kLight = RGB(232, 255, 255), kWhite = RGB(255, 255, 255);
    const COLORREF menu = GetSysColor(COLOR_MENU);
    struct Case {
        UINT state;
        // The sample points are given from the top-left corner; pixel_at converts them to
        // bottom-up rows.
        COLORREF corner;     // (0, 0): the selection frame
        COLORREF inside;     // (2, 20): behind the item, left of the text
        COLORREF box_edge;   // (4, 4): the check box
        COLORREF box_cross;  // (5, 5): the cross in it
        COLORREF box_blank;  // (10, 5): inside the box, off the cross
    } const cases[] = {
        {ODS_SELECTED, kPenA, kLight, kLight, kLight, kLight},
        {ODS_SELECTED | ODS_CHECKED, kPenA, kLight, kPenB, kPenB, kWhite},
        {0, menu, menu, menu, menu, menu},
        {ODS_CHECKED, menu, menu, kPenB, kPenB, kWhite},
        {ODS_GRAYED | ODS_DISABLED | ODS_SELECTED | ODS_CHECKED, kBlack, kBlack, kBlack, kBlack, kBlack},
    };
    for (const Case& c : cases) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The bitmap starts all black before each draw, so any sampled point the handler does not
        // paint stays black.
        ZeroMemory(bits, kWidth * kHeight * 4);
        DRAWITEMSTRUCT draw = {};
        draw.CtlType = ODT_MENU;
        draw.itemID = 7040;
        draw.itemState = c.state;
        draw.hDC = dc;
        draw.rcItem = {0, 0, kWidth, kHeight};
        draw.itemData = reinterpret_cast<ULONG_PTR>(label);
        // The window returns 1 when it handles the drawing.
        EXPECT_EQ(SendMessageW(g_shell.main_window, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), 1);
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        EXPECT_EQ(pixel_at(p, kWidth, kHeight, 0, 0), c.corner) << c.state;
        EXPECT_EQ(pixel_at(p, kWidth, kHeight, 2, 20), c.inside) << c.state;
        EXPECT_EQ(pixel_at(p, kWidth, kHeight, 4, 4), c.box_edge) << c.state;
        EXPECT_EQ(pixel_at(p, kWidth, kHeight, 5, 5), c.box_cross) << c.state;
        EXPECT_EQ(pixel_at(p, kWidth, kHeight, 10, 5), c.box_blank) << c.state;
        // Some text was drawn in the text column, and the key at the right edge.
        bool text = false, key = false;
        // Any pixel in x 20 to 79 counts as text, and any in the last 40 to 13 pixels counts as
        // the key, when it differs from the colour at (2, 20). In the disabled case that reference
        // colour is black.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 20; x < 80; ++x)
                text |= pixel_at(p, kWidth, kHeight, x, y) != pixel_at(p, kWidth, kHeight, 2, 20);
            for (int x = kWidth - 40; x < kWidth - 12; ++x)
                key |= pixel_at(p, kWidth, kHeight, x, y) != pixel_at(p, kWidth, kHeight, 2, 20);
        }
        EXPECT_TRUE(text) << c.state;
        EXPECT_TRUE(key) << c.state;
        // Each case frees its own bitmap and device context before the next one.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
}

}  // namespace
