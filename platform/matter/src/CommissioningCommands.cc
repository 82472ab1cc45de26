/* The commissioning commands' effect on the server: the fail-safe, the
 * pending fabric, its commit and the removal of a fabric. */
#include "app/server/CommissioningCommands.h"

#include <string.h>

#include "app/server/Server.h"
#include "lib/support/CHIPLogging.h"
#include "platform/PlatformManager.h"

namespace chip {
namespace app {
namespace Commissioning {

namespace {

/* Operational node ids end below the reserved ranges (groups, temporary
 * and the like). */
constexpr NodeId kMaxOperationalNodeId = 0xFFFFFFEFFFFFFFFFull;

bool running() { return Server::GetInstance().IsInitialized(); }

bool same_fabric(const FabricInfo &a, const FabricInfo &b)
{
    return a.fabricId == b.fabricId && memcmp(a.rootPublicKey, b.rootPublicKey, sizeof(a.rootPublicKey)) == 0;
}

} // namespace

CHIP_ERROR ArmFailSafe(uint16_t expiryLengthSeconds)
{
    if (!running()) return CHIP_ERROR_INCORRECT_STATE;
    return Server::GetInstance().GetFailSafeContext().ArmFailSafe(System::Clock::Seconds16(expiryLengthSeconds));
}

CHIP_ERROR AddNOC(const FabricInfo &fabric, FabricIndex *outFabricIndex)
{
    if (!running()) return CHIP_ERROR_INCORRECT_STATE;
    Server &server = Server::GetInstance();
    FailSafeContext &failSafe = server.GetFailSafeContext();
    if (!failSafe.IsFailSafeArmed() || failSafe.AddNocCommandHasBeenInvoked()) return CHIP_ERROR_INCORRECT_STATE;
    if (fabric.fabricId == 0 || fabric.nodeId == 0 || fabric.nodeId > kMaxOperationalNodeId ||
        fabric.rootPublicKey[0] != 0x04)
        return CHIP_ERROR_INVALID_ARGUMENT;
    FabricTable &table = server.GetFabricTable();
    for (size_t i = 0; const FabricInfo *existing = table.FabricAt(i); i++)
        if (same_fabric(*existing, fabric)) return CHIP_ERROR_DUPLICATE;
    FabricIndex index = kUndefinedFabricIndex;
    ReturnErrorOnFailure(table.AddNewPendingFabric(fabric, &index));
    failSafe.SetAddNocCommandInvoked(index);
    ChipLogProgress(AppServer, "Fabric 0x%x pending", (unsigned)index);
    if (outFabricIndex) *outFabricIndex = index;
    return CHIP_NO_ERROR;
}

CHIP_ERROR CommissioningComplete()
{
    if (!running()) return CHIP_ERROR_INCORRECT_STATE;
    Server &server = Server::GetInstance();
    FailSafeContext &failSafe = server.GetFailSafeContext();
    if (!failSafe.IsFailSafeArmed() || !failSafe.AddNocCommandHasBeenInvoked() ||
        !server.GetFabricTable().HasPendingFabric())
        return CHIP_ERROR_INCORRECT_STATE;
    const FabricIndex index = failSafe.GetFabricIndex();
    /* Not committed: the fail-safe stays armed and reverts it in time. */
    ReturnErrorOnFailure(server.GetFabricTable().CommitPendingFabricData());
    failSafe.DisarmFailSafe();
    server.GetCommissioningWindowManager().OnCommissioningComplete();
    ChipLogProgress(AppServer, "Commissioning completed: fabric 0x%x", (unsigned)index);
    DeviceLayer::ChipDeviceEvent event = {};
    event.Type = DeviceLayer::DeviceEventType::kCommissioningComplete;
    event.CommissioningComplete.FabricIndex = index;
    CHIP_ERROR err = DeviceLayer::PlatformMgr().PostEvent(&event);
    if (err != CHIP_NO_ERROR)
        ChipLogError(AppServer, "Commissioning event not posted: 0x%" CHIP_ERROR_FORMAT, err.Format());
    return CHIP_NO_ERROR;
}

CHIP_ERROR RemoveFabric(FabricIndex fabricIndex)
{
    if (!running()) return CHIP_ERROR_INCORRECT_STATE;
    return Server::GetInstance().GetFabricTable().Delete(fabricIndex);
}

} // namespace Commissioning
} // namespace app
} // namespace chip
