/* The device's GATT side: registration, the peer's reads and writes routed
 * through the registry, and values to the peer through the transmitter. */
#include "ble_device.h"
#include "core/check.h"
#include "core/log.h"
#include "rsi_ble_apis.h"
#include "service/ble_service.h"

#define TAG "BleDevice"

bool ble_device_register_service(BleDevice *instance, BleServiceObject *service)
{
    vetu_check(instance);
    vetu_check(service);
    return ble_service_registry_add_service_entry(instance->registry, service);
}

bool ble_device_process_write_request(BleDevice *instance, const uint8_t *remote_addr, uint16_t handle,
                                      uint16_t data_size, const uint8_t *data)
{
    vetu_check(instance);
    (void)remote_addr;
    BleServiceRegistryEntry entry;
    // The handle alone decides the target: the registry fills the entry with the service and the
    // index of the characteristic within it.
    if (!ble_service_registry_get_service_entry(instance->registry, handle, &entry)) {
        VETU_LOG_W(TAG, "Not found: %04X", handle);
        return false;
    }
    // A receiver exists only from the opening of a connection to its close, so a write outside
    // that time is refused.
    if (instance->receiver == NULL) return false;
    return ble_receiver_process_write_request(instance->receiver, entry.service, entry.char_index, handle, data_size,
                                              data);
}

bool ble_device_gatt_read_response(const uint8_t *dev_addr, uint8_t read_type, uint16_t handle, uint16_t offset,
                                   uint16_t length, const uint8_t *p_data)
{
    int32_t status = rsi_ble_gatt_read_response(dev_addr, read_type, handle, offset, length, p_data);
    if (status) VETU_LOG_W(TAG, "Read response failed status: %08lX", (unsigned long)(uint32_t)status);
    return status == 0;
}

bool ble_device_process_read_request(BleDevice *instance, const uint8_t *addr, uint8_t type, uint16_t handle,
                                     uint16_t offset)
{
    vetu_check(instance);
    BleServiceRegistryEntry entry;
    if (!ble_service_registry_get_service_entry(instance->registry, handle, &entry)) {
        VETU_LOG_W(TAG, "Not found: %04X", handle);
        return false;
    }
    // Held until the response has been handed to the radio, because value may point straight into
    // the characteristic's data.
    if (!ble_service_lock(entry.service)) return false;
    BleCharacteristicObject *c = ble_service_get_char(entry.service, entry.char_index);
    bool result;
    /* A descriptor read answers the configuration, not the value. */
    uint8_t cccd[2] = {ble_characteristic_get_cccd_value(c), 0};
    bool is_cccd = ble_characteristic_is_cccd_handle(c, handle);
    const uint8_t *value = is_cccd ? cccd : ble_characteristic_get_data(c);
    uint16_t size = is_cccd ? (uint16_t)sizeof(cccd) : ble_characteristic_get_data_size(c);
    if (offset >= size) {
        /* Answered, so the peer's request does not hang until its time-out. */
        VETU_LOG_W(TAG, "Wrong offset");
        // The error has to name the request it answers; a non-zero type stands for a blob read.
        rsi_ble_att_error_response(addr, handle, type ? BLE_ATT_READ_BLOB_REQUEST : BLE_ATT_READ_REQUEST,
                                   BLE_ATT_ERROR_INVALID_OFFSET);
        result = false;
    } else {
        // Sends the rest of the value from the offset on: 100 bytes read at offset 22 give 78
        // bytes.
        result = ble_device_gatt_read_response(addr, type, handle, offset, (uint16_t)(size - offset), value + offset);
    }
    ble_service_unlock(entry.service);
    return result;
}

bool ble_device_send_data(BleDevice *instance, uint16_t handle, uint16_t data_size, const uint8_t *data,
                          uint8_t cccd_value)
{
    vetu_check(instance);
    vetu_check(data);
    uint8_t addr[6];
    vetu_check(vetu_mutex_acquire(instance->link_lock, VetuWaitForever) == VetuStatusOk);
    bool linked = instance->state == BleDeviceStateConnected && instance->peer != NULL;
    // The address is copied under the lock, so the lock can be released before the sends and the
    // peer object may go away meanwhile.
    if (linked) ble_device_base_get_address(instance->peer, BleDeviceAddressTypeOrigin, addr);
    // A chunk of at least 1 keeps the loop below advancing.
    uint16_t chunk = instance->max_payload_size ? instance->max_payload_size : 1;
    vetu_mutex_release(instance->link_lock);
    if (!linked) return false;
    // With a payload of 237, 500 bytes go out as 237, 237 and 26. A data_size of 0 sends nothing
    // and returns true.
    for (uint16_t at = 0; at < data_size; at = (uint16_t)(at + chunk)) {
        uint16_t n = (uint16_t)(data_size - at < chunk ? data_size - at : chunk);
        // The first failed chunk ends the transfer; chunks before it have already been sent, so
        // false does not mean that the peer got nothing.
        if (!ble_transmitter_send_chunk(instance->transmitter, addr, handle, n, data + at, cccd_value)) {
            VETU_LOG_W(TAG, "[%04X] - Tx terminated!", handle);
            return false;
        }
    }
    return true;
}

void ble_device_receive_confirm(BleDevice *instance, uint16_t handle, uint16_t cccd_value)
{
    vetu_check(instance);
    vetu_check(vetu_mutex_acquire(instance->link_lock, VetuWaitForever) == VetuStatusOk);
    // The lock stays held through the call, so the worker thread cannot free the receiver during
    // it. A confirmation that comes after the close is dropped.
    if (instance->state == BleDeviceStateConnected && instance->receiver != NULL) {
        ble_receiver_transfer_confirm(instance->receiver, handle, cccd_value);
    }
    vetu_mutex_release(instance->link_lock);
}
