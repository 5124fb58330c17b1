/*
 * Holds the tone tools' kind and per-channel values to their rules: three known kinds, each with a
 * symmetric range, and an all-zero triple counting as no change.
 */
#include "tools/core/tone_rules.h"

bool tone_kind_valid(int32_t kind) {
    return kind == kToneGamma || kind == kToneBrightness || kind == kToneContrast;
}

ToneRange tone_range(int32_t kind) {
    switch (kind) {
        case kToneGamma: return {-100, 100};
        case kToneBrightness: return {-255, 255};
        case kToneContrast: return {-100, 100};
        default: return {0, 0};
    }
}

int32_t clamp_tone_value(int32_t kind, int32_t value) {
    const ToneRange range = tone_range(kind);
    // An unknown kind clamps every value to 0.
    return value < range.low ? range.low : value > range.high ? range.high : value;
}

bool tone_values_neutral(const int32_t (&values)[3]) {
    return values[0] == 0 && values[1] == 0 && values[2] == 0;
}
