#pragma once
/*
 * Test entry points into the server's commissioning side, for tests and
 * the simulated commissioner only. Each may be called from any firmware
 * thread: the work runs on the Matter thread (posted, and waited for), or
 * at once when the caller already holds the stack lock. The stack must be
 * up; the server need not have been started by the caller. Every call on a
 * stack that is not initialised returns 0x03, false or 0 without effect.
 */
#include <stddef.h>
#include <stdint.h>

#include "credentials/FabricTable.h"
#include "lib/core/CHIPError.h"
#include "protocols/secure_channel/PASESession.h"

namespace chip {
namespace Testing {

/* Starts the server with the stack's own storage unless it is running
 * (the commissionable data provider must be installed by the caller).
 * StopServer stops it. */
CHIP_ERROR StartServer();
void StopServer();

/* ---- the commissioning window ---- */
CHIP_ERROR OpenCommissioningWindow(uint32_t seconds);
void CloseCommissioningWindow();
bool IsCommissioningWindowOpen();
uint8_t FailedCommissioningAttempts();

/* ---- a passcode session, step by step ---- */
CHIP_ERROR PaseParamRequest(const uint8_t (&initiatorRandom)[PASESession::kRandomLength],
                            PASESession::PBKDFParams &out);
CHIP_ERROR PasePake1(const uint8_t (&pA)[PASESession::kShareLength], uint8_t (&pB)[PASESession::kShareLength],
                     uint8_t (&cB)[PASESession::kConfirmationLength]);
CHIP_ERROR PasePake3(const uint8_t (&cA)[PASESession::kConfirmationLength]);
bool IsPaseSessionEstablished();

/* ---- the commissioning commands (CommissioningCommands.h) ---- */
CHIP_ERROR ArmFailSafe(uint16_t expiryLengthSeconds);
bool IsFailSafeArmed();
CHIP_ERROR AddNOC(const FabricInfo &fabric, FabricIndex *outFabricIndex);
CHIP_ERROR CommissioningComplete();
CHIP_ERROR RemoveFabric(FabricIndex fabricIndex);

/* ---- the fabric table ---- */
uint8_t FabricCount();
bool HasPendingFabric();
/* The committed fabric with that index into `out`; false when none. */
bool FindFabric(FabricIndex fabricIndex, FabricInfo *out);
CHIP_ERROR AddFabricDelegate(FabricTable::Delegate *delegate);
void RemoveFabricDelegate(FabricTable::Delegate *delegate);

/* ---- the factory reset ---- */
/* Server::ScheduleFactoryReset, from the calling thread as the receive
 * thread calls it (no lock taken, nothing waited for). */
void ScheduleFactoryReset();

} // namespace Testing
} // namespace chip
