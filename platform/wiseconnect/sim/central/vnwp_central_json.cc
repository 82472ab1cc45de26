/*
 * The BLE world from a scenario file: the centrals and their timeline.
 *
 *   {
 *     "centrals": [
 *       {"name": "phone", "address": "11:22:33:44:55:66", "address_type": 0,
 *        "rpa": "4a:00:00:00:00:01", "irk": "1a2b...16 bytes in hex",
 *        "le_2m": true, "dle": true, "mtu": 247, "bonded": false,
 *        "confirm": "now" | "never" | "late", "answers_security_request": true}
 *     ],
 *     "script": [
 *       {"at_ms": 3000, "central": "phone", "action": "connect"},
 *       {"at_ms": 3100, "central": "phone", "action": "mtu", "value": 247},
 *       {"at_ms": 3200, "central": "phone", "action": "pair"},
 *       {"at_ms": 9000, "central": "phone", "action": "disconnect", "reason": 19}
 *     ]
 *   }
 *
 * Addresses are written most significant byte first, as a central shows
 * them. Every member but a central's "name" and a step's "at_ms",
 * "central" and "action" is optional. Actions: scan, connect, mtu
 * ("value"), update ("interval", "latency", "timeout"), pair,
 * fail_pairing, encrypt (with the keys it holds), read ("handle",
 * "offset"), write and write_command ("handle", "data" in hex), subscribe
 * ("handle", "value"), disconnect ("reason"), lose_link, confirm,
 * withhold, confirm_late. Times count from power-on.
 */
#include <nlohmann/json.hpp>

#include "vnwp_ble.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

using nlohmann::json;

struct Bad {
    std::string what;
};

BleAddr parse_address(const json &j, const std::string &what)
{
    unsigned v[6];
    char tail;
    if (!j.is_string()) throw Bad {what + ": not an address (a string such as \"11:22:33:44:55:66\")"};
    std::string s = j.get<std::string>();
    if (sscanf(s.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6) {
        throw Bad {what + ": not an address: " + s};
    }
    BleAddr a;
    for (int i = 0; i < 6; i++) {
        if (v[i] > 255) throw Bad {what + ": not an address: " + s};
        a[5 - i] = (uint8_t)v[i]; /* over the air least significant first */
    }
    return a;
}

Bytes parse_hex(const json &j, const std::string &what)
{
    if (!j.is_string()) throw Bad {what + ": not a hex string"};
    std::string s = j.get<std::string>();
    if (s.size() % 2) throw Bad {what + ": odd number of hex digits"};
    Bytes b;
    for (size_t i = 0; i < s.size(); i += 2) {
        unsigned v;
        if (sscanf(s.substr(i, 2).c_str(), "%2x", &v) != 1 || !isxdigit((unsigned char)s[i]) ||
            !isxdigit((unsigned char)s[i + 1])) {
            throw Bad {what + ": not hex: " + s};
        }
        b.push_back((uint8_t)v);
    }
    return b;
}

Confirm parse_confirm(const json &j)
{
    std::string s = j.get<std::string>();
    if (s == "now") return Confirm::Now;
    if (s == "never") return Confirm::Never;
    if (s == "late") return Confirm::Late;
    throw Bad {"confirm: one of now, never, late, not " + s};
}

void parse(const json &j, BleWorld *w)
{
    if (!j.is_object()) throw Bad {"a BLE scenario is a JSON object"};
    if (j.contains("centrals")) {
        for (const json &c : j["centrals"]) {
            CentralConfig cfg;
            cfg.name = c.at("name").get<std::string>();
            std::string where = "centrals." + cfg.name;
            if (c.contains("address")) cfg.identity = parse_address(c["address"], where + ".address");
            cfg.identity_type = c.value("address_type", cfg.identity_type);
            if (c.contains("rpa")) cfg.rpa = parse_address(c["rpa"], where + ".rpa");
            if (c.contains("irk")) {
                Bytes irk = parse_hex(c["irk"], where + ".irk");
                if (irk.size() != 16) throw Bad {where + ".irk: 16 bytes"};
                std::copy(irk.begin(), irk.end(), cfg.irk.begin());
            }
            cfg.le_2m = c.value("le_2m", cfg.le_2m);
            cfg.dle = c.value("dle", cfg.dle);
            cfg.mtu = c.value("mtu", cfg.mtu);
            cfg.bonded = c.value("bonded", cfg.bonded);
            cfg.answers_security_request = c.value("answers_security_request", cfg.answers_security_request);
            if (c.contains("confirm")) cfg.confirm = parse_confirm(c["confirm"]);
            w->centrals.push_back(cfg);
        }
    }
    if (j.contains("script")) {
        static const char *const kActions[] = {"scan",      "connect",       "mtu",       "update",
                                               "pair",      "fail_pairing",  "encrypt",   "read",
                                               "write",     "write_command", "subscribe", "disconnect",
                                               "lose_link", "confirm",       "withhold",  "confirm_late"};
        for (const json &s : j["script"]) {
            BleScriptStep step;
            step.at_ms = s.at("at_ms").get<uint64_t>();
            step.central = s.at("central").get<std::string>();
            step.action = s.at("action").get<std::string>();
            bool known = false;
            for (const char *a : kActions) known = known || step.action == a;
            if (!known) throw Bad {"script: unknown action " + step.action};
            bool named = false;
            for (const CentralConfig &c : w->centrals) named = named || c.name == step.central;
            if (!named) throw Bad {"script: no central named " + step.central};
            step.handle = s.value("handle", step.handle);
            step.offset = s.value("offset", step.offset);
            step.value = s.value("value", step.value);
            step.interval = s.value("interval", step.interval);
            step.latency = s.value("latency", step.latency);
            step.timeout = s.value("timeout", step.timeout);
            step.reason = s.value("reason", step.reason);
            if (s.contains("data")) step.data = parse_hex(s["data"], "script.data");
            w->script.push_back(step);
        }
    }
}

} // namespace

bool parse_ble_json(const std::string &text, BleWorld *out, std::string *error)
{
    BleWorld w;
    try {
        parse(json::parse(text), &w);
    } catch (const Bad &b) {
        if (error) *error = b.what;
        return false;
    } catch (const json::exception &e) {
        if (error) *error = e.what();
        return false;
    }
    *out = w;
    return true;
}

bool load_ble_file(const std::string &path, BleWorld *out, std::string *error)
{
    std::string text;
    return read_text_file(path, &text, error) && parse_ble_json(text, out, error);
}

} // namespace vnwp
