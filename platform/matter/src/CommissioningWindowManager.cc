/* The commissioning window: its state, its time on the system layer's
 * timers, and the passcode session it admits. */
#include "app/server/CommissioningWindowManager.h"

#include "lib/support/CHIPLogging.h"
#include "platform/PlatformManager.h"

namespace chip {

CHIP_ERROR CommissioningWindowManager::Init(Server *server)
{
    mServer = server;
    mWindowOpen = false;
    mFailedCommissioningAttempts = 0;
    mPairingSession.Clear();
    return CHIP_NO_ERROR;
}

void CommissioningWindowManager::Shutdown()
{
    CloseCommissioningWindow();
    mPairingSession.Clear();
    mServer = nullptr;
}

CHIP_ERROR CommissioningWindowManager::OpenBasicCommissioningWindow(System::Clock::Seconds32 commissioningTimeout,
                                                                    CommissioningWindowAdvertisement advertisementMode)
{
    if (mServer == nullptr) return CHIP_ERROR_INCORRECT_STATE;
    if (commissioningTimeout < MinCommissioningTimeout() || commissioningTimeout > MaxCommissioningTimeout())
        return CHIP_ERROR_INVALID_ARGUMENT;
    /* The timer first: a window that could not time out would stay open. */
    ReturnErrorOnFailure(
        DeviceLayer::SystemLayer().StartTimer(commissioningTimeout, HandleCommissioningWindowTimeout, this));
    mTimeout = commissioningTimeout;
    mAdvertisementMode = advertisementMode;
    if (!mWindowOpen) mFailedCommissioningAttempts = 0;
    mWindowOpen = true;
    ChipLogProgress(AppServer, "Commissioning window opened for %lu s", (unsigned long)commissioningTimeout.count());
    return CHIP_NO_ERROR;
}

void CommissioningWindowManager::CloseCommissioningWindow()
{
    if (!mWindowOpen) return;
    DeviceLayer::SystemLayer().CancelTimer(HandleCommissioningWindowTimeout, this);
    mWindowOpen = false;
    /* A handshake under way ends with the window; an established session
     * lives on under its fail-safe. */
    if (mPairingSession.IsInProgress()) mPairingSession.Clear();
    ChipLogProgress(AppServer, "Commissioning window closed");
}

void CommissioningWindowManager::HandleCommissioningWindowTimeout(System::Layer *, void *appState)
{
    CommissioningWindowManager *self = (CommissioningWindowManager *)appState;
    ChipLogProgress(AppServer, "Commissioning window timed out after %lu s", (unsigned long)self->mTimeout.count());
    self->CloseCommissioningWindow();
}

CHIP_ERROR CommissioningWindowManager::CountFailedAttempt(CHIP_ERROR err)
{
    if (mFailedCommissioningAttempts < kMaxFailedCommissioningAttempts) mFailedCommissioningAttempts++;
    ChipLogError(AppServer, "PASE failed (attempt %u of %u): 0x%" CHIP_ERROR_FORMAT,
                 (unsigned)mFailedCommissioningAttempts, (unsigned)kMaxFailedCommissioningAttempts, err.Format());
    if (mFailedCommissioningAttempts >= kMaxFailedCommissioningAttempts) {
        ChipLogError(AppServer, "Too many failed passcode attempts");
        CloseCommissioningWindow();
    }
    return err;
}

CHIP_ERROR
CommissioningWindowManager::HandlePBKDFParamRequest(const uint8_t (&initiatorRandom)[PASESession::kRandomLength],
                                                    PASESession::PBKDFParams &out)
{
    if (!mWindowOpen || mPairingSession.IsEstablished()) return CHIP_ERROR_INCORRECT_STATE;
    return mPairingSession.HandlePBKDFParamRequest(initiatorRandom, out);
}

CHIP_ERROR CommissioningWindowManager::HandlePake1(const uint8_t *pA, size_t pALength,
                                                   uint8_t (&pB)[PASESession::kShareLength],
                                                   uint8_t (&cB)[PASESession::kConfirmationLength])
{
    if (!mWindowOpen || !mPairingSession.IsInProgress()) return CHIP_ERROR_INCORRECT_STATE;
    CHIP_ERROR err = mPairingSession.HandlePake1(pA, pALength, pB, cB);
    return err == CHIP_NO_ERROR || err == CHIP_ERROR_INCORRECT_STATE ? err : CountFailedAttempt(err);
}

CHIP_ERROR CommissioningWindowManager::HandlePake3(const uint8_t *cA, size_t cALength)
{
    if (!mWindowOpen || !mPairingSession.IsInProgress()) return CHIP_ERROR_INCORRECT_STATE;
    CHIP_ERROR err = mPairingSession.HandlePake3(cA, cALength);
    if (err == CHIP_ERROR_INCORRECT_STATE) return err;
    if (err != CHIP_NO_ERROR) return CountFailedAttempt(err);
    ChipLogProgress(AppServer, "PASE session established");
    DeviceLayer::ChipDeviceEvent event = {};
    event.Type = DeviceLayer::DeviceEventType::kSecureSessionEstablished;
    event.SecureSessionEstablished.SessionType = 1; /* PASE */
    CHIP_ERROR posted = DeviceLayer::PlatformMgr().PostEvent(&event);
    if (posted != CHIP_NO_ERROR)
        ChipLogError(AppServer, "Session event not posted: 0x%" CHIP_ERROR_FORMAT, posted.Format());
    return CHIP_NO_ERROR;
}

void CommissioningWindowManager::OnFailSafeTimerExpired() { mPairingSession.Clear(); }

void CommissioningWindowManager::OnCommissioningComplete()
{
    mPairingSession.Clear();
    CloseCommissioningWindow();
}

} // namespace chip
