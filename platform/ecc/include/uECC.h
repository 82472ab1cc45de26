#pragma once
/*
 * The small P-256 library's interface, as far as the firmware uses it: the
 * random source its key generation and signing draw from.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills `dest` with `size` random bytes; non-zero when it did. */
typedef int (*uECC_RNG_Function)(uint8_t *dest, unsigned size);

void uECC_set_rng(uECC_RNG_Function rng_function);
uECC_RNG_Function uECC_get_rng(void);

#ifdef __cplusplus
}
#endif
