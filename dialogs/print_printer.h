// The printer selection that thumbnail printing and image printing share for the run of the
// program (never saved): the DEVMODE and DEVNAMES of the last printer used and the user's page
// margins. The two dialogs can be open at once on different threads (the main window's and the
// image window's), so the selection is behind a small lock of its own; the common dialogs get
// copies of the kept handles and never run with the lock held.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "dialogs/core/print_layout.h"

PrinterMetrics read_printer_metrics(HDC dc);
PrinterMetricsMm read_printer_metrics_mm(HDC dc);

// A DC of the kept printer, or, when none is kept yet, of the default printer, whose handles
// are then kept. With `set_margins` (thumbnail printing) the user's margins, while nothing has
// set them yet, become this printer's minimum margins, also when image printing fetched the
// printer first. Null when there is no printer.
HDC create_kept_printer_dc(bool set_margins);
bool printer_kept();

PrintMargins user_print_margins();
void set_user_print_margins(const PrintMargins& margins);

// Copies of the kept handles for a common dialog (null when none are kept); the dialog's
// result goes back through keep_printer_handles, or the copies are freed on cancel.
void copy_kept_printer_handles(HGLOBAL* devmode, HGLOBAL* devnames);
void keep_printer_handles(HGLOBAL devmode, HGLOBAL devnames);
void free_printer_handle_copies(HGLOBAL devmode, HGLOBAL devnames);

// The print dialog of a print job, started from the kept printer, with pages 1 to `max_page`
// and `flags` beside the ones every job asks for; the printer chosen is kept. kChosen leaves
// the printer's DC in dialog->hDC for the caller to delete; a printer that cannot stretch
// device-independent bitmaps cannot print the programs' images, and its DC is deleted.
enum class PrinterChoice { kCancelled, kCannotPrint, kChosen };
PrinterChoice choose_printer(HWND owner, DWORD flags, WORD max_page, PRINTDLGW* dialog);

// The preview's 400 x 400 square: the page in the window colour, the bands beside it in the
// button face colour; all button face for an empty frame.
void paint_page_frame(HDC dc, const PageFrame& frame);

// At the program's exit: the handles freed, the margins forgotten.
void free_printer_setup_handles();

// The common dialogs of printing, replaceable so that tests can answer them (null restores the
// system's).
using PrintDialogRunner = BOOL (*)(PRINTDLGW* dialog);
using PageSetupRunner = BOOL (*)(PAGESETUPDLGW* dialog);
BOOL run_print_dialog(PRINTDLGW* dialog);
BOOL run_page_setup_dialog(PAGESETUPDLGW* dialog);
PrintDialogRunner set_print_dialog_runner(PrintDialogRunner runner);
PageSetupRunner set_page_setup_runner(PageSetupRunner runner);
