#pragma once
/*
 * What the input service publishes: the events of the buttons, the mode
 * switch and the encoder (on the hub "input_events" and, four bytes each,
 * on the link's Input channel), and the absolute state of the inputs.
 */
#include <stddef.h>
#include <stdint.h>

#include "vetu_hal_resources.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_INPUT "input"
#define RECORD_INPUT_EVENTS "input_events"

typedef enum : uint8_t {
    InputActionPress = 0,
    InputActionRelease = 1,
} InputAction;

typedef enum : uint8_t {
    InputButtonMaskOk = 1,
    InputButtonMaskBack = 2,
    InputButtonMaskStart = 4,
} InputButtonMask;

/* One event; little-endian on the wire, byte 1 is padding. */
typedef struct {
    InputDevice device;
    uint8_t padding;
    union {
        struct {
            InputButton button;
            InputAction action;
        } button_event;
        InputSwitchPosition switch_position;
        int16_t encoder_delta;
    };
} InputCommonEvent;

static_assert(sizeof(InputCommonEvent) == 4, "InputCommonEvent size");
static_assert(offsetof(InputCommonEvent, button_event.button) == 2, "button offset");
static_assert(offsetof(InputCommonEvent, button_event.action) == 3, "action offset");
static_assert(offsetof(InputCommonEvent, switch_position) == 2, "switch_position offset");
static_assert(offsetof(InputCommonEvent, encoder_delta) == 2, "encoder_delta offset");

/* The buttons held (InputButtonMask bits) and the switch position. */
typedef struct {
    uint8_t buttons;
    InputSwitchPosition switch_position;
} InputAbsoluteState;

static_assert(sizeof(InputAbsoluteState) == 2, "InputAbsoluteState size");

#ifdef __cplusplus
}
#endif
