#pragma once
/* The chip's hardware random-number generator. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Clocks the generator and prepares its lock; runs on the thread "Init"
 * before any fill. */
void vetu_hal_random_init(void);

/* Fills `len` bytes of `buf` with hardware random numbers. Thread context
 * only; fills from different threads take turns. */
void vetu_hal_random_fill_buf(uint8_t *buf, size_t len);

#ifdef __cplusplus
}
#endif
