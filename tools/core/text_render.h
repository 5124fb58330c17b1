// The text insertion tool's portable part: its settings slots, the coverage and opacity
// tables, the composition of stored glyph coverage into a bottom-up 24-bit canvas (a shadow
// pass, then the text pass, both blended by table), the restore of the last drawing from the
// untouched source, and the rules of the font height, the repaint rectangle and dragging.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/core/settings_table.h"

inline constexpr char16_t kTextDefaultText[] = u"<ここに文字を入力>";
inline constexpr char16_t kTextDefaultFace[] = u"MS UI Gothic";

constexpr int32_t kTextCharsetWestern = 0;
constexpr int32_t kTextCharsetJapanese = 128;
constexpr int32_t kTextMaxChars = 259;
constexpr int32_t kTextFaceChars = 31;

struct TextSettings {
    std::u16string text;
    std::u16string western_face;
    std::u16string japanese_face;
    int32_t colour = 0xFFFFFF;  // COLORREF 0x00BBGGRR
    int32_t opacity = 70;
    int32_t size = 36;
    int32_t weight = 400;
    int32_t italic = 0;
    int32_t charset = kTextCharsetJapanese;
    int32_t spacing = 0;
    int32_t shadow = 1;
    int32_t shadow_dx = 2;
    int32_t shadow_dy = 2;
    int32_t shadow_colour = 0;
};

// The strings take their defaults only when no settings file could be read: a readable file's
// empty slot stays an empty text. The weight and character set are the two values the font
// window offers, whatever number a damaged file holds (see normalise_text_settings).
inline constexpr SettingsSlot<TextSettings> kTextSlots[] = {
    {368, &TextSettings::text, kTextDefaultText, SlotRule::text_unless_read},
    {369, &TextSettings::western_face, kTextDefaultFace, SlotRule::text_unless_read},
    {370, &TextSettings::japanese_face, kTextDefaultFace, SlotRule::text_unless_read},
    {371, &TextSettings::colour, 0xFFFFFF, SlotRule::colour},
    {372, &TextSettings::opacity, 70, 0, 100},
    {373, &TextSettings::size, 36, 6, 720},
    {374, &TextSettings::weight, 400, 400, 700},
    {375, &TextSettings::italic, 0, SlotRule::flag},
    {376, &TextSettings::charset, 128, 0, 128, SlotRule::in_range},
    {377, &TextSettings::spacing, 0, 0, 99},
    {378, &TextSettings::shadow, 1, SlotRule::flag},
    {379, &TextSettings::shadow_dx, 2, 1, 99},
    {380, &TextSettings::shadow_dy, 2, 1, 99},
    {381, &TextSettings::shadow_colour, 0, SlotRule::colour},
};

// Weight 700 or 400, character set 0 or 128; the text and faces cut to what their fields hold.
void normalise_text_settings(TextSettings* settings);

// Field rules of the panel and the font window: size 6..720, spacing 0..99 (100 or more gives
// 99), shadow offsets 1..99, opacity 0..100.
int32_t clamp_text_size(int32_t value);
int32_t clamp_text_spacing(int32_t value);
int32_t clamp_text_shadow_offset(int32_t value);
int32_t clamp_text_opacity(int32_t value);

// lfHeight of the font: -trunc(pixels per inch x points / 72).
int32_t text_font_height(int32_t pixels_per_inch, int32_t points);

// One character's coverage: 8 bits per pixel, values 0..64, rows from the top, each row padded
// to a multiple of 4 bytes.
struct GlyphBitmap {
    uint8_t* coverage = nullptr;
    uint32_t width = 0;  // black box
    uint32_t height = 0;
    int32_t origin_x = 0;  // pen to the left of the black box
    int32_t origin_y = 0;  // baseline up to the top of the black box
    int16_t cell_x = 0;    // pen advance
    int16_t cell_y = 0;
};

// Row bytes of a coverage bitmap, and its size in bytes (0 when it would not fit 32 bits).
uint32_t glyph_coverage_stride(uint32_t width);
uint64_t glyph_coverage_bytes(uint32_t width, uint32_t height);

// Smallest origin x and smallest ascent - origin y over the glyphs, both starting at 720.
struct GlyphSetBounds {
    int32_t leftmost_origin = 720;
    int32_t topmost_offset = 720;
};
GlyphSetBounds glyph_set_bounds(const GlyphBitmap* glyphs, size_t count, int32_t ascent);

// entry i = (i x 255) >> 6, for coverage 0..64.
void build_text_coverage_table(uint8_t* table65);

struct TextStyle {
    uint8_t text_rgb[3] = {255, 255, 255};
    uint8_t shadow_rgb[3] = {0, 0, 0};
    int32_t opacity = 70;  // percent
    int32_t spacing = 0;
    bool shadow = true;
    int32_t shadow_dx = 2;
    int32_t shadow_dy = 2;
    int32_t ascent = 0;
};

// A bottom-up 24-bit canvas of the image's size over the untouched source of the same layout.
struct TextCanvas {
    uint8_t* pixels = nullptr;
    const uint8_t* source = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// What a drawing covered: the position and the exclusive right and bottom extents of every
// glyph box (shadow included), clipped or not.
struct TextDrawing {
    int32_t x = 0;
    int32_t y = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // The smallest left and top of any glyph box: a negative bearing or a glyph taller than the
    // ascent reaches before the position, and the restore must cover that too.
    int32_t left = 0;
    int32_t top = 0;
};

struct TextTables {
    const uint8_t* blend = nullptr;     // BlendTable, t[a][v] at a x 256 + v
    const uint8_t* coverage = nullptr;  // 65 entries
    const uint8_t* percent = nullptr;   // PercentTable, 101 entries
};

// Composes the glyphs at (x, y) (the pen's start and the top of the line's cell) into the
// canvas; glyphs without coverage only advance the pen. The canvas outside the glyph boxes is
// left as it is.
TextDrawing compose_text(const TextCanvas& canvas, const GlyphBitmap* glyphs, size_t count,
                         const TextStyle& style, int32_t x, int32_t y, const TextTables& tables);

// The canvas inside the drawing's boxes, limited to the image, copied back from the source.
void restore_text_area(const TextCanvas& canvas, const TextDrawing& drawing);

// The view rectangle to repaint for image columns x..right and rows y..bottom (inclusive of
// the extents' last pixel), in view pixels, before it is grown by 4.
struct TextViewRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
struct TextViewMapping {
    int32_t src_x = 0, src_y = 0, src_width = 1, src_height = 1;
    int32_t dest_x = 0, dest_y = 0, dest_width = 1, dest_height = 1;
};
TextViewRect text_view_rect(const TextViewMapping& view, int32_t x, int32_t y, int32_t right, int32_t bottom);
// A view point scaled to image units: round(v x source / displayed).
int32_t text_drag_scale(int32_t v, int32_t source_size, int32_t displayed_size);

// The new position after a drag step of (dx, dy): the right extent may reach the image width
// + 1 at most, and the ink may not leave the image to the left or the top.
struct TextDragPosition {
    int32_t x = 0;
    int32_t y = 0;
};
TextDragPosition text_drag_step(const TextDrawing& drawing, int32_t dx, int32_t dy, int32_t image_width,
                                int32_t image_height, const GlyphSetBounds& bounds);
