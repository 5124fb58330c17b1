/*
 * Reads each filter tool's settings from a settings reader through that tool's slot table, and
 * gives the blur strength limit of a mode. Blur alone needs a second step after the slot pass,
 * because its strength's upper limit depends on the mode read in that same pass.
 */
#include "tools/core/filter_settings.h"

#include <algorithm>

int32_t blur_strength_limit(int32_t mode) {
    return mode == kBlurModeGaussian ? kBlurGaussianMax : kBlurBoxMax;
}

void load_unsharp_settings(const SettingsReader& reader, UnsharpSettings* out) {
    load_settings_slots(reader, kUnsharpSlots, out);
}

void load_blur_settings(const SettingsReader& reader, BlurSettings* out) {
    load_settings_slots(reader, kBlurSlots, out);
    // This must come after load_settings_slots, so that the mode is already known. For example, a
    // stored strength of 15 stays 15 in the Gaussian mode, becomes 10 in a box mode, and a
    // negative value becomes 0.
    out->strength = std::clamp(settings_int(reader, kBlurStrengthSlot, out->strength), int32_t{0},
                               blur_strength_limit(out->mode));
}

void load_soft_focus_settings(const SettingsReader& reader, SoftFocusSettings* out) {
    load_settings_slots(reader, kSoftFocusSlots, out);
}

void load_noise_settings(const SettingsReader& reader, NoiseSettings* out) {
    load_settings_slots(reader, kNoiseSlots, out);
}

void load_emboss_settings(const SettingsReader& reader, EmbossSettings* out) {
    load_settings_slots(reader, kEmbossSlots, out);
}

void load_mosaic_settings(const SettingsReader& reader, MosaicSettings* out) {
    load_settings_slots(reader, kMosaicSlots, out);
}

void load_diffuse_settings(const SettingsReader& reader, DiffuseSettings* out) {
    load_settings_slots(reader, kDiffuseSlots, out);
}
