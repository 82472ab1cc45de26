/* Rainbow gradient: the hue turns once in 256 steps at a low value; the
 * command's colour is not used. */
#include <stdlib.h>

#include "status_lights_preset.h"

typedef struct {
    ColorHsv color;
} RainbowGradient;

extern "C" StatusLightsGenericPreset *status_lights_rainbow_gradient_alloc(const Color *color)
{
    (void)color;
    RainbowGradient *preset = (RainbowGradient *)calloc(1, sizeof(RainbowGradient));
    preset->color = ColorHsv {0, 255, 16, 0xFF};
    return preset;
}

extern "C" void status_lights_rainbow_gradient_run(StatusLightsGenericPreset *generic, Color *color)
{
    RainbowGradient *preset = (RainbowGradient *)generic;
    preset->color.h++;
    *color = color_hsv_to_rgb(preset->color);
}
