/* The crash path: the report byte for byte in each context, the codes and
 * their texts, and crashes where the report cannot be printed. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/log.h"
#include "core/memmgr_heap.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "task.h"
#include "vchip.h"
#include "vetu.h"
#include "vetu_hal_cpu.h"
#include "vetu_hal_misc.h"

using fwtest::log;

namespace {

const char kHead[] = "\r\n\033[0;31m[CRASH]";
const char kHalt[] = "\r\nSystem halted. Connect debugger for more info\r\n\033[0m\r\n";

std::string hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "%x", (unsigned)v);
    return b;
}

/* What the firmware knew just before it crashed. */
struct Facts {
    uint32_t stack;
    uint32_t heap_total, heap_free, heap_min;
    const char *isr_name;
    bool ready;
};
Facts g_facts;

void note_heap()
{
    g_facts.heap_total = (uint32_t)xPortGetTotalHeapSize();
    g_facts.heap_free = (uint32_t)xPortGetFreeHeapSize();
    g_facts.heap_min = (uint32_t)xPortGetMinimumEverFreeHeapSize();
}

/* The report from its context piece on, as the routine must write it. */
std::string expected_report(const std::string &context, const std::string &message, bool with_stack)
{
    std::string s = kHead + context + message;
    for (int n = 0; n < 12; n++) s += "\r\n\tr" + std::to_string(n) + " : " + hex(__vetu_check_registers[n]);
    s += "\r\n\tlr : " + hex(__vetu_check_registers[12]);
    if (with_stack) s += "\r\n\tstack watermark: " + std::to_string(g_facts.stack);
    s += "\r\n\t     heap total: " + std::to_string(g_facts.heap_total);
    s += "\r\n\t      heap free: " + std::to_string(g_facts.heap_free);
    s += "\r\n\t heap watermark: " + std::to_string(g_facts.heap_min);
    s += "\r\n\n";
    s += kHalt;
    return s;
}

/* The log from the report's head on. */
std::string report_in_log()
{
    size_t at = log().find(kHead);
    return at == std::string::npos ? std::string() : log().substr(at);
}

void expect_simulated_registers()
{
    /* The virtual core has no general registers to record. */
    for (int n = 0; n < 12; n++) EXPECT_EQ(__vetu_check_registers[n], 0u) << "r" << n;
    EXPECT_NE(__vetu_check_registers[12], 0u) << "lr is the crash site";
}

bool g_go = true;

int32_t wifi_srv(void *)
{
    g_facts.stack = vetu_thread_get_stack_space(vetu_thread_get_current_id());
    note_heap();
    vetu_check(!g_go);
    return 0;
}

} // namespace

TEST(Crash, CheckFailureInNamedThreadPrintsFullReport)
{
    fwtest::boot_core([] {
        VetuThread *t = vetu_thread_alloc_ex("WifiSrv", 2048, wifi_srv, nullptr);
        vetu_thread_start(t);
    });
    fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_STREQ(__vetu_check_message, "vetu_check failed");
    expect_simulated_registers();
    /* lr is the return address into the crashing function. */
    uint32_t site = (uint32_t)(uintptr_t)&wifi_srv;
    EXPECT_GT(__vetu_check_registers[12], site);
    EXPECT_LT(__vetu_check_registers[12], site + 512);
    EXPECT_GT(g_facts.stack, 0u);
    EXPECT_GT(g_facts.heap_total, 0u);
    EXPECT_EQ(report_in_log(), expected_report("[WifiSrv] ", "vetu_check failed", true));
}

TEST(Crash, CrashInInterruptHandlerNamesTheInterruptAndHasNoStackLine)
{
    fwtest::boot_core([] {
        g_facts.isr_name = vetu_hal_interrupt_get_name(16 + fwtest::kTestIrqLine);
        note_heap();
        fwtest::in_isr([] { vetu_crash("Bad interrupt"); });
    });
    fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_STREQ(__vetu_check_message, "Bad interrupt");
    std::string name = g_facts.isr_name ? g_facts.isr_name : std::to_string(16 + fwtest::kTestIrqLine);
    EXPECT_EQ(report_in_log(), expected_report("[ISR " + name + "] ", "Bad interrupt", false));
    EXPECT_EQ(log().find("stack watermark"), std::string::npos);
}

TEST(Crash, CrashBeforeAnyTaskIsMain)
{
    fwtest::boot([] {
        vetu_hal_cortex_init_early();
        vetu_init();
        fwtest::capture_log();
        g_facts.stack = 0;
        note_heap();
        vetu_crash("Early failure");
    });
    vchip::Stop stop = fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted()) << vchip::stop_name(stop) << log();
    EXPECT_STREQ(__vetu_check_message, "Early failure");
    EXPECT_EQ(report_in_log(), expected_report("[main] ", "Early failure", true));
}

/* Before vetu_init there is neither a log lock nor a bound heap: the
 * routine must not fail on them and crash again. */
TEST(Crash, CrashBeforeVetuInitHaltsWithItsOwnMessage)
{
    fwtest::boot([] { vetu_crash("Too early"); });
    fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted());
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, "Too early");
    EXPECT_FALSE(memmgr_heap_is_initialized());
}

/* A crash inside a sink runs with the log lock held by the crashing thread:
 * every piece of the report is dropped, and the routine still halts. */
TEST(Crash, CrashInsideLogSinkPrintsNothingAndHalts)
{
    fwtest::boot_core([] {
        VetuLogHandler h = {[](const uint8_t *data, size_t size, void *) {
                                if (std::string((const char *)data, size).find("explode") != std::string::npos)
                                    vetu_crash("Sink failure");
                            },
                            nullptr};
        vetu_log_add_handler(h);
        vetu_log_print_format(VetuLogLevelInfo, "Test", "explode");
    });
    fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_STREQ(__vetu_check_message, "Sink failure");
    EXPECT_EQ(log().find("[CRASH]"), std::string::npos) << log();
    EXPECT_EQ(log().find("System halted"), std::string::npos) << log();
}

/* A sink that fails a check while the report goes out crashes inside the
 * crash path: the report ends where it got to, the first crash's message
 * and registers stand (not the code or the site of the second), and the
 * core halts. */
TEST(Crash, CrashWhileTheReportIsPrintedKeepsTheFirstCrash)
{
    static uint32_t registers_seen[13];
    static const char *message_seen;
    static int sink_failures;
    fwtest::boot_core([] {
        VetuLogHandler h = {[](const uint8_t *data, size_t size, void *) {
                                if (std::string((const char *)data, size).find("stack watermark") == std::string::npos)
                                    return;
                                memcpy(registers_seen, __vetu_check_registers, sizeof registers_seen);
                                message_seen = __vetu_check_message;
                                sink_failures++;
                                vetu_check(false);
                            },
                            nullptr};
        vetu_log_add_handler(h);
        vetu_crash("First failure");
    });
    fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_EQ(sink_failures, 1);
    ASSERT_EQ(__vetu_check_message, message_seen) << "the second crash replaced the message";
    EXPECT_STREQ(__vetu_check_message, "First failure");
    EXPECT_EQ(memcmp(__vetu_check_registers, registers_seen, sizeof registers_seen), 0)
        << "the second crash replaced the registers";
    EXPECT_NE(__vetu_check_registers[12], 0u);

    /* One report, with the first message and registers, cut at the piece
     * the sink failed on (which the capture sink may or may not have taken
     * before it); nothing of the second crash, no halt line. */
    std::string report = report_in_log();
    const std::string cut = "\r\n\tstack watermark: ";
    if (report.size() >= cut.size() && report.compare(report.size() - cut.size(), cut.size(), cut) == 0)
        report.resize(report.size() - cut.size());
    std::string expected = std::string(kHead) + "[Init] First failure";
    for (int n = 0; n < 12; n++) expected += "\r\n\tr" + std::to_string(n) + " : " + hex(registers_seen[n]);
    expected += "\r\n\tlr : " + hex(registers_seen[12]);
    EXPECT_EQ(report, expected);
}

TEST(Crash, DebuggerAttachedStillHaltsAfterTheReport)
{
    fwtest::boot_core([] { vetu_crash("With debugger"); });
    vchip::set_debugger_attached(true);
    fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_NE(log().find(std::string(kHead) + "[Init] With debugger"), std::string::npos) << log();
    EXPECT_NE(log().find(kHalt), std::string::npos) << log();
}

TEST(Crash, KernelAssertionIsFreeRtosAssert)
{
    fwtest::boot_core([] { vAssertCalled(__FILE__, __LINE__); });
    fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_STREQ(__vetu_check_message, "FreeRTOS Assert");
    EXPECT_NE(log().find(std::string(kHead) + "[Init] FreeRTOS Assert"), std::string::npos) << log();
}

/* ---- the message word ---- */

struct Code {
    const char *name;
    void (*crash)();
    const char *text;
};

class CrashMessage : public ::testing::TestWithParam<Code> { };

TEST_P(CrashMessage, CodeBecomesItsText)
{
    static void (*crash)();
    crash = GetParam().crash;
    fwtest::boot_core([] { crash(); });
    fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_STREQ(__vetu_check_message, GetParam().text);
    EXPECT_NE(log().find(std::string(kHead) + "[Init] " + GetParam().text + "\r\n\tr0 : 0\r\n"), std::string::npos)
        << log();
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashMessage,
                         ::testing::Values(Code {"Zero", [] { vetu_crash(0); }, "Fatal Error"},
                                           Code {"Assert", [] { vetu_assert(1 + 1 == 3); }, "vetu_assert failed"},
                                           Code {"Check", [] { vetu_check(false); }, "vetu_check failed"},
                                           Code {"Text", [] { vetu_crash("Own words"); }, "Own words"}),
                         [](const ::testing::TestParamInfo<Code> &info) { return std::string(info.param.name); });
