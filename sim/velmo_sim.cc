/*
 * velmo-sim: boots the firmware image on the virtual chip and runs it.
 *
 *   velmo-sim [--for SECONDS] [--until REGEX] [--log FILE] [--rt] [--link MODE] [--state DIR]
 *             [--serve PATH|none] [--ticks-before-wrap N]
 *
 * --for     simulated seconds to run, then exit 0 (default: run until stopped)
 * --until   exit 0 as soon as a log line matches REGEX; non-zero if the run
 *           ends first
 * --log     where the log goes (default: standard output)
 * --rt      pace virtual time to the wall clock (interactive use); without
 *           it the simulation runs as fast as it can
 * --state   the folder for the device's persistent flash (created if
 *           needed): the NVM area and the network processor's common
 *           flash are loaded from it at the start and saved to it at the
 *           end of the run and at a reset.
 * --link    the intercom's far end: `self` (default) the built-in other
 *           side inside the simulation; `tcp:PORT` or `pty` the link's bytes
 *           for an external other side (see link_bridge.h), which turns on
 *           real-time pacing and waits for the peer before the boot. One
 *           peer per boot: once it has gone, the link stays down until the
 *           next boot, and a later TCP connection is answered with one line
 *           saying so and closed.
 * --serve   with `--link self`, where the built-in other side serves the
 *           device's channels to velmo (channel_service.h): default
 *           $XDG_RUNTIME_DIR/velmo-sim/channels or /tmp/velmo-sim-UID/channels;
 *           `none` serves nothing.
 * --ticks-before-wrap  the kernel's tick count starts N ticks (ms) before
 *           its 32-bit wrap, at this boot and after a device reset, so a
 *           run reaches the wrap without 49.7 days of uptime
 *
 * --world and --tap: the radio world and its bridge to Linux
 *           (world_options.h)
 *
 * Exit status: 0 when the run reached its end or condition; 1 when the link
 * bridge, the radio world or its bridge could not be set up; 2 when --until
 * never matched; 3 when the firmware halted; 4 when it returned; 64 for a usage error; 128 + the
 * signal's number when interrupted (SIGINT, SIGTERM), after the flash has
 * been saved.
 *
 * A device reset (the firmware's system reset request) restarts the firmware
 * from its entry with the always-on state kept: the simulator starts itself
 * again, in a fresh process, for the rest of the run, appending to the log.
 */
#include <getopt.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kernel_sim.h"
#include "link_bridge.h"
#include "local_client.h"
#include "board_world.h"
#include "world_options.h"
#include "vchip.h"
#include "vchip_flash.h"
#include "vchip_power.h"
#include "vchip_uart.h"
#include "vnwp_crypto.h"

extern "C" void Reset_Handler(void);

namespace {

constexpr uint32_t kLogUartBase = 0x24041800u;
constexpr const char *kFlashFile = "/nvm_flash.bin";
/* The network processor's common flash (the key store), beside it. */
constexpr const char *kCommonFlashFile = "/nwp_common_flash.bin";

enum Exit : int {
    kExitOk = 0,
    kExitBridge = 1,
    kExitNoMatch = 2,
    kExitHalted = 3,
    kExitReturned = 4,
    kExitUsage = 64,
    kExitSignal = 128,
};

/* The signal that asked us to stop, 0 while none did. */
volatile sig_atomic_t g_signal = 0;

void on_signal(int sig) { g_signal = sig; }

struct Options {
    double seconds = -1; /* negative: no limit */
    const char *until = nullptr;
    std::regex pattern;
    const char *log_path = nullptr;
    bool realtime = false;
    std::string link_mode = "self";
    const char *state_dir = nullptr;
    std::string serve = other_side::local_channels_default_path();
    /* Given by the simulator itself when the device resets: the power
     * state that survives, and a temporary folder that carries the flash
     * of a run without --state (removed once loaded). */
    const char *after_reset = nullptr;
    const char *carried_flash = nullptr;
    const char *ticks_before_wrap = nullptr;
    velmo_sim::WorldOptions world;
};

void usage(FILE *f)
{
    fprintf(f,
            "usage: velmo-sim [--for SECONDS] [--until REGEX] [--log FILE] [--rt] [--link self|tcp:PORT|pty] "
            "[--state DIR]\n"
            "                 [--serve PATH|none] [--ticks-before-wrap N] [--world FILE] [--tap NAME]\n"
            "                 [--ble FILE]\n");
}

/* Fills `o` from the command line; returns -1 to go on, else the exit
 * status. */
int parse_options(int argc, char **argv, Options *o)
{
    static const option opts[] = {
        {"for", required_argument, nullptr, 'f'},
        {"until", required_argument, nullptr, 'u'},
        {"log", required_argument, nullptr, 'l'},
        {"rt", no_argument, nullptr, 'r'},
        {"link", required_argument, nullptr, 'k'},
        {"state", required_argument, nullptr, 's'},
        {"serve", required_argument, nullptr, 'S'},
        {"ticks-before-wrap", required_argument, nullptr, 'W'},
        /* Used by the simulator itself when the device resets. */
        {"after-reset", required_argument, nullptr, 'A'},
        {"carried-flash", required_argument, nullptr, 'C'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "f:u:l:rh", opts, nullptr)) != -1;) {
        switch (c) {
        case 'f': {
            char *end = nullptr;
            o->seconds = strtod(optarg, &end);
            if (!end || *end || o->seconds < 0) {
                fprintf(stderr, "velmo-sim: --for needs a number of seconds\n");
                return kExitUsage;
            }
            break;
        }
        case 'u': o->until = optarg; break;
        case 'l': o->log_path = optarg; break;
        case 'r': o->realtime = true; break;
        case 'k': o->link_mode = optarg; break;
        case 's': o->state_dir = optarg; break;
        case 'S': o->serve = strcmp(optarg, "none") == 0 ? "" : optarg; break;
        case 'W': {
            char *end = nullptr;
            errno = 0;
            unsigned long long n = strtoull(optarg, &end, 10);
            if (!*optarg || *end || errno || n > UINT32_MAX || optarg[0] == '-') {
                fprintf(stderr, "velmo-sim: --ticks-before-wrap needs a number of ticks up to 4294967295\n");
                return kExitUsage;
            }
            o->ticks_before_wrap = optarg;
            kernel_sim_set_ticks_before_wrap((uint32_t)n);
            break;
        }
        case 'A': o->after_reset = optarg; break;
        case 'C': o->carried_flash = optarg; break;
        case 'h': usage(stdout); return kExitOk;
        default: usage(stderr); return kExitUsage;
        }
    }
    if (optind != argc) {
        usage(stderr);
        return kExitUsage;
    }
    if (o->until) {
        try {
            o->pattern = std::regex(o->until, std::regex::extended);
        } catch (const std::regex_error &) {
            fprintf(stderr, "velmo-sim: --until: not a valid regular expression\n");
            return kExitUsage;
        }
    }
    return -1;
}

/* ---- the flash across runs and resets ---- */

bool prepare_state_folder(const Options &o)
{
    if (o.state_dir && mkdir(o.state_dir, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "velmo-sim: cannot use %s as the state folder\n", o.state_dir);
        return false;
    }
    return true;
}

void remove_folder_with_flash(const std::string &dir)
{
    unlink((dir + kFlashFile).c_str());
    unlink((dir + kCommonFlashFile).c_str());
    rmdir(dir.c_str());
}

/* After power-on: the flash keeps its contents across power-on; a missing
 * file leaves it erased. */
void load_flash(const Options &o)
{
    if (o.state_dir) {
        vchip::flash_load(o.state_dir + std::string(kFlashFile));
        vnwp::common_flash_load(o.state_dir + std::string(kCommonFlashFile));
    }
    if (o.carried_flash) {
        vchip::flash_load(o.carried_flash + std::string(kFlashFile));
        vnwp::common_flash_load(o.carried_flash + std::string(kCommonFlashFile));
        remove_folder_with_flash(o.carried_flash);
    }
}

void save_flash(const Options &o)
{
    if (!o.state_dir) return;
    std::string file = o.state_dir + std::string(kFlashFile);
    if (!vchip::flash_save(file)) fprintf(stderr, "velmo-sim: cannot save %s\n", file.c_str());
    std::string common = o.state_dir + std::string(kCommonFlashFile);
    if (!vnwp::common_flash_save(common)) fprintf(stderr, "velmo-sim: cannot save %s\n", common.c_str());
}

/* ---- the run ---- */

/* The log is what the log UART transmits; each complete line is matched
 * against --until as it arrives. */
struct LogSink {
    FILE *file = stdout;
    std::string line;
    bool matched = false;
};

void attach_log(const Options &o, LogSink *log)
{
    vchip::uart_set_tx_sink(kLogUartBase, [&o, log](uint8_t byte) {
        fputc(byte, log->file);
        if (byte != '\n') {
            log->line.push_back((char)byte);
            return;
        }
        if (o.until && std::regex_search(log->line, o.pattern)) log->matched = true;
        log->line.clear();
    });
}

vchip::Stop run(const Options &o, velmo_sim::LinkBridge &bridge, LogSink &log)
{
    uint64_t deadline = o.seconds < 0 ? UINT64_MAX : vchip::ns_to_cycles((uint64_t)(o.seconds * 1e9));
    /* Checked at every instrumented point: a match, or a signal. */
    auto cond = [&log] { return log.matched || g_signal != 0; };
    if (!o.realtime && !bridge.serving()) return vchip::run_until(deadline, cond);
    /* Slices of virtual time (10 ms, 2 ms with an external peer or a
     * client of the served channels), each followed by the bridge's turn
     * and, paced, a wait until the wall clock has caught up; the firmware
     * sees the same run. */
    auto slice = [&bridge] { return vchip::ms_to_cycles(bridge.external() || bridge.has_clients() ? 2 : 10); };
    auto wall0 = std::chrono::steady_clock::now();
    uint64_t ns0 = vchip::time_ns();
    vchip::Stop stop;
    do {
        uint64_t next = vchip::cycles() + slice();
        stop = vchip::run_until(next < deadline ? next : deadline, cond);
        bridge.service();
        velmo_sim::board_service();
        fflush(log.file);
        if (o.realtime) std::this_thread::sleep_until(wall0 + std::chrono::nanoseconds(vchip::time_ns() - ns0));
    } while (stop == vchip::Stop::Deadline && vchip::cycles() < deadline && !g_signal);
    return stop;
}

int exit_status(const Options &o, vchip::Stop stop)
{
    if (g_signal) return kExitSignal + g_signal;
    switch (stop) {
    case vchip::Stop::Deadline:
    case vchip::Stop::Idle: return o.until ? kExitNoMatch : kExitOk;
    case vchip::Stop::Condition: return kExitOk;
    case vchip::Stop::Halted: return kExitHalted;
    case vchip::Stop::Reset:
    case vchip::Stop::Returned: return kExitReturned;
    }
    return kExitOk;
}

/* ---- a device reset: the same run goes on in a fresh process ---- */

/* The device starts again from its entry in a fresh process (the image's
 * globals belong to one boot), with what survives a reset. Returns only
 * when that could not be done. */
int restart_after_reset(const Options &o, char *self)
{
    /* A wake-up from deep sleep names the pin that woke the chip; any other
     * reset request is a software reset. */
    unsigned wake_pin = 0;
    vchip::ResetKind kind = vchip::power_reset_kind(&wake_pin);
    std::string state = vchip::power_state_encode(vchip::power_state_after_reset(kind, wake_pin));
    std::vector<std::string> args = {self};
    if (o.seconds >= 0) {
        double left = o.seconds - (double)vchip::time_ns() / 1e9;
        args.push_back("--for");
        args.push_back(std::to_string(left > 0 ? left : 0));
    }
    if (o.until) {
        args.push_back("--until");
        args.push_back(o.until);
    }
    if (o.log_path) {
        args.push_back("--log");
        args.push_back(o.log_path);
    }
    if (o.realtime) args.push_back("--rt");
    /* The flash outlives the reset: in the user's state folder (already
     * saved), or else in a temporary one that the next process removes
     * once it has loaded it. */
    std::string carried;
    if (o.state_dir) {
        args.push_back("--state");
        args.push_back(o.state_dir);
    } else {
        char tmp[] = "/tmp/velmo-sim-XXXXXX";
        if (mkdtemp(tmp) && vchip::flash_save(tmp + std::string(kFlashFile)) &&
            vnwp::common_flash_save(tmp + std::string(kCommonFlashFile))) {
            carried = tmp;
            args.push_back("--carried-flash");
            args.push_back(carried);
        } else {
            fprintf(stderr, "velmo-sim: cannot keep the flash across the reset\n");
        }
    }
    args.push_back("--link");
    args.push_back(o.link_mode);
    args.push_back("--serve");
    args.push_back(o.serve.empty() ? "none" : o.serve);
    if (o.ticks_before_wrap) {
        args.push_back("--ticks-before-wrap");
        args.push_back(o.ticks_before_wrap);
    }
    velmo_sim::world_options_args(o.world, &args);
    args.push_back("--after-reset");
    args.push_back(state);
    std::vector<char *> cargs;
    for (auto &a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    fflush(nullptr);
    execv("/proc/self/exe", cargs.data());
    fprintf(stderr, "velmo-sim: cannot restart after the reset\n");
    if (!carried.empty()) remove_folder_with_flash(carried);
    return kExitReturned;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!velmo_sim::world_options_take(&argc, argv, &o.world)) return kExitUsage;
    int status = parse_options(argc, argv, &o);
    if (status >= 0) return status;
    std::unique_ptr<velmo_sim::LinkBridge> bridge = velmo_sim::link_bridge_create(o.link_mode, o.serve);
    if (!bridge) {
        fprintf(stderr, "velmo-sim: --link: self, tcp:PORT or pty\n");
        return kExitUsage;
    }
    if (bridge->external()) o.realtime = true;
    LogSink log;
    if (o.log_path && !(log.file = fopen(o.log_path, o.after_reset ? "a" : "w"))) {
        fprintf(stderr, "velmo-sim: cannot write %s\n", o.log_path);
        return kExitUsage;
    }
    if (!prepare_state_folder(o)) return kExitUsage;
    if (o.after_reset) {
        vchip::PowerState state;
        if (!vchip::power_state_decode(o.after_reset, &state)) {
            fprintf(stderr, "velmo-sim: --after-reset: not a power state\n");
            return kExitUsage;
        }
        vchip::power_set_next_boot(state);
    }

    /* Ctrl-C and SIGTERM end the run at the next instrumented point, so
     * that the flash is saved; a peer that left must not end us either. */
    struct sigaction sa { };
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    vchip::power_on();
    load_flash(o);
    attach_log(o, &log);
    if (!velmo_sim::world_attach(o.world, &o.realtime)) return kExitBridge;
    if (!bridge->attach([] { return g_signal != 0; })) return g_signal ? kExitSignal + g_signal : kExitBridge;
    vchip::boot(Reset_Handler);
    vchip::Stop stop = run(o, *bridge, log);
    fflush(log.file);

    bool woken = stop == vchip::Stop::Reset && vchip::power_reset_kind() == vchip::ResetKind::Wakeup;
    fprintf(stderr, "velmo-sim: stopped after %.3f s of virtual time (%s)\n", (double)vchip::time_ns() / 1e9,
            g_signal    ? strsignal(g_signal)
                : woken ? "woken from deep sleep: reset"
                        : vchip::stop_name(stop));
    save_flash(o);
    if (stop == vchip::Stop::Reset && !g_signal) {
        /* The external peer's connection ends here (it does not survive
         * the process); the next boot waits for a new one. */
        bridge.reset();
        return restart_after_reset(o, argv[0]);
    }
    return exit_status(o, stop);
}
