/*
 * The pin driver. Hp and Ulp pins sit on two enhanced GPIO controllers of
 * the same kind, each with its own pads; always-on pins are control words of
 * the power-management block with an interrupt block of their own.
 *
 * Interrupts: every Hp slot has a line of its own (52 to 59), the Ulp slots
 * share line 18 and the always-on pins line 21. A handler calls the slot's
 * callback before clearing the slot's status, so an edge that arrives
 * during the callback is folded into the one being served.
 */
#include "vetu_hal_gpio.h"

#include <stddef.h>

#include "core/check.h"
#include "core/critical.h"
#include "si91x_device.h"

static EGPIO_Type *const gpio_hp_ulp_peripheral[2] = {EGPIO, ULP_EGPIO};

static GpioInterrupt gpio_interrupt;

/* Crashes without text on a type other than Hp, Ulp or Uulp. */
static void vetu_hal_gpio_check_type(const GpioPin *gpio)
{
    if (gpio->type > GpioTypeUulp) vetu_crash(0);
}

static void vetu_hal_gpio_init_hp_pad(const GpioPin *gpio, GpioPull pull, GpioSpeed speed)
{
    vreg32_t *pad = &PAD_CONFIG->PAD_CONFIG_REG[gpio->pin];
    uint32_t v = *pad;
    v &= ~(PADCONFIG_SR_Msk | PADCONFIG_P1_P2_Msk | PADCONFIG_E1_E2_Msk);
    v |= PADCONFIG_REN;
    v |= ((uint32_t)speed << PADCONFIG_SR_Pos) & PADCONFIG_SR_Msk;
    v |= ((uint32_t)pull << PADCONFIG_P1_P2_Pos) & PADCONFIG_P1_P2_Msk;
    *pad = v;
}

static void vetu_hal_gpio_init_ulp_pad(const GpioPin *gpio, GpioPull pull, GpioSpeed speed)
{
    ULP_PAD_CONFIG->ULP_PAD_REN_REG |= 1UL << gpio->pin;

    /* Pins 0-3 and 4-7 share the two bytes of word 0, pins 8 and up word 1:
     * configuring one pin configures its whole group. */
    uint32_t word = gpio->pin < 8 ? 0 : 1;
    uint32_t shift = (gpio->pin >= 4 && gpio->pin < 8) ? 8 : 0;
    uint32_t group = ((((uint32_t)speed << ULP_PAD_SR_Pos) & ULP_PAD_SR_Msk) |
                      (((uint32_t)pull << ULP_PAD_PULL_Pos) & ULP_PAD_PULL_Msk));
    uint32_t mask = ULP_PAD_SR_Msk | ULP_PAD_PULL_Msk | ULP_PAD_DRIVE_Msk;
    vreg32_t *cfg = &ULP_PAD_CONFIG->ULP_PAD_CONFIG_REG[word];
    *cfg = (*cfg & ~(mask << shift)) | (group << shift);
}

static void vetu_hal_gpio_init_hp_ulp(const GpioPin *gpio, GpioMode mode, GpioAltFn alt_fn)
{
    vetu_assert(gpio->type <= GpioTypeUlp);
    vetu_assert(gpio->pin < EGPIO_PIN_COUNT);
    EGPIO_PIN_CONFIG_Type *pin = &gpio_hp_ulp_peripheral[gpio->type]->PIN_CONFIG[gpio->pin];

    uint32_t cfg = pin->GPIO_CONFIG_REG;
    cfg = (cfg & ~EGPIO_CONFIG_MODE_Msk) | (((uint32_t)alt_fn << EGPIO_CONFIG_MODE_Pos) & EGPIO_CONFIG_MODE_Msk);
    pin->GPIO_CONFIG_REG = cfg;

    switch (mode) {
    case GpioModeInput: pin->GPIO_CONFIG_REG |= EGPIO_CONFIG_DIRECTION; break;
    case GpioModeOutputPushPull: pin->GPIO_CONFIG_REG &= ~EGPIO_CONFIG_DIRECTION; break;
    case GpioModeOutputOpenDrain:
        /* The pin floats until it is driven low. */
        pin->GPIO_CONFIG_REG |= EGPIO_CONFIG_DIRECTION;
        pin->BIT_LOAD_REG = 0;
        break;
    default: vetu_crash(0);
    }
}

static void vetu_hal_gpio_init_uulp(const GpioPin *gpio, GpioMode mode, GpioAltFn alt_fn)
{
    vetu_assert(gpio->type == GpioTypeUulp);
    vetu_assert(gpio->pin < GPIO_UULP_INTERRUPT_PINS);
    vreg32_t *ctrl = &MCU_NPSS->NPSS_GPIO_CNTRL[gpio->pin].NPSS_GPIO_CTRLS;

    uint32_t v = *ctrl;
    v = (v & ~NPSS_GPIO_MODE_Msk) | (((uint32_t)alt_fn << NPSS_GPIO_MODE_Pos) & NPSS_GPIO_MODE_Msk);
    v |= NPSS_GPIO_REN;
    *ctrl = v;

    switch (mode) {
    case GpioModeInput: *ctrl |= NPSS_GPIO_OEN; break;
    case GpioModeOutputPushPull: *ctrl &= ~(NPSS_GPIO_REN | NPSS_GPIO_OEN); break;
    case GpioModeOutputOpenDrain: *ctrl = (*ctrl & ~(NPSS_GPIO_REN | NPSS_GPIO_OUT)) | NPSS_GPIO_OEN; break;
    default: vetu_crash(0);
    }
}

extern "C" void vetu_hal_gpio_init_ex(const GpioPin *gpio, GpioMode mode, GpioPull pull, GpioSpeed speed,
                                      GpioAltFn alt_fn)
{
    vetu_check(gpio != NULL);
    vetu_hal_gpio_check_type(gpio);
    if (mode > GpioModeOutputOpenDrain) vetu_crash(0);

    __VetuCriticalInfo info = __vetu_critical_enter();
    switch (gpio->type) {
    case GpioTypeHp:
        vetu_assert(gpio->pin < EGPIO_PIN_COUNT);
        vetu_hal_gpio_init_hp_pad(gpio, pull, speed);
        vetu_hal_gpio_init_hp_ulp(gpio, mode, alt_fn);
        break;
    case GpioTypeUlp:
        vetu_assert(gpio->pin < 16);
        vetu_hal_gpio_init_ulp_pad(gpio, pull, speed);
        vetu_hal_gpio_init_hp_ulp(gpio, mode, alt_fn);
        break;
    case GpioTypeUulp:
        /* The always-on pads have no pull; the slew rate does not apply. */
        vetu_check(pull == GpioPullNo);
        vetu_hal_gpio_init_uulp(gpio, mode, alt_fn);
        break;
    }
    __vetu_critical_exit(info);
}

extern "C" void vetu_hal_gpio_init(const GpioPin *gpio, GpioMode mode, GpioPull pull, GpioSpeed speed)
{
    vetu_hal_gpio_init_ex(gpio, mode, pull, speed, GpioAltFnUnused);
}

extern "C" void vetu_hal_gpio_init_simple(const GpioPin *gpio, GpioMode mode)
{
    vetu_hal_gpio_init(gpio, mode, GpioPullNo, GpioSpeedLow);
}

extern "C" void vetu_hal_gpio_enable_ulp_on_hp(const GpioPin *ulp_gpio, GpioAltFn alt_fn)
{
    vetu_check(ulp_gpio != NULL);
    vetu_check(ulp_gpio->type == GpioTypeUlp);
    vetu_check(ulp_gpio->pin < 16);
    vreg32_t *mode = &ULPCLK->ULP_SOC_GPIO_MODE_REG[ulp_gpio->pin];
    *mode = (*mode & ~ULP_SOC_GPIO_MODE_Msk) | ((uint32_t)alt_fn & ULP_SOC_GPIO_MODE_Msk);
}

extern "C" void vetu_hal_gpio_write(const GpioPin *gpio, bool state)
{
    vetu_check(gpio != NULL);
    switch (gpio->type) {
    case GpioTypeHp:
    case GpioTypeUlp:
        vetu_assert(gpio->pin < EGPIO_PIN_COUNT);
        gpio_hp_ulp_peripheral[gpio->type]->PIN_CONFIG[gpio->pin].BIT_LOAD_REG = state ? 1 : 0;
        break;
    case GpioTypeUulp: {
        vetu_assert(gpio->pin < GPIO_UULP_INTERRUPT_PINS);
        vreg32_t *ctrl = &MCU_NPSS->NPSS_GPIO_CNTRL[gpio->pin].NPSS_GPIO_CTRLS;
        if (state) {
            *ctrl |= NPSS_GPIO_OUT;
        } else {
            *ctrl &= ~NPSS_GPIO_OUT;
        }
        break;
    }
    default: vetu_crash(0);
    }
}

extern "C" bool vetu_hal_gpio_read(const GpioPin *gpio)
{
    vetu_check(gpio != NULL);
    switch (gpio->type) {
    case GpioTypeHp:
    case GpioTypeUlp:
        vetu_assert(gpio->pin < EGPIO_PIN_COUNT);
        return gpio_hp_ulp_peripheral[gpio->type]->PIN_CONFIG[gpio->pin].BIT_LOAD_REG != 0;
    case GpioTypeUulp:
        vetu_assert(gpio->pin < GPIO_UULP_INTERRUPT_PINS);
        return ((NPSS_INTR->NPSS_GPIO_IN_REG >> gpio->pin) & 1) != 0;
    default: vetu_crash(0);
    }
}

/* ---- interrupts ---- */

static uint8_t vetu_hal_gpio_get_free_interrupt_index_hp_ulp(GpioType type)
{
    for (uint8_t i = 0; i < GPIO_HP_ULP_INTERRUPT_SLOTS; i++) {
        if (gpio_interrupt.hp_ulp[type][i].callback == NULL) return i;
    }
    vetu_crash("Maximum HP/ULP interrupt count exceeded");
}

static uint8_t vetu_hal_gpio_get_configured_interrupt_index_hp_ulp(const GpioPin *gpio)
{
    for (uint8_t i = 0; i < GPIO_HP_ULP_INTERRUPT_SLOTS; i++) {
        if (gpio_interrupt.hp_ulp[gpio->type][i].gpio == gpio) return i;
    }
    vetu_crash("HP/ULP Gpio not configured as interrupt source");
}

static void vetu_hal_gpio_add_int_callback_hp_ulp(const GpioPin *gpio, GpioCondition cond, GpioExtiCallback cb,
                                                  void *ctx)
{
    vetu_assert(gpio->type <= GpioTypeUlp);
    uint8_t index = vetu_hal_gpio_get_free_interrupt_index_hp_ulp(gpio->type);
    GpioHpUlpInterrupt *slot = &gpio_interrupt.hp_ulp[gpio->type][index];
    slot->gpio = gpio;
    slot->callback = cb;
    slot->context = ctx;

    uint32_t ctrl = (((uint32_t)(gpio->pin >> 4) << EGPIO_INTR_PORT_NUMBER_Pos) & EGPIO_INTR_PORT_NUMBER_Msk) |
        (((uint32_t)(gpio->pin & 0xF) << EGPIO_INTR_PIN_NUMBER_Pos) & EGPIO_INTR_PIN_NUMBER_Msk);
    if (cond == GpioConditionRise || cond == GpioConditionRiseFall) ctrl |= EGPIO_INTR_RISE_EDGE_ENABLE;
    if (cond == GpioConditionFall || cond == GpioConditionRiseFall) ctrl |= EGPIO_INTR_FALL_EDGE_ENABLE;

    EGPIO_INTR_Type *intr = &gpio_hp_ulp_peripheral[gpio->type]->INTR[index];
    intr->GPIO_INTR_CTRL = ctrl;
    intr->GPIO_INTR_STATUS = EGPIO_INTR_MASK_CLEAR;
}

static void vetu_hal_gpio_add_int_callback_uulp(const GpioPin *gpio, GpioCondition cond, GpioExtiCallback cb, void *ctx)
{
    vetu_assert(gpio->type == GpioTypeUulp);
    vetu_assert(gpio->pin < GPIO_UULP_INTERRUPT_PINS);
    gpio_interrupt.uulp[gpio->pin].callback = cb;
    gpio_interrupt.uulp[gpio->pin].context = ctx;

    vreg32_t *ctrl = &MCU_NPSS->NPSS_GPIO_CNTRL[gpio->pin].NPSS_GPIO_CTRLS;
    switch (cond) {
    case GpioConditionRise:
        *ctrl |= NPSS_GPIO_POLARITY;
        NPSS_INTR->NPSS_GPIO_INTR_EDGE_REG |= 1UL << gpio->pin;
        break;
    case GpioConditionFall:
        *ctrl &= ~NPSS_GPIO_POLARITY;
        NPSS_INTR->NPSS_GPIO_INTR_EDGE_REG |= 1UL << (8 + gpio->pin);
        break;
    case GpioConditionRiseFall:
        NPSS_INTR->NPSS_GPIO_INTR_EDGE_REG |= (1UL << gpio->pin) | (1UL << (8 + gpio->pin));
        break;
    }
    NPSS_INTR->NPSS_INTR_MASK_CLR_REG = 1UL << (gpio->pin + 1);
}

extern "C" void vetu_hal_gpio_add_int_callback(const GpioPin *gpio, GpioCondition cond, GpioExtiCallback cb, void *ctx)
{
    vetu_check(gpio != NULL);
    vetu_check(cb != NULL);
    vetu_hal_gpio_check_type(gpio);
    if (cond > GpioConditionRiseFall) vetu_crash(0);

    __VetuCriticalInfo info = __vetu_critical_enter();
    if (gpio->type == GpioTypeUulp) {
        vetu_hal_gpio_add_int_callback_uulp(gpio, cond, cb, ctx);
    } else {
        vetu_hal_gpio_add_int_callback_hp_ulp(gpio, cond, cb, ctx);
    }
    __vetu_critical_exit(info);
}

extern "C" void vetu_hal_gpio_enable_int_callback(const GpioPin *gpio)
{
    vetu_check(gpio != NULL);
    vetu_hal_gpio_check_type(gpio);

    __VetuCriticalInfo info = __vetu_critical_enter();
    if (gpio->type == GpioTypeUulp) {
        vetu_assert(gpio->pin < GPIO_UULP_INTERRUPT_PINS);
        NPSS_INTR->NPSS_INTR_MASK_CLR_REG = 1UL << (gpio->pin + 1);
    } else {
        uint8_t index = vetu_hal_gpio_get_configured_interrupt_index_hp_ulp(gpio);
        gpio_hp_ulp_peripheral[gpio->type]->INTR[index].GPIO_INTR_STATUS = EGPIO_INTR_MASK_CLEAR;
    }
    __vetu_critical_exit(info);
}

static void vetu_hal_gpio_call(GpioExtiCallback callback, void *context)
{
    if (callback != NULL) callback(context);
}

static void vetu_hal_gpio_hp_irq(uint8_t index)
{
    const GpioHpUlpInterrupt *slot = &gpio_interrupt.hp_ulp[GpioTypeHp][index];
    vetu_hal_gpio_call(slot->callback, slot->context);
    EGPIO->INTR[index].GPIO_INTR_STATUS = EGPIO_INTR_STATUS_CLEAR_ALL;
}

extern "C" {

void IRQ052_Handler(void) { vetu_hal_gpio_hp_irq(0); }
void IRQ053_Handler(void) { vetu_hal_gpio_hp_irq(1); }
void IRQ054_Handler(void) { vetu_hal_gpio_hp_irq(2); }
void IRQ055_Handler(void) { vetu_hal_gpio_hp_irq(3); }
void IRQ056_Handler(void) { vetu_hal_gpio_hp_irq(4); }
void IRQ057_Handler(void) { vetu_hal_gpio_hp_irq(5); }
void IRQ058_Handler(void) { vetu_hal_gpio_hp_irq(6); }
void IRQ059_Handler(void) { vetu_hal_gpio_hp_irq(7); }

/* The Ulp slots. */
void IRQ018_Handler(void)
{
    for (uint8_t i = 0; i < GPIO_HP_ULP_INTERRUPT_SLOTS; i++) {
        if (!(ULP_EGPIO->INTR[i].GPIO_INTR_STATUS & EGPIO_INTR_INTERRUPT_STATUS)) continue;
        const GpioHpUlpInterrupt *slot = &gpio_interrupt.hp_ulp[GpioTypeUlp][i];
        vetu_hal_gpio_call(slot->callback, slot->context);
        ULP_EGPIO->INTR[i].GPIO_INTR_STATUS = EGPIO_INTR_STATUS_CLEAR_ALL;
    }
}

/* The always-on pins. */
void IRQ021_Handler(void)
{
    for (uint8_t pin = 0; pin < GPIO_UULP_INTERRUPT_PINS; pin++) {
        uint32_t bit = 1UL << (pin + 1);
        if (!(NPSS_INTR->NPSS_INTR_STATUS_REG & bit)) continue;
        vetu_hal_gpio_call(gpio_interrupt.uulp[pin].callback, gpio_interrupt.uulp[pin].context);
        NPSS_INTR->NPSS_INTR_CLEAR_REG = bit;
    }
    if (NPSS_INTR->NPSS_INTR_STATUS_REG & (1UL << (GPIO_UULP_INTERRUPT_PINS + 1))) vetu_crash("Not present");
}

/* Group interrupts: Hp groups 0 and 1, the Ulp group. */
void IRQ050_Handler(void) { vetu_crash("Not implemented"); }
void IRQ051_Handler(void) { vetu_crash("Not implemented"); }
void IRQ019_Handler(void) { vetu_crash("Not implemented"); }

} // extern "C"
