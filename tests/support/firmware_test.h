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
#include <string>

#include "vchip.h"

namespace fwtest {

/* Boots a fresh chip: `entry` runs in thread mode before the scheduler, as
 * `main` would, after the vector table was set up. */
void boot(std::function<void()> entry);

/* Boots the core runtime the way the firmware's entry does, without the
 * board steps and services: cycle counter, a 1 kHz SysTick, `vetu_init`, log
 * level Debug, the log capture sink, then a thread "Init" that runs `body`
 * and then becomes the thread reaper. Threads ended while `body` runs are
 * reaped only once it has returned, so `body` must not join them. */
void boot_core(std::function<void()> body, size_t init_stack = 4096);

/* Boots the whole firmware from its reset entry, as the chip would. The log
 * is what the log UART transmits. */
void boot_firmware();

/* Runs for `ms` of virtual time, or until `cond` holds. */
vchip::Stop run_ms(uint64_t ms, std::function<bool()> cond = {});
/* Runs until the log contains `text`, for at most `ms`. */
bool run_until_log(const std::string &text, uint64_t ms);

/* Everything written to the log since the boot: the log UART's bytes after
 * boot_firmware, the capture sink's after boot_core (or `capture_log` called
 * from firmware code). */
const std::string &log();
void capture_log();

/* The run ended in the crash path's halt. */
bool halted();

/* Runs `fn` in interrupt context (line 79, pre-emption level `level`), at
 * once; call it from firmware code (a thread or the entry). */
void in_isr(std::function<void()> fn, uint32_t level = 10);
/* The exception number `in_isr` runs at. */
constexpr int kTestIrqLine = 79;

/* Virtual time since power-on. */
double now_ms();

} // namespace fwtest
