// Entry point of the main program: fills the one table through which the subsystems above the
// shell reach each other, then runs the shell.
#include <windows.h>

#include "dialogs/batch_rename_dialog.h"
#include "dialogs/batch_window.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/exif_dialog.h"
#include "dialogs/image_print.h"
#include "dialogs/options_dialog.h"
#include "dialogs/png_text_dialog.h"
#include "dialogs/print_printer.h"
#include "dialogs/rename_dialog.h"
#include "dialogs/thumbnail_print.h"
#include "imagewin/edit_window.h"
#include "imagewin/single_view.h"
#include "imagewin/tool_host.h"
#include "shell/entry_points.h"
#include "shell/startup.h"
#include "tools/brush_tools.h"
#include "tools/colour_adjust_tools.h"
#include "tools/colour_tools.h"
#include "tools/filter_tools.h"
#include "tools/selection_tools.h"
#include "tools/text_tools.h"
#include "tools/transform_tools.h"

// Builds one ShellEntryPoints value on the stack, partly through the subsystems' fill functions
// and partly by assigning dialog procedures and helpers directly, then has each tool group
// register into one EditToolTable. The finished table goes to install_shell_entry_points, and its
// tool table pointer goes to install_edit_tool_table. Only after both does pexaron_main start, and
// its return value becomes the process exit code.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    ShellEntryPoints table;
    fill_image_window_entry_points(&table);
    fill_single_view_entry_points(&table);
    fill_settings_dialog_entry_points(&table);
    table.image_comment_dialog_proc = image_comment_dialog_proc;
    table.png_text_dialog_proc = png_text_dialog_proc;
    table.exif_dialog_proc = exif_dialog_proc;
    table.comment_create_dialog_proc = comment_create_dialog_proc;
    table.batch_rename_dialog_proc = batch_rename_dialog_proc;
    fill_batch_conversion_entry_points(&table);
    table.comment_dialog_proc = comment_dialog_proc;
    table.rename_dialog_proc = rename_dialog_proc;
    table.format_exif_fields = format_exif_fields;
    table.thumbnail_print_dialog_proc = thumbnail_print_dialog_proc;
    table.image_print_dialog_proc = image_print_dialog_proc;
    table.free_printer_setup_handles = free_printer_setup_handles;
    // The tools' operations and one-shot services; a kind or command left empty stays greyed.
    static EditToolTable tools;
    register_colour_tools(&tools);
    register_filter_tools(&tools);
    register_transform_tools(&tools);
    register_selection_tools(&tools);
    register_colour_adjust_tools(&tools);
    register_text_tools(&tools);
    register_brush_tools(&tools);
    // The table keeps only the address of tools, which stays valid for the whole process because
    // tools is static.
    table.edit_tools = &tools;
    // Every fill call and assignment above comes before this line, so the table installed here
    // holds all of them.
    install_shell_entry_points(table);
    install_edit_tool_table(table.edit_tools);
    return pexaron_main(instance, show);
}
