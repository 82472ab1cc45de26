#pragma once
/* The SDK's allocator, over the platform's heap. */
#include <new>
#include <stddef.h>

#include "lib/core/CHIPError.h"

namespace chip {
namespace Platform {

CHIP_ERROR MemoryInit(void *buf = nullptr, size_t size = 0);
void *MemoryAlloc(size_t size);
void MemoryFree(void *p);

template <typename T, typename... Args> T *New(Args &&...args)
{
    void *p = MemoryAlloc(sizeof(T));
    return p ? new (p) T(static_cast<Args &&>(args)...) : nullptr;
}

template <typename T> void Delete(T *p)
{
    if (!p) return;
    p->~T();
    MemoryFree(p);
}

} // namespace Platform
} // namespace chip
