#pragma once
/*
 * The platform manager on the core runtime: the Matter event queue, the
 * stack lock and the single timer deadline through which the system
 * layer's timers are driven, and the event loop that waits on both.
 */
#include <atomic>
#include <stdint.h>

#include "FreeRTOS.h"
#include "core/message_queue.h"
#include "core/mutex.h"
#include "core/thread.h"
#include "platform/internal/GenericPlatformManagerImpl.h"
#include "system/SystemClock.h"
#include "task.h"

namespace chip {
namespace DeviceLayer {
namespace Internal {

template <class ImplClass> class GenericPlatformManagerImpl_Vetu : public GenericPlatformManagerImpl<ImplClass> {
public:
    static constexpr uint32_t kEventQueueLength = 64;

    CHIP_ERROR _InitChipStack();
    void _LockChipStack();
    void _UnlockChipStack();
    CHIP_ERROR _PostEvent(const ChipDeviceEvent *event);
    CHIP_ERROR _PostBackgroundEvent(const ChipDeviceEvent *event);
    CHIP_ERROR _ScheduleWork(AsyncWorkFunct workFunct, intptr_t arg);
    CHIP_ERROR _ScheduleBackgroundWork(AsyncWorkFunct workFunct, intptr_t arg);
    void _RunEventLoop();
    CHIP_ERROR _StartChipTimer(System::Clock::Timeout duration);
    bool _IsChipStackLockedByCurrentThread() const;
    /* Events waiting in the queue. */
    uint32_t QueuedEventCount() const;

protected:
    TimeOut_t mNextTimerBaseTime;
    TickType_t mNextTimerDurationTicks;
    bool mChipTimerActive;
    VetuThread *mEventLoopTask;
    VetuMutex *mChipStackLock;
    VetuMessageQueue *mChipEventQueue;
    std::atomic<bool> mShouldRunEventLoop;

private:
    ImplClass *Impl() { return static_cast<ImplClass *>(this); }
    CHIP_ERROR PostWork(AsyncWorkFunct workFunct, intptr_t arg, bool background);
};

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
