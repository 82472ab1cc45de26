#include "ble_advertise.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "core/string.h"

#define TAG "BleAdvertise"

static const BleAdvertiseConfigPublic advertise_config_template = {
    .anonymous =
        {
            .flags = {.header = {.length = 2, .type = 0x01}, .data = 0x06},
            .service_class = {.header = {.length = 3, .type = 0x02}, .data = BLE_ADVERTISE_SERVICE_UUID},
        },
    .appearance = {.header = {.length = 3, .type = 0x19}, .data = 0x0880},
    .manufacturer = {.header = {.length = 3, .type = 0xFF}, .data = BLE_ADVERTISE_COMPANY_ID},
};

BleAdvertiseContext *ble_advertise_alloc(void)
{
    BleAdvertiseContext *instance = (BleAdvertiseContext *)malloc(sizeof(BleAdvertiseContext));
    instance->lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    memset(&instance->local_name, 0, sizeof(instance->local_name));
    instance->local_name.header.type = 0x09;
    return instance;
}

void ble_advertise_free(BleAdvertiseContext *instance)
{
    vetu_check(instance);
    vetu_mutex_free(instance->lock);
    free(instance);
}

void ble_advertise_set_name(BleAdvertiseContext *instance, const char *new_name)
{
    vetu_check(instance);
    vetu_check(new_name);
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
    VetuString *name = vetu_string_alloc_set_str(new_name);
    if (vetu_string_size(name) > BLE_ADVERTISE_NAME_MAX) {
        vetu_string_left(name, BLE_ADVERTISE_NAME_MAX - 3);
        vetu_string_cat_str(name, "...");
    }
    size_t size = vetu_string_size(name);
    VETU_LOG_I(TAG, "New device name: %s, size: %d", vetu_string_get_cstr(name), (int)size);
    instance->local_name.header.length = (uint8_t)(size + 1);
    memset(instance->local_name.name, 0, sizeof(instance->local_name.name));
    memcpy(instance->local_name.name, vetu_string_get_cstr(name), size);
    vetu_string_free(name);
    vetu_check(vetu_mutex_release(instance->lock) == VetuStatusOk);
}

static void ble_advertise_set_extended_params(const rsi_bt_event_le_security_keys_t *key, bool advertise_to_paired_only)
{
    rsi_ble_clear_acceptlist();
    rsi_ble_ae_adv_params_t params;
    memset(&params, 0, sizeof(params));
    params.adv_handle = 0;
    params.adv_event_prop = 0x0013;
    params.primary_adv_intterval_min = 256;
    params.primary_adv_intterval_max = 512;
    params.primary_adv_chnl_map = 7;
    params.adv_tx_power = 127;
    params.primary_adv_phy = 1;
    params.sec_adv_phy = 1;
    params.sec_adv_max_skip = 0;
    params.adv_sid = 0;
    params.scan_req_notify_enable = 0;
    if (advertise_to_paired_only) {
        rsi_ble_addto_acceptlist(key->Identity_addr, key->Identity_addr_type);
        params.own_addr_type = 2;
        params.peer_addr_type = key->Identity_addr_type;
        memcpy(params.peer_dev_addr, key->Identity_addr, sizeof(params.peer_dev_addr));
        params.adv_filter_policy = 3;
    }
    int8_t tx_power = 0;
    int32_t status = rsi_ble_set_ae_params(&params, &tx_power);
    if (status != 0) {
        VETU_LOG_W(TAG, "set ae params failed with 0x%lX", (unsigned long)status);
    } else {
        VETU_LOG_I(TAG, "Setting AE params successful and selected TX Power is %d dbm", (int)tx_power);
    }
}

static void ble_advertise_set_scan_params(void)
{
    rsi_ble_ae_set_scan_params_t params;
    memset(&params, 0, sizeof(params));
    params.ScanParams[0].ScanType = 1;
    params.ScanParams[0].ScanInterval = 256;
    params.ScanParams[0].ScanWindow = 80;
    int32_t status = rsi_ble_ae_set_scan_params(&params);
    if (status != 0) VETU_LOG_W(TAG, "set ae scan params failed with 0x%lX", (unsigned long)status);
}

static void ble_advertise_set_ae_data(BleAdvertiseAeDataType type, size_t size, const void *data)
{
    rsi_ble_ae_data_t ae_data;
    memset(&ae_data, 0, sizeof(ae_data));
    vetu_check(size <= sizeof(ae_data.data));
    ae_data.type = type;
    ae_data.adv_handle = 0;
    ae_data.operation = 3;
    ae_data.frag_pref = 1;
    ae_data.data_len = (uint8_t)size;
    if (size) memcpy(ae_data.data, data, size);
    int32_t status = rsi_ble_set_ae_data(&ae_data);
    if (status != 0) {
        VETU_LOG_W(TAG, "set %s data failed with 0x%lX",
                   type == BleAdvertiseAeDataTypeAdvertise ? "advertise" : "scan response", (unsigned long)status);
    }
}

static void ble_advertise_refresh_data(BleAdvertiseContext *instance, bool paired)
{
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
    size_t adv_size = paired ? sizeof(BleAdvertiseConfigAnonymous) : sizeof(BleAdvertiseConfigPublic);
    ble_advertise_set_ae_data(BleAdvertiseAeDataTypeAdvertise, adv_size, &advertise_config_template);
    size_t scan_size = paired ? 0 : (size_t)instance->local_name.header.length + 1;
    ble_advertise_set_ae_data(BleAdvertiseAeDataTypeScanResponse, scan_size, &instance->local_name);
    vetu_check(vetu_mutex_release(instance->lock) == VetuStatusOk);
}

static int32_t ble_advertise_nwp_start_stop(bool start)
{
    rsi_ble_ae_adv_enable_t enable;
    memset(&enable, 0, sizeof(enable));
    enable.enable = start ? 1 : 0;
    enable.no_of_sets = 1;
    enable.adv_handle = 0;
    enable.duration = 0;
    enable.max_ae_events = 0;
    return rsi_ble_start_ae_advertising(&enable);
}

bool ble_advertise_start(BleAdvertiseContext *instance, bool advertise_to_paired_only,
                         const rsi_bt_event_le_security_keys_t *key)
{
    vetu_check(instance);
    vetu_check(key);
    ble_advertise_set_extended_params(key, advertise_to_paired_only);
    ble_advertise_set_scan_params();
    ble_advertise_refresh_data(instance, advertise_to_paired_only);
    int32_t status = ble_advertise_nwp_start_stop(true);
    if (status != 0) {
        VETU_LOG_W(TAG, "Failed to start advertising: 0x%08lX", (unsigned long)status);
        return false;
    }
    VETU_LOG_I(TAG, "Start advertising...");
    return true;
}

bool ble_advertise_stop(BleAdvertiseContext *instance)
{
    vetu_check(instance);
    int32_t status = ble_advertise_nwp_start_stop(false);
    if (status != 0) {
        VETU_LOG_W(TAG, "Failed to stop advertising: 0x%08lX", (unsigned long)status);
        return false;
    }
    return true;
}
