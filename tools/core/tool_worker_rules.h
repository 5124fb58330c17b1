// What a tool's preview worker does with the requests that queued up while it computed: a
// burst of value changes costs one recompute on the newest values, and a close that was asked
// for meanwhile survives and comes after it.
#pragma once

#include <cstddef>
#include <cstdint>

// The worker window's private codes (WM_APP with the code in wParam, the word in lParam).
constexpr uint32_t kToolRequestRecompute = 500;
constexpr uint32_t kToolRequestClose = 501;

// The word of a full recompute: every channel from the values the panel shows. Tools that use
// no word post it too.
constexpr intptr_t kToolFullRecompute = 0;

struct ToolRequest {
    uint32_t code = 0;
    intptr_t word = 0;
};

struct CoalescedRequests {
    bool recompute = false;  // post one 500 ...
    intptr_t word = 0;       // ... with this word
    bool close = false;      // then one 501
};

// The requests removed from the queue, oldest first. The newest recompute's word survives,
// except that with `full_wins` a full recompute anywhere in the burst makes the merged request
// a full one: a narrower newest request would leave channels the user no longer sees with
// stale levels. Any code other than a recompute counts as a close.
CoalescedRequests coalesce_tool_requests(const ToolRequest* queued, size_t count, bool full_wins);
