/*
 * velmo ble: the co-processor's BLE peripheral, through channel Ble as a
 * running velmo-sim serves it.
 *
 *   velmo ble init | enable | disable | status [--watch] | forget | deinit
 *             [--device PATH] [--timeout SECONDS]
 *
 * Exit status as velmo wifi's: 0 done; 1 the device answered with a
 * failure; 2 unreachable; 3 no answer in time; 4 an answer that cannot be
 * read; 64 a usage error; 130 interrupted.
 */
#include "velmo_ble.h"

#include <getopt.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channels/ble_system.h"
#include "velmo_session.h"

namespace velmo_tool {
namespace {

struct BleOptions {
    std::string device = local_channels_default_path();
    double timeout = 30;
    bool watch = false;
};

void print_status(const BleStatus &s)
{
    if (s.address.empty()) {
        printf("status: %s\n", ble_service_status_get_name(s.status).c_str());
    } else {
        printf("status: %s, peer %s\n", ble_service_status_get_name(s.status).c_str(), s.address.c_str());
    }
    fflush(stdout);
}

/* A status report the device sent on its own. */
void print_report(const BleFrame &f)
{
    try {
        print_status(ble_decode_state(f.data));
    } catch (const BleDecodeError &e) {
        fprintf(stderr, "velmo: a status report that cannot be read: %s\n", e.what());
    }
}

/* The next System frame of the device; reports on the way are printed. */
std::optional<BleFrame> next_frame(Session &s, LinkTimeNs deadline)
{
    for (;;) {
        std::optional<LocalMessage> m = s.receive(deadline);
        if (!m) {
            if (g_stop) throw Failure {kInterrupted, "interrupted"};
            return std::nullopt;
        }
        if (m->kind == LocalKind::Link && s.link_failed())
            throw Failure {kUnreachable, "the device's link went down: " + s.link_text()};
        if (m->kind == LocalKind::Refused) throw Failure {kUnreachable, Session::text_of(*m)};
        if (m->kind != LocalKind::Data || m->channel != IntercomChannelIdBle) continue;
        try {
            return ble_decode_frame(m->payload);
        } catch (const BleDecodeError &e) {
            throw Failure {kBadAnswer, std::string("the device's frame cannot be read: ") + e.what()};
        }
    }
}

/* Sends a System request and waits for its Response; status reports that
 * come meanwhile are printed. */
BleFrame request(Session &s, BleSystemCommand command, LinkTimeNs deadline)
{
    s.client().send(LocalKind::Data, IntercomChannelIdBle, ble_encode_system_request(command));
    for (;;) {
        std::optional<BleFrame> f = next_frame(s, deadline);
        if (!f)
            throw Failure {kNoAnswer, "no " + ble_system_command_get_name(command) + " answer from the device in time"};
        if (f->source != BleFrameSourceSystem) continue;
        if (f->command == BleCommandSetStatus && f->frame_type == BleFrameTypeRequest) {
            print_report(*f);
            continue;
        }
        if (f->command == command && f->frame_type == BleFrameTypeResponse) return *f;
    }
}

int do_init(const BleOptions &o)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    request(s, BleCommandInit, deadline);
    printf("BLE initialised\n");
    return kOk;
}

int do_enable(const BleOptions &o)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    BleFrame r = request(s, BleCommandEnable, deadline);
    BleServiceStatus status;
    try {
        status = ble_decode_enable(r);
    } catch (const BleDecodeError &e) {
        throw Failure {kBadAnswer, std::string("the Enable answer cannot be read: ") + e.what()};
    }
    if (!r.result && status == BleServiceStatusReset) {
        throw Failure {kFailed, "Enable failed: BLE is not initialised (velmo ble init first)"};
    }
    if (!r.result) throw Failure {kFailed, "Enable failed: the device reports " + ble_service_status_get_name(status)};
    printf("status: %s\n", ble_service_status_get_name(status).c_str());
    return kOk;
}

int do_disable(const BleOptions &o)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    try {
        request(s, BleCommandDisable, deadline);
    } catch (const Failure &f) {
        if (f.code != kNoAnswer) throw;
        throw Failure {kNoAnswer, "no Disable answer in time (a device in status Error does not answer it)"};
    }
    printf("BLE disabled\n");
    return kOk;
}

int do_forget(const BleOptions &o)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    BleFrame r = request(s, BleCommandForgetPairing, deadline);
    if (!r.result) throw Failure {kFailed, "the device could not remove its pairing (is BLE initialised?)"};
    printf("pairing forgotten\n");
    /* The status report that follows the removal. */
    if (std::optional<BleFrame> f = next_frame(s, link_fd_now() + 1000000000ll)) {
        if (f->command == BleCommandSetStatus) print_report(*f);
    }
    return kOk;
}

int do_deinit(const BleOptions &o)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    s.client().send(LocalKind::Data, IntercomChannelIdBle, ble_encode_system_request(BleCommandDeinit));
    printf("Deinit sent (the device does not answer it)\n");
    return kOk;
}

int do_status(const BleOptions &o)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    BleFrame r = request(s, BleCommandGetStatus, deadline);
    try {
        print_status(ble_decode_state(r.data));
    } catch (const BleDecodeError &e) {
        throw Failure {kBadAnswer, std::string("the status cannot be read: ") + e.what()};
    }
    if (!o.watch) return kOk;
    try {
        while (!g_stop) {
            std::optional<BleFrame> f = next_frame(s, link_fd_now() + 1000000000ll);
            if (f && f->command == BleCommandSetStatus && f->frame_type == BleFrameTypeRequest) print_report(*f);
        }
    } catch (const Failure &f) {
        /* Ctrl-C ends the watch; that is no failure. */
        if (f.code != kInterrupted) throw;
    }
    return kOk;
}

} // namespace

void ble_usage(FILE *f)
{
    fprintf(f,
            "velmo ble init                           set the device's BLE up (once per boot)\n"
            "velmo ble enable                         start advertising (to the bonded peer only, with a bond)\n"
            "velmo ble disable                        stop advertising; a connected peer is disconnected\n"
            "velmo ble status [--watch]               the status and the connected peer, and with --watch\n"
            "                                         each change the device reports until Ctrl-C\n"
            "velmo ble forget                         remove the stored pairing\n"
            "velmo ble deinit                         switch BLE off until the next boot\n"
            "  --device PATH    the simulator's channel socket (default %s)\n"
            "  --timeout SECS   how long to wait for the device (default 30)\n",
            local_channels_default_path().c_str());
}

int cmd_ble(int argc, char **argv)
{
    BleOptions o;
    static const option opts[] = {
        {"device", required_argument, nullptr, 'd'},
        {"timeout", required_argument, nullptr, 't'},
        {"watch", no_argument, nullptr, 'w'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 1;
    for (int ch; (ch = getopt_long(argc, argv, "d:t:wh", opts, nullptr)) != -1;) {
        bool bad = false;
        if (device_option(ch, optarg, o.device, o.timeout, bad)) {
            if (bad) return kUsage;
            continue;
        }
        switch (ch) {
        case 'w': o.watch = true; break;
        case 'h': ble_usage(stdout); return kOk;
        default: ble_usage(stderr); return kUsage;
        }
    }
    std::vector<std::string> args(argv + optind, argv + argc);
    if (args.size() != 1) {
        fprintf(stderr, args.empty() ? "velmo: ble needs a command\n" : "velmo: ble takes one command\n");
        ble_usage(stderr);
        return kUsage;
    }
    const std::string &cmd = args[0];
    if (o.watch && cmd != "status") {
        fprintf(stderr, "velmo: --watch goes with ble status\n");
        return kUsage;
    }
    install_signals();
    try {
        if (cmd == "init") return do_init(o);
        if (cmd == "enable") return do_enable(o);
        if (cmd == "disable") return do_disable(o);
        if (cmd == "status") return do_status(o);
        if (cmd == "forget") return do_forget(o);
        if (cmd == "deinit") return do_deinit(o);
    } catch (const Failure &f) {
        fprintf(stderr, "velmo: %s\n", f.message.c_str());
        return f.code;
    }
    fprintf(stderr, "velmo: unknown ble command \"%s\"\n", cmd.c_str());
    ble_usage(stderr);
    return kUsage;
}

} // namespace velmo_tool
