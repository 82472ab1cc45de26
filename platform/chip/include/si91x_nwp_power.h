#pragma once
/*
 * The sleep handshake of the application core with the network processor:
 * the application core's RAM retention and the sleep request itself. The
 * processor must have been asked into a deep-sleep power-save profile
 * (command NWP_CMD_POWER_SAVE) first; then a write of 1 to
 * NWP_SLEEP_TRIGGER, with the sleep parameters in place, powers the
 * application core down, and it starts again from reset when an armed
 * always-on wake-up pin wakes the chip. Without an accepted deep-sleep
 * profile the trigger is ignored and NWP_SLEEP_STATUS reads
 * NWP_SLEEP_REFUSED.
 */
#include <stdint.h>

#include "si91x_nwp.h"
#include "vchip_reg.h"

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    vreg32_t NWP_RAM_RETENTION; /* bits 0-7 RAMs in use, bit 8 retention during sleep */
    vreg32_t NWP_SLEEP_TYPE;    /* 1: sleep without retention */
    vreg32_t NWP_SLEEP_LF_CLK;  /* low-frequency clock mode */
    vreg32_t NWP_SLEEP_STACK;   /* the stack address to wake with */
    vreg32_t NWP_SLEEP_JUMP;    /* the wake-up jump address (0: the reset entry) */
    vreg32_t NWP_SLEEP_VECTORS; /* the vector table to wake with */
    vreg32_t NWP_SLEEP_MODE;    /* the sleep mode word */
    vreg32_t NWP_SLEEP_TRIGGER; /* write 1: enter sleep */
    vreg32_t NWP_SLEEP_STATUS;  /* NWP_SLEEP_* of the last trigger */
} NWP_POWER_Type;
VREG_OFFSET_CHECK(NWP_POWER_Type, NWP_RAM_RETENTION, 0x00);
VREG_OFFSET_CHECK(NWP_POWER_Type, NWP_SLEEP_TRIGGER, 0x1C);
VREG_OFFSET_CHECK(NWP_POWER_Type, NWP_SLEEP_STATUS, 0x20);

#ifdef __cplusplus
}
#endif

#define NWP_POWER_BASE (0x41601000UL)
#define NWP_POWER ((NWP_POWER_Type *)NWP_POWER_BASE)

#define NWP_SLEEP_NONE 0u
#define NWP_SLEEP_REFUSED 1u /* no deep-sleep power-save profile was accepted */

/* Command NWP_CMD_POWER_SAVE's payload: the Wi-Fi and the BLE profile. */
typedef struct {
    uint8_t wifi_profile;
    uint8_t ble_profile;
    uint8_t reserved[2];
} NWP_PowerSaveRecord;
static_assert(sizeof(NWP_PowerSaveRecord) == 4, "NWP_PowerSaveRecord size");

#define NWP_CMD_POWER_SAVE 0x80u
