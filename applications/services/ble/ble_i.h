#pragma once
/* The BLE service object, shared by the channel side (ble.cc) and the
 * command engine (ble_command_engine.cc). */
#include "ble.h"
#include "ble_command_engine.h"
#include "ble_frame.h"
#include "core/event_loop.h"
#include "core/message_queue.h"
#include "core/mutex.h"
#include "core/semaphore.h"
#include "core/string.h"
#include "intercom.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint32_t {
    BleEventTypeFrameReceived = 1,
    BleEventTypeFrameLost = 2,
    BleEventTypeIntercomInit = 4,
    BleEventTypeIntercomDeinit = 8,
} BleEventType;

#define BLE_SERVICE_QUEUE_SIZE 6

/* A service object of the catalogue (its behaviour comes with the GATT
 * services); the channel only routes to it. */
typedef struct BleServiceObject BleServiceObject;

typedef void (*BleServicePostProcessCallback)(BleServiceObject *service, bool result, void *context);

struct Ble {
    BleServiceStatus status;
    VetuMutex *ble_lock;
    VetuSemaphore *mailbox_lock;
    BleIntercomFrameGeneric mailbox;
    BleCommandEngine *engine;
    VetuMessageQueue *service_queue;
    VetuEventLoop *event_loop;
    Intercom *intercom;
    IntercomChannel *intercom_ch;
    VetuString *error;
    BleServiceObject *services[BleServiceIndexCount];
    char remote_device_address[BLE_REMOTE_ADDRESS_SIZE];
    bool worker;
    BleServicePostProcessCallback service_post_process_callback;
    bool channel_open;
};

void ble_set_service_post_process_callback(Ble *ble, BleServicePostProcessCallback callback);
/* Sends a frame of this service on channel Ble: true when the link took
 * all of it. */
bool ble_send_frame(Ble *ble, const void *frame, size_t size);

#ifdef __cplusplus
}
#endif
