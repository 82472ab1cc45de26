/*
 * The link-level fuzzer: the whole firmware booted on the virtual chip, the
 * other side's link engine on its USART0, and, once the link is up, a
 * stream of mutated frames on every channel for a given virtual duration.
 *
 * Every frame sent passes the validity rule (a frame that fails it ends
 * the link for the boot, by design, and proves nothing more). What varies
 * is everything the firmware must not trust: the channel id (payload
 * channels, the meta channel, ids that do not exist), the size, the
 * payload, the meta message's type and channel. Between them go valid
 * messages of the protocol (heartbeats, channel announcements), and, once
 * a second, a valid request to a service that answers: a WifiControl Init,
 * whose answer (type Init, status Ok, the station's MAC) must come within
 * a second while the mutated frames go on.
 *
 * It checks, throughout: the firmware never halts in its crash path, the
 * link stays up on both ends, the firmware's heartbeat never misses its
 * period, every valid request is answered in time, and the firmware logs
 * each frame it drops, one line for each, with the reason the frame calls
 * for. It reports the frames sent, the valid requests and their answers'
 * worst latency, the virtual and wall time, and what it found; exit 0 when
 * nothing.
 *
 * Usage: link_fuzz [--seconds VIRTUAL_SECONDS] [--seed N] [--max-gap-ms MS]
 * (the frames follow each other after 2 ms to MS, 40 by default; each
 * takes 0.9 ms on the line).
 */
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <variant>

#include "build/build_info.h"
#include "core/check.h"
#include "firmware_test.h"
#include "channels/wifi_control.h"
#include "link_vchip.h"
#include "vnwp.h"

namespace os = other_side;

namespace {

/* The firmware's heartbeat period, and what a late one may add: the
 * receive and transmit paths of one frame each. */
constexpr double kHeartbeatPeriodMs = 5000;
constexpr double kHeartbeatSlackMs = 50;

/* A valid Init goes out once a second (when no other request waits) and
 * must be answered within a second. The first one, before the fuzzing
 * starts, may wait for the Wi-Fi processor's start. */
constexpr double kInitPeriodMs = 1000;
constexpr double kAnswerBoundMs = 1000;
constexpr double kFirstAnswerBoundMs = 5000;
constexpr uint8_t kWifiControl = os::IntercomChannelIdWifiControl;

struct Expected {
    uint64_t no_callback = 0;     /* payload frames on a channel the firmware has not opened */
    uint64_t invalid_channel = 0; /* ids above the meta channel */
    uint64_t meta_size = 0;
    uint64_t meta_type = 0;
    uint64_t ready_invalid = 0; /* ChannelReady for an id above 11 */
    uint64_t wifi_size = 0;     /* WifiControl payloads other than 100 bytes */
    uint64_t wifi_type = 0;     /* WifiControl requests of a type the service does not serve */
};

/* The one WifiControl request that waits for the service. */
struct Pending {
    uint8_t type;
    double sent_ms;
};

struct Found {
    uint64_t count = 0;
    void report(const std::string &what)
    {
        if (count++ < 20) fprintf(stderr, "link_fuzz: FOUND at %.3f s: %s\n", fwtest::now_ms() / 1000, what.c_str());
    }
};

struct Fuzzer {
    std::mt19937 rng;
    std::optional<os::LinkVchipAdapter> wire;
    bool firmware_ready[os::kIntercomChannelCount] = {};
    double last_heartbeat_ms = -1;
    double worst_gap_ms = 0;
    uint64_t heartbeats = 0;
    uint64_t frames_sent = 0, valid_messages = 0;
    Expected expected;
    Found found;

    /* WifiControl. The service takes one request at a time into a queue of
     * one: a request that arrives while another still waits in the queue
     * is dropped, and the mutated requests of the types it serves would
     * change its state (a Connect with arbitrary bytes may start a connect
     * that holds the service for minutes, a Scan takes seconds, a
     * Disconnect changes the link state). So that a missing Init answer is
     * always the device's fault, the fuzzer keeps to the exchange rule: at
     * most one request of the right size waits at a time, and the mutated
     * ones are only of the types it does not serve (4 to 255); all other
     * mutated WifiControl payloads are of a wrong size, which the service
     * drops on arrival and may come at any time. Each request waits for
     * its end: its answer (Init, and the unknown types 5 to 255, answered
     * with Error and their own type), or for type 4, which is never
     * answered (the answer would read as a state report), its log line. */
    const vnwp::Mac station_mac = vnwp::station_mac();
    std::optional<Pending> pending;
    size_t log_seen = 0; /* where the search for type 4's log line goes on */
    double next_init_ms = 0;
    uint64_t inits_sent = 0, inits_answered = 0, unserved_ended = 0, unknown_answered = 0;
    uint64_t backend_infos = 0;
    double worst_latency_ms = 0, first_latency_ms = 0;
    bool warming_up = true; /* the first Init, before the fuzzing */

    explicit Fuzzer(uint32_t seed) : rng(seed) { }

    uint32_t below(uint32_t n) { return (uint32_t)(rng() % n); }

    void on_event(const os::LinkEvent &event)
    {
        if (auto *m = std::get_if<os::LinkMetaReceived>(&event)) {
            if (m->meta.type == os::IntercomMetaFrameTypeHeartbeat) {
                double now = fwtest::now_ms();
                if (last_heartbeat_ms >= 0 && now - last_heartbeat_ms > worst_gap_ms)
                    worst_gap_ms = now - last_heartbeat_ms;
                last_heartbeat_ms = now;
                heartbeats++;
            } else if (m->meta.type == os::IntercomMetaFrameTypeChannelReady) {
                firmware_ready[m->meta.channel_ready.channel_id] = true;
            }
        } else if (auto *r = std::get_if<os::LinkFrameReceived>(&event)) {
            if (r->channel_id() == kWifiControl) on_wifi_response(r->payload());
        } else if (auto *s = std::get_if<os::LinkStatusChanged>(&event)) {
            if (s->status != os::IntercomStatusOk && frames_sent > 0) found.report("the link ended: " + s->reason);
        } else if (auto *v = std::get_if<os::LinkProtocolViolation>(&event)) {
            found.report("the firmware sent a frame outside the protocol: " + v->what);
        }
    }

    void on_wifi_response(std::span<const uint8_t> p)
    {
        if (p.size() != os::kWifiResponseSize) {
            found.report("a WifiControl payload of " + std::to_string(p.size()) + " bytes from the firmware");
            return;
        }
        uint8_t type = p[0];
        if (type == os::WifiRequestTypeBackendInfo) { /* unsolicited, the state */
            backend_infos++;
            return;
        }
        if (!pending || pending->type != type) {
            found.report("a WifiControl answer of type " + std::to_string(type) + " that no request waits for");
            return;
        }
        double latency = fwtest::now_ms() - pending->sent_ms;
        bool init = type == os::WifiRequestTypeInit;
        /* Init carries the MAC at 4 to 9; the rest, and all of an Error
         * answer past its status, is zero. */
        size_t zero_from = init ? 10 : 2;
        bool zero = true;
        for (size_t i = zero_from; i < p.size(); i++) zero = zero && p[i] == 0;
        if (init) {
            if (p[1] != os::WifiStatusOk) found.report("Init answered with status " + std::to_string(p[1]));
            if (memcmp(&p[4], station_mac.data(), 6) != 0)
                found.report("Init answered with MAC " + os::wifi_format_mac(&p[4]) + ", not the station's " +
                             os::wifi_format_mac(station_mac.data()));
        } else if (p[1] != os::WifiStatusError) {
            found.report("request type " + std::to_string(type) + " answered with status " + std::to_string(p[1]));
        }
        if (!zero) found.report("the answer to type " + std::to_string(type) + " has bytes set past its fields");
        if (latency > (warming_up ? kFirstAnswerBoundMs : kAnswerBoundMs))
            found.report("type " + std::to_string(type) + " answered after " + std::to_string((int)latency) + " ms");
        if (init) {
            inits_answered++;
            if (warming_up)
                first_latency_ms = latency;
            else if (latency > worst_latency_ms)
                worst_latency_ms = latency;
        } else {
            unknown_answered++;
            unserved_ended++;
        }
        pending.reset();
    }

    void send_request(const uint8_t *bytes, size_t size)
    {
        pending = Pending {bytes[0], fwtest::now_ms()};
        if (wire->send(kWifiControl, bytes, size) != size) found.report("the link took no WifiControl request");
        frames_sent++;
    }

    void send_init()
    {
        os::WifiRequestBytes init = os::wifi_encode_request(os::WifiRequestTypeInit);
        send_request(init.data(), init.size());
        inits_sent++;
        next_init_ms = fwtest::now_ms() + kInitPeriodMs;
    }

    /* Between the frames: the request that waits past its bound is a
     * finding (and waits no longer); type 4's end shows in the log; a due
     * Init goes out when nothing waits. */
    void tend_wifi(bool may_send = true)
    {
        const std::string &log = fwtest::log();
        if (pending && pending->type == os::WifiRequestTypeBackendInfo) {
            size_t at = log.find("Unsupported request type: 4\r\n", log_seen);
            if (at != std::string::npos) {
                log_seen = at + 1;
                unserved_ended++;
                pending.reset();
            }
        }
        if (pending && fwtest::now_ms() - pending->sent_ms > kAnswerBoundMs) {
            found.report(pending->type == os::WifiRequestTypeBackendInfo
                             ? "WifiControl request type 4 not ended (no log line) within " +
                                 std::to_string((int)kAnswerBoundMs) + " ms"
                             : "no answer to WifiControl request type " + std::to_string(pending->type) + " within " +
                                 std::to_string((int)kAnswerBoundMs) + " ms");
            pending.reset();
        }
        if (may_send && !pending && fwtest::now_ms() >= next_init_ms) send_init();
    }

    /* A mutated WifiControl payload: a request of a type the service does
     * not serve when none waits, else a wrong size, often next to the
     * right one. */
    void shape_wifi_control(os::IntercomFrame &f, uint16_t &size)
    {
        if (!pending && below(3) == 0) {
            size = os::kWifiRequestSize;
            for (uint16_t i = 0; i < size; i++) f.data[i] = (uint8_t)rng();
            /* Type 4, which ends without an answer, more often than its share. */
            f.data[0] = below(8) == 0 ? (uint8_t)os::WifiRequestTypeBackendInfo
                                      : (uint8_t)(os::WifiRequestTypeForget + below(256 - os::WifiRequestTypeForget));
            pending = Pending {f.data[0], fwtest::now_ms()};
            expected.wifi_type++;
            return;
        }
        switch (below(4)) {
        case 0: size = (uint16_t)(os::kWifiRequestSize - 1 + 2 * below(2)); break;
        case 1: size = (uint16_t)below(os::kWifiRequestSize); break;
        default: size = (uint16_t)(os::kWifiRequestSize + 1 + below(os::kIntercomFrameDataSize - os::kWifiRequestSize));
        }
        for (uint16_t i = 0; i < size; i++) f.data[i] = (uint8_t)rng();
        if (size > 0 && below(2)) f.data[0] = (uint8_t)below(4); /* the served types, of a wrong size */
        expected.wifi_size++;
    }

    /* One mutated frame, its check right; what the firmware must make of
     * it goes into `expected`. */
    void send_one()
    {
        os::IntercomFrame f {};
        uint32_t kind = below(100);
        uint16_t size;
        if (kind < 35) { /* the meta channel, mostly the right size */
            f.channel_id = os::IntercomChannelIdMax;
            size = below(4) ? 2 : (uint16_t)below(os::kIntercomFrameDataSize + 1);
            for (uint16_t i = 0; i < size; i++) f.data[i] = (uint8_t)rng();
            if (size == 2 && below(2)) f.data[0] = (uint8_t)below(3); /* types around the valid ones */
            if (size == 2 && below(2)) f.data[1] = (uint8_t)below(16);
            if (size != 2) {
                expected.meta_size++;
            } else if (f.data[0] == os::IntercomMetaFrameTypeChannelReady) {
                if (f.data[1] >= os::kIntercomChannelCount)
                    expected.ready_invalid++;
                else
                    valid_messages++;
            } else if (f.data[0] == os::IntercomMetaFrameTypeHeartbeat) {
                valid_messages++;
            } else {
                expected.meta_type++;
            }
        } else if (kind < 85) { /* a payload channel; WifiControl more often */
            f.channel_id = kind < 45 ? kWifiControl : (uint8_t)below(os::kIntercomChannelCount);
            size = (uint16_t)(below(8) ? below(64) : below(os::kIntercomFrameDataSize + 1));
            bool send_only = f.channel_id == os::IntercomChannelIdInput || f.channel_id == os::IntercomChannelIdSlInfo;
            if (!firmware_ready[f.channel_id] || send_only) {
                /* Not opened, or opened by a service that only sends. */
                for (uint16_t i = 0; i < size; i++) f.data[i] = (uint8_t)rng();
                expected.no_callback++;
            } else if (f.channel_id == kWifiControl) {
                shape_wifi_control(f, size);
            } else {
                /* No other service answers: the channels the firmware
                 * opened take the frame. A Power message that would put
                 * the device to sleep is turned into an unknown type. */
                for (uint16_t i = 0; i < size; i++) f.data[i] = (uint8_t)rng();
                if (f.channel_id == os::IntercomChannelIdPower && size == 1 && f.data[0] == 0) f.data[0] = 1;
            }
        } else { /* a channel that does not exist */
            f.channel_id = (uint8_t)(os::IntercomChannelIdMax + 1 + below(255 - os::IntercomChannelIdMax));
            size = (uint16_t)below(os::kIntercomFrameDataSize + 1);
            for (uint16_t i = 0; i < size; i++) f.data[i] = (uint8_t)rng();
            expected.invalid_channel++;
        }
        f.data_size = size;
        f.check = os::intercom_frame_get_checksum(&f);
        wire->send_frame(f);
        frames_sent++;
    }
};

size_t count_of(const std::string &log, const char *text)
{
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

void check_count(Found &found, const std::string &log, const char *text, uint64_t expected)
{
    size_t got = count_of(log, text);
    if (got != expected)
        found.report("\"" + std::string(text) + "\" logged " + std::to_string(got) + " times, for " +
                     std::to_string(expected) + " frames that call for it");
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 60;
    uint32_t seed = 1;
    uint32_t max_gap_ms = 40;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = atof(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = (uint32_t)strtoul(argv[++i], nullptr, 0);
        else if (a == "--max-gap-ms" && i + 1 < argc)
            max_gap_ms = (uint32_t)strtoul(argv[++i], nullptr, 0);
        else {
            fprintf(stderr, "usage: link_fuzz [--seconds VIRTUAL_SECONDS] [--seed N] [--max-gap-ms MS]\n");
            return 64;
        }
    }
    auto wall_start = std::chrono::steady_clock::now();

    fwtest::boot_firmware();
    /* Lives until the process ends: the chip it is attached to goes away
     * with the process. */
    alignas(Fuzzer) static unsigned char storage[sizeof(Fuzzer)];
    Fuzzer *fz = new (storage) Fuzzer(seed);
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    fz->wire.emplace(cfg, [fz](const os::LinkEvent &event) { fz->on_event(event); });
    for (uint8_t id = 0; id < os::kIntercomChannelCount; id++) fz->wire->open_channel(id);

    fwtest::run_ms(5000, [&] { return fz->wire->engine().status() == os::IntercomStatusOk; });
    if (fz->wire->engine().status() != os::IntercomStatusOk) {
        fprintf(stderr, "link_fuzz: the link did not come up\n%s\n", fwtest::log().c_str());
        return 2;
    }
    /* The Wi-Fi service serves before the fuzzing starts. */
    fwtest::run_ms(5000, [&] { return fz->firmware_ready[kWifiControl]; });
    if (fz->firmware_ready[kWifiControl]) {
        fz->send_init();
        fwtest::run_ms((uint64_t)kFirstAnswerBoundMs, [&] { return !fz->pending; });
    }
    fz->warming_up = false;
    if (fz->inits_answered != 1) {
        fprintf(stderr, "link_fuzz: the Wi-Fi service did not answer a first Init\n%s\n", fwtest::log().c_str());
        return 2;
    }
    double start_ms = fwtest::now_ms();
    double end_ms = start_ms + seconds * 1000;
    double next_report_ms = start_ms + 600000;
    while (fwtest::now_ms() < end_ms && !fwtest::halted()) {
        fz->tend_wifi();
        fz->send_one();
        fwtest::run_ms(2 + fz->below(max_gap_ms > 2 ? max_gap_ms - 1 : 1), [] { return fwtest::halted(); });
        if (fz->last_heartbeat_ms >= 0 &&
            fwtest::now_ms() - fz->last_heartbeat_ms > kHeartbeatPeriodMs + kHeartbeatSlackMs) {
            fz->found.report("no heartbeat from the firmware for " +
                             std::to_string((int)(fwtest::now_ms() - fz->last_heartbeat_ms)) + " ms");
            fz->last_heartbeat_ms = fwtest::now_ms();
        }
        if (fwtest::now_ms() >= next_report_ms) {
            fprintf(stderr, "link_fuzz: %.0f s virtual, %llu frames\n", (fwtest::now_ms() - start_ms) / 1000,
                    (unsigned long long)fz->frames_sent);
            next_report_ms += 600000;
        }
    }
    /* The last frames' log lines, and the last request's end. */
    fwtest::run_ms(200, [] { return fwtest::halted(); });
    if (fz->pending)
        fwtest::run_ms((uint64_t)kAnswerBoundMs, [&] {
            fz->tend_wifi(false);
            return !fz->pending || fwtest::halted();
        });
    if (fz->pending)
        fz->found.report("the last WifiControl request, type " + std::to_string(fz->pending->type) + ", has not ended");

    if (fwtest::halted())
        fz->found.report(std::string("the firmware halted in its crash path: ") +
                         (__vetu_check_message ? __vetu_check_message : "(no message)"));
    const std::string &log = fwtest::log();
    if (log.find("[CRASH]") != std::string::npos) fz->found.report("the log holds a crash report");
    if (fz->worst_gap_ms > kHeartbeatPeriodMs + kHeartbeatSlackMs)
        fz->found.report("heartbeats up to " + std::to_string((int)fz->worst_gap_ms) + " ms apart");
    if (fz->wire->engine().status() != os::IntercomStatusOk) fz->found.report("the link is down at the end");
    check_count(fz->found, log, "Receive callback is NOT set", fz->expected.no_callback);
    check_count(fz->found, log, "Frame for invalid channel", fz->expected.invalid_channel);
    check_count(fz->found, log, "Invalid meta frame size", fz->expected.meta_size);
    check_count(fz->found, log, "Invalid IntercomMetaFrameType", fz->expected.meta_type);
    check_count(fz->found, log, "ChannelReady for invalid channel", fz->expected.ready_invalid);
    check_count(fz->found, log, "Dropped WifiControl payload of", fz->expected.wifi_size);
    check_count(fz->found, log, "Unsupported request type: ", fz->expected.wifi_type);
    check_count(fz->found, log, "Dropped request: another one is waiting", 0);

    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const os::LinkCounters &c = fz->wire->engine().counters();
    printf("link_fuzz: seed %u, %.1f s virtual in %.1f s wall\n", seed, (fwtest::now_ms() - start_ms) / 1000, wall);
    printf("link_fuzz: %llu frames sent (%llu valid protocol messages), %llu heartbeats from the firmware "
           "(widest gap %.1f ms), %llu frames from it\n",
           (unsigned long long)fz->frames_sent, (unsigned long long)fz->valid_messages,
           (unsigned long long)fz->heartbeats, fz->worst_gap_ms, (unsigned long long)c.frames_rx);
    printf("link_fuzz: dropped and logged: %llu without a callback, %llu on channels that do not exist, "
           "%llu meta of a wrong size, %llu meta of an unknown type, %llu ChannelReady above 11, %llu WifiControl "
           "of a wrong size, %llu WifiControl of an unserved type\n",
           (unsigned long long)fz->expected.no_callback, (unsigned long long)fz->expected.invalid_channel,
           (unsigned long long)fz->expected.meta_size, (unsigned long long)fz->expected.meta_type,
           (unsigned long long)fz->expected.ready_invalid, (unsigned long long)fz->expected.wifi_size,
           (unsigned long long)fz->expected.wifi_type);
    printf("link_fuzz: WifiControl: %llu valid Init requests, %llu answered (worst latency %.1f ms, the first "
           "%.1f ms); %llu of unserved types, %llu ended (%llu answered with Error); %llu BackendInfo\n",
           (unsigned long long)fz->inits_sent, (unsigned long long)fz->inits_answered, fz->worst_latency_ms,
           fz->first_latency_ms, (unsigned long long)fz->expected.wifi_type, (unsigned long long)fz->unserved_ended,
           (unsigned long long)fz->unknown_answered, (unsigned long long)fz->backend_infos);
    printf("link_fuzz: %llu finding(s)\n", (unsigned long long)fz->found.count);
    fflush(stdout);
    /* The chip's contexts are parked host threads: leave without unwinding
     * them. */
    _exit(fz->found.count ? 1 : 0);
}
