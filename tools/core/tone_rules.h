// The tone tools' values: one signed offset per channel (blue, green, red) within the kind's
// range, neutral when all three are 0.
#pragma once

#include <cstdint>

constexpr int32_t kToneGamma = 0;
constexpr int32_t kToneBrightness = 1;
constexpr int32_t kToneContrast = 2;

struct ToneRange {
    int32_t low;
    int32_t high;
};

// The range of a kind; {0, 0} for any other kind (start refuses it).
ToneRange tone_range(int32_t kind);
bool tone_kind_valid(int32_t kind);

// A typed value held to the kind's range.
int32_t clamp_tone_value(int32_t kind, int32_t value);

// Applying changes nothing: no undo step.
bool tone_values_neutral(const int32_t (&values)[3]);
