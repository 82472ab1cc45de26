/*
 * Turns the simulator's world options into an attached simulated world, and back into arguments
 * for a process that continues the run. world_options_take fills a WorldOptions and leaves the
 * other arguments in argv; world_attach then applies it in order: radio world, board, BLE
 * centrals, TAP bridge. The first failure ends that sequence with false, and what was already set
 * is not undone. An empty string in WorldOptions counts as an option not given.
 */
#include "world_options.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board_world.h"
#include "vnwp.h"
#include "vnwp_ble.h"

namespace velmo_sim {

bool world_options_take(int *argc, char **argv, WorldOptions *out)
{
    // The next free slot in argv. It never passes i, so compacting in place overwrites no unread
    // argument: with "sim --tap t0 x", x moves from index 3 to 1 and *argc becomes 2.
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        std::string *target = nullptr;
        const char *arg = argv[i];
        const char *value = nullptr;
        for (auto [name, field] : {std::pair<const char *, std::string *> {"--world", &out->world_file},
                                   std::pair<const char *, std::string *> {"--tap", &out->tap},
                                   std::pair<const char *, std::string *> {"--board-state", &out->board_state},
                                   std::pair<const char *, std::string *> {"--ble", &out->ble_file}}) {
            size_t n = strlen(name);
            if (strcmp(arg, name) == 0) {
                target = field;
                if (i + 1 >= *argc) {
                    fprintf(stderr, "velmo-sim: %s needs a value\n", name);
                    // *argc still holds the old count here, while argv may already be partly
                    // compacted.
                    return false;
                }
                value = argv[++i];
            } else if (strncmp(arg, name, n) == 0 && arg[n] == '=') {
                target = field;
                // The value may be empty: "--tap=" clears an earlier --tap, since the last
                // occurrence wins.
                value = arg + n + 1;
            }
        }
        // The "--" itself is kept with all that follows it, so the later parsing still sees it.
        if (strcmp(arg, "--") == 0) {
            while (i < *argc) argv[kept++] = argv[i++];
            break;
        }
        if (target) {
            *target = value;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return true;
}

namespace {

/* The board's part of the scenario, and where a reset left it. */
bool board_world_attach(const WorldOptions &options)
{
    BoardScenario board;
    if (!options.world_file.empty()) {
        std::ifstream in(options.world_file);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!board_scenario_parse(text.str(), &board, &error)) {
            fprintf(stderr, "velmo-sim: --world %s: %s\n", options.world_file.c_str(), error.c_str());
            return false;
        }
    }
    uint64_t offset_ms = 0;
    if (!options.board_state.empty()) {
        char position[16];
        unsigned long long ms;
        // Both parts must be present: "abc,1500" gives abc and 1500 ms. The width of 15 leaves
        // room for the terminator in position.
        if (sscanf(options.board_state.c_str(), "%15[a-z],%llu", position, &ms) != 2) {
            fprintf(stderr, "velmo-sim: --board-state: not a board state\n");
            return false;
        }
        // Overrides the switch position from the scenario, which would otherwise apply again after
        // each reset.
        board.power_on_switch = position;
        offset_ms = ms;
    }
    board_attach(board, offset_ms);
    return true;
}

} // namespace

bool world_attach(const WorldOptions &options, bool *realtime)
{
    vnwp::WorldConfig world = vnwp::default_world();
    if (!options.world_file.empty()) {
        std::string error;
        if (!vnwp::load_world_file(options.world_file, &world, &error)) {
            fprintf(stderr, "velmo-sim: --world %s: %s\n", options.world_file.c_str(), error.c_str());
            return false;
        }
    }
    vnwp::set_world(world);
    if (!board_world_attach(options)) return false;
    if (!options.ble_file.empty()) {
        vnwp::BleWorld ble;
        std::string error;
        if (!vnwp::load_ble_file(options.ble_file, &ble, &error)) {
            fprintf(stderr, "velmo-sim: --ble %s: %s\n", options.ble_file.c_str(), error.c_str());
            return false;
        }
        vnwp::set_ble_world(ble);
        vnwp::ble_world_start_script();
    }
    std::string tap = options.tap.empty() ? world.tap : options.tap;
    // Without a bridge *realtime keeps the value the caller gave it.
    if (tap.empty()) return true;
    std::string error;
    if (!vnwp::tap_open(tap, &error)) {
        fprintf(stderr, "velmo-sim: --tap %s: %s\n", tap.c_str(), error.c_str());
        return false;
    }
    *realtime = true;
    return true;
}

void world_options_args(const WorldOptions &options, std::vector<std::string> *args)
{
    if (!options.world_file.empty()) {
        args->push_back("--world");
        args->push_back(options.world_file);
    }
    if (!options.ble_file.empty()) {
        args->push_back("--ble");
        args->push_back(options.ble_file);
    }
    // A bridge named only in the scenario is not in options; the next process finds it again
    // through --world.
    if (!options.tap.empty()) {
        args->push_back("--tap");
        args->push_back(options.tap);
    }
    // Added even when no other option is set, and read at the moment of the call.
    args->push_back("--board-state");
    args->push_back(board_state_now(options));
}

} // namespace velmo_sim
