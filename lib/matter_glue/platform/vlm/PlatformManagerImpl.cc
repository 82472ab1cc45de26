/*
 * The platform manager's start-up order: the key-value store first (it
 * starts its cleanup thread, which takes the stack lock), the real-time
 * clock, the P-256 library's random source, then the generic template,
 * which creates the stack lock and the queue and starts the SDK's layers,
 * and last the hourly timer.
 *
 * The cleanup thread exists before the stack lock does. That is safe only
 * because it runs at a lower priority than the thread starting the stack
 * on the one core, and that thread does not block in between: the kernel
 * hands the core over strictly by priority.
 */
#include "PlatformManagerImpl.h"

#include "ConnectivityManagerImpl.h"
#include "GenericPlatformManagerImplVetu.ipp"
#include "KeyValueStoreManagerImpl.h"
#include "SystemLayerImplVetu.h"
#include "crypto/CHIPCryptoPAL.h"
#include "platform/ConfigurationManager.h"
#include "uECC.h"

namespace chip {
namespace DeviceLayer {

PlatformManagerImpl PlatformManagerImpl::sInstance;
VetuMutex *PlatformManagerImpl::rngMutexHandle;

PlatformManager &PlatformMgr() { return PlatformManagerImpl::sInstance; }
PlatformManagerImpl &PlatformMgrImpl() { return PlatformManagerImpl::sInstance; }

CHIP_ERROR PlatformManagerImpl::_InitChipStack()
{
    ReturnErrorOnFailure(PersistedStorage::KeyValueStoreMgrImpl().Init());
    ReturnErrorOnFailure(System::Clock::InitClock_RealTime());
    if (!rngMutexHandle) rngMutexHandle = vetu_mutex_alloc(VetuMutexTypeNormal);
    uECC_set_rng(&PlatformManagerImpl::uECC_RNG_Function);
    ReturnErrorOnFailure(Internal::GenericPlatformManagerImpl_Vetu<PlatformManagerImpl>::_InitChipStack());
    LockChipStack();
    (void)SystemLayer().StartTimer(System::Clock::Seconds32(kOperationalHoursPeriodS), UpdateOperationalHours, nullptr);
    UnlockChipStack();
    return CHIP_NO_ERROR;
}

void PlatformManagerImpl::_Shutdown()
{
    ConnectivityMgrImpl()._Shutdown();
    Internal::GenericPlatformManagerImpl<PlatformManagerImpl>::_Shutdown();
}

void PlatformManagerImpl::DispatchEventToDeviceLayer(const ChipDeviceEvent *event)
{
    ConnectivityMgrImpl()._OnPlatformEvent(event);
}

CHIP_ERROR PlatformManagerImpl::HandleSystemLayerTimers() { return System::SystemLayerImpl().HandlePlatformTimer(); }

int PlatformManagerImpl::uECC_RNG_Function(uint8_t *dest, unsigned size)
{
    vetu_check(vetu_mutex_acquire(rngMutexHandle, VetuWaitForever) == VetuStatusOk);
    CHIP_ERROR err = Crypto::DRBG_get_bytes(dest, size);
    vetu_check(vetu_mutex_release(rngMutexHandle) == VetuStatusOk);
    return err == CHIP_NO_ERROR ? (int)size : 0;
}

void PlatformManagerImpl::UpdateOperationalHours(System::Layer *layer, void *context)
{
    uint32_t hours = 0;
    if (ConfigurationMgr().GetTotalOperationalHours(hours) == CHIP_NO_ERROR)
        ConfigurationMgr().StoreTotalOperationalHours(hours + 1);
    else
        ChipLogError(DeviceLayer, "Failed to get total operational hours of the Node");
    (void)SystemLayer().StartTimer(System::Clock::Seconds32(kOperationalHoursPeriodS), UpdateOperationalHours, nullptr);
}

namespace Internal {
template class GenericPlatformManagerImpl<PlatformManagerImpl>;
template class GenericPlatformManagerImpl_Vetu<PlatformManagerImpl>;
} // namespace Internal

} // namespace DeviceLayer
} // namespace chip
