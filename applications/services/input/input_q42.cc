/*
 * The input service on this board: eight pins (three buttons, five mode
 * switch positions, active low) debounced by one 2 ms timer that runs
 * while any pin's count moves, and the encoder's deltas from its interrupt.
 *
 * Every event goes through one queue to the service thread, which
 * publishes it on the hub and sends it to the other side while the link is
 * up (dropped otherwise). A key that reads active at start is reported
 * twice: once as read, once more when the link is up.
 *
 * A key read active at start starts with a settled count, so that its
 * first release is debounced like every later one. An event that finds the
 * queue full is dropped (counted in `dropped`); the queue fills only while
 * the thread keeps retrying a send to a stalled link.
 */
#include "input.h"

#include <atomic>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/event_loop_timer.h"
#include "core/log.h"
#include "core/message_queue.h"
#include "core/pubsub.h"
#include "core/record.h"
#include "core/state.h"
#include "intercom.h"
#include "vetu_hal_gpio.h"
#include "vetu_hal_qei.h"
#include "vetu_hal_resources.h"

#define TAG "Input"

#define INPUT_QUEUE_LENGTH 32
#define INPUT_DEBOUNCE_PERIOD_MS 2
#define INPUT_DEBOUNCE_SAMPLES 10
#define INPUT_TX_TIMEOUT_MS 100

typedef enum {
    InputEventFlagActivity = 1,
} InputEventFlag;

typedef struct {
    const InputPin *pin;
    uint16_t debounce_count;
    bool level; /* the last state reported: true while active (low) */
} InputKeyState;

struct Input {
    VetuPubSub *event_pubsub;
    VetuEventLoop *event_loop;
    VetuMessageQueue *input_queue;
    VetuEventLoopTimer *debounce_timer;
    InputKeyState *key_states;
    VetuState *absolute_state;
    IntercomChannel *intercom_ch;
    std::atomic<uint8_t> intercom_status;
    std::atomic<uint32_t> dropped;
};

static void input_queue_put(Input *instance, const InputCommonEvent *event)
{
    if (vetu_message_queue_put(instance->input_queue, event, 0) != VetuStatusOk) instance->dropped++;
}

static void input_send(Input *instance, const InputPin *pin, InputAction action)
{
    InputCommonEvent event;
    memset(&event, 0, sizeof event);
    event.device = pin->device;

    InputAbsoluteState *state = (InputAbsoluteState *)vetu_state_acquire(instance->absolute_state);
    if (pin->device == InputDeviceButton) {
        event.button_event.button = pin->button;
        event.button_event.action = action;
        uint8_t mask = (uint8_t)(1u << pin->button);
        if (action == InputActionPress) {
            state->buttons |= mask;
        } else {
            state->buttons &= (uint8_t)~mask;
        }
    } else {
        vetu_check(pin->device == InputDeviceSwitch);
        if (action != InputActionPress) {
            vetu_state_release(instance->absolute_state);
            return;
        }
        event.switch_position = pin->pos;
        state->switch_position = pin->pos;
    }
    vetu_state_release(instance->absolute_state);

    input_queue_put(instance, &event);
}

static void input_isr_key(void *context)
{
    Input *instance = (Input *)context;
    vetu_event_loop_set_custom_event(instance->event_loop, InputEventFlagActivity);
}

static void input_custom_event_callback(uint32_t events, void *context)
{
    Input *instance = (Input *)context;
    if ((events & InputEventFlagActivity) && !vetu_event_loop_timer_is_running(instance->debounce_timer)) {
        vetu_event_loop_timer_start(instance->debounce_timer, INPUT_DEBOUNCE_PERIOD_MS);
    }
}

static void input_debounce_timer_callback(void *context)
{
    Input *instance = (Input *)context;
    bool changing = false;
    for (size_t i = 0; i < input_pins_count; i++) {
        InputKeyState *key = &instance->key_states[i];
        bool active = !vetu_hal_gpio_read(key->pin->gpio);
        if (active && key->debounce_count < INPUT_DEBOUNCE_SAMPLES) {
            key->debounce_count++;
            changing = true;
        } else if (!active && key->debounce_count > 0) {
            key->debounce_count--;
            changing = true;
        } else if (!changing && active != key->level) {
            key->level = active;
            input_send(instance, key->pin, active ? InputActionPress : InputActionRelease);
        }
    }
    if (!changing) vetu_event_loop_timer_stop(instance->debounce_timer);
}

static void input_qei_callback(int16_t delta_pos, void *context)
{
    Input *instance = (Input *)context;
    InputCommonEvent event;
    memset(&event, 0, sizeof event);
    event.device = InputDeviceEncoder;
    event.encoder_delta = delta_pos;
    input_queue_put(instance, &event);
}

static void input_send_to_intercom(Input *instance, const InputCommonEvent *event)
{
    while (instance->intercom_status.load() == IntercomStatusOk) {
        if (intercom_tx(instance->intercom_ch, event, sizeof *event, INPUT_TX_TIMEOUT_MS) == sizeof *event) return;
    }
}

static void input_queue_callback(VetuEventLoopObject *object, void *context)
{
    Input *instance = (Input *)context;
    InputCommonEvent event;
    vetu_check(vetu_message_queue_get((VetuMessageQueue *)object, &event, 0) == VetuStatusOk);
    vetu_pubsub_publish(instance->event_pubsub, &event);
    input_send_to_intercom(instance, &event);
}

static void input_intercom_state_callback(const void *item, void *context)
{
    Input *instance = (Input *)context;
    instance->intercom_status.store(*(const uint8_t *)item);
}

extern "C" InputAbsoluteState input_get_absolute_state(Input *instance)
{
    vetu_assert(instance);
    InputAbsoluteState state;
    vetu_state_get(instance->absolute_state, &state);
    return state;
}

extern "C" int32_t input_srv(void *p)
{
    (void)p;
    Input *instance = (Input *)calloc(1, sizeof(Input));
    instance->intercom_status.store(IntercomStatusUnknown);
    instance->event_pubsub = vetu_pubsub_alloc();
    instance->input_queue = vetu_message_queue_alloc(INPUT_QUEUE_LENGTH, sizeof(InputCommonEvent));
    instance->event_loop = vetu_event_loop_alloc();
    instance->debounce_timer = vetu_event_loop_timer_alloc(instance->event_loop, input_debounce_timer_callback,
                                                           VetuEventLoopTimerTypePeriodic, instance);
    instance->key_states = (InputKeyState *)calloc(input_pins_count, sizeof(InputKeyState));
    instance->absolute_state = vetu_state_alloc(sizeof(InputAbsoluteState));

    vetu_record_create(RECORD_INPUT, instance);
    vetu_record_create(RECORD_INPUT_EVENTS, instance->event_pubsub);

    for (size_t i = 0; i < input_pins_count; i++) {
        InputKeyState *key = &instance->key_states[i];
        key->pin = &input_pins[i];
        key->level = !vetu_hal_gpio_read(key->pin->gpio);
        if (key->level) {
            key->debounce_count = INPUT_DEBOUNCE_SAMPLES;
            input_send(instance, key->pin, InputActionPress);
        }
        vetu_hal_gpio_add_int_callback(key->pin->gpio, key->pin->cond, input_isr_key, instance);
    }

    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    instance->intercom_ch = intercom_channel_open(intercom, IntercomChannelIdInput, NULL, NULL);
    vetu_state_subscribe(intercom_get_state(intercom), input_intercom_state_callback, instance);
    for (size_t i = 0; i < input_pins_count; i++) {
        if (instance->key_states[i].level) input_send(instance, instance->key_states[i].pin, InputActionPress);
    }

    vetu_event_loop_set_custom_event_callback(instance->event_loop, input_custom_event_callback, instance);
    vetu_event_loop_subscribe_message_queue(instance->event_loop, instance->input_queue, VetuEventLoopEventIn,
                                            input_queue_callback, instance);
    vetu_hal_qei_init();
    vetu_hal_qei_set_delta_pos_callback(input_qei_callback, instance);
    VETU_LOG_D(TAG, "Ready");
    vetu_event_loop_run(instance->event_loop);
    return 0;
}
