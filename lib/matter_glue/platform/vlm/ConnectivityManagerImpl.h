#pragma once
/*
 * The connectivity manager: the generic UDP, no-BLE, no-Thread and Wi-Fi
 * templates, and the device layer's view of platform events. The Wi-Fi
 * state's events come with the Matter service.
 */
#include "platform/ConnectivityManager.h"

namespace chip {
namespace DeviceLayer {

class ConnectivityManagerImpl final : public ConnectivityManager,
                                      public Internal::GenericConnectivityManagerImpl_UDP<ConnectivityManagerImpl>,
                                      public Internal::GenericConnectivityManagerImpl_NoBLE<ConnectivityManagerImpl>,
                                      public Internal::GenericConnectivityManagerImpl_NoThread<ConnectivityManagerImpl>,
                                      public Internal::GenericConnectivityManagerImpl_WiFi<ConnectivityManagerImpl> {
public:
    CHIP_ERROR _Init();
    void _Shutdown();
    void _OnPlatformEvent(const ChipDeviceEvent *event);

    static ConnectivityManagerImpl sInstance;

private:
    bool mIsInitialized = false;
};

} // namespace DeviceLayer
} // namespace chip
