// The program's table with the image windows' entries, as app/ fills it, for tests that run
// the browser with its edit window and single view.
#pragma once

#include <windows.h>

#include "imagewin/edit_state.h"
#include "imagewin/edit_window.h"
#include "imagewin/single_view.h"
#include "shell/entry_points.h"
#include "shell/shell_state.h"

// The image windows' classes get their procedures from the table when the program registers
// them; another test of this run may have registered the names before, so they are dropped
// first, and the edit state starts afresh.
inline ShellEntryPoints image_window_program_table() {
    for (const wchar_t* name : {L"Pexaron_vwin_class", L"Pexaron_vbar_class", L"Pexaron_swin_class",
                                L"Pexaron_sch1_class", L"Pexaron_sch2_class", L"Pexaron_list_class",
                                L"Pexaron_hisw_class", L"Pexaron_navi_class", L"Pexaron_cbox_class"})
        UnregisterClassW(name, g_shell.instance);
    g_edit_state = EditState{};
    ShellEntryPoints table = shell_entry_points();
    fill_image_window_entry_points(&table);
    fill_single_view_entry_points(&table);
    return table;
}
