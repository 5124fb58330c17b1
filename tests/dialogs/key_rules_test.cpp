/*
 * Tests the key-binding rules used by the key settings: the fixed list of offered keys by index,
 * labels built from modifier flags and a key code, the search for a binding already taken in a key
 * table, and the edits that bind or clear an entry. Each test calls the rule functions directly,
 * with small hand-built tables or the default tables.
 */
#include "dialogs/core/key_rules.h"

#include <gtest/gtest.h>

#include <set>

// Every valid index yields a nonzero code with a non-empty label, and no two indices share a code;
// indices outside 0 to 89 yield 0 rather than reading past the list.
TEST(KeyChoices, NinetyDistinctNamedKeysWithoutAlt) {
    std::set<uint16_t> seen;
    for (int i = 0; i < kKeyChoiceCount; ++i) {
        const uint16_t code = key_choice_code(i);
        EXPECT_NE(code, 0) << i;
        EXPECT_FALSE(key_binding_label(kFVirtKey, code).empty()) << i;
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 90u);
    // The list runs from 0x08 to 0x6F, which the label test matches to BackSpace and [Num] /.
    EXPECT_EQ(key_choice_code(0), 0x08);
    EXPECT_EQ(key_choice_code(89), 0x6F);
    EXPECT_EQ(key_choice_code(90), 0);
    EXPECT_EQ(key_choice_code(-1), 0);
}

TEST(KeyChoices, ListedInTheirOrderWithTheirLabels) {
    // Labels are compared exactly in index order, so the trailing space in the numeric pad 0 label
    // is part of the expected text.
    const char16_t* const labels[kKeyChoiceCount] = {
        u"BackSpace", u"Tab",     u"Enter",   u"Esc",      u"Space",   u"PageUp",  u"PageDown", u"End",
        u"Home",      u"←",       u"↑",       u"→",        u"↓",       u"Insert",  u"Delete",   u":",
        u";",         u",",       u"-",       u".",        u"/",       u"@",       u"[",        u"\\",
        u"]",         u"^",       u"_",       u"0",        u"1",       u"2",       u"3",        u"4",
        u"5",         u"6",       u"7",       u"8",        u"9",       u"A",       u"B",        u"C",
        u"D",         u"E",       u"F",       u"G",        u"H",       u"I",       u"J",        u"K",
        u"L",         u"M",       u"N",       u"O",        u"P",       u"Q",       u"R",        u"S",
        u"T",         u"U",       u"V",       u"W",        u"X",       u"Y",       u"Z",        u"F1",
        u"F2",        u"F3",      u"F4",      u"F5",       u"F6",      u"F7",      u"F8",       u"F9",
        u"F10",       u"F11",     u"F12",     u"[Num] 0 ", u"[Num] 1", u"[Num] 2", u"[Num] 3",  u"[Num] 4",
        u"[Num] 5",   u"[Num] 6", u"[Num] 7", u"[Num] 8",  u"[Num] 9", u"[Num] *", u"[Num] +",  u"[Num] -",
        u"[Num] .",   u"[Num] /",
    };
    for (int i = 0; i < kKeyChoiceCount; ++i)
        EXPECT_EQ(key_binding_label(kFVirtKey, key_choice_code(i)), labels[i]) << i;
}

TEST(KeyLabels, ModifierThenKeyAndEmptyWithoutKey) {
    EXPECT_EQ(key_binding_label(kFVirtKey, 'A'), u"A");
    // Modifiers come before the key, joined by '+'.
    EXPECT_EQ(key_binding_label(kFVirtKey | kFControl, 'A'), u"Ctrl+A");
    EXPECT_EQ(key_binding_label(kFVirtKey | kFShift, 0x70), u"Shift+F1");
    // Ctrl is written before Shift whatever order the flags are combined in.
    EXPECT_EQ(key_binding_label(kFVirtKey | kFShift | kFControl, 0x2E), u"Ctrl+Shift+Delete");
    // A key code of 0 gives an empty label even when modifier flags are set.
    EXPECT_EQ(key_binding_label(kFVirtKey | kFControl, 0), u"");
    EXPECT_EQ(key_binding_label(kFVirtKey, 0x60), u"[Num] 0 ");
}

TEST(KeyConflicts, SameKeyAndSameModifierStatesOnly) {
    // Each entry is flags, key code and command; the last entry is a cleared binding.
    KeyEntry table[4] = {{kFVirtKey | kFControl, 'A', 7000},
                         {kFVirtKey, 'A', 7001},
                         {kFVirtKey | kFShift, 0x2E, 7002},
                         {kFVirtKey, 0, 7003}};
    // A match needs the same key and the same Ctrl and Shift states, and the index of that entry
    // is returned; -1 means the combination is free.
    EXPECT_EQ(find_key_conflict(table, 4, 'A', true, false), 0);   // Ctrl+A taken
    EXPECT_EQ(find_key_conflict(table, 4, 'A', false, false), 1);  // A taken
    // Ctrl+Shift+A differs from Ctrl+A in its Shift state, so neither entry for A matches.
    EXPECT_EQ(find_key_conflict(table, 4, 'A', true, true), -1);   // Ctrl+Shift+A free
    EXPECT_EQ(find_key_conflict(table, 4, 'A', false, true), -1);
    EXPECT_EQ(find_key_conflict(table, 4, 0x2E, false, true), 2);
    EXPECT_EQ(find_key_conflict(table, 4, 0x2E, false, false), -1);
    EXPECT_EQ(find_key_conflict(table, 4, 'B', false, false), -1);
    // The cleared entry blocks only key 0, which the list never offers.
    EXPECT_EQ(find_key_conflict(table, 4, 0, false, false), 3);
    // The count bounds the search.
    EXPECT_EQ(find_key_conflict(table, 1, 'A', false, false), -1);
}

// For each bound entry, the search over its whole table must return that entry's own index, so no
// earlier entry holds the same key and modifiers.
TEST(KeyConflicts, DefaultTablesHoldNoConflictsAmongTheirBoundKeys) {
    KeyEntry main_keys[kMainKeyCount];
    fill_default_main_keys(main_keys);
    KeyEntry view_keys[kViewKeyCount];
    fill_default_view_keys(view_keys);
    for (const auto& [entries, count] : {std::pair<KeyEntry*, int>{main_keys, kMainKeyCount},
                                         std::pair<KeyEntry*, int>{view_keys, kViewKeyCount}}) {
        for (int i = 0; i < count; ++i) {
            const KeyEntry& e = entries[i];
            // Cleared entries all share key 0 and would match one another, so they are skipped.
            if (e.key == 0) continue;
            EXPECT_EQ(find_key_conflict(entries, count, e.key, (e.fVirt & kFControl) != 0,
                                        (e.fVirt & kFShift) != 0),
                      i)
                << count << " entry " << i;
        }
    }
}

// Binding replaces both modifier states: the starting Ctrl is dropped when only Shift is asked
// for, while the command is kept.
TEST(KeyEdits, BindSetsVirtKeyAndModifiersAndClearDropsBoth) {
    const KeyEntry start{kFVirtKey | kFControl, 'P', 7050};
    const KeyEntry shifted = bound_key(start, 'Q', false, true);
    EXPECT_EQ(shifted.fVirt, kFVirtKey | kFShift);
    EXPECT_EQ(shifted.key, 'Q');
    EXPECT_EQ(shifted.cmd, 7050);
    const KeyEntry both = bound_key(start, 0x70, true, true);
    EXPECT_EQ(both.fVirt, kFVirtKey | kFShift | kFControl);
    // Clearing keeps only the virtual-key flag and the command, so its label is empty.
    const KeyEntry cleared = cleared_key(both);
    EXPECT_EQ(cleared.fVirt, kFVirtKey);
    EXPECT_EQ(cleared.key, 0);
    EXPECT_EQ(cleared.cmd, 7050);
    EXPECT_EQ(key_binding_label(cleared.fVirt, cleared.key), u"");
}
