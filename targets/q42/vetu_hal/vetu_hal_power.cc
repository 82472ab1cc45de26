/*
 * Reset source, chip reset and the wake-up sources of deep sleep.
 *
 * GPIO_WAKEUP_REGISTER is both the arming of the always-on wake-up pins and,
 * after a wake-up, the cause, and it lives in the always-on domain: it
 * survives the reset that the entry point answers a wake-up with. Once the
 * cause has been read, the pin bits are dropped, so that the boot after
 * that reset starts normally instead of taking the same wake-up again (and
 * resetting again, for ever).
 */
#include "vetu_hal_power.h"

#include <stddef.h>

#include "core/check.h"
#include "core/critical.h"
#include "core/kernel.h"
#include "core/log.h"
#include "si91x_device.h"
#include "sl_si91x_power.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_cpu.h"

/* The always-on pins the driver can arm, bits 0 to 3. */
#define VETU_HAL_POWER_WAKEUP_PINS 0xFUL
#define VETU_HAL_POWER_WAKEUP_PIN0 (1UL << 0)

static VetuHalPower vetu_hal_power;

static VetuHalPowerResetSource vetu_hal_power_parse_reset_source(uint32_t wakeup)
{
    if (wakeup & GPIO_WAKEUP_POWER_ON_RESET) return VetuHalPowerResetSourcePowerOn;
    if (wakeup & GPIO_WAKEUP_RESET_LINE_RESET) return VetuHalPowerResetSourceResetLine;
    if (wakeup & VETU_HAL_POWER_WAKEUP_PIN0) return VetuHalPowerResetSourceWakeup;
    return VetuHalPowerResetSourceUnknown;
}

extern "C" void vetu_hal_power_init_super_early(void)
{
    uint32_t wakeup = MCU_FSM->GPIO_WAKEUP_REGISTER;
    vetu_hal_power.reset_source = vetu_hal_power_parse_reset_source(wakeup);
    if (wakeup & VETU_HAL_POWER_WAKEUP_PINS) MCU_FSM->GPIO_WAKEUP_REGISTER = wakeup & ~VETU_HAL_POWER_WAKEUP_PINS;
}

extern "C" VetuHalPowerResetSource vetu_hal_power_get_reset_source(void) { return vetu_hal_power.reset_source; }

extern "C" void vetu_hal_power_reset(void) { vetu_hal_cortex_system_reset(); }

extern "C" void vetu_hal_power_sleep_wakeup_clear(void)
{
    MCU_FSM->MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE &= ~MCU_FSM_WAKEUP_ENABLES_Msk;
}

static void vetu_hal_power_dummy_interrupt_handler(void *context) { (void)context; }

extern "C" void vetu_hal_power_sleep_wakeup_gpio(const GpioPin *wakeup_pin, GpioCondition wakeup_condition)
{
    vetu_check(wakeup_pin != NULL);
    vetu_check(wakeup_pin->type == GpioTypeUulp);

    vetu_hal_gpio_init_ex(wakeup_pin, GpioModeInput, GpioPullNo, GpioSpeedLow, GpioAltFn2UulpWakeup);
    vetu_hal_gpio_add_int_callback(wakeup_pin, wakeup_condition, vetu_hal_power_dummy_interrupt_handler, NULL);
    vetu_hal_gpio_enable_int_callback(wakeup_pin);

    MCU_FSM->GPIO_WAKEUP_REGISTER |= 1UL << wakeup_pin->pin;
    MCU_FSM->MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE |= GPIO_BASED_WAKEUP;
}

/* The clock gates that deep sleep turns off first, in this order. */
static const VetuHalBus vetu_hal_power_blocklist[] = {
    VetuHalBusUSART1_PCLK, VetuHalBusUSART1_SCLK, VetuHalBusRPDMA_HCLK,
    VetuHalBusUDMA_HCLK,   VetuHalBusQEI_PCLK,    VetuHalBusMCPWM_PCLK,
};

#define VETU_HAL_POWER_SLEEP_DELAY_MS 10
#define VETU_HAL_POWER_SLEEP_STACK 0x24061EFCUL
#define VETU_HAL_POWER_SLEEP_MODE 17

extern "C" void vetu_hal_power_deep_sleep(void)
{
    vetu_delay_ms(VETU_HAL_POWER_SLEEP_DELAY_MS);

    sl_wifi_performance_profile_t wifi_profile = {};
    wifi_profile.profile = SL_WIFI_SYSTEM_DEEP_SLEEP_WITHOUT_RAM_RETENTION;
    sl_bt_performance_profile_t ble_profile = {};
    ble_profile.profile = SL_WIFI_SYSTEM_DEEP_SLEEP_WITHOUT_RAM_RETENTION;
    sl_status_t status = sli_si91x_send_power_save_request(&wifi_profile, &ble_profile);
    if (status != SL_STATUS_OK) {
        VETU_LOG_E("sleep", "err: 0x%lx", (unsigned long)status);
        vetu_crash("failed to put NWP to sleep");
    }

    (void)__vetu_critical_enter();
    for (VetuHalBus bus : vetu_hal_power_blocklist) {
        if (vetu_hal_bus_is_enabled(bus)) vetu_hal_bus_disable(bus);
    }
    sl_si91x_configure_ram_retention(0, 1);
    sl_si91x_trigger_sleep(SLEEP_WITHOUT_RETENTION, 0, VETU_HAL_POWER_SLEEP_STACK, 0, (uint32_t)SCB->VTOR,
                           VETU_HAL_POWER_SLEEP_MODE);
    vetu_crash("failed to enter sleep");
}
