/*
 * WifiData throughput through the firmware, in virtual time, and how fast
 * the simulator moves a saturated link.
 *
 * The whole firmware boots on the virtual chip with the other side's engine
 * on its link and a station connected to the built-in world's home AP.
 * Then, for a measured span of virtual time, the link is kept saturated:
 *
 *   to   frames injected on the AP's LAN for the station reach the other
 *        side on WifiData (a frame above 1019 bytes as two payloads);
 *   from the other side sends WifiData frames that the firmware hands to
 *        the network processor, counted on the LAN;
 *   both the two at once.
 *
 * The ceiling is the link's: 11.25 Mbaud at 10 bits a byte, in 1024-byte
 * frames, so 1098.6 frames a second each way; a 1514-byte Ethernet frame
 * costs two of them, a 1019-byte one one. The share is the Ethernet frames
 * delivered per second over the frames the ceiling allows for that size.
 * The speed is virtual seconds per wall-clock second over the measured
 * span, and per second of the process's processor time (the figure a busy
 * machine does not disturb).
 *
 * A firmware's globals belong to one boot, so each case runs in a process
 * of its own: without arguments the program runs every case as a child of
 * itself and prints the table.
 *
 *   wifi_bench [--seconds S]                 every case
 *   wifi_bench --case to|from|both --size N [--seconds S]
 *
 * WIFI_BENCH_LOG set in the environment: a case also writes the firmware's
 * log to standard error.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "build/build_info.h"
#include "channels/wifi_control.h"
#include "channels/wifi_data.h"
#include "firmware_test.h"
#include "link_vchip.h"
#include "vchip.h"
#include "vnwp.h"

namespace os = other_side;

namespace {

constexpr double kLinkBytesPerSecond = 11.25e6 / 10;
constexpr double kLinkFramesPerSecond = kLinkBytesPerSecond / 1024;
/* Frames kept waiting in front of the link, each way: enough that it never
 * runs dry, few enough that nothing waits long. */
constexpr uint64_t kBacklog = 4;
/* How often the injectors look at their backlog, in virtual time. */
constexpr uint64_t kTopUpNs = 200000;

os::LinkConfig link_config()
{
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    return cfg;
}

struct Result {
    double virtual_s = 0, wall_s = 0, cpu_s = 0;
    uint64_t to_frames = 0, from_frames = 0; /* Ethernet frames delivered in the span */
    uint64_t to_dropped = 0;                 /* frames the firmware counted as dropped on the way out */
    uint64_t to_mismatched = 0, from_mismatched = 0;
};

class Bench {
public:
    Bench(bool to, bool from, size_t size)
        : to_(to), from_(from), size_(size), from_size_(std::min(size, os::kWifiDataChunk))
    { }

    bool setup(std::string *error)
    {
        vnwp::set_world(vnwp::default_world());
        fwtest::boot_firmware();
        wire_.emplace(link_config(), [this](const os::LinkEvent &e) { on_event(e); });
        wire_->open_channel(os::IntercomChannelIdWifiControl);
        wire_->open_channel(os::IntercomChannelIdWifiData);
        vnwp::add_lan_listener([this](const vnwp::Frame &f, bool from_station) {
            if (from_station && f.size() == from_size_ && is_ours(f)) {
                if (measuring_) result_.from_frames++;
                if (f != from_frame_) result_.from_mismatched++;
            }
        });
        auto ready = [this] {
            const os::LinkEngine &e = wire_->engine();
            return e.status() == os::IntercomStatusOk && e.peer_channel_ready(os::IntercomChannelIdWifiControl) &&
                e.peer_channel_ready(os::IntercomChannelIdWifiData);
        };
        fwtest::run_ms(10000, ready);
        if (!ready()) return fail(error, "the link did not come up");

        os::WifiRequestBytes connect = os::wifi_encode_connect("VelmoHome", "velmo-home-2g", os::WifiSecurityModeWpa2);
        wire_->send(os::IntercomChannelIdWifiControl, connect.data(), connect.size());
        fwtest::run_ms(20000, [this] { return connect_status_.has_value(); });
        if (!connect_status_) return fail(error, "no answer to Connect");
        if (*connect_status_ != os::WifiStatusOk) return fail(error, "Connect failed");
        /* Let the interface's own start-up traffic (address checks, router
         * solicitation) pass before measuring. */
        fwtest::run_ms(6000);

        mac_ = vnwp::station_mac();
        to_frame_ = frame(mac_, kLanHost, size_, 0x11);
        from_frame_ = frame(kLanHost, mac_, from_size_, 0x22);
        return true;
    }

    Result measure(double seconds)
    {
        uint64_t dropped_before = dropped_total();
        measuring_ = true;
        top_up();
        double cpu0 = cpu_seconds();
        auto wall0 = std::chrono::steady_clock::now();
        uint64_t v0 = vchip::time_ns();
        fwtest::run_ms((uint64_t)(seconds * 1000));
        uint64_t v1 = vchip::time_ns();
        auto wall1 = std::chrono::steady_clock::now();
        result_.cpu_s = cpu_seconds() - cpu0;
        measuring_ = false;
        vchip::cancel(top_up_event_);
        result_.virtual_s = (double)(v1 - v0) / 1e9;
        result_.wall_s = std::chrono::duration<double>(wall1 - wall0).count();
        result_.to_dropped = dropped_total() - dropped_before;
        return result_;
    }

private:
    static constexpr vnwp::Mac kLanHost = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x02};

    static double cpu_seconds()
    {
        rusage u;
        getrusage(RUSAGE_SELF, &u);
        return (double)u.ru_utime.tv_sec + (double)u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }

    static bool fail(std::string *error, const char *what)
    {
        *error = std::string(what) + "\n" + fwtest::log();
        return false;
    }

    /* An IPv4 frame of the case's size with a pattern of its own. */
    static vnwp::Frame frame(const vnwp::Mac &dst, const vnwp::Mac &src, size_t size, uint8_t tag)
    {
        vnwp::Frame f(size);
        std::copy(dst.begin(), dst.end(), f.begin());
        std::copy(src.begin(), src.end(), f.begin() + 6);
        f[12] = 0x08;
        f[13] = 0x00;
        f[14] = 0x45;
        f[16] = (uint8_t)((size - 14) >> 8);
        f[17] = (uint8_t)(size - 14);
        f[23] = 253; /* an experimental protocol: lwIP has nothing to say to it */
        for (size_t i = 34; i < size; i++) f[i] = (uint8_t)(i * 7 + tag);
        return f;
    }

    static bool is_ours(const vnwp::Frame &f)
    {
        return f.size() > 23 && f[12] == 0x08 && f[13] == 0x00 && f[23] == 253;
    }

    void on_event(const os::LinkEvent &event)
    {
        const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&event);
        if (f == nullptr) return;
        std::span<const uint8_t> p = f->payload();
        if (f->channel_id() == os::IntercomChannelIdWifiControl) {
            try {
                os::WifiResponseDecoded r = os::wifi_decode_response(p);
                if (r.type == os::WifiRequestTypeConnect) connect_status_ = r.status;
            } catch (const os::WifiDecodeError &) { }
            return;
        }
        if (f->channel_id() != os::IntercomChannelIdWifiData) return;
        std::vector<os::WifiDataFrame> out;
        reassembler_.feed(p, &out);
        for (const os::WifiDataFrame &d : out) {
            if (d.bytes.size() != size_ || !is_ours(d.bytes)) continue;
            received_++;
            if (measuring_) result_.to_frames++;
            if (d.bytes != to_frame_) result_.to_mismatched++;
        }
    }

    /* The firmware's count of frames it could not hand to the other side,
     * from its latest log line. */
    uint64_t dropped_total() const
    {
        const std::string &log = fwtest::log();
        size_t at = log.rfind("RX: Dropped packet (");
        if (at == std::string::npos) return 0;
        return strtoull(log.c_str() + at + strlen("RX: Dropped packet ("), nullptr, 10);
    }

    void top_up()
    {
        if (to_) {
            uint64_t gone = received_ + dropped_total();
            while (injected_ - gone < kBacklog) {
                vnwp::lan_send(to_frame_);
                injected_++;
            }
        }
        if (from_) {
            /* Our frames not yet off the wire: keep a few queued. */
            const os::LinkEngine &e = wire_->engine();
            uint64_t queued = e.counters().frames_tx * os::kIntercomFrameSize;
            while (queued < wire_->bytes_sent() + kBacklog * os::kIntercomFrameSize) {
                std::vector<uint8_t> p = os::wifi_data_payload_for_device(from_frame_);
                if (wire_->send(os::IntercomChannelIdWifiData, p.data(), p.size()) != p.size()) break;
                queued = e.counters().frames_tx * os::kIntercomFrameSize;
            }
        }
        if (measuring_) top_up_event_ = vchip::schedule_in(vchip::ns_to_cycles(kTopUpNs), [this] { top_up(); });
    }

    bool to_, from_;
    size_t size_, from_size_;
    std::optional<os::LinkVchipAdapter> wire_;
    std::optional<uint8_t> connect_status_;
    os::WifiDataReassembler reassembler_;
    vnwp::Mac mac_ = {};
    vnwp::Frame to_frame_, from_frame_;
    bool measuring_ = false;
    uint64_t injected_ = 0, received_ = 0;
    vchip::EventId top_up_event_ = 0;
    Result result_;
};

/* Link frames one Ethernet frame of `size` bytes costs. */
unsigned link_frames(size_t size) { return size > os::kWifiDataChunk ? 2 : 1; }

double share(uint64_t frames, size_t size, double seconds)
{
    return (double)frames * link_frames(size) / seconds / kLinkFramesPerSecond;
}

int run_case(const std::string &which, size_t size, double seconds)
{
    bool to = which == "to" || which == "both";
    bool from = which == "from" || which == "both";
    Bench bench(to, from, size);
    std::string error;
    if (!bench.setup(&error)) {
        fprintf(stderr, "wifi_bench: %s\n", error.c_str());
        return 1;
    }
    Result r = bench.measure(seconds);
    if (getenv("WIFI_BENCH_LOG")) fputs(fwtest::log().c_str(), stderr);
    char to_text[64] = "-", from_text[64] = "-";
    if (to) snprintf(to_text, sizeof to_text, "%6.1f %%", 100 * share(r.to_frames, size, r.virtual_s));
    if (from)
        snprintf(from_text, sizeof from_text, "%6.1f %%",
                 100 * share(r.from_frames, std::min(size, os::kWifiDataChunk), r.virtual_s));
    printf("%-5s %5zu  %9s  %9s  %7.2f  %7.2f  %8lu %8lu  %6lu  %s\n", which.c_str(), size, to_text, from_text,
           r.virtual_s / r.wall_s, r.virtual_s / r.cpu_s, (unsigned long)r.to_frames, (unsigned long)r.from_frames,
           (unsigned long)r.to_dropped, r.to_mismatched || r.from_mismatched ? "CORRUPTED FRAMES" : "");
    fflush(stdout);
    return r.to_mismatched || r.from_mismatched ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string which;
    size_t size = 0;
    double seconds = 5;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--case" && i + 1 < argc) {
            which = argv[++i];
        } else if (a == "--size" && i + 1 < argc) {
            size = strtoul(argv[++i], nullptr, 10);
        } else if (a == "--seconds" && i + 1 < argc) {
            seconds = strtod(argv[++i], nullptr);
        } else {
            fprintf(stderr, "usage: wifi_bench [--case to|from|both --size N] [--seconds S]\n");
            return 2;
        }
    }
    if (seconds <= 0) {
        fprintf(stderr, "wifi_bench: --seconds must be above 0\n");
        return 2;
    }
    if (!which.empty()) {
        if ((which != "to" && which != "from" && which != "both") || size < 60 || size > 1514 ||
            (which == "from" && size > os::kWifiDataChunk)) {
            fprintf(stderr,
                    "wifi_bench: --case to|from|both, --size 60 to 1514 (from the other side at most 1019;\n"
                    "with both, 1514 to the other side and 1019 back)\n");
            return 2;
        }
        return run_case(which, size, seconds);
    }

    printf("WifiData through the firmware, %.1f s of virtual time per case; share of the link's ceiling\n"
           "(%.1f frames/s of 1024 bytes each way), speed in virtual seconds per wall second\n\n",
           seconds, kLinkFramesPerSecond);
    printf("case   size   to other  from other  speed    (cpu)    frames to/from  dropped\n");
    fflush(stdout);
    /* Towards the device a frame must fit one payload: "both 1514" sends
     * 1514-byte frames to the other side and 1019-byte ones back. */
    const std::pair<const char *, size_t> cases[] = {{"to", 1514},   {"to", 1019},   {"from", 1019},
                                                     {"both", 1019}, {"both", 1514}, {"from", 60}};
    int status = 0;
    std::string secs = std::to_string(seconds);
    for (auto [c, n] : cases) {
        std::string sz = std::to_string(n);
        pid_t pid = fork();
        if (pid == 0) {
            execl("/proc/self/exe", argv[0], "--case", c, "--size", sz.c_str(), "--seconds", secs.c_str(),
                  (char *)nullptr);
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) status = 1;
    }
    return status;
}
