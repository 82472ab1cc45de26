#pragma once
/*
 * The Wi-Fi data path and the local IPv6 interface "WL".
 *
 * With the NWP in TCP/IP bypass, every frame from the air reaches
 * sl_si91x_host_process_data_frame: IPv6 goes to lwIP, everything else to
 * the other side on WifiData. WifiData payloads from the other side go out
 * as raw frames, one payload one frame. The interface comes up (link-local
 * address, duplicate-address detection) when the station has joined and
 * goes down when it leaves or loses the AP.
 *
 * The SDK's network-manager hooks for the client interface (and the
 * access-point ones, which are not supported) live here too.
 */
#include <stddef.h>
#include <stdint.h>

#include "wifi_backend_i.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interface-up waits this long for a usable IPv6 address. */
#define WIFI_NET_IPV6_READY_TIMEOUT_MS 5000
/* A frame for the other side waits this long for the link. */
#define WIFI_NET_INTERCOM_TX_TIMEOUT_MS 200
/* How long one join may take. */
#define WIFI_NET_CONNECT_TIMEOUT_MS 120000

/* Records `wifi` as the data path's instance (once: a second call is a
 * check failure) and adds the interface with `mac_addr` (6 bytes), waiting
 * for the TCP/IP thread to have done so. */
void wifi_net_tcpip_init(Wifi *wifi, const uint8_t *mac_addr);

/* Brings the interface up and waits up to 5000 ms for its link-local
 * address to become valid (or be found duplicated), or takes it down; in
 * the calling thread, never the TCP/IP thread. */
void wifi_net_tcpip_netif_up(Wifi *instance);
void wifi_net_tcpip_netif_down(Wifi *instance);

/* The receive callback of channel WifiData; `context` is the backend. */
void wifi_net_intercom_rx_callback(const void *data, size_t data_size, void *context);

#ifdef __cplusplus
}
#endif
