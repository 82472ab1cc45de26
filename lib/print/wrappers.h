#pragma once
/*
 * The standard I/O entry points of the firmware. The image is linked so that
 * the C library's printf, vsnprintf, snprintf, puts, putchar, putc, fflush,
 * fgetc, getchar and its assertion hook land here (`__wrap_<name>`): output
 * goes byte by byte to the calling thread's standard output and input comes
 * from its standard input (see core/thread.h). A thread without redirection
 * prints to the log sinks. None of these may be used in interrupt handlers.
 */
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

int __wrap_printf(const char *format, ...);
int __wrap_vsnprintf(char *str, size_t size, const char *format, va_list args);
int __wrap_snprintf(char *str, size_t size, const char *format, ...);
/* The bytes of `str`, then "\n"; returns the sum of both write counts. */
int __wrap_puts(const char *str);
int __wrap_putchar(int ch);
/* Writes to the calling thread's standard output whatever `stream` is. */
int __wrap_putc(int ch, FILE *stream);
/* Flushes the thread's standard output when `stream` is stdout; always 0. */
int __wrap_fflush(FILE *stream);
/* One byte of the thread's standard input (0 to 255) when `stream` is
 * stdin, waiting without limit; -1 when nothing came or for any other
 * stream. */
int __wrap_fgetc(FILE *stream);
int __wrap_getc(FILE *stream);
int __wrap_getchar(void);

/* The C library's assertion hook on the chip: stops the system with the
 * failed expression as the crash message. */
__attribute__((noreturn)) void __wrap___assert_func(const char *file, int line, const char *func,
                                                    const char *expression);

#ifdef __cplusplus
}
#endif
