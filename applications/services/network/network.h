#pragma once
/*
 * The network service: starts the local IP stack (IPv6 only) once, from a
 * start-up hook, and publishes the record "network" when the stack's thread
 * has finished its initialisation. Opening the record is how a user waits
 * for the stack; the record holds no object, only a marker that the
 * operations below check. The service owns no interface: the Wi-Fi backend
 * adds the Wi-Fi one.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct netif;

#define RECORD_NETWORK "network"

/* The value of the record "network". */
#define NETWORK_RECORD_MARKER ((void *)(uintptr_t)0xD00DAD)

typedef enum : uint8_t {
    NetworkNetifWifi = 0,
    NetworkNetifUsb = 1,
    NetworkNetifCount = 2,
} NetworkNetif;

/* The two-character interface names by NetworkNetif. */
extern const char netif_names[NetworkNetifCount][2];

/* The start-up hook: starts the stack, waits for its initialisation, then
 * creates the record "network". */
void network_on_system_start(void);

/* Writes the name of `id` into the interface's two-character name; a NULL
 * interface or an id out of range stops the system. */
void network_netif_assign_name(struct netif *netif, NetworkNetif id);

/* For a thread that starts or stops using the stack; `instance` is the
 * record's value (anything else stops the system). */
void network_init_current_thread(void *instance);
void network_deinit_current_thread(void *instance);

#ifdef __cplusplus
}
#endif
