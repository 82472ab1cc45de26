#pragma once
/*
 * The firmware's own compact formatter of the printf family.
 *
 * Conversions: d i u x X o b c s p f F e E g G and %%; flags - + space # 0;
 * field width and precision as digits or * (taken from the arguments; a
 * negative width means left justification, a negative precision none);
 * length modifiers hh h l ll j z t. Everything follows the C library's
 * printf, with two additions:
 *   - %b prints an unsigned value in binary ("0b" prefix with #);
 *   - %p prints the pointer as exactly eight upper-case hexadecimal digits,
 *     zero-padded, without prefix (only the width and the - flag apply).
 * An unknown conversion is copied to the output as written.
 *
 * Floating-point values are converted exactly (the decimal expansion of the
 * binary value, rounded half to even), for every finite double and every
 * precision.
 *
 * The formatter keeps no state between calls and no static buffers: it may
 * run in any number of threads at once.
 */
#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The output hook of `printf_`/`vprintf_`: one produced character. Supplied
 * by the standard I/O wrappers (the calling thread's standard output). */
void _putchar(char character);

/* A per-character sink for `vprintf_cb_`. */
typedef void (*PrintOutputCallback)(char character, void *context);

/* Formats through `_putchar`; returns the number of characters produced. */
int printf_(const char *format, ...);
int vprintf_(const char *format, va_list va);

/* Writes at most `count` - 1 characters and a terminating zero into `buffer`
 * (nothing at all when `count` is 0, where `buffer` may be NULL). Returns the
 * length the whole text would have. */
int snprintf_(char *buffer, size_t count, const char *format, ...);
int vsnprintf_(char *buffer, size_t count, const char *format, va_list va);

/* Formats through `output`, called once per produced character with
 * `context`; returns the number of characters produced. */
int vprintf_cb_(PrintOutputCallback output, void *context, const char *format, va_list va);

#ifdef __cplusplus
}
#endif
