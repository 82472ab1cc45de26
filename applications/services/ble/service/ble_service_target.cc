/*
 * The service commands turned into actions on the network processor's GATT
 * server through the worker, and the peer's writes turned into local
 * changes for the other side.
 */
#include <string.h>

#include "ble_service.h"
#include "ble_worker.h"
#include "core/check.h"
#include "core/log.h"

#define TAG "BleService917"

/* The characteristic's new value from the other side goes to the peer when
 * it subscribed (notifications or indications); otherwise the peer reads
 * the new value when it wants it, and is sent nothing it did not ask for. */
static void ble_characteristic_update_callback(uint16_t data_size, const uint8_t *data, void *context)
{
    BleCharacteristicObject *c = (BleCharacteristicObject *)context;
    uint8_t cccd = ble_characteristic_get_cccd_value(c);
    if ((cccd & (BLE_CCCD_NOTIFY | BLE_CCCD_INDICATE)) == 0) return;
    ble_worker_send(ble_characteristic_get_handle(c), data_size, data, cccd);
}

/* The other side took the value the peer wrote: the peer's write is
 * answered. */
static void ble_char_tx_done_cb(void *ctx)
{
    BleCharacteristicObject *c = (BleCharacteristicObject *)ctx;
    ble_worker_receive_confirm(ble_characteristic_get_handle(c), ble_characteristic_get_cccd_value(c));
}

static bool ble_service_command_handler_init(BleServiceObject *instance, size_t data_size, const uint8_t *data)
{
    if (!instance->config->init(instance)) {
        VETU_LOG_W(TAG, "%s - init failed", instance->config->name);
        return false;
    }
    if (data_size == 0) {
        ble_service_set_error(instance, "Empty init data");
        return false;
    }
    /* A repeated Init starts every exchange again (Init encodes each
     * characteristic as a Response, which needs a fresh state). */
    for (uint8_t i = 0; i < instance->config->char_count; i++) ble_characteristic_reset(instance->chars[i]);
    if (!ble_service_parse_intercom_service_data(instance, data_size, data)) {
        ble_service_set_error(instance, "Failed to parse service data");
        return false;
    }
    for (uint8_t i = 0; i < instance->config->char_count; i++) {
        BleCharacteristicObject *c = instance->chars[i];
        ble_characteristic_register_tx_done_callback(c, ble_char_tx_done_cb, c);
        ble_characteristic_register_update_callback(c, ble_characteristic_update_callback, c);
    }
    if (!ble_worker_register_service(instance)) {
        ble_service_set_error(instance, "Failed to register service");
        return false;
    }
    instance->ready = true;
    return ble_service_send_data(instance, BleServiceCommandInit, BleIntercomFrameTypeResponse, false);
}

static bool ble_service_command_handler_update(BleServiceObject *instance, size_t data_size, const uint8_t *data)
{
    if (!ble_service_parse_intercom_service_data(instance, data_size, data)) {
        VETU_LOG_W(TAG, "%s - update decode error", instance->config->name);
        return false;
    }
    return ble_service_send_data(instance, BleServiceCommandUpdate, BleIntercomFrameTypeResponse, true);
}

bool ble_service_target_execute(BleServiceObject *instance, BleIntercomFrameType frame_type, uint8_t command,
                                size_t data_size, const uint8_t *data)
{
    vetu_check(instance);
    (void)frame_type;
    switch (command) {
    case BleServiceCommandInit: return ble_service_command_handler_init(instance, data_size, data);
    case BleServiceCommandDeinit: return false;
    case BleServiceCommandRun:
        ble_service_send_data(instance, BleServiceCommandUpdate, BleIntercomFrameTypeRequest, true);
        return false;
    case BleServiceCommandUpdate: return ble_service_command_handler_update(instance, data_size, data);
    default:
        VETU_LOG_W(TAG, "%s - unknown command %u dropped", instance->config->name, (unsigned)command);
        return false;
    }
}

/* A CCCD holds 0 (off), 1 (notifications) or 2 (indications), two bytes. */
static bool ble_service_cccd_valid(const uint8_t *data, size_t data_size)
{
    return data_size == 2 && data[1] == 0 && data[0] <= 2;
}

BleServiceWriteResult ble_service_write_char_data_or_cccd_by_handle(BleServiceObject *instance, uint16_t index,
                                                                    uint16_t handle, const uint8_t *data,
                                                                    size_t data_size)
{
    vetu_check(instance);
    vetu_check(index < instance->config->char_count);
    vetu_check(data);
    vetu_check(data_size >= 1);
    vetu_check(handle > instance->handle);
    if (!ble_service_lock(instance)) return BleServiceWriteRefused;
    BleCharacteristicObject *c = instance->chars[index];
    BleServiceWriteResult result;
    if (ble_characteristic_is_cccd_handle(c, handle)) {
        if (ble_service_cccd_valid(data, data_size)) {
            ble_characteristic_set_cccd_value(c, data[0]);
            result = BleServiceWriteCccd;
        } else {
            VETU_LOG_W(TAG, "%s - CCCD value refused", instance->config->name);
            result = BleServiceWriteBadCccd;
        }
    } else if (ble_characteristic_set_data(c, data, data_size)) {
        ble_service_enqueue_run(instance);
        result = BleServiceWriteValue;
    } else {
        result = BleServiceWriteRefused;
    }
    ble_service_unlock(instance);
    return result;
}
