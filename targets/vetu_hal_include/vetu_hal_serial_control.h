#pragma once
/*
 * The serial-port arbiter: hands each of the three serial ports to one
 * owner at a time, and carries the text log on the log port (the ULP UART
 * at 230400 baud) while nobody holds that port. Every decision runs on the
 * thread "SerialControlDriver", one request at a time from its queue; the
 * public operations block their caller until the request was served.
 *
 * The log sink writes each character by polling the log port's transmit
 * FIFO in the thread that logs, so a log line holds its caller for its
 * time on the line.
 */
#include <stdbool.h>
#include <stdint.h>

#include "core/event_flag.h"
#include "core/log.h"
#include "core/message_queue.h"
#include "core/thread.h"
#include "vetu_hal_serial.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The completion lock of a request: its owner waits for bit 0. */
typedef VetuEventFlag *VetuApiLock;

typedef enum : uint8_t {
    /* Acknowledged and otherwise without effect: the arbiter thread is a
     * service thread and keeps serving requests for the life of the
     * device. */
    VetuHalSerialControlMessageTypeStop = 0,
    VetuHalSerialControlMessageTypeAcquire = 1,
    VetuHalSerialControlMessageTypeRelease = 2,
    VetuHalSerialControlMessageTypeIsBusy = 3,
    VetuHalSerialControlMessageTypeLogging = 4,
} VetuHalSerialControlMessageType;

/* A request; it lives on the requester's stack and travels by value. */
typedef struct {
    VetuHalSerialControlMessageType type;
    VetuApiLock api_lock; /* may be NULL */
    void *input;
    void *output;
} VetuHalSerialControlMessage;
static_assert(sizeof(VetuHalSerialControlMessage) == 16, "VetuHalSerialControlMessage size");

typedef struct {
    VetuHalSerialId id;
    uint32_t baud_rate;
} VetuHalSerialControlMessageInputLogging;

/* Runs on the arbiter thread; the result tells it whether to keep running. */
typedef bool (*VetuHalSerialControlCommandHandler)(void *input, void *output);

typedef struct {
    VetuHalSerialHandle handles[VetuHalSerialIdMax];
    VetuMessageQueue *queue;
    VetuThread *thread;
    VetuHalSerialId log_config_serial_id; /* VetuHalSerialIdMax: no log port */
    uint32_t log_config_serial_baud_rate;
    VetuLogHandler log_handler;
    VetuHalSerialHandle *log_serial; /* the port powered for the log, or NULL */
} VetuHalSerialControl;

/* NULL before vetu_hal_serial_control_init. */
extern VetuHalSerialControl *vetu_hal_serial_control;

/* Requests in the queue, and the size of each. */
#define VETU_HAL_SERIAL_CONTROL_QUEUE_LENGTH 8
#define VETU_HAL_SERIAL_CONTROL_LOG_BAUD_MIN 9600u
#define VETU_HAL_SERIAL_CONTROL_LOG_BAUD_MAX 4000000u

/* Creates the arbiter and its thread and puts the log on the ULP UART at
 * 230400 baud; once, on the thread "Init". */
void vetu_hal_serial_control_init(void);

/* Takes a port: its handle, or NULL while another owner holds it. The
 * caller then powers it up with vetu_hal_serial_init. */
VetuHalSerialHandle *vetu_hal_serial_control_acquire(VetuHalSerialId serial_id);

/* Chooses the log port (VetuHalSerialIdMax: none) and its rate, 9600 to
 * 4,000,000 baud. Does nothing before vetu_hal_serial_control_init. */
void vetu_hal_serial_control_set_logging_config(VetuHalSerialId serial_id, uint32_t baud_rate);

/* The request handlers, by request type, and the log sink. */
extern const VetuHalSerialControlCommandHandler vetu_hal_serial_control_handlers[];
bool vetu_hal_serial_control_handler_stop(void *input, void *output);
bool vetu_hal_serial_control_handler_acquire(void *input, void *output);
bool vetu_hal_serial_control_handler_release(void *input, void *output);
bool vetu_hal_serial_control_handler_is_busy(void *input, void *output);
bool vetu_hal_serial_control_handler_logging(void *input, void *output);
void vetu_hal_serial_control_log_callback(const uint8_t *data, size_t size, void *context);

#ifdef __cplusplus
}
#endif
