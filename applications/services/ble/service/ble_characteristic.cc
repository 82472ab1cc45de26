/*
 * Runs the value exchange of one characteristic as a small state machine guarded by a one-token
 * semaphore. A setter takes the token, stores the value and marks it as changed locally or
 * remotely; encode then writes a Request for a local change, or a Response without a value for a
 * remote change or the initial state. The token is freed when that Response is encoded, when the
 * other side's Response is decoded, or on reset, so a second change has to wait for the first
 * exchange to end. The remaining functions keep the GATT handles, the client configuration and the
 * two callbacks.
 */
#include "ble_characteristic.h"

#include <stdlib.h>
#include <string.h>

#include "ble_frame.h"
#include "core/check.h"
#include "core/log.h"

#define TAG "BleChar"
// A setter gives up after this wait if an earlier exchange still holds the token.
#define BLE_CHAR_LOCK_WAIT_MS 250

// The config is kept by pointer and must outlive the object. With a non-zero initial_data_size the
// buffer exists at once, zero-filled and already counted as a full-size value; with 0 it stays
// NULL until the first value is stored.
BleCharacteristicObject *ble_characteristic_alloc(const BleCharacteristicConfig *config, BleServiceObject *parent)
{
    vetu_check(config);
    vetu_check(parent);
    BleCharacteristicObject *instance = (BleCharacteristicObject *)malloc(sizeof(BleCharacteristicObject));
    memset(instance, 0, sizeof(*instance));
    instance->lock = vetu_semaphore_alloc(1, 1);
    instance->state = BleCharacteristicStateInit;
    instance->config = config;
    instance->service = parent;
    if (config->initial_data_size) {
        instance->data = (uint8_t *)calloc(1, config->initial_data_size);
        instance->max_data_size = config->initial_data_size;
        instance->data_size = config->initial_data_size;
    }
    return instance;
}

static void ble_characteristic_unlock(BleCharacteristicObject *instance)
{
    /* Releasing a free token has no effect. */
    if (vetu_semaphore_get_space(instance->lock)) vetu_semaphore_release(instance->lock);
}

/* Takes the token and stores the value; the token stays held on success. */
static bool ble_characteristic_set_data_common(BleCharacteristicObject *instance, const uint8_t *data, size_t data_size)
{
    vetu_check(data);
    // An empty value trips this check, which is why decode turns away records with data_size 0
    // before they get here.
    vetu_check(data_size);
    if (vetu_semaphore_acquire(instance->lock, BLE_CHAR_LOCK_WAIT_MS) != VetuStatusOk) {
        VETU_LOG_W(TAG, "%s - Lock failed!", instance->config->name);
        return false;
    }
    /* The size fields are 8 bits wide: a first value above 255 bytes cannot
     * fix the size and is refused like any value that does not fit. */
    if (instance->data == NULL && instance->config->initial_data_size == 0 && data_size <= UINT8_MAX) {
        // The first value fixes the limit for good: after a 5-byte value, 3 bytes are stored with
        // data_size 3, while 6 bytes are refused.
        instance->data = (uint8_t *)malloc(data_size);
        instance->max_data_size = (uint8_t)data_size;
    }
    // A first value of 300 bytes skips the allocation above and is caught here by the NULL buffer.
    // The token goes back because no exchange starts; value and state stay as they were.
    if (instance->data == NULL || data_size > instance->max_data_size) {
        VETU_LOG_W(TAG, "%s - Unable to set data, wrong size!", instance->config->name);
        ble_characteristic_unlock(instance);
        return false;
    }
    memcpy(instance->data, data, data_size);
    instance->data_size = (uint8_t)data_size;
    return true;
}

bool ble_characteristic_set_data(BleCharacteristicObject *instance, const uint8_t *data, size_t data_size)
{
    vetu_check(instance);
    if (!ble_characteristic_set_data_common(instance, data, data_size)) {
        VETU_LOG_W(TAG, "%s - local set data failed!", instance->config->name);
        return false;
    }
    // The token is still held here and stays so through encode, until the Response is decoded or
    // the object is reset.
    instance->state = BleCharacteristicStateModifiedLocal;
    return true;
}

bool ble_characteristic_set_data_from_remote(BleCharacteristicObject *instance, const uint8_t *data, size_t data_size)
{
    vetu_check(instance);
    if (!ble_characteristic_set_data_common(instance, data, data_size)) {
        VETU_LOG_W(TAG, "%s - remote set data failed!", instance->config->name);
        return false;
    }
    instance->state = BleCharacteristicStateModifiedRemote;
    // The callback gets the object's own buffer, not a copy, and runs with the token held, so
    // another setter cannot replace the value meanwhile.
    if (instance->update_cb) instance->update_cb(instance->data_size, instance->data, instance->update_ctx);
    return true;
}

// Returns the number of bytes written and moves the state on, so a record can be encoded once per
// change.
size_t ble_characteristic_encode(BleCharacteristicObject *instance, uint8_t *output)
{
    vetu_check(instance);
    vetu_check(output);
    BleCharacteristicData record;
    record.index = instance->config->intercom_index;
    record.seq_num = instance->sequence_num;
    switch (instance->state) {
    case BleCharacteristicStateModifiedLocal:
        record.data_size = instance->data_size;
        record.frame_type = BleIntercomFrameTypeRequest;
        memcpy(output, &record, sizeof(record));
        memcpy(output + sizeof(record), instance->data, instance->data_size);
        // No unlock here: holding the token keeps the value in place until its Response arrives. A
        // 4-byte value gives a record of 9 + 4 = 13 bytes.
        instance->state = BleCharacteristicStateWaitResponse;
        return sizeof(record) + instance->data_size;
    case BleCharacteristicStateModifiedRemote:
    case BleCharacteristicStateInit:
        // The answer is the bare 9-byte record and carries the sequence number from before the
        // increment below. In the Init state no token was taken, and the unlock then does nothing.
        record.data_size = 0;
        record.frame_type = BleIntercomFrameTypeResponse;
        memcpy(output, &record, sizeof(record));
        instance->sequence_num++;
        instance->state = BleCharacteristicStateIdle;
        ble_characteristic_unlock(instance);
        return sizeof(record);
    // Idle and WaitResponse have nothing to send, so callers must choose by state before encoding.
    default: vetu_crash("Wrong encode state");
    }
    return 0;
}

// Returns false only when the frame type does not fit the state, which makes the service stop
// parsing. A Request that meets a pending local change is turned away this way, since Requests are
// accepted in Init and Idle alone.
bool ble_characteristic_decode(BleCharacteristicObject *instance, const BleCharacteristicData *record,
                               const uint8_t *value)
{
    vetu_check(instance);
    vetu_check(record);
    BleCharacteristicState state = instance->state;
    bool request_ok = record->frame_type == BleIntercomFrameTypeRequest &&
        (state == BleCharacteristicStateInit || state == BleCharacteristicStateIdle);
    bool response_ok =
        record->frame_type == BleIntercomFrameTypeResponse && state == BleCharacteristicStateWaitResponse;
    if (!request_ok && !response_ok) {
        VETU_LOG_W(TAG, "%s - DECODE_ERROR!", instance->config->name);
        return false;
    }
    // A Response ends a local change, and value bytes in it are ignored. State and sequence number
    // are already updated when the callback runs, but the token is released after it returns.
    if (response_ok) {
        instance->state = BleCharacteristicStateIdle;
        instance->sequence_num++;
        if (instance->tx_done_cb) instance->tx_done_cb(instance->tx_done_ctx);
        ble_characteristic_unlock(instance);
        return true;
    }
    // A mismatch is only logged: the value is still applied, and the local number is not set to
    // the record's.
    if (record->seq_num != instance->sequence_num) {
        VETU_LOG_W(TAG, "%s - sequence mismatch %ld != %ld", instance->config->name, (long)record->seq_num,
                   (long)instance->sequence_num);
    }
    /* An empty value cannot be applied; it is refused like a wrong size
     * (logged), and the decode goes on. */
    if (record->data_size == 0) {
        VETU_LOG_W(TAG, "%s - remote set data failed!", instance->config->name);
        return true;
    }
    // A value that does not fit leaves the state unchanged, and parsing still goes on to the next
    // record.
    ble_characteristic_set_data_from_remote(instance, value, record->data_size);
    return true;
}

// Ends the exchange but keeps the value, its size limit, the handles and the callbacks.
void ble_characteristic_reset(BleCharacteristicObject *instance)
{
    vetu_check(instance);
    if (instance->state == BleCharacteristicStateModifiedRemote ||
        instance->state == BleCharacteristicStateWaitResponse ||
        instance->state == BleCharacteristicStateModifiedLocal) {
        // These three states are entered with the token held; without the release the next setter
        // would time out.
        ble_characteristic_unlock(instance);
    }
    /* A reset ends every exchange: the next Init starts from a state that
     * can be encoded and decoded again. */
    instance->state = BleCharacteristicStateInit;
    instance->sequence_num = 0;
}

const uint8_t *ble_characteristic_get_data(const BleCharacteristicObject *instance)
{
    vetu_check(instance);
    // NULL until the first value when the config gives no initial size. The buffer is allocated
    // once and overwritten in place, so the pointer stays valid while its contents change.
    return instance->data;
}

uint8_t ble_characteristic_get_data_size(const BleCharacteristicObject *instance)
{
    vetu_check(instance);
    return instance->data ? instance->data_size : 0;
}

const BleCharacteristicConfig *ble_characteristic_get_config(const BleCharacteristicObject *instance)
{
    vetu_check(instance);
    return instance->config;
}

bool ble_characteristic_is_modified(const BleCharacteristicObject *instance)
{
    vetu_check(instance);
    return instance->state == BleCharacteristicStateModifiedLocal ||
        instance->state == BleCharacteristicStateModifiedRemote;
}

void ble_characteristic_set_handle(BleCharacteristicObject *instance, uint16_t handle)
{
    vetu_check(instance);
    // Zero means "not set", so a second registration must call ble_characteristic_clear_handles
    // first.
    vetu_assert(instance->handle == 0);
    instance->handle = handle;
}

void ble_characteristic_set_cccd_handle(BleCharacteristicObject *instance, uint16_t cccd_handle)
{
    vetu_check(instance);
    vetu_assert(instance->cccd_handle == 0);
    instance->cccd_handle = cccd_handle;
}

void ble_characteristic_clear_handles(BleCharacteristicObject *instance)
{
    vetu_check(instance);
    instance->handle = 0;
    instance->cccd_handle = 0;
}

uint16_t ble_characteristic_get_handle(const BleCharacteristicObject *instance)
{
    vetu_check(instance);
    return instance->handle;
}

bool ble_characteristic_is_cccd_handle(const BleCharacteristicObject *instance, uint16_t possible_cccd)
{
    vetu_check(instance);
    // The zero test keeps a characteristic without a CCCD from matching handle 0.
    return instance->cccd_handle != 0 && instance->cccd_handle == possible_cccd;
}

void ble_characteristic_set_cccd_value(BleCharacteristicObject *instance, uint8_t value)
{
    vetu_check(instance);
    instance->cccd_value = value;
}

uint8_t ble_characteristic_get_cccd_value(const BleCharacteristicObject *instance)
{
    vetu_check(instance);
    return instance->cccd_value;
}

// The first callback wins: another one is ignored until NULL clears the slot. The transmit-done
// callback below is simply replaced instead.
void ble_characteristic_register_update_callback(BleCharacteristicObject *instance, BleDataUpdatedCallback callback,
                                                 void *ctx)
{
    vetu_check(instance);
    if (callback == NULL) {
        instance->update_cb = NULL;
        instance->update_ctx = NULL;
    } else if (instance->update_cb == NULL) {
        instance->update_cb = callback;
        instance->update_ctx = ctx;
    }
}

void ble_characteristic_register_tx_done_callback(BleCharacteristicObject *instance,
                                                  BleDataTransmitDoneCallback callback, void *ctx)
{
    vetu_check(instance);
    instance->tx_done_cb = callback;
    // Clearing the callback also drops its context, so no stale pointer is kept.
    instance->tx_done_ctx = callback ? ctx : NULL;
}
