#pragma once
/*
 * Pins of the three power domains: high-power (Hp) and ultra-low-power
 * (Ulp) pins on the two enhanced GPIO controllers, and always-on (Uulp)
 * pins 0 to 3 driven by the power-management block. Set-up, read and write,
 * and edge callbacks: 8 slots per controller domain and one per always-on
 * pin. Callbacks run in interrupt context at pre-emption level 5.
 *
 * Misuse stops the system: NULL pins or callbacks and a pull on an
 * always-on pin are check failures, a pin of the wrong domain an assertion
 * failure, a pin type, mode or condition outside its enumeration a
 * "Fatal Error".
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    GpioTypeHp = 0,
    GpioTypeUlp = 1,
    GpioTypeUulp = 2,
} GpioType;

/* A pin by domain and number within it. Board pins are constant objects;
 * interrupt slots remember the pointer. */
typedef struct {
    GpioType type;
    uint8_t pin;
} GpioPin;

typedef enum : uint8_t {
    GpioModeInput = 0,
    GpioModeOutputPushPull = 1,
    GpioModeOutputOpenDrain = 2,
} GpioMode;

typedef enum : uint8_t {
    GpioPullNo = 0,
    GpioPullUp = 1,
    GpioPullDown = 2,
} GpioPull;

typedef enum : uint8_t {
    GpioSpeedLow = 0,
    GpioSpeedHigh = 1,
} GpioSpeed;

/* The pin multiplexer's function number; the named values share numbers. */
typedef enum : uint8_t {
    GpioAltFnUnused = 0,
    GpioAltFn1 = 1,
    GpioAltFn2USART0_CLK = 2,
    GpioAltFn2USART0_RTS = 2,
    GpioAltFn2USART0_TX = 2,
    GpioAltFn2USART0_RX = 2,
    GpioAltFn2USART0_CTS = 2,
    GpioAltFn2UulpWakeup = 2,
    GpioAltFn3ULP_UART_RX = 3,
    GpioAltFn3ULP_UART_TX = 3,
    GpioAltFn3QEI_PHA = 3,
    GpioAltFn3QEI_PHB = 3,
    GpioAltFn4 = 4,
    GpioAltFn5 = 5,
    GpioAltFn6SOCPERH_ON_ULP_GPIO_8 = 6,
    GpioAltFn6SOCPERH_ON_ULP_GPIO_9 = 6,
    GpioAltFn6SOCPERH_ON_ULP_GPIO_10 = 6,
    GpioAltFn6SOCPERH_ON_ULP_GPIO_11 = 6,
    GpioAltFn6UART1_RX = 6,
    GpioAltFn7 = 7,
    GpioAltFn8 = 8,
    GpioAltFn9ULPPERH_ON_SOC_GPIO_2 = 9,
    GpioAltFn9ULPPERH_ON_SOC_GPIO_3 = 9,
    GpioAltFn9UART1_TX = 9,
    GpioAltFn10 = 10,
    GpioAltFn10PWM_0H = 10,
    GpioAltFn10PWM_2H = 10,
    GpioAltFn10PWM_3H = 10,
    GpioAltFn11 = 11,
    GpioAltFn12 = 12,
    GpioAltFn13 = 13,
    GpioAltFn14 = 14,
    GpioAltFn15 = 15,
} GpioAltFn;

typedef enum : uint8_t {
    GpioConditionRise = 0,
    GpioConditionFall = 1,
    GpioConditionRiseFall = 2,
} GpioCondition;

/* Called in interrupt context. */
typedef void (*GpioExtiCallback)(void *context);

typedef struct {
    const GpioPin *gpio;
    GpioExtiCallback callback; /* NULL: the slot is free */
    void *context;
} GpioHpUlpInterrupt;

typedef struct {
    GpioExtiCallback callback;
    void *context;
} GpioUulpInterrupt;

#define GPIO_HP_ULP_INTERRUPT_SLOTS 8
#define GPIO_UULP_INTERRUPT_PINS 4

/* The interrupt slots: rows Hp and Ulp of 8, and always-on pins 0 to 3. */
typedef struct {
    GpioHpUlpInterrupt hp_ulp[2][GPIO_HP_ULP_INTERRUPT_SLOTS];
    GpioUulpInterrupt uulp[GPIO_UULP_INTERRUPT_PINS];
} GpioInterrupt;

/* Direction, pull, slew rate and function, in a critical section. */
void vetu_hal_gpio_init_ex(const GpioPin *gpio, GpioMode mode, GpioPull pull, GpioSpeed speed, GpioAltFn alt_fn);
/* The same with function 0. */
void vetu_hal_gpio_init(const GpioPin *gpio, GpioMode mode, GpioPull pull, GpioSpeed speed);
/* The same with no pull and low speed. */
void vetu_hal_gpio_init_simple(const GpioPin *gpio, GpioMode mode);

/* Routes a Ulp pin's signal to the high-power side with `alt_fn`. */
void vetu_hal_gpio_enable_ulp_on_hp(const GpioPin *ulp_gpio, GpioAltFn alt_fn);

void vetu_hal_gpio_write(const GpioPin *gpio, bool state);
/* True when the pin reads high. */
bool vetu_hal_gpio_read(const GpioPin *gpio);

/* Attaches `cb` with `ctx` for the edges of `cond` and unmasks the pin's
 * interrupt. A Hp or Ulp pin takes the lowest free slot of its domain (the
 * same pin twice takes two; a ninth is "Maximum HP/ULP interrupt count
 * exceeded"); an always-on pin's callback replaces the earlier one. */
void vetu_hal_gpio_add_int_callback(const GpioPin *gpio, GpioCondition cond, GpioExtiCallback cb, void *ctx);
/* Unmasks the pin's interrupt again ("HP/ULP Gpio not configured as
 * interrupt source" for a Hp or Ulp pin without a slot). */
void vetu_hal_gpio_enable_int_callback(const GpioPin *gpio);

#ifdef __cplusplus
}
#endif
