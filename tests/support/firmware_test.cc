/*
 * Boots firmware code on the virtual chip, once per process, and lets a test observe it. The boot
 * functions keep the test's callables in globals, power the chip on and give it an entry that
 * prepares the core and starts the scheduler or the reset code. The test then advances virtual
 * time through run_ms and its wrappers, which poll flags, the captured log or the halt state
 * between steps of the simulation. Helpers such as spawn, in_isr and run_steps work from inside
 * the firmware, and gtest checks stay outside it.
 */
#include "firmware_test.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/thread.h"
#include "core/thread_list.h"
#include "si91x_device.h"
#include "vetu.h"
#include "vetu_hal.h"
#include "vetu_hal_cpu.h"
#include "vetu_hal_resources.h"

#include "FreeRTOS.h"
#include "kernel_sim.h"
#include "task.h"
#include "vboard.h"
#include "vchip_uart.h"

extern "C" const uint32_t __Vectors[];
extern "C" void Reset_Handler(void);

namespace fwtest {
namespace {

// The 16 leading entries are the initial stack pointer and the system exceptions; interrupt lines
// follow.
constexpr int kVectors = 16 + SI91X_IRQ_COUNT;
// VTOR needs a table aligned to its size rounded up to a power of two; 512 bytes suits up to 128
// entries.
alignas(512) uint32_t g_ram_vectors[kVectors];

// Vector entries and thread functions are plain pointers without captures, so they reach the
// test's callables through these globals.
std::function<void()> g_entry;
std::function<void()> g_body;
std::function<void()> g_isr;
CoreBoot g_how;
std::string g_log;
bool g_booted;

void isr_trampoline()
{
    if (g_isr) g_isr();
}

void entry()
{
    SystemInit();
    /* Relocate the vector table to RAM so that tests can own one line. */
    for (int i = 0; i < kVectors; i++) g_ram_vectors[i] = __Vectors[i];
    g_ram_vectors[16 + kTestIrqLine] = (uint32_t)(uintptr_t)isr_trampoline;
    SCB->VTOR = (uint32_t)(uintptr_t)g_ram_vectors;
    // The new table address must take effect before the entry can raise an interrupt.
    __DSB();
    g_entry();
}

void capture(const uint8_t *data, size_t size, void *) { g_log.append((const char *)data, size); }

int32_t init_body(void *)
{
    g_body();
    vetu_background();
    return 0;
}

int32_t board_init_body(void *)
{
    vetu_hal_init();
    g_body();
    vetu_background();
    return 0;
}

} // namespace

void set_ticks_before_wrap(uint32_t ticks)
{
    if (g_booted) {
        fprintf(stderr, "fwtest: the tick count's start is set before the boot\n");
        abort();
    }
    kernel_sim_set_ticks_before_wrap(ticks);
}

void boot(std::function<void()> entry_fn)
{
    if (g_booted) {
        fprintf(stderr, "fwtest: a second boot in one process; run one test case per process\n");
        abort();
    }
    g_booted = true;
    vchip::power_on();
    g_entry = std::move(entry_fn);
    vchip::boot(entry);
}

void boot_firmware() { boot_firmware_with({}); }

// The child inherits a copy of g_booted, so it can boot only if the parent has not booted before
// the fork.
std::string in_child(std::string (*child)())
{
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string line = child();
        ssize_t n = write(fds[1], line.data(), line.size());
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(n == (ssize_t)line.size() ? 0 : 1);
    }
    // While the parent holds a write end, read never reports end of file and the loop below would
    // not finish.
    close(fds[1]);
    std::string line;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) line.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return line;
}

void boot_firmware_with(std::function<void()> before_reset)
{
    if (g_booted) {
        fprintf(stderr, "fwtest: a second boot in one process; run one test case per process\n");
        abort();
    }
    g_booted = true;
    vchip::power_on();
    /* The whole device: the chip on its board, buttons released. */
    vboard::board_attach();
    // Installed before the chip starts, so the first bytes sent are captured too.
    vchip::uart_set_tx_sink(ULP_UART_BASE, [](uint8_t b) { g_log.push_back((char)b); });
    g_entry = std::move(before_reset);
    vchip::boot([] {
        if (g_entry) g_entry();
        Reset_Handler();
    });
}

void boot_board(std::function<void()> body)
{
    g_body = std::move(body);
    boot([] {
        vetu_hal_init_super_early();
        vetu_init();
        vetu_log_set_level(VetuLogLevelDebug);
        capture_log();
        vetu_hal_init_early();
        VetuThread *init = vetu_thread_alloc_ex("Init", 4096, board_init_body, nullptr);
        vetu_thread_start(init);
        vetu_run();
        fprintf(stderr, "fwtest: the scheduler returned\n");
        abort();
    });
}

void boot_core(std::function<void()> body, size_t init_stack)
{
    CoreBoot how;
    how.init_stack = init_stack;
    boot_core_with(how, std::move(body));
}

void boot_core_with(const CoreBoot &how, std::function<void()> body)
{
    g_body = std::move(body);
    g_how = how;
    boot([] {
        vetu_hal_cortex_init_early();
        // One tick is SystemCoreClock / 1000 cycles, that is 1 ms, so tick counts read as
        // milliseconds.
        SysTick_Config(SystemCoreClock / 1000u);
        vetu_init();
        if (g_how.debug_log) vetu_log_set_level(VetuLogLevelDebug);
        capture_log();
        if (g_how.before_scheduler) g_how.before_scheduler();
        VetuThread *init = vetu_thread_alloc_ex("Init", g_how.init_stack, init_body, nullptr);
        vetu_thread_start(init);
        vetu_run();
        fprintf(stderr, "fwtest: the scheduler returned\n");
        abort();
    });
}

void boot_pins_with(const CoreBoot &how, std::function<void()> body)
{
    CoreBoot pins = how;
    // Wraps the caller's hook instead of replacing it: the pins are set up first, then the hook
    // runs if there is one.
    pins.before_scheduler = [then = how.before_scheduler] {
        vetu_hal_resources_init_early();
        if (then) then();
    };
    boot_core_with(pins, std::move(body));
}

void boot_pins(std::function<void()> body) { boot_pins_with(CoreBoot(), std::move(body)); }

void capture_log()
{
    VetuLogHandler h = {capture, nullptr};
    vetu_log_add_handler(h);
}

vchip::Stop run_ms(uint64_t ms, std::function<bool()> cond) { return vchip::run_for_ms(ms, std::move(cond)); }

bool run_until_log(const std::string &text, uint64_t ms)
{
    // The whole log is searched, so text that is already there ends the wait at once; call
    // clear_log first to wait for a new occurrence.
    run_ms(ms, [&] { return g_log.find(text) != std::string::npos; });
    return g_log.find(text) != std::string::npos;
}

const std::string &log() { return g_log; }

void clear_log() { g_log.clear(); }

bool halted() { return vchip::is_terminated() && vchip::last_stop() == vchip::Stop::Halted; }

void in_isr(std::function<void()> fn, uint32_t level)
{
    // Set before the line is enabled and made pending, since the trampoline may run within the
    // last call.
    g_isr = std::move(fn);
    NVIC_SetPriority((IRQn_Type)kTestIrqLine, level);
    NVIC_EnableIRQ((IRQn_Type)kTestIrqLine);
    NVIC_SetPendingIRQ((IRQn_Type)kTestIrqLine); /* taken at this store unless masked */
}

double now_ms() { return (double)vchip::time_ns() / 1e6; }

/* ---- helpers the test programs share ---- */

VetuThread *spawn(const char *name, uint8_t priority, std::function<void()> fn, size_t stack, const char *appid)
{
    // The thread takes a single context pointer, so the callable moves to the heap; the thread
    // owns it and deletes it after the call.
    auto *body = new std::function<void()>(std::move(fn));
    VetuThread *thread = vetu_thread_alloc_ex(
        name, stack,
        [](void *context) -> int32_t {
            auto *f = (std::function<void()> *)context;
            (*f)();
            delete f;
            return 0;
        },
        body);
    if (appid) vetu_thread_set_appid(thread, appid);
    vetu_thread_set_priority(thread, (VetuThreadPriority)priority);
    vetu_thread_start(thread);
    return thread;
}

uint32_t align_tick()
{
    vetu_delay_tick(1);
    return vetu_get_tick();
}

// `done` is taken by reference because the firmware changes it while the simulation runs; a copy
// would stay false. The assertions return only from this function, so a caller continues after a
// failure.
void run_to_done(const bool &done, uint64_t ms)
{
    /* A halt is a terminal stop: it ends the run as `done` would. */
    vchip::Stop stop = run_ms(ms, [&] { return done; });
    ASSERT_FALSE(halted()) << "halted: " << (__vetu_check_message ? __vetu_check_message : "") << "\n" << log();
    ASSERT_TRUE(done) << "stopped: " << vchip::stop_name(stop) << "\n" << log();
}

ThreadInfo find_thread(const char *name)
{
    ThreadInfo info;
    VetuThreadList *list = vetu_thread_list_alloc();
    vetu_thread_enumerate(list);
    for (size_t i = 0; i < vetu_thread_list_size(list); i++) {
        VetuThreadListItem *item = vetu_thread_list_get_at(list, i);
        // No break on a match, so with duplicate names the last one wins.
        if (std::string(item->name) == name) {
            info.found = true;
            info.id = item->thread;
            info.priority = item->priority;
            info.stack_size = item->stack_size;
            info.state = item->state;
        }
    }
    // What is kept of the state is a std::string copy, so it outlives the list.
    vetu_thread_list_free(list);
    return info;
}

void run_body(std::function<void()> body, uint64_t ms)
{
    run_body([](std::function<void()> b) { boot_core(std::move(b)); }, std::move(body), ms);
}

void run_body(const Boot &boot, std::function<void()> body, uint64_t ms)
{
    // Static, so that the firmware's references to them stay valid after this function returns,
    // even when the body did not finish in time.
    static std::function<void()> fn;
    static bool done;
    fn = std::move(body);
    done = false;
    boot([] {
        fn();
        done = true;
    });
    run_to_done(done, ms);
}

void run_on_thread(const char *name, std::function<void()> body, uint64_t ms, size_t stack)
{
    static std::function<void()> fn;
    static bool done;
    fn = std::move(body);
    done = false;
    boot_core([name, stack] {
        spawn(
            name, VetuThreadPriorityNormal,
            [] {
                fn();
                done = true;
            },
            stack);
    });
    run_to_done(done, ms);
}

void expect_crash(const char *message, uint64_t ms, CrashReport report)
{
    run_ms(ms, [] { return halted(); });
    ASSERT_TRUE(halted()) << log();
    ASSERT_NE(__vetu_check_message, nullptr) << log();
    EXPECT_STREQ(__vetu_check_message, message);
    if (report == CrashReport::NotChecked) return;
    // The message is looked for from the report's head onwards, so the same text logged earlier
    // does not count.
    size_t head = log().find("[CRASH]");
    ASSERT_NE(head, std::string::npos) << log();
    EXPECT_NE(log().find(message, head), std::string::npos) << log();
}

void PrintTo(const MisuseCase &c, std::ostream *os) { *os << c.name; }

void expect_misuse_crash(const MisuseCase &c, uint64_t ms, CrashReport report)
{
    boot_core(c.body);
    expect_crash(c.message, ms, report);
}

const char *status_name(VetuStatus s)
{
    switch (s) {
    case VetuStatusOk: return "Ok";
    case VetuStatusError: return "Error";
    case VetuStatusErrorTimeout: return "ErrorTimeout";
    case VetuStatusErrorResource: return "ErrorResource";
    case VetuStatusErrorParameter: return "ErrorParameter";
    case VetuStatusErrorNoMemory: return "ErrorNoMemory";
    case VetuStatusErrorISR: return "ErrorISR";
    default: return "?";
    }
}

const char *ctx_name(Ctx c) { return c == Ctx::Thread ? "thread" : c == Ctx::Handler ? "handler" : "masked"; }

void run_in_ctx(Ctx ctx, const std::function<void()> &fn)
{
    switch (ctx) {
    case Ctx::Thread: fn(); break;
    case Ctx::Handler: in_isr(fn); break;
    case Ctx::Masked:
        // Interrupts are enabled unconditionally afterwards, so the caller must arrive with them
        // unmasked.
        __disable_irq();
        fn();
        __enable_irq();
        break;
    }
}

void run_steps(const std::vector<StatusStep> &steps, const std::function<int64_t()> &probe,
               std::vector<StatusOutcome> &outcomes)
{
    for (const StatusStep &s : steps) {
        uint32_t start = align_tick();
        VetuStatus status = run_in(s.ctx, s.op, VetuStatusReserved);
        // Read before the probe, so the probe's own time is not counted. Unsigned subtraction
        // survives the wrap: from 0xFFFFFFFE to 3 gives 5 ticks.
        uint32_t ticks = vetu_get_tick() - start;
        outcomes.push_back({status, ticks, probe()});
    }
}

void check_steps(const std::vector<StatusStep> &steps, const std::vector<StatusOutcome> &outcomes)
{
    // Stops here when steps are missing, as the loop indexes outcomes by step.
    ASSERT_EQ(outcomes.size(), steps.size());
    for (size_t i = 0; i < steps.size(); i++) {
        const StatusStep &s = steps[i];
        SCOPED_TRACE(std::string(s.what) + " (" + ctx_name(s.ctx) + ")");
        // Comparing names rather than values makes a failure print, for example, "ErrorTimeout"
        // instead of a number.
        EXPECT_STREQ(status_name(outcomes[i].status), status_name(s.expected));
        EXPECT_EQ(outcomes[i].ticks, s.ticks);
        EXPECT_EQ(outcomes[i].probe, s.probe);
    }
}

} // namespace fwtest
