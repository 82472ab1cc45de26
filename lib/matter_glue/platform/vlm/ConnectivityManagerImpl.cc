#include "ConnectivityManagerImpl.h"

#include "lib/support/CHIPLogging.h"
#include "platform/internal/GenericConnectivityManagerImpl_UDP.ipp"

namespace chip {
namespace DeviceLayer {

ConnectivityManagerImpl ConnectivityManagerImpl::sInstance;

ConnectivityManager &ConnectivityMgr() { return ConnectivityManagerImpl::sInstance; }
ConnectivityManagerImpl &ConnectivityMgrImpl() { return ConnectivityManagerImpl::sInstance; }

CHIP_ERROR ConnectivityManagerImpl::_Init()
{
    mIsInitialized = true;
    return CHIP_NO_ERROR;
}

void ConnectivityManagerImpl::_Shutdown() { mIsInitialized = false; }

void ConnectivityManagerImpl::_OnPlatformEvent(const ChipDeviceEvent *event)
{
    ChipLogDetail(DeviceLayer, "Platform event of type %hu", event->Type);
}

namespace Internal {
template class GenericConnectivityManagerImpl_UDP<ConnectivityManagerImpl>;
}

} // namespace DeviceLayer
} // namespace chip
