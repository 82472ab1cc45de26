#pragma once
/* Hexadecimal text to bytes. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/string.h"

#ifdef __cplusplus
extern "C" {
#endif

/* '0'-'9', 'A'-'F' and 'a'-'f' to 0..15 into `nibble`; false (and nothing
 * written) for any other character. */
bool hex_char_to_hex_nibble(char c, uint8_t *nibble);

/* Two digits to hi * 16 + low into `value`; false unless both are digits. */
bool hex_char_to_uint8(char hi, char low, uint8_t *value);

/* Decodes consecutive digit pairs from the start of `string` into `bytes`,
 * at most `bytes_count` bytes (an odd last digit is ignored). Counts each
 * decoded byte in `bytes_written` (when not NULL; set to 0 first). False at
 * the first invalid pair, with the bytes before it kept, and when no pair
 * was decoded at all. */
bool hex_string_to_bytes(const VetuString *string, uint8_t *bytes, size_t bytes_count, size_t *bytes_written);

#ifdef __cplusplus
}
#endif
