#pragma once
/*
 * The bond: one record in NVM (key NvmKeyBlePairingData) holding the keys
 * the radio reported when the link was first encrypted and when the keys
 * were distributed, and the radio's privacy set-up from it.
 */
#include <stdbool.h>
#include <stdint.h>

#include "rsi_ble_apis.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __attribute__((packed, aligned(2))) {
    uint8_t version;
    uint8_t reserved;
    rsi_bt_event_le_security_keys_t irk;
    rsi_bt_event_encryption_enabled_t ltk;
} BleSecurityData;

static_assert(sizeof(BleSecurityData) == 118, "BleSecurityData size");
static_assert(offsetof(BleSecurityData, irk) == 2, "BleSecurityData irk");
static_assert(offsetof(BleSecurityData, ltk) == 82, "BleSecurityData ltk");

#define BLE_SECURITY_VERSION 1

BleSecurityData *ble_security_alloc(void);
void ble_security_free(BleSecurityData *security);
/* Loads the record and sets up the identity key and address resolution;
 * whether a bond is present. */
bool ble_security_init(BleSecurityData *instance);
bool ble_security_load_data(BleSecurityData *security);
bool ble_security_save_data(const BleSecurityData *security);
bool ble_security_delete_data(BleSecurityData *security);
bool ble_security_pairing_present(const BleSecurityData *security);
bool ble_security_key_is_present(const uint8_t *key, size_t key_size);
const rsi_bt_event_encryption_enabled_t *ble_security_get_pairing_data(const BleSecurityData *security);
void ble_security_set_pairing_data(BleSecurityData *security, const rsi_bt_event_encryption_enabled_t *encryption);
const rsi_bt_event_le_security_keys_t *ble_security_get_rpa_data(const BleSecurityData *security);
void ble_security_set_rpa_data(BleSecurityData *security, const rsi_bt_event_le_security_keys_t *rpa_keys);
void ble_security_rpa_init(BleSecurityData *security);
bool ble_security_rpa_enable(const BleSecurityData *security);
bool ble_security_rpa_disable(void);
void ble_security_generate_and_set_irk(void);

#ifdef __cplusplus
}
#endif
