#pragma once
/*
 * What the files of the virtual chip share and the host API does not show:
 * the core's state, which its four files split by section (vchip_time.cc,
 * vchip_exceptions.cc, vchip_contexts.cc, vchip_intrinsics.cc); the
 * interface between the core and the models of its own system-control
 * space (vchip_scs.cc); the DMA handshake between the UARTs and the uDMA
 * controller; the models' power-on functions, which vchip_models.cc calls
 * in their one order; whether an owner is still live, for the models'
 * listener lists; and the one error exit.
 */
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "vchip.h"
#include "vchip_port.h"

struct VchipContext {
    VchipContext() { sem_init(&sem, 0, 0); }
    ~VchipContext() { sem_destroy(&sem); }
    sem_t sem; /* posted when the core is handed to this context */
    void (*entry)(void *) = nullptr;
    void *arg = nullptr;
    char name[32] = {};
    bool started = false;
    std::atomic<bool> retired {false};
    bool is_main = false;
    void *world = nullptr;
};

namespace vchip {

constexpr int kIrqLines = 80;
constexpr uint8_t kPrioMask = 0xFC; /* six implemented priority bits */
constexpr int kExcCount = 16 + kIrqLines;

/* Every error exit of the chip: prints "vchip: " and the message to stderr
 * and aborts. */
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* ---- the core's state ---- */

/* A pending event; `id` is 0 while the slot is free. */
struct EventSlot {
    std::function<void()> fn;
    OwnerId owner = kNoOwner;
    EventId id = 0;
};

/* An entry of the event queues, ordered by time, then by id (ids count up
 * in scheduling order). An entry whose slot no longer holds its id was
 * cancelled and is skipped when it comes up. */
struct EventEntry {
    uint64_t at;
    EventId id;
    uint32_t slot;
};

/* The contexts of one powered-on chip.
 *
 * The core is handed over by posting the receiver's semaphore and waiting
 * on one's own, so exactly one of the contexts and the controller runs at
 * any time and each hand-over orders memory between them. */
struct World {
    World() { sem_init(&controller_sem, 0, 0); }
    ~World() { sem_destroy(&controller_sem); }
    sem_t controller_sem;
    std::mutex m; /* guards `contexts` against retiring threads */
    VchipContext *holder = nullptr;
    bool terminated = false;
    Stop stop = Stop::Deadline;
    std::vector<VchipContext *> contexts;
    uint32_t host_stack = 512 * 1024;
    int pin_cpu = -1;
};

/* Everything of the core that a power-on starts over. */
struct Core {
    World *world = nullptr;

    /* time (vchip_time.cc) */
    uint64_t cycles = 0;
    uint32_t hz = 180000000;
    uint64_t ns_base = 0;
    uint64_t cyc_base = 0;

    /* events and owners (vchip_time.cc) */
    std::vector<EventEntry> event_heap; /* a binary min-heap */
    /* The events scheduled for the cycle they were scheduled in, most of
     * them: in (time, id) order as they come, so they skip the heap. Read
     * from `events_now_head`. */
    std::vector<EventEntry> events_now;
    size_t events_now_head = 0;
    std::vector<EventSlot> event_slots;
    std::vector<uint32_t> free_event_slots;
    uint64_t next_event = UINT64_MAX;
    bool in_events = false;
    /* The live owners of this world, each with its drop actions. */
    std::unordered_map<OwnerId, std::vector<std::function<void()>>> owners;
    OwnerId owner_seen_live = kNoOwner; /* the last owner found live */

    /* run control (vchip_contexts.cc) */
    uint64_t stop_at = UINT64_MAX;
    uint64_t next_due = UINT64_MAX;
    std::function<bool()> stop_cond;

    /* exceptions (vchip_exceptions.cc) and the special registers
     * (vchip_intrinsics.cc) */
    bool pending[kExcCount] = {};
    uint32_t pending_bits[(kExcCount + 31) / 32] = {}; /* mirrors `pending` */
    bool enabled[kExcCount] = {};
    bool active[kExcCount] = {};
    uint8_t prio[kExcCount] = {};
    std::vector<int> active_stack;
    int pending_count = 0;
    uint32_t primask = 0;
    uint32_t faultmask = 0;
    uint8_t basepri = 0;
    uint32_t prigroup = 0;
    bool dirty = true;
    int best = -1;

    uint64_t taken = 0;
    uint64_t points_after_masked_wfi = UINT64_MAX;
    uint64_t switches = 0;
    uint64_t points = 0;
};

extern Core C;
extern thread_local VchipContext *t_self;

/* Time and events (vchip_time.cc). */
void recompute_due();
void run_due_events();
/* Runs the events that have come due and stops at the deadline. */
void due_work();

/* The exception engine (vchip_exceptions.cc). */
int exec_priority(bool ignore_primask);
/* The pending exception that would preempt at execution priority `p`. */
int best_pending(int p);
void take_interrupts();

/* Run control (vchip_contexts.cc). */
void check_cond();
void stop_here(Stop why);
[[noreturn]] void park_terminal(Stop why);

/* ---- between the core and the models of its system-control space ---- */

void core_set_enabled(int exc, bool en);
bool core_is_enabled(int exc);
void core_set_prio(int exc, uint8_t p);
uint8_t core_prio(int exc);
void core_set_prigroup(uint32_t g);
uint32_t core_prigroup();
uint32_t core_ipsr();
bool core_any_other_active(int except);
int core_vect_pending();
bool core_any_irq_pending();
[[noreturn]] void core_request_reset();

uint32_t scb_vtor();
bool debugger_attached();

/* ---- the DMA handshake, between the UART models and the uDMA model ---- */

/* Whether the UART that owns `addr` (any address inside its block) raises
 * its transmit request (the TX FIFO has room) or its receive request (the
 * RX FIFO holds a byte); false for an address no UART owns. */
bool uart_dma_request(uint32_t addr, bool rx);
/* A bus access of the DMA controller to a UART register, without the cost
 * of an instrumented point; false when no UART owns `addr`. */
bool uart_dma_read(uint32_t addr, unsigned size, uint32_t *value);
bool uart_dma_write(uint32_t addr, uint32_t value, unsigned size);
/* The uDMA model's entry for "a request may have changed"; the UARTs call
 * it after every change of their FIFOs. */
void udma_requests_changed();

/* ---- owners ---- */

/* Whether a listener registered for `owner` still listens: kNoOwner always
 * does, an owner only while live. */
bool owner_live(OwnerId owner);

/* ---- power-on ---- */

/* Every model, in the one order (vchip_models.cc). */
void power_on_models();

/* Each model's own power-on, called only from power_on_models. */
void power_on_bus();
void power_on_scs();
void power_on_clock();
void power_on_power();
void power_on_gpio();
void power_on_uarts();
void power_on_udma();
void power_on_hwrng();
void power_on_mcpwm();
void power_on_qei();
void power_on_flash();
/* The network processor (platform/wiseconnect/sim/vnwp.cc). */
void power_on_nwp();

} // namespace vchip
