#pragma once
/* Mbed TLS's mutex type on this platform: a core mutex (sl_mbedtls.cc). */

#ifdef __cplusplus
extern "C" {
#endif

struct VetuMutex;

typedef struct {
    struct VetuMutex *mutex;
} mbedtls_threading_mutex_t;

#ifdef __cplusplus
}
#endif
