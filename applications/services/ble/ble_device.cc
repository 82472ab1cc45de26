/*
 * Drives the peripheral through its states: ble_device_start goes from Idle to Advertising,
 * ble_device_connection_open to Connected, and ble_device_connection_close releases the link and
 * normally advertises again. A stop or a bond removal on a live link takes two calls: the first
 * asks the radio to disconnect, records Stopping or Forgetting and returns false, and the second,
 * made after the close, finishes the job. Connection, receiver and peer are replaced together
 * under link_lock. Once a link's parameter sequence ends, ble_device_connection_update_done opens
 * the data path and reports to the caller.
 */
#include "ble_device.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"

#define TAG "BleDevice"
#define BLE_IO_CAPABILITY_NO_INPUT_NO_OUTPUT 3
#define BLE_MITM_REQUIRED 1

// The transmitter is kept by pointer and must outlive the device. A radio failure does not yield
// NULL: the device comes back in the Error state, which ble_device_start refuses until
// ble_device_stop has returned it to Idle.
BleDevice *ble_device_alloc(BleTransmitter *transmitter)
{
    vetu_check(transmitter);
    BleDevice *instance = (BleDevice *)malloc(sizeof(BleDevice));
    // Zeroing matters: connection, receiver, peer and update_done_cb are all tested against NULL
    // later to tell whether a link or a pending callback exists.
    memset(instance, 0, sizeof(*instance));
    instance->state = BleDeviceStateIdle;
    instance->base = ble_device_base_alloc(BleDeviceRoleRemote);
    instance->registry = ble_service_registry_alloc();
    instance->transmitter = transmitter;
    instance->link_lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    ble_device_set_mtu(instance, BLE_DEVICE_DEFAULT_MTU);

    instance->security_data = ble_security_alloc();
    // A failed init is only logged, because a device without a bond is a normal start and
    // advertises to everybody.
    if (!ble_security_init(instance->security_data)) VETU_LOG_W(TAG, "Device not paired");

    uint8_t address[BLE_ADDRESS_SIZE];
    memset(address, 0, sizeof(address));
    int32_t status = rsi_bt_get_local_device_address(address);
    if (status != 0) {
        VETU_LOG_W(TAG, "Get local device address failed = 0x%08lx", (unsigned long)status);
        instance->state = BleDeviceStateError;
    } else {
        ble_device_base_set_address(instance->base, BleDeviceAddressTypeOrigin, address);
    }
    status = rsi_ble_set_random_address_with_value(address);
    if (status != 0) {
        VETU_LOG_W(TAG, "Failed to set address: %08lX", (unsigned long)status);
        instance->state = BleDeviceStateError;
    }
    // Allocated even when the state is already Error, since ble_device_set_name uses this context
    // in every state.
    instance->advertise = ble_advertise_alloc();
    return instance;
}

BleDeviceState ble_device_get_state(const BleDevice *instance)
{
    vetu_check(instance);
    return instance->state;
}

BleConnectionContext *ble_device_get_connection_context(BleDevice *instance)
{
    vetu_check(instance);
    return instance->connection;
}

BleSecurityData *ble_device_get_security_data(BleDevice *instance)
{
    vetu_check(instance);
    return instance->security_data;
}

bool ble_device_is_paired(const BleDevice *instance)
{
    vetu_check(instance);
    return ble_security_pairing_present(instance->security_data);
}

/* Advertising to the bonded peer only needs its identity: a bond whose key
 * distribution never came (the link dropped between the two saves) has
 * none, and an accept list of 00:00:00:00:00:00 would let nobody in until
 * the other side forgets the pairing. Such a device advertises to everybody
 * and still refuses to pair a second peer. */
static bool ble_device_advertise_to_paired_only(const BleDevice *instance)
{
    const rsi_bt_event_le_security_keys_t *keys = ble_security_get_rpa_data(instance->security_data);
    return ble_device_is_paired(instance) &&
        ble_security_key_is_present(keys->Identity_addr, sizeof(keys->Identity_addr));
}

// The outcome is reported only through the state, Advertising or Error, so callers read the state
// afterwards. The bond is looked at afresh on each call, which is why a bond change needs a
// restart of advertising to take effect.
void ble_device_start_advertise(BleDevice *instance)
{
    bool paired_only = ble_device_advertise_to_paired_only(instance);
    bool started =
        ble_advertise_start(instance->advertise, paired_only, ble_security_get_rpa_data(instance->security_data));
    instance->state = started ? BleDeviceStateAdvertising : BleDeviceStateError;
}

// Does not change the state; the caller sets the next one. The radio is asked to stop only in
// Advertising, and the other states except Connected return false without touching it.
bool ble_device_stop_advertise(BleDevice *instance)
{
    switch (instance->state) {
    case BleDeviceStateAdvertising: return ble_advertise_stop(instance->advertise);
    case BleDeviceStateConnected: VETU_LOG_W(TAG, "Skip stop advertising, device is connected"); return true;
    default: return false;
    }
}

// True means that the radio accepted the request or that there was nothing to disconnect, not that
// the peer has left. The state stays Connected here, and the link's objects live on until
// ble_device_connection_close.
bool ble_device_disconnect(BleDevice *instance)
{
    if (instance->state == BleDeviceStateError) return false;
    if (instance->state != BleDeviceStateConnected) return true;
    const uint8_t *peer = ble_device_base_get_address_ptr(instance->peer, BleDeviceAddressTypeOrigin);
    int32_t status = rsi_ble_disconnect(peer);
    if (status != 0) {
        VETU_LOG_W(TAG, "Failed to disconnect, error code : 0x%08lx", (unsigned long)status);
        return false;
    }
    return true;
}

bool ble_device_start(BleDevice *instance)
{
    vetu_check(instance);
    if (instance->state != BleDeviceStateIdle) {
        VETU_LOG_W(TAG, "BLE not in Idle state, skip start");
        return false;
    }
    ble_device_start_advertise(instance);
    // ble_device_start_advertise returns nothing, so success is read back from the state it set.
    return instance->state == BleDeviceStateAdvertising;
}

// Returns true when the device has reached Idle. On a live link it returns false, and a later call
// takes the default branch and completes the stop.
bool ble_device_stop(BleDevice *instance)
{
    vetu_check(instance);
    switch (instance->state) {
    case BleDeviceStateAdvertising:
        /* A refused stop is logged; the device is Idle all the same, so
         * that the worker can end. */
        ble_advertise_stop(instance->advertise);
        instance->state = BleDeviceStateIdle;
        return true;
    case BleDeviceStateConnected:
        if (ble_device_disconnect(instance)) {
            // Stopping tells ble_device_connection_close to release the link without starting to
            // advertise again.
            instance->state = BleDeviceStateStopping;
        } else {
            instance->state = BleDeviceStateError;
        }
        return false;
    default: instance->state = BleDeviceStateIdle; return true;
    }
}

bool ble_device_connection_open(BleDevice *instance, BleDeviceAddressType type, const uint8_t *peer_addr)
{
    vetu_check(instance);
    vetu_check(peer_addr);
    if (instance->state == BleDeviceStateConnected) {
        VETU_LOG_W(TAG, "Already connected with remote");
        return false;
    }
    /* A connection context left from a link whose close never came is
     * replaced, not leaked. */
    vetu_check(vetu_mutex_acquire(instance->link_lock, VetuWaitForever) == VetuStatusOk);
    // The old objects are freed and the new ones put in place under one hold of the lock, so the
    // service thread cannot pick up a freed receiver or peer in between.
    if (instance->connection) ble_connection_free(instance->connection);
    if (instance->receiver) ble_receiver_free(instance->receiver);
    instance->connection = ble_connection_alloc(type, peer_addr);
    instance->receiver = ble_receiver_alloc(peer_addr);
    // The peer is obtained from the connection and is not freed separately, so it has to be
    // replaced whenever the connection is.
    instance->peer = ble_connection_get_peer(instance->connection);
    vetu_mutex_release(instance->link_lock);
    // Clears what an earlier link may have left, as ble_device_connection_update requires an empty
    // callback slot.
    instance->update_done_cb = NULL;
    instance->update_done_context = NULL;
    // Set last: ble_device_send_data and ble_device_receive_confirm take Connected as the sign
    // that the link's objects are in place.
    instance->state = BleDeviceStateConnected;
    return true;
}

// Leaves the state alone, because the close handles it differently for a pending stop or removal
// than for a plain disconnection. It also copes with a link that has no connection or receiver.
static void ble_device_release_connection(BleDevice *instance)
{
    ble_transmitter_reset(instance->transmitter);
    vetu_check(vetu_mutex_acquire(instance->link_lock, VetuWaitForever) == VetuStatusOk);
    if (instance->connection) ble_connection_free(instance->connection);
    if (instance->receiver) ble_receiver_free(instance->receiver);
    instance->connection = NULL;
    instance->receiver = NULL;
    instance->peer = NULL;
    vetu_mutex_release(instance->link_lock);
    /* The next peer starts from the default MTU, not this one's. */
    ble_device_set_mtu(instance, BLE_DEVICE_DEFAULT_MTU);
    // Dropping the callback here is what keeps a sequence cut short by a disconnection from being
    // reported to its caller.
    instance->update_done_cb = NULL;
    instance->update_done_context = NULL;
    // The registry is kept from one connection to the next, so the subscriptions of the peer that
    // left have to be cleared for the next one.
    ble_service_registry_reset_cccds(instance->registry);
}

// For a pending stop or removal, true means that the link was released; otherwise it means that
// advertising is running again.
bool ble_device_connection_close(BleDevice *instance)
{
    vetu_check(instance);
    switch (instance->state) {
    case BleDeviceStateIdle:
    case BleDeviceStateAdvertising:
        /* A disconnection without a connection: nothing to release. */
        VETU_LOG_W(TAG, "Already disconnected");
        return false;
    // The state is kept, so that the next ble_device_stop or ble_device_forget_paired finds it and
    // finishes what it began.
    case BleDeviceStateStopping:
    case BleDeviceStateForgetting: ble_device_release_connection(instance); return true;
    case BleDeviceStateConnected:
    case BleDeviceStateError:
    default:
        ble_device_release_connection(instance);
        // A passing state: ble_device_stop_advertise calls the radio only when it sees
        // Advertising.
        instance->state = BleDeviceStateAdvertising;
        /* The radio stopped advertising at the connection; a refusal of
         * this stop changes nothing of the restart below. */
        ble_device_stop_advertise(instance);
        // ble_device_start accepts nothing but Idle, so the state must be put back before the
        // restart.
        instance->state = BleDeviceStateIdle;
        ble_device_start(instance);
        return instance->state == BleDeviceStateAdvertising;
    }
}

// The result covers the deletion of the stored data only; the outcome of disabling address
// resolution is not reported.
static bool ble_device_remove_bond(BleDevice *instance)
{
    ble_security_rpa_disable();
    bool removed = ble_security_delete_data(instance->security_data);
    if (removed) VETU_LOG_I(TAG, "Security data removed");
    return removed;
}

// With a peer connected, the first call only requests the disconnection and returns false. The
// bond goes on the second call, in Forgetting, once the link is closed. If the radio refuses to
// disconnect, the bond is removed at once and the state stays Connected.
bool ble_device_forget_paired(BleDevice *instance)
{
    vetu_check(instance);
    switch (instance->state) {
    case BleDeviceStateConnected:
        if (ble_device_disconnect(instance)) {
            VETU_LOG_I(TAG, "Disconnect before forget");
            instance->state = BleDeviceStateForgetting;
            return false;
        }
        return ble_device_remove_bond(instance);
    case BleDeviceStateAdvertising:
    case BleDeviceStateForgetting: {
        // In Forgetting the radio is not advertising, as the close did not restart it, so there is
        // nothing to stop.
        if (instance->state == BleDeviceStateAdvertising) ble_device_stop_advertise(instance);
        bool removed = ble_device_remove_bond(instance);
        // Must follow the removal: the start reads the bond to choose between the paired peer and
        // everybody. The return value still tells only whether the bond was removed; a failed
        // restart shows in the state.
        ble_device_start_advertise(instance);
        return removed;
    }
    default: return ble_device_remove_bond(instance);
    }
}

void ble_device_set_name(BleDevice *instance, const char *name)
{
    vetu_check(instance);
    vetu_check(name);
    // Outside Advertising only the context gets the name, and nothing is started as a side effect.
    if (instance->state != BleDeviceStateAdvertising) {
        ble_advertise_set_name(instance->advertise, name);
        return;
    }
    // Advertising is stopped around the change and started again with the new name; if that start
    // fails, the device ends in Error.
    ble_device_stop_advertise(instance);
    ble_advertise_set_name(instance->advertise, name);
    ble_device_start_advertise(instance);
}

void ble_device_set_mtu(BleDevice *instance, uint16_t mtu)
{
    vetu_check(instance);
    /* An MTU below the protocol's minimum would leave no payload. */
    if (mtu < 23) mtu = 23;
    instance->mtu_size = mtu;
    // Opcode and handle take three bytes of a notification: an MTU of 240 leaves 237 bytes of
    // value, and the minimum of 23 leaves 20.
    instance->max_payload_size = (uint16_t)(mtu - 3);
    VETU_LOG_I(TAG, "MTU size: %u, max payload size: %u", (unsigned)instance->mtu_size,
               (unsigned)instance->max_payload_size);
}

// Needs an open link. The pointer leads into the peer object, so it must not be kept past the
// close of the connection.
static const uint8_t *ble_device_peer_address(BleDevice *instance)
{
    vetu_check(instance->peer);
    return ble_device_base_get_address_ptr(instance->peer, BleDeviceAddressTypeOrigin);
}

// Like ble_device_request_pairing, this returns nothing: a refusal by the radio is logged and the
// caller is not told.
void ble_device_response_pairing_capabilities(BleDevice *instance)
{
    int32_t status = rsi_ble_smp_pair_response(ble_device_peer_address(instance), BLE_IO_CAPABILITY_NO_INPUT_NO_OUTPUT,
                                               BLE_MITM_REQUIRED);
    if (status != 0) VETU_LOG_W(TAG, "Failed to send pairing capabilities: %lX", (unsigned long)status);
}

void ble_device_request_pairing(BleDevice *instance)
{
    VETU_LOG_I(TAG, "Request pairing...");
    int32_t status = rsi_ble_smp_pair_request(ble_device_peer_address(instance), BLE_IO_CAPABILITY_NO_INPUT_NO_OUTPUT,
                                              BLE_MITM_REQUIRED);
    if (status != 0) VETU_LOG_W(TAG, "Request pairing failed: %08lX", (unsigned long)status);
}

static int32_t ble_device_send_encryption_resp(const uint8_t *addr, uint8_t response_type, const uint8_t *localltk)
{
    return rsi_ble_ltk_req_reply(addr, response_type, localltk);
}

bool ble_device_send_encryption_response(BleDevice *instance)
{
    int32_t status;
    if (ble_device_is_paired(instance)) {
        const rsi_bt_event_encryption_enabled_t *ltk = ble_security_get_pairing_data(instance->security_data);
        // Bit 0 is set in every reply with a key, and sc_enable moves to bit 7: enabled 1 with
        // sc_enable 1 gives 0x81, with sc_enable 0 it gives 0x01.
        uint8_t type = (uint8_t)(0x01 | ltk->enabled | (ltk->sc_enable << 7));
        status = ble_device_send_encryption_resp(ble_device_peer_address(instance), type, ltk->localltk);
    } else {
        VETU_LOG_I(TAG, "Not paired device");
        // Without a bond there is no key to offer, but the request is still answered, with type 0
        // and no key.
        status = ble_device_send_encryption_resp(ble_device_peer_address(instance), 0, NULL);
    }
    if (status != 0) {
        VETU_LOG_W(TAG, "Encryption response failed: %08lX", (unsigned long)status);
        return false;
    }
    return true;
}

void ble_device_handle_encryption_start(BleDevice *instance, const rsi_bt_event_encryption_enabled_t *encryption_data)
{
    vetu_check(instance);
    vetu_check(encryption_data);
    // An existing bond is kept as it is, and the keys of this event are not stored over it.
    if (ble_device_is_paired(instance)) {
        VETU_LOG_I(TAG, "Encryption start with previously paired device");
        return;
    }
    // The keys go into the security data first because the save works from there. A failed save is
    // only logged.
    ble_security_set_pairing_data(instance->security_data, encryption_data);
    if (ble_security_save_data(instance->security_data)) {
        VETU_LOG_I(TAG, "Security data saved");
    } else {
        VETU_LOG_W(TAG, "Failed to save Security");
    }
}

void ble_device_connection_update_done(void *context)
{
    BleDevice *instance = (BleDevice *)context;
    // Receiving and notifications are switched on only here, after the parameter sequence has
    // ended.
    if (instance->receiver) ble_receiver_enable(instance->receiver);
    ble_transmitter_enable_notifications(instance->transmitter);
    BleDeviceUpdateDoneCallback callback = instance->update_done_cb;
    void *callback_context = instance->update_done_context;
    // The slot is emptied before the call, so the callback already finds it free and cannot be
    // called twice for one sequence.
    instance->update_done_cb = NULL;
    instance->update_done_context = NULL;
    if (callback) callback(callback_context);
}

// Every argument is checked for NULL, ctx included, and a connection must be open.
void ble_device_connection_update(BleDevice *instance, VetuEventLoop *event_loop,
                                  BleDeviceUpdateDoneCallback update_done_cb, void *ctx)
{
    vetu_check(instance);
    vetu_check(event_loop);
    vetu_check(update_done_cb);
    vetu_check(ctx);
    vetu_check(instance->connection);
    /* The sequence runs once per connection: a central that encrypts the
     * link again starts nothing (the first sequence reports the link). */
    if (ble_connection_update_started(instance->connection)) return;
    vetu_check(instance->update_done_cb == NULL);
    // Stored before the sequence starts, so that it is in place whenever
    // ble_device_connection_update_done runs.
    instance->update_done_cb = update_done_cb;
    instance->update_done_context = ctx;
    ble_connection_start_update_parameters(instance->connection, event_loop, ble_device_connection_update_done,
                                           instance);
}
