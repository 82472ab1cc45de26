/* The General Diagnostics answers: the reboot count (the boot counter the
 * configuration keeps) within 16 bits, the
 * operational hours and boot reason from the configuration manager, no
 * faults, no up time, watermarks supported but no heap figures, an empty
 * thread list; and one record per interface of the IP stack, with its
 * name, hardware address and valid IPv6 addresses. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DiagnosticDataProviderImpl.h"
#include "SilabsConfig.h"
#include "core/kernel.h"
#include "core/memmgr.h"
#include "firmware_test.h"
#include "host_tools.h"
#include "lwip/netif.h"
#include "lwip/tcpip.h"
#include "matter_test.h"
#include "platform/ConfigurationManager.h"
#include "platform/PlatformManager.h"

using namespace chip;
using namespace chip::DeviceLayer;
using fwtest::log;

namespace {

void on_stack(const std::function<void()> &body)
{
    fwtest::run_body(
        [&] {
            mattertest::start_stack();
            mattertest::on_matter(body);
        },
        20000);
}

TEST(MatterDiagnostics, CountersComeFromTheConfigurationManager)
{
    on_stack([] {
        DiagnosticDataProvider &d = GetDiagnosticDataProvider();
        EXPECT_EQ(&d, &DiagnosticDataProviderImpl::GetDefaultInstance());
        uint16_t reboots = 0;
        ASSERT_EQ(Internal::SilabsConfig::WriteConfigValue(Internal::SilabsConfig::kConfigKey_BootCount, (uint32_t)41),
                  CHIP_NO_ERROR);
        EXPECT_EQ(d.GetRebootCount(reboots), CHIP_NO_ERROR);
        EXPECT_EQ(reboots, 41);
        ASSERT_EQ(
            Internal::SilabsConfig::WriteConfigValue(Internal::SilabsConfig::kConfigKey_BootCount, (uint32_t)70000),
            CHIP_NO_ERROR);
        reboots = 5;
        EXPECT_EQ(d.GetRebootCount(reboots), CHIP_ERROR_INVALID_INTEGER_VALUE);
        EXPECT_EQ(reboots, 5);
        ASSERT_EQ(ConfigurationMgr().StoreTotalOperationalHours(12), CHIP_NO_ERROR);
        uint32_t hours = 0;
        EXPECT_EQ(d.GetTotalOperationalHours(hours), CHIP_NO_ERROR);
        EXPECT_EQ(hours, 12u);
        BootReasonType reason = BootReasonType::kSoftwareReset;
        EXPECT_EQ(d.GetBootReason(reason), CHIP_NO_ERROR);
        EXPECT_EQ(reason, BootReasonType::kUnspecified);
    });
}

TEST(MatterDiagnostics, FixedAnswers)
{
    on_stack([] {
        DiagnosticDataProvider &d = GetDiagnosticDataProvider();
        uint64_t v = 0;
        EXPECT_EQ(d.GetUpTime(v), CHIP_ERROR_UNSUPPORTED_ATTRIBUTE);
        EXPECT_TRUE(d.SupportsWatermarks());
        EXPECT_EQ(d.GetCurrentHeapFree(v), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        EXPECT_EQ(d.GetCurrentHeapUsed(v), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        EXPECT_EQ(d.GetCurrentHeapHighWatermark(v), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        EXPECT_EQ(d.ResetWatermarks(), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        GeneralFaults faults;
        faults.count = 3;
        EXPECT_EQ(d.GetActiveHardwareFaults(faults), CHIP_NO_ERROR);
        EXPECT_EQ(faults.count, 0);
        faults.count = 3;
        EXPECT_EQ(d.GetActiveRadioFaults(faults), CHIP_NO_ERROR);
        EXPECT_EQ(faults.count, 0);
        faults.count = 3;
        EXPECT_EQ(d.GetActiveNetworkFaults(faults), CHIP_NO_ERROR);
        EXPECT_EQ(faults.count, 0);
        ThreadMetrics *list = (ThreadMetrics *)1;
        EXPECT_EQ(d.GetThreadMetrics(&list), CHIP_NO_ERROR);
        EXPECT_EQ(list, nullptr);
        /* Releasing a list frees every record. */
        ThreadMetrics *two = new ThreadMetrics;
        two->Next = new ThreadMetrics;
        d.ReleaseThreadMetrics(two);
        uint32_t wear = 0;
        EXPECT_EQ(d.GetAverageWearCount(wear), CHIP_ERROR_NOT_IMPLEMENTED);
    });
}

/* ---- network interfaces ---- */

/* An interface of the IP stack as a test adds it: its two-letter name, its
 * hardware address, and per address slot an address and its state. */
struct TestNetif {
    const char *name;
    fwtest::Bytes mac;
    std::vector<std::pair<const char *, uint8_t>> slots;
    struct netif netif;
};

err_t test_netif_init(struct netif *n)
{
    TestNetif *t = (TestNetif *)n->state;
    n->name[0] = t->name[0];
    n->name[1] = t->name[1];
    n->hwaddr_len = (uint8_t)t->mac.size();
    if (!t->mac.empty()) memcpy(n->hwaddr, t->mac.data(), t->mac.size());
    n->mtu = 1500;
    return ERR_OK;
}

void add_netif(TestNetif &t)
{
    LOCK_TCPIP_CORE();
    ASSERT_NE(netif_add(&t.netif, &t, test_netif_init, tcpip_input), nullptr);
    for (size_t i = 0; i < t.slots.size(); i++) {
        ip6_addr_t a;
        ASSERT_TRUE(ip6addr_aton(t.slots[i].first, &a)) << t.slots[i].first;
        netif_ip6_addr_set(&t.netif, (s8_t)i, &a);
        netif_ip6_addr_set_state(&t.netif, (s8_t)i, t.slots[i].second);
    }
    UNLOCK_TCPIP_CORE();
}

/* What a record says, in words. */
struct Seen {
    std::string name, mac, type;
    bool operational = false, v4_reachable_null = false, v6_reachable_null = false;
    size_t ipv4 = 99;
    std::vector<std::string> ipv6;
};

Seen describe(const NetworkInterface &n)
{
    Seen s;
    s.name = std::string(n.name.data(), n.name.size());
    s.mac = fwtest::hex(fwtest::Bytes(n.hardwareAddress.data(), n.hardwareAddress.data() + n.hardwareAddress.size()));
    s.type = std::to_string((int)n.type);
    s.operational = n.isOperational;
    s.v4_reachable_null = n.offPremiseServicesReachableIPv4.IsNull();
    s.v6_reachable_null = n.offPremiseServicesReachableIPv6.IsNull();
    s.ipv4 = n.IPv4Addresses.size();
    for (const ByteSpan &a :
         std::vector<ByteSpan>(n.IPv6Addresses.data(), n.IPv6Addresses.data() + n.IPv6Addresses.size()))
        s.ipv6.push_back(fwtest::hex(fwtest::Bytes(a.data(), a.data() + a.size())));
    return s;
}

/* No interface: an empty list. Two interfaces: two records in the stack's
 * order (the newest first), each with its own addresses only, those that
 * are valid (preferred or deprecated, not one still under duplicate
 * detection, not an empty slot), as many as the stack's slots hold; an
 * interface without a hardware address reports an empty one; the kind is
 * unspecified (the stack does not know it), IPv4 is empty and the
 * reachability unknown. Releasing the list gives back all it took. */
TEST(MatterDiagnostics, NetworkInterfacesFromTheIpStack)
{
    static TestNetif wl {
        "WL",
        {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01},
        {{"fe80::1", IP6_ADDR_PREFERRED}, {"2001:db8::1", IP6_ADDR_PREFERRED}, {"2001:db8::2", IP6_ADDR_DEPRECATED}},
        {}};
    static TestNetif ex {"EX", {}, {{"fe80::2", IP6_ADDR_TENTATIVE}, {"fd00::5", IP6_ADDR_PREFERRED}}, {}};
    static_assert(LWIP_IPV6_NUM_ADDRESSES == 3, "the slots this test fills");
    struct Result {
        CHIP_ERROR none_err, err;
        bool none_null = false;
        std::vector<Seen> records;
        size_t heap_before = 0, heap_after = 1;
    } r;
    fwtest::run_body(
        [&] {
            mattertest::start_stack();
            DiagnosticDataProvider &d = GetDiagnosticDataProvider();
            mattertest::on_matter([&] {
                NetworkInterface *list = (NetworkInterface *)1;
                r.none_err = d.GetNetworkInterfaces(&list);
                r.none_null = list == nullptr;
            });
            add_netif(wl);
            add_netif(ex);
            mattertest::on_matter([&] {
                r.heap_before = memmgr_get_free_heap();
                NetworkInterface *list = nullptr;
                r.err = d.GetNetworkInterfaces(&list);
                for (NetworkInterface *n = list; n; n = n->Next) r.records.push_back(describe(*n));
                d.ReleaseNetworkInterfaces(list);
                r.heap_after = memmgr_get_free_heap();
            });
        },
        20000);
    EXPECT_EQ(r.none_err, CHIP_NO_ERROR);
    EXPECT_TRUE(r.none_null);
    EXPECT_EQ(r.err, CHIP_NO_ERROR);
    ASSERT_EQ(r.records.size(), 2u);
    const Seen &first = r.records[0], &second = r.records[1];
    EXPECT_EQ(first.name, "EX1");
    EXPECT_EQ(first.mac, "");
    EXPECT_EQ(first.ipv6, (std::vector<std::string> {"fd000000000000000000000000000005"}));
    EXPECT_EQ(second.name, "WL0");
    EXPECT_EQ(second.mac, "02005e100001");
    EXPECT_EQ(second.ipv6,
              (std::vector<std::string> {"fe800000000000000000000000000001", "20010db8000000000000000000000001",
                                         "20010db8000000000000000000000002"}));
    for (const Seen &s : r.records) {
        EXPECT_TRUE(s.operational) << s.name;
        EXPECT_TRUE(s.v4_reachable_null) << s.name;
        EXPECT_TRUE(s.v6_reachable_null) << s.name;
        EXPECT_EQ(s.ipv4, 0u) << s.name;
        EXPECT_EQ(s.type, "0") << s.name;
    }
    EXPECT_EQ(r.heap_after, r.heap_before);
    EXPECT_EQ(log().find("Failed to get"), std::string::npos) << log();
}

/* The walk holds the IP stack's core lock: while another thread holds it
 * (as the stack's thread does when it adds an interface or an address),
 * the Matter thread's read waits, and finds the interface once it gets
 * in. */
TEST(MatterDiagnostics, NetworkInterfacesWaitForTheStacksCoreLock)
{
    static TestNetif wl {"WL", {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01}, {{"fe80::1", IP6_ADDR_PREFERRED}}, {}};
    static double read_at = -1;
    static size_t records;
    double released_at = -1, read_at_release = 0;
    fwtest::run_body(
        [&] {
            mattertest::start_stack();
            LOCK_TCPIP_CORE();
            PlatformMgr().ScheduleWork([](intptr_t) {
                NetworkInterface *list = nullptr;
                EXPECT_EQ(GetDiagnosticDataProvider().GetNetworkInterfaces(&list), CHIP_NO_ERROR);
                for (NetworkInterface *n = list; n; n = n->Next) records++;
                GetDiagnosticDataProvider().ReleaseNetworkInterfaces(list);
                read_at = fwtest::now_ms();
            });
            vetu_delay_ms(20);
            EXPECT_EQ(netif_add(&wl.netif, &wl, test_netif_init, tcpip_input), &wl.netif);
            read_at_release = read_at;
            released_at = fwtest::now_ms();
            UNLOCK_TCPIP_CORE();
            mattertest::on_matter([] {});
        },
        20000);
    EXPECT_LT(read_at_release, 0) << "the read did not wait";
    EXPECT_GE(read_at, released_at);
    EXPECT_EQ(records, 1u);
}

} // namespace
