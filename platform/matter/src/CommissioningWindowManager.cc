/* The commissioning window: its state and its time. */
#include "app/server/CommissioningWindowManager.h"

#include "lib/support/CHIPLogging.h"

namespace chip {

CHIP_ERROR CommissioningWindowManager::Init(Server *server)
{
    mServer = server;
    mWindowOpen = false;
    return CHIP_NO_ERROR;
}

void CommissioningWindowManager::Shutdown()
{
    CloseCommissioningWindow();
    mServer = nullptr;
}

CHIP_ERROR CommissioningWindowManager::OpenBasicCommissioningWindow(System::Clock::Seconds32 commissioningTimeout,
                                                                    CommissioningWindowAdvertisement advertisementMode)
{
    if (mServer == nullptr) return CHIP_ERROR_INCORRECT_STATE;
    if (commissioningTimeout < MinCommissioningTimeout() || commissioningTimeout > MaxCommissioningTimeout())
        return CHIP_ERROR_INVALID_ARGUMENT;
    mTimeout = commissioningTimeout;
    mAdvertisementMode = advertisementMode;
    mWindowOpen = true;
    ChipLogProgress(AppServer, "Commissioning window opened for %lu s", (unsigned long)commissioningTimeout.count());
    return CHIP_NO_ERROR;
}

void CommissioningWindowManager::CloseCommissioningWindow()
{
    if (!mWindowOpen) return;
    mWindowOpen = false;
    ChipLogProgress(AppServer, "Commissioning window closed");
}

} // namespace chip
