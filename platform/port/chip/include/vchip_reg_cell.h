#pragma once
/*
 * Register cells of the chip build (see vchip_reg.h): volatile words at
 * their bus addresses.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef volatile uint32_t vreg32_t;
typedef volatile uint16_t vreg16_t;
typedef volatile uint8_t vreg8_t;

/* Mapped memory is memory: a plain copy, which cannot fail. */
static inline bool vmem_read(uint32_t addr, void *buf, size_t len)
{
    memcpy(buf, (const void *)(uintptr_t)addr, len);
    return true;
}
