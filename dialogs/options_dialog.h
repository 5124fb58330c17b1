// The options dialog (3500): six pages over a private working copy of the settings they edit,
// applied to the running program by OK and "適用".
#pragma once

// <windows.h> must come first.
// clang-format off
#include <windows.h>
#include <commdlg.h>
// clang-format on

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/core/options_rules.h"
#include "shell/core/key_table.h"

struct ShellEntryPoints;
struct CacheIndexRecord;

constexpr int kOptionsPageCount = 6;
constexpr int kPluginListLimit = 100;

// What the key customisation dialog edits: one of the two table copies of the working copy.
struct KeyCustomisation {
    int count = 0;  // 60 or 90
    KeyEntry* table = nullptr;
    // Per entry: command text, modifier text, key text.
    const char16_t* (*menu_texts)[3] = nullptr;
    uint8_t* changed = nullptr;
    void (*fill_defaults)(KeyEntry* table) = nullptr;
};

struct OptionsWorkingCopy {
    HWND dialog = nullptr;
    HWND pages[kOptionsPageCount] = {};
    WNDPROC plugin_list_previous = nullptr;
    WNDPROC cache_list_previous = nullptr;
    WNDPROC key_list_previous = nullptr;
    int tab = 0;
    KeyCustomisation keys;
    KeyEntry main_keys[kMainKeyCount] = {};
    KeyEntry view_keys[kViewKeyCount] = {};
    const char16_t* main_names[kMainKeyCount] = {};
    const char16_t* view_names[kViewKeyCount] = {};
    const char16_t* main_menu_texts[kMainKeyCount][3] = {};
    const char16_t* view_menu_texts[kViewKeyCount][3] = {};
    RgbBytes background;
    std::u16string tool_paths[8];
    wchar_t program_path[MAX_PATH] = {};
    wchar_t program_name[MAX_PATH] = {};
    wchar_t plugin_folder[MAX_PATH] = {};
    std::u16string plugins[kPluginListLimit];
    RgbBytes selection;
    int cache_record_count = 0;
    std::vector<CacheIndexRecord>* cache_records = nullptr;
    int sendto_existed = 0;
    uint8_t main_keys_changed = 0;
    uint8_t view_keys_changed = 0;
};

// The open dialog's working copy; null while no options dialog is open.
OptionsWorkingCopy* options_working_copy();

INT_PTR CALLBACK options_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
INT_PTR CALLBACK options_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT CALLBACK colour_swatch_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// The program chooser of the tools page (GetOpenFileNameW); tests answer it with a runner of
// their own. Returns the previous runner; null restores the system's dialog.
using OpenFileDialogRunner = bool (*)(OPENFILENAMEW* request);
OpenFileDialogRunner set_open_file_dialog_runner(OpenFileDialogRunner runner);

// The link path of the program's shortcut in the SendTo folder; false when the folder is unknown.
bool sendto_link_path(const wchar_t* program_name, wchar_t* link);

// The entries of this room in the program's table: the options, key, cache information, display
// information and mouse help dialogs, the wallpaper command and the version window.
void fill_settings_dialog_entry_points(ShellEntryPoints* table);
