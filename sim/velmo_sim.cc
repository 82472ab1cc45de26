/*
 * velmo-sim: boots the firmware image on the virtual chip and runs it.
 *
 *   velmo-sim [--for SECONDS] [--until REGEX] [--log FILE] [--rt] [--link MODE]
 *
 * --for     simulated seconds to run, then exit 0 (default: run until stopped)
 * --until   exit 0 as soon as a log line matches REGEX; non-zero if the run
 *           ends first
 * --log     where the log goes (default: standard output)
 * --rt      pace virtual time to the wall clock (interactive use); without
 *           it the simulation runs as fast as it can
 * --state   the folder for the device's persistent flash (created if
 *           needed): the NVM area is loaded from it at the start and saved
 *           to it at the end of the run and at a reset.
 * --link    the intercom's far end: `self` (default) the built-in other
 *           side inside the simulation; `tcp:PORT` or `pty` the link's bytes
 *           for an external other side (see link_bridge.h), which turns on
 *           real-time pacing and waits for the peer before the boot
 *
 * --world and --tap: the radio world and its bridge to Linux
 *           (world_options.h)
 *
 * Exit status: 0 when the run reached its end or condition; 2 when --until
 * never matched; 3 when the firmware halted; 4 when it returned; 64 for a
 * usage error.
 *
 * A device reset (the firmware's system reset request) restarts the firmware
 * from its entry with the always-on state kept: the simulator starts itself
 * again, in a fresh process, for the rest of the run, appending to the log.
 */
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>

#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>
#include <memory>

#include "link_bridge.h"
#include "world_options.h"
#include "vchip.h"
#include "vchip_flash.h"
#include "vchip_power.h"
#include "vchip_uart.h"

#include <unistd.h>

extern "C" void Reset_Handler(void);

namespace {

constexpr uint32_t kLogUartBase = 0x24041800u;

void usage(FILE *f)
{
    fprintf(f, "usage: velmo-sim [--for SECONDS] [--until REGEX] [--log FILE] [--rt] [--link self|tcp:PORT|pty] [--state DIR]\n"
                 "                 [--world FILE] [--tap NAME]\n");
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = -1;
    const char *until = nullptr;
    const char *log_path = nullptr;
    bool realtime = false;
    const char *after_reset = nullptr;
    bool append_log = false;
    std::string link_mode = "self";
    const char *state_dir = nullptr;
    static const option opts[] = {
        {"for", required_argument, nullptr, 'f'},
        {"until", required_argument, nullptr, 'u'},
        {"log", required_argument, nullptr, 'l'},
        {"rt", no_argument, nullptr, 'r'},
        {"link", required_argument, nullptr, 'k'},
        {"state", required_argument, nullptr, 's'},
        /* Used by the simulator itself when the device resets. */
        {"after-reset", required_argument, nullptr, 'A'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    velmo_sim::WorldOptions world;
    if (!velmo_sim::world_options_take(&argc, argv, &world)) return 64;
    for (int c; (c = getopt_long(argc, argv, "f:u:l:rh", opts, nullptr)) != -1;) {
        switch (c) {
        case 'f': {
            char *end = nullptr;
            seconds = strtod(optarg, &end);
            if (!end || *end || seconds < 0) {
                fprintf(stderr, "velmo-sim: --for needs a number of seconds\n");
                return 64;
            }
            break;
        }
        case 'u': until = optarg; break;
        case 'l': log_path = optarg; break;
        case 'r': realtime = true; break;
        case 'k': link_mode = optarg; break;
        case 's': state_dir = optarg; break;
        case 'A':
            after_reset = optarg;
            append_log = true;
            break;
        case 'h': usage(stdout); return 0;
        default: usage(stderr); return 64;
        }
    }
    if (optind != argc) {
        usage(stderr);
        return 64;
    }
    std::regex pattern;
    if (until) {
        try {
            pattern = std::regex(until, std::regex::extended);
        } catch (const std::regex_error &) {
            fprintf(stderr, "velmo-sim: --until: not a valid regular expression\n");
            return 64;
        }
    }
    std::unique_ptr<velmo_sim::LinkBridge> bridge = velmo_sim::link_bridge_create(link_mode);
    if (!bridge) {
        fprintf(stderr, "velmo-sim: --link: self, tcp:PORT or pty\n");
        return 64;
    }
    if (bridge->external()) realtime = true;
    FILE *log = stdout;
    if (log_path && !(log = fopen(log_path, append_log ? "a" : "w"))) {
        fprintf(stderr, "velmo-sim: cannot write %s\n", log_path);
        return 64;
    }

    if (state_dir && mkdir(state_dir, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "velmo-sim: cannot use %s as the state folder\n", state_dir);
        return 64;
    }
    if (after_reset) {
        vchip::PowerState state;
        if (!vchip::power_state_decode(after_reset, &state)) {
            fprintf(stderr, "velmo-sim: --after-reset: not a power state\n");
            return 64;
        }
        vchip::power_set_next_boot(state);
    }
    std::string flash_file = state_dir ? std::string(state_dir) + "/nvm_flash.bin" : std::string();
    vchip::power_on();
    /* The flash keeps its contents across power-on; a missing file leaves
     * it erased. */
    if (state_dir) vchip::flash_load(flash_file);
    /* The log is what the log UART transmits; each complete line is matched
     * against --until as it arrives. */
    std::string line;
    bool matched = false;
    vchip::uart_set_tx_sink(kLogUartBase, [&](uint8_t byte) {
        fputc(byte, log);
        if (byte != '\n') {
            line.push_back((char)byte);
            return;
        }
        if (until && std::regex_search(line, pattern)) matched = true;
        line.clear();
    });
    if (!velmo_sim::world_attach(world, &realtime)) return 1;
    if (!bridge->attach()) return 1;
    vchip::boot(Reset_Handler);
    uint64_t deadline = seconds < 0 ? UINT64_MAX : vchip::ns_to_cycles((uint64_t)(seconds * 1e9));
    /* A condition is checked at every instrumented point: none without
     * --until. */
    std::function<bool()> cond;
    if (until) cond = [&] { return matched; };
    vchip::Stop stop;
    if (!realtime) {
        stop = vchip::run_until(deadline, cond);
    } else {
        /* Slices of 10 ms of virtual time, each followed by a wait until the
         * wall clock has caught up; the firmware sees the same run. */
        const uint64_t slice = vchip::ms_to_cycles(bridge->external() ? 2 : 10);
        auto wall0 = std::chrono::steady_clock::now();
        uint64_t ns0 = vchip::time_ns();
        do {
            uint64_t next = vchip::cycles() + slice;
            stop = vchip::run_until(next < deadline ? next : deadline, cond);
            bridge->service();
            fflush(log);
            std::this_thread::sleep_until(wall0 + std::chrono::nanoseconds(vchip::time_ns() - ns0));
        } while (stop == vchip::Stop::Deadline && vchip::cycles() < deadline);
    }
    fflush(log);

    fprintf(stderr, "velmo-sim: stopped after %.3f s of virtual time (%s)\n", (double)vchip::time_ns() / 1e9,
            vchip::stop_name(stop));
    if (state_dir && !vchip::flash_save(flash_file)) fprintf(stderr, "velmo-sim: cannot save %s\n", flash_file.c_str());
    if (stop == vchip::Stop::Reset) {
        /* The device starts again from its entry in a fresh process (the
         * image's globals belong to one boot), with what survives a reset. */
        std::string state = vchip::power_state_encode(vchip::power_state_after_reset(vchip::ResetKind::Software));
        /* The flash outlives the reset: without a state folder of the
         * user's, a temporary one carries it into the next process. */
        static char tmp_state[] = "/tmp/velmo-sim-XXXXXX";
        if (!state_dir) {
            state_dir = mkdtemp(tmp_state);
            if (state_dir) vchip::flash_save(std::string(state_dir) + "/nvm_flash.bin");
        }
        std::vector<std::string> args = {argv[0]};
        if (seconds >= 0) {
            double left = seconds - (double)vchip::time_ns() / 1e9;
            args.push_back("--for");
            args.push_back(std::to_string(left > 0 ? left : 0));
        }
        if (until) {
            args.push_back("--until");
            args.push_back(until);
        }
        if (log_path) {
            args.push_back("--log");
            args.push_back(log_path);
        }
        if (realtime) args.push_back("--rt");
        if (state_dir) {
            args.push_back("--state");
            args.push_back(state_dir);
        }
        args.push_back("--link");
        args.push_back(link_mode);
        velmo_sim::world_options_args(world, &args);
        args.push_back("--after-reset");
        args.push_back(state);
        std::vector<char *> cargs;
        for (auto &a : args) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        fflush(nullptr);
        execv("/proc/self/exe", cargs.data());
        fprintf(stderr, "velmo-sim: cannot restart after the reset\n");
        return 4;
    }
    switch (stop) {
    case vchip::Stop::Deadline:
    case vchip::Stop::Idle: return until ? 2 : 0;
    case vchip::Stop::Condition: return 0;
    case vchip::Stop::Halted: return 3;
    case vchip::Stop::Reset:
    case vchip::Stop::Returned: return 4;
    }
    return 0;
}
