/*
 * Tests the text the image window shows for commands: names for accelerator modifier flags and
 * virtual keys, and the per-command labels and tooltips built from a key table after stored
 * bindings are merged over the defaults. It also covers the tooltips of the save-option bar
 * buttons, and how the view keys and the main table's tool keys are joined into one accelerator
 * table.
 */
#include "imagewin/core/command_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandLabelsTest, ModifierAndKeyNames) {
    struct Modifier {
        uint8_t fVirt;
        const char16_t* name;
    } modifiers[] = {{1, u""}, {5, u"Shift+"}, {9, u"Ctrl+"}, {13, u"Ctrl+Shift+"},
                     {0, u""}, {17, u""},      {25, u""},     {0x0D | 0x10, u""}};
    // With the accelerator flag bits (1 virtual key, 4 Shift, 8 Ctrl, 16 Alt), these cases give an
    // empty name when the virtual-key bit is missing or when Alt is set.
    for (const Modifier& m : modifiers)
        EXPECT_EQ(std::u16string(modifier_name(m.fVirt)), m.name) << int(m.fVirt);

    struct Key {
        uint16_t vk;
        const char16_t* name;
    } keys[] = {{0x08, u"BackSpace"}, {0x0D, u"Enter"},   {0x21, u"PageUp"},   {0x25, u"←"},
                {0x28, u"↓"},         {0x2E, u"Delete"},  {0x30, u"0"},        {0x39, u"9"},
                {0x41, u"A"},         {0x5A, u"Z"},       {0x60, u"[Num] 0 "}, {0x69, u"[Num] 9"},
                {0x6A, u"[Num] *"},   {0x6B, u"[Num] +"}, {0x6C, u""},         {0x6F, u"[Num] /"},
                {0x70, u"F1"},        {0x7B, u"F12"},     {0x7C, u""},         {0xBA, u":"},
                {0xDC, u"\\"},        {0xE2, u"_"},       {0x00, u""},         {0x2F, u""},
                {0xB3, u""},          {0xFF, u""},        {0x3A, u""},         {0x5B, u""}};
    // Each result is turned into a std::u16string, so it must never be null. Keys with no name,
    // such as 0x6C, 0x7C or media key 0xB3, must come back as empty text.
    for (const Key& k : keys) EXPECT_EQ(std::u16string(key_name(k.vk)), k.name) << k.vk;
}

TEST(CommandLabelsTest, LabelsAndTooltipsFollowTheBinding) {
    KeyEntry entries[kViewKeyCount];
    // The defaults come first. The stored entries are then encoded into their byte layout and
    // merged over them, the way bindings are read back.
    fill_default_view_keys(entries);
    // A stored Alt binding loses its Alt bit on loading; a media key has no name.
    const KeyEntry stored[] = {{static_cast<uint8_t>(kFVirtKey | kFAlt | kFControl), 'Q', 8111},
                               {kFVirtKey, 0xB3, 8112},
                               {static_cast<uint8_t>(kFVirtKey | kFShift), 0x70, 8000}};
    std::vector<uint8_t> bytes(sizeof(stored) / sizeof(stored[0]) * kKeyEntryBytes);
    // Writes the 3 entries, kKeyEntryBytes each, into the buffer sized just above.
    encode_key_entries(stored, 3, bytes.data());
    merge_stored_keys(entries, kViewKeyCount, bytes.data(), 3);

    CommandLabels labels;
    update_command_labels(entries, &labels);
    struct Case {
        uint16_t cmd;
        const char16_t* modifier;
        const char16_t* key;
        const char16_t* tooltip;
    } cases[] = {
        {8111, u"Ctrl+", u"Q", u"画面に合わせて表示 (Ctrl+Q)"},
        {8112, u"", u"", u"等倍表示<100%>"},
        {8000, u"Shift+", u"F1", u"ファイルリスト表示 (Shift+F1)"},
        {8402, u"Ctrl+Shift+", u"Z", u"やり直し (Ctrl+Shift+Z)"},
        {8010, u"", u"←", u"先頭へ (←)"},
        {8150, u"", u"", u"選択領域表示"},
    };
    // A command whose key has no name, like 8112 bound to media key 0xB3, gets empty modifier and
    // key texts and a tooltip without the bracketed key.
    for (const Case& c : cases) {
        const CommandLabel* label = find_command_label(labels, c.cmd);
        ASSERT_NE(label, nullptr) << c.cmd;
        EXPECT_EQ(std::u16string(label->modifier), c.modifier) << c.cmd;
        EXPECT_EQ(std::u16string(label->key), c.key) << c.cmd;
        EXPECT_EQ(command_tooltip(*label), c.tooltip) << c.cmd;
    }

    // Rows are updated in place: a menu item's pointer sees the new key.
    const CommandLabel* row = find_command_label(labels, 8111);
    // Entry 18 is rebound to 0x20 for 8111. After a second update, the address taken above must
    // read Space.
    entries[18] = KeyEntry{kFVirtKey, 0x20, 8111};
    update_command_labels(entries, &labels);
    EXPECT_EQ(find_command_label(labels, 8111), row);
    EXPECT_EQ(std::u16string(row->key), u"Space");
}

TEST(CommandLabelsTest, SaveOptionTooltipsNameTheirOwnButtons) {
    struct Case {
        uint16_t cmd;
        const char16_t* tip;
    } cases[] = {
        {8600, u"誤差拡散(減色用)"}, {8610, u"透過色選択/保存"},        {8620, u"ガンマ補正値保存"},
        {8630, u"インターレース"},   {8631, u"プログレッシブ"},         {8640, u"サンプル比 4:1"},
        {8642, u"サンプル比 1:1"},   {8650, u"すべてのマーカーを破棄"}, {8652, u"すべてのマーカーを保存"},
        {8660, u"対象外領域削除"},   {8670, u"コメント作成/保存"}};
    for (const Case& c : cases) {
        ASSERT_NE(save_option_tooltip(c.cmd), nullptr) << c.cmd;
        EXPECT_EQ(std::u16string(save_option_tooltip(c.cmd)), c.tip) << c.cmd;
    }
    // Every command on the edit save-options bar has a tooltip, while commands such as 8330 and
    // 8000 get null.
    for (uint16_t cmd : kEditSaveOptionCommands) EXPECT_NE(save_option_tooltip(cmd), nullptr) << cmd;
    EXPECT_EQ(save_option_tooltip(8330), nullptr);
    EXPECT_EQ(save_option_tooltip(8000), nullptr);
    // Every other bar button is an image-window command with a text.
    for (uint16_t cmd : kSingleViewBarCommands) EXPECT_NE(command_text(cmd)[0], u'\0') << cmd;
    for (uint16_t cmd : kEditBarCommands) EXPECT_NE(command_text(cmd)[0], u'\0') << cmd;
}

TEST(CommandLabelsTest, ImageAcceleratorsCarryTheToolKeysOfTheMainTable) {
    KeyEntry view[kViewKeyCount];
    KeyEntry main_keys[kMainKeyCount];
    fill_default_view_keys(view);
    fill_default_main_keys(main_keys);
    // Slot 30 of the main table is rebound to Ctrl+T for 7313. It must come out as the third tool
    // key after the view keys, with both its key and its flags.
    main_keys[30] = KeyEntry{static_cast<uint8_t>(kFVirtKey | kFControl), 'T', 7313};
    KeyEntry all[kImageAcceleratorCount];
    compose_image_accelerators(view, main_keys, all);
    // The composed table is the view keys in their own order, followed by eight tool commands
    // numbered 7311 to 7318.
    for (int i = 0; i < kViewKeyCount; ++i) EXPECT_EQ(all[i].cmd, view[i].cmd);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(all[kViewKeyCount + i].cmd, 7311 + i);
    EXPECT_EQ(all[kViewKeyCount + 2].key, 'T');
    EXPECT_EQ(all[kViewKeyCount + 2].fVirt, kFVirtKey | kFControl);
}

}  // namespace
