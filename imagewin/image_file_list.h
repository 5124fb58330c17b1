// The image windows' file list over the system: the listing of the current folder in list box
// 703 of the tool window "ファイルリスト", its rebuild on outside changes, its selection and the
// window's place. The window itself and moving through the list are in
// image_file_navigation.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "imagewin/core/image_file_list.h"

constexpr int kFileListBoxId = 703;

// Lists `folder` anew under the process-wide lock and watches it for file-name changes. A
// folder that cannot be read leaves the list as it was.
void refresh_image_folder_list();
// Makes the list match the current path: another folder or an outside change rebuilds it,
// else only the current file is selected. An image without a path leaves the list alone.
void sync_image_folder_list();
// Beside the image window, inside the monitor's work area; shown when hidden.
void place_file_list_window();

// The list as the list box holds it.
const ImageFileList& image_file_list();
// The list window's list box, or null.
HWND file_list_box();
// The list box selects the list's selected entry again.
void show_list_selection();
// Removes the current file's entry; the selection is then gone. Returns the removed index or -1.
int32_t remove_selected_list_entry();
// Removes entry `index` from the list and the list box.
void remove_file_list_entry(int32_t index);
// Selects no entry (an image pasted from the clipboard).
void clear_list_selection();
// The full path of an entry, built from `folder` (the current path is empty after a paste).
bool list_entry_full_path(int32_t index, std::u16string* path);
