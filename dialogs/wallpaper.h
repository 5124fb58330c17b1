// The desktop wallpaper from the active view's one marked image: the layout dialog (5600), the
// registry values and the 24-bit BMP file the desktop shows.
#pragma once

#include <windows.h>

void set_wallpaper_from_selection();
INT_PTR CALLBACK wallpaper_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// Tells Windows to show the file; tests replace it so that the machine's desktop is left alone.
using DesktopWallpaperSetter = bool (*)(const wchar_t* path);
DesktopWallpaperSetter set_desktop_wallpaper_setter(DesktopWallpaperSetter setter);
