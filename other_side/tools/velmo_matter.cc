/*
 * velmo matter: the co-processor's Matter light, through channel Matter as
 * a running velmo-sim serves it.
 *
 *   velmo matter init [--hw-version N] [--hw-string TEXT] [--cd FILE]
 *   velmo matter commission | on | off | startup off|on|toggle|last
 *   velmo matter reset --yes | watch [--count N]
 *             [--device PATH] [--timeout SECONDS]
 *
 * The device takes its Initialization once per boot, and only within 5 s
 * of its Matter service opening the channel; without it the Matter server
 * never starts in that boot. So `init` waits for the simulator and for the
 * channel, sends at once, and says plainly when the device never reports
 * its stack ready. The other commands work once `init` has been done.
 *
 * Exit status as velmo wifi's: 0 done; 1 the device answered with a
 * failure; 2 unreachable; 3 no answer in time; 4 an answer that cannot be
 * read; 64 a usage error; 130 interrupted.
 */
#include "velmo_matter.h"

#include <getopt.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "channels/matter.h"
#include "velmo_session.h"

namespace velmo_tool {
namespace {

// Drives the device's Matter light: it encodes one frame for each command, sends it on the Matter
// channel and prints what the device reports back. cmd_matter checks options and operands, then
// calls a do_ function, which opens a session and waits through frame_of or next_frame. These
// return nothing when time runs out, so each command decides for itself whether silence is a
// failure, as for init and commission, or acceptable, as for on, off, reset and watch. Other
// problems are thrown as Failure and become the exit status in cmd_matter.
constexpr const char *kService = "Matter service";
/* What a device that took an Initialization needs to start its server. */
constexpr double kBackendReadySeconds = 10;
/* How long a command waits for the device's report of a change it asked
 * for (a change to the state the light already has reports nothing). */
constexpr double kReportSeconds = 2;

const char *const kNotReadyHint =
    "the device did not report its Matter stack ready. It takes Initialization once per boot, within 5 s of "
    "its start: restart the device (velmo-sim) and run velmo matter init right away (it may also be started "
    "first: it waits for the simulator)";

// Filled by cmd_matter and then passed on as const. The defaults are valid values in themselves,
// so init works without any option.
struct MatterOptions {
    std::string device = local_channels_default_path();
    double timeout = 30;
    // A long because parse_count writes one. It has been limited to 0 to 255 before do_init
    // narrows it to a byte.
    long hw_version = 0;
    std::string hw_string;
    std::string cd_file;
    bool yes = false;
    long count = 0; /* watch: end after this many reports (0: until Ctrl-C) */
    // Set by --hw-version, --hw-string and --cd. Their values cannot show whether they were given,
    // since --hw-version 0 equals the default, so this flag lets cmd_matter refuse them for other
    // commands.
    bool init_options = false;
};

/* One line for a frame the device sent on its own. */
std::string report_text(const MatterFrameDecoded &f)
{
    // The type decides which fields count: value is a state, a progress code or a number, so a
    // fabric count of 2 reads "fabrics: 2". The codes are used only when success is set.
    switch (f.type) {
    case MatterFrameTypeBackendReady: return "Matter stack ready";
    case MatterFrameTypeSwitchState: return "light: " + matter_switch_state_get_name(f.value);
    case MatterFrameTypeCommissionStatus: return "commissioning: " + matter_commissioning_status_get_name(f.value);
    case MatterFrameTypeFabricCountUpdate: return "fabrics: " + std::to_string(f.value);
    case MatterFrameTypePairingCodes:
        return f.success ? "pairing codes: " + f.qr_code + " " + f.manual_code : "pairing codes: not generated";
    // A type without a text of its own is still shown by name, so no report goes unnoticed.
    default: return "frame " + matter_frame_type_get_name(f.type);
    }
}

void print_report(const MatterFrameDecoded &f)
{
    printf("%s\n", report_text(f).c_str());
    // Makes each report visible at once when the output goes to a pipe or file.
    fflush(stdout);
}

/* The device's next Matter frame by `deadline`, or nothing. */
std::optional<MatterFrameDecoded> next_frame(Session &s, LinkTimeNs deadline)
{
    std::vector<uint8_t> payload;
    try {
        payload = await_payload(s, IntercomChannelIdMatter, deadline, "Matter frame");
    } catch (const Failure &f) {
        // Only running out of time becomes an empty result. A lost link or an interrupt is passed
        // on, so callers need not test for them.
        if (f.code == kNoAnswer) return std::nullopt;
        throw;
    }
    try {
        return matter_decode_frame(payload);
    } catch (const MatterDecodeError &e) {
        throw Failure {kBadAnswer, std::string("the device's Matter frame cannot be read: ") + e.what()};
    }
}

/* The next frame of `type`; the device's other reports on the way are
 * printed. */
std::optional<MatterFrameDecoded> frame_of(Session &s, MatterFrameType type, LinkTimeNs deadline)
{
    // The deadline is a fixed point in time, so other reports printed on the way do not lengthen
    // the wait.
    for (;;) {
        std::optional<MatterFrameDecoded> f = next_frame(s, deadline);
        if (!f) return std::nullopt;
        if (f->type == type) return f;
        print_report(*f);
    }
}

void send(Session &s, const MatterFrameBytes &frame)
{
    s.client().send(LocalKind::Data, IntercomChannelIdMatter, frame);
}

// For the commands that expect a running simulator: a failed connection is thrown at once, whereas
// connect_waiting tries again.
std::unique_ptr<Session> open_session(const MatterOptions &o, LinkTimeNs deadline)
{
    auto s = std::make_unique<Session>(o.device);
    s->open(IntercomChannelIdMatter, deadline, kService);
    return s;
}

/* init: the simulator may not be up yet; it is waited for. */
std::unique_ptr<Session> connect_waiting(const MatterOptions &o, LinkTimeNs deadline)
{
    // Remembers that the waiting message is out, so that repeated attempts print it once.
    bool told = false;
    for (;;) {
        try {
            // Success leaves the function from here; the channel is not open yet, and do_init does
            // that next.
            return std::make_unique<Session>(o.device);
        } catch (const Failure &f) {
            // Only an unreachable simulator is worth another attempt. Once the deadline has
            // passed, the last connection failure itself goes to the caller.
            if (f.code != kUnreachable || link_fd_now() >= deadline) throw;
            if (!told) {
                fprintf(stderr, "velmo: waiting for velmo-sim at %s...\n", o.device.c_str());
                told = true;
            }
        }
        // Tested between attempts, so Ctrl-C ends the wait even though no session exists yet.
        if (g_stop) throw Failure {kInterrupted, "interrupted"};
        // A pause of 50 ms gives at most about 20 attempts a second, which keeps the loop from
        // using up the processor and still notices a new simulator quickly.
        usleep(50000);
    }
}

std::vector<uint8_t> read_declaration(const std::string &path)
{
    // Without --cd the declaration is empty, and init sends it that way.
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure {kUsage, "cannot read the certification declaration " + path};
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function instead of a vector.
    std::vector<uint8_t> cd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file of exactly the maximum size passes.
    if (cd.size() > kMatterDeclarationMax)
        throw Failure {kUsage,
                       path + " has " + std::to_string(cd.size()) + " bytes; a declaration is at most " +
                           std::to_string(kMatterDeclarationMax)};
    return cd;
}

int do_init(const MatterOptions &o)
{
    // Read before connecting: a bad file ends the command before anything is sent, and no time of
    // the device's short window goes into reading it.
    std::vector<uint8_t> cd = read_declaration(o.cd_file);
    LinkTimeNs deadline = deadline_after(o.timeout);
    std::unique_ptr<Session> s = connect_waiting(o, deadline);
    // Uses the same deadline as the connection, so --timeout limits both waits together.
    s->open(IntercomChannelIdMatter, deadline, kService);
    send(*s, matter_encode_initialization((uint8_t)o.hw_version, o.hw_string, cd));
    // The earlier of the two limits counts. If opening used 25 of 30 s, 5 s remain; if it was
    // quick, the wait is 10 s.
    LinkTimeNs ready_by = std::min(deadline, deadline_after(kBackendReadySeconds));
    // Reports of other types that arrive first are printed by frame_of, so they may appear above
    // the ready line.
    if (!frame_of(*s, MatterFrameTypeBackendReady, ready_by)) throw Failure {kNoAnswer, kNotReadyHint};
    printf("Matter stack ready\n");
    return kOk;
}

int do_commission(const MatterOptions &o)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    std::unique_ptr<Session> s = open_session(o, deadline);
    send(*s, matter_encode_commission());
    // May take all the time that is left, as no shorter report limit applies here.
    std::optional<MatterFrameDecoded> codes = frame_of(*s, MatterFrameTypePairingCodes, deadline);
    if (!codes) throw Failure {kNoAnswer, "no pairing codes from the device in time"};
    // An answer did come, but without codes. That is kFailed, status 1, and differs from the
    // silence above, which is kNoAnswer, status 3.
    if (!codes->success)
        throw Failure {kFailed,
                       "the device could not make its pairing codes: its key store lacks the commissioning data "
                       "(MatterSetup and MatterDeviceInfo items, see velmo crypto), or its Matter stack was not "
                       "initialised (velmo matter init)"};
    printf("QR code: %s\nmanual code: %s\n", codes->qr_code.c_str(), codes->manual_code.c_str());
    return kOk;
}

// Serves both on and off. The first light report ends the wait, and the state printed is the one
// in that report.
int do_switch(const MatterOptions &o, bool on)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    std::unique_ptr<Session> s = open_session(o, deadline);
    send(*s, matter_encode_switch_state(on));
    // At most 2 s, or less if the overall timeout ends sooner, because a light already in the
    // wanted state sends no report.
    LinkTimeNs report_by = std::min(deadline, deadline_after(kReportSeconds));
    std::optional<MatterFrameDecoded> f = frame_of(*s, MatterFrameTypeSwitchState, report_by);
    if (f) {
        print_report(*f);
        return kOk;
    }
    // Silence is no error here; the message names both possible reasons and the status stays 0.
    printf("%s sent; the device reported no change (the light was %s already, or its Matter stack is not "
           "initialised: velmo matter init)\n",
           on ? "on" : "off", on ? "on" : "off");
    return kOk;
}

// The mode is parsed before a session opens, so a wrong word sends nothing. No report is awaited
// either: the printed line tells that the frame was sent, not that the device took it.
int do_startup(const MatterOptions &o, const std::string &mode_text)
{
    MatterStartupModeValue mode;
    if (!matter_startup_mode_parse(mode_text, &mode))
        throw Failure {kUsage, "a start-up mode is off, on, toggle or last, not \"" + mode_text + "\""};
    LinkTimeNs deadline = deadline_after(o.timeout);
    std::unique_ptr<Session> s = open_session(o, deadline);
    send(*s, matter_encode_startup_mode(mode));
    printf("start-up mode %s sent (the light takes it at the device's next start)\n",
           matter_startup_mode_get_name(mode).c_str());
    return kOk;
}

// Needs --yes before it connects. After sending, it prints reports until a fixed limit of at most
// 2 s; next_frame then returns nothing and ends the loop. No reports at all is still status 0.
int do_reset(const MatterOptions &o)
{
    if (!o.yes)
        throw Failure {kUsage, "matter reset removes every fabric and the device's Matter data; add --yes to do it"};
    LinkTimeNs deadline = deadline_after(o.timeout);
    std::unique_ptr<Session> s = open_session(o, deadline);
    send(*s, matter_encode_reset());
    printf("factory reset sent\n");
    // Flushed so that this line appears before the wait for reports and not after it.
    fflush(stdout);
    /* Each removed fabric is reported. */
    LinkTimeNs report_by = std::min(deadline, deadline_after(kReportSeconds));
    while (std::optional<MatterFrameDecoded> f = next_frame(*s, report_by)) print_report(*f);
    return kOk;
}

int do_watch(const MatterOptions &o)
{
    // Limits the opening of the channel; the watch itself has no time limit.
    LinkTimeNs deadline = deadline_after(o.timeout);
    std::unique_ptr<Session> s = open_session(o, deadline);
    printf("watching the device's Matter reports (Ctrl-C ends)\n");
    fflush(stdout);
    long seen = 0;
    try {
        // A count of 0 never stops the loop. With --count 3 it ends after the third printed
        // report.
        while (!g_stop && (o.count == 0 || seen < o.count)) {
            // Waiting one second at a time brings control back to the loop condition regularly,
            // where g_stop is tested. A second without a report is not counted.
            std::optional<MatterFrameDecoded> f = next_frame(*s, deadline_after(1));
            if (!f) continue;
            print_report(*f);
            seen++;
        }
    } catch (const Failure &f) {
        /* Ctrl-C ends the watch; that is no failure. */
        if (f.code != kInterrupted) throw;
    }
    return kOk;
}

// Accepts a whole decimal number from min to max and leaves out untouched otherwise. Empty text
// and trailing characters such as "12x" are refused. Overflow gives LONG_MAX or LONG_MIN, which
// lie outside the ranges used in this program.
bool parse_count(const char *text, long min, long max, long *out)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < min || v > max) return false;
    *out = v;
    return true;
}

} // namespace

void matter_usage(FILE *f)
{
    fprintf(f,
            "velmo matter init [--hw-version N] [--hw-string TEXT] [--cd FILE]\n"
            "                                 give the device its hardware version and certification\n"
            "                                 declaration and wait until its Matter stack is ready; once\n"
            "                                 per boot, within 5 s of the device's start (it waits for\n"
            "                                 velmo-sim, so it can be started first)\n"
            "velmo matter commission          open a commissioning window (900 s) and print the QR text\n"
            "                                 and the manual pairing code\n"
            "velmo matter on | off            switch the light\n"
            "velmo matter startup MODE        the light's state at start: off, on, toggle or last\n"
            "velmo matter reset --yes         factory reset: every fabric and the Matter data removed\n"
            "velmo matter watch [--count N]   print the light's state, the commissioning progress and\n"
            "                                 the fabric count as the device reports them, until Ctrl-C\n"
            "  --hw-version N   hardware version number, 0 to 255 (default 0)\n"
            "  --hw-string S    hardware version text, at most 19 characters (default empty)\n"
            "  --cd FILE        certification declaration, at most 512 bytes (default none)\n");
    device_options_usage(f);
}

// Rejects unsuitable options and operand counts before the dispatch, so these mistakes are
// reported without contacting the device.
int cmd_matter(int argc, char **argv)
{
    MatterOptions o;
    static const option opts[] = {
        {"device", required_argument, nullptr, 'd'},
        {"timeout", required_argument, nullptr, 't'},
        {"hw-version", required_argument, nullptr, 'V'},
        {"hw-string", required_argument, nullptr, 'S'},
        {"cd", required_argument, nullptr, 'c'},
        {"yes", no_argument, nullptr, 'y'},
        {"count", required_argument, nullptr, 'n'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // getopt's index is global; setting it to 1 starts the scan after the command word.
    optind = 1;
    for (int ch; (ch = getopt_long(argc, argv, "d:t:V:S:c:yn:h", opts, nullptr)) != -1;) {
        bool bad = false;
        // --device and --timeout are dealt with here; the switch below sees only what
        // device_option did not take.
        if (device_option(ch, optarg, o.device, o.timeout, bad)) {
            if (bad) return kUsage;
            continue;
        }
        switch (ch) {
        case 'V':
            if (!parse_count(optarg, 0, 255, &o.hw_version)) {
                fprintf(stderr, "velmo: --hw-version takes a number from 0 to 255\n");
                return kUsage;
            }
            o.init_options = true;
            break;
        case 'S':
            o.hw_string = optarg;
            // The size leaves room for a terminating null, hence >=: 19 characters pass and 20 are
            // refused.
            if (o.hw_string.size() >= kMatterHardwareVersionStrSize) {
                fprintf(stderr, "velmo: --hw-string takes at most %zu characters\n", kMatterHardwareVersionStrSize - 1);
                return kUsage;
            }
            o.init_options = true;
            break;
        case 'c':
            o.cd_file = optarg;
            o.init_options = true;
            break;
        case 'y': o.yes = true; break;
        case 'n':
            // The minimum is 1, so a count of 0 can only mean that the option was absent; the
            // check after parsing relies on that.
            if (!parse_count(optarg, 1, 1000000, &o.count)) {
                fprintf(stderr, "velmo: --count takes a number of reports from 1\n");
                return kUsage;
            }
            break;
        case 'h': matter_usage(stdout); return kOk;
        default: matter_usage(stderr); return kUsage;
        }
    }
    std::vector<std::string> args(argv + optind, argv + argc);
    // startup takes a mode as second operand and the other commands take none, which gives the
    // expected total of 2 or 1.
    bool startup = !args.empty() && args[0] == "startup";
    if (args.empty() || args.size() != (startup ? 2u : 1u)) {
        fprintf(stderr,
                args.empty()  ? "velmo: matter needs a command\n"
                    : startup ? "velmo: matter startup takes one mode: off, on, toggle or last\n"
                              : "velmo: matter takes one command\n");
        matter_usage(stderr);
        return kUsage;
    }
    const std::string &cmd = args[0];
    // Options that the chosen command would not use are refused here and in the next two checks,
    // so that they are not silently ignored.
    if (o.init_options && cmd != "init") {
        fprintf(stderr, "velmo: --hw-version, --hw-string and --cd go with matter init\n");
        return kUsage;
    }
    if (o.count && cmd != "watch") {
        fprintf(stderr, "velmo: --count goes with matter watch\n");
        return kUsage;
    }
    if (o.yes && cmd != "reset") {
        fprintf(stderr, "velmo: --yes goes with matter reset\n");
        return kUsage;
    }
    // Done before any session or wait starts, since the waiting loops rely on g_stop.
    install_signals();
    try {
        // Each match returns. An unknown word runs past the end of the try block to the message
        // below, without having opened a session.
        if (cmd == "init") return do_init(o);
        if (cmd == "commission") return do_commission(o);
        if (cmd == "on") return do_switch(o, true);
        if (cmd == "off") return do_switch(o, false);
        if (cmd == "startup") return do_startup(o, args[1]);
        if (cmd == "reset") return do_reset(o);
        if (cmd == "watch") return do_watch(o);
    } catch (const Failure &f) {
        fprintf(stderr, "velmo: %s\n", f.message.c_str());
        return f.code;
    }
    fprintf(stderr, "velmo: unknown matter command \"%s\"\n", cmd.c_str());
    matter_usage(stderr);
    return kUsage;
}

} // namespace velmo_tool
