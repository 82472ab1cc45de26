/*
 * Turns Wi-Fi state changes into Matter device events. _Init opens the network and Wi-Fi records
 * and subscribes WifiEvent; from then on each published state is translated under the stack lock
 * and posted to the platform's event queue. _Shutdown undoes these steps, and the initialised flag
 * makes repeated calls of either harmless.
 */
#include "ConnectivityManagerImpl.h"

#include <string.h>

#include "core/record.h"
#include "lib/support/CHIPLogging.h"
#include "network.h"
#include "platform/PlatformManager.h"
#include "platform/internal/GenericConnectivityManagerImpl_UDP.ipp"
#include "wifi_backend.h"

namespace chip {
namespace DeviceLayer {

ConnectivityManagerImpl ConnectivityManagerImpl::sInstance;

ConnectivityManager &ConnectivityMgr() { return ConnectivityManagerImpl::sInstance; }
ConnectivityManagerImpl &ConnectivityMgrImpl() { return ConnectivityManagerImpl::sInstance; }

CHIP_ERROR ConnectivityManagerImpl::_Init()
{
    if (mIsInitialized) return CHIP_NO_ERROR;
    /* Opening the record is the wait for the IP stack. */
    mNetwork = (Network *)vetu_record_open(RECORD_NETWORK);
    // Done on the thread that calls _Init. _Shutdown makes the matching call for its own current
    // thread, so both belong on the same one.
    network_init_current_thread(mNetwork);
    mWifiPubSub = (VetuPubSub *)vetu_record_open(RECORD_WIFI);
    /* The hub does not replay its state: the first change is the first
     * event. */
    mPubSubSub = vetu_pubsub_subscribe(mWifiPubSub, WifiEvent, this);
    mIsConnected = false;
    mIsInitialized = true;
    return CHIP_NO_ERROR;
}

void ConnectivityManagerImpl::_Shutdown()
{
    if (!mIsInitialized) return;
    // Unsubscribing comes first, while the record that holds the hub is still open; the rest is
    // released in the reverse order of _Init.
    vetu_pubsub_unsubscribe(mWifiPubSub, mPubSubSub);
    mPubSubSub = nullptr;
    vetu_record_close(RECORD_WIFI);
    mWifiPubSub = nullptr;
    network_deinit_current_thread(mNetwork);
    vetu_record_close(RECORD_NETWORK);
    mNetwork = nullptr;
    mIsInitialized = false;
}

void ConnectivityManagerImpl::_OnPlatformEvent(const ChipDeviceEvent *event)
{
    ChipLogDetail(DeviceLayer, "Platform event of type %hu", event->Type);
}

void ConnectivityManagerImpl::WifiEvent(const void *message, void *context)
{
    ConnectivityManagerImpl *self = (ConnectivityManagerImpl *)context;
    // The state is copied out of the message at once, so nothing later depends on the hub's
    // buffer.
    const WifiBackendState state = *(const WifiBackendState *)message;
    ChipLogDetail(DeviceLayer, "ConnectivityManagerImpl::WifiEvent(%d)", (int)state);

    PlatformMgr().LockChipStack();
    /* Reconnecting is no network either. */
    self->mIsConnected = state == WifiBackendStateConnected;
    const ConnectivityChange change = self->mIsConnected ? kConnectivity_Established : kConnectivity_Lost;

    ChipDeviceEvent event;
    // One local event serves all four posts. Clearing it before each use keeps the fields of the
    // previous event out of the next one.
    memset(&event, 0, sizeof(event));
    event.Type = DeviceEventType::kWiFiConnectivityChange;
    event.WiFiConnectivityChange.Result = change;
    PlatformMgr().PostEventOrDie(&event);

    memset(&event, 0, sizeof(event));
    event.Type = DeviceEventType::kInternetConnectivityChange;
    // IPv4 is reported as unchanged in both directions; only IPv6 follows the Wi-Fi state.
    event.InternetConnectivityChange.IPv4 = kConnectivity_NoChange;
    event.InternetConnectivityChange.IPv6 = change;
    PlatformMgr().PostEventOrDie(&event);

    memset(&event, 0, sizeof(event));
    event.Type = DeviceEventType::kInterfaceIpAddressChanged;
    event.InterfaceIpAddressChanged.Type =
        self->mIsConnected ? InterfaceIpChangeType::kIpV6_Assigned : InterfaceIpChangeType::kIpV6_Lost;
    PlatformMgr().PostEventOrDie(&event);

    memset(&event, 0, sizeof(event));
    // Posted last, after the connectivity and address events, and also when the network is lost.
    event.Type = DeviceEventType::kDnssdRestartNeeded;
    PlatformMgr().PostEventOrDie(&event);
    PlatformMgr().UnlockChipStack();
}

namespace Internal {
template class GenericConnectivityManagerImpl_UDP<ConnectivityManagerImpl>;
}

} // namespace DeviceLayer
} // namespace chip
