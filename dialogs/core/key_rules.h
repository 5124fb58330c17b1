// The key customisation's rules: the keys a user can choose, the labels of bindings and the
// conflict test.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/key_table.h"

// The 90 keys of the key list, in list order; Alt combinations are never offered.
constexpr int kKeyChoiceCount = 90;
uint16_t key_choice_code(int index);

// Modifier text + key text; the key text alone without a modifier text; empty without a key.
std::u16string key_binding_label(uint8_t fVirt, uint16_t key);

// The first entry bound to `key` with exactly these Ctrl and Shift states, or -1. The entry
// being edited takes part: rebinding a command to the key it already has is a conflict too.
int find_key_conflict(const KeyEntry* entries, int count, uint16_t key, bool ctrl, bool shift);

// The entry as "設定" leaves it.
KeyEntry bound_key(const KeyEntry& entry, uint16_t key, bool ctrl, bool shift);
// The entry as "解除" leaves it: no key, no modifier.
KeyEntry cleared_key(const KeyEntry& entry);
