/*
 * Carries characteristic values between the device and its peer through the network processor's
 * BLE stack. Outgoing chunks part on bit 1 of the CCCD value: an indication is sent on the
 * caller's thread, which then sleeps until it is confirmed, while a notification is copied into a
 * queue drained by the worker's event loop. An incoming write takes the receiver's single permit,
 * is stored in the service, and gives the permit back when it is answered. Semaphores link the
 * radio's reports to the waiting senders. Queued notifications move once a loop is subscribed and
 * notifications are enabled; a reset disables them again.
 */
#include "ble_transport.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "rsi_ble_apis.h"
#include "service/ble_service.h"

#define TAG "BleTransmitter"
#define TAG_INDICATE "BleTransmitterIndicate"
#define TAG_SET "BleTransmitterSet"
#define TAG_RECEIVER "BleReceiver"

// A stack that stays busy costs four tries with 100 ms after each, so 400 ms, before the
// indication fails. The wait for the peer's confirmation comes on top of that.
#define BLE_INDICATE_ATTEMPTS 4
#define BLE_INDICATE_RETRY_MS 100
#define BLE_INDICATE_CONFIRM_MS 1000
// How long a sender is held when all 20 queue slots are taken.
#define BLE_SET_QUEUE_WAIT_MS 300
// How long the worker's thread is held for a free controller buffer. No other event of that loop
// is handled meanwhile.
#define BLE_SET_MORE_DATA_MS 500
#define BLE_RECEIVE_WAIT_MS 10000

// Each queued item carries its own address and handle, so the worker needs nothing from the sender
// by the time it sends.
typedef struct {
    uint16_t handle;
    size_t data_size;
    uint8_t remote_dev_address[6];
} BleDataHeader;

// Header and payload share one allocation: the bytes start at item + 1 and a single free releases
// both.
typedef struct {
    BleDataHeader header;
    /* then data_size bytes */
} BleDataItem;

// The semaphores here hold one permit at most. A second event before the first is consumed finds
// no space and is merged with it instead of releasing a full semaphore.
static void ble_semaphore_give(VetuSemaphore *sem)
{
    if (vetu_semaphore_get_space(sem)) vetu_semaphore_release(sem);
}

// A zero timeout takes what is there and does not wait.
static void ble_semaphore_drain(VetuSemaphore *sem)
{
    while (vetu_semaphore_acquire(sem, 0) == VetuStatusOk) { }
}

/* ---- indications ---- */

static BleTransmitterIndicateContext *ble_transmitter_indicate_alloc(void)
{
    // The semaphore starts empty, so the first indication really waits for its confirmation.
    // Handle 0 stands for nothing pending.
    BleTransmitterIndicateContext *c = (BleTransmitterIndicateContext *)malloc(sizeof(*c));
    c->tx_pending_handle = 0;
    c->indication_sem = vetu_semaphore_alloc(1, 0);
    c->indicate_error_canary = ble_debug_canary_alloc(BleCanaryTypeHitOnce);
    return c;
}

// Blocks the caller for up to about 1.4 s: 400 ms of busy retries or fewer, then 1000 ms for the
// confirmation. The context holds one pending handle and one permit, so two indications must not
// overlap.
static bool ble_transmitter_indicate_chunk(BleTransmitterIndicateContext *c, const uint8_t *dev_addr, uint16_t handle,
                                           uint16_t data_size, const uint8_t *data)
{
    /* A confirmation left from an indication that timed out belongs to no
     * one: it must not confirm this one. */
    ble_semaphore_drain(c->indication_sem);
    // Set before sending, because the confirmation comes on another thread and may arrive before
    // the send call has returned. With the handle still 0 it would be discarded and the wait below
    // would time out.
    c->tx_pending_handle = handle;
    int32_t status = 0;
    for (int attempt = 0; attempt < BLE_INDICATE_ATTEMPTS; attempt++) {
        status = rsi_ble_indicate_value(dev_addr, handle, data_size, data);
        // Busy is the one status worth another try. Success and any other error leave the loop at
        // once.
        if (status != BLE_NWP_STATUS_BUSY) break;
        vetu_delay_ms(BLE_INDICATE_RETRY_MS);
        ble_debug_canary_test_log(c->indicate_error_canary, TAG_INDICATE, "Indicate retry: %04X", handle);
    }
    if (status != 0) {
        VETU_LOG_W(TAG_INDICATE, "Indication failed: %08lX", (unsigned long)(uint32_t)status);
        c->tx_pending_handle = 0;
        return false;
    }
    if (vetu_semaphore_acquire(c->indication_sem, BLE_INDICATE_CONFIRM_MS) != VetuStatusOk) {
        VETU_LOG_W(TAG_INDICATE, "Indicate timeout expired");
        // With the handle cleared, a confirmation that comes after the timeout is ignored by
        // ble_transmitter_indicate_done.
        c->tx_pending_handle = 0;
        return false;
    }
    return true;
}

// Gives the permit only while an indication is pending, so a stray confirmation leaves nothing
// behind. The handle is cleared before the permit is given: the sender may wake at once and set
// the handle of its next indication, which must not be overwritten.
static void ble_transmitter_indicate_done(BleTransmitterIndicateContext *c)
{
    if (c->tx_pending_handle == 0) return;
    c->tx_pending_handle = 0;
    ble_semaphore_give(c->indication_sem);
}

// Going through the normal completion wakes a sender still waiting on the lost link, instead of
// letting it sit out its second.
static void ble_transmitter_indicate_reset(BleTransmitterIndicateContext *c)
{
    ble_transmitter_indicate_done(c);
    ble_debug_canary_reset(c->indicate_error_canary);
}

/* ---- notifications ---- */

static BleTransmitterSetContext *ble_transmitter_set_alloc(void)
{
    BleTransmitterSetContext *c = (BleTransmitterSetContext *)malloc(sizeof(*c));
    c->tx_queue = vetu_message_queue_alloc(BLE_TRANSMITTER_QUEUE_SIZE, sizeof(BleDataItem *));
    c->more_data_sem = vetu_semaphore_alloc(1, 0);
    // No loop and not enabled: chunks sent now are queued and wait until both are in place.
    c->event_loop = NULL;
    c->send_buffer_error = false;
    c->enabled = false;
    return c;
}

// True means queued, not delivered. The data is copied, so the caller may reuse its buffer on
// return. The queue holds pointers: after a successful put the item belongs to the handler or the
// reset, which free it; after a failed put it is freed here.
static bool ble_transmitter_set_chunk(BleTransmitterSetContext *c, const uint8_t *dev_addr, uint16_t handle,
                                      uint16_t data_size, const uint8_t *data)
{
    BleDataItem *item = (BleDataItem *)malloc(sizeof(BleDataItem) + data_size);
    item->header.handle = handle;
    item->header.data_size = data_size;
    memcpy(item->header.remote_dev_address, dev_addr, 6);
    if (data_size) memcpy(item + 1, data, data_size);
    if (vetu_message_queue_put(c->tx_queue, &item, BLE_SET_QUEUE_WAIT_MS) != VetuStatusOk) {
        VETU_LOG_W(TAG_SET, "[%04X] - failed to put in queue", handle);
        free(item);
        return false;
    }
    return true;
}

// Repeats the same item for as long as the controller reports full buffers and a free one is
// signalled within 500 ms. A leftover permit does no more than cause one early try. The item stays
// the caller's to free in all cases.
static bool ble_transmitter_send_item(BleTransmitterSetContext *c, const BleDataItem *item)
{
    for (;;) {
        int32_t status = rsi_ble_notify_value(item->header.remote_dev_address, item->header.handle,
                                              (uint16_t)item->header.data_size, (const uint8_t *)(item + 1));
        if (status == 0) return true;
        if (status != BLE_NWP_STATUS_BUFFERS_FULL) {
            VETU_LOG_W(TAG_SET, "Notify error: %08lX", (unsigned long)(uint32_t)status);
            return false;
        }
        if (vetu_semaphore_acquire(c->more_data_sem, BLE_SET_MORE_DATA_MS) != VetuStatusOk) {
            VETU_LOG_W(TAG_SET, "Notify timeout");
            // From here on the handler discards queued items rather than spending 500 ms on each.
            // With 20 items waiting, that would hold the worker for 10 seconds. The next
            // free-buffer report lifts this.
            c->send_buffer_error = true;
            return false;
        }
    }
}

/* The worker's loop; subscribed only while notifications are enabled, so
 * queued items cause no busy cycle before that. */
static void ble_transmitter_tx_queue_handler(VetuEventLoopObject *object, void *context)
{
    (void)object;
    BleTransmitterSetContext *c = (BleTransmitterSetContext *)context;
    if (!c->enabled) return;
    BleDataItem *item = NULL;
    // Empties the queue in one go. Items are freed whether they were sent, failed or were skipped
    // because of the buffer error.
    while (vetu_message_queue_get(c->tx_queue, &item, 0) == VetuStatusOk) {
        if (!c->send_buffer_error) ble_transmitter_send_item(c, item);
        free(item);
    }
}

// The permit wakes a send that is waiting now; clearing the flag lets later items through after a
// send that had already given up.
static void ble_transmitter_set_more_data(BleTransmitterSetContext *c)
{
    ble_semaphore_give(c->more_data_sem);
    if (c->send_buffer_error) {
        c->send_buffer_error = false;
        VETU_LOG_W(TAG_SET, "Restore more data");
    }
}

// Does nothing without a loop, so enabling before the worker has subscribed is harmless:
// ble_transmitter_subscribe catches up from the enabled flag. The subscription test keeps a
// repeated enable from subscribing the queue twice.
static void ble_transmitter_set_listen(BleTransmitterSetContext *c, bool on)
{
    if (c->event_loop == NULL) return;
    if (on && !vetu_event_loop_is_subscribed(c->event_loop, c->tx_queue)) {
        vetu_event_loop_subscribe_message_queue(c->event_loop, c->tx_queue, VetuEventLoopEventIn,
                                                ble_transmitter_tx_queue_handler, c);
    } else if (!on) {
        vetu_event_loop_maybe_unsubscribe(c->event_loop, c->tx_queue);
    }
}

// The queue holds bare pointers, so each item is taken out and freed. What was meant for the old
// link must not reach the next peer.
static void ble_transmitter_set_reset(BleTransmitterSetContext *c)
{
    BleDataItem *item = NULL;
    while (vetu_message_queue_get(c->tx_queue, &item, 0) == VetuStatusOk) free(item);
    c->enabled = false;
    c->send_buffer_error = false;
    ble_transmitter_set_listen(c, false);
}

/* ---- the transmitter ---- */

BleTransmitter *ble_transmitter_alloc(void)
{
    BleTransmitter *instance = (BleTransmitter *)malloc(sizeof(BleTransmitter));
    instance->indicate = ble_transmitter_indicate_alloc();
    instance->set = ble_transmitter_set_alloc();
    return instance;
}

void ble_transmitter_subscribe(BleTransmitter *instance, VetuEventLoop *loop)
{
    vetu_check(instance);
    vetu_check(loop);
    instance->set->event_loop = loop;
    if (instance->set->enabled) ble_transmitter_set_listen(instance->set, true);
}

void ble_transmitter_unsubscribe(BleTransmitter *instance, VetuEventLoop *loop)
{
    vetu_check(instance);
    vetu_check(loop);
    // Must come before the loop pointer is cleared, since without a loop the call would return
    // without unsubscribing.
    ble_transmitter_set_listen(instance->set, false);
    instance->set->event_loop = NULL;
}

// Bit 1 takes precedence: 0x0001 queues a notification, while 0x0002 and 0x0003 both indicate. The
// two paths differ in meaning as well: true is a finished indication in one and a queued chunk in
// the other.
bool ble_transmitter_send_chunk(BleTransmitter *instance, const uint8_t *dev_addr, uint16_t handle, uint16_t data_size,
                                const uint8_t *data, uint8_t cccd_value)
{
    vetu_check(instance);
    vetu_check(dev_addr);
    if (cccd_value & 0x02) return ble_transmitter_indicate_chunk(instance->indicate, dev_addr, handle, data_size, data);
    return ble_transmitter_set_chunk(instance->set, dev_addr, handle, data_size, data);
}

void ble_transmitter_reset(BleTransmitter *instance)
{
    vetu_check(instance);
    ble_transmitter_indicate_reset(instance->indicate);
    ble_transmitter_set_reset(instance->set);
    // A free-buffer report from the old link says nothing about the next one.
    ble_semaphore_drain(instance->set->more_data_sem);
}

void ble_transmitter_enable_notifications(BleTransmitter *instance)
{
    vetu_check(instance);
    VETU_LOG_I(TAG, "Notifications enabled");
    instance->set->enabled = true;
    ble_transmitter_set_listen(instance->set, true);
}

void ble_transmitter_indication_done(BleTransmitter *instance)
{
    vetu_check(instance);
    ble_transmitter_indicate_done(instance->indicate);
}

void ble_transmitter_need_more_data(BleTransmitter *instance)
{
    vetu_check(instance);
    ble_transmitter_set_more_data(instance->set);
}

/* ---- the receiver ---- */

BleReceiverContext *ble_receiver_alloc(const uint8_t *peer_addr)
{
    vetu_check(peer_addr);
    BleReceiverContext *instance = (BleReceiverContext *)malloc(sizeof(BleReceiverContext));
    memset(instance, 0, sizeof(*instance));
    memcpy(instance->peer_addr, peer_addr, sizeof(instance->peer_addr));
    // Starts with its permit available, so the first write passes without waiting. From then on
    // the permit is out while a write awaits its answer.
    instance->receive_sem = vetu_semaphore_alloc(1, 1);
    instance->lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    return instance;
}

void ble_receiver_free(BleReceiverContext *instance)
{
    vetu_check(instance);
    vetu_semaphore_free(instance->receive_sem);
    vetu_mutex_free(instance->lock);
    free(instance);
}

// A failed answer is logged and goes no further; the caller releases the next write all the same.
static void ble_receiver_confirm_write(const uint8_t *addr, uint8_t type)
{
    int32_t status = rsi_ble_gatt_write_response(addr, type);
    if (status) VETU_LOG_W(TAG_RECEIVER, "Write request confirm fail %08lX", (unsigned long)(uint32_t)status);
}

static void ble_receiver_confirm_indicate(const uint8_t *addr, uint8_t type)
{
    (void)type;
    int32_t status = rsi_ble_indicate_confirm(addr);
    if (status) VETU_LOG_W(TAG_RECEIVER, "Indicate request confirm fail %08lX", (unsigned long)(uint32_t)status);
}

typedef void (*BleReceiverConfirm)(const uint8_t *addr, uint8_t type);

// The pending state is cleared before the permit is given back, so the next write starts from a
// clean slate. Called with the lock held, as the fields are shared with the acknowledging thread.
static void ble_receiver_send_confirm(BleReceiverContext *instance, BleReceiverConfirm handler)
{
    handler(instance->peer_addr, 0);
    instance->rx_pending_handle = 0;
    instance->rx_pending_cccd = 0;
    instance->confirm_pending = false;
    ble_semaphore_give(instance->receive_sem);
}

// Answers with an ATT error in place of a confirmation, then returns the permit that this write
// took.
static void ble_receiver_refuse(BleReceiverContext *instance, uint16_t handle, uint8_t error)
{
    int32_t status = rsi_ble_att_error_response(instance->peer_addr, handle, BLE_ATT_WRITE_REQUEST, error);
    if (status) VETU_LOG_W(TAG_RECEIVER, "Write request error fail %08lX", (unsigned long)(uint32_t)status);
    ble_semaphore_give(instance->receive_sem);
}

static void ble_receiver_confirm(BleReceiverContext *instance, uint16_t cccd_value)
{
    ble_receiver_send_confirm(instance,
                              (cccd_value & 0x02) ? ble_receiver_confirm_indicate : ble_receiver_confirm_write);
}

// Takes the permit, stores the data, then answers according to the result. A CCCD write is
// confirmed here at once; a value keeps the permit until it is acknowledged through
// ble_receiver_transfer_confirm. True means that the data was taken, not that the peer has its
// answer.
bool ble_receiver_process_write_request(BleReceiverContext *instance, BleServiceObject *service, uint16_t char_index,
                                        uint16_t handle, uint16_t data_size, const uint8_t *data)
{
    vetu_check(instance);
    vetu_check(service);
    if (data_size == 0 || data == NULL) {
        VETU_LOG_W(TAG_RECEIVER, "Empty write to %04X dropped", handle);
        return false;
    }
    // Waited for without the lock: the acknowledgement that returns the permit needs that lock,
    // and holding it here would block both sides until the timeout.
    if (vetu_semaphore_acquire(instance->receive_sem, BLE_RECEIVE_WAIT_MS) != VetuStatusOk) {
        VETU_LOG_W(TAG_RECEIVER, "receive_sem timeout!");
        return false;
    }
    BleServiceWriteResult result =
        ble_service_write_char_data_or_cccd_by_handle(service, char_index, handle, data, data_size);
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
    switch (result) {
    case BleServiceWriteCccd: ble_receiver_send_confirm(instance, ble_receiver_confirm_write); break;
    case BleServiceWriteValue:
        instance->rx_pending_handle = handle;
        /* The acknowledgement may already have come (before enable). */
        if (instance->confirm_pending && instance->enabled) ble_receiver_confirm(instance, instance->rx_pending_cccd);
        break;
    case BleServiceWriteRefused:
    case BleServiceWriteBadCccd:
        /* Not taken: nothing will acknowledge it, so the peer gets its
         * error now and the next write may come. */
        VETU_LOG_W(TAG_RECEIVER, "Write to %04X refused", handle);
        ble_receiver_refuse(instance, handle,
                            result == BleServiceWriteBadCccd ? BLE_ATT_ERROR_CCCD_IMPROPER : BLE_ATT_ERROR_LENGTH);
        break;
    }
    vetu_mutex_release(instance->lock);
    return result == BleServiceWriteValue || result == BleServiceWriteCccd;
}

// Before enable, the acknowledgement is stored with its CCCD value but without its handle; it is
// completed later by ble_receiver_enable or by the write itself. After enable, the handle must
// match the pending write, so an acknowledgement for another characteristic cannot answer it.
void ble_receiver_transfer_confirm(BleReceiverContext *instance, uint16_t handle, uint16_t cccd_value)
{
    vetu_check(instance);
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
    if (!instance->enabled) {
        instance->rx_pending_cccd = cccd_value;
        instance->confirm_pending = true;
    } else if (instance->rx_pending_handle == 0 || handle != instance->rx_pending_handle) {
        VETU_LOG_W(TAG_RECEIVER, "Confirm for %04X, none pending: ignored", handle);
    } else {
        ble_receiver_confirm(instance, cccd_value);
    }
    vetu_mutex_release(instance->lock);
}

void ble_receiver_enable(BleReceiverContext *instance)
{
    vetu_check(instance);
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
    instance->enabled = true;
    VETU_LOG_I(TAG_RECEIVER, "Enabled");
    // Both halves are needed: the acknowledgement and a stored write. If the write is not there
    // yet, confirm_pending stays set and the write path sends the answer. The mask keeps bit 1,
    // the one that picks the kind of confirmation.
    if (instance->confirm_pending && instance->rx_pending_handle) {
        ble_receiver_confirm(instance, instance->rx_pending_cccd & 0xFF);
    }
    vetu_mutex_release(instance->lock);
}
