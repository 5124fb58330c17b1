// A thumbnail cell of view 1 made on the test's thread, for the tests of the folder tree that run
// no views: a button pressed on it and the pointer moved past the drag threshold start a drag of
// the marked files as a view's cell does, so the tree holds the pointer and the cells' pressed
// button says which button drags.
#pragma once

#include <windows.h>

#include "shell/shell_state.h"
#include "shell/thumbnail_view_windows.h"

class DragSourceCell {
public:
    DragSourceCell() {
        // A running view may have registered the class already; either way it is the cells' own.
        register_cell_classes(0);
        window_ = CreateWindowExW(0, cell_class_name(0), nullptr, WS_POPUP, 0, 0, 40, 40, nullptr, nullptr,
                                  g_shell.instance, nullptr);
    }
    ~DragSourceCell() {
        lift();
        if (window_) DestroyWindow(window_);
    }
    DragSourceCell(const DragSourceCell&) = delete;
    DragSourceCell& operator=(const DragSourceCell&) = delete;

    HWND window() const { return window_; }

    // `button` 1 drags with the left button, 2 with the right.
    void start_drag(int button) {
        const bool right = button == 2;
        const WPARAM keys = right ? MK_RBUTTON : MK_LBUTTON;
        SendMessageW(window_, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, keys, MAKELPARAM(5, 5));
        SendMessageW(window_, WM_MOUSEMOVE, keys, MAKELPARAM(12, 10));
    }

    // The cell's own button-up, which ends a press that the tree did not end with a drop.
    void lift() {
        if (window_) SendMessageW(window_, WM_LBUTTONUP, 0, MAKELPARAM(12, 10));
    }

private:
    HWND window_ = nullptr;
};
