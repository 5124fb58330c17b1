// The edit window's bars: the rebar with the tool-tab toolbar, the zoom toolbar (trackbar and
// zoom field) and the save-settings bar, whose band a tool's option toolbar takes while it is
// open (tool_host.h makes that one from the parts below); the zoom and save bars' states and
// the save options their controls set.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

constexpr int kRebarId = 720;
constexpr int kToolTabBarId = 721;
constexpr int kZoomBarId = 722;
constexpr int kOptionBandId = 723;
constexpr int kSaveBarId = 724;
constexpr int kZoomTrackId = 730;
constexpr int kZoomEditId = 731;
constexpr int kZoomUpDownId = 732;
constexpr int kFormatComboId = 740;
constexpr int kBitDepthComboId = 741;
constexpr int kPngLevelId = 742;
constexpr int kPngFilterId = 744;
constexpr int kJpegQualityId = 745;
constexpr int kSizeLimitBoxId = 747;
constexpr int kSizeLimitEditId = 748;
constexpr int kColourBoxId = 751;
constexpr int kGammaEditId = 752;
constexpr int kBarSeparatorId = 9910;

// Builds the rebar and every bar in the frame; the save bar's transparent-colour box takes
// `colour_box_procedure`, the procedure of every colour box of the window.
void create_edit_bars(HWND frame, WNDPROC colour_box_procedure);
// Gives back the subclassed procedures and forgets the bars when the frame closes.
void destroy_edit_bars();
HWND edit_bar_control(int id);

// WM_NOTIFY of the frame for the bars; 0 for any other sender.
LRESULT edit_bars_notify(const NMHDR* header);
// The tool-group button (8400, 8410, 8420, 8440) under a screen point, skipping `except` (-1:
// none); 0 when none.
int32_t tool_group_button_at(POINT screen, int32_t except);
// A save-bar control's WM_COMMAND; false when `id` is not one of them.
bool edit_bars_command(int id, int code);

// The zoom field shows zoom / 100 without acting on its own change.
void show_zoom_in_edit();
void set_zoom_trackbar(int32_t percent);
void on_zoom_trackbar(int code, int position);
void update_size_limit_controls();
void update_view_options_buttons();
// The save bar's buttons and the two combo boxes after a format or option change.
void update_format_list();
void update_bit_depth_list();
void update_save_bar();

// ---- Parts of a bar, for the option bar ----

// A button of a bar: `image` I_IMAGENONE for text and placeholders; a separator's width in
// `width`.
struct EditBarButton {
    int id;
    int image;
    BYTE style;
    int width;
};
// A flat toolbar in the rebar with `count` buttons from bitmap resource `bitmap`, its tips shown
// by the bars' tooltip control.
HWND create_edit_bar_toolbar(int id, int bitmap, int bitmap_images, const EditBarButton* buttons, int count,
                             DWORD extra_style);
// The tips of every bar's buttons (the option bar's too) registered again.
void add_edit_bar_tips();
// The option band (723) takes `window` under `caption`, laid out in it at once.
void set_option_band_child(HWND window, const wchar_t* caption);
// WM_CTLCOLORSTATIC of a bar: the bars' background for a static control.
LRESULT edit_bar_static_colour(WPARAM dc);
