// The options dialog's private working copy of the settings its pages edit, shared with the
// dialogs it opens over itself (key customisation, cache information) while it is open.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/core/options_rules.h"
#include "shell/core/key_table.h"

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
// Made when the options dialog opens and taken away (null) when it closes.
void set_options_working_copy(OptionsWorkingCopy* copy);
