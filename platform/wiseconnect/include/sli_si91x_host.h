#pragma once
/*
 * The SDK's own layer under its calls: commands to the network processor
 * and their answers, the packets it raises, data frames out, and the
 * counters of that traffic. The SDK's calls (sl_wifi.h, sl_net.h) stand on
 * it; the firmware uses the calls, a test may read the counters.
 */
#include <stdint.h>

#include "cmsis_os2.h"
#include "sl_si91x_sdk.h"
#include "sl_status.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives each event packet the processor raised, on
 * "sli_wifi_command_engine", in order; it owns the buffer (its data is the
 * 16-byte packet header, then the payload) and frees it with
 * sli_si91x_host_free_buffer. */
typedef void (*sli_si91x_host_event_sink_t)(sl_wifi_buffer_t *buffer);

/* Starts the SDK's threads if needed and releases the processor; events go
 * to `event_sink` from now on. Again later: only the sink changes. */
sl_status_t sli_si91x_host_start(sli_si91x_host_event_sink_t event_sink);

/* Where the events of the BLE controller's code range go (NWP_EVT_BLE),
 * on the same thread and terms as the sink above; until it is set they are
 * dropped. */
void sli_si91x_host_set_ble_event_sink(sli_si91x_host_event_sink_t event_sink);

/* Sends command `code` with `length` payload bytes and waits up to
 * `timeout_ms` for its answer: the processor's status, or
 * SL_STATUS_TIMEOUT; SL_STATUS_BUSY when four commands are already
 * outstanding. Up to `capacity` bytes of the answer's payload go to
 * `response`, its full length to `*response_length`. Firmware threads. */
sl_status_t sli_si91x_host_command(uint32_t code, const void *payload, uint32_t length, void *response,
                                   uint32_t capacity, uint32_t *response_length, uint32_t timeout_ms);

/* Hands one data frame to the processor (copied before the return). */
sl_status_t sli_si91x_host_send_frame(const void *data, uint16_t length);

void sli_si91x_host_free_buffer(sl_wifi_buffer_t *buffer);

/* The SDK's own received-frame hook, which drops the frame: it is
 * sl_si91x_host_process_data_frame unless the firmware supplies one. */
sl_status_t sli_si91x_host_drop_data_frame(sl_wifi_interface_t interface, sl_wifi_buffer_t *buffer);

typedef struct {
    uint32_t commands_sent;
    uint32_t commands_timed_out;
    uint32_t events_received;
    uint32_t frames_received;       /* handed to sl_si91x_host_process_data_frame */
    uint32_t frames_sent;           /* taken by the processor */
    osThreadId_t last_frame_thread; /* where the last received frame was handed over */
    uint16_t last_frame_length;
} SliSi91xHostStatistics;

void sli_si91x_host_get_statistics(SliSi91xHostStatistics *statistics);

#ifdef __cplusplus
}
#endif
