/*
 * Sets the desktop wallpaper from the one marked entry of the active view. A modal dialog picks
 * the layout, which is read from and written back to the current user's desktop registry values.
 * The image is then loaded at 24 bits and written as a BMP to a temporary file. That file is
 * copied beside the settings-folder target and swapped in before the setter is told of it. The
 * setter lives in g_setter and can be replaced through set_desktop_wallpaper_setter. Loading and
 * writing run under the process lock, and error boxes appear only after it is released.
 */
#include "dialogs/wallpaper.h"

#include <new>
#include <string>

#include "codecs/bmp/bmp.h"
#include "codecs/file_io.h"
#include "codecs/win/codec_error_box.h"
#include "common/win/error_message.h"
#include "common/win/process_lock.h"
#include "common/win/wide_text.h"
#include "dialogs/comment_dialogs.h"
#include "dialogs/core/dialog_texts.h"
#include "dialogs/core/wallpaper_rules.h"
#include "loading/browser_load.h"
#include "shell/launch.h"
#include "shell/shell_helpers.h"
#include "shell/shell_state.h"
#include "shell/thumbnail_view_parts.h"

namespace {

// Default setter: SPIF_UPDATEINIFILE stores the path in the user profile and SPIF_SENDCHANGE
// broadcasts the change; the const_cast only fits the API's non-const parameter.
bool system_wallpaper(const wchar_t* path) {
    return SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(path),
                                 SPIF_UPDATEINIFILE | SPIF_SENDCHANGE) != FALSE;
}

// set_desktop_wallpaper_setter never leaves this null, so it can be called without a check.
DesktopWallpaperSetter g_setter = system_wallpaper;

// One character and its terminator; a value that is absent or of another type reads as null.
bool read_value(HKEY key, const char16_t* name, wchar_t* value) {
    DWORD type = 0;
    // Two wchar_t are 4 bytes, which is exactly a one-character REG_SZ with its terminator, e.g.
    // "2".
    DWORD bytes = 4;
    // Clearing both characters first means a failed or short read leaves an empty string behind.
    value[0] = value[1] = 0;
    const LONG result =
        RegQueryValueExW(key, wide(name), nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    // A longer value (a newer style such as "10") does not fit; its first character still counts.
    if (result == ERROR_MORE_DATA && type == REG_SZ) {
        // Only whole[0] is used; a value too long even for this buffer fails the second read and
        // the function returns false.
        wchar_t whole[64] = {};
        bytes = sizeof(whole) - sizeof(wchar_t);
        if (RegQueryValueExW(key, wide(name), nullptr, &type, reinterpret_cast<BYTE*>(whole), &bytes) !=
            ERROR_SUCCESS)
            return false;
        // value[1] is still zero from the clear above, so e.g. "10" is kept as "1".
        value[0] = whole[0];
        return true;
    }
    // A value of any type other than REG_SZ counts as absent even when the read itself succeeded.
    return result == ERROR_SUCCESS && type == REG_SZ;
}

void read_wallpaper_style(HWND dialog) {
    wchar_t tile[2] = {};
    wchar_t style[2] = {};
    bool have_tile = false;
    bool have_style = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(kDesktopKey), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        have_tile = read_value(key, kTileWallpaperValue, tile);
        have_style = read_value(key, kWallpaperStyleValue, style);
        RegCloseKey(key);
    }
    const int radio = wallpaper_radio_for(have_tile ? reinterpret_cast<const char16_t*>(tile) : nullptr,
                                          have_style ? reinterpret_cast<const char16_t*>(style) : nullptr);
    // CheckRadioButton clears every button from kWallpaperCentreId to kWallpaperTileId except
    // radio, so those ids must form one contiguous group.
    CheckRadioButton(dialog, kWallpaperCentreId, kWallpaperTileId, radio);
}

// Tile is tested last, so it wins if both it and Stretch read as checked; with neither checked the
// Centre values are written.
void write_wallpaper_style(HWND dialog) {
    int radio = kWallpaperCentreId;
    if (IsDlgButtonChecked(dialog, kWallpaperStretchId) == BST_CHECKED) radio = kWallpaperStretchId;
    if (IsDlgButtonChecked(dialog, kWallpaperTileId) == BST_CHECKED) radio = kWallpaperTileId;
    const WallpaperValues values = wallpaper_values_for(radio);
    HKEY key = nullptr;
    // When the key cannot be opened nothing is written and nothing is reported to the caller.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(kDesktopKey), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    // Only the first character of each value is stored, as a one-character REG_SZ of 4 bytes
    // including the terminator.
    const wchar_t tile[2] = {static_cast<wchar_t>(values.tile_wallpaper[0]), 0};
    const wchar_t style[2] = {static_cast<wchar_t>(values.wallpaper_style[0]), 0};
    RegSetValueExW(key, wide(kTileWallpaperValue), 0, REG_SZ, reinterpret_cast<const BYTE*>(tile),
                   sizeof(tile));
    RegSetValueExW(key, wide(kWallpaperStyleValue), 0, REG_SZ, reinterpret_cast<const BYTE*>(style),
                   sizeof(style));
    RegCloseKey(key);
}

// Records which step of set_wallpaper_from_selection failed, so that the matching box can be shown
// once the lock is released.
enum class WallpaperOutcome { done, load_failed, temp_failed, write_failed, copy_failed };

// The copy is made beside the target and is on the disk before it replaces the target, so a
// failed copy or flush leaves the previous wallpaper file whole.
bool put_in_place(const wchar_t* temp, const wchar_t* target) {
    const std::u16string target_path(reinterpret_cast<const char16_t*>(target));
    // A path without a separator has no folder to stage in, so it fails before any file is made.
    const size_t separator = target_path.find_last_of(u"\\/");
    if (separator == std::u16string::npos) return false;
    const std::u16string folder = target_path.substr(0, separator);
    wchar_t staged[MAX_PATH] = {};
    // With a unique value of 0, GetTempFileNameW creates an empty file under a new name, which
    // CopyFileW then overwrites because bFailIfExists is FALSE.
    if (!GetTempFileNameW(wide(folder), L"tmp", 0, staged)) return false;
    const std::u16string staged_path(reinterpret_cast<const char16_t*>(staged));
    if (!CopyFileW(temp, staged, FALSE) || !file_flush_existing(staged_path) ||
        !file_replace(staged_path, target_path)) {
        // Any of the three failures removes the staging file, including the empty one
        // GetTempFileNameW made.
        DeleteFileW(staged);
        return false;
    }
    return true;
}

}  // namespace

// Returning the previous setter lets a caller put it back once it is done.
DesktopWallpaperSetter set_desktop_wallpaper_setter(DesktopWallpaperSetter setter) {
    const DesktopWallpaperSetter previous = g_setter;
    g_setter = setter ? setter : system_wallpaper;
    return previous;
}

INT_PTR CALLBACK wallpaper_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) noexcept {
    switch (message) {
        case WM_INITDIALOG: {
            // The file dialogs are open one at a time; this one holds their state too.
            FileDialogState* state = new (std::nothrow) FileDialogState();
            // The pointer is stored before the null check, so WM_DESTROY, which follows EndDialog,
            // reads either the state or null.
            SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            if (!state) {
                // An end result of 0 makes set_wallpaper_from_selection stop just as it does on
                // Cancel.
                EndDialog(dialog, 0);
                return TRUE;
            }
            g_file_dialog_state = state;
            read_wallpaper_style(dialog);
            return TRUE;
        }
        case WM_DESTROY: {
            FileDialogState* state = reinterpret_cast<FileDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
            // The global is cleared only while it still points at this dialog's state, so a state
            // another file dialog has published since then is kept.
            if (g_file_dialog_state == state) g_file_dialog_state = nullptr;
            delete state;
            return FALSE;
        }
        case WM_COMMAND:
            // OK writes the layout to the registry before ending with 1, the only result that lets
            // the wallpaper be made; Cancel ends with 2 and writes nothing.
            if (LOWORD(wparam) == IDOK) {
                write_wallpaper_style(dialog);
                EndDialog(dialog, 1);
            } else if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, 2);
            }
            // Every WM_COMMAND is reported as handled, including the radio buttons' own
            // notifications.
            return TRUE;
        default: return FALSE;
    }
}

void set_wallpaper_from_selection() {
    // Any active_view other than 1 falls back to view 0.
    const int view = g_shell.active_view == 1 ? 1 : 0;
    const ViewState& state = view_state(view);
    // Nothing happens, and no box is shown, unless exactly one entry is marked and the view is
    // idle.
    if (!state.entries || state.marked_count != 1 || state.busy != kViewIdle) return;
    const int32_t index = first_selected_entry(state);
    if (index < 0) return;
    HWND owner = g_shell.main_window;
    // Any result other than 1 stops here, whether it is Cancel's 2 or the 0 from a failed state
    // allocation.
    if (run_modal_dialog(owner, 5600, wallpaper_dialog_proc, 0) != 1) return;
    // The view may have been emptied while the dialog ran.
    if (!state.entries || index >= state.count) return;
    std::u16string path = state.folder;
    // A separator is added only when the folder lacks one, e.g. "C:\" plus "a.jpg" gives
    // "C:\a.jpg", not "C:\\a.jpg".
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    path += state.entries[index].name;
    wchar_t target[MAX_PATH] = {};
    // The bare file name is copied in first, and settings_folder_path_for is then given the buffer
    // to work on in place.
    lstrcpynW(target, wide(kWallpaperFileName), MAX_PATH);
    settings_folder_path_for(target);

    WallpaperOutcome outcome = WallpaperOutcome::done;
    // temp_left becomes true only when deletion failed and the file still exists, so a writer that
    // already removed it raises no box.
    bool temp_left = false;
    WriteResult written;
    {
        ProcessLockGuard hold;
        g_browser_options.jpeg_box_width = 0;
        g_browser_options.jpeg_box_height = 0;
        int32_t loaded = 0;
        LoadedImage* image = load_image_24(nullptr, 0, path, &loaded);
        wchar_t folder[MAX_PATH] = {};
        wchar_t temp[MAX_PATH] = {};
        // A missing loaded flag or a null image are both reported as a load failure.
        if (!loaded || !image) {
            outcome = WallpaperOutcome::load_failed;
        } else {
            const DWORD n = GetTempPathW(MAX_PATH, folder);
            // GetTempPathW returns the needed size when the buffer is too small, so n >= MAX_PATH
            // also counts as failure; GetTempFileNameW creates the empty file the BMP writer then
            // fills.
            if (n == 0 || n >= MAX_PATH || !GetTempFileNameW(folder, L"tmp", 0, temp))
                outcome = WallpaperOutcome::temp_failed;
        }
        if (outcome == WallpaperOutcome::done) {
            // The width and height are taken from g_load_result, not from image, which is why this
            // runs before release_load_result.
            const WriterImage loaded_image{g_load_result.current_width, g_load_result.current_height, 24,
                                           nullptr, image->pixels};
            written = write_bmp(reinterpret_cast<const char16_t*>(temp), loaded_image, BmpWriteOptions());
            if (!written.ok) {
                outcome = WallpaperOutcome::write_failed;
            } else if (!put_in_place(temp, target)) {
                outcome = WallpaperOutcome::copy_failed;
            } else {
                // The setter's result is ignored; the outcome stays done once the file is in
                // place.
                g_setter(target);
            }
            // A writer whose flush failed has deleted the file itself.
            temp_left = !DeleteFileW(temp) && GetFileAttributesW(temp) != INVALID_FILE_ATTRIBUTES;
        }
        // The result is released on every path inside the lock, including after a failed load.
        release_load_result();
    }
    // The boxes come after the lock is released.
    switch (outcome) {
        case WallpaperOutcome::load_failed: show_error_message(owner, kErrorImageDisplay); break;
        case WallpaperOutcome::temp_failed: show_error_message(owner, kErrorTempFileCreate); break;
        case WallpaperOutcome::write_failed: show_codec_error(owner, written.error); break;
        case WallpaperOutcome::copy_failed: show_error_message(owner, kErrorFileCreate); break;
        case WallpaperOutcome::done: break;
    }
    // This box can follow a success or a failed write or copy, so up to two boxes may appear in
    // turn.
    if (temp_left) show_error_message(owner, kErrorTempFileDelete);
}
