#pragma once
/*
 * Firmware tests on the virtual chip. A test boots the image's code on a
 * fresh chip and runs it to a condition or a virtual deadline; the test body
 * itself runs outside the simulation (as its controller), so it calls
 * firmware functions only from code it hands to the simulation: the boot
 * entry, firmware threads, or `in_isr`.
 *
 * The firmware's globals belong to one boot: each test case runs in its own
 * process (CTest does that), and a second boot in one process fails.
 */
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/base.h"
#include "core/thread.h"
#include "vchip.h"

namespace fwtest {

/* Before the boot: the kernel's tick count starts `ticks` before its 32-bit
 * wrap (velmo-sim's --ticks-before-wrap); every boot function below then
 * boots with it. */
void set_ticks_before_wrap(uint32_t ticks);

/* Boots a fresh chip: `entry` runs in thread mode before the scheduler, as
 * `main` would, after the vector table was set up. */
void boot(std::function<void()> entry);

/* Boots the core runtime the way the firmware's entry does, without the
 * board steps and services: cycle counter, a 1 kHz SysTick, `vetu_init`, log
 * level Debug, the log capture sink, then a thread "Init" that runs `body`
 * and then becomes the thread reaper. Threads ended while `body` runs are
 * reaped only once it has returned, so `body` must not join them. */
void boot_core(std::function<void()> body, size_t init_stack = 4096);

/* Boots the whole firmware from its reset entry, as the chip would, on the
 * device's board (vboard.h: buttons released, the switch at its power-on
 * position). The log is what the log UART transmits. */
void boot_firmware();
/* boot_firmware with `before_reset` run on the entry context just before
 * the reset entry: where a test creates a kernel task of its own (static,
 * outside the heap) that watches the firmware from inside. */
void boot_firmware_with(std::function<void()> before_reset);

/* Boots the core runtime and the board the way the firmware's entry does,
 * without the services and start-up hooks: the board's first step,
 * `vetu_init`, log level Debug, the log capture sink, the board's steps
 * before the scheduler, then a thread "Init" that runs the board's steps on
 * "Init", then `body`, and then becomes the thread reaper. */
void boot_board(std::function<void()> body);

/* Runs `child` in a forked process (a boot of its own) and returns the
 * line it returned; empty when it failed or died. */
std::string in_child(std::string (*child)());

/* Runs for `ms` of virtual time, or until `cond` holds. */
vchip::Stop run_ms(uint64_t ms, std::function<bool()> cond = {});
/* Runs until the log contains `text`, for at most `ms`. */
bool run_until_log(const std::string &text, uint64_t ms);

/* Everything written to the log since the boot: the log UART's bytes after
 * boot_firmware, the capture sink's after boot_core (or `capture_log` called
 * from firmware code). */
const std::string &log();
void capture_log();
/* Forgets the log so far (a long-running process, such as a fuzz target,
 * keeps only what each input wrote). */
void clear_log();

/* The run ended in the crash path's halt. */
bool halted();

/* Runs `fn` in interrupt context (line 79, pre-emption level `level`), at
 * once; call it from firmware code (a thread or the entry). */
void in_isr(std::function<void()> fn, uint32_t level = 10);
/* The exception number `in_isr` runs at. */
constexpr int kTestIrqLine = 79;

/* Virtual time since power-on. */
double now_ms();

/* How boot_core_with boots the core runtime; the defaults are boot_core's. */
struct CoreBoot {
    size_t init_stack = 4096;
    /* Log level Debug; false keeps the level vetu_init sets. */
    bool debug_log = true;
    /* Runs on the entry context once the log capture sink is in place,
     * just before "Init" is created and the scheduler starts. */
    std::function<void()> before_scheduler;
};
void boot_core_with(const CoreBoot &how, std::function<void()> body);

/* boot_core_with with the board's early pin step on the entry context just
 * before `how.before_scheduler`, as the board's early group has it run
 * before the scheduler; boot_pins with boot_core's defaults. */
void boot_pins_with(const CoreBoot &how, std::function<void()> body);
void boot_pins(std::function<void()> body);

/* A way to boot a fresh chip that runs `body`: boot, boot_core (through a
 * lambda, for its stack size), boot_pins, boot_board. */
using Boot = std::function<void(std::function<void()> body)>;

/* ---- helpers the test programs share ---- */

/* Starts a firmware thread running `fn`; the thread ends when `fn` returns.
 * `appid`, when given, is set before the start. */
VetuThread *spawn(const char *name, uint8_t priority, std::function<void()> fn, size_t stack = 2048,
                  const char *appid = nullptr);

/* What the thread list says of the thread named `name` (the last one of
 * that name); `found` false when there is none. */
struct ThreadInfo {
    bool found = false;
    VetuThreadId id = nullptr;
    int priority = -1;
    uint32_t stack_size = 0;
    std::string state;
};
ThreadInfo find_thread(const char *name);

/* Waits on a thread for the next tick boundary and returns that tick, so
 * that what follows starts early in a tick and tick counts are exact. */
uint32_t align_tick();

/* Runs until `done` holds, for at most `ms`; fails the test when the core
 * halted or `done` still does not hold. */
void run_to_done(const bool &done, uint64_t ms = 5000);

/* Boots the core runtime with `body` on "Init" and runs until `body` has
 * returned, for at most `ms`; fails the test like run_to_done. */
void run_body(std::function<void()> body, uint64_t ms = 10000);
/* The same with `boot` in place of boot_core. */
void run_body(const Boot &boot, std::function<void()> body, uint64_t ms = 10000);

/* Boots the core runtime and runs `body` on a thread `name` of its own, so
 * that "Init" is free to reap the threads that end meanwhile, until `body`
 * has returned, for at most `ms`; fails the test like run_to_done. */
void run_on_thread(const char *name, std::function<void()> body, uint64_t ms, size_t stack = 2048);

/* Whether expect_crash also looks for the crash report in the log. */
enum class CrashReport { InLog, NotChecked };

/* Runs until the crash path halts the core, for at most `ms`, and checks
 * the failed check's message; with CrashReport::InLog, also that the log
 * holds a "[CRASH]" report with the message after its head. */
void expect_crash(const char *message, uint64_t ms = 2000, CrashReport report = CrashReport::InLog);

/* A broken contract for a parameterised test: `body` runs on "Init" and
 * must end in the crash path with `message`. */
struct MisuseCase {
    const char *name;
    void (*body)();
    const char *message;
};
void PrintTo(const MisuseCase &c, std::ostream *os);

/* Names each instance of a parameterised test after its case's `name`. */
struct CaseName {
    template <typename Info> std::string operator()(const Info &info) const { return info.param.name; }
};

/* Boots the core runtime with the case's body on "Init" and checks the
 * crash as expect_crash does. */
void expect_misuse_crash(const MisuseCase &c, uint64_t ms = 2000, CrashReport report = CrashReport::InLog);

/* The enumerator's name without the prefix ("Ok", "ErrorTimeout", ...), "?"
 * for any other value. */
const char *status_name(VetuStatus s);

/* Where a scripted step runs: in the thread, in an interrupt handler, or in
 * the thread with interrupts masked. */
enum class Ctx { Thread, Handler, Masked };
const char *ctx_name(Ctx c);

/* Runs `fn` in `ctx` at once; call it from a thread. */
void run_in_ctx(Ctx ctx, const std::function<void()> &fn);

/* Runs `op` in `ctx` and returns its result; `unset` when it did not run
 * (a handler that was never taken). */
template <typename R> R run_in(Ctx ctx, const std::function<R()> &op, R unset)
{
    R result = unset;
    run_in_ctx(ctx, [&] { result = op(); });
    return result;
}

/* One step of a scripted table: `op` runs in `ctx`; the status it must
 * return, how many ticks it must take, and what the table's probe must read
 * right after it (a count, an owner, ...). */
struct StatusStep {
    const char *what;
    Ctx ctx;
    std::function<VetuStatus()> op;
    VetuStatus expected;
    uint32_t ticks;
    int64_t probe;
};

struct StatusOutcome {
    VetuStatus status;
    uint32_t ticks;
    int64_t probe;
};

/* Runs each step from a tick boundary, on a thread, and appends what came
 * of it to `outcomes`. */
void run_steps(const std::vector<StatusStep> &steps, const std::function<int64_t()> &probe,
               std::vector<StatusOutcome> &outcomes);

/* Checks each outcome against its step, the step's name and context in the
 * failure message. */
void check_steps(const std::vector<StatusStep> &steps, const std::vector<StatusOutcome> &outcomes);

} // namespace fwtest
