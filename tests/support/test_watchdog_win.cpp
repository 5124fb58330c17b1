// Linked into every Windows test program. Under Wine under load a thread now and then waits for
// good on the reply to a message sent to another thread, which sits idle in GetMessage: Wine
// lost its wake-up. (A thread whose own message queue handle was closed waits so as well, and no
// nudge wakes it: tests start Unix programs through start_unix_program, which closes nothing that
// Wine may have handed back at random.) A test that has made no progress for a long while gets
// every thread of the process that owns a window nudged with a notify message, which wakes such a
// thread. When nothing moves after that either and the process sat idle meanwhile, the test is
// named and the program ends with a failure, long before CTest's time-out would end it without a
// word; a process still at work is a slow test, and is watched on.
//
// Progress is what GoogleTest reports: a test starting or ending, an assertion's result, a suite
// or the global environment being set up or torn down. On a loaded machine a few healthy tests
// go longer than both periods without any, saving and checking one file after another.
//
// PX_TEST_WATCHDOG_S="<nudge>,<end>" sets the two periods in seconds (the probe's quick check);
// "off" switches the watchdog off, for a test stepped through in a debugger.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr unsigned kDefaultNudgeS = 180;
constexpr unsigned kDefaultEndS = 30;
// GoogleTest's own failures end the program with 1; this one says the watchdog ended it.
constexpr UINT kWatchdogExitCode = 124;
// Below this share (per mille) of the end period in processor time the process is idle.
constexpr uint64_t kBusyPerMille = 5;
// How long the watchdog waits for the C library to flush what the tests printed: a stuck thread
// may hold its lock on stdout.
constexpr DWORD kFlushWaitMs = 5000;

struct Periods {
    bool on = true;
    unsigned nudge_s = kDefaultNudgeS;
    unsigned end_s = kDefaultEndS;
};

DWORD WINAPI flush_stdout(void*) {
    std::fflush(stdout);
    return 0;
}

// One line on the standard output after what the program printed before it, written past the
// C library so that no lock a stuck thread holds can stop it.
void say(const std::string& line) {
    if (HANDLE flusher = CreateThread(nullptr, 0, flush_stdout, nullptr, 0, nullptr)) {
        WaitForSingleObject(flusher, kFlushWaitMs);
        CloseHandle(flusher);
    }
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

Periods periods_from_environment() {
    Periods periods;
    char text[64];
    const DWORD length = GetEnvironmentVariableA("PX_TEST_WATCHDOG_S", text, sizeof text);
    if (length == 0) return periods;
    if (length < sizeof text && lstrcmpA(text, "off") == 0) {
        periods.on = false;
        return periods;
    }
    unsigned nudge_s = 0;
    unsigned end_s = 0;
    char rest = 0;
    // A day at most: the periods become milliseconds in a DWORD.
    if (length < sizeof text && std::sscanf(text, "%u,%u%c", &nudge_s, &end_s, &rest) == 2 && nudge_s > 0 &&
        end_s > 0 && nudge_s <= 86400 && end_s <= 86400) {
        periods.nudge_s = nudge_s;
        periods.end_s = end_s;
    } else {
        say("watchdog: PX_TEST_WATCHDOG_S is neither <nudge>,<end> in seconds nor off; the periods stay " +
            std::to_string(kDefaultNudgeS) + "," + std::to_string(kDefaultEndS));
    }
    return periods;
}

struct WindowThreads {
    DWORD process_id = 0;
    std::map<DWORD, HWND> one_window_each;
};

BOOL CALLBACK note_window(HWND window, LPARAM found_param) {
    auto* found = reinterpret_cast<WindowThreads*>(found_param);
    DWORD process_id = 0;
    const DWORD thread_id = GetWindowThreadProcessId(window, &process_id);
    if (thread_id != 0 && process_id == found->process_id) found->one_window_each.emplace(thread_id, window);
    return TRUE;
}

// A child window may belong to another thread than its parent (a pane run by a thread of its
// own).
BOOL CALLBACK note_window_and_children(HWND window, LPARAM found_param) {
    note_window(window, found_param);
    EnumChildWindows(window, note_window, found_param);
    return TRUE;
}

// One window of each thread of the process that owns any, by thread.
std::map<DWORD, HWND> window_threads() {
    WindowThreads found;
    found.process_id = GetCurrentProcessId();
    EnumWindows(note_window_and_children, reinterpret_cast<LPARAM>(&found));
    // Message-only windows are no children of the desktop, and EnumWindows passes them by.
    HWND after = nullptr;
    while ((after = FindWindowExW(HWND_MESSAGE, after, nullptr, nullptr)) != nullptr) {
        note_window_and_children(after, reinterpret_cast<LPARAM>(&found));
    }
    return found.one_window_each;
}

// A notify message wakes a thread idle in GetMessage and leaves it to handle whatever was sent
// to it before; the watchdog itself never waits for any thread.
void nudge(const std::map<DWORD, HWND>& threads) {
    for (const auto& [thread_id, window] : threads) SendNotifyMessageW(window, WM_NULL, 0, 0);
}

// The processor time of all the process's threads, in 100 ns units.
uint64_t processor_time() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    const auto count = [](FILETIME t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    return count(kernel) + count(user);
}

std::string seconds_text(uint64_t time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(time) / 1e7);
    return text;
}

// A test stuck on a lost wake-up leaves every thread waiting: under Wine its process took 10 ms
// of processor time in 30 s. A test that does nothing but wait for another thread or program
// still wakes to look: pumping messages every 20 ms took 0.8 s in 30 s, polling for a file every
// 10 ms 1.5 s, and the slowest healthy tests (saving files and checking them with programs of
// their own) took 2 to 3 s.
bool idle_since(uint64_t from, unsigned period_s) {
    return processor_time() - from < uint64_t(period_s) * 10000000 * kBusyPerMille / 1000;
}

class Watchdog : public ::testing::EmptyTestEventListener {
public:
    ~Watchdog() override {
        stop();
        if (progress_event_) CloseHandle(progress_event_);
        if (stop_event_) CloseHandle(stop_event_);
    }

private:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        periods_ = periods_from_environment();
        if (!periods_.on) return;
        progress("the start of the test program");
        progress_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (progress_event_ && stop_event_) thread_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
    }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest&) override { progress("the global set-up"); }
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
        progress(std::string("the set-up of suite ") + suite.name());
    }
    void OnTestStart(const ::testing::TestInfo& test) override { progress(name_of(test)); }
    void OnTestPartResult(const ::testing::TestPartResult&) override { moved(); }
    void OnTestEnd(const ::testing::TestInfo& test) override { progress("the end of " + name_of(test)); }
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
        progress(std::string("the end of suite ") + suite.name());
    }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override {
        progress("the global tear-down");
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { stop(); }

    static std::string name_of(const ::testing::TestInfo& test) {
        return std::string(test.test_suite_name()) + "." + test.name();
    }

    // `place` names what runs from now on.
    void progress(const std::string& place) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            place_ = place;
        }
        moved();
    }
    void moved() const {
        if (progress_event_) SetEvent(progress_event_);
    }

    std::string place() {
        std::lock_guard<std::mutex> hold(lock_);
        return place_;
    }

    // Waits for progress or the end of the program; true when the period passed without either.
    bool quiet_for(unsigned seconds, bool* stopped) const {
        const HANDLE events[] = {stop_event_, progress_event_};
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, seconds * 1000);
        // A failed wait watches no further rather than spinning.
        *stopped = woken != WAIT_OBJECT_0 + 1 && woken != WAIT_TIMEOUT;
        return woken == WAIT_TIMEOUT;
    }

    static DWORD WINAPI watch(void* self_param) {
        auto* self = static_cast<Watchdog*>(self_param);
        const Periods periods = self->periods_;
        bool stopped = false;
        unsigned quiet_s = 0;
        uint64_t quiet_from = processor_time();
        while (!stopped) {
            if (self->quiet_for(periods.nudge_s, &stopped)) {
                quiet_s += periods.nudge_s;
                // Said before it is done: the test a nudge wakes goes on printing at once.
                const std::map<DWORD, HWND> threads = window_threads();
                say("watchdog: nudged " + std::to_string(threads.size()) +
                    (threads.size() == 1 ? " thread" : " threads") + " in " + self->place() + " after " +
                    std::to_string(quiet_s) + " s without progress (the process used " +
                    seconds_text(processor_time() - quiet_from) + " s of processor time meanwhile)");
                nudge(threads);
                const uint64_t nudged_from = processor_time();
                if (self->quiet_for(periods.end_s, &stopped)) {
                    quiet_s += periods.end_s;
                    if (!idle_since(nudged_from, periods.end_s)) continue;
                    say("watchdog: still no progress in " + self->place() + " " +
                        std::to_string(periods.end_s) +
                        " s after the nudge, with the process idle: ending the test program");
                    TerminateProcess(GetCurrentProcess(), kWatchdogExitCode);
                }
            }
            quiet_s = 0;
            quiet_from = processor_time();
        }
        return 0;
    }

    // The program's end does not wait long for a watchdog in the middle of a nudge. The events
    // stay: a straggling thread's assertion may still signal progress.
    void stop() {
        if (!thread_) return;
        SetEvent(stop_event_);
        WaitForSingleObject(thread_, 2 * kFlushWaitMs);
        CloseHandle(thread_);
        thread_ = nullptr;
    }

    Periods periods_;
    std::mutex lock_;
    std::string place_;
    HANDLE progress_event_ = nullptr;
    HANDLE stop_event_ = nullptr;
    HANDLE thread_ = nullptr;
};

// Every program that links this file gets the watchdog, whatever its tests and its main.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return true;
}();

}  // namespace
