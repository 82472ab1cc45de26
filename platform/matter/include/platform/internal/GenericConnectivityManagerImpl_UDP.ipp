#pragma once
/* The UDP template's pool; included by the platform's connectivity manager
 * source, which instantiates it. */
#include <new>

#include "platform/ConnectivityManager.h"

namespace chip {
namespace DeviceLayer {
namespace Internal {

/* Built on first use and never destroyed. */
template <class ImplClass> Inet::UDPEndPointManagerImpl &GenericConnectivityManagerImpl_UDP<ImplClass>::_UDPEndPointManager()
{
    alignas(Inet::UDPEndPointManagerImpl) static uint8_t sStorage[sizeof(Inet::UDPEndPointManagerImpl)];
    static Inet::UDPEndPointManagerImpl *sManager = new (sStorage) Inet::UDPEndPointManagerImpl();
    return *sManager;
}

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
