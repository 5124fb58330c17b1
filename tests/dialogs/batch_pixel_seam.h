// The seam under a batch job's pixel blocks: counts the fresh blocks the job asks for and those
// still out, and runs short of memory from a chosen request on, or past a number of bytes out
// at once (the address space of a 32-bit process, in small).
#pragma once

#include <cstdint>
#include <map>

#include "codecs/pixel_memory.h"

class CountingPixelSource : public PixelAllocator {
public:
    uint8_t* allocate(int64_t bytes) override {
        ++requests;
        if (fail_from > 0 && requests >= fail_from) return nullptr;
        if (budget_bytes > 0 && live_bytes + bytes > budget_bytes) return nullptr;
        uint8_t* block = alloc_system_pixels(bytes);
        if (!block) return nullptr;
        sizes_[block] = bytes;
        ++live;
        live_bytes += bytes;
        if (live_bytes > peak_bytes) peak_bytes = live_bytes;
        return block;
    }
    bool release(void* block) override {
        const auto found = sizes_.find(block);
        if (found == sizes_.end()) return false;
        live_bytes -= found->second;
        --live;
        sizes_.erase(found);
        free_system_pixels(block);
        return true;
    }

    int64_t requests = 0;
    int64_t live = 0;
    int64_t live_bytes = 0;
    int64_t peak_bytes = 0;
    // Requests from this one on fail (0: none does).
    int64_t fail_from = 0;
    // A request that would take the bytes out past this fails (0: no limit).
    int64_t budget_bytes = 0;

private:
    std::map<void*, int64_t> sizes_;
};
