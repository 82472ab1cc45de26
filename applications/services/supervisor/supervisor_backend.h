#pragma once
/*
 * The supervisor "Supervisor": polls a table of health checks once a
 * second, counts the failures, forgives them after 10 s without one, and
 * stops the system through the crash path ("Error threshold exceeded") when
 * more than 10 come without such a pause.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SUPERVISOR_POLL_INTERVAL_MS 1000
#define SUPERVISOR_COOLDOWN_MS 10000
#define SUPERVISOR_ERROR_THRESHOLD 10

typedef struct {
    const char *name;
    bool (*handler)(void); /* true when healthy */
} SupervisorPolledHealthCheck;

/* The TLS signing key (id 0x11 of the key store's Main partition) can sign;
 * no key stored counts as healthy. */
bool supervisor_is_tls_crypto_healthy(void);

/* The service thread's entry. */
int32_t supervisor_srv(void *arg);

#ifdef __cplusplus
}
#endif
