// The comment dialogs: 5200 shows and rewrites the comment of a JPEG or PNG file (the marked
// file of a thumbnail view, or the image of the image windows), 5900 edits a comment that the
// caller writes later. Also the record the file dialogs share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The state of one open file dialog (5000, 5200, 5300, 5400, 5500, 5900): allocated when the
// dialog initialises, freed when it is destroyed.
struct FileDialogState {
    int32_t view = 0;
    int32_t entry = -1;   // the file's FileEntry (comment dialog of the main window)
    int32_t format = 0;   // FileTypeCode of the file
    int32_t command = 0;  // the name dialog's command
    std::u16string path;  // the file's full path
    // The name dialog's kept extension of a file, or the folder of the two folder commands.
    std::u16string kept;
    std::u16string* caller_text = nullptr;  // 5900
};

// The state of the one file dialog that is open, or null.
extern FileDialogState* g_file_dialog_state;

// Dialog 5200 of the main window; parameter: the view 0 or 1.
INT_PTR CALLBACK comment_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// Dialog 5200 of the image windows: the image on show.
INT_PTR CALLBACK image_comment_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
// Dialog 5900; parameter: the std::u16string* of the comment, which OK replaces (ends with 1).
INT_PTR CALLBACK comment_create_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// How a comment write went.
enum class CommentWrite : int32_t {
    replaced,   // the file now carries the text; the previous file is in the recycle bin
    untouched,  // an empty text on a file without a comment: nothing to do
    failed,     // the file is as it was; the failure was shown
};

// Where the failures of a comment write are shown: the program's error box owned by the main
// window, or the image windows' box owned by the dialog.
enum class CommentOwner : int32_t { main_window, image_window };

// Writes the file at `path` (`format` 2 PNG or 3 JPEG) with `text` as its comment, safely: the
// new file is written beside the old one and read back before the old one goes to the recycle
// bin and the new one takes its name. `count` receives 1 (added), 0 (replaced), -1 (removed).
CommentWrite write_comment_file(HWND dialog, CommentOwner owner, const std::u16string& path, int32_t format,
                                const std::u16string& text, int32_t* count);

// The file's comment as the dialog shows it (lines ended by CR LF, at most 10,000 characters);
// false when the format has no comment or the file cannot be read.
bool read_comment_file(const std::u16string& path, int32_t format, std::u16string* text);
