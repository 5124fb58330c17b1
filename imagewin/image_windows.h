// The image windows' headers in one, for the tests that drive a whole image window and check it
// by its view geometry and titles. Only tests include it: the program's own files include the
// headers they use.
#pragma once

#include <windows.h>

#include <cstdint>

#include "imagewin/edit_bars.h"
#include "imagewin/edit_colour_pick.h"
#include "imagewin/edit_commands.h"
#include "imagewin/edit_image_load.h"
#include "imagewin/edit_panes.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_tool_host.h"
#include "imagewin/edit_view.h"
#include "imagewin/edit_window.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_commands.h"
#include "imagewin/image_file_list.h"
#include "imagewin/image_file_navigation.h"
#include "imagewin/image_view.h"
#include "imagewin/image_window_keys.h"
#include "imagewin/save_dialog.h"
#include "imagewin/save_edit_image.h"
#include "imagewin/single_view.h"
#include "imagewin/single_view_menu.h"
#include "imagewin/tool_host.h"
#include "imagewin/undo_history.h"
#include "imagewin/view_bar.h"
#include "view/core/view_geometry.h"
#include "view/core/view_mapping.h"
#include "view/core/view_titles.h"
#include "view/win/view_windows.h"
