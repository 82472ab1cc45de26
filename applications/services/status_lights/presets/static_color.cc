/* Static colour: the command's colour, re-applied on every step. */
#include <stdlib.h>

#include "status_lights_preset.h"

// Alloc keeps its own copy of the colour, so the caller's may go away afterwards; run hands out
// that copy unchanged and keeps no other state.
typedef struct {
    Color color;
} StaticColor;

extern "C" StatusLightsGenericPreset *status_lights_static_color_alloc(const Color *color)
{
    StaticColor *preset = (StaticColor *)calloc(1, sizeof(StaticColor));
    preset->color = *color;
    return preset;
}

extern "C" void status_lights_static_color_run(StatusLightsGenericPreset *preset, Color *color)
{
    *color = ((StaticColor *)preset)->color;
}
