#pragma once
/*
 * The device's board in velmo-sim: the buttons, the mode switch and the
 * encoder driven by a scenario's timeline and by a person (velmo board, over
 * the local channel service), and the status light shown on standard error
 * when its colour changes.
 *
 * One command language serves both: `press BUTTON [bounce MS]`,
 * `release BUTTON [bounce MS]`, `click BUTTON` (press, release 100 ms
 * later), `switch POSITION`, `turn COUNTS [interval MS]`, `light` (the
 * colour now). BUTTON is ok, back or start; POSITION is velmo, status,
 * off, apps or settings.
 *
 * In a scenario (--world FILE), the member "board":
 *   "board": {"switch": "status",
 *             "script": [{"at_ms": 500, "do": "press ok bounce 3"},
 *                        {"at_ms": 800, "do": "release ok"},
 *                        {"at_ms": 1000, "do": "turn 5 interval 4"}]}
 * "switch" is where the switch stands at power-on (velmo by default).
 */
#include <cstdint>
#include <string>
#include <vector>

namespace velmo_sim {

struct BoardStep {
    uint64_t at_ms = 0;
    std::string command;
};

struct BoardScenario {
    std::string power_on_switch = "velmo";
    std::vector<BoardStep> script;
};

/* The "board" member of a scenario's JSON text (absent: the defaults).
 * False, with `error` set, when it is not one; every command is checked. */
bool board_scenario_parse(const std::string &json_text, BoardScenario *out, std::string *error);

/* Checks a command without running it: empty when it is one, else why
 * not. */
std::string board_command_check(const std::string &command);
/* Runs a command now; the answer for the person ("pressed ok", "light
 * #FFA500 ...", or "error: ..."). */
std::string board_command(const std::string &command);

/* Before the boot: the board on the chip, its power-on switch position, and
 * the scenario's steps scheduled in virtual time. `offset_ms` is the run's
 * time at this boot (after a device reset the run goes on in a fresh
 * process whose clock starts at 0): steps before it are skipped. */
void board_attach(const BoardScenario &scenario, uint64_t offset_ms = 0);

/* "POSITION,MS": the switch's position and the run's time now, for the
 * process that goes on after a device reset. */
struct WorldOptions;
std::string board_state_now(const WorldOptions &options);

/* Between slices: shows the light on stderr when its colour has changed,
 * at most every 100 ms of virtual time (coloured when stderr is a
 * terminal), and says when the device has gone into deep sleep. */
void board_service();

} // namespace velmo_sim
