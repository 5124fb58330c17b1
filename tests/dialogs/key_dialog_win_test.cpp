// Key customisation reached from the options dialog in the running program: bindings set and
// refused, the accelerator tables of both windows and the menus rebuilt on apply, cancel
// leaving everything as it was, and the tables in the settings file after the exit pass.
#include "dialogs/core/key_rules.h"
#include "imagewin/image_window_keys.h"
#include "imagewin/single_view.h"
#include "shell/core/key_table.h"
#include "shell/core/menu_rules.h"
#include "shell/launch.h"
#include "shell/main_menus.h"
#include "shell/main_rebar.h"
#include "shell/settings.h"
#include "tests/dialogs/options_dialog_test_support.h"

namespace {

using namespace options_test;

// Window titles that find_window matches to reach the options dialog and the key customisation
// dialog.
constexpr wchar_t kOptions[] = L"オプション";
constexpr wchar_t kKeys[] = L"キーカスタマイズ";

// Linear search over the kKeyChoiceCount choosable keys. It returns -1 for a code that is not
// offered, which LB_SETCURSEL then takes as "no selection".
int choice_index(uint16_t code) {
    for (int i = 0; i < kKeyChoiceCount; ++i)
        if (key_choice_code(i) == code) return i;
    return -1;
}

// Selects `row`, the key and the modifier boxes, and presses "設定".
void bind(HWND keys, int row, uint16_t code, bool ctrl, bool shift) {
    // The row is selected first so that the key, the modifiers and the "設定" press all apply to it;
    // the last step, 5730, is the press.
    select_row(GetDlgItem(keys, 5750), row);
    SendDlgItemMessageW(keys, 5721, LB_SETCURSEL, static_cast<WPARAM>(choice_index(code)), 0);
    set_check(keys, 5740, ctrl);
    set_check(keys, 5741, shift);
    click(keys, 5730);
}

// Sizes the vector for count entries, then shrinks it to the number copy_accelerators reports. A
// table with fewer entries therefore shows up as a shorter vector, which the size assertions
// catch.
std::vector<KeyEntry> live(HACCEL table, int count) {
    std::vector<KeyEntry> entries(static_cast<size_t>(count));
    entries.resize(static_cast<size_t>(copy_accelerators(table, entries.data(), count)));
    return entries;
}

// Looks the item up by command, since FALSE means by identifier rather than by position. It reads
// only its item data pointer, taken as the MenuItemLabel the menus attach, and returns null when
// the popup has no such command.
const MenuItemLabel* menu_label(HMENU popup, UINT command) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA;
    if (!GetMenuItemInfoW(popup, command, FALSE, &info)) return nullptr;
    return reinterpret_cast<const MenuItemLabel*>(info.dwItemData);
}

// The tooltip a bar's tooltip control holds for `command`.
std::wstring tooltip_text(HWND tooltip, HWND bar, UINT command) {
    // The buffer is zeroed, so a tool the control does not know yields an empty string instead of
    // stray characters.
    wchar_t text[256] = {};
    TOOLINFOW info = {};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = bar;
    info.uId = command;
    info.lpszText = text;
    // wParam gives the buffer size of 256 characters, and the tool is named by the bar window
    // together with the command id.
    SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    return text;
}

// A single LVM_GETCOLUMNW call fills both the heading text and the width. The width goes out
// through the pointer and the text is the return value.
std::wstring column_text(HWND list, int column, int* width) {
    wchar_t text[64] = {};
    LVCOLUMNW c = {};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = text;
    c.cchTextMax = 64;
    SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    *width = c.cx;
    return text;
}

std::wstring list_box_text(HWND box, int index) {
    wchar_t text[64] = {};
    // LB_GETTEXT takes no buffer size, so this relies on every key label fitting in 64 characters.
    SendMessageW(box, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

bool ends_with(const std::wstring& text, const std::wstring& end) {
    // The size check comes first, so text.size() - end.size() cannot wrap around for a suffix
    // longer than the text.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::wstring wide(const std::u16string& s) {
    // Copies each UTF-16 unit into a wchar_t, matching the labels the dialog shows, because
    // wchar_t holds UTF-16 on Windows.
    return std::wstring(s.begin(), s.end());
}

// Matches a toolbar child that has a button for command 8202, which is the close button per
// single_view_bar. TB_COMMANDTOINDEX returns -1 for an absent command, and returning FALSE ends
// EnumChildWindows at the first match.
BOOL CALLBACK match_bar(HWND window, LPARAM found) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (lstrcmpW(name, TOOLBARCLASSNAMEW) == 0 && SendMessageW(window, TB_COMMANDTOINDEX, 8202, 0) >= 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Searches the children of each top-level window of the thread. It keeps enumerating only while
// found is still null, so the first toolbar found wins.
BOOL CALLBACK search_top_level(HWND window, LPARAM found) {
    EnumChildWindows(window, match_bar, found);
    return *reinterpret_cast<HWND*>(found) == nullptr;
}

// The single view's button bar: the toolbar of its thread that holds the close button.
HWND single_view_bar(HWND view) {
    // found must start null: search_top_level decides whether to continue by testing it.
    HWND found = nullptr;
    // Only windows of the single view's thread are searched, so the main window's own toolbar is
    // never picked.
    EnumThreadWindows(GetWindowThreadProcessId(view, nullptr), search_top_level,
                      reinterpret_cast<LPARAM>(&found));
    return found;
}

class KeyDialogTest : public SettingsDialogsTest {};

TEST_F(KeyDialogTest, MainKeyChangeRebuildsBothWindowsTablesAndTheMenusAndConflictsAreRefused) {
    SettingsFileBuilder settings;
    start(settings);
    HWND options = nullptr;
    HWND keys = nullptr;
    std::wstring row0_after;
    std::wstring row1_after_refusal;
    size_t boxes_after_refusal = 0;
    // The main table handle before any edit; a rebuild shows up as a different handle.
    const HACCEL before = g_shell.main_accelerators.get();
    // The main table handle after the first and after the second press of 3502, the options
    // dialog's apply.
    HACCEL applied[2] = {};
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             // Each step returns false while its window is missing
                                             // and true once it has acted.
                                             options = find_window(kOptions);
                                             if (!options) return false;
                                             // 3633 opens the key customisation for the main
                                             // window's table.
                                             click(options_page(options, 3633), 3633);
                                             return true;
                                         },
                                         [&] {
                                             keys = find_window(kKeys);
                                             if (!keys) return false;
                                             // Row 0 gets Ctrl+Shift+K, a combination the later
                                             // step tries again on row 1.
                                             bind(keys, 0, 'K', true, true);
                                             return true;
                                         },
                                         [&] {
                                             // Column 1 of the row list holds the bound key's
                                             // text.
                                             row0_after = list_text(GetDlgItem(keys, 5750), 0, 1);
                                             // The external tool 1 (entry 28) reaches the image
                                             // windows' table too.
                                             bind(keys, 28, 0x7B, false, true);
                                             return true;
                                         },
                                         [&] {
                                             // Cleared so that the refusal is the only box
                                             // counted.
                                             g_boxes.clear();
                                             // Row 1 asks for the same Ctrl+Shift+K that row 0 now
                                             // holds, which the dialog refuses with a box.
                                             bind(keys, 1, 'K', true, true);
                                             return true;
                                         },
                                         [&] {
                                             boxes_after_refusal = g_boxes.size();
                                             row1_after_refusal = list_text(GetDlgItem(keys, 5750), 1, 1);
                                             // 5733 closes the key dialog while keeping its edits;
                                             // they reach the live tables only when the options
                                             // dialog applies them.
                                             click(keys, 5733);
                                             return true;
                                         },
                                         [&] {
                                             // Waits until the key dialog has closed before using
                                             // the options dialog.
                                             if (find_window(kKeys)) return false;
                                             click(options, 3502);
                                             return true;
                                         },
                                         [&] {
                                             applied[0] = g_shell.main_accelerators.get();
                                             // A second apply with no new edit still yields a new
                                             // table handle, as the checks below expect.
                                             click(options, 3502);
                                             return true;
                                         },
                                         [&] {
                                             applied[1] = g_shell.main_accelerators.get();
                                             // OK applies a third time and closes the options
                                             // dialog.
                                             click(options, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    // Once a table was edited, each apply before the dialog closes builds it again.
    EXPECT_NE(applied[0], before);
    // Three distinct handles: each of the two applies and the OK rebuilt the table.
    EXPECT_NE(applied[1], applied[0]);
    EXPECT_NE(g_shell.main_accelerators.get(), applied[1]);
    EXPECT_EQ(row0_after, L"Ctrl+Shift+K");
    // Exactly one box, the conflict refusal, raised by the duplicate binding.
    ASSERT_EQ(boxes_after_refusal, 1u);
    EXPECT_EQ(g_boxes[0].caption, L"登録済み");
    EXPECT_EQ(g_boxes[0].text, L"選択されたキーは既に登録済みです。\n別のキーを選択してください。");
    // The refused row keeps its earlier key.
    EXPECT_NE(row1_after_refusal, L"Ctrl+Shift+K");

    // Asks for kMainKeyCount entries; fewer would fail the size assertion below.
    const std::vector<KeyEntry> main_keys = live(g_shell.main_accelerators.get(), kMainKeyCount);
    ASSERT_EQ(main_keys.size(), size_t(kMainKeyCount));
    EXPECT_EQ(main_keys[0].key, 'K');
    // fVirt carries the virtual-key flag plus both modifiers that were checked.
    EXPECT_EQ(main_keys[0].fVirt, kFVirtKey | kFControl | kFShift);
    EXPECT_EQ(main_keys[28].key, 0x7B);
    const std::vector<KeyEntry> view_keys = live(g_shell.view_accelerators.get(), kImageAcceleratorCount);
    ASSERT_EQ(view_keys.size(), size_t(kImageAcceleratorCount));
    // The image windows' table puts the tool entry right after its kViewKeyCount own keys, with
    // the same command as main row 28.
    EXPECT_EQ(view_keys[kViewKeyCount].cmd, main_keys[28].cmd);
    EXPECT_EQ(view_keys[kViewKeyCount].key, 0x7B) << "the image windows take the new tool key";
    EXPECT_EQ(view_keys[kViewKeyCount].fVirt, kFVirtKey | kFShift);

    // The rebuilt menus label the command with its new key.
    const MenuItemLabel* label = menu_label(main_menu_popup(kPopupFile), main_keys[0].cmd);
    // Null means the File popup has no item for the command or the item carries no label data.
    ASSERT_NE(label, nullptr);
    // The label stores the modifier and the key separately, and the menu text joins them.
    EXPECT_EQ(std::u16string(label->modifier) + label->key, u"Ctrl+Shift+K");

    // Closing the program runs the exit pass that writes the tables to the settings file, which is
    // then opened for reading.
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    // Sized for the whole main table in its encoded form, kKeyEntryBytes per entry.
    uint8_t stored[kMainKeyCount * kKeyEntryBytes] = {};
    ASSERT_TRUE(settings_read_blob(file, kMainKeySlot, stored, sizeof(stored)));
    KeyEntry saved[kMainKeyCount];
    // Decodes back into KeyEntry so the stored key and flags can be compared like the live ones.
    decode_key_entries(stored, kMainKeyCount, saved);
    EXPECT_EQ(saved[0].key, 'K');
    EXPECT_EQ(saved[0].fVirt, kFVirtKey | kFControl | kFShift);
    settings_close_read(file);
}

TEST_F(KeyDialogTest, ImageWindowKeysChangeOnlyOnApplyAndAResetAnsweredNoChangesNothing) {
    SettingsFileBuilder settings;
    start(settings);
    HACCEL main_before = nullptr;
    std::vector<KeyEntry> view_before;
    HWND options = nullptr;
    HWND keys = nullptr;
    // Builds the five steps of one visit to the image windows' key dialog; only the button that
    // ends the options dialog differs. finish is copied because the parameter is gone once
    // edit_view_key returns, while the steps run later inside run.
    const auto edit_view_key = [&](int finish) {
        return std::vector<std::function<bool()>>{
            [&] {
                options = find_window(kOptions);
                if (!options) return false;
                // 3634 opens the key customisation for the image windows' table.
                click(options_page(options, 3634), 3634);
                return true;
            },
            [&] {
                keys = find_window(kKeys);
                if (!keys) return false;
                // Row 5 gets a plain Q with no modifier.
                bind(keys, 5, 'Q', false, false);
                return true;
            },
            [&] {
                click(keys, 5733);
                return true;
            },
            [&, finish] {
                if (find_window(kKeys)) return false;
                click(options, finish);
                return true;
            },
            [&] { return find_window(kOptions) == nullptr; },
        };
    };
    main_before = g_shell.main_accelerators.get();
    // The first pass ends with IDCANCEL, so the edit made in the key dialog must not reach the
    // live table.
    ASSERT_TRUE(run(kCommandOptions, edit_view_key(IDCANCEL)));
    // The image-window group is loaded by the command, so the table exists now.
    view_before = live(g_shell.view_accelerators.get(), kImageAcceleratorCount);
    // The table exists after the first pass, so its full count is expected.
    ASSERT_EQ(view_before.size(), size_t(kImageAcceleratorCount));
    EXPECT_NE(view_before[5].key, 'Q') << "cancel leaves the live keys";

    // The same edit, this time ended with OK.
    ASSERT_TRUE(run(kCommandOptions, edit_view_key(IDOK)));
    const std::vector<KeyEntry> view_after = live(g_shell.view_accelerators.get(), kImageAcceleratorCount);
    ASSERT_EQ(view_after.size(), size_t(kImageAcceleratorCount));
    EXPECT_EQ(view_after[5].key, 'Q');
    EXPECT_EQ(view_after[5].fVirt, kFVirtKey);
    // Only the image windows' table was edited, so the main table keeps its handle.
    EXPECT_EQ(g_shell.main_accelerators.get(), main_before) << "the main table is not rebuilt";

    // "初期化" answered No, then OK: nothing was edited, so no table is rebuilt.
    HACCEL view_table = g_shell.view_accelerators.get();
    // The reset question is answered No.
    g_box_answer = IDNO;
    g_boxes.clear();
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             options = find_window(kOptions);
                                             if (!options) return false;
                                             click(options_page(options, 3634), 3634);
                                             return true;
                                         },
                                         [&] {
                                             keys = find_window(kKeys);
                                             if (!keys) return false;
                                             // 5732 is "初期化", which asks the reset question.
                                             click(keys, 5732);
                                             return true;
                                         },
                                         [&] {
                                             // Closes the key dialog with nothing edited.
                                             click(keys, 5733);
                                             return true;
                                         },
                                         [&] {
                                             if (find_window(kKeys)) return false;
                                             click(options, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    // The single box is the reset question that was answered No.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, L"初期化");
    EXPECT_EQ(g_shell.view_accelerators.get(), view_table);
    EXPECT_EQ(g_shell.main_accelerators.get(), main_before);
    // Only the first kViewKeyCount entries are copied, which is enough to see that row 5 still
    // holds the Q from the earlier OK.
    EXPECT_EQ(live(g_shell.view_accelerators.get(), kViewKeyCount)[5].key, 'Q');
}

TEST_F(KeyDialogTest, ClearedKeyShowsEmptyAndMissingChoicesAreRefused) {
    SettingsFileBuilder settings;
    start(settings);
    HWND options = nullptr;
    HWND keys = nullptr;
    std::wstring cleared_text = L"?";
    // The boxes are copied before the dialogs close, then checked after run returns.
    std::vector<Box> refusals;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             options = find_window(kOptions);
                                             if (!options) return false;
                                             click(options_page(options, 3633), 3633);
                                             return true;
                                         },
                                         [&] {
                                             keys = find_window(kKeys);
                                             if (!keys) return false;
                                             g_boxes.clear();
                                             click(keys, 5730);  // no row selected
                                             return true;
                                         },
                                         [&] {
                                             select_row(GetDlgItem(keys, 5750), 3);
                                             // -1 removes the key list's selection, so "設定" has a
                                             // row but no key.
                                             SendDlgItemMessageW(keys, 5721, LB_SETCURSEL,
                                                                 static_cast<WPARAM>(-1), 0);
                                             click(keys, 5730);  // no key selected
                                             return true;
                                         },
                                         [&] {
                                             // 5731 clears the key of the selected row 3 without
                                             // raising a box.
                                             click(keys, 5731);
                                             return true;
                                         },
                                         [&] {
                                             // Two boxes by now, one per missing choice; clearing
                                             // the key added none.
                                             refusals = g_boxes;
                                             cleared_text = list_text(GetDlgItem(keys, 5750), 3, 1);
                                             // IDCANCEL closes the key dialog.
                                             click(keys, IDCANCEL);
                                             return true;
                                         },
                                         [&] {
                                             if (find_window(kKeys)) return false;
                                             click(options, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    // The first box names the missing command and the second the missing key; both come from the
    // "設定" presses.
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].caption, L"未選択");
    EXPECT_EQ(refusals[0].text, L"コマンドが選択されていません。");
    EXPECT_EQ(refusals[1].text, L"キーが選択されていません。");
    EXPECT_EQ(cleared_text, L"");
    const std::vector<KeyEntry> main_keys = live(g_shell.main_accelerators.get(), kMainKeyCount);
    ASSERT_EQ(main_keys.size(), size_t(kMainKeyCount));
    EXPECT_EQ(main_keys[3].key, 0);
}

struct ListedRow {
    int row;
    const wchar_t* command;
    const wchar_t* key;
};

TEST_F(KeyDialogTest, EachTableListsItsCommandsWithTheirKeysBesideTheNinetyChoosableKeys) {
    SettingsFileBuilder settings;
    start(settings);
    // rows starts at -1, so a dialog that was never read fails the count assertions.
    struct Shown {
        int rows = -1;
        std::vector<std::wstring> commands;
        std::vector<std::wstring> keys;
        std::wstring headers[2];
        int widths[2] = {};
        std::vector<std::wstring> choices;
    } shown[2];
    // Sample rows with their expected command and key texts; an empty key text marks a command
    // with no key.
    const ListedRow main_rows[] = {{0, L"ファイル - コメント表示/編集", L""},
                                   {1, L"ファイル - ファイル削除", L"Delete"},
                                   {3, L"ファイル - すべて選択", L"Ctrl+A"},
                                   {28, L"ツール - 登録ツール1", L"1"},
                                   {59, L"アクティブウィンドウ切替（2画面表示）", L"A"}};
    // Rows of the image windows' table, read through the same list control.
    const ListedRow view_rows[] = {{0, L"ファイル - ファイルリスト表示", L""},
                                   {7, L"ファイル - 名前を付けて保存", L"Ctrl+S"},
                                   {33, L"ウィンドウ - 閉じる", L"Esc"},
                                   {54, L"編集 - やり直し", L"Ctrl+Shift+Z"},
                                   {89, L"加工 - 絵画調", L""}};
    HWND options = nullptr;
    HWND keys = nullptr;
    // Reads every row's command and key, both headings with their widths, and every entry of the
    // key list box, then calls shoot with the given name.
    const auto read = [&](Shown* into, const char* shot) {
        HWND list = GetDlgItem(keys, 5750);
        into->rows = list_count(list);
        for (int r = 0; r < into->rows; ++r) {
            into->commands.push_back(list_text(list, r, 0));
            into->keys.push_back(list_text(list, r, 1));
        }
        for (int c = 0; c < 2; ++c) into->headers[c] = column_text(list, c, &into->widths[c]);
        HWND box = GetDlgItem(keys, 5721);
        const int n = static_cast<int>(SendMessageW(box, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) into->choices.push_back(list_box_text(box, i));
        shoot(shot);
    };
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             options = find_window(kOptions);
                                             if (!options) return false;
                                             click(options_page(options, 3633), 3633);
                                             return true;
                                         },
                                         [&] {
                                             keys = find_window(kKeys);
                                             if (!keys) return false;
                                             // The main table's dialog is read first and closed
                                             // with 5733.
                                             read(&shown[0], "keys-main");
                                             click(keys, 5733);
                                             return true;
                                         },
                                         [&] {
                                             if (find_window(kKeys)) return false;
                                             // Once the first key dialog has gone, 3634 opens the
                                             // image windows' one.
                                             click(options_page(options, 3634), 3634);
                                             return true;
                                         },
                                         [&] {
                                             keys = find_window(kKeys);
                                             if (!keys) return false;
                                             read(&shown[1], "keys-view");
                                             // Both the key dialog and the options dialog are
                                             // cancelled, so this test changes nothing.
                                             click(keys, IDCANCEL);
                                             return true;
                                         },
                                         [&] {
                                             if (find_window(kKeys)) return false;
                                             click(options, IDCANCEL);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    // The row counts equal the number of entries in each table.
    ASSERT_EQ(shown[0].rows, kMainKeyCount);
    ASSERT_EQ(shown[1].rows, kViewKeyCount);
    for (const ListedRow& r : main_rows) {
        EXPECT_EQ(shown[0].commands[r.row], r.command) << r.row;
        EXPECT_EQ(shown[0].keys[r.row], r.key) << r.row;
    }
    for (const ListedRow& r : view_rows) {
        EXPECT_EQ(shown[1].commands[r.row], r.command) << r.row;
        EXPECT_EQ(shown[1].keys[r.row], r.key) << r.row;
    }
    // Both dialogs share the headings, the column widths and the same list of choosable keys.
    for (const Shown& s : shown) {
        EXPECT_EQ(s.headers[0], L"コマンド");
        EXPECT_EQ(s.widths[0], 211);
        EXPECT_EQ(s.headers[1], L"設定キー");
        EXPECT_EQ(s.widths[1], 80);
        ASSERT_EQ(s.choices.size(), size_t(kKeyChoiceCount));
        // Each choice is labelled as a binding with kFVirtKey alone, that is a key without any
        // modifier prefix.
        for (int i = 0; i < kKeyChoiceCount; ++i)
            EXPECT_EQ(s.choices[static_cast<size_t>(i)],
                      wide(key_binding_label(kFVirtKey, key_choice_code(i))))
                << i;
    }
}

TEST_F(KeyDialogTest, AResetAnsweredYesBringsBackTheDefaultsWhichTheApplyPutsInForce) {
    // A stored main table whose "ファイル - ファイル削除" is on Q.
    KeyEntry stored[kMainKeyCount];
    // The default main table with row 1, "ファイル - ファイル削除", moved to Q.
    fill_default_main_keys(stored);
    stored[1].key = 'Q';
    std::vector<uint8_t> blob(kMainKeyCount * kKeyEntryBytes);
    // Encoded exactly as the main key slot stores it, kKeyEntryBytes per entry.
    encode_key_entries(stored, kMainKeyCount, blob.data());
    SettingsFileBuilder settings;
    settings.data(kMainKeySlot, blob);
    start(settings);
    // Q already live at start shows that the stored table was loaded in place of the defaults.
    ASSERT_EQ(live(g_shell.main_accelerators.get(), kMainKeyCount)[1].key, 'Q');
    const HACCEL before = g_shell.main_accelerators.get();
    HWND options = nullptr;
    HWND keys = nullptr;
    std::wstring before_reset;
    std::wstring after_reset;
    // The reset question is answered Yes.
    g_box_answer = IDYES;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             options = find_window(kOptions);
                                             if (!options) return false;
                                             click(options_page(options, 3633), 3633);
                                             return true;
                                         },
                                         [&] {
                                             keys = find_window(kKeys);
                                             if (!keys) return false;
                                             // Read before the reset: the stored Q.
                                             before_reset = list_text(GetDlgItem(keys, 5750), 1, 1);
                                             click(keys, 5732);
                                             return true;
                                         },
                                         [&] {
                                             // Read after the reset: the default Delete.
                                             after_reset = list_text(GetDlgItem(keys, 5750), 1, 1);
                                             click(keys, 5733);
                                             return true;
                                         },
                                         [&] {
                                             if (find_window(kKeys)) return false;
                                             click(options, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"すべての値を初期設定に戻しますか？");
    EXPECT_EQ(before_reset, L"Q");
    EXPECT_EQ(after_reset, L"Delete");
    EXPECT_NE(g_shell.main_accelerators.get(), before) << "the reset counts as an edit";
    // The live table must match the defaults entry by entry.
    const std::vector<KeyEntry> now = live(g_shell.main_accelerators.get(), kMainKeyCount);
    KeyEntry defaults[kMainKeyCount];
    fill_default_main_keys(defaults);
    ASSERT_EQ(now.size(), size_t(kMainKeyCount));
    for (int i = 0; i < kMainKeyCount; ++i) {
        EXPECT_EQ(now[i].key, defaults[i].key) << i;
        // Only the Ctrl and Shift bits of fVirt are compared, not the whole flags value.
        EXPECT_EQ(now[i].fVirt & (kFControl | kFShift), defaults[i].fVirt & (kFControl | kFShift)) << i;
    }
    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    uint8_t saved_bytes[kMainKeyCount * kKeyEntryBytes] = {};
    ASSERT_TRUE(settings_read_blob(file, kMainKeySlot, saved_bytes, sizeof(saved_bytes)));
    KeyEntry saved[kMainKeyCount];
    decode_key_entries(saved_bytes, kMainKeyCount, saved);
    // The exit pass writes the reset table, so the file holds VK_DELETE again.
    EXPECT_EQ(saved[1].key, VK_DELETE);
    settings_close_read(file);
}

// Keys bound in the dialog and applied work at once: in the single view that is open meanwhile
// (its bar tip and its table) and on the main window's keys, with the main menu and the toolbar
// tip showing them.
TEST_F(KeyDialogTest, NewKeysWorkAtOnceInTheOpenSingleViewAndInTheMainWindow) {
    // Copies the current entry points, adds the single view's, and installs the table before the
    // program starts.
    ShellEntryPoints table = shell_entry_points();
    fill_single_view_entry_points(&table);
    install_shell_entry_points(table);
    SettingsFileBuilder settings;
    settings.integer(43, 0);  // no mouse help when the single view opens
    start(settings);
    // Two rows of pixel bytes passed to small_bmp for one.bmp.
    const uint8_t pixels[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
    show_folder_marked({L"one.bmp"}, small_bmp(pixels));
    command(kCommandSingleViewWindow);
    // Waits for the single view window to exist before searching its thread for the bar.
    ASSERT_TRUE(running_app::pump_until([] { return current_single_view() != nullptr; }));
    HWND view = current_single_view();
    HWND view_bar = single_view_bar(view);
    ASSERT_NE(view_bar, nullptr);
    // Each bar's tooltip control, asked of the toolbar itself.
    HWND view_tips = reinterpret_cast<HWND>(SendMessageW(view_bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(view_tips, nullptr);
    // 8202 is the close command, whose tip carries its key.
    const std::wstring view_tip_before = tooltip_text(view_tips, view_bar, 8202);
    HWND toolbar = main_toolbar_window();
    HWND main_tips = reinterpret_cast<HWND>(SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(main_tips, nullptr);
    // The main toolbar's tip for the captions command, read before any key is bound to it.
    const std::wstring main_tip_before = tooltip_text(main_tips, toolbar, kCommandCaptions);

    HWND options = nullptr;
    HWND keys = nullptr;
    ASSERT_TRUE(run(kCommandOptions, {
                                         [&] {
                                             options = find_window(kOptions);
                                             if (!options) return false;
                                             click(options_page(options, 3634), 3634);
                                             return true;
                                         },
                                         [&] {
                                             keys = find_window(kKeys);
                                             if (!keys) return false;
                                             // Row 33 of the image windows' table gets a plain J.
                                             bind(keys, 33, 'J', false, false);  // "ウィンドウ - 閉じる"
                                             return true;
                                         },
                                         [&] {
                                             click(keys, 5733);
                                             return true;
                                         },
                                         [&] {
                                             if (find_window(kKeys)) return false;
                                             // After the first key dialog closes, the main table's
                                             // dialog is opened within the same options session.
                                             click(options_page(options, 3633), 3633);
                                             return true;
                                         },
                                         [&] {
                                             keys = find_window(kKeys);
                                             if (!keys) return false;
                                             // Row 14 of the main table gets a plain K.
                                             bind(keys, 14, 'K', false, false);  // "表示 - 情報領域表示"
                                             return true;
                                         },
                                         [&] {
                                             click(keys, 5733);
                                             return true;
                                         },
                                         [&] {
                                             if (find_window(kKeys)) return false;
                                             click(options, IDOK);
                                             return true;
                                         },
                                         [&] { return find_window(kOptions) == nullptr; },
                                     }));
    // Neither J nor K clashed with an existing binding, so no box came up.
    EXPECT_TRUE(g_boxes.empty());
    ASSERT_EQ(current_single_view(), view) << "the single view stayed open";

    // What the user reads: the tips of both bars and the menus.
    EXPECT_TRUE(ends_with(view_tip_before, L" (Esc)"))
        << std::string(view_tip_before.begin(), view_tip_before.end());
    // The single view's tip was rebuilt while the view stayed open: " (Esc)" became " (J)".
    const std::wstring view_tip = tooltip_text(view_tips, view_bar, 8202);
    EXPECT_TRUE(ends_with(view_tip, L" (J)")) << std::string(view_tip.begin(), view_tip.end());
    // The image windows' command labels hold the new key for 8202.
    const CommandLabel* view_label = find_command_label(image_command_labels(), 8202);
    ASSERT_NE(view_label, nullptr);
    EXPECT_EQ(std::u16string(view_label->key), u"J");
    // Before the edit the captions command had no " (K)" in its tip.
    EXPECT_EQ(main_tip_before.find(L" (K)"), std::wstring::npos);
    const std::wstring main_tip = tooltip_text(main_tips, toolbar, kCommandCaptions);
    // The tip is the old text with the new key appended in parentheses.
    EXPECT_EQ(main_tip, main_tip_before + L" (K)");
    const MenuItemLabel* main_label = menu_label(main_menu_popup(kPopupView), kCommandCaptions);
    ASSERT_NE(main_label, nullptr);
    EXPECT_EQ(std::u16string(main_label->key), u"K");

    // K on a window of the main program runs the captions command through the main table.
    const int32_t captions = g_shell.main_settings.captions_shown;
    // A plain WM_KEYDOWN for K, with a repeat count of 1 in lParam, posted to the preview window.
    PostMessageW(g_shell.preview_window, WM_KEYDOWN, 'K', 1);
    // The captions command toggles captions_shown, so any change proves that K reached it.
    EXPECT_TRUE(running_app::pump_until([&] { return g_shell.main_settings.captions_shown != captions; }));
    // J closes the single view through the image windows' table.
    PostMessageW(view, WM_KEYDOWN, 'J', 1);
    // Both the window and the image window's run must end, not only the handle being cleared.
    EXPECT_TRUE(
        running_app::pump_until([] { return current_single_view() == nullptr && !image_window_running(); }));
}

}  // namespace
