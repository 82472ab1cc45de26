#include "cli_intercom.h"

#include <atomic>
#include <stdlib.h>
#include <string.h>

#include "cli_commands.h"
#include "cli_main_shell.h"
#include "cli_registry.h"
#include "cli_shell.h"
#include "core/check.h"
#include "core/event_loop.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/message_queue.h"
#include "core/record.h"
#include "core/semaphore.h"
#include "core/state.h"
#include "core/stream_buffer.h"
#include "core/thread.h"
#include "intercom.h"
#include "pipe.h"

#define TAG "CliIntercom"

#define CLI_INTERCOM_MSG_QUEUE_SIZE 4
#define CLI_INTERCOM_PIPE_SIZE 1024
#define CLI_INTERCOM_DRAIN_STEP 126
#define CLI_INTERCOM_TX_STACK_SIZE 1024
#define CLI_INTERCOM_TX_POLL_MS 100
#define CLI_INTERCOM_TX_DATA_TIMEOUT_MS 2000
#define CLI_INTERCOM_TX_DISCONNECT_TIMEOUT_MS 100
/* How long the link's receive thread waits for room for one message while
 * a session reads, in all and at a time (so that it notices the end of the
 * session); well below the other side's one-second transfer limit. */
#define CLI_INTERCOM_RX_WAIT_MAX_MS 200
#define CLI_INTERCOM_RX_WAIT_SLICE_MS 50
#define CLI_INTERCOM_PROMPT "917"

typedef enum : uint8_t {
    CliIntercomInternalEventTypeProtocolSpawn = 0,
    CliIntercomInternalEventTypeProtocolDisconnect = 1,
    CliIntercomInternalEventTypeApiSpawn = 2,
    CliIntercomInternalEventTypeApiJoin = 3,
    CliIntercomInternalEventTypeIntercomDesync = 4,
} CliIntercomInternalEventType;

typedef struct {
    CliIntercomInternalEventType type;
} CliIntercomInternalEvent;

/* The service's own reasons to tear down come as event bits, not through
 * the control queue, which the other side can fill. */
enum : uint32_t {
    CliIntercomOwnEventTxFailed = 1u << 0,
    CliIntercomOwnEventDesync = 1u << 1,
};

typedef struct {
    IntercomChannel *intercom_ch;
    CliRegistry *registry;
    VetuMessageQueue *msg_queue;
    VetuStreamBuffer *intercom_rx_stream;
    VetuEventLoop *event_loop;
    CliShell *cli_shell;
    PipeSide *own_pipe;
    VetuThread *tx_thread;
    VetuSemaphore *tx_data_available;
    std::atomic<bool> tx_shutdown;
    /* At a shutdown, send what the shell wrote before it ended. */
    std::atomic<bool> tx_flush;
    std::atomic<bool> tx_failed;
    /* A session reads the receive stream: the receive thread may wait for
     * room; without one it drops what does not fit. */
    std::atomic<bool> session_active;
    /* Spawns the receive thread has seen, and those the service has taken
     * (started or refused). Input while idle is kept only for a Spawn to
     * come: before the first one, or once the next one has arrived. Input
     * between the end of a session and the next Spawn was typed for the
     * session that ended. */
    std::atomic<uint32_t> spawns_received;
    std::atomic<uint32_t> spawns_handled;
    /* The session's pipe broke and its teardown is pended. */
    bool shell_ended;
} CliIntercom;

static_assert(sizeof(CliIntercomInternalEvent) == 1, "CliIntercomInternalEvent size");

extern "C" uint8_t cli_intercom_construct_status(CliIntercomMessageType msg_type, uint8_t length)
{
    vetu_check(msg_type == CliIntercomMessageTypeDisconnect || msg_type == CliIntercomMessageTypeData);
    vetu_check(length <= CLI_INTERCOM_PAYLOAD_MAX);
    return (uint8_t)(msg_type << 6 | length);
}

extern "C" void cli_intercom_parse_status(uint8_t status, CliIntercomMessageType *msg_type, uint8_t *length)
{
    *msg_type = (CliIntercomMessageType)(status >> 6);
    *length = status & 0x3F;
}

extern "C" CliIntercomRxKind cli_intercom_classify(const uint8_t *data, size_t size)
{
    if (size == 0) return CliIntercomRxEmpty;
    CliIntercomMessageType type;
    uint8_t length;
    cli_intercom_parse_status(data[0], &type, &length);
    if (type == CliIntercomMessageTypeMAX) return CliIntercomRxBadType;
    if (size != (size_t)length + 1) return CliIntercomRxBadSize;
    if (type != CliIntercomMessageTypeData && length != 0) return CliIntercomRxControlWithPayload;
    if (type == CliIntercomMessageTypeSpawn) return CliIntercomRxSpawn;
    if (type == CliIntercomMessageTypeDisconnect) return CliIntercomRxDisconnect;
    return CliIntercomRxData;
}

/* ---- sending ---- */

static bool cli_intercom_send_protocol(CliIntercom *instance, const void *data, size_t size, uint32_t timeout)
{
    return intercom_tx(instance->intercom_ch, data, size, timeout ? timeout : VetuWaitForever) == size;
}

static bool cli_intercom_send_protocol_payload(CliIntercom *instance, CliIntercomMessageType type,
                                               const uint8_t *payload, size_t payload_size, uint32_t timeout)
{
    vetu_check(type == CliIntercomMessageTypeData);
    CliIntercomMessage message;
    message.status = cli_intercom_construct_status(type, (uint8_t)payload_size);
    memcpy(message.payload, payload, payload_size);
    return cli_intercom_send_protocol(instance, &message, 1 + payload_size, timeout);
}

static bool cli_intercom_send_protocol_status(CliIntercom *instance, CliIntercomMessageType type, uint32_t timeout)
{
    uint8_t status = cli_intercom_construct_status(type, 0);
    return cli_intercom_send_protocol(instance, &status, 1, timeout);
}

/* Sends what waits in the pipe, 63 bytes a message, until it is empty
 * (or, at a shutdown without flush, after one message); false when a send
 * failed. */
static bool cli_intercom_tx_pipe_data(CliIntercom *instance)
{
    uint8_t chunk[CLI_INTERCOM_PAYLOAD_MAX];
    for (;;) {
        size_t n = pipe_bytes_available(instance->own_pipe);
        if (n == 0) return true;
        if (n > sizeof(chunk)) n = sizeof(chunk);
        vetu_check(pipe_receive(instance->own_pipe, chunk, n) == n);
        if (!cli_intercom_send_protocol_payload(instance, CliIntercomMessageTypeData, chunk, n,
                                                CLI_INTERCOM_TX_DATA_TIMEOUT_MS)) {
            return false;
        }
        if (instance->tx_shutdown && !instance->tx_flush) return true;
    }
}

static int32_t cli_intercom_tx_worker(void *context)
{
    CliIntercom *instance = (CliIntercom *)context;
    for (;;) {
        if (instance->tx_shutdown) {
            if (instance->tx_flush && !cli_intercom_tx_pipe_data(instance)) return 0;
            cli_intercom_send_protocol_status(instance, CliIntercomMessageTypeDisconnect,
                                              CLI_INTERCOM_TX_DISCONNECT_TIMEOUT_MS);
            return 0;
        }
        (void)vetu_semaphore_acquire(instance->tx_data_available, CLI_INTERCOM_TX_POLL_MS);
        if (instance->tx_shutdown) continue;
        if (!cli_intercom_tx_pipe_data(instance)) {
            if (!instance->tx_shutdown) {
                VETU_LOG_E(TAG, "TX failed, disconnecting");
                instance->tx_failed = true;
                vetu_event_loop_set_custom_event(instance->event_loop, CliIntercomOwnEventTxFailed);
            }
            return 0;
        }
    }
}

/* ---- receiving ---- */

static void cli_intercom_post(CliIntercom *instance, CliIntercomInternalEventType type)
{
    CliIntercomInternalEvent event = {type};
    if (vetu_message_queue_put(instance->msg_queue, &event, 0) != VetuStatusOk) {
        if (type == CliIntercomInternalEventTypeProtocolSpawn) instance->spawns_received--;
        VETU_LOG_W(TAG, "Dropped %s: %d control messages wait", type == 0 ? "Spawn" : "Disconnect",
                   CLI_INTERCOM_MSG_QUEUE_SIZE);
    }
}

/* On the link's receive thread, which no channel may hold for long: the
 * other side gives up on a frame that waits for a second, and then the
 * link is over for every channel. So keystrokes wait for room only a
 * little, and only while a session reads; what does not fit is dropped. */
static void cli_intercom_rx_data(CliIntercom *instance, const uint8_t *data, size_t length)
{
    uint32_t waited = 0;
    while (length > 0) {
        bool active = instance->session_active;
        if (!active && instance->spawns_handled != 0 && instance->spawns_received == instance->spawns_handled) {
            VETU_LOG_W(TAG, "Dropped %u bytes of input: the session ended", (unsigned)length);
            return;
        }
        uint32_t wait = active && waited < CLI_INTERCOM_RX_WAIT_MAX_MS ? CLI_INTERCOM_RX_WAIT_SLICE_MS : 0;
        size_t n = vetu_stream_buffer_send(instance->intercom_rx_stream, data, length, wait);
        data += n;
        length -= n;
        if (n > 0) continue;
        if (wait == 0) {
            VETU_LOG_W(TAG, "Dropped %u bytes of input: %s", (unsigned)length,
                       active ? "the session does not read" : "no session reads");
            return;
        }
        waited += wait;
    }
}

static void cli_intercom_intercom_rx_callback(const void *data, size_t data_size, void *context)
{
    CliIntercom *instance = (CliIntercom *)context;
    const uint8_t *bytes = (const uint8_t *)data;
    switch (cli_intercom_classify(bytes, data_size)) {
    case CliIntercomRxSpawn:
        instance->spawns_received++;
        cli_intercom_post(instance, CliIntercomInternalEventTypeProtocolSpawn);
        break;
    case CliIntercomRxDisconnect: cli_intercom_post(instance, CliIntercomInternalEventTypeProtocolDisconnect); break;
    case CliIntercomRxData: cli_intercom_rx_data(instance, bytes + 1, data_size - 1); break;
    case CliIntercomRxEmpty: VETU_LOG_W(TAG, "Dropped an empty message"); break;
    case CliIntercomRxBadSize:
        VETU_LOG_W(TAG, "Dropped a message of %u bytes with status 0x%02X", (unsigned)data_size, (unsigned)bytes[0]);
        break;
    case CliIntercomRxControlWithPayload:
    case CliIntercomRxBadType: VETU_LOG_W(TAG, "Dropped a message with status 0x%02X", (unsigned)bytes[0]); break;
    }
}

static void cli_intercom_intercom_state_callback(const void *message, void *context)
{
    CliIntercom *instance = (CliIntercom *)context;
    IntercomStatus status = *(const IntercomStatus *)message;
    /* The line is the service thread's: this runs in whichever thread
     * changed the status, under the status's lock. */
    if (status > IntercomStatusUnknown)
        vetu_event_loop_set_custom_event(instance->event_loop, CliIntercomOwnEventDesync);
}

/* ---- the session ---- */

static void cli_intercom_drain_rx_to_pipe(CliIntercom *instance)
{
    if (!instance->own_pipe) return;
    uint8_t chunk[CLI_INTERCOM_DRAIN_STEP];
    for (;;) {
        size_t n = vetu_stream_buffer_bytes_available(instance->intercom_rx_stream);
        if (n == 0) return;
        size_t s = pipe_spaces_available(instance->own_pipe);
        if (s == 0) return;
        size_t k = n < s ? n : s;
        if (k > sizeof(chunk)) k = sizeof(chunk);
        vetu_check(vetu_stream_buffer_receive(instance->intercom_rx_stream, chunk, k, 0) == k);
        pipe_send(instance->own_pipe, chunk, k);
    }
}

static void cli_intercom_data_from_pipe(PipeSide *pipe, void *context)
{
    CliIntercom *instance = (CliIntercom *)context;
    (void)vetu_semaphore_release(instance->tx_data_available); /* already released is fine */
}

static void cli_intercom_pipe_space_freed(PipeSide *pipe, void *context)
{
    cli_intercom_drain_rx_to_pipe((CliIntercom *)context);
}

static void cli_intercom_handle_disconnect(CliIntercom *instance, bool flush);

static void cli_intercom_shell_ended(void *context)
{
    /* What the shell printed last still goes out. A teardown that came
     * first ended this session already. */
    CliIntercom *instance = (CliIntercom *)context;
    if (instance->shell_ended) cli_intercom_handle_disconnect(instance, true);
}

static void cli_intercom_pipe_broken(PipeSide *pipe, void *context)
{
    /* Not from inside the pipe's own callback: the teardown frees it. */
    CliIntercom *instance = (CliIntercom *)context;
    if (instance->shell_ended) return;
    instance->shell_ended = true;
    vetu_event_loop_pend_callback(instance->event_loop, cli_intercom_shell_ended, instance);
}

static void cli_intercom_attach_own_pipe(CliIntercom *instance, PipeSide *side)
{
    instance->own_pipe = side;
    pipe_attach_to_event_loop(side, instance->event_loop);
    pipe_set_callback_context(side, instance);
    pipe_set_data_arrived_callback(side, cli_intercom_data_from_pipe, VetuEventLoopEventFlagEdge);
    pipe_set_space_freed_callback(side, cli_intercom_pipe_space_freed, VetuEventLoopEventFlagEdge);
    pipe_set_broken_callback(side, cli_intercom_pipe_broken, VetuEventLoopEventFlagEdge);

    instance->tx_shutdown = false;
    instance->tx_flush = false;
    instance->tx_failed = false;
    instance->tx_thread =
        vetu_thread_alloc_ex("CliIntercomTx", CLI_INTERCOM_TX_STACK_SIZE, cli_intercom_tx_worker, instance);
    vetu_thread_start(instance->tx_thread);
    cli_intercom_drain_rx_to_pipe(instance);
    (void)vetu_semaphore_release(instance->tx_data_available);
}

static void cli_intercom_handle_spawn(CliIntercom *instance)
{
    if (instance->cli_shell) {
        instance->spawns_handled++;
        VETU_LOG_W(TAG, "Dropped Spawn: a session is active");
        return;
    }
    /* Active before the Spawn counts as taken: the input that follows it
     * is the new session's. */
    instance->session_active = true;
    instance->spawns_handled++;
    VETU_LOG_D(TAG, "ProtocolSpawn");
    PipeSideBundle bundle = pipe_alloc(CLI_INTERCOM_PIPE_SIZE, 1);
    cli_intercom_attach_own_pipe(instance, bundle.alices_side);
    instance->cli_shell = cli_shell_alloc(cli_main_motd, nullptr, bundle.bobs_side, instance->registry, nullptr);
    cli_shell_free_pipe_on_exit(instance->cli_shell);
    cli_shell_set_prompt(instance->cli_shell, CLI_INTERCOM_PROMPT);
    cli_shell_start(instance->cli_shell);
}

/* Empties the receive stream. A reset is refused while the link's receive
 * thread waits in it for room; with the session gone it stops waiting
 * within one slice, and its bytes go with the rest. */
static void cli_intercom_reset_rx_stream(CliIntercom *instance)
{
    if (vetu_stream_buffer_reset(instance->intercom_rx_stream) == VetuStatusOk) return;
    VETU_LOG_D(TAG, "Receive stream busy, waiting for the receive thread");
    do {
        vetu_delay_ms(CLI_INTERCOM_RX_WAIT_SLICE_MS / 5);
    } while (vetu_stream_buffer_reset(instance->intercom_rx_stream) != VetuStatusOk);
}

static void cli_intercom_handle_disconnect(CliIntercom *instance, bool flush)
{
    instance->session_active = false;
    if (instance->tx_thread) {
        instance->tx_flush = flush;
        instance->tx_shutdown = true;
        (void)vetu_semaphore_release(instance->tx_data_available);
        vetu_thread_join(instance->tx_thread);
        vetu_thread_free(instance->tx_thread);
        instance->tx_thread = nullptr;
        /* Its wake-ups belong to the session that ended. */
        (void)vetu_semaphore_acquire(instance->tx_data_available, 0);
    }
    if (instance->own_pipe) {
        pipe_detach_from_event_loop(instance->own_pipe);
        pipe_free(instance->own_pipe);
        instance->own_pipe = nullptr;
    }
    cli_intercom_reset_rx_stream(instance);
    if (instance->cli_shell) {
        cli_shell_join(instance->cli_shell);
        cli_shell_free(instance->cli_shell);
        instance->cli_shell = nullptr;
    }
    instance->tx_failed = false;
    instance->shell_ended = false;
}

static void cli_intercom_msg_handler(VetuEventLoopObject *object, void *context)
{
    CliIntercom *instance = (CliIntercom *)context;
    CliIntercomInternalEvent event;
    vetu_check(vetu_message_queue_get(instance->msg_queue, &event, 0) == VetuStatusOk);
    switch (event.type) {
    case CliIntercomInternalEventTypeProtocolSpawn: cli_intercom_handle_spawn(instance); break;
    case CliIntercomInternalEventTypeProtocolDisconnect:
        VETU_LOG_D(TAG, "ProtocolDisconnect");
        cli_intercom_handle_disconnect(instance, false);
        break;
    case CliIntercomInternalEventTypeIntercomDesync: cli_intercom_handle_disconnect(instance, false); break;
    case CliIntercomInternalEventTypeApiSpawn:
        VETU_LOG_D(TAG, "ApiSpawn");
        vetu_crash("Fatal Error");
        break;
    case CliIntercomInternalEventTypeApiJoin:
        VETU_LOG_D(TAG, "ApiJoin");
        vetu_crash("Fatal Error");
        break;
    }
}

static void cli_intercom_own_event(uint32_t events, void *context)
{
    CliIntercom *instance = (CliIntercom *)context;
    if (events & CliIntercomOwnEventDesync) VETU_LOG_W(TAG, "Intercom lost sync, signaling death");
    if ((events & CliIntercomOwnEventDesync) || ((events & CliIntercomOwnEventTxFailed) && instance->tx_failed)) {
        cli_intercom_handle_disconnect(instance, false);
    }
}

static void cli_intercom_intercom_rx_handler(VetuEventLoopObject *object, void *context)
{
    cli_intercom_drain_rx_to_pipe((CliIntercom *)context);
}

static CliIntercom *cli_intercom_alloc(void)
{
    CliIntercom *instance = (CliIntercom *)calloc(1, sizeof(CliIntercom));
    instance->registry = (CliRegistry *)vetu_record_open(RECORD_CLI);

    instance->event_loop = vetu_event_loop_alloc();
    instance->msg_queue = vetu_message_queue_alloc(CLI_INTERCOM_MSG_QUEUE_SIZE, sizeof(CliIntercomInternalEvent));
    vetu_event_loop_subscribe_message_queue(instance->event_loop, instance->msg_queue, VetuEventLoopEventIn,
                                            cli_intercom_msg_handler, instance);
    vetu_event_loop_set_custom_event_callback(instance->event_loop, cli_intercom_own_event, instance);

    /* Before the channel opens: received bytes and status changes may come
     * at once. */
    instance->intercom_rx_stream = vetu_stream_buffer_alloc(CLI_INTERCOM_RX_STREAM_SIZE, 1);
    instance->tx_data_available = vetu_semaphore_alloc(1, 0);
    vetu_event_loop_subscribe_stream_buffer(instance->event_loop, instance->intercom_rx_stream,
                                            (VetuEventLoopEvent)(VetuEventLoopEventIn | VetuEventLoopEventFlagEdge),
                                            cli_intercom_intercom_rx_handler, instance);

    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    instance->intercom_ch =
        intercom_channel_open(intercom, IntercomChannelIdCli, cli_intercom_intercom_rx_callback, instance);
    vetu_state_subscribe(intercom_get_state(intercom), cli_intercom_intercom_state_callback, instance);

    vetu_record_create(CLI_INTERCOM_RECORD, instance);
    return instance;
}

extern "C" int32_t cli_intercom_srv(void *context)
{
    (void)context;
    CliIntercom *instance = cli_intercom_alloc();
    vetu_event_loop_run(instance->event_loop);
    return 0;
}
