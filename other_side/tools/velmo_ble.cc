/*
 * velmo ble: the co-processor's BLE peripheral, through channel Ble as a
 * running velmo-sim serves it.
 *
 *   velmo ble init | enable | disable | status [--watch] | forget | deinit
 *   velmo ble services | set SERVICE CHARACTERISTIC VALUE [--hex] | watch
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

#include "channels/ble_service.h"
#include "channels/ble_system.h"
#include "velmo_session.h"

namespace velmo_tool {
namespace {

// Settings gathered by cmd_ble from the command line and passed read-only to the do_ functions.
// The defaults hold for a plain call: the local default socket and 30 seconds. cmd_ble rejects
// watch, hex and count with a command that has no use for them, so a do_ function need not check
// fields that are not its own.
struct BleOptions {
    std::string device = local_channels_default_path();
    double timeout = 30;
    bool watch = false;
    bool hex = false;
    long count = 0; /* watch: end after this many values (0: until Ctrl-C) */
};

// An empty peer address means that no peer is named, so the line then carries the status alone.
// The flush matters under --watch: with stdout in a pipe or file, lines would otherwise sit in the
// buffer until much later.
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
    // A damaged report goes to stderr and is dropped, so it does not end the command that was
    // waiting for something else. An unreadable answer to GetStatus is treated differently:
    // do_status turns it into kBadAnswer.
    try {
        print_status(ble_decode_state(f.data));
    } catch (const BleDecodeError &e) {
        fprintf(stderr, "velmo: a status report that cannot be read: %s\n", e.what());
    }
}

/* The next System frame of the device; reports on the way are printed. */
std::optional<BleFrame> next_frame(Session &s, LinkTimeNs deadline)
{
    // Printing is left to the callers: a SetStatus frame is returned like any other. Messages of
    // other channels are skipped without moving the deadline, which is a point in time and not a
    // span. An empty result means that time ran out; an interrupt, a failed link, a refusal or an
    // unreadable frame leaves by a thrown Failure.
    for (;;) {
        std::optional<LocalMessage> m = s.receive(deadline);
        if (!m) {
            // A wait cut short by a signal also yields no message, so g_stop has to be looked at
            // before this is reported as a timeout.
            if (g_stop) throw Failure {kInterrupted, "interrupted"};
            return std::nullopt;
        }
        // A Link message while the link is still up is no error; it falls through to the channel
        // test below and is skipped.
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
    // The request goes out once and is not repeated. One deadline covers the whole wait, however
    // many unrelated frames arrive before the answer.
    s.client().send(LocalKind::Data, IntercomChannelIdBle, ble_encode_system_request(command));
    for (;;) {
        std::optional<BleFrame> f = next_frame(s, deadline);
        if (!f)
            throw Failure {kNoAnswer, "no " + ble_system_command_get_name(command) + " answer from the device in time"};
        // The source is tested before the command, because System and service frames each have
        // their own set of commands.
        if (f->source != BleFrameSourceSystem) continue;
        // A status report is a Request sent by the device, so the frame type tells it from an
        // answer.
        if (f->command == BleCommandSetStatus && f->frame_type == BleFrameTypeRequest) {
            print_report(*f);
            continue;
        }
        // The frame is returned whatever its result flag says; callers that care about a refusal
        // look at result themselves.
        if (f->command == command && f->frame_type == BleFrameTypeResponse) return *f;
    }
}

// One deadline is shared by opening the channel and waiting for the answer, so --timeout bounds
// the two together. The other commands begin the same way.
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
    // The answer is decoded before result is looked at, because a refused Enable also carries the
    // status that explains the refusal.
    BleFrame r = request(s, BleCommandEnable, deadline);
    BleServiceStatus status;
    try {
        status = ble_decode_enable(r);
    } catch (const BleDecodeError &e) {
        throw Failure {kBadAnswer, std::string("the Enable answer cannot be read: ") + e.what()};
    }
    // Reset is picked out first, as the one refusal with a remedy to name. Any other status falls
    // to the general message below; both end with kFailed.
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
        // Only the timeout is reworded, and it keeps its code kNoAnswer. Interrupts, link failures
        // and unreadable frames pass on unchanged.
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
    // The pairing is gone once the answer says so, hence the success line comes before the wait
    // for the report.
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
    // Sent without request(), which would wait out the whole timeout for a Response and end in
    // kNoAnswer. Success here therefore means only that the message was handed to the channel.
    s.client().send(LocalKind::Data, IntercomChannelIdBle, ble_encode_system_request(BleCommandDeinit));
    printf("Deinit sent (the device does not answer it)\n");
    return kOk;
}

int do_status(const BleOptions &o)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    // The current status is printed first, so a watch starts from a known state and then shows the
    // reports that follow.
    BleFrame r = request(s, BleCommandGetStatus, deadline);
    try {
        print_status(ble_decode_state(r.data));
    } catch (const BleDecodeError &e) {
        throw Failure {kBadAnswer, std::string("the status cannot be read: ") + e.what()};
    }
    if (!o.watch) return kOk;
    try {
        while (!g_stop) {
            // The watch waits in slices of one second, so --timeout limits only the connection and
            // the first answer. An empty slice just goes round again and gives the loop a chance
            // to see g_stop.
            std::optional<BleFrame> f = next_frame(s, link_fd_now() + 1000000000ll);
            if (f && f->command == BleCommandSetStatus && f->frame_type == BleFrameTypeRequest) print_report(*f);
        }
    } catch (const Failure &f) {
        /* Ctrl-C ends the watch; that is no failure. */
        if (f.code != kInterrupted) throw;
    }
    return kOk;
}

/* ---- the GATT services ---- */

/* The next frame of `service` with this command and type; status reports
 * on the way are printed. */
std::optional<BleFrame> service_frame(Session &s, uint16_t service, uint8_t command, BleFrameType type,
                                      LinkTimeNs deadline)
{
    for (;;) {
        std::optional<BleFrame> f = next_frame(s, deadline);
        if (!f) return std::nullopt;
        if (f->source == BleFrameSourceSystem && f->command == BleCommandSetStatus) print_report(*f);
        // All four must match. The service index keeps an answer for another service from being
        // taken for this one, and the type keeps a peer's write, which is an Update Request, from
        // passing as the Response to an Update sent from here.
        if (f->source == BleFrameSourceService && f->service_index == service && f->command == command &&
            f->frame_type == type)
            return f;
    }
}

// Writes the bytes in hex and adds the text form when every byte is printable ASCII. The bytes 48
// 69 give 48 69 ("Hi"), while 48 00 gives only 48 00. An empty value gives an empty string.
std::string value_text(const std::vector<uint8_t> &v)
{
    std::string out;
    bool printable = !v.empty();
    // Room for two hex digits, the space and the terminating zero.
    char b[4];
    for (uint8_t c : v) {
        snprintf(b, sizeof(b), "%02X ", c);
        out += b;
        printable = printable && c >= 0x20 && c < 0x7F;
    }
    // Drops the space after the last byte; the test keeps pop_back off an empty string.
    if (!out.empty()) out.pop_back();
    if (printable) out += " (\"" + std::string(v.begin(), v.end()) + "\")";
    return out;
}

int do_services(const BleOptions &o)
{
    // This single deadline spans the Init of all the services, not each one in turn.
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    const auto &catalogue = ble_service_catalogue();
    int failed = 0;
    // The position in the local catalogue is also the service index sent to the device, so the two
    // sides must agree on the order.
    for (uint16_t i = 0; i < catalogue.size(); i++) {
        s.client().send(LocalKind::Data, IntercomChannelIdBle,
                        ble_encode_service_frame(BleServiceCommandInit, i, BleFrameTypeRequest, {}));
        std::optional<BleFrame> f = service_frame(s, i, BleServiceCommandInit, BleFrameTypeResponse, deadline);
        if (!f)
            throw Failure {kNoAnswer,
                           std::string("no Init answer for ") + catalogue[i].name + " in time (velmo ble init first)"};
        printf("%u %s (%s)%s\n", (unsigned)i, catalogue[i].name, catalogue[i].uuid.c_str(),
               f->result ? "" : ": refused");
        // A refused service is counted and the listing goes on, so one refusal still shows the
        // rest; the command then ends with kFailed. A missing answer, in contrast, stops at once.
        failed += !f->result;
        const auto &chars = catalogue[i].characteristics;
        for (size_t c = 0; c < chars.size(); c++) {
            // Names, properties and sizes come from the local catalogue, not from the device. The
            // temporary strings behind the c_str() calls live until the printf statement ends, so
            // the pointers are valid while it prints. A size of 0 means that the catalogue sets no
            // fixed limit.
            printf("  %zu %s (%s) %s, %s\n", c, chars[c].name, chars[c].uuid.c_str(),
                   ble_properties_text(chars[c].properties).c_str(),
                   chars[c].size ? ("up to " + std::to_string(chars[c].size) + " bytes").c_str()
                                 : "size set by its first value");
        }
    }
    fflush(stdout);
    return failed ? kFailed : kOk;
}

std::vector<uint8_t> parse_value(const std::string &text, bool hex)
{
    // Without --hex the argument's bytes are taken as they are, with no terminating zero.
    if (!hex) return std::vector<uint8_t>(text.begin(), text.end());
    std::vector<uint8_t> out;
    std::string digits;
    // Spaces and colons are dropped before pairing, so 0A:ff and 0Aff both give the bytes 0A FF.
    // Since pairs are formed only afterwards, a separator does not end a byte: 0:A is read as 0A.
    for (char c : text) {
        if (c == ' ' || c == ':') continue;
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // can hold for non-ASCII input.
        if (!isxdigit((unsigned char)c)) throw Failure {kUsage, "not a hex value: " + text};
        digits += c;
    }
    // With the length known to be even, each substr below yields two checked digits, so stoul
    // cannot fail and its result fits a byte.
    if (digits.size() % 2) throw Failure {kUsage, "an odd number of hex digits: " + text};
    for (size_t i = 0; i < digits.size(); i += 2) out.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
    return out;
}

int do_set(const BleOptions &o, const std::vector<std::string> &args)
{
    // args[0] is the word set itself, so the three operands make four. Everything is checked
    // before the session is opened, so a usage error shows up even with no device running.
    if (args.size() != 4) throw Failure {kUsage, "ble set needs SERVICE CHARACTERISTIC VALUE"};
    std::optional<uint16_t> service = ble_find_service(args[1]);
    if (!service) throw Failure {kUsage, "no service \"" + args[1] + "\" (velmo ble services lists them)"};
    std::optional<uint16_t> ch = ble_find_characteristic(*service, args[2]);
    if (!ch)
        throw Failure {kUsage, "no characteristic \"" + args[2] + "\" in " + ble_service_catalogue()[*service].name};
    std::vector<uint8_t> value = parse_value(args[3], o.hex);
    // Counted in bytes after parsing: with --hex, 0A:FF is two bytes and not five.
    if (value.empty() || value.size() > 255) throw Failure {kUsage, "a value is 1 to 255 bytes"};
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    BleRecord r;
    r.index = *ch;
    r.value = value;
    s.client().send(LocalKind::Data, IntercomChannelIdBle,
                    ble_encode_service_frame(BleServiceCommandUpdate, *service, BleFrameTypeRequest, {r}));
    /* A refused value gets no answer: a short wait tells. */
    LinkTimeNs answer_by = std::min(deadline, link_fd_now() + 3000000000ll);
    if (!service_frame(s, *service, BleServiceCommandUpdate, BleFrameTypeResponse, answer_by)) {
        throw Failure {kFailed,
                       "the device did not take the value (too long for the characteristic, the service not "
                       "initialised, or busy)"};
    }
    printf("%s / %s set\n", ble_service_catalogue()[*service].name,
           ble_service_catalogue()[*service].characteristics[*ch].name);
    return kOk;
}

/* Values the peer writes, acknowledged so that its write completes. */
int do_watch(const BleOptions &o)
{
    // Used only for opening the channel; the watch itself has no time limit.
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdBle, deadline, "BLE service");
    printf("watching the peer's writes (Ctrl-C ends)\n");
    fflush(stdout);
    long seen = 0;
    try {
        // The count is tested between frames, not between records, so a frame with several writes
        // is printed and acknowledged whole. With --count 2, a first frame of three writes prints
        // all three and then ends the loop.
        while (!g_stop && (o.count == 0 || seen < o.count)) {
            // One second at a time, so that g_stop is looked at even when the peer writes nothing.
            std::optional<BleFrame> f = next_frame(s, link_fd_now() + 1000000000ll);
            if (!f) continue;
            if (f->source == BleFrameSourceSystem && f->command == BleCommandSetStatus) {
                print_report(*f);
                continue;
            }
            if (f->source != BleFrameSourceService || f->command != BleServiceCommandUpdate ||
                f->frame_type != BleFrameTypeRequest)
                continue;
            std::vector<BleRecord> records;
            try {
                records = ble_decode_service_data(f->service_index, f->data);
            } catch (const BleDecodeError &e) {
                // An unreadable write is reported and gets no acknowledgement, since its records
                // are not known; the watch goes on.
                fprintf(stderr, "velmo: a write that cannot be read: %s\n", e.what());
                continue;
            }
            std::vector<BleRecord> acks;
            const BleServiceInfo &info = ble_service_catalogue()[f->service_index];
            for (const BleRecord &r : records) {
                // Only Requests are writes to be acknowledged; records of another type are neither
                // printed nor counted.
                if (r.frame_type != BleFrameTypeRequest) continue;
                printf("%s / %s: %s\n", info.name, info.characteristics[r.index].name, value_text(r.value).c_str());
                BleRecord ack;
                ack.index = r.index;
                ack.frame_type = BleFrameTypeResponse;
                // The sequence number is copied from the write, so that the acknowledgement can be
                // matched to it. The value stays unset: index, type and number make up the answer.
                ack.seq_num = r.seq_num;
                acks.push_back(ack);
                seen++;
            }
            fflush(stdout);
            // One frame carries the acknowledgements for all the writes of the frame received, and
            // nothing is sent when it held none.
            if (!acks.empty()) {
                s.client().send(
                    LocalKind::Data, IntercomChannelIdBle,
                    ble_encode_service_frame(BleServiceCommandUpdate, f->service_index, BleFrameTypeResponse, acks));
            }
        }
    } catch (const Failure &f) {
        // Ctrl-C is the normal end of a watch, so it gives kOk here, as in do_status. Other
        // failures go on to cmd_ble.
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
            "velmo ble services                       set up the six GATT services on the device (values\n"
            "                                         empty until set) and list them\n"
            "velmo ble set SERVICE CHAR VALUE [--hex] give a characteristic a value; a subscribed peer gets\n"
            "                                         it (SERVICE and CHAR by number or name)\n"
            "velmo ble watch [--count N]              print the values the peer writes, until Ctrl-C\n"
            "                                         (or N values)\n"
            "  --device PATH    the simulator's channel socket (default %s)\n"
            "  --timeout SECS   how long to wait for the device (default 30)\n",
            local_channels_default_path().c_str());
}

// Parses and checks the options, then runs one command and returns the exit status. The commands
// report errors by throwing Failure, which is turned into a message and a code here and nowhere
// else.
int cmd_ble(int argc, char **argv)
{
    BleOptions o;
    static const option opts[] = {
        {"device", required_argument, nullptr, 'd'},
        {"timeout", required_argument, nullptr, 't'},
        {"watch", no_argument, nullptr, 'w'},
        {"hex", no_argument, nullptr, 'x'},
        {"count", required_argument, nullptr, 'n'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // getopt keeps its position in a global, so it is set back in case another scan of arguments
    // ran earlier in the process. Scanning starts at argv[1].
    optind = 1;
    for (int ch; (ch = getopt_long(argc, argv, "d:t:wxn:h", opts, nullptr)) != -1;) {
        bool bad = false;
        // The options shared with other commands are tried first; the switch sees only what
        // device_option did not claim.
        if (device_option(ch, optarg, o.device, o.timeout, bad)) {
            if (bad) return kUsage;
            continue;
        }
        switch (ch) {
        case 'w': o.watch = true; break;
        case 'x': o.hex = true; break;
        case 'n': {
            char *end = nullptr;
            o.count = strtol(optarg, &end, 10);
            // Rejects an empty argument, trailing characters as in 5x, and numbers below 1. Zero
            // must not get through, because count 0 stands for no limit.
            if (!*optarg || *end || o.count < 1) {
                fprintf(stderr, "velmo: --count takes a number of values from 1\n");
                return kUsage;
            }
            break;
        }
        case 'h': ble_usage(stdout); return kOk;
        default: ble_usage(stderr); return kUsage;
        }
    }
    std::vector<std::string> args(argv + optind, argv + argc);
    // Only set takes operands. A bare set passes this test as a single word, and do_set then
    // reports the missing operands.
    if (args.size() != 1 && !(args.size() > 1 && args[0] == "set")) {
        fprintf(stderr, args.empty() ? "velmo: ble needs a command\n" : "velmo: ble takes one command\n");
        ble_usage(stderr);
        return kUsage;
    }
    const std::string &cmd = args[0];
    // These three checks run before signals are installed or a connection is made, so a misplaced
    // option is refused instead of being silently ignored.
    if (o.watch && cmd != "status") {
        fprintf(stderr, "velmo: --watch goes with ble status\n");
        return kUsage;
    }
    if (o.count && cmd != "watch") {
        fprintf(stderr, "velmo: --count goes with ble watch\n");
        return kUsage;
    }
    if (o.hex && cmd != "set") {
        fprintf(stderr, "velmo: --hex goes with ble set\n");
        return kUsage;
    }
    // Must come before the commands run, since their loops and waits rely on g_stop to end on
    // Ctrl-C.
    install_signals();
    try {
        if (cmd == "services") return do_services(o);
        if (cmd == "set") return do_set(o, args);
        if (cmd == "watch") return do_watch(o);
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
    // Reached only when no name matched, because each branch above returns and so does the
    // handler.
    fprintf(stderr, "velmo: unknown ble command \"%s\"\n", cmd.c_str());
    ble_usage(stderr);
    return kUsage;
}

} // namespace velmo_tool
