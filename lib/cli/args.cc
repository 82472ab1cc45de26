#include "args.h"

#include "core/check.h"
#include "hex.h"
#include "strint.h"

constexpr const char *kTrimSet = " \n\r\t";

extern "C" size_t args_get_first_word_length(const VetuString *args)
{
    size_t space = vetu_string_search_char(args, ' ', 0);
    return space == VETU_STRING_FAILURE ? vetu_string_size(args) : space;
}

extern "C" bool args_read_int_and_trim(VetuString *args, int32_t *value)
{
    size_t length = args_get_first_word_length(args);
    if (length == 0) return false;

    int32_t parsed = 0;
    if (strint_to_int32(vetu_string_get_cstr(args), nullptr, &parsed, 0) != StrintParseNoError) return false;

    *value = parsed;
    vetu_string_right(args, length);
    vetu_string_trim(args, kTrimSet);
    return true;
}

extern "C" bool args_read_string_and_trim(VetuString *args, VetuString *word)
{
    size_t length = args_get_first_word_length(args);
    if (length == 0) return false;

    vetu_string_set_n(word, args, 0, length);
    vetu_string_right(args, length);
    vetu_string_trim(args, kTrimSet);
    return true;
}

extern "C" bool args_read_hex_bytes(const VetuString *args, uint8_t *bytes, size_t bytes_count)
{
    size_t length = args_get_first_word_length(args);
    if (length != bytes_count * 2) return false;
    if (bytes_count == 0) return true;

    size_t written = 0;
    if (!hex_string_to_bytes(args, bytes, bytes_count, &written)) return false;
    return written == bytes_count;
}
