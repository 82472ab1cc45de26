/*
 * The routing of received commands to the cluster servers: by cluster,
 * then by command, each command's fields decoded before its callback runs.
 * General Commissioning's commands never get here: the server's own
 * handler takes them first.
 */
#include "app-common/zap-generated/callback.h"
#include "app-common/zap-generated/cluster-objects.h"
#include "app/CommandHandler.h"
#include "app/clusters/on-off-server/on-off-server.h"
#include "lib/support/CHIPLogging.h"

using chip::app::CommandHandler;
using chip::app::ConcreteCommandPath;
using chip::Protocols::InteractionModel::Status;

namespace {

/* A command the cluster does not accept. */
void unknown_command(CommandHandler *handler, const ConcreteCommandPath &path)
{
    // This status is the whole answer: the dispatcher returns straight after this call and skips
    // finish, which would otherwise add InvalidCommand as a second answer to the same command.
    handler->AddStatus(path, Status::UnsupportedCommand);
    // Ids are 32 bits wide and are printed as two 16-bit halves, so cluster 0x0006 appears as
    // 0x0000_0006.
    ChipLogError(Zcl, "Unknown command 0x%04X_%04X for cluster 0x%04X_%04X", (unsigned)(path.mCommandId >> 16),
                 (unsigned)(path.mCommandId & 0xFFFF), (unsigned)(path.mClusterId >> 16),
                 (unsigned)(path.mClusterId & 0xFFFF));
}

/* Fields that did not decode, or a callback that declined: the command is
 * invalid. A handled command was answered by its callback. */
void finish(CommandHandler *handler, const ConcreteCommandPath &path, CHIP_ERROR err, bool handled)
{
    // The handled flag can only become true after a successful decode. A callback that returns
    // true has given its own answer, possibly an error status, so nothing may be added here.
    if (err == CHIP_NO_ERROR && handled) return;
    // A callback that returns false must not have answered already, or the command would get two
    // answers. In that case the log line below shows the no-error code, because the decoding
    // itself went well.
    handler->AddStatus(path, Status::InvalidCommand);
    ChipLogProgress(Zcl, "Failed to dispatch command, TLVError=%" CHIP_ERROR_FORMAT, err.Format());
}

} // namespace

/* One accepted command of the cluster whose namespace it is used in. */
#define DISPATCH(cluster, command)                                                                                     \
    case Commands::command::Id: {                                                                                      \
        Commands::command::DecodableType fields;                                                                       \
        err = fields.Decode(reader);                                                                                   \
        if (err == CHIP_NO_ERROR) handled = emberAf##cluster##Cluster##command##Callback(handler, path, fields);       \
        break;                                                                                                         \
    }

// Defines the dispatcher of one cluster inside that cluster's namespace, which is what lets
// Commands::X::Id in DISPATCH find the right command. DISPATCH relies on the local names err,
// handled, handler, path and reader declared here, so it works only as an argument of this macro.
// Each case has its own braces, so its decoded fields exist only until the callback returns.
#define CLUSTER_DISPATCH(cluster, ...)                                                                                 \
    namespace chip::app::Clusters::cluster {                                                                           \
    void DispatchServerCommand(CommandHandler *handler, const ConcreteCommandPath &path, TLV::TLVReader &reader)       \
    {                                                                                                                  \
        CHIP_ERROR err = CHIP_NO_ERROR;                                                                                \
        bool handled = false;                                                                                          \
        switch (path.mCommandId) {                                                                                     \
            __VA_ARGS__                                                                                                \
        default: unknown_command(handler, path); return;                                                               \
        }                                                                                                              \
        finish(handler, path, err, handled);                                                                           \
    }                                                                                                                  \
    }

// The cluster name is given twice: the outer one picks the namespace, the inner one builds the
// callback's name, so DISPATCH(OnOff, Toggle) calls emberAfOnOffClusterToggleCallback. These lists
// have to agree with the accepted command lists in endpoint_config.cc; a command named there but
// not here would end in unknown_command.
CLUSTER_DISPATCH(Identify, DISPATCH(Identify, Identify) DISPATCH(Identify, TriggerEffect))
CLUSTER_DISPATCH(Groups,
                 DISPATCH(Groups, AddGroup) DISPATCH(Groups, ViewGroup) DISPATCH(Groups, GetGroupMembership)
                     DISPATCH(Groups, RemoveGroup) DISPATCH(Groups, RemoveAllGroups)
                         DISPATCH(Groups, AddGroupIfIdentifying))
CLUSTER_DISPATCH(OnOff,
                 DISPATCH(OnOff, Off) DISPATCH(OnOff, On) DISPATCH(OnOff, Toggle) DISPATCH(OnOff, OffWithEffect)
                     DISPATCH(OnOff, OnWithRecallGlobalScene) DISPATCH(OnOff, OnWithTimedOff))
CLUSTER_DISPATCH(GeneralDiagnostics,
                 DISPATCH(GeneralDiagnostics, TestEventTrigger) DISPATCH(GeneralDiagnostics, TimeSnapshot))
CLUSTER_DISPATCH(AdministratorCommissioning,
                 DISPATCH(AdministratorCommissioning, OpenCommissioningWindow)
                     DISPATCH(AdministratorCommissioning, RevokeCommissioning))
CLUSTER_DISPATCH(OperationalCredentials,
                 DISPATCH(OperationalCredentials, AttestationRequest) DISPATCH(OperationalCredentials,
                                                                               CertificateChainRequest)
                     DISPATCH(OperationalCredentials, CSRRequest) DISPATCH(OperationalCredentials, AddNOC)
                         DISPATCH(OperationalCredentials, UpdateNOC) DISPATCH(OperationalCredentials, UpdateFabricLabel)
                             DISPATCH(OperationalCredentials, RemoveFabric)
                                 DISPATCH(OperationalCredentials, AddTrustedRootCertificate))
CLUSTER_DISPATCH(GroupKeyManagement,
                 DISPATCH(GroupKeyManagement, KeySetWrite) DISPATCH(GroupKeyManagement, KeySetRead)
                     DISPATCH(GroupKeyManagement, KeySetRemove) DISPATCH(GroupKeyManagement, KeySetReadAllIndices))

namespace chip {
namespace app {

// Expects the reader to stand at the command's fields, which the chosen dispatcher decodes. Only
// the cluster id is looked at here; the endpoint travels on in the path for the callbacks to use.
void DispatchSingleClusterCommand(const ConcreteCommandPath &path, TLV::TLVReader &reader, CommandHandler *handler)
{
    // Descriptor, Access Control and Basic Information have no case because their entries in
    // endpoint_config.cc accept no commands. A cluster that gains its first command needs both a
    // CLUSTER_DISPATCH above and a case here.
    switch (path.mClusterId) {
    case Clusters::Identify::Id: Clusters::Identify::DispatchServerCommand(handler, path, reader); break;
    case Clusters::Groups::Id: Clusters::Groups::DispatchServerCommand(handler, path, reader); break;
    // For example, cluster 0x0006 with command 0x02 comes here, matches Toggle, decodes its fields
    // and runs the callback; if that returns true, finish adds nothing.
    case Clusters::OnOff::Id: Clusters::OnOff::DispatchServerCommand(handler, path, reader); break;
    case Clusters::GeneralDiagnostics::Id:
        Clusters::GeneralDiagnostics::DispatchServerCommand(handler, path, reader);
        break;
    case Clusters::AdministratorCommissioning::Id:
        Clusters::AdministratorCommissioning::DispatchServerCommand(handler, path, reader);
        break;
    case Clusters::OperationalCredentials::Id:
        Clusters::OperationalCredentials::DispatchServerCommand(handler, path, reader);
        break;
    case Clusters::GroupKeyManagement::Id:
        Clusters::GroupKeyManagement::DispatchServerCommand(handler, path, reader);
        break;
    // No dispatcher runs on this path, so the status below is the only answer. It names the
    // cluster as unsupported, unlike unknown_command, where the cluster is known and the command
    // is not.
    default:
        ChipLogError(Zcl, "Unknown cluster 0x%04X_%04X", (unsigned)(path.mClusterId >> 16),
                     (unsigned)(path.mClusterId & 0xFFFF));
        handler->AddStatus(path, Status::UnsupportedCluster);
        break;
    }
}

} // namespace app
} // namespace chip
