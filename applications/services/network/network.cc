/*
 * The network service. The stack's thread runs the initialisation done
 * callback once everything is set up; the hook waits for it before the
 * record goes out, so that whoever opens "network" finds a running stack.
 */
#include "network.h"

#include "core/check.h"
#include "core/record.h"
#include "core/semaphore.h"
#include "lwip/netif.h"
#include "lwip/tcpip.h"

/* By NetworkNetif: Wifi, Usb. */
const char netif_names[NetworkNetifCount][2] = {
    {'W', 'L'},
    {'E', 'X'},
};
static_assert(NetworkNetifWifi == 0 && NetworkNetifUsb == 1, "netif_names follows NetworkNetif");

static void network_tcpip_init_done_callback(void *arg)
{
    vetu_assert(arg);
    vetu_check(vetu_semaphore_release((VetuSemaphore *)arg) == VetuStatusOk);
}

extern "C" void network_on_system_start(void)
{
    VetuSemaphore *done = vetu_semaphore_alloc(1, 0);
    tcpip_init(network_tcpip_init_done_callback, done);
    vetu_check(vetu_semaphore_acquire(done, VetuWaitForever) == VetuStatusOk);
    vetu_semaphore_free(done);

    vetu_record_create(RECORD_NETWORK, NETWORK_RECORD_MARKER);
}

extern "C" void network_netif_assign_name(struct netif *netif, NetworkNetif id)
{
    vetu_assert(netif);
    vetu_assert(id < NetworkNetifCount);
    netif->name[0] = netif_names[id][0];
    netif->name[1] = netif_names[id][1];
}

extern "C" void network_init_current_thread(void *instance) { vetu_check(instance == NETWORK_RECORD_MARKER); }

extern "C" void network_deinit_current_thread(void *instance) { vetu_check(instance == NETWORK_RECORD_MARKER); }
