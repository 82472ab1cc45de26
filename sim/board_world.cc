/*
 * Turns one-line text commands into actions on the simulated board and reports what the board
 * shows. parse() alone knows the command language: board_command_check() returns just its error,
 * while board_command() acts on its result and answers in text. A scenario's steps are checked
 * while its JSON is read, then board_attach() queues them as chip events that end in
 * board_command() too. Times add g_clock.offset_ms to the chip's clock, so they run on across a
 * device reset. board_service() is meant to be called again and again, and compares the board with
 * what it last reported.
 */
#include "board_world.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "vboard.h"
#include "vchip.h"
#include "vchip_power.h"

namespace velmo_sim {
namespace {

// One command as read. When error is not empty the other fields must not be acted on; a field the
// verb has no argument for keeps its default, so a plain press carries ms 0.
struct Parsed {
    std::string verb;
    vboard::Button button = vboard::Button::Ok;
    vboard::SwitchPosition position = vboard::SwitchPosition::Velmo;
    long counts = 0;
    double ms = 0; /* bounce or interval */
    std::string error;
};

// Reads the whole text as one number from lo to hi, both included, and leaves *out alone on
// failure. "3ms" fails because strtod stops at the m.
bool number(const std::string &text, double lo, double hi, double *out)
{
    char *end = nullptr;
    double v = strtod(text.c_str(), &end);
    // Empty text needs its own test, since strtod then leaves end at the terminator as after a
    // good number. strtod also accepts "inf" and "nan", which isfinite turns away.
    if (text.empty() || *end || !std::isfinite(v) || v < lo || v > hi) return false;
    *out = v;
    return true;
}

Parsed parse(const std::string &command)
{
    std::istringstream in(command);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    Parsed p;
    if (w.empty()) {
        p.error = "an empty command";
        return p;
    }
    p.verb = w[0];
    // Passes when the command ends before word `at`, leaving p.ms as it was, or when exactly the
    // name and a number follow. With at = 2, "press ok" and "press ok bounce 3" pass, while "press
    // ok bounce" has three words and fails.
    auto option = [&](size_t at, const char *name, double hi) {
        if (w.size() == at) return true;
        if (w.size() != at + 2 || w[at] != name || !number(w[at + 1], 0, hi, &p.ms)) {
            p.error = p.verb + ": expected \"" + name + " MS\" (0 to " + std::to_string((int)hi) + ") after it";
            return false;
        }
        return true;
    };
    if (p.verb == "press" || p.verb == "release" || p.verb == "click") {
        if (w.size() < 2 || !vboard::button_parse(w[1], &p.button)) {
            p.error = p.verb + " needs a button: ok, back or start";
        } else if (p.verb == "click" && w.size() != 2) {
            p.error = "click takes only a button";
        } else {
            option(2, "bounce", 50);
        }
    } else if (p.verb == "switch") {
        if (w.size() != 2 || !vboard::switch_parse(w[1], &p.position))
            p.error = "switch needs a position: velmo, status, off, apps or settings";
    } else if (p.verb == "turn") {
        double counts;
        // Set before option() runs, so that 2 ms stands when no interval is given.
        p.ms = 2;
        // The range is checked before the cast to long below. "5.0" counts as whole; "2.5" differs
        // from its floor, 2, and is refused.
        if (w.size() < 2 || !number(w[1], -1000, 1000, &counts) || counts != std::floor(counts) || counts == 0) {
            p.error = "turn needs a whole number of steps, -1000 to 1000 and not 0";
        } else {
            p.counts = (long)counts;
            // option() lets 0 through, so the lower bound is tested here: "turn 5 interval 0" ends
            // in this error.
            if (option(2, "interval", 1000) && p.ms < 0.1) p.error = "turn: the interval is at least 0.1 ms";
        }
    } else if (p.verb == "light") {
        if (w.size() != 1) p.error = "light takes no arguments";
    } else {
        p.error = "unknown command \"" + p.verb + "\" (press, release, click, switch, turn, light)";
    }
    return p;
}

std::string hex(const vboard::Light &l)
{
    char buf[16];
    snprintf(buf, sizeof buf, "#%02X%02X%02X", l.r8(), l.g8(), l.b8());
    return buf;
}

std::string describe(const vboard::Light &l)
{
    // Only exact zeros are "off"; a very faint light still gets its percentages.
    if (l.r == 0 && l.g == 0 && l.b == 0) return "off";
    char buf[96];
    snprintf(buf, sizeof buf, "%s (red %.1f %%, green %.1f %%, blue %.1f %%)", hex(l).c_str(), l.r * 100, l.g * 100,
             l.b * 100);
    return buf;
}

// What board_service() last took note of; `any` stays false until its first call.
struct Shown {
    bool any = false;
    vboard::Light light;
    uint64_t at_ns = 0;
};
Shown g_shown;

} // namespace

bool board_scenario_parse(const std::string &text, BoardScenario *out, std::string *error)
{
    using nlohmann::json;
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception &e) {
        *error = std::string("not JSON: ") + e.what();
        return false;
    }
    BoardScenario s;
    // JSON that is not an object, such as a list, also yields the defaults instead of an error.
    if (!j.is_object() || !j.contains("board")) {
        *out = s;
        return true;
    }
    const json &b = j["board"];
    if (!b.is_object()) {
        *error = "board: not an object";
        return false;
    }
    if (b.contains("switch")) {
        vboard::SwitchPosition p;
        if (!b["switch"].is_string() || !vboard::switch_parse(b["switch"].get<std::string>(), &p)) {
            *error = "board: switch: not a position (velmo, status, off, apps, settings)";
            return false;
        }
        s.power_on_switch = b["switch"].get<std::string>();
    }
    if (b.contains("script")) {
        if (!b["script"].is_array()) {
            *error = "board: script: not a list";
            return false;
        }
        for (const json &step : b["script"]) {
            // is_number_unsigned refuses -5 and also 500.0, so at_ms has to be written as a plain
            // integer.
            if (!step.is_object() || !step.contains("at_ms") || !step["at_ms"].is_number_unsigned() ||
                !step.contains("do") || !step["do"].is_string()) {
                *error = "board: script: each step is {\"at_ms\": MS, \"do\": \"COMMAND\"}";
                return false;
            }
            BoardStep st;
            st.at_ms = step["at_ms"].get<uint64_t>();
            st.command = step["do"].get<std::string>();
            // Checking here makes a mistyped step fail the load, not show up in the middle of a
            // run.
            std::string why = board_command_check(st.command);
            if (!why.empty()) {
                *error = "board: script: at " + std::to_string(st.at_ms) + " ms: " + why;
                return false;
            }
            s.script.push_back(st);
        }
    }
    *out = s;
    return true;
}

std::string board_command_check(const std::string &command) { return parse(command).error; }

std::string board_command(const std::string &command)
{
    Parsed p = parse(command);
    if (!p.error.empty()) return "error: " + p.error;
    const char *name = vboard::button_name(p.button);
    if (p.verb == "press" || p.verb == "release") {
        vboard::button_set(p.button, p.verb == "press", p.ms);
        return std::string(p.verb == "press" ? "pressed " : "released ") + name;
    }
    if (p.verb == "click") {
        vboard::button_set(p.button, true);
        vboard::Button b = p.button;
        // The release is a chip event, so it comes after 100 ms of virtual time, however long that
        // takes in real time. The button is captured by value because this function has returned
        // by then.
        vchip::schedule_in(vchip::ms_to_cycles(100), [b] { vboard::button_set(b, false); });
        return std::string("clicked ") + name;
    }
    if (p.verb == "switch") {
        vboard::switch_set(p.position);
        return std::string("switch at ") + vboard::switch_name(p.position);
    }
    if (p.verb == "turn") {
        vboard::encoder_turn((int)p.counts, p.ms);
        return "turning " + std::to_string(p.counts) + " steps";
    }
    return "light " + describe(vboard::light());
}

struct RunClock {
    uint64_t offset_ms = 0;
};
// The run's time, in ms, at which this process's chip clock stood at 0.
static RunClock g_clock;

std::string board_state_now(const WorldOptions &)
{
    // With an offset of 1200 ms and 300 ms on the chip's clock, a switch at status gives
    // "status,1500".
    return std::string(vboard::switch_name(vboard::switch_position())) + "," +
        std::to_string(g_clock.offset_ms + vchip::time_ns() / 1000000);
}

void board_attach(const BoardScenario &scenario, uint64_t offset_ms)
{
    g_clock.offset_ms = offset_ms;
    vboard::SwitchPosition p = vboard::SwitchPosition::Velmo;
    vboard::switch_parse(scenario.power_on_switch, &p);
    vboard::board_set_power_on_switch(p);
    vboard::board_attach();
    uint64_t now_ms = offset_ms + vchip::time_ns() / 1000000;
    for (const BoardStep &step : scenario.script) {
        // With now_ms at 700, a step at 500 is skipped and one at 800 is scheduled 100 ms ahead; a
        // step at exactly 700 still runs, with no delay. Steps need not be in time order, as each
        // is scheduled by itself.
        if (step.at_ms < now_ms) continue;
        std::string command = step.command;
        vchip::schedule_in(vchip::ms_to_cycles(step.at_ms - now_ms), [command] {
            fprintf(stderr, "velmo-sim: %10.3f board: %s\n", (double)vchip::time_ns() / 1e9 + g_clock.offset_ms / 1e3,
                    board_command(command).c_str());
        });
    }
}

void board_service()
{
    static bool asleep = false;
    // Acts on the change alone, so a long sleep is reported once; waking only flips the flag back.
    if (vchip::power_asleep() != asleep) {
        asleep = !asleep;
        if (asleep)
            fprintf(stderr, "velmo-sim: %10.3f the device is in deep sleep; it wakes when the mode switch leaves Off\n",
                    (double)vchip::time_ns() / 1e9 + g_clock.offset_ms / 1e3);
    }
    vboard::Light now = vboard::light();
    uint64_t t = vchip::time_ns();
    if (g_shown.any && now == g_shown.light) return;
    // Returns without updating g_shown, so a later call still sees the difference. A colour shown
    // at 1000 ms that changes at 1040 is printed by the first call from 1100 on, with the colour
    // of that moment; a flash that has gone back by then is not printed.
    if (g_shown.any && t - g_shown.at_ns < 100000000ull) return;
    bool first = !g_shown.any;
    g_shown = Shown {true, now, t};
    // A board that starts dark is remembered but not announced.
    if (first && now.r == 0 && now.g == 0 && now.b == 0) return;
    if (isatty(2)) {
        fprintf(stderr, "velmo-sim: %10.3f light \033[48;2;%u;%u;%um      \033[0m %s\n",
                (double)t / 1e9 + g_clock.offset_ms / 1e3, now.r8(), now.g8(), now.b8(), describe(now).c_str());
    } else {
        fprintf(stderr, "velmo-sim: %10.3f light %s\n", (double)t / 1e9 + g_clock.offset_ms / 1e3,
                describe(now).c_str());
    }
}

} // namespace velmo_sim
