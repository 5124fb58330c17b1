/*
 * Maps the desktop's tile and style values to one of the dialog's three radios and back again;
 * when both values are set, tiling wins over the style.
 */
#include "dialogs/core/wallpaper_rules.h"

namespace {

// A value counts as set unless it is null, empty or begins with '0', so "10" is set and "02" is
// not.
bool is_set(const char16_t* value) {
    return value && value[0] != 0 && value[0] != u'0';
}

}  // namespace

int wallpaper_radio_for(const char16_t* tile_wallpaper, const char16_t* wallpaper_style) {
    if (is_set(tile_wallpaper)) return kWallpaperTileId;
    if (is_set(wallpaper_style)) return kWallpaperStretchId;
    return kWallpaperCentreId;
}

WallpaperValues wallpaper_values_for(int radio_id) {
    switch (radio_id) {
        case kWallpaperStretchId: return {u"0", u"2"};
        case kWallpaperTileId: return {u"1", u"0"};
        default: return {u"0", u"0"};
    }
}
