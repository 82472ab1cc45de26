/*
 * The SDK's driver of the network processor's host interface (si91x_nwp.h):
 * commands and their answers, the queue of packets from the processor, and
 * data frames out.
 *
 * A command is written into a packet in the SDK's memory and rung in; the
 * caller then waits on its own semaphore for the response with its token,
 * so several commands may be outstanding (a scan may be asked while a join
 * runs, and the processor refuses it). The processor's interrupt hands the
 * queue's draining to "sli_wifi_command_engine": it fetches each packet
 * into a buffer of the SDK, wakes the caller of a response, hands a
 * received frame to sl_si91x_host_process_data_frame there and then, and an
 * event to "si91x_async_rx_event". The interrupt stays masked while the
 * engine drains, so one drain is queued at a time.
 *
 * The processor is reached as a block of the chip, with its registers and
 * interrupt line, not through a port interface: this driver is then the
 * same code in every build, and whatever stands behind the block lives
 * where the chip's other blocks do.
 */
#include "sli_si91x_host.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "si91x_device.h"
#include "si91x_nwp.h"
#include "si91x_nwp_ble.h"

struct sl_wifi_buffer {
    uint32_t capacity; /* bytes of data[] */
    uint8_t data[];
};

namespace {

constexpr uint32_t kSlots = 4;
/* A received frame's buffer always holds this many frame bytes, zero past
 * the frame's end, so a reader that pads short frames reads no stale data. */
constexpr uint32_t kMinFrameBytes = 60;
constexpr uint32_t kIrqPriority = 10;

struct Pending {
    bool in_use;
    bool done;
    uint32_t token;
    osSemaphoreId_t semaphore;
    sl_status_t status;
    void *response;
    uint32_t capacity;
    uint32_t length;
};

struct HostState {
    bool started;
    osMutexId_t lock;    /* the slots and the command mailbox */
    osMutexId_t tx_lock; /* the data-frame registers */
    Pending slots[kSlots];
    uint32_t next_token;
    sli_si91x_host_event_sink_t event_sink;
    sli_si91x_host_event_sink_t ble_event_sink; /* events of the BLE controller's range */
    SliSi91xHostStatistics stats;
    uint8_t command[sizeof(NWP_PacketHeader) + NWP_COMMAND_MAX_PAYLOAD];
};

HostState sli_host;

uint32_t sli_host_ms_to_ticks(uint32_t ms)
{
    if (ms == osWaitForever) return osWaitForever;
    uint64_t ticks = ((uint64_t)ms * osKernelGetTickFreq() + 999) / 1000;
    return ticks >= osWaitForever ? osWaitForever - 1 : (uint32_t)ticks;
}

void sli_host_complete(const NWP_PacketHeader *header, const uint8_t *payload)
{
    vetu_check(osMutexAcquire(sli_host.lock, osWaitForever) == osOK);
    for (Pending &slot : sli_host.slots) {
        if (!slot.in_use || slot.done || slot.token != header->token) continue;
        uint32_t n = header->length < slot.capacity ? header->length : slot.capacity;
        if (n) memcpy(slot.response, payload, n);
        slot.length = header->length;
        slot.status = header->status;
        slot.done = true;
        osSemaphoreRelease(slot.semaphore);
        break;
    }
    /* No waiter: the caller gave up (time-out); the answer is dropped. */
    osMutexRelease(sli_host.lock);
}

void sli_host_drain(void *context)
{
    (void)context;
    for (;;) {
        uint32_t length = NWP->NWP_RXQ_LEN;
        if (length == 0) break;
        vetu_check(length >= sizeof(NWP_PacketHeader) && length <= sizeof(NWP_PacketHeader) + NWP_PACKET_MAX_PAYLOAD);
        uint32_t capacity = length;
        if (capacity < sizeof(NWP_PacketHeader) + kMinFrameBytes) capacity = sizeof(NWP_PacketHeader) + kMinFrameBytes;
        sl_wifi_buffer_t *buffer = (sl_wifi_buffer_t *)malloc(sizeof(sl_wifi_buffer_t) + capacity);
        buffer->capacity = capacity;
        memset(buffer->data, 0, capacity);
        NWP->NWP_RXQ_FETCH = (uint32_t)(uintptr_t)buffer->data;
        NWP_PacketHeader header;
        memcpy(&header, buffer->data, sizeof header);
        switch (header.kind) {
        case NWP_PKT_RESPONSE:
            sli_host_complete(&header, buffer->data + sizeof header);
            free(buffer);
            break;
        case NWP_PKT_DATA:
            sli_host.stats.frames_received++;
            sl_si91x_host_process_data_frame(SL_WIFI_CLIENT_INTERFACE, buffer);
            sli_host.stats.last_frame_thread = osThreadGetId();
            sli_host.stats.last_frame_length = header.length;
            free(buffer);
            break;
        case NWP_PKT_EVENT:
            sli_host.stats.events_received++;
            if (header.code >= NWP_CMD_BLE_FIRST && header.code <= NWP_CMD_BLE_LAST) {
                if (sli_host.ble_event_sink) {
                    sli_host.ble_event_sink(buffer); /* takes the buffer */
                } else {
                    free(buffer);
                }
            } else if (sli_host.event_sink) {
                sli_host.event_sink(buffer); /* takes the buffer */
            } else {
                free(buffer);
            }
            break;
        default: free(buffer); break;
        }
    }
    NWP->NWP_INT_ENABLE = NWP_INT_RX;
}

} // namespace

extern "C" void IRQ074_Handler(void)
{
    /* Masked until the engine has drained the queue; it unmasks. */
    NWP->NWP_INT_ENABLE = 0;
    vetu_check(sli_si91x_run_on(SliSi91xThreadCommandEngine, sli_host_drain, NULL, 0) == SL_STATUS_OK);
}

extern "C" sl_status_t sli_si91x_host_start(sli_si91x_host_event_sink_t event_sink)
{
    sl_status_t status = sli_si91x_sdk_init();
    if (status != SL_STATUS_OK && status != SL_STATUS_ALREADY_INITIALIZED) return status;
    if (!sli_host.started) {
        sli_host.lock = osMutexNew(NULL);
        sli_host.tx_lock = osMutexNew(NULL);
        for (Pending &slot : sli_host.slots) slot.semaphore = osSemaphoreNew(1, 0, NULL);
        sli_host.started = true;
    }
    sli_host.event_sink = event_sink;
    NVIC_SetPriority((IRQn_Type)NWP_IRQn, kIrqPriority);
    NVIC_EnableIRQ((IRQn_Type)NWP_IRQn);
    NWP->NWP_INT_ENABLE = NWP_INT_RX;
    NWP->NWP_CTRL = NWP_CTRL_RUN;
    return SL_STATUS_OK;
}

extern "C" void sli_si91x_host_set_ble_event_sink(sli_si91x_host_event_sink_t event_sink)
{
    sli_host.ble_event_sink = event_sink;
}

extern "C" sl_status_t sli_si91x_host_command(uint32_t code, const void *payload, uint32_t length, void *response,
                                              uint32_t capacity, uint32_t *response_length, uint32_t timeout_ms)
{
    vetu_check(length <= NWP_COMMAND_MAX_PAYLOAD);
    if (!sli_host.started) return SL_STATUS_NOT_INITIALIZED;
    vetu_check(osMutexAcquire(sli_host.lock, osWaitForever) == osOK);
    Pending *slot = NULL;
    for (Pending &s : sli_host.slots) {
        if (!s.in_use) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        osMutexRelease(sli_host.lock);
        return SL_STATUS_BUSY;
    }
    slot->in_use = true;
    slot->done = false;
    slot->token = ++sli_host.next_token;
    slot->response = response;
    slot->capacity = response ? capacity : 0;
    slot->length = 0;
    /* A release left over from an answer that came after its caller gave
     * up would wake this caller early. */
    while (osSemaphoreAcquire(slot->semaphore, 0) == osOK) { }
    NWP_PacketHeader header = {};
    header.length = (uint16_t)length;
    header.kind = NWP_PKT_COMMAND;
    header.token = slot->token;
    header.code = code;
    memcpy(sli_host.command, &header, sizeof header);
    if (length) memcpy(sli_host.command + sizeof header, payload, length);
    NWP->NWP_CMD_ADDR = (uint32_t)(uintptr_t)sli_host.command;
    NWP->NWP_CMD_DOORBELL = 1;
    sli_host.stats.commands_sent++;
    osMutexRelease(sli_host.lock);

    osSemaphoreAcquire(slot->semaphore, sli_host_ms_to_ticks(timeout_ms));

    vetu_check(osMutexAcquire(sli_host.lock, osWaitForever) == osOK);
    sl_status_t status = SL_STATUS_TIMEOUT;
    if (slot->done) {
        status = slot->status;
        if (response_length) *response_length = slot->length;
    } else {
        sli_host.stats.commands_timed_out++;
    }
    slot->in_use = false;
    osMutexRelease(sli_host.lock);
    return status;
}

extern "C" sl_status_t sli_si91x_host_send_frame(const void *data, uint16_t length)
{
    if (!sli_host.started) return SL_STATUS_NOT_INITIALIZED;
    vetu_check(osMutexAcquire(sli_host.tx_lock, osWaitForever) == osOK);
    NWP->NWP_TX_ADDR = (uint32_t)(uintptr_t)data;
    NWP->NWP_TX_LEN = length;
    NWP->NWP_TX_DOORBELL = 1;
    uint32_t result = NWP->NWP_TX_RESULT;
    osMutexRelease(sli_host.tx_lock);
    switch (result) {
    case NWP_TX_TAKEN: sli_host.stats.frames_sent++; return SL_STATUS_OK;
    case NWP_TX_NOT_ASSOCIATED: return SL_STATUS_NOT_READY;
    case NWP_TX_NO_BUFFER: return SL_STATUS_BUSY;
    default: return SL_STATUS_INVALID_PARAMETER;
    }
}

extern "C" void sli_si91x_host_get_statistics(SliSi91xHostStatistics *statistics)
{
    vetu_check(statistics);
    *statistics = sli_host.stats;
}

extern "C" void *sl_si91x_host_get_buffer_data(sl_wifi_buffer_t *buffer, uint16_t offset, uint16_t *data_length)
{
    vetu_check(buffer);
    vetu_check(offset <= buffer->capacity);
    if (data_length) *data_length = (uint16_t)(buffer->capacity - offset);
    return buffer->data + offset;
}

extern "C" void sli_si91x_host_free_buffer(sl_wifi_buffer_t *buffer) { free(buffer); }

extern "C" sl_status_t sli_si91x_host_drop_data_frame(sl_wifi_interface_t interface, sl_wifi_buffer_t *buffer)
{
    (void)interface;
    (void)buffer;
    return SL_STATUS_OK;
}

/* The firmware's own hook replaces this one; without it, received frames
 * are dropped. */
extern "C" sl_status_t sl_si91x_host_process_data_frame(sl_wifi_interface_t interface, sl_wifi_buffer_t *buffer)
    __attribute__((weak, alias("sli_si91x_host_drop_data_frame")));
