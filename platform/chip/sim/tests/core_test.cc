/* The virtual core on its own: no kernel. The entry context plays the
 * firmware; handlers are the test's. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "si91x_device.h"
#include "vchip.h"
#include "vchip_gpio.h"

namespace {

// These tests boot the virtual core with a lambda as the firmware, let virtual time run, then
// compare what was logged with one expected string. The body sits in this global because the core
// is given a plain function, entry, which can carry no captures. Handlers and body share g_log, so
// the string also proves the order in which they ran.
std::function<void()> g_body;
std::function<void()> g_irq[4];
std::vector<std::string> g_log;

// When the body returns, so does this function, and the run ends with Stop::Returned. Bodies that
// should stay alive for later events therefore loop on __WFI().
void entry()
{
    SystemInit();
    g_body();
}

// Starts a fresh world for each call. Handlers left by an earlier test are dropped, so an
// interrupt cannot call into a lambda of that test. The body does its work under the run_for_ms or
// run_until that follows.
void boot(std::function<void()> body)
{
    vchip::power_on();
    g_log.clear();
    for (auto &f : g_irq) f = nullptr;
    g_body = std::move(body);
    vchip::boot(entry);
}

void log(const std::string &s) { g_log.push_back(s); }

// Puts a semicolon after every entry, the last one too, so expected strings end in one and an
// empty log gives an empty string.
std::string joined()
{
    std::string s;
    for (auto &l : g_log) s += l + ";";
    return s;
}

void irq_line(int n, uint32_t level, std::function<void()> fn)
{
    g_irq[n] = std::move(fn);
    NVIC_SetPriority((IRQn_Type)n, level);
    NVIC_EnableIRQ((IRQn_Type)n);
}

/* A device with one status register whose bit 0 the simulation sets at a
 * chosen cycle, and a data register that reads back what was written. */
class FlagModel : public vchip::Model {
public:
    uint32_t read(uint32_t off, unsigned) override { return off == 0 ? status : data; }
    // A write to offset 0 leaves the status alone, so firmware cannot set the ready bit itself.
    // Any other offset reads back the data word, but only offset 4 changes it.
    void write(uint32_t off, uint32_t v, unsigned) override
    {
        if (off == 4) data = v;
        writes++;
    }
    uint32_t status = 0, data = 0, writes = 0;
};
// Lives as long as the program, since the bus is given its address. Its fields keep their values
// across boots, so a test must set the ones it depends on.
FlagModel g_flag;

} // namespace

extern "C" {
void IRQ000_Handler(void)
{
    // Calling an empty std::function throws, so a line without a function for this test is
    // ignored.
    if (g_irq[0]) g_irq[0]();
}
void IRQ001_Handler(void)
{
    if (g_irq[1]) g_irq[1]();
}
void IRQ002_Handler(void)
{
    if (g_irq[2]) g_irq[2]();
}
void IRQ003_Handler(void)
{
    if (g_irq[3]) g_irq[3]();
}
}

TEST(VirtualCore, PrioritiesAreStoredShiftedAndReadBack)
{
    // Six priority bits sit at the top of each byte, so level 10 is stored as 10 << 2 = 40 and 15
    // as 60, while NVIC_GetPriority shifts back to 10. SHPR[10] is PendSV's byte and SHPR[7]
    // SVCall's. Writing 0xFF keeps 0xFC, which is 252.
    boot([] {
        NVIC_SetPriority((IRQn_Type)33, 10);
        NVIC_SetPriority(PendSV_IRQn, 15);
        NVIC_SetPriority(SVCall_IRQn, 0);
        log(std::to_string((uint32_t)NVIC->IP[33]) + "," + std::to_string(NVIC_GetPriority((IRQn_Type)33)) + "," +
            std::to_string((uint32_t)SCB->SHPR[10]) + "," + std::to_string((uint32_t)SCB->SHPR[7]));
        NVIC->IP[34] = 0xFF; /* the two unimplemented bits read as zero */
        log(std::to_string((uint32_t)NVIC->IP[34]));
    });
    EXPECT_EQ(vchip::run_for_ms(1), vchip::Stop::Returned);
    EXPECT_EQ(joined(), "40,10,60,0;252;");
}

TEST(VirtualCore, NestingFollowsPreemptionLevels)
{
    boot([] {
        irq_line(0, 10, [] {
            log("enter10 ipsr=" + std::to_string(__get_IPSR()));
            vchip::irq_raise(1); /* more urgent: preempts at the next point */
            vchip::irq_raise(2); /* less urgent: waits for us to return */
            __NOP();
            log("leave10");
        });
        irq_line(1, 5, [] { log("run5 ipsr=" + std::to_string(__get_IPSR())); });
        irq_line(2, 12, [] { log("run12"); });
        vchip::irq_raise(0);
        // Raising a line only makes it pending. The __NOP() gives the core a point at which to
        // take it, so the log order does not depend on when irq_raise returns.
        __NOP();
        log("thread ipsr=" + std::to_string(__get_IPSR()));
    });
    vchip::run_for_ms(1);
    EXPECT_EQ(joined(), "enter10 ipsr=16;run5 ipsr=17;leave10;run12;thread ipsr=0;");
}

TEST(VirtualCore, MaskingByBasepriPrimaskAndGrouping)
{
    boot([] {
        irq_line(0, 4, [] { log("L4"); });
        irq_line(1, 5, [] { log("L5"); });
        // BASEPRI takes the shifted form: 0x14 is 20, or 5 << 2. Level 4 still runs, while level 5
        // stays pending until BASEPRI goes back to 0, which switches the masking off; hence L5
        // comes before "open".
        __set_BASEPRI(0x14); /* masks levels 5 and above */
        vchip::irq_raise(1);
        vchip::irq_raise(0);
        __NOP();
        log("masked");
        __set_BASEPRI(0);
        log("open");
        // PRIMASK holds back even level 4. The interrupt stays pending and runs once
        // __enable_irq() lifts the mask, so "primask" is logged before the second L4.
        __disable_irq();
        vchip::irq_raise(0);
        __NOP();
        log("primask");
        __enable_irq();
        /* With PRIGROUP 5 only the top two bits preempt: levels 4 and 5 are
         * one group, so the second cannot interrupt the first. */
        NVIC_SetPriorityGrouping(5);
        irq_line(2, 8, [] {
            vchip::irq_raise(3);
            __NOP();
            log("L8 done");
        });
        irq_line(3, 9, [] { log("L9"); });
        vchip::irq_raise(2);
        __NOP();
    });
    vchip::run_for_ms(1);
    EXPECT_EQ(joined(), "L4;masked;L5;open;primask;L4;L8 done;L9;");
}

TEST(VirtualCore, SysTickPeriodIsLoadPlusOneCycles)
{
    // Static, because the hook is a plain function pointer and its lambda can capture nothing. It
    // is cleared first in case the test is repeated in one process.
    static std::vector<uint64_t> at;
    at.clear();
    boot([] {
        SysTick->LOAD = 179999;
        SysTick->VAL = 0;
        SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
        for (;;) __WFI();
    });
    extern void (*g_systick_hook)(void);
    g_systick_hook = [] { at.push_back(vchip::cycles()); };
    vchip::run_for_ms(5);
    ASSERT_GE(at.size(), 4u);
    // Counting from 179999 down to 0 takes 180000 cycles. Only the gaps between ticks are
    // compared, so the cycles spent before SysTick was enabled do not matter.
    for (size_t i = 1; i < at.size(); i++) EXPECT_EQ(at[i] - at[i - 1], 180000u) << i;
    // Later tests may start SysTick too; without this their ticks would go on adding to the
    // vector.
    g_systick_hook = nullptr;
}

void (*g_systick_hook)(void);
extern "C" void SysTick_Handler(void)
{
    if (g_systick_hook) g_systick_hook();
}

TEST(VirtualCore, PollingARegisterAdvancesTimeAndRunsEvents)
{
    boot([] {
        vchip::bus_map(0x45000000u, 0x100, &g_flag);
        g_flag.status = 0;
        // The time is an absolute cycle since power-on, not a delay from here. The polling loop
        // has no wait in it, so it ends only if the register reads themselves move time forward to
        // this event.
        vchip::schedule_at(vchip::ms_to_cycles(3), [] { g_flag.status = 1; });
        irq_line(0, 10, [] { log("irq during poll"); });
        vchip::schedule_at(vchip::ms_to_cycles(1), [] { vchip::irq_raise(0); });
        while ((VREG32_AT(0x45000000u) & 1) == 0) { }
        // At 180000 cycles per millisecond the division rounds down, so the few cycles by which
        // the last poll overshoots do not show.
        log("ready at " + std::to_string(vchip::cycles() / 180000));
        VREG32_AT(0x45000004u) = 0x1234;
        log("data " + std::to_string((uint32_t)VREG32_AT(0x45000004u)));
    });
    vchip::run_for_ms(10);
    EXPECT_EQ(joined(), "irq during poll;ready at 3;data 4660;");
}

TEST(VirtualCore, CycleCounterCountsOnlyWhenEnabled)
{
    boot([] {
        uint32_t a = DWT->CYCCNT;
        uint32_t b = DWT->CYCCNT;
        log(a == b ? "frozen" : "running");
        CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
        DWT->CYCCNT = 0;
        DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
        uint32_t start = DWT->CYCCNT;
        // Unsigned subtraction stays right if the counter wraps. The loop waits 360000 cycles, 2
        // ms at 180 MHz, and the simulator's own cycle count confirms it.
        while (DWT->CYCCNT - start < 180000u * 2) { }
        log("waited " + std::to_string(vchip::cycles() / 180000) + " ms");
    });
    vchip::run_for_ms(10);
    EXPECT_EQ(joined(), "frozen;waited 2 ms;");
}

TEST(VirtualCore, IdleSkipsToTheNextEventAndStopsAtDeadline)
{
    boot([] {
        irq_line(0, 10, [] { log("woken at " + std::to_string(vchip::cycles() / 180000000) + " s"); });
        vchip::schedule_at(vchip::ms_to_cycles(3600 * 1000), [] { vchip::irq_raise(0); });
        for (;;) __WFI();
    });
    uint64_t points = vchip::instrumented_points();
    EXPECT_EQ(vchip::run_for_ms(7200 * 1000), vchip::Stop::Deadline);
    EXPECT_EQ(joined(), "woken at 3600 s;");
    // Two virtual hours pass in fewer than 100 instrumented points, which can only hold if idle
    // time is jumped over.
    EXPECT_LT(vchip::instrumented_points() - points, 100u); /* skipped, not stepped */
    EXPECT_EQ(vchip::time_ns(), 7200ull * 1000 * 1000 * 1000);
}

TEST(VirtualCore, EventsWithEqualTimesRunInSchedulingOrder)
{
    boot([] {
        for (;;) __WFI();
    });
    for (int i = 0; i < 5; i++) vchip::schedule_at(1000, [i] { log(std::to_string(i)); });
    // Scheduled after the five others but due one cycle earlier, so time decides first and
    // scheduling order only breaks ties.
    vchip::schedule_at(999, [] { log("first"); });
    vchip::EventId gone = vchip::schedule_at(1000, [] { log("cancelled"); });
    EXPECT_TRUE(vchip::cancel(gone));
    vchip::run_until(2000);
    EXPECT_EQ(joined(), "first;0;1;2;3;4;");
}

/* Events scheduled for the cycle that is running take their place after the
 * ones already due then, and a cancelled id stays cancelled when another
 * event comes after it. */
TEST(VirtualCore, EventsScheduledForTheCurrentCycleKeepTheOrder)
{
    boot([] {
        for (;;) __WFI();
    });
    vchip::EventId c = 0;
    // Captures c by reference because its id is assigned only after this event has been scheduled;
    // the variable must outlive the run.
    vchip::schedule_at(1000, [&c] {
        log("a");
        EXPECT_EQ(vchip::cycles(), 1000u);
        vchip::schedule_in(0, [] { log("a now"); });
        vchip::EventId x = vchip::schedule_in(0, [] { log("cancelled now"); });
        EXPECT_TRUE(vchip::cancel(x));
        vchip::EventId y = vchip::schedule_in(0, [] { log("after the cancelled one"); });
        EXPECT_NE(x, y);
        EXPECT_FALSE(vchip::cancel(x));
        // Cycle 5 has gone by at cycle 1000. Such an event is neither lost nor put first: it runs
        // in the current cycle, behind those already queued.
        vchip::schedule_at(5, [] { log("in the past"); });
        EXPECT_TRUE(vchip::cancel(c));
        EXPECT_FALSE(vchip::cancel(c));
    });
    vchip::schedule_at(1000, [] { log("b"); });
    c = vchip::schedule_at(1000, [] { log("c"); });
    vchip::schedule_at(1001, [] { log("d"); });
    vchip::run_until(2000);
    EXPECT_EQ(joined(), "a;b;a now;after the cancelled one;in the past;d;");
}

TEST(VirtualCore, OwnersEndTheirEventsListenersAndDropActions)
{
    boot([] {
        for (;;) __WFI();
    });
    const vchip::PinDomain hp = vchip::PinDomain::Hp;
    {
        vchip::Owner a, b;
        vchip::schedule_at(
            1000, [] { log("a"); }, a.id());
        vchip::schedule_at(
            1000, [] { log("b"); }, b.id());
        vchip::schedule_at(1000, [] { log("nobody's"); });
        vchip::gpio_on_level(
            hp, 10, [](bool level) { log(level ? "a saw high" : "a saw low"); }, a.id());
        vchip::gpio_on_level(
            hp, 10, [](bool level) { log(level ? "b saw high" : "b saw low"); }, b.id());
        /* A drop action that moves the pin reaches the other owner only. */
        a.at_drop([hp] { vchip::gpio_drive(hp, 10, true); });
        EXPECT_TRUE(a.live());
        // The listener of a is gone before its drop action drives the pin, so only b sees the
        // change. Its event at cycle 1000 ends as well.
        a.drop();
        EXPECT_FALSE(a.live());
        a.drop(); /* once only */
        // A dropped owner can schedule nothing: the call returns 0 in place of an event id.
        EXPECT_EQ(vchip::schedule_at(
                      1500, [] { log("a again"); }, a.id()),
                  0u);
        a.at_drop([] { log("never"); });
        vchip::run_until(2000);
        EXPECT_EQ(joined(), "b saw high;b;nobody's;");
        g_log.clear();
        vchip::schedule_at(
            3000, [] { log("b later"); }, b.id());
        b.at_drop([] { log("b dropped"); });
    } /* destroying b drops it */
    vchip::run_until(4000);
    EXPECT_EQ(joined(), "b dropped;");
}

TEST(VirtualCore, APowerOnEndsEveryOwnerOfTheWorldBefore)
{
    boot([] {
        for (;;) __WFI();
    });
    vchip::Owner old;
    vchip::EventId old_event = vchip::schedule_at(
        1000, [] { log("old event"); }, old.id());
    old.at_drop([] { log("old drop action"); });
    vchip::gpio_on_level(
        vchip::PinDomain::Hp, 10, [](bool) { log("old listener"); }, old.id());

    boot([] {
        for (;;) __WFI();
    });
    /* The first event of each world: a reused id would be this one. */
    vchip::EventId fresh = vchip::schedule_at(1000, [] { log("fresh"); });
    // Ids must not start over at power-on. Otherwise cancelling the old id below would remove the
    // new world's event.
    EXPECT_NE(fresh, old_event);
    EXPECT_FALSE(vchip::cancel(old_event));
    EXPECT_FALSE(old.live());
    old.drop();
    EXPECT_EQ(vchip::schedule_at(
                  500, [] { log("stale event"); }, old.id()),
              0u);
    vchip::gpio_on_level(
        vchip::PinDomain::Hp, 11, [](bool) { log("stale listener"); }, old.id());
    // Pin 10 would reveal a listener that survived the power-on, and pin 11 one accepted from an
    // owner no longer live.
    vchip::gpio_drive(vchip::PinDomain::Hp, 10, true);
    vchip::gpio_drive(vchip::PinDomain::Hp, 11, true);
    vchip::run_until(2000);
    EXPECT_EQ(joined(), "fresh;");
}

/* One register of every block, read from the firmware's side: a model
 * missing from the power-on list is an unmapped access, one powered on in
 * the wrong state reads differently. */
TEST(VirtualCore, PowerOnMapsEveryModelInItsPowerOnState)
{
    struct Row {
        const char *block;
        uint32_t addr, value;
    };
    // Static, so the body can use the table without a capture. The PLL status 0xE21 is bit 0 (core
    // switched), bit 5 (SoC PLL locked) and bits 9 to 11 (QSPI and both USART clocks switched).
    static const Row rows[] = {
        {"NVIC enables", 0xE000E100u, 0},
        {"DWT control", 0xE0001000u, 0x40000000u},
        {"M4 clock PLL status", 0x46000040u, 0xE21u}, /* SoC PLL locked, every clock switched */
        {"ULP clock block", 0x24041400u, 0},
        {"power-on reset cause", 0x24048108u, 1u << 16},
        {"high-power pad 0", 0x46004000u, 0},
        {"high-power GPIO pin 0", 0x46130000u, 1u}, /* an input */
        {"always-on pad 0", 0x2404861Cu, 0x10u},    /* output disabled */
        {"always-on interrupt mask", 0x12080000u, 0xFFFFFFFFu},
        {"USART0 status", 0x4400007Cu, 0x6u}, /* transmit FIFO empty, not full */
        {"UART1 status", 0x4502007Cu, 0x6u},
        {"ULP UART status", 0x2404187Cu, 0x6u},
        {"uDMA status", 0x44030000u, 31u << 16},
        {"uDMA start word", 0x46008058u, 0},
        {"random source control", 0x45090000u, 0},
        {"MCPWM interrupt status", 0x47070000u, 0},
        {"QEI interrupt mask", 0x47060030u, 0x3Fu},
        {"flash controller status", 0x4700F00Cu, 0},
    };
    static std::vector<uint32_t> got;
    got.clear();
    boot([] {
        for (const Row &r : rows) got.push_back(VREG32_AT(r.addr));
    });
    EXPECT_EQ(vchip::run_for_ms(1), vchip::Stop::Returned);
    // Stops here if a read is missing, as the loop below would pair values with the wrong rows or
    // hide the gap.
    ASSERT_EQ(got.size(), sizeof rows / sizeof rows[0]);
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], rows[i].value) << rows[i].block;
}

TEST(VirtualCore, TerminalStops)
{
    boot([] { NVIC_SystemReset(); });
    EXPECT_EQ(vchip::run_for_ms(1), vchip::Stop::Reset);
    EXPECT_EQ(vchip::run_for_ms(1), vchip::Stop::Reset) << "a terminal stop stays";

    /* A wait for interrupts with interrupts masked that nothing can end. */
    boot([] {
        __disable_irq();
        SysTick_Config(180000);
        for (;;) __WFI();
    });
    EXPECT_EQ(vchip::run_for_ms(100), vchip::Stop::Halted);

    // A new boot clears the terminal stop left by the world before, so the empty body can run and
    // return.
    boot([] {});
    EXPECT_EQ(vchip::run_for_ms(1), vchip::Stop::Returned);
}

TEST(VirtualCore, ConditionStopsAtAnInstrumentedPointAndRunsOn)
{
    static int counter;
    counter = 0;
    boot([] {
        for (;;) {
            counter++;
            __NOP();
        }
    });
    // The condition is tested at each instrumented point and the loop has one per count, so no
    // value is skipped. The second run carries on from 50 inside the same loop instead of starting
    // the body again.
    EXPECT_EQ(vchip::run_until(UINT64_MAX, [] { return counter == 50; }), vchip::Stop::Condition);
    EXPECT_EQ(counter, 50);
    EXPECT_EQ(vchip::run_until(UINT64_MAX, [] { return counter == 80; }), vchip::Stop::Condition);
    EXPECT_EQ(counter, 80);
}

TEST(VirtualCoreDeathTest, UnmappedAccessStopsWithAMessage)
{
    // In this style the child process runs the test binary afresh instead of continuing from a
    // bare fork, which is more robust if threads exist. The boot happens in the child, so the
    // parent's simulator is left as it was.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            boot([] { (void)(uint32_t)VREG32_AT(0x40000000u); });
            vchip::run_for_ms(1);
        },
        "read of unmapped address 0x40000000");
}
