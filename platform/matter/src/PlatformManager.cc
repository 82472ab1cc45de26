/* The SDK's forwarders to the platform's implementation class. */
#include "platform/PlatformManager.h"
#include "PlatformManagerImpl.h"

namespace chip {
namespace DeviceLayer {

// Passes the SDK's stack, event, lock and timer calls to the platform's class through Impl(), a
// static downcast that requires the object to be a PlatformManagerImpl. The one piece of state
// handled here is mInitialized, which InitChipStack and Shutdown maintain; the rest is the
// underscore methods' work.
PlatformManagerImpl *PlatformManager::Impl() { return static_cast<PlatformManagerImpl *>(this); }
const PlatformManagerImpl *PlatformManager::Impl() const { return static_cast<const PlatformManagerImpl *>(this); }

CHIP_ERROR PlatformManager::InitChipStack()
{
    CHIP_ERROR err = Impl()->_InitChipStack();
    // Follows the latest attempt, so a failed init leaves it false.
    mInitialized = err == CHIP_NO_ERROR;
    return err;
}
CHIP_ERROR PlatformManager::AddEventHandler(EventHandlerFunct handler, intptr_t arg)
{
    return Impl()->_AddEventHandler(handler, arg);
}
void PlatformManager::RemoveEventHandler(EventHandlerFunct handler, intptr_t arg)
{
    Impl()->_RemoveEventHandler(handler, arg);
}
CHIP_ERROR PlatformManager::ScheduleWork(AsyncWorkFunct workFunct, intptr_t arg)
{
    return Impl()->_ScheduleWork(workFunct, arg);
}
CHIP_ERROR PlatformManager::ScheduleBackgroundWork(AsyncWorkFunct workFunct, intptr_t arg)
{
    return Impl()->_ScheduleBackgroundWork(workFunct, arg);
}
void PlatformManager::RunEventLoop() { Impl()->_RunEventLoop(); }
void PlatformManager::Shutdown()
{
    // The flag is cleared after the platform's shutdown returns, so code run inside it still sees
    // the stack as initialized.
    Impl()->_Shutdown();
    mInitialized = false;
}
void PlatformManager::LockChipStack() { Impl()->_LockChipStack(); }
void PlatformManager::UnlockChipStack() { Impl()->_UnlockChipStack(); }
bool PlatformManager::IsChipStackLockedByCurrentThread() const { return Impl()->_IsChipStackLockedByCurrentThread(); }
// Callers such as the fail-safe pass the address of a local event, so _PostEvent must copy it
// before returning.
CHIP_ERROR PlatformManager::PostEvent(const ChipDeviceEvent *event) { return Impl()->_PostEvent(event); }
CHIP_ERROR PlatformManager::PostBackgroundEvent(const ChipDeviceEvent *event)
{
    return Impl()->_PostBackgroundEvent(event);
}
void PlatformManager::DispatchEvent(const ChipDeviceEvent *event) { Impl()->_DispatchEvent(event); }
CHIP_ERROR PlatformManager::StartChipTimer(System::Clock::Timeout duration)
{
    return Impl()->_StartChipTimer(duration);
}
void PlatformManager::HandleServerStarted() { Impl()->_HandleServerStarted(); }
void PlatformManager::HandleServerShuttingDown() { Impl()->_HandleServerShuttingDown(); }

} // namespace DeviceLayer
} // namespace chip
