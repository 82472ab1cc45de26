#pragma once
/* The rotary encoder on the chip's quadrature-encoder interface: movement
 * comes out as signed position deltas through one callback, in interrupt
 * context. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called from the encoder interrupt with the counts moved since the last
 * report (never 0). */
typedef void (*VetuHalQeiDeltaPosCallback)(int16_t delta_pos, void *context);

typedef enum : uint8_t {
    HalQeiStateIDLE = 0,     /* at rest; the first count starts a movement */
    HalQeiStateStart = 1,    /* the first count was seen */
    HalQeiStateRotation = 2, /* velocity windows are completing */
    HalQeiStateStop = 3,     /* never entered */
} VetuHalQeiState;

typedef struct {
    VetuHalQeiState state;
    int pos; /* the last counter value reported, 0 to 65535 */
    VetuHalQeiDeltaPosCallback delta_pos_callback;
    void *context;
} VetuHalQei;

/* Sets the encoder's pins and block up and installs its interrupt handler;
 * called once, on a thread. */
void vetu_hal_qei_init(void);

/* The one receiver of deltas; NULL crashes with "VetuHalQei callback
 * pointer NULL". */
void vetu_hal_qei_set_delta_pos_callback(VetuHalQeiDeltaPosCallback callback, void *context);

#ifdef __cplusplus
}
#endif
