/*
 * Turns one test process into a whole device plus its two peers: Device boots the firmware,
 * attaches the link engine and stores what arrives on channel Ble in `frames`, and GattDevice adds
 * the services and subscriptions on top. A request travels from sys() or svc() through send(), and
 * its answer is found by scanning `frames` from an index taken before sending. Virtual time
 * advances while a helper runs the simulator, so replies, log lines and central events show up
 * during those waits. NVM is reached through a one-slot mailbox of globals served by a firmware
 * task. The usual order is construct, start() or start_all(), then connect.
 */
#pragma once
/*
 * The BLE device scenarios' fixture: the firmware booted on the virtual
 * chip with the other side's engine on its link, the simulated controller
 * with two centrals, a task of the test's own for NVM, and helpers for
 * frames, calls and log lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "ble_frame.h"
#include "ble_security.h"
#include "build/build_info.h"
#include "core/record.h"
#include "firmware_test.h"
#include "link_vchip.h"
#include "nvm.h"
#include "rsi_ble_apis.h"
#include "si91x_nwp_ble.h"
#include "task.h"
#include "vnwp.h"
#include "vnwp_ble.h"

namespace os = other_side;
using fwtest::log;
using fwtest::now_ms;
using Bytes = std::vector<uint8_t>;

namespace {

// The text must be whole two-digit pairs, with spaces only between them, because each byte moves
// the pointer two characters: "02 01" gives {0x02, 0x01}.
Bytes hex(const char *text)
{
    Bytes b;
    for (const char *p = text; *p;) {
        if (*p == ' ') {
            p++;
            continue;
        }
        unsigned v;
        sscanf(p, "%2x", &v);
        b.push_back((uint8_t)v);
        p += 2;
    }
    return b;
}

Bytes zeros(size_t n) { return Bytes(n, 0); }
// `a` is taken by value, so the caller's buffer keeps its contents unless it is moved in.
Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes operator+(Bytes a, const Bytes &b) { return cat(std::move(a), b); }

/* A System frame from the other side. */
Bytes sys(uint8_t command, uint8_t type = 1, const Bytes &data = {}, uint8_t result = 0)
{
    BleIntercomFrameHeader h = {};
    h.result = result;
    h.command = command;
    h.source = BleIntercomFrameSourceSystem;
    h.frame_type = (BleIntercomFrameType)type;
    // The size covers the data alone; the 14 header bytes are not counted.
    h.data_size = (uint32_t)data.size();
    // The struct's memory is the wire format, so its field order and packing decide the offsets
    // that wait_frame() reads.
    Bytes b(sizeof(h));
    memcpy(b.data(), &h, sizeof(h));
    return cat(b, data);
}

bool logged(const std::string &text, uint64_t ms = 500) { return fwtest::run_until_log(text, ms); }
[[maybe_unused]] size_t count_log(const std::string &text)
{
    size_t n = 0;
    // The search resumes one character after a hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = log().find(text); at != std::string::npos; at = log().find(text, at + 1)) n++;
    return n;
}
/* `texts` appear in the log in this order. */
[[maybe_unused]] bool in_order(const std::vector<std::string> &texts)
{
    size_t at = 0;
    for (const std::string &t : texts) {
        at = log().find(t, at);
        if (at == std::string::npos) return false;
        // Resuming after the match means a text listed twice has to be logged twice.
        at += t.size();
    }
    return true;
}

/* ---- the bond in NVM, through a task of the test's own ---- */

enum class NvmOp { None, Write, Read, Work };
/* Work of a test's own in the agent's task: SDK calls as the firmware
 * makes them. */
std::function<void()> g_agent_work;
// Mailbox between the test and nvm_agent(): the test fills the inputs (g_nvm_record or
// g_agent_work) and posts an operation here, and the agent resets it to None when finished. It
// holds one request at a time. Both flags are volatile because the two sides poll them from
// different contexts.
volatile NvmOp g_nvm_op = NvmOp::None;
volatile bool g_nvm_done;
BleSecurityData g_nvm_record;
bool g_nvm_exists;
size_t g_nvm_size;

void nvm_agent(void *)
{
    Nvm *nvm = (Nvm *)vetu_record_open(RECORD_NVM);
    for (;;) {
        if (g_nvm_op == NvmOp::Work) {
            // g_agent_work has to be set before Work is posted, since calling an empty
            // std::function throws.
            g_agent_work();
        } else if (g_nvm_op == NvmOp::Write) {
            nvm_write(nvm, NvmKeyBlePairingData, &g_nvm_record, sizeof(g_nvm_record));
        } else if (g_nvm_op == NvmOp::Read) {
            g_nvm_size = 0;
            g_nvm_exists = nvm_exists(nvm, NvmKeyBlePairingData, &g_nvm_size);
            // A record of another size is not read, and g_nvm_record then keeps its old contents.
            // After a Read, check g_nvm_exists and g_nvm_size before relying on it.
            if (g_nvm_exists && g_nvm_size == sizeof(g_nvm_record)) {
                nvm_read(nvm, NvmKeyBlePairingData, &g_nvm_record, sizeof(g_nvm_record));
            }
        }
        if (g_nvm_op != NvmOp::None) {
            // The slot is emptied before completion is signalled. The other way round, a test that
            // saw g_nvm_done could post its next operation and have it wiped by this assignment.
            g_nvm_op = NvmOp::None;
            g_nvm_done = true;
        }
        // The delay blocks the task for a tick, so polling does not keep lower-priority tasks from
        // running.
        vTaskDelay(1);
    }
}

StaticTask_t g_agent_task;
// Counted in StackType_t units, not bytes. Stack and control block are globals because a
// statically created task uses them for as long as it exists.
StackType_t g_agent_stack[1024];

bool nvm_do(NvmOp op)
{
    // Cleared before the operation is posted, or the previous operation's completion would end the
    // wait at once. False comes back if the agent has not finished within 2000 ms of virtual time.
    g_nvm_done = false;
    g_nvm_op = op;
    fwtest::run_ms(2000, [] { return (bool)g_nvm_done; });
    return g_nvm_done;
}

const vnwp::BleKey kLocalIrk = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

/* The record a pairing of central `c` leaves. */
BleSecurityData bond_of(int c)
{
    const vnwp::CentralConfig &cfg = vnwp::central_config(c);
    BleSecurityData r;
    // The record is stored as raw bytes, so padding and the fields not set below must have a
    // defined value, zero.
    memset(&r, 0, sizeof(r));
    r.version = 1;
    memcpy(r.irk.dev_addr, cfg.identity.data(), 6);
    memcpy(r.irk.local_irk, kLocalIrk.data(), 16);
    memcpy(r.irk.remote_irk, cfg.irk.data(), 16);
    r.irk.Identity_addr_type = cfg.identity_type;
    memcpy(r.irk.Identity_addr, cfg.identity.data(), 6);
    memcpy(r.ltk.dev_addr, cfg.identity.data(), 6);
    r.ltk.enabled = 1;
    r.ltk.sc_enable = 1;
    // The key comes from the simulated central, so the stored bond and that central agree on it.
    vnwp::BleKey ltk = vnwp::central_bond_ltk(c);
    memcpy(r.ltk.localltk, ltk.data(), 16);
    return r;
}

/* ---- the device and the other side ---- */

struct Seen {
    double at_ms;
    Bytes b;
};

// The link callback captures `this`, so a Device must stay where it was constructed.
struct Device {
    /* `bond`: a bond with central 0 is in NVM before the other side's Init. */
    explicit Device(bool bond = false, bool bonded_central = false)
    {
        vnwp::BleWorld world;
        vnwp::CentralConfig phone;
        phone.name = "phone";
        phone.bonded = bonded_central;
        vnwp::CentralConfig other;
        other.name = "other";
        other.identity = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
        world.centrals = {phone, other};
        // The world is set before the boot, so the firmware finds both centrals and no leftover
        // injected failures from its first call on.
        vnwp::set_ble_world(world);
        vnwp::clear_failures();
        fwtest::boot_firmware_with([] {
            xTaskCreateStatic(nvm_agent, "NvmAgent", sizeof(g_agent_stack) / sizeof(g_agent_stack[0]), nullptr, 20,
                              g_agent_stack, &g_agent_task);
        });
        os::LinkConfig cfg;
        cfg.git_hash = os::build_git_hash();
        wire.emplace(cfg, [this](const os::LinkEvent &e) {
            const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&e);
            if (f == nullptr || f->channel_id() != os::IntercomChannelIdBle) return;
            std::span<const uint8_t> p = f->payload();
            frames.push_back({now_ms(), Bytes(p.begin(), p.end())});
        });
        wire->open_channel(os::IntercomChannelIdBle);
        if (bond) {
            g_nvm_record = bond_of(0);
            // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a
            // constructor does not allow.
            EXPECT_TRUE(nvm_do(NvmOp::Write)) << log();
        }
    }
    // Members are destroyed in reverse order, `frames` before `wire`. Dropping the link first
    // ensures its callback cannot append to a destroyed vector.
    ~Device() { wire.reset(); }

    bool ready(uint64_t ms = 10000)
    {
        auto done = [this] {
            return wire->engine().status() == os::IntercomStatusOk &&
                wire->engine().peer_channel_ready(os::IntercomChannelIdBle);
        };
        fwtest::run_ms(ms, done);
        return done();
    }

    // A failed ASSERT leaves only this function; the caller carries on, and so after start() or
    // link() tests check HasFatalFailure().
    void send(const Bytes &b) { ASSERT_EQ(wire->send(os::IntercomChannelIdBle, b.data(), b.size()), b.size()); }

    /* The first frame from `from` on with this command and type. */
    std::optional<Bytes> wait_frame(size_t from, uint8_t command, uint8_t type, uint64_t ms)
    {
        std::optional<Bytes> found;
        auto match = [&] {
            for (size_t i = from; i < frames.size(); i++) {
                const Bytes &b = frames[i].b;
                // Header offsets: byte 1 is the command and byte 9 the frame type, 1 for a Request
                // and 2 for a Response. Shorter frames are skipped so that these reads stay in
                // bounds.
                if (b.size() >= 14 && b[1] == command && b[9] == type) {
                    found = b;
                    return true;
                }
            }
            return false;
        };
        fwtest::run_ms(ms, match);
        match();
        return found;
    }

    std::optional<Bytes> ask(const Bytes &request, uint64_t ms = 5000)
    {
        // Taken before sending, so an older Response to the same command is not mistaken for this
        // one. The match ignores the service index, so keep one request per command outstanding.
        // No answer in time gives nullopt.
        size_t from = frames.size();
        send(request);
        return wait_frame(from, request[1], 2, ms);
    }

    /* Init, then Enable: the device advertises. */
    void start()
    {
        ASSERT_TRUE(ready()) << log();
        ASSERT_TRUE(ask(sys(BleCommandInit))) << log();
        ASSERT_TRUE(ask(sys(BleCommandEnable))) << log();
        ASSERT_TRUE(vnwp::ble_controller().advertising) << log();
    }

    /* Central 0 connects and pairs; the Connected report has come. */
    void connect_and_pair(int c = 0)
    {
        // Noted before connecting, because the report may arrive during any of the runs below.
        size_t from = frames.size();
        ASSERT_TRUE(vnwp::central_connect(c));
        fwtest::run_ms(50);
        ASSERT_TRUE(vnwp::central_exchange_mtu(c, 247));
        fwtest::run_ms(50);
        ASSERT_TRUE(vnwp::central_pair(c));
        ASSERT_TRUE(wait_frame(from, BleCommandSetStatus, 1, 3000)) << log();
    }

    // Optional because the link is created in the constructor's body, after the firmware has
    // booted.
    std::optional<os::LinkVchipAdapter> wire;
    // Frames are only appended, so an index saved earlier still marks the same point.
    std::vector<Seen> frames;
};

[[maybe_unused]] size_t count_calls(uint32_t code)
{
    size_t n = 0;
    for (uint32_t c : vnwp::ble_call_codes()) n += c == code;
    return n;
}

[[maybe_unused]] const vnwp::BleCall *last_call(uint32_t code)
{
    const vnwp::BleCall *found = nullptr;
    for (const vnwp::BleCall &c : vnwp::ble_calls()) {
        // The loop goes on after a hit so that the latest call wins; nullptr means there was none.
        if (c.code == code) found = &c;
    }
    return found;
}

const Bytes kPublicAdv = hex("02 01 06 03 02 59 FE 03 19 80 08 03 FF 3C 0A");
const Bytes kVelmoName = hex("06 09 56 65 6C 6D 6F");
const Bytes kConnectedReport =
    hex("01 06 00 00 00 00 00 00 01 01 13 00 00 00 05 31 31 3A 32 32 3A 33 33 3A 34 34 3A 35 35 3A 36 36 00");
[[maybe_unused]] Bytes disconnected_report(uint8_t status)
{
    // The header announces 0x13 = 19 data bytes: the status and 18 zeros.
    return cat(hex("01 06 00 00 00 00 00 00 01 01 13 00 00 00"), {status}) + zeros(18);
}

} // namespace

/* ---- the GATT services ---- */

namespace {

/* A Service frame from the other side. */
Bytes svc(uint8_t command, uint16_t index, uint8_t type, const Bytes &data, uint8_t result = 1)
{
    BleIntercomFrameHeader h = {};
    h.result = result;
    h.command = command;
    h.service_index = index;
    h.source = BleIntercomFrameSourceService;
    h.frame_type = (BleIntercomFrameType)type;
    h.data_size = (uint32_t)data.size();
    Bytes b(sizeof(h));
    memcpy(b.data(), &h, sizeof(h));
    return cat(b, data);
}

/* One characteristic record. */
Bytes rec(uint16_t index, uint8_t type, uint32_t seq, const Bytes &value = {})
{
    // Nine little-endian header bytes precede the value: index (2), length (2), type (1), sequence
    // (4). rec(0, 1, 2, {0x50}) gives 00 00 01 00 01 02 00 00 00 50.
    Bytes b = {(uint8_t)index, (uint8_t)(index >> 8), (uint8_t)value.size(), (uint8_t)(value.size() >> 8), type,
               (uint8_t)seq,   (uint8_t)(seq >> 8),   (uint8_t)(seq >> 16),  (uint8_t)(seq >> 24)};
    return cat(b, value);
}

Bytes records(const std::vector<Bytes> &recs)
{
    // The count fills one byte of a four-byte field, which limits a list to 255 records. An empty
    // list still yields four zero bytes, which matters for Init: one without any data is refused
    // and gets no answer.
    Bytes b = {(uint8_t)recs.size(), 0, 0, 0};
    for (const Bytes &r : recs) b = cat(b, r);
    return b;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

/* The initial values the other side gives each service. */
Bytes init_data(int index)
{
    switch (index) {
    case 0: return records({rec(0, 1, 0, text("Velmo")), rec(1, 1, 0, {0x80, 0x00})});
    case 1: return records({});
    case 2: return records({rec(0, 1, 0, text("SN1")), rec(1, 1, 0, text("HW2")), rec(2, 1, 0, text("SW3"))});
    case 3: return records({rec(0, 1, 0, {0x64}), rec(1, 1, 0, {0xAA, 0xBB, 0xCC})});
    default: return records({});
    }
}

// These are the handles the firmware assigns, with each CCCD directly after its value. They must
// follow any change to the catalogue that shifts attributes.
constexpr uint16_t kBatteryLevel = 0x0013, kBatteryLevelCccd = 0x0014;
constexpr uint16_t kUartRx = 0x001A, kUartTx = 0x001C, kUartTxCccd = 0x001D, kUartCnt = 0x001F;
constexpr uint16_t kHm10Tx = 0x0024, kHm10TxCccd = 0x0025;

struct GattDevice : Device {
    /* Init, all six services in index order, Enable. */
    void start_all()
    {
        ASSERT_TRUE(ready()) << log();
        ASSERT_TRUE(ask(sys(BleCommandInit))) << log();
        // Each Init waits for its Response before the next leaves. The status becomes Ready only
        // once all six are done.
        for (int i = 0; i < BleServiceIndexCount; i++) {
            ASSERT_TRUE(ask(svc(BleServiceCommandInit, (uint16_t)i, 1, init_data(i)))) << i << log();
        }
        ASSERT_TRUE(ask(sys(BleCommandEnable))) << log();
    }
    /* Connected and paired with notifications enabled. */
    void link()
    {
        connect_and_pair();
        ASSERT_TRUE(logged("Notifications enabled", 3000)) << log();
    }
    bool subscribe(uint16_t cccd, uint16_t value)
    {
        // Success is a rise in this count, so responses to earlier writes do not pass for this
        // one. A refused CCCD value brings no write response and returns false after 500 ms.
        size_t before = vnwp::central_view(0).write_responses;
        if (!vnwp::central_subscribe(0, cccd, value)) return false;
        fwtest::run_ms(500, [&] { return vnwp::central_view(0).write_responses > before; });
        return vnwp::central_view(0).write_responses > before;
    }
    /* An Update Request from the other side; its Response. */
    std::optional<Bytes> update(uint16_t index, const Bytes &recs, uint64_t ms = 5000)
    {
        size_t from = frames.size();
        send(svc(BleServiceCommandUpdate, index, 1, recs));
        return wait_frame(from, BleServiceCommandUpdate, 2, ms);
    }
};

[[maybe_unused]] Bytes note(uint16_t handle, const Bytes &value)
{
    // The central's view stores a value behind its little-endian handle: note(0x0013, {0x50}) is
    // 13 00 50.
    return cat({(uint8_t)handle, (uint8_t)(handle >> 8)}, value);
}

} // namespace
