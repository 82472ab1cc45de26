#pragma once
/*
 * Advertising on the SDK's extended-advertising commands with legacy
 * connectable and scannable PDUs: to everybody (flags, service UUID,
 * appearance, company id; the name in the scan response), or to the bonded
 * peer only (accept list, private address, flags and service UUID).
 */
#include <stdbool.h>
#include <stdint.h>

#include "core/mutex.h"
#include "rsi_ble_apis.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Build settings: the maker's 16-bit service UUID and company id. */
#ifndef BLE_ADVERTISE_SERVICE_UUID
#define BLE_ADVERTISE_SERVICE_UUID 0xFE59
#endif
#ifndef BLE_ADVERTISE_COMPANY_ID
#define BLE_ADVERTISE_COMPANY_ID 0x0A3C
#endif

#define BLE_ADVERTISE_NAME_MAX 29

typedef struct __attribute__((packed)) {
    uint8_t length;
    uint8_t type;
} BleAdvertiseHeader;

typedef struct __attribute__((packed)) {
    BleAdvertiseHeader header;
    uint8_t data;
} BleAdvertiseByteData;

typedef struct __attribute__((packed)) {
    BleAdvertiseHeader header;
    uint16_t data;
} BleAdvertiseWordData;

typedef BleAdvertiseWordData BleAdvertiseServiceClassUUID;

typedef struct __attribute__((packed)) {
    BleAdvertiseHeader header;
    uint8_t name[BLE_ADVERTISE_NAME_MAX];
} BleAdvertiseLocalName;

typedef struct __attribute__((packed)) {
    BleAdvertiseByteData flags;
    BleAdvertiseServiceClassUUID service_class;
} BleAdvertiseConfigAnonymous;

typedef struct __attribute__((packed)) {
    BleAdvertiseConfigAnonymous anonymous;
    BleAdvertiseWordData appearance;
    BleAdvertiseWordData manufacturer;
} BleAdvertiseConfigPublic;

static_assert(sizeof(BleAdvertiseConfigAnonymous) == 7, "BleAdvertiseConfigAnonymous size");
static_assert(sizeof(BleAdvertiseConfigPublic) == 15, "BleAdvertiseConfigPublic size");
static_assert(sizeof(BleAdvertiseLocalName) == 31, "BleAdvertiseLocalName size");

typedef enum : uint8_t {
    BleAdvertiseAeDataTypeAdvertise = 1,
    BleAdvertiseAeDataTypeScanResponse = 3,
} BleAdvertiseAeDataType;

typedef struct {
    VetuMutex *lock;
    BleAdvertiseLocalName local_name;
} BleAdvertiseContext;

BleAdvertiseContext *ble_advertise_alloc(void);
void ble_advertise_free(BleAdvertiseContext *instance);
void ble_advertise_set_name(BleAdvertiseContext *instance, const char *new_name);
bool ble_advertise_start(BleAdvertiseContext *instance, bool advertise_to_paired_only,
                         const rsi_bt_event_le_security_keys_t *key);
bool ble_advertise_stop(BleAdvertiseContext *instance);

#ifdef __cplusplus
}
#endif
