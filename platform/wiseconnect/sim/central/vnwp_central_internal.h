#pragma once
/* What the BLE controller (vnwp_ble.cc) tells the centrals. */
#include "vnwp_ble.h"

namespace vnwp::central_internal {

int count();
/* The link with central `c` is gone (reason as the controller reports it). */
void disconnected(int c, uint8_t reason);
void read_answered(int c, const Bytes &value);
void write_answered(int c);
/* The host ended the central's pending request (`opcode`) with an error. */
void error_answered(int c, uint8_t opcode, uint8_t error);
void notified(int c, uint16_t handle, const Bytes &value);
/* An indication reached central `c`; it confirms as configured. */
void indicated(int c, uint16_t handle, const Bytes &value);
/* The device answered the central's pairing request: pairing completes. */
void pairing_answered(int c);
/* The device asked the central to pair. */
void security_requested(int c);
/* The device answered the central's LTK request. */
void ltk_answered(int c, bool positive, const BleKey &key);
/* The device asked for the 2M PHY or a longer data length. */
bool supports_2m(int c);
bool supports_dle(int c);
/* The chip powered on: no links. */
void power_on();

} // namespace vnwp::central_internal
