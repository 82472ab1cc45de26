/*
 * Carries frames between the intercom channel and the characteristics of one service. Incoming
 * frames are copied into heap messages and queued; processing a message takes the service lock and
 * hands the payload to the service's target. Parsing applies the characteristic records found in
 * service data, while sending packs characteristics into records and builds the whole frame in one
 * shared output frame. A failed transmission, or a received frame whose result byte is zero,
 * stores an error text and clears the ready flag.
 */
#include "ble_service.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"

#define TAG "BleServiceBase"
#define BLE_SERVICE_LOCK_WAIT_MS 5000
#define BLE_SERVICE_ENQUEUE_WAIT_MS 100
#define BLE_SERVICE_TX_TIMEOUT_MS 1000

// The config and the queue are kept by pointer and must outlive the service. The channel may be
// NULL; sending then fails with an error.
BleServiceObject *ble_service_alloc(const BleServiceConfig *config, VetuMessageQueue *message_queue,
                                    IntercomChannel *intercom_ch)
{
    vetu_check(config);
    vetu_check(message_queue);
    BleServiceObject *instance = (BleServiceObject *)malloc(sizeof(BleServiceObject));
    memset(instance, 0, sizeof(*instance));
    instance->config = config;
    instance->message_queue = message_queue;
    instance->intercom_ch = intercom_ch;
    instance->service_lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    instance->output_frame = ble_service_frame_alloc();
    instance->error = vetu_string_alloc();
    instance->chars = (BleCharacteristicObject **)calloc(config->char_count, sizeof(BleCharacteristicObject *));
    for (uint8_t i = 0; i < config->char_count; i++) {
        const BleCharacteristicConfig *c = &config->char_configs[i];
        // Slots follow intercom_index, not the order of the config: entries with indexes 2, 0, 1
        // fill slots 2, 0 and 1. Each index must occur once, because later loops use all
        // char_count slots without a NULL test.
        vetu_check(c->intercom_index < config->char_count);
        instance->chars[c->intercom_index] = ble_characteristic_alloc(c, instance);
    }
    return instance;
}

BleCharacteristicObject *ble_service_get_char(BleServiceObject *instance, uint16_t index)
{
    vetu_check(instance);
    // The index can come straight from a received record, so an out-of-range one gives NULL
    // instead of a failed check.
    return index < instance->config->char_count ? instance->chars[index] : NULL;
}

// The message and its data share one allocation, with the data right behind the struct. The queue
// carries just the pointer, and ble_service_process frees it.
void ble_service_enqueue_message(BleServiceObject *instance, size_t data_size, const void *data)
{
    vetu_check(instance);
    BleServiceObjectMessage *message = (BleServiceObjectMessage *)malloc(sizeof(BleServiceObjectMessage) + data_size);
    message->service = instance;
    message->data_size = data_size;
    if (data_size) memcpy(message + 1, data, data_size);
    if (vetu_message_queue_put(instance->message_queue, &message, BLE_SERVICE_ENQUEUE_WAIT_MS) != VetuStatusOk) {
        VETU_LOG_W(TAG, "%s - unable to enqueue for processing", instance->config->name);
        // The queue did not take the pointer, so it is still owned here. The message is lost and
        // the caller is not told.
        free(message);
    }
}

void ble_service_process_mailbox(BleServiceObject *instance, const uint8_t *frame, size_t frame_size)
{
    vetu_check(instance);
    vetu_check(frame);
    vetu_check(frame_size >= sizeof(BleIntercomFrameHeader));
    // The frame is copied, so the caller may reuse its buffer on return.
    ble_service_enqueue_message(instance, frame_size, frame);
}

static BleIntercomFrameHeader ble_service_header(BleServiceObject *instance, BleIntercomFrameType frame_type,
                                                 BleServiceCommandEnum command, bool result, size_t data_size)
{
    BleIntercomFrameHeader header;
    memset(&header, 0, sizeof(header));
    header.result = result;
    header.command = command;
    header.service_index = instance->config->index;
    // Counts the frames this service has sent successfully, apart from the sequence numbers of the
    // characteristics.
    header.num = instance->sequence_num;
    header.source = BleIntercomFrameSourceService;
    header.frame_type = frame_type;
    header.data_size = (uint32_t)data_size;
    return header;
}

// Queues a header-only Run request to the service itself, so the work is done by whoever processes
// the queue and not in the caller's context. The result must be true, or processing would treat it
// as an error frame.
void ble_service_enqueue_run(BleServiceObject *instance)
{
    vetu_check(instance);
    BleIntercomFrameHeader header =
        ble_service_header(instance, BleIntercomFrameTypeRequest, BleServiceCommandRun, true, 0);
    ble_service_enqueue_message(instance, sizeof(header), &header);
}

// Consumes the message: it is freed on every path, even when the lock times out and nothing is
// executed. The result stays false unless the target reports success.
BleServiceObjectResult ble_service_process(BleServiceObjectMessage *message)
{
    vetu_check(message);
    BleServiceObjectResult result = {false, message->service};
    BleServiceObject *instance = message->service;
    if (ble_service_lock(instance)) {
        BleIntercomFrameHeader header;
        memcpy(&header, message + 1, sizeof(header));
        const uint8_t *payload = (const uint8_t *)(message + 1) + sizeof(header);
        /* The receive path checked data_size against the frame's length. */
        size_t payload_size = message->data_size - sizeof(header);
        // An error frame never reaches the target; it sets the error text and clears ready.
        if (!header.result) {
            ble_service_set_error(instance, "Error, frame_type: %d, cmd: %d", header.frame_type, header.command);
        } else {
            // The target runs with the service lock held. The payload points into the message
            // freed below, so it must not be kept.
            result.result =
                ble_service_target_execute(instance, header.frame_type, header.command, payload_size, payload);
        }
        ble_service_unlock(instance);
    }
    free(message);
    return result;
}

// Accepts NULL. If the lock cannot be taken, nothing is torn down and ready keeps its value.
void ble_service_deinit(BleServiceObject *instance)
{
    if (instance == NULL) return;
    if (!ble_service_lock(instance)) return;
    ble_service_target_execute(instance, BleIntercomFrameTypeRequest, BleServiceCommandDeinit, 0, NULL);
    ble_service_frame_unlock(instance->output_frame);
    // Frees tokens still held by unfinished exchanges and puts the characteristics back to Init,
    // the state a later Init can encode from.
    for (uint8_t i = 0; i < instance->config->char_count; i++) ble_characteristic_reset(instance->chars[i]);
    instance->ready = false;
    ble_service_unlock(instance);
}

// Each true must be paired with ble_service_unlock; on false the lock is not held.
bool ble_service_lock(BleServiceObject *instance)
{
    vetu_check(instance);
    if (vetu_mutex_acquire(instance->service_lock, BLE_SERVICE_LOCK_WAIT_MS) != VetuStatusOk) {
        VETU_LOG_W(TAG, "%s - service lock failed", instance->config->name);
        return false;
    }
    return true;
}

void ble_service_unlock(BleServiceObject *instance)
{
    vetu_check(instance);
    if (vetu_mutex_release(instance->service_lock) != VetuStatusOk) {
        VETU_LOG_W(TAG, "%s - service unlock failed", instance->config->name);
    }
}

bool ble_service_is_ready(const BleServiceObject *instance)
{
    vetu_check(instance);
    return instance->ready;
}

void ble_service_set_error(BleServiceObject *instance, const char *format, ...)
{
    vetu_check(instance);
    va_list args;
    va_start(args, format);
    vetu_string_vprintf(instance->error, format, args);
    va_end(args);
    // An error always takes the service out of ready, so callers need not clear the flag
    // themselves.
    instance->ready = false;
}

const char *ble_service_get_error(const BleServiceObject *instance)
{
    vetu_check(instance);
    // Points into the error string, which the next ble_service_set_error rewrites.
    return vetu_string_get_cstr(instance->error);
}

static bool ble_service_included(const BleCharacteristicObject *c, bool modified_only)
{
    return !modified_only || ble_characteristic_is_modified(c);
}

// Works in two passes, sizing and then encoding, and the caller frees the pack. With modified_only
// false no characteristic may be Idle or waiting for a Response, as encode crashes in those
// states.
uint8_t *ble_service_create_intercom_service_data_pack(BleServiceObject *instance, bool modified_only,
                                                       size_t *output_pack_size)
{
    vetu_check(instance);
    vetu_check(output_pack_size);
    BleCharacteristicCountType count = 0;
    size_t values = 0;
    for (uint8_t i = 0; i < instance->config->char_count; i++) {
        if (!ble_service_included(instance->chars[i], modified_only)) continue;
        count++;
        values += ble_characteristic_get_data_size(instance->chars[i]);
    }
    // This is an upper bound, since Responses carry no value. A local change of 4 bytes and a
    // remote one of 6 reserve 18 + 10 = 28 bytes after the count but use 13 + 9 = 22; the returned
    // size is the used one.
    uint8_t *pack = (uint8_t *)calloc(1, sizeof(count) + sizeof(BleCharacteristicData) * count + values);
    memcpy(pack, &count, sizeof(count));
    size_t at = sizeof(count);
    for (uint8_t i = 0; i < instance->config->char_count; i++) {
        // Encoding changes the state, so the test must come before it. Only the characteristic
        // being encoded is affected, and the later ones are still chosen as in the first pass.
        if (ble_service_included(instance->chars[i], modified_only)) {
            at += ble_characteristic_encode(instance->chars[i], pack + at);
        }
    }
    *output_pack_size = at;
    return pack;
}

// Applies records one by one without rollback: when a later record fails, the earlier ones stay
// applied. A count of 0 succeeds, and bytes after the last record are ignored.
bool ble_service_parse_intercom_service_data(BleServiceObject *instance, size_t data_size, const uint8_t *data)
{
    vetu_check(instance);
    BleCharacteristicCountType count;
    if (data == NULL || data_size < sizeof(count)) {
        VETU_LOG_W(TAG, "%s - service data too short: %u", instance->config->name, (unsigned)data_size);
        return false;
    }
    memcpy(&count, data, sizeof(count));
    size_t at = sizeof(count);
    for (BleCharacteristicCountType n = 0; n < count; n++) {
        BleCharacteristicData record;
        // The offset never passes data_size, so the subtraction cannot wrap. A count that is too
        // large ends here once the bytes run out.
        if (data_size - at < sizeof(record)) {
            VETU_LOG_W(TAG, "%s - record %lu cut short", instance->config->name, (unsigned long)n);
            return false;
        }
        memcpy(&record, data + at, sizeof(record));
        at += sizeof(record);
        // With 12 bytes left, the record takes 9 and leaves 3, so a data_size of 4 is refused
        // before the value is touched.
        if (data_size - at < record.data_size) {
            VETU_LOG_W(TAG, "%s - record %lu value cut short", instance->config->name, (unsigned long)n);
            return false;
        }
        BleCharacteristicObject *c = ble_service_get_char(instance, record.index);
        if (c == NULL) {
            VETU_LOG_W(TAG, "%s - no characteristic %u", instance->config->name, (unsigned)record.index);
            return false;
        }
        // A second Request for the same characteristic fails here if the first was applied,
        // because its state is then ModifiedRemote.
        if (!ble_characteristic_decode(c, &record, data + at)) return false;
        at += record.data_size;
    }
    return true;
}

// False means either that nothing was there to send or that sending failed. Packing has already
// moved the characteristic states on in both the sent and the failed case.
bool ble_service_send_data(BleServiceObject *instance, BleServiceCommandEnum command, BleIntercomFrameType frame_type,
                           bool modified_only)
{
    vetu_check(instance);
    size_t size = 0;
    uint8_t *pack = ble_service_create_intercom_service_data_pack(instance, modified_only, &size);
    BleCharacteristicCountType count;
    memcpy(&count, pack, sizeof(count));
    bool result = false;
    if (count) result = ble_service_prepare_send_intercom_frame(instance, frame_type, command, true, size, pack);
    free(pack);
    return result;
}

bool ble_service_prepare_send_intercom_frame(BleServiceObject *instance, BleIntercomFrameType frame_type,
                                             BleServiceCommandEnum command, bool result, size_t data_size,
                                             const uint8_t *data)
{
    vetu_check(instance);
    BleIntercomFrameHeader header = ble_service_header(instance, frame_type, command, result, data_size);
    // The output frame is shared by all sends of this service, so it stays locked from the first
    // append until transmission is over. A failed lock returns without setting an error.
    if (!ble_service_frame_lock(instance->output_frame)) {
        VETU_LOG_W(TAG, "Send intercom frame failed");
        return false;
    }
    ble_service_frame_append_data(instance->output_frame, &header, sizeof(header));
    if (data && data_size) ble_service_frame_append_data(instance->output_frame, data, data_size);
    size_t size = ble_service_frame_get_data_size(instance->output_frame);
    // A partial transmission counts as a failure: the channel must take the full size.
    bool sent = instance->intercom_ch &&
        intercom_tx(instance->intercom_ch, ble_service_frame_get_data_ptr(instance->output_frame), size,
                    BLE_SERVICE_TX_TIMEOUT_MS) == size;
    if (sent) {
        // Only sent frames use up a number, so the next frame after a failure repeats it.
        instance->sequence_num++;
    } else {
        ble_service_set_error(instance, "Unable to send data via intercom");
    }
    ble_service_frame_unlock(instance->output_frame);
    return sent;
}
