#pragma once
/*
 * The device layer's platform manager: the SDK calls PlatformMgr(), whose
 * operations forward to the platform's PlatformManagerImpl (the
 * underscore-prefixed operations of its templates).
 */
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "platform/CHIPDeviceEvent.h"
#include "system/SystemClock.h"

namespace chip {
namespace System {
class Layer;
}
namespace DeviceLayer {

class PlatformManagerImpl;

class PlatformManagerDelegate {
public:
    virtual ~PlatformManagerDelegate() = default;
    virtual void OnStartup(uint32_t softwareVersion) { }
    virtual void OnShutdown() { }
};

typedef void (*EventHandlerFunct)(const ChipDeviceEvent *event, intptr_t arg);

class PlatformManager {
public:
    /* mInitialized is set on success. */
    CHIP_ERROR InitChipStack();
    CHIP_ERROR AddEventHandler(EventHandlerFunct handler, intptr_t arg = 0);
    void RemoveEventHandler(EventHandlerFunct handler, intptr_t arg = 0);
    void SetDelegate(PlatformManagerDelegate *delegate) { mDelegate = delegate; }
    PlatformManagerDelegate *GetDelegate() const { return mDelegate; }
    CHIP_ERROR ScheduleWork(AsyncWorkFunct workFunct, intptr_t arg = 0);
    CHIP_ERROR ScheduleBackgroundWork(AsyncWorkFunct workFunct, intptr_t arg = 0);
    void RunEventLoop();
    /* Clears mInitialized. */
    void Shutdown();
    void LockChipStack();
    void UnlockChipStack();
    bool IsChipStackLockedByCurrentThread() const;
    CHIP_ERROR PostEvent(const ChipDeviceEvent *event);
    /* Posts, or logs and stops the system. */
    void PostEventOrDie(const ChipDeviceEvent *event);
    CHIP_ERROR PostBackgroundEvent(const ChipDeviceEvent *event);
    void DispatchEvent(const ChipDeviceEvent *event);
    CHIP_ERROR StartChipTimer(System::Clock::Timeout duration);
    void HandleServerStarted();
    void HandleServerShuttingDown();
    bool IsInitialized() const { return mInitialized; }

protected:
    PlatformManager() = default;
    bool mInitialized = false;
    PlatformManagerDelegate *mDelegate = nullptr;

private:
    PlatformManagerImpl *Impl();
    const PlatformManagerImpl *Impl() const;
};

PlatformManager &PlatformMgr();
PlatformManagerImpl &PlatformMgrImpl();

/* The platform's system layer (timers and work on the Matter thread). */
System::Layer &SystemLayer();

namespace Internal {
/* The SDK's entropy set-up (the platform's random source). */
CHIP_ERROR InitEntropy();
} // namespace Internal

/* The lock check of code that must run on the Matter thread or under the
 * stack lock: logs "Chip stack locking error at '%s:%d'. Code is
 * unsafe/racy" and stops the system otherwise. */
void AssertChipStackLockedByCurrentThread(const char *file, int line);

} // namespace DeviceLayer
} // namespace chip

#define assertChipStackLockedByCurrentThread()                                                                         \
    chip::DeviceLayer::AssertChipStackLockedByCurrentThread(__FILE_NAME__, __LINE__)
