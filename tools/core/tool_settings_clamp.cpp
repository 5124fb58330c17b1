/*
 * Holds one limit row per numbered tool settings slot in a constant table sorted by slot, and
 * answers lookups and clamps from it. tool_slot_limit first checks the slot against the documented
 * span and then scans the rows in order. clamp_tool_slot hands the found row's rule, fallback and
 * bounds to apply_slot_rule, or returns the value untouched when no row matches. A compile-time
 * check keeps the rows strictly ascending, which rules out duplicate slots and keeps the rows
 * tool_slot_limits returns in slot order.
 */
#include "tools/core/tool_settings_clamp.h"

namespace {

// Colours are stored 0x00BBGGRR.
constexpr int32_t rgb(int32_t r, int32_t g, int32_t b) {
    // Red lands in the low byte and blue in the third, so rgb(96, 160, 255) gives 0xFFA060;
    // nothing masks the arguments, so each must already be 0-255.
    return r | (g << 8) | (b << 16);
}

// The preset dialog's edits take four digits: no preset term is ever above 9999.
constexpr int32_t kTrimPresetMax = 9999;
// Same value as kTrimPresetMax, but only the resize rows use this one, so changing either alters
// only its own tool's preset bounds.
constexpr int32_t kResizePresetMax = 9999;

// Each row reads slot, rule, fallback, low, high, the order ToolSlotLimit declares them in. On
// every clamp, in_range and flag row the fallback lies inside low..high. Slots 368-370 and 382-385
// have no row, so lookups for them end in null and their values pass unchanged.
constexpr ToolSlotLimit kLimits[] = {
    // Selection
    {296, SlotRule::in_range, 0, 0, 2},
    {297, SlotRule::clamp, 4, 0, 4},
    {298, SlotRule::clamp, 24, 3, 128},
    {299, SlotRule::clamp, 50, 0, 255},
    {300, SlotRule::flag, 1, 0, 1},
    {301, SlotRule::clamp, 1, 1, 100},
    // Hue/saturation
    {302, SlotRule::in_range, 2, 0, 2},
    {303, SlotRule::colour, 0xFFFFFF, 0, 0},
    {304, SlotRule::clamp, 50, 0, 150},
    // Colour replace
    {305, SlotRule::colour, rgb(96, 160, 255), 0, 0},
    {306, SlotRule::colour, rgb(255, 0, 128), 0, 0},
    {307, SlotRule::clamp, 75, 0, 150},
    {308, SlotRule::clamp, 100, 0, 255},
    // Posterize, colour filter
    {309, SlotRule::clamp, 5, 2, 32},
    {310, SlotRule::clamp, 100, 0, 255},
    {311, SlotRule::in_range, 0, 0, 4},
    {312, SlotRule::colour, rgb(112, 66, 20), 0, 0},
    {313, SlotRule::colour, rgb(255, 128, 0), 0, 0},
    {314, SlotRule::colour, rgb(255, 255, 128), 0, 0},
    {315, SlotRule::colour, rgb(0, 0, 128), 0, 0},
    {316, SlotRule::colour, rgb(128, 255, 255), 0, 0},
    // Paint
    {317, SlotRule::clamp, 24, 3, 128},
    {318, SlotRule::clamp, 50, 0, 100},
    {319, SlotRule::colour, 0xFFFFFF, 0, 0},
    // Partial correction: a mode outside 0-7 would pick no kernel at all.
    {320, SlotRule::in_range, 2, 0, 7},
    {321, SlotRule::clamp, 24, 3, 128},
    {322, SlotRule::clamp, 20, 1, 100},
    {323, SlotRule::clamp, 20, 1, 100},
    {324, SlotRule::clamp, 50, 1, 100},
    {325, SlotRule::clamp, 50, 1, 100},
    {326, SlotRule::clamp, 100, 1, 100},
    {327, SlotRule::clamp, 100, 1, 100},
    // Unsharp mask, blur, soft focus, noise removal
    {328, SlotRule::clamp, 3, 0, 100},
    {329, SlotRule::clamp, 20, 0, 100},
    {330, SlotRule::in_range, 1, 0, 2},
    {331, SlotRule::clamp, 0, 0, 20},
    {332, SlotRule::clamp, 100, 0, 200},
    {333, SlotRule::clamp, 255, 0, 255},
    // Emboss, mosaic, diffuse
    {334, SlotRule::in_range, 0, 0, 7},
    {335, SlotRule::clamp, 1, 1, 16},
    {336, SlotRule::flag, 0, 0, 1},
    {337, SlotRule::flag, 1, 0, 1},
    {338, SlotRule::clamp, 10, 2, 100},
    {339, SlotRule::clamp, 10, 2, 100},
    {340, SlotRule::flag, 0, 0, 1},
    {341, SlotRule::flag, 0, 0, 1},
    {342, SlotRule::clamp, 80, 1, 100},
    {343, SlotRule::clamp, 20, 1, 100},
    // Trimming presets 1-5 and the chosen ratio
    {344, SlotRule::clamp, 1024, 0, kTrimPresetMax},
    {345, SlotRule::clamp, 768, 0, kTrimPresetMax},
    {346, SlotRule::clamp, 1280, 0, kTrimPresetMax},
    {347, SlotRule::clamp, 1024, 0, kTrimPresetMax},
    {348, SlotRule::clamp, 1440, 0, kTrimPresetMax},
    {349, SlotRule::clamp, 900, 0, kTrimPresetMax},
    {350, SlotRule::clamp, 0, 0, kTrimPresetMax},
    {351, SlotRule::clamp, 0, 0, kTrimPresetMax},
    {352, SlotRule::clamp, 0, 0, kTrimPresetMax},
    {353, SlotRule::clamp, 0, 0, kTrimPresetMax},
    {354, SlotRule::in_range, 0, 0, 8},
    // Resize presets 1-5
    {355, SlotRule::clamp, 1024, 0, kResizePresetMax},
    {356, SlotRule::clamp, 768, 0, kResizePresetMax},
    {357, SlotRule::clamp, 240, 0, kResizePresetMax},
    {358, SlotRule::clamp, 0, 0, kResizePresetMax},
    {359, SlotRule::clamp, 0, 0, kResizePresetMax},
    {360, SlotRule::clamp, 120, 0, kResizePresetMax},
    {361, SlotRule::clamp, 0, 0, kResizePresetMax},
    {362, SlotRule::clamp, 0, 0, kResizePresetMax},
    {363, SlotRule::clamp, 0, 0, kResizePresetMax},
    {364, SlotRule::clamp, 0, 0, kResizePresetMax},
    // Rotation
    {365, SlotRule::flag, 1, 0, 1},
    {366, SlotRule::flag, 0, 0, 1},
    {367, SlotRule::colour, 0xFFFFFF, 0, 0},
    // Text insertion (368-370 are its strings)
    {371, SlotRule::colour, 0xFFFFFF, 0, 0},
    {372, SlotRule::clamp, 70, 0, 100},
    {373, SlotRule::clamp, 36, 6, 720},
    {374, SlotRule::clamp, 400, 400, 700},
    {375, SlotRule::flag, 0, 0, 1},
    {376, SlotRule::in_range, 128, 0, 128},
    {377, SlotRule::clamp, 0, 0, 99},
    {378, SlotRule::flag, 1, 0, 1},
    {379, SlotRule::clamp, 2, 1, 99},
    {380, SlotRule::clamp, 2, 1, 99},
    {381, SlotRule::colour, 0, 0, 0},
    // Trimming presets 6-8
    {386, SlotRule::clamp, 0, 0, kTrimPresetMax},
    {387, SlotRule::clamp, 0, 0, kTrimPresetMax},
    {388, SlotRule::clamp, 0, 0, kTrimPresetMax},
    {389, SlotRule::clamp, 0, 0, kTrimPresetMax},
    {390, SlotRule::clamp, 0, 0, kTrimPresetMax},
    {391, SlotRule::clamp, 0, 0, kTrimPresetMax},
    // Resize presets 6-8
    {392, SlotRule::clamp, 0, 0, kResizePresetMax},
    {393, SlotRule::clamp, 0, 0, kResizePresetMax},
    {394, SlotRule::clamp, 0, 0, kResizePresetMax},
    {395, SlotRule::clamp, 0, 0, kResizePresetMax},
    {396, SlotRule::clamp, 0, 0, kResizePresetMax},
    {397, SlotRule::clamp, 0, 0, kResizePresetMax},
};

// The strict comparison rejects both a row out of order and a repeated slot; with a repeat, the
// in-order lookup would only ever find the first row.
constexpr bool rows_ascend() {
    for (size_t i = 1; i < sizeof kLimits / sizeof kLimits[0]; ++i)
        if (kLimits[i].slot <= kLimits[i - 1].slot) return false;
    return true;
}
// Evaluated at compile time, so a misplaced row stops the build instead of breaking the slot order
// tool_slot_limits promises.
static_assert(rows_ascend(), "tool slot rows are kept in slot order");

}  // namespace

const ToolSlotLimit* tool_slot_limits(size_t* count) {
    // A null count is allowed and simply skipped.
    if (count) *count = sizeof kLimits / sizeof kLimits[0];
    return kLimits;
}

const ToolSlotLimit* tool_slot_limit(int slot) {
    // Slots far outside the table are rejected without a scan; slots inside 296-397 that have no
    // row still fall through the scan to null.
    if (slot < kFirstToolSlot || slot > kLastToolSlot) return nullptr;
    for (const ToolSlotLimit& row : kLimits)
        if (row.slot == slot) return &row;
    return nullptr;
}

int32_t clamp_tool_slot(int slot, int32_t value) {
    const ToolSlotLimit* row = tool_slot_limit(slot);
    // No row means no rule, so a text slot such as 368 keeps whatever value the caller read.
    if (!row) return value;
    // The row supplies rule, fallback and bounds; what each rule does with them is decided by
    // apply_slot_rule.
    return apply_slot_rule(row->rule, true, value, row->fallback, row->low, row->high);
}
