/*
 * Fixes the names and signatures through which the generated configuration and command dispatch
 * reach the cluster code. It holds declarations only, so a definition whose parameters differ
 * becomes a separate overload and the declared function stays undefined at link time. Control
 * arrives in two ways: lifecycle and attribute functions take an endpoint or an attribute path,
 * while command callbacks receive the handler, the command's path and its already decoded fields.
 * The command declarations come from one macro, which ties each of them to the matching structure
 * in cluster-objects.h.
 */
#pragma once
/*
 * The callbacks between the data model's generated configuration and the
 * SDK's cluster servers: the per-cluster init callbacks (the generated
 * configuration defines them), the cluster servers' functions the tables
 * list, and the command callbacks the generated dispatch calls (the
 * cluster servers define them). A command callback returns whether it
 * handled the command; a handled command has been answered.
 */
#include "app-common/zap-generated/cluster-objects.h"
#include "app/CommandHandler.h"
#include "app/ConcreteAttributePath.h"
#include "lib/core/DataModelTypes.h"

/* Per-cluster init callbacks, called through emberAfClusterInitCallback. */
void emberAfIdentifyClusterInitCallback(chip::EndpointId endpoint);
void emberAfGroupsClusterInitCallback(chip::EndpointId endpoint);
void emberAfOnOffClusterInitCallback(chip::EndpointId endpoint);
/* From here to the end of this group, the clusters have an init callback but no server function
   declared below. */
void emberAfDescriptorClusterInitCallback(chip::EndpointId endpoint);
void emberAfAccessControlClusterInitCallback(chip::EndpointId endpoint);
void emberAfBasicInformationClusterInitCallback(chip::EndpointId endpoint);
void emberAfGeneralCommissioningClusterInitCallback(chip::EndpointId endpoint);
void emberAfGeneralDiagnosticsClusterInitCallback(chip::EndpointId endpoint);
void emberAfAdministratorCommissioningClusterInitCallback(chip::EndpointId endpoint);
void emberAfOperationalCredentialsClusterInitCallback(chip::EndpointId endpoint);
void emberAfGroupKeyManagementClusterInitCallback(chip::EndpointId endpoint);

/* The cluster servers' functions. */
void emberAfIdentifyClusterServerInitCallback(chip::EndpointId endpoint);
/* Takes a full attribute path, not just an endpoint, so the server can tell which attribute
   changed. */
void MatterIdentifyClusterServerAttributeChangedCallback(const chip::app::ConcreteAttributePath &attributePath);
/* Differs from the Groups init callback above only by the word Server in its name. They are
   separate functions, and swapping them still compiles because the signatures match. */
void emberAfGroupsClusterServerInitCallback(chip::EndpointId endpoint);
void emberAfOnOffClusterServerInitCallback(chip::EndpointId endpoint);
void MatterOnOffClusterServerShutdownCallback(chip::EndpointId endpoint);

/* Pastes both names into the function name and uses them again as namespaces, so they must be
   spelled as in cluster-objects.h. For example, (Groups, AddGroup) declares
   emberAfGroupsClusterAddGroupCallback, taking Groups::Commands::AddGroup::DecodableType. There is
   no trailing semicolon, so the same macro can also head a definition. */
#define VLM_COMMAND_CALLBACK(cluster, command)                                                                         \
    bool emberAf##cluster##Cluster##command##Callback(                                                                 \
        chip::app::CommandHandler *commandObj, const chip::app::ConcreteCommandPath &commandPath,                      \
        const chip::app::Clusters::cluster::Commands::command::DecodableType &commandData)

/* Cluster and command share a name here, giving emberAfIdentifyClusterIdentifyCallback. */
VLM_COMMAND_CALLBACK(Identify, Identify);
VLM_COMMAND_CALLBACK(Identify, TriggerEffect);
VLM_COMMAND_CALLBACK(Groups, AddGroup);
VLM_COMMAND_CALLBACK(Groups, ViewGroup);
VLM_COMMAND_CALLBACK(Groups, GetGroupMembership);
VLM_COMMAND_CALLBACK(Groups, RemoveGroup);
VLM_COMMAND_CALLBACK(Groups, RemoveAllGroups);
VLM_COMMAND_CALLBACK(Groups, AddGroupIfIdentifying);
/* Off, On, Toggle and OnWithRecallGlobalScene share the NoFields type, so only the function name
   tells these callbacks apart. */
VLM_COMMAND_CALLBACK(OnOff, Off);
VLM_COMMAND_CALLBACK(OnOff, On);
VLM_COMMAND_CALLBACK(OnOff, Toggle);
VLM_COMMAND_CALLBACK(OnOff, OffWithEffect);
VLM_COMMAND_CALLBACK(OnOff, OnWithRecallGlobalScene);
VLM_COMMAND_CALLBACK(OnOff, OnWithTimedOff);
/* Only commands with a DecodableType can be listed. Response ids such as ArmFailSafeResponse have
   none and would not compile here. */
VLM_COMMAND_CALLBACK(GeneralCommissioning, ArmFailSafe);
VLM_COMMAND_CALLBACK(GeneralCommissioning, SetRegulatoryConfig);
VLM_COMMAND_CALLBACK(GeneralCommissioning, CommissioningComplete);
VLM_COMMAND_CALLBACK(GeneralDiagnostics, TestEventTrigger);
VLM_COMMAND_CALLBACK(GeneralDiagnostics, TimeSnapshot);
VLM_COMMAND_CALLBACK(AdministratorCommissioning, OpenCommissioningWindow);
VLM_COMMAND_CALLBACK(AdministratorCommissioning, RevokeCommissioning);
VLM_COMMAND_CALLBACK(OperationalCredentials, AttestationRequest);
VLM_COMMAND_CALLBACK(OperationalCredentials, CertificateChainRequest);
VLM_COMMAND_CALLBACK(OperationalCredentials, CSRRequest);
/* The certificate and key fields are spans into the command's buffer, so anything needed after the
   command is handled must be copied. ICACValue is optional and needs a presence check before use. */
VLM_COMMAND_CALLBACK(OperationalCredentials, AddNOC);
VLM_COMMAND_CALLBACK(OperationalCredentials, UpdateNOC);
VLM_COMMAND_CALLBACK(OperationalCredentials, UpdateFabricLabel);
VLM_COMMAND_CALLBACK(OperationalCredentials, RemoveFabric);
VLM_COMMAND_CALLBACK(OperationalCredentials, AddTrustedRootCertificate);
VLM_COMMAND_CALLBACK(GroupKeyManagement, KeySetWrite);
VLM_COMMAND_CALLBACK(GroupKeyManagement, KeySetRead);
VLM_COMMAND_CALLBACK(GroupKeyManagement, KeySetRemove);
VLM_COMMAND_CALLBACK(GroupKeyManagement, KeySetReadAllIndices);
