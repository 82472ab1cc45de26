/* The interrupt registry, its cycle accounting, the exception set-up, the
 * fault reports and the exception names. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/check.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "vetu_hal_interrupt.h"

using fwtest::log;

namespace {

/* Spins on the cycle counter inside a handler: virtual time, so exact. */
void burn(uint32_t cycles)
{
    // Unsigned subtraction keeps the elapsed count right when the counter wraps: a start of
    // 0xFFFFFFF0 and a reading of 0x10 give 0x20.
    uint32_t start = DWT->CYCCNT;
    while (DWT->CYCCNT - start < cycles) { }
}

bool line_enabled(int line) { return NVIC_GetEnableIRQ((IRQn_Type)line) != 0; }
bool line_pending(int line) { return NVIC_GetPendingIRQ((IRQn_Type)line) != 0; }
// The raw byte, not the level: the level sits above two low bits, so level 7 reads back as 28.
uint8_t line_prio_byte(int line) { return NVIC->IP[line]; }

/* The crash report's head for a crash in `context` with `message`. */
std::string crash_head(const std::string &context, const std::string &message)
{
    // The context is "Init" for a crash in the boot thread and "ISR " plus the exception's name
    // for one in a handler. The colour is not reset at the end, so a search for this head says
    // nothing about what follows it.
    return "\r\n\033[0;31m[CRASH][" + context + "] " + message + "\r\n";
}

} // namespace

// The body records registers while the firmware runs, and the expectations are checked after it
// returns. The lambda captures nothing, so whatever it shares with the checks is static.
TEST(BoardInterrupt, InitProgramsExceptionPrioritiesInTheCurrentGrouping)
{
    struct Case {
        uint32_t grouping;
        uint8_t pendsv_byte; /* 15 encoded with sub-priority 0, shifted by 2 */
    };
    /* Grouping 0 keeps all six bits for pre-emption; 2 leaves five (one
     * sub-priority bit); 4 leaves three, so 15 keeps only its low bits. */
    static const Case cases[] = {{0, 15 << 2}, {2, (15 << 1) << 2}, {4, (7 << 3) << 2}};
    static uint8_t svcall[3], pendsv[3];
    static uint32_t shcsr_before, shcsr_after;

    fwtest::run_body(
        [] {
            // Read before the first init, so that the enable bits found later can be put down to
            // init and not to an earlier step.
            shcsr_before = SCB->SHCSR;
            for (int i = 0; i < 3; i++) {
                // Both bytes start at values that no row expects, so a pass means init wrote them
                // in this round and did not just find the result of the previous grouping.
                SCB->SHPR[7] = 0xFC;  /* SVCall */
                SCB->SHPR[10] = 0x00; /* PendSV */
                NVIC_SetPriorityGrouping(cases[i].grouping);
                vetu_hal_interrupt_init();
                svcall[i] = SCB->SHPR[7];
                pendsv[i] = SCB->SHPR[10];
            }
            // The grouping is global state, so it goes back to 0 once the last row has run.
            NVIC_SetPriorityGrouping(0);
            shcsr_after = SCB->SHCSR;
        },
        1000);

    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(svcall[i], 0) << "grouping " << cases[i].grouping;
        // The expected bytes are 0x3C, 0x78 and 0xE0. In the last, 15 is cut to its low three
        // bits, 7, then shifted by 3 for the sub-priority and by 2 for the unused bits: 7 * 32 =
        // 224.
        EXPECT_EQ(pendsv[i], cases[i].pendsv_byte) << "grouping " << cases[i].grouping;
    }
    // The SHCSR enable bits for the usage, bus and memory management faults. While one of them is
    // clear, that fault escalates to HardFault and its own handler is not reached.
    const uint32_t faults = (1u << 18) | (1u << 17) | (1u << 16);
    EXPECT_EQ(shcsr_before & faults, 0u);
    EXPECT_EQ(shcsr_after & faults, faults);
    EXPECT_NE(log().find("\033[0;32m[I][VetuHalInterrupt] \033[0mInit OK\r\n"), std::string::npos) << log();
}

// Each row runs a full cycle of stale request, install, late request and removal, with the line's
// state sampled after the install and after the removal. The removal also frees the slot for a
// later row.
TEST(BoardInterrupt, InstallSetsLevelClearsPendingAndEnablesTheLine)
{
    struct Case {
        VetuHalInterruptId id;
        VetuHalInterruptPriority priority;
        int line;
        // The level before it is shifted into the priority byte. A smaller number is more urgent,
        // so KamiSama at 4 can pre-empt Highest at 7.
        uint32_t level;
    };
    // Timer0 has two rows, which works because the first one removes its handler at the end. A
    // second install on an occupied slot fails a check.
    static const Case cases[] = {
        {VetuHalInterruptIdTimer0, VetuHalInterruptPriorityHighest, 2, 7},
        {VetuHalInterruptIdTimer0, VetuHalInterruptPriorityKamiSama, 2, 4},
        {VetuHalInterruptIdTimer1, VetuHalInterruptPriorityLowest, 3, 13},
        {VetuHalInterruptIdTimer2, VetuHalInterruptPriorityLow, 4, 11},
        {VetuHalInterruptIdTimer3, VetuHalInterruptPriorityHigh, 5, 9},
        {VetuHalInterruptIdQEI, VetuHalInterruptPriorityNormal, 49, 10},
    };
    // A constant expression, so it can size the static array and be read in the lambda without a
    // capture.
    constexpr int n = sizeof(cases) / sizeof(cases[0]);
    struct Seen {
        uint8_t prio;
        bool enabled, pending, removed_enabled, removed_pending;
        int calls_after_install, calls_after_removal;
    };
    static Seen seen[n];
    static int calls;

    fwtest::run_body(
        [] {
            for (int i = 0; i < n; i++) {
                const Case &c = cases[i];
                // Cleared for each row, so a call counted in an earlier row cannot be mistaken for
                // one in this row.
                calls = 0;
                /* A request left over from before the driver came must not
             * reach the new handler. */
                NVIC_SetPendingIRQ((IRQn_Type)c.line);
                // The old request has to be cleared before the line is enabled. In the other order
                // the handler would run during the install and the count sampled below would be 1.
                vetu_hal_interrupt_set_isr_ex(
                    c.id, c.priority, [](void *) { calls++; }, (void *)&cases[i]);
                seen[i].prio = line_prio_byte(c.line);
                seen[i].enabled = line_enabled(c.line);
                seen[i].pending = line_pending(c.line);
                seen[i].calls_after_install = calls;

                /* A request that arrives while the handler is being removed
             * is dropped with it. */
                __disable_irq();
                // With interrupts masked, the request stays pending on a line that is still
                // enabled, so the removal meets a request that no handler has taken.
                NVIC_SetPendingIRQ((IRQn_Type)c.line);
                vetu_hal_interrupt_set_isr_ex(c.id, c.priority, nullptr, nullptr);
                // If the line were still enabled and pending, the interrupt would be taken here
                // with an empty slot, which ends in a check failure as in the InterruptOnEmptySlot
                // case.
                __enable_irq();
                seen[i].removed_enabled = line_enabled(c.line);
                seen[i].removed_pending = line_pending(c.line);
                seen[i].calls_after_removal = calls;
            }
        },
        1000);

    for (int i = 0; i < n; i++) {
        SCOPED_TRACE("line " + std::to_string(cases[i].line));
        // Level 7 is expected as 28 and level 13 as 52.
        EXPECT_EQ(seen[i].prio, cases[i].level << 2);
        EXPECT_TRUE(seen[i].enabled);
        EXPECT_FALSE(seen[i].pending);
        EXPECT_EQ(seen[i].calls_after_install, 0);
        EXPECT_FALSE(seen[i].removed_enabled);
        EXPECT_FALSE(seen[i].removed_pending);
        EXPECT_EQ(seen[i].calls_after_removal, 0);
    }
}

// Measures the handler time total on both sides of a single interrupt with a known cost, then
// replaces the handler and checks that the new one is the one called.
TEST(BoardInterrupt, DispatchCallsTheHandlerWithItsContextAndCountsItsCycles)
{
    static int calls;
    static void *context_seen;
    static int token;
    static uint32_t before, after, before_reinstall_calls;
    static bool reinstall_ok;

    fwtest::run_body(
        [] {
            /* Keep the tick out of the window: it is counted too. */
            __set_BASEPRI(15 << 2);
            // The mask set above holds back level 15 and anything less urgent. QEI gets the
            // default level 10, byte 40 against a mask of 60, so it is still taken.
            vetu_hal_interrupt_set_isr(
                VetuHalInterruptIdQEI,
                [](void *ctx) {
                    calls++;
                    context_seen = ctx;
                    burn(5000);
                },
                &token);
            before = vetu_hal_interrupt_get_time_in_isr_total();
            NVIC_SetPendingIRQ((IRQn_Type)49); /* taken at this store */
            after = vetu_hal_interrupt_get_time_in_isr_total();

            /* Removal then installation again is allowed. */
            vetu_hal_interrupt_set_isr(VetuHalInterruptIdQEI, nullptr, nullptr);
            // Sampled after the removal, so it also shows that removing a handler does not call
            // it.
            before_reinstall_calls = calls;
            vetu_hal_interrupt_set_isr(
                VetuHalInterruptIdQEI, [](void *) { calls += 10; }, nullptr);
            NVIC_SetPendingIRQ((IRQn_Type)49);
            // The step of 10 tells the two handlers apart: the new one takes the count from 1 to
            // 11, while the old one would take it to 2.
            reinstall_ok = calls == (int)before_reinstall_calls + 10;
            __set_BASEPRI(0);
        },
        1000);

    EXPECT_EQ(before_reinstall_calls, 1u);
    EXPECT_EQ(context_seen, &token);
    EXPECT_GE(after - before, 5000u);
    // The 200 cycles above the burn leave room for the dispatch itself. The subtraction is
    // unsigned, so a total that went backwards would also fail here as a huge number.
    EXPECT_LT(after - before, 5000u + 200u);
    EXPECT_TRUE(reinstall_ok);
}

// One handler interrupts another, and the total must grow by the time spent in handlers, not by
// the sum of both handlers' full durations.
TEST(BoardInterrupt, NestedHandlersAreCountedOnce)
{
    static uint32_t before, after;
    static std::vector<std::string> order;

    fwtest::run_body(
        [] {
            __set_BASEPRI(15 << 2);
            /* Timer1 at level 4 pre-empts Timer0 at level 10. */
            vetu_hal_interrupt_set_isr_ex(
                VetuHalInterruptIdTimer1, VetuHalInterruptPriorityKamiSama,
                [](void *) {
                    order.push_back("inner");
                    burn(5000);
                },
                nullptr);
            vetu_hal_interrupt_set_isr(
                VetuHalInterruptIdTimer0,
                [](void *) {
                    order.push_back("outer in");
                    burn(1000);
                    NVIC_SetPendingIRQ((IRQn_Type)3);
                    burn(1000);
                    order.push_back("outer out");
                },
                nullptr);
            before = vetu_hal_interrupt_get_time_in_isr_total();
            NVIC_SetPendingIRQ((IRQn_Type)2);
            after = vetu_hal_interrupt_get_time_in_isr_total();
            __set_BASEPRI(0);
        },
        1000);

    // The order gives the cycle check its meaning: had the inner handler run after the outer one,
    // a total of 7000 would say nothing about nesting.
    EXPECT_EQ(order, (std::vector<std::string> {"outer in", "inner", "outer out"}));
    /* 7000 cycles passed in handlers; counting the inner one again in the
     * outer one would give 12000. */
    EXPECT_GE(after - before, 7000u);
    // Two dispatches fall in the window, so the allowance is twice that of the single handler
    // test.
    EXPECT_LT(after - before, 7000u + 400u);
}

// The tick has no handler installed through the registry here, yet its time must show up in the
// same total. Unlike the tests above, this one leaves the tick unmasked.
TEST(BoardInterrupt, SystemTickIsCounted)
{
    static uint32_t before, after;
    fwtest::run_body(
        [] {
            before = vetu_hal_interrupt_get_time_in_isr_total();
            /* Nothing but the tick runs in handlers while "Init" sleeps. */
            vetu_delay_tick(10);
            after = vetu_hal_interrupt_get_time_in_isr_total();
        },
        1000);
    /* Ten ticks, each a few dozen cycles at least. */
    EXPECT_GE(after - before, 10u * 20u);
    // Room for 20000 cycles a tick on average, 200000 in all.
    EXPECT_LT(after - before, 10u * 20000u);
}

// Raises each listed line with no handler installed, and the debug monitor, and expects every one
// to be taken and to return without stopping the firmware.
TEST(BoardInterrupt, UnusedLinesAndDebugMonitorReturn)
{
    static const int unused[] = {6,  7,  8,  9,  11, 13, 14, 15, 16, 17, 20, 22, 23, 24, 25, 26, 27, 28, 29,
                                 34, 35, 36, 37, 41, 42, 44, 46, 48, 60, 61, 62, 64, 66, 68, 69, 71, 72, 73};
    static int served;
    static bool debugmon_served;
    static bool done;
    fwtest::boot([] {
        for (int line : unused) {
            NVIC_EnableIRQ((IRQn_Type)line);
            // The line is already enabled, so the interrupt is taken at this store. Afterwards not
            // pending means it was taken, and not active means its handler returned.
            NVIC_SetPendingIRQ((IRQn_Type)line);
            /* A line without a handler would have stopped the simulator. */
            if (!line_pending(line) && !NVIC_GetActive((IRQn_Type)line)) served++;
            // Leaves the line disabled again before moving to the next one.
            NVIC_DisableIRQ((IRQn_Type)line);
        }
        // The debug monitor is a system exception without an NVIC line, so it is raised through
        // the simulator and not through the NVIC calls used above.
        vchip::set_pending(vchip::kExcDebugMon);
        __DSB(); /* an instrumented point: the exception is taken here */
        debugmon_served = !vchip::is_pending(vchip::kExcDebugMon) && !vchip::is_active(vchip::kExcDebugMon);
        done = true;
    });
    fwtest::run_ms(100, [] { return done; });
    // Stops the test if the body did not reach its end, since the served count would then be
    // partial.
    ASSERT_TRUE(done);
    EXPECT_EQ(served, (int)(sizeof(unused) / sizeof(unused[0])));
    EXPECT_TRUE(debugmon_served);
}

// Collects the name of every possible 8-bit exception number, compares a chosen set that includes
// gaps between names, then checks the total.
TEST(BoardInterrupt, ExceptionNames)
{
    static const char *names[256];
    static bool done;
    fwtest::boot([] {
        for (int i = 0; i < 256; i++) names[i] = vetu_hal_interrupt_get_name((uint8_t)i);
        done = true;
    });
    fwtest::run_ms(100, [] { return done; });
    ASSERT_TRUE(done);

    struct Case {
        int number;
        const char *name;
    };
    static const Case cases[] = {
        {0, nullptr},        {1, nullptr},        {2, "NMI"},    {3, "HardFault"}, {4, "MemMgmt"},   {5, "BusFault"},
        {6, "UsageFault"},   {7, nullptr},        {10, nullptr}, {11, "SVC"},      {12, "DebugMon"}, {13, nullptr},
        {14, "PendSV"},      {15, "SysTick"},     {16, nullptr}, {17, nullptr},    {18, "TIMER0"},   {21, "TIMER3"},
        {25, nullptr},       {26, "UDMA1"},       {46, nullptr}, {47, "GPDMA"},    {48, nullptr},    {49, "UDMA0"},
        {51, "HIF0"},        {52, "HIF1"},        {56, nullptr}, {59, nullptr},    {61, nullptr},    {65, "QEI"},
        {68, "EGPIO_PIN_0"}, {75, "EGPIO_PIN_7"}, {76, "QSPI"},  {80, "I2S0"},     {81, nullptr},    {84, nullptr},
        {85, "PLL_CLOCK"},   {86, nullptr},       {89, nullptr}, {90, "TASS_P2P"}, {91, nullptr},    {255, nullptr},
    };
    for (const Case &c : cases) {
        if (c.name) {
            EXPECT_STREQ(names[c.number], c.name) << c.number;
        } else {
            // The message is built on failure alone, when the name is not null, so a null pointer
            // is not streamed.
            EXPECT_EQ(names[c.number], nullptr) << c.number << ": " << names[c.number];
        }
    }

    int named = 0;
    for (int i = 0; i < 256; i++) {
        if (names[i]) named++;
    }
    // Covers numbers that have no row above: one extra name anywhere would give 69, one lost name
    // 67.
    EXPECT_EQ(named, 68);
}

/* ---- check failures: each ends the boot, one per process ---- */

struct RegistryMisuse {
    // Becomes the suffix of the test's name, so it must be unique in the suite and made of
    // characters googletest accepts.
    const char *name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*misuse)();
    const char *context; /* where the report says the crash happened */
};

// Googletest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const RegistryMisuse &c, std::ostream *os) { *os << c.name; }

class BoardInterruptMisuse : public ::testing::TestWithParam<RegistryMisuse> { };

TEST_P(BoardInterruptMisuse, StopsWithCheckFailure)
{
    static void (*misuse)();
    // Assigned apart from the declaration, because a static's initializer runs once per process
    // and would keep the first parameter if several cases ran in one.
    misuse = GetParam().misuse;
    fwtest::boot_core([] { misuse(); });
    // A fatal failure inside the helper returns from the helper alone. The macro ends this test
    // too, so the log is not searched after a crash that did not come as expected.
    ASSERT_NO_FATAL_FAILURE(fwtest::expect_crash("vetu_check failed", 1000, fwtest::CrashReport::NotChecked));
    EXPECT_NE(log().find(crash_head(GetParam().context, "vetu_check failed")), std::string::npos) << log();
}

// Must be a real function: a null handler means removal, so it would not exercise the install
// checks.
void noop_isr(void *) { }

INSTANTIATE_TEST_SUITE_P(
    Registry, BoardInterruptMisuse,
    ::testing::Values(RegistryMisuse {"IndexAboveFour",
                                      [] { vetu_hal_interrupt_set_isr((VetuHalInterruptId)5, noop_isr, nullptr); },
                                      "Init"},
                      RegistryMisuse {"PriorityFour",
                                      [] {
                                          // The cast gets a value through that the enum type would
                                          // otherwise refuse; the check at run time has to reject
                                          // it.
                                          vetu_hal_interrupt_set_isr_ex(VetuHalInterruptIdTimer0,
                                                                        (VetuHalInterruptPriority)4, noop_isr, nullptr);
                                      },
                                      "Init"},
                      RegistryMisuse {"PriorityFive",
                                      [] {
                                          vetu_hal_interrupt_set_isr_ex(VetuHalInterruptIdTimer0,
                                                                        (VetuHalInterruptPriority)5, noop_isr, nullptr);
                                      },
                                      "Init"},
                      RegistryMisuse {"PriorityBelowLowest",
                                      [] {
                                          vetu_hal_interrupt_set_isr_ex(VetuHalInterruptIdTimer0,
                                                                        (VetuHalInterruptPriority)-4, noop_isr,
                                                                        nullptr);
                                      },
                                      "Init"},
                      RegistryMisuse {"SecondInstallWithoutRemoval",
                                      [] {
                                          vetu_hal_interrupt_set_isr(VetuHalInterruptIdQEI, noop_isr, nullptr);
                                          // The first call is valid and fills the slot; it is this
                                          // one that must fail, since a handler has to be removed
                                          // before another is installed.
                                          vetu_hal_interrupt_set_isr(VetuHalInterruptIdQEI, noop_isr, nullptr);
                                      },
                                      "Init"},
                      RegistryMisuse {"InterruptOnEmptySlot",
                                      [] {
                                          NVIC_EnableIRQ((IRQn_Type)4);
                                          NVIC_SetPendingIRQ((IRQn_Type)4);
                                      },
                                      "ISR TIMER2"}),
    [](const ::testing::TestParamInfo<RegistryMisuse> &info) { return std::string(info.param.name); });

/* ---- fault reports: injected fault state, then the exception ---- */

struct FaultCase {
    const char *name;
    int exception;
    // In the rows below, the first word carries the cause bits, the third the address for memory
    // management faults and the fourth the address for bus faults.
    vchip::FaultState state;
    // Empty for exceptions that go straight to the crash report: NMI, HardFault and memory
    // management faults.
    const char *report;  /* printed before the crash report */
    const char *context; /* the exception's name in the crash report */
    const char *message;
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class BoardInterruptFault : public ::testing::TestWithParam<FaultCase> { };

TEST_P(BoardInterruptFault, ReportsExactlyThenCrashes)
{
    static FaultCase c;
    // Copied to a static because the boot lambda captures nothing, and assigned on its own line so
    // that each parameter takes effect.
    c = GetParam();
    fwtest::boot_core([] {
        vetu_hal_interrupt_init();
        // The fault state goes in before the exception is raised, as the handler reads it and may
        // run as soon as the exception is pending. Init comes before both to enable the
        // configurable faults.
        vchip::set_fault_state(c.state);
        vchip::set_pending(c.exception);
    });
    ASSERT_NO_FATAL_FAILURE(fwtest::expect_crash(c.message, 1000, fwtest::CrashReport::NotChecked));

    /* The report and the crash report's head, back to back, byte for byte. */
    std::string expected = std::string(c.report) + crash_head(std::string("ISR ") + c.context, c.message);
    // Searching for one joined string also proves that nothing is printed between the fault report
    // and the crash head.
    EXPECT_NE(log().find(expected), std::string::npos) << log();
    /* Faults without a report of their own print none. */
    if (c.report[0] == '\0') {
        // The space in "Bus fault" matters: the crash report spells the exception's name
        // "BusFault", so it cannot match here.
        EXPECT_EQ(log().find("\033[0;31mBus fault"), std::string::npos) << log();
        EXPECT_EQ(log().find("\033[0;31mUsage fault"), std::string::npos) << log();
    }
}

// Turns a bit number of the fault status word into a mask, for n from 0 to 31. Bits 0 to 7 belong
// to memory management faults, 8 to 15 to bus faults and those from 16 up to usage faults.
constexpr uint32_t bit(int n) { return 1u << n; }

// Bits 7 and 15 say that the fault address is valid. With bit 7 set, the address picks the
// message: 0x000FFFFF is reported as a NULL dereference, 0x00100000 as an MPU fault, and the
// stacking bit 4 is then not consulted. With bit 15 clear, the bus address 0x1234 is left out of
// the report. Causes are listed from the highest bit down, and the stack overflow hint follows a
// usage fault even when division is its sole cause.
INSTANTIATE_TEST_SUITE_P(
    Faults, BoardInterruptFault,
    ::testing::Values(FaultCase {"Nmi", vchip::kExcNmi, {0, 0, 0, 0}, "", "NMI", "NMIHandler"},
                      FaultCase {
                          "HardFault", vchip::kExcHardFault, {0, 0x40000000, 0, 0}, "", "HardFault", "HardFault"},
                      FaultCase {"MemManageJustBelowOneMiB",
                                 vchip::kExcMemManage,
                                 {bit(7) | bit(1), 0, 0x000FFFFF, 0},
                                 "",
                                 "MemMgmt",
                                 "NULL pointer dereference"},
                      FaultCase {"MemManageAtOneMiB",
                                 vchip::kExcMemManage,
                                 {bit(7) | bit(1), 0, 0x00100000, 0},
                                 "",
                                 "MemMgmt",
                                 "MPU fault, possibly stack overflow"},
                      FaultCase {"MemManageValidAddressBeatsStacking",
                                 vchip::kExcMemManage,
                                 {bit(7) | bit(4), 0, 0x20000000, 0},
                                 "",
                                 "MemMgmt",
                                 "MPU fault, possibly stack overflow"},
                      FaultCase {"MemManageStacking",
                                 vchip::kExcMemManage,
                                 {bit(4), 0, 0, 0},
                                 "",
                                 "MemMgmt",
                                 "MemManage fault, possibly stack overflow"},
                      FaultCase {"MemManageOther", vchip::kExcMemManage, {bit(0), 0, 0, 0}, "", "MemMgmt", "MemManage"},
                      FaultCase {"BusFaultEveryCauseAtNull",
                                 vchip::kExcBusFault,
                                 {bit(15) | bit(13) | bit(12) | bit(11) | bit(10) | bit(9) | bit(8), 0, 0, 0},
                                 "\r\n\033[0;31mBus fault:\r\n"
                                 " - lazy stacking for exception entry\r\n"
                                 " - stacking for exception entry\r\n"
                                 " - unstacking for exception return\r\n"
                                 " - imprecise data access\r\n"
                                 " - precise data access\r\n"
                                 " - instruction\r\n"
                                 " -- at 0x0\r\n"
                                 " -- NULL pointer dereference"
                                 "\033[0m\r\n",
                                 "BusFault",
                                 "BusFault"},
                      FaultCase {"BusFaultPreciseWithAddress",
                                 vchip::kExcBusFault,
                                 {bit(15) | bit(9), 0, 0, 0x2000ABC0},
                                 "\r\n\033[0;31mBus fault:\r\n"
                                 " - precise data access\r\n"
                                 " -- at 0x2000abc0\r\n"
                                 "\033[0m\r\n",
                                 "BusFault",
                                 "BusFault"},
                      FaultCase {"BusFaultAddressNotValid",
                                 vchip::kExcBusFault,
                                 {bit(10), 0, 0, 0x1234},
                                 "\r\n\033[0;31mBus fault:\r\n"
                                 " - imprecise data access\r\n"
                                 "\033[0m\r\n",
                                 "BusFault",
                                 "BusFault"},
                      FaultCase {"UsageFaultEveryCause",
                                 vchip::kExcUsageFault,
                                 {bit(25) | bit(24) | bit(19) | bit(18) | bit(17) | bit(16), 0, 0, 0},
                                 "\r\n\033[0;31mUsage fault\r\n"
                                 " - division by zero\r\n"
                                 " - unaligned access\r\n"
                                 " - no coprocessor\r\n"
                                 " - invalid PC\r\n"
                                 " - invalid state\r\n"
                                 " - undefined instruction\r\n"
                                 "possible stack overflow\r\n"
                                 "\033[0m",
                                 "UsageFault",
                                 "UsageFault"},
                      FaultCase {"UsageFaultDivisionOnly",
                                 vchip::kExcUsageFault,
                                 {bit(25), 0, 0, 0},
                                 "\r\n\033[0;31mUsage fault\r\n"
                                 " - division by zero\r\n"
                                 "possible stack overflow\r\n"
                                 "\033[0m",
                                 "UsageFault",
                                 "UsageFault"}),
    [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });
