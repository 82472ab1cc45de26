/*
 * The command callbacks of the clusters whose behaviour this stand-in does
 * not carry out: Groups, Group Key Management, Operational Credentials,
 * Administrator Commissioning, General Diagnostics and General
 * Commissioning. Each records the call (for the test entry points) and
 * answers with a plain status; General Commissioning answers with its
 * response commands, reporting success. Commissioning connects the fabric
 * table and the fail-safe here.
 */
#include "app-common/zap-generated/callback.h"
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

/* A response with an error code (tag 0, 0 = OK) and an empty debug text
 * (tag 1). */
bool answer_ok(CommandHandler *handler, const ConcreteCommandPath &path, chip::CommandId responseId)
{
    record(handler, path);
    CHIP_ERROR err = handler->AddResponse(path, responseId, [](chip::TLV::TLVWriter &w) {
        ReturnErrorOnFailure(w.Put(chip::TLV::ContextTag(0), (uint64_t)0));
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
    CHIP_ERROR err = chip::Server::GetInstance().GetFabricTable().Delete(commandData.fabricIndex);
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

VLM_COMMAND_CALLBACK(GeneralCommissioning, ArmFailSafe)
{
    (void)commandData;
    return answer_ok(commandObj, commandPath, GeneralCommissioning::Commands::ArmFailSafeResponse::Id);
}

VLM_COMMAND_CALLBACK(GeneralCommissioning, SetRegulatoryConfig)
{
    (void)commandData;
    return answer_ok(commandObj, commandPath, GeneralCommissioning::Commands::SetRegulatoryConfigResponse::Id);
}

VLM_COMMAND_CALLBACK(GeneralCommissioning, CommissioningComplete)
{
    (void)commandData;
    return answer_ok(commandObj, commandPath, GeneralCommissioning::Commands::CommissioningCompleteResponse::Id);
}
