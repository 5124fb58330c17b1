// What the edit tools, the dialogs and the stand-alone viewer may use of the image windows:
// the state of the one image window, its view geometry and view helpers, the history, the
// boxes, the titles and the key texts, and the edit window's and the single view's own entry
// points. The image windows' own files include the headers they use, never this one.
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
#include "imagewin/image_commands_win.h"
#include "imagewin/image_file_list_win.h"
#include "imagewin/image_file_navigation_win.h"
#include "imagewin/image_view_win.h"
#include "imagewin/image_window_keys.h"
#include "imagewin/save_dialog.h"
#include "imagewin/save_edit_image.h"
#include "imagewin/single_view.h"
#include "imagewin/tool_host.h"
#include "imagewin/undo_history_win.h"
#include "view/core/view_geometry.h"
#include "view/core/view_mapping.h"
#include "view/core/view_titles.h"
#include "view/win/view_windows.h"
