#pragma once
/*
 * The commissioning window: while it is open the device advertises itself
 * as commissionable and accepts a passcode session. It closes when its time
 * runs out, when commissioning completes, after too many failed passcode
 * attempts, or when asked. Runs on the Matter thread (or with the stack
 * lock held).
 */
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "protocols/secure_channel/PASESession.h"
#include "system/SystemClock.h"
#include "system/SystemLayer.h"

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

    /* The passcode session's steps (PASESession). A parameter request is
     * answered only while the window is open and no passcode session is
     * established (0x03 otherwise); the later steps only while the window
     * is open. A failed attempt (a bad share or a wrong confirmation)
     * counts; the window closes at the kMaxFailedCommissioningAttempts-th
     * since it opened. A session established posts
     * kSecureSessionEstablished (PASE). */
    static constexpr uint8_t kMaxFailedCommissioningAttempts = 20;
    CHIP_ERROR HandlePBKDFParamRequest(const uint8_t (&initiatorRandom)[PASESession::kRandomLength],
                                       PASESession::PBKDFParams &out);
    CHIP_ERROR HandlePake1(const uint8_t *pA, size_t pALength, uint8_t (&pB)[PASESession::kShareLength],
                           uint8_t (&cB)[PASESession::kConfirmationLength]);
    CHIP_ERROR HandlePake3(const uint8_t *cA, size_t cALength);
    bool IsPASESessionEstablished() const { return mPairingSession.IsEstablished(); }
    uint8_t GetFailedCommissioningAttempts() const { return mFailedCommissioningAttempts; }

    /* From the fail-safe: the passcode session ends (a new one may start
     * while the window is open). */
    void OnFailSafeTimerExpired();
    /* From the commissioning's completion: the session ends, the window
     * closes. */
    void OnCommissioningComplete();

private:
    static void HandleCommissioningWindowTimeout(System::Layer *layer, void *appState);
    CHIP_ERROR CountFailedAttempt(CHIP_ERROR err);

    PASESession mPairingSession;
    uint8_t mFailedCommissioningAttempts = 0;
    Server *mServer = nullptr;
    bool mWindowOpen = false;
    CommissioningWindowAdvertisement mAdvertisementMode = CommissioningWindowAdvertisement::kAllSupported;
    System::Clock::Seconds32 mTimeout {0};
};

} // namespace chip
