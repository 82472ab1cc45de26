/*
 * Standard I/O of the firmware over the calling thread's standard output
 * and input, and the C library's assertion hook ending in the crash path.
 */
#include "wrappers.h"

#include <string.h>

#include "core/base.h"
#include "core/check.h"
#include "core/thread.h"
#include "printf.h"

extern "C" {

void _putchar(char character) { vetu_thread_stdout_write(&character, 1); }

int __wrap_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vprintf_(format, args);
    va_end(args);
    return n;
}

int __wrap_vsnprintf(char *str, size_t size, const char *format, va_list args)
{
    return vsnprintf_(str, size, format, args);
}

int __wrap_snprintf(char *str, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsnprintf_(str, size, format, args);
    va_end(args);
    return n;
}

int __wrap_puts(const char *str)
{
    size_t written = vetu_thread_stdout_write(str, strlen(str));
    written += vetu_thread_stdout_write("\n", 1);
    return (int)written;
}

int __wrap_putchar(int ch)
{
    char c = (char)ch;
    vetu_thread_stdout_write(&c, 1);
    return (unsigned char)c;
}

int __wrap_putc(int ch, FILE *stream)
{
    (void)stream;
    return __wrap_putchar(ch);
}

int __wrap_fflush(FILE *stream)
{
    if (stream == stdout) vetu_thread_stdout_flush();
    return 0;
}

int __wrap_fgetc(FILE *stream)
{
    if (stream != stdin) return -1;
    char byte;
    if (vetu_thread_stdin_read(&byte, 1, VetuWaitForever) == 0) return -1;
    return (unsigned char)byte;
}

/* The host C library's getchar is an inline getc(stdin); getc reads like
 * fgetc. */
int __wrap_getc(FILE *stream) { return __wrap_fgetc(stream); }

int __wrap_getchar(void) { return __wrap_fgetc(stdin); }

void __wrap___assert_func(const char *file, int line, const char *func, const char *expression)
{
    (void)file;
    (void)line;
    (void)func;
    vetu_crash(expression);
}

} // extern "C"
