#pragma once
/* The shell command `netstat`: the IP stack's TCP and UDP sockets, or with
 * -s its memory-pool statistics, once or (-c) every second. */
#include "cli_registry.h"

#ifdef __cplusplus
extern "C" {
#endif

void netstat_cli_command_entry(PipeSide *pipe, VetuString *args, void *context);

#ifdef __cplusplus
}
#endif
