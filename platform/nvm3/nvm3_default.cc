/*
 * The default instance: the whole NVM flash region (0x083F5000 to
 * 0x083FF000, 40960 bytes), objects of up to 4092 bytes.
 *
 * The index must hold every object the store keeps, so it is larger than
 * the 200-entry cache the area was sized for: 512 objects, about 6 KB.
 */
#include "nvm3.h"
#include "si91x_device.h"

namespace {

constexpr size_t kObjects = 512;

nvm3_CacheEntry_t g_cache[kObjects];
nvm3_Handle_t g_handle;

const nvm3_Init_t g_init = {
    NVM_FLASH_BASE, NVM_FLASH_SIZE, g_cache, kObjects, NVM3_MAX_OBJECT_SIZE, 0,
};

} // namespace

extern "C" {

nvm3_Handle_t *nvm3_defaultHandle = &g_handle;
const nvm3_Init_t *nvm3_defaultInit = &g_init;

Ecode_t nvm3_initDefault(void) { return nvm3_open(nvm3_defaultHandle, nvm3_defaultInit); }

Ecode_t nvm3_deinitDefault(void) { return nvm3_close(nvm3_defaultHandle); }

} // extern "C"
