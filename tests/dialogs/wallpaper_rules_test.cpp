/*
 * Checks how the desktop's TileWallpaper and WallpaperStyle strings map to the wallpaper dialog's
 * layout radio, in both directions. A stored pair picks a radio, and the pair each radio writes
 * must read back as that same radio.
 */
#include "dialogs/core/wallpaper_rules.h"

#include <gtest/gtest.h>

TEST(WallpaperStyle, RegistryValuesSelectTheRadio) {
    const struct {
        const char16_t* tile;
        const char16_t* style;
        int radio;
    } cases[] = {
        {u"1", u"0", kWallpaperTileId},         {u"1", u"2", kWallpaperTileId},  // tile wins
        {u"0", u"2", kWallpaperStretchId},      {u"0", u"0", kWallpaperCentreId},
        {nullptr, nullptr, kWallpaperCentreId},  // absent values keep the system's centred layout
        {nullptr, u"2", kWallpaperStretchId},   {u"", u"", kWallpaperCentreId},
        {u"0", u"10", kWallpaperStretchId},  // newer styles read by their first character
        {u"0", nullptr, kWallpaperCentreId},
    };
    // Each case passes its pair straight to wallpaper_radio_for, and a null pointer means the
    // registry has no such value at all.
    for (const auto& c : cases) EXPECT_EQ(wallpaper_radio_for(c.tile, c.style), c.radio);
}

TEST(WallpaperStyle, EachRadioStoresValuesThatSelectItAgain) {
    for (int id : {kWallpaperCentreId, kWallpaperStretchId, kWallpaperTileId}) {
        const WallpaperValues v = wallpaper_values_for(id);
        // This is a round trip: whatever pair a radio stores must select that radio again through
        // wallpaper_radio_for.
        EXPECT_EQ(wallpaper_radio_for(v.tile_wallpaper, v.wallpaper_style), id) << id;
    }
    EXPECT_EQ(std::u16string(wallpaper_values_for(kWallpaperStretchId).wallpaper_style), u"2");
    EXPECT_EQ(std::u16string(wallpaper_values_for(kWallpaperTileId).tile_wallpaper), u"1");
}
