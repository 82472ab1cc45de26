#pragma once
/*
 * One connection with the central: its identity and features, the timings,
 * data length and PHYs the radio reported, and the connection-parameter
 * sequence that runs once the link is encrypted (2M PHY, the longest data
 * length, the radio's notification buffers; one step every 500 ms until
 * everything the peer supports is in place, or ten steps).
 */
#include <stdbool.h>
#include <stdint.h>

#include "ble_device_base.h"
#include "core/event_loop.h"
#include "core/event_loop_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint16_t interval;
    uint16_t latency;
    uint16_t timeout;
} BleConnectionTimings;

typedef struct {
    uint16_t MaxTxOctets;
    uint16_t MaxTxTime;
    uint16_t MaxRxOctets;
    uint16_t MaxRxTime;
} BleConnectionDataLength;

typedef union {
    struct {
        uint8_t phy_le_1m : 1;
        uint8_t phy_le_2m : 1;
        uint8_t phy_le_coded : 1;
        uint8_t reserved : 5;
    };
    uint8_t value;
} BlePhy;

typedef union {
    struct {
        uint8_t phy_2m_update_done : 1;
        uint8_t length_update_done : 1;
        uint8_t dle_done : 1;
        uint8_t reserved : 5;
    };
    uint8_t value;
} BleConnectionUpdateStatus;

static_assert(sizeof(BlePhy) == 1, "BlePhy size");
static_assert(sizeof(BleConnectionUpdateStatus) == 1, "BleConnectionUpdateStatus size");

typedef enum : uint8_t {
    BleConnectionCommandUpdatePhy = 0,
    BleConnectionCommandUpdateDataLength = 1,
    BleConnectionCommandEnableNwpDLE = 2,
    BleConnectionCommandCount = 3,
} BleConnectionCommand;

typedef void (*BleConnectionUpdateParametersDoneCallback)(void *context);

typedef struct {
    BleConnectionTimings timings;
    BleConnectionDataLength data_length_params;
    BlePhy TxPhy;
    BlePhy RxPhy;
    BleDeviceBase *peer;
    BleConnectionUpdateStatus current_status;
    BleConnectionUpdateStatus expected_status;
    BleConnectionCommand next_update_command;
    uint8_t update_param_retry_count;
    VetuEventLoopTimer *update_param_timer;
    BleConnectionUpdateParametersDoneCallback done_cb;
    void *done_ctx;
} BleConnectionContext;

BleConnectionContext *ble_connection_alloc(BleDeviceAddressType type, const uint8_t *peer_address);
void ble_connection_free(BleConnectionContext *instance);
BleDeviceBase *ble_connection_get_peer(BleConnectionContext *instance);
void ble_connection_set_timings(BleConnectionContext *instance, const BleConnectionTimings *timings);
void ble_connection_set_data_length(BleConnectionContext *instance, const BleConnectionDataLength *data_length);
void ble_connection_set_phy(BleConnectionContext *instance, uint8_t tx_phy, uint8_t rx_phy);
/* Does nothing when a sequence ran or runs on this connection. */
void ble_connection_start_update_parameters(BleConnectionContext *instance, VetuEventLoop *event_loop,
                                            BleConnectionUpdateParametersDoneCallback done_cb, void *context);
/* A sequence has started on this connection. */
bool ble_connection_update_started(const BleConnectionContext *instance);

#ifdef __cplusplus
}
#endif
