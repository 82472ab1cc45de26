/* The pin driver and the board's pin map on the pins' model: pad and
 * controller configuration, reads and writes, edge callbacks in interrupt
 * context, and the crashes of misuse and of lines that must never fire. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/check.h"
#include "core/critical.h"
#include "core/log.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "vchip_gpio.h"
#include "vetu.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_cpu.h"
#include "vetu_hal_gpio.h"
#include "vetu_hal_resources.h"

using fwtest::log;
using vchip::PinDomain;

namespace {

/* Runs `body` on "Init" after the board's early pin step, and
 * `before_scheduler` right after that step, and lets `body` finish. */
void run_board(std::function<void()> body, void (*before_scheduler)() = nullptr)
{
    // run_body is given its own way to boot: the function passed first takes the body and starts
    // it through the pin set-up, and 2000 is the limit for the body to finish.
    fwtest::run_body(
        [before_scheduler](std::function<void()> b) {
            fwtest::CoreBoot how;
            // Without a hook the default that CoreBoot came with stays in place.
            if (before_scheduler) how.before_scheduler = before_scheduler;
            fwtest::boot_pins_with(how, std::move(b));
        },
        std::move(body), 2000);
}

/* An instrumented point: a pending interrupt is taken here. */
void settle() { __DSB(); }

// One entry for each run of the recorder, filled in while the interrupt is being served.
struct Call {
    const void *context;
    uint32_t ipsr;
    uint32_t level; /* pre-emption level of the line being served */
    // What status_reader returned during the callback, or 0 when no reader was set.
    uint32_t status;
};
// Entries are appended as the interrupts are taken, so their order is the order of service.
std::vector<Call> calls;

/* A callback that records where and how it ran; `status` is filled by the
 * test's own reader, set before the edge. */
uint32_t (*status_reader)();
// The context is stored as a bare address and not looked into, so tests can tell callbacks apart
// by the element of `tag` they passed.
void record(void *context)
{
    uint32_t ipsr = __get_IPSR();
    // 0xFF marks a call that did not come from a device interrupt, and makes the comparison with
    // level 5 fail.
    uint32_t level = ipsr >= 16 ? NVIC_GetPriority((IRQn_Type)(ipsr - 16)) : 0xFFu;
    calls.push_back({context, ipsr, level, status_reader ? status_reader() : 0});
}

// Counts the recorded runs made with one context. Tests take the count at several moments and
// compare, as the list itself keeps growing.
int count_for(const void *context)
{
    int n = 0;
    for (const Call &c : calls) n += c.context == context;
    return n;
}

// The values are not used, just the addresses.
int tag[16]; /* distinct callback contexts */

} // namespace

TEST(BoardResources, EarlyStepConfiguresEveryBoardPinAndInitEnablesThePinLines)
{
    // A pin's two registers and its level, taken together at one moment.
    struct PinSeen {
        uint32_t pad, config;
        bool read;
    };
    static PinSeen unused[UNUSED_PINS_COUNT];
    static PinSeen hp_inputs[2];
    static uint32_t ulp_ren, ulp_word0, npss[4], uulp_in;
    static bool uulp_read[4], ulp_read[2];
    static uint32_t gates3, ulp_gates, sel610, sel618;
    static uint8_t prio[80];
    static bool enabled[80];

    // The second function runs first, straight after the early pin step; the first runs later, on
    // "Init". The register readings therefore show what the early step did alone, before
    // vetu_hal_resources_init.
    run_board(
        [] {
            vetu_hal_resources_init();
            // Looks at all 80 lines and not just the expected ones, so that a line enabled by
            // mistake is found as well.
            for (int line = 0; line < 80; line++) {
                prio[line] = (uint8_t)NVIC_GetPriority((IRQn_Type)line);
                enabled[line] = NVIC_GetEnableIRQ((IRQn_Type)line) != 0;
            }
        },
        [] {
            gates3 = M4CLK->CLK_ENABLE_SET_REG3;
            ulp_gates = ULPCLK->ULP_MISC_SOFT_SET_REG;
            sel610 = VREG32_AT(0x41300610u);
            sel618 = VREG32_AT(0x41300618u);
            // Reads the pins while nothing drives them, so their level comes from the pull-up.
            for (int i = 0; i < UNUSED_PINS_COUNT; i++) {
                const GpioPin *p = unused_pins[i];
                unused[i] = {PAD_CONFIG->PAD_CONFIG_REG[p->pin], EGPIO->PIN_CONFIG[p->pin].GPIO_CONFIG_REG,
                             vetu_hal_gpio_read(p)};
            }
            const GpioPin *hp[2] = {&gpio_sw_velmo, &gpio_sw_settings};
            for (int i = 0; i < 2; i++)
                hp_inputs[i] = {PAD_CONFIG->PAD_CONFIG_REG[hp[i]->pin], EGPIO->PIN_CONFIG[hp[i]->pin].GPIO_CONFIG_REG,
                                vetu_hal_gpio_read(hp[i])};
            ulp_ren = ULP_PAD_CONFIG->ULP_PAD_REN_REG;
            ulp_word0 = ULP_PAD_CONFIG->ULP_PAD_CONFIG_REG[0];
            ulp_read[0] = vetu_hal_gpio_read(&gpio_sw_apps);
            ulp_read[1] = vetu_hal_gpio_read(&gpio_sw_status);
            // Listed by pin number, 0 to 3, which lets the loop use one index for both the pin and
            // its control register.
            const GpioPin *uulp[4] = {&gpio_sw_off, &gpio_sw_ok, &gpio_sw_start_pause, &gpio_sw_back};
            for (int i = 0; i < 4; i++) {
                npss[i] = MCU_NPSS->NPSS_GPIO_CNTRL[i].NPSS_GPIO_CTRLS;
                uulp_read[i] = vetu_hal_gpio_read(uulp[i]);
            }
            // Must come after the loop above, which expects the four pins undriven and low.
            vchip::gpio_drive(PinDomain::Uulp, 2, true);
            // Takes the whole input word, so the check can show that driving pin 2 changes bit 2
            // and no other.
            uulp_in = NPSS_INTR->NPSS_GPIO_IN_REG;
        });

    EXPECT_EQ(gates3 & (1u << 16), 1u << 16); /* EGPIO_CLK */
    EXPECT_EQ(ulp_gates, 1u << 14);           /* UlpEGPIO_CLK_EN only */
    EXPECT_EQ(sel610, 0x3FFDFEu);
    EXPECT_EQ(sel618, 0xFCEu);

    /* Unused pins and the Hp switch positions: receiver on, pull-up, low
     * slew, drive 0; inputs on function 0; they read high undriven. */
    for (int i = 0; i < UNUSED_PINS_COUNT; i++) {
        SCOPED_TRACE("unused pin " + std::to_string(unused_pins[i]->pin));
        EXPECT_EQ(unused_pins[i]->type, GpioTypeHp);
        // 0x50 is the receiver bit 0x10 plus 0x40, the value 1 in the pull field at bits 6 and 7.
        // The mask 0xF3 also covers the slew bit 0x20 and the two drive bits, which must be 0, and
        // leaves out bits 2 and 3.
        EXPECT_EQ(unused[i].pad & 0xF3u, 0x50u);
        // The mask 0x3D covers the direction in bit 0 and the function in bits 2 to 5; bit 1 is
        // not compared. Direction set and function 0 make an input.
        EXPECT_EQ(unused[i].config & 0x3Du, EGPIO_CONFIG_DIRECTION);
        EXPECT_TRUE(unused[i].read);
    }
    for (const PinSeen &p : hp_inputs) {
        EXPECT_EQ(p.pad & 0xF3u, 0x50u);
        EXPECT_EQ(p.config & 0x3Du, EGPIO_CONFIG_DIRECTION);
        EXPECT_TRUE(p.read);
    }
    /* Ulp 6 and 7: receivers on, their group (pins 4-7, second byte of
     * word 0) pulled up. */
    EXPECT_EQ(ulp_ren, (1u << 6) | (1u << 7));
    // The shift brings down the byte of pins 4 to 7. 0x40 is again the pull-up, and the slew and
    // drive bits are 0.
    EXPECT_EQ((ulp_word0 >> 8) & 0xE3u, 0x40u);
    EXPECT_TRUE(ulp_read[0]);
    EXPECT_TRUE(ulp_read[1]);
    /* Always-on pins: receiver on, output off, function 0, no pull: low
     * until driven; a read is the pin's bit of the input word. */
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(npss[i] & 0x13Fu, NPSS_GPIO_REN | NPSS_GPIO_OEN) << i;
        EXPECT_FALSE(uulp_read[i]) << i;
    }
    EXPECT_EQ(uulp_in, 1u << 2);

    for (int line = 0; line < 80; line++) {
        bool pin_line = (line >= 52 && line <= 59) || line == 18 || line == 21;
        if (pin_line) {
            EXPECT_EQ(prio[line], 5u) << line;
            EXPECT_TRUE(enabled[line]) << line;
        } else if (line != fwtest::kTestIrqLine) {
            // The harness's own test line is left out, and no other line may be enabled.
            EXPECT_FALSE(enabled[line]) << line;
        }
    }
    // Compares the complete log line, colour codes and line end included, so a change to the log
    // format shows up here too.
    EXPECT_NE(log().find("\033[0;32m[I][VetuHalResources] \033[0mInit OK\r\n"), std::string::npos) << log();
}

TEST(BoardResources, PinTables)
{
    const GpioPin *unused_expected[] = {&gpio_6,  &gpio_12, &gpio_25, &gpio_26, &gpio_27, &gpio_28,
                                        &gpio_29, &gpio_46, &gpio_48, &gpio_49, &gpio_52, &gpio_57};
    const uint8_t unused_numbers[] = {6, 12, 25, 26, 27, 28, 29, 46, 48, 49, 52, 57};
    for (int i = 0; i < UNUSED_PINS_COUNT; i++) {
        // Compares addresses, not contents: the table has to point to the shared pin objects
        // themselves.
        EXPECT_EQ(unused_pins[i], unused_expected[i]) << i;
        EXPECT_EQ(unused_pins[i]->pin, unused_numbers[i]) << i;
    }

    // One expected entry of the input table.
    struct Row {
        const GpioPin *gpio;
        GpioType type;
        uint8_t pin;
        const char *name;
        GpioCondition cond;
        InputDevice device;
        // Holds a button or a switch position, depending on `device`.
        uint8_t value;
    };
    // In the order of input_pins, because the loop pairs the two tables by index.
    const Row rows[] = {
        {&gpio_sw_ok, GpioTypeUulp, 1, "Ok", GpioConditionRiseFall, InputDeviceButton, InputButtonOk},
        {&gpio_sw_back, GpioTypeUulp, 3, "Back", GpioConditionRiseFall, InputDeviceButton, InputButtonBack},
        {&gpio_sw_start_pause, GpioTypeUulp, 2, "Start/Pause", GpioConditionRiseFall, InputDeviceButton,
         InputButtonStart},
        {&gpio_sw_velmo, GpioTypeHp, 50, "Switch Velmo", GpioConditionFall, InputDeviceSwitch,
         InputSwitchPositionVelmo},
        {&gpio_sw_status, GpioTypeUlp, 7, "Switch Status", GpioConditionFall, InputDeviceSwitch,
         InputSwitchPositionStatus},
        {&gpio_sw_off, GpioTypeUulp, 0, "Switch Off", GpioConditionFall, InputDeviceSwitch, InputSwitchPositionOff},
        {&gpio_sw_apps, GpioTypeUlp, 6, "Switch Apps", GpioConditionFall, InputDeviceSwitch, InputSwitchPositionApps},
        {&gpio_sw_settings, GpioTypeHp, 51, "Switch Settings", GpioConditionFall, InputDeviceSwitch,
         InputSwitchPositionSettings},
    };
    // Has to hold before the loop, which would otherwise read past the eight rows.
    ASSERT_EQ(input_pins_count, 8u);
    for (size_t i = 0; i < input_pins_count; i++) {
        const InputPin &p = input_pins[i];
        const Row &r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.gpio, r.gpio);
        EXPECT_EQ(p.gpio->type, r.type);
        EXPECT_EQ(p.gpio->pin, r.pin);
        EXPECT_STREQ(p.name, r.name);
        EXPECT_EQ(p.cond, r.cond);
        EXPECT_EQ(p.device, r.device);
        // The device kind decides which of the two fields is meant, so the other one is not looked
        // at.
        EXPECT_EQ(p.device == InputDeviceButton ? (uint8_t)p.button : (uint8_t)p.pos, r.value);
    }
    EXPECT_EQ(sizeof(GpioPin), 2u);
    // Leaves room for two 4-byte pointers, the pin and the name, and 4 bytes for the rest. It
    // holds only where pointers are 32 bits wide.
    EXPECT_EQ(sizeof(InputPin), 12u);
}

TEST(BoardGpio, ButtonEdgesReachTheirCallbacksInInterruptContextAtLevelFive)
{
    static uint32_t ctrl_back, ctrl_start, edges;
    static bool masked_before, masked_after;
    static int in_critical, after_critical;
    static uint32_t status_after;
    static int replaced_old, replaced_new;

    run_board([] {
        vetu_hal_resources_init();
        // Taken before a callback is attached: setting up the pins and enabling their line leaves
        // the pin's own interrupt masked, and attaching is what opens it.
        masked_before = vchip::gpio_interrupt_masked(PinDomain::Uulp, 1);
        vetu_hal_gpio_add_int_callback(&gpio_sw_ok, GpioConditionRiseFall, record, &tag[1]);
        vetu_hal_gpio_add_int_callback(&gpio_sw_start_pause, GpioConditionFall, record, &tag[2]);
        vetu_hal_gpio_add_int_callback(&gpio_sw_back, GpioConditionRise, record, &tag[3]);
        masked_after = vchip::gpio_interrupt_masked(PinDomain::Uulp, 1);
        ctrl_start = MCU_NPSS->NPSS_GPIO_CNTRL[2].NPSS_GPIO_CTRLS;
        ctrl_back = MCU_NPSS->NPSS_GPIO_CNTRL[3].NPSS_GPIO_CTRLS;
        edges = NPSS_INTR->NPSS_GPIO_INTR_EDGE_REG;

        /* Press: all three pins rise. */
        for (unsigned pin = 1; pin <= 3; pin++) vchip::gpio_drive(PinDomain::Uulp, pin, true);
        // The three edges are raised first and served here.
        settle();
        /* Release: all three fall. */
        for (unsigned pin = 1; pin <= 3; pin++) vchip::gpio_drive(PinDomain::Uulp, pin, false);
        settle();
        // Read once both rounds are served; a bit left set would mean an edge that was not
        // acknowledged.
        status_after = NPSS_INTR->NPSS_INTR_STATUS_REG;

        /* A critical section holds the edge back until it ends. */
        __VetuCriticalInfo info = __vetu_critical_enter();
        vchip::gpio_drive(PinDomain::Uulp, 1, true);
        settle();
        // Still 2, from the press and the release: the new rising edge is pending but cannot be
        // served inside the critical section.
        in_critical = count_for(&tag[1]);
        __vetu_critical_exit(info);
        settle();
        after_critical = count_for(&tag[1]);

        /* Attaching again replaces the callback of an always-on pin. */
        vetu_hal_gpio_add_int_callback(&gpio_sw_ok, GpioConditionRiseFall, record, &tag[4]);
        // The old context already has three runs, so the test looks at the increase from here on.
        int before = count_for(&tag[1]);
        // The pin was left high by the critical section's edge, so this is a real falling edge,
        // which RiseFall reports.
        vchip::gpio_drive(PinDomain::Uulp, 1, false);
        settle();
        replaced_old = count_for(&tag[1]) - before;
        replaced_new = count_for(&tag[4]);
    });

    EXPECT_TRUE(masked_before);
    EXPECT_FALSE(masked_after);
    /* Rise sets the polarity bit and the rising enable, Fall clears it and
     * sets the falling one, RiseFall sets both enables. */
    EXPECT_EQ(ctrl_back & NPSS_GPIO_POLARITY, NPSS_GPIO_POLARITY);
    EXPECT_EQ(ctrl_start & NPSS_GPIO_POLARITY, 0u);
    // Rising enables start at bit 0 and falling ones at bit 8. Ok on pin 1 sets bits 1 and 9,
    // Start/Pause on pin 2 sets bit 10 for its fall, and Back on pin 3 sets bit 3 for its rise.
    EXPECT_EQ(edges, (1u << 1) | (1u << 9) | (1u << 10) | (1u << 3));

    ASSERT_GE(calls.size(), 4u);
    /* Press: Ok (both edges) and Back (rise); release: Ok and Start/Pause. */
    std::vector<const void *> order;
    // The first four runs belong to the press and the release; the later ones come from the
    // critical section and the replaced callback.
    for (size_t i = 0; i < 4; i++) order.push_back(calls[i].context);
    EXPECT_EQ(order, (std::vector<const void *> {&tag[1], &tag[3], &tag[1], &tag[2]}));
    for (const Call &c : calls) {
        EXPECT_EQ(c.ipsr, 16u + 21u);
        EXPECT_EQ(c.level, 5u);
    }
    EXPECT_EQ(status_after, 0u);
    EXPECT_EQ(in_critical, 2);
    EXPECT_EQ(after_critical, 3);
    EXPECT_EQ(replaced_old, 0);
    EXPECT_EQ(replaced_new, 1);
}

TEST(BoardGpio, HpAndUlpSlotsTakeTheirLinesAndClearAfterTheCallback)
{
    static uint32_t ctrl[3];
    static uint32_t hp_status_after, ulp_status_after;
    static int settings_after_fall, settings_after_rise;
    static int masked_calls, reenabled_calls;
    static std::vector<Call> hp_calls, ulp_calls;

    run_board([] {
        vetu_hal_resources_init();
        /* The same pin twice takes two slots. */
        vetu_hal_gpio_add_int_callback(&gpio_sw_velmo, GpioConditionFall, record, &tag[0]);
        // Unlike an always-on pin, where attaching again replaces the callback, an Hp pin gets a
        // further slot, and one edge will run both callbacks.
        vetu_hal_gpio_add_int_callback(&gpio_sw_velmo, GpioConditionFall, record, &tag[1]);
        vetu_hal_gpio_add_int_callback(&gpio_sw_settings, GpioConditionRise, record, &tag[2]);
        for (int k = 0; k < 3; k++) ctrl[k] = EGPIO->INTR[k].GPIO_INTR_CTRL;

        /* The switch leaves its pull-up: Velmo falls. */
        vchip::gpio_drive(PinDomain::Hp, 50, false);
        settle();
        // Joins the status of both slots, so that one check covers them.
        hp_status_after = EGPIO->INTR[0].GPIO_INTR_STATUS | EGPIO->INTR[1].GPIO_INTR_STATUS;
        vchip::gpio_drive(PinDomain::Hp, 51, false);
        settle();
        // This slot waits for a rise, so the fall just made must not have reached it.
        settings_after_fall = count_for(&tag[2]);
        vchip::gpio_drive(PinDomain::Hp, 51, true);
        settle();
        settings_after_rise = count_for(&tag[2]);
        // The Hp runs are set aside and the list emptied, so that the Ulp runs below can be
        // checked from index 0.
        hp_calls = calls;
        calls.clear();

        /* A Ulp pin on both edges; the callback sees its slot's status. */
        status_reader = [] { return (uint32_t)ULP_EGPIO->INTR[0].GPIO_INTR_STATUS; };
        // The first Ulp slot is slot 0, the one the status reader looks at, although three Hp
        // slots are already taken: the two domains count separately.
        vetu_hal_gpio_add_int_callback(&gpio_sw_apps, GpioConditionRiseFall, record, &tag[5]);
        vchip::gpio_drive(PinDomain::Ulp, 6, false);
        settle();
        vchip::gpio_drive(PinDomain::Ulp, 6, true);
        settle();
        ulp_status_after = ULP_EGPIO->INTR[0].GPIO_INTR_STATUS;

        /* A masked slot keeps its edge until the driver unmasks it again. */
        ULP_EGPIO->INTR[0].GPIO_INTR_STATUS = EGPIO_INTR_MASK_SET;
        vchip::gpio_drive(PinDomain::Ulp, 6, false);
        settle();
        masked_calls = count_for(&tag[5]);
        // Unmasking is enough to have the kept edge served; the pin does not move again.
        vetu_hal_gpio_enable_int_callback(&gpio_sw_apps);
        settle();
        reenabled_calls = count_for(&tag[5]);
        // The reader is a global that later callbacks would still use, so it is taken away once
        // the Ulp runs are done.
        status_reader = nullptr;
        ulp_calls = calls;

        /* Eight slots per domain fit side by side. */
        const GpioPin *more_hp[] = {&gpio_6, &gpio_12, &gpio_25, &gpio_26, &gpio_27};
        // Five more join the three slots in use and make eight. There is nothing to compare
        // afterwards: one slot too many would crash and keep the body from finishing.
        for (const GpioPin *p : more_hp) vetu_hal_gpio_add_int_callback(p, GpioConditionRise, record, &tag[9]);
        const GpioPin *more_ulp[] = {&gpio_sw_status, &gpio_u5_irq,    &gpio_ulp_2,    &gpio_ulp_i_3,
                                     &gpio_uart1_rx,  &gpio_encoder_a, &gpio_encoder_b};
        // Seven more join the one Ulp slot in use, which makes eight here too.
        for (const GpioPin *p : more_ulp) vetu_hal_gpio_add_int_callback(p, GpioConditionRise, record, &tag[9]);
    });

    /* Pin 50 is port 3 pin 2, pin 51 port 3 pin 3. */
    EXPECT_EQ(ctrl[0], 0x3208u);
    EXPECT_EQ(ctrl[1], 0x3208u);
    // The top digit is the port, the next the pin, and the low byte selects the edge: 4 for a
    // rise, 8 for a fall. Pin 51 is 3 * 16 + 3, hence 0x33 and then 04.
    EXPECT_EQ(ctrl[2], 0x3304u);

    ASSERT_EQ(hp_calls.size(), 3u);
    EXPECT_EQ(hp_calls[0].context, &tag[0]);
    EXPECT_EQ(hp_calls[0].ipsr, 16u + 52u);
    EXPECT_EQ(hp_calls[1].context, &tag[1]);
    EXPECT_EQ(hp_calls[1].ipsr, 16u + 53u);
    EXPECT_EQ(hp_calls[2].context, &tag[2]);
    EXPECT_EQ(hp_calls[2].ipsr, 16u + 54u);
    for (const Call &c : hp_calls) EXPECT_EQ(c.level, 5u);
    EXPECT_EQ(hp_status_after, 0u);
    EXPECT_EQ(settings_after_fall, 0);
    EXPECT_EQ(settings_after_rise, 1);

    ASSERT_EQ(ulp_calls.size(), 3u);
    EXPECT_EQ(ulp_calls[0].ipsr, 16u + 18u);
    EXPECT_EQ(ulp_calls[0].level, 5u);
    // The status bits are still set while the callback runs, so a callback can tell which edge it
    // was called for; they are cleared after it returns.
    EXPECT_EQ(ulp_calls[0].status, EGPIO_INTR_INTERRUPT_STATUS | EGPIO_INTR_FALL_EDGE_STATUS);
    EXPECT_EQ(ulp_calls[1].status, EGPIO_INTR_INTERRUPT_STATUS | EGPIO_INTR_RISE_EDGE_STATUS);
    EXPECT_EQ(ulp_status_after, 0u);
    // Two runs from the fall and the rise before the mask. The masked fall adds the third once the
    // slot is enabled again.
    EXPECT_EQ(masked_calls, 2);
    EXPECT_EQ(reenabled_calls, 3);
}

TEST(BoardGpio, ReadsWritesFunctionsAndRouting)
{
    static bool red_high, red_read_high, red_low, red_output;
    static uint32_t red_config, tx_config, tx_pad;
    static bool od_output, od_read_driven;
    static uint32_t od_latch;
    static bool cts_undriven, cts_driven;
    static uint32_t uulp_pp, uulp_od;
    static bool uulp_level;
    static uint32_t ulp_word1;
    static uint32_t route_2, route_3;

    run_board([] {
        vetu_hal_gpio_init_simple(&gpio_pwm_red, GpioModeOutputPushPull);
        red_config = EGPIO->PIN_CONFIG[7].GPIO_CONFIG_REG;
        red_output = vchip::gpio_output_enabled(PinDomain::Hp, 7);
        vetu_hal_gpio_write(&gpio_pwm_red, true);
        red_high = vchip::gpio_level(PinDomain::Hp, 7);
        // Reads the pin back while it is an output, which shows that its receiver stays on.
        red_read_high = vetu_hal_gpio_read(&gpio_pwm_red);
        vetu_hal_gpio_write(&gpio_pwm_red, false);
        red_low = vchip::gpio_level(PinDomain::Hp, 7);

        vetu_hal_gpio_init_ex(&gpio_ulp_uart_tx, GpioModeOutputPushPull, GpioPullNo, GpioSpeedHigh, GpioAltFn9UART1_TX);
        tx_config = EGPIO->PIN_CONFIG[9].GPIO_CONFIG_REG;
        tx_pad = PAD_CONFIG->PAD_CONFIG_REG[9];

        /* Open drain: the pin floats (the outside decides) with a 0 latched. */
        vetu_hal_gpio_write(&gpio_57, true);
        // The 1 written just before matters: the 0 found in the latch must then come from this
        // set-up and cannot be left over.
        vetu_hal_gpio_init_simple(&gpio_57, GpioModeOutputOpenDrain);
        od_output = vchip::gpio_output_enabled(PinDomain::Hp, 57);
        od_latch = EGPIO->PIN_CONFIG[57].BIT_LOAD_REG;
        vchip::gpio_drive(PinDomain::Hp, 57, false); /* against its pull-up */
        od_read_driven = vetu_hal_gpio_read(&gpio_57);

        vetu_hal_gpio_init_simple(&gpio_usart0_cts, GpioModeInput);
        // Without a pull and with nothing driving it, the pin reads low in the model. The true
        // read after the drive shows that the input really follows the pin.
        cts_undriven = vetu_hal_gpio_read(&gpio_usart0_cts);
        vchip::gpio_drive(PinDomain::Hp, 56, true);
        cts_driven = vetu_hal_gpio_read(&gpio_usart0_cts);

        vetu_hal_gpio_init_simple(&gpio_sw_ok, GpioModeOutputPushPull);
        vetu_hal_gpio_write(&gpio_sw_ok, true);
        uulp_pp = MCU_NPSS->NPSS_GPIO_CNTRL[1].NPSS_GPIO_CTRLS;
        uulp_level = vchip::gpio_level(PinDomain::Uulp, 1);
        vetu_hal_gpio_init_simple(&gpio_sw_back, GpioModeOutputOpenDrain);
        // Taken without a write to the pin, so it shows what the open-drain set-up leaves by
        // itself.
        uulp_od = MCU_NPSS->NPSS_GPIO_CNTRL[3].NPSS_GPIO_CTRLS;

        /* Pins 8 and up share one group word: configuring encoder B pulls
         * the whole group down. */
        vetu_hal_gpio_init(&gpio_encoder_b, GpioModeInput, GpioPullDown, GpioSpeedHigh);
        ulp_word1 = ULP_PAD_CONFIG->ULP_PAD_CONFIG_REG[1];

        // Fills the bits above the lowest three with ones, so that a routing call that overwrote
        // the whole register would be noticed.
        VREG32_AT(0x2404146Cu) = 0xFFFFFFF8u;
        vetu_hal_gpio_enable_ulp_on_hp(&gpio_ulp_2, GpioAltFn3ULP_UART_RX);
        vetu_hal_gpio_enable_ulp_on_hp(&gpio_ulp_i_3, GpioAltFn3ULP_UART_TX);
        route_2 = VREG32_AT(0x24041468u);
        route_3 = VREG32_AT(0x2404146Cu);
    });

    EXPECT_EQ(red_config & 0x3Du, 0u); /* output, function 0 */
    EXPECT_TRUE(red_output);
    EXPECT_TRUE(red_high);
    EXPECT_TRUE(red_read_high);
    EXPECT_FALSE(red_low);
    // Function 9 sits in bits 2 to 5, giving 0x24, and a clear bit 0 makes the pin an output.
    EXPECT_EQ(tx_config & 0x3Du, 9u << 2);
    EXPECT_EQ(tx_pad & 0xF3u, 0x10u | 0x20u); /* receiver, high slew, no pull */

    // The output stays off, so the line is released and its level is decided from outside.
    EXPECT_FALSE(od_output);
    EXPECT_EQ(od_latch, 0u);
    EXPECT_FALSE(od_read_driven);
    EXPECT_FALSE(cts_undriven);
    EXPECT_TRUE(cts_driven);

    // OEN is an output-off bit: it is clear for push-pull, so the 1 in OUT reaches the pin, and
    // the receiver is off.
    EXPECT_EQ(uulp_pp & (NPSS_GPIO_REN | NPSS_GPIO_OEN | NPSS_GPIO_OUT), NPSS_GPIO_OUT);
    EXPECT_TRUE(uulp_level);
    // With open drain the output is off and OUT is 0, the same released state as on the Hp pin.
    EXPECT_EQ(uulp_od & (NPSS_GPIO_REN | NPSS_GPIO_OEN | NPSS_GPIO_OUT), NPSS_GPIO_OEN);

    // The value 2 in the pull field means pull-down, where 1 was pull-up, and bit 5 is the high
    // slew that GpioSpeedHigh asks for: 0xA0 in the group's byte.
    EXPECT_EQ(ulp_word1 & 0xE3u, (2u << 6) | (1u << 5));

    EXPECT_EQ(route_2, 3u);
    // 0xFFFFFFF8 with function 3 put in its low bits gives 0xFFFFFFFB, and the ones above are
    // kept.
    EXPECT_EQ(route_3, 0xFFFFFFFBu); /* only the function field changes */
}

/* ---- crashes: each ends the boot, one per process ---- */

struct GpioCrash {
    const char *name;
    // Runs on the booted system after the resources are set up, so pin lines and clocks are in
    // place when the misuse happens.
    void (*body)();
    const char *message;
};

// Lets googletest name the case in a failure instead of dumping the struct's bytes.
void PrintTo(const GpioCrash &c, std::ostream *os) { *os << c.name; }

class BoardGpioCrash : public ::testing::TestWithParam<GpioCrash> { };

TEST_P(BoardGpioCrash, StopsWithItsMessage)
{
    // Static because the boot lambda below has no captures to carry the body in.
    static void (*body)();
    body = GetParam().body;
    fwtest::boot_pins([] {
        vetu_hal_resources_init();
        body();
    });
    // Compares the message of the stop within the limit of 1000; the crash report is left out of
    // the check.
    fwtest::expect_crash(GetParam().message, 1000, fwtest::CrashReport::NotChecked);
}

void noop(void *) { }

// The line is made pending before it is enabled. The pending state is kept meanwhile, so the
// interrupt is due as soon as the enable takes effect, and settle() lets it be taken.
void pend_line(int line)
{
    NVIC_SetPendingIRQ((IRQn_Type)line);
    NVIC_EnableIRQ((IRQn_Type)line);
    settle();
}

// The pin number is a valid one, so the type is what has to be refused.
const GpioPin bad_type = {(GpioType)3, 0};
// A valid type with a pin just past the four always-on pins, 0 to 3, that the board uses.
const GpioPin uulp_4 = {GpioTypeUulp, 4};

INSTANTIATE_TEST_SUITE_P(
    Misuse, BoardGpioCrash,
    ::testing::Values(
        GpioCrash {"NinthHpSlot",
                   [] {
                       // Attaching the same pin takes a new slot each time, so one pin is enough
                       // to fill all eight; the ninth call uses another pin and still finds no
                       // room.
                       for (int i = 0; i < 8; i++) vetu_hal_gpio_add_int_callback(&gpio_6, GpioConditionRise, noop, 0);
                       vetu_hal_gpio_add_int_callback(&gpio_12, GpioConditionRise, noop, 0);
                   },
                   "Maximum HP/ULP interrupt count exceeded"},
        GpioCrash {"NinthUlpSlot",
                   [] {
                       // The first eight calls succeed and the ninth is the one that crashes.
                       for (int i = 0; i < 9; i++)
                           vetu_hal_gpio_add_int_callback(&gpio_sw_apps, GpioConditionFall, noop, 0);
                   },
                   "Maximum HP/ULP interrupt count exceeded"},
        GpioCrash {"ReenableWithoutSlot", [] { vetu_hal_gpio_enable_int_callback(&gpio_sw_velmo); },
                   "HP/ULP Gpio not configured as interrupt source"},
        GpioCrash {"PullOnAlwaysOnPin",
                   [] { vetu_hal_gpio_init(&gpio_sw_ok, GpioModeInput, GpioPullUp, GpioSpeedLow); },
                   "vetu_check failed"},
        GpioCrash {"NullPin", [] { vetu_hal_gpio_init_simple(nullptr, GpioModeInput); }, "vetu_check failed"},
        GpioCrash {"NullCallback",
                   [] { vetu_hal_gpio_add_int_callback(&gpio_sw_ok, GpioConditionRise, nullptr, nullptr); },
                   "vetu_check failed"},
        GpioCrash {"NullPinRead", [] { (void)vetu_hal_gpio_read(nullptr); }, "vetu_check failed"},
        GpioCrash {"UlpOnHpWithHpPin", [] { vetu_hal_gpio_enable_ulp_on_hp(&gpio_6, GpioAltFn3ULP_UART_RX); },
                   "vetu_check failed"},
        GpioCrash {"AlwaysOnCallbackOnPin4",
                   [] { vetu_hal_gpio_add_int_callback(&uulp_4, GpioConditionRise, noop, nullptr); },
                   "vetu_assert failed"},
        GpioCrash {"TypeOutOfRange", [] { vetu_hal_gpio_init_simple(&bad_type, GpioModeInput); }, "Fatal Error"},
        GpioCrash {"ModeOutOfRange", [] { vetu_hal_gpio_init_simple(&gpio_6, (GpioMode)3); }, "Fatal Error"},
        GpioCrash {"ConditionOutOfRange",
                   [] { vetu_hal_gpio_add_int_callback(&gpio_6, (GpioCondition)3, noop, nullptr); }, "Fatal Error"},
        GpioCrash {"HpGroup0Line", [] { pend_line(50); }, "Not implemented"},
        GpioCrash {"HpGroup1Line", [] { pend_line(51); }, "Not implemented"},
        GpioCrash {"UlpGroupLine", [] { pend_line(19); }, "Not implemented"},
        GpioCrash {"AlwaysOnPin4Interrupt",
                   [] {
                       /* Pin 4 armed behind the driver's back: its status bit
                       * is 5. */
                       MCU_NPSS->NPSS_GPIO_CNTRL[4].NPSS_GPIO_CTRLS = NPSS_GPIO_REN | NPSS_GPIO_OEN;
                       // Bit 4 among the rising enables, so the drive to high below is the edge
                       // that counts.
                       NPSS_INTR->NPSS_GPIO_INTR_EDGE_REG = 1u << 4;
                       // Without this the status bit would stay masked, and the handler would not
                       // run at all.
                       NPSS_INTR->NPSS_INTR_MASK_CLR_REG = 1u << 5;
                       vchip::gpio_drive(PinDomain::Uulp, 4, true);
                       // The interrupt is taken here. The handler finds a status bit for which
                       // there is no pin callback, and stops the system.
                       settle();
                   },
                   "Not present"}),
    [](const ::testing::TestParamInfo<GpioCrash> &info) { return std::string(info.param.name); });
