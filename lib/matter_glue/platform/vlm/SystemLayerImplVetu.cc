/*
 * Timers on the Matter thread. The lock assertion guards every timer
 * operation. A pass over due timers takes its cut-off once and takes the
 * due timers (at most 32) out of the list before it runs them, so timers a
 * callback starts, even with delay 0 (due before the cut-off), wait for a
 * later pass, while a callback may still cancel one of the pass's timers
 * that has not run yet. The deadline is re-armed once at the pass's end.
 */
#include "SystemLayerImplVetu.h"

#include <new>
#include <stdlib.h>

#include "lib/support/CodeUtils.h"
#include "platform/PlatformManager.h"

namespace chip {
namespace System {

/* Never destroyed: pending timers outlive every user. */
LayerImplVetu &SystemLayerImpl()
{
    alignas(LayerImplVetu) static uint8_t sStorage[sizeof(LayerImplVetu)];
    static LayerImplVetu *sLayer = new (sStorage) LayerImplVetu();
    return *sLayer;
}

} // namespace System

namespace DeviceLayer {
System::Layer &SystemLayer() { return System::SystemLayerImpl(); }
} // namespace DeviceLayer

namespace System {

LayerImplVetu::~LayerImplVetu()
{
    VerifyOrDie(mLayerState == ObjectLifeCycle::Uninitialized || mLayerState == ObjectLifeCycle::Shutdown);
    VerifyOrDie(mTimerPool.Allocated() == 0);
    mLayerState = ObjectLifeCycle::Destroyed;
}

CHIP_ERROR LayerImplVetu::Init()
{
    if (mLayerState != ObjectLifeCycle::Uninitialized) return CHIP_ERROR_INCORRECT_STATE;
    mLayerState = ObjectLifeCycle::Initializing;
    RegisterLwIPErrorFormatter();
    mLayerState = ObjectLifeCycle::Initialized;
    return CHIP_NO_ERROR;
}

void LayerImplVetu::Shutdown()
{
    if (mLayerState == ObjectLifeCycle::Initialized) mLayerState = ObjectLifeCycle::Uninitialized;
}

CHIP_ERROR LayerImplVetu::StartTimer(Clock::Timeout delay, TimerCompleteCallback onComplete, void *appState)
{
    assertChipStackLockedByCurrentThread();
    if (!IsInitialized()) return CHIP_ERROR_INCORRECT_STATE;
    CancelTimer(onComplete, appState);
    Clock::Timestamp awaken = SystemClock().GetMonotonicTimestamp() + delay;
    TimerList::Node *node = mTimerPool.Create(*this, awaken, onComplete, appState);
    if (!node) return CHIP_ERROR_NO_MEMORY;
    if (mTimerList.Add(node) == node && !mHandlingTimerComplete) (void)StartPlatformTimer(delay);
    return CHIP_NO_ERROR;
}

CHIP_ERROR LayerImplVetu::ExtendTimerTo(Clock::Timeout delay, TimerCompleteCallback onComplete, void *appState)
{
    assertChipStackLockedByCurrentThread();
    if (delay == Clock::kZero) return CHIP_ERROR_INVALID_ARGUMENT;
    if (mTimerList.GetRemainingTime(onComplete, appState) < delay) return StartTimer(delay, onComplete, appState);
    return CHIP_NO_ERROR;
}

bool LayerImplVetu::IsTimerActive(TimerCompleteCallback onComplete, void *appState)
{
    return GetRemainingTime(onComplete, appState) > Clock::kZero;
}

Clock::Timeout LayerImplVetu::GetRemainingTime(TimerCompleteCallback onComplete, void *appState)
{
    return mTimerList.GetRemainingTime(onComplete, appState);
}

void LayerImplVetu::CancelTimer(TimerCompleteCallback onComplete, void *appState)
{
    assertChipStackLockedByCurrentThread();
    if (!IsInitialized()) return;
    TimerList::Node *node = mTimerList.Remove(onComplete, appState);
    if (!node && mExpiredTimers) node = mExpiredTimers->Remove(onComplete, appState);
    if (node) mTimerPool.Release(node);
}

CHIP_ERROR LayerImplVetu::ScheduleWork(TimerCompleteCallback onComplete, void *appState)
{
    assertChipStackLockedByCurrentThread();
    if (!IsInitialized()) return CHIP_ERROR_INCORRECT_STATE;
    TimerList::Node *node = mTimerPool.Create(*this, SystemClock().GetMonotonicTimestamp(), onComplete, appState);
    if (!node) return CHIP_ERROR_NO_MEMORY;
    struct Run {
        LayerImplVetu *layer;
        TimerList::Node *node;
        void operator()() const { layer->mTimerPool.Invoke(node); }
    };
    CHIP_ERROR err = ScheduleLambda(Run {this, node});
    if (err != CHIP_NO_ERROR) mTimerPool.Release(node);
    return err;
}

CHIP_ERROR LayerImplVetu::StartPlatformTimer(Clock::Timeout delay)
{
    if (!IsInitialized()) return CHIP_ERROR_INCORRECT_STATE;
    return PlatformEventing::StartTimer(*this, delay);
}

CHIP_ERROR LayerImplVetu::HandlePlatformTimer()
{
    if (!IsInitialized()) return CHIP_ERROR_INCORRECT_STATE;
    /* The pass's timers are taken out first: those its callbacks start,
     * even with delay 0, wait for a later pass. */
    Clock::Timestamp cutoff = SystemClock().GetMonotonicTimestamp() + Clock::Milliseconds64(1);
    TimerList expired = mTimerList.ExtractEarlier(cutoff, kMaxTimersPerPass);
    mExpiredTimers = &expired;
    while (TimerList::Node *node = expired.PopEarliest()) {
        mHandlingTimerComplete = true;
        mTimerPool.Invoke(node);
        mHandlingTimerComplete = false;
    }
    mExpiredTimers = nullptr;
    if (!mTimerList.Empty()) {
        Clock::Timestamp now = SystemClock().GetMonotonicTimestamp();
        Clock::Timestamp awaken = mTimerList.Earliest()->AwakenTime();
        uint64_t delay = awaken > now ? (awaken - now).count() : 0;
        (void)StartPlatformTimer(Clock::Timeout(delay > UINT32_MAX ? UINT32_MAX : (uint32_t)delay));
    }
    return CHIP_NO_ERROR;
}

} // namespace System
} // namespace chip
