/*
 * The bond record and the radio's privacy set-up. The record is read on the
 * service thread while the system Init creates the device; everything else
 * runs on the worker thread.
 */
#include "ble_security.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "core/record.h"
#include "nvm.h"
#include "vetu_hal_random.h"

#define TAG "BleSecurity"
// Seconds, so 900 is a quarter of an hour. The disable call passes the same value along with its
// 0.
#define BLE_SECURITY_RPA_TIMEOUT_S 900

// Zeroed keys are what the presence tests read as no bond, so a reset record counts as unpaired.
// The version is written after the memset, which would otherwise wipe it.
static void ble_security_reset(BleSecurityData *security)
{
    memset(security, 0, sizeof(*security));
    security->version = BLE_SECURITY_VERSION;
}

// The new record is already a valid empty bond, so a load that finds nothing can leave it as it
// is.
BleSecurityData *ble_security_alloc(void)
{
    BleSecurityData *security = (BleSecurityData *)malloc(sizeof(BleSecurityData));
    ble_security_reset(security);
    return security;
}

void ble_security_free(BleSecurityData *security)
{
    vetu_check(security);
    /* The record holds keys: nothing of it stays in the heap. */
    memset(security, 0, sizeof(*security));
    free(security);
}

// A key counts as present as soon as one byte is non-zero: fifteen zeros followed by 0x01 give
// true, sixteen zeros give false. A size of 0 gives false too.
bool ble_security_key_is_present(const uint8_t *key, size_t key_size)
{
    for (size_t i = 0; i < key_size; i++) {
        if (key[i]) return true;
    }
    return false;
}

// The local LTK alone decides. A record that holds identity keys but no LTK is still not a
// pairing.
bool ble_security_pairing_present(const BleSecurityData *security)
{
    vetu_check(security);
    return ble_security_key_is_present(security->ltk.localltk, sizeof(security->ltk.localltk));
}

// Overwrites the caller's record only after a complete read. A missing entry, a size other than
// 118 bytes or a failed read returns false and leaves the record untouched.
bool ble_security_load_data(BleSecurityData *security)
{
    Nvm *nvm = (Nvm *)vetu_record_open(RECORD_NVM);
    bool result = false;
    size_t size = 0;
    if (!nvm_exists(nvm, NvmKeyBlePairingData, &size)) {
        VETU_LOG_W(TAG, "Security data missing");
    } else if (size != sizeof(BleSecurityData)) {
        VETU_LOG_W(TAG, "Wrong entity size %d != %d", (int)size, (int)sizeof(BleSecurityData));
    } else {
        // Read into a local copy first, so that a read failing half way cannot leave a mix of old
        // and new keys in the live record.
        BleSecurityData loaded;
        result = nvm_read(nvm, NvmKeyBlePairingData, &loaded, sizeof(loaded));
        if (result) {
            *security = loaded;
        } else {
            VETU_LOG_W(TAG, "Failed to read security data");
        }
        memset(&loaded, 0, sizeof(loaded));
    }
    vetu_record_close(RECORD_NVM);
    return result;
}

// Writes the whole structure as it lies in memory, so a change to its layout changes the stored
// format. The setters below do not call this; their caller must.
bool ble_security_save_data(const BleSecurityData *security)
{
    Nvm *nvm = (Nvm *)vetu_record_open(RECORD_NVM);
    bool result = nvm_write(nvm, NvmKeyBlePairingData, security, sizeof(*security));
    vetu_record_close(RECORD_NVM);
    return result;
}

// The copy in memory is cleared whatever NVM answers; the result speaks for the stored record
// alone. After a false, the device is unpaired in memory while the entry may still be stored.
bool ble_security_delete_data(BleSecurityData *security)
{
    Nvm *nvm = (Nvm *)vetu_record_open(RECORD_NVM);
    bool result = nvm_delete(nvm, NvmKeyBlePairingData);
    vetu_record_close(RECORD_NVM);
    ble_security_reset(security);
    return result;
}

// Points into the record itself: the contents change with the next set, load or delete, and the
// pointer dies with the record.
const rsi_bt_event_encryption_enabled_t *ble_security_get_pairing_data(const BleSecurityData *security)
{
    return &security->ltk;
}

// Changes the copy in memory only. The bond survives a restart once ble_security_save_data has
// run.
void ble_security_set_pairing_data(BleSecurityData *security, const rsi_bt_event_encryption_enabled_t *encryption)
{
    vetu_check(encryption);
    memcpy(&security->ltk, encryption, sizeof(security->ltk));
}

const rsi_bt_event_le_security_keys_t *ble_security_get_rpa_data(const BleSecurityData *security)
{
    return &security->irk;
}

void ble_security_set_rpa_data(BleSecurityData *security, const rsi_bt_event_le_security_keys_t *rpa_keys)
{
    vetu_check(rpa_keys);
    memcpy(&security->irk, rpa_keys, sizeof(security->irk));
}

// The random key goes to the radio and is not put in the bond record, so each call gives the
// device a new identity key. A refusal by the radio is logged and not reported to the caller.
void ble_security_generate_and_set_irk(void)
{
    uint8_t irk[16];
    vetu_hal_random_fill_buf(irk, sizeof(irk));
    int32_t status = rsi_ble_set_local_irk_value(irk);
    if (status != 0) VETU_LOG_W(TAG, "Failed to set generated IRK: %08lX", (unsigned long)status);
    memset(irk, 0, sizeof(irk));
}

// Four radio calls in a fixed order, ending at the first failure. Steps already done are not
// undone, so false can mean that the peer is in the resolving list while resolution is still off.
bool ble_security_rpa_enable(const BleSecurityData *security)
{
    // The size is used for the log alone, yet a failed query ends the set-up before anything is
    // changed.
    uint8_t size = 0;
    int32_t status = rsi_ble_get_resolving_list_size(&size);
    if (status != 0) {
        VETU_LOG_W(TAG, "Failed to get resolving list size: 0x%08lx", (unsigned long)status);
        return false;
    }
    VETU_LOG_I(TAG, "Resolving list size: %d", (int)size);
    const rsi_bt_event_le_security_keys_t *keys = &security->irk;
    status = rsi_ble_resolvlist(1, keys->Identity_addr_type, keys->Identity_addr, keys->remote_irk, keys->local_irk);
    if (status != 0) {
        VETU_LOG_W(TAG, "rsi_ble_resolvlist status: 0x%08lx", (unsigned long)status);
        return false;
    }
    status = rsi_ble_set_addr_resolution_enable(1, BLE_SECURITY_RPA_TIMEOUT_S);
    if (status != 0) {
        VETU_LOG_W(TAG, "line %d -> status: 0x%lx", 271, (unsigned long)status);
        return false;
    }
    status = rsi_ble_set_privacy_mode(keys->Identity_addr_type, keys->Identity_addr, 0);
    if (status != 0) {
        VETU_LOG_W(TAG, "line %d -> status: 0x%lx", 279, (unsigned long)status);
        return false;
    }
    return true;
}

// The reverse of enabling: resolution is switched off before the list is cleared, so the list is
// not emptied while it is in use.
bool ble_security_rpa_disable(void)
{
    int32_t status = rsi_ble_set_addr_resolution_enable(0, BLE_SECURITY_RPA_TIMEOUT_S);
    if (status != 0) {
        VETU_LOG_W(TAG, "line %d -> status: 0x%lx", 294, (unsigned long)status);
        return false;
    }
    // One zeroed buffer stands in for the address and both keys; 16 bytes cover the longest of
    // them.
    uint8_t zeros[16] = {0};
    status = rsi_ble_resolvlist(3, 0, zeros, zeros, zeros);
    if (status != 0) {
        VETU_LOG_W(TAG, "Unable to clear resolvlist %08lX", (unsigned long)status);
        return false;
    }
    // The former peer knew the old identity key. With a fresh one it can no longer resolve the
    // device's private addresses.
    ble_security_generate_and_set_irk();
    VETU_LOG_I(TAG, "RPA disabled");
    return true;
}

// Without a stored local key the radio gets a random one and address resolution is left alone.
// With one, the key must be accepted before resolution is enabled, since the list entry relies on
// the same key.
void ble_security_rpa_init(BleSecurityData *security)
{
    const uint8_t *local_irk = security->irk.local_irk;
    if (!ble_security_key_is_present(local_irk, sizeof(security->irk.local_irk))) {
        ble_security_generate_and_set_irk();
        return;
    }
    int32_t status = rsi_ble_set_local_irk_value(local_irk);
    if (status != 0) {
        VETU_LOG_W(TAG, "Failed to set IRK: %08lX", (unsigned long)status);
        return;
    }
    if (ble_security_rpa_enable(security)) {
        VETU_LOG_I(TAG, "RPA init done");
    } else {
        VETU_LOG_W(TAG, "RPA init failed");
    }
}

// The load result is not needed: after a failure a freshly allocated record is still empty, which
// leads to a random identity key and a return of false. The return value tells of the bond, not of
// whether the radio accepted the privacy set-up.
bool ble_security_init(BleSecurityData *instance)
{
    vetu_check(instance);
    ble_security_load_data(instance);
    ble_security_rpa_init(instance);
    return ble_security_pairing_present(instance);
}
