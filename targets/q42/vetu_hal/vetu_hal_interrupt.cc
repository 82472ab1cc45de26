/*
 * Exception set-up, the interrupt registry with its cycle accounting, the
 * fault handlers and their reports, the exception names of the crash report
 * and the empty handlers of the lines nobody serves.
 */
#include "vetu_hal_interrupt.h"

#include <stddef.h>

#include "core/check.h"
#include "core/log.h"
#include "si91x_device.h"
#include "vetu_hal_os.h"

#define TAG "VetuHalInterrupt"

typedef struct {
    VetuHalInterruptISR isr;
    void *context;
} VetuHalInterruptISRPair;

typedef struct {
    VetuHalInterruptISRPair isr[VetuHalInterruptIdMax];
    /* Cycle-counter ticks spent in counted handlers, wrapping; written by
     * handlers only, read in one 32-bit load. */
    uint32_t counter_time_in_isr_total;
} VetuHalIterrupt;

static VetuHalIterrupt vetu_hal_interrupt;

/* The line of each slot; a negative entry would be a slot without a line. */
static const int8_t vetu_hal_interrupt_irqn[VetuHalInterruptIdMax] = {
    2,  /* Timer0 */
    3,  /* Timer1 */
    4,  /* Timer2 */
    5,  /* Timer3 */
    49, /* QEI */
};

/* Pre-emption level of a registry priority. */
#define VETU_HAL_INTERRUPT_LEVEL_BASE 10

/*
 * Cycle accounting. Counted handlers nest (the tick at level 15 is
 * pre-empted by every registry line, and registry lines by one another):
 * the outermost counted handler measures the whole nest, so a nested
 * handler's cycles are counted once, not again by each handler it
 * interrupted. Entry and exit are atomic with respect to pre-emption, so a
 * handler that pre-empts between the depth and the counter updates is
 * neither lost nor counted twice.
 */
static uint32_t vetu_hal_interrupt_depth;
static uint32_t vetu_hal_interrupt_nest_start;

static inline void vetu_hal_interrupt_account_enter(void)
{
    uint32_t primask = __get_PRIMASK();
    __disable_irq();
    if (vetu_hal_interrupt_depth++ == 0) vetu_hal_interrupt_nest_start = DWT->CYCCNT;
    __set_PRIMASK(primask);
}

static inline void vetu_hal_interrupt_account_exit(void)
{
    uint32_t primask = __get_PRIMASK();
    __disable_irq();
    if (--vetu_hal_interrupt_depth == 0) {
        vetu_hal_interrupt.counter_time_in_isr_total += DWT->CYCCNT - vetu_hal_interrupt_nest_start;
    }
    __set_PRIMASK(primask);
}

static inline void vetu_hal_interrupt_call_isr(VetuHalInterruptId index)
{
    VetuHalInterruptISRPair *pair = &vetu_hal_interrupt.isr[index];
    VetuHalInterruptISR isr = pair->isr;
    vetu_check(isr);
    void *context = pair->context;

    vetu_hal_interrupt_account_enter();
    isr(context);
    vetu_hal_interrupt_account_exit();
}

extern "C" void vetu_hal_interrupt_init(void)
{
    uint32_t grouping = NVIC_GetPriorityGrouping();
    /* NVIC_SetPriority stores the encoded value in the top six bits of the
     * byte, i.e. shifted left by 2. */
    NVIC_SetPriority(SVCall_IRQn, NVIC_EncodePriority(grouping, 0, 0));
    NVIC_SetPriority(PendSV_IRQn, NVIC_EncodePriority(grouping, 15, 0));

    SCB->SHCSR |= SCB_SHCSR_USGFAULTENA_Msk;
    SCB->SHCSR |= SCB_SHCSR_BUSFAULTENA_Msk;
    SCB->SHCSR |= SCB_SHCSR_MEMFAULTENA_Msk;

    VETU_LOG_I(TAG, "Init OK");
}

extern "C" void vetu_hal_interrupt_set_isr_ex(VetuHalInterruptId index, VetuHalInterruptPriority priority,
                                              VetuHalInterruptISR isr, void *context)
{
    vetu_check(index < VetuHalInterruptIdMax);
    vetu_check((priority >= VetuHalInterruptPriorityLowest && priority <= VetuHalInterruptPriorityHighest) ||
               priority == VetuHalInterruptPriorityKamiSama);

    int8_t line = vetu_hal_interrupt_irqn[index];
    IRQn_Type irqn = (IRQn_Type)line;
    VetuHalInterruptISRPair *pair = &vetu_hal_interrupt.isr[index];

    if (isr == NULL) {
        /* The line goes quiet before the slot empties, so a dispatcher
         * never finds it half cleared. */
        if (line >= 0) {
            NVIC_DisableIRQ(irqn);
            NVIC_ClearPendingIRQ(irqn);
        }
        pair->isr = NULL;
        pair->context = context;
        return;
    }

    vetu_check(pair->isr == NULL);
    pair->isr = isr;
    pair->context = context;
    /* The slot is complete before the line can fire. */
    __DMB();

    if (line >= 0) {
        uint32_t level = (uint32_t)(VETU_HAL_INTERRUPT_LEVEL_BASE - (int32_t)priority);
        NVIC_ClearPendingIRQ(irqn);
        NVIC_SetPriority(irqn, NVIC_EncodePriority(NVIC_GetPriorityGrouping(), level, 0));
        NVIC_EnableIRQ(irqn);
    }
}

extern "C" void vetu_hal_interrupt_set_isr(VetuHalInterruptId index, VetuHalInterruptISR isr, void *context)
{
    vetu_hal_interrupt_set_isr_ex(index, VetuHalInterruptPriorityNormal, isr, context);
}

extern "C" uint32_t vetu_hal_interrupt_get_time_in_isr_total(void)
{
    return __atomic_load_n(&vetu_hal_interrupt.counter_time_in_isr_total, __ATOMIC_RELAXED);
}

/* ---- names ---- */

#define VETU_HAL_INTERRUPT_LINE(n) (16 + (n))

typedef struct {
    uint8_t exception_number;
    const char *name;
} VetuHalInterruptName;

static constexpr VetuHalInterruptName vetu_hal_interrupt_name_list[] = {
    {2, "NMI"},
    {3, "HardFault"},
    {4, "MemMgmt"},
    {5, "BusFault"},
    {6, "UsageFault"},
    {11, "SVC"},
    {12, "DebugMon"},
    {14, "PendSV"},
    {15, "SysTick"},
    {VETU_HAL_INTERRUPT_LINE(2), "TIMER0"},
    {VETU_HAL_INTERRUPT_LINE(3), "TIMER1"},
    {VETU_HAL_INTERRUPT_LINE(4), "TIMER2"},
    {VETU_HAL_INTERRUPT_LINE(5), "TIMER3"},
    {VETU_HAL_INTERRUPT_LINE(6), "CAP_SENSOR"},
    {VETU_HAL_INTERRUPT_LINE(7), "COMP2"},
    {VETU_HAL_INTERRUPT_LINE(8), "COMP1"},
    {VETU_HAL_INTERRUPT_LINE(10), "UDMA1"},
    {VETU_HAL_INTERRUPT_LINE(11), "ADC"},
    {VETU_HAL_INTERRUPT_LINE(12), "ULPSS_UART"},
    {VETU_HAL_INTERRUPT_LINE(13), "I2C2"},
    {VETU_HAL_INTERRUPT_LINE(14), "I2S1"},
    {VETU_HAL_INTERRUPT_LINE(15), "IR_DECODER"},
    {VETU_HAL_INTERRUPT_LINE(16), "SSI2"},
    {VETU_HAL_INTERRUPT_LINE(17), "FIM"},
    {VETU_HAL_INTERRUPT_LINE(18), "ULP_EGPIO_PIN"},
    {VETU_HAL_INTERRUPT_LINE(19), "ULP_EGPIO_GROUP"},
    {VETU_HAL_INTERRUPT_LINE(20), "NPSS_TO_MCU_WDT_INTR"},
    {VETU_HAL_INTERRUPT_LINE(21), "NPSS_TO_MCU_GPIO_INTR"},
    {VETU_HAL_INTERRUPT_LINE(22), "NPSS_TO_MCU_SYSRTC_INTR"},
    {VETU_HAL_INTERRUPT_LINE(23), "NPSS_TO_MCU_BOD_INTR"},
    {VETU_HAL_INTERRUPT_LINE(24), "NPSS_TO_MCU_BUTTON_INTR"},
    {VETU_HAL_INTERRUPT_LINE(25), "NPSS_TO_MCU_SDC_INTR"},
    {VETU_HAL_INTERRUPT_LINE(26), "NPSS_TO_MCU_WIRELESS_INTR"},
    {VETU_HAL_INTERRUPT_LINE(27), "NPSS_MCU_INTR"},
    {VETU_HAL_INTERRUPT_LINE(28), "MCU_CAL_ALARM"},
    {VETU_HAL_INTERRUPT_LINE(29), "MCU_CAL_RTC"},
    {VETU_HAL_INTERRUPT_LINE(31), "GPDMA"},
    {VETU_HAL_INTERRUPT_LINE(33), "UDMA0"},
    {VETU_HAL_INTERRUPT_LINE(34), "CT"},
    {VETU_HAL_INTERRUPT_LINE(35), "HIF0"},
    {VETU_HAL_INTERRUPT_LINE(36), "HIF1"},
    {VETU_HAL_INTERRUPT_LINE(37), "SIO"},
    {VETU_HAL_INTERRUPT_LINE(38), "USART0"},
    {VETU_HAL_INTERRUPT_LINE(39), "UART1"},
    {VETU_HAL_INTERRUPT_LINE(41), "EGPIO_WAKEUP"},
    {VETU_HAL_INTERRUPT_LINE(42), "I2C0"},
    {VETU_HAL_INTERRUPT_LINE(44), "SSISlave"},
    {VETU_HAL_INTERRUPT_LINE(46), "GSPI0"},
    {VETU_HAL_INTERRUPT_LINE(47), "SSI0"},
    {VETU_HAL_INTERRUPT_LINE(48), "MCPWM"},
    {VETU_HAL_INTERRUPT_LINE(49), "QEI"},
    {VETU_HAL_INTERRUPT_LINE(50), "EGPIO_GROUP_0"},
    {VETU_HAL_INTERRUPT_LINE(51), "EGPIO_GROUP_1"},
    {VETU_HAL_INTERRUPT_LINE(52), "EGPIO_PIN_0"},
    {VETU_HAL_INTERRUPT_LINE(53), "EGPIO_PIN_1"},
    {VETU_HAL_INTERRUPT_LINE(54), "EGPIO_PIN_2"},
    {VETU_HAL_INTERRUPT_LINE(55), "EGPIO_PIN_3"},
    {VETU_HAL_INTERRUPT_LINE(56), "EGPIO_PIN_4"},
    {VETU_HAL_INTERRUPT_LINE(57), "EGPIO_PIN_5"},
    {VETU_HAL_INTERRUPT_LINE(58), "EGPIO_PIN_6"},
    {VETU_HAL_INTERRUPT_LINE(59), "EGPIO_PIN_7"},
    {VETU_HAL_INTERRUPT_LINE(60), "QSPI"},
    {VETU_HAL_INTERRUPT_LINE(61), "I2C1"},
    {VETU_HAL_INTERRUPT_LINE(62), "MVP"},
    {VETU_HAL_INTERRUPT_LINE(63), "MVP_WAKEUP"},
    {VETU_HAL_INTERRUPT_LINE(64), "I2S0"},
    {VETU_HAL_INTERRUPT_LINE(69), "PLL_CLOCK"},
    {VETU_HAL_INTERRUPT_LINE(74), "TASS_P2P"},
};

static_assert(sizeof(vetu_hal_interrupt_name_list) / sizeof(vetu_hal_interrupt_name_list[0]) == 68,
              "every named exception once");

/* Exception numbers above the last named one have no name. */
#define VETU_HAL_INTERRUPT_NAMES_COUNT (VETU_HAL_INTERRUPT_LINE(74) + 1)

typedef struct {
    const char *name[VETU_HAL_INTERRUPT_NAMES_COUNT];
} VetuHalInterruptNameTable;

/* Built at compile time: a lookup is one index. */
static constexpr VetuHalInterruptNameTable vetu_hal_interrupt_name_table_build(void)
{
    VetuHalInterruptNameTable table = {};
    for (const VetuHalInterruptName &entry : vetu_hal_interrupt_name_list) {
        table.name[entry.exception_number] = entry.name;
    }
    return table;
}

static constexpr VetuHalInterruptNameTable vetu_hal_interrupt_names = vetu_hal_interrupt_name_table_build();

extern "C" const char *vetu_hal_interrupt_get_name(uint8_t exception_number)
{
    if (exception_number >= VETU_HAL_INTERRUPT_NAMES_COUNT) return NULL;
    return vetu_hal_interrupt_names.name[exception_number];
}

/* ---- handlers ---- */

extern "C" {

void IRQ002_Handler(void) { vetu_hal_interrupt_call_isr(VetuHalInterruptIdTimer0); }
void IRQ003_Handler(void) { vetu_hal_interrupt_call_isr(VetuHalInterruptIdTimer1); }
void IRQ004_Handler(void) { vetu_hal_interrupt_call_isr(VetuHalInterruptIdTimer2); }
void IRQ005_Handler(void) { vetu_hal_interrupt_call_isr(VetuHalInterruptIdTimer3); }
void IRQ049_Handler(void) { vetu_hal_interrupt_call_isr(VetuHalInterruptIdQEI); }

void SysTick_Handler(void)
{
    vetu_hal_interrupt_account_enter();
    vetu_hal_os_tick();
    vetu_hal_interrupt_account_exit();
}

/* Fault reports go out with interrupts masked, like the crash report that
 * follows them: nothing may run between a fault and its report. */

void NMI_Handler(void)
{
    __disable_irq();
    vetu_crash("NMIHandler");
}

void HardFault_Handler(void)
{
    __disable_irq();
    vetu_crash("HardFault");
}

/* Configurable fault status register: MemManage in bits 0-7, BusFault in
 * 8-15, UsageFault in 16-31. */
#define CFSR_MMARVALID (1UL << 7)
#define CFSR_MSTKERR (1UL << 4)
#define CFSR_BFARVALID (1UL << 15)

/* Addresses below this one are taken for a NULL pointer plus an offset. */
#define VETU_HAL_INTERRUPT_NULL_AREA_END 0x100000UL

void MemManage_Handler(void)
{
    __disable_irq();
    uint32_t cfsr = SCB->CFSR;
    if (cfsr & CFSR_MMARVALID) {
        if (SCB->MMFAR < VETU_HAL_INTERRUPT_NULL_AREA_END) {
            vetu_crash("NULL pointer dereference");
        } else {
            vetu_crash("MPU fault, possibly stack overflow");
        }
    } else if (cfsr & CFSR_MSTKERR) {
        vetu_crash("MemManage fault, possibly stack overflow");
    } else {
        vetu_crash("MemManage");
    }
}

typedef struct {
    uint32_t bit;
    const char *text;
} VetuHalInterruptFaultCause;

static const VetuHalInterruptFaultCause vetu_hal_interrupt_bus_fault_causes[] = {
    {13, " - lazy stacking for exception entry\r\n"},
    {12, " - stacking for exception entry\r\n"},
    {11, " - unstacking for exception return\r\n"},
    {10, " - imprecise data access\r\n"},
    {9, " - precise data access\r\n"},
    {8, " - instruction\r\n"},
};

static const VetuHalInterruptFaultCause vetu_hal_interrupt_usage_fault_causes[] = {
    {25, " - division by zero\r\n"}, {24, " - unaligned access\r\n"}, {19, " - no coprocessor\r\n"},
    {18, " - invalid PC\r\n"},       {17, " - invalid state\r\n"},    {16, " - undefined instruction\r\n"},
};

static void vetu_hal_interrupt_print_causes(uint32_t cfsr, const VetuHalInterruptFaultCause *causes, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (cfsr & (1UL << causes[i].bit)) vetu_log_puts(causes[i].text);
    }
}

void BusFault_Handler(void)
{
    __disable_irq();
    uint32_t cfsr = SCB->CFSR;
    vetu_log_puts("\r\n\033[0;31mBus fault:\r\n");
    vetu_hal_interrupt_print_causes(cfsr, vetu_hal_interrupt_bus_fault_causes,
                                    sizeof(vetu_hal_interrupt_bus_fault_causes) /
                                        sizeof(vetu_hal_interrupt_bus_fault_causes[0]));
    if (cfsr & CFSR_BFARVALID) {
        uint32_t bfar = SCB->BFAR;
        vetu_log_puts(" -- at 0x");
        vetu_log_puthex32(bfar);
        vetu_log_puts("\r\n");
        if (bfar == 0) vetu_log_puts(" -- NULL pointer dereference");
    }
    vetu_log_puts("\033[0m\r\n");
    vetu_crash("BusFault");
}

void UsageFault_Handler(void)
{
    __disable_irq();
    uint32_t cfsr = SCB->CFSR;
    vetu_log_puts("\r\n\033[0;31mUsage fault\r\n");
    vetu_hal_interrupt_print_causes(cfsr, vetu_hal_interrupt_usage_fault_causes,
                                    sizeof(vetu_hal_interrupt_usage_fault_causes) /
                                        sizeof(vetu_hal_interrupt_usage_fault_causes[0]));
    vetu_log_puts("possible stack overflow\r\n");
    vetu_log_puts("\033[0m");
    vetu_crash("UsageFault");
}

void DebugMon_Handler(void) { }

/* Lines that nobody on this board serves: a stray request returns. */
void IRQ006_Handler(void) { }
void IRQ007_Handler(void) { }
void IRQ008_Handler(void) { }
void IRQ009_Handler(void) { }
void IRQ011_Handler(void) { }
void IRQ013_Handler(void) { }
void IRQ014_Handler(void) { }
void IRQ015_Handler(void) { }
void IRQ016_Handler(void) { }
void IRQ017_Handler(void) { }
void IRQ020_Handler(void) { }
void IRQ022_Handler(void) { }
void IRQ023_Handler(void) { }
void IRQ024_Handler(void) { }
void IRQ025_Handler(void) { }
void IRQ026_Handler(void) { }
void IRQ027_Handler(void) { }
void IRQ028_Handler(void) { }
void IRQ029_Handler(void) { }
void IRQ034_Handler(void) { }
void HIF1_IRQHandler(void) { }
void HIF2_IRQHandler(void) { }
void IRQ037_Handler(void) { }
void IRQ041_Handler(void) { }
void IRQ042_Handler(void) { }
void IRQ044_Handler(void) { }
void IRQ046_Handler(void) { }
void IRQ048_Handler(void) { }
void IRQ060_Handler(void) { }
void IRQ061_Handler(void) { }
void IRQ062_Handler(void) { }
void IRQ064_Handler(void) { }
void IRQ066_Handler(void) { }
void IRQ068_Handler(void) { }
void IRQ069_Handler(void) { }
void IRQ071_Handler(void) { }
void IRQ072_Handler(void) { }
void IRQ073_Handler(void) { }

} /* extern "C" */
