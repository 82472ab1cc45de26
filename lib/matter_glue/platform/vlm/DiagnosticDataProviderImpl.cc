/* The General Diagnostics answers, from the configuration manager's
 * counters and the IP stack's interfaces. */
#include "DiagnosticDataProviderImpl.h"

#include <string.h>

#include "inet/InetInterface.h"
#include "lib/support/CHIPLogging.h"
#include "lwip/tcpip.h"
#include "platform/ConfigurationManager.h"

namespace chip {
namespace DeviceLayer {

DiagnosticDataProviderImpl &DiagnosticDataProviderImpl::GetDefaultInstance()
{
    // Built on the first call and kept until the program ends, so every caller shares one object.
    static DiagnosticDataProviderImpl instance;
    return instance;
}

DiagnosticDataProvider &GetDiagnosticDataProviderImpl() { return DiagnosticDataProviderImpl::GetDefaultInstance(); }

// Both free functions end at GetDefaultInstance() and hand out that same object as its base type.
DiagnosticDataProvider &GetDiagnosticDataProvider() { return GetDiagnosticDataProviderImpl(); }

CHIP_ERROR DiagnosticDataProviderImpl::GetThreadMetrics(ThreadMetrics **threadMetricsOut)
{
    *threadMetricsOut = nullptr;
    // Success with a null list means there are no thread records to report; ReleaseThreadMetrics()
    // accepts that null.
    return CHIP_NO_ERROR;
}

void DiagnosticDataProviderImpl::ReleaseThreadMetrics(ThreadMetrics *threadMetrics)
{
    while (threadMetrics) {
        // Next is read before the delete, because the record that holds it is gone afterwards.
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
    // The stored count has 32 bits and the answer 16: 65535 still passes, while 65536 would be
    // cast to 0 and is refused instead. On any error rebootCount keeps the caller's value.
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
    // The same guard for an 8-bit answer: 256 would otherwise turn into reason 0.
    if (reason > UINT8_MAX) return CHIP_ERROR_INVALID_INTEGER_VALUE;
    bootReason = (BootReasonType)reason;
    return CHIP_NO_ERROR;
}

CHIP_ERROR DiagnosticDataProviderImpl::GetActiveHardwareFaults(GeneralFaults &hardwareFaults)
{
    // Assigning a fresh object drops whatever the caller's list held, so success here means no
    // active faults. The radio and network variants work alike.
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

namespace {

using app::Clusters::GeneralDiagnostics::InterfaceTypeEnum;

InterfaceTypeEnum interface_type(Inet::InterfaceType type)
{
    // Kinds are matched by name, so the two enums need not share numeric values.
    switch (type) {
    case Inet::InterfaceType::Unknown: return InterfaceTypeEnum::kUnspecified;
    case Inet::InterfaceType::WiFi: return InterfaceTypeEnum::kWiFi;
    case Inet::InterfaceType::Ethernet: return InterfaceTypeEnum::kEthernet;
    case Inet::InterfaceType::Cellular: return InterfaceTypeEnum::kCellular;
    case Inet::InterfaceType::Thread: return InterfaceTypeEnum::kThread;
    default: return InterfaceTypeEnum::kWiFi;
    }
}

/* The record of the iterator's current interface. */
NetworkInterface *network_interface(const Inet::InterfaceIterator &it)
{
    // The caller owns the record. Its name, hardware address and IPv6 spans point into the
    // record's own buffers, so they are valid only while it lives, and a plain copy would still
    // point into the original.
    NetworkInterface *ifp = new NetworkInterface();
    if (it.GetInterfaceName(ifp->Name, sizeof(ifp->Name)) == CHIP_NO_ERROR)
        ifp->name = CharSpan(ifp->Name, strlen(ifp->Name));
    ifp->isOperational = true;
    // Null says that reachability is not known, which differs from answering false.
    ifp->offPremiseServicesReachableIPv4.SetNull();
    ifp->offPremiseServicesReachableIPv6.SetNull();

    /* The stack does not know its interfaces' kinds: without an answer the
     * kind stays unspecified rather than read from a value nobody set. */
    Inet::InterfaceType type = Inet::InterfaceType::Unknown;
    CHIP_ERROR err = it.GetInterfaceType(type);
    // CHIP_ERROR_NOT_IMPLEMENTED is an expected answer and stays out of the log; other errors are
    // logged, and the record is still returned.
    if (err == CHIP_NO_ERROR)
        ifp->type = interface_type(type);
    else if (err != CHIP_ERROR_NOT_IMPLEMENTED)
        ChipLogError(DeviceLayer, "Failed to get interface type");

    uint8_t size = 0;
    if (it.GetHardwareAddress(ifp->MacAddress, size, sizeof(ifp->MacAddress)) == CHIP_NO_ERROR)
        ifp->hardwareAddress = ByteSpan(ifp->MacAddress, size);
    else
        ChipLogError(DeviceLayer, "Failed to get network hardware address");

    size_t count = 0;
    // This iterator walks the addresses of all interfaces, hence the filter on the interface id
    // below. Addresses beyond kMaxIPv6AddrCount are left out, which keeps the writes inside the
    // record's arrays.
    for (Inet::InterfaceAddressIterator addr; addr.HasCurrent() && count < NetworkInterface::kMaxIPv6AddrCount;
         addr.Next()) {
        if (addr.GetInterfaceId() != it.GetInterfaceId()) continue;
        Inet::IPAddress address;
        if (addr.GetAddress(address) != CHIP_NO_ERROR) continue;
        memcpy(ifp->Ipv6AddressesBuffer[count], address.Addr, NetworkInterface::kMaxIPv6AddrSize);
        ifp->Ipv6AddressSpans[count] = ByteSpan(ifp->Ipv6AddressesBuffer[count], NetworkInterface::kMaxIPv6AddrSize);
        // Counted only after a successful copy, so the spans have no gaps: own, foreign, own fills
        // entries 0 and 1.
        count++;
    }
    ifp->IPv6Addresses = Span<const ByteSpan>(ifp->Ipv6AddressSpans, count);
    /* No IPv4 in this stack: the IPv4 list stays empty. */
    return ifp;
}

} // namespace

CHIP_ERROR DiagnosticDataProviderImpl::GetNetworkInterfaces(NetworkInterface **netifpp)
{
    NetworkInterface *head = nullptr;
    // tail points at the link to fill next, first head and then the Next of the newest record, so
    // the first interface needs no special case. Nothing here sets the last Next: it has to be
    // null from construction, as the release loop stops on it.
    NetworkInterface **tail = &head;
    /* The stack's thread adds interfaces and changes their addresses (its
     * autoconfiguration, duplicate detection) under its core lock: the walk
     * holds it too. Nothing that holds the core lock waits for the Matter
     * stack's lock, so taking it under that one is safe. */
    LOCK_TCPIP_CORE();
    for (Inet::InterfaceIterator it; it.HasCurrent(); it.Next()) {
        *tail = network_interface(it);
        tail = &(*tail)->Next;
    }
    // The records hold copies of the names and addresses, so the list can be read without the core
    // lock. The walk has no early return, which would leave the lock held.
    UNLOCK_TCPIP_CORE();
    *netifpp = head;
    return CHIP_NO_ERROR;
}

void DiagnosticDataProviderImpl::ReleaseNetworkInterfaces(NetworkInterface *netifp)
{
    // Expects the head of a list from GetNetworkInterfaces(), once; null does nothing. Spans taken
    // from the records end with them.
    while (netifp) {
        NetworkInterface *next = netifp->Next;
        delete netifp;
        netifp = next;
    }
}

} // namespace DeviceLayer
} // namespace chip
