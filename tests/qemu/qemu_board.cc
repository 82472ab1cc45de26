/*
 * The board layer of the core runtime's exercise on QEMU's Cortex-M4 board:
 * what the core runtime asks of the board, in the plainest form. The heap
 * region and the flash bounds come from the chip's linker script (with
 * this board's memory map), the cycle counter from SysTick, and a crash
 * ends the run with a failure instead of halting.
 */
#include <stdint.h>

#include "FreeRTOS.h"
#include "qemu_semihost.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu_hal_cpu.h"
#include "vetu_hal_interrupt.h"
#include "vetu_hal_memory.h"
#include "vetu_hal_misc.h"
#include "vetu_hal_power.h"

extern "C" uint8_t velmo_heap_start[];
extern "C" uint8_t velmo_heap_end[];
extern "C" const char velmo_flash_base[];
extern "C" const char velmo_flash_free_end[];

namespace {

volatile uint32_t g_ticks;

} // namespace

extern "C" {

void vetu_hal_memory_init(void) { }
void *vetu_hal_memory_alloc(size_t size) { return NULL; }
size_t vetu_hal_memory_get_free(void) { return 0; }
size_t vetu_hal_memory_max_pool_block(void) { return 0; }
VetuHalMemoryHeapTrackMode vetu_hal_memory_get_heap_track_mode(void) { return VetuHalMemoryHeapTrackModeNone; }

const VetuHalMemoryRegion *vetu_hal_memory_get_region(uint32_t index)
{
    static VetuHalMemoryRegion heap;
    if (index != 0) return NULL;
    heap.start = velmo_heap_start;
    heap.size_bytes = (size_t)(velmo_heap_end - velmo_heap_start);
    return &heap;
}

/* SysTick counts down from LOAD once per tick. */
uint32_t vetu_hal_cpu_get_cycle_count(void)
{
    uint32_t load = SysTick->LOAD + 1;
    uint32_t ticks, val;
    do {
        ticks = g_ticks;
        val = SysTick->VAL;
    } while (ticks != g_ticks);
    return ticks * load + (load - 1 - val);
}

uint32_t vetu_hal_cpu_get_cycles_per_us(void) { return SystemCoreClock / 1000000u; }

uint32_t vetu_hal_interrupt_get_time_in_isr_total(void) { return 0; }
const char *vetu_hal_interrupt_get_name(uint8_t exception_number) { return exception_number == 15 ? "SysTick" : NULL; }

VetuHalNvmBootMode vetu_hal_nvm_get_boot_mode(void) { return VetuHalRtcBootModeDummy; }
void vetu_hal_nvm_set_fault_data(const char *value) { }
void vetu_hal_debug_enable(void) { }
uint32_t vetu_hal_flash_get_base(void) { return (uint32_t)(uintptr_t)velmo_flash_base; }
uint32_t vetu_hal_flash_get_free_end_address(void) { return (uint32_t)(uintptr_t)velmo_flash_free_end; }

/* The crash report is on the output already. */
bool vetu_crash_handler(bool dap_debug)
{
    qemu_say("FAIL: crash\n");
    qemu_leave(false);
}

void vetu_hal_power_reset(void)
{
    qemu_say("FAIL: reset\n");
    qemu_leave(false);
}

void SysTick_Handler(void)
{
    g_ticks = g_ticks + 1;
    if (xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED) xPortSysTickHandler();
}

void HardFault_Handler(void)
{
    qemu_say("FAIL: hard fault\n");
    qemu_leave(false);
}

} // extern "C"
