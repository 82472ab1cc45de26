#include "hex.h"

#include "core/check.h"

extern "C" bool hex_char_to_hex_nibble(char c, uint8_t *nibble)
{
    vetu_check(nibble);
    if (c >= '0' && c <= '9') {
        *nibble = (uint8_t)(c - '0');
    } else if (c >= 'A' && c <= 'F') {
        *nibble = (uint8_t)(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
        *nibble = (uint8_t)(c - 'a' + 10);
    } else {
        return false;
    }
    return true;
}

extern "C" bool hex_char_to_uint8(char hi, char low, uint8_t *value)
{
    vetu_check(value);
    uint8_t hi_nibble, low_nibble;
    if (!hex_char_to_hex_nibble(hi, &hi_nibble) || !hex_char_to_hex_nibble(low, &low_nibble)) return false;
    *value = (uint8_t)(hi_nibble * 16u + low_nibble);
    return true;
}

extern "C" bool hex_string_to_bytes(const VetuString *string, uint8_t *bytes, size_t bytes_count, size_t *bytes_written)
{
    vetu_check(string);
    vetu_check(bytes);
    if (bytes_written) *bytes_written = 0;

    const char *text = vetu_string_get_cstr(string);
    size_t pairs = vetu_string_size(string) / 2;
    size_t count = pairs < bytes_count ? pairs : bytes_count;
    for (size_t i = 0; i < count; i++) {
        if (!hex_char_to_uint8(text[2 * i], text[2 * i + 1], &bytes[i])) return false;
        if (bytes_written) (*bytes_written)++;
    }
    return count > 0;
}
