/*
 * Bounds of the code flash, used by the crash path to tell whether a
 * message text lies in the image (and so survives a reset) or in RAM.
 */
#include <stdint.h>

#include "vetu_hal_misc.h"

#ifdef VELMO_SIM
/* The simulated image is loaded wherever the host puts it. Its texts lie
 * between the image's first byte and the end of its initialised data; the
 * zero-initialised part that follows (the heap among it) is RAM. */
extern "C" const char __ehdr_start[];
extern "C" const char _edata[];

extern "C" uint32_t vetu_hal_flash_get_base(void)
{
    return (uint32_t)(uintptr_t)__ehdr_start;
}

extern "C" uint32_t vetu_hal_flash_get_free_end_address(void)
{
    return (uint32_t)(uintptr_t)_edata;
}
#else
extern "C" uint32_t vetu_hal_flash_get_base(void)
{
    return 0x08000000U;
}

/* First address of the free-flash area, past the image and the NVM area. */
extern "C" uint32_t vetu_hal_flash_get_free_end_address(void)
{
    return 0x082C6FF8U;
}
#endif
