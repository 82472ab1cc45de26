/* Queues on the virtual core: order, copies, blocking, time-outs, waiter
 * order, interrupt-side forms and misuse. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel_test_support.h"
#include "si91x_device.h"

using namespace ktest;

namespace {

/* An item whose size is not a word, so a copy of the wrong size shows. */
struct Item {
    uint32_t seq;
    // seq takes 4 bytes and tag 6, which alignment rounds up to 12. A copy that stops after the
    // first word leaves 0xEE bytes in tag, and the printed line then differs.
    char tag[6];
};

// One block and one storage area serve make_int_queue and play, so just one of their queues can be
// in use at a time. The storage holds 16 items of 12 bytes, 192 bytes, which is room for 16 script
// items or 48 plain integers.
StaticQueue_t g_block;
uint8_t g_storage[16 * sizeof(Item)];

QueueHandle_t make_int_queue(UBaseType_t length)
{
    return xQueueCreateStatic(length, sizeof(uint32_t), g_storage, &g_block);
}

/* ---- a queue driven by a script ---- */

enum class Op { Back, Front, Overwrite, Receive, Peek };

// One call and the state it must leave. When a receive or peek is expected to fail, value has no
// effect on the result, because line_of then prints no item.
struct Step {
    Op op;
    uint32_t value; /* sent, or expected when received */
    BaseType_t result;
    UBaseType_t waiting; /* messages waiting after the step */
};

struct Script {
    const char *name;
    UBaseType_t length;
    std::vector<Step> steps;
};

// play and expected both format through this function, so a difference between two lines is one of
// behaviour and not of layout. An item is printed for a successful read alone: a peek at item 0 in
// a full ring of three gives "r=1 got=0/v0 waiting=3 spaces=0".
std::string line_of(BaseType_t r, bool got, uint32_t seq, const char *tag, UBaseType_t waiting, UBaseType_t spaces)
{
    char line[96];
    if (got)
        snprintf(line, sizeof line, "r=%ld got=%u/%s waiting=%lu spaces=%lu", (long)r, (unsigned)seq, tag,
                 (unsigned long)waiting, (unsigned long)spaces);
    else
        snprintf(line, sizeof line, "r=%ld waiting=%lu spaces=%lu", (long)r, (unsigned long)waiting,
                 (unsigned long)spaces);
    return line;
}

/* Runs the script: one line per step. */
std::vector<std::string> play(const Script &s)
{
    QueueHandle_t q = xQueueCreateStatic(s.length, sizeof(Item), g_storage, &g_block);
    std::vector<std::string> out;
    for (const Step &st : s.steps) {
        Item it;
        memset(&it, 0, sizeof it);
        it.seq = st.value;
        snprintf(it.tag, sizeof it.tag, "v%u", (unsigned)st.value);
        BaseType_t r = pdFAIL;
        bool reads = st.op == Op::Receive || st.op == Op::Peek;
        // For reads the prepared item is wiped again. It already holds the expected value, so a
        // call that reported success without copying would otherwise pass.
        if (reads) memset(&it, 0xEE, sizeof it);
        switch (st.op) {
        // The operations use a wait of 0 because the script is also played before the scheduler
        // starts, where a call that may block is a kernel assertion.
        case Op::Back: r = xQueueSendToBack(q, &it, 0); break;
        case Op::Front: r = xQueueSendToFront(q, &it, 0); break;
        case Op::Overwrite: r = xQueueGenericSend(q, &it, 0, queueOVERWRITE); break;
        case Op::Receive: r = xQueueReceive(q, &it, 0); break;
        case Op::Peek: r = xQueuePeek(q, &it, 0); break;
        }
        // After a read, tag comes from the queue; a terminator in the last byte keeps %s inside
        // the array even when the copy was cut short.
        it.tag[sizeof it.tag - 1] = '\0';
        out.push_back(
            line_of(r, reads && r == pdPASS, it.seq, it.tag, uxQueueMessagesWaiting(q), uxQueueSpacesAvailable(q)));
        /* The sender's copy is gone after the call; the queue holds its own. */
        memset(&it, 0xEE, sizeof it);
    }
    vQueueDelete(q);
    return out;
}

std::vector<std::string> expected(const Script &s)
{
    // Builds the wanted lines from the table without touching a queue. Free spaces follow from the
    // length: in the queue of three, a step that leaves 1 waiting must leave 2 free.
    std::vector<std::string> out;
    for (const Step &st : s.steps) {
        bool reads = st.op == Op::Receive || st.op == Op::Peek;
        char tag[8];
        snprintf(tag, sizeof tag, "v%u", (unsigned)st.value);
        out.push_back(
            line_of(st.result, reads && st.result == pdPASS, st.value, tag, st.waiting, s.length - st.waiting));
    }
    return out;
}

const std::vector<Script> &scripts()
{
    // In the first script the items stand as 0, 1, 2 once Front has put 0 ahead of 1 and 2. After
    // two receives 3 and 4 join, giving 2, 3, 4; with 2 taken out, Front 5 gives 5, 3, 4. The
    // refused 9s must change nothing. The second script shows that an overwrite succeeds on a full
    // queue and leaves the count at 1, where a normal send is refused.
    static const std::vector<Script> s = {
        {"ring of three wraps and keeps order",
         3,
         {
             {Op::Receive, 0, errQUEUE_EMPTY, 0},
             {Op::Back, 1, pdPASS, 1},
             {Op::Back, 2, pdPASS, 2},
             {Op::Front, 0, pdPASS, 3},
             {Op::Back, 9, errQUEUE_FULL, 3},
             {Op::Front, 9, errQUEUE_FULL, 3},
             {Op::Peek, 0, pdPASS, 3},
             {Op::Receive, 0, pdPASS, 2},
             {Op::Receive, 1, pdPASS, 1},
             {Op::Back, 3, pdPASS, 2},
             {Op::Back, 4, pdPASS, 3}, /* written over the start of the ring */
             {Op::Receive, 2, pdPASS, 2},
             {Op::Front, 5, pdPASS, 3},
             {Op::Receive, 5, pdPASS, 2},
             {Op::Receive, 3, pdPASS, 1},
             {Op::Receive, 4, pdPASS, 0},
             {Op::Peek, 0, errQUEUE_EMPTY, 0},
         }},
        {"one-item queue with overwrite",
         1,
         {
             {Op::Overwrite, 7, pdPASS, 1},
             {Op::Back, 8, errQUEUE_FULL, 1},
             {Op::Overwrite, 9, pdPASS, 1}, /* replaces 7 */
             {Op::Peek, 9, pdPASS, 1},
             {Op::Receive, 9, pdPASS, 0},
             {Op::Receive, 0, errQUEUE_EMPTY, 0},
         }},
    };
    return s;
}

} // namespace

TEST(Queue, ScriptsGiveTheSameResultsBeforeAndAfterTheStart)
{
    expect_same_before_and_after_start({scripts().size(), [](size_t i) { return scripts()[i].name; },
                                        [](size_t i) { return play(scripts()[i]); },
                                        [](size_t i) { return expected(scripts()[i]); }},
                                       "step");
}

TEST(Queue, CreationRecordsShapeAndType)
{
    // A semaphore here is a queue with item size 0 whose message count is its count. So a counting
    // semaphore made with limit 4 and count 3 reports 3 waiting and 1 space, a binary one starts
    // empty, and a mutex starts with 1, meaning free to take.
    static StaticQueue_t blocks[4];
    static uint8_t storage[5 * 12];
    struct Row {
        QueueHandle_t q;
        UBaseType_t length, item_size, waiting;
        uint8_t type;
    };
    static std::vector<Row> rows;
    rows.clear();
    boot([] {
        rows.push_back({xQueueCreateStatic(5, 12, storage, &blocks[0]), 5, 12, 0, queueQUEUE_TYPE_BASE});
        rows.push_back({xSemaphoreCreateBinaryStatic(&blocks[1]), 1, 0, 0, queueQUEUE_TYPE_BINARY_SEMAPHORE});
        rows.push_back({xSemaphoreCreateCountingStatic(4, 3, &blocks[2]), 4, 0, 3, queueQUEUE_TYPE_COUNTING_SEMAPHORE});
        rows.push_back({xSemaphoreCreateMutexStatic(&blocks[3]), 1, 0, 1, queueQUEUE_TYPE_MUTEX});
    });
    run_ms(1);
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(i);
        const Row &r = rows[i];
        EXPECT_EQ((void *)r.q, (void *)&blocks[i]); /* the handle is the block */
        EXPECT_EQ(uxQueueGetQueueLength(r.q), r.length);
        EXPECT_EQ(uxQueueGetQueueItemSize(r.q), r.item_size);
        EXPECT_EQ(uxQueueMessagesWaiting(r.q), r.waiting);
        EXPECT_EQ(uxQueueSpacesAvailable(r.q), r.length - r.waiting);
        EXPECT_EQ(ucQueueGetQueueType(r.q), r.type);
        EXPECT_EQ(xQueueGetMutexHolder(r.q), nullptr);
    }
}

TEST(Queue, BlockedReceiverRunsAsSoonAsAnotherTaskSends)
{
    static QueueHandle_t q;
    boot([] {
        q = make_int_queue(2);
        // The consumer blocks at tick 0, and blocks again after each item before the producer's
        // xQueueSend returns. That is why both items arrive at tick 3, each ahead of its "sent"
        // line, and why the trace holds exactly four lines.
        spawn("consumer", 5, [] {
            for (;;) {
                uint32_t v = 0;
                BaseType_t r = xQueueReceive(q, &v, portMAX_DELAY);
                note("got r=%d v=%u tick=%u", (int)r, (unsigned)v, (unsigned)xTaskGetTickCount());
            }
        });
        spawn("producer", 2, [] {
            vTaskDelay(3);
            for (uint32_t v : {11u, 12u}) {
                xQueueSend(q, &v, 0);
                note("sent %u", (unsigned)v);
            }
            park();
        });
    });
    run_ms(10);
    ASSERT_EQ(trace().size(), 4u) << trace_text();
    /* The consumer is more urgent: each send hands it the core at once. */
    EXPECT_NE(trace()[0].find("got r=1 v=11 tick=3"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[1].find("sent 11"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[2].find("got r=1 v=12 tick=3"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[3].find("sent 12"), std::string::npos) << trace_text();
}

/* ---- time-outs ---- */

struct TimeoutRow {
    const char *name;
    std::function<QueueHandle_t()> make; /* an object the call cannot use now */
    std::function<BaseType_t(QueueHandle_t, TickType_t)> call;
    TickType_t ticks;
    TickType_t waited;
};

TEST(Queue, WaitsEndOnTheExactTickOrAtOnce)
{
    static StaticQueue_t sem_block;
    auto full_queue = [] {
        QueueHandle_t q = make_int_queue(2);
        uint32_t v = 1;
        xQueueSend(q, &v, 0);
        xQueueSend(q, &v, 0);
        return q;
    };
    auto empty_queue = [] { return make_int_queue(2); };
    auto receive = [](QueueHandle_t q, TickType_t t) {
        uint32_t v;
        return xQueueReceive(q, &v, t);
    };
    auto peek = [](QueueHandle_t q, TickType_t t) {
        uint32_t v;
        return xQueuePeek(q, &v, t);
    };
    auto send = [](QueueHandle_t q, TickType_t t) {
        uint32_t v = 2;
        return xQueueSend(q, &v, t);
    };
    auto send_front = [](QueueHandle_t q, TickType_t t) {
        uint32_t v = 2;
        return xQueueSendToFront(q, &v, t);
    };
    static const std::vector<TimeoutRow> rows = {
        {"receive, empty", empty_queue, receive, 5, 5},
        {"receive, one tick", empty_queue, receive, 1, 1},
        {"receive, no wait", empty_queue, receive, 0, 0},
        {"peek, empty", empty_queue, peek, 3, 3},
        {"send, full", full_queue, send, 4, 4},
        {"send to front, full", full_queue, send_front, 6, 6},
        {"send, full, no wait", full_queue, send, 0, 0},
        {"take, empty binary semaphore", [] { return xSemaphoreCreateBinaryStatic(&sem_block); },
         [](QueueHandle_t q, TickType_t t) { return xSemaphoreTake(q, t); }, 7, 7},
        /* A full semaphore waits for no take, whatever the ticks. */
        {"give with ticks, full counting semaphore", [] { return xSemaphoreCreateCountingStatic(2, 2, &sem_block); },
         [](QueueHandle_t q, TickType_t t) { return xQueueGenericSend(q, nullptr, t, queueSEND_TO_BACK); }, 9, 0},
    };
    struct Result {
        BaseType_t r;
        uint32_t start;
        uint32_t waited;
        uint64_t cycles;
    };
    static std::vector<Result> results;
    results.clear();
    boot([] {
        spawn("t", 3, [] {
            for (auto &row : rows) {
                QueueHandle_t q = row.make();
                // Waking from a delay puts the task just after a tick, which leaves nearly a whole
                // tick between reading start and the next change of the count.
                vTaskDelay(10);
                uint32_t start = tick();
                uint64_t c0 = vchip::cycles();
                BaseType_t r = row.call(q, row.ticks);
                results.push_back({r, start, tick() - start, vchip::cycles() - c0});
                vQueueDelete(q);
            }
            park();
        });
    });
    // The nine rows take 90 ticks of delay and 26 of waiting, 116 together; 500 ms is a ceiling,
    // and the condition ends the run once the last result is in.
    run_ms(500, [] { return results.size() == rows.size(); });
    ASSERT_EQ(results.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(results[i].r, pdFAIL);
        EXPECT_EQ(results[i].waited, rows[i].waited) << "called at tick " << results[i].start;
        if (rows[i].waited == 0) {
            // A tick difference of 0 would also hide a wait shorter than a tick, so calls that
            // must not wait are held to a cycle limit too.
            EXPECT_LT(results[i].cycles, 180000u / 10);
        }
    }
}

TEST(Queue, WokenReceiverThatLosesTheItemWaitsOnlyForWhatIsLeft)
{
    static QueueHandle_t q;
    boot([] {
        q = make_int_queue(1);
        spawn("A", 3, [] {
            vTaskDelay(10);
            uint32_t start = xTaskGetTickCount();
            uint32_t v = 0;
            // A asks for 10 ticks at tick 10. At tick 14 the send makes it ready, but P is more
            // urgent and takes the item back first. A then finds the queue empty with 6 ticks left
            // and must give up at tick 20; restarting the full wait would end at 24 and print
            // waited=14.
            BaseType_t r = xQueueReceive(q, &v, 10);
            note("A r=%d waited=%u", (int)r, (unsigned)(xTaskGetTickCount() - start));
            park();
        });
        spawn("P", 5, [] {
            vTaskDelay(14);
            uint32_t v = 7;
            xQueueSend(q, &v, 0); /* wakes A, which cannot run yet */
            BaseType_t r = xQueueReceive(q, &v, 0);
            note("P took back r=%d", (int)r);
            park();
        });
    });
    run_ms(50);
    EXPECT_TRUE(has("P took back r=1")) << trace_text();
    EXPECT_TRUE(has("A r=0 waited=10")) << trace_text();
}

/* ---- several waiters ---- */

/* Four tasks wait on one side of a queue, arriving one tick apart: a (2),
 * b (4), c (4), d (3). A lowest-priority task on the other side then serves
 * them one item at a time. Returns the order they were served in. */
std::string serve_waiters(bool senders)
{
    static QueueHandle_t q;
    static bool side;
    side = senders;
    struct W {
        const char *name;
        UBaseType_t prio;
    };
    static const W ws[] = {{"a", 2}, {"b", 4}, {"c", 4}, {"d", 3}};
    boot([] {
        q = make_int_queue(1);
        // Senders block on a full queue, so the single slot is filled first. The value 100 cannot
        // be confused with the waiters' own items, 0 to 3.
        if (side) {
            uint32_t v = 100;
            xQueueSend(q, &v, 0);
        }
        for (int i = 0; i < 4; i++) {
            spawn(ws[i].name, ws[i].prio, [i] {
                // Delays of 1 to 4 ticks fix the order of arrival as a, b, c, d, well before the
                // server starts at tick 10.
                vTaskDelay(1 + i);
                uint32_t v = (uint32_t)i;
                if (side) {
                    xQueueSend(q, &v, portMAX_DELAY);
                } else {
                    xQueueReceive(q, &v, portMAX_DELAY);
                    note("%s got %u", ws[i].name, (unsigned)v);
                }
                park();
            });
        }
        spawn("server", 1, [] {
            vTaskDelay(10);
            // Five rounds drain the senders' side: the 100 placed at the start and one item from
            // each waiter. Receivers need four sends, hence the limit on k. The waiters are more
            // urgent than the server, so the one just woken has refilled or emptied the slot
            // before the next round, and a wait of 0 is enough.
            for (uint32_t k = 0; k < 5; k++) {
                uint32_t v = k;
                if (side) {
                    if (xQueueReceive(q, &v, 0)) note("took %u", (unsigned)v);
                } else if (k < 4) {
                    xQueueSend(q, &v, 0);
                }
            }
            park();
        });
    });
    run_ms(20);
    std::string order;
    for (auto &l : trace()) {
        if (side) {
            unsigned v;
            // Skips the cycle stamp at the start of the line, then maps 100 to * and 0 to 3 to a
            // to d; "took 1" becomes b.
            if (sscanf(l.c_str(), "%*u took %u", &v) == 1) order += v == 100 ? '*' : "abcd"[v];
        } else {
            order += l.substr(l.find(' ') + 1, 1);
        }
    }
    return order;
}

TEST(Queue, WaitersAreServedByPriorityThenInOrderOfArrival)
{
    // b and c share priority 4 and are served in order of arrival, then d with 3, then a with 2,
    // although a came first. The leading * is the item that was in the queue before the senders
    // arrived.
    struct Row {
        const char *side;
        bool senders;
        const char *order;
    };
    for (const Row &row : {Row {"receivers", false, "bcda"}, Row {"senders", true, "*bcda"}}) {
        SCOPED_TRACE(row.side);
        EXPECT_EQ(serve_waiters(row.senders), row.order) << trace_text();
    }
}

/* ---- interrupt side ---- */

struct IsrRow {
    const char *name;
    bool isr_receives; /* else the handler sends */
    UBaseType_t waiter_prio;
};

TEST(Queue, InterruptHandlerWakesAWaitingTask)
{
    static QueueHandle_t q;
    static IsrRow row;
    const IsrRow rows[] = {
        {"send wakes a more urgent receiver", false, 6},
        {"send wakes a less urgent receiver", false, 1},
        {"receive wakes a more urgent sender", true, 6},
        {"receive wakes a less urgent sender", true, 1},
    };
    for (const IsrRow &r : rows) {
        SCOPED_TRACE(r.name);
        row = r;
        boot([] {
            q = make_int_queue(1);
            if (row.isr_receives) {
                uint32_t v = 100;
                xQueueSend(q, &v, 0);
            }
            spawn("waiter", row.waiter_prio, [] {
                uint32_t v = 55;
                BaseType_t ok =
                    row.isr_receives ? xQueueSend(q, &v, portMAX_DELAY) : xQueueReceive(q, &v, portMAX_DELAY);
                note("waiter done r=%d v=%u", (int)ok, (unsigned)v);
                park();
            });
            spawn("worker", 2, [] {
                // Gives the waiter time to block before the interrupt; a waiter of priority 1 gets
                // the core just while the worker, at 2, sleeps.
                vTaskDelay(3);
                note("worker raises");
                NVIC_SetPendingIRQ((IRQn_Type)0); /* taken at this store */
                note("worker goes on");
                park();
            });
            set_irq(0, 10, [] {
                // Must start as pdFALSE: the calls set it when they wake a task more urgent than
                // the interrupted one and do not clear it. portYIELD_FROM_ISR then asks for a
                // switch on leaving the handler.
                BaseType_t woken = pdFALSE;
                uint32_t v = 42;
                BaseType_t r =
                    row.isr_receives ? xQueueReceiveFromISR(q, &v, &woken) : xQueueSendFromISR(q, &v, &woken);
                note("isr r=%d v=%u woken=%d", (int)r, (unsigned)v, (int)woken);
                portYIELD_FROM_ISR(woken);
            });
        });
        run_ms(10);
        bool urgent = row.waiter_prio > 2;
        ASSERT_EQ(trace().size(), 4u) << trace_text();
        EXPECT_EQ(at("worker raises"), 0) << trace_text();
        if (row.isr_receives) {
            EXPECT_TRUE(has(urgent ? "isr r=1 v=100 woken=1" : "isr r=1 v=100 woken=0")) << trace_text();
            EXPECT_TRUE(has("waiter done r=1 v=55")) << trace_text();
            // The handler took the 100 and the waiter's 55 then went into the freed slot, so one
            // item is left.
            EXPECT_EQ(uxQueueMessagesWaiting(q), 1u);
        } else {
            EXPECT_TRUE(has(urgent ? "isr r=1 v=42 woken=1" : "isr r=1 v=42 woken=0")) << trace_text();
            EXPECT_TRUE(has("waiter done r=1 v=42")) << trace_text();
        }
        /* A more urgent woken task runs before the interrupted one goes on. */
        EXPECT_EQ(at("waiter done") < at("worker goes on"), urgent) << trace_text();
    }
}

TEST(Queue, InterruptSideFailsAtOnceWhenFullOrEmpty)
{
    static QueueHandle_t q;
    boot([] {
        q = make_int_queue(1);
        set_irq(0, 10, [] {
            BaseType_t woken = pdFALSE;
            uint32_t v = 0;
            // No task waits on this queue, so woken must still be 0 at the end. The first receive
            // finds it empty, 5 fits, 6 is refused, and the last receive must give 5; v is cleared
            // before it so that the value has to come from the queue.
            BaseType_t r1 = xQueueReceiveFromISR(q, &v, &woken);
            v = 5;
            BaseType_t r2 = xQueueSendFromISR(q, &v, nullptr); /* no flag wanted */
            v = 6;
            BaseType_t r3 = xQueueSendToBackFromISR(q, &v, &woken);
            UBaseType_t n = uxQueueMessagesWaitingFromISR(q);
            v = 0;
            BaseType_t r4 = xQueueReceiveFromISR(q, &v, &woken);
            note("empty=%d sent=%d full=%d waiting=%u got=%d v=%u woken=%d", (int)r1, (int)r2, (int)r3, (unsigned)n,
                 (int)r4, (unsigned)v, (int)woken);
        });
        spawn("t", 3, [] {
            vTaskDelay(2);
            NVIC_SetPendingIRQ((IRQn_Type)0);
            park();
        });
    });
    run_ms(5);
    EXPECT_TRUE(has("empty=0 sent=1 full=0 waiting=1 got=1 v=5 woken=0")) << trace_text();
}

/* ---- reset and delete ---- */

TEST(Queue, ResetDropsTheItemsAndLetsAWaitingSenderIn)
{
    static QueueHandle_t q;
    boot([] {
        q = make_int_queue(2);
        spawn("sender", 4, [] {
            for (uint32_t v : {1u, 2u, 3u}) xQueueSend(q, &v, portMAX_DELAY);
            note("sender done tick=%u", (unsigned)xTaskGetTickCount());
            park();
        });
        spawn("resetter", 2, [] {
            vTaskDelay(2);
            // The sender filled the queue with 1 and 2 and is blocked on 3. Reset empties the
            // queue and wakes it, and being more urgent it stores 3 and writes its line before
            // xQueueReset returns, so "sender done" comes first in the trace.
            BaseType_t r = xQueueReset(q);
            note("reset r=%d", (int)r);
            UBaseType_t n = uxQueueMessagesWaiting(q);
            uint32_t v = 0;
            BaseType_t got = xQueueReceive(q, &v, 0);
            note("after reset waiting=%u got=%d v=%u", (unsigned)n, (int)got, (unsigned)v);
            park();
        });
    });
    run_ms(10);
    EXPECT_LT(at("sender done tick=2"), at("reset r=1")) << trace_text();
    /* Only the waiting sender's item is left; 1 and 2 are gone. */
    EXPECT_TRUE(has("after reset waiting=1 got=1 v=3")) << trace_text();
}

TEST(Queue, DeletedBlockCanBeWipedAndReused)
{
    static StaticQueue_t block;
    static uint8_t storage[4 * 4];
    static bool ok;
    ok = false;
    boot([] {
        spawn("t", 3, [] {
            QueueHandle_t q = xQueueCreateStatic(4, 4, storage, &block);
            uint32_t v = 1;
            xQueueSend(q, &v, 0);
            vQueueDelete(q);
            // Filling the block and storage with 0xFF checks that creation sets up the block
            // without relying on old contents. The second queue has length 2 instead of 4, so a
            // leftover length would show.
            memset(&block, 0xFF, sizeof block);
            memset(storage, 0xFF, sizeof storage);
            q = xQueueCreateStatic(2, 4, storage, &block);
            v = 9;
            ok = uxQueueMessagesWaiting(q) == 0 && xQueueSend(q, &v, 0) && xQueueReceive(q, &v, 0) && v == 9 &&
                uxQueueGetQueueLength(q) == 2;
            park();
        });
    });
    run_ms(5);
    EXPECT_TRUE(ok);
}

TEST(QueueDeathTest, MisuseIsAKernelAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static StaticQueue_t block;
    static uint8_t storage[16];
    struct Row {
        const char *name;
        // Each row sets one of the two functions and leaves the other null. before runs in the
        // setup on the entry context; in_task needs a running scheduler.
        void (*in_task)(); /* runs in a task after the start */
        void (*before)();  /* runs before the start */
    };
    const Row rows[] = {
        {"null handle", nullptr,
         [] {
             uint32_t v = 0;
             xQueueSend(nullptr, &v, 0);
         }},
        {"blocking before the scheduler starts", nullptr,
         [] {
             uint32_t v = 0;
             xQueueReceive(xQueueCreateStatic(4, 4, storage, &block), &v, 1);
         }},
        {"overwrite on a queue longer than one", nullptr,
         [] {
             uint32_t v = 0;
             xQueueGenericSend(xQueueCreateStatic(2, 4, storage, &block), &v, 0, queueOVERWRITE);
         }},
        {"item storage missing", nullptr, [] { xQueueCreateStatic(2, 4, nullptr, &block); }},
        {"use after delete", nullptr,
         [] {
             QueueHandle_t q = xQueueCreateStatic(2, 4, storage, &block);
             vQueueDelete(q);
             uint32_t v = 0;
             xQueueSend(q, &v, 0);
         }},
        {"delete with a task waiting",
         [] {
             static QueueHandle_t q;
             q = xQueueCreateStatic(2, 4, storage, &block);
             // The waiter has priority 5 against 3 for the task that creates it, so it runs and
             // blocks on the empty queue inside spawn, before vQueueDelete is reached.
             spawn("waiter", 5, [] {
                 uint32_t v;
                 xQueueReceive(q, &v, portMAX_DELAY);
             });
             vQueueDelete(q);
         },
         nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The body runs in a child process, so the abort in vAssertCalled ends the child and not
        // the test run. The pattern also requires the assertion to come from queue.cc; one from
        // another kernel file, or a run that survives the 10 ms, fails the row.
        EXPECT_DEATH(
            {
                boot([&row] {
                    if (row.before) row.before();
                    if (row.in_task) {
                        spawn("t", 3, [&row] {
                            row.in_task();
                            park();
                        });
                    }
                });
                run_ms(10);
            },
            "FreeRTOS Assert at .*queue\\.cc");
    }
}
