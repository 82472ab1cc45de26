#pragma once
/*
 * The NVM flash region of the application core and the controller that
 * programs it.
 *
 * The region is 40 KB of flash at 0x083F5000, in 4 KB sectors that erase to
 * 0xFF, programmed one 32-bit word at a time; programming can only clear
 * bits. It reads as memory on the bus (vmem_read).
 *
 * Programming and erasing go through a small controller block, the NVM3
 * stand-in's own in place of the vendor's flash driver: write the target
 * address to FLASHC_ADDR, the word to FLASHC_DATA, then the command to
 * FLASHC_CMD; FLASHC_STATUS bit 0 tells whether the last command was refused
 * (address outside the region or not aligned).
 */
#include <stdint.h>

#include "vchip_reg.h"

#define NVM_FLASH_BASE (0x083F5000UL)
#define NVM_FLASH_SIZE (0xA000UL)
#define NVM_FLASH_SECTOR_SIZE (0x1000UL)

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    vreg32_t FLASHC_ADDR;   /* bus address of the word or sector */
    vreg32_t FLASHC_DATA;   /* the word a program writes */
    vreg32_t FLASHC_CMD;    /* a write starts the command */
    vreg32_t FLASHC_STATUS; /* bit 0 FLASHC_STATUS_ERROR: the last command was refused */
} FLASHC_Type;
VREG_OFFSET_CHECK(FLASHC_Type, FLASHC_ADDR, 0x00);
VREG_OFFSET_CHECK(FLASHC_Type, FLASHC_DATA, 0x04);
VREG_OFFSET_CHECK(FLASHC_Type, FLASHC_CMD, 0x08);
VREG_OFFSET_CHECK(FLASHC_Type, FLASHC_STATUS, 0x0C);

#ifdef __cplusplus
}
#endif

#define FLASHC_BASE (0x4700F000UL)
#define FLASHC ((FLASHC_Type *)FLASHC_BASE)

#define FLASHC_CMD_PROGRAM (1UL)
#define FLASHC_CMD_ERASE (2UL)
#define FLASHC_STATUS_ERROR (1UL << 0)
