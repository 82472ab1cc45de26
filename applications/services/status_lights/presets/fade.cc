/*
 * Fade: the colour rises from dark to full and falls back, 256 steps per
 * cycle. The step's factor k runs 1 to 128 and back down to 0, and each
 * channel is scaled by k / 128, so the colour keeps its proportions all the
 * way down (a channel below 128 fades too instead of staying dark).
 */
#include <stdlib.h>

#include "status_lights_preset.h"

typedef struct {
    uint8_t tick;
    Color color;
} Fade;

extern "C" StatusLightsGenericPreset *status_lights_fade_alloc(const Color *color)
{
    Fade *preset = (Fade *)calloc(1, sizeof(Fade));
    preset->color = *color;
    return preset;
}

static uint8_t fade_scale(uint8_t c, uint32_t k) { return (uint8_t)(((uint32_t)c * k) >> 7); }

extern "C" void status_lights_fade_run(StatusLightsGenericPreset *generic, Color *color)
{
    Fade *preset = (Fade *)generic;
    uint8_t t = preset->tick++;
    uint32_t k = t < 128 ? (uint32_t)t + 1 : 255u - t;
    color->r = fade_scale(preset->color.r, k);
    color->g = fade_scale(preset->color.g, k);
    color->b = fade_scale(preset->color.b, k);
}
