/*
 * The log: level, recursive lock and the sink list.
 *
 * Interrupt handlers and code running with interrupts masked (the crash
 * report, the fault handlers) cannot take the lock. They reach the sinks
 * directly, which is safe only while no thread is inside them: such output
 * is dropped while any thread holds the lock. The list itself is changed
 * under the lock only, and every change is a single pointer store made
 * after the node is complete, so a direct reader never sees half a change.
 */
#include "core/log.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/kernel.h"
#include "core/mutex.h"
#include "core/string.h"

namespace {

struct VetuLogHandlerNode {
    VetuLogHandler handler;
    VetuLogHandlerNode *next;
};

struct VetuLogParams {
    VetuLogLevel log_level;
    VetuMutex *mutex;                /* NULL until vetu_log_init */
    VetuLogHandlerNode *tx_handlers; /* newest first */
};

VetuLogParams vetu_log = {VetuLogLevelInfo, nullptr, nullptr};

struct LevelStyle {
    const char *colour;
    const char *letter;
};

const LevelStyle kLevelStyles[] = {
    {"\033[0;31m", "E"}, /* Error */
    {"\033[0;33m", "W"}, /* Warn */
    {"\033[0;32m", "I"}, /* Info */
    {"\033[0;34m", "D"}, /* Debug */
    {"\033[0;35m", "T"}, /* Trace */
};
const LevelStyle kOtherStyle = {"\033[0m", " "};

const LevelStyle &style_of(VetuLogLevel level)
{
    if (level >= VetuLogLevelError && level <= VetuLogLevelTrace) return kLevelStyles[level - VetuLogLevelError];
    return kOtherStyle;
}

inline bool handler_equal(const VetuLogHandler &a, const VetuLogHandler &b)
{
    return a.callback == b.callback && a.context == b.context;
}

/* Keeps the compiler from moving list stores across each other, for a
 * reader in an interrupt handler on this core. */
inline void publish_barrier() { __atomic_signal_fence(__ATOMIC_SEQ_CST); }

/* The lock for thread context. Waiting needs a running scheduler; before it
 * starts, or while it is suspended, one attempt is all there is. A failure
 * is a check failure. */
void lock_for_thread()
{
    vetu_check(vetu_log.mutex != nullptr);
    VetuWait wait = vetu_kernel_is_running() ? VetuWaitForever : 0;
    vetu_check(vetu_mutex_acquire(vetu_log.mutex, wait) == VetuStatusOk);
}

void unlock() { vetu_check(vetu_mutex_release(vetu_log.mutex) == VetuStatusOk); }

void call_sinks(const uint8_t *data, size_t size)
{
    for (VetuLogHandlerNode *node = vetu_log.tx_handlers; node != nullptr; node = node->next) {
        node->handler.callback(data, size, node->handler.context);
    }
}

} // namespace

extern "C" {

const VetuLogLevelDescription VETU_LOG_LEVEL_DESCRIPTIONS[VETU_LOG_LEVEL_DESCRIPTIONS_COUNT] = {
    {"default", VetuLogLevelDefault}, {"none", VetuLogLevelNone}, {"error", VetuLogLevelError},
    {"warn", VetuLogLevelWarn},       {"info", VetuLogLevelInfo}, {"debug", VetuLogLevelDebug},
    {"trace", VetuLogLevelTrace},
};

void vetu_log_init(void)
{
    vetu_check(vetu_log.mutex == nullptr);
    vetu_log.log_level = VetuLogLevelInfo;
    vetu_log.tx_handlers = nullptr;
    vetu_log.mutex = vetu_mutex_alloc(VetuMutexTypeRecursive);
}

bool vetu_log_is_initialized(void) { return vetu_log.mutex != nullptr; }

bool vetu_log_add_handler(VetuLogHandler handler)
{
    vetu_check(handler.callback != nullptr);
    lock_for_thread();
    bool added = true;
    for (VetuLogHandlerNode *node = vetu_log.tx_handlers; node != nullptr; node = node->next) {
        if (handler_equal(node->handler, handler)) {
            added = false;
            break;
        }
    }
    if (added) {
        VetuLogHandlerNode *node = (VetuLogHandlerNode *)malloc(sizeof(VetuLogHandlerNode));
        node->handler = handler;
        node->next = vetu_log.tx_handlers;
        publish_barrier();
        vetu_log.tx_handlers = node;
    }
    unlock();
    return added;
}

bool vetu_log_remove_handler(VetuLogHandler handler)
{
    lock_for_thread();
    bool removed = false;
    VetuLogHandlerNode **link = &vetu_log.tx_handlers;
    while (*link != nullptr) {
        VetuLogHandlerNode *node = *link;
        if (handler_equal(node->handler, handler)) {
            *link = node->next;
            publish_barrier();
            free(node);
            removed = true;
        } else {
            link = &node->next;
        }
    }
    unlock();
    return removed;
}

void vetu_log_tx(const uint8_t *data, size_t size)
{
    /* Before the log exists there is no sink and no lock to take. */
    if (vetu_log.mutex == nullptr) return;
    if (vetu_kernel_is_irq_or_masked()) {
        if (vetu_mutex_get_owner(vetu_log.mutex) != nullptr) return;
        call_sinks(data, size);
        return;
    }
    lock_for_thread();
    call_sinks(data, size);
    unlock();
}

void vetu_log_puts(const char *text)
{
    vetu_check(text != nullptr);
    vetu_log_tx((const uint8_t *)text, strlen(text));
}

void vetu_log_putu32(uint32_t value)
{
    char text[11];
    size_t i = sizeof text - 1;
    text[i] = 0;
    do {
        text[--i] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    vetu_log_puts(text + i);
}

void vetu_log_puthex32(uint32_t value)
{
    char text[9];
    size_t i = sizeof text - 1;
    text[i] = 0;
    do {
        text[--i] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    vetu_log_puts(text + i);
}

void vetu_log_print_format(VetuLogLevel level, const char *tag, const char *format, ...)
{
    if (level > vetu_log.log_level) return;
    if (vetu_log.mutex == nullptr) return;
    /* Interrupt handlers and masked code cannot take the lock; the line
     * would be dropped there anyway, so neither wait nor allocate. */
    if (vetu_kernel_is_irq_or_masked()) return;
    VetuWait wait = vetu_kernel_is_running() ? VetuWaitForever : 0;
    if (vetu_mutex_acquire(vetu_log.mutex, wait) != VetuStatusOk) return;

    const LevelStyle &style = style_of(level);
    VetuString *text = vetu_string_alloc();
    vetu_string_printf(text, "%lu %s[%s][%s] \033[0m", (unsigned long)vetu_get_tick(), style.colour, style.letter, tag);
    vetu_log_puts(vetu_string_get_cstr(text));

    vetu_string_reset(text);
    va_list args;
    va_start(args, format);
    vetu_string_vprintf(text, format, args);
    va_end(args);
    vetu_log_puts(vetu_string_get_cstr(text));
    vetu_string_free(text);

    vetu_log_puts("\r\n");
    unlock();
}

void vetu_log_set_level(VetuLogLevel level)
{
    vetu_check(level <= VetuLogLevelTrace);
    vetu_log.log_level = level == VetuLogLevelDefault ? VetuLogLevelInfo : level;
}

VetuLogLevel vetu_log_get_level(void) { return vetu_log.log_level; }

bool vetu_log_level_to_string(VetuLogLevel level, const char **text)
{
    vetu_check(text != nullptr);
    for (const VetuLogLevelDescription &d : VETU_LOG_LEVEL_DESCRIPTIONS) {
        if (d.level == level) {
            *text = d.str;
            return true;
        }
    }
    return false;
}

bool vetu_log_level_from_string(const char *text, VetuLogLevel *level)
{
    vetu_check(text != nullptr && level != nullptr);
    for (const VetuLogLevelDescription &d : VETU_LOG_LEVEL_DESCRIPTIONS) {
        if (strcmp(d.str, text) == 0) {
            *level = d.level;
            return true;
        }
    }
    return false;
}

} // extern "C"
