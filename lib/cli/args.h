#pragma once
/* Readers of a command's argument text; a word ends at the first space. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/string.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Index of the first space, or the whole length without one. */
size_t args_get_first_word_length(const VetuString *args);

/* The first word as an int32 (base from its prefix); on success it is
 * dropped and the rest trimmed. On failure nothing changes. */
bool args_read_int_and_trim(VetuString *args, int32_t *value);

/* The first word into `word`, dropped from `args`, the rest trimmed. */
bool args_read_string_and_trim(VetuString *args, VetuString *word);

/* The first word as exactly `bytes_count` bytes of hexadecimal; the word
 * stays in `args`. */
bool args_read_hex_bytes(const VetuString *args, uint8_t *bytes, size_t bytes_count);

#ifdef __cplusplus
}
#endif
