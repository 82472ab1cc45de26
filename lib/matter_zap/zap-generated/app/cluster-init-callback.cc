/* The per-cluster init callbacks of this data model's clusters. */
#include "app-common/zap-generated/callback.h"
#include "app/util/attribute-storage.h"

void emberAfClusterInitCallback(chip::EndpointId endpoint, chip::ClusterId clusterId)
{
    // The cases cover the clusters listed for both endpoints in endpoint_config.cc. Descriptor is
    // on both, so its callback tells them apart by the endpoint argument.
    switch (clusterId) {
    case 0x0003: emberAfIdentifyClusterInitCallback(endpoint); break;
    case 0x0004: emberAfGroupsClusterInitCallback(endpoint); break;
    case 0x0006: emberAfOnOffClusterInitCallback(endpoint); break;
    case 0x001D: emberAfDescriptorClusterInitCallback(endpoint); break;
    case 0x001F: emberAfAccessControlClusterInitCallback(endpoint); break;
    case 0x0028: emberAfBasicInformationClusterInitCallback(endpoint); break;
    case 0x0030: emberAfGeneralCommissioningClusterInitCallback(endpoint); break;
    case 0x0033: emberAfGeneralDiagnosticsClusterInitCallback(endpoint); break;
    case 0x003C: emberAfAdministratorCommissioningClusterInitCallback(endpoint); break;
    case 0x003E: emberAfOperationalCredentialsClusterInitCallback(endpoint); break;
    case 0x003F: emberAfGroupKeyManagementClusterInitCallback(endpoint); break;
    // An id without a case is passed over silently, so a cluster added to the endpoint tables gets
    // no callback until it has a case here.
    default: break;
    }
}
