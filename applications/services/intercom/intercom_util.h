#pragma once
/* Bring-up helpers of the link service. */
#include "intercom_i.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A 10 ms low pulse on the wake-up line, which is then released. */
void intercom_wakeup_other_side(void);
/* Wake-up, presence and handshake; sets the status to Ok or ErrorSync. */
void intercom_startup_sequence(Intercom *instance);

#ifdef __cplusplus
}
#endif
