/*
 * Vector table and reset entry of the application core. Every handler is a
 * weak alias of Default_Handler, so the board layer and the kernel define
 * only the ones they serve. What differs between the builds (the initial
 * stack pointer, the table's section, what an unserved exception does, how
 * memory is made ready before any C++ code runs)
 * comes from startup_port.h, in the build's port folder.
 */
#include <stdint.h>

#include "si91x_device.h"
#include "startup_port.h"

extern "C" {

// Declared ahead of its definition because the vector table, which comes first, stores its
// address. It is entered through that table at reset and has no C++ caller, so it never returns.
void Reset_Handler(void);
// The weak handlers below name this function by its symbol string in the alias attribute. C
// linkage keeps that symbol unmangled; moved out of the extern "C" block, the string would no
// longer match and the aliases would not build.
void Default_Handler(void);
int main(void);

// Each vector without a handler of its own holds this same address, so the code cannot tell from
// its entry point which exception arrived; on a Cortex-M core the active exception number is in
// IPSR. What happens next is left to the port's hook. If the hook returns, so does the exception,
// and an interrupt whose request still stands is taken again at once.
void Default_Handler(void) { velmo_startup_unhandled_exception(); }

// A normal definition of the same name in another object replaces the weak one at link time;
// otherwise the name resolves to Default_Handler. The alias target has to be defined in this same
// source file. A misspelt handler elsewhere links without an error, and its vector silently stays
// on the default. The semicolon is part of the macro, so the uses below carry none.
#define VELMO_WEAK_HANDLER(name) void name(void) __attribute__((weak, alias("Default_Handler")));

VELMO_WEAK_HANDLER(NMI_Handler)
VELMO_WEAK_HANDLER(HardFault_Handler)
VELMO_WEAK_HANDLER(MemManage_Handler)
VELMO_WEAK_HANDLER(BusFault_Handler)
VELMO_WEAK_HANDLER(UsageFault_Handler)
VELMO_WEAK_HANDLER(SVC_Handler)
VELMO_WEAK_HANDLER(DebugMon_Handler)
VELMO_WEAK_HANDLER(PendSV_Handler)
VELMO_WEAK_HANDLER(SysTick_Handler)
VELMO_WEAK_HANDLER(IRQ000_Handler)
VELMO_WEAK_HANDLER(IRQ001_Handler)
VELMO_WEAK_HANDLER(IRQ002_Handler)
VELMO_WEAK_HANDLER(IRQ003_Handler)
VELMO_WEAK_HANDLER(IRQ004_Handler)
VELMO_WEAK_HANDLER(IRQ005_Handler)
VELMO_WEAK_HANDLER(IRQ006_Handler)
VELMO_WEAK_HANDLER(IRQ007_Handler)
VELMO_WEAK_HANDLER(IRQ008_Handler)
VELMO_WEAK_HANDLER(IRQ009_Handler)
VELMO_WEAK_HANDLER(IRQ010_Handler)
VELMO_WEAK_HANDLER(IRQ011_Handler)
VELMO_WEAK_HANDLER(IRQ012_Handler)
VELMO_WEAK_HANDLER(IRQ013_Handler)
VELMO_WEAK_HANDLER(IRQ014_Handler)
VELMO_WEAK_HANDLER(IRQ015_Handler)
VELMO_WEAK_HANDLER(IRQ016_Handler)
VELMO_WEAK_HANDLER(IRQ017_Handler)
VELMO_WEAK_HANDLER(IRQ018_Handler)
VELMO_WEAK_HANDLER(IRQ019_Handler)
VELMO_WEAK_HANDLER(IRQ020_Handler)
VELMO_WEAK_HANDLER(IRQ021_Handler)
VELMO_WEAK_HANDLER(IRQ022_Handler)
VELMO_WEAK_HANDLER(IRQ023_Handler)
VELMO_WEAK_HANDLER(IRQ024_Handler)
VELMO_WEAK_HANDLER(IRQ025_Handler)
VELMO_WEAK_HANDLER(IRQ026_Handler)
VELMO_WEAK_HANDLER(IRQ027_Handler)
VELMO_WEAK_HANDLER(IRQ028_Handler)
VELMO_WEAK_HANDLER(IRQ029_Handler)
VELMO_WEAK_HANDLER(IRQ030_Handler)
VELMO_WEAK_HANDLER(IRQ031_Handler)
VELMO_WEAK_HANDLER(IRQ032_Handler)
VELMO_WEAK_HANDLER(IRQ033_Handler)
VELMO_WEAK_HANDLER(IRQ034_Handler)
VELMO_WEAK_HANDLER(HIF1_IRQHandler)
VELMO_WEAK_HANDLER(HIF2_IRQHandler)
VELMO_WEAK_HANDLER(IRQ037_Handler)
VELMO_WEAK_HANDLER(IRQ038_Handler)
VELMO_WEAK_HANDLER(IRQ039_Handler)
VELMO_WEAK_HANDLER(IRQ040_Handler)
VELMO_WEAK_HANDLER(IRQ041_Handler)
VELMO_WEAK_HANDLER(IRQ042_Handler)
VELMO_WEAK_HANDLER(IRQ043_Handler)
VELMO_WEAK_HANDLER(IRQ044_Handler)
VELMO_WEAK_HANDLER(IRQ045_Handler)
VELMO_WEAK_HANDLER(IRQ046_Handler)
VELMO_WEAK_HANDLER(IRQ047_Handler)
VELMO_WEAK_HANDLER(IRQ048_Handler)
VELMO_WEAK_HANDLER(IRQ049_Handler)
VELMO_WEAK_HANDLER(IRQ050_Handler)
VELMO_WEAK_HANDLER(IRQ051_Handler)
VELMO_WEAK_HANDLER(IRQ052_Handler)
VELMO_WEAK_HANDLER(IRQ053_Handler)
VELMO_WEAK_HANDLER(IRQ054_Handler)
VELMO_WEAK_HANDLER(IRQ055_Handler)
VELMO_WEAK_HANDLER(IRQ056_Handler)
VELMO_WEAK_HANDLER(IRQ057_Handler)
VELMO_WEAK_HANDLER(IRQ058_Handler)
VELMO_WEAK_HANDLER(IRQ059_Handler)
VELMO_WEAK_HANDLER(IRQ060_Handler)
VELMO_WEAK_HANDLER(IRQ061_Handler)
VELMO_WEAK_HANDLER(IRQ062_Handler)
VELMO_WEAK_HANDLER(IRQ063_Handler)
VELMO_WEAK_HANDLER(IRQ064_Handler)
VELMO_WEAK_HANDLER(IRQ065_Handler)
VELMO_WEAK_HANDLER(IRQ066_Handler)
VELMO_WEAK_HANDLER(IRQ067_Handler)
VELMO_WEAK_HANDLER(IRQ068_Handler)
VELMO_WEAK_HANDLER(IRQ069_Handler)
VELMO_WEAK_HANDLER(IRQ070_Handler)
VELMO_WEAK_HANDLER(IRQ071_Handler)
VELMO_WEAK_HANDLER(IRQ072_Handler)
VELMO_WEAK_HANDLER(IRQ073_Handler)
VELMO_WEAK_HANDLER(IRQ074_Handler)
VELMO_WEAK_HANDLER(IRQ075_Handler)
VELMO_WEAK_HANDLER(IRQ076_Handler)
VELMO_WEAK_HANDLER(IRQ077_Handler)
VELMO_WEAK_HANDLER(IRQ078_Handler)
VELMO_WEAK_HANDLER(IRQ079_Handler)

extern const uint32_t __Vectors[16 + SI91X_IRQ_COUNT];

VELMO_VECTOR_SECTION
/* VTOR keeps bits 31:7 and the table must be aligned to its size rounded
 * up to a power of two: 96 entries, 512 bytes. */
__attribute__((used, aligned(512))) const uint32_t __Vectors[16 + SI91X_IRQ_COUNT] = {
    VELMO_INITIAL_SP,
    (uint32_t)(uintptr_t)Reset_Handler,
    (uint32_t)(uintptr_t)NMI_Handler,
    (uint32_t)(uintptr_t)HardFault_Handler,
    (uint32_t)(uintptr_t)MemManage_Handler,
    (uint32_t)(uintptr_t)BusFault_Handler,
    (uint32_t)(uintptr_t)UsageFault_Handler,
    0u,
    0u,
    0u,
    0u,
    (uint32_t)(uintptr_t)SVC_Handler,
    (uint32_t)(uintptr_t)DebugMon_Handler,
    0u,
    (uint32_t)(uintptr_t)PendSV_Handler,
    (uint32_t)(uintptr_t)SysTick_Handler,
    (uint32_t)(uintptr_t)IRQ000_Handler,
    (uint32_t)(uintptr_t)IRQ001_Handler,
    (uint32_t)(uintptr_t)IRQ002_Handler,
    (uint32_t)(uintptr_t)IRQ003_Handler,
    (uint32_t)(uintptr_t)IRQ004_Handler,
    (uint32_t)(uintptr_t)IRQ005_Handler,
    (uint32_t)(uintptr_t)IRQ006_Handler,
    (uint32_t)(uintptr_t)IRQ007_Handler,
    (uint32_t)(uintptr_t)IRQ008_Handler,
    (uint32_t)(uintptr_t)IRQ009_Handler,
    (uint32_t)(uintptr_t)IRQ010_Handler,
    (uint32_t)(uintptr_t)IRQ011_Handler,
    (uint32_t)(uintptr_t)IRQ012_Handler,
    (uint32_t)(uintptr_t)IRQ013_Handler,
    (uint32_t)(uintptr_t)IRQ014_Handler,
    (uint32_t)(uintptr_t)IRQ015_Handler,
    (uint32_t)(uintptr_t)IRQ016_Handler,
    (uint32_t)(uintptr_t)IRQ017_Handler,
    (uint32_t)(uintptr_t)IRQ018_Handler,
    (uint32_t)(uintptr_t)IRQ019_Handler,
    (uint32_t)(uintptr_t)IRQ020_Handler,
    (uint32_t)(uintptr_t)IRQ021_Handler,
    (uint32_t)(uintptr_t)IRQ022_Handler,
    (uint32_t)(uintptr_t)IRQ023_Handler,
    (uint32_t)(uintptr_t)IRQ024_Handler,
    (uint32_t)(uintptr_t)IRQ025_Handler,
    (uint32_t)(uintptr_t)IRQ026_Handler,
    (uint32_t)(uintptr_t)IRQ027_Handler,
    (uint32_t)(uintptr_t)IRQ028_Handler,
    (uint32_t)(uintptr_t)IRQ029_Handler,
    (uint32_t)(uintptr_t)IRQ030_Handler,
    (uint32_t)(uintptr_t)IRQ031_Handler,
    (uint32_t)(uintptr_t)IRQ032_Handler,
    (uint32_t)(uintptr_t)IRQ033_Handler,
    (uint32_t)(uintptr_t)IRQ034_Handler,
    (uint32_t)(uintptr_t)HIF1_IRQHandler,
    (uint32_t)(uintptr_t)HIF2_IRQHandler,
    (uint32_t)(uintptr_t)IRQ037_Handler,
    (uint32_t)(uintptr_t)IRQ038_Handler,
    (uint32_t)(uintptr_t)IRQ039_Handler,
    (uint32_t)(uintptr_t)IRQ040_Handler,
    (uint32_t)(uintptr_t)IRQ041_Handler,
    (uint32_t)(uintptr_t)IRQ042_Handler,
    (uint32_t)(uintptr_t)IRQ043_Handler,
    (uint32_t)(uintptr_t)IRQ044_Handler,
    (uint32_t)(uintptr_t)IRQ045_Handler,
    (uint32_t)(uintptr_t)IRQ046_Handler,
    (uint32_t)(uintptr_t)IRQ047_Handler,
    (uint32_t)(uintptr_t)IRQ048_Handler,
    (uint32_t)(uintptr_t)IRQ049_Handler,
    (uint32_t)(uintptr_t)IRQ050_Handler,
    (uint32_t)(uintptr_t)IRQ051_Handler,
    (uint32_t)(uintptr_t)IRQ052_Handler,
    (uint32_t)(uintptr_t)IRQ053_Handler,
    (uint32_t)(uintptr_t)IRQ054_Handler,
    (uint32_t)(uintptr_t)IRQ055_Handler,
    (uint32_t)(uintptr_t)IRQ056_Handler,
    (uint32_t)(uintptr_t)IRQ057_Handler,
    (uint32_t)(uintptr_t)IRQ058_Handler,
    (uint32_t)(uintptr_t)IRQ059_Handler,
    (uint32_t)(uintptr_t)IRQ060_Handler,
    (uint32_t)(uintptr_t)IRQ061_Handler,
    (uint32_t)(uintptr_t)IRQ062_Handler,
    (uint32_t)(uintptr_t)IRQ063_Handler,
    (uint32_t)(uintptr_t)IRQ064_Handler,
    (uint32_t)(uintptr_t)IRQ065_Handler,
    (uint32_t)(uintptr_t)IRQ066_Handler,
    (uint32_t)(uintptr_t)IRQ067_Handler,
    (uint32_t)(uintptr_t)IRQ068_Handler,
    (uint32_t)(uintptr_t)IRQ069_Handler,
    (uint32_t)(uintptr_t)IRQ070_Handler,
    (uint32_t)(uintptr_t)IRQ071_Handler,
    (uint32_t)(uintptr_t)IRQ072_Handler,
    (uint32_t)(uintptr_t)IRQ073_Handler,
    (uint32_t)(uintptr_t)IRQ074_Handler,
    (uint32_t)(uintptr_t)IRQ075_Handler,
    (uint32_t)(uintptr_t)IRQ076_Handler,
    (uint32_t)(uintptr_t)IRQ077_Handler,
    (uint32_t)(uintptr_t)IRQ078_Handler,
    (uint32_t)(uintptr_t)IRQ079_Handler,
};

// Runs on the stack from word 0 of the table. The order of the three calls matters, as each relies
// on what the one before has set up.
void Reset_Handler(void)
{
    // Must stay first: until it returns, variables with static storage cannot be counted on to
    // hold their initial values, so nothing placed above it may depend on them.
    velmo_startup_prepare_memory();
    // Follows the memory step so that a variable it sets is not overwritten when memory is
    // initialised, and precedes main so that the application starts on a configured device.
    SystemInit();
    main();
    // Catches a return from main, whose result is dropped. There is no caller to go back to, so
    // the core spins here; enabled interrupts are still served.
    for (;;) { }
}

} /* extern "C" */
