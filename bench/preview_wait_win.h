// The wait of the preview harnesses that time a preview up to the end of the edited pane's
// paint. It pumps this thread's messages until the open tool's worker has completed every
// preview asked for.
#pragma once

#include <windows.h>

#include "tools/tool_framework.h"

// `painted` says whether the paint that ends the timed preview is over. Until it is, the thread
// sleeps in its wait as the edit window's thread sleeps in its message loop, and the worker's
// repaint, a sent WM_PAINT, wakes it: a thread that wakes every millisecond takes a core the
// worker may share and slows the very preview it times. Once the paint is over the timing is
// done, and the counter, which the worker raises just after the paint, is looked at often.
inline bool pump_until_preview(DWORD timeout_ms, bool (*painted)()) {
    const DWORD start = GetTickCount();
    while (tool_completed_generation() != tool_requested_generation()) {
        if (GetTickCount() - start >= timeout_ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, painted() ? 1 : 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}
