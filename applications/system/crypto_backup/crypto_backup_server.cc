/*
 * The key backup server. A record arrives on the link's receive thread,
 * which waits while an earlier command still runs (the access semaphore),
 * so commands are carried out in order, one at a time. A record that is no
 * command (a wrong size) is dropped, one that names no command this side
 * serves or reaches past the store's region is answered at once; neither
 * gets a buffer or a worker.
 */
#include "crypto_backup_server.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/record.h"
#include "core/semaphore.h"
#include "core/thread.h"
#include "crypto_backup_common.h"
#include "intercom.h"
#include "sl_si91x_common_flash.h"

#define TAG "CryptoBackupServer"

/* Created by the Wi-Fi service once the network processor runs. */
#define CRYPTO_BACKUP_RECORD_WIFI "wifi"

#define CRYPTO_BACKUP_THREAD_STACK 2048
#define CRYPTO_BACKUP_READ_PAUSE_MS 10
/* A refusal sent from the receive thread must not hold it for good. */
#define CRYPTO_BACKUP_REFUSAL_TIMEOUT_MS 1000

typedef struct {
    IntercomChannel *intercom_ch;
    VetuSemaphore *access_semaphore;
    uint32_t buffer_size;
    CryptoBackupEvent *buffer;
    /* The answer to a refused record, built on the receive thread. */
    CryptoBackupEvent refusal;
} CryptoBackupServer;

static CryptoBackupServer crypto_backup_server;

static void crypto_backup_server_tx(CryptoBackupServer *instance, const CryptoBackupEvent *event_tx)
{
    vetu_check(instance);
    vetu_check(event_tx);
    size_t sent = intercom_tx(instance->intercom_ch, event_tx, sizeof(*event_tx), VetuWaitForever);
    if (sent != sizeof(*event_tx)) vetu_crash("Failed to send data");
}

static void crypto_backup_server_reply(CryptoBackupServer *instance, CryptoBackupEvent *reply, CryptoBackupCmd cmd)
{
    memset(reply, 0, sizeof(*reply));
    reply->cmd = cmd;
    crypto_backup_server_tx(instance, reply);
}

static void crypto_backup_server_read(CryptoBackupServer *instance, CryptoBackupEvent *reply)
{
    VETU_LOG_D(TAG, "Get command received");
    crypto_backup_server_reply(instance, reply, CryptoBackupCmdAsk);
    vetu_delay_ms(CRYPTO_BACKUP_READ_PAUSE_MS);
    int32_t packets = 0;
    long bytes = 0;
    for (uint32_t address = CRYPTO_BACKUP_REGION_START;
         address < CRYPTO_BACKUP_REGION_START + CRYPTO_BACKUP_REGION_SIZE; address += CRYPTO_BACKUP_DATA_MAX) {
        memset(reply, 0, sizeof(*reply));
        sl_status_t status = sl_si91x_command_to_read_common_flash(address, CRYPTO_BACKUP_DATA_MAX, reply->data);
        if (status != SL_STATUS_OK) {
            VETU_LOG_E(TAG, "Failed to read from NWP flash: 0x%08lx", (unsigned long)status);
            /* The other side expects 40 blocks: tell it that no more come. */
            crypto_backup_server_reply(instance, reply, CryptoBackupCmdNack);
            return;
        }
        reply->cmd = CryptoBackupCmdRead;
        reply->data_size = CRYPTO_BACKUP_DATA_MAX;
        crypto_backup_server_tx(instance, reply);
        packets++;
        bytes += CRYPTO_BACKUP_DATA_MAX;
        VETU_LOG_T(TAG, "Transmitted %d packets, %ld  bytes", (int)packets, bytes);
        vetu_delay_ms(CRYPTO_BACKUP_READ_PAUSE_MS);
    }
}

static void crypto_backup_server_write(CryptoBackupServer *instance, const CryptoBackupEvent *command,
                                       CryptoBackupEvent *reply)
{
    VETU_LOG_D(TAG, "Set command received");
    sl_status_t status =
        sl_si91x_command_to_write_common_flash(command->address, command->data, (uint16_t)command->data_size, 0);
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to write to NWP flash: 0x%08lx", (unsigned long)status);
        crypto_backup_server_reply(instance, reply, CryptoBackupCmdNack);
        return;
    }
    crypto_backup_server_reply(instance, reply, CryptoBackupCmdAsk);
}

static void crypto_backup_server_wipe(CryptoBackupServer *instance, CryptoBackupEvent *reply)
{
    VETU_LOG_D(TAG, "User Data Wipe command received");
    sl_status_t status =
        sl_si91x_command_to_write_common_flash(CRYPTO_BACKUP_REGION_START, NULL, CRYPTO_BACKUP_REGION_SIZE, 1);
    if (status != SL_STATUS_OK) {
        VETU_LOG_E(TAG, "Failed to wipe NWP flash: 0x%08lx", (unsigned long)status);
        crypto_backup_server_reply(instance, reply, CryptoBackupCmdNack);
        return;
    }
    VETU_LOG_D(TAG, "Wiped NWP flash");
    crypto_backup_server_reply(instance, reply, CryptoBackupCmdAsk);
}

static int32_t crypto_backup_server_thread_callback(void *context)
{
    vetu_assert(context);
    CryptoBackupServer *instance = (CryptoBackupServer *)context;
    vetu_assert(instance->buffer);
    VETU_LOG_D(TAG, "Start");

    /* The network processor must be up before its flash is touched. */
    vetu_record_open(CRYPTO_BACKUP_RECORD_WIFI);

    CryptoBackupEvent *reply = (CryptoBackupEvent *)calloc(1, sizeof(CryptoBackupEvent));
    vetu_check(reply);
    const CryptoBackupEvent *command = instance->buffer;
    VETU_LOG_D(TAG, "Cmd: %d", (int)command->cmd);
    switch (command->cmd) {
    case CryptoBackupCmdRead: crypto_backup_server_read(instance, reply); break;
    case CryptoBackupCmdWrite: crypto_backup_server_write(instance, command, reply); break;
    case CryptoBackupCmdNwpInit:
        VETU_LOG_D(TAG, "NWP Init command received");
        crypto_backup_server_reply(instance, reply, CryptoBackupCmdAsk);
        break;
    case CryptoBackupCmdNwpDeinit:
        VETU_LOG_D(TAG, "NWP Deinit command received");
        crypto_backup_server_reply(instance, reply, CryptoBackupCmdAsk);
        break;
    case CryptoBackupCmdUserDataWipe: crypto_backup_server_wipe(instance, reply); break;
    default: vetu_crash("CryptoBackup worker got a command the receive path refuses");
    }
    free(reply);
    VETU_LOG_D(TAG, "Stopping thread");
    vetu_record_close(CRYPTO_BACKUP_RECORD_WIFI);
    return 0;
}

static void crypto_backup_server_thread_state_callback(VetuThread *thread, VetuThreadState state, void *context)
{
    (void)context;
    vetu_assert(thread);
    if (state != VetuThreadStateStopped) return;
    CryptoBackupServer *instance = &crypto_backup_server;
    vetu_thread_free(thread);
    VETU_LOG_D(TAG, "Stop");
    free(instance->buffer);
    instance->buffer = NULL;
    instance->buffer_size = 0;
    vetu_check(vetu_semaphore_release(instance->access_semaphore) == VetuStatusOk);
}

static void crypto_backup_server_startup(CryptoBackupServer *instance)
{
    VetuThread *thread = vetu_thread_alloc_ex("CryptoBackup", CRYPTO_BACKUP_THREAD_STACK,
                                              crypto_backup_server_thread_callback, instance);
    vetu_thread_set_state_callback(thread, crypto_backup_server_thread_state_callback);
    VETU_LOG_T(TAG, "Starting thread");
    vetu_thread_start(thread);
}

/* On the receive thread, with the access semaphore held: answers a record
 * the worker must not carry out. */
static void crypto_backup_server_refuse(CryptoBackupServer *instance, const void *data, CryptoBackupDecodeResult result)
{
    CryptoBackupEvent *reply = &instance->refusal;
    uint32_t cmd;
    memcpy(&cmd, data, sizeof(cmd));
    memset(reply, 0, sizeof(*reply));
    if (result == CryptoBackupDecodeUnknownCmd) {
        VETU_LOG_E(TAG, "Unknown command: %d", (int)cmd);
        reply->cmd = CryptoBackupCmdError;
    } else {
        uint32_t address, data_size;
        memcpy(&address, (const uint8_t *)data + offsetof(CryptoBackupEvent, address), sizeof(address));
        memcpy(&data_size, (const uint8_t *)data + offsetof(CryptoBackupEvent, data_size), sizeof(data_size));
        VETU_LOG_E(TAG, "Refused write of %lu bytes at 0x%08lx: outside the key store", (unsigned long)data_size,
                   (unsigned long)address);
        reply->cmd = CryptoBackupCmdNack;
    }
    if (intercom_tx(instance->intercom_ch, reply, sizeof(*reply), CRYPTO_BACKUP_REFUSAL_TIMEOUT_MS) != sizeof(*reply)) {
        VETU_LOG_E(TAG, "Refusal not sent");
    }
}

static void crypto_backup_server_rx_callback(const void *data, size_t data_size, void *context)
{
    vetu_check(context);
    CryptoBackupServer *instance = (CryptoBackupServer *)context;
    CryptoBackupDecodeResult result = crypto_backup_decode_event(data, data_size);
    if (result == CryptoBackupDecodeWrongSize) {
        VETU_LOG_E(TAG, "Dropped CryptoBackup record of %u bytes", (unsigned)data_size);
        return;
    }
    vetu_check(vetu_semaphore_acquire(instance->access_semaphore, VetuWaitForever) == VetuStatusOk);
    if (result != CryptoBackupDecodeOk) {
        crypto_backup_server_refuse(instance, data, result);
        vetu_check(vetu_semaphore_release(instance->access_semaphore) == VetuStatusOk);
        return;
    }
    instance->buffer = (CryptoBackupEvent *)malloc(sizeof(CryptoBackupEvent));
    vetu_check(instance->buffer);
    memcpy(instance->buffer, data, sizeof(CryptoBackupEvent));
    instance->buffer_size = sizeof(CryptoBackupEvent);
    crypto_backup_server_startup(instance);
}

extern "C" void crypto_backup_server_init(void)
{
    CryptoBackupServer *instance = &crypto_backup_server;
    VETU_LOG_I(TAG, "Server Init");
    instance->access_semaphore = vetu_semaphore_alloc(1, 1);
    instance->buffer = NULL;
    instance->buffer_size = 0;
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    instance->intercom_ch =
        intercom_channel_open(intercom, IntercomChannelIdCryptoBackup, crypto_backup_server_rx_callback, instance);
}
