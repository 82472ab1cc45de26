/*
 * The centrals of the BLE world: radios that scan the device, connect,
 * exchange the MTU, update the link's parameters, pair (Just Works, with
 * key distribution), encrypt with the keys kept from a pairing, read and
 * write attributes, subscribe, take or withhold indication confirmations,
 * and disconnect. Each action is a packet on the air as the device's
 * controller (vnwp_ble.cc) sees it: it becomes the controller's event.
 *
 * How it differs from a real central:
 * - The keys of a pairing are not negotiated: both sides derive them from
 *   the two identity addresses (central_bond_ltk), which is what lets a
 *   central that paired in one run encrypt in the next.
 * - Discovery is a look at the controller's database; reads of attributes
 *   the host serves itself (config bitmap 0x11) go to the host as read
 *   requests, others are answered from the database.
 * - It never retries, times out or sends anything it was not told to.
 */
#include <algorithm>
#include <cstring>

#include "central/vnwp_central_internal.h"
#include "rsi_ble_apis.h"
#include "si91x_nwp_ble.h"
#include "vchip.h"
#include "vnwp_ble.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

// Plays the phones' side of the BLE link against the simulated controller. Each call checks that
// the central may act, updates its view and the shared controller state, then raises the matching
// controller event, mostly after kAirMs. The device's answers come back through central_internal,
// where a pending flag set by the request decides whether an answer counts. Centrals are known by
// their index in g_centrals, and delayed work keeps that index and checks the link again when it
// runs. A world is set first; power_on then clears the link state and schedules its script.
constexpr uint32_t kAirMs = 20;
constexpr uint32_t kLateConfirmMs = 1500;
// Both bits must be set for the host to serve a read; an attribute with just 0x01 or just 0x10 is
// answered from the database.
constexpr uint16_t kHostServed = 0x11;
constexpr uint8_t kAttWriteRequest = 0x12;

// One simulated central: its settings, what a test can observe of it, and two requests that wait
// for the device. The flags are cleared on disconnect and power-on, so an answer that arrives
// after either is ignored.
struct Central {
    CentralConfig config;
    CentralView view;
    bool pairing = false;     /* its pairing request waits for the device's answer */
    bool ltk_pending = false; /* its LTK request waits */
};

// The index here is the central's identity everywhere, including in the controller state. Adding
// may move the elements, so a pointer from live must not be kept across central_add or in
// scheduled work.
std::vector<Central> g_centrals;
BleWorld g_world;

// Turns an index into its central, or null when it is negative or past the end; the pointer holds
// until the list changes.
Central *live(int c)
{
    if (c < 0 || (size_t)c >= g_centrals.size()) return nullptr;
    return &g_centrals[c];
}

/* Connected to the device now. */
Central *linked(int c)
{
    // The view and the controller must agree: a central counts as linked just when its own view
    // says connected and the controller names it as the current one.
    Central *central = live(c);
    if (!central || !central->view.connected || ble_internal::state().central != c) return nullptr;
    return central;
}

// Events carry the address the peer uses on the current link, which may differ from the central's
// configured identity.
void put_peer(uint8_t *dev_addr) { memcpy(dev_addr, ble_internal::state().peer.data(), 6); }

// Fills n bytes by a fixed formula, so equal addresses and salt give equal bytes in every run.
// Byte 7 with salt 0x4C, for example, takes identity[1] * 31 + device[2] * 17 + 76 + 203, kept
// modulo 256. The salt separates the values made from one address pair; changing the formula or a
// salt invalidates bonds a device has already stored.
void derive(const CentralConfig &cfg, uint8_t salt, uint8_t *out, size_t n)
{
    const BleAddr &device = ble_internal::state().public_address;
    for (size_t i = 0; i < n; i++) {
        out[i] = (uint8_t)(cfg.identity[i % 6] * 31u + device[(i + 1) % 6] * 17u + salt + i * 29u);
    }
}

// Marks the link encrypted on both sides and reports it to the host. The index is not checked, so
// callers confirm the link first. The salts for localediv and localrand are those central_encrypt
// uses, so a later key request carries the identifiers reported here.
void encryption_started(int c, const BleKey &key)
{
    Central &central = g_centrals[c];
    rsi_bt_event_encryption_enabled_t e = {};
    put_peer(e.dev_addr);
    e.enabled = 1;
    e.sc_enable = 1;
    derive(central.config, 0x45, (uint8_t *)&e.localediv, sizeof(e.localediv));
    derive(central.config, 0x52, e.localrand, sizeof(e.localrand));
    memcpy(e.localltk, key.data(), key.size());
    e.dev_addr_type = central.config.identity_type;
    ble_internal::state().encrypted = true;
    central.view.encrypted = true;
    ble_internal::raise(NWP_BLE_CB_ENCRYPT_STARTED, 0, &e, sizeof(e), 0);
}

// Runs one script step. The name is looked up when the step runs, not when it was scheduled; an
// unknown name or action does nothing, and the result of the call is dropped, so a step that is
// impossible at that moment passes silently.
void apply(const BleScriptStep &step)
{
    int c = central_find(step.central);
    if (c < 0) return;
    const std::string &a = step.action;
    if (a == "scan") {
        central_scan(c);
    } else if (a == "connect") {
        central_connect(c);
    } else if (a == "mtu") {
        // A step without a value uses the central's configured MTU.
        central_exchange_mtu(c, step.value ? step.value : g_centrals[c].config.mtu);
    } else if (a == "update") {
        central_update_parameters(c, step.interval, step.latency, step.timeout);
    } else if (a == "pair") {
        central_pair(c);
    } else if (a == "fail_pairing") {
        central_fail_pairing(c);
    } else if (a == "encrypt") {
        central_encrypt(c);
    } else if (a == "read") {
        central_read(c, step.handle, step.offset);
    } else if (a == "write") {
        central_write(c, step.handle, step.data, true);
    } else if (a == "write_command") {
        central_write(c, step.handle, step.data, false);
    } else if (a == "subscribe") {
        central_subscribe(c, step.handle, step.value);
    } else if (a == "disconnect") {
        central_disconnect(c, step.reason);
    } else if (a == "lose_link") {
        central_lose_link(c);
    } else if (a == "confirm") {
        central_set_confirm(c, Confirm::Now);
    } else if (a == "withhold") {
        central_set_confirm(c, Confirm::Never);
    } else if (a == "confirm_late") {
        central_set_confirm(c, Confirm::Late);
    }
}

} // namespace

// Returns the new index, which stays valid until centrals_clear. The key of a bonded central is
// filled in after the push because central_bond_ltk works from the index, and it uses the device's
// public address as it stands at this call.
int central_add(const CentralConfig &config)
{
    Central central;
    central.config = config;
    central.view.paired = config.bonded;
    g_centrals.push_back(central);
    int c = (int)g_centrals.size() - 1;
    if (config.bonded) g_centrals[c].view.ltk = central_bond_ltk(c);
    return c;
}

// With duplicate names the first one added wins; -1 means there is none.
int central_find(const std::string &name)
{
    for (size_t i = 0; i < g_centrals.size(); i++) {
        if (g_centrals[i].config.name == name) return (int)i;
    }
    return -1;
}

void centrals_clear() { g_centrals.clear(); }
// These two accessors use at(), so a bad index throws, whereas the action calls return false or an
// empty result.
const CentralConfig &central_config(int c) { return g_centrals.at(c).config; }
const CentralView &central_view(int c) { return g_centrals.at(c).view; }

BleKey central_bond_ltk(int c)
{
    BleKey key;
    derive(g_centrals.at(c).config, 0x4C, key.data(), key.size());
    return key;
}

// Gives an unseen result unless the processor is booted, advertising and without a connected
// central. The advertisement itself is visible to every central; the accept list limits just the
// scan response. Nothing is raised to the host.
ScanResult central_scan(int c)
{
    ScanResult r;
    Central *central = live(c);
    const BleControllerState &s = ble_internal::state();
    if (!central || !processor_booted() || !s.advertising || s.central >= 0) return r;
    r.seen = true;
    r.address_type = s.own_addr_type == 0 ? 0 : 1;
    r.address = s.own_addr_type == 0 ? s.public_address : s.random_address;
    r.adv_data = s.adv_data;
    /* Filter policies 1 and 3 answer scan requests from the accept list only. */
    bool scan_filtered = s.filter_policy == 1 || s.filter_policy == 3;
    if (!scan_filtered || ble_internal::advertising_to(c)) r.scan_response = s.scan_response;
    return r;
}

// Makes one attempt. A central that is already connected is turned away without counting, while an
// advertiser that does not accept this central adds to refused. Values left from the previous link
// are reset before the controller is told.
bool central_connect(int c)
{
    Central *central = live(c);
    if (!central || central->view.connected) return false;
    if (!ble_internal::advertising_to(c)) {
        central->view.refused++;
        return false;
    }
    central->view.connected = true;
    central->view.encrypted = false;
    central->view.connections++;
    // 23 is the ATT default that holds until an exchange takes place.
    central->view.mtu = 23;
    central->view.disconnect_reason = 0;
    ble_internal::connect(c);
    return true;
}

// A request of 10 becomes 23, the ATT minimum, while 247 stays 247. The new size applies to both
// sides at once, although the host hears of it after kAirMs.
bool central_exchange_mtu(int c, uint16_t mtu)
{
    Central *central = linked(c);
    if (!central) return false;
    if (mtu < 23) mtu = 23;
    central->view.mtu = mtu;
    ble_internal::state().mtu = mtu;
    rsi_ble_event_mtu_t e = {};
    put_peer(e.dev_addr);
    e.mtu_size = mtu;
    ble_internal::raise(NWP_BLE_CB_GATT_MTU, 0, &e, sizeof(e), kAirMs);
    return true;
}

// The controller state takes the new values at once; the host's event follows after kAirMs.
bool central_update_parameters(int c, uint16_t interval, uint16_t latency, uint16_t timeout)
{
    if (!linked(c)) return false;
    BleControllerState &s = ble_internal::state();
    s.interval = interval;
    s.latency = latency;
    s.timeout = timeout;
    rsi_ble_event_conn_update_t e = {};
    put_peer(e.dev_addr);
    e.conn_interval = interval;
    e.conn_latency = latency;
    e.timeout = timeout;
    ble_internal::raise(NWP_BLE_CB_CONN_UPDATE, 0, &e, sizeof(e), kAirMs);
    return true;
}

// Opens a pairing and leaves it waiting. Encryption and key distribution happen in
// pairing_answered, which does nothing unless this flag is still set.
bool central_pair(int c)
{
    Central *central = linked(c);
    if (!central) return false;
    central->pairing = true;
    rsi_bt_event_smp_resp_t e = {};
    put_peer(e.dev_addr);
    e.io_cap = 3;
    e.auth_req = 0x09; /* bonding, secure connections */
    e.min_req_key_size = 16;
    e.ini_key_distribution = 0x07;
    e.resp_key_distribution = 0x07;
    ble_internal::raise(NWP_BLE_CB_SMP_RESPONSE, 0, &e, sizeof(e), kAirMs);
    return true;
}

bool central_fail_pairing(int c)
{
    Central *central = linked(c);
    if (!central) return false;
    // With the flag cleared, a later answer from the device no longer completes the pairing.
    central->pairing = false;
    rsi_bt_event_smp_failed_t e = {};
    put_peer(e.dev_addr);
    ble_internal::raise(NWP_BLE_CB_SMP_FAILED, 0x05, &e, sizeof(e), kAirMs);
    return true;
}

// Asks the device for the key of an earlier pairing; ltk_answered decides the outcome. A central
// that is not paired sends the request too, with localediv and localrand left at zero.
bool central_encrypt(int c)
{
    Central *central = linked(c);
    if (!central) return false;
    central->ltk_pending = true;
    rsi_bt_event_le_ltk_request_t e = {};
    put_peer(e.dev_addr);
    if (central->view.paired) {
        derive(central->config, 0x45, (uint8_t *)&e.localediv, sizeof(e.localediv));
        derive(central->config, 0x52, e.localrand, sizeof(e.localrand));
    }
    e.dev_addr_type = central->config.identity_type;
    ble_internal::raise(NWP_BLE_CB_LE_LTK_REQUEST, 0, &e, sizeof(e), kAirMs);
    return true;
}

Discovery central_discover(int c)
{
    Discovery d;
    if (!linked(c)) return d;
    const BleControllerState &s = ble_internal::state();
    d.services = s.services;
    d.attributes = s.attributes;
    // Sorts the copy by handle, leaving the controller's own list in its order; d is empty when
    // the central is not linked.
    std::sort(d.attributes.begin(), d.attributes.end(),
              [](const BleAttribute &a, const BleAttribute &b) { return a.handle < b.handle; });
    return d;
}

// One host-served read may be open at a time, and while it is, database reads are refused as well.
// False means nothing was sent: no link, no such attribute, or a read still pending.
bool central_read(int c, uint16_t handle, uint16_t offset)
{
    Central *central = linked(c);
    const BleAttribute *a = ble_internal::attribute(handle);
    if (!central || !a || central->view.read_pending) return false;
    if ((a->config_bitmap & kHostServed) == kHostServed) {
        central->view.read_pending = true;
        rsi_ble_read_req_t e = {};
        put_peer(e.dev_addr);
        e.handle = handle;
        // Type 1 marks a read that continues at an offset, 0 one from the start.
        e.type = offset ? 1 : 0;
        e.offset = offset;
        ble_internal::raise(NWP_BLE_CB_GATT_READ_REQUEST, 0, &e, sizeof(e), kAirMs);
        return true;
    }
    Bytes value;
    // For a stored value of 5 bytes, offset 2 yields the last 3; offset 5 or more yields an empty
    // value, which is still recorded as a read.
    if (offset < a->value.size()) value.assign(a->value.begin() + offset, a->value.end());
    central->view.read_values.push_back(value);
    return true;
}

// Sends the value to the host without looking the handle up, so an unknown handle reaches it too.
// A write with response is refused while another one waits for its answer.
bool central_write(int c, uint16_t handle, const Bytes &value, bool with_response)
{
    Central *central = linked(c);
    if (!central || value.size() > RSI_BLE_MAX_ATT_VALUE) return false;
    if (with_response && central->view.write_pending) return false;
    central->view.write_pending = with_response;
    rsi_ble_event_write_t e = {};
    put_peer(e.dev_addr);
    e.pkt_type = with_response ? 2 : 1;
    // The handle goes low byte first: 0x0123 becomes 0x23, 0x01.
    e.handle[0] = (uint8_t)handle;
    e.handle[1] = (uint8_t)(handle >> 8);
    e.length = (uint8_t)value.size();
    if (!value.empty()) memcpy(e.att_value, value.data(), value.size());
    ble_internal::raise(NWP_BLE_CB_GATT_WRITE, 0, &e, sizeof(e), kAirMs);
    return true;
}

// The descriptor value is two bytes, low byte first, so 2 is sent as 0x02, 0x00. As a write with
// response it fails while another such write is pending.
bool central_subscribe(int c, uint16_t cccd_handle, uint16_t value)
{
    return central_write(c, cccd_handle, {(uint8_t)value, (uint8_t)(value >> 8)}, true);
}

// Closes the link through the controller; the central's view is reset in
// central_internal::disconnected, not here.
bool central_disconnect(int c, uint8_t reason)
{
    if (!linked(c)) return false;
    ble_internal::link_closed(reason);
    return true;
}

bool central_lose_link(int c) { return central_disconnect(c, 0x08); }

// Applies to indications that arrive from now on. One that was withheld earlier is not confirmed
// by switching to Now, and a confirmation already scheduled keeps its delay.
void central_set_confirm(int c, Confirm confirm)
{
    if (live(c)) g_centrals[c].config.confirm = confirm;
}

// Replaces all centrals, so earlier indices lose their meaning; the new ones follow the order of
// world.centrals. The script does not start until ble_world_start_script runs.
void set_ble_world(const BleWorld &world)
{
    g_world = world;
    centrals_clear();
    for (const CentralConfig &cfg : world.centrals) central_add(cfg);
}

void ble_world_start_script()
{
    for (const BleScriptStep &step : g_world.script) {
        uint64_t at = vchip::ms_to_cycles(step.at_ms);
        // A step whose time has already passed runs now, instead of being scheduled in the past.
        if (at < vchip::cycles()) at = vchip::cycles();
        // The step is captured by value, so replacing g_world does not disturb steps already
        // scheduled.
        vchip::schedule_at(at, [step] { apply(step); });
    }
}

namespace central_internal {

int count() { return (int)g_centrals.size(); }

// Drops all that belongs to the link, including open requests. The pairing, its key and the
// recorded values stay, so the central can reconnect and encrypt.
void disconnected(int c, uint8_t reason)
{
    Central *central = live(c);
    if (!central) return;
    central->view.connected = false;
    central->view.encrypted = false;
    central->view.read_pending = false;
    central->view.write_pending = false;
    central->view.disconnect_reason = reason;
    central->pairing = false;
    central->ltk_pending = false;
}

void read_answered(int c, const Bytes &value)
{
    Central *central = live(c);
    // An answer nobody waits for, such as one after a disconnect, is not recorded.
    if (!central || !central->view.read_pending) return;
    central->view.read_pending = false;
    central->view.read_values.push_back(value);
}

void write_answered(int c)
{
    Central *central = live(c);
    if (!central || !central->view.write_pending) return;
    central->view.write_pending = false;
    central->view.write_responses++;
}

// The opcode selects which request failed: 0x12 ends the pending write, any other value the
// pending read. An error with no matching request open is ignored.
void error_answered(int c, uint8_t opcode, uint8_t error)
{
    Central *central = live(c);
    if (!central) return;
    bool write = opcode == kAttWriteRequest;
    bool &pending = write ? central->view.write_pending : central->view.read_pending;
    if (!pending) return;
    pending = false;
    central->view.errors.push_back({opcode, error});
}

// Records the handle, low byte first, followed by the value: handle 0x0015 with value 0x2A is
// stored as 0x15, 0x00, 0x2A. Indications use the same form.
void notified(int c, uint16_t handle, const Bytes &value)
{
    Central *central = live(c);
    if (!central) return;
    Bytes b = {(uint8_t)handle, (uint8_t)(handle >> 8)};
    b.insert(b.end(), value.begin(), value.end());
    central->view.notifications.push_back(b);
}

void indicated(int c, uint16_t handle, const Bytes &value)
{
    Central *central = live(c);
    if (!central) return;
    Bytes b = {(uint8_t)handle, (uint8_t)(handle >> 8)};
    b.insert(b.end(), value.begin(), value.end());
    central->view.indications.push_back(b);
    // With no confirmation scheduled, the controller's indication stays outstanding.
    if (central->config.confirm == Confirm::Never) return;
    uint32_t delay = central->config.confirm == Confirm::Late ? kLateConfirmMs : kAirMs;
    vchip::schedule_in(vchip::ms_to_cycles(delay), [c, handle] {
        BleControllerState &s = ble_internal::state();
        // During the delay the link may have closed or passed to another central; then there is
        // nothing left to confirm.
        if (s.central != c || !s.indication_outstanding) return;
        s.indication_outstanding = false;
        rsi_ble_set_att_resp_t e = {};
        put_peer(e.dev_addr);
        e.handle = handle;
        e.opcode = 0x1E; /* handle value confirmation */
        ble_internal::raise(NWP_BLE_CB_GATT_INDICATION_CONFIRM, 0, &e, sizeof(e), 0);
    });
}

// Completes a pairing once the device has answered. The link is checked again after the delay, and
// paired and ltk are set before encryption is reported.
void pairing_answered(int c)
{
    Central *central = live(c);
    if (!central || !central->pairing) return;
    central->pairing = false;
    vchip::schedule_in(vchip::ms_to_cycles(kAirMs), [c] {
        Central *central = linked(c);
        if (!central) return;
        BleKey key = central_bond_ltk(c);
        central->view.paired = true;
        central->view.ltk = key;
        encryption_started(c, key);
        rsi_bt_event_le_security_keys_t k = {};
        put_peer(k.dev_addr);
        BleControllerState &s = ble_internal::state();
        memcpy(k.local_irk, s.local_irk.data(), 16);
        memcpy(k.remote_irk, central->config.irk.data(), 16);
        // The salts for the remote values differ from those of the local ones, so the two
        // directions carry different identifiers and keys.
        derive(central->config, 0x65, (uint8_t *)&k.remote_ediv, sizeof(k.remote_ediv));
        derive(central->config, 0x72, k.remote_rand, 8);
        derive(central->config, 0x6C, k.remote_ltk, 16);
        k.Identity_addr_type = central->config.identity_type;
        memcpy(k.Identity_addr, central->config.identity.data(), 6);
        // When the central connected under its identity address, that address's type is reported;
        // any other address is reported as type 1.
        k.dev_addr_type = s.peer == central->config.identity ? central->config.identity_type : 1;
        // Raised with a delay of 10, against 0 for the encryption event, so the keys follow it.
        ble_internal::raise(NWP_BLE_CB_LE_SECURITY_KEYS, 0, &k, sizeof(k), 10);
    });
}

// A willing central always starts a new pairing here, even when it is already paired; central_pair
// drops the request if the link is gone by then.
void security_requested(int c)
{
    Central *central = live(c);
    if (!central || !central->config.answers_security_request) return;
    vchip::schedule_in(vchip::ms_to_cycles(kAirMs), [c] { central_pair(c); });
}

// Ends the request of central_encrypt in one of three ways: a negative reply leaves the link
// unencrypted, a wrong key closes it, and the matching key starts encryption. The expected key is
// derived again, not read from the view.
void ltk_answered(int c, bool positive, const BleKey &key)
{
    Central *central = live(c);
    if (!central || !central->ltk_pending) return;
    central->ltk_pending = false;
    if (!positive) return; /* the central is told its keys are missing; the link stays */
    if (!central->view.paired || key != central_bond_ltk(c)) {
        /* Encryption with a key the central does not hold fails the link. */
        vchip::schedule_in(vchip::ms_to_cycles(kAirMs), [c] {
            // Without this check a link that another central opened during the delay would be
            // closed in its place.
            if (ble_internal::state().central == c) ble_internal::link_closed(0x3D);
        });
        return;
    }
    vchip::schedule_in(vchip::ms_to_cycles(kAirMs), [c, key] {
        if (linked(c)) encryption_started(c, key);
    });
}

bool supports_2m(int c) { return live(c) && g_centrals[c].config.le_2m; }
bool supports_dle(int c) { return live(c) && g_centrals[c].config.dle; }

// Clears link state without raising events to the host. Pairings, keys and counters survive, as a
// phone keeps them while the device restarts.
void power_on()
{
    for (Central &central : g_centrals) {
        central.view.connected = false;
        central.view.encrypted = false;
        central.view.read_pending = false;
        central.view.write_pending = false;
        central.pairing = false;
        central.ltk_pending = false;
    }
    /* The scenario's timeline, at its offsets from power-on. */
    ble_world_start_script();
}

} // namespace central_internal
} // namespace vnwp
