#include "supervisor_backend.h"

#include <stdlib.h>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/event_loop_timer.h"
#include "core/log.h"
#include "core/record.h"
#include "vetu_hal_crypto.h"
#include "vetu_hal_crypto_storage.h"
#include "vetu_hal_random.h"

#define TAG "Supervisor"

/* Created by the Wi-Fi service once the network processor runs. */
#define SUPERVISOR_RECORD_WIFI "wifi"

#define SUPERVISOR_TLS_KEY_ID 0x11
#define SUPERVISOR_TLS_MESSAGE_SIZE 256
#define SUPERVISOR_TLS_SIGNATURE_SIZE 72

typedef struct {
    VetuEventLoop *event_loop;
    VetuEventLoopTimer *poll_timer;
    VetuEventLoopTimer *cooldown_timer;
    uint32_t error_count;
} Supervisor;

static const SupervisorPolledHealthCheck supervisor_polled_health_checks[] = {
    {"TlsCrypto", supervisor_is_tls_crypto_healthy},
};

extern "C" bool supervisor_is_tls_crypto_healthy(void)
{
    VetuHalCryptoKey *key = NULL;
    VetuHalCryptoStatus status = vetu_hal_crypto_storage_read(&key, VetuHalCryptoPartitionMain,
                                                              VetuHalCryptoKeyTypeEcdsaPriv256, SUPERVISOR_TLS_KEY_ID);
    if (status == VetuHalCryptoStatusNotFound) return true;
    if (status != VetuHalCryptoStatusOk) return false;

    bool healthy = false;
    VetuHalCryptoEcdsaSign *sign = NULL;
    if (vetu_hal_crypto_ecdsa_sign_init(&sign, VetuHalCryptoEcdsaModeSha256, key) == VetuHalCryptoStatusOk) {
        /* Off the stack, which is small: 256 + 72 bytes for one check. */
        uint8_t *message = (uint8_t *)malloc(SUPERVISOR_TLS_MESSAGE_SIZE + SUPERVISOR_TLS_SIGNATURE_SIZE);
        vetu_check(message);
        uint8_t *signature = message + SUPERVISOR_TLS_MESSAGE_SIZE;
        vetu_hal_random_fill_buf(message, SUPERVISOR_TLS_MESSAGE_SIZE);
        /* The signer takes the room it may fill. */
        size_t length = SUPERVISOR_TLS_SIGNATURE_SIZE;
        healthy = vetu_hal_crypto_ecdsa_sign(sign, message, SUPERVISOR_TLS_MESSAGE_SIZE, signature, &length) ==
            VetuHalCryptoStatusOk;
        free(message);
        vetu_hal_crypto_ecdsa_sign_deinit(sign);
    }
    vetu_hal_crypto_key_free(key);
    return healthy;
}

static void supervisor_poll_timer_callback(void *context)
{
    Supervisor *supervisor = (Supervisor *)context;
    uint32_t failures = 0;
    for (size_t i = 0; i < sizeof(supervisor_polled_health_checks) / sizeof(supervisor_polled_health_checks[0]); i++) {
        const SupervisorPolledHealthCheck *check = &supervisor_polled_health_checks[i];
        if (!check->handler()) {
            VETU_LOG_W(TAG, "Health check failed: %s", check->name);
            failures++;
        }
    }
    if (failures == 0) return;
    supervisor->error_count += failures;
    vetu_event_loop_timer_start(supervisor->cooldown_timer, SUPERVISOR_COOLDOWN_MS);
    if (supervisor->error_count > SUPERVISOR_ERROR_THRESHOLD) vetu_crash("Error threshold exceeded");
}

static void supervisor_cooldown_timer_callback(void *context)
{
    Supervisor *supervisor = (Supervisor *)context;
    supervisor->error_count = 0;
    VETU_LOG_D(TAG, "Resetting error count");
}

static Supervisor *supervisor_alloc(void)
{
    Supervisor *supervisor = (Supervisor *)calloc(1, sizeof(Supervisor));
    vetu_check(supervisor);
    supervisor->event_loop = vetu_event_loop_alloc();
    supervisor->poll_timer = vetu_event_loop_timer_alloc(supervisor->event_loop, supervisor_poll_timer_callback,
                                                         VetuEventLoopTimerTypePeriodic, supervisor);
    supervisor->cooldown_timer = vetu_event_loop_timer_alloc(supervisor->event_loop, supervisor_cooldown_timer_callback,
                                                             VetuEventLoopTimerTypeOnce, supervisor);
    vetu_record_open(SUPERVISOR_RECORD_WIFI);
    vetu_event_loop_timer_start(supervisor->poll_timer, SUPERVISOR_POLL_INTERVAL_MS);
    return supervisor;
}

extern "C" int32_t supervisor_srv(void *arg)
{
    (void)arg;
    Supervisor *supervisor = supervisor_alloc();
    vetu_event_loop_run(supervisor->event_loop);
    return 0;
}
