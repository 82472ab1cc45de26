#pragma once
/*
 * Hardware random-number generator of the application core.
 */
#include <stdint.h>

#include "vchip_reg.h"

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    vreg32_t HWRNG_CTRL_REG;      /* bit 0 HWRNG_RNG_ST: runs the true-random mode */
    vreg32_t HWRNG_LFSR_SEED_REG; /* seed of the pseudo-random mode */
    vreg32_t HWRNG_RAND_NUM_REG;  /* each read gives the next random word */
} HWRNG_Type;
VREG_OFFSET_CHECK(HWRNG_Type, HWRNG_CTRL_REG, 0x00);
VREG_OFFSET_CHECK(HWRNG_Type, HWRNG_LFSR_SEED_REG, 0x04);
VREG_OFFSET_CHECK(HWRNG_Type, HWRNG_RAND_NUM_REG, 0x08);

#ifdef __cplusplus
}
#endif

#define HWRNG_BASE (0x45090000UL)
#define HWRNG ((HWRNG_Type *)HWRNG_BASE)

#define HWRNG_RNG_ST (1UL << 0)
#define HWRNG_LFSR_ST (1UL << 1)
