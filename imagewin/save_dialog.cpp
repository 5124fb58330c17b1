/*
 * Runs the system save dialog for the edit window and saves under the name it returns.
 * save_edit_image_as loops around run_save_file_dialog, and save_dialog_hook subclasses the
 * dialog's frame with frame_proc on WM_INITDIALOG and restores it on WM_DESTROY. Between those
 * two, the shared save_dialog record holds the frame, its old procedure and the placing state.
 * frame_proc keeps moving the frame under the edit window's bars until it stays there or the
 * attempts run out, and it rewrites the typed name for the format on OK. A type change sets the
 * shared save format and refreshes the lists and the save bar.
 */
#include "imagewin/save_dialog.h"

#include <cstring>
#include <string>

#include "codecs/file_type.h"
#include "imagewin/edit_bars.h"
#include "imagewin/edit_state.h"
#include "imagewin/edit_window_record.h"
#include "imagewin/edit_window_state.h"
#include "imagewin/image_view.h"
#include "imagewin/save_edit_image.h"

namespace {

constexpr int kFileNameControl = 1152;
// Where the system gives the file name a combo box with its history, the field is that box.
constexpr int kFileNameComboControl = 1148;
constexpr DWORD kSaveDialogFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK |
                                   OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
static_assert(kSaveDialogFlags == 0x880826);

// The lower-left corner of the edit window's bars, in screen coordinates.
POINT place_corner() {
    RECT bars = {};
    HWND window = g_edit_state.image_window;
    HWND rebar = window ? edit_window_rebar() : nullptr;
    if (rebar)
        GetWindowRect(rebar, &bars);
    else if (window)
        GetWindowRect(window, &bars);
    // With a rebar the corner is its bottom-left; without one it is the window's top-left; with
    // neither, the zeroed rect gives (0,0).
    return POINT{bars.left, rebar ? bars.bottom : bars.top};
}

RECT work_area_at(POINT point) {
    RECT area = {};
    // The nearest monitor's work area bounds the frame; the system work area is used only when
    // that monitor's information cannot be read.
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info))
        area = info.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// The plain field is chosen whenever it exists, and also when neither exists; the combo is chosen
// only when it alone is there.
int file_name_control(HWND frame) {
    return !GetDlgItem(frame, kFileNameControl) && GetDlgItem(frame, kFileNameComboControl)
               ? kFileNameComboControl
               : kFileNameControl;
}

void set_file_name_text(HWND frame, const std::u16string& text) {
    SendMessageW(frame, CDM_SETCONTROLTEXT, WPARAM(file_name_control(frame)),
                 reinterpret_cast<LPARAM>(wide(text)));
}

// Whether the field names a folder, from the folder the dialog shows or as a full path.
bool names_folder(HWND frame, const std::u16string& typed) {
    wchar_t folder[kEditPathChars] = {};
    const LRESULT length =
        SendMessageW(frame, CDM_GETFOLDERPATH, kEditPathChars, reinterpret_cast<LPARAM>(folder));
    // A failed read or a length past the buffer leaves no folder, so the typed text is resolved
    // alone; the last slot is zeroed so the buffer always ends.
    if (length <= 0 || length > kEditPathChars) folder[0] = 0;
    folder[kEditPathChars - 1] = 0;
    const std::u16string path = typed_path_in_folder(
        std::u16string(reinterpret_cast<const char16_t*>(folder)), name_as_written(typed));
    const DWORD attributes = GetFileAttributesW(wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The name in the file-name field as the chosen type writes it. Put there before the dialog
// takes the name, it is the one the dialog's own overwrite question asks about. A folder's name
// is left to the dialog, which opens the folder.
void name_field_for_type(HWND frame) {
    wchar_t text[kEditPathChars] = {};
    if (GetDlgItemTextW(frame, file_name_control(frame), text, kEditPathChars) <= 0) return;
    const std::u16string typed(reinterpret_cast<const char16_t*>(text));
    const std::u16string written = name_for_save_format(typed, g_edit_state.save.save_format);
    if (written == typed || names_folder(frame, typed)) return;
    set_file_name_text(frame, written);
}

LRESULT CALLBACK frame_proc(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    const WNDPROC original = g_edit_window.save_dialog.frame_proc;
    // This runs before the original procedure handles the click, so the name the dialog takes is
    // the rewritten one.
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK && HIWORD(wparam) == BN_CLICKED)
        name_field_for_type(frame);
    // Until placed, each move or size request is redirected to the corner and answered here with
    // 0, so the frame's own procedure never sees the requested position.
    if (!g_edit_window.save_dialog.placed && message == WM_WINDOWPOSCHANGING) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
        const POINT corner = place_corner();
        const RECT area = work_area_at(corner);
        pos->x = corner.x;
        pos->y = corner.y;
        pos->flags &= ~UINT(SWP_NOMOVE);
        // A size in the request is clipped to end at the work area's right and bottom. For
        // example, with a corner at x 1500 and the area ending at 1920, a 600-wide request becomes
        // 420.
        if (!(pos->flags & SWP_NOSIZE)) {
            if (pos->cx > area.right - corner.x) pos->cx = area.right - corner.x;
            if (pos->cy > area.bottom - corner.y) pos->cy = area.bottom - corner.y;
        }
        return 0;
    }
    // The frame's own handling comes first: whatever it does to the position is what is checked.
    const LRESULT result = original ? CallWindowProcW(original, frame, message, wparam, lparam)
                                    : DefWindowProcW(frame, message, wparam, lparam);
    // Placing ends once the frame sits at the corner or kSaveDialogPlaceAttempts moves have been
    // made; after that the user may move it freely.
    if (!g_edit_window.save_dialog.placed && message == WM_WINDOWPOSCHANGED) {
        const POINT corner = place_corner();
        RECT now = {};
        GetWindowRect(frame, &now);
        if ((now.left == corner.x && now.top == corner.y) ||
            g_edit_window.save_dialog.place_attempts >= kSaveDialogPlaceAttempts) {
            g_edit_window.save_dialog.placed = true;
        } else {
            ++g_edit_window.save_dialog.place_attempts;
            // SWP_NOSENDCHANGING keeps this move from being redirected again. Its
            // WM_WINDOWPOSCHANGED comes back here as the next check, so the nesting is bounded by
            // the attempt count.
            SetWindowPos(frame, nullptr, corner.x, corner.y, 0, 0,
                         SWP_NOSENDCHANGING | SWP_NOZORDER | SWP_NOSIZE);
        }
    }
    return result;
}

void on_type_change(HWND dialog, const OPENFILENAMEW* request) {
    EditState& s = g_edit_state;
    const DWORD index = request->nFilterIndex;
    // Filter indices are SaveFormat plus one, so index 3 selects SaveFormat 2. An index out of
    // range, or one naming the format already chosen, changes nothing.
    if (index < 1 || index > DWORD(kSaveFormatCount) || index == DWORD(s.save.save_format + 1)) return;
    s.save.save_format = SaveFormat(index - 1);
    HWND frame = GetParent(dialog);
    // The default extension is given without its dot.
    const std::u16string extension(save_default_extension(s.save.save_format) + 1);
    SendMessageW(frame, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(wide(extension)));
    // The lists and bar follow the new format before the name is read, so the early return below
    // still leaves them matching it.
    update_format_list();
    update_bit_depth_list();
    update_save_bar();
    wchar_t spec[MAX_PATH] = {};
    const LRESULT length = SendMessageW(frame, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(spec));
    if (length <= 0) return;
    spec[MAX_PATH - 1] = 0;
    const std::u16string name(reinterpret_cast<const char16_t*>(spec));
    const std::u16string bare = strip_extension(name);
    // The typed extension is dropped so that the dialog's default extension, just set for the new
    // type, applies; a name without one stays as it is.
    if (bare != name) set_file_name_text(frame, bare);
}

std::u16string folder_of(const char16_t* path) {
    const std::u16string text(path);
    const size_t separator = text.find_last_of(u"\\/");
    return separator == std::u16string::npos ? std::u16string() : text.substr(0, separator);
}

}  // namespace

SaveFileDialogRoutine set_save_file_dialog_routine(SaveFileDialogRoutine routine) {
    const SaveFileDialogRoutine previous = g_edit_window.replaced.save_file_dialog;
    g_edit_window.replaced.save_file_dialog = routine;
    return previous;
}

BOOL run_save_file_dialog(OPENFILENAMEW* request) {
    EditModalScope modal;
    const SaveFileDialogRoutine routine = g_edit_window.replaced.save_file_dialog;
    return routine ? routine(request) : GetSaveFileNameW(request);
}

UINT_PTR CALLBACK save_dialog_hook(HWND dialog, UINT message, WPARAM, LPARAM lparam) noexcept {
    switch (message) {
        // Placing restarts for each dialog, so an earlier run's placed flag and attempt count do
        // not carry over.
        case WM_INITDIALOG: {
            HWND frame = GetParent(dialog);
            if (!frame) return 0;
            g_edit_window.save_dialog.frame = frame;
            g_edit_window.save_dialog.placed = false;
            g_edit_window.save_dialog.place_attempts = 0;
            // The previous procedure is kept so that frame_proc can chain to it and WM_DESTROY can
            // put it back.
            g_edit_window.save_dialog.frame_proc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frame_proc)));
            return 0;
        }
        case WM_DESTROY:
            g_edit_window.save_dialog.placed = false;
            // The frame gets its own procedure back before the record forgets it; after that,
            // frame_proc would pass messages to DefWindowProcW instead.
            if (g_edit_window.save_dialog.frame && g_edit_window.save_dialog.frame_proc)
                SetWindowLongPtrW(g_edit_window.save_dialog.frame, GWLP_WNDPROC,
                                  reinterpret_cast<LONG_PTR>(g_edit_window.save_dialog.frame_proc));
            g_edit_window.save_dialog.frame = nullptr;
            g_edit_window.save_dialog.frame_proc = nullptr;
            return 0;
        case WM_NOTIFY: {
            const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lparam);
            if (notify->hdr.code != CDN_TYPECHANGE) return 0;
            on_type_change(dialog, notify->lpOFN);
            return 1;
        }
        default: return 0;
    }
}

bool save_edit_image_as() {
    EditState& s = g_edit_state;
    HWND file_list = s.file_list_window;
    // The file list stays disabled through the whole dialog and save; the function has no early
    // return, so it is enabled again below in every case.
    if (file_list) EnableWindow(file_list, FALSE);
    wchar_t directory[MAX_PATH] = {};
    // The current directory is saved here so that the one the dialog may leave behind can be
    // undone below.
    const DWORD directory_length = GetCurrentDirectoryW(MAX_PATH, directory);

    wchar_t file[kEditPathChars] = {};
    const std::u16string bare = strip_extension(std::u16string(s.image.file_name));
    bare.copy(reinterpret_cast<char16_t*>(file), size_t(kEditPathChars - 1));
    const std::u16string initial_folder = folder_of(s.image.path);
    const std::u16string filter = save_dialog_filter(s.image.source_format == kFileJpeg);
    std::u16string extension;

    OPENFILENAMEW request = {};
    request.lStructSize = sizeof request;
    request.hwndOwner = s.image_window;
    request.lpstrFilter = wide(filter);
    request.lpstrFile = file;
    request.nMaxFile = kEditPathChars;
    request.lpstrInitialDir = initial_folder.empty() ? nullptr : wide(initial_folder);
    request.Flags = kSaveDialogFlags;
    request.lpfnHook = save_dialog_hook;

    bool saved = false;
    // The dialog runs again only when the name adjusted for the format is another file that
    // exists; a cancel or a save attempt ends the loop.
    for (;;) {
        // The default extension is given without its dot.
        extension = save_default_extension(s.save.save_format) + 1;
        request.lpstrDefExt = wide(extension);
        // Both values are set each round, since the type list may have changed the format; format
        // k selects filter entry k plus one.
        request.nFilterIndex = DWORD(s.save.save_format + 1);
        if (!run_save_file_dialog(&request)) break;
        file[kEditPathChars - 1] = 0;
        // The name as the system makes the file: the file it asked about, and the form in which
        // the save tells the window's own file from another.
        const std::u16string chosen =
            name_as_written(std::u16string(reinterpret_cast<const char16_t*>(file)));
        // Never longer than the name returned: every format's own extension has three letters.
        const std::u16string name = name_for_save_format(chosen, s.save.save_format);
        // The dialog asked about the name it returned; another name that exists is offered
        // again, so that the question, if any, is about the file that is written.
        if (name != chosen && GetFileAttributesW(wide(name)) != INVALID_FILE_ATTRIBUTES) {
            // The adjusted name fills the buffer so that the next dialog opens on it.
            std::memcpy(file, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
            continue;
        }
        if (s.image_window) {
            InvalidateRect(s.image_window, nullptr, FALSE);
            UpdateWindow(s.image_window);
        }
        saved = save_edit_image_to(name);
        if (saved) update_image_window_title();
        break;
    }
    // The directory is restored only when the saved length fit the buffer; otherwise it stays as
    // the dialog left it.
    if (directory_length > 0 && directory_length < MAX_PATH) SetCurrentDirectoryW(directory);
    if (file_list) EnableWindow(file_list, TRUE);
    return saved;
}
