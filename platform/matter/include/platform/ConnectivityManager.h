#pragma once
/*
 * The device layer's connectivity manager: the SDK calls
 * ConnectivityMgr(), which forwards to the platform's
 * ConnectivityManagerImpl, built from the generic templates (UDP, no BLE,
 * no Thread, Wi-Fi) below.
 */
#include "inet/UDPEndPointManager.h"
#include "lib/core/CHIPError.h"
#include "platform/CHIPDeviceEvent.h"

namespace chip {
namespace DeviceLayer {

class ConnectivityManagerImpl;

class ConnectivityManager {
public:
    CHIP_ERROR Init();
    void Shutdown();
    void OnPlatformEvent(const ChipDeviceEvent *event);
    Inet::UDPEndPointManagerImpl &UDPEndPointManager();
    bool IsWiFiStationConnected();
    bool IsThreadEnabled();
    bool IsBLEAdvertisingEnabled();

protected:
    ConnectivityManager() = default;

private:
    ConnectivityManagerImpl *Impl();
};

ConnectivityManager &ConnectivityMgr();
ConnectivityManagerImpl &ConnectivityMgrImpl();

/* The UDP end-point manager the stack's transports use. */
Inet::UDPEndPointManagerImpl *UDPEndPointManager();

namespace Internal {

/* UDP over the function-static pool of 64 end points. */
template <class ImplClass> class GenericConnectivityManagerImpl_UDP {
public:
    Inet::UDPEndPointManagerImpl &_UDPEndPointManager();
};

template <class ImplClass> class GenericConnectivityManagerImpl_NoBLE {
public:
    bool _IsBLEAdvertisingEnabled() { return false; }
    CHIP_ERROR _SetBLEAdvertisingEnabled(bool) { return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE; }
};

template <class ImplClass> class GenericConnectivityManagerImpl_NoThread {
public:
    bool _IsThreadEnabled() { return false; }
    bool _IsThreadProvisioned() { return false; }
};

template <class ImplClass> class GenericConnectivityManagerImpl_WiFi {
public:
    /* The platform overrides what it knows of the station. */
    bool _IsWiFiStationConnected() { return false; }
    bool _IsWiFiStationEnabled() { return true; }
    CHIP_ERROR _SetWiFiStationMode(int) { return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE; }
};

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
