// The Windows tests' message pumps: they wait for an end state with a deadline, never for a
// fixed time, so a loaded machine only makes them slower.
#pragma once

#include <windows.h>

#include <functional>

namespace test_pump {

// Dispatches every message waiting for this thread. A WM_QUIT is dropped: it belongs to a
// window loop the test stands in for, and the test's own loop does not end with it.
inline void dispatch_waiting() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps until `done` holds, waking for each message; false when `timeout_ms` passed first.
inline bool until(const std::function<bool()>& done, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= timeout_ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        dispatch_waiting();
    }
    return true;
}

}  // namespace test_pump
