// Drives the modal dialogs of these tests from inside their own modal loop: a thread timer fires
// in the dialog's loop, finds the dialog this thread shows and runs the test's step on it, as a
// user would act on the dialog once it is up. With PX_DIALOG_SHOT_MS set, the step first leaves
// the dialog on screen for that long, for a screenshot taken from outside.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace dialog_driver {

using Step = std::function<void(HWND dialog)>;

struct Script {
    Step step;
    bool ran = false;
    std::wstring caption;
    UINT_PTR timer = 0;
    int ticks = 0;
};

inline Script& script() {
    static Script s;
    return s;
}

inline BOOL CALLBACK find_dialog(HWND window, LPARAM found) noexcept {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

inline HWND this_threads_dialog() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

inline void pump_for(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

inline void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) noexcept {
    Script& s = script();
    HWND dialog = this_threads_dialog();
    // A dialog that never shows leaves the timer to the end of the run.
    if (!dialog) {
        if (++s.ticks > 200) KillTimer(nullptr, id);
        return;
    }
    KillTimer(nullptr, id);
    s.timer = 0;
    wchar_t caption[256] = {};
    GetWindowTextW(dialog, caption, 256);
    s.caption = caption;
    if (const char* shot = std::getenv("PX_DIALOG_SHOT_MS")) pump_for(DWORD(std::atoi(shot)));
    s.ran = true;
    if (s.step) s.step(dialog);
}

// Arms the step for the next dialog of this thread; call it right before the command.
inline void on_next_dialog(Step step) {
    Script& s = script();
    if (s.timer) KillTimer(nullptr, s.timer);
    s = Script();
    s.step = std::move(step);
    s.timer = SetTimer(nullptr, 0, 30, tick);
}

// Whether a dialog was shown since the last arming; disarms.
inline bool dialog_was_shown() {
    Script& s = script();
    if (s.timer) KillTimer(nullptr, s.timer);
    s.timer = 0;
    return s.ran;
}

inline void click(HWND dialog, int id) {
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

inline std::wstring item_text(HWND dialog, int id) {
    wchar_t text[10240] = {};
    GetDlgItemTextW(dialog, id, text, 10240);
    return text;
}

inline std::wstring list_cell(HWND list, int row, int column) {
    wchar_t text[1100] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 1100;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

inline int list_rows(HWND list) {
    return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

}  // namespace dialog_driver
