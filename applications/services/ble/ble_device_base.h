/*
 * Declares a small record that describes either end of a link, along with the enums that index
 * into it. The address type selects one of two arrays, and a feature's value is its bit number in
 * the mask.
 */
#pragma once
/* The identity of one side of a link: role, addresses and LE features. */
#include <stdbool.h>
#include <stdint.h>

#include "core/string.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Only Remote and Central are accepted by ble_device_base_alloc; Unknown and Count stop at its
   check. */
typedef enum : uint8_t {
    BleDeviceRoleUnknown = 0,
    BleDeviceRoleRemote = 1,
    BleDeviceRoleCentral = 2,
    BleDeviceRoleCount = 3,
} BleDeviceRole;

typedef enum : uint8_t {
    BleDeviceAddressTypeUnknown = 0,
    BleDeviceAddressTypeOrigin = 1,
    BleDeviceAddressTypeResolvable = 2,
    BleDeviceAddressTypeCount = 3,
} BleDeviceAddressType;

/* The values are bit positions in the LE feature mask, so they must not be renumbered: LE2MPhy, 8,
   is bit 0 of byte 1. */
typedef enum : uint8_t {
    BleDeviceFeaturesLEEncryption = 0,
    BleDeviceFeaturesConnectionParametersRequestProcedure = 1,
    BleDeviceFeaturesExtendedRejectIndication = 2,
    BleDeviceFeaturesPeripheralInitiatedFeaturesExchange = 3,
    BleDeviceFeaturesLEPing = 4,
    BleDeviceFeaturesLEDataPacketLengthExtension = 5,
    BleDeviceFeaturesLLPrivacy = 6,
    BleDeviceFeaturesExtendedScanningFilterPolicies = 7,
    BleDeviceFeaturesLE2MPhy = 8,
    BleDeviceFeaturesStableModulationIndexTransmitter = 9,
    BleDeviceFeaturesStableModulationIndexReceiver = 10,
    BleDeviceFeaturesLECodedPhy = 11,
    BleDeviceFeaturesLEExtendedAdvertising = 12,
    BleDeviceFeaturesLEPeriodicAdvertising = 13,
    BleDeviceFeaturesChannelSelectionAlgorithm2 = 14,
    BleDeviceFeaturesLEPowerClass1 = 15,
} BleDeviceFeatures;

#define BLE_ADDRESS_SIZE 6

typedef struct {
    BleDeviceRole role;
    BleDeviceAddressType addr_type;
    uint8_t dev_addr[BLE_ADDRESS_SIZE];
    uint8_t resolvable_addr[BLE_ADDRESS_SIZE];
    /* Room for 64 feature bits; ble_device_base_set_features copies all eight bytes, so its source
       must be that long. */
    uint8_t features[8];
} BleDeviceBase;

BleDeviceBase *ble_device_base_alloc(BleDeviceRole role);
void ble_device_base_free(BleDeviceBase *instance);
void ble_device_base_get_address(const BleDeviceBase *instance, BleDeviceAddressType type, uint8_t *out);
/* The pointer leads into the instance: it ends with ble_device_base_free, and a later
   ble_device_base_set_address of the same type changes the bytes behind it. */
const uint8_t *ble_device_base_get_address_ptr(const BleDeviceBase *instance, BleDeviceAddressType type);
void ble_device_base_set_address(BleDeviceBase *instance, BleDeviceAddressType type, const uint8_t *addr);
/* Appends the address, most significant byte first: "XX:XX:XX:XX:XX:XX". */
void ble_device_base_format_address(const BleDeviceBase *instance, BleDeviceAddressType type, VetuString *output);
void ble_device_base_set_features(BleDeviceBase *instance, const uint8_t *features);
bool ble_device_base_is_feature_supported(const BleDeviceBase *instance, BleDeviceFeatures feature);

#ifdef __cplusplus
}
#endif
