/*
 * Holds the open options dialog's working copy pointer, null while closed.
 */
#include "dialogs/options_working_copy.h"

namespace {

OptionsWorkingCopy* g_open_copy = nullptr;

}  // namespace

OptionsWorkingCopy* options_working_copy() {
    return g_open_copy;
}

void set_options_working_copy(OptionsWorkingCopy* copy) {
    g_open_copy = copy;
}
