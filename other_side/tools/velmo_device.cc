/*
 * velmo input | light | power | info: the device's own services, through
 * the channels a running velmo-sim serves.
 *
 *   velmo input [--for SECONDS]            watch button, switch and encoder events
 *   velmo light PRESET [COLOUR]            run a preset on the status light
 *   velmo light brightness PERCENT         set the light's brightness
 *   velmo power off                        deep sleep until the switch leaves Off
 *   velmo info                             the chip information the device reports
 *   velmo board COMMAND                    the simulated board: buttons, switch, encoder
 *
 * Exit statuses as velmo wifi's (velmo_session.h).
 */
#include "velmo_device.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channels/device_channels.h"
#include "velmo_session.h"

namespace velmo_tool {
namespace {

// Carries out the input, light, power, info and board commands over one Session to the simulator's
// channel socket. cmd_device fills this struct from the options, puts the operands behind the
// command word and calls one do_ function. That function opens its service's channel, sends or
// listens, and returns kOk; board alone opens no channel, since the simulator answers it. Any
// problem is thrown as a Failure, which cmd_device turns into a message and an exit status. The
// waits also watch g_stop, so an interrupt ends them.
struct Options {
    std::string device = local_channels_default_path();
    double timeout = 30;
    // Parsing refuses zero and negative values, so a negative number here means that --for was not
    // given.
    double for_seconds = -1; /* input: until interrupted */
};

/* Sends one payload and gives the service a moment to hand it on: the
 * device gives no reply on these channels. A link that fails meanwhile is
 * a failure unless the payload was one that ends the link (deep sleep). */
void send_and_settle(Session &s, uint8_t channel, std::span<const uint8_t> payload, bool ends_link = false)
{
    // The payload goes out first; the loop below then watches the link for 0.2 s and discards
    // whatever arrives, because no message counts as a reply here.
    s.client().send(LocalKind::Data, channel, payload);
    LinkTimeNs settle = deadline_after(0.2);
    while (s.receive(settle)) {
        // With ends_link set, a link that goes down is the expected result of the command, so the
        // loop just runs on to its deadline.
        if (s.link_failed() && !ends_link)
            throw Failure {kUnreachable, "the device's link went down: " + s.link_text()};
    }
    // The loop can also end because of an interrupt. Without this test a cut-short wait would be
    // reported as success.
    if (g_stop) throw Failure {kInterrupted, "interrupted"};
}

int do_input(const Options &o)
{
    // The timeout covers opening the channel; how long the watch lasts afterwards is set by
    // for_seconds alone.
    Session s(o.device);
    s.open(IntercomChannelIdInput, deadline_after(o.timeout), "input service");
    fprintf(stderr, "velmo: watching the device's input events%s\n", o.for_seconds < 0 ? " until Ctrl-C" : "");
    // Taken after the channel is open, so the printed times count from the start of the watch and
    // not from the start of the program.
    LinkTimeNs start = link_fd_now();
    // INT64_MAX stands for no end, which leaves g_stop or a failed link to finish the watch. With
    // --for 5 the end lies 5 s from here.
    LinkTimeNs end = o.for_seconds < 0 ? INT64_MAX : deadline_after(o.for_seconds);
    while (!g_stop && link_fd_now() < end) {
        std::optional<LocalMessage> m = s.receive(end);
        // An empty result means that the wait ended without a message; the loop condition then
        // decides whether the time is up or an interrupt came.
        if (!m) continue;
        if (m->kind == LocalKind::Link && s.link_failed()) {
            throw Failure {kUnreachable, "the device's link went down: " + s.link_text()};
        }
        // Lost events are reported but do not end the watch. The message is not of kind Data, so
        // the next line skips it.
        if (m->kind == LocalKind::Dropped) fprintf(stderr, "velmo: the simulator dropped events we read too late\n");
        if (m->kind != LocalKind::Data || m->channel != IntercomChannelIdInput) continue;
        // Link times are in nanoseconds: a difference of 1500000000 prints as 1.500.
        double t = (double)(link_fd_now() - start) / 1e9;
        try {
            printf("%8.3f  %s\n", t, input_event_describe(input_decode_event(m->payload)).c_str());
        } catch (const DeviceDecodeError &e) {
            // One event that cannot be decoded gets a line of its own and the watch goes on,
            // unlike do_info, where a bad record ends the command.
            printf("%8.3f  (unreadable event: %s)\n", t, e.what());
        }
        // Output to a pipe or file is block-buffered, so without the flush a reader there would
        // see events late.
        fflush(stdout);
    }
    // Reached when the time is up or on Ctrl-C; for this command both are a normal end with status
    // 0.
    return kOk;
}

// args[0] is the command word and args[1] the preset or "brightness"; cmd_device has checked that
// args[1] exists. The whole command is encoded before the session opens, so a usage error sends
// nothing.
int do_light(const Options &o, const std::vector<std::string> &args)
{
    StatusLightsCommandBytes command;
    if (args[1] == "brightness") {
        if (args.size() != 3) throw Failure {kUsage, "light brightness needs a percentage"};
        char *end = nullptr;
        long v = strtol(args[2].c_str(), &end, 10);
        // An empty string would parse as 0 with nothing left over, hence its own test. "40%" stops
        // at the percent sign and is refused, and a number too large for long comes back as
        // LONG_MAX, which the range test catches.
        if (args[2].empty() || *end || v < 0 || v > kStatusLightsBrightnessMax)
            throw Failure {kUsage, "the brightness is a percentage from 0 to 100"};
        command = status_lights_encode_set_brightness((uint8_t)v);
    } else {
        StatusLightsPreset preset;
        if (!status_lights_preset_parse(args[1], &preset))
            throw Failure {kUsage,
                           "unknown preset \"" + args[1] +
                               "\" (off, static, fade, rainbow, blink, notification, or brightness)"};
        // White stands unless a third word names a colour: "light blink" has two words and keeps
        // it, "light blink red" has three and replaces it.
        LightColor colour {255, 255, 255};
        if (args.size() > 3) throw Failure {kUsage, "light takes a preset and one colour"};
        if (args.size() == 3 && !light_color_parse(args[2], &colour))
            throw Failure {kUsage, "unknown colour \"" + args[2] + "\" (#RRGGBB or a name such as red, orange)"};
        command = status_lights_encode_run_preset(preset, colour);
    }
    Session s(o.device);
    s.open(IntercomChannelIdStatusLights, deadline_after(o.timeout), "status lights service");
    send_and_settle(s, IntercomChannelIdStatusLights, command);
    return kOk;
}

// The payload is sent with ends_link true, because deep sleep takes the link down and that must
// not count as a failure.
int do_power(const Options &o, const std::vector<std::string> &args)
{
    if (args.size() != 2 || args[1] != "off") throw Failure {kUsage, "power takes one word: off"};
    Session s(o.device);
    s.open(IntercomChannelIdPower, deadline_after(o.timeout), "power service");
    send_and_settle(s, IntercomChannelIdPower, power_encode_deep_sleep(), true);
    printf("the device is going to deep sleep; move its mode switch out of Off to wake it\n");
    return kOk;
}

int do_info(const Options &o)
{
    Session s(o.device);
    // One deadline covers both the opening and all the records, so a slow stream of records cannot
    // extend the wait.
    LinkTimeNs deadline = deadline_after(o.timeout);
    s.open(IntercomChannelIdSlInfo, deadline, "chip information reporter");
    std::vector<SlInfoRecord> records;
    size_t width = 0;
    for (;;) {
        std::optional<LocalMessage> m = s.receive(deadline);
        if (!m) {
            if (g_stop) throw Failure {kInterrupted, "interrupted"};
            throw Failure {kNoAnswer,
                           "the device sent " + std::to_string(records.size()) +
                               " of its chip information records in time, and not the last"};
        }
        if (m->kind == LocalKind::Link && s.link_failed())
            throw Failure {kUnreachable, "the device's link went down: " + s.link_text()};
        // Other messages may arrive in between; they are skipped without being counted as records.
        if (m->kind != LocalKind::Data || m->channel != IntercomChannelIdSlInfo) continue;
        try {
            records.push_back(sl_info_decode(m->payload));
        } catch (const DeviceDecodeError &e) {
            throw Failure {kBadAnswer, std::string("the device's record cannot be read: ") + e.what()};
        }
        width = std::max(width, records.back().key.size());
        // The device marks its last record, and that mark is the way this loop ends without an
        // error.
        if (records.back().is_last) break;
    }
    // Printing waits for the last record because the column is as wide as the longest key. A
    // failure on the way therefore prints no records at all.
    for (const SlInfoRecord &r : records)
        printf("%-*s  %s\n", (int)width, printable(r.key).c_str(), printable(r.value).c_str());
    return kOk;
}

/* One command to the simulated board: its answer goes to stdout. */
int do_board(const Options &o, const std::vector<std::string> &args)
{
    std::string command;
    // Joins the words with single spaces, leaving out the command word: board, turn, -3 becomes
    // "turn -3".
    for (size_t i = 1; i < args.size(); i++) command += (i > 1 ? " " : "") + args[i];
    Session s(o.device);
    std::vector<uint8_t> text(command.begin(), command.end());
    // Kind Board with channel 0 addresses the simulated board and not a service of the device, so
    // there is no channel to open first.
    s.client().send(LocalKind::Board, 0, text);
    LinkTimeNs deadline = deadline_after(o.timeout);
    for (;;) {
        std::optional<LocalMessage> m = s.receive(deadline);
        if (!m) {
            if (g_stop) throw Failure {kInterrupted, "interrupted"};
            throw Failure {kNoAnswer, "the simulator did not answer"};
        }
        if (m->kind == LocalKind::Refused) throw Failure {kUnreachable, Session::text_of(*m)};
        if (m->kind != LocalKind::Board) continue;
        std::string answer = Session::text_of(*m);
        // rfind with position 0 tests for a prefix. The prefix has 7 characters, so "error: no
        // such button" is reported as "no such button", with the usage status.
        if (answer.rfind("error: ", 0) == 0) throw Failure {kUsage, answer.substr(7)};
        printf("%s\n", answer.c_str());
        return kOk;
    }
}

} // namespace

// Keep this list in step with cmd_device, whose last branch treats any command it has not matched
// as power.
bool is_device_command(const char *name)
{
    return !strcmp(name, "input") || !strcmp(name, "light") || !strcmp(name, "power") || !strcmp(name, "info") ||
        !strcmp(name, "board");
}

void device_usage(FILE *f)
{
    fprintf(f,
            "velmo input [--for SECONDS]              print the device's button, switch and encoder\n"
            "                                         events as they come, until Ctrl-C\n"
            "velmo light PRESET [COLOUR]              run a preset on the status light: off, static,\n"
            "                                         fade, rainbow, blink, notification; COLOUR is\n"
            "                                         #RRGGBB or red, green, blue, white, orange, yellow,\n"
            "                                         cyan, magenta, purple (default white)\n"
            "velmo light brightness PERCENT           the light's brightness, 0 to 100\n"
            "velmo power off                          put the device into deep sleep; moving its mode\n"
            "                                         switch out of Off wakes it (a fresh boot)\n"
            "velmo info                               the chip information the device reports\n"
            "velmo board COMMAND                      the simulated device's board (velmo-sim only):\n"
            "                                         press|release BUTTON [bounce MS], click BUTTON,\n"
            "                                         switch POSITION, turn STEPS [interval MS], light;\n"
            "                                         BUTTON ok, back, start; POSITION velmo, status,\n"
            "                                         off, apps, settings\n"
            "  --device PATH    the simulator's channel socket (default %s)\n"
            "  --timeout SECS   how long to wait for the device (default 30)\n",
            local_channels_default_path().c_str());
}

int cmd_device(int argc, char **argv)
{
    Options o;
    static const option opts[] = {
        {"device", required_argument, nullptr, 'd'},
        {"timeout", required_argument, nullptr, 't'},
        {"for", required_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    std::string cmd = argv[0];
    // getopt keeps its position in a global; 1 makes it start just after the command word in
    // argv[0].
    optind = 1;
    /* A board command is free text (turn -3): its options come first. */
    const char *shortopts = cmd == "board" ? "+d:t:f:h" : "d:t:f:h";
    for (int ch; (ch = getopt_long(argc, argv, shortopts, opts, nullptr)) != -1;) {
        switch (ch) {
        case 'd': o.device = optarg; break;
        case 't':
        case 'f': {
            char *end = nullptr;
            double v = strtod(optarg, &end);
            // Shared by --timeout and --for: an empty value, trailing text such as "5s", zero and
            // negative numbers are refused.
            if (!*optarg || *end || v <= 0) {
                fprintf(stderr, "velmo: --%s needs a number of seconds\n", ch == 't' ? "timeout" : "for");
                return kUsage;
            }
            (ch == 't' ? o.timeout : o.for_seconds) = v;
            break;
        }
        case 'h': device_usage(stdout); return kOk;
        default: device_usage(stderr); return kUsage;
        }
    }
    std::vector<std::string> args = {cmd};
    // By now optind stands at the first operand. Except for board, getopt_long has moved options
    // written after operands in front of them.
    args.insert(args.end(), argv + optind, argv + argc);
    install_signals();
    try {
        if (cmd == "input") {
            if (args.size() != 1) throw Failure {kUsage, "input takes no arguments"};
            return do_input(o);
        }
        if (cmd == "info") {
            if (args.size() != 1) throw Failure {kUsage, "info takes no arguments"};
            return do_info(o);
        }
        if (cmd == "board") {
            if (args.size() < 2) throw Failure {kUsage, "board needs a command"};
            return do_board(o, args);
        }
        // Only light and power are left here, and both need a second word. This check is what lets
        // do_light read args[1].
        if (args.size() < 2) throw Failure {kUsage, cmd + " needs " + (cmd == "light" ? "a preset" : "off")};
        if (cmd == "light") return do_light(o, args);
        return do_power(o, args);
    } catch (const Failure &f) {
        // Every Failure ends here as one line on stderr, and its code becomes the exit status; a
        // usage error also gets a pointer to the help.
        fprintf(stderr, "velmo: %s\n", f.message.c_str());
        if (f.code == kUsage) fprintf(stderr, "velmo: see velmo --help\n");
        return f.code;
    }
}

} // namespace velmo_tool
