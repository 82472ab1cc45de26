#pragma once
/*
 * The commissioning window: while it is open the device advertises itself
 * as commissionable and accepts a passcode session. It closes when its time
 * runs out, when commissioning completes, or when asked.
 */
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "system/SystemClock.h"

namespace chip {

class Server;

enum class CommissioningWindowAdvertisement : uint8_t {
    kAllSupported = 0,
    kDnssdOnly = 1,
};

class CommissioningWindowManager {
public:
    static constexpr System::Clock::Seconds32 MaxCommissioningTimeout() { return System::Clock::Seconds32(900); }
    static constexpr System::Clock::Seconds32 MinCommissioningTimeout() { return System::Clock::Seconds32(180); }

    CHIP_ERROR Init(Server *server);
    void Shutdown();

    /* A timeout outside [MinCommissioningTimeout, MaxCommissioningTimeout]
     * is 0x2F. Opening an open window restarts its time. */
    CHIP_ERROR OpenBasicCommissioningWindow(
        System::Clock::Seconds32 commissioningTimeout = MaxCommissioningTimeout(),
        CommissioningWindowAdvertisement advertisementMode = CommissioningWindowAdvertisement::kAllSupported);
    void CloseCommissioningWindow();
    bool IsCommissioningWindowOpen() const { return mWindowOpen; }
    CommissioningWindowAdvertisement GetAdvertisementMode() const { return mAdvertisementMode; }
    System::Clock::Seconds32 GetCommissioningTimeout() const { return mTimeout; }

private:
    Server *mServer = nullptr;
    bool mWindowOpen = false;
    CommissioningWindowAdvertisement mAdvertisementMode = CommissioningWindowAdvertisement::kAllSupported;
    System::Clock::Seconds32 mTimeout {0};
};

} // namespace chip
