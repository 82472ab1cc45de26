/*
 * The command callbacks of the clusters whose behaviour this stand-in does
 * not carry out: Groups, Group Key Management, Operational Credentials,
 * Administrator Commissioning, General Diagnostics and General
 * Commissioning. Each records the call (for the test entry points) and
 * answers with a plain status or its response command. ArmFailSafe,
 * CommissioningComplete and RemoveFabric are carried out on the fail-safe
 * and the fabric table; the others (certificates, group keys, windows
 * opened by a client) are recorded only.
 */
#include "app-common/zap-generated/callback.h"
#include "app/server/CommissioningCommands.h"
#include "app/server/Server.h"
#include "matter_im_testing.h"

using chip::app::CommandHandler;
using chip::app::ConcreteCommandPath;
using chip::Protocols::InteractionModel::Status;
using namespace chip::app::Clusters;

namespace {

constexpr size_t kRecordMax = 16;
chip::Testing::RecordedCommand sRecords[kRecordMax];
size_t sRecordCount = 0;

void record(CommandHandler *handler, const ConcreteCommandPath &path)
{
    if (sRecordCount == kRecordMax) {
        for (size_t i = 1; i < kRecordMax; i++) sRecords[i - 1] = sRecords[i];
        sRecordCount--;
    }
    sRecords[sRecordCount++] = {path.mEndpointId, path.mClusterId, path.mCommandId, handler->GetAccessingFabricIndex()};
}

bool answer(CommandHandler *handler, const ConcreteCommandPath &path, Status status)
{
    record(handler, path);
    handler->AddStatus(path, status);
    return true;
}

/* General Commissioning's error codes in its responses. */
enum CommissioningErrorCode : uint8_t {
    kCommissioningOk = 0,
    kCommissioningNoFailSafe = 3,
    kCommissioningBusyWithOtherAdmin = 4,
};

/* A response with an error code (tag 0, 0 = OK) and an empty debug text
 * (tag 1). */
bool answer_ok(CommandHandler *handler, const ConcreteCommandPath &path, chip::CommandId responseId,
               uint8_t errorCode = kCommissioningOk)
{
    record(handler, path);
    CHIP_ERROR err = handler->AddResponse(path, responseId, [errorCode](chip::TLV::TLVWriter &w) {
        ReturnErrorOnFailure(w.Put(chip::TLV::ContextTag(0), (uint64_t)errorCode));
        return w.PutString(chip::TLV::ContextTag(1), "");
    });
    if (err != CHIP_NO_ERROR) handler->AddStatus(path, Status::Failure);
    return true;
}

} // namespace

namespace chip {
namespace Testing {
size_t RecordedCommandCount() { return sRecordCount; }
const RecordedCommand &RecordedCommandAt(size_t index) { return sRecords[index < sRecordCount ? index : 0]; }
void ClearRecordedCommands() { sRecordCount = 0; }
} // namespace Testing
} // namespace chip

void emberAfGroupsClusterServerInitCallback(chip::EndpointId) { }

#define RECORDED(cluster, command, status)                                                                             \
    VLM_COMMAND_CALLBACK(cluster, command)                                                                             \
    {                                                                                                                  \
        (void)commandData;                                                                                             \
        return answer(commandObj, commandPath, status);                                                                \
    }

RECORDED(Groups, AddGroup, Status::Success)
RECORDED(Groups, ViewGroup, Status::Success)
RECORDED(Groups, GetGroupMembership, Status::Success)
RECORDED(Groups, RemoveGroup, Status::Success)
RECORDED(Groups, RemoveAllGroups, Status::Success)
RECORDED(Groups, AddGroupIfIdentifying, Status::Success)
RECORDED(GroupKeyManagement, KeySetWrite, Status::Success)
RECORDED(GroupKeyManagement, KeySetRead, Status::NotFound)
RECORDED(GroupKeyManagement, KeySetRemove, Status::NotFound)
RECORDED(GroupKeyManagement, KeySetReadAllIndices, Status::Success)
RECORDED(OperationalCredentials, AttestationRequest, Status::Success)
RECORDED(OperationalCredentials, CertificateChainRequest, Status::Success)
RECORDED(OperationalCredentials, CSRRequest, Status::Success)
RECORDED(OperationalCredentials, AddNOC, Status::Success)
RECORDED(OperationalCredentials, UpdateNOC, Status::Success)
RECORDED(OperationalCredentials, UpdateFabricLabel, Status::Success)
RECORDED(OperationalCredentials, AddTrustedRootCertificate, Status::Success)
RECORDED(AdministratorCommissioning, OpenCommissioningWindow, Status::Success)
RECORDED(GeneralDiagnostics, TestEventTrigger, Status::Success)
RECORDED(GeneralDiagnostics, TimeSnapshot, Status::Success)

/* A fabric the table does not hold is not found. */
VLM_COMMAND_CALLBACK(OperationalCredentials, RemoveFabric)
{
    CHIP_ERROR err = chip::app::Commissioning::RemoveFabric(commandData.fabricIndex);
    return answer(commandObj, commandPath, err == CHIP_NO_ERROR ? Status::Success : Status::NotFound);
}

/* Closes an open window; none open is a failure. */
VLM_COMMAND_CALLBACK(AdministratorCommissioning, RevokeCommissioning)
{
    (void)commandData;
    chip::CommissioningWindowManager &window = chip::Server::GetInstance().GetCommissioningWindowManager();
    if (!window.IsCommissioningWindowOpen()) return answer(commandObj, commandPath, Status::Failure);
    window.CloseCommissioningWindow();
    return answer(commandObj, commandPath, Status::Success);
}

/* The fail-safe itself: armed, extended or (0 s) expired; a refusal is
 * the fail-safe held by another administrator. */
VLM_COMMAND_CALLBACK(GeneralCommissioning, ArmFailSafe)
{
    CHIP_ERROR err = chip::app::Commissioning::ArmFailSafe(commandData.expiryLengthSeconds);
    return answer_ok(commandObj, commandPath, GeneralCommissioning::Commands::ArmFailSafeResponse::Id,
                     err == CHIP_NO_ERROR ? kCommissioningOk : kCommissioningBusyWithOtherAdmin);
}

VLM_COMMAND_CALLBACK(GeneralCommissioning, SetRegulatoryConfig)
{
    (void)commandData;
    return answer_ok(commandObj, commandPath, GeneralCommissioning::Commands::SetRegulatoryConfigResponse::Id);
}

/* Commits what was added under the fail-safe; nothing armed or nothing
 * added is NoFailSafe. */
VLM_COMMAND_CALLBACK(GeneralCommissioning, CommissioningComplete)
{
    (void)commandData;
    CHIP_ERROR err = chip::app::Commissioning::CommissioningComplete();
    return answer_ok(commandObj, commandPath, GeneralCommissioning::Commands::CommissioningCompleteResponse::Id,
                     err == CHIP_NO_ERROR ? kCommissioningOk : kCommissioningNoFailSafe);
}
