#include "color.h"

static_assert(sizeof(Color) == 4, "Color is one 32-bit word");
static_assert(sizeof(ColorHsv) == 4, "ColorHsv is one 32-bit word");

extern "C" Color color_hsv_to_rgb(ColorHsv hsv)
{
    Color rgb;
    rgb.a = hsv.a;
    uint32_t v = hsv.v;
    uint32_t s = hsv.s;
    if (s == 0) {
        rgb.r = rgb.g = rgb.b = (uint8_t)v;
        return rgb;
    }

    /* Six regions of 43 hue steps each; the remainder scaled to 0..252. */
    uint32_t region = hsv.h / 43u;
    uint32_t remainder = (hsv.h - region * 43u) * 6u;
    uint8_t p = (uint8_t)((v * (255u - s)) >> 8);
    uint8_t q = (uint8_t)((v * (255u - ((s * remainder) >> 8))) >> 8);
    uint8_t t = (uint8_t)((v * (255u - ((s * (255u - remainder)) >> 8))) >> 8);
    uint8_t vv = (uint8_t)v;

    switch (region) {
    case 0: rgb.r = vv, rgb.g = t, rgb.b = p; break;
    case 1: rgb.r = q, rgb.g = vv, rgb.b = p; break;
    case 2: rgb.r = p, rgb.g = vv, rgb.b = t; break;
    case 3: rgb.r = p, rgb.g = q, rgb.b = vv; break;
    case 4: rgb.r = t, rgb.g = p, rgb.b = vv; break;
    default: rgb.r = vv, rgb.g = p, rgb.b = q; break;
    }
    return rgb;
}
