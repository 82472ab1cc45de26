#pragma once
/*
 * The network processor model and the radio world it sees, as the
 * simulator and tests drive them. Host code only: the firmware reaches the
 * processor through its host-interface block (si91x_nwp.h) and never sees
 * this header.
 *
 * How a test uses it:
 *
 * - Configure the world before the boot (or at any time; a change applies
 *   from the next command or event): `vnwp::set_world(cfg)` with a
 *   WorldConfig built in code, from `vnwp::default_world()`, or from a
 *   scenario (`vnwp::parse_world_json`, `vnwp::load_world_file`). The world
 *   outlives power-ons; the processor itself starts over at each.
 * - Script the world while the simulation stops between runs, by calling
 *   the AP functions below (`ap_vanish("Home")`, `ap_set_passphrase`,
 *   `ap_deauthenticate`, `ap_set_rssi`, ...); or schedule them in virtual
 *   time with `vchip::schedule_at`; or list them in the scenario's
 *   "script" (applied at the offsets given, from power-on).
 * - Inject failures: `fail_next(NWP_CMD_SCAN, 0x10002)` makes the next scan
 *   answer that status, `fail_next_scan(status)` lets the next scan start
 *   and end with that status; `drop_next_response(cmd)` leaves the next such
 *   command unanswered (the caller times out); `drop_next_event(evt)` loses
 *   the next event of that kind; `lose_frames(dir, n)` loses the next n
 *   frames one way.
 * - Read what the station did: `sent_frames()` (every frame it put on the
 *   air that reached the LAN), `boot_record()` (the NWP_BootRecord of the
 *   boot, whose first 60 bytes are the SDK's boot configuration), `client_config()`, `commands()` (each command's code in
 *   order), `module_states()` (each module-state record raised), and
 *   `station()` (state, AP, join count).
 * - Put frames on the LAN for the station: `lan_send(frame)` (delivered
 *   when associated and addressed to the station, a multicast group or
 *   broadcast, after the air time); a LAN listener (`add_lan_listener`)
 *   sees every frame on the LAN, both ways. The router and hosts of the
 *   world answer on their own (vnwp_lan.cc); `tap_open` puts Linux on the
 *   LAN as well.
 *
 * The processor's behaviour (what each call and event does, timing, where
 * it differs from a real one) is described at the top of vnwp.cc and
 * vnwp_wifi.cc; the LAN's in vnwp_lan.cc.
 */
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "si91x_nwp.h"

namespace vnwp {

using Mac = std::array<uint8_t, 6>;
using Frame = std::vector<uint8_t>;

/* Security values as the SDK numbers them (sl_wifi_security_t). */
enum Security : uint16_t {
    kOpen = 0,
    kWpa = 1,
    kWpa2 = 2,
    kWep = 3,
    kWpaEnterprise = 4,
    kWpa2Enterprise = 5,
    kWpaWpa2Mixed = 6,
    kWpa3 = 7,
    kWpa3Transition = 8,
    kWpa3Enterprise = 9,
    kWpa3TransitionEnterprise = 10,
    kSecurityUnknown = 0xFFFF,
};

struct AccessPoint {
    std::string ssid;
    Mac bssid = {};
    uint16_t security = kWpa2;
    std::string passphrase;
    uint8_t channel = 6;
    int rssi_dbm = -45;
    /* In range and beaconing; false: it has vanished. */
    bool present = true;
};

/* A host on the LAN. */
struct LanHost {
    Mac mac = {};
    /* IPv6 addresses it owns (16 bytes each): it answers neighbour
     * solicitations for them and echo requests to them. */
    std::vector<std::array<uint8_t, 16>> ipv6;
    /* An IPv4 address it answers ARP requests for; 0: none. */
    uint32_t ipv4 = 0;
    /* Sends every multicast frame the station sends back to it. */
    bool reflect_multicast = false;
    /* Answers every neighbour solicitation for a tentative address
     * (unspecified source) as if it owned the address: a duplicate. */
    bool claim_every_address = false;
};

/* The router of the LAN: router advertisements for one /64 prefix. */
struct Router {
    bool enabled = true;
    Mac mac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
    std::array<uint8_t, 8> prefix = {0x20, 0x01, 0x0D, 0xB8, 0x00, 0x01, 0x00, 0x00};
    /* Unsolicited advertisements every this many ms while a station is
     * associated (0: only in answer to a solicitation and once at each
     * association). */
    uint32_t advertise_interval_ms = 0;
    uint32_t valid_lifetime_s = 86400;
    uint32_t preferred_lifetime_s = 14400;
};

/* Times the processor takes, in ms of virtual time. */
struct Timing {
    uint32_t boot_ms = 20;
    uint32_t command_ms = 1;
    uint32_t scan_ms = 1500;
    uint32_t join_ms = 400;
    /* A lost link is noticed after beacon_missed_count beacons of this
     * interval. */
    uint32_t beacon_interval_ms = 100;
    /* Air time of a frame per byte, in ns (54 Mbit/s: ~150). */
    uint32_t air_ns_per_byte = 150;
};

/* A step of the scenario's script, applied `at_ms` after power-on. */
struct ScriptStep {
    uint64_t at_ms = 0;
    /* "vanish", "appear", "passphrase", "deauthenticate", "rssi",
     * "module_state" (raw: state and reason below). */
    std::string action;
    std::string ssid;
    std::string passphrase;
    int rssi_dbm = 0;
    uint8_t state = 0, reason = 0;
};

/* What the processor tells of itself (vnwp_info.cc). */
struct ProcessorInfo {
    uint8_t chip_id = 0x0B, rom_id = 0x0E, major = 2, minor = 14, security_version = 0, patch_num = 5, customer_id = 0;
    uint16_t build_num = 0x0103;
    /* The master boot record at 0x081F0000 (what the application core
     * reads of the chip's security settings); all zero: no secure boot,
     * debug open, variant 00. */
    std::array<uint8_t, 496> mbr = {};
};

struct WorldConfig {
    ProcessorInfo info;
    /* The station's own address, when the boot does not give one. */
    Mac station_mac = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::vector<AccessPoint> access_points;
    Router router;
    std::vector<LanHost> hosts;
    Timing timing;
    std::vector<ScriptStep> script;
    /* A Linux TAP interface the LAN is bridged to; empty: none. */
    std::string tap;
};

/* Two access points, a router and one host: what `make run` finds. */
WorldConfig default_world();
/* Reads a scenario (JSON). False with `error` set when it is not one; the
 * format is described in vnwp_world_json.cc. */
bool parse_world_json(const std::string &text, WorldConfig *out, std::string *error);
bool load_world_file(const std::string &path, WorldConfig *out, std::string *error);

void set_world(const WorldConfig &cfg);
const WorldConfig &world();

/* ---- scripting the radio world (by SSID; every AP of that name) ---- */
void ap_vanish(const std::string &ssid);
void ap_appear(const std::string &ssid);
/* The AP takes a new passphrase: it deauthenticates an associated station,
 * whose retries then fail the key exchange. */
void ap_set_passphrase(const std::string &ssid, const std::string &passphrase);
/* The AP sends a deauthentication to an associated station. */
void ap_deauthenticate(const std::string &ssid);
/* The signal changes; below kSensitivityDbm the AP is out of reach (a
 * fade: the link is lost with "no response"). */
void ap_set_rssi(const std::string &ssid, int rssi_dbm);
constexpr int kSensitivityDbm = -92;
/* Raises a module-state event as given, now (with the station's channel,
 * signal and AP). */
void raise_module_state(uint8_t state_code, uint8_t reason_code);

/* ---- failure injection, each used once ----
 * An armed failure waits for its call, across power-ons too (a boot
 * failure may be armed before the boot), until used or cleared. */
void fail_next(uint32_t command, uint32_t status);
void drop_next_response(uint32_t command);
void drop_next_event(uint32_t event);
/* The next scan is accepted but ends with `status` and no results. */
void fail_next_scan(uint32_t status);
enum class Direction { ToLan, ToStation };
void lose_frames(Direction dir, uint32_t count);
/* The next `count` frames the station sends are refused for want of a
 * buffer (NWP_TX_NO_BUFFER). */
void refuse_frames(uint32_t count);
void clear_failures();

/* ---- what the processor saw and did ---- */
enum class StationState { Off, Idle, Scanning, Joining, Associated, Retrying };
struct StationInfo {
    StationState state = StationState::Off;
    bool booted = false;
    std::string ssid; /* the AP associated with or being retried */
    Mac bssid = {};
    uint32_t joins = 0;   /* successful associations */
    uint32_t retries = 0; /* retries since the link was lost */
};
StationInfo station();
Mac station_mac();
const std::vector<uint8_t> &boot_record();
NWP_ClientConfigRecord client_config();
const std::vector<uint32_t> &commands();
const std::vector<NWP_ModuleStateRecord> &module_states();
/* Frames the station sent that reached the LAN, in order. */
const std::vector<Frame> &sent_frames();
/* Frames delivered to the host (fetched from the queue). */
uint64_t frames_delivered();

/* ---- the LAN ---- */
/* Puts a frame on the LAN towards the station; it reaches the station's
 * host after its air time if the station is associated and the frame is
 * for its address, a multicast group or broadcast; otherwise the AP keeps
 * it off the air. */
void lan_send(const Frame &frame);
/* Sees every frame on the LAN: `from_station` true for the station's. Lives
 * until the world powers on again. */
using LanListener = std::function<void(const Frame &frame, bool from_station)>;
void add_lan_listener(LanListener listener);

/* ---- the LAN bridged to Linux ----
 * Creates (or attaches to) the TAP interface `name` and bridges the LAN to
 * it until tap_close or the next power-on; needs the right to open
 * /dev/net/tun (root, or CAP_NET_ADMIN). Call after the power-on. Linux's
 * frames enter the simulation at 1 ms steps of virtual time: pace the run
 * to the wall clock while bridged. */
bool tap_open(const std::string &name, std::string *error);
void tap_close();
/* The interface's name; empty when none is open. */
const std::string &tap_name();
struct TapCounters {
    uint64_t to_linux = 0, from_linux = 0, dropped = 0;
};
TapCounters tap_counters();

/* ---- power save and sleep (vnwp_power.cc) ---- */
struct SleepRecord {
    uint32_t requests = 0; /* power-save requests taken */
    uint8_t wifi_profile = 0, ble_profile = 0;
    uint32_t ram_retention = 0, sleep_type = 0, lf_clk_mode = 0, stack_address = 0, jump_address = 0, vector_offset = 0,
             mode = 0;
    bool asleep = false; /* the application core is powered down */
};
/* The last power-save profiles and sleep parameters the host gave. */
SleepRecord sleep_record();

/* ---- the processor's parts ----
 * The model is one processor with parts: the Wi-Fi radio and network
 * manager now; the BLE controller, crypto engine, common flash and power
 * join as parts of their own. A part serves the commands in its range and
 * raises events through the processor. */
class Processor;
class Part {
public:
    virtual ~Part() = default;
    virtual const char *name() const = 0;
    /* Back to the state after a power-on reset. */
    virtual void power_on() = 0;
    /* After the boot command succeeded. */
    virtual void booted() { }
    /* Every command the booted processor takes, before it is served or
     * answered with an injected failure. */
    virtual void observe(uint32_t code, const std::vector<uint8_t> &payload)
    {
        (void)code;
        (void)payload;
    }
    /* Serves `code` if it is this part's: answers (now or later) through
     * the processor and returns true. */
    virtual bool command(uint32_t token, uint32_t code, const std::vector<uint8_t> &payload) = 0;
};

/* The host-interface side a part uses. */
class Processor {
public:
    /* Queues the response to command `token` after `delay_ms`. */
    void respond(uint32_t token, uint32_t code, uint32_t status, const void *data, size_t len, uint32_t delay_ms);
    void raise_event(uint32_t event, uint32_t status, const void *data, size_t len);
    void deliver_frame(const Frame &frame);
    /* The processor's clock in ms since boot. */
    uint32_t clock_ms() const;
};
Processor &processor();

} // namespace vnwp
