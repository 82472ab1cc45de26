#pragma once
/*
 * The network processor's BLE controller and the centrals around it, as
 * the simulator and tests drive them. Host code only.
 *
 * The controller (vnwp_ble.cc) serves the SDK's BLE calls (si91x_nwp_ble.h)
 * once the processor has booted, and keeps what a peripheral's controller
 * keeps: addresses, the identity key and the resolving list, the accept
 * list, one advertising set, one connection (parameters, MTU, PHY, data
 * length, encryption), the GATT database the host builds, the notification
 * buffers, one outstanding indication and one outstanding ATT request each
 * way.
 *
 * The centrals (central/) are the other radios: each has an identity
 * address (and may use a resolvable private address), its LE features, the
 * keys it keeps from a pairing, and what it saw. A test calls the actions
 * below between runs, or schedules them with vchip::schedule_at; a scenario
 * file (`parse_ble_json`, velmo-sim's --ble) lists centrals and a timeline
 * of actions from power-on. Centrals outlive power-ons (they are outside
 * the chip); their links do not.
 *
 * Failures: vnwp::fail_next(NWP_CMD_BLE_..., status) makes the next such
 * call answer that status (a negative SDK status as its 32-bit pattern);
 * `ble_inject_event` raises any event with any record.
 */
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vnwp.h"

namespace vnwp {

using BleAddr = std::array<uint8_t, 6>;
using BleKey = std::array<uint8_t, 16>;
using Bytes = std::vector<uint8_t>;

/* One SDK call the controller took, in order. */
struct BleCall {
    uint32_t code; /* NWP_CMD_BLE_* */
    Bytes payload;
    double at_ms; /* virtual time since power-on */
};

struct BleAttribute {
    uint16_t handle = 0;
    uint16_t service_start = 0;
    Bytes type_uuid; /* 2 or 16 bytes, as sent over the air (little-endian) */
    uint8_t property = 0;
    uint16_t config_bitmap = 0;
    Bytes value;
};

struct BleService {
    uint16_t start_handle = 0;
    Bytes uuid; /* over the air */
};

struct BleResolvEntry {
    uint8_t addr_type = 0;
    BleAddr addr = {};
    BleKey peer_irk = {};
    BleKey local_irk = {};
};

struct BleControllerState {
    BleAddr public_address = {0x13, 0x71, 0xDA, 0x7D, 0x1A, 0x00};
    BleAddr random_address = {};
    BleKey local_irk = {};
    bool resolution_enabled = false;
    uint16_t resolution_timeout_s = 0;
    std::vector<BleResolvEntry> resolving_list;
    std::map<BleAddr, uint8_t> privacy_modes;
    std::vector<std::pair<BleAddr, uint8_t>> accept_list;
    /* Advertising set 0. */
    Bytes ae_params; /* the last rsi_ble_ae_adv_params_t */
    Bytes scan_params;
    Bytes adv_data, scan_response;
    uint8_t own_addr_type = 0, filter_policy = 0;
    bool advertising = false;
    uint32_t advertising_starts = 0;
    /* The connection. */
    int central = -1; /* index of the connected central, -1 none */
    BleAddr peer = {};
    uint16_t interval = 0, latency = 0, timeout = 0;
    uint16_t mtu = 23;
    uint8_t tx_phy = 1, rx_phy = 1;
    uint16_t max_tx_octets = 27, max_tx_time = 328;
    bool encrypted = false;
    uint8_t notify_buf_mode = 0, notify_buffers = 2, notify_free = 2;
    bool more_data_owed = false;
    bool indication_outstanding = false;
    /* GATT database. */
    std::vector<BleService> services;
    std::vector<BleAttribute> attributes;
    uint16_t next_handle = 1;
};

const BleControllerState &ble_controller();
/* The controller's public address from the next power-on on. */
void ble_set_public_address(const BleAddr &addr);
const std::vector<BleCall> &ble_calls();
/* The codes of ble_calls(), in order. */
std::vector<uint32_t> ble_call_codes();
/* Raises event `callback` (NWP_BLE_CB_*) with `status` and `record` now. */
void ble_inject_event(uint8_t callback, uint32_t status, const Bytes &record);

/* ---- centrals ---- */

enum class Confirm { Now, Never, Late };

struct CentralConfig {
    std::string name = "central";
    BleAddr identity = {0x66, 0x55, 0x44, 0x33, 0x22, 0x11}; /* "11:22:33:44:55:66" */
    uint8_t identity_type = 0;                               /* 0 public, 1 static random */
    /* A resolvable private address to connect with; all zero: the identity. */
    BleAddr rpa = {};
    BleKey irk = {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09};
    bool le_2m = true;
    bool dle = true;
    uint16_t mtu = 247;
    /* Holds the keys of an earlier pairing with this device (they are
     * derived from both identities, so they survive the simulator). */
    bool bonded = false;
    /* How it answers indications. */
    Confirm confirm = Confirm::Now;
    /* Answers a security request with a pairing request. */
    bool answers_security_request = true;
};

/* What a central saw of the device. */
struct CentralView {
    bool connected = false;
    bool encrypted = false;
    bool paired = false; /* holds keys */
    BleKey ltk = {};
    uint8_t disconnect_reason = 0;
    uint32_t connections = 0;
    uint32_t refused = 0; /* connection attempts that found no advertising for it */
    std::vector<Bytes> notifications, indications;
    std::vector<Bytes> read_values;
    uint32_t write_responses = 0;
    /* ATT error responses the host gave: {request opcode, error code} */
    std::vector<std::pair<uint8_t, uint8_t>> errors;
    bool read_pending = false, write_pending = false;
    uint16_t mtu = 23;
};

struct ScanResult {
    bool seen = false;
    BleAddr address = {};
    uint8_t address_type = 0;
    Bytes adv_data, scan_response;
};

/* Adds a central to the world; returns its index. */
int central_add(const CentralConfig &config);
int central_find(const std::string &name);
void centrals_clear();
const CentralConfig &central_config(int c);
const CentralView &central_view(int c);
/* The LTK a pairing of central `c` with the device gives. */
BleKey central_bond_ltk(int c);

/* The actions; each takes effect now, and what the device answers comes
 * on virtual time. False when the action could not start (no link, the
 * device not advertising to it, ...). */
ScanResult central_scan(int c);
bool central_connect(int c);
bool central_exchange_mtu(int c, uint16_t mtu);
bool central_update_parameters(int c, uint16_t interval, uint16_t latency, uint16_t timeout);
bool central_pair(int c);         /* a Pairing Request (Just Works, keys distributed) */
bool central_fail_pairing(int c); /* the pairing fails on its side */
bool central_encrypt(int c);      /* encryption with its stored keys */
/* GATT discovery: the services and attributes of the device's database,
 * in handle order; empty without a link. */
struct Discovery {
    std::vector<BleService> services;
    std::vector<BleAttribute> attributes;
};
Discovery central_discover(int c);
bool central_read(int c, uint16_t handle, uint16_t offset = 0);
bool central_write(int c, uint16_t handle, const Bytes &value, bool with_response = true);
bool central_subscribe(int c, uint16_t cccd_handle, uint16_t value);
bool central_disconnect(int c, uint8_t reason = 0x13);
/* The link is lost (supervision time-out). */
bool central_lose_link(int c);
void central_set_confirm(int c, Confirm confirm);

/* ---- scenario files ----
 * {"centrals": [{"name", "address", "address_type", "rpa", "irk", "le_2m",
 * "dle", "mtu", "bonded", "confirm"}], "script": [{"at_ms", "central",
 * "action", ...}]}; the format is described in central/vnwp_central_json.cc. */
struct BleScriptStep {
    uint64_t at_ms = 0;
    std::string central;
    std::string action;
    uint16_t handle = 0, offset = 0, value = 0;
    uint16_t interval = 0, latency = 0, timeout = 0;
    uint8_t reason = 0x13;
    Bytes data;
};
struct BleWorld {
    std::vector<CentralConfig> centrals;
    std::vector<BleScriptStep> script;
};
bool parse_ble_json(const std::string &text, BleWorld *out, std::string *error);
bool load_ble_file(const std::string &path, BleWorld *out, std::string *error);
/* Replaces the centrals; the script runs from the next power-on on. */
void set_ble_world(const BleWorld &world);
/* Schedules the script now, for a world set after the power-on (its times
 * still count from the power-on). */
void ble_world_start_script();

/* ---- the controller's side, for the centrals (vnwp_ble.cc) ---- */
namespace ble_internal {
bool advertising_to(int c);
void connect(int c);
void raise(uint8_t callback, uint32_t status, const void *record, size_t len, uint32_t delay_ms);
void link_closed(uint8_t reason);
BleControllerState &state();
BleAddr peer_address_of(int c);
/* A host-served attribute is read or written by the central. */
const BleAttribute *attribute(uint16_t handle);
} // namespace ble_internal

} // namespace vnwp
