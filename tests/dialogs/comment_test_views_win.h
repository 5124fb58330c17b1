// What the name and comment dialogs' tests set up: the process-wide lock, the program's table
// with the dialogs of this room, thumbnail views that list a scratch folder (their entries
// filled as a finished listing leaves them), boxes recorded instead of shown, and the files'
// bytes for comparisons.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/file_type.h"
#include "common/win/message_box.h"
#include "common/win/process_lock.h"
#include "dialogs/batch_rename_dialog.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/exif_dialog.h"
#include "dialogs/png_text_dialog.h"
#include "dialogs/rename_dialog.h"
#include "shell/entry_points.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"
#include "tests/support/test_support.h"

namespace dialog_views {

inline std::vector<std::wstring>& boxes() {
    static std::vector<std::wstring> b;
    return b;
}

inline int record_box(HWND, const wchar_t* text, const wchar_t*, UINT) {
    boxes().push_back(text);
    return IDOK;
}

inline std::wstring& conversion_folder() {
    static std::wstring f;
    return f;
}

inline bool conversion_running() {
    return !conversion_folder().empty();
}

inline void conversion_input(wchar_t* folder) {
    lstrcpynW(folder, conversion_folder().c_str(), MAX_PATH);
}

inline std::wstring wide(const std::u16string& s) {
    return std::wstring(s.begin(), s.end());
}

inline std::vector<uint8_t> bytes_of(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    (void)read_bytes(std::u16string(path.begin(), path.end()), &bytes);
    return bytes;
}

inline bool copy_fixture(const std::string& fixture, const std::wstring& target) {
    return CopyFileW(wide(fixture_path(fixture)).c_str(), target.c_str(), FALSE) != FALSE;
}

inline bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in the folder, sorted.
inline std::vector<std::wstring> folder_names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// With PX_DIALOG_REFERENCE_DIR set, a copy of the file under `name` in that folder, where a
// script checks it with tools nobody here wrote (tests/reference/dialogs_comment.sh).
inline void keep_for_reference(const std::wstring& file, const wchar_t* name) {
    const wchar_t* folder = _wgetenv(L"PX_DIALOG_REFERENCE_DIR");
    if (folder && *folder) CopyFileW(file.c_str(), (std::wstring(folder) + L"\\" + name).c_str(), FALSE);
}

// The folders the folder tests made (they stay empty).
inline void remove_empty_subfolders(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            RemoveDirectoryW((folder + L"\\" + name).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!process_lock_exists()) process_lock_init();
        g_shell.instance = GetModuleHandleW(nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS | ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        boxes().clear();
        conversion_folder().clear();
        previous_box_ = set_message_box_hook(record_box);
        previous_table_ = shell_entry_points();
        ShellEntryPoints table = previous_table_;
        table.image_comment_dialog_proc = image_comment_dialog_proc;
        table.png_text_dialog_proc = png_text_dialog_proc;
        table.exif_dialog_proc = exif_dialog_proc;
        table.comment_create_dialog_proc = comment_create_dialog_proc;
        table.batch_rename_dialog_proc = batch_rename_dialog_proc;
        table.comment_dialog_proc = comment_dialog_proc;
        table.rename_dialog_proc = rename_dialog_proc;
        table.format_exif_fields = format_exif_fields;
        table.batch_conversion_running = conversion_running;
        table.batch_input_folder = conversion_input;
        install_shell_entry_points(table);
        // Scratch folders of earlier runs may remain under a reused process id.
        folder_ = wide(scratch_path("folder"));
        CreateDirectoryW(folder_.c_str(), nullptr);
        for (const std::wstring& name : folder_names(folder_)) DeleteFileW((folder_ + L"\\" + name).c_str());
        remove_empty_subfolders(folder_);
    }

    void TearDown() override {
        for (int v = 0; v < 2; ++v) {
            ViewState& view = view_state(v);
            std::free(view.entries);
            view.entries = nullptr;
            view.count = view.marked_count = 0;
            view.folder[0] = 0;
            view.busy = kViewIdle;
        }
        install_shell_entry_points(previous_table_);
        set_message_box_hook(previous_box_);
    }

    // View `v` lists `names` of `folder` (the test's folder when empty); `marked` names the
    // marked ones by index.
    void list_view(int v, const std::vector<std::wstring>& names, const std::vector<int>& marked,
                   const std::wstring& folder = L"") {
        ViewState& view = view_state(v);
        std::free(view.entries);
        view.entries =
            static_cast<FileEntry*>(std::calloc(names.size() ? names.size() : 1, sizeof(FileEntry)));
        view.count = int32_t(names.size());
        const std::wstring listed = folder.empty() ? folder_ : folder;
        for (size_t i = 0; i < names.size(); ++i) {
            lstrcpynW(reinterpret_cast<wchar_t*>(view.entries[i].name), names[i].c_str(), kViewPathChars);
            // The type the build read from the file's first bytes.
            const std::wstring file = listed + L"\\" + names[i];
            view.entries[i].load_info.format = detect_file_type(std::u16string(file.begin(), file.end()));
        }
        view.marked_count = 0;
        for (int i : marked) {
            view.entries[i].marked = kEntryMarked;
            ++view.marked_count;
        }
        lstrcpynW(reinterpret_cast<wchar_t*>(view.folder), listed.c_str(), kViewPathChars);
        view.busy = kViewIdle;
        g_shell.active_view = v;
    }

    std::wstring path(const std::wstring& name) const { return folder_ + L"\\" + name; }

    std::wstring folder_;
    MessageBoxHook previous_box_ = nullptr;
    ShellEntryPoints previous_table_;
};

}  // namespace dialog_views
