#pragma once
/*
 * Register cells for the device header and CMSIS-Core blocks.
 *
 * On the chip a block is the usual struct of volatile words placed at its
 * address. In the simulator each cell is an object of the same size whose
 * reads and writes go to the model that owns the bus address; the object's
 * own address *is* the bus address, so the same header text
 * (`#define NVIC ((NVIC_Type *)NVIC_BASE)`) serves both builds and a struct
 * member's offset is its register offset. The simulator never dereferences
 * such a pointer: every access goes through the cell's operators.
 *
 * The cell types (vreg32_t, vreg16_t, vreg8_t) and vmem_read() come from
 * vchip_reg_cell.h, which each build finds in its own port folder
 * (platform/port/<build>/include).
 *
 * Raw addresses that have no name in a header go through VREG32_AT().
 * Memory that the bus maps as memory rather than registers (the flash) is
 * read with vmem_read(), a plain copy on the chip.
 */
#include <stdint.h>

#include "vchip_reg_cell.h"

/* A 32-bit register at a raw bus address. */
#define VREG32_AT(addr) (*(vreg32_t *)(uintptr_t)(addr))

/* Compile-time proof of a register's offset inside its block. */
#define VREG_OFFSET_CHECK(type, member, off)                                                                           \
    static_assert(__builtin_offsetof(type, member) == (off), #type "." #member " offset")
