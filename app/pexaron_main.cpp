// Entry point of the main program: fills the one table through which the subsystems above the
// shell reach each other, then runs the shell.
#include <windows.h>

#include "dialogs/image_print.h"
#include "dialogs/print_printer.h"
#include "dialogs/thumbnail_print.h"
#include "imagewin/edit_window_seam.h"
#include "imagewin/single_view.h"
#include "imagewin/tool_host.h"
#include "shell/entry_points.h"
#include "shell/startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    ShellEntryPoints table;
    fill_image_window_entry_points(&table);
    fill_single_view_entry_points(&table);
    table.thumbnail_print_dialog_proc = thumbnail_print_dialog_proc;
    table.image_print_dialog_proc = image_print_dialog_proc;
    table.free_printer_setup_handles = free_printer_setup_handles;
    // The tools' operations and one-shot services; a kind or command left empty stays greyed.
    static EditToolTable tools;
    table.edit_tools = &tools;
    install_shell_entry_points(table);
    install_edit_tool_table(table.edit_tools);
    return pexaron_main(instance, show);
}
