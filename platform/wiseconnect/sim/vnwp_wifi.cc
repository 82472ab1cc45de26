/*
 * The network processor's Wi-Fi radio and network manager: one station,
 * the access points of the world (vnwp.h), the air between them.
 *
 * What it models:
 * - Scan: accepted with NWP_STATUS_IN_PROGRESS unless a scan or a join
 *   runs (NWP_STATUS_SCAN_NOT_POSSIBLE). After the scan time the results
 *   are the present APs within reach (signal at or above kSensitivityDbm)
 *   on the channels asked, filtered by SSID when one was given, in the
 *   world's order, the first NWP_SCAN_MAX_RESULTS of them, raised as
 *   NWP_EVT_SCAN_DONE.
 * - Join: refused like a scan while one runs; leaves the current network
 *   first. After the join time it picks the first AP in reach with the SSID
 *   (and channel and BSSID when given): none gives NWP_STATUS_NO_AP_FOUND;
 *   a security the AP does not offer NWP_STATUS_AUTHENTICATION_REJECTED
 *   (a mixed or transition AP offers both of its modes); for a secured AP a
 *   passphrase other than its own NWP_STATUS_AUTHENTICATION_FAILED. The
 *   response comes first, then the module-state event: associated (0x80),
 *   or unassociated with reason not found (3), authentication refused (2)
 *   or handshake failure (8).
 * - A lost link: when the associated AP vanishes or fades below reach and
 *   stays so for beacon_missed_count beacons, the station raises
 *   unassociated with reason beacon lost (0x10) for a vanished AP and no
 *   response (1) for a faded one. A deauthentication (also when the AP
 *   changes its passphrase) raises idle with reason authentication (2).
 *   Either starts the retries: every scan_interval seconds (at least one) a
 *   join is tried, max_retry_attempts times (0xFFFFFFFF for ever); a retry
 *   that fails raises idle / not found (3) or no response (1), or
 *   unassociated / handshake failure (8) or refused (2); one that succeeds
 *   raises associated. Every event raised while retrying carries the
 *   retrying flag (0x80) in its reason, so reasons such as 0x83 occur.
 * - Leave: answered after the command time; raises unassociated / user
 *   deassociation (6) when the station was associated or retrying, and
 *   stops the retries. A join still running ends at once with
 *   NWP_STATUS_FAIL.
 * - Frames: a frame the host sends while associated crosses the air (its
 *   air time, frames in order) to the LAN; frames from the LAN for the
 *   station's address, multicast or broadcast, reach the host the same way. Without a link a frame is refused
 *   (NWP_TX_NOT_ASSOCIATED), or dropped when it comes from the LAN.
 *
 * Where it differs from a real processor:
 * - The radio is ideal: no collisions, no rate adaptation, no roaming
 *   between APs of one name (the first in the world's order wins).
 * - first_time_retry_enable is recorded but a first join is tried once.
 * - Progress states (scanning, joining) raise no module-state events.
 * - Retries that run out leave the station idle without a further event.
 */
#include <cstring>

#include "vchip.h"
#include "vnwp.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

constexpr uint8_t kIdle = 0x00;
constexpr uint8_t kAssociated = 0x80;
constexpr uint8_t kUnassociated = 0x90;
constexpr uint8_t kReasonNone = 0x00;
constexpr uint8_t kReasonNoResponse = 0x01;
constexpr uint8_t kReasonAuth = 0x02;
constexpr uint8_t kReasonNotFound = 0x03;
constexpr uint8_t kReasonUser = 0x06;
constexpr uint8_t kReasonHandshake = 0x08;
constexpr uint8_t kReasonBeaconLost = 0x10;
constexpr uint8_t kRetrying = 0x80;

bool offers(uint16_t ap, uint16_t asked)
{
    if (ap == asked) return true;
    if (ap == kWpaWpa2Mixed) return asked == kWpa || asked == kWpa2;
    if (ap == kWpa3Transition) return asked == kWpa2 || asked == kWpa3;
    return false;
}

bool in_reach(const AccessPoint &ap) { return ap.present && ap.rssi_dbm >= kSensitivityDbm; }

uint8_t magnitude(int dbm) { return (uint8_t)(dbm < 0 ? -dbm : dbm); }

struct JoinTarget {
    std::string ssid;
    uint8_t channel = 0;
    Mac bssid = {};
    uint16_t security = 0;
    std::string passphrase;
};

class Wifi : public Part {
public:
    const char *name() const override { return "wifi"; }

    void power_on() override
    {
        for (vchip::EventId id : {scan_event, join_event, loss_event, retry_event}) vchip::cancel(id);
        scan_event = join_event = loss_event = retry_event = 0;
        info = StationInfo();
        config = NWP_ClientConfigRecord();
        config.max_retry_attempts = 0;
        config.scan_interval_s = 5;
        config.beacon_missed_count = 40;
        mac = world().station_mac;
        states.clear();
        sent.clear();
        /* Armed failures are the test's: they wait for their call across a
         * power-on. */
        air_free_to_lan = air_free_to_station = 0;
        joining = scanning = false;
        target = JoinTarget();
        lan_power_on();
    }

    void booted() override
    {
        info.booted = true;
        info.state = StationState::Idle;
        /* The world may have been given after power-on (velmo-sim powers
         * the chip on before it reads --world): the MAC is the world's as it
         * is at the boot, unless the boot record sets one. */
        mac = world().station_mac;
        const std::vector<uint8_t> &boot = boot_record();
        if (boot.size() >= sizeof(NWP_BootRecord)) {
            NWP_BootRecord r;
            memcpy(&r, boot.data(), sizeof r);
            if (r.has_mac) memcpy(mac.data(), r.mac, 6);
        }
        /* The scenario's script, at its offsets from power-on. */
        for (const ScriptStep &step : world().script) {
            uint64_t at = vchip::ms_to_cycles(step.at_ms);
            if (at < vchip::cycles()) at = vchip::cycles();
            vchip::schedule_at(at, [step] { apply(step); });
        }
    }

    bool command(uint32_t token, uint32_t code, const std::vector<uint8_t> &payload) override
    {
        const Timing &t = world().timing;
        switch (code) {
        case NWP_CMD_CLIENT_CONFIG:
            if (payload.size() < sizeof config) return bad(token, code);
            memcpy(&config, payload.data(), sizeof config);
            processor().respond(token, code, NWP_STATUS_OK, nullptr, 0, t.command_ms);
            return true;
        case NWP_CMD_GET_MAC: processor().respond(token, code, NWP_STATUS_OK, mac.data(), 6, t.command_ms); return true;
        case NWP_CMD_SCAN: scan(token, payload); return true;
        case NWP_CMD_JOIN: join(token, payload); return true;
        case NWP_CMD_LEAVE:
            leave();
            processor().respond(token, code, NWP_STATUS_OK, nullptr, 0, t.command_ms);
            return true;
        case NWP_CMD_INTERFACE_INFO: {
            NWP_InterfaceRecord r = {};
            memcpy(r.mac, mac.data(), 6);
            if (info.state == StationState::Associated) {
                const AccessPoint *ap = current();
                r.wlan_state = 1;
                if (ap) {
                    r.channel = ap->channel;
                    memcpy(r.bssid, ap->bssid.data(), 6);
                    r.security = ap->security;
                    memcpy(r.ssid, ap->ssid.data(), std::min<size_t>(ap->ssid.size(), 33));
                }
            }
            processor().respond(token, code, NWP_STATUS_OK, &r, sizeof r, t.command_ms);
            return true;
        }
        case NWP_CMD_SIGNAL: {
            const AccessPoint *ap = current();
            if (info.state != StationState::Associated || !ap) {
                processor().respond(token, code, NWP_STATUS_NOT_READY, nullptr, 0, t.command_ms);
                return true;
            }
            int32_t rssi = ap->rssi_dbm;
            processor().respond(token, code, NWP_STATUS_OK, &rssi, sizeof rssi, t.command_ms);
            return true;
        }
        default: return false;
        }
    }

    bool bad(uint32_t token, uint32_t code)
    {
        processor().respond(token, code, NWP_STATUS_INVALID_PARAMETER, nullptr, 0, world().timing.command_ms);
        return true;
    }

    /* ---- scan ---- */

    void scan(uint32_t token, const std::vector<uint8_t> &payload)
    {
        const Timing &t = world().timing;
        if (payload.size() < sizeof(NWP_ScanRecord)) {
            bad(token, NWP_CMD_SCAN);
            return;
        }
        if (scanning || joining) {
            processor().respond(token, NWP_CMD_SCAN, NWP_STATUS_SCAN_NOT_POSSIBLE, nullptr, 0, t.command_ms);
            return;
        }
        NWP_ScanRecord r;
        memcpy(&r, payload.data(), sizeof r);
        scanning = true;
        processor().respond(token, NWP_CMD_SCAN, NWP_STATUS_IN_PROGRESS, nullptr, 0, t.command_ms);
        std::string ssid((const char *)r.ssid, std::min<size_t>(r.ssid_length, 32));
        uint16_t channels = r.channel_bitmap ? r.channel_bitmap : 0x3FFF;
        scan_event = vchip::schedule_in(vchip::ms_to_cycles(t.scan_ms), [this, ssid, channels] {
            scanning = false;
            if (!scan_failures.empty()) {
                uint32_t status = scan_failures.front();
                scan_failures.erase(scan_failures.begin());
                processor().raise_event(NWP_EVT_SCAN_DONE, status, nullptr, 0);
                return;
            }
            std::vector<NWP_ScanResultRecord> found;
            for (const AccessPoint &ap : world().access_points) {
                if (!in_reach(ap)) continue;
                if (ap.channel < 1 || ap.channel > 14 || !(channels & (1u << (ap.channel - 1)))) continue;
                if (!ssid.empty() && ap.ssid != ssid) continue;
                NWP_ScanResultRecord e = {};
                e.rf_channel = ap.channel;
                e.rssi = magnitude(ap.rssi_dbm);
                memcpy(e.bssid, ap.bssid.data(), 6);
                e.security = ap.security;
                /* 33 characters at most, NUL-terminated when shorter than
                 * the field: an SSID of 34 characters fills it whole. */
                memcpy(e.ssid, ap.ssid.data(), std::min<size_t>(ap.ssid.size(), sizeof e.ssid));
                if (found.size() < NWP_SCAN_MAX_RESULTS) found.push_back(e);
            }
            processor().raise_event(NWP_EVT_SCAN_DONE, NWP_STATUS_OK, found.data(),
                                    found.size() * sizeof(NWP_ScanResultRecord));
        });
    }

    /* ---- join ---- */

    void join(uint32_t token, const std::vector<uint8_t> &payload)
    {
        const Timing &t = world().timing;
        if (payload.size() < sizeof(NWP_JoinRecord)) {
            bad(token, NWP_CMD_JOIN);
            return;
        }
        if (scanning || joining) {
            processor().respond(token, NWP_CMD_JOIN, NWP_STATUS_SCAN_NOT_POSSIBLE, nullptr, 0, t.command_ms);
            return;
        }
        NWP_JoinRecord r;
        memcpy(&r, payload.data(), sizeof r);
        stop_link();
        target = JoinTarget();
        target.ssid.assign((const char *)r.ssid, std::min<size_t>(r.ssid_length, 32));
        target.channel = r.channel;
        memcpy(target.bssid.data(), r.bssid, 6);
        target.security = r.security;
        target.passphrase.assign((const char *)r.passphrase, std::min<size_t>(r.passphrase_length, 64));
        joining = true;
        join_token = token;
        info.state = StationState::Joining;
        join_event = vchip::schedule_in(vchip::ms_to_cycles(t.join_ms), [this, token] {
            joining = false;
            uint8_t reason = 0;
            uint32_t status = attempt(&reason);
            processor().respond(token, NWP_CMD_JOIN, status, nullptr, 0, 0);
            if (status == NWP_STATUS_OK) {
                associated();
            } else {
                info.state = StationState::Idle;
                raise(kUnassociated, reason, nullptr);
            }
        });
    }

    /* One try at the target: the status, and the reason of a failure. */
    uint32_t attempt(uint8_t *reason)
    {
        static const Mac zero = {};
        AccessPoint *found = nullptr;
        for (AccessPoint &ap : world_mut().access_points) {
            if (ap.ssid != target.ssid || !in_reach(ap)) continue;
            if (target.channel && ap.channel != target.channel) continue;
            if (target.bssid != zero && ap.bssid != target.bssid) continue;
            found = &ap;
            break;
        }
        if (!found) {
            *reason = kReasonNotFound;
            return NWP_STATUS_NO_AP_FOUND;
        }
        ap_bssid = found->bssid;
        if (!offers(found->security, target.security)) {
            *reason = kReasonAuth;
            return NWP_STATUS_AUTHENTICATION_REJECTED;
        }
        if (found->security != kOpen && found->passphrase != target.passphrase) {
            *reason = kReasonHandshake;
            return NWP_STATUS_AUTHENTICATION_FAILED;
        }
        return NWP_STATUS_OK;
    }

    void associated()
    {
        info.state = StationState::Associated;
        info.ssid = target.ssid;
        info.bssid = ap_bssid;
        info.joins++;
        info.retries = 0;
        raise(kAssociated, kReasonNone, current());
        lan_station_associated();
    }

    /* Cancels what runs of the link: loss detection and retries. */
    void stop_link()
    {
        vchip::cancel(loss_event);
        vchip::cancel(retry_event);
        loss_event = retry_event = 0;
    }

    void leave()
    {
        bool had_link = info.state == StationState::Associated || info.state == StationState::Retrying;
        const AccessPoint *ap = current();
        stop_link();
        if (joining) {
            /* The join ends unfinished: its caller hears so now. */
            vchip::cancel(join_event);
            joining = false;
            processor().respond(join_token, NWP_CMD_JOIN, NWP_STATUS_FAIL, nullptr, 0, 0);
        }
        info.state = info.booted ? StationState::Idle : StationState::Off;
        if (had_link) raise(kUnassociated, kReasonUser, ap);
    }

    /* ---- the world changes ---- */

    void world_changed()
    {
        if (info.state != StationState::Associated) return;
        const AccessPoint *ap = current();
        if (ap && in_reach(*ap)) {
            vchip::cancel(loss_event);
            loss_event = 0;
            return;
        }
        if (loss_event) return;
        uint64_t after =
            (uint64_t)world().timing.beacon_interval_ms * (config.beacon_missed_count ? config.beacon_missed_count : 1);
        loss_event = vchip::schedule_in(vchip::ms_to_cycles(after), [this] {
            loss_event = 0;
            const AccessPoint *now = current();
            if (now && in_reach(*now)) return;
            uint8_t reason = (now && now->present) ? kReasonNoResponse : kReasonBeaconLost;
            start_retries(kUnassociated, reason);
        });
    }

    void deauthenticate(const std::string &ssid)
    {
        if (info.state != StationState::Associated || info.ssid != ssid) return;
        start_retries(kIdle, kReasonAuth);
    }

    void start_retries(uint8_t state, uint8_t reason)
    {
        const AccessPoint *ap = current();
        stop_link();
        info.retries = 0;
        if (config.max_retry_attempts == 0) {
            info.state = StationState::Idle;
            raise(state, reason, ap);
            return;
        }
        info.state = StationState::Retrying;
        raise(state, reason | kRetrying, ap);
        schedule_retry();
    }

    void schedule_retry()
    {
        uint32_t interval_ms = (config.scan_interval_s ? config.scan_interval_s : 1) * 1000u;
        retry_event = vchip::schedule_in(vchip::ms_to_cycles(interval_ms), [this] {
            retry_event = 0;
            info.retries++;
            uint8_t reason = 0;
            uint32_t status = attempt(&reason);
            if (status == NWP_STATUS_OK) {
                associated();
                return;
            }
            uint8_t state = kUnassociated;
            if (status == NWP_STATUS_NO_AP_FOUND) {
                /* Out of reach: gone, or there but too weak to answer. */
                state = kIdle;
                bool there = false;
                for (const AccessPoint &ap : world().access_points) {
                    if (ap.ssid == target.ssid && ap.present) there = true;
                }
                reason = there ? kReasonNoResponse : kReasonNotFound;
            }
            raise(state, reason | kRetrying, current());
            if (config.max_retry_attempts != 0xFFFFFFFFu && info.retries >= config.max_retry_attempts) {
                info.state = StationState::Idle;
                return;
            }
            schedule_retry();
        });
    }

    /* ---- events and frames ---- */

    void raise(uint8_t state, uint8_t reason, const AccessPoint *ap)
    {
        NWP_ModuleStateRecord r = {};
        r.timestamp_ms = processor().clock_ms();
        r.state_code = state;
        r.reason_code = reason;
        if (ap) {
            r.channel = ap->channel;
            r.rssi = magnitude(ap->rssi_dbm);
            memcpy(r.bssid, ap->bssid.data(), 6);
        }
        states.push_back(r);
        processor().raise_event(NWP_EVT_MODULE_STATE, NWP_STATUS_OK, &r, sizeof r);
    }

    const AccessPoint *current() const
    {
        for (const AccessPoint &ap : world().access_points) {
            if (ap.bssid == info.bssid && ap.ssid == info.ssid) return &ap;
        }
        return nullptr;
    }

    /* When a frame of `len` bytes that starts now has crossed the air, for
     * one direction's `free_at`: frames of one direction stay in order. */
    uint64_t air_done(uint64_t *free_at, size_t len)
    {
        uint64_t start = std::max(vchip::cycles(), *free_at);
        uint64_t ns = (uint64_t)len * world().timing.air_ns_per_byte;
        *free_at = start + vchip::ns_to_cycles(ns);
        return *free_at;
    }

    uint32_t send(const Frame &frame)
    {
        if (info.state != StationState::Associated) return NWP_TX_NOT_ASSOCIATED;
        if (refuse) {
            refuse--;
            return NWP_TX_NO_BUFFER;
        }
        uint64_t at = air_done(&air_free_to_lan, frame.size());
        if (lose_to_lan) {
            lose_to_lan--;
            return NWP_TX_TAKEN;
        }
        vchip::schedule_at(at, [this, frame] {
            if (info.state != StationState::Associated) return;
            sent.push_back(frame);
            lan_from_station(frame);
        });
        return NWP_TX_TAKEN;
    }

    void to_station(const Frame &frame)
    {
        if (info.state != StationState::Associated || frame.size() < 14) return;
        /* The AP forwards what is for the station: its address, multicast
         * and broadcast. */
        if (!(frame[0] & 1) && memcmp(frame.data(), mac.data(), 6) != 0) return;
        uint64_t at = air_done(&air_free_to_station, frame.size());
        if (lose_to_station) {
            lose_to_station--;
            return;
        }
        vchip::schedule_at(at, [this, frame] {
            if (info.state == StationState::Associated) processor().deliver_frame(frame);
        });
    }

    static void apply(const ScriptStep &step);

    StationInfo info;
    NWP_ClientConfigRecord config = {};
    Mac mac = {};
    Mac ap_bssid = {};
    JoinTarget target;
    bool joining = false, scanning = false;
    uint32_t join_token = 0;
    vchip::EventId scan_event = 0, join_event = 0, loss_event = 0, retry_event = 0;
    std::vector<NWP_ModuleStateRecord> states;
    std::vector<Frame> sent;
    uint32_t lose_to_lan = 0, lose_to_station = 0, refuse = 0;
    std::vector<uint32_t> scan_failures;
    uint64_t air_free_to_lan = 0, air_free_to_station = 0;
};

Wifi g_wifi;

template <typename F> void each_ap(const std::string &ssid, F f)
{
    for (AccessPoint &ap : world_mut().access_points) {
        if (ap.ssid == ssid) f(ap);
    }
}

void Wifi::apply(const ScriptStep &step)
{
    if (step.action == "vanish") {
        ap_vanish(step.ssid);
    } else if (step.action == "appear") {
        ap_appear(step.ssid);
    } else if (step.action == "passphrase") {
        ap_set_passphrase(step.ssid, step.passphrase);
    } else if (step.action == "deauthenticate") {
        ap_deauthenticate(step.ssid);
    } else if (step.action == "rssi") {
        ap_set_rssi(step.ssid, step.rssi_dbm);
    } else if (step.action == "module_state") {
        raise_module_state(step.state, step.reason);
    }
}

} // namespace

Part &wifi_part() { return g_wifi; }
uint32_t wifi_send_frame(const Frame &frame) { return g_wifi.send(frame); }
void wifi_world_changed() { g_wifi.world_changed(); }
void wifi_clear_failures()
{
    g_wifi.lose_to_lan = g_wifi.lose_to_station = g_wifi.refuse = 0;
    g_wifi.scan_failures.clear();
}

void fail_next_scan(uint32_t status) { g_wifi.scan_failures.push_back(status); }
void wifi_frame_to_station(const Frame &frame) { g_wifi.to_station(frame); }
bool wifi_associated() { return g_wifi.info.state == StationState::Associated; }

void ap_vanish(const std::string &ssid)
{
    each_ap(ssid, [](AccessPoint &ap) { ap.present = false; });
    g_wifi.world_changed();
}

void ap_appear(const std::string &ssid)
{
    each_ap(ssid, [](AccessPoint &ap) { ap.present = true; });
    g_wifi.world_changed();
}

void ap_set_passphrase(const std::string &ssid, const std::string &passphrase)
{
    each_ap(ssid, [&](AccessPoint &ap) { ap.passphrase = passphrase; });
    g_wifi.deauthenticate(ssid);
}

void ap_deauthenticate(const std::string &ssid) { g_wifi.deauthenticate(ssid); }

void ap_set_rssi(const std::string &ssid, int rssi_dbm)
{
    each_ap(ssid, [&](AccessPoint &ap) { ap.rssi_dbm = rssi_dbm; });
    g_wifi.world_changed();
}

void raise_module_state(uint8_t state_code, uint8_t reason_code)
{
    g_wifi.raise(state_code, reason_code, g_wifi.current());
}

void lose_frames(Direction dir, uint32_t count)
{
    if (dir == Direction::ToLan) {
        g_wifi.lose_to_lan += count;
    } else {
        g_wifi.lose_to_station += count;
    }
}

void refuse_frames(uint32_t count) { g_wifi.refuse += count; }

StationInfo station() { return g_wifi.info; }
Mac station_mac() { return g_wifi.mac; }
NWP_ClientConfigRecord client_config() { return g_wifi.config; }
const std::vector<NWP_ModuleStateRecord> &module_states() { return g_wifi.states; }
const std::vector<Frame> &sent_frames() { return g_wifi.sent; }

} // namespace vnwp
