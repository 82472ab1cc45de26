#pragma once
/*
 * The commissioning fail-safe: armed by the commissioner for a number of
 * seconds, it guards what a commissioning adds until the commissioning
 * completes. Should it run out first, the pending fabric is forgotten, the
 * passcode session ends and kFailSafeTimerExpired is posted. Re-arming
 * extends it, never past kMaxCumulativeFailSafeSeconds after it was first
 * armed. Runs on the Matter thread (or with the stack lock held).
 */
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/core/DataModelTypes.h"
#include "system/SystemClock.h"
#include "system/SystemLayer.h"

namespace chip {
namespace app {

class FailSafeContext {
public:
    static constexpr uint16_t kMaxCumulativeFailSafeSeconds = 900;

    /* 0 seconds expires an armed fail-safe at once (and does nothing to a
     * disarmed one). 0x03 when the timer cannot be started. */
    CHIP_ERROR ArmFailSafe(System::Clock::Seconds16 expiryLength);
    /* Disarms without the expiry's clean-up (the commissioning completed,
     * or the stack stops). */
    void DisarmFailSafe();
    /* The expiry's clean-up and event, now. */
    void ForceFailSafeTimerExpiry();
    bool IsFailSafeArmed() const { return mArmed; }

    /* The fabric added under this fail-safe (one per arming). */
    bool AddNocCommandHasBeenInvoked() const { return mAddNocInvoked; }
    FabricIndex GetFabricIndex() const { return mFabricIndex; }
    void SetAddNocCommandInvoked(FabricIndex fabricIndex);

private:
    static void HandleFailSafeTimerExpired(System::Layer *layer, void *appState);
    void CancelTimers();

    bool mArmed = false;
    bool mAddNocInvoked = false;
    FabricIndex mFabricIndex = kUndefinedFabricIndex;
    /* When the cumulative limit ends the fail-safe, in monotonic ms. */
    uint64_t mCumulativeDeadlineMs = 0;
};

} // namespace app
} // namespace chip
