#pragma once
/* A light pattern: its state's life, one step, and how it is stepped. */
#include <stdbool.h>
#include <stdint.h>

#include "color.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void StatusLightsGenericPreset;

typedef StatusLightsGenericPreset *(*StatusLightsPresetAlloc)(const Color *color);
typedef void (*StatusLightsPresetFree)(StatusLightsGenericPreset *preset);
/* One step: the next colour into `color`. */
typedef void (*StatusLightsPresetRun)(StatusLightsGenericPreset *preset, Color *color);

typedef struct {
    StatusLightsPresetAlloc alloc;
    StatusLightsPresetFree free;
    StatusLightsPresetRun run;
    uint32_t period_ms;
    uint32_t repeat_count; /* steps before the preset ends; 0 = for ever */
    bool override_brightness;
} StatusLightsPresetBase;

extern const StatusLightsPresetBase status_lights_preset_static_color;
extern const StatusLightsPresetBase status_lights_preset_fade;
extern const StatusLightsPresetBase status_lights_preset_rainbow_gradient;
extern const StatusLightsPresetBase status_lights_preset_blink;
extern const StatusLightsPresetBase status_lights_preset_notification;

/* Indexed by StatusLightsPreset; Off has no descriptor. */
extern const StatusLightsPresetBase *const status_lights_preset_list[];

/* The algorithms the descriptors share. */
StatusLightsGenericPreset *status_lights_static_color_alloc(const Color *color);
void status_lights_static_color_run(StatusLightsGenericPreset *preset, Color *color);
StatusLightsGenericPreset *status_lights_fade_alloc(const Color *color);
void status_lights_fade_run(StatusLightsGenericPreset *preset, Color *color);
StatusLightsGenericPreset *status_lights_rainbow_gradient_alloc(const Color *color);
void status_lights_rainbow_gradient_run(StatusLightsGenericPreset *preset, Color *color);
StatusLightsGenericPreset *status_lights_blink_alloc(const Color *color);
void status_lights_blink_run(StatusLightsGenericPreset *preset, Color *color);
void status_lights_preset_free(StatusLightsGenericPreset *preset);

#ifdef __cplusplus
}
#endif
