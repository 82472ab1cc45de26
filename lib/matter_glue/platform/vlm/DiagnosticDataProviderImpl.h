/*
 * Answers the SDK's diagnostics queries from one shared object that has no data members of its
 * own. Counters and the boot reason are fetched from the configuration manager on each call, and
 * interfaces are read from the IP stack. Lists are allocated for the caller, who gives them back
 * through the matching release method.
 */
#pragma once
/* The device's answers to the General Diagnostics questions. */
#include "platform/DiagnosticDataProvider.h"

namespace chip {
namespace DeviceLayer {

class DiagnosticDataProviderImpl : public DiagnosticDataProvider {
public:
    static DiagnosticDataProviderImpl &GetDefaultInstance();

    bool SupportsWatermarks() override { return true; }
    // The unnamed parameter is never written, so a caller must check the error before using its
    // variable.
    CHIP_ERROR GetCurrentHeapFree(uint64_t &) override { return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE; }
    CHIP_ERROR GetCurrentHeapUsed(uint64_t &) override { return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE; }
    CHIP_ERROR GetCurrentHeapHighWatermark(uint64_t &) override { return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE; }
    CHIP_ERROR ResetWatermarks() override { return CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE; }
    CHIP_ERROR GetThreadMetrics(ThreadMetrics **threadMetricsOut) override;
    void ReleaseThreadMetrics(ThreadMetrics *threadMetrics) override;
    CHIP_ERROR GetRebootCount(uint16_t &rebootCount) override;
    // Fails with the attribute error, unlike the heap queries, which report an unsupported
    // feature.
    CHIP_ERROR GetUpTime(uint64_t &) override { return CHIP_ERROR_UNSUPPORTED_ATTRIBUTE; }
    CHIP_ERROR GetTotalOperationalHours(uint32_t &totalOperationalHours) override;
    CHIP_ERROR GetBootReason(BootReasonType &bootReason) override;
    CHIP_ERROR GetActiveHardwareFaults(GeneralFaults &hardwareFaults) override;
    CHIP_ERROR GetActiveRadioFaults(GeneralFaults &radioFaults) override;
    CHIP_ERROR GetActiveNetworkFaults(GeneralFaults &networkFaults) override;
    /* One record per interface of the IP stack, in the stack's order; null
     * without any. */
    CHIP_ERROR GetNetworkInterfaces(NetworkInterface **netifpp) override;
    void ReleaseNetworkInterfaces(NetworkInterface *netifp) override;
};

// Gives the same object as GetDefaultInstance(), seen through the base class.
DiagnosticDataProvider &GetDiagnosticDataProviderImpl();

} // namespace DeviceLayer
} // namespace chip
