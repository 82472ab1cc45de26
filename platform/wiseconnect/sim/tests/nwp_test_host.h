#pragma once
/* A small host for the network processor model's own tests, written here
 * (no SDK, no kernel): it drives the model through its host-interface
 * registers, polling the queue and sleeping in WFI between interrupts, and
 * keeps everything that is not the response it waits for. `run` powers on
 * a chip and runs a body as that host. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "si91x_device.h"
#include "si91x_nwp.h"
#include "vchip.h"
#include "vnwp.h"

namespace {

struct Packet {
    NWP_PacketHeader header = {};
    std::vector<uint8_t> payload;
};

/* The host side: commands by polling the queue, sleeping in WFI between
 * interrupts; everything that is not the awaited response is kept. */
struct Host {
    std::vector<Packet> events;
    std::vector<vnwp::Frame> frames;
    std::vector<Packet> others; /* responses nobody waited for */
    uint32_t token = 0;
    alignas(4) uint8_t out[sizeof(NWP_PacketHeader) + NWP_PACKET_MAX_PAYLOAD];
    alignas(4) uint8_t in[sizeof(NWP_PacketHeader) + NWP_PACKET_MAX_PAYLOAD];

    bool take(Packet *p)
    {
        uint32_t len = NWP->NWP_RXQ_LEN;
        if (!len) return false;
        NWP->NWP_RXQ_FETCH = (uint32_t)(uintptr_t)in;
        memcpy(&p->header, in, sizeof p->header);
        p->payload.assign(in + sizeof p->header, in + len);
        return true;
    }

    /* Sleeps until the queue holds a packet or `deadline` passes. */
    void wait(uint64_t deadline)
    {
        vchip::schedule_at(deadline, [] { vchip::irq_raise(0); });
        while (NWP->NWP_RXQ_LEN == 0 && vchip::cycles() < deadline) {
            NWP->NWP_INT_ENABLE = NWP_INT_RX;
            __WFI();
        }
    }

    void file(const Packet &p)
    {
        if (p.header.kind == NWP_PKT_EVENT) events.push_back(p);
        if (p.header.kind == NWP_PKT_DATA) frames.push_back(p.payload);
        if (p.header.kind == NWP_PKT_RESPONSE) others.push_back(p);
    }

    /* The response's status, or ~0u when none came within `ms`. */
    uint32_t command(uint32_t code, const void *payload, size_t len, std::vector<uint8_t> *response = nullptr,
                     uint32_t ms = 5000)
    {
        NWP_PacketHeader h = {};
        h.length = (uint16_t)len;
        h.kind = NWP_PKT_COMMAND;
        h.token = ++token;
        h.code = code;
        memcpy(out, &h, sizeof h);
        if (len) memcpy(out + sizeof h, payload, len);
        NWP->NWP_CMD_ADDR = (uint32_t)(uintptr_t)out;
        NWP->NWP_CMD_DOORBELL = 1;
        uint64_t deadline = vchip::cycles() + vchip::ms_to_cycles(ms);
        while (vchip::cycles() < deadline) {
            Packet p;
            if (!take(&p)) {
                wait(deadline);
                continue;
            }
            if (p.header.kind == NWP_PKT_RESPONSE && p.header.token == h.token) {
                if (response) *response = p.payload;
                return p.header.status;
            }
            file(p);
        }
        return ~0u;
    }

    /* Collects events and frames for `ms`. */
    void pump(uint32_t ms)
    {
        uint64_t deadline = vchip::cycles() + vchip::ms_to_cycles(ms);
        while (vchip::cycles() < deadline) {
            Packet p;
            if (take(&p)) {
                file(p);
            } else {
                wait(deadline);
            }
        }
    }

    uint32_t boot()
    {
        NWP->NWP_CTRL = NWP_CTRL_RUN;
        NWP_BootRecord r = {};
        return command(NWP_CMD_BOOT, &r, sizeof r);
    }

    uint32_t client_config(uint32_t retries, uint32_t interval_s, uint32_t beacons)
    {
        NWP_ClientConfigRecord r = {retries, interval_s, beacons, 0};
        return command(NWP_CMD_CLIENT_CONFIG, &r, sizeof r);
    }

    uint32_t join(const std::string &ssid, uint16_t security, const std::string &passphrase)
    {
        NWP_JoinRecord r = {};
        r.ssid_length = (uint8_t)ssid.size();
        memcpy(r.ssid, ssid.data(), ssid.size());
        r.security = security;
        r.passphrase_length = (uint8_t)passphrase.size();
        memcpy(r.passphrase, passphrase.data(), passphrase.size());
        r.timeout_ms = 10000;
        return command(NWP_CMD_JOIN, &r, sizeof r, nullptr, 10000);
    }

    uint32_t send(const vnwp::Frame &f)
    {
        NWP->NWP_TX_ADDR = (uint32_t)(uintptr_t)f.data();
        NWP->NWP_TX_LEN = (uint32_t)f.size();
        NWP->NWP_TX_DOORBELL = 1;
        return NWP->NWP_TX_RESULT;
    }

    /* "state/reason" of each module-state event so far, e.g. "80/00". */
    std::string states() const
    {
        std::string s;
        for (const Packet &p : events) {
            if (p.header.code != NWP_EVT_MODULE_STATE) continue;
            char b[16];
            snprintf(b, sizeof b, "%02X/%02X ", p.payload[4], p.payload[5]);
            s += b;
        }
        return s;
    }
};

Host *g_host;
std::function<void(Host &)> g_body;
bool g_done;

void entry()
{
    SystemInit();
    NVIC_SetPriority((IRQn_Type)0, 10);
    NVIC_EnableIRQ((IRQn_Type)0);
    NVIC_SetPriority((IRQn_Type)NWP_IRQn, 10);
    NVIC_EnableIRQ((IRQn_Type)NWP_IRQn);
    Host host;
    g_host = &host;
    g_body(host);
    g_done = true;
    g_host = nullptr;
    for (;;) __WFI();
}

/* Powers on a chip whose processor sees `world`, runs `body` as the host
 * and returns when it has. */
void run(const vnwp::WorldConfig &world, std::function<void(Host &)> body, uint64_t ms = 600000)
{
    vnwp::set_world(world);
    vchip::power_on();
    vnwp::clear_failures();
    g_body = std::move(body);
    g_done = false;
    vchip::boot(entry);
    vchip::run_for_ms(ms, [] { return g_done; });
    ASSERT_TRUE(g_done);
}

vnwp::WorldConfig world_of(std::vector<vnwp::AccessPoint> aps)
{
    vnwp::WorldConfig w = vnwp::default_world();
    w.access_points = std::move(aps);
    return w;
}

} // namespace

extern "C" void IRQ000_Handler(void) { }
/* The host here fetches in its own loop; the processor's line only wakes
 * it from WFI, and is masked until the host sleeps again. */
extern "C" void IRQ074_Handler(void) { NWP->NWP_INT_ENABLE = 0; }
