/* The encoder driver on the quadrature-encoder model: the block and pins
 * its set-up programs, movements turned into deltas that reach the
 * callback in the encoder interrupt at level 10, the counter's wrap both
 * ways, the return to rest, and the crash on a missing callback. */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/kernel.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "vchip_gpio.h"
#include "vchip_qei.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_qei.h"
#include "vetu_hal_resources.h"

using vchip::PinDomain;

namespace {

constexpr uint32_t kMoveEvents = 0x11;     /* counter reset, position match */
constexpr uint32_t kVelocityEvents = 0x28; /* below threshold, window done */
constexpr uint32_t kAtRestMask = 0x3F & ~kMoveEvents;
constexpr uint32_t kWindowUs = 10000;

struct Delta {
    int16_t delta;
    void *context;
    uint32_t ipsr, level;
};
std::vector<Delta> deltas;
int context_tag;

void record(int16_t delta, void *context)
{
    uint32_t ipsr = __get_IPSR();
    uint32_t level = ipsr >= 16 ? NVIC_GetPriority((IRQn_Type)(ipsr - 16)) : 0xFFu;
    deltas.push_back({delta, context, ipsr, level});
}

/* Set by the test to have the "Init" thread install the recorder late. */
bool install_late;
bool installed;

/* Boots the board's early pin step, sets the encoder up on "Init" and, if
 * `with_callback`, installs the recorder, then runs `then` there; runs
 * until that is done. Without the callback, "Init" stays and installs it
 * once the test sets `install_late`. */
void boot_encoder(bool with_callback = true, void (*then)() = nullptr)
{
    static bool done, callback;
    static void (*after)();
    done = false;
    callback = with_callback;
    after = then;
    fwtest::CoreBoot how;
    how.before_scheduler = [] { vetu_hal_resources_init_early(); };
    fwtest::boot_core_with(how, [] {
        vetu_hal_qei_init();
        if (callback) vetu_hal_qei_set_delta_pos_callback(record, &context_tag);
        if (after) after();
        done = true;
        if (callback) return;
        while (!install_late) vetu_delay_ms(1);
        vetu_hal_qei_set_delta_pos_callback(record, &context_tag);
        installed = true;
    });
    fwtest::run_to_done(done, 2000);
}

/* Runs until the encoder is back at rest: velocity counter stopped and the
 * movement events unmasked again. */
void run_to_rest(uint64_t ms = 1000)
{
    fwtest::run_ms(ms, [] { return !vchip::qei_velocity_running() && vchip::qei_mask() == kAtRestMask; });
    ASSERT_FALSE(fwtest::halted());
    ASSERT_FALSE(vchip::qei_velocity_running());
}

std::vector<int> values()
{
    std::vector<int> v;
    for (const Delta &d : deltas) v.push_back(d.delta);
    return v;
}

int sum()
{
    int s = 0;
    for (const Delta &d : deltas) s += d.delta;
    return s;
}

} // namespace

TEST(BoardEncoder, InitProgramsPinsBlockAndLine)
{
    static bool gate, line_enabled;
    static uint32_t prio;
    boot_encoder(true, [] {
        gate = vetu_hal_bus_is_enabled(VetuHalBusQEI_PCLK);
        line_enabled = NVIC_GetEnableIRQ((IRQn_Type)49) != 0;
        prio = NVIC_GetPriority((IRQn_Type)49);
    });

    vchip::QeiConfig c = vchip::qei_config();
    EXPECT_EQ(c.encoding_mode, 1u);
    EXPECT_EQ(c.clk_freq, 511u);
    EXPECT_EQ(c.delta_time_us, 10000u);
    EXPECT_EQ(c.position_match, 1u);
    EXPECT_EQ(c.velocity_threshold, 1u);
    EXPECT_EQ(vchip::qei_mask(), kAtRestMask);
    EXPECT_FALSE(vchip::qei_velocity_running());

    EXPECT_EQ(vchip::gpio_function(PinDomain::Ulp, 9), 6u);
    EXPECT_EQ(vchip::gpio_function(PinDomain::Ulp, 10), 6u);
    EXPECT_TRUE(vchip::gpio_level(PinDomain::Ulp, 9)) << "pulled up";
    EXPECT_TRUE(vchip::gpio_level(PinDomain::Ulp, 10)) << "pulled up";
    EXPECT_EQ(vchip::gpio_function(PinDomain::Hp, 73), 3u);
    EXPECT_EQ(vchip::gpio_function(PinDomain::Hp, 74), 3u);
    EXPECT_FALSE(vchip::gpio_output_enabled(PinDomain::Hp, 73));
    EXPECT_FALSE(vchip::gpio_output_enabled(PinDomain::Hp, 74));

    EXPECT_TRUE(gate);
    EXPECT_TRUE(line_enabled);
    EXPECT_EQ(prio, 10u);
}

/* A turn forwards, a rest, and a turn backwards: each movement's deltas add
 * up to its counts, all of them from the encoder interrupt at level 10 with
 * the callback's context; at rest the counter is back at 0. */
TEST(BoardEncoder, MovementsReportTheirCountsFromTheInterrupt)
{
    boot_encoder();

    vchip::qei_rotate(12, 2500); /* 30 ms of turning: several windows */
    fwtest::run_ms(25);
    EXPECT_TRUE(vchip::qei_velocity_running()) << "still turning";
    run_to_rest();

    EXPECT_GE(deltas.size(), 3u);
    EXPECT_EQ(deltas.front().delta, 1) << "the first count is reported at once";
    EXPECT_EQ(sum(), 12);
    for (const Delta &d : deltas) {
        EXPECT_GT(d.delta, 0);
        EXPECT_EQ(d.context, &context_tag);
        EXPECT_EQ(d.ipsr, 16u + 49u);
        EXPECT_EQ(d.level, 10u);
    }
    EXPECT_EQ(vchip::qei_position(), 0u);

    deltas.clear();
    vchip::qei_rotate(-5, 1000);
    fwtest::run_ms(3);
    EXPECT_TRUE(vchip::qei_velocity_running()) << "turning again";
    run_to_rest();
    ASSERT_FALSE(deltas.empty());
    EXPECT_EQ(deltas.front().delta, -1) << "counter 65535 against a stored 0";
    EXPECT_EQ(sum(), -5);
    EXPECT_EQ(vchip::qei_position(), 0u);

    /* At rest nothing is reported, however long. */
    deltas.clear();
    fwtest::run_ms(200);
    EXPECT_TRUE(deltas.empty());
    EXPECT_FALSE(vchip::qei_velocity_running());
}

struct WindowCase {
    const char *name;
    std::vector<int> first;  /* counts that start the movement, at once */
    std::vector<int> window; /* counts inside the first window, 1 ms apart */
    std::vector<int> want;
};
void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

class BoardEncoderWindow : public ::testing::TestWithParam<WindowCase> { };

TEST_P(BoardEncoderWindow, ReportsTheSigned16BitDifference)
{
    const WindowCase &c = GetParam();
    boot_encoder();
    for (int n : c.first) vchip::qei_step(n);
    fwtest::run_ms(1);
    for (int n : c.window) {
        vchip::qei_step(n);
        fwtest::run_ms(1);
    }
    run_to_rest();
    EXPECT_EQ(values(), c.want);
    EXPECT_EQ(vchip::qei_position(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardEncoderWindow,
                         ::testing::Values(
                             /* 65535 against a stored 0 is -1; 0 against a stored 65535 is +1. */
                             WindowCase {"WrapDownThenUp", {-1}, {+1}, {-1, +1}},
                             WindowCase {"WrapUpFromBelow", {-1}, {-1, -1, +1, +1, +1, +1}, {-1, +2}},
                             /* Counts that cancel out inside a window report nothing, and keep
                              * the movement going (the window was not still). */
                             WindowCase {"UnchangedCounterReportsNothing", {+1}, {+1, -1}, {+1}},
                             WindowCase {"SeveralCountsInOneWindow", {+1}, {+1, +1, +1}, {+1, +3}}),
                         fwtest::CaseName());

/* Phase levels as the encoder gives them: one quadrature cycle forwards is
 * two counts in the encoding the driver selects, one backwards takes them
 * back. */
TEST(BoardEncoder, PhaseCyclesCountTwiceEach)
{
    boot_encoder();
    const bool fwd[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (const auto &p : fwd) {
        vchip::qei_set_phases(p[0], p[1]);
        fwtest::run_ms(1);
    }
    run_to_rest();
    EXPECT_EQ(sum(), 2);
    deltas.clear();
    for (int i = 3; i >= 0; i--) {
        vchip::qei_set_phases(fwd[(i + 3) % 4][0], fwd[(i + 3) % 4][1]);
        fwtest::run_ms(1);
    }
    run_to_rest();
    EXPECT_EQ(sum(), -2);
    EXPECT_EQ(vchip::qei_phase_errors(), 0u);
}

/* Movement before the callback is installed is not reported, but its
 * position is kept: the first delta afterwards is only what came after. */
TEST(BoardEncoder, CountsBeforeTheCallbackAreNotReported)
{
    boot_encoder(false);
    vchip::qei_step(+1);
    fwtest::run_ms(1);
    EXPECT_TRUE(vchip::qei_velocity_running()) << "the movement has started";

    install_late = true;
    fwtest::run_to_done(installed);
    EXPECT_TRUE(deltas.empty());
    vchip::qei_step(+2);
    run_to_rest();
    EXPECT_EQ(values(), std::vector<int>({+2}));
}

TEST(BoardEncoder, NullCallbackStopsTheSystem)
{
    fwtest::boot_core([] {
        vetu_hal_qei_init();
        vetu_hal_qei_set_delta_pos_callback(nullptr, nullptr);
    });
    fwtest::expect_crash("VetuHalQei callback pointer NULL");
}
