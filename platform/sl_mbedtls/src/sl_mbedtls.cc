/*
 * Mbed TLS on the core runtime.
 *
 * Threading: each library mutex is a normal core mutex; the library only
 * ever locks from threads. Its init cannot fail (the heap stops the system
 * instead); locking a mutex that was never initialised, or freed, is the
 * library's bad-input error, as with its own implementations.
 *
 * Entropy: the chip's random source is the library's one strong source
 * (there is no platform entropy on this system).
 *
 * Memory: the core heap. The heap stops the system on a zero-byte request,
 * which the library may legitimately make, so those get one byte.
 */
#include "sl_mbedtls.h"

#include <stdlib.h>

#include "cmsis_os2.h"
#include "core/check.h"
#include "core/mutex.h"
#include "mbedtls/entropy.h"
#include "mbedtls/threading.h"
#include "vetu_hal_random.h"

static bool sl_mbedtls_initialized;

static void sl_mbedtls_mutex_init(mbedtls_threading_mutex_t *mutex)
{
    if (mutex == NULL) return;
    mutex->mutex = vetu_mutex_alloc(VetuMutexTypeNormal);
}

static void sl_mbedtls_mutex_free(mbedtls_threading_mutex_t *mutex)
{
    if (mutex == NULL || mutex->mutex == NULL) return;
    vetu_mutex_free(mutex->mutex);
    mutex->mutex = NULL;
}

static int sl_mbedtls_mutex_lock(mbedtls_threading_mutex_t *mutex)
{
    if (mutex == NULL || mutex->mutex == NULL) return MBEDTLS_ERR_THREADING_BAD_INPUT_DATA;
    return vetu_mutex_acquire(mutex->mutex, VetuWaitForever) == VetuStatusOk ? 0 : MBEDTLS_ERR_THREADING_MUTEX_ERROR;
}

static int sl_mbedtls_mutex_unlock(mbedtls_threading_mutex_t *mutex)
{
    if (mutex == NULL || mutex->mutex == NULL) return MBEDTLS_ERR_THREADING_BAD_INPUT_DATA;
    return vetu_mutex_release(mutex->mutex) == VetuStatusOk ? 0 : MBEDTLS_ERR_THREADING_MUTEX_ERROR;
}

extern "C" void sl_mbedtls_init(void)
{
    /* The scheduler is held while the one-time set-up runs, so that two
     * callers cannot both install it. */
    (void)osKernelGetState();
    int32_t lock = osKernelLock();
    if (!sl_mbedtls_initialized) {
        mbedtls_threading_set_alt(sl_mbedtls_mutex_init, sl_mbedtls_mutex_free, sl_mbedtls_mutex_lock,
                                  sl_mbedtls_mutex_unlock);
        sl_mbedtls_initialized = true;
    }
    osKernelRestoreLock(lock);
}

extern "C" int mbedtls_hardware_poll(void *data, unsigned char *output, size_t len, size_t *olen)
{
    (void)data;
    vetu_hal_random_fill_buf(output, len);
    *olen = len;
    return 0;
}

extern "C" void *sl_mbedtls_calloc(size_t count, size_t size)
{
    if (count == 0 || size == 0) return calloc(1, 1);
    return calloc(count, size);
}

extern "C" void sl_mbedtls_free(void *ptr) { free(ptr); }
