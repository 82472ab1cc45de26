#pragma once
/*
 * The power service: lets the other side put the chip into deep sleep, to
 * be woken when the mode switch leaves its Off position. The start-up hook
 * opens the Power channel; its receive callback does the rest.
 */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void power_startup(void);

/* The Power channel's receive callback: a 1-byte message of type 0 puts
 * the chip to sleep (does not return); anything else is ignored. */
void power_intercom_rx(const void *data, size_t data_size, void *context);

#ifdef __cplusplus
}
#endif
