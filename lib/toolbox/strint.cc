#include "strint.h"

#include "core/check.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/* The value of `c` as a digit (0 to 35), or 0xFF. */
uint8_t digit_value(char c)
{
    if (c >= '0' && c <= '9') return (uint8_t)(c - '0');
    if (c >= 'A' && c <= 'Z') return (uint8_t)(c - 'A' + 10);
    if (c >= 'a' && c <= 'z') return (uint8_t)(c - 'a' + 10);
    return 0xFF;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

} // namespace

extern "C" StrintParseError strint_to_uint64_internal(const char *str, char **end, uint64_t *abs_out,
                                                      bool *negative_out, uint8_t base, uint64_t max_abs_negative,
                                                      uint64_t max_positive)
{
    vetu_check(str);
    vetu_check(base == 0 || (base >= 2 && base <= 36));

    const char *p = str;
    while (is_space(*p)) p++;

    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        p++;
        if (*p == '-' || *p == '+') return StrintParseSignError;
        if (negative && max_abs_negative == 0) return StrintParseSignError;
    }

    /* A prefix letter that is a digit of the given base belongs to the
     * number ("0b12" in base 16 is 0xB12), so its prefix is taken only where
     * that base is meant or the letter cannot be a digit. */
    uint8_t implied_base;
    if (p[0] == '0' && lower(p[1]) == 'x' && (base == 0 || base <= 33)) {
        p += 2;
        implied_base = 16;
    } else if (p[0] == '0' && lower(p[1]) == 'b' && (base == 0 || base == 2)) {
        p += 2;
        implied_base = 2;
    } else if (p[0] == '0') {
        p += 1;
        implied_base = 8;
    } else {
        implied_base = 10;
    }
    if (base == 0) base = implied_base;

    uint64_t limit = negative ? max_abs_negative : max_positive;
    uint64_t value = 0;
    bool any_digit = false;
    for (;; p++) {
        uint8_t digit = digit_value(*p);
        if (digit >= base) break;
        if (value > limit / base || value * base > limit - digit) return StrintParseOverflowError;
        value = value * base + digit;
        any_digit = true;
    }

    /* A lone "0" (or one before a non-digit) was read as the octal prefix. */
    if (!any_digit && implied_base != 8) return StrintParseAbsentError;

    if (abs_out) *abs_out = value;
    if (negative_out) *negative_out = negative;
    if (end) *end = (char *)p;
    return StrintParseNoError;
}

extern "C" StrintParseError strint_to_uint32(const char *str, char **end, uint32_t *out, uint8_t base)
{
    uint64_t value;
    bool negative;
    StrintParseError error = strint_to_uint64_internal(str, end, &value, &negative, base, 0, UINT32_MAX);
    if (error == StrintParseNoError && out) *out = (uint32_t)value;
    return error;
}

extern "C" StrintParseError strint_to_int32(const char *str, char **end, int32_t *out, uint8_t base)
{
    uint64_t value;
    bool negative;
    StrintParseError error =
        strint_to_uint64_internal(str, end, &value, &negative, base, (uint64_t)INT32_MAX + 1u, INT32_MAX);
    if (error == StrintParseNoError && out) *out = negative ? (int32_t)(-(int64_t)value) : (int32_t)value;
    return error;
}

extern "C" StrintParseError strint_to_uint16(const char *str, char **end, uint16_t *out, uint8_t base)
{
    uint64_t value;
    bool negative;
    StrintParseError error = strint_to_uint64_internal(str, end, &value, &negative, base, 0, UINT16_MAX);
    if (error == StrintParseNoError && out) *out = (uint16_t)value;
    return error;
}
