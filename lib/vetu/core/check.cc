/*
 * The crash path: every broken contract, impossible state and fatal error
 * ends here. Interrupts are masked at once and stay masked; the registers of
 * the crash site are recorded, a red report goes to the log sinks, and the
 * board's hook chooses between halting for a debugger and rebooting.
 */
#include "core/check.h"

#include <stdbool.h>
#include <stdint.h>

#include "FreeRTOS.h"
#include "core/check_port.h"
#include "core/log.h"
#include "core/memmgr_heap.h"
#include "core/thread.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu_hal_misc.h"

const char *__vetu_check_message = NULL;
uint32_t __vetu_check_registers[13];

/* Crash routines entered so far. A crash while the report is printed (a
 * sink or the log itself failing) must not start another report, nor
 * replace the first crash's record. */
volatile uint32_t vetu_crash_depth = 0;

/* The board's hook is asked once; what it chose holds for a crash inside
 * the crash path too, so that a board that reboots still reboots. */
static volatile bool crash_hook_asked = false;
static volatile bool crash_hook_reboots = false;

static const char *crash_text(uint32_t message)
{
    switch (message) {
    case 0: return "Fatal Error";
    case 1: return "vetu_assert failed";
    case 2: return "vetu_check failed";
    default: return (const char *)(uintptr_t)message;
    }
}

/* The report goes out through the log, which needs its lock to exist; a
 * crash before the log is initialised has no sink to reach anyway. */
static bool crash_log_ready(void) { return vetu_log_is_initialized(); }

static void crash_print_report(const char *message, bool in_isr, uint32_t ipsr)
{
    vetu_log_puts("\r\n\033[0;31m[CRASH]");

    if (in_isr) {
        vetu_log_puts("[ISR ");
        const char *name = vetu_hal_interrupt_get_name((uint8_t)ipsr);
        if (name) {
            vetu_log_puts(name);
        } else {
            vetu_log_putu32(ipsr);
        }
        vetu_log_puts("] ");
    } else {
        TaskHandle_t task = xTaskGetCurrentTaskHandle();
        if (task) {
            const char *name = pcTaskGetName(task);
            vetu_log_puts("[");
            vetu_log_puts(name ? name : "");
            vetu_log_puts("] ");
        } else {
            vetu_log_puts("[main] ");
        }
    }

    vetu_log_puts(message);

    for (uint32_t n = 0; n < 12; n++) {
        vetu_log_puts("\r\n\tr");
        vetu_log_putu32(n);
        vetu_log_puts(" : ");
        vetu_log_puthex32(__vetu_check_registers[n]);
    }
    vetu_log_puts("\r\n\tlr : ");
    vetu_log_puthex32(__vetu_check_registers[12]);

    if (!in_isr) {
        vetu_log_puts("\r\n\tstack watermark: ");
        vetu_log_putu32(vetu_thread_get_stack_space(vetu_thread_get_current_id()));
    }

    /* The heap binds its region on the first allocation; before that it has
     * no size to report. */
    bool heap_bound = memmgr_heap_is_initialized();
    vetu_log_puts("\r\n\t     heap total: ");
    vetu_log_putu32(heap_bound ? (uint32_t)xPortGetTotalHeapSize() : 0);
    vetu_log_puts("\r\n\t      heap free: ");
    vetu_log_putu32(heap_bound ? (uint32_t)xPortGetFreeHeapSize() : 0);
    vetu_log_puts("\r\n\t heap watermark: ");
    vetu_log_putu32(heap_bound ? (uint32_t)xPortGetMinimumEverFreeHeapSize() : 0);
    vetu_log_puts("\r\n\n");
}

__attribute__((noreturn)) static void crash_halt(bool print, bool dap_debug)
{
    if (print) {
        vetu_log_puts("\r\nSystem halted. Connect debugger for more info\r\n");
        vetu_log_puts("\033[0m\r\n");
    }
    vetu_hal_debug_enable();
    vetu_crash_port_halt(dap_debug);
}

__attribute__((noreturn)) static void crash_reboot(bool print)
{
    /* Only a text in flash outlives the reset. */
    const char *message = __vetu_check_message;
    uint32_t address = (uint32_t)(uintptr_t)message;
    if (address < vetu_hal_flash_get_base() || address > vetu_hal_flash_get_free_end_address()) {
        message = "Check serial logs";
    }
    vetu_hal_nvm_set_fault_data(message);
    if (print) {
        vetu_log_puts("\r\nRebooting system.\r\n");
        vetu_log_puts("\033[0m\r\n");
    }
    vetu_hal_power_reset();
}

static bool crash_debugger_attached(void) { return (CoreDebug->DHCSR & CoreDebug_DHCSR_C_DEBUGEN_Msk) != 0; }

/* After the report: the board's hook chooses between rebooting and halting. */
__attribute__((noreturn)) static void crash_finish(bool print)
{
    bool dap_debug = crash_debugger_attached();
    if (!crash_hook_asked) {
        crash_hook_asked = true;
        crash_hook_reboots = vetu_crash_handler(dap_debug);
    }
    if (crash_hook_reboots) crash_reboot(print);
    crash_halt(print, dap_debug);
}

/* The common part of the crash routine, once the port's entry has recorded
 * the registers (of the first crash only). Interrupts are masked already.
 * The message record is written once, with the text, so that a crash while
 * the report is printed finds the first crash's text there. */
extern "C" __attribute__((noreturn, used)) void vetu_crash_continue(uint32_t message)
{
    __disable_irq();

    uint32_t depth = vetu_crash_depth + 1;
    vetu_crash_depth = depth;
    if (depth > 2) {
        /* The crash path failed on its way out once already: stop here. */
        vetu_crash_port_halt(crash_debugger_attached());
    }
    if (depth > 1) {
        /* A crash inside the crash path: the first crash's message,
         * registers and report stand as far as they got. Nothing more is
         * printed; the board's choice is carried out. */
        crash_finish(false);
    }

    uint32_t ipsr = __get_IPSR();
    bool in_isr = ipsr != 0;
    const char *text = crash_text(message);
    __vetu_check_message = text;

    bool print = crash_log_ready();
    if (print) crash_print_report(text, in_isr, ipsr);

    /* The sinks are other modules' code: whatever they did, interrupts stay
     * masked to the end. */
    __disable_irq();
    crash_finish(print);
}

/* The kernel's assertion hook. */
extern "C" void vAssertCalled(const char *file, int line)
{
    (void)file;
    (void)line;
    vetu_crash("FreeRTOS Assert");
}
