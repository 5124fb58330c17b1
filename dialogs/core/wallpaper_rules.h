// How the wallpaper dialog's three layouts map to the desktop's two registry values.
#pragma once

// The radios of the dialog: centre, stretch, tile.
constexpr int kWallpaperCentreId = 5610;
constexpr int kWallpaperStretchId = 5611;
constexpr int kWallpaperTileId = 5612;

// A value's first character decides; a value that is absent (null) or empty counts as "0", so
// that a desktop without the values keeps showing the system's own centred layout.
int wallpaper_radio_for(const char16_t* tile_wallpaper, const char16_t* wallpaper_style);

struct WallpaperValues {
    const char16_t* tile_wallpaper;
    const char16_t* wallpaper_style;
};
// The values stored for a radio; any other id stores the centred layout.
WallpaperValues wallpaper_values_for(int radio_id);
