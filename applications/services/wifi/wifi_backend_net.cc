/*
 * The Wi-Fi data path and the local IPv6 interface.
 *
 * Frames from the air arrive on the SDK's command-engine thread, frames from
 * the other side on the link's receive thread, frames from lwIP on its
 * TCP/IP thread (or a thread holding its core lock). Work on the interface
 * itself is handed to the TCP/IP thread and waited for on `tcpip_lock`.
 */
#include "wifi_backend_net.h"

#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "lwip/ethip6.h"
#include "lwip/ip6_addr.h"
#include "lwip/netif.h"
#include "lwip/pbuf.h"
#include "lwip/tcpip.h"
#include "network.h"
#include "sl_net.h"
#include "sl_si91x_sdk.h"
#include "sl_wifi.h"

#define TAG "Wifi"

#define WIFI_NET_ETHERNET_HEADER_SIZE 14u
#define WIFI_NET_ETHERNET_MIN_FRAME 60u
#define WIFI_NET_ETHERNET_MAX_FRAME 1514u
#define WIFI_NET_ETHERTYPE_IPV6 0x86DDu
#define WIFI_NET_MTU 1500u
#define WIFI_NET_NETIF_FLAGS (NETIF_FLAG_BROADCAST | NETIF_FLAG_ETHARP | NETIF_FLAG_IGMP | NETIF_FLAG_MLD6)

static_assert(WIFI_NET_NETIF_FLAGS == 0x6A, "interface flags");

static Wifi *wifi_net_instance;
static uint8_t wifi_net_mac_address[6];

/* A chained packet is gathered here before it goes out. Only lwIP's output
 * path uses it, always under the TCP/IP core lock or on the TCP/IP thread. */
static uint8_t wifi_net_output_buffer[WIFI_NET_ETHERNET_MAX_FRAME];

static Wifi *wifi_net_get_instance(void)
{
    vetu_check(wifi_net_instance);
    return wifi_net_instance;
}

/* ---- work in the TCP/IP thread ---- */

static void wifi_net_tcpip_unlock(Wifi *wifi) { vetu_check(vetu_semaphore_release(wifi->tcpip_lock) == VetuStatusOk); }

static void wifi_net_tcpip_wait_unlock(Wifi *wifi)
{
    vetu_check(vetu_semaphore_acquire(wifi->tcpip_lock, VetuWaitForever) == VetuStatusOk);
}

/* Runs `callback(wifi)` on the TCP/IP thread and waits until it has
 * released `tcpip_lock`. Calls must not overlap. */
static void wifi_net_tcpip_callback(tcpip_callback_fn callback, Wifi *wifi)
{
    vetu_check(tcpip_callback(callback, wifi) == ERR_OK);
    wifi_net_tcpip_wait_unlock(wifi);
}

/* ---- lwIP side ---- */

static err_t wifi_net_tcpip_output_callback(struct netif *netif, struct pbuf *p)
{
    (void)netif;
    (void)wifi_net_get_instance();
    const void *frame = p->payload;
    uint16_t length = p->len;
    if (p->next != NULL) {
        /* Headers and payload in separate buffers: the frame goes out whole. */
        if (p->tot_len > sizeof(wifi_net_output_buffer)) return ERR_IF;
        length = pbuf_copy_partial(p, wifi_net_output_buffer, p->tot_len, 0);
        if (length != p->tot_len) return ERR_IF;
        frame = wifi_net_output_buffer;
    }
    sl_status_t status = sl_wifi_send_raw_data_frame(SL_WIFI_CLIENT_INTERFACE, frame, length);
    return status == SL_STATUS_OK ? ERR_OK : ERR_IF;
}

static err_t wifi_net_tcpip_netif_init_callback(struct netif *netif)
{
    network_netif_assign_name(netif, NetworkNetifWifi);
    netif->output_ip6 = ethip6_output;
    netif->linkoutput = wifi_net_tcpip_output_callback;
    netif->mtu = WIFI_NET_MTU;
    netif->flags = WIFI_NET_NETIF_FLAGS;
    return ERR_OK;
}

static void wifi_net_tcpip_add_netif_callback(void *context)
{
    Wifi *wifi = (Wifi *)context;
    vetu_check(netif_add(&wifi->netif, wifi, wifi_net_tcpip_netif_init_callback, tcpip_input) != NULL);
    netif_set_default(&wifi->netif);
    wifi->netif.hwaddr_len = sizeof(wifi_net_mac_address);
    memcpy(wifi->netif.hwaddr, wifi_net_mac_address, sizeof(wifi_net_mac_address));
    wifi_net_tcpip_unlock(wifi);
}

/* Only installed while interface-up waits for the address. */
static void wifi_net_tcpip_netif_status_callback(struct netif *netif)
{
    Wifi *wifi = (Wifi *)netif->state;
    uint8_t state = netif_ip6_addr_state(netif, 0);
    VETU_LOG_D(TAG, "Netif ipv6 addr status changed: 0x%02x", state);
    if (state & IP6_ADDR_VALID) {
        VETU_LOG_D(TAG, "IPv6 address is valid");
        /* Already released by an earlier change: the waiter is on its way. */
        (void)vetu_semaphore_release(wifi->ipv6_ready_semaphore);
    } else if (state == IP6_ADDR_DUPLICATED) {
        VETU_LOG_W(TAG, "Duplicate IPv6 address detected (possible false positive)");
        (void)vetu_semaphore_release(wifi->ipv6_ready_semaphore);
    }
}

static void wifi_net_tcpip_netif_up_callback(void *context)
{
    Wifi *wifi = (Wifi *)context;
    netif_set_up(&wifi->netif);
    netif_set_link_up(&wifi->netif);
    netif_set_ip6_autoconfig_enabled(&wifi->netif, 1);
    netif_create_ip6_linklocal_address(&wifi->netif, 1);
    wifi_net_tcpip_unlock(wifi);
}

static void wifi_net_tcpip_netif_down_callback(void *context)
{
    Wifi *wifi = (Wifi *)context;
    netif_set_link_down(&wifi->netif);
    netif_set_down(&wifi->netif);
    wifi_net_tcpip_unlock(wifi);
}

extern "C" void wifi_net_tcpip_init(Wifi *wifi, const uint8_t *mac_addr)
{
    vetu_check(wifi);
    vetu_check(mac_addr);
    vetu_check(wifi_net_instance == NULL);
    wifi_net_instance = wifi;
    memcpy(wifi_net_mac_address, mac_addr, sizeof(wifi_net_mac_address));
    wifi_net_tcpip_callback(wifi_net_tcpip_add_netif_callback, wifi);
}

extern "C" void wifi_net_tcpip_netif_up(Wifi *instance)
{
    vetu_check(instance);
    LOCK_TCPIP_CORE();
    netif_set_status_callback(&instance->netif, wifi_net_tcpip_netif_status_callback);
    UNLOCK_TCPIP_CORE();

    /* A release left over from an earlier wait (a second status change
     * after it ended) must not end this one before the new address is
     * usable. */
    while (vetu_semaphore_acquire(instance->ipv6_ready_semaphore, 0) == VetuStatusOk) { }
    wifi_net_tcpip_callback(wifi_net_tcpip_netif_up_callback, instance);
    VetuStatus status = vetu_semaphore_acquire(instance->ipv6_ready_semaphore, WIFI_NET_IPV6_READY_TIMEOUT_MS);

    LOCK_TCPIP_CORE();
    netif_set_status_callback(&instance->netif, NULL);
    UNLOCK_TCPIP_CORE();

    if (status == VetuStatusErrorTimeout) {
        VETU_LOG_W(TAG, "IPv6 configuration failed in %d ms, continuing anyway", WIFI_NET_IPV6_READY_TIMEOUT_MS);
    } else {
        vetu_check(status == VetuStatusOk);
    }

    char text[IP6ADDR_STRLEN_MAX];
    LOCK_TCPIP_CORE();
    ip6addr_ntoa_r(netif_ip6_addr(&instance->netif, 0), text, sizeof(text));
    UNLOCK_TCPIP_CORE();
    VETU_LOG_I(TAG, "IPv6 link-local addr: %s", text);
}

extern "C" void wifi_net_tcpip_netif_down(Wifi *instance)
{
    vetu_check(instance);
    wifi_net_tcpip_callback(wifi_net_tcpip_netif_down_callback, instance);
}

/* ---- frames from the air ---- */

static bool wifi_net_mac_equal(const uint8_t *a, const uint8_t *b) { return memcmp(a, b, 6) == 0; }

static void wifi_net_tcpip_input(Wifi *wifi, const uint8_t *data, uint16_t data_len)
{
    /* While the link-local address is not yet preferred, the AP's
     * reflection of our own multicast (a duplicate-address probe) would
     * look like another station claiming the address. */
    if (netif_ip6_addr_state(&wifi->netif, 0) != IP6_ADDR_PREFERRED) {
        const uint8_t *destination = data;
        const uint8_t *source = data + 6;
        if (wifi_net_mac_equal(source, wifi->netif.hwaddr) && !wifi_net_mac_equal(destination, wifi->netif.hwaddr)) {
            VETU_LOG_W(TAG, "Dropping packet");
            return;
        }
    }

    struct pbuf *p = pbuf_alloc(PBUF_RAW, data_len, PBUF_POOL);
    if (p == NULL) return;
    vetu_check(pbuf_take(p, data, data_len) == ERR_OK);
    if (wifi->netif.input(p, &wifi->netif) != ERR_OK) pbuf_free(p);
}

static void wifi_net_intercom_input(Wifi *wifi, const uint8_t *data, uint16_t data_len)
{
    size_t sent = intercom_tx(wifi->intercom_ch_data, data, data_len, WIFI_NET_INTERCOM_TX_TIMEOUT_MS);
    if (sent < data_len) {
        wifi->rx_drop_count++;
        VETU_LOG_W(TAG, "RX: Dropped packet (%lu total)", (unsigned long)wifi->rx_drop_count);
        /* WifiData has no framing: the part that did go out reaches the
         * other side as if it were a frame of its own. */
        if (sent > 0) VETU_LOG_W(TAG, "RX: Only %u of %u bytes of the frame went out", (unsigned)sent, data_len);
    }
}

extern "C" sl_status_t sl_si91x_host_process_data_frame(sl_wifi_interface_t interface, sl_wifi_buffer_t *buffer)
{
    (void)interface;
    Wifi *wifi = wifi_net_get_instance();
    uint16_t available = 0;
    const uint8_t *bytes = (const uint8_t *)sl_si91x_host_get_buffer_data(buffer, 0, &available);
    if (bytes == NULL || available < sizeof(sl_wifi_system_packet_t)) return SL_STATUS_OK;

    sl_wifi_system_packet_t header;
    memcpy(&header, bytes, sizeof(header));
    const uint8_t *frame = bytes + sizeof(header);
    uint16_t length = header.length;
    /* Never read past what the SDK holds, whatever the header says. */
    uint16_t readable = (uint16_t)(available - sizeof(header));
    if (length > readable) length = readable;

    /* Short frames leave as the Ethernet minimum, padded with zeros rather
     * than whatever follows them in the SDK's buffer. */
    uint8_t padded[WIFI_NET_ETHERNET_MIN_FRAME];
    if (length < WIFI_NET_ETHERNET_MIN_FRAME) {
        memset(padded, 0, sizeof(padded));
        memcpy(padded, frame, length);
        frame = padded;
        length = WIFI_NET_ETHERNET_MIN_FRAME;
    }

    uint16_t ethertype = (uint16_t)((frame[12] << 8) | frame[13]);
    if (ethertype == WIFI_NET_ETHERTYPE_IPV6) {
        wifi_net_tcpip_input(wifi, frame, length);
    } else {
        wifi_net_intercom_input(wifi, frame, length);
    }
    return SL_STATUS_OK;
}

/* ---- frames from the other side ---- */

extern "C" void wifi_net_intercom_rx_callback(const void *data, size_t data_size, void *context)
{
    Wifi *wifi = (Wifi *)context;
    vetu_check(wifi);
    sl_status_t status = sl_wifi_send_raw_data_frame(SL_WIFI_CLIENT_INTERFACE, data, (uint16_t)data_size);
    if (status != SL_STATUS_OK) {
        wifi->tx_drop_count++;
        VETU_LOG_W(TAG, "TX: Dropped packet (%lu total), reason: 0x%lX", (unsigned long)wifi->tx_drop_count,
                   (unsigned long)status);
    }
}

/* ---- the SDK's network-manager hooks ---- */

extern "C" sl_status_t sl_net_wifi_client_init(sl_net_interface_t interface, const void *configuration, void *context,
                                               sl_net_event_handler_t event_handler)
{
    (void)interface;
    (void)context;
    (void)event_handler;
    return sl_wifi_init((const sl_wifi_device_configuration_t *)configuration, NULL, sl_wifi_default_event_handler);
}

extern "C" sl_status_t sl_net_wifi_client_up(sl_net_interface_t interface, sl_net_profile_id_t profile_id)
{
    (void)interface;
    /* The NWP started but the interface was never added (a later start
     * step failed): nothing to bring up. */
    if (wifi_net_instance == NULL) return SL_STATUS_NOT_INITIALIZED;

    sl_net_wifi_client_profile_t profile;
    memset(&profile, 0, sizeof(profile));
    sl_status_t status = sl_net_get_profile(SL_NET_WIFI_CLIENT_INTERFACE, profile_id, &profile);
    if (status != SL_STATUS_OK) return status;
    status = sl_wifi_connect(SL_WIFI_CLIENT_INTERFACE, &profile.config, WIFI_NET_CONNECT_TIMEOUT_MS);
    if (status != SL_STATUS_OK) return status;
    wifi_net_tcpip_netif_up(wifi_net_instance);
    return SL_STATUS_OK;
}

extern "C" sl_status_t sl_net_wifi_client_down(sl_net_interface_t interface)
{
    (void)interface;
    if (wifi_net_instance != NULL) wifi_net_tcpip_netif_down(wifi_net_instance);
    return sl_wifi_disconnect(SL_WIFI_CLIENT_INTERFACE);
}

extern "C" sl_status_t sl_net_wifi_ap_init(sl_net_interface_t interface, const void *configuration, void *context,
                                           sl_net_event_handler_t event_handler)
{
    return SL_STATUS_NOT_SUPPORTED;
}

extern "C" sl_status_t sl_net_wifi_ap_up(sl_net_interface_t interface, sl_net_profile_id_t profile_id)
{
    return SL_STATUS_NOT_SUPPORTED;
}

extern "C" sl_status_t sl_net_wifi_ap_down(sl_net_interface_t interface) { return SL_STATUS_NOT_SUPPORTED; }
