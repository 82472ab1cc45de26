#pragma once
/*
 * The General Diagnostics questions the SDK asks the platform. Operations
 * the platform does not answer keep the defaults here (0x2D, not
 * implemented).
 */
#include <stdint.h>

#include "lib/core/CHIPError.h"

namespace chip {
namespace DeviceLayer {

enum class BootReasonType : uint8_t {
    kUnspecified = 0,
    kPowerOnReboot = 1,
    kBrownOutReset = 2,
    kSoftwareWatchdogReset = 3,
    kHardwareWatchdogReset = 4,
    kSoftwareUpdateCompleted = 5,
    kSoftwareReset = 6,
};

/* A fault list: how many, and which (at most 16). */
struct GeneralFaults {
    uint8_t count = 0;
    uint8_t faults[16] = {0};
};

struct ThreadMetrics {
    ThreadMetrics *Next = nullptr;
};

class DiagnosticDataProvider {
public:
    virtual ~DiagnosticDataProvider() = default;
    virtual bool SupportsWatermarks() { return false; }
    virtual CHIP_ERROR GetCurrentHeapFree(uint64_t &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetCurrentHeapUsed(uint64_t &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetCurrentHeapHighWatermark(uint64_t &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR ResetWatermarks() { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetThreadMetrics(ThreadMetrics **) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual void ReleaseThreadMetrics(ThreadMetrics *) { }
    virtual CHIP_ERROR GetRebootCount(uint16_t &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetUpTime(uint64_t &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetTotalOperationalHours(uint32_t &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetBootReason(BootReasonType &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetActiveHardwareFaults(GeneralFaults &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetActiveRadioFaults(GeneralFaults &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetActiveNetworkFaults(GeneralFaults &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual CHIP_ERROR GetAverageWearCount(uint32_t &) { return CHIP_ERROR_NOT_IMPLEMENTED; }
};

DiagnosticDataProvider &GetDiagnosticDataProvider();

} // namespace DeviceLayer
} // namespace chip
