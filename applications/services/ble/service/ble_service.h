#pragma once
/*
 * This side's half of one GATT service whose content the other side owns:
 * its characteristics, the frames the other side sends for it (processed
 * on "BleSrv" under the service lock), the frames it sends back, and the
 * service data codec (a u32 count, then packed characteristic records).
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ble_characteristic.h"
#include "ble_frame.h"
#include "ble_service_frame.h"
#include "core/message_queue.h"
#include "core/mutex.h"
#include "core/string.h"
#include "intercom.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef bool (*BleServiceInit)(BleServiceObject *object);
typedef bool (*BleServiceRun)(BleServiceObject *object, size_t data_size, const uint8_t *data);

typedef struct {
    Char_UUID_t uuid;
    uint8_t uuid_size;
    BleServiceIndex index;
    uint8_t char_count;
    const BleCharacteristicConfig *char_configs;
    const char *name;
    BleServiceInit init;
    BleServiceRun run;
} BleServiceConfig;

typedef uint32_t BleCharacteristicCountType;

struct BleServiceObject {
    bool ready;
    const BleServiceConfig *config;
    BleCharacteristicObject **chars;
    VetuMessageQueue *message_queue;
    VetuMutex *service_lock;
    IntercomChannel *intercom_ch;
    BleServiceFrame *output_frame;
    VetuString *error;
    void *context;
    uint32_t sequence_num;
    void *service_handler;
    uint16_t handle;
};

typedef struct {
    BleServiceObject *service;
    size_t data_size;
    /* then data_size bytes: a frame header and its payload */
} BleServiceObjectMessage;

typedef struct {
    bool result;
    BleServiceObject *service;
} BleServiceObjectResult;

/* `intercom_ch` may be set later, before the channel delivers frames. */
BleServiceObject *ble_service_alloc(const BleServiceConfig *config, VetuMessageQueue *message_queue,
                                    IntercomChannel *intercom_ch);
/* The link's receive thread: `frame` is a checked frame of `frame_size`
 * bytes (header and payload). */
void ble_service_process_mailbox(BleServiceObject *instance, const uint8_t *frame, size_t frame_size);
void ble_service_enqueue_message(BleServiceObject *instance, size_t data_size, const void *data);
void ble_service_enqueue_run(BleServiceObject *instance);
BleServiceObjectResult ble_service_process(BleServiceObjectMessage *message);
void ble_service_deinit(BleServiceObject *instance);
bool ble_service_lock(BleServiceObject *instance);
void ble_service_unlock(BleServiceObject *instance);
bool ble_service_is_ready(const BleServiceObject *instance);
void ble_service_set_error(BleServiceObject *instance, const char *format, ...) __attribute__((format(printf, 2, 3)));
const char *ble_service_get_error(const BleServiceObject *instance);
bool ble_service_send_data(BleServiceObject *instance, BleServiceCommandEnum command, BleIntercomFrameType frame_type,
                           bool modified_only);
bool ble_service_prepare_send_intercom_frame(BleServiceObject *instance, BleIntercomFrameType frame_type,
                                             BleServiceCommandEnum command, bool result, size_t data_size,
                                             const uint8_t *data);
/* The service data of all (or only the modified) characteristics; the
 * caller frees it. */
uint8_t *ble_service_create_intercom_service_data_pack(BleServiceObject *instance, bool modified_only,
                                                       size_t *output_pack_size);
/* Applies `data_size` bytes of service data; false at the first record that
 * is malformed, names no characteristic or does not decode. */
bool ble_service_parse_intercom_service_data(BleServiceObject *instance, size_t data_size, const uint8_t *data);
BleCharacteristicObject *ble_service_get_char(BleServiceObject *instance, uint16_t index);

/* The target: the service commands, and the peer's writes. */
bool ble_service_target_execute(BleServiceObject *instance, BleIntercomFrameType frame_type, uint8_t command,
                                size_t data_size, const uint8_t *data);
typedef enum {
    BleServiceWriteValue,   /* a local change, sent to the other side */
    BleServiceWriteCccd,    /* the client configuration, answered at once */
    BleServiceWriteRefused, /* wrong size or busy: answered with an error */
    BleServiceWriteBadCccd, /* a configuration other than 0, 1 or 2 */
} BleServiceWriteResult;
BleServiceWriteResult ble_service_write_char_data_or_cccd_by_handle(BleServiceObject *instance, uint16_t index,
                                                                    uint16_t handle, const uint8_t *data,
                                                                    size_t data_size);

#ifdef __cplusplus
}
#endif
