/*
 * Folds a burst of queued worker requests into at most one recompute and one close, in a single
 * pass.
 */
#include "tools/core/tool_worker_rules.h"

CoalescedRequests coalesce_tool_requests(const ToolRequest* queued, size_t count, bool full_wins) {
    CoalescedRequests out;
    bool full_seen = false;
    for (size_t i = 0; i < count; ++i) {
        if (queued[i].code == kToolRequestRecompute) {
            out.recompute = true;
            out.word = queued[i].word;
            if (queued[i].word == kToolFullRecompute) full_seen = true;
        } else {
            out.close = true;
        }
    }
    // Checked after the loop, so a later, narrower word cannot undo it.
    if (out.recompute && full_wins && full_seen) out.word = kToolFullRecompute;
    return out;
}
