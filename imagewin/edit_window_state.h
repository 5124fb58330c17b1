// What every part of the image windows may ask of them without calling into another part: the
// edit window's modal loops, the open tool and the tools' table, what the command-state table
// reads, the rebar, and whether a command's dialogs and tools are there. Below it lie only the
// window record and the image state, so any part may include this and none of it calls back up.
#pragma once

#include <windows.h>

#include <cstdint>

#include "imagewin/core/edit_window_rules.h"
#include "imagewin/edit_tool_types.h"

// While one is alive a close of the edit window waits: the loop still uses what closing frees.
class EditModalScope {
public:
    EditModalScope();
    ~EditModalScope();
    EditModalScope(const EditModalScope&) = delete;
    EditModalScope& operator=(const EditModalScope&) = delete;
};
// Whether a modal loop of the edit window runs now.
bool edit_window_modal();

// The kind of the open tool; 0 when none is.
int32_t open_edit_tool_kind();
// The open tool draws a rectangle over the view: what would move the view under it is refused
// (maximising, the pane modes, dragging a band).
bool edit_tool_holds_view();

// The rows of the registered tools; the row of a registered kind, or null; the open tool's.
// The table is filled through tool_host.h where the program is put together.
const EditToolRows& edit_tool_rows();
const EditToolRow* edit_tool_row(int32_t kind);
const EditToolRow* open_edit_tool_row();
// The operations of an available kind, or null; the routine of a one-shot command, or null.
const EditToolOps* edit_tool_ops(int32_t kind);
EditOneShotRoutine edit_one_shot(int32_t command);
// The registered kinds and the one-shot commands without operations, as EditCommandContext
// takes them.
uint32_t missing_edit_tool_kinds();
uint32_t missing_edit_one_shots();

// What the command-state table needs to know of the edit window now.
EditCommandContext current_edit_command_context();

// The procedure the program's table (shell/entry_points.h) gives image-window dialog
// `dialog_id` (5200, 5300, 5400, 5900, 6400); null for an empty entry.
DLGPROC image_dialog_procedure(int32_t dialog_id);
// Whether the entries of the program's table that image-window command `id` needs are filled for
// the current image; the menus and bars grey the commands that are not, and the dispatchers do
// nothing for them.
bool image_command_available(int32_t id);

// The edit window's rebar, or null.
HWND edit_window_rebar();
