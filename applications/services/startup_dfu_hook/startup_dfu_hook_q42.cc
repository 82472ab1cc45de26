/*
 * The start-up firmware-update hook. It runs once, on its own thread: the
 * decision reads the input state once, and the callbacks only set the
 * thread's flags.
 *
 * The light follows the status lights service, which turns the light off
 * at every link error: with the link down at start, the warning goes dark
 * when the bring-up fails (about 2 s) and the red of an entered update
 * start lasts until the next link error is reported.
 */
#include "startup_dfu_hook.h"

#include <string.h>

#include "core/check.h"
#include "core/pubsub.h"
#include "core/record.h"
#include "core/state.h"
#include "core/thread.h"
#include "input.h"
#include "intercom.h"
#include "status_lights.h"
#include "vetu_hal_resources.h"

// Subscribes to button events and the link state, looks once whether the boot button is down, and
// if so steps a small state machine that drives the light until a flag ends it. The callbacks and
// the state machine meet only in the thread's flags: the set-up hands both callbacks the current
// thread's id and the machine waits on that same thread, so all of it has to run on one thread.
// The teardown follows whether or not the machine ran.
#define STARTUP_DFU_HOOK_WARN_MS 3000

// Bits of one flag word, so each event has its own bit and Any is their union (1 | 2 = 3).
typedef enum {
    StartupDfuHookFlagButtonRelease = 1,
    StartupDfuHookFlagIntercomSync = 2,
    StartupDfuHookFlagAny = 3,
} StartupDfuHookFlag;

typedef enum : uint8_t {
    StartupDfuHookStateDfuWarn = 0,
    StartupDfuHookStateDfuEnter = 1,
    StartupDfuHookStateAbort = 2,
    StartupDfuHookStateExit = 3,
} StartupDfuHookState;

typedef struct {
    Input *input;
    Intercom *intercom;
    StatusLights *status_lights;
    VetuPubSub *input_events;
    VetuPubSubSubscription *input_events_subscription;
    VetuStateSub *intercom_state_subscription;
} StartupDfuHook;

static const Color startup_dfu_hook_orange = {0x00, 0xA5, 0xFF, 0xFF};
static const Color startup_dfu_hook_red = {0x00, 0x00, 0xFF, 0xFF};
static const Color startup_dfu_hook_off = {0x00, 0x00, 0x00, 0xFF};

static void startup_dfu_hook_input_events_callback(const void *message, void *context)
{
    const InputCommonEvent *event = (const InputCommonEvent *)message;
    // The device is tested first, so the button fields are looked at only for a button event.
    // Presses and other buttons set nothing.
    if (event->device == InputDeviceButton && event->button_event.button == dfu_boot_button &&
        event->button_event.action == InputActionRelease) {
        vetu_thread_flags_set((VetuThreadId)context, StartupDfuHookFlagButtonRelease);
    }
}

static void startup_dfu_hook_intercom_state_callback(const void *item, void *context)
{
    if (*(const uint8_t *)item == IntercomStatusOk) {
        vetu_thread_flags_set((VetuThreadId)context, StartupDfuHookFlagIntercomSync);
    }
}

static void startup_dfu_hook_construct(StartupDfuHook *instance)
{
    VetuThreadId self = vetu_thread_get_current_id();
    instance->input = (Input *)vetu_record_open(RECORD_INPUT);
    instance->intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    instance->status_lights = (StatusLights *)vetu_record_open(RECORD_STATUS_LIGHTS);
    instance->input_events = (VetuPubSub *)vetu_record_open(RECORD_INPUT_EVENTS);
    // Both subscriptions are in place before the button state is read, so a release that comes
    // just after the read still sets its flag and ends the wait.
    instance->input_events_subscription =
        vetu_pubsub_subscribe(instance->input_events, startup_dfu_hook_input_events_callback, self);
    instance->intercom_state_subscription =
        vetu_state_subscribe(intercom_get_state(instance->intercom), startup_dfu_hook_intercom_state_callback, self);
}

static bool startup_dfu_hook_should_run(StartupDfuHook *instance)
{
    InputAbsoluteState state = input_get_absolute_state(instance->input);
    return (state.buttons & dfu_boot_button_mask) != 0;
}

static void startup_dfu_hook_run(StartupDfuHook *instance)
{
    StartupDfuHookState state = StartupDfuHookStateDfuWarn;
    for (;;) {
        switch (state) {
        case StartupDfuHookStateDfuWarn: {
            status_lights_run_preset(instance->status_lights, StatusLightsPresetBlink, startup_dfu_hook_orange);
            uint32_t flags = vetu_thread_flags_wait(StartupDfuHookFlagAny, VetuFlagWaitAny, STARTUP_DFU_HOOK_WARN_MS);
            // An error result is taken as 3000 ms gone by with neither event. A release after 1200
            // ms returns without the error bit, so the state goes to Abort and red is never shown.
            state = (flags & VetuFlagError) ? StartupDfuHookStateDfuEnter : StartupDfuHookStateAbort;
            break;
        }
        case StartupDfuHookStateDfuEnter:
            status_lights_run_preset(instance->status_lights, StatusLightsPresetStaticColor, startup_dfu_hook_red);
            // Only the link flag is waited for here: letting go of the button no longer ends the
            // update start, and without a link the thread stays in this wait.
            vetu_thread_flags_wait(StartupDfuHookFlagIntercomSync, VetuFlagWaitAny, VetuWaitForever);
            state = StartupDfuHookStateAbort;
            break;
        case StartupDfuHookStateAbort:
            // Both waiting states leave through here, so a light this machine turned on is also
            // turned off by it.
            status_lights_run_preset(instance->status_lights, StatusLightsPresetOff, startup_dfu_hook_off);
            state = StartupDfuHookStateExit;
            break;
        case StartupDfuHookStateExit: return;
        default: vetu_crash("Invalid StartupDfuHookState value");
        }
    }
}

static void startup_dfu_hook_teardown(StartupDfuHook *instance)
{
    // The subscriptions go first, while the records they were made through are still open.
    vetu_pubsub_unsubscribe(instance->input_events, instance->input_events_subscription);
    vetu_state_unsubscribe(instance->intercom_state_subscription);
    vetu_record_close(RECORD_INPUT);
    vetu_record_close(RECORD_INPUT_EVENTS);
    vetu_record_close(INTERCOM_RECORD);
    vetu_record_close(RECORD_STATUS_LIGHTS);
}

extern "C" void startup_dfu_hook_on_system_start(void)
{
    // This can live on the stack because the callbacks are given the thread's id and not its
    // address.
    StartupDfuHook instance;
    memset(&instance, 0, sizeof instance);
    startup_dfu_hook_construct(&instance);
    if (startup_dfu_hook_should_run(&instance)) startup_dfu_hook_run(&instance);
    startup_dfu_hook_teardown(&instance);
}
