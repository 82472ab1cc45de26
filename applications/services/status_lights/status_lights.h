#pragma once
/*
 * The status lights service "StatusLightsSrv": runs one light pattern
 * (preset) at a time on the RGB status light, step by step on a timer, at a
 * global brightness. Commands come from the other side on the StatusLights
 * channel and from the firmware through status_lights_run_preset. The
 * object is the record "status_lights".
 */
#include <stddef.h>
#include <stdint.h>

#include "color.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_STATUS_LIGHTS "status_lights"

typedef enum : uint8_t {
    StatusLightsPresetOff = 0,
    StatusLightsPresetStaticColor = 1,
    StatusLightsPresetFade = 2,
    StatusLightsPresetRainbowGradient = 3,
    StatusLightsPresetBlink = 4,
    StatusLightsPresetNotification = 5,
    StatusLightsPresetsCount = 6,
} StatusLightsPreset;

typedef enum : uint8_t {
    StatusLightsCommandIdRunPreset = 0,
    StatusLightsCommandIdSetBrightness = 1,
    StatusLightsCommandIdMax = 2,
} StatusLightsCommandId;

typedef struct __attribute__((packed)) {
    StatusLightsPreset preset;
    Color color;
} StatusLightsCommandRunPreset;

typedef struct {
    uint8_t brightness; /* percent, 0 to 100 */
} StatusLightsCommandSetBrightness;

/* The StatusLights channel's payload (other side to this side) and the
 * queue's entry. */
typedef struct __attribute__((packed)) {
    StatusLightsCommandId id;
    union __attribute__((packed)) {
        StatusLightsCommandRunPreset run_preset;
        StatusLightsCommandSetBrightness set_brightness;
    };
} StatusLightsCommand;

static_assert(sizeof(StatusLightsCommand) == 6, "StatusLightsCommand size");
static_assert(offsetof(StatusLightsCommand, run_preset.preset) == 1, "preset offset");
static_assert(offsetof(StatusLightsCommand, run_preset.color) == 2, "color offset");
static_assert(offsetof(StatusLightsCommand, set_brightness.brightness) == 1, "brightness offset");

typedef struct StatusLights StatusLights;

/* Queues a RunPreset command, waiting for room; the preset starts when the
 * service thread takes it. A preset above 5 stops the system. */
void status_lights_run_preset(StatusLights *instance, StatusLightsPreset preset, Color color);

/* Whether `size` bytes at `data` are a command this service executes; the
 * reason for a refusal is logged. The receive path checks every payload
 * with it. */
bool status_lights_command_valid(const void *data, size_t size);

/* A colour component's 16-bit PWM level at `brightness` (0.0 to 1.0, clamped):
 * the light's perceived-brightness curve. */
uint16_t status_lights_scale_component(uint8_t component, float brightness);

/* The service thread's entry. */
int32_t status_lights_srv(void *p);

#ifdef __cplusplus
}
#endif
