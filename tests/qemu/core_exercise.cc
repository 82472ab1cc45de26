/*
 * The core runtime's start-up and threads on QEMU's Cortex-M4 board (see
 * qemu_board.cc): vetu_init, the log with a sink, a thread started before
 * the scheduler, the reaper, and on the real instruction set: threads that
 * end and are joined, a message queue between threads, a delay in ticks,
 * the heap given back whole, and the stack marks of the threads.
 */
#include <stdint.h>
#include <string.h>

#include "core/kernel.h"
#include "core/log.h"
#include "core/memmgr.h"
#include "core/message_queue.h"
#include "core/thread.h"
#include "FreeRTOS.h"
#include "qemu_semihost.h"
#include "si91x_device.h"
#include "task.h"
#include "vetu.h"

namespace {

// Raised only by check(), which exercise() alone calls; still zero at the end, it gives PASS and a
// successful exit.
int g_failures;

void check(bool ok, const char *what)
{
    if (ok) return;
    g_failures++;
    qemu_say("FAIL: ");
    qemu_say(what);
    qemu_say("\n");
}

/* The log's sink: each write as it comes, terminated for semihosting. */
void log_sink(const uint8_t *data, size_t size, void *context)
{
    // 64 characters and the terminator: a write of 150 bytes goes out as pieces of 64, 64 and 22.
    char buf[65];
    while (size > 0) {
        size_t n = size < sizeof buf - 1 ? size : sizeof buf - 1;
        memcpy(buf, data, n);
        buf[n] = 0;
        qemu_say(buf);
        data += n;
        size -= n;
    }
}

constexpr uint32_t kItems = 100;

int32_t sender(void *context)
{
    VetuMessageQueue *queue = (VetuMessageQueue *)context;
    for (uint32_t i = 1; i <= kItems; i++) vetu_message_queue_put(queue, &i, VetuWaitForever);
    return 7;
}

// Set by the receiver about itself, at its end when its queue calls have left their mark on the
// stack; exercise() reads it only after the join.
volatile uint32_t g_receiver_space;

int32_t receiver(void *context)
{
    VetuMessageQueue *queue = (VetuMessageQueue *)context;
    uint32_t sum = 0;
    for (uint32_t i = 1; i <= kItems; i++) {
        // Zero is a value the sender never puts, so an item that was not filled in cannot pass for
        // the expected one.
        uint32_t v = 0;
        if (vetu_message_queue_get(queue, &v, VetuWaitForever) != VetuStatusOk || v != i) return -1;
        sum += v;
    }
    g_receiver_space = vetu_thread_get_stack_space(vetu_thread_get_current_id());
    return (int32_t)sum;
}

int32_t reaper(void *context)
{
    vetu_background();
    return 0;
}

int32_t exercise(void *context)
{
    VETU_LOG_I("Qemu", "core runtime on the Cortex-M4, tick %lu", (unsigned long)vetu_get_tick());
    // Taken before the queue and both threads are allocated and compared after all three are
    // freed, so a block left behind shows as a difference.
    size_t free_before = xPortGetFreeHeapSize();

    // Four slots for 100 items: the sender cannot finish unless the receiver drains the queue
    // meanwhile.
    VetuMessageQueue *queue = vetu_message_queue_alloc(4, sizeof(uint32_t));
    VetuThread *rx = vetu_thread_alloc_ex("Receiver", 1024, receiver, queue);
    VetuThread *tx = vetu_thread_alloc_ex("Sender", 1024, sender, queue);
    vetu_thread_set_priority(rx, VetuThreadPriorityHigh);
    vetu_thread_start(rx);
    vetu_thread_start(tx);
    check(vetu_thread_join(tx), "the sender is joined");
    check(vetu_thread_join(rx), "the receiver is joined");
    check(g_receiver_space > 0 && g_receiver_space < 1024, "the receiver's stack mark lies within its stack");
    // Both threads have ended by now; the queue goes last because each holds it as its context.
    vetu_thread_free(rx);
    vetu_thread_free(tx);
    vetu_message_queue_free(queue);

    uint32_t before = vetu_get_tick();
    vetu_delay_ms(25);
    uint32_t slept = vetu_get_tick() - before;
    // One tick more than asked: the first tick is already partly over, so 26 ticks of 1 ms last at
    // least 25 ms.
    check(slept == 26, "vetu_delay_ms(25) sleeps 26 ticks");

    check(xPortGetFreeHeapSize() == free_before, "every allocation is given back");
    VETU_LOG_I("Qemu", "exercise done, %d failures, own stack space %lu", g_failures,
               (unsigned long)vetu_thread_get_stack_space(vetu_thread_get_current_id()));
    if (g_failures == 0) qemu_say("core exercise: PASS\n");
    qemu_leave(g_failures == 0);
}

} // namespace

extern "C" int main(void)
{
    SystemCoreClock = 25000000u;
    vetu_init();
    VetuLogHandler sink = {log_sink, nullptr};
    vetu_log_add_handler(sink);
    vetu_log_set_level(VetuLogLevelDebug);
    VetuThread *main_thread = vetu_thread_alloc_ex("Exercise", 2048, exercise, nullptr);
    vetu_thread_start(main_thread);
    VetuThread *reaper_thread = vetu_thread_alloc_ex("Reaper", 1024, reaper, nullptr);
    vetu_thread_start(reaper_thread);
    // The counter runs from LOAD down to zero, so a period is LOAD + 1 cycles: 25000000 / 1000 - 1
    // = 24999 gives 1 ms.
    SysTick->LOAD = SystemCoreClock / 1000 - 1;
    // Any write clears the counter, so the first period starts from LOAD once CTRL enables it.
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    // The run normally ends inside exercise(), through qemu_leave(); coming back here counts as a
    // failure.
    vetu_run();
    qemu_say("FAIL: the scheduler returned\n");
    qemu_leave(false);
}
