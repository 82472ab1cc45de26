/*
 * The status lights service. One preset runs at a time, stepped by one
 * periodic timer; a new RunPreset replaces the running one. The output
 * curve turns a colour byte and the brightness into a 16-bit PWM level.
 *
 * Commands from the other side are checked on arrival: a payload of the
 * wrong size, an unknown command id or preset, or a brightness above 100
 * is dropped with a log line and never reaches the queue. A link error
 * turns the light off and forgets the preset; the next Ok reopens the
 * channel.
 */
#include "status_lights.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/event_loop_timer.h"
#include "core/log.h"
#include "core/message_queue.h"
#include "core/record.h"
#include "core/state.h"
#include "intercom.h"
#include "status_lights_preset.h"
#include "vetu_hal_pwm.h"

// Turns queued commands into light output on one event loop. Commands enter the queue from the
// channel's receive callback, after a check, or from status_lights_run_preset; the queue callback
// then passes each to its handler by id. Running a preset allocates its state, starts the timer
// and takes the first step, and each timer tick takes another. Link changes are only posted as
// custom events, so the channel is opened and the preset dropped from the event callback. The
// instance must be fully built before the loop runs.
#define TAG "StatusLights"

#define STATUS_LIGHTS_QUEUE_LENGTH 8
#define STATUS_LIGHTS_BRIGHTNESS_MAX 100

// Used as bits of the event mask, so further values must be powers of two.
typedef enum {
    StatusLightsEventSyncDone = 1,
    StatusLightsEventIntercomError = 2,
} StatusLightsEvent;

struct StatusLights {
    VetuEventLoop *event_loop;
    VetuMessageQueue *command_queue;
    VetuEventLoopTimer *timer;
    Intercom *intercom;
    // Non-NULL exactly while a preset is being stepped; the timer runs only during that time.
    StatusLightsGenericPreset *preset_instance;
    const StatusLightsPresetBase *preset_api;
    // The last step's colour before brightness is applied, kept so that a new brightness can be
    // shown without advancing the pattern.
    Color active_color;
    float brightness;
    uint32_t repeat_counter;
};

typedef void (*StatusLightsCommandHandler)(StatusLights *instance, const StatusLightsCommand *command);

// A zero component stays fully dark, while any other gets at least 4, even at brightness 0.
// Example: 255 at 1.0 gives 65535 + 4.5, which is capped to 65535; 255 at 0.5 gives about 18183,
// far below half, because of the exponent.
extern "C" uint16_t status_lights_scale_component(uint8_t component, float brightness)
{
    if (component == 0) return 0;
    if (brightness < 0.0f) brightness = 0.0f;
    if (brightness > 1.0f) brightness = 1.0f;
    float value = (float)component * 257.0f * powf(brightness, 1.85f) + 4.0f;
    value += 0.5f;
    // The cap comes before the cast, since converting a float outside the range of uint16_t is
    // undefined.
    if (value > 65535.0f) return 65535;
    return (uint16_t)value;
}

static void status_lights_set_output(Color color, float brightness)
{
    vetu_hal_pwm_set_rgb(status_lights_scale_component(color.r, brightness),
                         status_lights_scale_component(color.g, brightness),
                         status_lights_scale_component(color.b, brightness));
}

static float status_lights_normalize_brightness(uint8_t value) { return (float)value * 0.01f; }

/* Frees the running preset's state and stops its timer; the descriptor
 * stays recorded. */
static void status_lights_end_preset(StatusLights *instance)
{
    if (!instance->preset_instance) return;
    instance->preset_api->free(instance->preset_instance);
    instance->preset_instance = NULL;
    vetu_event_loop_timer_stop(instance->timer);
}

static void status_lights_run_pattern(void *context)
{
    StatusLights *instance = (StatusLights *)context;
    vetu_check(instance->preset_instance && instance->preset_api);
    const StatusLightsPresetBase *api = instance->preset_api;
    api->run(instance->preset_instance, &instance->active_color);
    status_lights_set_output(instance->active_color, api->override_brightness ? 1.0f : instance->brightness);
    // The counter moves only for presets with a limit. With a repeat_count of 3, the step taken at
    // the start is the first and the second timer tick ends the preset.
    if (api->repeat_count && ++instance->repeat_counter >= api->repeat_count) {
        status_lights_end_preset(instance);
        vetu_hal_pwm_stop();
    }
}

static void status_lights_do_run_preset(StatusLights *instance, const StatusLightsCommand *command)
{
    StatusLightsPreset preset = command->run_preset.preset;
    vetu_check(preset < StatusLightsPresetsCount);
    // The old state has to be freed while preset_api still points to the descriptor it came from,
    // so this precedes the new lookup.
    status_lights_end_preset(instance);
    instance->preset_api = status_lights_preset_list[preset];
    // Off has no descriptor. With preset_api left NULL, a later brightness command is stored
    // without touching the output.
    if (!instance->preset_api) {
        vetu_hal_pwm_stop();
        return;
    }
    vetu_check(instance->preset_api->period_ms != 0);
    vetu_hal_pwm_start();
    Color color = command->run_preset.color;
    instance->preset_instance = instance->preset_api->alloc(&color);
    instance->repeat_counter = 0;
    // The timer starts before the first step because that step may already end the preset and stop
    // the timer; started afterwards, it would tick with no preset and fail the check in
    // status_lights_run_pattern.
    vetu_event_loop_timer_start(instance->timer, instance->preset_api->period_ms);
    status_lights_run_pattern(instance);
}

static void status_lights_do_set_brightness(StatusLights *instance, const StatusLightsCommand *command)
{
    vetu_check(command->set_brightness.brightness <= STATUS_LIGHTS_BRIGHTNESS_MAX);
    instance->brightness = status_lights_normalize_brightness(command->set_brightness.brightness);
    if (instance->preset_api) status_lights_set_output(instance->active_color, instance->brightness);
}

// Indexed by command id, so the order must follow StatusLightsCommandId.
static const StatusLightsCommandHandler command_handlers[StatusLightsCommandIdMax] = {
    status_lights_do_run_preset,
    status_lights_do_set_brightness,
};

extern "C" bool status_lights_command_valid(const void *data, size_t size)
{
    // The size is settled first because the copy below reads all 6 bytes. A brightness command
    // uses only two of them but must still be 6 long: 1, 100 and four more bytes pass, 1, 101 and
    // four more do not.
    if (size != sizeof(StatusLightsCommand)) {
        VETU_LOG_W(TAG, "Dropped a command of %u bytes", (unsigned)size);
        return false;
    }
    StatusLightsCommand command;
    memcpy(&command, data, sizeof command);
    if (command.id >= StatusLightsCommandIdMax) {
        VETU_LOG_W(TAG, "Dropped a command with id %u", (unsigned)command.id);
        return false;
    }
    if (command.id == StatusLightsCommandIdRunPreset && command.run_preset.preset >= StatusLightsPresetsCount) {
        VETU_LOG_W(TAG, "Dropped an unknown preset %u", (unsigned)command.run_preset.preset);
        return false;
    }
    if (command.id == StatusLightsCommandIdSetBrightness &&
        command.set_brightness.brightness > STATUS_LIGHTS_BRIGHTNESS_MAX) {
        VETU_LOG_W(TAG, "Dropped a brightness of %u %%", (unsigned)command.set_brightness.brightness);
        return false;
    }
    return true;
}

static void status_lights_intercom_rx_callback(const void *data, size_t data_size, void *context)
{
    StatusLights *instance = (StatusLights *)context;
    if (!status_lights_command_valid(data, data_size)) return;
    // With 8 commands waiting, this blocks the caller until the service has taken one.
    vetu_check(vetu_message_queue_put(instance->command_queue, data, VetuWaitForever) == VetuStatusOk);
}

static void status_lights_queue_callback(VetuEventLoopObject *object, void *context)
{
    StatusLights *instance = (StatusLights *)context;
    StatusLightsCommand command;
    // Takes one entry without waiting, as the loop calls this when the queue has something to
    // read.
    vetu_check(vetu_message_queue_get((VetuMessageQueue *)object, &command, 0) == VetuStatusOk);
    vetu_check(command.id < StatusLightsCommandIdMax);
    command_handlers[command.id](instance, &command);
}

static void status_lights_intercom_state_callback(const void *item, void *context)
{
    StatusLights *instance = (StatusLights *)context;
    switch (*(const uint8_t *)item) {
    case IntercomStatusOk: vetu_event_loop_set_custom_event(instance->event_loop, StatusLightsEventSyncDone); break;
    case IntercomStatusErrorSync:
    case IntercomStatusErrorFraming:
    case IntercomStatusErrorTimeout:
        vetu_event_loop_set_custom_event(instance->event_loop, StatusLightsEventIntercomError);
        break;
    default: break;
    }
}

static void status_lights_event_callback(uint32_t events, void *context)
{
    StatusLights *instance = (StatusLights *)context;
    // Both bits can be set in one call, so each is tested on its own.
    if (events & StatusLightsEventSyncDone) {
        intercom_channel_open(instance->intercom, IntercomChannelIdStatusLights, status_lights_intercom_rx_callback,
                              instance);
    }
    if (events & StatusLightsEventIntercomError) {
        if (instance->preset_instance) {
            status_lights_end_preset(instance);
            // Forgetting the descriptor keeps a brightness command that arrives during the link
            // error from writing the old colour again.
            instance->preset_api = NULL;
        }
        vetu_hal_pwm_stop();
    }
}

extern "C" void status_lights_run_preset(StatusLights *instance, StatusLightsPreset preset, Color color)
{
    vetu_check(instance);
    vetu_check(preset < StatusLightsPresetsCount);
    StatusLightsCommand command;
    memset(&command, 0, sizeof command);
    command.id = StatusLightsCommandIdRunPreset;
    command.run_preset.preset = preset;
    command.run_preset.color = color;
    vetu_check(vetu_message_queue_put(instance->command_queue, &command, VetuWaitForever) == VetuStatusOk);
}

static StatusLights *status_lights_alloc(void)
{
    StatusLights *instance = (StatusLights *)calloc(1, sizeof(StatusLights));
    // calloc left this at 0; full brightness applies until a command changes it.
    instance->brightness = 1.0f;
    instance->event_loop = vetu_event_loop_alloc();
    vetu_event_loop_set_custom_event_callback(instance->event_loop, status_lights_event_callback, instance);
    instance->command_queue = vetu_message_queue_alloc(STATUS_LIGHTS_QUEUE_LENGTH, sizeof(StatusLightsCommand));
    vetu_event_loop_subscribe_message_queue(instance->event_loop, instance->command_queue, VetuEventLoopEventIn,
                                            status_lights_queue_callback, instance);
    instance->timer = vetu_event_loop_timer_alloc(instance->event_loop, status_lights_run_pattern,
                                                  VetuEventLoopTimerTypePeriodic, instance);
    instance->intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    vetu_state_subscribe(intercom_get_state(instance->intercom), status_lights_intercom_state_callback, instance);
    // Published last, so whoever opens the record finds the queue, timer and loop already in
    // place.
    vetu_record_create(RECORD_STATUS_LIGHTS, instance);
    return instance;
}

extern "C" int32_t status_lights_srv(void *p)
{
    (void)p;
    StatusLights *instance = status_lights_alloc();
    vetu_event_loop_run(instance->event_loop);
    return 0;
}
