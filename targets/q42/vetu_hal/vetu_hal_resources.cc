/*
 * The board's pin map and the start-up of its pins.
 */
#include "vetu_hal_resources.h"

#include "core/log.h"
#include "si91x_device.h"
#include "vetu_hal_bus.h"

// Names the board's pins as constants, groups some into tables and brings them up in two stages.
// The early stage starts the pin blocks' clocks, then walks the unused and input tables and gives
// each pin a defined mode and pull. The later stage sets the priority of the pin interrupt lines
// and enables them, so it belongs after the early one.
#define TAG "VetuHalResources"

/* Pin interrupts pre-empt everything the kernel's critical sections mask. */
#define VETU_HAL_RESOURCES_PIN_IRQ_LEVEL 5U

extern "C" {

// A number counts within its pin type, so the type is part of a pin's identity: Uulp pin 1 and Ulp
// pin 1 are two different pins.
const GpioPin gpio_sw_off = {GpioTypeUulp, 0};
const GpioPin gpio_sw_ok = {GpioTypeUulp, 1};
const GpioPin gpio_sw_start_pause = {GpioTypeUulp, 2};
const GpioPin gpio_sw_back = {GpioTypeUulp, 3};

const GpioPin gpio_u5_irq = {GpioTypeUlp, 1};
const GpioPin gpio_ulp_2 = {GpioTypeUlp, 2};
const GpioPin gpio_ulp_i_3 = {GpioTypeUlp, 3};
const GpioPin gpio_sw_apps = {GpioTypeUlp, 6};
const GpioPin gpio_sw_status = {GpioTypeUlp, 7};
const GpioPin gpio_uart1_rx = {GpioTypeUlp, 8};
const GpioPin gpio_encoder_a = {GpioTypeUlp, 9};
const GpioPin gpio_encoder_b = {GpioTypeUlp, 10};
const GpioPin gpio_uart1_tx = {GpioTypeUlp, 11};

const GpioPin gpio_6 = {GpioTypeHp, 6};
const GpioPin gpio_pwm_red = {GpioTypeHp, 7};
const GpioPin gpio_ulp_uart_rx = {GpioTypeHp, 8};
const GpioPin gpio_ulp_uart_tx = {GpioTypeHp, 9};
const GpioPin gpio_pwm_green = {GpioTypeHp, 11};
const GpioPin gpio_12 = {GpioTypeHp, 12};
const GpioPin gpio_pwm_blue = {GpioTypeHp, 15};
const GpioPin gpio_25 = {GpioTypeHp, 25};
const GpioPin gpio_26 = {GpioTypeHp, 26};
const GpioPin gpio_27 = {GpioTypeHp, 27};
const GpioPin gpio_28 = {GpioTypeHp, 28};
const GpioPin gpio_29 = {GpioTypeHp, 29};
const GpioPin gpio_46 = {GpioTypeHp, 46};
const GpioPin gpio_48 = {GpioTypeHp, 48};
const GpioPin gpio_49 = {GpioTypeHp, 49};
const GpioPin gpio_sw_velmo = {GpioTypeHp, 50};
const GpioPin gpio_sw_settings = {GpioTypeHp, 51};
const GpioPin gpio_52 = {GpioTypeHp, 52};
const GpioPin gpio_usart0_rts = {GpioTypeHp, 53};
const GpioPin gpio_usart0_tx = {GpioTypeHp, 54};
const GpioPin gpio_usart0_rx = {GpioTypeHp, 55};
const GpioPin gpio_usart0_cts = {GpioTypeHp, 56};
const GpioPin gpio_57 = {GpioTypeHp, 57};
// These four pads sit 64 above the low-power pins they pair with: Ulp 8 to 11 become 72 to 75, so
// gpio_encoder_a on 9 goes with 73.
const GpioPin gpio_i_uart1_rx = {GpioTypeHp, 72};
const GpioPin gpio_i_encoder_a = {GpioTypeHp, 73};
const GpioPin gpio_i_encoder_b = {GpioTypeHp, 74};
const GpioPin gpio_i_uart1_tx = {GpioTypeHp, 75};

// UNUSED_PINS_COUNT has to equal the twelve entries: a larger count would leave null pointers at
// the end, which the early set-up would pass on as pins.
const GpioPin *const unused_pins[UNUSED_PINS_COUNT] = {
    &gpio_6,  &gpio_12, &gpio_25, &gpio_26, &gpio_27, &gpio_28,
    &gpio_29, &gpio_46, &gpio_48, &gpio_49, &gpio_52, &gpio_57,
};

const InputButton dfu_boot_button = InputButtonOk;
const uint8_t dfu_boot_button_mask = 1u << InputButtonOk;

// Buttons report both edges, so press and release are both seen; switch positions report the
// falling edge alone. The device type tells which member of the last field is filled, .button or
// .pos.
const InputPin input_pins[] = {
    {&gpio_sw_ok, "Ok", GpioConditionRiseFall, InputDeviceButton, {.button = InputButtonOk}},
    {&gpio_sw_back, "Back", GpioConditionRiseFall, InputDeviceButton, {.button = InputButtonBack}},
    {&gpio_sw_start_pause, "Start/Pause", GpioConditionRiseFall, InputDeviceButton, {.button = InputButtonStart}},
    {&gpio_sw_velmo, "Switch Velmo", GpioConditionFall, InputDeviceSwitch, {.pos = InputSwitchPositionVelmo}},
    {&gpio_sw_status, "Switch Status", GpioConditionFall, InputDeviceSwitch, {.pos = InputSwitchPositionStatus}},
    {&gpio_sw_off, "Switch Off", GpioConditionFall, InputDeviceSwitch, {.pos = InputSwitchPositionOff}},
    {&gpio_sw_apps, "Switch Apps", GpioConditionFall, InputDeviceSwitch, {.pos = InputSwitchPositionApps}},
    {&gpio_sw_settings, "Switch Settings", GpioConditionFall, InputDeviceSwitch, {.pos = InputSwitchPositionSettings}},
};

const size_t input_pins_count = sizeof(input_pins) / sizeof(input_pins[0]);

} // extern "C"

static_assert(sizeof(input_pins) / sizeof(input_pins[0]) == 8, "eight input pins");

/* The lines of the Hp slots, the Ulp slots and the always-on pins. */
static const IRQn_Type vetu_hal_resources_pin_lines[] = {
    (IRQn_Type)52, (IRQn_Type)53, (IRQn_Type)54, (IRQn_Type)55, (IRQn_Type)56,
    (IRQn_Type)57, (IRQn_Type)58, (IRQn_Type)59, (IRQn_Type)18, (IRQn_Type)21,
};

extern "C" void vetu_hal_resources_init_early(void)
{
    vetu_hal_bus_enable(VetuHalBusEGPIO_CLK);
    vetu_hal_bus_enable(VetuHalBusUlpEGPIO_CLK_EN);

    VREG32_AT(0x41300610UL) = 0x3FFDFEUL;
    VREG32_AT(0x41300618UL) = 0xFCEUL;

    // A pulled-up input rests at a defined level, where a floating one could drift between levels.
    for (size_t i = 0; i < UNUSED_PINS_COUNT; i++) {
        vetu_hal_gpio_init_ex(unused_pins[i], GpioModeInput, GpioPullUp, GpioSpeedLow, GpioAltFnUnused);
    }

    /* The always-on pads have no pull. */
    for (size_t i = 0; i < input_pins_count; i++) {
        const GpioPin *gpio = input_pins[i].gpio;
        // For example, gpio_sw_ok is a Uulp pin and gets no pull, while gpio_sw_apps is an Ulp pin
        // and is pulled up.
        GpioPull pull = gpio->type == GpioTypeUulp ? GpioPullNo : GpioPullUp;
        vetu_hal_gpio_init_ex(gpio, GpioModeInput, pull, GpioSpeedLow, GpioAltFnUnused);
    }
}

extern "C" void vetu_hal_resources_init(void)
{
    // Preemption level 5, subpriority 0, packed for the grouping in force now; a later change of
    // grouping would split the same bits differently.
    uint32_t priority = NVIC_EncodePriority(NVIC_GetPriorityGrouping(), VETU_HAL_RESOURCES_PIN_IRQ_LEVEL, 0);
    for (IRQn_Type line : vetu_hal_resources_pin_lines) {
        // The priority comes before the enable: a line taken in between would run at its reset
        // priority 0, the most urgent one.
        NVIC_SetPriority(line, priority);
        NVIC_EnableIRQ(line);
    }
    vetu_log_print_format(VetuLogLevelInfo, TAG, "Init OK");
}
