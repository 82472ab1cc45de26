#pragma once
/*
 * A small board for kernel tests: boots the virtual chip, starts SysTick at
 * 1 kHz, forwards it to the kernel, supplies the kernel's hooks, and lets a
 * test create tasks and interrupt handlers from plain lambdas.
 */
#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "event_groups.h"
#include "queue.h"
#include "semphr.h"
#include "stream_buffer.h"
#include "task.h"
#include "timers.h"
#include "vchip.h"

namespace ktest {

/* Boots a fresh chip. `setup` runs on the entry context before the
 * scheduler starts (create tasks there); then the scheduler starts. */
void boot(std::function<void()> setup, const vchip::PowerOnConfig &cfg = vchip::PowerOnConfig());

/* Creates a task whose block and stack live until the next boot. */
TaskHandle_t spawn(const char *name, UBaseType_t priority, std::function<void()> body, uint32_t depth = 256);

/* Interrupt line `line` (0..7) runs `fn` when taken. */
void set_irq(int line, uint32_t level, std::function<void()> fn);
void raise_irq(int line);

/* Virtual time in milliseconds since power-on, and the kernel tick. */
double now_ms();
uint32_t tick();

/* A trace of (virtual time, event) lines, for order and timing checks. */
void note(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string> &trace();
std::string trace_text();

/* Trace queries: whether a line contains `needle`, and the index of the
 * first such line (-1 when none). */
bool has(const std::string &needle);
int at(const std::string &needle);

/* The end of a task body that has nothing more to do. */
void park();

/* Runs the simulation for `ms` of virtual time. */
vchip::Stop run_ms(uint64_t ms, std::function<bool()> cond = {});

/* Messages of kernel assertions seen (the hook also ends the run). */
int assertions();

/* Scripts whose results must not depend on whether the scheduler runs:
 * `count` of them, each with a name for failure messages, the lines a play
 * of it gives, and the lines it must give. */
struct Scripts {
    size_t count;
    std::function<std::string(size_t)> name;
    std::function<std::vector<std::string>(size_t)> play;
    std::function<std::vector<std::string>(size_t)> expected;
};

/* Boots, plays every script on the entry context before the scheduler
 * starts and again in a task "player" (priority 3) after it, and checks
 * both plays line by line; `unit` names a line in failure messages. */
void expect_same_before_and_after_start(const Scripts &scripts, const char *unit);

} // namespace ktest
