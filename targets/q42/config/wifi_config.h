#pragma once
/*
 * The network processor's boot configuration for the Wi-Fi station: client
 * mode beside BLE, on 2.4 GHz, with TCP/IP bypass so that every received
 * frame comes to this firmware.
 */
#include "sl_wifi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const sl_wifi_device_configuration_t wifi_config_client;

#ifdef __cplusplus
}
#endif
