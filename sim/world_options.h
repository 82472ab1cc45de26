#pragma once
/*
 * velmo-sim's options for the simulated world (the radio, and the board's
 * buttons, switch and encoder from the scenario's "board" member,
 * board_world.h):
 *
 *   --world FILE  the scenario (JSON, see vnwp_world_json.cc) the network
 *                 processor's radio sees; default: the built-in world
 *   --tap NAME    bridges the world's LAN to the Linux TAP interface NAME
 *                 (created if needed; needs root). The scenario's "tap"
 *                 entry does the same. The run is paced to the wall clock
 *                 while bridged.
 *   --ble FILE    the BLE centrals around the device and their timeline
 *                 (JSON, see central/vnwp_central_json.cc); default: none
 */
#include <string>
#include <vector>

namespace velmo_sim {

struct WorldOptions {
    std::string world_file;
    std::string tap;
    /* Given by the simulator itself when the device resets (--board-state):
     * the mode switch's position and the run's virtual time in ms, so that
     * the board and its scenario go on where they were. */
    std::string board_state;
    std::string ble_file;
};

/* Takes the options above out of argv (closing the gap, *argc reduced), so
 * that the rest is parsed as before. False, with a message on stderr, when
 * one lacks its value. */
bool world_options_take(int *argc, char **argv, WorldOptions *out);

/* After the power-on and before the boot: loads the world and opens the
 * bridge when one is asked for, which turns `*realtime` on. False, with a
 * message on stderr, when the scenario is not one or the bridge cannot be
 * opened. */
bool world_attach(const WorldOptions &options, bool *realtime);

/* The options as arguments again, for the process that continues the run
 * after a device reset. */
void world_options_args(const WorldOptions &options, std::vector<std::string> *args);

} // namespace velmo_sim
