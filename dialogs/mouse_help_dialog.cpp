/*
 * Shows the mouse help dialog and edits one setting with it: the checkbox 6701 is the inverse of
 * help_at_start[0]. OK stores the setting and ends with 1; Cancel leaves it and ends with 2.
 */
#include "dialogs/mouse_help_dialog.h"

#include "shell/launch.h"
#include "shell/shell_state.h"

namespace {

constexpr int kNoHelpAtStartId = 6701;

}  // namespace

INT_PTR CALLBACK mouse_help_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    // The reference is taken on every message, so OK writes straight into the shell settings.
    int32_t& help_at_start = g_shell.main_settings.help_at_start[0];
    switch (message) {
        case WM_INITDIALOG:
            CheckDlgButton(dialog, kNoHelpAtStartId, help_at_start ? BST_UNCHECKED : BST_CHECKED);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK) {
                help_at_start = IsDlgButtonChecked(dialog, kNoHelpAtStartId) == BST_CHECKED ? 0 : 1;
                EndDialog(dialog, 1);
            } else if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, 2);
            }
            return TRUE;
        default: return FALSE;
    }
}

void show_main_operations_help(HWND owner) {
    run_modal_dialog(owner, 6700, mouse_help_dialog_proc, 0);
}
