/*
 * Runs the dialog that picks which of four caption lines the thumbnails show. It opens under the
 * toolbar button that starts it, mirrors the shared main settings into four check boxes, and
 * writes them back only on OK.
 */
#include "dialogs/display_info_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include "shell/core/command_rules.h"
#include "shell/main_rebar.h"
#include "shell/shell_state.h"

namespace {

// The four check boxes take consecutive ids starting here, in the order of caption_lines.
constexpr int kFirstLineId = 5811;

void init_display_info(HWND dialog) {
    // Just below the toolbar button that opens it.
    if (HWND toolbar = main_toolbar_window()) {
        RECT button = {};
        // When the button's rectangle cannot be had, the dialog stays where its template puts it.
        if (SendMessageW(toolbar, TB_GETRECT, kCommandCaptionSettings, reinterpret_cast<LPARAM>(&button))) {
            POINT corner = {button.left, button.bottom};
            // TB_GETRECT gives toolbar client coordinates, so the corner is moved to screen
            // coordinates before the dialog is placed.
            ClientToScreen(toolbar, &corner);
            SetWindowPos(dialog, nullptr, corner.x, corner.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    for (int i = 0; i < 4; ++i)
        CheckDlgButton(dialog, kFirstLineId + i,
                       g_shell.main_settings.caption_lines[i] ? BST_CHECKED : BST_UNCHECKED);
}

void display_info_command(HWND dialog, int id) {
    if (id == IDOK) {
        for (int i = 0; i < 4; ++i)
            g_shell.main_settings.caption_lines[i] =
                IsDlgButtonChecked(dialog, kFirstLineId + i) == BST_CHECKED;
        // OK ends with 1 after storing all four boxes.
        EndDialog(dialog, 1);
    } else if (id == IDCANCEL) {
        // Cancel ends with 2 and leaves the settings as they were.
        EndDialog(dialog, 2);
    }
}

}  // namespace

INT_PTR CALLBACK display_info_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    switch (message) {
        case WM_INITDIALOG: init_display_info(dialog); return TRUE;
        case WM_COMMAND: display_info_command(dialog, LOWORD(wparam)); return TRUE;
        default: return FALSE;
    }
}
