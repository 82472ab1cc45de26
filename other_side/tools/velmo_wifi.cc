/*
 * velmo wifi: the co-processor as this machine's Wi-Fi station, through the
 * channels that a running velmo-sim serves (its built-in other side holds
 * the link; see sim/channel_service.h).
 *
 *   velmo wifi scan | init | connect SSID [PASSPHRASE] [--security MODE]
 *              | disconnect | status [--watch] | tap [NAME] [--mac MAC]
 *              [--device PATH] [--timeout SECONDS]
 *
 * Exit status: 0 done; 1 the device answered with a failure; 2 the device
 * could not be reached (no simulator, the channel held by another program,
 * the link down, the channel never announced) or the interface could not be
 * made; 3 no answer within the time-out; 4 an answer that cannot be read;
 * 64 a usage error; 130 interrupted.
 */
#include "velmo_wifi.h"

#include <fcntl.h>
#include <getopt.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <net/if_arp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channels/wifi_control.h"
#include "channels/wifi_data.h"
#include "link/intercom_frame.h"
#include "link_fd.h"
#include "local_client.h"
#include "velmo_session.h"

using namespace other_side;

namespace velmo_tool {
namespace {

// Runs the wifi commands: cmd_wifi parses the options, then picks one do_ function, which connects
// a Session, opens a channel on it and only then exchanges data. Scan, init, connect and
// disconnect send one request and wait for the response of the same type. Status prints the report
// remembered while the channel opened, and tap carries Ethernet frames between a TAP interface and
// the WifiData channel until g_stop is set. Errors travel up as Failure, whose message goes to
// stderr and whose code becomes the exit status.
struct Options {
    std::string device = local_channels_default_path();
    double timeout = 30;
    // Tells a given --security from the default below, so that do_connect can choose an open
    // network when there is no passphrase.
    bool security_set = false;
    WifiSecurityMode security = WifiSecurityModeWpa2;
    bool watch = false;
    // Kept as typed and parsed in do_tap; empty means that the device is asked for the station's
    // address.
    std::string mac;
};

/* Sends a request and waits for the response of its type: a BackendInfo
 * may come first. */
WifiResponseDecoded request(Session &s, const WifiRequestBytes &req, LinkTimeNs deadline)
{
    s.client().send(LocalKind::Data, IntercomChannelIdWifiControl, req);
    for (;;) {
        std::optional<LocalMessage> m = s.receive(deadline);
        // Nothing comes back both when the deadline passes and when a signal stops the wait;
        // g_stop tells the two apart, and so status 130 from 3.
        if (!m) {
            if (g_stop) throw Failure {kInterrupted, "interrupted"};
            throw Failure {kNoAnswer, "no " + wifi_request_type_get_name(req[0]) + " answer from the device in time"};
        }
        if (m->kind == LocalKind::Link && s.link_failed())
            throw Failure {kUnreachable, "the device's link went down: " + s.link_text()};
        if (m->kind == LocalKind::Refused) throw Failure {kUnreachable, Session::text_of(*m)};
        // The deadline is a point in time, not a span, so messages skipped here do not lengthen
        // the wait.
        if (m->kind != LocalKind::Data || m->channel != IntercomChannelIdWifiControl) continue;
        WifiResponseDecoded r;
        try {
            r = wifi_decode_response(m->payload);
        } catch (const WifiDecodeError &e) {
            // Decoding comes before the type is compared, so an unreadable message of whatever
            // type on this channel ends the command with status 4.
            throw Failure {kBadAnswer, std::string("the device's answer cannot be read: ") + e.what()};
        }
        // The first byte of a request is its type, and the answer is recognised by carrying the
        // same one.
        if (r.type == req[0]) return r;
        /* Anything else is a report, or answers an earlier request that
         * gave up waiting. */
    }
}

// Only builds the Failure, with status 1; the caller throws it. The text holds both the
// description and the name of the status.
Failure failed(const std::string &what, const WifiResponseDecoded &r)
{
    return Failure {kFailed,
                    what + " failed: " + wifi_status_describe(r.status) + " (" + wifi_status_get_name(r.status) + ")"};
}

void print_state(const WifiBackendInfoDecoded &b, FILE *f)
{
    fprintf(f, "state:   %s\n", wifi_backend_state_get_name(b.state).c_str());
    // The access point's details are printed in this state alone; otherwise the state line stands
    // by itself.
    if (b.state == WifiBackendStateConnected) {
        fprintf(f, "bssid:   %s\n", wifi_format_mac(b.bssid.data()).c_str());
        fprintf(f, "channel: %u\n", b.channel);
        fprintf(f, "rssi:    %d dBm\n", b.rssi);
    }
}

int do_scan(const Options &o)
{
    Session s(o.device, "Wi-Fi");
    // One deadline covers both the opening of the channel and the answer: with 30 s, an opening
    // that took 12 s leaves 18 s for the scan.
    LinkTimeNs deadline = deadline_after(o.timeout);
    s.open(IntercomChannelIdWifiControl, deadline);
    WifiResponseDecoded r = request(s, wifi_encode_request(WifiRequestTypeScan), deadline);
    if (r.status != WifiStatusOk) throw failed("the scan", r);
    std::vector<WifiScanEntry> list = r.scan;
    // An entry with rssi 40 comes before one with 70. The sort is stable, so networks of equal
    // strength stay in the order the device gave.
    std::stable_sort(list.begin(), list.end(), [](const WifiScanEntry &a, const WifiScanEntry &b) {
        return a.rssi < b.rssi; /* magnitudes: the strongest first */
    });
    // Starts at 4, the length of the heading "SSID", and is measured on the escaped text, since
    // one unprintable byte takes four characters, as in \x07.
    size_t width = 4;
    for (auto &e : list) width = std::max(width, printable(e.ssid).size());
    printf("%-*s  %-14s  %s\n", (int)width, "SSID", "SECURITY", "RSSI");
    for (auto &e : list) {
        std::string name = e.ssid.empty() ? "(hidden)" : printable(e.ssid);
        printf("%-*s  %-14s  %d dBm\n", (int)width, name.c_str(), wifi_security_mode_get_name(e.security_mode).c_str(),
               e.rssi_dbm());
    }
    printf("%zu network%s\n", list.size(), list.size() == 1 ? "" : "s");
    // Only a warning, and on stderr: the decoded entries are already on stdout and the command
    // still succeeds.
    if (r.scan_count_claimed)
        fprintf(stderr, "velmo: the device claimed %u results; a response holds at most 28\n", r.scan_count_claimed);
    return kOk;
}

int do_init(const Options &o)
{
    Session s(o.device, "Wi-Fi");
    LinkTimeNs deadline = deadline_after(o.timeout);
    s.open(IntercomChannelIdWifiControl, deadline);
    // The response to Init carries the station's MAC address in hw_address; do_tap gets its
    // address by the same request.
    WifiResponseDecoded r = request(s, wifi_encode_request(WifiRequestTypeInit), deadline);
    if (r.status != WifiStatusOk) throw failed("Init", r);
    printf("MAC address: %s\n", wifi_format_mac(r.hw_address.data()).c_str());
    return kOk;
}

int do_connect(const Options &o, const std::string &ssid, const std::string *passphrase)
{
    // A given --security wins; without it a passphrase means WPA2 and none means open. The test is
    // on the pointer, so an empty passphrase on the command line still counts as given and selects
    // WPA2.
    WifiSecurityMode mode = o.security_set ? o.security : passphrase ? WifiSecurityModeWpa2 : WifiSecurityModeOpen;
    if (mode != WifiSecurityModeOpen && !passphrase)
        throw Failure {kUsage, "security " + wifi_security_mode_get_name(mode) + " needs a passphrase"};
    WifiRequestBytes req;
    // The request is encoded before the session exists, so arguments that the encoder refuses end
    // in a usage error without the device being asked.
    try {
        req = wifi_encode_connect(ssid, passphrase ? *passphrase : "", mode);
    } catch (const std::invalid_argument &e) {
        throw Failure {kUsage, e.what()};
    }
    // An empty passphrase with an open network passes without the warning, as nothing is being
    // left out.
    if (mode == WifiSecurityModeOpen && passphrase && !passphrase->empty())
        fprintf(stderr, "velmo: an open network takes no passphrase; it is not sent\n");
    Session s(o.device, "Wi-Fi");
    LinkTimeNs deadline = deadline_after(o.timeout);
    s.open(IntercomChannelIdWifiControl, deadline);
    WifiResponseDecoded r = request(s, req, deadline);
    if (r.status != WifiStatusOk) throw failed("connecting to " + printable(ssid), r);
    printf("connected to %s (%s)\n", printable(ssid).c_str(), wifi_security_mode_get_name(mode).c_str());
    return kOk;
}

int do_disconnect(const Options &o)
{
    Session s(o.device, "Wi-Fi");
    LinkTimeNs deadline = deadline_after(o.timeout);
    s.open(IntercomChannelIdWifiControl, deadline);
    WifiResponseDecoded r = request(s, wifi_encode_request(WifiRequestTypeDisconnect), deadline);
    if (r.status != WifiStatusOk) throw failed("disconnecting", r);
    printf("disconnected\n");
    return kOk;
}

/* The device reports its state unasked: on connecting and on losing the
 * link, and every 15 s while connected. The simulator keeps the last
 * report; none since the boot means the station never associated. */
int do_status(const Options &o)
{
    Session s(o.device, "Wi-Fi");
    // open() collects the remembered report while it waits for the channel to be ready, so
    // remembered() can be read only after this call.
    s.open(IntercomChannelIdWifiControl, deadline_after(o.timeout));
    if (s.remembered().empty()) {
        printf("state:   Disconnected (no report from the device since it started)\n");
    } else {
        try {
            WifiResponseDecoded r = wifi_decode_response(s.remembered());
            print_state(r.backend_info, stdout);
            // The age is in nanoseconds: 2500000000 prints as 2.5 s.
            printf("(reported %.1f s ago)\n", (double)s.remembered_age_ns() / 1e9);
        } catch (const WifiDecodeError &e) {
            throw Failure {kBadAnswer, std::string("the device's report cannot be read: ") + e.what()};
        }
    }
    if (!o.watch) return kOk;
    for (;;) {
        // Watching has no time-out: the wait is one hour, and when it runs out without a signal
        // the loop simply waits again. --timeout bounds the opening alone.
        std::optional<LocalMessage> m = s.receive(link_fd_now() + 3600000000000ll);
        if (!m) {
            // Ctrl-C is the normal way to end a watch, hence status 0 and not kInterrupted.
            if (g_stop) return kOk;
            continue;
        }
        if (m->kind == LocalKind::Link && s.link_failed())
            throw Failure {kUnreachable, "the device's link went down: " + s.link_text()};
        if (m->kind != LocalKind::Data || m->channel != IntercomChannelIdWifiControl) continue;
        try {
            WifiResponseDecoded r = wifi_decode_response(m->payload);
            // Answers to requests share this channel with the reports, and they carry no state to
            // print.
            if (r.type != WifiRequestTypeBackendInfo) continue;
            printf("--\n");
            print_state(r.backend_info, stdout);
        } catch (const WifiDecodeError &e) {
            // Unlike the remembered report above, an unreadable one here is only told about, and
            // the watch goes on with the next.
            fprintf(stderr, "velmo: a report that cannot be read: %s\n", e.what());
        }
    }
}

/* ---- tap ---- */

bool parse_mac(const std::string &text, uint8_t mac[6])
{
    unsigned v[6];
    char extra;
    // The seventh conversion catches trailing text: "aa:bb:cc:dd:ee:ff" converts six items, the
    // same with an "x" after it seven, and is refused. Single digits are accepted, so
    // "2:0:0:0:0:1" is 02:00:00:00:00:01.
    if (sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &extra) != 6)
        return false;
    for (int i = 0; i < 6; i++) {
        // %x reads numbers of more than two digits: "100" is 256 and does not fit a byte. The
        // bytes before it are already stored, so mac is to be used only after true.
        if (v[i] > 255) return false;
        mac[i] = (uint8_t)v[i];
    }
    return true;
}

/* A frame of ours must fit one payload: the interface's MTU keeps Linux's
 * frames within 1019 bytes. */
constexpr int kTapMtu = (int)(kWifiDataChunk - kEthernetHeaderSize);

int open_tap(const std::string &want, std::string *name)
{
    // Non-blocking, because do_tap reads until no frame is left; a blocking read would then hold
    // up the traffic from the device.
    int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int e = errno;
        if (e == EACCES || e == EPERM)
            throw Failure {kUnreachable,
                           "making a network interface needs root or CAP_NET_ADMIN (try sudo): "
                           "/dev/net/tun: " +
                               std::string(strerror(e))};
        throw Failure {kUnreachable, "/dev/net/tun: " + std::string(strerror(e)) + " (no TUN/TAP support here?)"};
    }
    ifreq ifr = {};
    // IFF_TAP gives whole Ethernet frames, and IFF_NO_PI leaves out the packet information that
    // the driver would put before each. A read thus begins with the Ethernet header, as the size
    // check in do_tap expects.
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    // Linux interface names hold at most 15 characters; a longer one is cut here.
    snprintf(ifr.ifr_name, IFNAMSIZ, "%s", want.c_str());
    if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
        // Saved first, since close() may change errno.
        int e = errno;
        close(fd);
        if (e == EPERM || e == EACCES)
            throw Failure {kUnreachable, "making a network interface needs root or CAP_NET_ADMIN (try sudo)"};
        throw Failure {kUnreachable, "cannot make the interface " + want + ": " + strerror(e)};
    }
    *name = ifr.ifr_name;
    // The name comes from the kernel's answer, as it can differ from `want`, for example when that
    // was cut or held a %d. The caller owns the descriptor; the interface is not persistent and
    // goes when it is closed.
    return fd;
}

// Sets the MTU, the address and IPv6 first and brings the interface up last. A step that fails
// does not stop the later ones. With a null mac the address stays as the kernel chose it.
void configure_tap(const std::string &name, const uint8_t *mac)
{
    // Carries no traffic; the interface ioctls just need some socket to go through.
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr = {};
    snprintf(ifr.ifr_name, IFNAMSIZ, "%s", name.c_str());
    ifr.ifr_mtu = kTapMtu;
    if (ioctl(s, SIOCSIFMTU, &ifr) != 0)
        fprintf(stderr, "velmo: cannot set the MTU of %s: %s\n", name.c_str(), strerror(errno));
    if (mac) {
        // The MTU and the address share storage inside ifreq, so it is cleared and given the name
        // again before each new use.
        ifr = {};
        snprintf(ifr.ifr_name, IFNAMSIZ, "%s", name.c_str());
        ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
        memcpy(ifr.ifr_hwaddr.sa_data, mac, 6);
        if (ioctl(s, SIOCSIFHWADDR, &ifr) != 0)
            fprintf(stderr, "velmo: cannot set the MAC address of %s: %s\n", name.c_str(), strerror(errno));
    }
    /* IPv6 from the air goes to the device's own stack, never to us: an
     * IPv6 of ours would hear no answers and fight the device's address. */
    std::string knob = "/proc/sys/net/ipv6/conf/" + name + "/disable_ipv6";
    // Done before the interface goes up, when Linux would give it a link-local IPv6 address. A
    // kernel without IPv6 has no such file, and then there is nothing to turn off.
    int k = open(knob.c_str(), O_WRONLY | O_CLOEXEC);
    if (k >= 0) {
        if (write(k, "1", 1) != 1) fprintf(stderr, "velmo: cannot turn IPv6 off on %s\n", name.c_str());
        close(k);
    }
    ifr = {};
    snprintf(ifr.ifr_name, IFNAMSIZ, "%s", name.c_str());
    // SIOCSIFFLAGS replaces the flags as a whole, so the present ones are read first and IFF_UP is
    // added to them.
    if (ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
        ifr.ifr_flags |= IFF_UP;
        if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0)
            fprintf(stderr, "velmo: cannot bring %s up: %s\n", name.c_str(), strerror(errno));
    }
    close(s);
}

int do_tap(const Options &o, const std::string &want)
{
    uint8_t mac[6];
    bool have_mac = false;
    if (!o.mac.empty()) {
        // Checked before connecting, so a mistyped address is a usage error even with no simulator
        // running.
        if (!parse_mac(o.mac, mac)) throw Failure {kUsage, "--mac needs aa:bb:cc:dd:ee:ff"};
        have_mac = true;
    }
    Session data(o.device, "Wi-Fi");
    if (!have_mac) {
        /* The station's address, so that the access point's frames for it
         * are ours; asked on a connection of its own, so that WifiControl
         * is free again for `velmo wifi connect` meanwhile. */
        Session ctl(o.device, "Wi-Fi");
        // Covers only the reading of the address; the data channel gets a fresh time-out below, so
        // with 30 s the two waits together can last about 60 s.
        LinkTimeNs deadline = deadline_after(o.timeout);
        ctl.open(IntercomChannelIdWifiControl, deadline);
        WifiResponseDecoded r = request(ctl, wifi_encode_request(WifiRequestTypeInit), deadline);
        if (r.status != WifiStatusOk) throw failed("reading the station's MAC address", r);
        memcpy(mac, r.hw_address.data(), 6);
        have_mac = true;
    }
    // Opened before the interface is made, so a device that cannot be reached leaves no interface
    // behind.
    data.open(IntercomChannelIdWifiData, deadline_after(o.timeout));
    std::string name;
    int tap = open_tap(want, &name);
    configure_tap(name, mac);
    fprintf(stderr,
            "velmo: %s carries the device's Wi-Fi (MAC %s, MTU %d, IPv4 and the rest; IPv6 stays with the device); "
            "give it an address, e.g. with a DHCP client. Ctrl-C ends it.\n",
            name.c_str(), wifi_format_mac(mac).c_str(), kTapMtu);

    WifiDataReassembler rx;
    uint64_t to_device = 0, too_long = 0, dropped_for_us = 0, tap_write_failed = 0;
    LinkTimeNs waiting_since = 0;
    std::vector<uint8_t> held; /* a frame of ours the socket had no room for */
    std::vector<WifiDataFrame> frames;
    LocalChannelClient &c = data.client();
    while (!g_stop) {
        // While a frame is held the interface is not polled, and further frames wait in the
        // kernel's queue. POLLOUT is asked for only when something waits to be sent; otherwise a
        // writable socket would make every poll return at once.
        pollfd p[2] = {{tap, (short)(held.empty() ? POLLIN : 0), 0},
                       {c.fd(), (short)(POLLIN | (c.has_unsent() || !held.empty() ? POLLOUT : 0)), 0}};
        // The 100 ms limit lets the loop notice g_stop and a lost half without traffic. The
        // returned events are not looked at: each pass simply tries both directions.
        int rc = poll(p, 2, 100);
        if (rc < 0 && errno != EINTR) throw Failure {kUnreachable, std::string("poll: ") + strerror(errno)};
        // The held frame goes before new ones are read, which keeps the frames in order.
        if (!held.empty() && c.try_send(LocalKind::Data, IntercomChannelIdWifiData, held)) {
            held.clear();
            to_device++;
        }
        // At most 64 frames in one pass, so that a busy interface cannot starve the traffic from
        // the device. The loop also stops as soon as a frame has to be held.
        for (int n = 0; held.empty() && n < 64; n++) {
            uint8_t buf[65536];
            ssize_t r = read(tap, buf, sizeof buf);
            if (r <= 0) break;
            // With a chunk of 1019 bytes and the 14-byte Ethernet header the MTU is 1005, so a
            // full frame just fits. Longer ones can still come if setting the MTU failed; they are
            // counted and dropped, not split.
            if ((size_t)r > kWifiDataChunk || (size_t)r < kEthernetHeaderSize) {
                too_long++;
                continue;
            }
            std::vector<uint8_t> payload = wifi_data_payload_for_device({buf, (size_t)r});
            if (c.try_send(LocalKind::Data, IntercomChannelIdWifiData, payload))
                to_device++;
            else
                held = std::move(payload);
        }
        std::optional<LocalMessage> m;
        try {
            // Takes all messages that are ready before polling again.
            while ((m = c.poll_message())) {
                if (m->kind == LocalKind::Link && data.link_failed())
                    throw Failure {kUnreachable, "the device's link went down: " + data.link_text()};
                // Counts the notices and not the frames behind them, which is why the closing line
                // says only that some were dropped.
                if (m->kind == LocalKind::Dropped) dropped_for_us++;
                if (m->kind != LocalKind::Data || m->channel != IntercomChannelIdWifiData) continue;
                // A payload may complete a frame or only bring its first half; what is complete is
                // written to the interface below.
                rx.feed(m->payload, &frames);
                // Set anew by each payload that leaves a half outstanding, so the time runs from
                // the latest payload.
                waiting_since = rx.waiting() ? link_fd_now() : 0;
                for (auto &f : frames)
                    if (write(tap, f.bytes.data(), f.bytes.size()) != (ssize_t)f.bytes.size()) tap_write_failed++;
                frames.clear();
            }
        } catch (const LocalClientError &e) {
            close(tap);
            throw Failure {kUnreachable, e.what()};
        }
        /* The device gives a second half 200 ms; past that it is lost. */
        if (rx.waiting() && link_fd_now() - waiting_since > 500000000ll) rx.expire();
    }
    // Closing the descriptor also removes the interface, along with the addresses set on it.
    close(tap);
    const WifiDataCounters &k = rx.counters();
    fprintf(stderr,
            "velmo: %s closed: %llu frames to the device, %llu from it (%llu put together from two payloads, "
            "%llu halves lost, %llu of unknown length); dropped: %llu too long or short for a payload, %llu not "
            "written, %s\n",
            name.c_str(), (unsigned long long)to_device, (unsigned long long)k.frames, (unsigned long long)k.joined,
            (unsigned long long)k.incomplete, (unsigned long long)k.uncertain, (unsigned long long)too_long,
            (unsigned long long)tap_write_failed,
            dropped_for_us ? "and some the simulator dropped while we were slow" : "none by the simulator");
    // A signal is the ordinary end of a tap, so the status is 0.
    return kOk;
}

} // namespace

void wifi_usage(FILE *f)
{
    fprintf(f,
            "velmo wifi scan                          list the networks the device hears\n"
            "velmo wifi connect SSID [PASSPHRASE] [--security MODE]\n"
            "                                         join a network (MODE: open, wpa, wpa2, wep,\n"
            "                                         wpa-wpa2-mixed, wpa3, wpa3-transition; default wpa2\n"
            "                                         with a passphrase, open without)\n"
            "velmo wifi disconnect                    leave the network\n"
            "velmo wifi status [--watch]              the station's state as last reported, and with\n"
            "                                         --watch each new report until Ctrl-C\n"
            "velmo wifi init                          the station's MAC address\n"
            "velmo wifi tap [NAME] [--mac MAC]        a network interface of this machine (default\n"
            "                                         velmo0) carried by the device's Wi-Fi (needs root)\n"
            "  --device PATH    the simulator's channel socket (default %s)\n"
            "  --timeout SECS   how long to wait for the device (default 30)\n",
            local_channels_default_path().c_str());
}

int cmd_wifi(int argc, char **argv)
{
    Options o;
    static const option opts[] = {
        {"device", required_argument, nullptr, 'd'},
        {"timeout", required_argument, nullptr, 't'},
        {"security", required_argument, nullptr, 's'},
        {"watch", no_argument, nullptr, 'w'},
        {"mac", required_argument, nullptr, 'm'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // getopt keeps its position in this global; setting it to 1 starts the scan right after
    // argv[0], whatever was parsed earlier.
    optind = 1;
    for (int ch; (ch = getopt_long(argc, argv, "d:t:s:wm:h", opts, nullptr)) != -1;) {
        switch (ch) {
        case 'd': o.device = optarg; break;
        case 't':
            // parse_timeout has already written its message, so only the status is left to return.
            if (!parse_timeout(optarg, &o.timeout)) return kUsage;
            break;
        case 's':
            // The parser can also yield Unsupported, which names no mode one could ask for, so it
            // is refused like an unknown word.
            if (!wifi_security_mode_parse(optarg, &o.security) || o.security == WifiSecurityModeUnsupported) {
                fprintf(stderr, "velmo: --security: unknown mode \"%s\"\n", optarg);
                return kUsage;
            }
            o.security_set = true;
            break;
        case 'w': o.watch = true; break;
        case 'm': o.mac = optarg; break;
        case 'h': wifi_usage(stdout); return kOk;
        default: wifi_usage(stderr); return kUsage;
        }
    }
    // GNU getopt_long moves the other arguments behind the options, so `scan --timeout 5` works
    // too. An SSID that begins with a dash needs "--" before it.
    std::vector<std::string> args(argv + optind, argv + argc);
    if (args.empty()) {
        fprintf(stderr, "velmo: wifi needs a command\n");
        wifi_usage(stderr);
        return kUsage;
    }
    std::string cmd = args[0];
    // args[0] is the command itself and is not counted: connect, with 1 to 2 arguments, needs args
    // to hold 2 or 3 entries.
    auto arity = [&](size_t lo, size_t hi) {
        if (args.size() - 1 < lo || args.size() - 1 > hi) {
            fprintf(stderr, "velmo: wrong number of arguments for wifi %s\n", cmd.c_str());
            wifi_usage(stderr);
            return false;
        }
        return true;
    };

    // Comes before any session is made, so that a Ctrl-C during the first wait already sets
    // g_stop.
    install_signal_handlers();
    try {
        if (cmd == "scan") return arity(0, 0) ? do_scan(o) : kUsage;
        if (cmd == "init") return arity(0, 0) ? do_init(o) : kUsage;
        if (cmd == "disconnect") return arity(0, 0) ? do_disconnect(o) : kUsage;
        if (cmd == "status") return arity(0, 0) ? do_status(o) : kUsage;
        if (cmd == "connect") {
            if (!arity(1, 2)) return kUsage;
            // A null pointer means that no passphrase was given. Otherwise it points into args,
            // which outlives the call.
            return do_connect(o, args[1], args.size() > 2 ? &args[2] : nullptr);
        }
        if (cmd == "tap") return arity(0, 1) ? do_tap(o, args.size() > 1 ? args[1] : "velmo0") : kUsage;
    } catch (const Failure &f) {
        fprintf(stderr, "velmo: %s\n", f.message.c_str());
        return f.code;
    }
    // Reached only when no name matched, as each known command returns or throws above.
    fprintf(stderr, "velmo: unknown wifi command \"%s\"\n", cmd.c_str());
    wifi_usage(stderr);
    return kUsage;
}

} // namespace velmo_tool
