#pragma once
/*
 * The SDK's system layer on the platform manager's single deadline: up to
 * 32 timers and scheduled work items from one fixed pool, pending timers in
 * a list sorted by wake-up time.
 */
#include "system/SystemLayer.h"
#include "system/SystemTimer.h"

namespace chip {
namespace System {

class LayerImplVetu : public Layer {
public:
    static constexpr size_t kTimerPoolSize = 32;
    /* Callbacks one pass runs at most, before the queue gets its turn. */
    static constexpr unsigned kMaxTimersPerPass = 32;

    LayerImplVetu() = default;
    ~LayerImplVetu() override;

    CHIP_ERROR Init() override;
    void Shutdown() override;
    bool IsInitialized() const override { return mLayerState == ObjectLifeCycle::Initialized; }
    CHIP_ERROR StartTimer(Clock::Timeout delay, TimerCompleteCallback onComplete, void *appState) override;
    CHIP_ERROR ExtendTimerTo(Clock::Timeout delay, TimerCompleteCallback onComplete, void *appState) override;
    bool IsTimerActive(TimerCompleteCallback onComplete, void *appState) override;
    Clock::Timeout GetRemainingTime(TimerCompleteCallback onComplete, void *appState) override;
    void CancelTimer(TimerCompleteCallback onComplete, void *appState) override;
    CHIP_ERROR ScheduleWork(TimerCompleteCallback onComplete, void *appState) override;

    CHIP_ERROR StartPlatformTimer(Clock::Timeout delay);
    CHIP_ERROR HandlePlatformTimer();

    /* Nodes in use, for the timers and the work not yet run. */
    size_t NodesInUse() const { return mTimerPool.Allocated(); }

private:
    TimerPool<kTimerPoolSize> mTimerPool;
    TimerList mTimerList;
    bool mHandlingTimerComplete = false;
    ObjectLifeCycle mLayerState = ObjectLifeCycle::Uninitialized;
    /* During a pass: its due timers not yet run, which a callback may still
     * cancel. */
    TimerList *mExpiredTimers = nullptr;
};

LayerImplVetu &SystemLayerImpl();

} // namespace System
} // namespace chip
