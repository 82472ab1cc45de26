/* The General Diagnostics answers, from the configuration manager's
 * counters. */
#include "DiagnosticDataProviderImpl.h"

#include "platform/ConfigurationManager.h"

namespace chip {
namespace DeviceLayer {

DiagnosticDataProviderImpl &DiagnosticDataProviderImpl::GetDefaultInstance()
{
    static DiagnosticDataProviderImpl instance;
    return instance;
}

DiagnosticDataProvider &GetDiagnosticDataProviderImpl() { return DiagnosticDataProviderImpl::GetDefaultInstance(); }

DiagnosticDataProvider &GetDiagnosticDataProvider() { return GetDiagnosticDataProviderImpl(); }

CHIP_ERROR DiagnosticDataProviderImpl::GetThreadMetrics(ThreadMetrics **threadMetricsOut)
{
    *threadMetricsOut = nullptr;
    return CHIP_NO_ERROR;
}

void DiagnosticDataProviderImpl::ReleaseThreadMetrics(ThreadMetrics *threadMetrics)
{
    while (threadMetrics) {
        ThreadMetrics *next = threadMetrics->Next;
        delete threadMetrics;
        threadMetrics = next;
    }
}

CHIP_ERROR DiagnosticDataProviderImpl::GetRebootCount(uint16_t &rebootCount)
{
    uint32_t count = 0;
    CHIP_ERROR err = ConfigurationMgr().GetRebootCount(count);
    if (err != CHIP_NO_ERROR) return err;
    if (count > UINT16_MAX) return CHIP_ERROR_INVALID_INTEGER_VALUE;
    rebootCount = (uint16_t)count;
    return CHIP_NO_ERROR;
}

CHIP_ERROR DiagnosticDataProviderImpl::GetTotalOperationalHours(uint32_t &totalOperationalHours)
{
    return ConfigurationMgr().GetTotalOperationalHours(totalOperationalHours);
}

CHIP_ERROR DiagnosticDataProviderImpl::GetBootReason(BootReasonType &bootReason)
{
    uint32_t reason = 0;
    CHIP_ERROR err = ConfigurationMgr().GetBootReason(reason);
    if (err != CHIP_NO_ERROR) return err;
    if (reason > UINT8_MAX) return CHIP_ERROR_INVALID_INTEGER_VALUE;
    bootReason = (BootReasonType)reason;
    return CHIP_NO_ERROR;
}

CHIP_ERROR DiagnosticDataProviderImpl::GetActiveHardwareFaults(GeneralFaults &hardwareFaults)
{
    hardwareFaults = GeneralFaults();
    return CHIP_NO_ERROR;
}

CHIP_ERROR DiagnosticDataProviderImpl::GetActiveRadioFaults(GeneralFaults &radioFaults)
{
    radioFaults = GeneralFaults();
    return CHIP_NO_ERROR;
}

CHIP_ERROR DiagnosticDataProviderImpl::GetActiveNetworkFaults(GeneralFaults &networkFaults)
{
    networkFaults = GeneralFaults();
    return CHIP_NO_ERROR;
}

} // namespace DeviceLayer
} // namespace chip
