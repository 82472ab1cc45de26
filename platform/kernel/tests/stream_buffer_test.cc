/* Stream buffers: trigger level, partial reads, waiting for room, reset,
 * interrupt-side use and the ring's wrap-around. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_test_support.h"
#include "si91x_device.h"

using namespace ktest;

namespace {

/* One buffer per test, rebuilt by each boot. */
constexpr size_t kSize = 8;
StaticStreamBuffer_t g_block;
// The ring needs one byte more than its capacity, so this serves sizes up to 64.
uint8_t g_storage[64 + 1];
// Shared by the tasks, the interrupt handlers and the helpers below, which all work on the buffer
// that was made last.
StreamBufferHandle_t g_sb;

StreamBufferHandle_t make(size_t size, size_t trigger)
{
    // Control block and storage are the same static objects each time, so making a buffer replaces
    // the previous one. Any handle from before then refers to the new buffer.
    g_sb = xStreamBufferCreateStatic(size, trigger, g_storage, &g_block);
    return g_sb;
}

void fill(size_t n)
{
    std::vector<uint8_t> bytes(n, 0xEE);
    // A wait of 0 means that this never blocks, so it can be used in the boot function as well as
    // in a task. The bytes must all fit, or the assertion fails.
    ASSERT_EQ(xStreamBufferSend(g_sb, bytes.data(), n, 0), n);
}

} // namespace

// The largest size_t, far above any real level. Zero could not serve as the marker, because
// setting the level to 0 is one of the cases.
constexpr size_t kKeep = ~(size_t)0;

/* The reader must sleep through the bytes below the trigger level and be
 * switched in by the write that reaches it. */
struct TriggerCase {
    size_t create_trigger;
    size_t set_trigger;  /* kKeep: leave the created level */
    size_t expect_first; /* bytes in the first read = effective level */
};

// GoogleTest calls this to describe a failing case. The marker is shown as -1 instead of a huge
// number.
void PrintTo(const TriggerCase &c, std::ostream *os)
{
    *os << "trigger " << c.create_trigger << ", set " << (c.set_trigger == kKeep ? -1 : (long)c.set_trigger);
}

class TriggerLevel : public ::testing::TestWithParam<TriggerCase> { };

TEST_P(TriggerLevel, ReaderWakesExactlyWhenTheLevelIsReached)
{
    // A static copy of the parameter lets the boot function and the tasks read it without
    // captures.
    static TriggerCase c;
    c = GetParam();
    boot([] {
        make(kSize, c.create_trigger);
        // Changed before any task exists, so the reader blocks with the final level in force.
        if (c.set_trigger != kKeep) {
            EXPECT_EQ(xStreamBufferSetTriggerLevel(g_sb, c.set_trigger), pdPASS);
        }
        spawn("reader", 5, [] {
            uint8_t buf[kSize];
            // Asks for the whole capacity without a time limit, so the trigger level alone decides
            // when the read returns and how much it brings.
            size_t n = xStreamBufferReceive(g_sb, buf, sizeof buf, portMAX_DELAY);
            note("reader got %u at tick %u first=%u last=%u", (unsigned)n, (unsigned)xTaskGetTickCount(),
                 (unsigned)buf[0], (unsigned)buf[n - 1]);
            park();
        });
        spawn("writer", 3, [] {
            // Byte i is sent at tick i. The reader of a buffer with level 4 must therefore return
            // at tick 4 with 4 bytes, the first being 1 and the last 4.
            for (uint8_t i = 1; i <= kSize; i++) {
                vTaskDelay(1);
                xStreamBufferSend(g_sb, &i, 1, 0);
                note("sent %u", (unsigned)i);
            }
            park();
        });
    });
    run_ms(20);
    // One number gives the count, the tick and the last byte, because the writer sends one byte
    // per tick and numbers them from 1.
    unsigned n = (unsigned)c.expect_first;
    std::string got =
        "reader got " + std::to_string(n) + " at tick " + std::to_string(n) + " first=1 last=" + std::to_string(n);
    ASSERT_TRUE(has(got)) << trace_text();
    /* More urgent than the writer: it runs before the writer notes the send
     * that woke it, and not before the previous one. */
    EXPECT_EQ(at("reader got"), at("sent " + std::to_string(n)) - 1) << trace_text();
}

INSTANTIATE_TEST_SUITE_P(StreamBuffer, TriggerLevel,
                         ::testing::Values(TriggerCase {0, kKeep, 1}, /* zero counts as one */
                                           TriggerCase {1, kKeep, 1}, TriggerCase {4, kKeep, 4},
                                           TriggerCase {kSize, kKeep, kSize}, /* the whole capacity */
                                           TriggerCase {1, 3, 3},             /* changed after create */
                                           TriggerCase {4, 0, 1}));

TEST(StreamBuffer, SetTriggerLevelRefusesALevelAboveTheSize)
{
    static BaseType_t above, at_size;
    boot([] {
        make(kSize, 2);
        // The two calls sit on either side of the limit: 9 is refused for a capacity of 8, and 8
        // itself is accepted.
        above = xStreamBufferSetTriggerLevel(g_sb, kSize + 1);
        at_size = xStreamBufferSetTriggerLevel(g_sb, kSize);
    });
    run_ms(1);
    EXPECT_EQ(above, pdFAIL);
    EXPECT_EQ(at_size, pdPASS);
}

TEST(StreamBuffer, ReceiveTakesWhatIsStoredAndATimeOutHandsOverBytesBelowTheTrigger)
{
    boot([] {
        // Level 6 is above all the amounts sent below, so no write in this test wakes the reader;
        // it returns by time-out or because bytes are already stored.
        make(kSize, 6);
        spawn("reader", 5, [] {
            uint8_t buf[kSize] = {};
            /* Empty, no time: nothing, at once. */
            note("empty0 n=%u", (unsigned)xStreamBufferReceive(g_sb, buf, sizeof buf, 0));
            /* Empty until the time-out: nothing, on the exact tick. */
            TickType_t t0 = xTaskGetTickCount();
            size_t n = xStreamBufferReceive(g_sb, buf, sizeof buf, 4);
            note("empty n=%u waited=%u", (unsigned)n, (unsigned)(xTaskGetTickCount() - t0));
            /* Three bytes come in at tick 6, below the trigger: the reader
             * stays blocked and takes them at its time-out. */
            t0 = xTaskGetTickCount();
            // The wait runs from tick 4 to tick 14. The three bytes of tick 6 do not cut it short,
            // but they are handed over at its end.
            n = xStreamBufferReceive(g_sb, buf, sizeof buf, 10);
            note("timeout n=%u waited=%u bytes=%u%u%u", (unsigned)n, (unsigned)(xTaskGetTickCount() - t0),
                 (unsigned)buf[0], (unsigned)buf[1], (unsigned)buf[2]);
            /* Stored bytes come back at once, at most `len` of them. */
            vTaskDelay(10); /* the writer adds 4 more meanwhile */
            t0 = xTaskGetTickCount();
            // At tick 24 the 4 bytes sent at tick 16 are stored. That is below the trigger, yet
            // the call returns at once: the level matters only to a reader that found the buffer
            // empty. It takes 4, 5 and 6 and leaves 7.
            n = xStreamBufferReceive(g_sb, buf, 3, 50);
            note("partial n=%u waited=%u left=%u", (unsigned)n, (unsigned)(xTaskGetTickCount() - t0),
                 (unsigned)xStreamBufferBytesAvailable(g_sb));
            n = xStreamBufferReceive(g_sb, buf, sizeof buf, 50);
            // The start time is still that of the partial read, so waited=0 covers both calls.
            note("rest n=%u waited=%u last=%u", (unsigned)n, (unsigned)(xTaskGetTickCount() - t0), (unsigned)buf[0]);
            park();
        });
        spawn("writer", 3, [] {
            vTaskDelay(6);
            const uint8_t a[] = {1, 2, 3};
            xStreamBufferSend(g_sb, a, sizeof a, 0);
            vTaskDelay(10);
            const uint8_t b[] = {4, 5, 6, 7};
            xStreamBufferSend(g_sb, b, sizeof b, 0);
            park();
        });
    });
    run_ms(50);
    EXPECT_TRUE(has("empty0 n=0")) << trace_text();
    EXPECT_TRUE(has("empty n=0 waited=4")) << trace_text();
    EXPECT_TRUE(has("timeout n=3 waited=10 bytes=123")) << trace_text();
    EXPECT_TRUE(has("partial n=3 waited=0 left=1")) << trace_text();
    EXPECT_TRUE(has("rest n=1 waited=0 last=7")) << trace_text();
}

/* A sender that finds too little room waits for room for all it has, and
 * writes what fits when the wait ends. */
struct SendCase {
    const char *name;
    // Bytes already stored when the sender starts; the room is kSize less this.
    size_t prefill;
    size_t len;
    TickType_t ticks;
    std::vector<TickType_t> reads; /* ticks after the send at which one byte is read */
    // Bytes written by the one send call, which can be fewer than len.
    size_t expect_sent;
    TickType_t expect_waited;
};

void PrintTo(const SendCase &c, std::ostream *os) { *os << c.name; }

class SendWait : public ::testing::TestWithParam<SendCase> { };

TEST_P(SendWait, WaitsForRoomForTheWholeLengthThenWritesWhatFits)
{
    static SendCase c;
    c = GetParam();
    boot([] {
        make(kSize, 1);
        fill(c.prefill);
        // The sender is more urgent than the reader, so it runs as soon as a read makes enough
        // room, still within the same tick.
        spawn("sender", 6, [] {
            // The send starts at tick 5, and the reader uses the same 5 as the base for its ticks.
            vTaskDelay(5);
            uint8_t data[32];
            for (size_t i = 0; i < sizeof data; i++) data[i] = (uint8_t)(i + 1);
            TickType_t t0 = xTaskGetTickCount();
            size_t n = xStreamBufferSend(g_sb, data, c.len, c.ticks);
            note("sent=%u waited=%u stored=%u", (unsigned)n, (unsigned)(xTaskGetTickCount() - t0),
                 (unsigned)xStreamBufferBytesAvailable(g_sb));
            park();
        });
        spawn("reader", 3, [] {
            TickType_t base = 5;
            for (TickType_t r : c.reads) {
                // Turns a tick counted from the send into a delay from now. For reads at 3 and 7,
                // the first delay is 5 + 3 - 0 = 8 and the second 5 + 7 - 8 = 4.
                vTaskDelay(base + r - xTaskGetTickCount());
                uint8_t b;
                xStreamBufferReceive(g_sb, &b, 1, 0);
            }
            park();
        });
    });
    run_ms(60);
    /* Whatever the case, the buffer is full once the sender has written
     * what fits. */
    char want[80];
    snprintf(want, sizeof want, "sent=%u waited=%u stored=%u", (unsigned)c.expect_sent, (unsigned)c.expect_waited,
             (unsigned)kSize);
    EXPECT_TRUE(has(want)) << c.name << "\n" << trace_text();
}

// In "room after two reads" 6 of 8 bytes are stored and 4 are to be sent. The read at 3 makes the
// room 3, the read at 7 makes it 4, and all 4 go in after 7 ticks. In "a read too late" the wait
// ends at 20 with room for 3, so 3 are written. With a length of 12, 4 stored and two reads, the
// room at the time-out is 4 + 2 = 6.
INSTANTIATE_TEST_SUITE_P(StreamBuffer, SendWait,
                         ::testing::Values(SendCase {"fits", 4, 4, 20, {}, 4, 0},
                                           SendCase {"no room until the time-out", 6, 4, 20, {}, 2, 20},
                                           SendCase {"no time", 6, 4, 0, {}, 2, 0},
                                           /* Each read wakes the sender; the first leaves too little
                       * room, so it waits on until the second. */
                                           SendCase {"room after two reads", 6, 4, 20, {3, 7}, 4, 7},
                                           SendCase {"a read too late", 6, 4, 20, {3, 25}, 3, 20},
                                           /* Longer than the capacity: the full time-out, always. */
                                           SendCase {"longer than the capacity", 0, 12, 20, {}, kSize, 20},
                                           SendCase {
                                               "longer than the capacity, reads meanwhile", 4, 12, 20, {2, 4}, 6, 20}),
                         [](const ::testing::TestParamInfo<SendCase> &i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "no time" becomes "no_time".
                             std::string s = i.param.name;
                             for (auto &ch : s)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return s;
                         });

TEST(StreamBuffer, ResetIsRefusedWhileATaskIsBlocked)
{
    boot([] {
        make(kSize, 1);
        // One task plays both parts: it is the blocked reader up to tick 10 and the blocked writer
        // from 10 to 20. The control task tries a reset in the middle of each wait, at ticks 5 and
        // 15.
        spawn("reader", 5, [] {
            uint8_t b[kSize];
            xStreamBufferReceive(g_sb, b, sizeof b, 10); /* blocks 0..10 */
            note("reader back");
            // The buffer is still empty after the time-out, so all 8 bytes fit and the next send
            // has to block.
            fill(kSize);
            uint8_t more = 1;
            xStreamBufferSend(g_sb, &more, 1, 10); /* full: blocks 10..20 */
            note("writer back");
            park();
        });
        spawn("ctl", 3, [] {
            vTaskDelay(5);
            note("reset while reading=%d", (int)xStreamBufferReset(g_sb));
            vTaskDelay(10);
            // A refused reset must leave the 8 stored bytes alone.
            note("reset while writing=%d stored=%u", (int)xStreamBufferReset(g_sb),
                 (unsigned)xStreamBufferBytesAvailable(g_sb));
            vTaskDelay(10);
            // Done in a statement of its own: the order in which call arguments are evaluated is
            // not fixed, and the counts below must be read after the reset. At tick 25 nobody is
            // blocked, so it succeeds and drops the 8 bytes.
            BaseType_t r = xStreamBufferReset(g_sb);
            note("reset idle=%d stored=%u space=%u empty=%d full=%d", (int)r,
                 (unsigned)xStreamBufferBytesAvailable(g_sb), (unsigned)xStreamBufferSpacesAvailable(g_sb),
                 (int)xStreamBufferIsEmpty(g_sb), (int)xStreamBufferIsFull(g_sb));
            park();
        });
    });
    run_ms(40);
    EXPECT_TRUE(has("reset while reading=0")) << trace_text();
    EXPECT_TRUE(has("reset while writing=0 stored=8")) << trace_text();
    EXPECT_TRUE(has("reset idle=1 stored=0 space=8 empty=1 full=0")) << trace_text();
    EXPECT_LT(at("reset while reading"), at("reader back"));
    EXPECT_LT(at("reset while writing"), at("writer back"));
}

TEST(StreamBuffer, InterruptSendWakesTheReaderBeforeTheInterruptedTaskGoesOn)
{
    boot([] {
        // Level 3 lies between one interrupt's two bytes and the four bytes of two interrupts, so
        // only the second may wake the reader.
        make(kSize, 3);
        spawn("reader", 6, [] {
            uint8_t buf[kSize];
            size_t n = xStreamBufferReceive(g_sb, buf, sizeof buf, portMAX_DELAY);
            note("reader got %u", (unsigned)n);
            park();
        });
        spawn("worker", 2, [] {
            vTaskDelay(3);
            note("worker raises");
            NVIC_SetPendingIRQ((IRQn_Type)0); /* two bytes: below the trigger */
            note("worker between");
            NVIC_SetPendingIRQ((IRQn_Type)0); /* four bytes: reaches it */
            note("worker goes on");
            park();
        });
        set_irq(0, 10, [] {
            const uint8_t two[] = {1, 2};
            BaseType_t woken = pdFALSE;
            size_t n = xStreamBufferSendFromISR(g_sb, two, sizeof two, &woken);
            note("isr sent=%u woken=%d", (unsigned)n, (int)woken);
            // With woken still pdFALSE this asks for no switch, so the worker goes on after the
            // first interrupt.
            portYIELD_FROM_ISR(woken);
        });
    });
    run_ms(10);
    std::vector<std::string> want = {"worker raises",      "isr sent=2 woken=0", "worker between",
                                     "isr sent=2 woken=1", "reader got 4",       "worker goes on"};
    // Checked before the loop, which indexes the trace by the expected lines.
    ASSERT_EQ(trace().size(), want.size()) << trace_text();
    for (size_t i = 0; i < want.size(); i++) EXPECT_NE(trace()[i].find(want[i]), std::string::npos) << trace_text();
}

TEST(StreamBuffer, InterruptReceiveWakesABlockedSender)
{
    boot([] {
        make(kSize, 1);
        fill(kSize);
        spawn("sender", 6, [] {
            const uint8_t b[] = {9, 9};
            // The buffer is full, so this blocks until there is room for both bytes.
            size_t n = xStreamBufferSend(g_sb, b, sizeof b, portMAX_DELAY);
            note("sender wrote %u", (unsigned)n);
            park();
        });
        spawn("worker", 2, [] {
            vTaskDelay(3);
            NVIC_SetPendingIRQ((IRQn_Type)0); /* taken at this store */
            note("worker goes on");
            park();
        });
        set_irq(0, 10, [] {
            uint8_t buf[3];
            BaseType_t woken = pdFALSE;
            // Taking 3 of the 8 bytes leaves room for the 2 that the sender waits to write. The
            // sender's priority 6 is above the worker's 2, so woken is set and the sender writes
            // before the worker goes on.
            size_t n = xStreamBufferReceiveFromISR(g_sb, buf, sizeof buf, &woken);
            note("isr got=%u woken=%d", (unsigned)n, (int)woken);
            portYIELD_FROM_ISR(woken);
        });
    });
    run_ms(10);
    ASSERT_EQ(trace().size(), 3u) << trace_text();
    EXPECT_NE(trace()[0].find("isr got=3 woken=1"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[1].find("sender wrote 2"), std::string::npos) << trace_text();
    EXPECT_NE(trace()[2].find("worker goes on"), std::string::npos) << trace_text();
}

TEST(StreamBuffer, InterruptFormsNeverBlockAndAcceptANullWokenFlag)
{
    static size_t sent, got;
    boot([] {
        make(kSize, 1);
        // Leaves room for a single byte, so the send of 4 in the handler can only be partly done.
        fill(kSize - 1);
        spawn("worker", 2, [] {
            NVIC_SetPendingIRQ((IRQn_Type)0); /* taken at this store */
            park();
        });
        set_irq(0, 10, [] {
            const uint8_t b[4] = {1, 2, 3, 4};
            // Writes the one byte that fits and returns 1 instead of waiting. The receive below
            // then finds a full buffer and returns 8 bytes although it asks for 16.
            sent = xStreamBufferSendFromISR(g_sb, b, sizeof b, nullptr);
            uint8_t buf[16];
            got = xStreamBufferReceiveFromISR(g_sb, buf, sizeof buf, nullptr);
        });
    });
    run_ms(5);
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(got, kSize);
}

/* Odd chunk sizes walk the read and write positions around the ring many
 * times; every byte must come out in order and the counts must add up. */
TEST(StreamBuffer, RingWrapsAroundWithoutLosingOrder)
{
    static std::string fault;
    boot([] {
        spawn("t", 3, [] {
            constexpr size_t size = 7;
            StreamBufferHandle_t sb = xStreamBufferCreateStatic(size, 1, g_storage, &g_block);
            uint8_t next_in = 0, next_out = 0;
            // Seven write sizes against eight read sizes: the pairs would repeat only after 56
            // rounds, so all 40 rounds use a different pair.
            const size_t writes[] = {5, 3, 7, 1, 6, 4, 2};
            const size_t reads[] = {3, 4, 2, 6, 1, 7, 5, 2};
            for (int round = 0; round < 40 && fault.empty(); round++) {
                size_t w = writes[round % 7];
                uint8_t in[size + 2];
                // The bytes count up from the first one not yet accepted. Whatever did not fit is
                // offered again in the next round, so the accepted stream has no gaps.
                for (size_t i = 0; i < sizeof in; i++) in[i] = (uint8_t)(next_in + i);
                size_t space = xStreamBufferSpacesAvailable(sb);
                size_t sent = xStreamBufferSend(sb, in, w, 0);
                // The send must take the smaller of the request and the room. In round 2, for
                // example, 1 byte is left over, the room is 6, and a write of 7 must return 6.
                if (sent != (w < space ? w : space)) fault = "send count, round " + std::to_string(round);
                next_in = (uint8_t)(next_in + sent);
                size_t avail = xStreamBufferBytesAvailable(sb);
                // Stored bytes and free room must always add up to the capacity, wherever the
                // positions stand in the ring.
                if (avail + xStreamBufferSpacesAvailable(sb) != size) fault = "counts, round " + std::to_string(round);
                if ((xStreamBufferIsFull(sb) == pdTRUE) != (avail == size)) fault = "full flag";
                size_t r = reads[round % 8];
                uint8_t out[size + 2];
                size_t got = xStreamBufferReceive(sb, out, r, 0);
                // Without a wait, the read must return the smaller of the request and what is
                // stored.
                if (got != (r < avail ? r : avail)) fault = "receive count, round " + std::to_string(round);
                for (size_t i = 0; i < got; i++)
                    if (out[i] != next_out++) fault = "byte order, round " + std::to_string(round);
            }
            /* Drain: exactly what was sent and not read. */
            uint8_t out[size + 2];
            // The array is larger than the capacity, so one call empties the buffer.
            size_t left = xStreamBufferReceive(sb, out, sizeof out, 0);
            for (size_t i = 0; i < left; i++)
                if (out[i] != next_out++) fault = "byte order at drain";
            // Both counters advance by one for each byte, so they match once everything accepted
            // has come out.
            if (next_out != next_in) fault = "lost bytes";
            if (xStreamBufferIsEmpty(sb) != pdTRUE) fault = "not empty";
            note("done");
            vStreamBufferDelete(sb);
            park();
        });
    });
    run_ms(5);
    // The task must have reached its end: a task that never ran would leave the fault text empty
    // too.
    EXPECT_TRUE(has("done"));
    EXPECT_EQ(fault, "");
}

TEST(StreamBuffer, DeletedBlockCanBeReusedAtOnce)
{
    boot([] {
        spawn("t", 3, [] {
            // The task parks at the end and does not return, so these locals stay valid for as
            // long as the buffers exist.
            StaticStreamBuffer_t block; /* on this task's stack */
            // Capacity 4 plus the one extra byte of the ring.
            uint8_t storage[5];
            StreamBufferHandle_t sb = xStreamBufferCreateStatic(4, 1, storage, &block);
            const uint8_t b[] = {1, 2, 3};
            xStreamBufferSend(sb, b, 3, 0);
            vStreamBufferDelete(sb);
            // The first buffer still held 3 bytes when it was deleted. The new one in the same
            // memory must start empty, with room for all 4.
            sb = xStreamBufferCreateStatic(4, 2, storage, &block);
            note("fresh stored=%u space=%u", (unsigned)xStreamBufferBytesAvailable(sb),
                 (unsigned)xStreamBufferSpacesAvailable(sb));
            vStreamBufferDelete(sb);
            park();
        });
    });
    run_ms(2);
    EXPECT_TRUE(has("fresh stored=0 space=4")) << trace_text();
}

/* Broken contracts stop the firmware. */
struct DeathCase {
    const char *name;
    // A plain function pointer; the lambdas in the list below convert to it because they capture
    // nothing.
    void (*fn)();
};

class StreamBufferDeathTest : public ::testing::TestWithParam<DeathCase> { };

TEST_P(StreamBufferDeathTest, IsAKernelAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static void (*fn)();
    // The child process runs the test body from its start, so the pointer is set there too before
    // the boot function uses it.
    fn = GetParam().fn;
    // The pattern also asks for the source file in the message, so an assertion raised in a
    // different file does not pass.
    EXPECT_DEATH(
        {
            boot([] { spawn("t", 3, [] { fn(); }); });
            run_ms(20);
        },
        "FreeRTOS Assert at .*stream_buffer.cc");
}

// Each function runs inside a task of priority 3, so its calls are made with the scheduler
// running.
INSTANTIATE_TEST_SUITE_P(StreamBuffer, StreamBufferDeathTest,
                         ::testing::Values(DeathCase {"TriggerAboveSize", [] { make(kSize, kSize + 1); }},
                                           DeathCase {"MessageBuffer",
                                                      [] {
                                                          // pdTRUE asks for a message buffer instead of a
                                                          // stream buffer, and the creation itself must
                                                          // assert.
                                                          g_sb = xStreamBufferGenericCreateStatic(kSize, 1, pdTRUE,
                                                                                                  g_storage, &g_block);
                                                      }},
                                           DeathCase {"SecondBlockedReader",
                                                      [] {
                                                          make(kSize, 1);
                                                          // Priority 4 is above the calling task's 3, so the
                                                          // new task runs at once and is already blocked on
                                                          // the empty buffer when the caller goes on.
                                                          spawn("other", 4, [] {
                                                              uint8_t b;
                                                              xStreamBufferReceive(g_sb, &b, 1, portMAX_DELAY);
                                                          });
                                                          uint8_t b;
                                                          // The second reader to block on the same buffer. A
                                                          // stream buffer keeps track of one waiting reader
                                                          // only, so this must assert.
                                                          xStreamBufferReceive(g_sb, &b, 1, portMAX_DELAY);
                                                      }}),
                         [](const ::testing::TestParamInfo<DeathCase> &i) { return std::string(i.param.name); });
