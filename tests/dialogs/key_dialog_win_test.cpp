// Key customisation reached from the options dialog in the running program: bindings set and
// refused, the accelerator tables of both windows and the menus rebuilt on apply, cancel
// leaving everything as it was, and the tables in the settings file after the exit pass.
#include "dialogs/core/key_rules.h"
#include "shell/core/key_table.h"
#include "shell/core/menu_rules.h"
#include "shell/main_menus.h"
#include "shell/settings_win.h"
#include "tests/dialogs/options_dialog_test_support.h"

namespace {

using namespace options_test;

constexpr wchar_t kOptions[] = L"オプション";
constexpr wchar_t kKeys[] = L"キーカスタマイズ";

int choice_index(uint16_t code) {
    for (int i = 0; i < kKeyChoiceCount; ++i)
        if (key_choice_code(i) == code) return i;
    return -1;
}

// Selects `row`, the key and the modifier boxes, and presses "設定".
void bind(HWND keys, int row, uint16_t code, bool ctrl, bool shift) {
    select_row(GetDlgItem(keys, 5750), row);
    SendDlgItemMessageW(keys, 5721, LB_SETCURSEL, static_cast<WPARAM>(choice_index(code)), 0);
    set_check(keys, 5740, ctrl);
    set_check(keys, 5741, shift);
    click(keys, 5730);
}

std::vector<KeyEntry> live(HACCEL table, int count) {
    std::vector<KeyEntry> entries(static_cast<size_t>(count));
    entries.resize(static_cast<size_t>(copy_accelerators(table, entries.data(), count)));
    return entries;
}

const MenuItemLabel* menu_label(HMENU popup, UINT command) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA;
    if (!GetMenuItemInfoW(popup, command, FALSE, &info)) return nullptr;
    return reinterpret_cast<const MenuItemLabel*>(info.dwItemData);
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
                                             bind(keys, 0, 'K', true, true);
                                             return true;
                                         },
                                         [&] {
                                             row0_after = list_text(GetDlgItem(keys, 5750), 0, 1);
                                             // The external tool 1 (entry 28) reaches the image
                                             // windows' table too.
                                             bind(keys, 28, 0x7B, false, true);
                                             return true;
                                         },
                                         [&] {
                                             g_boxes.clear();
                                             bind(keys, 1, 'K', true, true);
                                             return true;
                                         },
                                         [&] {
                                             boxes_after_refusal = g_boxes.size();
                                             row1_after_refusal = list_text(GetDlgItem(keys, 5750), 1, 1);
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
    EXPECT_EQ(row0_after, L"Ctrl+Shift+K");
    ASSERT_EQ(boxes_after_refusal, 1u);
    EXPECT_EQ(g_boxes[0].caption, L"登録済み");
    EXPECT_EQ(g_boxes[0].text, L"選択されたキーは既に登録済みです。\n別のキーを選択してください。");
    EXPECT_NE(row1_after_refusal, L"Ctrl+Shift+K");

    const std::vector<KeyEntry> main_keys = live(g_shell.main_accelerators.get(), kMainKeyCount);
    ASSERT_EQ(main_keys.size(), size_t(kMainKeyCount));
    EXPECT_EQ(main_keys[0].key, 'K');
    EXPECT_EQ(main_keys[0].fVirt, kFVirtKey | kFControl | kFShift);
    EXPECT_EQ(main_keys[28].key, 0x7B);
    const std::vector<KeyEntry> view_keys = live(g_shell.view_accelerators.get(), kImageAcceleratorCount);
    ASSERT_EQ(view_keys.size(), size_t(kImageAcceleratorCount));
    EXPECT_EQ(view_keys[kViewKeyCount].cmd, main_keys[28].cmd);
    EXPECT_EQ(view_keys[kViewKeyCount].key, 0x7B) << "the image windows take the new tool key";
    EXPECT_EQ(view_keys[kViewKeyCount].fVirt, kFVirtKey | kFShift);

    // The rebuilt menus label the command with its new key.
    const MenuItemLabel* label = menu_label(main_menu_popup(kPopupFile), main_keys[0].cmd);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::u16string(label->modifier) + label->key, u"Ctrl+Shift+K");

    SettingsReader file = close_and_read_settings();
    ASSERT_TRUE(file.ok);
    uint8_t stored[kMainKeyCount * kKeyEntryBytes] = {};
    ASSERT_TRUE(settings_read_blob(file, kMainKeySlot, stored, sizeof(stored)));
    KeyEntry saved[kMainKeyCount];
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
    const auto edit_view_key = [&](int finish) {
        return std::vector<std::function<bool()>>{
            [&] {
                options = find_window(kOptions);
                if (!options) return false;
                click(options_page(options, 3634), 3634);
                return true;
            },
            [&] {
                keys = find_window(kKeys);
                if (!keys) return false;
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
    ASSERT_TRUE(run(kCommandOptions, edit_view_key(IDCANCEL)));
    // The image-window group is loaded by the command, so the table exists now.
    view_before = live(g_shell.view_accelerators.get(), kImageAcceleratorCount);
    ASSERT_EQ(view_before.size(), size_t(kImageAcceleratorCount));
    EXPECT_NE(view_before[5].key, 'Q') << "cancel leaves the live keys";

    ASSERT_TRUE(run(kCommandOptions, edit_view_key(IDOK)));
    const std::vector<KeyEntry> view_after = live(g_shell.view_accelerators.get(), kImageAcceleratorCount);
    ASSERT_EQ(view_after.size(), size_t(kImageAcceleratorCount));
    EXPECT_EQ(view_after[5].key, 'Q');
    EXPECT_EQ(view_after[5].fVirt, kFVirtKey);
    EXPECT_EQ(g_shell.main_accelerators.get(), main_before) << "the main table is not rebuilt";

    // "初期化" answered No, then OK: nothing was edited, so no table is rebuilt.
    HACCEL view_table = g_shell.view_accelerators.get();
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
                                             click(keys, 5732);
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
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, L"初期化");
    EXPECT_EQ(g_shell.view_accelerators.get(), view_table);
    EXPECT_EQ(g_shell.main_accelerators.get(), main_before);
    EXPECT_EQ(live(g_shell.view_accelerators.get(), kViewKeyCount)[5].key, 'Q');
}

TEST_F(KeyDialogTest, ClearedKeyShowsEmptyAndMissingChoicesAreRefused) {
    SettingsFileBuilder settings;
    start(settings);
    HWND options = nullptr;
    HWND keys = nullptr;
    std::wstring cleared_text = L"?";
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
                                             SendDlgItemMessageW(keys, 5721, LB_SETCURSEL,
                                                                 static_cast<WPARAM>(-1), 0);
                                             click(keys, 5730);  // no key selected
                                             return true;
                                         },
                                         [&] {
                                             click(keys, 5731);
                                             return true;
                                         },
                                         [&] {
                                             refusals = g_boxes;
                                             cleared_text = list_text(GetDlgItem(keys, 5750), 3, 1);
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
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].caption, L"未選択");
    EXPECT_EQ(refusals[0].text, L"コマンドが選択されていません。");
    EXPECT_EQ(refusals[1].text, L"キーが選択されていません。");
    EXPECT_EQ(cleared_text, L"");
    const std::vector<KeyEntry> main_keys = live(g_shell.main_accelerators.get(), kMainKeyCount);
    ASSERT_EQ(main_keys.size(), size_t(kMainKeyCount));
    EXPECT_EQ(main_keys[3].key, 0);
}

}  // namespace
