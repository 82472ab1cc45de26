/*
 * The LAN behind the access points: one Ethernet segment that every AP of
 * the world bridges to, with a router and hosts on it (vnwp.h).
 *
 * What it models:
 * - The router sends IPv6 router advertisements from its link-local
 *   address (fe80:: with the EUI-64 of its MAC) to all nodes, with its
 *   link-layer address, and one prefix with the on-link and autonomous
 *   flags: in answer to a router solicitation, once at each association,
 *   and every advertise_interval_ms when set. It answers neighbour
 *   solicitations for its link-local address.
 * - A host answers neighbour solicitations for its IPv6 addresses, echo
 *   requests to them (IPv6), and ARP requests for its IPv4 address. A host
 *   may reflect every multicast frame the station sends back to it, or
 *   claim every tentative address the station checks (duplicate address
 *   detection then fails).
 * - Every frame on the LAN, both ways, reaches the LAN listeners.
 *
 * Where it differs from a real LAN:
 * - The devices answer at once; the only time is the air between the AP
 *   and the station.
 * - Only packets without IPv6 extension headers are looked into; others
 *   are carried but never answered.
 * - No forwarding beyond the segment: the router routes nothing.
 */
#include <cstring>

#include "vchip.h"
#include "vnwp.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

using Ip6 = std::array<uint8_t, 16>;

constexpr uint16_t kEtherIpv6 = 0x86DD;
constexpr uint16_t kEtherArp = 0x0806;
constexpr uint8_t kIcmp6 = 58;

std::vector<LanListener> g_listeners;
vchip::EventId g_ra_event = 0;

uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }
void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
void put32(uint8_t *p, uint32_t v)
{
    put16(p, (uint16_t)(v >> 16));
    put16(p + 2, (uint16_t)v);
}

Ip6 link_local(const Mac &mac)
{
    Ip6 a = {0xFE, 0x80};
    a[8] = mac[0] ^ 0x02;
    a[9] = mac[1];
    a[10] = mac[2];
    a[11] = 0xFF;
    a[12] = 0xFE;
    a[13] = mac[3];
    a[14] = mac[4];
    a[15] = mac[5];
    return a;
}

const Ip6 kAllNodes = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};

uint16_t icmp6_checksum(const Ip6 &src, const Ip6 &dst, const uint8_t *icmp, size_t len)
{
    uint32_t sum = 0;
    auto add = [&](const uint8_t *p, size_t n) {
        for (size_t i = 0; i + 1 < n; i += 2) sum += get16(p + i);
        if (n & 1) sum += (uint32_t)p[n - 1] << 8;
    };
    add(src.data(), 16);
    add(dst.data(), 16);
    sum += (uint32_t)len;
    sum += kIcmp6;
    add(icmp, len);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint16_t)~sum;
}

/* An Ethernet frame with an IPv6 header and `icmp` as its ICMPv6 message;
 * the checksum is filled in. */
Frame icmp6_frame(const Mac &dst_mac, const Mac &src_mac, const Ip6 &src, const Ip6 &dst, std::vector<uint8_t> icmp)
{
    icmp[2] = icmp[3] = 0;
    uint16_t sum = icmp6_checksum(src, dst, icmp.data(), icmp.size());
    put16(&icmp[2], sum);
    Frame f(14 + 40 + icmp.size());
    memcpy(&f[0], dst_mac.data(), 6);
    memcpy(&f[6], src_mac.data(), 6);
    put16(&f[12], kEtherIpv6);
    uint8_t *ip = &f[14];
    ip[0] = 0x60;
    put16(ip + 4, (uint16_t)icmp.size());
    ip[6] = kIcmp6;
    ip[7] = 255;
    memcpy(ip + 8, src.data(), 16);
    memcpy(ip + 24, dst.data(), 16);
    memcpy(&f[54], icmp.data(), icmp.size());
    return f;
}

Mac multicast_mac(const Ip6 &a) { return {0x33, 0x33, a[12], a[13], a[14], a[15]}; }

void send_to_station(const Frame &frame) { lan_send(frame); }

Frame router_advertisement()
{
    const Router &r = world().router;
    std::vector<uint8_t> m(16 + 8 + 32);
    m[0] = 134;
    m[4] = 64;          /* hop limit */
    put16(&m[6], 1800); /* router lifetime, s */
    /* source link-layer address */
    m[16] = 1;
    m[17] = 1;
    memcpy(&m[18], r.mac.data(), 6);
    /* prefix information */
    uint8_t *p = &m[24];
    p[0] = 3;
    p[1] = 4;
    p[2] = 64;
    p[3] = 0xC0;
    put32(p + 4, r.valid_lifetime_s);
    put32(p + 8, r.preferred_lifetime_s);
    memcpy(p + 16, r.prefix.data(), 8);
    return icmp6_frame(multicast_mac(kAllNodes), r.mac, link_local(r.mac), kAllNodes, m);
}

Frame neighbour_advertisement(const Mac &mac, const Ip6 &target, const Mac &to_mac, const Ip6 &to, bool solicited)
{
    std::vector<uint8_t> m(24 + 8);
    m[0] = 136;
    m[4] = solicited ? 0x60 : 0x20; /* solicited, override */
    memcpy(&m[8], target.data(), 16);
    m[24] = 2; /* target link-layer address */
    m[25] = 1;
    memcpy(&m[26], mac.data(), 6);
    return icmp6_frame(to_mac, mac, target, to, m);
}

void schedule_ra()
{
    uint32_t interval = world().router.advertise_interval_ms;
    if (!world().router.enabled || interval == 0) return;
    vchip::cancel(g_ra_event);
    g_ra_event = vchip::schedule_in(vchip::ms_to_cycles(interval), [] {
        g_ra_event = 0;
        if (!wifi_associated()) return;
        send_to_station(router_advertisement());
        schedule_ra();
    });
}

void answer_ipv6(const Frame &f)
{
    if (f.size() < 14 + 40 + 4) return;
    const uint8_t *ip = &f[14];
    if ((ip[0] >> 4) != 6 || ip[6] != kIcmp6) return;
    size_t plen = get16(ip + 4);
    if (54 + plen > f.size()) return;
    Ip6 src, dst;
    memcpy(src.data(), ip + 8, 16);
    memcpy(dst.data(), ip + 24, 16);
    const uint8_t *m = ip + 40;
    Mac src_mac;
    memcpy(src_mac.data(), &f[6], 6);
    static const Ip6 unspecified = {};
    const Router &router = world().router;
    uint8_t type = m[0];

    if (type == 133 && router.enabled) {
        send_to_station(router_advertisement());
        return;
    }
    if (type == 135 && plen >= 24) {
        Ip6 target;
        memcpy(target.data(), m + 8, 16);
        bool dad = src == unspecified;
        /* A DAD probe is answered to all nodes, a resolution to its asker. */
        Mac to_mac = dad ? multicast_mac(kAllNodes) : src_mac;
        Ip6 to = dad ? kAllNodes : src;
        if (router.enabled && target == link_local(router.mac)) {
            send_to_station(neighbour_advertisement(router.mac, target, to_mac, to, !dad));
            return;
        }
        for (const LanHost &h : world().hosts) {
            bool owns = false;
            for (const Ip6 &a : h.ipv6) owns = owns || a == target;
            if (owns || (dad && h.claim_every_address)) {
                send_to_station(neighbour_advertisement(h.mac, target, to_mac, to, !dad));
                return;
            }
        }
        return;
    }
    if (type == 128) {
        for (const LanHost &h : world().hosts) {
            for (const Ip6 &a : h.ipv6) {
                if (a != dst) continue;
                std::vector<uint8_t> reply(m, m + plen);
                reply[0] = 129;
                send_to_station(icmp6_frame(src_mac, h.mac, dst, src, reply));
                return;
            }
        }
    }
}

void answer_arp(const Frame &f)
{
    if (f.size() < 42) return;
    const uint8_t *a = &f[14];
    if (get16(a) != 1 || get16(a + 2) != 0x0800 || get16(a + 6) != 1) return;
    uint32_t target = (uint32_t)a[24] << 24 | a[25] << 16 | a[26] << 8 | a[27];
    for (const LanHost &h : world().hosts) {
        if (!h.ipv4 || h.ipv4 != target) continue;
        Frame r(42);
        memcpy(&r[0], &f[6], 6);
        memcpy(&r[6], h.mac.data(), 6);
        put16(&r[12], kEtherArp);
        uint8_t *p = &r[14];
        put16(p, 1);
        put16(p + 2, 0x0800);
        p[4] = 6;
        p[5] = 4;
        put16(p + 6, 2);
        memcpy(p + 8, h.mac.data(), 6);
        memcpy(p + 14, a + 24, 4);
        memcpy(p + 18, a + 8, 6);
        memcpy(p + 24, a + 14, 4);
        send_to_station(r);
        return;
    }
}

} // namespace

void lan_power_on()
{
    g_listeners.clear();
    g_ra_event = 0;
}

void lan_from_station(const Frame &frame)
{
    for (const LanListener &l : std::vector<LanListener>(g_listeners)) l(frame, true);
    if (frame.size() < 14) return;
    if (frame[0] & 1) {
        for (const LanHost &h : world().hosts) {
            if (h.reflect_multicast) send_to_station(frame);
        }
    }
    uint16_t type = get16(&frame[12]);
    if (type == kEtherIpv6) answer_ipv6(frame);
    if (type == kEtherArp) answer_arp(frame);
}

void lan_station_associated()
{
    if (!world().router.enabled) return;
    send_to_station(router_advertisement());
    schedule_ra();
}

void lan_send(const Frame &frame)
{
    for (const LanListener &l : std::vector<LanListener>(g_listeners)) l(frame, false);
    wifi_frame_to_station(frame);
}

void add_lan_listener(LanListener listener) { g_listeners.push_back(std::move(listener)); }

} // namespace vnwp
