#pragma once
/*
 * Kernel configuration of the firmware: 32 priorities, a 1 kHz tick that the
 * board starts and forwards, static allocation only, three thread-local
 * slots and three notification slots per task, run-time statistics from the
 * core's cycle counter.
 */

#define configUSE_PREEMPTION 1
#define configUSE_TIME_SLICING 1
#define configMAX_PRIORITIES 32
#define configTICK_RATE_HZ 1000
#define configCPU_CLOCK_HZ (SystemCoreClock)
#define configMAX_TASK_NAME_LEN 32
#define configMINIMAL_STACK_SIZE 512
#define configSUPPORT_STATIC_ALLOCATION 1
#define configSUPPORT_DYNAMIC_ALLOCATION 0
#define configNUM_THREAD_LOCAL_STORAGE_POINTERS 3
#define configTASK_NOTIFICATION_ARRAY_ENTRIES 3
#define configUSE_MUTEXES 1
#define configUSE_RECURSIVE_MUTEXES 1
#define configUSE_COUNTING_SEMAPHORES 1
#define configUSE_TRACE_FACILITY 1
#define configGENERATE_RUN_TIME_STATS 1
#define configRECORD_STACK_HIGH_ADDRESS 1
#define configUSE_TIMERS 1
#define configTIMER_TASK_PRIORITY 30
#define configTIMER_TASK_STACK_DEPTH 512
#define configTIMER_QUEUE_LENGTH 10
#define configIDLE_TASK_NAME "(-_-)"
#define configTIMER_SERVICE_TASK_NAME "TimersSrv"

/* The board starts SysTick with the clock tree and forwards its interrupt
 * to xPortSysTickHandler; the kernel leaves SysTick alone. */
#define configOVERRIDE_DEFAULT_TICK_CONFIGURATION 1

/* Six priority bits: PendSV and SysTick at level 15, kernel critical
 * sections mask level 5 and above (BASEPRI 0x14). */
#define configPRIO_BITS 6
#define configKERNEL_INTERRUPT_PRIORITY (15 << (8 - configPRIO_BITS))
#define configMAX_SYSCALL_INTERRUPT_PRIORITY (5 << (8 - configPRIO_BITS))

#ifdef __cplusplus
extern "C" {
#endif
void vAssertCalled(const char *file, int line);
void vetu_thread_catch(void);
#ifdef __cplusplus
}
#endif
#define configASSERT(x)                                                                                                \
    do {                                                                                                               \
        if (!(x)) vAssertCalled(__FILE__, __LINE__);                                                                   \
    } while (0)

/* A task function that returns lands here. */
#define configTASK_RETURN_ADDRESS vetu_thread_catch

/* Run-time counters are clocked by the core's cycle counter. */
#define portCONFIGURE_TIMER_FOR_RUN_TIME_STATS()
#define portGET_RUN_TIME_COUNTER_VALUE() ((uint32_t)DWT->CYCCNT)

#define xPortPendSVHandler PendSV_Handler
#define vPortSVCHandler SVC_Handler
