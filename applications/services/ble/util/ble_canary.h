#pragma once
/* A log limiter: a HitOnce canary logs its line once until reset. */
#include <stdbool.h>
#include <stdint.h>

#include "core/mutex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    BleCanaryTypeHitOnce = 0,
    BleCanaryTypeHitAlways = 1,
} BleCanaryType;

typedef void (*BleDebugCanaryHitCallback)(void *context);

typedef struct {
    bool state;
    BleCanaryType type;
    uint32_t hit_count;
    VetuMutex *lock;
    BleDebugCanaryHitCallback callback;
} BleDebugCanary;

BleDebugCanary *ble_debug_canary_alloc(BleCanaryType type);
void ble_debug_canary_free(BleDebugCanary *instance);
void ble_debug_canary_reset(BleDebugCanary *instance);
bool ble_debug_canary_hit(BleDebugCanary *instance);
void ble_debug_canary_test_log(BleDebugCanary *instance, const char *tag, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif
