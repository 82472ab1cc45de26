/* Blink: the command's colour and black by turns, the colour first. */
#include <stdlib.h>

#include "status_lights_preset.h"

// Alloc stores the colour and calloc leaves is_on false; run flips is_on before testing it, so
// step one gives the colour, step two black, step three the colour again.
typedef struct {
    Color color;
    bool is_on;
} Blink;

extern "C" StatusLightsGenericPreset *status_lights_blink_alloc(const Color *color)
{
    Blink *preset = (Blink *)calloc(1, sizeof(Blink));
    preset->color = *color;
    return preset;
}

extern "C" void status_lights_blink_run(StatusLightsGenericPreset *generic, Color *color)
{
    Blink *preset = (Blink *)generic;
    preset->is_on = !preset->is_on;
    if (preset->is_on) {
        *color = preset->color;
    } else {
        *color = Color {0, 0, 0, 0xFF};
    }
}
