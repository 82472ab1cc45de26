#pragma once
/*
 * Link bring-up on the bare serial port, before its DMA: presence of the
 * other side on CTS, then the git-hash handshake, one character each way,
 * under one budget of 2000 ms.
 */
#include <stdbool.h>
#include <stdint.h>

#include "vetu_hal_serial.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The budget of presence detection and handshake together, in ticks. */
#define INTERCOM_SYNC_TIMEOUT 2000u
/* Net low CTS samples that show the other side is present. */
#define INTERCOM_SYNC_PRESENCE_CONFIDENCE 10

/* Presence, then handshake; logs the failure. */
bool intercom_sync_serial(VetuHalSerialHandle *serial);
/* Ticks left of the budget that began at `start_time`; 0 once it is spent. */
uint32_t intercom_sync_get_timeout_left(uint32_t start_time);
bool intercom_sync_wait_for_other_side(VetuHalSerialHandle *serial, uint32_t start_time);
bool intercom_sync_do_handshake(VetuHalSerialHandle *serial, uint32_t start_time);
bool intercom_sync_send_char(VetuHalSerialHandle *serial, uint8_t ch, uint32_t start_time);
/* Discards received bytes until one equals `ch`. */
bool intercom_sync_wait_for_char(VetuHalSerialHandle *serial, uint8_t ch, uint32_t start_time);
/* The build's git hash, which both sides must share. */
const char *intercom_get_version_string(void);

#ifdef __cplusplus
}
#endif
