#pragma once
/*
 * The network-processor SDK's network manager: interfaces brought up and
 * down by profile, with credentials stored in the SDK.
 *
 * sl_net_init, sl_net_up and sl_net_down do their work through hooks the
 * firmware supplies (sl_net_wifi_client_init/up/down and the access-point
 * trio, sl_si91x_sdk.h): the hook runs in the calling thread and its status
 * is returned unchanged. Profiles and credentials are kept by the SDK on the
 * application core: storing and reading them does not wait for the
 * processor. Conventions as in sl_wifi.h.
 */
#include <stdint.h>

#include "sl_si91x_sdk.h"
#include "sl_status.h"
#include "sl_wifi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- credentials ---- */

typedef uint32_t sl_net_credential_id_t;

#define SL_NET_NO_CREDENTIAL_ID ((sl_net_credential_id_t)0)
#define SL_NET_DEFAULT_WIFI_CLIENT_CREDENTIAL_ID ((sl_net_credential_id_t)1)

typedef enum {
    SL_NET_INVALID_CREDENTIAL_TYPE = 0,
    SL_NET_WIFI_PSK = 1, /* a passphrase: its text, no terminator */
    SL_NET_WIFI_PMK = 2, /* a pairwise master key: 32 bytes */
    SL_NET_WIFI_WEP = 3,
} sl_net_credential_type_t;

/* Stores (or replaces) the credential under `id`; the bytes are copied.
 * `credential_length` bytes are read, no more: a passphrase is 1 to 64 bytes
 * of text with no terminator needed. SL_STATUS_INVALID_PARAMETER for id 0,
 * an unknown type or a length outside what the type allows. Whether the
 * passphrase is the AP's is found out only when joining. */
sl_status_t sl_net_set_credential(sl_net_credential_id_t id, sl_net_credential_type_t type, const void *credential,
                                  uint32_t credential_length);

/* ---- profiles ---- */

typedef enum {
    SL_IP_MANAGEMENT_STATIC_IP = 0,
    SL_IP_MANAGEMENT_DHCP = 1,
} sl_ip_management_t;

/* The IP side of a profile; with the processor in TCP/IP bypass the host
 * runs its own IP stack and these fields are not used. */
typedef struct {
    sl_ip_management_t mode;
    uint32_t type;
    const char *host_name;
} sl_net_ip_configuration_t;

/* The Wi-Fi client interface's profile. */
typedef struct {
    sl_wifi_client_configuration_t config;
    sl_net_ip_configuration_t ip;
} sl_net_wifi_client_profile_t;

/* A profile of any interface: for SL_NET_WIFI_CLIENT_INTERFACE it is an
 * sl_net_wifi_client_profile_t. */
typedef void sl_net_profile_t;

/* Stores the profile under `profile_id` (copied). */
sl_status_t sl_net_set_profile(sl_net_interface_t interface, sl_net_profile_id_t profile_id,
                               const sl_net_profile_t *profile);

/* Copies the profile stored under `profile_id` into `profile`;
 * SL_STATUS_NOT_FOUND when none was stored. */
sl_status_t sl_net_get_profile(sl_net_interface_t interface, sl_net_profile_id_t profile_id, sl_net_profile_t *profile);

/* ---- interfaces ---- */

/* Starts the interface: for SL_NET_WIFI_CLIENT_INTERFACE calls
 * sl_net_wifi_client_init(interface, configuration, network_context,
 * event_handler), which boots the processor (sl_wifi_init). The firmware
 * passes its sl_wifi_device_configuration_t, NULL and NULL. */
sl_status_t sl_net_init(sl_net_interface_t interface, const void *configuration, void *network_context,
                        sl_net_event_handler_t event_handler);

/* Brings the interface up with a stored profile: calls
 * sl_net_wifi_client_up(interface, profile_id), which joins the network
 * (sl_wifi_connect) and blocks until it is joined or failed. */
sl_status_t sl_net_up(sl_net_interface_t interface, sl_net_profile_id_t profile_id);

/* Takes the interface down: calls sl_net_wifi_client_down(interface), which
 * leaves the network (sl_wifi_disconnect). */
sl_status_t sl_net_down(sl_net_interface_t interface);

#ifdef __cplusplus
}
#endif
