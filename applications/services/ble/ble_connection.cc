#include "ble_connection.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "rsi_ble_apis.h"

#define TAG "BleConnection"
#define BLE_CONNECTION_UPDATE_INTERVAL_MS 500
#define BLE_CONNECTION_UPDATE_MAX_STEPS 10
#define BLE_CONNECTION_TX_OCTETS 251
#define BLE_CONNECTION_TX_TIME_US 17040
#define BLE_CONNECTION_BUF_MODE 1
#define BLE_CONNECTION_BUF_COUNT 10

typedef void (*BleConnectionCommandHandler)(BleConnectionContext *instance);

BleConnectionContext *ble_connection_alloc(BleDeviceAddressType type, const uint8_t *peer_address)
{
    vetu_check(peer_address);
    BleConnectionContext *instance = (BleConnectionContext *)malloc(sizeof(BleConnectionContext));
    memset(instance, 0, sizeof(*instance));
    instance->peer = ble_device_base_alloc(BleDeviceRoleCentral);
    ble_device_base_set_address(instance->peer, type, peer_address);
    return instance;
}

void ble_connection_free(BleConnectionContext *instance)
{
    vetu_check(instance);
    if (instance->update_param_timer) {
        vetu_event_loop_timer_stop(instance->update_param_timer);
        vetu_event_loop_timer_free(instance->update_param_timer);
    }
    ble_device_base_free(instance->peer);
    free(instance);
}

BleDeviceBase *ble_connection_get_peer(BleConnectionContext *instance)
{
    vetu_check(instance);
    return instance->peer;
}

void ble_connection_set_timings(BleConnectionContext *instance, const BleConnectionTimings *timings)
{
    vetu_check(instance);
    vetu_check(timings);
    instance->timings = *timings;
}

void ble_connection_set_data_length(BleConnectionContext *instance, const BleConnectionDataLength *data_length)
{
    vetu_check(instance);
    vetu_check(data_length);
    instance->data_length_params = *data_length;
    VETU_LOG_I(TAG, "Length set done");
    instance->current_status.length_update_done = 1;
}

void ble_connection_set_phy(BleConnectionContext *instance, uint8_t tx_phy, uint8_t rx_phy)
{
    vetu_check(instance);
    instance->TxPhy.value = tx_phy;
    instance->RxPhy.value = rx_phy;
    VETU_LOG_I(TAG, "PHY set done");
    instance->current_status.phy_2m_update_done = instance->TxPhy.phy_le_2m;
}

static const uint8_t *ble_connection_peer_address(BleConnectionContext *instance)
{
    return ble_device_base_get_address_ptr(instance->peer, BleDeviceAddressTypeOrigin);
}

static void ble_connection_command_update_phy(BleConnectionContext *instance)
{
    if (!ble_device_base_is_feature_supported(instance->peer, BleDeviceFeaturesLE2MPhy)) {
        VETU_LOG_W(TAG, "2MPhy not supported, skip");
        instance->next_update_command = BleConnectionCommandUpdateDataLength;
        return;
    }
    if (instance->current_status.phy_2m_update_done) {
        VETU_LOG_I(TAG, "2MPhy already, skip");
        instance->next_update_command = BleConnectionCommandUpdateDataLength;
        return;
    }
    int32_t status = rsi_ble_setphy(ble_connection_peer_address(instance), 2, 2, 0);
    if (status == 0) {
        instance->next_update_command = BleConnectionCommandUpdateDataLength;
    } else {
        VETU_LOG_W(TAG, "Failed to set phy, error code : 0x%08lx", (unsigned long)status);
    }
}

static void ble_connection_command_update_data_length(BleConnectionContext *instance)
{
    if (!ble_device_base_is_feature_supported(instance->peer, BleDeviceFeaturesLEDataPacketLengthExtension)) {
        instance->next_update_command = BleConnectionCommandEnableNwpDLE;
        return;
    }
    if (instance->current_status.length_update_done) {
        VETU_LOG_I(TAG, "Length already set, skip");
        instance->next_update_command = BleConnectionCommandEnableNwpDLE;
        return;
    }
    int32_t status = rsi_ble_set_data_len(ble_connection_peer_address(instance), BLE_CONNECTION_TX_OCTETS,
                                          BLE_CONNECTION_TX_TIME_US);
    if (status == 0) {
        instance->next_update_command = BleConnectionCommandEnableNwpDLE;
    } else {
        VETU_LOG_W(TAG, "\n Set data length cmd failed with error code = %lx \n", (unsigned long)status);
    }
}

static void ble_connection_command_enable_nwp_dle(BleConnectionContext *instance)
{
    if (instance->current_status.dle_done) {
        VETU_LOG_I(TAG, "Dle already set, goto start");
        instance->next_update_command = BleConnectionCommandUpdatePhy;
        return;
    }
    int32_t status = rsi_ble_set_wo_resp_notify_buf_info(ble_connection_peer_address(instance), BLE_CONNECTION_BUF_MODE,
                                                         BLE_CONNECTION_BUF_COUNT);
    if (status == 0) {
        VETU_LOG_I(TAG, "Buffer configuration done for notify and set_att cmds buf mode = %d , max buff count =%d",
                   BLE_CONNECTION_BUF_MODE, BLE_CONNECTION_BUF_COUNT);
        instance->current_status.dle_done = 1;
        instance->next_update_command = BleConnectionCommandUpdatePhy;
    } else {
        VETU_LOG_W(TAG, "Failed to set the buffer configuration mode, error: 0x%08lx", (unsigned long)status);
    }
}

static const BleConnectionCommandHandler commands[BleConnectionCommandCount] = {
    ble_connection_command_update_phy,
    ble_connection_command_update_data_length,
    ble_connection_command_enable_nwp_dle,
};

static void connection_update_callback(void *context)
{
    BleConnectionContext *instance = (BleConnectionContext *)context;
    VETU_LOG_I(TAG, "%s", "connection_update_callback");
    vetu_check(instance->next_update_command < BleConnectionCommandCount);
    commands[instance->next_update_command](instance);
    if (instance->current_status.value == instance->expected_status.value) {
        instance->done_cb(instance->done_ctx);
        return;
    }
    instance->update_param_retry_count++;
    if (instance->update_param_retry_count >= BLE_CONNECTION_UPDATE_MAX_STEPS) {
        VETU_LOG_W(TAG, "Max retry count exceeded");
        instance->done_cb(instance->done_ctx);
        return;
    }
    vetu_event_loop_timer_start(instance->update_param_timer, BLE_CONNECTION_UPDATE_INTERVAL_MS);
}

static BleConnectionUpdateStatus ble_connection_get_update_expected_status(const BleConnectionContext *instance)
{
    BleConnectionUpdateStatus expected;
    expected.value = 0;
    expected.phy_2m_update_done = ble_device_base_is_feature_supported(instance->peer, BleDeviceFeaturesLE2MPhy);
    expected.length_update_done =
        ble_device_base_is_feature_supported(instance->peer, BleDeviceFeaturesLEDataPacketLengthExtension);
    expected.dle_done = 1;
    return expected;
}

void ble_connection_start_update_parameters(BleConnectionContext *instance, VetuEventLoop *event_loop,
                                            BleConnectionUpdateParametersDoneCallback done_cb, void *context)
{
    vetu_check(instance);
    vetu_check(event_loop);
    vetu_check(done_cb);
    vetu_check(context);
    if (instance->update_param_timer) return;
    instance->update_param_timer =
        vetu_event_loop_timer_alloc(event_loop, connection_update_callback, VetuEventLoopTimerTypeOnce, instance);
    instance->done_cb = done_cb;
    instance->done_ctx = context;
    instance->next_update_command = BleConnectionCommandUpdatePhy;
    instance->expected_status = ble_connection_get_update_expected_status(instance);
    connection_update_callback(instance);
}

bool ble_connection_update_started(const BleConnectionContext *instance)
{
    vetu_check(instance);
    return instance->update_param_timer != NULL;
}
