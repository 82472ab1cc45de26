/*
 * Stores the role, two addresses and feature bits of one device. Address reads and writes all go
 * through ble_device_base_get_address_ptr, which picks the array and rejects any type but Origin
 * and Resolvable. There is no locking here, so callers sharing an object between threads must
 * provide it.
 */
#include "ble_device_base.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"

BleDeviceBase *ble_device_base_alloc(BleDeviceRole role)
{
    vetu_check(role == BleDeviceRoleRemote || role == BleDeviceRoleCentral);
    BleDeviceBase *instance = (BleDeviceBase *)malloc(sizeof(BleDeviceBase));
    memset(instance, 0, sizeof(*instance));
    instance->role = role;
    return instance;
}

void ble_device_base_free(BleDeviceBase *instance)
{
    vetu_check(instance);
    free(instance);
}

const uint8_t *ble_device_base_get_address_ptr(const BleDeviceBase *instance, BleDeviceAddressType type)
{
    vetu_check(instance);
    vetu_check(type == BleDeviceAddressTypeOrigin || type == BleDeviceAddressTypeResolvable);
    return type == BleDeviceAddressTypeOrigin ? instance->dev_addr : instance->resolvable_addr;
}

void ble_device_base_get_address(const BleDeviceBase *instance, BleDeviceAddressType type, uint8_t *out)
{
    vetu_check(out);
    memcpy(out, ble_device_base_get_address_ptr(instance, type), BLE_ADDRESS_SIZE);
}

void ble_device_base_set_address(BleDeviceBase *instance, BleDeviceAddressType type, const uint8_t *addr)
{
    vetu_check(addr);
    // The lookup returns a const pointer for readers; the cast is valid because the instance is
    // writable here.
    uint8_t *target = (uint8_t *)ble_device_base_get_address_ptr(instance, type);
    memcpy(target, addr, BLE_ADDRESS_SIZE);
    // Records which address was set last; the other array keeps its contents.
    instance->addr_type = type;
}

void ble_device_base_format_address(const BleDeviceBase *instance, BleDeviceAddressType type, VetuString *output)
{
    vetu_check(output);
    const uint8_t *a = ble_device_base_get_address_ptr(instance, type);
    // Bytes are stored least significant first: 01 02 03 04 05 06 prints as 06:05:04:03:02:01.
    vetu_string_cat_printf(output, "%02X:%02X:%02X:%02X:%02X:%02X", a[5], a[4], a[3], a[2], a[1], a[0]);
}

void ble_device_base_set_features(BleDeviceBase *instance, const uint8_t *features)
{
    vetu_check(instance);
    vetu_check(features);
    memcpy(instance->features, features, sizeof(instance->features));
}

bool ble_device_base_is_feature_supported(const BleDeviceBase *instance, BleDeviceFeatures feature)
{
    vetu_check(instance);
    vetu_check((unsigned)feature < 64);
    // Feature 14, for example, is bit 6 of byte 1.
    return (instance->features[feature / 8] >> (feature % 8)) & 1;
}
