#pragma once
/*
 * The network-processor SDK's frame: its three threads, the work they run,
 * and the hooks the firmware supplies to it. The SDK's calls (Wi-Fi,
 * network manager, BLE, crypto, flash, power) stand on this.
 *
 * Threads, created through the firmware's CMSIS-RTOS2 glue when the SDK is
 * initialised, with the SDK's priorities taken as raw kernel priorities:
 *   "network_manager"          3072-byte stack, priority 11
 *   "sli_wifi_command_engine"  1636, 26: received data frames reach
 *                              sl_si91x_host_process_data_frame here
 *   "si91x_async_rx_event"     1536, 27: Wi-Fi event callbacks and all BLE
 *                              callbacks arrive here
 * The last two run above every service. Each runs the work handed to it,
 * in order, for ever.
 */
#include <stdbool.h>
#include <stdint.h>

#include "cmsis_os2.h"
#include "sl_status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    SliSi91xThreadNetworkManager = 0,
    SliSi91xThreadCommandEngine = 1,
    SliSi91xThreadAsyncRxEvent = 2,
    SliSi91xThreadCount = 3,
} SliSi91xThread;

typedef void (*sli_si91x_work_t)(void *context);

/* Starts the SDK's threads; SL_STATUS_ALREADY_INITIALIZED once they run.
 * Threads only. */
sl_status_t sli_si91x_sdk_init(void);
bool sli_si91x_sdk_is_initialized(void);

/* The CMSIS identifier of one of the SDK's threads; NULL before init. */
osThreadId_t sli_si91x_thread_id(SliSi91xThread thread);

/* Hands `work` to one of the SDK's threads, waiting up to `timeout` ticks
 * for room in its queue: SL_STATUS_OK, SL_STATUS_TIMEOUT when there was no
 * room, SL_STATUS_NOT_INITIALIZED before init. Any thread. */
sl_status_t sli_si91x_run_on(SliSi91xThread thread, sli_si91x_work_t work, void *context, uint32_t timeout);

/* ---- interfaces ---- */

typedef enum {
    SL_NET_WIFI_CLIENT_INTERFACE = 1,
    SL_NET_WIFI_AP_INTERFACE = 2,
} sl_net_interface_t;

typedef enum {
    SL_NET_PROFILE_ID_0 = 0,
} sl_net_profile_id_t;

typedef enum {
    SL_WIFI_CLIENT_INTERFACE = 1,
    SL_WIFI_AP_INTERFACE = 2,
    SL_WIFI_2_4GHZ_INTERFACE = 4,
    SL_WIFI_CLIENT_2_4GHZ_INTERFACE = SL_WIFI_CLIENT_INTERFACE | SL_WIFI_2_4GHZ_INTERFACE,
} sl_wifi_interface_t;

/* ---- packet buffers ---- */

/* A buffer of the SDK holding one packet from the network processor. Its
 * data is an sl_wifi_system_packet_t header followed by the packet's bytes.
 * The SDK owns the buffer: a hook that receives one reads it and returns,
 * the SDK frees it afterwards. */
typedef struct sl_wifi_buffer sl_wifi_buffer_t;

/* The network processor's 16-byte packet header. For a received data frame
 * `length` is the Ethernet frame's length in bytes (destination MAC to the
 * end of the payload, no frame check sequence) and the frame follows the
 * header directly, at byte 16. */
typedef struct {
    uint16_t length;
    uint16_t command;
    uint8_t reserved[12];
} sl_wifi_system_packet_t;

#ifdef __cplusplus
static_assert(sizeof(sl_wifi_system_packet_t) == 16, "sl_wifi_system_packet_t is the processor's 16-byte header");
static_assert(__builtin_offsetof(sl_wifi_system_packet_t, length) == 0, "the length word comes first");
#endif

/* The bytes of `buffer` from `offset` on; `data_length`, when not NULL,
 * receives how many bytes are readable there. For a received data frame,
 * offset 0 gives the sl_wifi_system_packet_t header and at least
 * sizeof(header) + header.length bytes are readable; nothing beyond the
 * frame is promised. Any thread; no wait. */
void *sl_si91x_host_get_buffer_data(sl_wifi_buffer_t *buffer, uint16_t offset, uint16_t *data_length);

typedef sl_status_t (*sl_net_event_handler_t)(uint32_t event, sl_status_t status, void *data, uint32_t data_length);

/* ---- hooks the firmware supplies ---- */

/* Run in the thread that calls sl_net_init, sl_net_up or sl_net_down
 * (sl_net.h), which return the hook's status unchanged. `configuration` of
 * the init hooks is the sl_wifi_device_configuration_t handed to sl_net_init. */
sl_status_t sl_net_wifi_client_init(sl_net_interface_t interface, const void *configuration, void *context,
                                    sl_net_event_handler_t event_handler);
sl_status_t sl_net_wifi_client_up(sl_net_interface_t interface, sl_net_profile_id_t profile_id);
sl_status_t sl_net_wifi_client_down(sl_net_interface_t interface);
sl_status_t sl_net_wifi_ap_init(sl_net_interface_t interface, const void *configuration, void *context,
                                sl_net_event_handler_t event_handler);
sl_status_t sl_net_wifi_ap_up(sl_net_interface_t interface, sl_net_profile_id_t profile_id);
sl_status_t sl_net_wifi_ap_down(sl_net_interface_t interface);

/* Every received data frame, on "sli_wifi_command_engine", one call per
 * frame in the order the frames arrived, while the processor runs in TCP/IP
 * bypass mode; the SDK frees the buffer afterwards. The hook may block the
 * command engine (the firmware waits up to 200 ms per frame); frames that
 * arrive meanwhile wait in the SDK. Its result is ignored by the SDK. */
sl_status_t sl_si91x_host_process_data_frame(sl_wifi_interface_t interface, sl_wifi_buffer_t *buffer);

#ifdef __cplusplus
}
#endif
