#pragma once
/* Board hooks of the crash path and start-up that do little on this board:
 * boot mode and fault data in NVM, flash bounds, the debug port. */
#include <stdbool.h>
#include <stdint.h>

/* Names and time accounting of interrupt lines. */
#include "vetu_hal_interrupt.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    VetuHalRtcBootModeDummy = 0,
} VetuHalNvmBootMode;

VetuHalNvmBootMode vetu_hal_nvm_get_boot_mode(void);
void vetu_hal_nvm_set_fault_data(const char *value);
void vetu_hal_debug_enable(void);
uint32_t vetu_hal_flash_get_base(void);
uint32_t vetu_hal_flash_get_free_end_address(void);

/* The board's crash hook: true reboots, false halts. */
bool vetu_crash_handler(bool dap_debug);

/* Power: an immediate reset of the chip. */
__attribute__((noreturn)) void vetu_hal_power_reset(void);

#ifdef __cplusplus
}
#endif
