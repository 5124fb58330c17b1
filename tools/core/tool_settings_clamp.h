// The documented rule of every tool settings slot (296-397), applied on top of whatever table a
// tool reads its slots with. A settings file written by an older or damaged program may hold
// any integer in any slot; what a tool reads must still be safe to index a table with, divide
// by or build a panel from, so each number is held to the range its tool offers before the
// tool sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/core/settings_table.h"

constexpr int kFirstToolSlot = 296;
constexpr int kLastToolSlot = 397;

struct ToolSlotLimit {
    int16_t slot;
    SlotRule rule;
    int32_t fallback;
    int32_t low;
    int32_t high;
};

// The rule of a tool's number slot; null for slots outside 296-397, for the text slots
// (368-370) and for 382-385, which belong to the options.
const ToolSlotLimit* tool_slot_limit(int slot);
// Every documented row, in slot order.
const ToolSlotLimit* tool_slot_limits(size_t* count);

// `value` held to the slot's rule (a value the rule refuses gives the slot's default); values
// of slots without a rule pass unchanged.
int32_t clamp_tool_slot(int slot, int32_t value);

// The tool's own table read as usual, then every number row held to its slot's rule, so a
// row whose own limits are looser than the documented ones cannot let a damaged value in.
template <typename S>
void load_tool_settings_slots(const SettingsReader& reader, const SettingsSlot<S>* table, size_t rows,
                              S* out) {
    load_settings_slots(reader, table, rows, out);
    for (size_t i = 0; i < rows; ++i)
        if (table[i].number) table[i].number(*out) = clamp_tool_slot(table[i].slot, table[i].number(*out));
}

template <typename S, size_t N>
void load_tool_settings_slots(const SettingsReader& reader, const SettingsSlot<S> (&table)[N], S* out) {
    load_tool_settings_slots(reader, table, N, out);
}

// Reads the rows from the settings file at `path`, closing it at once (defaults without a
// readable file). False when the file exists but could not be read.
template <typename S, size_t N>
bool load_tool_settings_file(const std::u16string& path, const SettingsSlot<S> (&table)[N], S* out) {
    SettingsReader reader = settings_open_read(path);
    load_tool_settings_slots(reader, table, N, out);
    const bool read = settings_file_was_read(reader);
    settings_close_read(reader);
    return read;
}
