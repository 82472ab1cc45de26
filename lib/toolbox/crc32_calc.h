#pragma once
/* The standard CRC-32 (reflected polynomial 0xEDB88320, initial value and
 * final XOR all ones, as in zlib). */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pass 0 as `crc` to start and a previous result to continue: a buffer
 * calculated in pieces gives the same result as in one piece. */
uint32_t crc32_calc_buffer(uint32_t crc, const void *buffer, size_t size);

#ifdef __cplusplus
}
#endif
