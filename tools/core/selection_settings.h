// The selection tool's settings slots 296-301, read when the tool opens and written back when
// it closes.
#pragma once

#include <cstdint>

#include "shell/core/settings_table.h"

constexpr int32_t kSelectionShapeRectangle = 0;
constexpr int32_t kSelectionShapeEllipse = 1;
constexpr int32_t kSelectionShapeLasso = 2;
constexpr int32_t kSelectionShapeBrush = 3;
constexpr int32_t kSelectionShapeColourRange = 4;

struct SelectionSettings {
    int32_t method = 0;       // 0 new, 1 add, 2 exclude
    int32_t shape = 4;        // kSelectionShape*
    int32_t brush_size = 24;  // diameter 3..128
    int32_t colour_range = 50;
    int32_t contiguous = 1;
    int32_t blur_amount = 1;  // 1..100
};

// A method above 2 falls back to new; every other slot is clamped to its range, since each
// indexes a table or sizes a buffer.
inline constexpr SettingsSlot<SelectionSettings> kSelectionSlots[] = {
    {296, &SelectionSettings::method, 0, 0, 2, SlotRule::in_range},
    {297, &SelectionSettings::shape, 4, 0, 4},
    {298, &SelectionSettings::brush_size, 24, 3, 128},
    {299, &SelectionSettings::colour_range, 50, 0, 255},
    {300, &SelectionSettings::contiguous, 1, SlotRule::flag},
    {301, &SelectionSettings::blur_amount, 1, 1, 100},
};
