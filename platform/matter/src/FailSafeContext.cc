/* The commissioning fail-safe on the system layer's timers. */
#include "app/FailSafeContext.h"

#include "app/server/Server.h"
#include "lib/support/CHIPLogging.h"
#include "platform/ConfigurationManager.h"
#include "platform/PlatformManager.h"

namespace chip {
namespace app {

// Runs an expiry timer around a commissioning and undoes the uncommitted part when it runs out.
// ArmFailSafe starts or restarts the timer, SetAddNocCommandInvoked notes the fabric, and
// DisarmFailSafe ends it without reverting. The timer callback and an arm request of zero seconds
// both lead to ForceFailSafeTimerExpiry, which disarms, reverts the pending fabric, tells the
// commissioning window manager and posts an event.
CHIP_ERROR FailSafeContext::ArmFailSafe(System::Clock::Seconds16 expiryLength)
{
    if (expiryLength.count() == 0) {
        if (mArmed) ForceFailSafeTimerExpiry();
        return CHIP_NO_ERROR;
    }
    const uint64_t now = System::SystemClock().GetMonotonicMilliseconds64().count();
    // Set on the first arm and kept by later ones, so repeated re-arming does not move the limit.
    if (!mArmed) mCumulativeDeadlineMs = now + (uint64_t)kMaxCumulativeFailSafeSeconds * 1000;
    uint64_t delay = (uint64_t)expiryLength.count() * 1000;
    if (now + delay > mCumulativeDeadlineMs) delay = mCumulativeDeadlineMs - now;
    /* Re-armed at its cumulative limit: it expires on the next pass. */
    CHIP_ERROR err = DeviceLayer::SystemLayer().StartTimer(System::Clock::Milliseconds32((uint32_t)delay),
                                                           HandleFailSafeTimerExpired, this);
    if (err != CHIP_NO_ERROR) {
        ChipLogError(AppServer, "Fail-safe not armed: 0x%" CHIP_ERROR_FORMAT, err.Format());
        // A failed re-arm leaves mArmed and the recorded fabric as they were.
        return mArmed ? err : CHIP_ERROR_INCORRECT_STATE;
    }
    if (!mArmed) {
        mArmed = true;
        (void)DeviceLayer::ConfigurationMgr().SetFailSafeArmed(true);
    }
    ChipLogProgress(AppServer, "Fail-safe armed for %lu ms", (unsigned long)delay);
    return CHIP_NO_ERROR;
}

// Must name the same callback and argument as StartTimer, since the pair identifies the timer.
void FailSafeContext::CancelTimers() { DeviceLayer::SystemLayer().CancelTimer(HandleFailSafeTimerExpired, this); }

void FailSafeContext::DisarmFailSafe()
{
    if (!mArmed) return;
    CancelTimers();
    mArmed = false;
    mAddNocInvoked = false;
    mFabricIndex = kUndefinedFabricIndex;
    (void)DeviceLayer::ConfigurationMgr().SetFailSafeArmed(false);
}

void FailSafeContext::SetAddNocCommandInvoked(FabricIndex fabricIndex)
{
    mAddNocInvoked = true;
    mFabricIndex = fabricIndex;
}

void FailSafeContext::ForceFailSafeTimerExpiry()
{
    if (!mArmed) return;
    // Disarming comes first, so mArmed is already false when the server's objects are called, and
    // a nested call returns at once.
    DisarmFailSafe();
    Server &server = Server::GetInstance();
    server.GetFabricTable().RevertPendingFabricData();
    server.GetCommissioningWindowManager().OnFailSafeTimerExpired();
    ChipLogProgress(AppServer, "Fail-safe timer expired: the commissioning's changes are reverted");
    DeviceLayer::ChipDeviceEvent event = {};
    event.Type = DeviceLayer::DeviceEventType::kFailSafeTimerExpired;
    CHIP_ERROR err = DeviceLayer::PlatformMgr().PostEvent(&event);
    if (err != CHIP_NO_ERROR)
        ChipLogError(AppServer, "Fail-safe event not posted: 0x%" CHIP_ERROR_FORMAT, err.Format());
}

void FailSafeContext::HandleFailSafeTimerExpired(System::Layer *, void *appState)
{
    ((FailSafeContext *)appState)->ForceFailSafeTimerExpiry();
}

} // namespace app
} // namespace chip
