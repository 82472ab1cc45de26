/* The serial-port arbiter: the log on the ULP UART, byte for byte and in
 * line time, port hand-over and the log's moves, the request queue, and
 * misuse. */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/thread_i.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "task.h"
#include "vchip_uart.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_serial.h"
#include "vetu_hal_serial_control.h"

using fwtest::log;

namespace {

// A macro and not a constant, so that it can be joined to neighbouring string literals in the
// expected log lines below.
#define TAG "SerialTest"

/* The far side of a UART's TX line. */
struct Wire : vchip::UartEndpoint {
    // The two containers grow together: at[i] is the core cycle at which bytes[i] was seen.
    std::string bytes;
    std::vector<uint64_t> at;
    void uart_tx_byte(uint8_t b) override
    {
        bytes.push_back((char)b);
        at.push_back(vchip::cycles());
    }
};
Wire g_log_wire;  /* the ULP UART */
Wire g_link_wire; /* USART0 */

/* Runs `body` on "Init", with both wires attached, until it returns. */
void run_body(std::function<void()> body, uint64_t ms = 2000)
{
    fwtest::run_body(
        [fn = std::move(body)] {
            // Both wires go on before the body runs, so they see whatever the body sends from its
            // first byte on.
            vchip::uart_attach(ULP_UART_BASE, &g_log_wire);
            vchip::uart_attach(USART0_BASE, &g_link_wire);
            fn();
        },
        ms);
}

/* A request as the public operations build it, for the kinds they never
 * send; `with_lock` false sends it without a completion lock. */
void send_request(VetuHalSerialControlMessageType type, void *input, void *output, bool with_lock = true)
{
    // Zeroed first, so that fields not set here do not carry stack contents into the queue.
    VetuHalSerialControlMessage message = {};
    message.type = type;
    message.api_lock = with_lock ? vetu_event_flag_alloc() : nullptr;
    message.input = input;
    message.output = output;
    // The message is queued with pointers to the caller's data. With a lock those stay valid,
    // since the caller is held below until the arbiter has answered; without one, the caller must
    // keep them alive itself.
    vetu_check(vetu_message_queue_put(vetu_hal_serial_control->queue, &message, VetuWaitForever) == VetuStatusOk);
    if (with_lock) {
        // The arbiter answers by setting bit 0 of the flag. Freeing the flag before that would
        // leave the arbiter signalling an object that is gone, so the wait comes first.
        vetu_event_flag_wait(message.api_lock, 1, VetuFlagWaitAny, VetuWaitForever);
        vetu_event_flag_free(message.api_lock);
    }
}

bool is_busy(VetuHalSerialId id)
{
    bool busy = false;
    // Passing the addresses of a parameter and a local works because the request is sent with a
    // lock and does not return before the answer has been written.
    send_request(VetuHalSerialControlMessageTypeIsBusy, &id, &busy);
    return busy;
}

/* Waits until the log UART's line is idle. */
void drain()
{
    // Both ports are watched, because one test moves the log to USART0. The delay gives up the
    // processor between looks, so this must be called from a thread and with the scheduler
    // running.
    while (vchip::uart_state(ULP_UART_BASE).tx_line_busy || vchip::uart_state(USART0_BASE).tx_line_busy)
        vetu_delay_ms(1);
}

/* 10 bits at 230400 baud from 180 MHz: divisor 3125, 7812.5 cycles. */
constexpr double kLogFrame = 7812.5;

} // namespace

TEST(BoardSerialControl, LogLeavesTheLogUartByteForByteOnceTheArbiterRuns)
{
    static size_t mark;
    static std::string wire_before_init;
    static vchip::UartState ulp;
    static bool gates;
    run_body([] {
        // There is no sink at this point: the line reaches the captured log but must not reach the
        // wire.
        VETU_LOG_I(TAG, "before the arbiter");
        drain();
        wire_before_init = g_log_wire.bytes;
        vetu_hal_serial_control_init();
        // Marks where the captured log stands once init is done, so the comparison with the wire
        // covers what is logged from here on.
        mark = log().size();
        ulp = vchip::uart_state(ULP_UART_BASE);
        gates = vetu_hal_bus_is_enabled(VetuHalBusUlpPCLK_UART) && vetu_hal_bus_is_enabled(VetuHalBusUlpSCLK_UART) &&
            vetu_hal_bus_is_enabled(VetuHalBusULPSS_CLK);
        VETU_LOG_I(TAG, "first line");
        /* An empty message reaches the sinks as an empty piece. */
        VETU_LOG_D(TAG, "%s", "");
        VETU_LOG_W(TAG, "%d bytes of %s", 42, "text");
        VETU_LOG_E(TAG, "line with \033[1mescapes\033[0m and\ttabs");
        vetu_log_puts("raw text\r\n");
        // Up to 17 bytes, 16 in the FIFO and one on the line, are still on their way when the last
        // call returns. Leaving now would make the wire shorter than the log.
        drain();
    });
    EXPECT_TRUE(wire_before_init.empty()) << wire_before_init;
    EXPECT_TRUE(gates);
    // The divisor counts in 64ths of a 16-times bit clock: 180 MHz / (16 * 230400) = 48.828, times
    // 64 = 3125.
    EXPECT_EQ(ulp.divisor, 3125u);
    EXPECT_EQ(ulp.baud, 230400u);
    EXPECT_EQ(ulp.lcr, 3u);
    // An empty tail would make the comparison below pass without proving anything.
    ASSERT_GT(log().size(), mark);
    std::string expected = log().substr(mark);
    EXPECT_EQ(g_log_wire.bytes, expected);
    // An empty message still yields a whole line: colour, level, tag, colour reset and line end,
    // with nothing between the last two.
    EXPECT_NE(expected.find("\033[0;34m[D][" TAG "] \033[0m\r\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("raw text\r\n"), std::string::npos);
    EXPECT_FALSE(fwtest::halted());
}

TEST(BoardSerialControl, FirmwareLogStartsWithTheFirstLineAfterTheArbiter)
{
    // Boots the whole firmware and not a single body, since the subject is the order of the real
    // start-up steps.
    fwtest::boot_firmware();
    ASSERT_TRUE(fwtest::run_until_log("Startup complete\r\n", 10000)) << log();
    /* The clock tree logs before the arbiter exists: that never reaches a
     * wire. The interrupt controller is the next board step. */
    static const std::regex first(R"(^[0-9]+ \x1b\[0;32m\[I\]\[VetuHalInterrupt\] \x1b\[0mInit OK\r\n)");
    // The pattern is tied to the beginning of the log, so another line in front of the interrupt
    // controller's would fail it.
    EXPECT_TRUE(std::regex_search(log(), first)) << log();
    EXPECT_EQ(log().find("VetuHalClock"), std::string::npos) << log();
}

TEST(BoardSerialControl, LogLineHoldsItsCallerForItsTimeAt230400Baud)
{
    constexpr int kLines = 6;
    static uint64_t start[kLines], end[kLines];
    static size_t len[kLines];
    run_body([] {
        vetu_hal_serial_control_init();
        // The first line must meet an empty FIFO; the bounds on its time below depend on that.
        drain();
        for (int k = 0; k < kLines; k++) {
            size_t before = log().size();
            start[k] = vchip::cycles();
            VETU_LOG_I(TAG, "line %d, long enough to fill the FIFO of the log UART", k);
            end[k] = vchip::cycles();
            // The length is taken from the captured log, so it counts the time stamp, colours, tag
            // and line end as well as the text.
            len[k] = log().size() - before;
        }
        drain();
    });
    /* The first line starts on an empty FIFO: 16 bytes and the one on the
     * line are still to go when it returns. */
    double first = (double)(end[0] - start[0]);
    // The caller waits until the last byte has entered the FIFO. For a line of 90 bytes that is 73
    // frames of 7812.5 cycles, about 3.2 ms.
    EXPECT_GE(first, (len[0] - 17) * kLogFrame);
    EXPECT_LT(first, (len[0] - 17) * kLogFrame + kLogFrame);
    /* After that the FIFO is full, and each line costs its caller its
     * whole time on the line. */
    for (int k = 1; k < kLines; k++) {
        // Measured from return to return. At both moments the FIFO has just been filled, so
        // exactly one line's worth of bytes has left in between.
        double held = (double)(end[k] - end[k - 1]);
        EXPECT_NEAR(held, len[k] * kLogFrame, 32) << "line " << k;
        // Measured from the call itself the time may be up to a frame shorter, because the byte on
        // the line was already partly sent when the call began.
        EXPECT_GT(end[k] - start[k], (uint64_t)((len[k] - 1) * kLogFrame)) << "line " << k;
    }
    /* 10 bits per byte on the wire, back to back and without drift (the
     * wire sees each byte at the first instrumented point after its stop
     * bit, a few cycles late at most). */
    const std::vector<uint64_t> &at = g_log_wire.at;
    // Guards the index and the subtraction below, which need a filled vector, and makes sure there
    // are enough bytes for drift to show.
    ASSERT_GT(at.size(), 100u);
    for (size_t i = 1; i < at.size(); i++) EXPECT_NEAR((double)(at[i] - at[i - 1]), kLogFrame, 32) << "byte " << i;
    // The check on single gaps would miss a small error that adds up. Rounding the frame to 7813
    // cycles loses half a cycle per byte, which over the more than 312 bytes here comes to over
    // 150 cycles, far beyond the 32 allowed.
    EXPECT_NEAR((double)(at.back() - at.front()), (at.size() - 1) * kLogFrame, 32);
}

TEST(BoardSerialControl, ThreadAndInitialState)
{
    static std::string name;
    static UBaseType_t priority;
    static size_t stack;
    static VetuThreadState state;
    static VetuHalSerialId log_id;
    static uint32_t log_baud;
    static VetuHalSerialHandle *log_serial;
    static VetuHalSerialId ids[3];
    static bool in_use[3];
    run_body([] {
        vetu_hal_serial_control_init();
        VetuThread *t = vetu_hal_serial_control->thread;
        // The cast relies on the kernel's thread object serving directly as the FreeRTOS task
        // handle.
        name = pcTaskGetName((TaskHandle_t)t);
        priority = uxTaskPriorityGet((TaskHandle_t)t);
        stack = t->stack_size;
        state = vetu_thread_get_state(t);
        log_id = vetu_hal_serial_control->log_config_serial_id;
        log_baud = vetu_hal_serial_control->log_config_serial_baud_rate;
        log_serial = vetu_hal_serial_control->log_serial;
        for (int i = 0; i < 3; i++) {
            ids[i] = vetu_hal_serial_control->handles[i].id;
            in_use[i] = vetu_hal_serial_control->handles[i].in_use;
        }
    });
    EXPECT_EQ(name, "SerialControlDriver");
    EXPECT_EQ(priority, 18u);
    EXPECT_EQ(stack, 512u);
    // Read by "Init" while "Init" itself is executing, so Running means that the thread was
    // started and has not ended, not that it holds the processor.
    EXPECT_EQ(state, VetuThreadStateRunning);
    EXPECT_EQ(log_id, VetuHalSerialIdUlpuart);
    EXPECT_EQ(log_baud, 230400u);
    // The log's port is a pointer into the arbiter's own table and not a copy, so it can be
    // compared by address here and in the tests below.
    EXPECT_EQ(log_serial, &vetu_hal_serial_control->handles[VetuHalSerialIdUlpuart]);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ids[i], (VetuHalSerialId)i);
        // This includes the ULP UART, which already carries the log: the log's use of a port does
        // not count as ownership, and a caller can still acquire it.
        EXPECT_FALSE(in_use[i]);
    }
}

TEST(BoardSerialControl, APortHasOneOwnerAtATime)
{
    static VetuHalSerialHandle *first, *second, *other;
    static bool busy_before, busy_after, other_busy;
    run_body([] {
        vetu_hal_serial_control_init();
        busy_before = is_busy(VetuHalSerialIdUsart0);
        first = vetu_hal_serial_control_acquire(VetuHalSerialIdUsart0);
        // A second acquire is answered with null at once. If it waited for the owner, this thread
        // would block on itself.
        second = vetu_hal_serial_control_acquire(VetuHalSerialIdUsart0);
        busy_after = is_busy(VetuHalSerialIdUsart0);
        other_busy = is_busy(VetuHalSerialIdUart1);
        other = vetu_hal_serial_control_acquire(VetuHalSerialIdUart1);
    });
    // Stops the test here on null, because the checks below read through the pointer.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, &vetu_hal_serial_control->handles[VetuHalSerialIdUsart0]);
    EXPECT_EQ(first->id, VetuHalSerialIdUsart0);
    EXPECT_TRUE(first->in_use);
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(busy_before);
    EXPECT_TRUE(busy_after);
    EXPECT_FALSE(other_busy);
    EXPECT_EQ(other, &vetu_hal_serial_control->handles[VetuHalSerialIdUart1]);
    /* Taking other ports leaves the log where it is. */
    EXPECT_EQ(vetu_hal_serial_control->log_serial, &vetu_hal_serial_control->handles[VetuHalSerialIdUlpuart]);
}

TEST(BoardSerialControl, TakingTheLogPortDetachesTheLogAndReleasingItBringsItBack)
{
    static VetuHalSerialHandle *h;
    static bool gate_taken, gate_back, in_use_after;
    static VetuHalSerialHandle *log_serial_taken;
    static size_t wire_at_take, wire_after_silent;
    static vchip::UartState back;
    run_body([] {
        vetu_hal_serial_control_init();
        drain();
        // Acquiring the log's port makes the arbiter shut the log down on it first: the clock gate
        // goes off and log_serial becomes null before the caller gets the handle.
        h = vetu_hal_serial_control_acquire(VetuHalSerialIdUlpuart);
        gate_taken = vetu_hal_bus_is_enabled(VetuHalBusUlpPCLK_UART);
        log_serial_taken = vetu_hal_serial_control->log_serial;
        // The wire's length before and after the silent line is compared, so even a stray byte
        // would be noticed and not just the text.
        wire_at_take = g_log_wire.bytes.size();
        VETU_LOG_I(TAG, "while taken");
        drain();
        wire_after_silent = g_log_wire.bytes.size();
        /* Released by an owner that never powered the port up. */
        send_request(VetuHalSerialControlMessageTypeRelease, h, nullptr);
        gate_back = vetu_hal_bus_is_enabled(VetuHalBusUlpPCLK_UART);
        in_use_after = h->in_use;
        // Read before the next log line, to show that the release itself has set the port up again
        // and that this does not wait for the first output.
        back = vchip::uart_state(ULP_UART_BASE);
        VETU_LOG_I(TAG, "after release");
        drain();
    });
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(gate_taken);
    EXPECT_EQ(log_serial_taken, nullptr);
    EXPECT_EQ(wire_after_silent, wire_at_take);
    EXPECT_TRUE(gate_back);
    EXPECT_FALSE(in_use_after);
    EXPECT_EQ(back.divisor, 3125u);
    EXPECT_EQ(back.lcr, 3u);
    // The log is back on the same table entry the owner had held.
    EXPECT_EQ(vetu_hal_serial_control->log_serial, h);
    // Lines logged while the port was taken are dropped; they are not kept and sent after the
    // release.
    EXPECT_EQ(g_log_wire.bytes.find("while taken"), std::string::npos);
    EXPECT_NE(g_log_wire.bytes.find("after release\r\n"), std::string::npos);
}

TEST(BoardSerialControl, LogForATakenPortStaysSilentUntilTheOwnerReleasesIt)
{
    static VetuHalSerialHandle *link;
    static bool ulp_gate;
    static VetuHalSerialHandle *log_serial_silent;
    static vchip::UartState link_after;
    static size_t ulp_bytes_at_switch;
    run_body([] {
        vetu_hal_serial_control_init();
        drain();
        /* The owner runs the port at its own rate. */
        link = vetu_hal_serial_control_acquire(VetuHalSerialIdUsart0);
        vetu_hal_serial_init(link, 11250000);
        ulp_bytes_at_switch = g_log_wire.bytes.size();
        // Chooses a port that is owned at this moment. The arbiter leaves the old port at once,
        // remembers the choice and does not touch the owner's port, so in the meantime the log has
        // no port.
        vetu_hal_serial_control_set_logging_config(VetuHalSerialIdUsart0, 115200);
        ulp_gate = vetu_hal_bus_is_enabled(VetuHalBusUlpPCLK_UART);
        log_serial_silent = vetu_hal_serial_control->log_serial;
        VETU_LOG_I(TAG, "nobody hears this");
        // The owner leaves the port running at 11.25 Mbaud. The release has to bring it to the
        // remembered log rate without help from the owner.
        send_request(VetuHalSerialControlMessageTypeRelease, link, nullptr);
        link_after = vchip::uart_state(USART0_BASE);
        VETU_LOG_I(TAG, "on the link port now");
        drain();
    });
    EXPECT_FALSE(ulp_gate);
    EXPECT_EQ(log_serial_silent, nullptr);
    // Shows that the line went nowhere, not back to the old port.
    EXPECT_EQ(g_log_wire.bytes.size(), ulp_bytes_at_switch);
    // 4 * 180 MHz / 115200 = 6250, in place of the divisor of 64 that the owner's rate needs.
    EXPECT_EQ(link_after.divisor, 6250u); /* 115200 baud */
    EXPECT_EQ(g_link_wire.bytes.find("nobody hears this"), std::string::npos);
    EXPECT_NE(g_link_wire.bytes.find("[I][" TAG "] \033[0mon the link port now\r\n"), std::string::npos)
        << g_link_wire.bytes;
    EXPECT_EQ(vetu_hal_serial_control->log_serial, link);
}

TEST(BoardSerialControl, NoLogPortRemovesTheSinkAndTheFastestLogRateIsAccepted)
{
    static bool gate_off;
    static VetuHalSerialHandle *log_serial_none;
    static size_t bytes_at_off, bytes_silent;
    static vchip::UartState fast;
    static uint64_t fast_gap;
    run_body([] {
        vetu_hal_serial_control_init();
        drain();
        bytes_at_off = g_log_wire.bytes.size();
        // The Max value is not a port: here it stands for "no log", which the arbiter accepts,
        // while acquire refuses it.
        vetu_hal_serial_control_set_logging_config(VetuHalSerialIdMax, 230400);
        gate_off = !vetu_hal_bus_is_enabled(VetuHalBusUlpPCLK_UART);
        log_serial_none = vetu_hal_serial_control->log_serial;
        VETU_LOG_I(TAG, "into the void");
        bytes_silent = g_log_wire.bytes.size();
        // The highest log rate that is accepted; one baud more is refused in the misuse cases
        // below. It also shows that the log can return after having been switched off.
        vetu_hal_serial_control_set_logging_config(VetuHalSerialIdUlpuart, 4000000);
        fast = vchip::uart_state(ULP_UART_BASE);
        VETU_LOG_I(TAG, "at four megabaud");
        drain();
        // The last two bytes of the line are taken because by then the FIFO is supplying them back
        // to back.
        fast_gap = g_log_wire.at.back() - g_log_wire.at[g_log_wire.at.size() - 2];
    });
    EXPECT_TRUE(gate_off);
    EXPECT_EQ(log_serial_none, nullptr);
    EXPECT_EQ(bytes_silent, bytes_at_off);
    // 4 * 180 MHz / 4 Mbaud = 180 = 2 * 64 + 52, which splits into the whole and the fractional
    // latch. A frame takes 10 * 180 / 4 = 450 cycles.
    EXPECT_EQ(fast.divisor, 180u); /* DLL 2, DLF 52 */
    EXPECT_EQ(fast.dll, 2u);
    EXPECT_EQ(fast.dlf, 52u);
    EXPECT_EQ(fast_gap, 450u); /* 10 bits of 45 cycles */
    EXPECT_EQ(g_log_wire.bytes.find("into the void"), std::string::npos);
    EXPECT_NE(g_log_wire.bytes.find("at four megabaud\r\n"), std::string::npos);
}

/* Nothing sends Stop. The arbiter is a service thread, which may never
 * return, so Stop is acknowledged and the thread goes on serving. */
TEST(BoardSerialControl, StopIsAcknowledgedAndTheArbiterKeepsServing)
{
    static bool busy_after_stop;
    static VetuHalSerialHandle *after;
    static VetuThreadState state;
    static uint32_t queued_while_blocked;
    run_body([] {
        vetu_hal_serial_control_init();
        // Sent with a lock: if the arbiter did not answer Stop, this call would block and the body
        // would not finish.
        send_request(VetuHalSerialControlMessageTypeStop, nullptr, nullptr);
        /* Stop without a lock, with another request queued right behind
         * it: both are served. */
        VetuHalSerialId id = VetuHalSerialIdUsart0;
        VetuHalSerialHandle *acquired = nullptr;
        // Built by hand because send_request would wait for the answer, and no wait is possible
        // while the kernel is locked below.
        VetuHalSerialControlMessage m = {};
        m.type = VetuHalSerialControlMessageTypeAcquire;
        m.api_lock = vetu_event_flag_alloc();
        m.input = &id;
        m.output = &acquired;
        // The arbiter has a higher priority and would take the first message as soon as it
        // arrived. With the scheduler locked, both requests are in the queue before it can run.
        int32_t lock = vetu_kernel_lock();
        send_request(VetuHalSerialControlMessageTypeStop, nullptr, nullptr, false);
        // A time-out of 0, since a blocking wait is not allowed with the scheduler locked; a full
        // queue would fail the check instead of hanging.
        vetu_check(vetu_message_queue_put(vetu_hal_serial_control->queue, &m, 0) == VetuStatusOk);
        queued_while_blocked = vetu_message_queue_get_count(vetu_hal_serial_control->queue);
        // From here the arbiter can run and finds Stop with the acquire right behind it.
        vetu_kernel_restore_lock(lock);
        // The acquire's input and output are locals of this body, so the wait must end before the
        // body does.
        vetu_event_flag_wait(m.api_lock, 1, VetuFlagWaitAny, VetuWaitForever);
        vetu_event_flag_free(m.api_lock);
        busy_after_stop = is_busy(VetuHalSerialIdUsart0);
        after = vetu_hal_serial_control_acquire(VetuHalSerialIdUart1);
        // Gives a thread that was about to end the time to do so before its state is read.
        vetu_delay_ms(10);
        state = vetu_thread_get_state(vetu_hal_serial_control->thread);
        VETU_LOG_I(TAG, "still logging");
        drain();
    });
    // Proves that the two requests really were queued together; otherwise the test would only
    // repeat the simple case above.
    EXPECT_EQ(queued_while_blocked, 2u);
    EXPECT_TRUE(busy_after_stop);
    EXPECT_EQ(after, &vetu_hal_serial_control->handles[VetuHalSerialIdUart1]);
    EXPECT_EQ(state, VetuThreadStateRunning);
    EXPECT_FALSE(fwtest::halted());
    // The kernel's complaint about a service thread that returned; its absence confirms that the
    // loop went on.
    EXPECT_EQ(log().find("Service threads MUST NOT return"), std::string::npos);
    EXPECT_NE(g_log_wire.bytes.find("still logging\r\n"), std::string::npos);
}

TEST(BoardSerialControl, SetLoggingConfigBeforeInitDoesNothing)
{
    static bool gate;
    run_body([] {
        // Without an arbiter there is no queue to send the request to, so the call returns without
        // effect.
        vetu_hal_serial_control_set_logging_config(VetuHalSerialIdUlpuart, 230400);
        /* Out-of-range values are not even looked at yet. */
        vetu_hal_serial_control_set_logging_config((VetuHalSerialId)7, 1);
        VETU_LOG_I(TAG, "no sink yet");
        gate = vetu_hal_bus_is_enabled(VetuHalBusUlpPCLK_UART);
    });
    // The call must not have created the arbiter as a side effect either.
    EXPECT_EQ(vetu_hal_serial_control, nullptr);
    EXPECT_FALSE(gate);
    EXPECT_TRUE(g_log_wire.bytes.empty());
}

/* ---- misuse ---- */

struct ControlCrash {
    const char *name;
    // A plain function pointer, which the captureless lambdas in the list below convert to.
    void (*body)();
    // The exact text the failed check leaves behind. It tells a vetu_check from a vetu_assert, but
    // not one vetu_check from another.
    const char *message;
};

void PrintTo(const ControlCrash &c, std::ostream *os) { *os << c.name; }

class BoardSerialControlCrash : public ::testing::TestWithParam<ControlCrash> { };

TEST_P(BoardSerialControlCrash, StopsWithItsMessage)
{
    // A captureless lambda cannot see a parameter or an ordinary local, so the function to run is
    // passed through a static.
    static void (*body)();
    body = GetParam().body;
    fwtest::boot_core([] { body(); });
    // Runs for at most 1000 ms and stops as soon as the system has halted. A case that does not
    // crash therefore ends in the assertion below and not in an endless run.
    fwtest::run_ms(1000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted()) << log();
    // Checked on its own, because a null message means the halt did not come from a check at all.
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Misuse, BoardSerialControlCrash,
    ::testing::Values(ControlCrash {"InitTwice",
                                    [] {
                                        vetu_hal_serial_control_init();
                                        // The first call must pass: the arbiter is created once
                                        // and is not replaced.
                                        vetu_hal_serial_control_init();
                                    },
                                    "vetu_check failed"},
                      ControlCrash {"AcquireBeforeInit", [] { vetu_hal_serial_control_acquire(VetuHalSerialIdUsart0); },
                                    "vetu_check failed"},
                      ControlCrash {"AcquireOfNoPort",
                                    [] {
                                        vetu_hal_serial_control_init();
                                        // Max is good enough for the log's setting, where it means
                                        // "none", but there is no handle that acquire could return
                                        // for it.
                                        vetu_hal_serial_control_acquire(VetuHalSerialIdMax);
                                    },
                                    "vetu_check failed"},
                      ControlCrash {"LogPortAboveMax",
                                    [] {
                                        vetu_hal_serial_control_init();
                                        // Max itself would be accepted, so the case needs a value
                                        // above it.
                                        vetu_hal_serial_control_set_logging_config((VetuHalSerialId)4, 230400);
                                    },
                                    "vetu_check failed"},
                      ControlCrash {"LogRate4000001",
                                    [] {
                                        vetu_hal_serial_control_init();
                                        // One above the 4000000 that the test of the fastest rate
                                        // shows to be accepted.
                                        vetu_hal_serial_control_set_logging_config(VetuHalSerialIdUlpuart, 4000001);
                                    },
                                    "vetu_check failed"},
                      ControlCrash {"LogRate9599",
                                    [] {
                                        vetu_hal_serial_control_init();
                                        // One below 9600, the lowest rate the ports support.
                                        vetu_hal_serial_control_set_logging_config(VetuHalSerialIdUlpuart, 9599);
                                    },
                                    "vetu_check failed"},
                      ControlCrash {"ReleaseOfAFreePort",
                                    [] {
                                        vetu_hal_serial_control_init();
                                        // The port was not acquired, so its in_use is false. This
                                        // one is caught by an assert, hence the different message.
                                        send_request(VetuHalSerialControlMessageTypeRelease,
                                                     &vetu_hal_serial_control->handles[VetuHalSerialIdUart1], nullptr);
                                    },
                                    "vetu_assert failed"},
                      ControlCrash {"RequestTypeAbove4",
                                    [] {
                                        vetu_hal_serial_control_init();
                                        // The arbiter's thread finds the unknown type, not the
                                        // sender, which is still waiting on its lock when the
                                        // system halts.
                                        send_request((VetuHalSerialControlMessageType)5, nullptr, nullptr);
                                    },
                                    "vetu_check failed"}),
    [](const ::testing::TestParamInfo<ControlCrash> &info) { return std::string(info.param.name); });
