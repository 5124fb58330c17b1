/*
 * Routes pixel blocks through the allocator installed on the calling thread, else the system.
 * ScopedPixelAllocator saves the one before and restores it, so installs nest.
 */
#include "codecs/pixel_memory.h"

namespace {

// A plain pointer: it needs no constructor or destructor on the threads that never install one.
thread_local PixelAllocator* t_installed = nullptr;

constexpr int64_t kMaxBlockBytes = 0x7FFFFFFF;

class SystemPixels final : public PixelAllocator {
public:
    uint8_t* allocate(int64_t bytes) override { return alloc_system_pixels(bytes); }
    bool release(void* block) override {
        free_system_pixels(block);
        return true;
    }
};

}  // namespace

uint8_t* alloc_pixels(int64_t bytes) {
    // The range check comes first, so an installed allocator never sees an out-of-range size.
    if (bytes < 0 || bytes > kMaxBlockBytes) return nullptr;
    return t_installed ? t_installed->allocate(bytes) : alloc_system_pixels(bytes);
}

void free_pixels(void* block) {
    if (!block) return;
    // A block the installed allocator refuses goes to the system.
    if (t_installed && t_installed->release(block)) return;
    free_system_pixels(block);
}

PixelAllocator& system_pixel_allocator() {
    static SystemPixels system;
    return system;
}

PixelAllocator* installed_pixel_allocator() {
    return t_installed;
}

ScopedPixelAllocator::ScopedPixelAllocator(PixelAllocator* allocator) : previous_(t_installed) {
    t_installed = allocator;
}

ScopedPixelAllocator::~ScopedPixelAllocator() {
    t_installed = previous_;
}
