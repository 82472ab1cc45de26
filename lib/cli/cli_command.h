#pragma once
/* Helpers for commands: the Ctrl-C test and the usage line. */
#include <stdbool.h>

#include "pipe.h"

#ifdef __cplusplus
extern "C" {
#endif

/* True when the pipe is broken; otherwise, when a byte waits, reads it
 * from standard input (consuming it whatever it is) and tells whether it is
 * ETX (Ctrl-C); false when nothing waits. */
bool cli_is_pipe_broken_or_is_etx_next_char(PipeSide *side);

/* "<cmd>: illegal option -- <arg>\r\nusage: <cmd> <usage>" with `arg`,
 * "usage: <cmd> <usage>" without; no line end follows. */
void cli_print_usage(const char *cmd, const char *usage, const char *arg);

#ifdef __cplusplus
}
#endif
