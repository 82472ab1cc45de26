/* The SDK's forwarders to the platform's implementation class. */
#include "platform/ConnectivityManager.h"
#include "ConnectivityManagerImpl.h"

namespace chip {
namespace DeviceLayer {

// Hands each call on the public connectivity object to the platform's class through a static
// downcast. Impl() costs no virtual call, but it holds only if the object in use really is a
// ConnectivityManagerImpl; the underscore methods do the work and their results come back
// unchanged.
ConnectivityManagerImpl *ConnectivityManager::Impl() { return static_cast<ConnectivityManagerImpl *>(this); }
CHIP_ERROR ConnectivityManager::Init() { return Impl()->_Init(); }
void ConnectivityManager::Shutdown() { Impl()->_Shutdown(); }
void ConnectivityManager::OnPlatformEvent(const ChipDeviceEvent *event) { Impl()->_OnPlatformEvent(event); }
Inet::UDPEndPointManagerImpl &ConnectivityManager::UDPEndPointManager() { return Impl()->_UDPEndPointManager(); }
bool ConnectivityManager::IsWiFiStationConnected() { return Impl()->_IsWiFiStationConnected(); }
bool ConnectivityManager::IsThreadEnabled() { return Impl()->_IsThreadEnabled(); }
bool ConnectivityManager::IsBLEAdvertisingEnabled() { return Impl()->_IsBLEAdvertisingEnabled(); }

} // namespace DeviceLayer
} // namespace chip
