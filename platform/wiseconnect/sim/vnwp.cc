/*
 * The network processor's host interface at 0x41600000 (si91x_nwp.h) and
 * the processor's frame: its parts, its queue to the host, and the failures
 * a test injects.
 *
 * What it models:
 * - NWP_CTRL_RUN releases the processor; it then takes one NWP_CMD_BOOT,
 *   answers it after the boot time and shows NWP_STATUS_READY. Any other
 *   command before that is answered NWP_STATUS_NOT_READY at once; a second
 *   boot is answered NWP_STATUS_OK without effect.
 * - A command is copied from host memory at its doorbell and handed to the
 *   part that serves its code; an unknown code is answered
 *   NWP_STATUS_INVALID_PARAMETER. Responses, events and received frames
 *   join one queue in the order raised; the interrupt line is level: raised
 *   while the queue is not empty and enabled, cleared otherwise.
 * - A data frame is copied at its doorbell and handed to the Wi-Fi part;
 *   NWP_TX_RESULT holds the verdict at once.
 *
 * Where it differs from a real processor:
 * - Packets move between the memories in zero time; only the processor's
 *   own work (boot, commands, the air) takes time.
 * - The queue to the host has no bound: the processor never waits for the
 *   host, and nothing is lost unless a test makes it so.
 * - A command whose header claims more than NWP_COMMAND_MAX_PAYLOAD bytes is
 *   a broken host, not a radio condition: the simulator stops with a
 *   message.
 */
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "vchip.h"
#include "vchip_internal.h"
#include "vnwp.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

constexpr uint32_t kBase = NWP_BASE;
constexpr uint32_t kSize = 0x1000u;

struct Failures {
    std::multimap<uint32_t, uint32_t> status; /* command -> status, first first */
    std::multiset<uint32_t> no_response;
    std::multiset<uint32_t> no_event;
};

class HostInterface : public vchip::Model {
public:
    void reset()
    {
        ctrl = 0;
        booted = false;
        boot_pending = false;
        cmd_addr = 0;
        tx_addr = 0;
        tx_len = 0;
        tx_result = 0;
        int_enable = 0;
        queue.clear();
        boot_cycle = 0;
        commands.clear();
        boot.clear();
    }

    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case 0x00: return ctrl;
        case 0x04: return booted ? NWP_STATUS_READY : 0;
        case 0x08: return cmd_addr;
        case 0x10: return tx_addr;
        case 0x14: return tx_len;
        case 0x1C: return tx_result;
        case 0x20: return queue.empty() ? 0 : (uint32_t)queue.front().size();
        case 0x28: return int_enable;
        case 0x2C: return queue.empty() ? 0 : NWP_INT_RX;
        default: return 0;
        }
    }

    void write(uint32_t off, uint32_t v, unsigned) override
    {
        switch (off) {
        case 0x00: ctrl = v & NWP_CTRL_RUN; return;
        case 0x08: cmd_addr = v; return;
        case 0x0C:
            if (v & 1) take_command();
            return;
        case 0x10: tx_addr = v; return;
        case 0x14: tx_len = v; return;
        case 0x18:
            if (v & 1) take_frame();
            return;
        case 0x24: fetch(v); return;
        case 0x28:
            int_enable = v & NWP_INT_RX;
            update_line();
            return;
        default: return;
        }
    }

    void push(std::vector<uint8_t> packet)
    {
        queue.push_back(std::move(packet));
        update_line();
    }

    void update_line()
    {
        if (!queue.empty() && (int_enable & NWP_INT_RX)) {
            vchip::set_pending(vchip::kExcIrq0 + NWP_IRQn);
        } else {
            vchip::clear_pending(vchip::kExcIrq0 + NWP_IRQn);
        }
    }

    void take_command()
    {
        NWP_PacketHeader h;
        memcpy(&h, (const void *)(uintptr_t)cmd_addr, sizeof h);
        if (h.length > NWP_COMMAND_MAX_PAYLOAD) {
            vchip::fatal("nwp: command 0x%x claims %u payload bytes", (unsigned)h.code, (unsigned)h.length);
        }
        std::vector<uint8_t> payload(h.length);
        if (h.length) memcpy(payload.data(), (const uint8_t *)(uintptr_t)cmd_addr + sizeof h, h.length);
        commands.push_back(h.code);
        if (!(ctrl & NWP_CTRL_RUN)) return; /* held in reset: nobody reads the mailbox */

        if (h.code == NWP_CMD_BOOT) {
            if (booted || boot_pending) {
                processor().respond(h.token, h.code, NWP_STATUS_OK, nullptr, 0, world().timing.command_ms);
                return;
            }
            uint32_t status = NWP_STATUS_OK;
            if (take_failure(h.code, &status)) {
                processor().respond(h.token, h.code, status, nullptr, 0, world().timing.boot_ms);
                return;
            }
            boot = payload;
            boot_pending = true;
            uint32_t token = h.token;
            vchip::schedule_in(vchip::ms_to_cycles(world().timing.boot_ms), [this, token] {
                boot_pending = false;
                booted = true;
                boot_cycle = vchip::cycles();
                for (Part *part : parts()) part->booted();
                processor().respond(token, NWP_CMD_BOOT, NWP_STATUS_OK, nullptr, 0, 0);
            });
            return;
        }
        if (!booted) {
            processor().respond(h.token, h.code, NWP_STATUS_NOT_READY, nullptr, 0, 0);
            return;
        }
        for (Part *part : parts()) part->observe(h.code, payload);
        uint32_t status;
        if (take_failure(h.code, &status)) {
            processor().respond(h.token, h.code, status, nullptr, 0, world().timing.command_ms);
            return;
        }
        for (Part *part : parts()) {
            if (part->command(h.token, h.code, payload)) return;
        }
        processor().respond(h.token, h.code, NWP_STATUS_INVALID_PARAMETER, nullptr, 0, world().timing.command_ms);
    }

    void take_frame()
    {
        if (!booted) {
            tx_result = NWP_TX_NOT_ASSOCIATED;
            return;
        }
        if (tx_len < 14 || tx_len > 1514) {
            tx_result = NWP_TX_BAD_LENGTH;
            return;
        }
        Frame frame(tx_len);
        memcpy(frame.data(), (const void *)(uintptr_t)tx_addr, tx_len);
        tx_result = wifi_send_frame(frame);
    }

    void fetch(uint32_t addr)
    {
        if (queue.empty()) return;
        std::vector<uint8_t> &p = queue.front();
        memcpy((void *)(uintptr_t)addr, p.data(), p.size());
        NWP_PacketHeader h;
        memcpy(&h, p.data(), sizeof h);
        if (h.kind == NWP_PKT_DATA) delivered++;
        queue.pop_front();
        update_line();
    }

    bool take_failure(uint32_t code, uint32_t *status)
    {
        auto it = failures.status.find(code);
        if (it == failures.status.end()) return false;
        *status = it->second;
        failures.status.erase(it);
        return true;
    }

    uint32_t ctrl = 0;
    bool booted = false, boot_pending = false;
    uint32_t cmd_addr = 0, tx_addr = 0, tx_len = 0, tx_result = 0, int_enable = 0;
    std::deque<std::vector<uint8_t>> queue;
    uint64_t boot_cycle = 0;
    uint64_t delivered = 0;
    std::vector<uint32_t> commands;
    std::vector<uint8_t> boot;
    Failures failures;
};

HostInterface g_hif;
Processor g_processor;
WorldConfig g_world = default_world();

std::vector<uint8_t> packet(uint16_t kind, uint32_t token, uint32_t status, uint32_t code, const void *data, size_t len)
{
    NWP_PacketHeader h = {};
    h.length = (uint16_t)len;
    h.kind = kind;
    h.token = token;
    h.status = status;
    h.code = code;
    std::vector<uint8_t> p(sizeof h + len);
    memcpy(p.data(), &h, sizeof h);
    if (len) memcpy(p.data() + sizeof h, data, len);
    return p;
}

} // namespace

/* Every part of the processor: a part to come (BLE, crypto, common flash,
 * power) joins this list and serves its own range of command codes. */
std::vector<Part *> &parts()
{
    static std::vector<Part *> list = {&wifi_part(),  &crypto_part(), &common_flash_part(),
                                       &power_part(), &info_part(),   &ble_part()};
    return list;
}

void Processor::respond(uint32_t token, uint32_t code, uint32_t status, const void *data, size_t len, uint32_t delay_ms)
{
    auto it = g_hif.failures.no_response.find(code);
    if (it != g_hif.failures.no_response.end()) {
        g_hif.failures.no_response.erase(it);
        return;
    }
    std::vector<uint8_t> p = packet(NWP_PKT_RESPONSE, token, status, code, data, len);
    if (delay_ms == 0) {
        g_hif.push(std::move(p));
        return;
    }
    vchip::schedule_in(vchip::ms_to_cycles(delay_ms), [p]() mutable { g_hif.push(std::move(p)); });
}

void Processor::raise_event(uint32_t event, uint32_t status, const void *data, size_t len)
{
    if (!g_hif.booted) return;
    auto it = g_hif.failures.no_event.find(event);
    if (it != g_hif.failures.no_event.end()) {
        g_hif.failures.no_event.erase(it);
        return;
    }
    g_hif.push(packet(NWP_PKT_EVENT, 0, status, event, data, len));
}

void Processor::deliver_frame(const Frame &frame)
{
    if (!g_hif.booted) return;
    g_hif.push(packet(NWP_PKT_DATA, 0, 0, 0, frame.data(), frame.size()));
}

uint32_t Processor::clock_ms() const
{
    if (!g_hif.booted) return 0;
    return (uint32_t)((vchip::cycles() - g_hif.boot_cycle) / vchip::ms_to_cycles(1));
}

Processor &processor() { return g_processor; }

void set_world(const WorldConfig &cfg)
{
    g_world = cfg;
    wifi_world_changed();
}
const WorldConfig &world() { return g_world; }
WorldConfig &world_mut() { return g_world; }

void fail_next(uint32_t command, uint32_t status) { g_hif.failures.status.emplace(command, status); }
void drop_next_response(uint32_t command) { g_hif.failures.no_response.insert(command); }
void drop_next_event(uint32_t event) { g_hif.failures.no_event.insert(event); }
void clear_failures()
{
    g_hif.failures = Failures();
    wifi_clear_failures();
    crypto_clear_failures();
    common_flash_clear_failures();
}

const std::vector<uint8_t> &boot_record() { return g_hif.boot; }
const std::vector<uint32_t> &commands() { return g_hif.commands; }
uint64_t frames_delivered() { return g_hif.delivered; }

bool processor_booted() { return g_hif.booted; }

} // namespace vnwp

namespace vchip {

/* The processor is a block of the chip: it powers on with the others, in
 * their one order (vchip_models.cc). The world it sees is not reset: it is
 * outside the chip. */
void power_on_nwp()
{
    vnwp::g_hif.reset();
    vnwp::g_hif.delivered = 0;
    for (vnwp::Part *part : vnwp::parts()) part->power_on();
    bus_map(vnwp::kBase, vnwp::kSize, &vnwp::g_hif);
}

} // namespace vchip
