/* The presets' descriptors: algorithm, step period, length, brightness. */
#include <stdlib.h>

#include "status_lights.h"
#include "status_lights_preset.h"

extern "C" {

void status_lights_preset_free(StatusLightsGenericPreset *preset) { free(preset); }

const StatusLightsPresetBase status_lights_preset_static_color = {
    status_lights_static_color_alloc, status_lights_preset_free, status_lights_static_color_run, 1000, 0, false};
const StatusLightsPresetBase status_lights_preset_fade = {
    status_lights_fade_alloc, status_lights_preset_free, status_lights_fade_run, 10, 0, false};
const StatusLightsPresetBase status_lights_preset_rainbow_gradient = {
    status_lights_rainbow_gradient_alloc, status_lights_preset_free, status_lights_rainbow_gradient_run, 16, 0, false};
const StatusLightsPresetBase status_lights_preset_blink = {
    status_lights_blink_alloc, status_lights_preset_free, status_lights_blink_run, 500, 0, false};
const StatusLightsPresetBase status_lights_preset_notification = {
    status_lights_blink_alloc, status_lights_preset_free, status_lights_blink_run, 500, 6, true};

const StatusLightsPresetBase *const status_lights_preset_list[StatusLightsPresetsCount] = {
    NULL,
    &status_lights_preset_static_color,
    &status_lights_preset_fade,
    &status_lights_preset_rainbow_gradient,
    &status_lights_preset_blink,
    &status_lights_preset_notification,
};
}
