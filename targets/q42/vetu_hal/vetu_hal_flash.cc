/*
 * Bounds of the code flash, used by the crash path to tell whether a
 * message text lies in the image (and so survives a reset) or in RAM.
 */
#include <stdint.h>

#include "vetu_hal_misc.h"

/* Both bounds come from the link. On the chip the linker script puts the
 * code flash at 0x08000000 and its free area's first address, past the
 * image and the NVM area, at 0x082C6FF8. In the simulator the image's texts
 * lie between its first byte and the end of its initialised data. */
extern "C" const char velmo_flash_base[];
extern "C" const char velmo_flash_free_end[];

extern "C" uint32_t vetu_hal_flash_get_base(void) { return (uint32_t)(uintptr_t)velmo_flash_base; }

extern "C" uint32_t vetu_hal_flash_get_free_end_address(void) { return (uint32_t)(uintptr_t)velmo_flash_free_end; }
