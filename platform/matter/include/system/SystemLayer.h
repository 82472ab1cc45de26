#pragma once
/*
 * The SDK's system layer: timers identified by (callback, state) and work
 * run as soon as possible. The platform implements it; the SDK reaches the
 * one instance through DeviceLayer::SystemLayer().
 */
#include "lib/core/CHIPError.h"
#include "system/LambdaBridge.h"
#include "system/SystemClock.h"

namespace chip {
namespace System {

class Layer;
typedef void (*TimerCompleteCallback)(Layer *layer, void *appState);

/* An object's life, as the SDK's layers track it. */
enum class ObjectLifeCycle : uint8_t {
    Uninitialized = 0,
    Initializing = 1,
    Initialized = 2,
    ShuttingDown = 3,
    Shutdown = 4,
    Destroyed = 5,
};

class Layer {
public:
    Layer() = default;
    virtual ~Layer() = default;
    virtual CHIP_ERROR Init() = 0;
    virtual void Shutdown() = 0;
    virtual bool IsInitialized() const = 0;
    virtual CHIP_ERROR StartTimer(Clock::Timeout delay, TimerCompleteCallback onComplete, void *appState) = 0;
    virtual CHIP_ERROR ExtendTimerTo(Clock::Timeout delay, TimerCompleteCallback onComplete, void *appState) = 0;
    virtual bool IsTimerActive(TimerCompleteCallback onComplete, void *appState) = 0;
    virtual Clock::Timeout GetRemainingTime(TimerCompleteCallback onComplete, void *appState) = 0;
    virtual void CancelTimer(TimerCompleteCallback onComplete, void *appState) = 0;
    virtual CHIP_ERROR ScheduleWork(TimerCompleteCallback onComplete, void *appState) = 0;

    /* A callable on the event loop, as soon as possible. */
    template <typename Lambda> CHIP_ERROR ScheduleLambda(const Lambda &lambda);

    Layer(const Layer &) = delete;
    Layer &operator=(const Layer &) = delete;
};

/* What the system layer asks of the platform's event loop. */
class PlatformEventing {
public:
    static CHIP_ERROR ScheduleLambdaBridge(Layer &layer, LambdaBridge &&bridge);
    static CHIP_ERROR StartTimer(Layer &layer, Clock::Timeout delay);
};

template <typename Lambda> CHIP_ERROR Layer::ScheduleLambda(const Lambda &lambda)
{
    LambdaBridge bridge;
    bridge.Initialize(lambda);
    return PlatformEventing::ScheduleLambdaBridge(*this, static_cast<LambdaBridge &&>(bridge));
}

} // namespace System
} // namespace chip
