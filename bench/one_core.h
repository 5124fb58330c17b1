// One processor for a native benchmark's timing: the same for every bench of a run
// (PX_BENCH_CORE, which scripts/run-bench.sh sets, else the last one this process may use),
// and a guard that pins the calling thread to it, so that the threads and processes it starts
// run there too.
#pragma once

#include <sched.h>

#include <cstdlib>

inline int bench_core() {
    if (const char* core = std::getenv("PX_BENCH_CORE"); core && *core) return std::atoi(core);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    int last = 0;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &allowed)) last = i;
    return last;
}

// While it lives, the calling thread runs on bench_core() alone: a user's machine with one
// core, or one core of a machine doing other work. A library's helper threads handing work to
// each other then stay on that core too, where on a busy machine each hand-over to another core
// may wait for it, which made such a library's times vary by half from run to run.
class OneCore {
public:
    OneCore() {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(bench_core(), &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCore() {
        if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    bool pinned() const { return pinned_; }

private:
    cpu_set_t saved_;
    bool pinned_ = false;
};
