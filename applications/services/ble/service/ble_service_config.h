#pragma once
/* The built-in service catalogue, in service index order. */
#include "ble_service.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { BleGenericAccessCharacterDeviceName = 0, BleGenericAccessCharacterAppearance = 1 };
enum { BleGenericAttributeCharacterServiceChanged = 0 };
enum {
    BleSrvDeviceInfoCharacterIndexSerialNumber = 0,
    BleSrvDeviceInfoCharacterIndexHardwareRevision = 1,
    BleSrvDeviceInfoCharacterIndexSoftwareRevision = 2,
};
enum { BleSrvBatteryCharacterIndexBatteryLevel = 0, BleSrvBatteryCharacterIndexBatteryStatus = 1 };
enum { BleUartCharacteristicIndexRx = 0, BleUartCharacteristicIndexTx = 1, BleUartCharacteristicIndexSession = 2 };

extern const BleServiceConfig service_config[BleServiceIndexCount];

#ifdef __cplusplus
}
#endif
