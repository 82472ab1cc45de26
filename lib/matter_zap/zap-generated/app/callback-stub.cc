/* The per-cluster init callbacks: nothing to do for any of them here (the
 * cluster servers initialise through their own functions). */
#include "app-common/zap-generated/callback.h"

void emberAfIdentifyClusterInitCallback(chip::EndpointId) { }
void emberAfGroupsClusterInitCallback(chip::EndpointId) { }
void emberAfOnOffClusterInitCallback(chip::EndpointId) { }
void emberAfDescriptorClusterInitCallback(chip::EndpointId) { }
void emberAfAccessControlClusterInitCallback(chip::EndpointId) { }
void emberAfBasicInformationClusterInitCallback(chip::EndpointId) { }
void emberAfGeneralCommissioningClusterInitCallback(chip::EndpointId) { }
void emberAfGeneralDiagnosticsClusterInitCallback(chip::EndpointId) { }
void emberAfAdministratorCommissioningClusterInitCallback(chip::EndpointId) { }
void emberAfOperationalCredentialsClusterInitCallback(chip::EndpointId) { }
void emberAfGroupKeyManagementClusterInitCallback(chip::EndpointId) { }
