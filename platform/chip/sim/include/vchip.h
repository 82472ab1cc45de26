#pragma once
/*
 * The virtual chip as the simulator and tests drive it: virtual time, the
 * model event queue, the bus that register cells reach, the exception
 * engine of the core, the execution contexts that kernel tasks run on, and
 * run control. Host code only; the firmware sees the chip through register
 * cells and CMSIS intrinsics.
 *
 * One core, one clock: time is the core's cycle count. Firmware runs in zero
 * time between instrumented points (register accesses, intrinsics, kernel
 * entries), each of which costs a few cycles, runs model events that have
 * come due and takes interrupts that have become deliverable. Exactly one
 * context holds the core at any moment; the others are host threads parked
 * until the core is handed to them, so a run is deterministic.
 */
#include <cstdint>
#include <functional>

#include "vchip_port.h"

namespace vchip {

/* ---- time ---- */
uint64_t cycles();
uint32_t core_clock_hz();
/* Changes the core clock from now on; elapsed time keeps its value. */
void set_core_clock_hz(uint32_t hz);
uint64_t time_ns();
uint64_t ns_to_cycles(uint64_t ns);
uint64_t ms_to_cycles(uint64_t ms);

/* ---- owners of events and listeners ----
 * Host code that lives beside the chip (an adapter, a test's helper) gives
 * its events and listeners an owner. Dropping the owner, or destroying it,
 * cancels every event and silences every listener it owns, and runs its
 * drop actions, in the world it belongs to. A power-on ends every owner of
 * the world before: its events and listeners are gone with that world, and
 * its drop actions never run, since what they would undo is gone too. A
 * handle of an earlier world is inert: nothing scheduled or registered
 * through it happens, and dropping it touches nothing of the present world.
 * The models' own events and listeners have no owner (kNoOwner): they end
 * with their world. */
using OwnerId = uint64_t;
constexpr OwnerId kNoOwner = 0;

class Owner {
public:
    /* Belongs to the world powered on now. */
    Owner();
    ~Owner() { drop(); }
    Owner(const Owner &) = delete;
    Owner &operator=(const Owner &) = delete;

    OwnerId id() const { return id_; }
    /* Neither dropped nor of an earlier world. */
    bool live() const;
    /* Runs `fn` at the drop, if that comes while this world is on. */
    void at_drop(std::function<void()> fn);
    /* Cancels the owner's events, silences its listeners, then runs its drop
     * actions in the order given. Once done, or for a stale owner, nothing. */
    void drop();

private:
    OwnerId id_;
};

/* ---- model events, ordered by time, ties in scheduling order ----
 * Event ids are never reused within a process: cancelling an event that
 * has run, or one of an earlier world, does nothing. An event of an owner
 * that is no longer live is not scheduled (the id is 0). */
using EventId = uint64_t;
EventId schedule_at(uint64_t at_cycle, std::function<void()> fn, OwnerId owner = kNoOwner);
EventId schedule_in(uint64_t after_cycles, std::function<void()> fn, OwnerId owner = kNoOwner);
bool cancel(EventId id);

/* ---- bus ---- */
class Model {
public:
    virtual ~Model() = default;
    virtual uint32_t read(uint32_t offset, unsigned size) = 0;
    virtual void write(uint32_t offset, uint32_t value, unsigned size) = 0;
};
/* Maps [base, base + size) to a model; the model outlives the mapping. */
void bus_map(uint32_t base, uint32_t size, Model *model);

/* ---- exceptions: numbers as in IPSR (16 + n for external line n) ---- */
constexpr int kExcNmi = 2;
constexpr int kExcHardFault = 3;
constexpr int kExcMemManage = 4;
constexpr int kExcBusFault = 5;
constexpr int kExcUsageFault = 6;
constexpr int kExcSvc = 11;
constexpr int kExcDebugMon = 12;
constexpr int kExcPendSv = 14;
constexpr int kExcSysTick = 15;
constexpr int kExcIrq0 = 16;
int exception_count();
void set_pending(int exc);
void clear_pending(int exc);
bool is_pending(int exc);
bool is_active(int exc);
/* Raises external line n as a device would. */
inline void irq_raise(int n) { set_pending(kExcIrq0 + n); }
uint64_t exceptions_taken();

/* ---- core debug and fault state set by tests ---- */
void set_debugger_attached(bool attached);
struct FaultState {
    uint32_t cfsr, hfsr, mmfar, bfar;
};
void set_fault_state(const FaultState &f);

/* ---- run control ---- */
enum class Stop {
    Deadline,  /* the virtual deadline was reached */
    Condition, /* the stop condition held at an instrumented point */
    Idle,      /* nothing is scheduled that could ever wake the core */
    Halted,    /* the core waits for interrupts with interrupts masked for good */
    Reset,     /* the firmware requested a system reset */
    Returned,  /* the entry function returned */
};
const char *stop_name(Stop s);

struct PowerOnConfig {
    uint32_t core_clock_hz = 180000000;
    /* Host stack of each context; firmware stacks stay on the core heap. */
    uint32_t host_stack_bytes = 512 * 1024;
};
/* Starts a new world: fresh core state, no contexts, no events, no owners;
 * contexts of the previous world are retired. Then the models are powered
 * on in one fixed order (vchip_models.cc), and last the kernel port's
 * state starts over (vchip_port_power_on, vchip_port.h). */
void power_on(const PowerOnConfig &cfg = PowerOnConfig());
/* Creates the context that runs `entry` in thread mode (the reset handler);
 * it starts on the first run. */
void boot(void (*entry)(void));
/* Runs until the absolute cycle `deadline`, or until `cond` holds at an
 * instrumented point, or a terminal stop. May be called again to go on. */
Stop run_until(uint64_t deadline, std::function<bool()> cond = {});
Stop run_for_ms(uint64_t ms, std::function<bool()> cond = {});
bool is_terminated();
Stop last_stop();

/* Statistics for benchmarks. */
uint64_t context_switches();
uint64_t instrumented_points();

} // namespace vchip
