#pragma once
/*
 * Strict text to integer: leading white space, one optional sign, an
 * optional prefix ("0x" hexadecimal, "0b" binary, "0" octal, which chooses
 * the base when `base` is 0), then digits up to base 36. Unlike the C
 * library's conversions, a value out of range is an error, not a clamp,
 * and on any error nothing is written.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    StrintParseNoError = 0,
    StrintParseSignError = 1,     /* a second sign, or a minus for an unsigned type */
    StrintParseAbsentError = 2,   /* no digits */
    StrintParseOverflowError = 3, /* out of the type's range */
} StrintParseError;

/* `base` is 0 (from the prefix, else 10) or 2 to 36. On success the value
 * goes to `out` and the first byte not used to `end` (each when not NULL). */
StrintParseError strint_to_uint32(const char *str, char **end, uint32_t *out, uint8_t base);
StrintParseError strint_to_int32(const char *str, char **end, int32_t *out, uint8_t base);
StrintParseError strint_to_uint16(const char *str, char **end, uint16_t *out, uint8_t base);

/* The common parser: the magnitude and the sign, within `max_abs_negative`
 * for a negative number (0: no negative numbers) and `max_positive`
 * otherwise. */
StrintParseError strint_to_uint64_internal(const char *str, char **end, uint64_t *abs_out, bool *negative_out,
                                           uint8_t base, uint64_t max_abs_negative, uint64_t max_positive);

#ifdef __cplusplus
}
#endif
