/* The SDK's allocator is the platform's heap. */
#include <stdlib.h>

#include "lib/support/CHIPMem.h"

namespace chip {
namespace Platform {

CHIP_ERROR MemoryInit(void *buf, size_t size) { return CHIP_NO_ERROR; }
void *MemoryAlloc(size_t size) { return malloc(size); }
void MemoryFree(void *p) { free(p); }

} // namespace Platform
} // namespace chip
