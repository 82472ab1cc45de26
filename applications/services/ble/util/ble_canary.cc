#include "ble_canary.h"

#include <stdarg.h>
#include <stdlib.h>

#include "core/check.h"
#include "core/log.h"
#include "core/string.h"

BleDebugCanary *ble_debug_canary_alloc(BleCanaryType type)
{
    BleDebugCanary *instance = (BleDebugCanary *)malloc(sizeof(BleDebugCanary));
    instance->state = false;
    instance->type = type;
    instance->hit_count = 0;
    instance->lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    instance->callback = NULL;
    return instance;
}

void ble_debug_canary_free(BleDebugCanary *instance)
{
    vetu_check(instance);
    vetu_mutex_free(instance->lock);
    free(instance);
}

void ble_debug_canary_reset(BleDebugCanary *instance)
{
    vetu_check(instance);
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
    instance->state = false;
    instance->hit_count = 0;
    vetu_mutex_release(instance->lock);
}

bool ble_debug_canary_hit(BleDebugCanary *instance)
{
    vetu_check(instance);
    if (instance->type == BleCanaryTypeHitOnce && instance->state) return false;
    instance->state = true;
    instance->hit_count++;
    return true;
}

void ble_debug_canary_test_log(BleDebugCanary *instance, const char *tag, const char *format, ...)
{
    vetu_check(instance);
    vetu_check(tag);
    vetu_check(format);
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
    if (ble_debug_canary_hit(instance)) {
        va_list args;
        va_start(args, format);
        VetuString *text = vetu_string_alloc_vprintf(format, args);
        va_end(args);
        VETU_LOG_W(tag, "%s", vetu_string_get_cstr(text));
        vetu_string_free(text);
    }
    vetu_mutex_release(instance->lock);
}
