#pragma once
/*
 * The system commands of channel Ble: one table of request and response
 * handlers for the other side's frames and for the commands this side
 * originates (the status report, a local Deinit), which are queued and run
 * one at a time. Everything runs on "BleSrv".
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ble_frame.h"
#include "core/event_flag.h"
#include "core/event_loop.h"
#include "core/message_queue.h"
#include "core/mutex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Ble Ble;

typedef bool (*BleCommandHandler)(BleIntercomFrameGeneric *frame, void *context);

typedef struct {
    BleCommandHandler request;
    BleCommandHandler response;
} BleCommandItem;

typedef struct {
    BleSystemCommand command_code;
    VetuEventFlag *lock;
    uint32_t data_size;
    uint8_t *data;
    bool result;
    bool internal;
} BleCommand;

typedef struct {
    uint8_t commands_count;
    const BleCommandItem *commands;
    Ble *ble;
    VetuMessageQueue *command_queue;
    VetuMutex *current_command_lock;
    BleCommand *current_command;
    BleIntercomFrameGeneric *frame;
    size_t frame_size;
} BleCommandEngine;

extern const BleCommandItem ble_commands[BleCommandCount];

BleCommandEngine *ble_command_engine_alloc(Ble *ble, const BleCommandItem *commands, uint8_t commands_count,
                                           VetuEventLoop *event_loop);
bool ble_command_engine_run(BleCommandEngine *instance, BleIntercomFrameGeneric *frame);
void ble_command_engine_put_command_no_wait(BleCommandEngine *instance, BleSystemCommand code, const void *data,
                                            uint32_t data_size);
void ble_command_engine_unblock_with_result(BleCommandEngine *instance, const void *data, uint32_t data_size,
                                            bool result);

#ifdef __cplusplus
}
#endif
