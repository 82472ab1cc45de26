#pragma once
/*
 * The board's pin map: every pin the board uses, the unused pins (pulled
 * up at start), and the eight input pins (three buttons, five mode-switch
 * positions) that the input service reads.
 */
#include <stddef.h>
#include <stdint.h>

#include "vetu_hal_gpio.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    InputDeviceButton = 0,
    InputDeviceSwitch = 1,
    InputDeviceEncoder = 2,
    InputDeviceMAX = 3,
} InputDevice;

typedef enum : uint8_t {
    InputButtonOk = 0,
    InputButtonBack = 1,
    InputButtonStart = 2,
    InputButtonMAX = 3,
} InputButton;

typedef enum : uint8_t {
    InputSwitchPositionVelmo = 0,
    InputSwitchPositionStatus = 1,
    InputSwitchPositionOff = 2,
    InputSwitchPositionApps = 3,
    InputSwitchPositionSettings = 4,
    InputSwitchPositionMAX = 5,
} InputSwitchPosition;

/* A row of the input-pin table: the pin, its name, the edges that matter,
 * and the button or switch position it stands for. */
typedef struct {
    const GpioPin *gpio;
    const char *name;
    GpioCondition cond;
    InputDevice device;
    union {
        InputButton button;
        InputSwitchPosition pos;
    };
} InputPin;

/* Always-on pins 0 to 3: the switch position Off (the deep-sleep wake-up
 * pin) and the three buttons. */
extern const GpioPin gpio_sw_off;
extern const GpioPin gpio_sw_ok;
extern const GpioPin gpio_sw_start_pause;
extern const GpioPin gpio_sw_back;

/* Ulp pins. */
extern const GpioPin gpio_u5_irq; /* wake-up line to the other side */
extern const GpioPin gpio_ulp_2;  /* ULP UART signal, routed to the Hp side */
extern const GpioPin gpio_ulp_i_3;
extern const GpioPin gpio_sw_apps;
extern const GpioPin gpio_sw_status;
extern const GpioPin gpio_uart1_rx;
extern const GpioPin gpio_encoder_a;
extern const GpioPin gpio_encoder_b;
extern const GpioPin gpio_uart1_tx;

/* Hp pins. */
extern const GpioPin gpio_6;
extern const GpioPin gpio_pwm_red;
extern const GpioPin gpio_ulp_uart_rx;
extern const GpioPin gpio_ulp_uart_tx;
extern const GpioPin gpio_pwm_green;
extern const GpioPin gpio_12;
extern const GpioPin gpio_pwm_blue;
extern const GpioPin gpio_25;
extern const GpioPin gpio_26;
extern const GpioPin gpio_27;
extern const GpioPin gpio_28;
extern const GpioPin gpio_29;
extern const GpioPin gpio_46;
extern const GpioPin gpio_48;
extern const GpioPin gpio_49;
extern const GpioPin gpio_sw_velmo;
extern const GpioPin gpio_sw_settings;
extern const GpioPin gpio_52;
extern const GpioPin gpio_usart0_rts;
extern const GpioPin gpio_usart0_tx;
extern const GpioPin gpio_usart0_rx;
extern const GpioPin gpio_usart0_cts; /* also the other side's presence */
extern const GpioPin gpio_57;
extern const GpioPin gpio_i_uart1_rx; /* high-power sides of Ulp 8 to 11 */
extern const GpioPin gpio_i_encoder_a;
extern const GpioPin gpio_i_encoder_b;
extern const GpioPin gpio_i_uart1_tx;

#define UNUSED_PINS_COUNT 12
extern const GpioPin *const unused_pins[UNUSED_PINS_COUNT];

/* The button that, held at start, asks for a firmware-update start: Ok,
 * and its bit in the input state's button mask (InputButtonMaskOk). */
extern const InputButton dfu_boot_button;
extern const uint8_t dfu_boot_button_mask;

extern const InputPin input_pins[];
extern const size_t input_pins_count;

/* Before the scheduler starts: pin clocks, pad selection, the unused pins
 * pulled up and the input pins set up as inputs. */
void vetu_hal_resources_init_early(void);
/* On the thread "Init": the pin interrupt lines at pre-emption level 5. */
void vetu_hal_resources_init(void);

#ifdef __cplusplus
}
#endif
