// The effect filter tools' settings slots (328-343) and the limits of every panel field. Each
// slot is clamped to its field's range when read, so a hand-edited or damaged settings file
// can never hand a kernel an argument outside what its tables hold.
#pragma once

#include <cstdint>

#include "shell/core/settings_table.h"

struct UnsharpSettings {
    int32_t strength = 3;
    int32_t range = 20;
};

constexpr int32_t kBlurMode3x3 = 0;
constexpr int32_t kBlurMode5x5 = 1;
constexpr int32_t kBlurModeGaussian = 2;

struct BlurSettings {
    int32_t mode = kBlurMode5x5;
    int32_t strength = 0;  // 0..10, the radius 0..20 in the Gaussian mode
};

struct SoftFocusSettings {
    int32_t strength = 100;
};

struct NoiseSettings {
    int32_t value = 255;
};

struct EmbossSettings {
    int32_t direction = 0;
    int32_t strength = 1;
    int32_t colour = 0;
};

struct MosaicSettings {
    int32_t square = 1;
    int32_t cell_width = 10;
    int32_t cell_height = 10;
    int32_t shift = 0;
    int32_t tile = 0;
};

struct DiffuseSettings {
    int32_t density = 80;
    int32_t range = 20;
};

// Field limits. The blur strength's upper limit follows the mode; the Gaussian radius stays far
// below the kernel's 50.
constexpr int32_t kUnsharpMax = 100;
constexpr int32_t kBlurBoxMax = 10;
constexpr int32_t kBlurGaussianMax = 20;
constexpr int32_t kSoftFocusMax = 200;
constexpr int32_t kNoiseMax = 255;
constexpr int32_t kEmbossStrengthMin = 1;
constexpr int32_t kEmbossStrengthMax = 16;
constexpr int32_t kEmbossDirectionCount = 8;
constexpr int32_t kMosaicCellMin = 2;
constexpr int32_t kMosaicCellMax = 100;
constexpr int32_t kDiffuseMin = 1;
constexpr int32_t kDiffuseMax = 100;

inline constexpr SettingsSlot<UnsharpSettings> kUnsharpSlots[] = {
    {328, &UnsharpSettings::strength, 3, 0, kUnsharpMax},
    {329, &UnsharpSettings::range, 20, 0, kUnsharpMax},
};

constexpr int kBlurStrengthSlot = 331;

// The strength's upper limit follows the mode: load_blur_settings clamps it once the mode is read.
inline constexpr SettingsSlot<BlurSettings> kBlurSlots[] = {
    {330, &BlurSettings::mode, kBlurMode5x5, kBlurMode3x3, kBlurModeGaussian, SlotRule::in_range},
    {kBlurStrengthSlot, &BlurSettings::strength, 0, SlotRule::computed},
};

inline constexpr SettingsSlot<SoftFocusSettings> kSoftFocusSlots[] = {
    {332, &SoftFocusSettings::strength, 100, 0, kSoftFocusMax},
};

inline constexpr SettingsSlot<NoiseSettings> kNoiseSlots[] = {
    {333, &NoiseSettings::value, 255, 0, kNoiseMax},
};

inline constexpr SettingsSlot<EmbossSettings> kEmbossSlots[] = {
    {334, &EmbossSettings::direction, 0, 0, kEmbossDirectionCount - 1, SlotRule::in_range},
    {335, &EmbossSettings::strength, 1, kEmbossStrengthMin, kEmbossStrengthMax},
    {336, &EmbossSettings::colour, 0, SlotRule::flag},
};

inline constexpr SettingsSlot<MosaicSettings> kMosaicSlots[] = {
    {337, &MosaicSettings::square, 1, SlotRule::flag},
    {338, &MosaicSettings::cell_width, 10, kMosaicCellMin, kMosaicCellMax},
    {339, &MosaicSettings::cell_height, 10, kMosaicCellMin, kMosaicCellMax},
    {340, &MosaicSettings::shift, 0, SlotRule::flag},
    {341, &MosaicSettings::tile, 0, SlotRule::flag},
};

inline constexpr SettingsSlot<DiffuseSettings> kDiffuseSlots[] = {
    {342, &DiffuseSettings::density, 80, kDiffuseMin, kDiffuseMax},
    {343, &DiffuseSettings::range, 20, kDiffuseMin, kDiffuseMax},
};

// The blur strength's upper limit in a mode (modes outside 0..2 count as the box modes).
int32_t blur_strength_limit(int32_t mode);

// Each reads its tool's rows from a settings reader; blur's strength is clamped to 0 and the
// limit of the mode read with it.
void load_unsharp_settings(const SettingsReader& reader, UnsharpSettings* out);
void load_blur_settings(const SettingsReader& reader, BlurSettings* out);
void load_soft_focus_settings(const SettingsReader& reader, SoftFocusSettings* out);
void load_noise_settings(const SettingsReader& reader, NoiseSettings* out);
void load_emboss_settings(const SettingsReader& reader, EmbossSettings* out);
void load_mosaic_settings(const SettingsReader& reader, MosaicSettings* out);
void load_diffuse_settings(const SettingsReader& reader, DiffuseSettings* out);
