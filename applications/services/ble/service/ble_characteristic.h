#pragma once
/*
 * One characteristic of a GATT service whose value the other side owns:
 * the value, its size limits, the GATT handles and the peer's client
 * configuration, and the exchange in progress. A value the peer wrote
 * (local change) goes to the other side as a Request and waits for its
 * Response; a value from the other side (remote change) is applied and
 * answered with a Response. `lock` is the token of the exchange in flight.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/semaphore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef union {
    uint16_t Char_UUID_16;
    uint8_t Char_UUID_128[16];
} Char_UUID_t;

typedef struct {
    uint16_t intercom_index;
    Char_UUID_t uuid;
    uint8_t uuid_size; /* 2 or 16 */
    uint8_t char_properties;
    uint8_t initial_data_size; /* 0: the first value decides */
    const char *name;
} BleCharacteristicConfig;

#define BLE_CHAR_PROP_READ 0x02
#define BLE_CHAR_PROP_WRITE_NO_RESPONSE 0x04
#define BLE_CHAR_PROP_WRITE 0x08
#define BLE_CHAR_PROP_NOTIFY 0x10
#define BLE_CHAR_PROP_INDICATE 0x20

/* The low byte of a client characteristic configuration. */
#define BLE_CCCD_NOTIFY 0x01
#define BLE_CCCD_INDICATE 0x02

typedef enum : uint8_t {
    BleCharacteristicStateInit = 0,
    BleCharacteristicStateIdle = 1,
    BleCharacteristicStateModifiedLocal = 2,
    BleCharacteristicStateModifiedRemote = 3,
    BleCharacteristicStateWaitResponse = 4,
} BleCharacteristicState;

/* The record of one characteristic in service data; its value follows. */
typedef struct __attribute__((packed)) {
    uint16_t index;
    uint16_t data_size;
    uint8_t frame_type; /* BleIntercomFrameType */
    uint32_t seq_num;
} BleCharacteristicData;

static_assert(sizeof(BleCharacteristicData) == 9, "BleCharacteristicData size");

typedef void (*BleDataUpdatedCallback)(uint16_t data_size, const uint8_t *data, void *context);
typedef void (*BleDataTransmitDoneCallback)(void *context);

typedef struct BleServiceObject BleServiceObject;

typedef struct {
    VetuSemaphore *lock;
    BleCharacteristicState state;
    uint32_t sequence_num;
    uint8_t max_data_size;
    uint8_t data_size;
    uint8_t cccd_value;
    uint16_t cccd_handle;
    uint16_t handle;
    uint8_t *data;
    BleDataUpdatedCallback update_cb;
    void *update_ctx;
    BleDataTransmitDoneCallback tx_done_cb;
    void *tx_done_ctx;
    const BleCharacteristicConfig *config;
    BleServiceObject *service;
} BleCharacteristicObject;

BleCharacteristicObject *ble_characteristic_alloc(const BleCharacteristicConfig *config, BleServiceObject *parent);
bool ble_characteristic_set_data(BleCharacteristicObject *instance, const uint8_t *data, size_t data_size);
bool ble_characteristic_set_data_from_remote(BleCharacteristicObject *instance, const uint8_t *data, size_t data_size);
/* Writes the record at `output` (room for 9 + max_data_size bytes). */
size_t ble_characteristic_encode(BleCharacteristicObject *instance, uint8_t *output);
/* `record` is a whole record: its value bytes follow it. */
bool ble_characteristic_decode(BleCharacteristicObject *instance, const BleCharacteristicData *record,
                               const uint8_t *value);
void ble_characteristic_reset(BleCharacteristicObject *instance);
const uint8_t *ble_characteristic_get_data(const BleCharacteristicObject *instance);
uint8_t ble_characteristic_get_data_size(const BleCharacteristicObject *instance);
const BleCharacteristicConfig *ble_characteristic_get_config(const BleCharacteristicObject *instance);
bool ble_characteristic_is_modified(const BleCharacteristicObject *instance);
/* Set once per registration; a new registration clears them first. */
void ble_characteristic_set_handle(BleCharacteristicObject *instance, uint16_t handle);
void ble_characteristic_set_cccd_handle(BleCharacteristicObject *instance, uint16_t cccd_handle);
void ble_characteristic_clear_handles(BleCharacteristicObject *instance);
uint16_t ble_characteristic_get_handle(const BleCharacteristicObject *instance);
bool ble_characteristic_is_cccd_handle(const BleCharacteristicObject *instance, uint16_t possible_cccd);
void ble_characteristic_set_cccd_value(BleCharacteristicObject *instance, uint8_t value);
uint8_t ble_characteristic_get_cccd_value(const BleCharacteristicObject *instance);
void ble_characteristic_register_update_callback(BleCharacteristicObject *instance, BleDataUpdatedCallback callback,
                                                 void *ctx);
void ble_characteristic_register_tx_done_callback(BleCharacteristicObject *instance,
                                                  BleDataTransmitDoneCallback callback, void *ctx);

#ifdef __cplusplus
}
#endif
