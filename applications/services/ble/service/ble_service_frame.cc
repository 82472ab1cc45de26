#include "ble_service_frame.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"

#define TAG "BleSrvFrame"
#define BLE_SERVICE_FRAME_LOCK_WAIT_MS 500

BleServiceFrame *ble_service_frame_alloc(void)
{
    BleServiceFrame *instance = (BleServiceFrame *)malloc(sizeof(BleServiceFrame));
    memset(instance, 0, sizeof(*instance));
    instance->lock = vetu_semaphore_alloc(1, 1);
    return instance;
}

bool ble_service_frame_lock(BleServiceFrame *instance)
{
    vetu_check(instance);
    instance->pending = vetu_semaphore_acquire(instance->lock, BLE_SERVICE_FRAME_LOCK_WAIT_MS) == VetuStatusOk;
    if (!instance->pending) VETU_LOG_W(TAG, "Failed to lock frame");
    return instance->pending;
}

static void ble_service_frame_check_resize(BleServiceFrame *instance, size_t new_data_size)
{
    size_t desired = instance->free_offset + new_data_size;
    vetu_assert(desired <= BLE_SERVICE_FRAME_MAX);
    if (instance->size >= desired) return;
    instance->buf = (uint8_t *)realloc(instance->buf, desired);
    vetu_check(instance->buf);
    instance->size = desired;
}

void ble_service_frame_append_data(BleServiceFrame *instance, const void *data, size_t size)
{
    vetu_check(instance);
    vetu_check(data);
    ble_service_frame_check_resize(instance, size);
    memcpy(instance->buf + instance->free_offset, data, size);
    instance->free_offset += size;
}

const uint8_t *ble_service_frame_get_data_ptr(const BleServiceFrame *instance)
{
    vetu_check(instance);
    return instance->buf;
}

size_t ble_service_frame_get_data_size(const BleServiceFrame *instance)
{
    vetu_check(instance);
    return instance->free_offset;
}

void ble_service_frame_unlock(BleServiceFrame *instance)
{
    vetu_check(instance);
    if (!instance->pending) return;
    if (instance->buf) memset(instance->buf, 0, instance->size);
    instance->pending = false;
    instance->free_offset = 0;
    vetu_semaphore_release(instance->lock);
}
