#include <stdio.h>

#include "args.h"
#include "cli_command.h"
#include "cli_commands_common.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/memmgr.h"
#include "core/thread_list.h"

#define CLI_COMMAND_POLL_MS 100

/* ---- log ---- */

static const char *const cli_command_log_help[] = {
    "<log> \xE2\x80\x94 start logging using the current level from the system settings\r",
    "<log error> \xE2\x80\x94 only critical errors and other important messages\r",
    "<log warn> \xE2\x80\x94 non-critical errors and warnings including <log error>\r",
    "<log info> \xE2\x80\x94 non-critical information including <log warn>\r",
    "<log default> \xE2\x80\x94 the default system log level (equivalent to <log info>)\r",
    "<log debug> \xE2\x80\x94 debug information including <log info> (may impact system performance)\r",
    "<log trace> \xE2\x80\x94 system traces including <log debug> (may impact system performance)\r",
};

/* Any thread's log line, under the log's lock. It never waits: a write
 * that does not fit in the pipe is dropped whole, so a stalled link never
 * holds the threads that log; and with interrupts masked (the crash
 * report) it leaves the report to the other sinks. */
static void cli_command_log_tx_callback(const uint8_t *data, size_t size, void *context)
{
    PipeSide *pipe = (PipeSide *)context;
    if (vetu_kernel_is_irq_or_masked()) return;
    if (pipe_state(pipe) != PipeStateOpen || pipe_spaces_available(pipe) < size) return;
    pipe_send(pipe, data, size);
}

static bool cli_command_log_level_set_from_string(const VetuString *args, VetuLogLevel *level)
{
    return vetu_log_level_from_string(vetu_string_get_cstr(args), level);
}

extern "C" void cli_command_log(PipeSide *pipe, VetuString *args, void *context)
{
    VetuLogLevel previous = vetu_log_get_level();
    bool restore = false;
    if (!vetu_string_empty(args)) {
        VetuLogLevel level;
        if (!cli_command_log_level_set_from_string(args, &level)) {
            for (const char *line : cli_command_log_help) printf("%s\n", line);
            return;
        }
        vetu_log_set_level(level);
        restore = true;
    }
    const char *name = "";
    vetu_log_level_to_string(vetu_log_get_level(), &name);
    printf("Current log level: %s\r\n", name);
    /* This thread's own lines first: once the sink is in, other threads
     * write into the pipe, and it takes one writer at a time. */
    printf("Use <log ?> to list available log levels\r\n");
    printf("Press CTRL+C to stop...\r\n");
    fflush(stdout);

    VetuLogHandler handler = {cli_command_log_tx_callback, pipe};
    vetu_log_add_handler(handler);
    while (!cli_is_pipe_broken_or_is_etx_next_char(pipe)) vetu_delay_ms(CLI_COMMAND_POLL_MS);
    vetu_log_remove_handler(handler);
    if (restore) vetu_log_set_level(previous);
}

/* ---- heap ---- */

extern "C" void cli_command_free(PipeSide *pipe, VetuString *args, void *context)
{
    printf("Free heap size: %zu\r\n", memmgr_get_free_heap());
    printf("Total heap size: %zu\r\n", memmgr_get_total_heap());
    printf("Minimum heap size: %zu\r\n", memmgr_get_minimum_free_heap());
    printf("Maximum heap block: %zu\r\n", memmgr_heap_get_max_free_block());
    printf("Pool free: %zu\r\n", memmgr_pool_get_free());
    printf("Maximum pool block: %zu\r\n", memmgr_pool_get_max_block());
}

extern "C" void cli_command_free_blocks(PipeSide *pipe, VetuString *args, void *context)
{
    memmgr_heap_printf_free_blocks();
}

/* ---- threads ---- */

static void cli_command_top_print(VetuThreadList *list)
{
    uint32_t s = vetu_get_tick() / vetu_kernel_get_tick_frequency();
    printf("Threads: %zu, ISR Time: %0.2f%%, Uptime: %luh%lum%lus\033[0K\r\n", vetu_thread_list_size(list),
           (double)(100.0f * vetu_thread_list_get_isr_time(list)), (unsigned long)(s / 3600),
           (unsigned long)(s / 60 % 60), (unsigned long)(s % 60));
    printf("Heap: total %zu, free %zu, minimum %zu, max block %zu\033[0K\r\n\033[0K\r\n", memmgr_get_total_heap(),
           memmgr_get_free_heap(), memmgr_get_minimum_free_heap(), memmgr_heap_get_max_free_block());
    printf("%-17s %-20s %-10s %5s %12s %6s %10s %7s %5s\033[0K\r\n", "AppID", "Name", "State", "Prio", "Stack start",
           "Stack", "Stack Min", "Heap", "%CPU");
    for (size_t i = 0; i < vetu_thread_list_size(list); i++) {
        const VetuThreadListItem *item = vetu_thread_list_get_at(list, i);
        printf("%-17s %-20s %-10s %5d   0x%08lx %6lu %10lu %7zu %5.1f\033[0K\r\n", item->app_id, item->name,
               item->state, (int)item->priority, (unsigned long)item->stack_address, (unsigned long)item->stack_size,
               (unsigned long)item->stack_min_free, item->heap, (double)item->cpu);
    }
    printf("\033[0J");
    fflush(stdout);
}

extern "C" void cli_command_top(PipeSide *pipe, VetuString *args, void *context)
{
    int32_t interval = 1000;
    int32_t value;
    if (args_read_int_and_trim(args, &value)) interval = value;
    VetuThreadList *list = vetu_thread_list_alloc();
    while (!cli_is_pipe_broken_or_is_etx_next_char(pipe)) {
        vetu_thread_enumerate(list);
        if (interval != 0) printf("\033[1;1H");
        cli_command_top_print(list);
        if (interval <= 0) break;
        vetu_delay_ms((uint32_t)interval);
    }
    vetu_thread_list_free(list);
}

/* ---- the rest ---- */

extern "C" void cli_command_uptime(PipeSide *pipe, VetuString *args, void *context)
{
    uint32_t s = vetu_get_tick() / vetu_kernel_get_tick_frequency();
    printf("Uptime: %02lud %02luh %02lum %02lus", (unsigned long)(s / 86400), (unsigned long)(s / 3600 % 24),
           (unsigned long)(s / 60 % 60), (unsigned long)(s % 60));
}

extern "C" void cli_command_echo(PipeSide *pipe, VetuString *args, void *context)
{
    printf("%s\r\n", vetu_string_get_cstr(args));
}
