#pragma once
/*
 * Output and exit of the QEMU board's programs, through semihosting (the
 * debugger's channel, which QEMU serves with -semihosting-config).
 */
#include <stdint.h>

void qemu_say(const char *text);
void qemu_say_u32(uint32_t value);
/* Ends the run: QEMU exits with status 0 when `pass`, 1 otherwise. */
__attribute__((noreturn)) void qemu_leave(bool pass);
