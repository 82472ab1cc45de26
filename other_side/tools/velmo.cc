/*
 * velmo: drives the co-processor's firmware from the other side of the
 * intercom, against a running velmo-sim or a device.
 *
 *   velmo link --connect ADDRESS [--hash HASH] [--open CHANNELS] [--for SECONDS]
 *              [--sync-timeout MS] [--rx-timeout MS] [--heartbeat MS] [--verbose]
 *
 *   velmo wifi COMMAND ...   (velmo_wifi.cc)
 *   velmo crypto COMMAND ... (velmo_keys.cc)
 *   velmo tls COMMAND ...    (velmo_keys.cc)
 *   velmo matter COMMAND ... (velmo_matter.cc)
 *
 * link: brings the link up and prints its status and meta traffic as it
 * happens, and a line for every frame on the channels it opened, until the
 * connection ends, the link fails, --for seconds have passed, or it is
 * interrupted.
 *
 * Exit status: 0 when the run ended without a link failure; 1 when the link
 * failed; 2 when the connection could not be opened, or ended before the
 * link came up; 64 for a usage error.
 */
#include <getopt.h>
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "build/build_info.h"
#include "link/intercom_frame.h"
#include "link/link_engine.h"
#include "link_fd.h"
#include "velmo_device.h"
#include "velmo_keys.h"
#include "velmo_matter.h"
#include "velmo_shell.h"
#include "velmo_ble.h"
#include "velmo_wifi.h"

using namespace other_side;

namespace {

// The type the language allows a signal handler to write. The handler does nothing else; the loop
// in cmd_link looks at the flag between steps and does the printing and leaving.
volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

// Goes to stdout when help was asked for and to stderr after a mistake, so help can be piped and
// an error does not mix with output. The other commands print their own parts after the text for
// link.
void usage(FILE *f)
{
    fprintf(f,
            "usage: velmo COMMAND [OPTIONS]\n"
            "\n"
            "commands:\n"
            "  link   bring the intercom up and show its status and meta traffic\n"
            "  wifi   scan, connect, disconnect, status, tap: the device's Wi-Fi, through the\n"
            "         channels a running velmo-sim serves\n"
            "  input  watch the device's buttons, mode switch and encoder\n"
            "  light  run a preset on the status light, or set its brightness\n"
            "  power  put the device into deep sleep\n"
            "  info   print the chip information the device reports\n"
            "  board  press buttons, turn the mode switch or the encoder of a simulated device\n"
            "  crypto backup, restore, wipe, list, image: the device's key store\n"
            "  tls    cert, sign: the device's TLS identity (its private key stays on it)\n"
            "  shell  the device's command shell in this terminal\n"
            "  ble    init, enable, disable, status, forget: the device's BLE peripheral\n"
            "  matter init, commission, on, off, startup, reset, watch: the device's Matter light\n"
            "\n"
            "velmo link --connect ADDRESS [--hash HASH] [--open CHANNELS] [--for SECONDS]\n"
            "           [--sync-timeout MS] [--rx-timeout MS] [--heartbeat MS] [--verbose]\n"
            "  --connect       tcp:HOST:PORT, unix:PATH, or the path of a pseudo-terminal\n"
            "  --hash          the git hash to answer the handshake with (default: this\n"
            "                  build's, %s)\n"
            "  --open          channels to announce: all (default: every channel the\n"
            "                  firmware sends on), none, or a comma-separated list of\n"
            "                  names or numbers (Input,Wifi,WifiData,StatusLights,Cli,Ble,\n"
            "                  CryptoBackup,TlsCrypto,Matter,SlInfo,Power,Debug)\n"
            "  --for           stop after this many seconds\n"
            "  --sync-timeout  handshake limit in ms from its first byte (0: none; 2500)\n"
            "  --rx-timeout    silence from the firmware that ends the link, in ms\n"
            "                  (0: none; 12000)\n"
            "  --heartbeat     our heartbeat period in ms (0: none; 5000)\n"
            "  --verbose       also show each handshake character\n",
            build_git_hash());
    fputs("\n", f);
    velmo_tool::wifi_usage(f);
    fputs("\n", f);
    velmo_tool::device_usage(f);
    velmo_tool::crypto_usage(f);
    fputs("\n", f);
    velmo_tool::tls_usage(f);
    velmo_tool::shell_usage(f);
    fputs("\n", f);
    velmo_tool::ble_usage(f);
    fputs("\n", f);
    velmo_tool::matter_usage(f);
}

std::string lower(std::string s)
{
    // The cast is needed because tolower is undefined for a negative char other than EOF, which
    // bytes above 0x7F would be where char is signed.
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

/* Parses "all", "none" or a list of channel names and numbers. */
bool parse_channels(const std::string &text, std::vector<uint8_t> *out)
{
    // The result replaces what was there, so --open overrides the default set and does not add to
    // it. When the function returns false the list can hold the items read before the bad one, so
    // it must not be used then.
    out->clear();
    std::string t = lower(text);
    if (t == "none") return true;
    if (t == "all") {
        // StatusLights, Power and Debug are not in this set and have to be named to be opened.
        for (uint8_t id : {IntercomChannelIdInput, IntercomChannelIdWifiControl, IntercomChannelIdWifiData,
                           IntercomChannelIdCli, IntercomChannelIdBle, IntercomChannelIdCryptoBackup,
                           IntercomChannelIdTlsCrypto, IntercomChannelIdMatter, IntercomChannelIdSlInfo})
            out->push_back(id);
        return true;
    }
    size_t start = 0;
    // The bound includes the end of the text, so an empty item after a trailing comma is looked up
    // like any other and not skipped. For "input,4" the first item ends at the comma and start
    // becomes 6; the second sets start to 8, past the length of 7, which ends the loop.
    while (start <= t.size()) {
        size_t comma = t.find(',', start);
        std::string item = t.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? t.size() + 1 : comma + 1;
        int found = -1;
        if (!item.empty() && isdigit((unsigned char)item[0])) {
            char *end = nullptr;
            long v = strtol(item.c_str(), &end, 10);
            // The whole item must be a number, so "3x" is refused. A number too large for long is
            // returned by strtol as the largest long and fails the range check.
            if (*end == '\0' && v >= 0 && v < (long)kIntercomChannelCount) found = (int)v;
        } else if (item == "wificontrol") {
            // Accepts the longer name as well, since the name shown for this channel is just Wifi.
            found = IntercomChannelIdWifiControl;
        } else {
            for (unsigned id = 0; id < kIntercomChannelCount; id++)
                if (item == lower(intercom_channel_get_name((uint8_t)id))) found = (int)id;
        }
        if (found < 0) return false;
        // Repeats are kept: "input,input" yields the number twice, and cmd_link then opens that
        // channel twice.
        out->push_back((uint8_t)found);
    }
    return true;
}

// Accepts 0, which the options use for "no limit", up to one hour. The result is left alone on
// failure, so a default set earlier survives.
bool parse_ms(const char *text, uint32_t *out)
{
    char *end = nullptr;
    unsigned long v = strtoul(text, &end, 10);
    // The upper bound also catches "-5", which strtoul turns into a huge number without complaint,
    // and text too large for the type.
    if (!*text || *end || v > 3600000ul) return false;
    *out = (uint32_t)v;
    return true;
}

// Shows at most 16 bytes to keep a frame on one line; the dots mark that more were left out. The
// full size is printed by the caller.
std::string hex_preview(const uint8_t *data, size_t size)
{
    std::string s;
    char buf[8];
    size_t n = size < 16 ? size : 16;
    for (size_t i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", data[i]);
        s += buf;
    }
    if (size > n) s += " ...";
    return s;
}

/* Prints what the link does, one line each, with the time since start. */
class Printer {
public:
    // Takes the time zero for all lines, so the printer has to be made before anything it should
    // time.
    explicit Printer(bool verbose) : start_(link_fd_now()), verbose_(verbose) { }

    void line(const std::string &text)
    {
        double t = (double)(link_fd_now() - start_) / 1e9;
        printf("[%10.3f] %s\n", t, text.c_str());
    }

    void show(const LinkEvent &event)
    {
        /* Bytes dropped during the handshake come in runs: one line a run. */
        if (!std::holds_alternative<LinkHandshakeDiscarded>(event)) flush_dropped();
        // Picks the on() overload by the type of event held, so a type added to LinkEvent needs an
        // overload here too.
        std::visit([this](const auto &e) { on(e); }, event);
    }

    /* Says what is still to be said: call when the stream has ended. */
    void flush_dropped()
    {
        // Safe to call at any time: with nothing collected it prints nothing, which lets cmd_link
        // call it on every way out.
        if (dropped_.empty()) return;
        char buf[96];
        if (dropped_.size() == 1) {
            snprintf(buf, sizeof buf, "handshake: dropped 0x%02X while waiting for character %zu", (uint8_t)dropped_[0],
                     dropped_index_);
            line(buf);
        } else {
            snprintf(buf, sizeof buf, "handshake: dropped %zu bytes while waiting for character %zu: ", dropped_.size(),
                     dropped_index_);
            // The sum is a string concatenation, since quoted() returns a std::string; the pointer
            // is not moved. The bytes are added outside the buffer because a run can be of any
            // length.
            line(buf + quoted(dropped_));
        }
        dropped_.clear();
    }

    /* The stream ended. A far end that answered with a line of text and
     * closed (velmo-sim turning away a connection) gets its words shown as
     * such. */
    void stream_ended()
    {
        // Asks for at least one character before the line end. A single unprintable byte, a
        // carriage return included, makes the whole thing count as noise, and it is then shown as
        // an escaped run of dropped bytes.
        bool text = heard_.size() > 1 && heard_.back() == '\n';
        for (size_t i = 0; text && i + 1 < heard_.size(); i++)
            if (!isprint((unsigned char)heard_[i])) text = false;
        if (text) {
            line("the far end said: " + heard_.substr(0, heard_.size() - 1));
            // These bytes have just been shown as part of the sentence, and flushing them below
            // would print them a second time.
            dropped_.clear();
        }
        flush_dropped();
    }

    // Both are set while events are shown and read by cmd_link for its exit status. They are never
    // reset: a link that came up and failed later leaves both true.
    bool was_up = false;
    bool failed = false;

private:
    /* Printable text as it is, anything else escaped. */
    static std::string quoted(const std::string &bytes)
    {
        // Quotes and backslashes are escaped too, so the text can be read back without doubt: a
        // byte 0x01 appears as \x01, while a backslash that was really received appears doubled.
        std::string s = "\"";
        for (char c : bytes) {
            if (c == '\n') {
                s += "\\n";
            } else if (c == '"' || c == '\\') {
                s += '\\';
                s += c;
            } else if (isprint((unsigned char)c)) {
                s += c;
            } else {
                char esc[8];
                snprintf(esc, sizeof esc, "\\x%02X", (uint8_t)c);
                s += esc;
            }
        }
        return s + "\"";
    }

    void on(const LinkPhaseChanged &e)
    {
        switch (e.phase) {
        case LinkPhase::Asleep: line("link: waiting for the wake-up pulse"); break;
        case LinkPhase::Presence: line("link: present, waiting for the handshake"); break;
        case LinkPhase::Handshake: line("link: handshake started"); break;
        case LinkPhase::Synced:
            // What was heard so far belonged to a handshake that worked. Left in place, it could
            // be taken for a message from the far end when the stream ends much later.
            heard_.clear();
            line("link: handshake done, waiting for the first frame");
            break;
        case LinkPhase::Up: break; /* the status line says it */
        case LinkPhase::Failed: break;
        }
    }
    void on(const LinkStatusChanged &e)
    {
        line(std::string("status: ") + intercom_status_get_name(e.status) + " (" + e.reason + ")");
        if (e.status == IntercomStatusOk) was_up = true;
        // Unknown is neither up nor failed, so showing it does not end the loop in cmd_link.
        if (e.status != IntercomStatusOk && e.status != IntercomStatusUnknown) failed = true;
    }
    void on(const LinkWakePulse &e)
    {
        char buf[64];
        snprintf(buf, sizeof buf, "wake-up pulse of %.1f ms", (double)e.low_ns / 1e6);
        line(buf);
    }
    void on(const LinkHandshakeChar &e)
    {
        // Collected even without --verbose, because stream_ended() needs the matched characters to
        // put the far end's line together without gaps.
        heard_.push_back((char)e.ch);
        if (verbose_) line("handshake: character " + std::to_string(e.index) + " '" + std::string(1, (char)e.ch) + "'");
    }
    void on(const LinkHandshakeDiscarded &e)
    {
        // One line names one awaited character, so a change of index closes the run. This has to
        // happen before the index is overwritten, or the old bytes would be reported under the new
        // position.
        if (!dropped_.empty() && e.index != dropped_index_) flush_dropped();
        dropped_index_ = e.index;
        dropped_.push_back((char)e.byte);
        heard_.push_back((char)e.byte);
    }
    void on(const LinkMetaReceived &e) { line("meta rx: " + intercom_meta_describe(e.meta)); }
    void on(const LinkMetaSent &e) { line("meta tx: " + intercom_meta_describe(e.meta)); }
    void on(const LinkFrameReceived &e)
    {
        auto payload = e.payload();
        line("rx " + std::string(intercom_channel_get_name(e.channel_id())) + ": " + std::to_string(payload.size()) +
             " bytes: " + hex_preview(payload.data(), payload.size()));
    }
    void on(const LinkFrameUnhandled &e)
    {
        line("rx " + intercom_channel_describe(e.frame.channel_id) + ": " + std::to_string(e.frame.data_size) +
             " bytes on a channel not opened here");
    }
    void on(const LinkProtocolViolation &e) { line("protocol violation: " + e.what + " (dropped)"); }
    void on(const LinkFrameInvalid &e)
    {
        line("corrupt frame:");
        // The dump is printed as it is, below a line with the time. It may span several lines, and
        // these carry no time of their own.
        fputs(intercom_dump_frame(e.frame).c_str(), stdout);
    }

    LinkTimeNs start_;
    bool verbose_;
    std::string dropped_;
    // Belongs to the bytes in dropped_ and means nothing while that is empty.
    size_t dropped_index_ = 0;
    /* Every byte before the handshake ended, matched or dropped, in order:
     * a far end that turns us away with a line of text may well begin it
     * with a character of our hash. */
    std::string heard_;
};

// Reads all options before it touches the connection, so a usage error has no effect on the far
// end. It then opens the stream, announces the channels and steps the engine until one of the
// reasons to stop applies.
int cmd_link(int argc, char **argv)
{
    const char *connect = nullptr;
    LinkConfig cfg;
    cfg.git_hash = build_git_hash();
    cfg.wake_line = false; /* a stream: its connection stands for presence */
    std::vector<uint8_t> channels;
    parse_channels("all", &channels);
    // Negative stands for no limit, which is why the option itself refuses negative numbers.
    double seconds = -1;
    bool verbose = false;

    static const option opts[] = {
        {"connect", required_argument, nullptr, 'c'},
        {"hash", required_argument, nullptr, 'H'},
        {"open", required_argument, nullptr, 'o'},
        {"for", required_argument, nullptr, 'f'},
        {"sync-timeout", required_argument, nullptr, 's'},
        {"rx-timeout", required_argument, nullptr, 'r'},
        {"heartbeat", required_argument, nullptr, 'b'},
        {"verbose", no_argument, nullptr, 'v'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // Starts the scan at the first argument after the command's name, whatever an earlier use of
    // getopt left behind.
    optind = 1;
    // The time-outs and the heartbeat have no short form. Their letters are missing from this
    // string, so "-s" ends in the default case as a usage error.
    for (int c; (c = getopt_long(argc, argv, "c:H:o:f:vh", opts, nullptr)) != -1;) {
        switch (c) {
        case 'c': connect = optarg; break;
        case 'H': cfg.git_hash = optarg; break;
        case 'o':
            if (!parse_channels(optarg, &channels)) {
                fprintf(stderr, "velmo: --open: unknown channel in \"%s\"\n", optarg);
                return 64;
            }
            break;
        case 'f': {
            char *end = nullptr;
            seconds = strtod(optarg, &end);
            // Empty text and trailing characters are refused. 0 is allowed: the deadline has then
            // passed before the first step, so the run connects, prints its first lines and ends.
            if (!*optarg || *end || seconds < 0) {
                fprintf(stderr, "velmo: --for needs a number of seconds\n");
                return 64;
            }
            break;
        }
        case 's':
            if (!parse_ms(optarg, &cfg.sync_timeout_ms)) {
                fprintf(stderr, "velmo: --sync-timeout needs milliseconds\n");
                return 64;
            }
            break;
        case 'r':
            if (!parse_ms(optarg, &cfg.rx_timeout_ms)) {
                fprintf(stderr, "velmo: --rx-timeout needs milliseconds\n");
                return 64;
            }
            break;
        case 'b':
            if (!parse_ms(optarg, &cfg.heartbeat_period_ms)) {
                fprintf(stderr, "velmo: --heartbeat needs milliseconds\n");
                return 64;
            }
            break;
        case 'v': verbose = true; break;
        case 'h': usage(stdout); return 0;
        default: usage(stderr); return 64;
        }
    }
    // link takes no positional arguments, so anything left over is a mistake, such as an address
    // given without --connect.
    if (optind != argc || !connect) {
        if (!connect) fprintf(stderr, "velmo: link needs --connect\n");
        usage(stderr);
        return 64;
    }

    int fd;
    try {
        fd = link_fd_open(connect);
    } catch (const std::exception &e) {
        fprintf(stderr, "velmo: %s\n", e.what());
        return 2;
    }

    // Set up after the connection is open, so an interrupt during a slow connect still ends the
    // process in the usual way. The flags are zero and so lack SA_RESTART, which lets a signal
    // break off a blocking wait instead of resuming it.
    struct sigaction sa { };
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Without this, writing to a stream the far end has closed would kill the process before it
    // could say that the connection ended and return its exit status.
    signal(SIGPIPE, SIG_IGN);

    Printer printer(verbose);
    printer.line(std::string("connected to ") + connect + ", hash \"" + cfg.git_hash + "\"");
    LinkEngine link(link_fd_now(), cfg);
    LinkFdTransport transport(link, fd);
    // Done before the first step, so the channels are known to the engine before any byte from the
    // far end is handled.
    for (uint8_t id : channels) link.open_channel(link_fd_now(), id);
    auto show_events = [&] {
        while (std::optional<LinkEvent> event = link.next_event()) printer.show(*event);
    };
    // Shows what the setup itself caused, ahead of anything that comes in from the stream.
    show_events();

    // The deadline is in nanoseconds on the same clock as the engine. The 0 for an unlimited run
    // is never looked at, as the loop tests "seconds" first.
    LinkTimeNs end = seconds < 0 ? 0 : link_fd_now() + (LinkTimeNs)(seconds * 1e9);
    while (!g_stop) {
        int wait = -1;
        if (seconds >= 0) {
            LinkTimeNs now = link_fd_now();
            if (now >= end) break;
            // Rounded up to whole milliseconds. With 0.4 ms left, rounding down would give a wait
            // of 0 and the loop would spin until the deadline; this way it waits 1 ms.
            wait = (int)((end - now + 999999) / 1000000);
        }
        bool open = link_fd_step(link, transport, wait);
        // Comes before the test for the end of the stream, so that the last events are printed
        // ahead of the line that reports the end, and "failed" and "was_up" are up to date.
        show_events();
        if (!open) {
            printer.stream_ended();
            printer.line("connection ended: " + transport.error());
            break;
        }
        /* A failed link stays dead for the firmware's boot: nothing to wait for. */
        if (printer.failed) break;
    }
    // Needed for the ways out that do not pass through stream_ended(): the deadline, an interrupt
    // or a failed link. After stream_ended() there is nothing left to print.
    printer.flush_dropped();
    if (g_stop) printer.line("interrupted");
    // The order matters: when the link failed and the stream closed as well, the failure decides
    // and the status is 1. An interrupt or a passed deadline by itself gives 0, even if the link
    // never came up.
    if (printer.failed) return 1;
    if (transport.closed() && !printer.was_up) return 2;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Sends each line out as soon as it is complete, also into a pipe or file, where stdout would
    // otherwise be held back in blocks. It has to come before the first output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        usage(stderr);
        return 64;
    }
    std::string cmd = argv[1];
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        usage(stdout);
        return 0;
    }
    // Each command gets its own name as argv[0] and its options from argv[1], which is the layout
    // getopt expects.
    if (cmd == "link") return cmd_link(argc - 1, argv + 1);
    if (cmd == "wifi") return velmo_tool::cmd_wifi(argc - 1, argv + 1);
    // One handler serves several commands here, and it finds out from argv[0] which one was meant.
    if (velmo_tool::is_device_command(cmd.c_str())) return velmo_tool::cmd_device(argc - 1, argv + 1);
    if (cmd == "crypto") return velmo_tool::cmd_crypto(argc - 1, argv + 1);
    if (cmd == "tls") return velmo_tool::cmd_tls(argc - 1, argv + 1);
    if (cmd == "shell") return velmo_tool::cmd_shell(argc - 1, argv + 1);
    if (cmd == "ble") return velmo_tool::cmd_ble(argc - 1, argv + 1);
    if (cmd == "matter") return velmo_tool::cmd_matter(argc - 1, argv + 1);
    fprintf(stderr, "velmo: unknown command \"%s\"\n", cmd.c_str());
    usage(stderr);
    return 64;
}
