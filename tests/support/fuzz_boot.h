#pragma once
/*
 * The firmware under libFuzzer. A fuzz target's inputs run on the firmware,
 * on the kernel stand-in and the virtual core, without a new boot each: the
 * firmware's globals belong to one boot per process, so the first input
 * boots the core runtime and every input after it reuses that boot.
 *
 * `run` hands one piece of work to the firmware thread "Fuzz" and runs the
 * simulation until it has returned. A crash path halt, or work that has not
 * returned within its virtual deadline, ends the process with the failed
 * check's message and the log's tail, which libFuzzer reports as a crash of
 * the input; so does `fail`, the way a target reports a broken invariant.
 */
#include <cstdint>
#include <functional>

namespace fwfuzz {

/* Runs `work` on "Fuzz" (16 KB of stack, normal priority) to its end,
 * within `ms` of virtual time. The first call boots the core runtime and
 * first runs `setup` there, once; later calls ignore `setup`. The log of
 * the work is kept until the next call only. */
void run(const std::function<void()> &work, const std::function<void()> &setup = {}, uint64_t ms = 10000);

/* The whole firmware in place of the core runtime, for a handler that needs
 * the services around it. */
struct FirmwareBoot {
    /* On the controller, before the power-on: the models' configuration. */
    std::function<void()> before;
    /* On the controller, once the firmware runs: the far ends of its links,
     * and the run until it is ready; false fails the boot. */
    std::function<bool()> after;
};

/* run on the whole firmware: the first call boots the image from its reset
 * entry as `boot` says, with "Fuzz" as a kernel task of the harness's own
 * (priority High, 16 KB of stack) beside the firmware's threads. A process
 * uses either run or run_on_firmware. */
void run_on_firmware(const std::function<void()> &work, const FirmwareBoot &boot, uint64_t ms = 10000);

/* A broken invariant: prints `what` and the log, then aborts. */
[[noreturn]] void fail(const char *what);

/* From work: fails with `what` unless `cond` holds. */
inline void require(bool cond, const char *what)
{
    if (!cond) fail(what);
}

} // namespace fwfuzz
