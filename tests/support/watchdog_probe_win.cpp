// A test program for the watchdog of the Windows test programs (test_watchdog_win.cpp), driven
// by tests/support/watchdog_probe_test.py: one suite waits for the watchdog's nudge in three
// threads, the other stalls for good as a test stalls under Wine when a wake-up is lost.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/win_message_pump.h"

namespace {

constexpr wchar_t kClassName[] = L"px_watchdog_probe";
// Far beyond what any step of the probe takes, and beyond the watchdog's short periods.
constexpr DWORD kWaitMs = 120000;

// Which threads the nudge reached: the test's own, with a top-level window, and two threads of
// their own, one with a message-only window and one with a child of that top-level window. The
// watchdog sends one window of each thread its nudge, whichever it finds first (Wine gives a
// thread an input method window of its own beside its first window): a hook of each thread sees
// what is sent to any of its windows.
enum ProbeThread { kTestThread, kMessageOnlyThread, kChildThread, kProbeThreads };
std::atomic<int> g_nudges[kProbeThreads];

template <ProbeThread kThread>
LRESULT CALLBACK note_nudge(int code, WPARAM wparam, LPARAM lparam) noexcept {
    if (code == HC_ACTION && reinterpret_cast<const CWPSTRUCT*>(lparam)->message == WM_NULL) {
        ++g_nudges[kThread];
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

HHOOK hook_this_thread(ProbeThread which) {
    static const HOOKPROC hooks[kProbeThreads] = {note_nudge<kTestThread>, note_nudge<kMessageOnlyThread>,
                                                  note_nudge<kChildThread>};
    return SetWindowsHookExW(WH_CALLWNDPROC, hooks[which], nullptr, GetCurrentThreadId());
}

LRESULT CALLBACK probe_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // Ends a window thread's loop; the test's pump drops the WM_QUIT.
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wparam, lparam);
}

bool register_probe_class() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = probe_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND make_window(HWND parent) {
    const DWORD style = parent == HWND_MESSAGE ? 0 : parent ? WS_CHILD : WS_POPUP;
    return CreateWindowExW(0, kClassName, L"", style, 0, 0, 10, 10, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// A thread that makes its window, says so and pumps until the window is closed.
struct WindowThread {
    ProbeThread which;
    HWND parent;
    HWND window = nullptr;
    HANDLE ready = nullptr;
    HANDLE thread = nullptr;

    static DWORD WINAPI run(void* self_param) {
        auto* self = static_cast<WindowThread*>(self_param);
        const HHOOK hook = hook_this_thread(self->which);
        if (hook) self->window = make_window(self->parent);
        SetEvent(self->ready);
        if (self->window) {
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        }
        if (hook) UnhookWindowsHookEx(hook);
        return 0;
    }
    // The test's thread pumps while it waits: a child window's thread sends its parent's
    // thread WM_PARENTNOTIFY as the child is made and destroyed.
    bool start() {
        ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
        return thread && test_pump::until([this] { return signalled(ready); }, kWaitMs) && window;
    }
    void finish() {
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
        if (thread) {
            test_pump::until([this] { return signalled(thread); }, kWaitMs);
            CloseHandle(thread);
        }
        if (ready) CloseHandle(ready);
    }
    static bool signalled(HANDLE handle) { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }
};

// The windows are made before the test starts: the watchdog's period counts from the test's
// start, so the nudge cannot come before every window is there to take it.
class WatchdogNudge : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(register_probe_class());
        hook_ = hook_this_thread(kTestThread);
        ASSERT_NE(hook_, nullptr);
        top_level_ = make_window(nullptr);
        ASSERT_NE(top_level_, nullptr);
        ASSERT_TRUE(message_only_.start());
        child_.parent = top_level_;
        ASSERT_TRUE(child_.start());
    }
    static void TearDownTestSuite() {
        child_.finish();
        message_only_.finish();
        DestroyWindow(top_level_);
        test_pump::dispatch_waiting();
        UnhookWindowsHookEx(hook_);
    }

    static HHOOK hook_;
    static HWND top_level_;
    static WindowThread message_only_;
    static WindowThread child_;
};

HHOOK WatchdogNudge::hook_ = nullptr;
HWND WatchdogNudge::top_level_ = nullptr;
WindowThread WatchdogNudge::message_only_{kMessageOnlyThread, HWND_MESSAGE};
WindowThread WatchdogNudge::child_{kChildThread, nullptr};

// Nothing but the watchdog sends WM_NULL; the test makes no progress until it came to all three.
TEST_F(WatchdogNudge, ReachesEveryThreadThatOwnsAWindow) {
    for (auto& nudges : g_nudges) nudges = 0;
    const auto nudged = [](ProbeThread which) { return g_nudges[which] > 0; };
    EXPECT_TRUE(test_pump::until(
        [&] { return nudged(kTestThread) && nudged(kMessageOnlyThread) && nudged(kChildThread); }, kWaitMs));
    EXPECT_TRUE(nudged(kTestThread));
    EXPECT_TRUE(nudged(kMessageOnlyThread));
    EXPECT_TRUE(nudged(kChildThread));
}

// Keeps a processor busy until it is told to stop, as a test saving and checking one file after
// another does: a thread that only pumps uses next to no processor time, and is rightly idle.
struct Busy {
    std::atomic<bool> stop{false};
    std::atomic<unsigned> sum{0};

    static DWORD WINAPI run(void* self_param) {
        auto* self = static_cast<Busy*>(self_param);
        unsigned value = 1;
        while (!self->stop) {
            for (int i = 0; i < 100000; ++i) value = value * 1664525u + 1013904223u;
            self->sum += value;
        }
        return 0;
    }
};

// A test that keeps working makes no progress either, but its process is at work: the nudge's
// period passes without an end, and a second nudge follows.
TEST_F(WatchdogNudge, WorkingTestOutlastsBothPeriods) {
    g_nudges[kTestThread] = 0;
    Busy busy;
    const HANDLE worker = CreateThread(nullptr, 0, Busy::run, &busy, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(test_pump::until([] { return g_nudges[kTestThread] >= 2; }, kWaitMs));
    busy.stop = true;
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
}

struct NeverPumping {
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND window = nullptr;

    // The thread takes no sent message, the watchdog's nudge included.
    static DWORD WINAPI run(void* self_param) {
        auto* self = static_cast<NeverPumping*>(self_param);
        self->window = make_window(nullptr);
        SetEvent(self->made);
        WaitForSingleObject(self->never, INFINITE);
        return 0;
    }
};

TEST(WatchdogStall, SendToThreadThatNeverPumps) {
    ASSERT_TRUE(register_probe_class());
    static NeverPumping blocked;
    ASSERT_NE(CreateThread(nullptr, 0, NeverPumping::run, &blocked, 0, nullptr), nullptr);
    ASSERT_EQ(WaitForSingleObject(blocked.made, INFINITE), WAIT_OBJECT_0);
    ASSERT_NE(blocked.window, nullptr);
    SendMessageW(blocked.window, WM_APP, 0, 0);
    ADD_FAILURE() << "the send returned, though its window's thread never takes a message";
}

}  // namespace
