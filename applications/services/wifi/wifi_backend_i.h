#pragma once
/*
 * The backend object, shared by the control side (wifi_backend) and the
 * data path (wifi_backend_net).
 */
#include <stdbool.h>
#include <stdint.h>

#include "core/event_loop.h"
#include "core/event_loop_timer.h"
#include "core/message_queue.h"
#include "core/pubsub.h"
#include "core/semaphore.h"
#include "intercom.h"
#include "lwip/netif.h"
#include "sl_status.h"
#include "wifi_backend.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    WifiEventTypeScanFinished = 0,
    WifiEventTypeModuleStats = 1,
    WifiEventTypeMax = 2,
} WifiEventType;

typedef struct {
    sl_status_t status;
} WifiScanFinishedEvent;

typedef struct {
    uint8_t state_code;
    uint8_t reason_code;
} WifiModuleStatsEvent;

/* What the SDK's callbacks hand to the service thread. */
typedef struct {
    WifiEventType type;
    union {
        WifiScanFinishedEvent scan_finished;
        WifiModuleStatsEvent module_stats;
    };
} WifiEvent;

static_assert(sizeof(WifiEvent) == 8, "WifiEvent size");

typedef struct Wifi {
    VetuEventLoop *event_loop;
    VetuMessageQueue *event_queue;
    VetuMessageQueue *request_queue;
    VetuEventLoopTimer *info_timer;
    VetuEventLoopTimer *scan_timer; /* a scan whose end never comes */
    VetuPubSub *event_pubsub;
    IntercomChannel *intercom_ch_control;
    IntercomChannel *intercom_ch_data;
    VetuSemaphore *tcpip_lock;
    VetuSemaphore *ipv6_ready_semaphore;
    struct netif netif;
    uint32_t tx_drop_count;
    uint32_t rx_drop_count;
    WifiBackendState state;
    bool scan_in_progress;
} Wifi;

#ifdef __cplusplus
}
#endif
