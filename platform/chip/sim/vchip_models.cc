/*
 * The chip's models, powered on in one fixed order, and the one error exit
 * they all share.
 *
 * power_on (vchip_contexts.cc) starts the core over, sets the core clock it
 * was given, calls power_on_models, and last lets the kernel port start
 * over. Each model's power-on puts its state back to what the chip has
 * after a power-on reset and maps its register blocks on the bus. Models
 * that need each other at power-on meet only here, in this order:
 *
 * 1. The bus is emptied first, so that every block below maps into the bus
 *    of the new world.
 * 2. The core's own system-control space: NVIC, SCB, SysTick, DWT, debug.
 * 3. The clock blocks, which show the core clock just set as the locked
 *    SoC PLL that drives the core.
 * 4. The power state machine: the reset cause, and what a reset carried
 *    over from the boot before.
 * 5. The pins, before every model that follows a pad: their power-on sets
 *    each pad's level and drops the listeners of the world before.
 * 6. The UARTs: USART0 takes its CTS pad's level and listens to the pad,
 *    which needs the pins already in their power-on state.
 * 7. The uDMA controller, after the UARTs whose requests it serves (it
 *    asks them nothing before the firmware runs).
 * 8. The models that need no other at power-on: the random source, MCPWM,
 *    QEI and the flash (whose contents outlive a power-on).
 * 9. The network processor, a second core behind its host interface: it
 *    needs nothing of the others at power-on, and its world (the access
 *    points, the LAN) is outside the chip and outlives it.
 *
 * 10. The board around the chip (vboard.h): its contacts drive the input
 *    pads, so it comes after the pins.
 *
 * No model schedules an event at power-on: what one model needs of another
 * is done here, in order, before the first instrumented point.
 */
#include "vchip_internal.h"

#include "vboard.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace vchip {

void power_on_models()
{
    power_on_bus();
    power_on_scs();
    power_on_clock();
    power_on_power();
    power_on_gpio();
    power_on_uarts();
    power_on_udma();
    power_on_hwrng();
    power_on_mcpwm();
    power_on_qei();
    power_on_flash();
    power_on_nwp();
    vboard::power_on_board();
}

void fatal(const char *fmt, ...)
{
    char message[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    fprintf(stderr, "vchip: %s\n", message);
    abort();
}

} // namespace vchip
