#pragma once
/*
 * The generic platform manager on the core runtime; included by
 * PlatformManagerImpl's source, which instantiates it.
 *
 * The event loop holds the stack lock except while it waits on the queue,
 * so every event and every timer callback runs on the loop's thread with
 * the lock held. The deadline is the kernel's time-out record: the base is
 * taken when the timer is armed and the check shrinks the remaining ticks.
 */
#include <string.h>

#include "GenericPlatformManagerImplVetu.h"
#include "core/check.h"
#include "lib/support/CHIPLogging.h"
#include "platform/internal/GenericPlatformManagerImpl.ipp"

namespace chip {
namespace DeviceLayer {
namespace Internal {

template <class ImplClass> CHIP_ERROR GenericPlatformManagerImpl_Vetu<ImplClass>::_InitChipStack()
{
    vTaskSetTimeOutState(&mNextTimerBaseTime);
    mNextTimerDurationTicks = 0;
    mChipTimerActive = false;
    mEventLoopTask = vetu_thread_get_current();
    if (!mChipStackLock) mChipStackLock = vetu_mutex_alloc(VetuMutexTypeNormal);
    if (!mChipEventQueue)
        mChipEventQueue = vetu_message_queue_alloc(kEventQueueLength, sizeof(ChipDeviceEvent));
    else
        vetu_message_queue_reset(mChipEventQueue);
    mShouldRunEventLoop.store(false);
    return GenericPlatformManagerImpl<ImplClass>::_InitChipStack();
}

template <class ImplClass> void GenericPlatformManagerImpl_Vetu<ImplClass>::_LockChipStack()
{
    /* The lock is not recursive: its holder taking it again would wait for
     * itself for ever. That is a broken contract, stopped here. */
    vetu_check(mChipStackLock);
    vetu_check(vetu_mutex_get_owner(mChipStackLock) != vetu_thread_get_current_id());
    vetu_check(vetu_mutex_acquire(mChipStackLock, VetuWaitForever) == VetuStatusOk);
}

template <class ImplClass> void GenericPlatformManagerImpl_Vetu<ImplClass>::_UnlockChipStack()
{
    vetu_check(mChipStackLock);
    vetu_check(vetu_mutex_release(mChipStackLock) == VetuStatusOk);
}

template <class ImplClass> bool GenericPlatformManagerImpl_Vetu<ImplClass>::_IsChipStackLockedByCurrentThread() const
{
    if (!mEventLoopTask || !mChipStackLock) return true;
    return vetu_mutex_get_owner(mChipStackLock) == vetu_thread_get_current_id();
}

template <class ImplClass> uint32_t GenericPlatformManagerImpl_Vetu<ImplClass>::QueuedEventCount() const
{
    return mChipEventQueue ? vetu_message_queue_get_count(mChipEventQueue) : 0;
}

template <class ImplClass>
CHIP_ERROR GenericPlatformManagerImpl_Vetu<ImplClass>::_PostEvent(const ChipDeviceEvent *event)
{
    if (!mChipEventQueue) return CHIP_ERROR_INTERNAL;
    VetuStatus status = vetu_message_queue_put(mChipEventQueue, event, 1);
    if (status != VetuStatusOk) {
        ChipLogError(DeviceLayer, "Failed to post event to CHIP Platform event queue");
        return ChipError::FromPlatform(status);
    }
    return CHIP_NO_ERROR;
}

template <class ImplClass>
CHIP_ERROR GenericPlatformManagerImpl_Vetu<ImplClass>::_PostBackgroundEvent(const ChipDeviceEvent *event)
{
    return _PostEvent(event);
}

template <class ImplClass>
CHIP_ERROR GenericPlatformManagerImpl_Vetu<ImplClass>::PostWork(AsyncWorkFunct workFunct, intptr_t arg, bool background)
{
    ChipDeviceEvent event;
    memset(&event, 0, sizeof(event));
    event.Type = DeviceEventType::kCallWorkFunct;
    event.CallWorkFunct.WorkFunct = workFunct;
    event.CallWorkFunct.Arg = arg;
    CHIP_ERROR err = background ? _PostBackgroundEvent(&event) : _PostEvent(&event);
    if (err != CHIP_NO_ERROR) {
        if (background)
            ChipLogError(DeviceLayer, "Failed to schedule background work: %" CHIP_ERROR_FORMAT, err.Format());
        else
            ChipLogError(DeviceLayer, "Failed to schedule work: %" CHIP_ERROR_FORMAT, err.Format());
    }
    return err;
}

template <class ImplClass>
CHIP_ERROR GenericPlatformManagerImpl_Vetu<ImplClass>::_ScheduleWork(AsyncWorkFunct workFunct, intptr_t arg)
{
    return PostWork(workFunct, arg, false);
}

template <class ImplClass>
CHIP_ERROR GenericPlatformManagerImpl_Vetu<ImplClass>::_ScheduleBackgroundWork(AsyncWorkFunct workFunct, intptr_t arg)
{
    return PostWork(workFunct, arg, true);
}

template <class ImplClass> void GenericPlatformManagerImpl_Vetu<ImplClass>::_RunEventLoop()
{
    _LockChipStack();
    bool expected = false;
    if (!mShouldRunEventLoop.compare_exchange_strong(expected, true)) {
        ChipLogError(DeviceLayer, "Error trying to run the event loop while it is already running");
        _UnlockChipStack();
        return;
    }
    while (mShouldRunEventLoop.load()) {
        VetuWait wait = VetuWaitForever;
        if (mChipTimerActive) {
            if (xTaskCheckForTimeOut(&mNextTimerBaseTime, &mNextTimerDurationTicks) != pdFALSE) {
                mChipTimerActive = false;
                CHIP_ERROR err = Impl()->HandleSystemLayerTimers();
                if (err != CHIP_NO_ERROR)
                    ChipLogError(DeviceLayer, "Error handling CHIP timers: %" CHIP_ERROR_FORMAT, err.Format());
                wait = 0;
            } else
                wait = mNextTimerDurationTicks;
        }
        _UnlockChipStack();
        ChipDeviceEvent event;
        VetuStatus status = vetu_message_queue_get(mChipEventQueue, &event, wait);
        _LockChipStack();
        while (status == VetuStatusOk) {
            Impl()->_DispatchEvent(&event);
            status = vetu_message_queue_get(mChipEventQueue, &event, 0);
        }
    }
    _UnlockChipStack();
}

template <class ImplClass>
CHIP_ERROR GenericPlatformManagerImpl_Vetu<ImplClass>::_StartChipTimer(System::Clock::Timeout duration)
{
    mChipTimerActive = true;
    vTaskSetTimeOutState(&mNextTimerBaseTime);
    /* One tick per millisecond. The kernel reads the all-ones count as "no
     * limit", so the longest delay is one tick shorter. */
    uint32_t ticks = duration.count();
    mNextTimerDurationTicks = ticks == portMAX_DELAY ? portMAX_DELAY - 1 : ticks;
    if (vetu_thread_get_current() != mEventLoopTask) {
        ChipDeviceEvent event;
        memset(&event, 0, sizeof(event));
        event.Type = DeviceEventType::kNoOp;
        return _PostEvent(&event);
    }
    return CHIP_NO_ERROR;
}

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
