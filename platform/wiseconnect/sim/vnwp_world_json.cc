/*
 * The radio world from a scenario file, and the world built in.
 *
 * A scenario is one JSON object; every member is optional and takes the
 * built-in world's value when absent (an absent "access_points" or "hosts"
 * list keeps the built-in one, an empty list means none):
 *
 *   {
 *     "station_mac": "02:1a:2b:3c:4d:5e",
 *     "access_points": [
 *       {"ssid": "Home", "bssid": "02:11:22:33:44:01", "security": "wpa2",
 *        "passphrase": "secret123", "channel": 6, "rssi": -45, "present": true}
 *     ],
 *     "router": {"enabled": true, "mac": "02:00:5e:10:00:01", "prefix": "2001:db8:1::",
 *                "advertise_interval_ms": 0},
 *     "hosts": [{"mac": "02:00:5e:10:00:02", "ipv6": ["fe80::2"], "ipv4": "192.168.1.2",
 *                "reflect_multicast": false, "claim_every_address": false}],
 *     "timing": {"boot_ms": 20, "command_ms": 1, "scan_ms": 1500, "join_ms": 400,
 *                "beacon_interval_ms": 100, "air_ns_per_byte": 150},
 *     "script": [{"at_ms": 60000, "action": "vanish", "ssid": "Home"},
 *                {"at_ms": 90000, "action": "appear", "ssid": "Home"}],
 *     "tap": "velmo0"
 *   }
 *
 * Security names: open, wpa, wpa2, wep, wpa-enterprise, wpa2-enterprise,
 * wpa-wpa2, wpa3, wpa3-transition, wpa3-enterprise,
 * wpa3-transition-enterprise, unknown; or the number. Script actions:
 * vanish, appear, passphrase ("passphrase"), deauthenticate, rssi ("rssi"),
 * module_state ("state", "reason": numbers).
 */
#include <arpa/inet.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "vnwp.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

using nlohmann::json;

// The position in this list is the number parse_security() stores, so "wpa2" gives 2 and
// "wpa3-transition" gives 8. Inserting or reordering names changes the mode that scenario files
// select. "unknown" is not a position here and is matched apart.
const char *const kSecurityNames[] = {"open",
                                      "wpa",
                                      "wpa2",
                                      "wep",
                                      "wpa-enterprise",
                                      "wpa2-enterprise",
                                      "wpa-wpa2",
                                      "wpa3",
                                      "wpa3-transition",
                                      "wpa3-enterprise",
                                      "wpa3-transition-enterprise"};

// Thrown by the parsers below for a value that is valid JSON but not usable, with the text for the
// user. parse_world_json() catches it, so it does not leave this namespace by that path.
struct Bad {
    std::string what;
};

// `what` names the member in the error text. Groups may leave out leading zeros: "2:0:5e:10:0:1"
// reads the same as "02:00:5e:10:00:01".
Mac parse_mac(const json &j, const char *what)
{
    Mac m = {};
    unsigned v[6];
    if (!j.is_string()) throw Bad {std::string(what) + ": not a MAC address (a string such as \"02:11:22:33:44:55\")"};
    std::string s = j.get<std::string>();
    char tail;
    // The final %c is there to catch trailing text: a whole address converts exactly 6 items, a
    // seventh group or stray character makes it 7, and a short address gives fewer.
    if (sscanf(s.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6) {
        throw Bad {std::string(what) + ": not a MAC address: " + s};
    }
    for (int i = 0; i < 6; i++) {
        // %x does not stop at two digits, so a group such as "1ff" arrives as 511 and must be
        // refused before the cast cuts it to 0xff.
        if (v[i] > 255) throw Bad {std::string(what) + ": not a MAC address: " + s};
        m[i] = (uint8_t)v[i];
    }
    return m;
}

// Gives the 16 bytes in network order. The array starts uninitialised and is returned only once
// inet_pton() has filled it.
std::array<uint8_t, 16> parse_ip6(const json &j, const char *what)
{
    std::array<uint8_t, 16> a;
    if (!j.is_string()) throw Bad {std::string(what) + ": not an IPv6 address (a string such as \"fe80::2\")"};
    std::string s = j.get<std::string>();
    if (inet_pton(AF_INET6, s.c_str(), a.data()) != 1) throw Bad {std::string(what) + ": not an IPv6 address: " + s};
    return a;
}

uint16_t parse_security(const json &j)
{
    // A number bypasses the name list. Other types, a negative number included, make
    // get<std::string>() below throw a json exception, which parse_world_json() reports.
    if (j.is_number_unsigned()) return j.get<uint16_t>();
    std::string s = j.get<std::string>();
    for (size_t i = 0; i < sizeof kSecurityNames / sizeof kSecurityNames[0]; i++) {
        if (s == kSecurityNames[i]) return (uint16_t)i;
    }
    if (s == "unknown") return kSecurityUnknown;
    throw Bad {"security: unknown mode " + s};
}

// Overwrites in *w only what the scenario names, so *w must already hold the defaults. It can
// throw halfway and leave *w partly changed, which is why the caller passes a scratch copy.
void parse(const json &j, WorldConfig *w)
{
    if (!j.is_object()) throw Bad {"a scenario is a JSON object"};
    if (j.contains("station_mac")) w->station_mac = parse_mac(j["station_mac"], "station_mac");
    if (j.contains("access_points")) {
        // The file's list replaces the built-in one instead of adding to it. Its order is kept and
        // matters: a join takes the first AP that matches.
        w->access_points.clear();
        int n = 0;
        for (const json &a : j["access_points"]) {
            AccessPoint ap;
            ap.ssid = a.at("ssid").get<std::string>();
            // n counts entries that bring their own address too, so a second AP without "bssid"
            // gets 02:11:22:33:44:02 whatever the first one has. The station finds its current AP
            // by BSSID and SSID together.
            ap.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, (uint8_t)(++n)};
            if (a.contains("bssid")) ap.bssid = parse_mac(a["bssid"], "bssid");
            if (a.contains("security")) ap.security = parse_security(a["security"]);
            ap.passphrase = a.value("passphrase", "");
            // value() returns the type of its default, hence the cast to the field's type.
            ap.channel = a.value("channel", (uint8_t)6);
            ap.rssi_dbm = a.value("rssi", -45);
            ap.present = a.value("present", true);
            w->access_points.push_back(ap);
        }
    }
    if (j.contains("router")) {
        const json &r = j["router"];
        // A "router" object that does not mention "enabled" turns the router on, while its other
        // members keep their present values when absent.
        w->router.enabled = r.value("enabled", true);
        if (r.contains("mac")) w->router.mac = parse_mac(r["mac"], "router.mac");
        if (r.contains("prefix")) {
            std::array<uint8_t, 16> p = parse_ip6(r["prefix"], "router.prefix");
            // Only the first 8 bytes, a /64, are used: "2001:db8:1::" gives 20 01 0d b8 00 01 00
            // 00, and the lower half is ignored.
            std::copy(p.begin(), p.begin() + 8, w->router.prefix.begin());
        }
        w->router.advertise_interval_ms = r.value("advertise_interval_ms", w->router.advertise_interval_ms);
        w->router.valid_lifetime_s = r.value("valid_lifetime_s", w->router.valid_lifetime_s);
        w->router.preferred_lifetime_s = r.value("preferred_lifetime_s", w->router.preferred_lifetime_s);
    }
    if (j.contains("hosts")) {
        w->hosts.clear();
        for (const json &h : j["hosts"]) {
            LanHost host;
            // "mac" is required: at() throws when it is missing, and the whole scenario is
            // refused.
            host.mac = parse_mac(h.at("mac"), "hosts.mac");
            if (h.contains("ipv6")) {
                for (const json &a : h["ipv6"]) host.ipv6.push_back(parse_ip6(a, "hosts.ipv6"));
            }
            if (h.contains("ipv4")) {
                in_addr a;
                std::string s = h["ipv4"].get<std::string>();
                if (inet_pton(AF_INET, s.c_str(), &a) != 1) throw Bad {"hosts.ipv4: not an IPv4 address: " + s};
                host.ipv4 = ntohl(a.s_addr);
            }
            host.reflect_multicast = h.value("reflect_multicast", false);
            host.claim_every_address = h.value("claim_every_address", false);
            w->hosts.push_back(host);
        }
    }
    if (j.contains("timing")) {
        const json &t = j["timing"];
        Timing &d = w->timing;
        // Each field is its own default, so a partial "timing" object changes just the members it
        // lists.
        d.boot_ms = t.value("boot_ms", d.boot_ms);
        d.command_ms = t.value("command_ms", d.command_ms);
        d.scan_ms = t.value("scan_ms", d.scan_ms);
        d.join_ms = t.value("join_ms", d.join_ms);
        d.beacon_interval_ms = t.value("beacon_interval_ms", d.beacon_interval_ms);
        d.air_ns_per_byte = t.value("air_ns_per_byte", d.air_ns_per_byte);
    }
    if (j.contains("script")) {
        w->script.clear();
        for (const json &s : j["script"]) {
            ScriptStep step;
            step.at_ms = s.at("at_ms").get<uint64_t>();
            step.action = s.at("action").get<std::string>();
            // Must list the same names as Wifi::apply(), which does nothing for a name it does not
            // know. The check here turns a misspelt action into a load error.
            static const char *const kActions[] = {"vanish",         "appear", "passphrase",
                                                   "deauthenticate", "rssi",   "module_state"};
            bool known = false;
            for (const char *a : kActions) known = known || step.action == a;
            if (!known) throw Bad {"script: unknown action " + step.action};
            step.ssid = s.value("ssid", "");
            step.passphrase = s.value("passphrase", "");
            step.rssi_dbm = s.value("rssi", 0);
            step.state = s.value("state", (uint8_t)0);
            step.reason = s.value("reason", (uint8_t)0);
            // Steps need not be sorted in the file, since booted() schedules each one by its own
            // at_ms.
            w->script.push_back(step);
        }
    }
    if (j.contains("tap")) w->tap = j["tap"].get<std::string>();
}

} // namespace

// The base of every parsed scenario: changing a value here also changes each scenario file that
// leaves that member out.
WorldConfig default_world()
{
    WorldConfig w;
    AccessPoint home;
    home.ssid = "VelmoHome";
    home.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
    home.security = kWpa2;
    home.passphrase = "velmo-home-2g";
    home.channel = 6;
    home.rssi_dbm = -45;
    AccessPoint cafe;
    cafe.ssid = "VelmoCafe";
    cafe.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 0x02};
    cafe.security = kOpen;
    cafe.channel = 11;
    cafe.rssi_dbm = -67;
    w.access_points = {home, cafe};
    LanHost host;
    host.mac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x02};
    // 2001:db8:1::2, in the byte order parse_ip6() produces.
    host.ipv6.push_back({0x20, 0x01, 0x0D, 0xB8, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02});
    host.ipv4 = 0xC0A80102; /* 192.168.1.2 */
    w.hosts = {host};
    return w;
}

// Builds the world in a local copy and assigns *out only at the end, so a failure leaves *out as
// it was. On success *out is replaced whole, not merged with its former content. `error` may be
// null.
bool parse_world_json(const std::string &text, WorldConfig *out, std::string *error)
{
    WorldConfig w = default_world();
    try {
        parse(json::parse(text), &w);
    } catch (const Bad &b) {
        if (error) *error = b.what;
        return false;
    } catch (const json::exception &e) {
        // Covers malformed JSON, a required member that is missing and a member of the wrong type.
        if (error) *error = e.what();
        return false;
    }
    *out = w;
    return true;
}

bool read_text_file(const std::string &path, std::string *text, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    // For an empty file this inserts nothing and sets the failbit of ss, but str() still returns
    // an empty text and the call succeeds. json::parse() then rejects that text.
    ss << in.rdbuf();
    *text = ss.str();
    return true;
}

bool load_world_file(const std::string &path, WorldConfig *out, std::string *error)
{
    std::string text;
    // The && skips parsing when the file cannot be read, so *error keeps the read error.
    return read_text_file(path, &text, error) && parse_world_json(text, out, error);
}

} // namespace vnwp
