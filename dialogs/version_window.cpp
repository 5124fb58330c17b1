/*
 * Shows one about window at a time, owned by and disabling another window, built from two window
 * classes registered for its lifetime. Its state lives in one heap record reached through
 * g_version, created by create_version_window and deleted in the parent's WM_DESTROY; a call while
 * it exists returns the open window. The OK button is subclassed so Enter and Escape close the
 * window, and WM_CLOSE re-enables the owner before default handling destroys it. The link opens
 * through g_open_link, which set_version_link_opener can replace.
 */
#include "dialogs/version_window.h"

#include <windows.h>
#include <shellapi.h>

#include <new>

#include "common/win/wide_text.h"
#include "dialogs/core/dialog_texts.h"
#include "shell/shell_state.h"

namespace {

constexpr wchar_t kParentClass[] = L"ver_parent_class";
constexpr wchar_t kChildClass[] = L"ver_child_class";
constexpr int kLinkId = 100;
constexpr int kOkId = 101;
constexpr int kTitleId = 102;

// link_length is cached so each paint draws the whole link without measuring it; ok_previous keeps
// the button's own procedure for chaining and for restoring at close.
struct VersionWindow {
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;
    int* open_flag = nullptr;
    const wchar_t* title = nullptr;
    const wchar_t* link = nullptr;
    int link_length = 0;
    WNDPROC ok_previous = nullptr;
};

// Non-null from creation until the parent's WM_DESTROY.
VersionWindow* g_version = nullptr;

bool system_open(SHELLEXECUTEINFOW* request) {
    return ShellExecuteExW(request) != FALSE;
}

// Called on each link click; replaceable so a caller can intercept ShellExecuteExW.
LinkOpener g_open_link = system_open;

LRESULT CALLBACK version_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
LRESULT CALLBACK version_link_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

void unregister_classes(HINSTANCE instance) {
    UnregisterClassW(kParentClass, instance);
    UnregisterClassW(kChildClass, instance);
}

// A window being destroyed still holds its class, so the unregistration in WM_DESTROY can fail
// and leave our own class behind for the next opening; a class of that name with another
// procedure is someone else's and refuses the window.
bool register_class(const WNDCLASSEXW& wc) {
    if (RegisterClassExW(&wc)) return true;
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    return GetClassInfoExW(wc.hInstance, wc.lpszClassName, &existing) &&
           existing.lpfnWndProc == wc.lpfnWndProc;
}

// Both classes share style, brush and instance; only procedure, cursor and name differ, the link
// showing a hand. If either registration fails, the one that succeeded is undone.
bool version_window_init(HINSTANCE instance) {
    g_version->instance = instance;
    g_version->title = wide(kVersionTitle);
    g_version->link = wide(kVersionLink);
    g_version->link_length = lstrlenW(g_version->link);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = version_window_proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kParentClass;
    const bool parent = register_class(wc);
    wc.lpfnWndProc = version_link_proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    wc.lpszClassName = kChildClass;
    const bool child = register_class(wc);
    if (parent && child) return true;
    if (parent) UnregisterClassW(kParentClass, instance);
    if (child) UnregisterClassW(kChildClass, instance);
    return false;
}

// Runs on WM_CLOSE, before destruction: the button gets its own procedure back, and the owner is
// re-enabled and brought forward while this window still exists, so activation can return to it.
// g_version itself stays until WM_DESTROY.
void close_version_window() {
    if (!g_version) return;
    if (g_version->ok_previous) {
        SetWindowLongPtrW(GetDlgItem(g_version->window, kOkId), GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(g_version->ok_previous));
        g_version->ok_previous = nullptr;
    }
    if (g_version->owner) {
        EnableWindow(g_version->owner, TRUE);
        SetForegroundWindow(g_version->owner);
    }
    if (g_version->open_flag) *g_version->open_flag = 0;
}

// Every key-down is consumed here, and Enter and Escape close the window; all other messages go to
// the saved procedure, or to DefWindowProcW once none is saved.
LRESULT CALLBACK ok_button_proc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    WNDPROC previous = g_version ? g_version->ok_previous : nullptr;
    if (message == WM_KEYDOWN) {
        if ((wparam == VK_RETURN || wparam == VK_ESCAPE) && g_version)
            SendMessageW(g_version->window, WM_CLOSE, 0, 0);
        return 0;
    }
    return previous ? CallWindowProcW(previous, button, message, wparam, lparam)
                    : DefWindowProcW(button, message, wparam, lparam);
}

void build_version_window(HWND window) {
    g_version->window = window;
    // Leaves only move and close in the system menu of this fixed-size window.
    HMENU menu = GetSystemMenu(window, FALSE);
    for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
        DeleteMenu(menu, command, MF_BYCOMMAND);
    HFONT font = g_shell.ui_font.get();
    HWND title = CreateWindowExW(0, L"STATIC", g_version->title, WS_CHILD | WS_VISIBLE, 10, 10, 160, 12,
                                 window, reinterpret_cast<HMENU>(kTitleId), g_version->instance, nullptr);
    CreateWindowExW(0, kChildClass, g_version->link, WS_CHILD | WS_VISIBLE, 45, 51, 120, 14, window,
                    reinterpret_cast<HMENU>(kLinkId), g_version->instance, nullptr);
    HWND ok = CreateWindowExW(0, L"BUTTON", wide(kVersionOk),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 139, 75, 88, 21, window,
                              reinterpret_cast<HMENU>(kOkId), g_version->instance, nullptr);
    // The shared UI font is applied when one exists; the link paints with DEFAULT_GUI_FONT itself.
    if (font) {
        if (title) SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (ok) SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (ok) {
        g_version->ok_previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(ok, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ok_button_proc)));
        // Focus starts on OK so Enter and Escape reach ok_button_proc at once.
        SetFocus(ok);
    }
}

LRESULT CALLBACK version_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_CREATE:
            if (g_version) build_version_window(window);
            return 0;
        case WM_KEYDOWN:
            // Enter or Escape reaching the parent also closes it; posting defers the close past
            // the current message.
            if (wparam == VK_RETURN || wparam == VK_ESCAPE) PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == kOkId) PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        // After cleanup WM_CLOSE falls through to DefWindowProcW, which destroys the window.
        case WM_CLOSE: close_version_window(); break;
        case WM_DESTROY:
            if (g_version) {
                const HINSTANCE instance = g_version->instance;
                delete g_version;
                g_version = nullptr;
                // The window still holds its class here; a class left behind is taken up again
                // by the next opening.
                unregister_classes(instance);
            }
            return 0;
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK version_link_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (dc && g_version) {
                HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
                SetBkMode(dc, TRANSPARENT);
                // A COLORREF is laid out 0x00BBGGRR, so 0xFF0000 is pure blue.
                SetTextColor(dc, 0xFF0000);
                TextOutW(dc, 1, 1, g_version->link, g_version->link_length);
                SelectObject(dc, old);
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (g_version) {
                SHELLEXECUTEINFOW info = {};
                info.cbSize = sizeof(info);
                // SEE_MASK_FLAG_NO_UI keeps the shell from showing its own error box when opening
                // fails; the opener's result is not used.
                info.fMask = SEE_MASK_FLAG_NO_UI;
                info.hwnd = g_version->window;
                info.lpFile = g_version->link;
                info.nShow = SW_SHOW;
                g_open_link(&info);
            }
            return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

// A null opener restores the system one; the previous opener is returned so a caller can put it
// back.
LinkOpener set_version_link_opener(LinkOpener opener) {
    const LinkOpener previous = g_open_link;
    g_open_link = opener ? opener : system_open;
    return previous;
}

HWND version_window() {
    return g_version ? g_version->window : nullptr;
}

// The window is sized from a fixed 235 by 104 client area plus dialog frames and caption, centred
// over the owner or else the screen. With a frame of 3 the width is 241; over an owner spanning x
// 100 to 900 it starts at 100 + (800 - 241) / 2 = 379.
HWND create_version_window(HWND owner) {
    if (g_version) return g_version->window;
    g_version = new (std::nothrow) VersionWindow;
    if (!g_version) return nullptr;
    HINSTANCE instance = g_shell.instance ? g_shell.instance : GetModuleHandleW(nullptr);
    if (!version_window_init(instance)) {
        delete g_version;
        g_version = nullptr;
        return nullptr;
    }
    g_version->owner = owner;
    // The owner is disabled before the window exists, which makes it modal; the failure path below
    // re-enables it.
    if (owner) EnableWindow(owner, FALSE);
    const int frame = GetSystemMetrics(SM_CYDLGFRAME);
    const int width = 235 + 2 * frame;
    const int height = 104 + 2 * frame + GetSystemMetrics(SM_CYCAPTION);
    RECT around = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner) GetWindowRect(owner, &around);
    const int x = around.left + (around.right - around.left - width) / 2;
    const int y = around.top + (around.bottom - around.top - height) / 2;
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kParentClass, wide(kVersionCaption),
                                  WS_VISIBLE | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION, x, y, width, height,
                                  owner, nullptr, instance, nullptr);
    if (window) return window;
    // Never leave the owner disabled behind a window that does not exist.
    if (g_version) {
        delete g_version;
        g_version = nullptr;
    }
    unregister_classes(instance);
    if (owner) {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
    return nullptr;
}
