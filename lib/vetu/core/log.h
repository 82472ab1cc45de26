#pragma once
/*
 * The system's text log: formatted lines with a tick stamp, a coloured
 * level letter and a tag, and raw text (the crash report, standard output),
 * handed to a list of sinks, newest first, under the log's recursive lock.
 *
 * A line reads "<tick> <colour>[<letter>][<tag>] \033[0m<message>\r\n" and
 * reaches every sink as three writes (prefix, message, line end) under the
 * lock, so lines of different threads never interleave. Formatted lines come
 * from threads (and the start-up code before the scheduler runs) only: one
 * written from an interrupt handler, or with interrupts masked, is dropped.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    VetuLogLevelDefault = 0,
    VetuLogLevelNone = 1,
    VetuLogLevelError = 2,
    VetuLogLevelWarn = 3,
    VetuLogLevelInfo = 4,
    VetuLogLevelDebug = 5,
    VetuLogLevelTrace = 6,
} VetuLogLevel;

typedef void (*VetuLogHandlerCallback)(const uint8_t *data, size_t size, void *context);

/* A sink, passed by value; two sinks are equal when both fields are. */
typedef struct {
    VetuLogHandlerCallback callback;
    void *context;
} VetuLogHandler;

typedef struct {
    const char *str;
    VetuLogLevel level;
} VetuLogLevelDescription;

/* "default", "none", "error", "warn", "info", "debug", "trace", by level. */
#define VETU_LOG_LEVEL_DESCRIPTIONS_COUNT 7
extern const VetuLogLevelDescription VETU_LOG_LEVEL_DESCRIPTIONS[VETU_LOG_LEVEL_DESCRIPTIONS_COUNT];

/* Level Info, the log lock, no sinks. Called once, before any thread
 * exists (a second call is a check failure). */
void vetu_log_init(void);

/* True once `vetu_log_init` has run. Until then there is neither a lock nor
 * a sink: raw output is discarded and formatted lines are dropped, so that
 * a crash this early reports nothing instead of failing again on the log. */
bool vetu_log_is_initialized(void);

/* Adds the sink at the head of the list unless an equal one is present;
 * true when added. Requires a callback. */
bool vetu_log_add_handler(VetuLogHandler handler);
/* Removes every equal sink; true when one was removed. */
bool vetu_log_remove_handler(VetuLogHandler handler);

/* Hands the bytes to every sink, newest first. In a thread with interrupts
 * unmasked this runs under the log lock; in interrupt context or with
 * interrupts masked it takes no lock: the bytes are dropped while any
 * thread holds it, otherwise the sinks are called directly. */
void vetu_log_tx(const uint8_t *data, size_t size);
/* The characters of `text`, without the terminator. */
void vetu_log_puts(const char *text);
/* Unsigned decimal. */
void vetu_log_putu32(uint32_t value);
/* Lower-case hexadecimal, without prefix and leading zeros. */
void vetu_log_puthex32(uint32_t value);

/* One log line at `level` under `tag`; dropped when `level` is above the
 * current level (Default and None always pass). */
void vetu_log_print_format(VetuLogLevel level, const char *tag, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

/* Levels up to Trace; Default stores Info. */
void vetu_log_set_level(VetuLogLevel level);
VetuLogLevel vetu_log_get_level(void);

/* The level's name in VETU_LOG_LEVEL_DESCRIPTIONS; false when it has none. */
bool vetu_log_level_to_string(VetuLogLevel level, const char **text);
/* Exact, case-sensitive lookup of a name; false when none matches. */
bool vetu_log_level_from_string(const char *text, VetuLogLevel *level);

/* The level-specific forms components log with, each under its own tag. */
#define VETU_LOG_E(tag, format, ...) vetu_log_print_format(VetuLogLevelError, tag, format, ##__VA_ARGS__)
#define VETU_LOG_W(tag, format, ...) vetu_log_print_format(VetuLogLevelWarn, tag, format, ##__VA_ARGS__)
#define VETU_LOG_I(tag, format, ...) vetu_log_print_format(VetuLogLevelInfo, tag, format, ##__VA_ARGS__)
#define VETU_LOG_D(tag, format, ...) vetu_log_print_format(VetuLogLevelDebug, tag, format, ##__VA_ARGS__)
#define VETU_LOG_T(tag, format, ...) vetu_log_print_format(VetuLogLevelTrace, tag, format, ##__VA_ARGS__)

#ifdef __cplusplus
}
#endif
