#pragma once
/* The Power channel's message (other side to this side): one byte. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    PowerIntercomMessageTypeDeepSleepWithWakeupOnModeSwitchOutOfOffPosition = 0,
} PowerIntercomMessageType;

typedef struct {
    PowerIntercomMessageType type;
} PowerIntercomMessage;

static_assert(sizeof(PowerIntercomMessage) == 1, "PowerIntercomMessage size");

#ifdef __cplusplus
}
#endif
