/*
 * The whole device running through the 32-bit tick count's wrap, and through
 * the cycle counter's. The firmware boots with the kernel's tick count a
 * little before its wrap, the link up against the other side's engine and
 * Wi-Fi connected; threads of the test arm a delay, timers and time-outs so
 * that each straddles the wrap. Every case runs twice, once far from the
 * wrap and once across it, and both runs must agree with the expected
 * timing and with each other; the shell's `top` refreshes all along. One
 * boot per process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "FreeRTOS.h"
#include "build/build_info.h"
#include "app-common/zap-generated/attributes/Accessors.h"
#include "channels/cli.h"
#include "channels/matter.h"
#include "core/check.h"
#include "core/event_flag.h"
#include "core/event_loop.h"
#include "core/event_loop_timer.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/message_queue.h"
#include "core/record.h"
#include "core/semaphore.h"
#include "core/thread.h"
#include "core/timer.h"
#include "SystemLayerImplVetu.h"
#include "firmware_test.h"
#include "keys_fixture.h"
#include "link_vchip.h"
#include "matter_test.h"
#include "platform/KeyValueStoreManager.h"
#include "platform/PlatformManager.h"
#include "precise_timer.h"
#include "task.h"
#include "vetu_hal_cpu.h"
#include "vboard.h"
#include "vchip_mcpwm.h"
#include "si91x_nwp_ble.h"
#include "vnwp.h"
#include "vnwp_ble.h"
#include "wifi_backend.h"

namespace os = other_side;
using fwtest::log;
using fwtest::now_ms;

namespace {

/* The probes arm this many ticks after the boot's first tick, 1.5 s before
 * the wrap in the run across it, and each waits `kSpan` ticks. */
constexpr uint32_t kBeforeWrap = 40000;
constexpr uint32_t kArmAt = kBeforeWrap - 1500;
constexpr uint32_t kSpan = 3000;
/* A helper of higher priority pokes some probes this long after they armed,
 * past the wrap, so that their wait wakes and goes on with what is left. */
constexpr uint32_t kPokeAfter = 2000;
/* The supervisor's TLS check fails from this time on (a damaged signing
 * key) for kSupervisorFailures polls, so that its 10 s cooldown straddles
 * the wrap. */
constexpr double kDamageAtMs = kBeforeWrap - 7000;
constexpr size_t kSupervisorFailures = 4;
/* The run's end: the last BackendInfo of interest is past it. */
constexpr double kRunMs = 75000;

struct WrapCase {
    const char *name;
    uint32_t ticks_before_wrap; /* 0: the tick count starts at 0 */
};
void PrintTo(const WrapCase &c, std::ostream *os) { *os << c.name; }

uint32_t g_first_tick; /* the tick count at power-on */
/* The kernel's overflow count as a time-out state records it, before and
 * after the thread delay. */
BaseType_t g_overflow_before = -1, g_overflow_after = -1;

/* ---- probes: one wait each, on a thread of its own ---- */

struct Probe {
    const char *name;
    bool done = false;
    bool timed_out = false; /* the wait ended by its time-out */
    uint32_t begin_tick = 0, end_tick = 0;
    double begin_ms = 0, end_ms = 0;
};

struct Waits {
    VetuMessageQueue *queue, *poked_queue;
    VetuSemaphore *semaphore, *poked_semaphore;
    VetuEventFlag *flags;
    VetuThreadId flags_waiter;
};
Waits g_waits;

/* Sleeps until the tick count reaches `target` (taken modulo 2^32). */
void sleep_until_tick(uint32_t target)
{
    uint32_t left = target - vetu_get_tick();
    if (left != 0 && left < 0x80000000u) vetu_delay_tick(left);
}

void begin(Probe *p)
{
    p->begin_tick = vetu_get_tick();
    p->begin_ms = now_ms();
}

void end(Probe *p, bool timed_out)
{
    p->end_tick = vetu_get_tick();
    p->end_ms = now_ms();
    p->timed_out = timed_out;
    p->done = true;
}

void timer_fired(void *context) { end((Probe *)context, true); }

VetuEventLoop *g_loop;

/* On the loop's thread: the run ends with the timer. */
void loop_timer_fired(void *context)
{
    end((Probe *)context, true);
    vetu_event_loop_stop(g_loop);
}

/* One probe per kind of wait; those marked `poked` are woken on the way
 * (an item or a count that a more urgent thread takes back at once, a flag
 * not waited for), so that the time-out is taken up again past the wrap. */
enum class Kind {
    Delay,
    KernelTimer,
    LoopTimer,
    Queue,
    QueuePoked,
    Semaphore,
    SemaphorePoked,
    EventFlags,
    ThreadFlags
};

struct ProbeSpec {
    const char *name;
    Kind kind;
    bool poked;
};

const ProbeSpec kProbes[] = {
    {"ThreadDelay", Kind::Delay, false},
    {"KernelTimer", Kind::KernelTimer, false},
    {"EventLoopTimer", Kind::LoopTimer, false},
    {"QueueReceive", Kind::Queue, false},
    {"QueueReceiveWokenEmpty", Kind::QueuePoked, true},
    {"SemaphoreTake", Kind::Semaphore, false},
    {"SemaphoreTakeWokenEmpty", Kind::SemaphorePoked, true},
    {"EventFlagsWait", Kind::EventFlags, false},
    {"ThreadFlagsWaitOtherFlag", Kind::ThreadFlags, true},
};
constexpr size_t kProbeCount = sizeof(kProbes) / sizeof(kProbes[0]);
Probe g_probe[kProbeCount];

void run_probe(size_t i)
{
    Probe *p = &g_probe[i];
    if (i == 0) VETU_LOG_I("WrapProbe", "Arming");
    sleep_until_tick(g_first_tick + kArmAt + (uint32_t)i);
    switch (kProbes[i].kind) {
    case Kind::Delay: {
        TimeOut_t to;
        vTaskSetTimeOutState(&to);
        g_overflow_before = to.xOverflowCount;
        begin(p);
        vetu_delay_tick(kSpan);
        end(p, true);
        vTaskSetTimeOutState(&to);
        g_overflow_after = to.xOverflowCount;
        break;
    }
    case Kind::KernelTimer: {
        VetuTimer *t = vetu_timer_alloc(timer_fired, VetuTimerTypeOnce, p);
        begin(p);
        vetu_check(vetu_timer_start(t, kSpan) == VetuStatusOk);
        while (!p->done) vetu_delay_tick(10);
        vetu_timer_free(t);
        break;
    }
    case Kind::LoopTimer: {
        g_loop = vetu_event_loop_alloc();
        VetuEventLoopTimer *t = vetu_event_loop_timer_alloc(g_loop, loop_timer_fired, VetuEventLoopTimerTypeOnce, p);
        begin(p);
        vetu_event_loop_timer_start(t, kSpan);
        vetu_event_loop_run(g_loop);
        vetu_event_loop_timer_free(t);
        vetu_event_loop_free(g_loop);
        break;
    }
    case Kind::Queue:
    case Kind::QueuePoked: {
        uint32_t item = 0;
        begin(p);
        VetuMessageQueue *q = kProbes[i].poked ? g_waits.poked_queue : g_waits.queue;
        VetuStatus s = vetu_message_queue_get(q, &item, kSpan);
        end(p, s == VetuStatusErrorTimeout);
        break;
    }
    case Kind::Semaphore:
    case Kind::SemaphorePoked: {
        begin(p);
        VetuSemaphore *sem = kProbes[i].poked ? g_waits.poked_semaphore : g_waits.semaphore;
        VetuStatus s = vetu_semaphore_acquire(sem, kSpan);
        end(p, s == VetuStatusErrorTimeout);
        break;
    }
    case Kind::EventFlags: {
        begin(p);
        uint32_t r = vetu_event_flag_wait(g_waits.flags, 1, VetuFlagWaitAny, kSpan);
        end(p, r == (uint32_t)VetuFlagErrorTimeout);
        break;
    }
    case Kind::ThreadFlags: {
        g_waits.flags_waiter = vetu_thread_get_current_id();
        begin(p);
        uint32_t r = vetu_thread_flags_wait(1, VetuFlagWaitAny, kSpan);
        end(p, r == (uint32_t)VetuFlagErrorTimeout);
        break;
    }
    }
}

/* The more urgent helper: past the wrap, wakes the poked probes without
 * leaving them what they wait for. */
void poke()
{
    sleep_until_tick(g_first_tick + kArmAt + (uint32_t)kProbeCount + kPokeAfter);
    uint32_t item = 7;
    vetu_check(vetu_message_queue_put(g_waits.poked_queue, &item, 0) == VetuStatusOk);
    vetu_check(vetu_message_queue_get(g_waits.poked_queue, &item, 0) == VetuStatusOk);
    vetu_check(vetu_semaphore_release(g_waits.poked_semaphore) == VetuStatusOk);
    vetu_check(vetu_semaphore_acquire(g_waits.poked_semaphore, 0) == VetuStatusOk);
    vetu_thread_flags_set(g_waits.flags_waiter, 2);
    /* A line past the wrap, while every probe waits (the log's write keeps
     * its thread busy, which would hold a probe of the same priority). */
    VETU_LOG_I("WrapProbe", "Poked");
}

/* ---- the cycle counter's wrap ---- */

struct CycleProbe {
    bool done = false;
    uint32_t begin_cycles = 0, end_cycles = 0;
    double begin_ms = 0, end_ms = 0;
    bool expired_at_once = true; /* the precise timer said expired when new */
};
CycleProbe g_delay_us, g_precise, g_precise_wait;
bool g_precise_wait_result = true;

/* Sleeps, then spins, until the cycle counter is within half a
 * millisecond of its wrap (but not closer than a fifth of one). */
void approach_cycle_wrap()
{
    uint32_t per_ms = vetu_hal_cpu_get_cycles_per_us() * 1000;
    for (;;) {
        uint32_t left = 0u - vetu_hal_cpu_get_cycle_count();
        if (left > 3 * per_ms) {
            vetu_delay_tick(left / per_ms - 2);
        } else if (left < per_ms / 5) {
            /* Too late for this wrap: the next one is 23.9 s away. */
            vetu_delay_tick(5);
        } else if (left <= per_ms / 2) {
            return;
        }
    }
}

void cycle_begin(CycleProbe *c)
{
    c->begin_cycles = vetu_hal_cpu_get_cycle_count();
    c->begin_ms = now_ms();
}

void cycle_end(CycleProbe *c)
{
    c->end_cycles = vetu_hal_cpu_get_cycle_count();
    c->end_ms = now_ms();
    c->done = true;
}

bool never(void *) { return false; }

void run_cycle_probes()
{
    approach_cycle_wrap();
    cycle_begin(&g_delay_us);
    vetu_delay_us(1000);
    cycle_end(&g_delay_us);

    approach_cycle_wrap();
    cycle_begin(&g_precise);
    PreciseTimer t = precise_timer_create(1000);
    g_precise.expired_at_once = precise_timer_is_expired(t);
    while (!precise_timer_is_expired(t)) { }
    cycle_end(&g_precise);

    approach_cycle_wrap();
    cycle_begin(&g_precise_wait);
    PreciseTimer w = precise_timer_create(1000);
    g_precise_wait.expired_at_once = precise_timer_is_expired(w);
    g_precise_wait_result = precise_timer_wait_for(w, never, nullptr);
    cycle_end(&g_precise_wait);
}

/* ---- from inside: a kernel task of the test's own that waits for the
 * firmware's services, then starts the probes ---- */

StaticTask_t g_starter_task;
StackType_t g_starter_stack[1024];

void starter(void *)
{
    vetu_record_open(RECORD_WIFI); /* the services are up */
    vetu_record_close(RECORD_WIFI);
    g_waits.queue = vetu_message_queue_alloc(1, sizeof(uint32_t));
    g_waits.poked_queue = vetu_message_queue_alloc(1, sizeof(uint32_t));
    g_waits.semaphore = vetu_semaphore_alloc(1, 0);
    g_waits.poked_semaphore = vetu_semaphore_alloc(1, 0);
    g_waits.flags = vetu_event_flag_alloc();
    for (size_t i = 0; i < kProbeCount; i++)
        fwtest::spawn(
            kProbes[i].name, 20, [i] { run_probe(i); }, 4096);
    fwtest::spawn("WrapPoke", 24, poke);
    fwtest::spawn("CycleProbe", 22, run_cycle_probes);
    for (;;) vTaskDelay(portMAX_DELAY);
}

/* ---- the other side ---- */

struct Seen {
    /* The shell's `top` homing the cursor for each refresh. */
    std::vector<double> top_ms;
    std::vector<double> heartbeat_ms;
    std::vector<double> info_ms;
    std::vector<WifiResponse> responses;
    std::vector<double> button_ms;            /* Input: button events */
    std::vector<std::vector<uint8_t>> backup; /* CryptoBackup records */
};

WifiRequest connect_request()
{
    WifiRequest r;
    memset(&r, 0, sizeof(r));
    r.type = WifiRequestTypeConnect;
    WifiCredentials &c = r.connect_request.credentials;
    const std::string ssid = "VelmoHome", pass = "velmo-home-2g";
    memcpy(c.ssid, ssid.data(), ssid.size());
    memcpy(c.passphrase, pass.data(), pass.size());
    c.security_mode = WifiSecurityModeWpa2;
    return r;
}

/* The tick stamps that begin the log's formatted lines, in order. */
std::vector<uint64_t> log_ticks(const std::string &text)
{
    std::vector<uint64_t> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find("\r\n", at);
        std::string line = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        size_t digits = line.find_first_not_of("0123456789");
        if (digits > 0 && digits != std::string::npos && line.compare(digits, 2, " \033") == 0)
            out.push_back(std::strtoull(line.substr(0, digits).c_str(), nullptr, 10));
        if (eol == std::string::npos) break;
        at = eol + 2;
    }
    return out;
}

/* The tick stamps of the log's lines that end with `line`. */
std::vector<uint64_t> line_ticks(const std::string &text, const std::string &line)
{
    std::vector<uint64_t> out;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        size_t begin = text.rfind("\r\n", at);
        begin = begin == std::string::npos ? 0 : begin + 2;
        out.push_back(std::strtoull(text.substr(begin, at - begin).c_str(), nullptr, 10));
    }
    return out;
}

class TimeWrap : public testing::TestWithParam<WrapCase> { };

TEST_P(TimeWrap, TheDeviceRunsThroughTheWrapOnTime)
{
    const WrapCase &c = GetParam();
    const bool across = c.ticks_before_wrap != 0;
    g_first_tick = 0u - c.ticks_before_wrap;
    if (across) fwtest::set_ticks_before_wrap(c.ticks_before_wrap);
    vnwp::set_world(vnwp::default_world());
    fwtest::boot_firmware_with([] {
        /* The kernel's tick count as the firmware starts. */
        EXPECT_EQ(xTaskGetTickCount(), g_first_tick);
        xTaskCreateStatic(starter, "WrapStart", sizeof(g_starter_stack) / sizeof(g_starter_stack[0]), nullptr, 30,
                          g_starter_stack, &g_starter_task);
    });

    Seen seen;
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    std::optional<os::LinkVchipAdapter> wire;
    wire.emplace(cfg, [&seen](const os::LinkEvent &event) {
        if (auto *e = std::get_if<os::LinkMetaReceived>(&event)) {
            if (e->meta.type == os::IntercomMetaFrameTypeHeartbeat) seen.heartbeat_ms.push_back(now_ms());
        } else if (auto *f = std::get_if<os::LinkFrameReceived>(&event)) {
            std::span<const uint8_t> p = f->payload();
            if (f->channel_id() == os::IntercomChannelIdInput && p.size() == 4 && p[0] == 0)
                seen.button_ms.push_back(now_ms());
            if (f->channel_id() == os::IntercomChannelIdCryptoBackup) seen.backup.emplace_back(p.begin(), p.end());
            if (f->channel_id() == os::IntercomChannelIdCli) {
                if (std::string(p.begin(), p.end()).find("\033[1;1H") != std::string::npos)
                    seen.top_ms.push_back(now_ms());
                return;
            }
            if (f->channel_id() != os::IntercomChannelIdWifiControl || p.size() != sizeof(WifiResponse)) return;
            WifiResponse r;
            memcpy(&r, p.data(), p.size());
            if (r.type == WifiRequestTypeBackendInfo)
                seen.info_ms.push_back(now_ms());
            else
                seen.responses.push_back(r);
        }
    });
    wire->open_channel(os::IntercomChannelIdWifiControl);
    wire->open_channel(os::IntercomChannelIdStatusLights);
    wire->open_channel(os::IntercomChannelIdInput);
    wire->open_channel(os::IntercomChannelIdCryptoBackup);
    wire->open_channel(os::IntercomChannelIdCli);
    auto up = [&] {
        return wire->engine().status() == os::IntercomStatusOk &&
            wire->engine().peer_channel_ready(os::IntercomChannelIdWifiControl) &&
            wire->engine().peer_channel_ready(os::IntercomChannelIdCryptoBackup) &&
            wire->engine().peer_channel_ready(os::IntercomChannelIdCli);
    };
    fwtest::run_ms(10000, up);
    ASSERT_TRUE(up()) << log();
    WifiRequest connect = connect_request();
    ASSERT_EQ(wire->send(os::IntercomChannelIdWifiControl, &connect, sizeof(connect)), sizeof(connect));
    fwtest::run_ms(20000, [&] { return !seen.responses.empty(); });
    ASSERT_FALSE(seen.responses.empty()) << log();
    ASSERT_EQ(seen.responses[0].status, WifiStatusOk) << log();

    /* A shell session whose `top` refreshes every second all through. */
    for (const std::vector<uint8_t> &m : {os::cli_control(os::CliMessageType::Spawn), os::cli_data("top\r").at(0)})
        ASSERT_EQ(wire->send(os::IntercomChannelIdCli, m.data(), m.size()), m.size());

    /* The supervisor: a damaged signing key for a few polls, then none. */
    keys_fixture::BackupClient backup {*wire, seen.backup};
    fwtest::run_ms((uint64_t)(kDamageAtMs - now_ms()));
    ASSERT_TRUE(
        backup.restore(keys_fixture::tampered(keys_fixture::development_image(), keys_fixture::kEcdsaPriv256, 0x11)))
        << log();
    const std::string warning = keys_fixture::log_line('W', "Supervisor", "Health check failed: TlsCrypto");
    const std::string reset = keys_fixture::log_line('D', "Supervisor", "Resetting error count");
    fwtest::run_ms(kSupervisorFailures * 1000 + 500,
                   [&] { return keys_fixture::count_log(warning) == kSupervisorFailures; });
    ASSERT_EQ(keys_fixture::count_log(warning), kSupervisorFailures) << log();
    ASSERT_EQ(backup.command(os::crypto_backup_encode_command(os::CryptoBackupCmdUserDataWipe)),
              os::CryptoBackupCmdAsk);
    /* The status light blinks (500 ms steps) and a button is pressed and
     * released (2 ms debounce) across the wrap, about kBeforeWrap ms in. */
    fwtest::run_ms((uint64_t)(kBeforeWrap - 2200 - now_ms()));
    const uint8_t blink[6] = {0, 4, 0, 0, 255, 255};
    ASSERT_EQ(wire->send(os::IntercomChannelIdStatusLights, blink, sizeof(blink)), sizeof(blink));
    std::vector<double> light_ms;
    uint16_t last_duty = 0xFFFF;
    std::function<void()> sample = [&] {
        uint16_t duty = vchip::mcpwm_channel(0).duty;
        if (duty != last_duty) light_ms.push_back(now_ms());
        last_duty = duty;
        if (now_ms() < kBeforeWrap + 2000) vchip::schedule_in(vchip::ms_to_cycles(1), sample);
    };
    sample();
    fwtest::run_ms((uint64_t)(kBeforeWrap - 10 - now_ms()));
    double pressed_ms = now_ms();
    vboard::button_set(vboard::Button::Back, true);
    fwtest::run_ms(100);
    double released_ms = now_ms();
    vboard::button_set(vboard::Button::Back, false);
    fwtest::run_ms((uint64_t)(kBeforeWrap + 2100 - now_ms()));
    const uint8_t off[6] = {0, 0, 0, 0, 0, 0};
    ASSERT_EQ(wire->send(os::IntercomChannelIdStatusLights, off, sizeof(off)), sizeof(off));

    fwtest::run_ms((uint64_t)(kRunMs - now_ms()));
    ASSERT_FALSE(fwtest::halted()) << log();
    EXPECT_EQ(log().find("[CRASH]"), std::string::npos) << log();

    /* Every wait took exactly its span, in ticks and in virtual time. */
    double wrap_ms = 0;
    for (size_t i = 0; i < kProbeCount; i++) {
        const Probe &p = g_probe[i];
        SCOPED_TRACE(kProbes[i].name);
        ASSERT_TRUE(p.done);
        EXPECT_TRUE(p.timed_out);
        EXPECT_EQ(p.begin_tick, g_first_tick + kArmAt + (uint32_t)i);
        EXPECT_EQ((uint32_t)(p.end_tick - p.begin_tick), kSpan);
        EXPECT_NEAR(p.end_ms - p.begin_ms, (double)kSpan, 1.0);
        /* Across the wrap, the count went round in between. */
        EXPECT_EQ(p.end_tick < p.begin_tick, across);
        wrap_ms = p.begin_ms + (double)(0u - p.begin_tick);
    }

    EXPECT_EQ(g_overflow_before, 0);
    EXPECT_EQ(g_overflow_after, across ? 1 : 0);

    /* Heartbeats: every 5000 ms all along, a pair of them around the wrap. */
    ASSERT_GE(seen.heartbeat_ms.size(), 10u);
    bool heartbeat_around = false;
    for (size_t i = 1; i < seen.heartbeat_ms.size(); i++) {
        EXPECT_NEAR(seen.heartbeat_ms[i] - seen.heartbeat_ms[i - 1], 5000.0, 5.0) << i;
        heartbeat_around |= seen.heartbeat_ms[i - 1] < wrap_ms && seen.heartbeat_ms[i] > wrap_ms;
    }
    EXPECT_EQ(heartbeat_around, across);

    /* Wi-Fi's BackendInfo: every 15000 ms after the connect, across the wrap. */
    ASSERT_GE(seen.info_ms.size(), 4u) << log();
    bool info_around = false;
    for (size_t i = 1; i < seen.info_ms.size(); i++) {
        EXPECT_NEAR(seen.info_ms[i] - seen.info_ms[i - 1], 15000.0, 20.0) << i;
        info_around |= seen.info_ms[i - 1] < wrap_ms && seen.info_ms[i] > wrap_ms;
    }
    EXPECT_EQ(info_around, across);

    /* The light's steps, 500 ms apart all along, one pair around the wrap. */
    ASSERT_GE(light_ms.size(), 8u);
    bool light_around = false;
    for (size_t i = 2; i < light_ms.size(); i++) {
        EXPECT_NEAR(light_ms[i] - light_ms[i - 1], 500.0, 1.5) << i;
        light_around |= light_ms[i - 1] < wrap_ms && light_ms[i] > wrap_ms;
    }
    EXPECT_EQ(light_around, across);

    /* The button's Press and Release, each about 22 ms after its edge. */
    ASSERT_EQ(seen.button_ms.size(), 2u) << log();
    EXPECT_NEAR(seen.button_ms[0] - pressed_ms, 22.0, 2.5);
    EXPECT_NEAR(seen.button_ms[1] - released_ms, 22.0, 2.5);
    EXPECT_EQ(pressed_ms < wrap_ms && seen.button_ms[0] > wrap_ms, across) << "the debounce straddles the wrap";

    /* The shell's `top`: a table every 1001 ticks and its printing, on
     * either side of the wrap and across it. */
    ASSERT_GE(seen.top_ms.size(), 30u) << log();
    bool top_around = false;
    for (size_t i = 1; i < seen.top_ms.size(); i++) {
        double period = seen.top_ms[i] - seen.top_ms[i - 1];
        EXPECT_GE(period, 1000.0) << i;
        EXPECT_LE(period, 1150.0) << i;
        top_around |= seen.top_ms[i - 1] < wrap_ms && seen.top_ms[i] > wrap_ms;
    }
    EXPECT_EQ(top_around, across);

    /* The log's tick stamps: the 32-bit count in decimal, going forward
     * modulo 2^32; across the wrap from 42949xxxxx to small numbers. */
    std::vector<uint64_t> ticks = log_ticks(log());
    ASSERT_GT(ticks.size(), 20u);
    EXPECT_EQ(ticks.front() - g_first_tick < 10000, true) << ticks.front();
    size_t wraps = 0;
    for (size_t i = 0; i < ticks.size(); i++) {
        EXPECT_LE(ticks[i], 0xFFFFFFFFull) << i;
        if (i == 0) continue;
        uint32_t step = (uint32_t)ticks[i] - (uint32_t)ticks[i - 1];
        EXPECT_LT(step, 0x80000000u) << i << ": " << ticks[i - 1] << " then " << ticks[i];
        if (ticks[i] < ticks[i - 1]) wraps++;
    }
    EXPECT_EQ(wraps, across ? 1u : 0u);
    if (across) {
        EXPECT_GE(ticks.front(), 0x100000000ull - kBeforeWrap);
        EXPECT_LT(ticks.back(), (uint64_t)kRunMs);
    }

    /* The supervisor: polls 1000 ticks apart, and the count forgiven 10000
     * ticks after the last failure, across the wrap in that run (a line
     * carries the tick of its writing: a check takes a few ticks of the
     * network processor's). */
    std::vector<uint64_t> failed = line_ticks(log(), warning), forgiven = line_ticks(log(), reset);
    ASSERT_EQ(failed.size(), kSupervisorFailures);
    for (size_t i = 1; i < failed.size(); i++) EXPECT_NEAR((uint32_t)(failed[i] - failed[i - 1]), 1000.0, 20.0) << i;
    ASSERT_EQ(forgiven.size(), 1u) << log();
    EXPECT_NEAR((uint32_t)(forgiven[0] - failed.back()), 10000.0, 20.0);
    EXPECT_EQ(forgiven[0] < failed.back(), across) << "the cooldown did not straddle the wrap";

    /* The cycle counter's wrap: a microsecond delay and precise timers that
     * straddle it take their time, no less and not much more. */
    const CycleProbe *cycle[] = {&g_delay_us, &g_precise, &g_precise_wait};
    for (const CycleProbe *p : cycle) {
        ASSERT_TRUE(p->done);
        EXPECT_LT(p->end_cycles, p->begin_cycles) << "did not straddle the wrap";
        EXPECT_GE(p->end_ms - p->begin_ms, 1.0);
        EXPECT_LT(p->end_ms - p->begin_ms, 1.05);
    }
    EXPECT_FALSE(g_precise.expired_at_once);
    EXPECT_FALSE(g_precise_wait.expired_at_once);
    EXPECT_FALSE(g_precise_wait_result);
}

INSTANTIATE_TEST_SUITE_P(Ticks, TimeWrap,
                         testing::Values(WrapCase {"FarFromTheWrap", 0}, WrapCase {"AcrossTheWrap", kBeforeWrap}),
                         fwtest::CaseName());

/* ---- the Matter clock and timers through the wrap ---- */

struct MatterWrapSeen {
    uint64_t mono_start = 0, mono_end = 0;
    uint32_t tick_start = 0, tick_end = 0;
    std::vector<uint32_t> fired; /* ticks after the start, by timer */
    long map_size_before = 0, map_size_after = 0;
    uint64_t real_start = 0, real_end = 0;
};
MatterWrapSeen g_matter;

void matter_fired(chip::System::Layer *, void *state)
{
    g_matter.fired[(size_t)(intptr_t)state] = vetu_get_tick() - g_matter.tick_start;
}

class MatterTimeWrap : public testing::TestWithParam<WrapCase> { };

/* The Matter clock's 64-bit monotonic time, its real time and the system
 * layer's timers (one due before the wrap, two across it, the key-value
 * store's delayed map save) run through the tick count's wrap exactly as
 * far from it. */
TEST_P(MatterTimeWrap, ClockAndTimersRunThroughTheWrap)
{
    using namespace chip;
    const WrapCase &c = GetParam();
    if (c.ticks_before_wrap) fwtest::set_ticks_before_wrap(6000);
    g_matter.fired.assign(3, 0);
    fwtest::run_body(
        [] {
            mattertest::start_stack();
            fwtest::align_tick();
            mattertest::on_matter([] {
                g_matter.tick_start = vetu_get_tick();
                g_matter.mono_start = System::SystemClock().GetMonotonicMilliseconds64().count();
                System::Clock::Milliseconds64 rt;
                System::SystemClock().GetClock_RealTimeMS(rt);
                g_matter.real_start = rt.count();
                DeviceLayer::SystemLayer().StartTimer(System::Clock::Milliseconds32(2500), matter_fired, (void *)0);
                DeviceLayer::SystemLayer().StartTimer(System::Clock::Milliseconds32(9000), matter_fired, (void *)1);
                DeviceLayer::SystemLayer().StartTimer(System::Clock::Milliseconds32(70000), matter_fired, (void *)2);
            });
            vetu_delay_ms(4000);
            mattertest::on_matter([] { DeviceLayer::PersistedStorage::KeyValueStoreMgr().Put("wrap", "1", 1); });
            vetu_delay_ms(1990);
            g_matter.map_size_before = mattertest::nvm_size(0x87500);
            vetu_delay_ms(20);
            g_matter.map_size_after = mattertest::nvm_size(0x87500);
            vetu_delay_ms(70000);
            mattertest::on_matter([] {
                g_matter.tick_end = vetu_get_tick();
                g_matter.mono_end = System::SystemClock().GetMonotonicMilliseconds64().count();
                System::Clock::Milliseconds64 rt;
                System::SystemClock().GetClock_RealTimeMS(rt);
                g_matter.real_end = rt.count();
            });
        },
        120000);
    uint32_t elapsed = g_matter.tick_end - g_matter.tick_start;
    EXPECT_GT(elapsed, 75000u);
    EXPECT_EQ(g_matter.mono_end - g_matter.mono_start, elapsed);
    EXPECT_EQ(g_matter.real_end - g_matter.real_start, elapsed);
    if (c.ticks_before_wrap) {
        EXPECT_LT(g_matter.tick_end, g_matter.tick_start) << "the tick count wrapped";
        EXPECT_GE(g_matter.mono_end, 1ull << 32) << "the monotonic time did not";
    }
    EXPECT_EQ(g_matter.fired, (std::vector<uint32_t> {2500, 9000, 70000}));
    EXPECT_EQ(g_matter.map_size_before, -1);
    EXPECT_EQ(g_matter.map_size_after, 510);
}

INSTANTIATE_TEST_SUITE_P(Ticks, MatterTimeWrap,
                         testing::Values(WrapCase {"FarFromTheWrap", 0}, WrapCase {"AcrossTheWrap", 6000}),
                         fwtest::CaseName());

/* ---- the Matter service's wait for its Initialization ----
 * The service gives the other side 5 s from opening channel Matter; in the
 * run across the wrap the tick count wraps in the middle of that wait, and
 * the wait must end after 5 s all the same. */

class MatterServiceTimeWrap : public testing::TestWithParam<WrapCase> { };

TEST_P(MatterServiceTimeWrap, TheWaitForInitializationLastsFiveSeconds)
{
    const WrapCase &c = GetParam();
    if (c.ticks_before_wrap) fwtest::set_ticks_before_wrap(c.ticks_before_wrap);
    fwtest::boot_firmware();
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    os::LinkVchipAdapter wire(cfg);
    wire.open_channel(os::IntercomChannelIdMatter);
    const std::string failed = "[MatterSrv] \033[0mInitialization failed: 0x32";
    ASSERT_TRUE(fwtest::run_until_log(failed, 20000)) << log();
    std::vector<uint64_t> opened = line_ticks(log(), "THIS side ready: Matter");
    std::vector<uint64_t> ended = line_ticks(log(), failed);
    ASSERT_EQ(opened.size(), 1u) << log();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0] < opened[0], c.ticks_before_wrap != 0) << "the wait did not straddle the wrap";
    EXPECT_NEAR((double)(uint32_t)(ended[0] - opened[0]), 5000.0, 20.0);
}

INSTANTIATE_TEST_SUITE_P(Ticks, MatterServiceTimeWrap,
                         testing::Values(WrapCase {"FarFromTheWrap", 0}, WrapCase {"AcrossTheWrap", 3000}),
                         fwtest::CaseName());

/* Identify's blinking on the status light lasts its 3 s when the tick
 * count wraps in its middle. */
class MatterIdentifyTimeWrap : public testing::TestWithParam<WrapCase> { };

TEST_P(MatterIdentifyTimeWrap, TheLightBlinksForTheIdentifyTime)
{
    const WrapCase &c = GetParam();
    if (c.ticks_before_wrap) fwtest::set_ticks_before_wrap(c.ticks_before_wrap);
    fwtest::boot_firmware_with([] { keys_fixture::start_caller(); });
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    bool ready = false;
    os::LinkVchipAdapter wire(cfg, [&](const os::LinkEvent &e) {
        const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&e);
        if (f && f->channel_id() == os::IntercomChannelIdMatter && f->payload()[0] == os::MatterFrameTypeBackendReady)
            ready = true;
    });
    wire.open_channel(os::IntercomChannelIdMatter);
    fwtest::run_ms(15000, [&] { return wire.engine().peer_channel_ready(os::IntercomChannelIdMatter); });
    os::MatterFrameBytes init = os::matter_encode_initialization(1, "wrap", {});
    wire.send(os::IntercomChannelIdMatter, init.data(), init.size());
    fwtest::run_ms(3000, [&] { return ready; });
    ASSERT_TRUE(ready) << log();
    /* Starts 1500 ticks before the wrap in the run across it. */
    if (c.ticks_before_wrap) fwtest::run_ms(c.ticks_before_wrap - 1500 - (uint64_t)now_ms());
    double lit = 0, dark = 0;
    std::function<void()> sample = [&] {
        bool on = vchip::mcpwm_channel(0).duty != 0;
        if (on) lit = now_ms();
        if (!on && lit > 0 && dark < lit) dark = now_ms();
        vchip::schedule_in(vchip::ms_to_cycles(1), sample);
    };
    sample();
    uint32_t start_tick = 0;
    double start = now_ms();
    ASSERT_TRUE(keys_fixture::call_on_firmware([&] {
        mattertest::on_matter([&] {
            start_tick = vetu_get_tick();
            (void)chip::app::Clusters::Identify::Attributes::IdentifyTime::Set(1, 3);
        });
    }));
    fwtest::run_ms(5000);
    EXPECT_GT(lit, start) << "the light never blinked";
    EXPECT_NEAR(lit - start, 3000, 600) << "the last blink comes near the end";
    EXPECT_GT(dark, lit);
    EXPECT_LT(dark - start, 3050);
    EXPECT_FALSE(vchip::mcpwm_channel(0).duty != 0) << "still lit";
    /* 1500 ticks before the wrap: it falls in the middle of the 3 s. */
    if (c.ticks_before_wrap) {
        EXPECT_GE(start_tick, 0xFFFFFFFFu - 1600u) << start_tick;
    }
}

INSTANTIATE_TEST_SUITE_P(Ticks, MatterIdentifyTimeWrap,
                         testing::Values(WrapCase {"FarFromTheWrap", 0}, WrapCase {"AcrossTheWrap", 3000}),
                         fwtest::CaseName());

} // namespace

/* ---- BLE's period: the connection-parameter steps, 500 ms apart ----
 * A central whose PHY request the radio keeps refusing makes the sequence
 * take all ten steps (4500 ms); the tick count wraps in their middle in the
 * run across it. Both runs must see the same steps at the same times and
 * the Connected report after the last. */

class TimeWrapBle : public testing::TestWithParam<uint32_t> { };

TEST_P(TimeWrapBle, TheConnectionStepsKeepTheirPeriod)
{
    const uint32_t before_wrap = GetParam();
    if (before_wrap) fwtest::set_ticks_before_wrap(before_wrap);
    vnwp::BleWorld world;
    world.centrals = {vnwp::CentralConfig()};
    vnwp::set_ble_world(world);
    vnwp::set_world(vnwp::default_world());
    fwtest::boot_firmware();
    std::vector<std::vector<uint8_t>> frames;
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    std::optional<os::LinkVchipAdapter> wire;
    wire.emplace(cfg, [&frames](const os::LinkEvent &event) {
        if (auto *f = std::get_if<os::LinkFrameReceived>(&event)) {
            std::span<const uint8_t> p = f->payload();
            if (f->channel_id() == os::IntercomChannelIdBle) frames.emplace_back(p.begin(), p.end());
        }
    });
    wire->open_channel(os::IntercomChannelIdBle);
    fwtest::run_ms(10000, [&] { return wire->engine().peer_channel_ready(os::IntercomChannelIdBle); });
    ASSERT_TRUE(wire->engine().peer_channel_ready(os::IntercomChannelIdBle)) << log();
    for (uint8_t command : {1, 3}) {
        const uint8_t request[14] = {0, command, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
        size_t before = frames.size();
        ASSERT_EQ(wire->send(os::IntercomChannelIdBle, request, sizeof(request)), sizeof(request));
        fwtest::run_ms(10000, [&] { return frames.size() > before; });
        ASSERT_GT(frames.size(), before) << log();
    }
    for (int i = 0; i < 10; i++) vnwp::fail_next(NWP_CMD_BLE_SET_PHY, 0x4E0C);
    ASSERT_TRUE(vnwp::central_connect(0)) << log();
    fwtest::run_ms(50);
    ASSERT_TRUE(vnwp::central_pair(0));
    size_t before = frames.size();
    fwtest::run_ms(8000, [&] { return frames.size() > before; });
    ASSERT_GT(frames.size(), before) << log();
    EXPECT_EQ(frames.back()[1], 6) << "the Connected report";
    EXPECT_EQ(frames.back()[14], 5);

    std::vector<double> steps;
    for (const vnwp::BleCall &c : vnwp::ble_calls()) {
        if (c.code == NWP_CMD_BLE_SET_PHY) steps.push_back(c.at_ms);
    }
    ASSERT_EQ(steps.size(), 10u) << log();
    /* 500 ms from the end of one step (its radio call and log lines, a few
     * ms) to the next. */
    for (size_t i = 1; i < steps.size(); i++) {
        EXPECT_GE(steps[i] - steps[i - 1], 500.0) << i;
        EXPECT_LE(steps[i] - steps[i - 1], 520.0) << i;
    }
    EXPECT_TRUE(fwtest::run_until_log("Max retry count exceeded", 10)) << log();
    if (before_wrap) {
        EXPECT_LT(steps.front(), (double)before_wrap) << "the wrap falls inside the steps";
        EXPECT_GT(steps.back(), (double)before_wrap);
    }
    EXPECT_FALSE(fwtest::halted());
}

/* Far from the wrap, and with the wrap 2.5 s after power-on, in the steps. */
INSTANTIATE_TEST_SUITE_P(Ticks, TimeWrapBle, testing::Values(0u, 2500u),
                         [](const testing::TestParamInfo<uint32_t> &info) {
                             return info.param ? std::string("AcrossTheWrap") : std::string("FarFromIt");
                         });
