#pragma once
/*
 * The connectivity manager: the generic UDP, no-BLE, no-Thread and Wi-Fi
 * templates, the device layer's view of platform events, and the bridge
 * from the Wi-Fi service's state hub to the Matter stack: every state the
 * hub publishes becomes the four public events that make the stack
 * restart its advertising and sessions.
 *
 * Lock order: the hub calls WifiEvent with its own lock held, and
 * WifiEvent then takes the stack lock. Nothing under the stack lock
 * publishes on the hub, and _Init and _Shutdown, which take the hub's lock
 * to subscribe and unsubscribe, run without the stack lock (at the stack's
 * start and shut-down), so the two are never taken the other way round.
 */
#include "core/pubsub.h"
#include "platform/ConnectivityManager.h"

/* The record "network": only its value matters, checked by the network
 * service. */
struct Network;

namespace chip {
namespace DeviceLayer {

class ConnectivityManagerImpl final : public ConnectivityManager,
                                      public Internal::GenericConnectivityManagerImpl_UDP<ConnectivityManagerImpl>,
                                      public Internal::GenericConnectivityManagerImpl_NoBLE<ConnectivityManagerImpl>,
                                      public Internal::GenericConnectivityManagerImpl_NoThread<ConnectivityManagerImpl>,
                                      public Internal::GenericConnectivityManagerImpl_WiFi<ConnectivityManagerImpl> {
public:
    /* Waits for the IP stack, then follows the Wi-Fi state; a second call
     * while initialised does nothing. */
    CHIP_ERROR _Init();
    void _Shutdown();
    void _OnPlatformEvent(const ChipDeviceEvent *event);

    /* The hub's callback: `message` points to one WifiBackendState byte. */
    static void WifiEvent(const void *message, void *context);

    static ConnectivityManagerImpl sInstance;

private:
    Network *mNetwork = nullptr;
    VetuPubSub *mWifiPubSub = nullptr;
    VetuPubSubSubscription *mPubSubSub = nullptr;
    /* The last state published was Connected. */
    bool mIsConnected = false;
    bool mIsInitialized = false;
};

} // namespace DeviceLayer
} // namespace chip
