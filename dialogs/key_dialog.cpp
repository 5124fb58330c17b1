/*
 * Runs the key customisation dialog over the `keys` description that the options dialog fills in
 * before it opens this one. The list view 5750 shows one row per table entry, with the command
 * name and its key label. Assign (5730), clear (5731) and reset (5732) each change the table
 * entry, refresh that entry's modifier and key texts, rewrite the row label, and set the shared
 * changed flag. The list view is subclassed for the life of the dialog, and its original procedure
 * is put back on close. Edits stay in the working copy until the options dialog applies them.
 */
#include "dialogs/key_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "common/win/message_box.h"
#include "common/win/wide_text.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/core/key_rules.h"
#include "dialogs/options_working_copy.h"

namespace {

// Returns null while no options working copy exists. key_dialog_proc checks this and the table
// before any handler runs, so the helpers below use the result without checking it.
KeyCustomisation* context() {
    OptionsWorkingCopy* options = options_working_copy();
    return options ? &options->keys : nullptr;
}

HWND key_list(HWND dialog) {
    return GetDlgItem(dialog, 5750);
}

// Row and table indices match because init_key_dialog inserts row i for entry i and never sorts
// the list. This rewrites column 1 from the entry's current modifier flags and key.
void set_row_label(HWND dialog, int row) {
    KeyCustomisation* k = context();
    const std::u16string label = key_binding_label(k->table[row].fVirt, k->table[row].key);
    LVITEMW lv = {};
    lv.iSubItem = 1;
    lv.pszText = const_cast<wchar_t*>(wide(label));
    SendMessageW(key_list(dialog), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&lv));
}

// Only slots 1 (modifier text) and 2 (key text) are refreshed; slot 0, the command name, stays as
// it was loaded.
void set_entry_texts(int row) {
    KeyCustomisation* k = context();
    k->menu_texts[row][1] = modifier_name(k->table[row].fVirt);
    k->menu_texts[row][2] = key_name(k->table[row].key);
}

// Every message goes to the saved previous procedure first, or to DefWindowProcW when none is
// stored yet. After that, the end of a vertical scroll invalidates and repaints the whole list.
LRESULT CALLBACK key_list_proc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    OptionsWorkingCopy* options = options_working_copy();
    WNDPROC previous = options ? options->key_list_previous : nullptr;
    const LRESULT result = previous ? CallWindowProcW(previous, list, message, wparam, lparam)
                                    : DefWindowProcW(list, message, wparam, lparam);
    if (message == WM_VSCROLL && LOWORD(wparam) == SB_ENDSCROLL) {
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
    }
    return result;
}

// `names` must hold at least `count` entries, in table order. The subclass is installed after the
// rows are filled, and the key list box 5721 gets kKeyChoiceCount names, in the same order that
// key_choice_code maps an index to a key.
void init_key_dialog(HWND dialog, const char16_t* const* names) {
    KeyCustomisation* k = context();
    HWND list = key_list(dialog);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int c = 0; c < 2; ++c) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = kKeyColumnWidths[c];
        column.pszText = const_cast<wchar_t*>(wide(kKeyColumnTexts[c]));
        column.iSubItem = c;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    for (int i = 0; i < k->count; ++i) {
        LVITEMW lv = {};
        lv.mask = LVIF_TEXT;
        lv.iItem = i;
        lv.pszText = const_cast<wchar_t*>(wide(names[i]));
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lv));
        // The label as the menus show it: the entry's modifier and key texts.
        const std::u16string key_text = k->menu_texts[i][2] ? k->menu_texts[i][2] : u"";
        // A missing or empty key text gives an empty label even when a modifier text is present. A
        // missing modifier text counts as empty.
        const std::u16string label = key_text.empty()
                                         ? std::u16string()
                                         : (k->menu_texts[i][1] ? k->menu_texts[i][1] : u"") + key_text;
        LVITEMW sub = {};
        sub.iSubItem = 1;
        sub.pszText = const_cast<wchar_t*>(wide(label));
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sub));
    }
    // close_key_dialog needs the stored previous procedure to undo the subclass, and key_list_proc
    // forwards every message through it.
    OptionsWorkingCopy* options = options_working_copy();
    options->key_list_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(key_list_proc)));
    HWND keys = GetDlgItem(dialog, 5721);
    for (int i = 0; i < kKeyChoiceCount; ++i)
        SendMessageW(keys, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(key_name(key_choice_code(i)))));
}

// Returns the first selected row, or -1 when nothing is selected.
int selected_row(HWND dialog) {
    return static_cast<int>(
        SendMessageW(key_list(dialog), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void refuse(HWND dialog, const char16_t* text, const char16_t* caption) {
    app_message_box(dialog, wide(text), wide(caption), MB_ICONERROR | MB_SETFOREGROUND);
}

// Refuses with an error box in three cases: no command row is selected, no key is chosen in 5721,
// or find_key_conflict reports a row for this key with these Ctrl and Shift states. Otherwise the
// entry is rebound, its texts and label are refreshed, and the changed flag tells apply_options to
// rebuild the accelerators.
void assign_key(HWND dialog) {
    KeyCustomisation* k = context();
    const int row = selected_row(dialog);
    if (row < 0 || row >= k->count) return refuse(dialog, kKeyNoCommandText, kKeyUnselectedCaption);
    const LRESULT choice = SendMessageW(GetDlgItem(dialog, 5721), LB_GETCURSEL, 0, 0);
    if (choice < 0) return refuse(dialog, kKeyNoKeyText, kKeyUnselectedCaption);
    const uint16_t code = key_choice_code(static_cast<int>(choice));
    const bool ctrl = IsDlgButtonChecked(dialog, 5740) == BST_CHECKED;
    const bool shift = IsDlgButtonChecked(dialog, 5741) == BST_CHECKED;
    if (find_key_conflict(k->table, k->count, code, ctrl, shift) >= 0)
        return refuse(dialog, kKeyTakenText, kKeyTakenCaption);
    k->table[row] = bound_key(k->table[row], code, ctrl, shift);
    set_entry_texts(row);
    set_row_label(dialog, row);
    *k->changed = 1;
}

// Refuses the same way as assign_key when no row is selected, but does no conflict check. Clearing
// never adds a binding.
void clear_key(HWND dialog) {
    KeyCustomisation* k = context();
    const int row = selected_row(dialog);
    if (row < 0 || row >= k->count) return refuse(dialog, kKeyNoCommandText, kKeyUnselectedCaption);
    k->table[row] = cleared_key(k->table[row]);
    set_entry_texts(row);
    set_row_label(dialog, row);
    *k->changed = 1;
}

// Overwrites the whole table with the defaults, then refreshes every entry's texts and row. It
// runs only after a Yes answer in key_dialog_command.
void reset_keys(HWND dialog) {
    KeyCustomisation* k = context();
    k->fill_defaults(k->table);
    for (int i = 0; i < k->count; ++i) {
        set_entry_texts(i);
        set_row_label(dialog, i);
    }
    *k->changed = 1;
}

// Puts back the list's own procedure before the dialog ends. Clearing the stored pointer makes any
// later restore skip.
void close_key_dialog(HWND dialog) {
    OptionsWorkingCopy* options = options_working_copy();
    if (options && options->key_list_previous) {
        SetWindowLongPtrW(key_list(dialog), GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(options->key_list_previous));
        options->key_list_previous = nullptr;
    }
    EndDialog(dialog, 0);
}

// Close (5733) and Cancel both keep the edits made so far. They stay in the working copy's table
// and changed flag until the options dialog applies or discards them.
void key_dialog_command(HWND dialog, int id) {
    switch (id) {
        case 5730: assign_key(dialog); return;
        case 5731: clear_key(dialog); return;
        case 5732:
            if (app_message_box(dialog, wide(kKeyResetText), wide(kKeyResetCaption),
                                MB_YESNO | MB_SETFOREGROUND) == IDYES)
                reset_keys(dialog);
            return;
        case 5733:
        case IDCANCEL: close_key_dialog(dialog); return;
        default: return;
    }
}

}  // namespace

// The WM_INITDIALOG parameter is the command-name array for the table. Without a key table the
// dialog ends at once with 0, and commands are ignored.
INT_PTR CALLBACK key_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_INITDIALOG:
            if (!context() || !context()->table) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            init_key_dialog(dialog, reinterpret_cast<const char16_t* const*>(lparam));
            return TRUE;
        case WM_COMMAND:
            if (context() && context()->table) key_dialog_command(dialog, LOWORD(wparam));
            return TRUE;
        default: return FALSE;
    }
}
