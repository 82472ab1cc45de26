/* The Matter platform manager: its start-up order and what each step
 * leaves behind, its shut-down and log lines, the event loop (work posted
 * from other threads, the queue's bounds, the timer deadline), the stack
 * lock, event routing to the handlers, and the operational-hours counter;
 * the clock and the log sink. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConfigurationManagerImpl.h"
#include "ConnectivityManagerImpl.h"
#include "PlatformManagerImpl.h"
#include "SilabsConfig.h"
#include "SystemLayerImplVetu.h"
#include "core/kernel.h"
#include "core/message_queue.h"
#include "core/mutex.h"
#include "firmware_test.h"
#include "lib/support/CHIPLogging.h"
#include "matter_test.h"
#include "platform/ConfigurationManager.h"
#include "platform/PlatformManager.h"
#include "system/SystemClock.h"
#include "uECC.h"

using namespace chip;
using namespace chip::DeviceLayer;
using fwtest::log;
using Internal::SilabsConfig;
using mattertest::nvm_size;

namespace {

std::string matter_line(char level, const std::string &text)
{
    return std::string("[") + level + "][Matter] \033[0m\b[DL] " + text + "\r\n";
}

bool logged(char level, const std::string &text) { return log().find(matter_line(level, text)) != std::string::npos; }

size_t log_pos(char level, const std::string &text) { return log().find(matter_line(level, text)); }

TEST(MatterPlatform, StartUpBringsUpEveryPieceAndArmsTheHourlyTimer)
{
    struct Seen {
        CHIP_ERROR err;
        bool initialized = false, rng = false, system_layer = false, udp = false, real_time = false;
        long boot_count_size = -1;
        uint32_t boot_count = 0, remaining = 0, migration = 0;
        fwtest::ThreadInfo cleanup;
    } seen;
    fwtest::run_body([&] {
        mattertest::Stack stack = mattertest::start_stack();
        seen.err = stack.init_error;
        seen.initialized = PlatformMgr().IsInitialized();
        seen.rng = uECC_get_rng() == &PlatformManagerImpl::uECC_RNG_Function;
        seen.system_layer = SystemLayer().IsInitialized();
        seen.udp = UDPEndPointManager()->IsInitialized();
        System::Clock::Milliseconds64 rt;
        seen.real_time = System::SystemClock().GetClock_RealTimeMS(rt) == CHIP_NO_ERROR;
        seen.cleanup = fwtest::find_thread("KvsKeyMapCleanupTask");
        mattertest::on_matter([&] {
            SilabsConfig::ReadConfigValue(SilabsConfig::kConfigKey_BootCount, seen.boot_count);
            SilabsConfig::ReadConfigValue(SilabsConfig::kConfigKey_MigrationCounter, seen.migration);
            seen.remaining =
                SystemLayer().GetRemainingTime(PlatformManagerImpl::UpdateOperationalHours, nullptr).count();
        });
    });
    EXPECT_EQ(seen.err, CHIP_NO_ERROR);
    EXPECT_TRUE(seen.initialized);
    EXPECT_TRUE(seen.rng);
    EXPECT_TRUE(seen.system_layer);
    EXPECT_TRUE(seen.udp);
    EXPECT_TRUE(seen.real_time);
    EXPECT_EQ(seen.boot_count, 1u);
    EXPECT_EQ(seen.migration, 4u);
    EXPECT_GT(seen.remaining, 3599000u);
    EXPECT_LE(seen.remaining, 3600000u);
    /* The cleanup thread was started at the lowest priority and has ended. */
    EXPECT_TRUE(!seen.cleanup.found || seen.cleanup.priority == VetuThreadPriorityLowest);
    EXPECT_EQ(log().find("initialization failed"), std::string::npos) << log();
}

/* A step that fails stops the start-up there: what the steps before it
 * did is done, what comes after is not, and its error is logged and
 * returned. A layer initialised ahead of the start-up fails with 0x03. */
struct InitFailure {
    const char *name;
    void (*prepare)();
    const char *message;
    bool config_ran, udp_ran;
};

class MatterInitFailure : public testing::TestWithParam<InitFailure> { };

TEST_P(MatterInitFailure, StopsAtTheFailingStep)
{
    const InitFailure &c = GetParam();
    struct Seen {
        CHIP_ERROR err;
        long boot_count = -1;
        bool initialized = true, udp = false, connectivity_logged = false;
    } seen;
    fwtest::run_body([&] {
        mattertest::start_nvm();
        c.prepare();
        mattertest::Stack stack = mattertest::start_stack(false, false);
        seen.err = stack.init_error;
        seen.initialized = PlatformMgr().IsInitialized();
        seen.boot_count = nvm_size(SilabsConfig::kConfigKey_BootCount);
        seen.udp = UDPEndPointManager()->IsInitialized();
    });
    EXPECT_EQ(seen.err, CHIP_ERROR_INCORRECT_STATE);
    EXPECT_FALSE(seen.initialized);
    EXPECT_TRUE(logged('E', c.message)) << log();
    EXPECT_EQ(seen.boot_count, c.config_ran ? 4 : -1);
    EXPECT_EQ(seen.udp, c.udp_ran);
}

const InitFailure kInitFailures[] = {
    {"SystemLayer", [] { System::SystemLayerImpl().Init(); }, "SystemLayer initialization failed: 3", false, false},
    {"Udp", [] { UDPEndPointManager()->Init(System::SystemLayerImpl()); }, "UDP initialization failed: 3", true, true},
};

INSTANTIATE_TEST_SUITE_P(Steps, MatterInitFailure, testing::ValuesIn(kInitFailures), fwtest::CaseName());

TEST(MatterPlatform, ShutdownLogsAndStopsTheLayersInOrder)
{
    struct Seen {
        bool initialized = true, system_layer = true, udp = true;
    } seen;
    fwtest::run_body([&] {
        mattertest::start_stack(false);
        PlatformMgr().Shutdown();
        seen.initialized = PlatformMgr().IsInitialized();
        seen.system_layer = SystemLayer().IsInitialized();
        seen.udp = UDPEndPointManager()->IsInitialized();
    });
    EXPECT_FALSE(seen.initialized);
    EXPECT_FALSE(seen.system_layer);
    EXPECT_FALSE(seen.udp);
    size_t inet = log_pos('I', "Inet Layer shutdown"), system = log_pos('I', "System Layer shutdown");
    ASSERT_NE(inet, std::string::npos) << log();
    ASSERT_NE(system, std::string::npos) << log();
    EXPECT_LT(inet, system);
}

/* Work posted without the lock from another thread runs later on the
 * Matter thread, with the lock held, in the order it was posted; work
 * posted before the loop starts runs once it does. */
TEST(MatterPlatform, PostedWorkRunsOnTheMatterThreadInOrder)
{
    static std::vector<int> order;
    static int on_matter_with_lock;
    static VetuThread *matter;
    static bool poster_had_lock = true;
    static AsyncWorkFunct work = [](intptr_t arg) {
        order.push_back((int)arg);
        if (vetu_thread_get_current() == matter && PlatformMgr().IsChipStackLockedByCurrentThread())
            on_matter_with_lock++;
    };
    fwtest::run_body([] {
        mattertest::start_stack(true, true, [] {
            matter = vetu_thread_get_current();
            EXPECT_EQ(PlatformMgr().ScheduleWork(work, 1), CHIP_NO_ERROR);
            EXPECT_EQ(PlatformMgr().ScheduleBackgroundWork(work, 2), CHIP_NO_ERROR);
        });
        fwtest::spawn("poster", VetuThreadPriorityHigh, [] {
            for (int i = 3; i < 8; i++) EXPECT_EQ(PlatformMgr().ScheduleWork(work, i), CHIP_NO_ERROR);
            poster_had_lock = PlatformMgr().IsChipStackLockedByCurrentThread();
        });
        vetu_delay_ms(20);
    });
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(on_matter_with_lock, 7);
    EXPECT_FALSE(poster_had_lock);
}

/* The queue holds 64 events: with no loop draining it, the 65th post waits
 * one tick and fails with the platform-range time-out; before the stack is
 * started a post fails with 0xAC. */
TEST(MatterPlatform, QueueBoundsAndPostsBeforeStart)
{
    struct Seen {
        CHIP_ERROR before, full;
        int ok = 0;
        uint32_t ticks = 0;
    } seen;
    fwtest::run_body([&] {
        ChipDeviceEvent event;
        memset(&event, 0, sizeof(event));
        event.Type = DeviceEventType::kNoOp;
        seen.before = PlatformMgr().PostEvent(&event);
        mattertest::start_stack(false);
        /* The hourly timer was armed from the stack's own thread: no post. */
        for (int i = 0; i < 64; i++) seen.ok += PlatformMgr().PostEvent(&event) == CHIP_NO_ERROR;
        fwtest::align_tick();
        uint32_t t0 = vetu_get_tick();
        seen.full = PlatformMgr().PostEvent(&event);
        seen.ticks = vetu_get_tick() - t0;
    });
    EXPECT_EQ(seen.before, CHIP_ERROR_INTERNAL);
    EXPECT_EQ(seen.ok, 64);
    EXPECT_EQ(seen.full.AsInteger(), 0x01FFFFFEu);
    EXPECT_EQ(seen.ticks, 1u);
    EXPECT_TRUE(logged('E', "Failed to post event to CHIP Platform event queue")) << log();
    static_assert(sizeof(ChipDeviceEvent) == 40, "the 32-bit layout");
}

/* A timer armed from another thread wakes the loop with a no-op event; one
 * armed from the loop's own thread posts nothing. */
TEST(MatterPlatform, TimerFromAnotherThreadPostsANoOp)
{
    struct Seen {
        uint32_t from_loop_thread = 99, from_other = 99;
    } seen;
    fwtest::run_body([&] {
        mattertest::start_stack(false);
        /* The hourly timer was armed on the stack's own thread. */
        seen.from_loop_thread = PlatformMgrImpl().QueuedEventCount();
        /* No loop runs: the queue shows what was posted. Init's own thread
         * is not the loop thread. */
        fwtest::spawn("other", VetuThreadPriorityNormal, [&] {
            PlatformMgr().LockChipStack();
            PlatformMgr().StartChipTimer(System::Clock::Milliseconds32(50));
            PlatformMgr().UnlockChipStack();
        });
        vetu_delay_ms(5);
        seen.from_other = PlatformMgrImpl().QueuedEventCount();
    });
    EXPECT_EQ(seen.from_loop_thread, 0u);
    EXPECT_EQ(seen.from_other, 1u);
}

/* A second loop on a running one logs and returns at once. */
TEST(MatterPlatform, SecondEventLoopReturns)
{
    bool returned = false;
    fwtest::run_body([&] {
        mattertest::start_stack();
        fwtest::spawn("second", VetuThreadPriorityNormal, [&] {
            PlatformMgr().RunEventLoop();
            returned = true;
        });
        vetu_delay_ms(5);
    });
    EXPECT_TRUE(returned);
    EXPECT_TRUE(logged('E', "Error trying to run the event loop while it is already running")) << log();
}

/* Public events reach the connectivity layer first, then the application's
 * handlers, newest first; other events reach only the connectivity layer;
 * an entry added twice is one entry; a removed one is called no more. */
TEST(MatterPlatform, EventsReachTheHandlersInOrder)
{
    static std::vector<std::string> calls;
    static EventHandlerFunct first = [](const ChipDeviceEvent *e, intptr_t arg) {
        calls.push_back("first " + std::to_string(e->Type) + " " + std::to_string(arg));
    };
    static EventHandlerFunct second = [](const ChipDeviceEvent *e, intptr_t arg) {
        calls.push_back("second " + std::to_string(e->Type));
    };
    fwtest::run_body([] {
        mattertest::start_stack();
        mattertest::on_matter([] {
            EXPECT_EQ(PlatformMgr().AddEventHandler(first, 7), CHIP_NO_ERROR);
            EXPECT_EQ(PlatformMgr().AddEventHandler(second, 0), CHIP_NO_ERROR);
            EXPECT_EQ(PlatformMgr().AddEventHandler(first, 7), CHIP_NO_ERROR);
        });
        ChipDeviceEvent event;
        memset(&event, 0, sizeof(event));
        event.Type = DeviceEventType::kDnssdRestartNeeded;
        PlatformMgr().PostEvent(&event);
        event.Type = 0x0100;
        PlatformMgr().PostEvent(&event);
        mattertest::on_matter([] { PlatformMgr().RemoveEventHandler(second, 0); });
        event.Type = DeviceEventType::kWiFiConnectivityChange;
        PlatformMgr().PostEvent(&event);
        mattertest::on_matter([] {});
    });
    EXPECT_EQ(calls, (std::vector<std::string> {"second 32787", "first 32787 7", "first 32768 7"}));
    size_t dl = log().find(matter_line('D', "Platform event of type 32787"));
    EXPECT_NE(dl, std::string::npos) << log();
    EXPECT_TRUE(logged('D', "Platform event of type 256"));
}

/* A handler that removes the entry after its own while the event is being
 * handed out: that entry is not called for this event nor later (the
 * dispatch held it as its next one; under the sanitizer a freed entry
 * would be reported), and it can be added again. */
TEST(MatterPlatform, HandlerRemovingTheNextHandlerDuringDispatch)
{
    static std::vector<std::string> calls;
    static EventHandlerFunct victim = [](const ChipDeviceEvent *e, intptr_t) { calls.push_back("victim"); };
    static EventHandlerFunct remover = [](const ChipDeviceEvent *e, intptr_t) {
        calls.push_back("remover");
        PlatformMgr().RemoveEventHandler(victim, 0);
    };
    fwtest::run_body([] {
        mattertest::start_stack();
        mattertest::on_matter([] {
            EXPECT_EQ(PlatformMgr().AddEventHandler(victim, 0), CHIP_NO_ERROR);
            EXPECT_EQ(PlatformMgr().AddEventHandler(remover, 0), CHIP_NO_ERROR);
        });
        ChipDeviceEvent event;
        memset(&event, 0, sizeof(event));
        event.Type = DeviceEventType::kDnssdRestartNeeded;
        PlatformMgr().PostEvent(&event);
        PlatformMgr().PostEvent(&event);
        mattertest::on_matter([] {
            PlatformMgr().RemoveEventHandler(remover, 0);
            EXPECT_EQ(PlatformMgr().AddEventHandler(victim, 0), CHIP_NO_ERROR);
        });
        PlatformMgr().PostEvent(&event);
        mattertest::on_matter([] {});
    });
    EXPECT_EQ(calls, (std::vector<std::string> {"remover", "remover", "victim"}));
}

/* The lock is not recursive: its holder taking it again, and giving back a
 * lock it does not hold, stop the system. A timer operation without the
 * lock is the stack's locking error. */
const fwtest::MisuseCase kLockMisuse[] = {
    {"SecondLockBySameThread",
     [] {
         mattertest::start_stack(false);
         PlatformMgr().LockChipStack();
         PlatformMgr().LockChipStack();
     },
     "vetu_check failed"},
    {"UnlockWithoutHolding",
     [] {
         mattertest::start_stack(false);
         PlatformMgr().UnlockChipStack();
     },
     "vetu_check failed"},
    {"TimerWithoutTheLock",
     [] {
         mattertest::start_stack(false);
         SystemLayer().StartTimer(
             System::Clock::Milliseconds32(5), [](System::Layer *, void *) {}, nullptr);
     },
     "AbortHandler"},
};

class MatterLockMisuse : public testing::TestWithParam<fwtest::MisuseCase> { };
TEST_P(MatterLockMisuse, Crashes)
{
    fwtest::expect_misuse_crash(GetParam());
    if (std::string(GetParam().name) == "TimerWithoutTheLock") {
        EXPECT_NE(log().find("Chip stack locking error at 'SystemLayerImplVetu.cc:"), std::string::npos) << log();
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, MatterLockMisuse, testing::ValuesIn(kLockMisuse), fwtest::CaseName());

/* One hour is added per full hour of running; with a read that fails, none
 * is, and the timer keeps running. */
TEST(MatterPlatform, OperationalHoursGrowHourly)
{
    uint32_t hours = 0;
    fwtest::run_body(
        [&] {
            mattertest::start_stack();
            vetu_delay_ms(2 * 3600 * 1000 + 500);
            mattertest::on_matter([&] { ConfigurationMgr().GetTotalOperationalHours(hours); });
        },
        3 * 3600 * 1000);
    EXPECT_EQ(hours, 2u);
}

TEST(MatterPlatform, OperationalHoursReadFailureAddsNothing)
{
    fwtest::run_body(
        [&] {
            mattertest::start_nvm();
            uint16_t bad = 5;
            mattertest::nvm_put(SilabsConfig::kConfigKey_TotalOperationalHours, &bad, sizeof(bad));
            mattertest::start_stack(true, false);
            vetu_delay_ms(2 * 3600 * 1000 + 500);
            EXPECT_EQ(nvm_size(SilabsConfig::kConfigKey_TotalOperationalHours), 2);
        },
        3 * 3600 * 1000);
    std::string line = matter_line('E', "Failed to get total operational hours of the Node");
    size_t first = log().find(line);
    ASSERT_NE(first, std::string::npos) << log();
    EXPECT_NE(log().find(line, first + 1), std::string::npos) << "the timer keeps running";
}

/* The server's start and shut-down reach the delegate, with the software
 * version; the P-256 library's random source fills what it is asked for;
 * the UDP pool holds 64 end points. */
TEST(MatterPlatform, DelegateRandomSourceAndUdpPool)
{
    struct Delegate : PlatformManagerDelegate {
        std::vector<std::string> calls;
        void OnStartup(uint32_t version) override { calls.push_back("startup " + std::to_string(version)); }
        void OnShutdown() override { calls.push_back("shutdown"); }
    };
    static Delegate delegate;
    struct Seen {
        int filled = -1, zero_bytes = 0;
        CHIP_ERROR last, after_free;
        int opened = 0;
    } seen;
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([&] {
            PlatformMgr().HandleServerStarted();
            PlatformMgr().SetDelegate(&delegate);
            PlatformMgr().HandleServerStarted();
            PlatformMgr().HandleServerShuttingDown();
            uint8_t buf[32] = {};
            seen.filled = uECC_get_rng()(buf, sizeof(buf));
            for (uint8_t b : buf) seen.zero_bytes += b == 0;
            Inet::UDPEndPoint *points[64];
            for (auto &p : points) seen.opened += UDPEndPointManager()->NewEndPoint(&p) == CHIP_NO_ERROR;
            Inet::UDPEndPoint *extra = nullptr;
            seen.last = UDPEndPointManager()->NewEndPoint(&extra);
            UDPEndPointManager()->DeleteEndPoint(points[10]);
            seen.after_free = UDPEndPointManager()->NewEndPoint(&extra);
        });
    });
    EXPECT_EQ(delegate.calls, (std::vector<std::string> {"startup 3", "shutdown"}));
    EXPECT_EQ(seen.filled, 32);
    EXPECT_LT(seen.zero_bytes, 8);
    EXPECT_EQ(seen.opened, 64);
    EXPECT_EQ(seen.last, CHIP_ERROR_NO_MEMORY);
    EXPECT_EQ(seen.after_free, CHIP_NO_ERROR);
}

/* ---- clock and log ---- */

TEST(MatterClock, RealTimeStartsAt2000AndCanBeUnset)
{
    struct Seen {
        CHIP_ERROR rt, unset, after, micro;
        uint64_t ms = 0, mono = 0, started = 0;
    } seen;
    fwtest::run_body([&] {
        vetu_delay_ms(1234);
        seen.started = System::SystemClock().GetMonotonicMilliseconds64().count();
        mattertest::start_stack();
        vetu_delay_ms(500);
        System::Clock::Milliseconds64 t;
        seen.rt = System::SystemClock().GetClock_RealTimeMS(t);
        seen.ms = t.count();
        seen.mono = System::SystemClock().GetMonotonicMilliseconds64().count();
        System::Clock::Microseconds64 us;
        seen.micro = System::SystemClock().GetClock_RealTime(us);
        seen.unset = System::SystemClock().SetClock_RealTime(System::Clock::Microseconds64(1000));
        seen.after = System::SystemClock().GetClock_RealTimeMS(t);
    });
    EXPECT_EQ(seen.rt, CHIP_NO_ERROR);
    /* 2000-01-01 00:00:00 when the stack set it, going on with the
     * monotonic clock. */
    EXPECT_GE(seen.ms, 946684800000ull + 500);
    EXPECT_LE(seen.ms, 946684800000ull + seen.mono - seen.started);
    EXPECT_GE(seen.started, 1234u);
    EXPECT_EQ(seen.micro, CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
    EXPECT_EQ(seen.unset, CHIP_NO_ERROR);
    EXPECT_EQ(seen.after, CHIP_ERROR_REAL_TIME_NOT_SYNCED);
}

TEST(MatterLog, CategoriesMapToLevelsAndTextIsVerbatim)
{
    fwtest::run_body([] {
        ChipLogProgress(DeviceLayer, "progress %s", "100% done");
        ChipLogDetail(DeviceLayer, "detail %d", 7);
        ChipLogError(DeviceLayer, "error %lx", 0x2FUL);
        ChipLogError(Crypto, "crypto");
        Logging::Log(Logging::kLogModule_DeviceLayer, Logging::kLogCategory_Automation, "automation");
    });
    EXPECT_TRUE(logged('I', "progress 100% done")) << log();
    EXPECT_TRUE(logged('D', "detail 7"));
    EXPECT_TRUE(logged('E', "error 2f"));
    EXPECT_NE(log().find("[E][Matter] \033[0m\b[CR] crypto\r\n"), std::string::npos);
    EXPECT_TRUE(logged('I', "automation"));
}

} // namespace
