#pragma once
/* The lockable, growable buffer in which a service assembles one outgoing
 * frame; it keeps its largest size and is zeroed after every use. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/semaphore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BLE_SERVICE_FRAME_MAX 1004

typedef struct {
    bool pending;
    VetuSemaphore *lock;
    size_t size;
    uint8_t *buf;
    size_t free_offset;
} BleServiceFrame;

BleServiceFrame *ble_service_frame_alloc(void);
bool ble_service_frame_lock(BleServiceFrame *instance);
void ble_service_frame_append_data(BleServiceFrame *instance, const void *data, size_t size);
const uint8_t *ble_service_frame_get_data_ptr(const BleServiceFrame *instance);
size_t ble_service_frame_get_data_size(const BleServiceFrame *instance);
void ble_service_frame_unlock(BleServiceFrame *instance);

#ifdef __cplusplus
}
#endif
