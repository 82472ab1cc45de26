#pragma once
/* Colours of the status light and their conversion. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An RGB colour with alpha, four bytes in this order; passed by value. */
typedef struct {
    uint8_t b;
    uint8_t g;
    uint8_t r;
    uint8_t a;
} Color;

/* Hue (0 to 255 for a full turn), saturation, value and alpha. */
typedef struct {
    uint8_t h;
    uint8_t s;
    uint8_t v;
    uint8_t a;
} ColorHsv;

/* Integer HSV to RGB; alpha is copied unchanged. */
Color color_hsv_to_rgb(ColorHsv hsv);

#ifdef __cplusplus
}
#endif
