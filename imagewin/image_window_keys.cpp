/*
 * Keeps the image windows' command labels, bar tooltips and shared accelerator table in step with
 * the keys. Labels come from the live table when it yields at least kViewKeyCount entries, else
 * from the loaded key table, else from defaults. An open window registers its tooltip control and
 * bars through set_image_window_bars. A rebuild then swaps in the new table, stores the view keys,
 * updates the labels and resends the registered bars' tooltips.
 */
#include "imagewin/image_window_keys.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "imagewin/edit_window_record.h"
#include "shell/settings.h"
#include "shell/shell_state.h"

namespace {

// On builds with 4-byte pointers the tooltip record must be 48 bytes; other builds are not
// checked.
static_assert(sizeof(void*) != 4 || sizeof(TOOLINFOW) == 48, "the tooltip record the bars were made for");

}  // namespace

CommandLabels& image_command_labels() {
    return g_edit_window.labels;
}

void refresh_image_command_labels() {
    KeyEntry live[kImageAcceleratorCount];
    // A copy shorter than kViewKeyCount entries, including none when no table exists, falls
    // through to the next source.
    if (copy_accelerators(g_shell.view_accelerators.get(), live, kImageAcceleratorCount) >= kViewKeyCount) {
        update_command_labels(live, &g_edit_window.labels, &g_edit_window.tools.rows);
    } else if (g_shell.view_keys.count >= kViewKeyCount) {
        update_command_labels(g_shell.view_keys.entries, &g_edit_window.labels, &g_edit_window.tools.rows);
    } else {
        // Before any key table is loaded the rows still name their commands, so that a menu
        // built now points at the rows a later load fills.
        KeyEntry defaults[kViewKeyCount];
        fill_default_view_keys(defaults);
        update_command_labels(defaults, &g_edit_window.labels, &g_edit_window.tools.rows);
    }
}

void update_bar_tooltips(HWND tooltip, const ImageBarTips& bar, UINT message) {
    if (!tooltip || !bar.bar) return;
    for (int i = 0; i < bar.count; ++i) {
        const uint16_t cmd = bar.commands[i];
        RECT rect = {};
        // A zero reply means the bar holds no such button, so that command gets no tool.
        if (!SendMessageW(bar.bar, TB_GETRECT, cmd, reinterpret_cast<LPARAM>(&rect))) continue;
        std::u16string text;
        if (const char16_t* fixed = save_option_tooltip(cmd)) {
            text = fixed;
        } else if (const CommandLabel* label = find_command_label(g_edit_window.labels, cmd)) {
            text = command_tooltip(*label);
        }
        TOOLINFOW info = {};
        info.cbSize = sizeof(info);
        info.uFlags = TTF_SUBCLASS;
        info.hwnd = bar.bar;
        info.uId = cmd;
        info.rect = rect;
        info.lpszText = const_cast<wchar_t*>(wide(text));
        SendMessageW(tooltip, message, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void set_image_window_bars(HWND tooltip, const ImageBarTips* bars, int count) {
    OpenImageBars open;
    open.tooltip = tooltip;
    // Bars beyond kMaxBars are dropped, and the record is replaced whole, so count 0 clears what
    // an earlier window registered.
    for (int i = 0; i < count && i < OpenImageBars::kMaxBars; ++i) open.bars[open.count++] = bars[i];
    g_edit_window.open_bars = open;
}

bool rebuild_image_window_accelerators(const KeyEntry* view_entries, const KeyEntry* main_entries) {
    HACCEL fresh = create_view_accelerators(view_entries, main_entries);
    if (!fresh) return false;
    // The image window's thread translates through this table while we replace it.
    AcceleratorHandle old(g_shell.view_accelerators.exchange(fresh));
    // The old table is destroyed only after exchange has put the new one in the shared slot.
    old.reset();
    for (int i = 0; i < kViewKeyCount; ++i) g_shell.view_keys.entries[i] = view_entries[i];
    g_shell.view_keys.count = kViewKeyCount;
    update_command_labels(view_entries, &g_edit_window.labels, &g_edit_window.tools.rows);
    const OpenImageBars open = g_edit_window.open_bars;
    for (int i = 0; i < open.count; ++i) update_bar_tooltips(open.tooltip, open.bars[i], TTM_SETTOOLINFOW);
    return true;
}
