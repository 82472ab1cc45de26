/* The log: line bytes, levels, sinks, raw output, level names, interrupt
 * and masked context, output before the log exists and before the
 * scheduler, and whole lines under contention. */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "vetu.h"
#include "vetu_hal_cpu.h"

using fwtest::log;

namespace {

/* A sink that keeps every write apart. */
struct Writes {
    std::vector<std::string> w;
    std::string all() const
    {
        std::string s;
        for (const std::string &x : w) s += x;
        return s;
    }
};

void record(const uint8_t *data, size_t size, void *context)
{
    ((Writes *)context)->w.emplace_back((const char *)data, size);
}

/* A sink that notes the order in which sinks see one write. */
std::vector<std::string> g_order;
void order_a(const uint8_t *, size_t, void *context) { g_order.push_back(std::string("A") + (const char *)context); }
void order_b(const uint8_t *, size_t, void *) { g_order.push_back("B"); }

std::string prefix(uint32_t tick, const char *colour, const char *letter, const char *tag)
{
    return std::to_string(tick) + " " + colour + "[" + letter + "][" + tag + "] \033[0m";
}

} // namespace

/* A line reaches each sink as three writes: prefix, message, line end. */
TEST(Log, LineBytesPerLevel)
{
    struct Line {
        uint32_t tick;
        std::vector<std::string> writes;
    };
    std::vector<Line> lines;
    std::string capture_before, capture_after;
    fwtest::run_body([&] {
        vetu_log_set_level(VetuLogLevelTrace);
        Writes writes;
        VetuLogHandler sink = {record, &writes};
        vetu_log_add_handler(sink);
        VetuLogLevel levels[] = {VetuLogLevelError, VetuLogLevelWarn,    VetuLogLevelInfo, VetuLogLevelDebug,
                                 VetuLogLevelTrace, VetuLogLevelDefault, VetuLogLevelNone};
        for (VetuLogLevel level : levels) {
            writes.w.clear();
            uint32_t tick = vetu_get_tick();
            vetu_log_print_format(level, "Tag", "text %d", (int)level);
            lines.push_back({tick, writes.w});
            vetu_delay_ms(3); /* a later tick for the next line */
        }
        /* the exact bytes on the fixture's own sink, for one Info line */
        capture_before = log();
        uint32_t tick = vetu_get_tick();
        VETU_LOG_I("Tag", "text");
        capture_after = log().substr(capture_before.size());
        capture_before = std::to_string(tick);
        vetu_log_remove_handler(sink);
    });
    struct Want {
        const char *colour, *letter;
    } want[] = {{"\033[0;31m", "E"}, {"\033[0;33m", "W"}, {"\033[0;32m", "I"}, {"\033[0;34m", "D"},
                {"\033[0;35m", "T"}, {"\033[0m", " "},    {"\033[0m", " "}};
    int values[] = {2, 3, 4, 5, 6, 0, 1};
    ASSERT_EQ(lines.size(), 7u);
    for (size_t i = 0; i < lines.size(); i++) {
        std::vector<std::string> expected = {prefix(lines[i].tick, want[i].colour, want[i].letter, "Tag"),
                                             "text " + std::to_string(values[i]), "\r\n"};
        EXPECT_EQ(lines[i].writes, expected) << "line " << i;
    }
    EXPECT_LT(lines[0].tick, lines[6].tick);
    EXPECT_EQ(capture_after, capture_before + " \033[0;32m[I][Tag] \033[0mtext\r\n");
}

TEST(Log, LevelFiltering)
{
    struct Step {
        VetuLogLevel set;
        VetuLogLevel read;
        std::string letters; /* which of E W I D T, Default, None passed */
    };
    std::vector<Step> steps;
    fwtest::run_body([&] {
        Writes writes;
        VetuLogHandler sink = {record, &writes};
        vetu_log_add_handler(sink);
        VetuLogLevel settings[] = {VetuLogLevelInfo, VetuLogLevelDefault, VetuLogLevelError,
                                   VetuLogLevelNone, VetuLogLevelTrace,   VetuLogLevelDebug};
        for (VetuLogLevel set : settings) {
            vetu_log_set_level(set);
            writes.w.clear();
            VETU_LOG_E("F", "E");
            VETU_LOG_W("F", "W");
            VETU_LOG_I("F", "I");
            VETU_LOG_D("F", "D");
            VETU_LOG_T("F", "T");
            vetu_log_print_format(VetuLogLevelDefault, "F", "0");
            vetu_log_print_format(VetuLogLevelNone, "F", "1");
            std::string letters;
            for (size_t i = 1; i < writes.w.size(); i += 3) letters += writes.w[i];
            steps.push_back({set, vetu_log_get_level(), letters});
        }
        vetu_log_remove_handler(sink);
    });
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].read, VetuLogLevelInfo);
    EXPECT_EQ(steps[0].letters, "EWI01");
    EXPECT_EQ(steps[1].read, VetuLogLevelInfo); /* Default stores Info */
    EXPECT_EQ(steps[1].letters, "EWI01");
    EXPECT_EQ(steps[2].read, VetuLogLevelError);
    EXPECT_EQ(steps[2].letters, "E01");
    EXPECT_EQ(steps[3].read, VetuLogLevelNone);
    EXPECT_EQ(steps[3].letters, "01");
    EXPECT_EQ(steps[4].read, VetuLogLevelTrace);
    EXPECT_EQ(steps[4].letters, "EWIDT01");
    EXPECT_EQ(steps[5].letters, "EWID01");
}

TEST(Log, SinksNewestFirstWithoutDuplicates)
{
    struct Result {
        bool add_a1, add_a1_again, add_b, add_a2, remove_a1, remove_a1_again, remove_unknown;
        std::vector<std::string> order_all, order_after_remove, order_after_all_removed;
    } r {};
    static char ctx1[] = "1", ctx2[] = "2";
    fwtest::run_body([&] {
        VetuLogHandler a1 = {order_a, ctx1}, a2 = {order_a, ctx2}, b = {order_b, nullptr};
        r.add_a1 = vetu_log_add_handler(a1);
        r.add_a1_again = vetu_log_add_handler(a1);
        r.add_b = vetu_log_add_handler(b);
        r.add_a2 = vetu_log_add_handler(a2); /* same callback, other context: another sink */
        g_order.clear();
        vetu_log_puts("x");
        r.order_all = g_order;
        r.remove_a1 = vetu_log_remove_handler(a1);
        r.remove_a1_again = vetu_log_remove_handler(a1);
        g_order.clear();
        vetu_log_puts("y");
        r.order_after_remove = g_order;
        VetuLogHandler unknown = {order_b, ctx1};
        r.remove_unknown = vetu_log_remove_handler(unknown);
        vetu_log_remove_handler(a2);
        vetu_log_remove_handler(b);
        g_order.clear();
        vetu_log_puts("z");
        r.order_after_all_removed = g_order;
    });
    EXPECT_TRUE(r.add_a1);
    EXPECT_FALSE(r.add_a1_again);
    EXPECT_TRUE(r.add_b);
    EXPECT_TRUE(r.add_a2);
    /* called once per write each, newest first */
    EXPECT_EQ(r.order_all, (std::vector<std::string> {"A2", "B", "A1"}));
    EXPECT_TRUE(r.remove_a1);
    EXPECT_FALSE(r.remove_a1_again);
    EXPECT_EQ(r.order_after_remove, (std::vector<std::string> {"A2", "B"}));
    EXPECT_FALSE(r.remove_unknown);
    EXPECT_TRUE(r.order_after_all_removed.empty());
    /* the fixture's sink, the oldest, saw all three writes */
    EXPECT_NE(log().find("xyz"), std::string::npos) << log();
}

TEST(Log, RawOutput)
{
    Writes writes;
    fwtest::run_body([&] {
        VetuLogHandler sink = {record, &writes};
        vetu_log_add_handler(sink);
        vetu_log_putu32(0);
        vetu_log_putu32(7);
        vetu_log_putu32(10);
        vetu_log_putu32(4294967295u);
        vetu_log_puthex32(0);
        vetu_log_puthex32(0x10);
        vetu_log_puthex32(0xdeadbeef);
        vetu_log_puthex32(0xffffffff);
        vetu_log_puts("text\r\n");
        vetu_log_tx((const uint8_t *)"ab\0cd", 5);
        vetu_log_remove_handler(sink);
    });
    std::vector<std::string> expected = {"0",  "7",        "10",       "4294967295", "0",
                                         "10", "deadbeef", "ffffffff", "text\r\n",   std::string("ab\0cd", 5)};
    EXPECT_EQ(writes.w, expected);
}

TEST(Log, LevelNames)
{
    struct Result {
        std::vector<std::string> names;
        bool to_unknown;
        std::vector<int> parsed;
        std::vector<bool> rejected;
    } r {};
    fwtest::run_body([&] {
        for (int level = 0; level <= 6; level++) {
            const char *text = nullptr;
            r.names.push_back(vetu_log_level_to_string((VetuLogLevel)level, &text) ? text : "<none>");
        }
        const char *text = "unchanged";
        r.to_unknown = vetu_log_level_to_string((VetuLogLevel)7, &text);
        for (const char *name : {"default", "none", "error", "warn", "info", "debug", "trace"}) {
            VetuLogLevel level = (VetuLogLevel)99;
            r.parsed.push_back(vetu_log_level_from_string(name, &level) ? (int)level : -1);
        }
        for (const char *name : {"Debug", "DEBUG", "", "info ", "deb", "tracer"}) {
            VetuLogLevel level = VetuLogLevelTrace;
            bool ok = vetu_log_level_from_string(name, &level);
            r.rejected.push_back(!ok && level == VetuLogLevelTrace);
        }
    });
    EXPECT_EQ(r.names, (std::vector<std::string> {"default", "none", "error", "warn", "info", "debug", "trace"}));
    EXPECT_FALSE(r.to_unknown);
    EXPECT_EQ(r.parsed, (std::vector<int> {0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(r.rejected, (std::vector<bool>(6, true)));
}

/* Interrupt handlers and masked code take no lock: formatted lines are
 * dropped, raw bytes reach the sinks unless a thread holds the lock. */
namespace {
bool g_trigger_isr;
void trigger_sink(const uint8_t *data, size_t size, void *)
{
    if (std::string((const char *)data, size) == "trigger" && g_trigger_isr) {
        /* this thread is inside the log, holding its lock */
        fwtest::in_isr([] { vetu_log_puts("isr-while-held;"); });
    }
}

VetuThread *g_holder_thread;
bool g_holder_inside;
void sleeping_sink(const uint8_t *data, size_t size, void *)
{
    if (std::string((const char *)data, size) == "hold") {
        g_holder_inside = true;
        vetu_delay_ms(20);
        g_holder_inside = false;
    }
}
bool g_holder_done;
int32_t holder_body(void *)
{
    vetu_log_puts("hold");
    g_holder_done = true;
    return 0;
}
} // namespace

TEST(Log, InterruptAndMaskedContext)
{
    struct Result {
        bool masked_seen, holder_was_inside;
    } r {};
    fwtest::run_body([&] {
        fwtest::in_isr([] {
            vetu_log_print_format(VetuLogLevelError, "Isr", "formatted in isr");
            vetu_log_puts("isr-free;");
        });

        VetuLogHandler trigger = {trigger_sink, nullptr};
        vetu_log_add_handler(trigger);
        g_trigger_isr = true;
        vetu_log_puts("trigger");
        g_trigger_isr = false;
        vetu_log_remove_handler(trigger);

        __disable_irq();
        r.masked_seen = vetu_kernel_is_irq_or_masked();
        vetu_log_print_format(VetuLogLevelError, "Masked", "formatted while masked");
        vetu_log_puts("masked-free;");
        __enable_irq();

        /* another thread sleeps inside a sink, holding the lock */
        VetuLogHandler sleeper = {sleeping_sink, nullptr};
        vetu_log_add_handler(sleeper);
        g_holder_thread = vetu_thread_alloc_ex("Holder", 2048, holder_body, nullptr);
        vetu_thread_start(g_holder_thread);
        vetu_delay_ms(5);
        r.holder_was_inside = g_holder_inside;
        fwtest::in_isr([] { vetu_log_puts("isr-other-held;"); });
        __disable_irq();
        vetu_log_puts("masked-other-held;");
        __enable_irq();
        /* a thread waits for the lock instead */
        vetu_log_puts("thread-waited;");
        while (!g_holder_done) vetu_delay_ms(1);
        vetu_log_remove_handler(sleeper);
    });
    EXPECT_TRUE(r.masked_seen);
    EXPECT_TRUE(r.holder_was_inside);
    const std::string &l = log();
    EXPECT_EQ(l.find("formatted in isr"), std::string::npos) << l;
    EXPECT_EQ(l.find("[Isr]"), std::string::npos) << l;
    EXPECT_NE(l.find("isr-free;"), std::string::npos) << l;
    EXPECT_EQ(l.find("isr-while-held;"), std::string::npos) << l;
    EXPECT_EQ(l.find("formatted while masked"), std::string::npos) << l;
    EXPECT_NE(l.find("masked-free;"), std::string::npos) << l;
    EXPECT_EQ(l.find("isr-other-held;"), std::string::npos) << l;
    EXPECT_EQ(l.find("masked-other-held;"), std::string::npos) << l;
    EXPECT_NE(l.find("holdthread-waited;"), std::string::npos) << l;
}

/* Two threads logging at once, each line held up inside a slow sink: the
 * log holds its lock across a line's three writes. */
namespace {
void slow_sink(const uint8_t *, size_t, void *) { vetu_delay_tick(1); }
int g_writers_done;
int32_t writer_body(void *context)
{
    const char *tag = (const char *)context;
    for (int i = 0; i < 15; i++) {
        vetu_log_print_format(VetuLogLevelInfo, tag, "line %s %d", tag, i);
        /* room for the other thread to take the lock, so that each one
         * also arrives while the other is inside a line */
        vetu_delay_tick(1);
    }
    g_writers_done++;
    return 0;
}
} // namespace

TEST(Log, LinesOfTwoThreadsNeverInterleave)
{
    fwtest::run_body([] {
        VetuLogHandler slow = {slow_sink, nullptr};
        vetu_log_add_handler(slow);
        static char tag_a[] = "A", tag_b[] = "B";
        VetuThread *a = vetu_thread_alloc_ex("A", 2048, writer_body, tag_a);
        VetuThread *b = vetu_thread_alloc_ex("B", 2048, writer_body, tag_b);
        /* B pre-empts A as soon as A gives the lock back: a lock released
         * inside a line would let B's line in there */
        vetu_thread_set_priority(b, VetuThreadPriorityHigh);
        vetu_thread_start(a);
        vetu_thread_start(b);
        /* "Init" is also the reaper here: wait for the writers' own word */
        while (g_writers_done < 2) vetu_delay_ms(1);
        vetu_log_remove_handler(slow);
    });
    EXPECT_EQ(g_writers_done, 2);
    std::regex line(R"(^\d+ \x1b\[0;32m\[I\]\[([AB])\] \x1b\[0mline ([AB]) (\d+)$)");
    int next[2] = {0, 0};
    int switches = 0;
    char last = 0;
    const std::string &l = log();
    size_t start = 0;
    while (start < l.size()) {
        size_t end = l.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << l.substr(start);
        std::string one = l.substr(start, end - start);
        start = end + 2;
        /* other components' lines may come in between; every line that
         * carries a piece of the writers' must be one of theirs, whole */
        if (one.find("[A]") == std::string::npos && one.find("[B]") == std::string::npos &&
            one.find("line ") == std::string::npos)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(one, m, line)) << "mixed line: " << one;
        EXPECT_EQ(m[1], m[2]);
        int which = m[1] == "A" ? 0 : 1;
        EXPECT_EQ(std::stoi(m[3]), next[which]);
        next[which]++;
        char c = m[1].str()[0];
        if (last != 0 && c != last) switches++;
        last = c;
    }
    EXPECT_EQ(next[0], 15);
    EXPECT_EQ(next[1], 15);
    EXPECT_GT(switches, 10); /* the threads really took turns */
}

/* Until vetu_log_init there is no lock and no sink: output does nothing, and
 * a crash this early halts with its own message instead of failing again
 * inside the log. */
TEST(Log, BeforeInitOutputIsDiscardedAndACrashHalts)
{
    static bool initialized = true;
    static bool reached_crash;
    fwtest::boot([] {
        initialized = vetu_log_is_initialized();
        vetu_log_puts("early");
        vetu_log_putu32(1);
        vetu_log_print_format(VetuLogLevelError, "Early", "early %d", 1);
        reached_crash = true;
        vetu_crash("early stop");
    });
    fwtest::run_ms(100, [] { return fwtest::halted(); });
    EXPECT_FALSE(initialized);
    EXPECT_TRUE(reached_crash);
    ASSERT_TRUE(fwtest::halted());
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, "early stop");
}

/* Before the scheduler starts, a line takes the lock with one attempt and
 * is written at tick 0. */
TEST(Log, LinesBeforeTheSchedulerAreWritten)
{
    static bool initialized;
    fwtest::boot([] {
        vetu_hal_cortex_init_early();
        SysTick_Config(SystemCoreClock / 1000u);
        vetu_init();
        initialized = vetu_log_is_initialized();
        fwtest::capture_log();
        vetu_log_print_format(VetuLogLevelInfo, "Early", "before the scheduler %d", 1);
        VETU_LOG_D("Early", "dropped at level Info");
        vetu_log_puts("raw;");
        vetu_run();
    });
    fwtest::run_ms(10);
    EXPECT_TRUE(initialized);
    EXPECT_EQ(log(), "0 \033[0;32m[I][Early] \033[0mbefore the scheduler 1\r\nraw;");
}

TEST(Log, LevelAboveTraceIsACheckFailure)
{
    static bool returned;
    fwtest::boot_core([] {
        vetu_log_set_level((VetuLogLevel)7);
        returned = true;
    });
    fwtest::run_ms(1000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted());
    EXPECT_FALSE(returned);
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, "vetu_check failed");
}

TEST(Log, SinkWithoutCallbackIsACheckFailure)
{
    static bool returned;
    fwtest::boot_core([] {
        VetuLogHandler none = {nullptr, nullptr};
        vetu_log_add_handler(none);
        returned = true;
    });
    fwtest::run_ms(1000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted());
    EXPECT_FALSE(returned);
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, "vetu_check failed");
}
