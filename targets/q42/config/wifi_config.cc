/*
 * The network processor's boot configuration. Apart from the bypass bit
 * (bit 0 of the TCP/IP map, with bit 31 marking the extended map valid),
 * the flags mean what the processor makes of them; they are handed over
 * unchanged.
 */
#include "wifi_config.h"

extern "C" const sl_wifi_device_configuration_t wifi_config_client = {
    .boot_option = 0x31,
    .mac_address = NULL,
    .band = SL_WIFI_BAND_MODE_2_4GHZ,
    .region_code = SL_WIFI_REGION_WORLD_DOMAIN,
    .boot_config =
        {
            .oper_mode = SL_WIFI_CLIENT_MODE,
            .coex_mode = SL_WIFI_SYSTEM_WLAN_BLE_MODE,
            .feature_bit_map = 0x00600037,
            .tcp_ip_feature_bit_map = SL_WIFI_TCP_IP_FEAT_EXTENSION_VALID | SL_WIFI_TCP_IP_FEAT_BYPASS,
            .custom_feature_bit_map = 0x81001400,
            .ext_custom_feature_bit_map = 0xA0402080,
            .bt_feature_bit_map = 0xC0000000,
            .ext_tcp_ip_feature_bit_map = 0x80000000,
            .ble_feature_bit_map = 0xE81E1A50,
            .ble_ext_feature_bit_map = 0x00186C14,
            .config_feature_bit_map = 0x00000001,
        },
    .ta_pool =
        {
            .tx_ratio_in_buffer_pool = 1,
            .rx_ratio_in_buffer_pool = 1,
            .global_ratio_in_buffer_pool = 1,
        },
    .efuse_data_type = 0,
    .nwp_fw_image_number = 0,
};

static_assert((SL_WIFI_TCP_IP_FEAT_EXTENSION_VALID | SL_WIFI_TCP_IP_FEAT_BYPASS) == 0x80000001, "TCP/IP map");
