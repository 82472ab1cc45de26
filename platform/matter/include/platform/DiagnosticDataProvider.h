#pragma once
/*
 * The General Diagnostics questions the SDK asks the platform. Operations
 * the platform does not answer keep the defaults here (0x2D, not
 * implemented).
 */
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/core/Nullable.h"
#include "lib/support/Span.h"

namespace chip {
namespace app {
namespace Clusters {
namespace GeneralDiagnostics {

enum class InterfaceTypeEnum : uint8_t {
    kUnspecified = 0,
    kWiFi = 1,
    kEthernet = 2,
    kCellular = 3,
    kThread = 4,
};

namespace Structs {
namespace NetworkInterface {
/* An entry of the NetworkInterfaces attribute; the spans refer to storage
 * the provider keeps with it. */
struct Type {
    CharSpan name;
    bool isOperational = false;
    DataModel::Nullable<bool> offPremiseServicesReachableIPv4;
    DataModel::Nullable<bool> offPremiseServicesReachableIPv6;
    ByteSpan hardwareAddress;
    Span<const ByteSpan> IPv4Addresses;
    Span<const ByteSpan> IPv6Addresses;
    InterfaceTypeEnum type = InterfaceTypeEnum::kUnspecified;
};
} // namespace NetworkInterface
} // namespace Structs

} // namespace GeneralDiagnostics
} // namespace Clusters
} // namespace app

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

/* One network interface, with the storage its entry refers to; a list of
 * them is linked through Next, and made and freed by the provider. */
struct NetworkInterface : public app::Clusters::GeneralDiagnostics::Structs::NetworkInterface::Type {
    static constexpr size_t kMaxIfNameLength = 12;
    static constexpr size_t kMaxHardwareAddrSize = 8;
    static constexpr size_t kMaxIPv4AddrCount = 4;
    static constexpr size_t kMaxIPv6AddrCount = 8;
    static constexpr size_t kMaxIPv4AddrSize = 4;
    static constexpr size_t kMaxIPv6AddrSize = 16;

    char Name[kMaxIfNameLength + 1] = {0};
    uint8_t MacAddress[kMaxHardwareAddrSize] = {0};
    uint8_t Ipv4AddressesBuffer[kMaxIPv4AddrCount][kMaxIPv4AddrSize] = {};
    uint8_t Ipv6AddressesBuffer[kMaxIPv6AddrCount][kMaxIPv6AddrSize] = {};
    ByteSpan Ipv4AddressSpans[kMaxIPv4AddrCount];
    ByteSpan Ipv6AddressSpans[kMaxIPv6AddrCount];
    NetworkInterface *Next = nullptr;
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
    virtual CHIP_ERROR GetNetworkInterfaces(NetworkInterface **) { return CHIP_ERROR_NOT_IMPLEMENTED; }
    virtual void ReleaseNetworkInterfaces(NetworkInterface *) { }
};

DiagnosticDataProvider &GetDiagnosticDataProvider();

} // namespace DeviceLayer
} // namespace chip
