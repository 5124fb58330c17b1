/*
 * Guards the shared printer selection with SelectionLock and wraps the common print dialogs around
 * it. A common dialog gets copies from copy_kept_printer_handles and runs with no lock held. Its
 * result goes to keep_printer_handles, which takes ownership and frees the replaced handles, and
 * on cancel the copies are freed instead. create_kept_printer_dc falls back to the default printer
 * when nothing is kept, and it alone seeds the margins. Dialog calls go through run_print_dialog
 * and run_page_setup_dialog, so a runner set by tests can answer them.
 */
#include "dialogs/print_printer.h"

#include <cstring>
#include <string>

namespace {

// Never held while a dialog runs, nor together with the process-wide lock.
class SelectionLock {
public:
    SelectionLock() { EnterCriticalSection(section()); }
    ~SelectionLock() { LeaveCriticalSection(section()); }
    SelectionLock(const SelectionLock&) = delete;
    SelectionLock& operator=(const SelectionLock&) = delete;

private:
    // The critical section is a function-local static, built once on first use by any thread.
    static CRITICAL_SECTION* section() {
        static CRITICAL_SECTION s = [] {
            CRITICAL_SECTION c;
            InitializeCriticalSection(&c);
            return c;
        }();
        return &s;
    }
};

// devmode and devnames are global memory handles owned here; keep_printer_handles frees a handle
// when it is replaced.
struct PrinterSelection {
    HGLOBAL devmode = nullptr;
    HGLOBAL devnames = nullptr;
    PrintMargins margins;
    // The margins start from the first printer measured for thumbnail printing, whichever
    // dialog fetched the default printer first.
    bool margins_set = false;
};

PrinterSelection g_selection;
PrintDialogRunner g_print_runner = nullptr;
PageSetupRunner g_page_setup_runner = nullptr;

// Duplicates a global memory block byte for byte into a new movable block. Null for a null or
// zero-sized source, a failed allocation or a failed lock, and the half-made copy is freed in the
// last case.
HGLOBAL copy_global(HGLOBAL source) {
    if (!source) return nullptr;
    const SIZE_T size = GlobalSize(source);
    if (size == 0) return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    const void* from = GlobalLock(source);
    void* to = GlobalLock(copy);
    if (from && to) std::memcpy(to, from, size);
    if (to) GlobalUnlock(copy);
    if (from) GlobalUnlock(source);
    if (!from || !to) {
        GlobalFree(copy);
        return nullptr;
    }
    return copy;
}

// The driver named by the kept DEVNAMES: "WINSPOOL" serves on Windows, but some systems find a
// printer's driver only under its own name.
HDC dc_from_devmode(HGLOBAL devmode, HGLOBAL devnames) {
    DEVMODEW* mode = static_cast<DEVMODEW*>(GlobalLock(devmode));
    if (!mode) return nullptr;
    // Starts from WINSPOOL and the DEVMODE's device name; a DEVNAMES entry replaces either only
    // when its offset is nonzero and its string non-empty. The offsets count wide characters from
    // the start of the block, hence base as wchar_t.
    std::wstring driver = L"WINSPOOL";
    std::wstring device = mode->dmDeviceName;
    if (const auto* names = static_cast<const DEVNAMES*>(devnames ? GlobalLock(devnames) : nullptr)) {
        const auto* base = reinterpret_cast<const wchar_t*>(names);
        if (names->wDriverOffset && base[names->wDriverOffset]) driver = base + names->wDriverOffset;
        if (names->wDeviceOffset && base[names->wDeviceOffset]) device = base + names->wDeviceOffset;
        GlobalUnlock(devnames);
    }
    HDC dc = CreateDCW(driver.c_str(), device.c_str(), nullptr, mode);
    // A driver named by DEVNAMES that yields no DC is retried once under WINSPOOL with the same
    // device and mode.
    if (!dc && driver != L"WINSPOOL") dc = CreateDCW(L"WINSPOOL", device.c_str(), nullptr, mode);
    // The DEVMODE stays locked until CreateDCW has read it.
    GlobalUnlock(devmode);
    return dc;
}

}  // namespace

// All values are in printer device units: the printable area, the whole sheet, the printable
// area's offset from the sheet's edge and the dots per inch.
PrinterMetrics read_printer_metrics(HDC dc) {
    PrinterMetrics m;
    m.printable_width = GetDeviceCaps(dc, HORZRES);
    m.printable_height = GetDeviceCaps(dc, VERTRES);
    m.paper_width = GetDeviceCaps(dc, PHYSICALWIDTH);
    m.paper_height = GetDeviceCaps(dc, PHYSICALHEIGHT);
    m.offset_x = GetDeviceCaps(dc, PHYSICALOFFSETX);
    m.offset_y = GetDeviceCaps(dc, PHYSICALOFFSETY);
    m.dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
    m.dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
    return m;
}

PrinterMetricsMm read_printer_metrics_mm(HDC dc) {
    return printer_metrics_mm(read_printer_metrics(dc));
}

namespace {

// A kept printer gives its DC from copies of its handles, freed once the DC exists. Otherwise
// PD_RETURNDEFAULT fetches the default printer without showing a dialog, and its handles are kept
// so the next call finds them.
HDC fetch_printer_dc() {
    HGLOBAL devmode = nullptr;
    HGLOBAL devnames = nullptr;
    copy_kept_printer_handles(&devmode, &devnames);
    if (devmode) {
        HDC dc = dc_from_devmode(devmode, devnames);
        free_printer_handle_copies(devmode, devnames);
        return dc;
    }
    // devnames may be a non-null copy even when devmode is null, so both are freed here.
    free_printer_handle_copies(devmode, devnames);
    PRINTDLGW pd = {};
    pd.lStructSize = sizeof(pd);
    pd.Flags = PD_RETURNDC | PD_RETURNDEFAULT;
    // On failure whatever handles the dialog returned are freed and any DC is deleted, so nothing
    // leaks and null is returned.
    if (!run_print_dialog(&pd) || !pd.hDC) {
        free_printer_handle_copies(pd.hDevMode, pd.hDevNames);
        if (pd.hDC) DeleteDC(pd.hDC);
        return nullptr;
    }
    keep_printer_handles(pd.hDevMode, pd.hDevNames);
    return pd.hDC;
}

}  // namespace

// The caller owns the returned DC. The minimum margins are measured before the lock is taken, and
// they are stored only while nothing has set the margins, so the first thumbnail print's printer
// wins and later calls leave them alone.
HDC create_kept_printer_dc(bool set_margins) {
    HDC dc = fetch_printer_dc();
    if (!dc || !set_margins) return dc;
    const PrintMargins minimum = minimum_margins(read_printer_metrics(dc));
    SelectionLock lock;
    if (!g_selection.margins_set) {
        g_selection.margins = minimum;
        g_selection.margins_set = true;
    }
    return dc;
}

bool printer_kept() {
    SelectionLock lock;
    return g_selection.devmode != nullptr;
}

// Before anything sets them, this is a default-constructed PrintMargins.
PrintMargins user_print_margins() {
    SelectionLock lock;
    return g_selection.margins;
}

void set_user_print_margins(const PrintMargins& margins) {
    SelectionLock lock;
    g_selection.margins = margins;
    // Marking the margins set keeps create_kept_printer_dc from overwriting the user's choice
    // later.
    g_selection.margins_set = true;
}

// The caller owns both copies; either comes back null on its own when that handle is not kept or
// cannot be copied.
void copy_kept_printer_handles(HGLOBAL* devmode, HGLOBAL* devnames) {
    SelectionLock lock;
    *devmode = copy_global(g_selection.devmode);
    *devnames = copy_global(g_selection.devnames);
}

// Takes ownership of both handles, and nulls clear the selection. The old handles are freed after
// the lock is left, and not at all when the same handle is passed again, which would otherwise
// free the handle just kept.
void keep_printer_handles(HGLOBAL devmode, HGLOBAL devnames) {
    HGLOBAL old_mode = nullptr;
    HGLOBAL old_names = nullptr;
    {
        SelectionLock lock;
        old_mode = g_selection.devmode;
        old_names = g_selection.devnames;
        g_selection.devmode = devmode;
        g_selection.devnames = devnames;
    }
    if (old_mode && old_mode != devmode) GlobalFree(old_mode);
    if (old_names && old_names != devnames) GlobalFree(old_names);
}

void free_printer_handle_copies(HGLOBAL devmode, HGLOBAL devnames) {
    if (devmode) GlobalFree(devmode);
    if (devnames) GlobalFree(devnames);
}

// The dialog opens on copies of the kept printer and offers pages 1 to max_page. PD_RETURNDC is
// forced because the caller needs a DC to test and print on.
PrinterChoice choose_printer(HWND owner, DWORD flags, WORD max_page, PRINTDLGW* dialog) {
    PRINTDLGW& pd = *dialog;
    pd = {};
    pd.lStructSize = sizeof(pd);
    pd.hwndOwner = owner;
    copy_kept_printer_handles(&pd.hDevMode, &pd.hDevNames);
    pd.Flags = PD_USEDEVMODECOPIESANDCOLLATE | PD_RETURNDC | PD_NOSELECTION | flags;
    pd.nMinPage = 1;
    pd.nMaxPage = max_page;
    pd.nFromPage = 1;
    pd.nToPage = 1;
    pd.nCopies = 1;
    if (!run_print_dialog(&pd)) {
        free_printer_handle_copies(pd.hDevMode, pd.hDevNames);
        return PrinterChoice::kCancelled;
    }
    // The chosen printer is kept even when it then proves unable to print.
    keep_printer_handles(pd.hDevMode, pd.hDevNames);
    // Without RC_STRETCHDIB, or with no DC at all, hDC is left null so that the caller never
    // deletes a DC twice.
    if (!pd.hDC || !(GetDeviceCaps(pd.hDC, RASTERCAPS) & RC_STRETCHDIB)) {
        if (pd.hDC) DeleteDC(pd.hDC);
        pd.hDC = nullptr;
        return PrinterChoice::kCannotPrint;
    }
    return PrinterChoice::kChosen;
}

void paint_page_frame(HDC dc, const PageFrame& f) {
    const RECT all = {0, 0, kPreviewSide, kPreviewSide};
    // A scale of zero or below marks an empty frame.
    if (f.scale <= 0) {
        FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    // The two bands beside (portrait) or above and below (landscape) the page.
    const RECT first = f.left > 0 ? RECT{0, 0, f.left, kPreviewSide} : RECT{0, 0, kPreviewSide, f.top};
    const RECT second = f.left > 0 ? RECT{f.right, 0, kPreviewSide, kPreviewSide}
                                   : RECT{0, f.bottom, kPreviewSide, kPreviewSide};
    FillRect(dc, &first, GetSysColorBrush(COLOR_BTNFACE));
    FillRect(dc, &second, GetSysColorBrush(COLOR_BTNFACE));
    const RECT page = {f.left, f.top, f.right, f.bottom};
    FillRect(dc, &page, GetSysColorBrush(COLOR_WINDOW));
}

void free_printer_setup_handles() {
    // keep_printer_handles frees both handles under its own lock. The margins are reset afterwards
    // with margins_set cleared, so the next thumbnail print measures them again.
    keep_printer_handles(nullptr, nullptr);
    SelectionLock lock;
    g_selection.margins = PrintMargins{};
    g_selection.margins_set = false;
}

BOOL run_print_dialog(PRINTDLGW* dialog) {
    return g_print_runner ? g_print_runner(dialog) : PrintDlgW(dialog);
}

BOOL run_page_setup_dialog(PAGESETUPDLGW* dialog) {
    return g_page_setup_runner ? g_page_setup_runner(dialog) : PageSetupDlgW(dialog);
}

// Returns the previous runner so that a test can put it back afterwards; a null runner sends calls
// to PrintDlgW again.
PrintDialogRunner set_print_dialog_runner(PrintDialogRunner runner) {
    const PrintDialogRunner previous = g_print_runner;
    g_print_runner = runner;
    return previous;
}

PageSetupRunner set_page_setup_runner(PageSetupRunner runner) {
    const PageSetupRunner previous = g_page_setup_runner;
    g_page_setup_runner = runner;
    return previous;
}
