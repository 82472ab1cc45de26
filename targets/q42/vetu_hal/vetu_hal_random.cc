/*
 * The hardware random-number generator. Every fill starts the generator,
 * reads one word per four bytes and stops it again, so two fills must never
 * overlap: one's stop would land among the other's reads. Fills take a
 * mutex for their whole length. A mutex rather than a scheduler lock: a
 * long fill then holds up only the other fillers, never the rest of the
 * system, and priority inheritance keeps a waiting urgent filler from
 * stalling behind a less urgent one.
 */
#include "vetu_hal_random.h"
#include "vetu_hal_bus.h"

#include <stddef.h>

#include "core/check.h"
#include "core/log.h"
#include "core/mutex.h"
#include "si91x_device.h"

#define TAG "RNG"

static VetuMutex *vetu_hal_random_mutex;

extern "C" void vetu_hal_random_init(void)
{
    VETU_LOG_D(TAG, "Initializing RNG");

    vetu_hal_bus_enable(VetuHalBusHWRNG_PCLK);

    vetu_check(vetu_hal_random_mutex == NULL);
    vetu_hal_random_mutex = vetu_mutex_alloc(VetuMutexTypeNormal);
}

extern "C" void vetu_hal_random_fill_buf(uint8_t *buf, size_t len)
{
    vetu_check(buf != NULL || len == 0);
    /* Initialised first, and only threads fill. */
    vetu_check(vetu_hal_random_mutex != NULL);
    vetu_check(vetu_mutex_acquire(vetu_hal_random_mutex, VetuWaitForever) == VetuStatusOk);

    HWRNG->HWRNG_CTRL_REG |= HWRNG_RNG_ST;
    for (size_t i = 0; i < len; i += 4) {
        uint32_t word = HWRNG->HWRNG_RAND_NUM_REG;
        size_t count = (len - i > 4) ? 4 : len - i;
        for (size_t k = 0; k < count; k++) {
            buf[i + k] = (uint8_t)(word >> (8 * k));
        }
    }
    HWRNG->HWRNG_CTRL_REG = 0;

    vetu_check(vetu_mutex_release(vetu_hal_random_mutex) == VetuStatusOk);
}
