// The test bed's printer (Wine's PostScript driver with an A4, 300 dpi PPD whose imageable area
// leaves 18 points on each side) as its DC reports itself. The portable layout tests compute
// from these figures, and a Windows test checks that the printer really reports them.
#pragma once

#include "dialogs/core/print_layout.h"

namespace print_test {

inline PrinterMetrics test_printer_metrics() {
    PrinterMetrics m;
    m.printable_width = 2329;
    m.printable_height = 3358;
    m.paper_width = 2479;
    m.paper_height = 3508;
    m.offset_x = 75;
    m.offset_y = 75;
    m.dpi_x = 300;
    m.dpi_y = 300;
    return m;
}

// The text height (tmHeight) of the 10-point "MS UI Gothic" printer font on that printer.
constexpr int32_t kTestPrinterLineHeight = 40;

}  // namespace print_test
