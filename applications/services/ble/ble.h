#pragma once
/*
 * The BLE service "BleSrv": the channel Ble to the other side, the system
 * commands that switch the peripheral on and off and report its status,
 * and the radio worker behind them.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_BLE "ble"

typedef struct Ble Ble;

/* The service thread's entry. */
int32_t ble_srv(void *arg);

#ifdef __cplusplus
}
#endif
